// Many connections in one process: every cycle opens a connection window against the local
// xrdp, waits for the remote desktop and closes the window, which its owner keeps (hidden) until
// the end, as the manager window does. Nothing may crash, leak (run it in the sanitizer build)
// or pile up in resident memory: a closed window holds nothing of its session.
#include "FreeRdpControl.h"
#include "JsonValue.h"
#include "MessageBoxAnswerer.h"
#include "OpenConnection.h"
#include "TestOwner.h"
#include "TfrmClient.h"
#include "XrdpTestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory in quarantine (256 MB by default), which would hide any
// real growth of resident memory behind its own; a small quarantine still catches late uses.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4";
}
#endif

namespace {

constexpr int cycles = 100;

double residentMegabytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

class TestConnectionSoak : public QObject {
    Q_OBJECT

    std::unique_ptr<XrdpTestServer> server_;
    QTemporaryDir configHome_;

private slots:
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        // One session, taken over by every connection in turn.
        server_ = std::make_unique<XrdpTestServer>("shared");
        if (server_->unavailable())
            QSKIP(qPrintable("no local xrdp server: " + server_->failure()));
        QVERIFY2(server_->running(), qPrintable(server_->failure()));
    }

    void cleanupTestCase() { server_.reset(); }

    void connectAndDisconnectManyTimes() {
        JsonValue record;
        record.setObject();
        record.add("server")->setString("127.0.0.1");
        record.add("port")->setInteger(server_->port());
        record.add("user")->setString(server_->user().toStdString());
        record.add("password")->setString(server_->password().toStdString());
        record.add("width")->setInteger(800);
        record.add("height")->setInteger(600);
        record.add("fullscreen")->setBoolean(false);

        MessageBoxAnswerer boxes;
        TestOwner owner;
        int questions = 0;
        double afterFirst = 0;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            FreeRdpControl* control = nullptr;
            OpenConnection(&owner, &record, [&] {
                auto made = std::make_unique<FreeRdpControl>();
                made->setCertificateQuestion([&questions](const CertificateInfo&) {
                    ++questions;
                    return CertificateAnswer::AcceptPermanently;
                });
                control = made.get();
                return made;
            });
            TfrmClient* window = owner.last();
            QVERIFY(window);
            QCOMPARE(int(owner.owned.size()), cycle);
            QTRY_COMPARE_WITH_TIMEOUT(control->Connected(), short(1), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(
                control->grab().toImage().pixelColor(600, 400) == QColor(0x3a, 0x6e, 0xa5), 30000);
            window->close();
            QTRY_VERIFY_WITH_TIMEOUT(!control->hasSession(), 30000);
            // Its native window and backing store went with the session.
            QTRY_VERIFY(!window->windowHandle());
            QVERIFY(!window->isVisible());
            QVERIFY(owner.open.isEmpty());
            QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(", ")));
            if (cycle == 1)
                afterFirst = residentMegabytes();
        }
        const double afterAll = residentMegabytes();
        qInfo("resident memory: %.1f MB after the first cycle, %.1f MB after %d", afterFirst,
              afterAll, cycles);
#if !defined(__SANITIZE_THREAD__)
        // (ThreadSanitizer keeps state for every thread that ever ran, a session thread per
        // cycle, and its allocator's own freed blocks: there resident memory says nothing, and
        // the plain and AddressSanitizer runs hold the bound.)
        QVERIFY2(afterAll - afterFirst < 10.0,
                 qPrintable(QString("grew by %1 MB").arg(afterAll - afterFirst)));
#endif
        QCOMPARE(questions, 1);
    }
};

QTEST_MAIN(TestConnectionSoak)
#include "tst_connection_soak.moc"
