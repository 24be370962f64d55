#pragma once

// FreeRDP writes its log (certificate banners included) to stdout by default. The program
// keeps no log, so FreeRDP's goes through a handler of ours: silent unless TARNWICK_RDP_LOG
// is set, and then only text messages of warning level and above on stderr. Packet and data
// dumps, which could carry credentials, are never written.
class RdpLog {
public:
    // Safe to call any number of times, from any thread.
    static void installQuietHandler();
};
