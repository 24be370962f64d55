// The clipboard shared with a real xrdp (its channel server, xrdp-chansrv, shares the session's
// X clipboard), on an X display of the test's own (Xvfb) so that QClipboard is the real X
// clipboard: text and images both ways, large text whole, and a remote program that holds the
// clipboard but never hands its content over.
#include "ClipboardBridge.h"
#include "ServerControl.h"
#include "XvfbTestMain.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int connectMs = 45000;
constexpr int transferMs = 30000;

QString largeText(int size) {
    QString text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("line %1 of a megabyte of clipboard text, ASCII only\n").arg(i);
    text.truncate(size);
    return text;
}

QImage testImage() {
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, (x * y) % 256));
    }
    return image;
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size())
        return false;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            if (left.pixel(x, y) != right.pixel(x, y))
                return false;
        }
    }
    return true;
}

// The session's text as a program there gets it: line ends as they came, without the NUL
// that xrdp passes on with large text.
QString sessionText(QByteArray bytes) {
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

// The clipboard of our own X display, read by another X client (xclip); this program owns
// it, so its events are processed meanwhile.
QByteArray localXClipboard(const QString& target) {
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", target, "-o"});
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 20000)) {
        xclip.kill();
        xclip.waitForFinished();
        return QByteArray();
    }
    return xclip.readAllStandardOutput();
}

// A program in the session that takes the clipboard, says it has text, and never hands the
// text over: what a remote program that hangs while it owns the clipboard looks like.
class HangingClipboardOwner {
public:
    HangingClipboardOwner(const QString& display, const QString& authority) {
        const QByteArray previous = qgetenv("XAUTHORITY");
        qputenv("XAUTHORITY", authority.toUtf8());
        connection_ = xcb_connect(display.toUtf8().constData(), nullptr);
        qputenv("XAUTHORITY", previous);
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        const xcb_atom_t clipboard = atom("CLIPBOARD");
        targets_ = atom("TARGETS");
        text_ = atom("UTF8_STRING");
        xcb_set_selection_owner(connection_, window_, clipboard, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        serving_ = std::thread([this] { serve(); });
    }

    ~HangingClipboardOwner() {
        stop_ = true;
        if (serving_.joinable())
            serving_.join();
        xcb_disconnect(connection_);
    }

    bool running() const { return serving_.joinable(); }
    // Requests for the content itself, none of them answered.
    int contentRequests() const { return contentRequests_; }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    void serve() {
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!stop_) {
            poll(&descriptor, 1, 100);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                    answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                std::free(event);
            }
        }
    }

    void answer(const xcb_selection_request_event_t& request) {
        if (request.target != targets_) {
            ++contentRequests_;
            return;
        }
        const xcb_atom_t offered[] = {targets_, text_};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            XCB_ATOM_ATOM, 32, 2, offered);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t text_ = XCB_ATOM_NONE;
    std::atomic<bool> stop_{false};
    std::atomic<int> contentRequests_{0};
    std::thread serving_;
};

} // namespace

class TestConnectionClipboard : public QObject {
    Q_OBJECT

    std::unique_ptr<XrdpTestServer> server_;
    QTemporaryDir configHome_;
    std::unique_ptr<QWidget> window_;
    FreeRdpControl* control_ = nullptr;

    QClipboard* clipboard() const { return QGuiApplication::clipboard(); }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY(configHome_.isValid());
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        server_ = std::make_unique<XrdpTestServer>();
        if (server_->unavailable())
            QSKIP(qPrintable("no local xrdp server: " + server_->failure()));
        QVERIFY2(server_->running(), qPrintable(server_->failure()));

