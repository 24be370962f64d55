// The FreeRDP control on a real X display (an Xvfb of its own) against a real xrdp whose
// session keeps printing: the session thread writes frames into the control's window itself,
// Qt paints nothing while the remote screen changes, and parts that X asks to be redrawn show
// the remote screen again. A window smaller than the desktop shows all of it scaled (scaled and
// written by the session thread too), and clicks land where they are drawn; the reconnection
// notice shows over the frames.
#include "FreeRdpControl.h"
#include "ReconnectNotice.h"
#include "TcpRelay.h"
#include "XrdpTestServer.h"
#include "XvfbTestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

const QRgb sessionBackground = qRgb(0x3a, 0x6e, 0xa5);
constexpr int connectMs = 45000;
// A new session's desktop appears once its X server and terminal have started, which takes a
// while on a busy machine.
constexpr int sessionStartMs = 45000;
// How long a change may take to reach the screen: generous, for sanitizer builds on a busy
// machine; a passing run waits only as long as the change takes.
constexpr int screenMs = 30000;
// The session's terminal, where lines keep appearing.
const QRect terminal(0, 0, 240, 60);

// What the screen shows in rect of the widget: read from the X server, not from Qt.
QImage screenPixels(QWidget* widget, const QRect& rect) {
    xcb_connection_t* connection =
        qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const QPoint origin = widget->mapToGlobal(rect.topLeft());
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(origin.x()),
                      std::int16_t(origin.y()), std::uint16_t(rect.width()),
                      std::uint16_t(rect.height()), ~0u),
        nullptr);
    if (!reply)
        return QImage();
    const QImage image = QImage(xcb_get_image_data(reply), rect.width(), rect.height(),
                                rect.width() * 4, QImage::Format_RGB32)
                             .copy();
    std::free(reply);
    return image;
}

// Where the pointer is on the newest session's own X display.
QPoint sessionPointerOf(const QString& home, const QString& user) {
    QFile displays(home + "/displays");
    if (!displays.open(QIODevice::ReadOnly))
        return QPoint(-1, -1);
    const QString display = QString::fromUtf8(displays.readAll()).trimmed().split('\n').last();
    QProcess xdotool;
    xdotool.start("runuser",
                  {"-u", user, "--", "env", "DISPLAY=" + display,
                   "XAUTHORITY=" + home + "/.Xauthority", "xdotool", "getmouselocation"});
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return QPoint(-1, -1);
    // "x:401 y:201 screen:0 window:..."
    const QStringList fields = QString::fromUtf8(xdotool.readAllStandardOutput()).split(' ');
    return QPoint(fields.value(0).section(':', 1).toInt(), fields.value(1).section(':', 1).toInt());
}

