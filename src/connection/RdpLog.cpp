#include "RdpLog.h"

#include <winpr/wlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

bool verbose = false;

struct Negotiation {
    RdpLog::NegotiationHandler handler = nullptr;
    void* data = nullptr;
};
thread_local Negotiation negotiation;

// Where FreeRDP logs the request it is about to send on a freshly opened connection.
constexpr const char* negotiationRequest = "nego_send_negotiation_request";

BOOL onText(const wLogMessage* message) {
    if (!message)
        return TRUE;
    if (negotiation.handler && message->FunctionName &&
        std::strcmp(message->FunctionName, negotiationRequest) == 0)
        negotiation.handler(negotiation.data);
    if (verbose && message->Level >= WLOG_WARN && message->TextString)
        std::fprintf(stderr, "freerdp: %s\n", message->TextString);
    return TRUE;
}

BOOL onDump(const wLogMessage*) {
    return TRUE;
}

} // namespace

void RdpLog::installQuietHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        verbose = std::getenv("TARNWICK_RDP_LOG") != nullptr;
        wLog* root = WLog_GetRoot();
        WLog_SetLogAppenderType(root, WLOG_APPENDER_CALLBACK);
        wLogCallbacks callbacks{};
        callbacks.data = onDump;
        callbacks.image = onDump;
        callbacks.message = onText;
        callbacks.package = onDump;
        WLog_ConfigureAppender(WLog_GetLogAppender(root), "callbacks", &callbacks);
        // Below this level FreeRDP does not even format its messages.
        WLog_SetLogLevel(root, verbose ? WLOG_WARN : WLOG_FATAL);
        // The negotiation's few debug lines reach the handler (and are not written).
        WLog_SetLogLevel(WLog_Get("com.freerdp.core.nego"), WLOG_DEBUG);
    });
}

void RdpLog::onNegotiationStart(NegotiationHandler handler, void* data) {
    negotiation = Negotiation{handler, data};
}
