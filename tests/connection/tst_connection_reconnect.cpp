// Automatic reconnection against the local xrdp through a relay that this test controls: the
// relay cuts the connection as a network that goes away would, and refuses or lets through the
// attempts that follow. The server runs one session per user ("shared"), which a new
// connection takes over, so the session's key log tells whether the same session goes on.
#include "FreeRdpControl.h"
#include "JsonValue.h"
#include "MessageBoxAnswerer.h"
#include "OpenConnection.h"
#include "ReconnectNotice.h"
#include "TcpRelay.h"
#include "TestOwner.h"
#include "TfrmClient.h"
#include "XrdpTestServer.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QColor sessionBackground(0x3a, 0x6e, 0xa5);
constexpr int connectMs = 45000;

struct CertificateAnswers {
    CertificateAnswer answer = CertificateAnswer::AcceptPermanently;
    QList<CertificateInfo> asked;
};

} // namespace

class TestConnectionReconnect : public QObject {
    Q_OBJECT

    std::unique_ptr<XrdpTestServer> server_;
    std::unique_ptr<TcpRelay> relay_;
    QTemporaryDir configHome_;
    TestOwner owner_;
    std::shared_ptr<CertificateAnswers> answers_;
    std::unique_ptr<JsonValue> record_;

    struct Opened {
        TfrmClient* window = nullptr;
        FreeRdpControl* control = nullptr;
    };

    // A window for the server through the relay, connected and showing the session.
    Opened openThroughRelay(const ReconnectPolicy& policy = ReconnectPolicy()) {
        record_ = std::make_unique<JsonValue>();
        record_->setObject();
        record_->add("server")->setString("127.0.0.1");
        record_->add("port")->setInteger(relay_->port());
        record_->add("user")->setString(server_->user().toStdString());
        record_->add("password")->setString(server_->password().toStdString());
        record_->add("width")->setInteger(800);
        record_->add("height")->setInteger(600);
        record_->add("fullscreen")->setBoolean(false);
        Opened opened;
        auto answers = answers_;
        OpenConnection(&owner_, record_.get(), [&] {
            auto control = std::make_unique<FreeRdpControl>();
            control->setCertificateQuestion([answers](const CertificateInfo& info) {
                answers->asked << info;
                return answers->answer;
            });
            control->setReconnectPolicy(policy);
            opened.control = control.get();
            return control;
        });
        opened.window = owner_.last();
        return opened;
    }

