/*
 * Tests TPing end to end: in-process probes of loopback addresses, name handling through an
 * injected lookup function, and runs of the probe tool inside fresh network namespaces where the
 * test can silence echo replies, set which groups may open datagram ICMP sockets, or add a router
 * that answers with unreachable notices. initTestCase makes the shared TPing, skipping every test
 * if no ICMP socket opens, and records once whether namespaces can be made; the namespace tests
 * skip when they cannot. runInNamespace starts the tool under unshare -n and returns its
 * tab-separated output, whose last field counts echo requests sent inside that namespace.
 */
#include "IcmpSocketError.h"
#include "TPing.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <arpa/inet.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QString Replied = QString::fromUtf8(TPing::TextReplied);
const QString NoAnswer = QString::fromUtf8(TPing::TextNoAnswer);
const QString NotFound = QString::fromUtf8(TPing::TextNotFound);

// Gives the address in the network byte order inet_addr uses, the form the lookup function in
// firstAddressOfLookupIsProbed returns.
std::uint32_t ipv4(const char* text) {
    return ::inet_addr(text);
}

// What the probe tool printed, run inside a network namespace made for the test.
struct ToolRun {
    bool started = false;
    // Empty output still splits into one empty field, so comparisons against five fields fail
    // rather than crash.
    QStringList fields; // result, status, address, time, echoes sent in the namespace
    qint64 elapsedMs = 0;
    QString errors;
};

// setup: shell commands run in the fresh namespace before the probe.
ToolRun runInNamespace(const QString& setup, const QStringList& toolArguments) {
    QProcess process;
    // set -e stops at the first failing setup command, so the tool never runs and the exit code is
    // non-zero; a new namespace starts with loopback down; the tool path and its arguments arrive
    // as $0 and $@ after the script.
    const QString script =
        QStringLiteral("set -e\nip link set lo up\n%1\n\"$0\" \"$@\"\n").arg(setup);
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                          QStringLiteral(TARNWICK_PING_TOOL)};
    arguments += toolArguments;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("unshare"), arguments);
    ToolRun run;
    // A start failure or a run past 20 seconds returns started false; the process is killed and
    // waited for so it does not linger.
    if (!process.waitForStarted() || !process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.elapsedMs = clock.elapsed();
    // The tool returns 2 when TPing throws, and a failed setup exits non-zero too, so both read as
    // not started.
    run.started = process.exitCode() == 0;
    run.fields = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u'\t');
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Proves unshare -n, ip and the ping_group_range sysctl all work, the tools every namespace test
// relies on.
bool namespacesAllowed() {
    QProcess process;
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("ip link set lo up && sysctl -q net.ipv4.ping_group_range")});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Lets every group of the namespace open datagram ICMP sockets.
const QString AllowDatagram =
    QStringLiteral("sysctl -qw net.ipv4.ping_group_range='0 2147483647'\n");

// A second namespace acts as a router on 10.200.0.2 that has no route to 10.9.0.0/16, so an
// echo sent there comes back as a "host unreachable" notice from 10.200.0.2. The router
// namespace lives as long as its sleep, which the script ends by PID on every exit.
const QString UnreachableRouter = QString::fromUtf8(R"sh(unshare -n sleep 60 &
router=$!
trap 'kill $router' EXIT
while [ "$(readlink /proc/$router/ns/net)" = "$(readlink /proc/$$/ns/net)" ]; do sleep 0.01; done
ip link add name veth-probe type veth peer name veth-router netns $router
nsenter -t $router -n sh -e -c '
  ip link set lo up
  ip link set veth-router up
  ip addr add 10.200.0.2/24 dev veth-router
  sysctl -qw net.ipv4.ip_forward=1
  ip route add unreachable 10.9.0.0/16'
ip link set veth-probe up
ip addr add 10.200.0.1/24 dev veth-probe
ip route add 10.9.0.0/16 via 10.200.0.2
)sh");

// Makes a veth pair in a throwaway namespace; the pair goes away with the namespace when ip exits.
bool vethAllowed() {
    QProcess process;
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-n"), QStringLiteral("ip"), QStringLiteral("link"),
                   QStringLiteral("add"), QStringLiteral("name"), QStringLiteral("veth-test"),
                   QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                   QStringLiteral("name"), QStringLiteral("veth-peer")});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

const char* const NamespaceSkip =
    "this machine does not let the test make a network namespace (unshare -n with ip and "
    "sysctl), so no host that ignores echoes can be made";

} // namespace

class TestPing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void loopbackAnswers_data();
    void loopbackAnswers();
    void unresolvableGivesMinusOne_data();
    void unresolvableGivesMinusOne();
    void dottedTextIsNotLookedUp_data();
    void dottedTextIsNotLookedUp();
    void firstAddressOfLookupIsProbed();
    void concurrentCallsGetTheirOwnAnswer();
    void silentHostTimesOut_data();
    void silentHostTimesOut();
    void datagramSocketAnswers();
    void nothingSentWithoutAddress_data();
    void nothingSentWithoutAddress();
    void forcedSocketKindThatIsForbiddenThrows();
    void unreachableNoticeCounts_data();
    void unreachableNoticeCounts();

