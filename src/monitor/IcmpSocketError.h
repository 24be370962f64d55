#pragma once

#include <stdexcept>

// Raised when this machine allows no ICMP socket at all, so that no probe can be made.
class IcmpSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
