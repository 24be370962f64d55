// The program as a whole process, started the way it starts (shell_driver) beside a catalogue of
// its own: what it writes on stderr while it starts, and how it ends when the shell is closed
// with a connection open. The test runs in a network namespace of its own, so that the
// program's look-ups of the maker's sites never leave the machine; the local RDP server and the
// virtual display it needs live in that namespace too.
#include "XrdpTestServer.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

bool isolated = false;

// A network namespace with nothing but its loopback, for this process and everything it starts.
bool isolateNetwork() {
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

QByteArray catalogueText(int port, const QString& user, const QString& password) {
    QByteArray text = "\xEF\xBB\xBF{\r\n  \"机房\":[";
    // The RDP server second, so that a sort by server moves it.
    const QList<QPair<QByteArray, int>> servers = {{"127.0.0.2", 3389}, {"127.0.0.1", port}};
    for (const auto& [host, hostPort] : servers) {
        text += (host == servers.first().first ? "\r\n" : ",\r\n");
        text += "    {\r\n      \"server\":\"" + host +
                "\",\r\n      \"port\":" + QByteArray::number(hostPort) + ",\r\n      \"user\":\"" +
                user.toUtf8() + "\",\r\n      \"password\":\"" + password.toUtf8() +
                "\",\r\n      \"width\":800,\r\n      \"height\":600,\r\n"
                "      \"fullscreen\":false,\r\n      \"colordeepth\":32,\r\n"
                "      \"description\":\"\"\r\n    }";
    }
    return text + "\r\n  ]\r\n}";
}

} // namespace

class TestAppProcess : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QTemporaryDir configHome_;
    QString program_;
    std::unique_ptr<XvfbDisplay> display_;

    // The program's copy beside the catalogue: it looks for SvrList.json in its own folder.
    bool placeProgram() {
        program_ = folder_.filePath(QStringLiteral("tarnwick"));
        QFile::remove(program_);
        return QFile::copy(QStringLiteral(TARNWICK_SHELL_DRIVER), program_);
    }

    QProcessEnvironment environment(const QString& platform) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As a user starts it: the web engine's switches are the program's own.
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome_.path());
        if (platform == QLatin1String("xcb")) {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("DISPLAY"), display_->name());
#ifdef TARNWICK_INSTRUMENTED
            // On X the OpenGL driver's library is unloaded before the leak check runs, so what
            // it leaves behind cannot be told from ours by name: the leak check is left to the
            // runs without X (every other sanitizer check stays on).
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":detect_leaks=0"));
#endif
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        return env;
    }

    // Stops the program by PID should it outlive the test's patience.
    static void stopProcess(QProcess& process) {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(10000);
    }

private slots:
    void initTestCase() {
        if (!isolated)
            QSKIP("needs a network namespace of its own (root), so that the program's look-ups "
                  "of the maker's sites never leave the machine");
        QVERIFY(folder_.isValid());
        QVERIFY(configHome_.isValid());
        QVERIFY(placeProgram());
        display_ = std::make_unique<XvfbDisplay>();
        QVERIFY(display_->running());
    }

    void cleanupTestCase() {
        display_.reset();
    }

    void startsWithoutWebEngineWarnings_data() {
        QTest::addColumn<QString>("platform");
        // Offscreen Qt makes no OpenGL context: the web engine must be told before it asks.
        QTest::newRow("no OpenGL") << "offscreen";
        QTest::newRow("X display") << "xcb";
    }

    void startsWithoutWebEngineWarnings() {
        QFETCH(QString, platform);
        QFile::remove(folder_.filePath(QStringLiteral("SvrList.json")));
        QProcess process;
        process.setProcessEnvironment(environment(platform));
        process.start(program_, {QStringLiteral("start")});
        const bool finished = process.waitForFinished(120000);
        stopProcess(process);
        QVERIFY(finished);
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(!errors.contains(QLatin1String("WebEngineContext used before")),
                 qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("Running as root without --no-sandbox")),
                 qPrintable(errors));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().contains("shown"));
    }

    void exitWithAConnectionOpen_data() {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("tree in catalogue order") << false;
        QTest::newRow("tree sorted by server") << true;
    }

    void exitWithAConnectionOpen() {
        QFETCH(bool, sorted);
        XrdpTestServer server;
        if (server.unavailable())
            QSKIP(qPrintable("no local xrdp server: " + server.failure()));
        QVERIFY2(server.running(), qPrintable(server.failure()));
        const QString cataloguePath = folder_.filePath(QStringLiteral("SvrList.json"));
        const QByteArray catalogue = catalogueText(server.port(), server.user(), server.password());
        {
            QFile file(cataloguePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(catalogue), qint64(catalogue.size()));
        }

        QProcess process;
        process.setProcessEnvironment(environment(QStringLiteral("xcb")));
        QStringList arguments = {QStringLiteral("connect-and-exit"), QStringLiteral("127.0.0.1")};
        if (sorted)
            arguments << QStringLiteral("sort");
        process.start(program_, arguments);
        QByteArray steps;
        while (!steps.contains("answered") && process.waitForReadyRead(60000))
            steps += process.readAllStandardOutput();
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        const bool ended = process.waitForFinished(10000);
        const qint64 exitMs = sinceAnswer.elapsed();
        qInfo("the program ended %lld ms after the answer", exitMs);
        stopProcess(process);
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(steps.contains("connected") && steps.contains("answered"),
                 qPrintable(steps + errors));
        QVERIFY2(ended, "the program still ran 10 s after the exit was confirmed");
#ifndef TARNWICK_INSTRUMENTED
        // A sanitizer build's exit adds the sanitizer's own work (the leak scan of the whole
        // process); the bound is the program's.
        QVERIFY2(exitMs < 2000, qPrintable(QString::number(exitMs) + " ms"));
#endif
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        QFile file(cataloguePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        if (!sorted) {
            QCOMPARE(written, catalogue); // the close query writes only a sorted tree
        } else {
            QVERIFY(written.contains(server.password().toUtf8()));
            QVERIFY(written.indexOf("127.0.0.1") < written.indexOf("127.0.0.2"));
        }
    }
};

int main(int argc, char** argv) {
    // Before any thread exists, so that everything this test starts shares the namespace.
    isolated = isolateNetwork();
    QCoreApplication app(argc, argv);
    TestAppProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_process.moc"