private:
    // Held in an optional because constructing TPing can throw, and the throw must turn into a
    // skip.
    std::optional<TPing> FPing;
    bool FNamespaces = false;
};

void TestPing::initTestCase() {
    try {
        // QSKIP inside initTestCase skips every test of the class.
        FPing.emplace();
    } catch (const IcmpSocketError& error) {
        QSKIP(qPrintable(QStringLiteral("this machine allows neither a datagram nor a raw ICMP "
                                        "socket: %1")
                             .arg(QString::fromUtf8(error.what()))));
    }
    FNamespaces = namespacesAllowed();
}

void TestPing::loopbackAnswers_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");
    QTest::newRow("127.0.0.1") << "127.0.0.1"
                               << "127.0.0.1";
    QTest::newRow("other loopback address") << "127.0.3.232"
                                            << "127.0.3.232";
    // In inet_addr's two-part form the last part fills the low 24 bits, so 127.1 is 127.0.0.1.
    QTest::newRow("inet_addr short form") << "127.1"
                                          << "127.0.0.1";
    // Goes through FPing's default lookup, unlike the tests that inject one.
    QTest::newRow("localhost") << "localhost"
                               << "127.0.0.1";
}

void TestPing::loopbackAnswers() {
    QFETCH(QString, host);
    QFETCH(QString, address);
    std::string status;
    std::string ip;
    // Starts negative so that time >= 0 proves PingHost wrote it.
    int time = -1;
    const int result = FPing->PingHost(host.toStdString(), status, ip, time);
    QVERIFY(result >= 1);
    QCOMPARE(QString::fromStdString(status), Replied);
    QCOMPARE(QString::fromStdString(ip), address);
    QVERIFY(time >= 0);
}

void TestPing::unresolvableGivesMinusOne_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("all-ones address") << "255.255.255.255";
    // The colon stops the text from parsing as an address, so it goes to the lookup once, as the
    // final check expects.
    QTest::newRow("host with port") << "host:3389";
    QTest::newRow("address with port") << "127.0.0.1:3389";
    QTest::newRow("name under .invalid") << "server.tarnwick.invalid";
    QTest::newRow("empty") << "";
}

void TestPing::unresolvableGivesMinusOne() {
    QFETCH(QString, host);
    // The test's resolver knows no name, so nothing leaves this machine for a lookup.
    std::vector<std::string> lookedUp;
    const TPing ping(TPing::SocketKind::Automatic, [&lookedUp](const std::string& name) {
        lookedUp.push_back(name);
        return std::optional<std::uint32_t>();
    });
    std::string status;
    // Preset so that a result of -1 can be shown to leave ip and time unchanged.
    std::string ip = "untouched";
    int time = 4242;
    QCOMPARE(ping.PingHost(host.toStdString(), status, ip, time), -1);
    QCOMPARE(QString::fromStdString(status), NotFound);
    QCOMPARE(ip, std::string("untouched"));
    QCOMPARE(time, 4242);
    // The all-ones text is dotted, so it is never looked up.
    QCOMPARE(lookedUp.size(), host == "255.255.255.255" ? 0u : 1u);
}

void TestPing::dottedTextIsNotLookedUp_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("dotted") << "127.0.0.2";
    QTest::newRow("two parts") << "127.2";
    // inet_addr reads 0x-prefixed parts as hexadecimal, so 0x7f is 127.
    QTest::newRow("hexadecimal") << "0x7f.0.0.2";
}

void TestPing::dottedTextIsNotLookedUp() {
    QFETCH(QString, host);
    int lookups = 0;
    const TPing ping(TPing::SocketKind::Automatic, [&lookups](const std::string&) {
        ++lookups;
        return std::optional<std::uint32_t>();
    });
    std::string status;
    std::string ip;
    int time = 0;
    QVERIFY(ping.PingHost(host.toStdString(), status, ip, time) >= 1);
    QCOMPARE(ip, std::string("127.0.0.2"));
    QCOMPARE(lookups, 0);
}

void TestPing::firstAddressOfLookupIsProbed() {
    const std::map<std::string, std::uint32_t> hosts{{"rdp-a.tarnwick.invalid", ipv4("127.0.0.7")}};
    const TPing ping(TPing::SocketKind::Automatic, [&hosts](const std::string& name) {
        const auto found = hosts.find(name);
        // Any name not in the map yields nullopt.
        return found == hosts.end() ? std::nullopt : std::optional(found->second);
    });
    std::string status;
    std::string ip;
    int time = 0;
    QVERIFY(ping.PingHost("rdp-a.tarnwick.invalid", status, ip, time) >= 1);
    QCOMPARE(ip, std::string("127.0.0.7"));
    QCOMPARE(QString::fromStdString(status), Replied);
}

