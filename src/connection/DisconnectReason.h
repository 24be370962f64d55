#pragma once

#include <cstdint>

// The number a connection's end is reported with (OnDisconnected): the server's own reason
// when it sent one, 1 when this program asked to disconnect, otherwise FreeRDP's error code.
// FreeRDP's codes carry their class in the high word, so they never collide with the
// server's small reason numbers (a failed name lookup is never read as a licensing fault).
class DisconnectReason {
public:
    static constexpr int requestedByClient = 1;

    // serverErrorInfo: the error-info code the server sent (0 for none);
    // lastError: freerdp_get_last_error() of the session.
    static int compute(bool requestedByClient, std::uint32_t serverErrorInfo,
                       std::uint32_t lastError);
};
