#include "HostAndPort.h"

#include "EntryLimits.h"
#include "TrimBlanks.h"

#include <algorithm>

namespace {

int portOf(std::string_view text) {
    const auto value = EntryLimits::decimal(text);
    return value && EntryLimits::isPort(*value) ? static_cast<int>(*value) : 0;
}

} // namespace

HostAndPort HostAndPort::parse(std::string_view text) {
    const std::string address = trimBlanks(text);
    if (!address.empty() && address.front() == '[') {
        const std::size_t close = address.rfind(']');
        if (close != std::string::npos) {
            // "[ ]" holds no host: the blanks inside go as well as those outside.
            HostAndPort result{trimBlanks(std::string_view(address).substr(1, close - 1)), 0};
            const std::string_view rest = std::string_view(address).substr(close + 1);
            if (rest.size() > 1 && rest.front() == ':') {
                result.port = portOf(rest.substr(1));
            }
            return result;
        }
        return {address, 0};
    }
    const auto colons = std::count(address.begin(), address.end(), ':');
    if (colons != 1) {
        return {address, 0};
    }
    const std::size_t colon = address.find(':');
    return {trimBlanks(std::string_view(address).substr(0, colon)),
            portOf(std::string_view(address).substr(colon + 1))};
}

std::string HostAndPort::join(const std::string& host, int port) {
    // Brackets keep the port apart from an IPv6 address, and from any host with brackets of
    // its own.
    const bool bracketed = host.find_first_of(":[]") != std::string::npos;
    return (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