void TestPing::concurrentCallsGetTheirOwnAnswer() {
    // Raw sockets see every echo reply of the host, so each call must pick out its own.
    constexpr int Calls = 24;
    std::vector<std::string> addresses(Calls);
    std::vector<int> results(Calls, -5);
    std::vector<std::thread> threads;
    for (int i = 0; i < Calls; ++i) {
        threads.emplace_back([this, i, &addresses, &results] {
            std::string status;
            int time = 0;
            results[i] =
                FPing->PingHost("127.0.1." + std::to_string(i + 1), status, addresses[i], time);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < Calls; ++i) {
        QVERIFY(results[i] >= 1);
        QCOMPARE(addresses[i], "127.0.1." + std::to_string(i + 1));
    }
}

void TestPing::silentHostTimesOut_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    // With this set, the namespace's kernel answers no echo, not even on loopback.
    const QString ignore = QStringLiteral("sysctl -qw net.ipv4.icmp_echo_ignore_all=1\n");
    QTest::newRow("automatic") << ignore << QStringList{"127.0.0.1"};
    QTest::newRow("raw socket") << ignore << QStringList{"--raw", "127.0.0.1"};
    QTest::newRow("datagram socket")
        << ignore + AllowDatagram << QStringList{"--datagram", "127.0.0.1"};
}

void TestPing::silentHostTimesOut() {
    if (!FNamespaces)
        QSKIP(NamespaceSkip);
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    const ToolRun run = runInNamespace(setup, arguments);
    QVERIFY2(run.started, qPrintable(run.errors));
    QCOMPARE(run.fields, (QStringList{"0", NoAnswer, "0.0.0.0", "0", "1"}));
    // Allows 100 ms of slack below the timeout.
    QVERIFY2(run.elapsedMs >= TPing::TimeoutMs - 100, qPrintable(QString::number(run.elapsedMs)));
}

void TestPing::datagramSocketAnswers() {
    if (!FNamespaces)
        QSKIP(NamespaceSkip);
    // The trailing && joins across the newline to the tool line, so the tool runs only after
    // sysctl succeeds.
    const ToolRun run = runInNamespace("sysctl -qw net.ipv4.ping_group_range='0 2147483647' && ",
                                       {"--datagram", "127.0.0.3"});
    QVERIFY2(run.started, qPrintable(run.errors));
    // The time field is not checked.
    QCOMPARE(run.fields.size(), 5);
    QCOMPARE(run.fields[0], "1");
    QCOMPARE(run.fields[1], Replied);
    QCOMPARE(run.fields[2], "127.0.0.3");
    QCOMPARE(run.fields[4], "1");
}

void TestPing::nothingSentWithoutAddress_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("all-ones address") << "255.255.255.255";
    QTest::newRow("host with port") << "host:3389";
    // The system's lookup runs here, in a namespace from which nothing can leave.
    QTest::newRow("name under .invalid") << "server.tarnwick.invalid";
}

void TestPing::nothingSentWithoutAddress() {
    if (!FNamespaces)
        QSKIP(NamespaceSkip);
    QFETCH(QString, host);
    // No setup, so the namespace has only loopback; "unchanged" and -7 are the tool's presets,
    // left as they were, and no echo is sent.
    const ToolRun run = runInNamespace({}, {host});
    QVERIFY2(run.started, qPrintable(run.errors));
    QCOMPARE(run.fields, (QStringList{"-1", NotFound, "unchanged", "-7", "0"}));
}

void TestPing::forcedSocketKindThatIsForbiddenThrows() {
    if (!FNamespaces)
        QSKIP(NamespaceSkip);
    // With no group allowed, a datagram ICMP socket cannot be opened.
    const ToolRun run = runInNamespace("sysctl -qw net.ipv4.ping_group_range='1 0' && ",
                                       {"--datagram", "127.0.0.1"});
    QVERIFY(!run.started);
    // The tool prints the exception's text to standard error and returns 2.
    QVERIFY2(run.errors.startsWith("Cannot open an ICMP socket: "), qPrintable(run.errors));
}

void TestPing::unreachableNoticeCounts_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("automatic") << UnreachableRouter << QStringList{"10.9.0.1"};
    QTest::newRow("raw socket") << UnreachableRouter << QStringList{"--raw", "10.9.0.1"};
    QTest::newRow("datagram socket")
        << UnreachableRouter + AllowDatagram << QStringList{"--datagram", "10.9.0.1"};
}

void TestPing::unreachableNoticeCounts() {
    if (!FNamespaces)
        QSKIP(NamespaceSkip);
    // Checked per row, since veth may be refused even where namespaces are allowed.
    if (!vethAllowed())
        QSKIP("this machine does not let the test link two network namespaces (veth)");
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    // Like the echo it answers, a notice counts as a reply from whoever sent it.
    const ToolRun run = runInNamespace(setup, arguments);
    QVERIFY2(run.started, qPrintable(run.errors));
    QCOMPARE(run.fields.size(), 5);
    QCOMPARE(run.fields[0], "1");
    QCOMPARE(run.fields[1], Replied);
    QCOMPARE(run.fields[2], "10.200.0.2");
    QCOMPARE(run.fields[4], "1");
}

QTEST_GUILESS_MAIN(TestPing)
#include "tst_monitor_ping.moc"
