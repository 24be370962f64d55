// The connection window's logic against a scripted control: set-up from the record, the
// disconnect reasons, the time-out, closing, and the other notices.
#include "JsonValue.h"
#include "MessageBoxAnswerer.h"
#include "OpenConnection.h"
#include "ScriptedControl.h"
#include "TestOwner.h"
#include "TfrmClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {

// Builds the baseline record each test starts from: a windowed 1024 x 768 desktop at depth 24,
// with no "domain" member and an empty description, nine members in all. Tests change single
// members through find before opening, so anything they don't touch keeps these values.
std::unique_ptr<JsonValue> windowedRecord() {
    auto record = std::make_unique<JsonValue>();
    record->setObject();
    record->add("server")->setString("10.0.0.5");
    record->add("port")->setInteger(3389);
    record->add("user")->setString("admin");
    record->add("password")->setString("secret");
    record->add("width")->setInteger(1024);
    record->add("height")->setInteger(768);
    record->add("fullscreen")->setBoolean(false);
    record->add("colordeepth")->setInteger(24);
    record->add("description")->setString("");
    return record;
}

} // namespace

class TestConnectionWindow : public QObject {
    Q_OBJECT

    TestOwner owner_;
    // Set anew by each open call; the window receives ownership through the unique_ptr the factory
    // returns, so this pointer is valid only while that window lives.
    ScriptedControl* control_ = nullptr;

    // Opens a window through OpenConnection with a scripted control prepared by prepare.
    TfrmClient* open(JsonValue* record, std::function<void(ScriptedControl&)> prepare = {}) {
        // Cleared first, so that an opening that never calls the factory leaves null here rather
        // than the previous test's control.
        control_ = nullptr;
        // The factory captures by reference. Tests read control_ as soon as open returns, so they
        // rely on OpenConnection having run the factory by then.
        OpenConnection(&owner_, record, [&] {
            auto control = std::make_unique<ScriptedControl>();
            // Runs before the control is handed over, so settings such as refuse are already in
            // force during the set-up calls the window makes in its constructor.
            if (prepare)
                prepare(*control);
            control_ = control.get();
            return control;
        });
        return owner_.last();
    }

private slots:
    // Qt Test calls init before each test function. owner_ is a member that lives across all of
    // them, so its lists, removal count and failure switch are reset here. The display name is set
    // because the tests compare message box captions with it.
    void init() {
        owner_.owned.clear();
        owner_.open.clear();
        owner_.removals = 0;
        owner_.failAdd = false;
        QGuiApplication::setApplicationDisplayName("Tarnwick");
    }

    void windowedRecordIsCopiedInOrder() {
        auto record = windowedRecord();
        record->find("server")->setString(" \t10.0.0.5 \r\n");
        record->add("domain")->setString(" corp ");
        record->find("password")->setString(" pass word ");
        record->find("colordeepth")->setInteger(16);
        MessageBoxAnswerer boxes;
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        QCOMPARE(control_->log, QStringList({"ConnectingText=Velmora 提醒您:正在连接.....",
                                             "Server=10.0.0.5", "RDPPort=3389", "Domain=corp",
                                             "UserName=admin", "ClearTextPassword=pass word",
                                             "DesktopWidth=1024", "DesktopHeight=768",
                                             "KeyboardHookMode=1", "ColorDepth=16", "Connect"}));
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(client->windowTitle(), QString("10.0.0.5 - Remote Desktop"));
        QCOMPARE(client->size(), QSize(1024, 768));
        // These are the size the window returns to on leaving full screen;
        // leavingFullScreenRestoresTheFormSize checks the same 694 x 441.
        QCOMPARE(client->oldWidth(), 694);
        QCOMPARE(client->oldHeight(), 441);
        QVERIFY(client->isVisible());
        QVERIFY(client->isWindow());
        QCOMPARE(client->parentWidget(), nullptr);
        QCOMPARE(owner_.open, QList<TfrmClient*>{client});
        // The wait cursor stays until OnConnected; notices checks that it then becomes the arrow.
        QCOMPARE(control_->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(client->msrdpclnt1, control_);
        QCOMPARE(control_->geometry(), client->rect());
        // The ten-second time-out is armed as soon as the window exists, before any connection
        // notice arrives.
        QVERIFY(client->tmrTimeOut->isActive());
        QCOMPARE(client->tmrTimeOut->interval(), 10000);
        // "colordeepth" is read without forcing, and no other member was added.
        QCOMPARE(record->count(), 10);
    }

    // Together with 16 and 24 from the other tests, 8, 15, 16, 24 and 32 are applied; 0 and 12 are
    // skipped without a message.
    void colourDepthOnlyForKnownDepths_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("applied");
        QTest::newRow("8") << 8 << true;
        QTest::newRow("15") << 15 << true;
        QTest::newRow("32") << 32 << true;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("12") << 12 << false;
    }