        window_ = std::make_unique<QWidget>();
        control_ = controlForServer(*server_, window_.get());
        control_->setDesktopWidth(800);
        control_->setDesktopHeight(600);
        control_->setGeometry(0, 0, 800, 600);
        window_->resize(800, 600);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        control_->Connect();
        QTRY_COMPARE_WITH_TIMEOUT(control_->Connected(), short(1), connectMs);
        QVERIFY(control_->clipboard());
        // The session and its channel server start after the connection: ready once a copy
        // made here arrives there.
        QTRY_VERIFY_WITH_TIMEOUT(!server_->sessionDisplay().isEmpty(), connectMs);
        clipboard()->setText("ready");
        QTRY_COMPARE_WITH_TIMEOUT(server_->sessionClipboard(), QByteArray("ready"), connectMs);
    }

    void cleanupTestCase() {
        QVERIFY(endSession(control_));
        window_.reset();
        server_.reset();
    }

    void localTextReachesTheSession_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "Get-Service | Where Status -eq Running";
        QTest::newRow("chinese") << "服务器已断开，请检查设置";
        QTest::newRow("lines") << "first line\nsecond line\n";
        QTest::newRow("1 MiB") << largeText(1024 * 1024);
    }

    void localTextReachesTheSession() {
        QFETCH(QString, text);
        clipboard()->setText(text);
        // Line ends travel as CRLF, and the session's X clipboard keeps them so.
        QString expected = text;
        expected.replace('\n', "\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(sessionText(server_->sessionClipboard()), expected, transferMs);
    }

    void sessionTextReachesQClipboard_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "C:\\Windows\\System32>";
        QTest::newRow("chinese") << "连接超时 未知错误";
        QTest::newRow("windows line ends") << "one\r\ntwo\r\n";
        // xclip in the session holds at most 1 MiB less a little.
        QTest::newRow("1 MB") << largeText(1000 * 1000);
    }

    void sessionTextReachesQClipboard() {
        QFETCH(QString, text);
        QSignalSpy placed(control_->clipboard(), &ClipboardBridge::remoteContentPlaced);
        QVERIFY(server_->setSessionClipboard(text.toUtf8()));
        QTRY_COMPARE_WITH_TIMEOUT(placed.count(), 1, transferMs);
        QString expected = text;
        expected.replace("\r\n", "\n");
        QCOMPARE(clipboard()->text(), expected);
        // Other programs on this computer paste it too.
        QCOMPARE(QString::fromUtf8(localXClipboard("UTF8_STRING")), expected);
    }

    void sessionImageReachesQClipboard() {
        const QImage image = testImage();
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "BMP"));
        QSignalSpy placed(control_->clipboard(), &ClipboardBridge::remoteContentPlaced);
        QVERIFY(server_->setSessionClipboard(bmp, "image/bmp"));
        QTRY_COMPARE_WITH_TIMEOUT(placed.count(), 1, transferMs);
        QVERIFY(samePixels(clipboard()->image(), image));
        QVERIFY(samePixels(QImage::fromData(localXClipboard("image/png"), "PNG"), image));
    }

    void localImageReachesTheSession() {
        const QImage image = testImage();
        clipboard()->setImage(image);
        QTRY_VERIFY_WITH_TIMEOUT(
            samePixels(QImage::fromData(server_->sessionClipboard("image/bmp"), "BMP"), image),
            transferMs);
    }

    void hangingRemoteOwnerFreezesNothing() {
        ClipboardBridge* bridge = control_->clipboard();
        const int bound = 5000;
        bridge->setFetchBound(bound);
        QSignalSpy abandoned(bridge, &ClipboardBridge::remoteFetchAbandoned);
        QSignalSpy placed(bridge, &ClipboardBridge::remoteContentPlaced);
        clipboard()->setText("copied here before");

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);

        auto owner = std::make_unique<HangingClipboardOwner>(server_->sessionDisplay(),
                                                             server_->sessionAuthority());
        QVERIFY(owner->running());
        // The server has announced the owner's text, which it asks the owner for (first for
        // itself, then for us): nothing is pasted here until the text arrives.
        QTRY_VERIFY_WITH_TIMEOUT(clipboard()->text().isEmpty() && owner->contentRequests() > 0,
                                 transferMs);

        // A paste now returns at once, with nothing: the older local text is not pasted in
        // place of the remote copy, and nothing waits for the server.
        QLineEdit edit;
        QElapsedTimer pasting;
        pasting.start();
        edit.paste();
        QVERIFY(pasting.elapsed() < bound);
        QCOMPARE(edit.text(), QString());
        QCOMPARE(abandoned.count(), 0);

        const int ticksBefore = ticks;
        QVERIFY(abandoned.wait(bound * 3));
        QVERIFY(ticks > ticksBefore);
        QCOMPARE(placed.count(), 0);
        QCOMPARE(clipboard()->text(), QString());

        // Once the owner has gone, copies in the session come through again.
        owner.reset();
        QVERIFY(server_->setSessionClipboard("after the hang"));
        QTRY_COMPARE_WITH_TIMEOUT(placed.count(), 1, transferMs);
        QCOMPARE(clipboard()->text(), QString("after the hang"));
        bridge->setFetchBound(ClipboardBridge::defaultFetchBoundMs);
    }
};

int main(int argc, char** argv) {
    return runTestOnXvfb<TestConnectionClipboard>(argc, argv);
}

#include "tst_connection_clipboard.moc"
