#include "DisconnectReason.h"

#include <freerdp/error.h>

int DisconnectReason::compute(bool requestedByClientSide, std::uint32_t serverErrorInfo,
                              std::uint32_t lastError) {
    if (requestedByClientSide)
        return requestedByClient;
    if (serverErrorInfo != ERRINFO_SUCCESS && serverErrorInfo != ERRINFO_NONE)
        return static_cast<int>(serverErrorInfo);
    // FreeRDP records a received error-info PDU as a last error of the ERRINFO class.
    if ((lastError >> 16) == FREERDP_ERROR_ERRINFO_CLASS && (lastError & 0xFFFF) != 0)
        return static_cast<int>(lastError & 0xFFFF);
    return static_cast<int>(lastError);
}