    // An unknown depth only drops the ColorDepth call: the log must still end with Connect.
    void colourDepthOnlyForKnownDepths() {
        QFETCH(int, depth);
        QFETCH(bool, applied);
        auto record = windowedRecord();
        record->find("colordeepth")->setInteger(depth);
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        QCOMPARE(control_->log.contains("ColorDepth=" + QString::number(depth)), applied);
        QVERIFY(control_->log.contains("Connect"));
    }

    // The desktop size comes from the primary screen's geometry, so the record's 1024 must not
    // reach the control at all.
    void fullScreenRecordTakesTheScreen() {
        auto record = windowedRecord();
        record->find("fullscreen")->setBoolean(true);
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(client->size(), screen);
        QVERIFY(control_->log.contains("DesktopWidth=" + QString::number(screen.width())));
        QVERIFY(control_->log.contains("DesktopHeight=" + QString::number(screen.height())));
        QVERIFY(control_->log.contains("FullScreen=true"));
        QVERIFY(!control_->log.contains("DesktopWidth=1024"));
    }

    void leavingFullScreenRestoresTheFormSize_data() {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("full-screen record") << true;
        QTest::newRow("windowed record") << false;
    }

    // Both rows end the same way: after OnLeaveFullScreenMode the window has the stored 694 x 441
    // size, with its frame's top-left corner at (10, 10), whatever the record said.
    void leavingFullScreenRestoresTheFormSize() {
        QFETCH(bool, fullScreen);
        auto record = windowedRecord();
        record->find("fullscreen")->setBoolean(fullScreen);
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        emit control_->OnLeaveFullScreenMode();
        QCOMPARE(client->size(), QSize(694, 441));
        QCOMPARE(client->frameGeometry().topLeft(), QPoint(10, 10));
    }

