/*
 * Checks the byte-level helpers of IcmpPacket: that an echo request has the expected layout, a
 * valid checksum and a printable payload, and that classify sorts received bytes into a reply, an
 * error notice about our echo, or foreign traffic. The helpers build packets from parts: ipHeader
 * makes an IPv4 header of a chosen length, echo turns a built request into any ICMP type, and
 * notice wraps the start of an echo in an error message. classify_data gives each packet with
 * whether it starts with an IP header, and classify runs every row against the same identifier and
 * sequence.
 */
#include "IcmpPacket.h"

#include <QtTest>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t Identifier = 0x1234;
constexpr std::uint16_t Sequence = 0x0042;

// lengthWords is the header length in 32-bit words, packed with version 4 into the first byte: 5
// gives 0x45 and 20 bytes, 7 gives 0x47 and 28 bytes whose last 8 are zero options.
Bytes ipHeader(std::uint8_t lengthWords = 5) {
    Bytes header(lengthWords * 4u, 0);
    header[0] = static_cast<std::uint8_t>(0x40 | lengthWords);
    header[8] = 64;
    header[9] = 1; // ICMP
    return header;
}

// Only the type byte is overwritten, so the checksum no longer fits the message, yet the reply
// rows still expect a match.
Bytes echo(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence) {
    auto request = IcmpPacket::echoRequest(identifier, sequence);
    request[0] = type;
    return Bytes(request.begin(), request.end());
}

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An error notice of the given type quoting the IPv4 header and the first 8 bytes of echo.
Bytes notice(std::uint8_t type, const Bytes& quotedEcho) {
    // Type, code 1, a zero checksum and four unused bytes; the quoted 8 bytes of echo hold its
    // type, code, checksum, identifier and sequence.
    Bytes header{type, 1, 0, 0, 0, 0, 0, 0};
    return join(header, join(ipHeader(), Bytes(quotedEcho.begin(), quotedEcho.begin() + 8)));
}

} // namespace

// QTest can only hold these types in data columns once they are registered.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(IcmpPacket::Match)

class TestIcmpPacket : public QObject {
    Q_OBJECT

private slots:
    void requestLayout();
    void classify_data();
    void classify();
};

void TestIcmpPacket::requestLayout() {
    const auto request = IcmpPacket::echoRequest(Identifier, Sequence);
    // 8 header bytes plus 56 payload bytes; identifier and sequence sit big-endian at bytes 4-5
    // and 6-7, and byte 6 of 0x0042 is zero.
    QCOMPARE(request.size(), 64u);
    QCOMPARE(request[0], IcmpPacket::EchoRequest);
    QCOMPARE(request[4], 0x12);
    QCOMPARE(request[5], 0x34);
    QCOMPARE(request[7], 0x42);
    // A correct checksum makes the sum over the whole message come out as zero.
    QCOMPARE(IcmpPacket::checksum(request), 0);
    const QByteArray data(reinterpret_cast<const char*>(request.data()) + 8, 56);
    QCOMPARE(data.left(19).count('.'), 1); // the phrase ends in a full stop
    QCOMPARE(data.mid(19), QByteArray(37, '.'));
    for (char c : data)
        QVERIFY(c >= 0x20 && c < 0x7f);
}

void TestIcmpPacket::classify_data() {
    QTest::addColumn<Bytes>("packet");
    QTest::addColumn<bool>("withIpHeader");
    QTest::addColumn<IcmpPacket::Match>("expected");
    using IcmpPacket::Match;
    const Bytes ours = echo(IcmpPacket::EchoRequest, Identifier, Sequence);
    const Bytes reply = echo(IcmpPacket::EchoReply, Identifier, Sequence);

    // Rows passing false hold the bare ICMP message, as a datagram socket delivers it.
    QTest::newRow("reply, datagram") << reply << false << Match::Reply;
    QTest::newRow("reply, raw") << join(ipHeader(), reply) << true << Match::Reply;
    // Needs classify to skip 28 bytes as the header length says, not a fixed 20.
    QTest::newRow("reply after IP options") << join(ipHeader(7), reply) << true << Match::Reply;
    QTest::newRow("reply to another sequence")
        << echo(IcmpPacket::EchoReply, Identifier, Sequence + 1) << false << Match::Foreign;
    QTest::newRow("reply to another identifier")
        << join(ipHeader(), echo(IcmpPacket::EchoReply, Identifier + 1, Sequence)) << true
        << Match::Foreign;
    // Identifier and sequence match, but an echo request is not an answer.
    QTest::newRow("own request seen on loopback")
        << join(ipHeader(), ours) << true << Match::Foreign;
    QTest::newRow("host unreachable about ours")
        << join(ipHeader(), notice(3, ours)) << true << Match::Notice;
    QTest::newRow("time exceeded about ours")
        << join(ipHeader(), notice(11, ours)) << true << Match::Notice;
    QTest::newRow("unreachable about another echo")
        << join(ipHeader(), notice(3, echo(IcmpPacket::EchoRequest, Identifier, Sequence + 9)))
        << true << Match::Foreign;
    // Type 5 is a redirect; only types 3 and 11 are expected to count as notices.
    QTest::newRow("redirect is not a notice")
        << join(ipHeader(), notice(5, ours)) << true << Match::Foreign;
    // Six bytes stop before the sequence field.
    QTest::newRow("truncated reply")
        << Bytes(reply.begin(), reply.begin() + 6) << false << Match::Foreign;
    // Three bytes, though 0x45 claims a 20-byte header.
    QTest::newRow("truncated IP header") << Bytes{0x45, 0, 0} << true << Match::Foreign;
    // 0x60 carries version 6 in its high nibble.
    QTest::newRow("not IPv4") << join(Bytes{0x60}, reply) << true << Match::Foreign;
    QTest::newRow("empty") << Bytes{} << false << Match::Foreign;
}

void TestIcmpPacket::classify() {
    QFETCH(Bytes, packet);
    QFETCH(bool, withIpHeader);
    QFETCH(IcmpPacket::Match, expected);
    QCOMPARE(IcmpPacket::classify(packet, withIpHeader, Identifier, Sequence), expected);
}

QTEST_GUILESS_MAIN(TestIcmpPacket)
#include "tst_monitor_icmp_packet.moc"
