// Runs one probe and prints "result<TAB>status<TAB>address<TAB>time<TAB>sent", sent being the
// number of echo requests this network namespace sent meanwhile. The probe tests start it
// inside network namespaces of their own. Usage: tarnwick_ping_tool [--raw|--datagram] HOST
#include "TPing.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The OutEchos counter of /proc/net/snmp, -1 when it cannot be read.
long sentEchoes() {
    std::ifstream snmp("/proc/net/snmp");
    std::string header;
    std::string values;
    std::string line;
    while (std::getline(snmp, line)) {
        if (line.rfind("Icmp:", 0) != 0)
            continue;
        if (header.empty())
            header = line;
        else
            values = line;
    }
    std::istringstream names(header);
    std::istringstream numbers(values);
    std::string name;
    std::string number;
    while (names >> name && numbers >> number) {
        if (name == "OutEchos")
            return std::stol(number);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    auto kind = TPing::SocketKind::Automatic;
    std::string host;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0)
            kind = TPing::SocketKind::Raw;
        else if (std::strcmp(argv[i], "--datagram") == 0)
            kind = TPing::SocketKind::Datagram;
        else
            host = argv[i];
    }
    try {
        const TPing ping(kind);
        const long before = sentEchoes();
        std::string status;
        std::string address = "unchanged";
        int time = -7;
        const int result = ping.PingHost(host, status, address, time);
        const long sent = before < 0 ? -1 : sentEchoes() - before;
        std::printf("%d\t%s\t%s\t%d\t%ld\n", result, status.c_str(), address.c_str(), time, sent);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
