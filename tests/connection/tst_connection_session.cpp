// Giving up a connection attempt: the attempt ends at once in every phase in which a server can
// keep it waiting, and no thread but the session's own touches FreeRDP meanwhile. The servers
// are small stand-ins of this test on 127.0.0.1; no RDP server is needed.
#include "AttemptSocket.h"
#include "DisconnectReason.h"
#include "RdpSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <freerdp/freerdp.h>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The FreeRDP calls that a stop made on the GUI thread once used: this test's definitions stand
// in front of FreeRDP's, note the calling thread and pass the call on.
std::mutex callsMutex;
std::vector<std::thread::id> freeRdpCallers;

void noteCaller() {
    std::lock_guard lock(callsMutex);
    freeRdpCallers.push_back(std::this_thread::get_id());
}

template <typename Function> Function realFunction(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" BOOL freerdp_get_fds(freerdp* instance, void** rfds, int* rcount, void** wfds,
                                int* wcount) {
    noteCaller();
    static const auto real = realFunction<decltype(&freerdp_get_fds)>("freerdp_get_fds");
    return real(instance, rfds, rcount, wfds, wcount);
}

extern "C" BOOL freerdp_abort_connect(freerdp* instance) {
    noteCaller();
    static const auto real =
        realFunction<decltype(&freerdp_abort_connect)>("freerdp_abort_connect");
    return real(instance);
}

namespace {

// A listener that takes connections and never says a word.
struct SilentServer {
    QTcpServer server;
    bool start() { return server.listen(QHostAddress::LocalHost); }
    int port() const { return server.serverPort(); }
    // The attempt has opened its connection.
    bool reached() const { return server.hasPendingConnections(); }
};

// Answers the negotiation request with a choice of TLS, then stays silent: the client waits in
// its TLS handshake.
struct SilentTlsServer {
    QTcpServer server;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    bool answered = false;

    bool start() {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = server.nextPendingConnection()) {
                peers.emplace_back(peer);
                QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
                    peer->readAll();
                    if (answered)
                        return;
                    // TPKT, X.224 connection confirm, negotiation response: TLS.
                    static const char confirm[] = "\x03\x00\x00\x13"
                                                  "\x0e\xd0\x00\x00\x12\x34\x00"
                                                  "\x02\x00\x08\x00\x01\x00\x00\x00";
                    peer->write(confirm, sizeof(confirm) - 1);
                    answered = true;
                });
            }
        });
        return server.listen(QHostAddress::LocalHost);
    }
    int port() const { return server.serverPort(); }
    bool reached() const { return answered; }
};

// A listener whose queue is full: the attempt's connect is never answered.
struct FullQueueServer {
    int listener = -1;
    int filler = -1;
    int boundPort = 0;

    ~FullQueueServer() {
        if (filler >= 0)
            close(filler);
        if (listener >= 0)
            close(listener);
    }
    bool start() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 0) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        boundPort = ntohs(address.sin_port);
        // The one connection the queue holds.
        filler = socket(AF_INET, SOCK_STREAM, 0);
        return filler >= 0 &&
               ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    int port() const { return boundPort; }
    // The attempt's connect waits: a connection to the port stands in SYN_SENT.
    bool reached() const {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray remote =
            QByteArray::number(boundPort, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[2].endsWith(":" + remote) && fields[3] == "02")
                return true;
        }
        return false;
    }
};

// A session to 127.0.0.1:port and the reasons it ended with, as the GUI thread sees them.
struct Attempt {
    QList<int> ended;
    QObject receiver;
    RdpSession session;

    explicit Attempt(int port) : session(settingsFor(port)) {
        QObject::connect(
            &session, &RdpSession::ended, &receiver, [this](int reason) { ended << reason; },
            Qt::QueuedConnection);
    }

    static RdpSession::Settings settingsFor(int port) {
        RdpSession::Settings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        settings.userName = QStringLiteral("nobody");
        settings.password = QStringLiteral("nothing");
        return settings;
    }
};

} // namespace

