#pragma once

// FreeRDP writes its log (certificate banners included) to stdout by default. The program
// keeps no log, so FreeRDP's goes through a handler of ours: silent unless TARNWICK_RDP_LOG
// is set, and then only text messages of warning level and above on stderr. Packet and data
// dumps, which could carry credentials, are never written.
class RdpLog {
public:
    // Safe to call any number of times, from any thread.
    static void installQuietHandler();

    // FreeRDP 2 tells its caller nothing between opening a connection's socket and the first
    // read on it, which waits without limit for a server that accepts and stays silent; the
    // negotiation request it logs there is the one sign. The handler is the calling thread's
    // own: a session thread sets it around its connection attempt, and clears it with null.
    using NegotiationHandler = void (*)(void* data);
    static void onNegotiationStart(NegotiationHandler handler, void* data);
};