bool showsBackground(QWidget* widget) {
    const QImage pixels = screenPixels(widget, QRect(300, 200, 400, 300));
    return !pixels.isNull() && pixels.pixel(0, 0) == sessionBackground &&
           pixels.pixel(399, 299) == sessionBackground &&
           pixels.pixel(200, 150) == sessionBackground;
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestConnectionX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<XrdpTestServer> server_;
    QTemporaryDir configHome_;
    std::unique_ptr<QWidget> window_;
    FreeRdpControl* control_ = nullptr;

    // A control set up for the test server, accepting its certificate.
    FreeRdpControl* controlForServer(QWidget* parent) const {
        auto* control = new FreeRdpControl(parent);
        control->setCertificateQuestion(
            [](const CertificateInfo&) { return CertificateAnswer::AcceptOnce; });
        control->setServer("127.0.0.1");
        control->setRDPPort(server_->port());
        control->setUserName(server_->user());
        control->setClearTextPassword(server_->password());
        return control;
    }

    QPoint sessionPointer() const { return sessionPointerOf(server_->home(), server_->user()); }

    // Shows window (800 x 600) and connects control: true once the desktop is written straight
    // to the window.
    static bool showConnected(QWidget& window, FreeRdpControl* control) {
        window.setGeometry(0, 0, 800, 600);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        control->Connect();
        return QTest::qWaitFor([control] { return control->Connected() == 1; }, connectMs) &&
               QTest::qWaitFor([control] { return showsBackground(control); }, sessionStartMs) &&
               control->writesFramesDirectly();
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY(configHome_.isValid());
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        server_ = std::make_unique<XrdpTestServer>("noise");
        if (server_->unavailable())
            QSKIP(qPrintable("no local xrdp server: " + server_->failure()));
        QVERIFY2(server_->running(), qPrintable(server_->failure()));

        window_ = std::make_unique<QWidget>();
        control_ = controlForServer(window_.get());
        control_->setDesktopWidth(800);
        control_->setDesktopHeight(600);
        control_->setGeometry(0, 0, 800, 600);
        window_->setGeometry(0, 0, 800, 600);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        control_->Connect();
        QTRY_COMPARE_WITH_TIMEOUT(control_->Connected(), short(1), connectMs);
    }

    void cleanupTestCase() {
        if (control_ && control_->hasSession()) {
            control_->Disconnect();
            QTRY_VERIFY_WITH_TIMEOUT(!control_->hasSession(), 20000);
        }
        window_.reset();
        server_.reset();
    }

    void connectingTextIsShown() {
        // A listener that never answers keeps the attempt going.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QWidget window;
        auto* control = new FreeRdpControl(&window);
        control->setConnectingText("Connecting");
        control->setServer("127.0.0.1");
        control->setRDPPort(silent.serverPort());
        control->setGeometry(0, 0, 400, 300);
        window.setGeometry(900, 0, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        control->Connect();
        const auto showsText = [control] {
            const QImage pixels = screenPixels(control, QRect(100, 130, 200, 40));
            for (int y = 0; y < pixels.height(); ++y) {
                for (int x = 0; x < pixels.width(); ++x) {
                    if (pixels.pixel(x, y) == qRgb(255, 255, 255))
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsText(), screenMs);
        control->Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!control->hasSession(), 20000);
    }

    void framesGoStraightToTheWindow() {
        QVERIFY(control_->writesFramesDirectly());
        QTRY_VERIFY_WITH_TIMEOUT(showsBackground(control_), screenMs);

        PaintCounter counter;
        control_->installEventFilter(&counter);
        const QImage before = screenPixels(control_, terminal);
        QTRY_VERIFY_WITH_TIMEOUT(screenPixels(control_, terminal) != before, screenMs);
        QTest::qWait(1000);
        control_->removeEventFilter(&counter);
        QCOMPARE(counter.paints, 0);
    }

    void uncoveredPartsShowTheRemoteScreenAgain() {
        // A window on top, then gone: X has the uncovered part redrawn, Qt paints it from the
        // frame and the session writes it again.
        QWidget cover;
        cover.setWindowFlag(Qt::X11BypassWindowManagerHint);
        cover.setAutoFillBackground(true);
        cover.setPalette(QPalette(Qt::red));
        cover.setGeometry(250, 150, 500, 400);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        QTRY_VERIFY_WITH_TIMEOUT(
            screenPixels(control_, QRect(400, 300, 1, 1)).pixel(0, 0) == qRgb(255, 0, 0), screenMs);
        cover.hide();
        QTRY_VERIFY_WITH_TIMEOUT(showsBackground(control_), screenMs);
        const QImage before = screenPixels(control_, terminal);
        QTRY_VERIFY_WITH_TIMEOUT(screenPixels(control_, terminal) != before, screenMs);
    }

    void restoreBarStaysAboveTheFrames() {
        QWidget window;
        auto* control = controlForServer(&window);
        control->setDesktopWidth(1280);
        control->setDesktopHeight(1024);
        control->setFullScreen(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control);
        // The screen's size, as the connection window sets it (no window manager here to make
        // a window cover the screen): frames unscaled, straight to the window.
        window.resize(1280, 1024);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        control->Connect();
        QTRY_COMPARE_WITH_TIMEOUT(control->Connected(), short(1), connectMs);
        QVERIFY(control->fullScreenActive());
        QVERIFY(control->writesFramesDirectly());
        QTRY_VERIFY_WITH_TIMEOUT(showsBackground(control), sessionStartMs);

        // The bar sits over the remote background; frames written after it was shown must not
        // cover it.
        auto* bar = control->findChild<QAbstractButton*>("restoreButton")->parentWidget();
        QVERIFY(bar->isVisible());
        QTest::qWait(1000);
        const QRect inside(bar->mapTo(control, bar->rect().center()), QSize(1, 1));
        QVERIFY(screenPixels(control, inside).pixel(0, 0) != sessionBackground);

        control->Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!control->hasSession(), 20000);
    }

    void scaledToHalfShowsTheWholeScreen() {
        QWidget window;
        auto* control = controlForServer(&window);
        control->setDesktopWidth(800);
        control->setDesktopHeight(600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control);
        QVERIFY(showConnected(window, control));

        window.resize(400, 300);
        QTRY_COMPARE_WITH_TIMEOUT(control->size(), QSize(400, 300), 5000);
        QCOMPARE(control->frameRect(), QRect(0, 0, 400, 300));
        // Scaled frames go straight to the window as well.
        QVERIFY(control->writesFramesDirectly());
        // The terminal (about 250 x 70 at the desktop's top-left corner) now covers only the
        // top-left eighth: (150, 40) shows the background it would cover unscaled, and the
        // background reaches the window's far corner.
        const auto pixel = [control](int x, int y) {
            return screenPixels(control, QRect(x, y, 1, 1)).pixel(0, 0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(pixel(150, 40) == sessionBackground, 10000);
        // The session's terminal maps in its own time, after the background.
        QTRY_VERIFY_WITH_TIMEOUT(pixel(20, 10) != sessionBackground, 10000);
        QVERIFY(pixel(395, 295) == sessionBackground);
        QVERIFY(pixel(300, 150) == sessionBackground);
        const QString shot = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (!shot.isEmpty())
            screenPixels(control, control->rect()).save(shot + "/scaled-half.png");

        // The printing terminal changes on the screen, scaled, with no painting by Qt.
        PaintCounter counter;
        control->installEventFilter(&counter);
        const QRect scaledTerminal(terminal.topLeft() / 2, terminal.size() / 2);
        const QImage before = screenPixels(control, scaledTerminal);
        QTRY_VERIFY_WITH_TIMEOUT(screenPixels(control, scaledTerminal) != before, screenMs);
        QTest::qWait(1000);
        control->removeEventFilter(&counter);
        QCOMPARE(counter.paints, 0);

        // A click on the pixel at (200, 100) of the half-size picture: its centre lies on
        // desktop pixel (401, 201).
        QTest::mouseMove(control, QPoint(200, 100));
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
        QTRY_COMPARE_WITH_TIMEOUT(sessionPointer(), QPoint(401, 201), 10000);

        control->Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!control->hasSession(), 20000);
    }

    void reconnectNoticeShowsOverTheFrames() {
        TcpRelay relay(server_->port());
        QVERIFY(relay.listening());
        QWidget window;
        auto* control = controlForServer(&window);
        control->setRDPPort(relay.port());
        control->setDesktopWidth(800);
        control->setDesktopHeight(600);
        control->setGeometry(0, 0, 800, 600);
        QVERIFY(showConnected(window, control));

        relay.setRefusing(true);
        relay.cutAll();
        QTRY_VERIFY_WITH_TIMEOUT(control->reconnecting(), 10000);
        auto* notice = control->findChild<ReconnectNotice*>("reconnectNotice");
        QVERIFY(notice && notice->isVisible());
        const QPoint centre = notice->geometry().center();
        // On the screen, not just in Qt's idea of it: the notice's own dark box.
        QTRY_COMPARE_WITH_TIMEOUT(
            screenPixels(control, QRect(centre.x(), notice->y() + 2, 1, 1)).pixel(0, 0),
            qRgb(0x20, 0x20, 0x20), 5000);
        // The last picture stays around it.
        QVERIFY(screenPixels(control, QRect(600, 500, 1, 1)).pixel(0, 0) == sessionBackground);

        relay.setRefusing(false);
        QTRY_VERIFY_WITH_TIMEOUT(!control->reconnecting(), 30000);
        QCOMPARE(control->Connected(), short(1));
        QTRY_COMPARE_WITH_TIMEOUT(screenPixels(control, QRect(centre, QSize(1, 1))).pixel(0, 0),
                                  sessionBackground, 10000);
        control->Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!control->hasSession(), 20000);
    }

    void endedSessionStopsWriting() {
        control_->Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!control_->hasSession(), 20000);
        QVERIFY(!control_->writesFramesDirectly());
        // Painted by Qt again: the control is black once the connection is gone.
        QTRY_COMPARE_WITH_TIMEOUT(screenPixels(control_, QRect(400, 300, 1, 1)).pixel(0, 0),
                                  qRgb(0, 0, 0), screenMs);
    }
};

int main(int argc, char** argv) {
    return runTestOnXvfb<TestConnectionX11>(argc, argv);
}

#include "tst_connection_x11.moc"
