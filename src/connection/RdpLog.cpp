#include "RdpLog.h"

#include <winpr/wlog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

bool verbose = false;

BOOL onText(const wLogMessage* message) {
    if (verbose && message && message->TextString)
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
    });
}