    // Each row gives a fault, the set-up calls expected in the log and whether one message box
    // appears. A missing or null "fullscreen", or a refused DesktopWidth, stops the set-up right
    // after the credentials. A refused call leaves no entry in the log, so "refuse Connect" ends
    // at ColorDepth. "Domain=" is empty because the base record has no domain member.
    void setUpErrors_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("expectedLog");
        QTest::addColumn<bool>("messageShown");
        const QStringList credentials = {"ConnectingText=Velmora 提醒您:正在连接.....",
                                         "Server=10.0.0.5",
                                         "RDPPort=3389",
                                         "Domain=",
                                         "UserName=admin",
                                         "ClearTextPassword=secret"};
        QTest::newRow("no fullscreen") << "remove fullscreen" << credentials << true;
        QTest::newRow("fullscreen null") << "null fullscreen" << credentials << true;
        QTest::newRow("refused width") << "refuse DesktopWidth" << credentials << true;
        QTest::newRow("refused connect")
            << "refuse Connect"
            << credentials + QStringList{"DesktopWidth=1024", "DesktopHeight=768",
                                         "KeyboardHookMode=1", "ColorDepth=24"}
            << true;
        // A null port does not stop the set-up: it is passed on as 0, every call goes through, and
        // no message appears.
        QTest::newRow("port null") << "null port"
                                   << QStringList{"ConnectingText=Velmora 提醒您:正在连接.....",
                                                  "Server=10.0.0.5",
                                                  "RDPPort=0",
                                                  "Domain=",
                                                  "UserName=admin",
                                                  "ClearTextPassword=secret",
                                                  "DesktopWidth=1024",
                                                  "DesktopHeight=768",
                                                  "KeyboardHookMode=1",
                                                  "ColorDepth=24",
                                                  "Connect"}
                                   << false;
    }

    // For the refusal rows the method name is the second word of the fault: "refuse Connect" gives
    // "Connect".
    void setUpErrors() {
        QFETCH(QString, fault);
        QFETCH(QStringList, expectedLog);
        QFETCH(bool, messageShown);
        auto record = windowedRecord();
        // Stays empty for the three rows that alter the record, so the control then refuses
        // nothing.
        QString refuse;
        if (fault == "remove fullscreen")
            record->remove(record->find("fullscreen"));
        else if (fault == "null fullscreen")
            record->find("fullscreen")->setNull();
        else if (fault == "null port")
            record->find("port")->setNull();
        else
            refuse = fault.section(' ', 1);

        // Created before the window, so that boxes raised inside its constructor are caught.
        MessageBoxAnswerer boxes;
        TfrmClient* client =
            open(record.get(), [&](ScriptedControl& control) { control.refuse = refuse; });
        QVERIFY(client);
        QCOMPARE(control_->log, expectedLog);
        QCOMPARE(boxes.texts.size(), messageShown ? 1 : 0);
        // The control's error text reaches the box unchanged, as "refused: " followed by the
        // method name.
        if (!refuse.isEmpty())
            QCOMPARE(boxes.texts.value(0), "refused: " + refuse);
        else if (messageShown)
            QVERIFY(!boxes.texts.value(0).isEmpty());
        // The default makes this pass when no box was shown; when one was, its caption must be the
        // display name set in init.
        QCOMPARE(boxes.captions.value(0, "Tarnwick"), QString("Tarnwick"));
        // The window is shown and registered all the same.
        QVERIFY(client->isVisible());
        QCOMPARE(owner_.open, QList<TfrmClient*>{client});
        // The fullscreen lookup during set-up re-created the removed member, empty, which is why
        // find succeeds here.
        if (fault == "remove fullscreen") {
            // The lookup added the member, empty.
            JsonValue* member = record->find("fullscreen");
            QVERIFY(member);
            QVERIFY(member->isEmpty());
        }
        // After a failed set-up only the time-out ends the attempt: with Connected() at 0, the
        // timer slot shows its text, hides the window and unregisters it.
        if (messageShown) {
            control_->connectedValue = 0;
            client->tmrTimeOutTimer();
            QCOMPARE(boxes.texts.last(), QString("连接超时"));
            QVERIFY(!client->isVisible());
            QVERIFY(owner_.open.isEmpty());
        }
    }

    // Codes 0 and 3 to 7, 256 to 266, 4096 and 32767 have a named text; 1 and 2 show no box at
    // all. The neighbours 8, 255, 267, 4095, 4097 and 32766 show that the named codes are single
    // values, not ranges, and every other code, negative or large, gets the generic text.
    void disconnectReasons_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("text");
        const QList<QPair<int, QString>> rows = {
            {0, "NoInfo."},
            {1, ""},
            {2, ""},
            {3, "ReasonServerIdleTimeout."},
            {4, "ReasonServerLogonTimeout."},
            {5, "ReasonReplacedByOtherConnection."},
            {6, "ReasonOutOfMemory."},
            {7, "ReasonServerDeniedConnection."},
            {256, "ReasonLicenseInternal."},
            {257, "ReasonLicenseNoLicenseServer."},
            {258, "ReasonLicenseNoLicense."},
            {259, "ReasonLicenseErrClientMsg."},
            {260, "ReasonLicenseHwidDoesntMatchLicense."},
            {261, "ReasonLicenseErrClientLicense."},
            {262, "ReasonLicenseCantFinishProtocol."},
            {263, "ReasonLicenseClientEndedProtocol."},
            {264, "ReasonLicenseErrClientEncryption."},
            {265, "ReasonLicenseCantUpgradeLicense."},
            {266, "ReasonLicenseNoRemoteConnections."},
            {4096, "ReasonProtocolRangeStart."},
            {32767, "ReasonProtocolRangeEnd."},
            {8, "已断开"},
            {12, "已断开"},
            {255, "已断开"},
            {267, "已断开"},
            {4095, "已断开"},
            {4097, "已断开"},
            {32766, "已断开"},
            {-1, "已断开"},
            {0x0002000D, "已断开"},
        };
        // Rows are named by the decimal code, so 0x0002000D becomes "131085".
        for (const auto& [reason, text] : rows)
            QTest::newRow(qPrintable(QString::number(reason))) << reason << text;
    }

    // With the control reporting itself connected, the notice alone ends the window: it is hidden
    // and unregistered, the timer stops, and Disconnect is not called again for a session that has
    // already ended.
    void disconnectReasons() {
        QFETCH(int, reason);
        QFETCH(QString, text);
        auto record = windowedRecord();
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        control_->connectedValue = 1;
        MessageBoxAnswerer boxes;
        emit control_->OnDisconnected(reason);
        QCOMPARE(boxes.texts, text.isEmpty() ? QStringList() : QStringList{text});
        QVERIFY(!client->isVisible());
        QVERIFY(owner_.open.isEmpty());
        QVERIFY(client->disconnected());
        QVERIFY(!client->tmrTimeOut->isActive());
        QCOMPARE(control_->disconnectCalls, 0);

        // A second notice finds the end already reported.
        emit control_->OnDisconnected(3);
        // The count stays where the first notice left it, 0 or 1: a later reason 3 adds no second
        // box.
        QCOMPARE(boxes.texts.size(), text.isEmpty() ? 0 : 1);
    }

    // The window is built directly, never shown or registered through OpenConnection. A disconnect
    // still marks it ended and stops the timer, but shows nothing and asks the owner for no
    // removal.
    void disconnectWhileHiddenShowsNothing() {
        auto record = windowedRecord();
        TestOwner owner;
        auto control = std::make_unique<ScriptedControl>();
        ScriptedControl* scripted = control.get();
        TfrmClient client(&owner, record.get(), std::move(control));
        MessageBoxAnswerer boxes;
        emit scripted->OnDisconnected(3);
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(client.disconnected());
        QCOMPARE(owner.removals, 0);
        QVERIFY(!client.tmrTimeOut->isActive());
    }

    // Only 0 counts as not connected; 1 and 2 both keep the window open.
    void timeOut_data() {
        QTest::addColumn<short>("connected");
        QTest::addColumn<bool>("closes");
        QTest::newRow("not connected") << short(0) << true;
        QTest::newRow("connected") << short(1) << false;
        QTest::newRow("connecting") << short(2) << false;
    }

    // In every row the timer is stopped and the later notice leaves exactly one box: the time-out
    // text when the window closed, or the reason text when it was still connected.
    void timeOut() {
        QFETCH(short, connected);
        QFETCH(bool, closes);
        auto record = windowedRecord();
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        control_->connectedValue = connected;
        MessageBoxAnswerer boxes;
        client->tmrTimeOutTimer();
        QVERIFY(!client->tmrTimeOut->isActive());
        QCOMPARE(boxes.texts, closes ? QStringList{"连接超时"} : QStringList());
        QCOMPARE(client->isVisible(), !closes);
        QCOMPARE(client->disconnected(), closes);
        QCOMPARE(owner_.open.isEmpty(), closes);
        // Whatever comes later finds the end reported (or, still connected, shows its reason).
        emit control_->OnDisconnected(3);
        QCOMPARE(boxes.texts.size(), 1);
    }

    // This test lets the real timer fire. The 20-second wait covers the 10-second interval, and
    // 9500 ms as the lower bound leaves room for timer slack.
    void timeOutFiresTenSecondsAfterCreation() {
        auto record = windowedRecord();
        QElapsedTimer clock;
        clock.start();
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        control_->connectedValue = 0;
        MessageBoxAnswerer boxes;
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 20000);
        QVERIFY2(clock.elapsed() >= 9500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(boxes.texts, QStringList{"连接超时"});
        QVERIFY(!client->isVisible());
    }

    void closingDisconnectsOnlyWhenConnected_data() {
        QTest::addColumn<short>("connected");
        QTest::newRow("not connected") << short(0);
        QTest::newRow("connected") << short(1);
        QTest::newRow("connecting") << short(2);
    }

    // Closing calls Disconnect only for a positive state, 1 or 2, and only then does
    // disconnected() report true. Either way the window is hidden and unregistered.
    void closingDisconnectsOnlyWhenConnected() {
        QFETCH(short, connected);
        auto record = windowedRecord();
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        control_->connectedValue = connected;
        MessageBoxAnswerer boxes;
        QVERIFY(client->close());
        QCOMPARE(control_->disconnectCalls, connected > 0 ? 1 : 0);
        QCOMPARE(client->disconnected(), connected > 0);
        QVERIFY(!client->isVisible());
        QVERIFY(owner_.open.isEmpty());
        // Hidden, not destroyed.
        QCOMPARE(owner_.last(), client);
        // The disconnect notice that follows shows nothing.
        emit control_->OnDisconnected(3);
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(boxes.texts.isEmpty());
    }

    void closedWindowLetsGoOfItsNativeWindow_data() {
        QTest::addColumn<short>("connected");
        QTest::newRow("not connected") << short(0);
        QTest::newRow("connected") << short(1);
    }

    // When connected, the native window must outlive close until the disconnect notice, checked
    // after 50 ms. When not connected, close alone releases it. In both cases the control's handle
    // goes as well.
    void closedWindowLetsGoOfItsNativeWindow() {
        QFETCH(short, connected);
        auto record = windowedRecord();
        MessageBoxAnswerer boxes;
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        control_->connectedValue = connected;
        QVERIFY(QTest::qWaitForWindowExposed(client));
        QVERIFY(client->windowHandle());
        QVERIFY(client->close());
        if (connected) {
            // Until the connection has ended something may still draw into the window.
            QTest::qWait(50);
            QVERIFY(client->windowHandle());
            control_->connectedValue = 0;
            emit control_->OnDisconnected(1);
        }
        QTRY_VERIFY(!client->windowHandle());
        QVERIFY(!control_->windowHandle());
        QVERIFY(!client->isVisible());
        QCOMPARE(owner_.last(), client);
    }

    // The notices are sent in sequence on one window. OnWarning and OnUserNameAcquired each show
    // the same settings text, OnLogonError shows nothing, and none of these closes the window.
    // OnFatalError shows its own text and closes it.
    void notices() {
        auto record = windowedRecord();
        TfrmClient* client = open(record.get());
        QVERIFY(client);
        control_->connectedValue = 1;
        MessageBoxAnswerer boxes;

        emit control_->OnConnected();
        QCOMPARE(control_->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(boxes.texts.isEmpty());

        emit control_->OnWarning(3);
        QCOMPARE(boxes.texts, QStringList{"失败,请检查设置"});
        emit control_->OnUserNameAcquired("someone");
        QCOMPARE(boxes.texts, QStringList({"失败,请检查设置", "失败,请检查设置"}));
        emit control_->OnLogonError(-2);
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(client->isVisible());
        QCOMPARE(control_->disconnectCalls, 0);
        QCOMPARE(boxes.captions, QStringList({"Tarnwick", "Tarnwick"}));

        emit control_->OnFatalError(7);
        QCOMPARE(boxes.texts.last(), QString("未知错误 请检查设置"));
        QVERIFY(!client->isVisible());
        QVERIFY(owner_.open.isEmpty());
        // Closing found the control connected: it asked for the disconnect.
        QCOMPARE(control_->disconnectCalls, 1);
        QVERIFY(client->disconnected());
    }

    // The first factory throws an int; OpenConnection catches it, and the owner receives nothing.
    void failedOpeningLeavesNoWindow() {
        auto record = windowedRecord();
        // The control cannot be made: the error escapes the constructor and is dropped.
        OpenConnection(&owner_, record.get(),
                       []() -> std::unique_ptr<RdpClientControl> { throw 42; });
        QVERIFY(owner_.owned.empty());

        // Registering fails: the window is destroyed silently.
        owner_.failAdd = true;
        MessageBoxAnswerer boxes;
        // A QPointer turns null once the control is deleted, which proves the dropped window took
        // its control with it.
        QPointer<RdpClientControl> control;
        OpenConnection(&owner_, record.get(), [&] {
            auto made = std::make_unique<ScriptedControl>();
            control = made.get();
            return made;
        });
        QVERIFY(owner_.owned.empty());
        QVERIFY(owner_.open.isEmpty());
        QVERIFY(control.isNull());
        QVERIFY(boxes.texts.isEmpty());
    }

    // connectedValue is 1, so the window's closing on the way out must call Disconnect exactly
    // once.
    void openWindowDoesNotKeepTheProgramRunning() {
        // The program's main window closes while a connection window is still on screen: the
        // event loop ends all the same, and the connection window is closed on the way out
        // (disconnected and unregistered as by its user).
        auto record = windowedRecord();
        TfrmClient* client = open(record.get());
        QVERIFY(client && client->isVisible());
        control_->connectedValue = 1;
        QWidget shell;
        shell.show();
        // The close is queued and runs once exec has started the loop.
        QTimer::singleShot(0, &shell, &QWidget::close);
        // Only reached when the loop did not end by itself.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
        // 0 shows the loop ended by itself; the fallback timer would make it 1.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!client->isVisible());
        QVERIFY(owner_.open.isEmpty());
        QCOMPARE(control_->disconnectCalls, 1);
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn, with init before each
// one.
QTEST_MAIN(TestConnectionWindow)
#include "tst_connection_window.moc"