class TestConnectionSession : public QObject {
    Q_OBJECT

    QTemporaryDir configHome_;

    template <typename Server> void giveUp(Server& server, bool byClient) {
        QVERIFY(server.start());
        Attempt attempt(server.port());
        {
            std::lock_guard lock(callsMutex);
            freeRdpCallers.clear();
        }
        attempt.session.start();
        QTRY_VERIFY_WITH_TIMEOUT(server.reached(), 10000);
        QVERIFY(attempt.session.connecting());
        QElapsedTimer clock;
        clock.start();
        attempt.session.stop(byClient);
        QTRY_COMPARE_WITH_TIMEOUT(attempt.ended.count(), 1, 10000);
        // A stop ends any of these waits at once; without it they last for ever.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        attempt.session.join();
        const int reason = attempt.ended.first();
        if (byClient)
            QCOMPARE(reason, DisconnectReason::requestedByClient);
        else
            QCOMPARE(reason, int(FREERDP_ERROR_CONNECT_CANCELLED));
        std::lock_guard lock(callsMutex);
        for (const std::thread::id caller : freeRdpCallers)
            QVERIFY2(caller != std::this_thread::get_id(), "FreeRDP called on the GUI thread");
    }

private slots:
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        // FreeRDP keeps its certificate store under the configuration directory.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
    }

    void givingUpEndsTheAttempt_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("byClient");
        QTest::newRow("connect never answered") << "connect" << false;
        QTest::newRow("silent after the connection, closed by the user") << "silent" << true;
        QTest::newRow("silent after the connection, bound reached") << "silent" << false;
        QTest::newRow("silent in the TLS handshake") << "tls" << true;
    }

    void givingUpEndsTheAttempt() {
        QFETCH(QString, phase);
        QFETCH(bool, byClient);
        if (phase == "connect") {
            FullQueueServer server;
            giveUp(server, byClient);
        } else if (phase == "silent") {
            SilentServer server;
            giveUp(server, byClient);
        } else {
            SilentTlsServer server;
            giveUp(server, byClient);
        }
    }

    void stopBeforeTheThreadRunsEndsTheAttempt() {
        SilentServer server;
        QVERIFY(server.start());
        Attempt attempt(server.port());
        attempt.session.start();
        attempt.session.stop(true);
        QTRY_COMPARE_WITH_TIMEOUT(attempt.ended.count(), 1, 10000);
        attempt.session.join();
        QCOMPARE(attempt.ended.first(), DisconnectReason::requestedByClient);
    }

    void cutReachesOnlyTheRecordedSocket() {
        // The attempt's socket, and the peer that sees what the cut does to it.
        int attempt[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, attempt), 0);
        AttemptSocket recorded;
        QVERIFY(recorded.record(attempt[0]));
        // FreeRDP closes its descriptor; the number goes to another connection.
        close(attempt[0]);
        int other[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
        recorded.cut();
        char byte = 'x';
        QCOMPARE(write(other[1], &byte, 1), ssize_t(1));
        QCOMPARE(read(other[0], &byte, 1), ssize_t(1));
        QCOMPARE(read(attempt[1], &byte, 1), ssize_t(0)); // the recorded one was shut down
        for (int fd : {attempt[1], other[0], other[1]})
            close(fd);
    }

    void socketRecordedAfterTheCutIsCutAtOnce() {
        int attempt[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, attempt), 0);
        AttemptSocket recorded;
        recorded.cut();
        QVERIFY(recorded.record(attempt[0]));
        char byte = 'x';
        QCOMPARE(read(attempt[1], &byte, 1), ssize_t(0));
        QVERIFY(!recorded.record(-1));
        int pipeEnds[2];
        QCOMPARE(pipe(pipeEnds), 0);
        QVERIFY(!recorded.record(pipeEnds[0])); // not a socket
        for (int fd : {attempt[0], attempt[1], pipeEnds[0], pipeEnds[1]})
            close(fd);
    }
};

QTEST_GUILESS_MAIN(TestConnectionSession)
#include "tst_connection_session.moc"
