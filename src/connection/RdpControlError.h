#pragma once

#include <stdexcept>

// Raised by the RDP client control when it refuses a property value or a method call. The
// message is meant for the user.
class RdpControlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