    bool waitUntilShown(const Opened& opened) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < connectMs + 30000) {
            if (opened.control->Connected() == 1 && showsBackground(opened.control))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    static bool showsBackground(QWidget* widget) {
        const QImage image = widget->grab().toImage();
        return image.pixelColor(600, 400) == sessionBackground &&
               image.pixelColor(700, 550) == sessionBackground;
    }

    static ReconnectNotice* notice(FreeRdpControl* control) {
        return control->findChild<ReconnectNotice*>("reconnectNotice");
    }

    QByteArray typedKeys() const {
        QFile file(server_->home() + "/keys.txt");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The session's X server gives keys to the window under the pointer: its terminal.
    static void pointAtTerminal(FreeRdpControl* control) {
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), QPointF(40, 30), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(control, &move);
    }

private slots:
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        QGuiApplication::setApplicationDisplayName("Tarnwick");
        server_ = std::make_unique<XrdpTestServer>("shared");
        if (server_->unavailable())
            QSKIP(qPrintable("no local xrdp server: " + server_->failure()));
        QVERIFY2(server_->running(), qPrintable(server_->failure()));
    }

    void init() {
        answers_ = std::make_shared<CertificateAnswers>();
        // A relay of its own for each case: a port of its own, so certificates accepted in
        // one case are unknown in the next.
        relay_ = std::make_unique<TcpRelay>(server_->port());
        QVERIFY(relay_->listening());
    }

    void cleanup() {
        relay_->setRefusing(false);
        for (auto& window : owner_.owned)
            window->close();
        for (auto& window : owner_.owned)
            QTRY_VERIFY_WITH_TIMEOUT(window->msrdpclnt1->Connected() == 0, 20000);
        owner_.owned.clear();
        owner_.open.clear();
        relay_.reset();
    }

    void cleanupTestCase() { server_.reset(); }

    void droppedConnectionIsMadeAgain() {
        MessageBoxAnswerer boxes;
        Opened opened = openThroughRelay();
        QVERIFY(opened.window);
        QVERIFY(waitUntilShown(opened));
        pointAtTerminal(opened.control);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(server_->home() + "/keys.txt"), 30000);
        QTest::qWait(300);
        QTest::keyClicks(opened.control, "before");
        QTRY_COMPARE_WITH_TIMEOUT(typedKeys(), QByteArray("before"), 30000);
        const QPoint place = opened.window->pos();

        QSignalSpy attempts(opened.control, &FreeRdpControl::reconnectAttempt);
        relay_->setRefusing(true);
        relay_->cutAll();
        // The attempts show over the last picture, in the same window.
        QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 2, 10000);
        QVERIFY(opened.control->reconnecting());
        QCOMPARE(opened.control->Connected(), short(2));
        QVERIFY(notice(opened.control)->isVisible());
        QCOMPARE(notice(opened.control)->text(), QString("正在重新连接… (第 2 次，共 20 次)"));
        QCOMPARE(attempts.at(0), (QVariantList{1, 20}));
        QCOMPARE(attempts.at(1), (QVariantList{2, 20}));
        QVERIFY(showsBackground(opened.control));
        QVERIFY(opened.window->isVisible());
        QCOMPARE(opened.window->pos(), place);

        relay_->setRefusing(false);
        QTRY_VERIFY_WITH_TIMEOUT(!opened.control->reconnecting(), 30000);
        QCOMPARE(opened.control->Connected(), short(1));
        QVERIFY(!notice(opened.control)->isVisible());
        QVERIFY(waitUntilShown(opened));
        // Same credentials, same certificate: nothing was asked again.
        QCOMPARE(answers_->asked.size(), 1);

        // The same session goes on: a new one would have started its key log afresh.
        pointAtTerminal(opened.control);
        QTest::qWait(300);
        QTest::keyClicks(opened.control, " after");
        QTRY_COMPARE_WITH_TIMEOUT(typedKeys(), QByteArray("before after"), 30000);

        // The clipboard channel came back with the connection: copies go both ways again.
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText("copied here after the drop");
        QTRY_COMPARE_WITH_TIMEOUT(server_->sessionClipboard(),
                                  QByteArray("copied here after the drop"), 30000);
        QVERIFY(server_->setSessionClipboard("copied there after the drop"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QString("copied there after the drop"), 30000);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(", ")));
        QVERIFY(opened.window->isVisible());
    }

    void serverThatStaysAwayIsGivenUp() {
        MessageBoxAnswerer boxes;
        // The program's schedule, quicker: the cases above and the policy's own test cover
        // the real timing.
        Opened opened = openThroughRelay(ReconnectPolicy(20, 50, 60000, 2000));
        QVERIFY(waitUntilShown(opened));
        QSignalSpy attempts(opened.control, &FreeRdpControl::reconnectAttempt);
        QSignalSpy disconnected(opened.control, &RdpClientControl::OnDisconnected);
        const int acceptedBefore = relay_->accepted();
        relay_->setRefusing(true);
        relay_->cutAll();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 60000);
        // Only now, with the report of the drop itself (no server reason: the plain text).
        QCOMPARE(attempts.count(), 20);
        QCOMPARE(attempts.last(), (QVariantList{20, 20}));
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(disconnected.at(0).at(0).toInt() != 1);
        QCOMPARE(boxes.texts, QStringList{"已断开"});
        QVERIFY(!opened.window->isVisible());
        QVERIFY(!opened.control->hasSession());
        QVERIFY(relay_->accepted() - acceptedBefore >= 20);
    }

    void closingDuringTheAttemptsStopsThem() {
        MessageBoxAnswerer boxes;
        Opened opened = openThroughRelay();
        QVERIFY(waitUntilShown(opened));
        QSignalSpy attempts(opened.control, &FreeRdpControl::reconnectAttempt);
        relay_->setRefusing(true);
        relay_->cutAll();
        QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 2, 10000);

        QElapsedTimer clock;
        clock.start();
        opened.window->close();
        QVERIFY(!opened.window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!opened.control->hasSession(), 10000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // The schedule would have made attempts 3 and 4 within these seconds.
        const int accepted = relay_->accepted();
        QTest::qWait(6000);
        QCOMPARE(relay_->accepted(), accepted);
        QCOMPARE(attempts.count(), 2);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(", ")));
    }

    void changedCertificateIsAskedAbout() {
        MessageBoxAnswerer boxes;
        Opened opened = openThroughRelay(ReconnectPolicy(5, 200, 60000, 2000));
        QVERIFY(waitUntilShown(opened));
        QCOMPARE(answers_->asked.size(), 1);
        QVERIFY(server_->run("new-cert"));
        answers_->answer = CertificateAnswer::Reject;
        QSignalSpy attempts(opened.control, &FreeRdpControl::reconnectAttempt);
        relay_->cutAll();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 60000);
        QCOMPARE(answers_->asked.size(), 2);
        const CertificateInfo& info = answers_->asked[1];
        QVERIFY(info.changed);
        QVERIFY(info.fingerprint != info.oldFingerprint);
        QCOMPARE(info.oldFingerprint, answers_->asked[0].fingerprint);
        // Refused once, not asked again and again.
        QCOMPARE(attempts.count(), 1);
        QCOMPARE(boxes.texts, QStringList{"已断开"});
        QVERIFY(!opened.window->isVisible());
    }
};

QTEST_MAIN(TestConnectionReconnect)
#include "tst_connection_reconnect.moc"
