#pragma once

#include "CertificatePrompt.h"
#include "RdpClientControl.h"
#include "ReconnectPolicy.h"

#include <QRegion>
#include <QTimer>

#include <memory>

class ClipboardBridge;
class QLabel;
class RdpSession;
class ReconnectNotice;

// The RDP client control built on FreeRDP: shows the remote screen (only what changed; on X
// the session thread writes it into this widget's window, elsewhere Qt paints it), passes
// keyboard and mouse on, covers the screen in full-screen mode, asks the user about
// certificates that nothing vouches for, and makes a connection that the network dropped
// again, showing the attempts over the last picture (Connected() says 2 meanwhile). One RdpSession
// (and its thread) per connection; the session and its frame buffer are freed as soon as the
// connection has ended.
class FreeRdpControl : public RdpClientControl {
    Q_OBJECT
public:
    explicit FreeRdpControl(QWidget* parent = nullptr);
    ~FreeRdpControl() override;

    // Settings are refused while a connection is up or being made.
    void setServer(const QString& server) override;
    void setRDPPort(int port) override;
    void setDomain(const QString& domain) override;
    void setUserName(const QString& userName) override;
    void setClearTextPassword(const QString& password) override;
    void setDesktopWidth(int width) override;
    void setDesktopHeight(int height) override;
    void setFullScreen(bool fullScreen) override;
    void setKeyboardHookMode(int mode) override;
    void setColorDepth(int bitsPerPixel) override;

    void Connect() override;
    void Disconnect() override;
    short Connected() const override { return state_; }

    // Replaces the certificate dialog (tests answer with a function of their own).
    void setCertificateQuestion(CertificateQuestion question);
    // Replaces the program's reconnection schedule (for connections made from now on).
    void setReconnectPolicy(const ReconnectPolicy& policy);
    // Whether a dropped connection is being made again.
    bool reconnecting() const { return reconnecting_; }
    // An attempt that has not completed after this long is given up (30 s).
    static constexpr int connectBoundMs = 30000;
    // Whether a session (with its frame buffer) is held; false once a connection has ended.
    bool hasSession() const { return session_ != nullptr; }
    bool fullScreenActive() const { return fullScreenActive_; }
    // Whether the session thread writes frames into this widget's X window itself.
    bool writesFramesDirectly() const;
    // Where the remote desktop is drawn in the control (scaled when its size is not the
    // desktop's).
    QRect frameRect() const { return frame_; }
    // Whether the server offers display control (the desktop then follows the control's size).
    bool displayControlOffered() const;
    // The clipboard shared with the server of the session held (null without one).
    ClipboardBridge* clipboard() const { return clipboard_.get(); }
    // Leaves full-screen mode as the restore button and Ctrl+Alt+Enter do.
    void leaveFullScreen();

signals:
    // A dropped connection is being made again: attempt (of attempts) starts now.
    void reconnectAttempt(int attempt, int attempts);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refuseWhileConnected() const;
    void onSessionConnected(unsigned generation);
    void onSessionEnded(unsigned generation, int reason);
    void onSessionReconnecting(unsigned generation, int attempt, int attempts);
    void onSessionReconnected(unsigned generation);
    void onFrameChanged(unsigned generation);
    void onCertificateAsked(unsigned generation);
    void onFatalError(unsigned generation, int code);
    void onPointerChanged(unsigned generation, const QImage& shape, const QPoint& hotSpot);
    void onConnectBoundReached();
    void enterFullScreen();
    void updateKeyboardGrab();
    void sendButton(QMouseEvent* event, bool down);
    void sendWheel(std::uint16_t axisFlag, int delta, const QPointF& position);
    void useFrameWriter();
    void writePaintedAgain();
    // Places the picture for the control's size and the desktop's, unscaled or scaled, and
    // has the session write it straight to the window where that works.
    void fitFrame();
    void onResizeSettled();
    QPoint desktopPoint(const QPointF& position) const;

    // The bridge hears from the session's thread: it outlives the thread.
    std::unique_ptr<ClipboardBridge> clipboard_;
    std::unique_ptr<RdpSession> session_;
    unsigned generation_ = 0;
    short state_ = 0;
    QTimer connectBound_;
    CertificateQuestion question_;
    QWidget* restoreBar_ = nullptr;
    QLabel* restoreLabel_ = nullptr;
    ReconnectNotice* reconnectNotice_ = nullptr;
    ReconnectPolicy reconnectPolicy_;
    bool reconnecting_ = false;
    bool fullScreenActive_ = false;
    bool keyboardGrabbed_ = false;
    QRegion unsentPaint_;
    QRect frame_;        // where the desktop is drawn
    QSize frameDesktop_; // the desktop size frame_ is for
    QTimer resizeSettle_;
};
