#pragma once

#include "AttemptSocket.h"
#include "CertificateHandOff.h"
#include "DisplayControl.h"
#include "RdpChannelHandler.h"
#include "ReconnectLoop.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QPainter;
class X11FrameWriter;
struct rdp_context;

// One RDP connection: a FreeRDP context and the thread that runs it. The thread sleeps on
// FreeRDP's event handles plus a wake event of ours, so it costs nothing while the screen is
// still; input and stop requests are queued and the wake event set. FreeRDP draws into a
// BGRX32 frame buffer under frameLock_, which the GUI thread also takes to paint from it.
// Given a frame writer, the thread puts what changed into the window itself and the GUI
// thread is not told about frames at all.
//
// A connection that the network drops is made again with the same settings (credentials
// included) as the reconnect policy says; the frame buffer keeps the last picture meanwhile.
//
// Signals are emitted on the session's thread; connect them queued.
class RdpSession : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString host;
        int port = 3389;
        QString domain;
        QString userName;
        QString password;
        int width = 1024;
        int height = 768;
        int colorDepth = 32;
        ReconnectPolicy reconnect;
    };

    explicit RdpSession(const Settings& settings, QObject* parent = nullptr);
    // Stops the thread (as asked by the program) and frees the context and the frame buffer.
    ~RdpSession() override;

    // Before start(): a virtual channel for the session to load and to report to.
    void addChannel(std::unique_ptr<RdpChannelHandler> channel);
    // Raises RdpControlError when FreeRDP cannot be set up.
    void start();
    // Ends the connection or the attempt, from any thread, without touching FreeRDP: the
    // session thread finds the request at its next step, FreeRDP's own waits end on its abort
    // event, and an attempt's socket is shut down, since FreeRDP's reads during the connection
    // sequence notice no abort. byClient: reported with the program's own reason (1) rather
    // than as a failure.
    void stop(bool byClient);
    // Waits for the thread; call after ended() or stop().
    void join();
    bool connecting() const { return phase_.load() == Phase::Connecting; }

    void sendKey(std::uint32_t scanCode, bool down);
    void sendMouse(std::uint16_t flags, int x, int y);
    void sendExtendedMouse(std::uint16_t flags, int x, int y);
    void sendSynchronize(std::uint32_t lockFlags);
    // Asks a server that offers display control for a desktop of this size.
    void requestDesktopSize(QSize size);
    // Whether the server offers display control, and its limits (readable from any thread).
    const DisplayControl& displayControl() const { return display_; }
    // Runs task on the session thread, in the order posted, once the connection is up; tasks
    // still waiting when the session ends are dropped. From any thread.
    void post(std::function<void()> task);

    // Read without the frame lock, so that input never waits for a frame being drawn.
    QSize desktopSize() const;
    // Paints the parts of the frame in region, the frame drawn into target (scaled when the
    // sizes differ); false when there is no frame (yet, or any more).
    bool paint(QPainter& painter, const QRegion& region, const QRect& target) const;
    // What changed since the last call.
    QRegion takeDirtyRegion();
    // From now on changes go straight to the window through writer (null: back to
    // frameChanged() and painting), drawn at the place that setFrameTarget() gave, scaled when
    // its size is not the desktop's.
    void setFrameWriter(std::unique_ptr<X11FrameWriter> writer);
    void setFrameTarget(const QRect& target);
    bool writesFrames() const;
    // Puts what the frame shows in area (a part of the window) through the writer, if there
    // is one.
    void writeFrame(const QRegion& area);

    bool askingCertificate() const { return certificate_.asking(); }
    CertificateInfo pendingCertificate() const { return certificate_.pending(); }
    void answerCertificate(CertificateAnswer answer) { certificate_.answer(answer); }

signals:
    void connected();
    // The connection dropped and attempt (of attempts) to make it again starts now.
    void reconnecting(int attempt, int attempts);
    // Made again; input is taken again.
    void reconnected();
    // reason: that of the drop when the attempts were given up.
    void ended(int reason);
    void frameChanged();
    // A certificate waits for an answer: pendingCertificate(), then answerCertificate().
    void certificateAsked();
    void fatalError(int errorCode);
    // The remote pointer's shape and hot spot; a null image is the default arrow, or no
    // pointer at all when the hot spot is (-1, -1).
    void pointerChanged(const QImage& shape, const QPoint& hotSpot);

private:
    enum class Phase { Idle, Connecting, Connected, Reconnecting, Ended };
    struct Input {
        enum class Kind { Key, Mouse, ExtendedMouse, Synchronize, DesktopSize } kind;
        std::uint32_t code;
        std::uint16_t flags;
        std::uint16_t x;
        std::uint16_t y;
    };

    void run();
    // True when the connection ended by itself, false when stopped or broken here.
    bool eventLoop();
    // True once made again; false when given up or stopped.
    bool reconnect();
    // Waits on the wake event until the time comes; false when stopped first.
    bool sleepUntil(std::chrono::steady_clock::time_point time);
    void setDesktopSize(int width, int height);
    void queueInput(const Input& input);
    void flushInput();
    void recordAttemptSocket();
    CertificateAnswer askCertificate(const CertificateInfo& info);
    void beginPaint();
    void endPaint();
    void releasePaintLock();
    void desktopResize();

    friend struct RdpSessionCallbacks;

    Settings settings_;
    rdp_context* context_ = nullptr;
    void* wakeEvent_ = nullptr;
    void* abortEvent_ = nullptr; // FreeRDP's, fixed for the context's life
    AttemptSocket attemptSocket_;
    std::thread thread_;
    std::atomic<Phase> phase_{Phase::Idle};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stoppedByClient_{false};
    // Width in the high half, height in the low half: one load reads a matching pair.
    std::atomic<std::uint64_t> desktopSize_{0};
    bool certificateRejected_ = false; // session thread only
    DisplayControl display_;

    std::mutex inputMutex_;
    std::deque<Input> input_;
    std::deque<std::function<void()>> tasks_; // under inputMutex_
    // Display control and those added; fixed once started.
    std::vector<RdpChannelHandler*> channels_;
    std::vector<std::unique_ptr<RdpChannelHandler>> addedChannels_;

    // Held by the session thread while FreeRDP draws, by the GUI thread while it paints.
    mutable std::recursive_mutex frameLock_;
    bool paintLockHeld_ = false; // session thread only
    QRegion dirty_;
    std::atomic<bool> frameNoticePending_{false};
    std::unique_ptr<X11FrameWriter> writer_; // under frameLock_
    QRect frameTarget_;                      // under frameLock_; invalid: the desktop's own
    CertificateHandOff certificate_;
};
