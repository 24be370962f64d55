#pragma once

#include "CertificatePrompt.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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
    };

    explicit RdpSession(const Settings& settings, QObject* parent = nullptr);
    // Stops the thread (as asked by the program) and frees the context and the frame buffer.
    ~RdpSession() override;

    // Raises RdpControlError when FreeRDP cannot be set up.
    void start();
    // Ends the connection or the attempt: an attempt is aborted and its socket shut down, since
    // FreeRDP's reads during the connection sequence do not notice an abort on their own.
    // byClient: reported with the program's own reason (1) rather than as a failure.
    void stop(bool byClient);
    // Waits for the thread; call after ended() or stop().
    void join();
    bool connecting() const { return phase_.load() == Phase::Connecting; }

    void sendKey(std::uint32_t scanCode, bool down);
    void sendMouse(std::uint16_t flags, int x, int y);
    void sendExtendedMouse(std::uint16_t flags, int x, int y);
    void sendSynchronize(std::uint32_t lockFlags);

    QSize desktopSize() const;
    // Paints the parts of the frame in region; false when there is no frame (yet, or any more).
    bool paint(QPainter& painter, const QRegion& region) const;
    // What changed since the last call.
    QRegion takeDirtyRegion();
    // From now on changes go straight to the window through writer (null: back to
    // frameChanged() and painting).
    void setFrameWriter(std::unique_ptr<X11FrameWriter> writer);
    bool writesFrames() const;
    // Puts region of the frame through the writer, if there is one.
    void writeFrame(const QRegion& region);

    bool askingCertificate() const;
    CertificateInfo pendingCertificate() const;
    void answerCertificate(CertificateAnswer answer);

signals:
    void connected();
    void ended(int reason);
    void frameChanged();
    // A certificate waits for an answer: pendingCertificate(), then answerCertificate().
    void certificateAsked();
    void fatalError(int errorCode);
    // The remote pointer's shape and hot spot; a null image is the default arrow, or no
    // pointer at all when the hot spot is (-1, -1).
    void pointerChanged(const QImage& shape, const QPoint& hotSpot);

private:
    enum class Phase { Idle, Connecting, Connected, Ended };
    struct Input {
        enum class Kind { Key, Mouse, ExtendedMouse, Synchronize } kind;
        std::uint32_t code;
        std::uint16_t flags;
        std::uint16_t x;
        std::uint16_t y;
    };
    enum class QuestionState { Idle, Asking, Answered, Cancelled };

    void run();
    void eventLoop();
    void queueInput(const Input& input);
    void flushInput();
    void shutDownSockets();
    void cancelCertificateQuestion();
    CertificateAnswer askCertificate(const CertificateInfo& info);
    void beginPaint();
    void endPaint();
    void releasePaintLock();
    void desktopResize();

    friend struct RdpSessionCallbacks;

    Settings settings_;
    rdp_context* context_ = nullptr;
    void* wakeEvent_ = nullptr;
    std::thread thread_;
    std::atomic<Phase> phase_{Phase::Idle};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stoppedByClient_{false};

    std::mutex inputMutex_;
    std::deque<Input> input_;

    // Held by the session thread while FreeRDP draws, by the GUI thread while it paints.
    mutable std::recursive_mutex frameLock_;
    bool paintLockHeld_ = false; // session thread only
    QRegion dirty_;
    std::atomic<bool> frameNoticePending_{false};
    std::unique_ptr<X11FrameWriter> writer_; // under frameLock_

    mutable std::mutex questionMutex_;
    std::condition_variable questionChanged_;
    QuestionState questionState_ = QuestionState::Idle;
    CertificateInfo question_;
    CertificateAnswer answer_ = CertificateAnswer::Reject;
};
