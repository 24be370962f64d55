// The FreeRDP control on a real X display (an Xvfb of its own) against a real xrdp whose
// session keeps printing: the session thread writes frames into the control's window itself,
// Qt paints nothing while the remote screen changes, and parts that X asks to be redrawn show
// the remote screen again.
#include "FreeRdpControl.h"
#include "XrdpTestServer.h"
#include "XvfbDisplay.h"

#include <QAbstractButton>
#include <QApplication>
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
        QTRY_VERIFY_WITH_TIMEOUT(showsText(), 5000);
        control->Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!control->hasSession(), 20000);
    }

    void framesGoStraightToTheWindow() {
        QVERIFY(control_->writesFramesDirectly());
        QTRY_VERIFY_WITH_TIMEOUT(showsBackground(control_), 10000);

        PaintCounter counter;
        control_->installEventFilter(&counter);
        const QImage before = screenPixels(control_, terminal);
        QTRY_VERIFY_WITH_TIMEOUT(screenPixels(control_, terminal) != before, 5000);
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
            screenPixels(control_, QRect(400, 300, 1, 1)).pixel(0, 0) == qRgb(255, 0, 0), 5000);
        cover.hide();
        QTRY_VERIFY_WITH_TIMEOUT(showsBackground(control_), 5000);
        const QImage before = screenPixels(control_, terminal);
        QTRY_VERIFY_WITH_TIMEOUT(screenPixels(control_, terminal) != before, 5000);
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
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        control->Connect();
        QTRY_COMPARE_WITH_TIMEOUT(control->Connected(), short(1), connectMs);
        QVERIFY(control->fullScreenActive());
        QVERIFY(control->writesFramesDirectly());
        QTRY_VERIFY_WITH_TIMEOUT(showsBackground(control), 10000);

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

    void endedSessionStopsWriting() {
        control_->Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!control_->hasSession(), 20000);
        QVERIFY(!control_->writesFramesDirectly());
        // Painted by Qt again: the control is black once the connection is gone.
        QTRY_COMPARE_WITH_TIMEOUT(screenPixels(control_, QRect(400, 300, 1, 1)).pixel(0, 0),
                                  qRgb(0, 0, 0), 5000);
    }
};

int main(int argc, char** argv) {
    XvfbDisplay display;
    if (!display.running()) {
        std::printf("SKIP: no Xvfb display\n");
        return 0;
    }
    qputenv("DISPLAY", display.name().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestConnectionX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connection_x11.moc"
