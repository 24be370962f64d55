#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Sends one ICMP echo request to a host and waits up to three seconds for the answer.
// Every call opens its own socket and keeps its own buffers, so calls from several threads
// may overlap.
class TPing {
public:
    // Datagram ICMP sockets need no privilege where net.ipv4.ping_group_range allows the
    // caller's group; raw sockets need root or CAP_NET_RAW.
    enum class SocketKind { Automatic, Datagram, Raw };

    // Looks up a host name; gives its first IPv4 address in network byte order.
    using Resolver = std::function<std::optional<std::uint32_t>(const std::string& name)>;

    static constexpr int TimeoutMs = 3000;
    static constexpr int TimeToLive = 128;

    static constexpr const char* TextReplied = "服务器返回消息";
    static constexpr const char* TextNoAnswer = "服务器连接中断";
    static constexpr const char* TextNotFound = "找不到服务器";

    // Throws IcmpSocketError ("Cannot open an ICMP socket: <reason>") when no socket of the
    // asked kind can be opened. Without a resolver the system's lookup (getaddrinfo) is used.
    explicit TPing(SocketKind kind = SocketKind::Automatic, Resolver resolver = {});

    // Returns the number of replies (1), 0 when none came within the time limit or the
    // request failed, -1 when the host text gives no address (aIP and aRetTime then stay
    // as they were, and nothing is sent).
    int PingHost(const std::string& aHostStr, std::string& aRev, std::string& aIP,
                 int& aRetTime) const;

    SocketKind socketKind() const { return FKind; }

    static std::optional<std::uint32_t> resolveWithSystem(const std::string& name);

private:
    std::uint32_t address(const std::string& host) const;

    SocketKind FKind = SocketKind::Automatic;
    Resolver FResolver;
};
