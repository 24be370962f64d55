#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Building the one echo request a probe sends and recognising the answer to it among
// everything else an ICMP socket may receive.
namespace IcmpPacket {

constexpr std::size_t HeaderSize = 8;
constexpr std::size_t DataSize = 56;
constexpr std::size_t RequestSize = HeaderSize + DataSize;

constexpr std::uint8_t EchoReply = 0;
constexpr std::uint8_t EchoRequest = 8;

using Request = std::array<std::uint8_t, RequestSize>;

// The 56 data bytes: a 19-character phrase and 37 full stops.
const std::array<std::uint8_t, DataSize>& requestData();

// RFC 1071 checksum over data (odd sizes padded with a zero byte).
std::uint16_t checksum(std::span<const std::uint8_t> data);

// An echo request with the given identifier and sequence number, checksum filled in.
Request echoRequest(std::uint16_t identifier, std::uint16_t sequence);

enum class Match {
    Foreign, // not about our request: ignore it and go on waiting
    Reply,   // the echo reply to our request
    Notice,  // an error notice (unreachable, time exceeded...) about our request
};

// Classifies a received packet. withIpHeader: the packet starts with its IPv4 header (raw
// sockets); datagram ICMP sockets hand over the ICMP message alone.
Match classify(std::span<const std::uint8_t> packet, bool withIpHeader, std::uint16_t identifier,
               std::uint16_t sequence);

// For the error queue of a datagram socket: the kernel hands back our own request, so this
// checks that it is an echo request with the given identifier and sequence number.
bool isOwnRequest(std::span<const std::uint8_t> message, std::uint16_t identifier,
                  std::uint16_t sequence);

} // namespace IcmpPacket
