/*
 * Runs one RDP client connection on its own thread and passes its results to Qt: frames, pointer
 * shapes, certificate questions, reconnection progress and the end reason. start() builds the
 * FreeRDP context and settings, then run() connects, loops over FreeRDP's event handles and
 * retries after network drops through ReconnectLoop. Other threads queue input and tasks under
 * inputMutex_ and set wakeEvent_; the session thread drains them in flushInput(). The GDI frame
 * buffer is shared through frameLock_, which the session thread holds from BeginPaint to EndPaint
 * while painters and writers read under the same lock. stop() may come from any thread and ends a
 * wait, an attempt or the loop.
 */
#include "RdpSession.h"

#include "DisconnectReason.h"
#include "DisplaySizePolicy.h"
#include "RdpControlError.h"
#include "RdpLog.h"
#include "SessionMemory.h"
#include "X11FrameWriter.h"

#include <QImage>
#include <QPainter>

#include <freerdp/client.h>
#include <freerdp/client/channels.h>
#include <freerdp/client/cmdline.h>
#include <freerdp/codec/color.h>
#include <freerdp/event.h>
#include <freerdp/freerdp.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/graphics.h>
#include <freerdp/input.h>
#include <freerdp/settings.h>
#include <winpr/synch.h>

#include <algorithm>
#include <cstring>

namespace {

// The context FreeRDP allocates is ContextSize bytes, so the session pointer sits after the client
// part that every callback receives as rdpContext.
struct SessionContext {
    rdpClientContext common;
    RdpSession* session;
};

// Valid only once start() has stored the session; clientNew runs before that and does not use it.
RdpSession* sessionOf(rdpContext* context) {
    return reinterpret_cast<SessionContext*>(context)->session;
}

// FreeRDP may pass null for a missing certificate field; it becomes an empty string instead of a
// crash.
QString text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

// Keeps a coordinate inside the desktop for the 16-bit wire field. With a width of 1024, -5
// becomes 0 and 2000 becomes 1023; with a limit of 0 the upper bound is max(0, -1) = 0, so every
// value gives 0.
std::uint16_t clampCoordinate(int value, int limit) {
    return static_cast<std::uint16_t>(std::clamp(value, 0, std::max(0, limit - 1)));
}

// A remote pointer shape: FreeRDP allocates the struct from our prototype's size and copies
// the rdpPointer part, so the image pointer starts out null.
struct SessionPointer {
    rdpPointer pointer;
    QImage* image;
};

BOOL pointerNew(rdpContext* context, rdpPointer* pointer) {
    auto* shape = reinterpret_cast<SessionPointer*>(pointer);
    // Empty or oversized shapes keep a null image and still report success, so the connection goes
    // on and pointerSet ignores them.
    if (pointer->width == 0 || pointer->height == 0 || pointer->width > 384 ||
        pointer->height > 384)
        return TRUE;
    auto image =
        std::make_unique<QImage>(int(pointer->width), int(pointer->height), QImage::Format_ARGB32);
    // The palette is only needed for paletted pointer data; before gdi_init there is none and null
    // is passed.
    const gdiPalette* palette = context->gdi ? &context->gdi->palette : nullptr;
    // A failed conversion also returns TRUE; the unique_ptr frees the image and the shape stays
    // without one.
    if (!freerdp_image_copy_from_pointer_data(
            image->bits(), PIXEL_FORMAT_BGRA32, UINT32(image->bytesPerLine()), 0, 0, pointer->width,
            pointer->height, pointer->xorMaskData, pointer->lengthXorMask, pointer->andMaskData,
            pointer->lengthAndMask, pointer->xorBpp, palette))
        return TRUE;
    // Ownership passes to the shape, and pointerFree deletes it when FreeRDP drops the pointer.
    shape->image = image.release();
    return TRUE;
}

void pointerFree(rdpContext*, rdpPointer* pointer) {
    auto* shape = reinterpret_cast<SessionPointer*>(pointer);
    delete shape->image;
    // Nulled so a second Free on the same shape does not delete the image twice.
    shape->image = nullptr;
}

// Remote pointer moves are accepted and ignored; the local pointer position stays with the user.
BOOL pointerSetPosition(rdpContext*, UINT32, UINT32) {
    return TRUE;
}

} // namespace

// FreeRDP's C callbacks; each finds its session through the context.
struct RdpSessionCallbacks {
    // Runs inside freerdp_client_context_new, before the session pointer is set, so it only
    // installs the instance hooks.
    static BOOL clientNew(freerdp* instance, rdpContext*) {
        instance->PreConnect = preConnect;
        instance->PostConnect = postConnect;
        instance->PostDisconnect = postDisconnect;
        instance->VerifyCertificateEx = verifyCertificate;
        instance->VerifyChangedCertificateEx = verifyChangedCertificate;
        return TRUE;
    }

    static void clientFree(freerdp*, rdpContext*) {}

    static BOOL preConnect(freerdp* instance) {
        // FreeRDP clears its abort event as the attempt begins: a stop that came before must
        // still end it.
        if (sessionOf(instance->context)->stopRequested_)
            return FALSE;
        // Reports a Unix client with a native X server as the client's OS type.
        rdpSettings* settings = instance->context->settings;
        freerdp_settings_set_uint32(settings, FreeRDP_OsMajorType, OSMAJORTYPE_UNIX);
        freerdp_settings_set_uint32(settings, FreeRDP_OsMinorType, OSMINORTYPE_NATIVE_XSERVER);
        // Each channel asks for its add-in in the settings; FreeRDP loads what they ask for.
        for (RdpChannelHandler* channel : sessionOf(instance->context)->channels_) {
            if (!channel->prepare(settings))
                return FALSE;
        }
        return freerdp_client_load_addins(instance->context->channels, settings);
    }

    // Dispatches by channel name; every handler with a matching name gets the interface.
    static void channelConnected(void* context, ChannelConnectedEventArgs* event) {
        for (RdpChannelHandler* channel : sessionOf(static_cast<rdpContext*>(context))->channels_) {
            if (std::strcmp(event->name, channel->channelName()) == 0)
                channel->connected(event->pInterface);
        }
    }

    static void channelDisconnected(void* context, ChannelDisconnectedEventArgs* event) {
        for (RdpChannelHandler* channel : sessionOf(static_cast<rdpContext*>(context))->channels_) {
            if (std::strcmp(event->name, channel->channelName()) == 0)
                channel->disconnected();
        }
    }

    static BOOL postConnect(freerdp* instance) {
        RdpSession* session = sessionOf(instance->context);
        // Taken before gdi_init so paint() and writeFrame() never see a half-built buffer.
        std::lock_guard lock(session->frameLock_);
        // BGRX32 is what paint() and writeFrame() wrap as QImage::Format_RGB32 without conversion.
        if (!gdi_init(instance, PIXEL_FORMAT_BGRX32))
            return FALSE;
        rdpPointer pointer{};
        // The prototype's size makes FreeRDP allocate room for SessionPointer's image field behind
        // each rdpPointer.
        pointer.size = sizeof(SessionPointer);
        pointer.New = pointerNew;
        pointer.Free = pointerFree;
        pointer.Set = pointerSet;
        pointer.SetNull = pointerSetNull;
        pointer.SetDefault = pointerSetDefault;
        pointer.SetPosition = pointerSetPosition;
        graphics_register_pointer(instance->context->graphics, &pointer);
        rdpUpdate* update = instance->context->update;
        update->BeginPaint = beginPaint;
        update->EndPaint = endPaint;
        update->DesktopResize = desktopResize;
        rdpGdi* gdi = instance->context->gdi;
        // The whole new desktop is dirty, so the first paint draws everything.
        session->dirty_ = QRegion(0, 0, int(gdi->width), int(gdi->height));
        session->setDesktopSize(int(gdi->width), int(gdi->height));
        return TRUE;
    }

    static void postDisconnect(freerdp* instance) {
        RdpSession* session = sessionOf(instance->context);
        // gdi_free releases the buffer paint() reads; the lock keeps a painter from reading it
        // meanwhile.
        std::lock_guard lock(session->frameLock_);
        gdi_free(instance);
    }

    static BOOL pointerSet(rdpContext* context, const rdpPointer* pointer) {
        const auto* shape = reinterpret_cast<const SessionPointer*>(pointer);
        // Shapes that pointerNew could not convert are skipped, so the previous pointer stays on
        // screen.
        if (shape->image)
            emit sessionOf(context)->pointerChanged(*shape->image,
                                                    QPoint(int(pointer->xPos), int(pointer->yPos)));
        return TRUE;
    }

    static BOOL pointerSetNull(rdpContext* context) {
        // An empty image at (-1, -1) for a hidden pointer and at (0, 0) for the default one lets
        // receivers tell the two apart.
        emit sessionOf(context)->pointerChanged(QImage(), QPoint(-1, -1));
        return TRUE;
    }

    static BOOL pointerSetDefault(rdpContext* context) {
        emit sessionOf(context)->pointerChanged(QImage(), QPoint(0, 0));
        return TRUE;
    }

    // Every attempt, the first and each reconnection, passes here once FreeRDP has cleared any
    // earlier abort, just before it connects.
    static void connectionStateChanged(void* context, ConnectionStateChangeEventArgs* event) {
        // Only the start of negotiation matters here; every other state change is ignored.
        if (event->state != CONNECTION_STATE_NEGO)
            return;
        RdpSession* session = sessionOf(static_cast<rdpContext*>(context));
        // A stop asked for before FreeRDP cleared the abort must not be lost.
        if (session->stopRequested_)
            freerdp_abort_connect(session->context_->instance);
    }

    static BOOL beginPaint(rdpContext* context) {
        sessionOf(context)->beginPaint();
        return TRUE;
    }

    static BOOL endPaint(rdpContext* context) {
        sessionOf(context)->endPaint();
        return TRUE;
    }

    static BOOL desktopResize(rdpContext* context) {
        sessionOf(context)->desktopResize();
        return TRUE;
    }

    // Collects FreeRDP's certificate fields into one record for the user's decision.
    static CertificateInfo describe(const char* host, UINT16 port, const char* commonName,
                                    const char* subject, const char* issuer,
                                    const char* fingerprint) {
        CertificateInfo info;
        info.host = text(host);
        info.port = port;
        info.commonName = text(commonName);
        info.subject = text(subject);
        info.issuer = text(issuer);
        info.fingerprint = text(fingerprint);
        return info;
    }

    static DWORD verifyCertificate(freerdp* instance, const char* host, UINT16 port,
                                   const char* commonName, const char* subject, const char* issuer,
                                   const char* fingerprint, DWORD) {
        const CertificateInfo info = describe(host, port, commonName, subject, issuer, fingerprint);
        // The answer's numeric value goes back to FreeRDP unchanged as the verification result.
        return static_cast<DWORD>(sessionOf(instance->context)->askCertificate(info));
    }

    static DWORD verifyChangedCertificate(freerdp* instance, const char* host, UINT16 port,
                                          const char* commonName, const char* subject,
                                          const char* issuer, const char* fingerprint,
                                          const char* oldSubject, const char* oldIssuer,
                                          const char* oldFingerprint, DWORD) {
        CertificateInfo info = describe(host, port, commonName, subject, issuer, fingerprint);
        // Marks the question as a changed certificate and adds the old identity for comparison.
        info.changed = true;
        info.oldSubject = text(oldSubject);
        info.oldIssuer = text(oldIssuer);
        info.oldFingerprint = text(oldFingerprint);
        return static_cast<DWORD>(sessionOf(instance->context)->askCertificate(info));
    }
};

// The configured size is the desktop size until the server reports its own in postConnect or a
// resize.
RdpSession::RdpSession(const Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    setDesktopSize(settings.width, settings.height);
    // The display channel is a member and always the first handler; added ones follow it.
    channels_.push_back(&display_);
}

// The thread is stopped and joined before the context it uses is freed.
RdpSession::~RdpSession() {
    if (thread_.joinable()) {
        stop(true);
        thread_.join();
    }
    if (context_)
        freerdp_client_context_free(context_);
    if (wakeEvent_)
        CloseHandle(wakeEvent_);
    // Called last, after the context and its buffers are gone.
    SessionMemory::returnFreedPages();
}

// channels_ holds plain pointers for the callbacks; addedChannels_ keeps the added handlers alive
// as long as the session.
void RdpSession::addChannel(std::unique_ptr<RdpChannelHandler> channel) {
    channels_.push_back(channel.get());
    addedChannels_.push_back(std::move(channel));
}

void RdpSession::start() {
    // Installed before the context is made, so FreeRDP writes nothing of its own from the first
    // message on.
    RdpLog::installQuietHandler();
    SessionMemory::mapLargeBuffersApart();
    RDP_CLIENT_ENTRY_POINTS entryPoints{};
    entryPoints.Size = sizeof(entryPoints);
    entryPoints.Version = RDP_CLIENT_INTERFACE_VERSION;
    entryPoints.ContextSize = sizeof(SessionContext);
    entryPoints.ClientNew = RdpSessionCallbacks::clientNew;
    entryPoints.ClientFree = RdpSessionCallbacks::clientFree;
    context_ = freerdp_client_context_new(&entryPoints);
    // Manual-reset event: it stays set until a waiter resets it, so a wake set before the wait is
    // not lost.
    wakeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!context_ || !wakeEvent_)
        throw RdpControlError("无法创建远程桌面连接");
    {
        // Work posted before the start runs as soon as the connection is up.
        std::lock_guard lock(inputMutex_);
        // Tasks posted before start() found no event to set; setting it now makes the first loop
        // pass run them.
        if (!tasks_.empty())
            SetEvent(wakeEvent_);
    }
    // Stored before the thread exists, so every callback on the session thread finds the session.
    reinterpret_cast<SessionContext*>(context_)->session = this;
    // Kept for stop(), which may be called from another thread.
    abortEvent_ = context_->abortEvent;
    // FreeRDP raises this event without registering it, and an unregistered event reaches no
    // one.
    wEventType stateEvents[] = {DEFINE_EVENT_ENTRY(ConnectionStateChange)};
    PubSub_AddEventTypes(context_->pubSub, stateEvents, ARRAYSIZE(stateEvents));
    PubSub_SubscribeConnectionStateChange(context_->pubSub,
                                          RdpSessionCallbacks::connectionStateChanged);
    PubSub_SubscribeChannelConnected(context_->pubSub, RdpSessionCallbacks::channelConnected);
    PubSub_SubscribeChannelDisconnected(context_->pubSub, RdpSessionCallbacks::channelDisconnected);

    rdpSettings* s = context_->settings;
    const QByteArray host = settings_.host.toUtf8();
    const QByteArray domain = settings_.domain.toUtf8();
    const QByteArray user = settings_.userName.toUtf8();
    const QByteArray password = settings_.password.toUtf8();
    // The chain stops at the first setting FreeRDP refuses, and ok turns false.
    bool ok = freerdp_settings_set_string(s, FreeRDP_ServerHostname, host.constData()) &&
              freerdp_settings_set_uint32(s, FreeRDP_ServerPort, UINT32(settings_.port)) &&
              freerdp_settings_set_string(s, FreeRDP_Username, user.constData()) &&
              freerdp_settings_set_string(s, FreeRDP_Password, password.constData()) &&
              freerdp_settings_set_uint32(s, FreeRDP_DesktopWidth, UINT32(settings_.width)) &&
              freerdp_settings_set_uint32(s, FreeRDP_DesktopHeight, UINT32(settings_.height)) &&
              freerdp_settings_set_uint32(s, FreeRDP_ColorDepth, UINT32(settings_.colorDepth)) &&
              freerdp_settings_set_uint32(s, FreeRDP_KeyboardLayout, 0x00000409) &&
              freerdp_settings_set_bool(s, FreeRDP_SoftwareGdi, TRUE) &&
              // A peer is always checked: no unverified certificates, no fallback to the
              // unauthenticated standard RDP security.
              freerdp_settings_set_bool(s, FreeRDP_IgnoreCertificate, FALSE) &&
              freerdp_settings_set_bool(s, FreeRDP_AutoAcceptCertificate, FALSE) &&
              freerdp_settings_set_bool(s, FreeRDP_RdpSecurity, FALSE) &&
              freerdp_settings_set_bool(s, FreeRDP_TlsSecurity, TRUE) &&
              freerdp_settings_set_bool(s, FreeRDP_NlaSecurity, TRUE) &&
              freerdp_settings_set_bool(s, FreeRDP_SupportGraphicsPipeline, FALSE) &&
              freerdp_settings_set_bool(s, FreeRDP_RemoteFxCodec, FALSE) &&
              // Some servers (xrdp at 8 bits per pixel) send orders they never announced;
              // drawing them beats dropping the connection.
              freerdp_settings_set_bool(s, FreeRDP_AllowUnanouncedOrdersFromServer, TRUE);
    // An empty domain is left unset instead of being written as an empty string.
    if (ok && !domain.isEmpty())
        ok = freerdp_settings_set_string(s, FreeRDP_Domain, domain.constData());
    // The settings hold their own copy now.
    settings_.password.fill(QChar(u'\0'));
    settings_.password.clear();
    // Thrown after the wipe, so a failed setup also leaves no password in the session.
    if (!ok)
        throw RdpControlError("远程桌面连接的设置无效");

    // Set before the thread starts, so a stop or query right after start() sees a session in
    // progress.
    phase_ = Phase::Connecting;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // If no thread could be made the session goes back to idle and the caller gets the error.
        phase_ = Phase::Idle;
        throw RdpControlError("无法启动远程桌面连接");
    }
}

void RdpSession::run() {
    freerdp* instance = context_->instance;
    // The handler is the session thread's own, so only this session's negotiation records a
    // socket.
    RdpLog::onNegotiationStart(
        [](void* session) { static_cast<RdpSession*>(session)->recordAttemptSocket(); }, this);
    bool connectedNow = freerdp_connect(instance);
    // Once the attempt has returned its socket must no longer be cut by stop().
    attemptSocket_.release();
    // A failed connect may have left BeginPaint's lock held without EndPaint.
    releasePaintLock();
    int dropReason = 0;
    bool gaveUp = false;
    // A failed connect during a stop is reported as cancelled rather than by FreeRDP's own error.
    const bool attemptCancelled = !connectedNow && stopRequested_;
    if (connectedNow && !stopRequested_) {
        phase_ = Phase::Connected;
        emit connected();
        // eventLoop returns true only when the connection dropped; a drop not caused by the
        // network, or a failed reconnection, leaves the loop.
        while (eventLoop() && !stopRequested_) {
            const std::uint32_t errorInfo = freerdp_error_info(instance);
            const std::uint32_t lastError = freerdp_get_last_error(context_);
            if (!ReconnectPolicy::isNetworkDrop(stoppedByClient_, errorInfo, lastError))
                break;
            // The reason of the drop is kept, since after giving up FreeRDP's errors describe the
            // last failed retry.
            dropReason = DisconnectReason::compute(false, errorInfo, lastError);
            if (!reconnect()) {
                // A stop during reconnection is not "giving up"; the reason then comes from the
                // stop.
                gaveUp = !stopRequested_;
                break;
            }
        }
    }
    // Ended before the final teardown, so queueInput drops anything sent from now on.
    phase_ = Phase::Ended;
    RdpLog::onNegotiationStart(nullptr, nullptr);
    const int reason =
        gaveUp ? dropReason
               : DisconnectReason::compute(stoppedByClient_, freerdp_error_info(instance),
                                           attemptCancelled ? FREERDP_ERROR_CONNECT_CANCELLED
                                                            : freerdp_get_last_error(context_));
    // Disconnecting can still run update callbacks, so the paint lock is released once more after
    // it.
    freerdp_disconnect(instance);
    releasePaintLock();
    emit ended(reason);
}

bool RdpSession::eventLoop() {
    freerdp* instance = context_->instance;
    while (!stopRequested_) {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        // One slot is left free for wakeEvent_, so the handle array cannot overflow.
        DWORD count = freerdp_get_event_handles(context_, handles, ARRAYSIZE(handles) - 1);
        // No handles or a failed wait means the loop cannot go on; the numbers tell the two cases
        // apart to the receiver.
        if (count == 0) {
            emit fatalError(1);
            return false;
        }
        handles[count++] = wakeEvent_;
        if (WaitForMultipleObjects(count, handles, FALSE, INFINITE) == WAIT_FAILED) {
            emit fatalError(2);
            return false;
        }
        // stop() sets wakeEvent_, so a stop ends the wait and is seen here before any more work.
        if (stopRequested_)
            return false;
        // Queued input and tasks are sent only after the wait, on this thread, where FreeRDP may
        // be used.
        if (WaitForSingleObject(wakeEvent_, 0) == WAIT_OBJECT_0) {
            ResetEvent(wakeEvent_);
            flushInput();
        }
        bool alive = freerdp_check_event_handles(context_);
        // An update that failed half-way may have skipped EndPaint.
        releasePaintLock();
        // True tells run() the connection ended by itself and may be retried.
        if (!alive || freerdp_shall_disconnect(instance))
            return true;
    }
    return false;
}

bool RdpSession::reconnect() {
    using Attempt = ReconnectLoop::Attempt;
    freerdp* instance = context_->instance;
    // Each retry's TCP connect gets the reconnection policy's limit, so a silent host cannot hold
    // an attempt open indefinitely.
    freerdp_settings_set_uint32(context_->settings, FreeRDP_TcpConnectTimeout,
                                UINT32(settings_.reconnect.connectTimeoutMs()));
    {
        std::lock_guard lock(inputMutex_);
        // Input from before the drop is dropped rather than replayed on the new connection.
        input_.clear();
    }
    phase_ = Phase::Reconnecting;
    // Cleared so only a rejection during these attempts ends them early.
    certificateRejected_ = false;
    ReconnectLoop::Steps steps;
    steps.now = [] { return ReconnectLoop::Clock::now(); };
    steps.waitUntil = [this](ReconnectLoop::Clock::time_point time) { return sleepUntil(time); };
    steps.announce = [this](int attempt, int attempts) { emit reconnecting(attempt, attempts); };
    // Returns GiveUp on a stop or a rejected certificate, Made on success and Failed to let the
    // loop wait and try again.
    steps.attempt = [this, instance] {
        // A failed attempt may have left "cancelled" behind, which would end every later one
        // before it began; an abort asked for from now on is seen again.
        freerdp_set_last_error(context_, FREERDP_ERROR_SUCCESS);
        if (stopRequested_)
            return Attempt::GiveUp;
        const bool up = freerdp_reconnect(instance);
        // The attempt's socket is forgotten once it returns, as after the first connect.
        attemptSocket_.release();
        releasePaintLock();
        if (stopRequested_)
            return Attempt::GiveUp;
        if (up)
            return Attempt::Made;
        // The user would not trust the server's new certificate: asking again would not help.
        return certificateRejected_ ? Attempt::GiveUp : Attempt::Failed;
    };
    // False means the loop ran out of attempts or was told to give up.
    if (!ReconnectLoop::run(settings_.reconnect, ReconnectLoop::Clock::now(), steps))
        return false;
    phase_ = Phase::Connected;
    // Work posted meanwhile (the waits leave it waiting) runs now.
    SetEvent(wakeEvent_);
    emit reconnected();
    return true;
}

// Returns true when the deadline passes and false as soon as a stop is requested.
bool RdpSession::sleepUntil(std::chrono::steady_clock::time_point time) {
    using namespace std::chrono;
    while (!stopRequested_) {
        // Rounded down to milliseconds; a deadline less than 1 ms away counts as reached.
        const auto left = duration_cast<milliseconds>(time - steady_clock::now()).count();
        if (left <= 0)
            return true;
        // Input wakes the thread too; it is not taken now and sleeping goes on.
        if (WaitForSingleObject(wakeEvent_, DWORD(left)) == WAIT_OBJECT_0)
            ResetEvent(wakeEvent_);
    }
    return false;
}

// Each step ends a different wait: an open certificate question, FreeRDP's abort, a silent socket
// during negotiation, and the event loop or a reconnection sleep.
void RdpSession::stop(bool byClient) {
    if (byClient)
        stoppedByClient_ = true;
    // Set before the events, so a thread woken by them always sees the stop.
    stopRequested_ = true;
    certificate_.close();
    if (abortEvent_)
        SetEvent(abortEvent_);
    attemptSocket_.cut();
    if (wakeEvent_)
        SetEvent(wakeEvent_);
}

// Unlike the destructor this does not stop the session; it waits for run() to end on its own.
void RdpSession::join() {
    if (thread_.joinable())
        thread_.join();
}

// The first read descriptor that attemptSocket_ accepts is kept, and the rest are skipped.
void RdpSession::recordAttemptSocket() {
    // On the session thread, inside the attempt: the transport stands still while FreeRDP
    // logs, so its descriptors can be read here.
    void* readFds[64] = {};
    void* writeFds[64] = {};
    int readCount = 0;
    int writeCount = 0;
    if (!freerdp_get_fds(context_->instance, readFds, &readCount, writeFds, &writeCount))
        return;
    // FreeRDP's count is capped at the array's 64 entries.
    for (int i = 0; i < std::min(readCount, 64); ++i) {
        if (attemptSocket_.record(static_cast<int>(reinterpret_cast<intptr_t>(readFds[i]))))
            return;
    }
}

// Input is only queued while connected; during connecting, reconnecting or after the end it is
// dropped.
void RdpSession::queueInput(const Input& input) {
    if (phase_ != Phase::Connected)
        return;
    {
        std::lock_guard lock(inputMutex_);
        input_.push_back(input);
    }
    SetEvent(wakeEvent_);
}

void RdpSession::sendKey(std::uint32_t scanCode, bool down) {
    // The key's pressed state travels in the flags field: 1 for down, 0 for up.
    queueInput({Input::Kind::Key, scanCode, std::uint16_t(down ? 1 : 0), 0, 0});
}

void RdpSession::sendMouse(std::uint16_t flags, int x, int y) {
    // The desktop size is read once, so both coordinates are clamped against the same width and
    // height.
    QSize size = desktopSize();
    queueInput({Input::Kind::Mouse, 0, flags, clampCoordinate(x, size.width()),
                clampCoordinate(y, size.height())});
}

void RdpSession::sendExtendedMouse(std::uint16_t flags, int x, int y) {
    QSize size = desktopSize();
    queueInput({Input::Kind::ExtendedMouse, 0, flags, clampCoordinate(x, size.width()),
                clampCoordinate(y, size.height())});
}

void RdpSession::sendSynchronize(std::uint32_t lockFlags) {
    queueInput({Input::Kind::Synchronize, lockFlags, 0, 0, 0});
}

void RdpSession::requestDesktopSize(QSize size) {
    // A desktop size request travels as input, so it reaches the display channel on the session
    // thread.
    queueInput({Input::Kind::DesktopSize, 0, 0, std::uint16_t(size.width()),
                std::uint16_t(size.height())});
}

// Tasks are kept in any phase, unlike input, and run on the session thread at its next wake.
void RdpSession::post(std::function<void()> task) {
    {
        std::lock_guard lock(inputMutex_);
        tasks_.push_back(std::move(task));
    }
    // Before start() there is no event yet; start() sets it if tasks wait.
    if (wakeEvent_)
        SetEvent(wakeEvent_);
}

void RdpSession::flushInput() {
    // The queues are swapped out under the lock and worked on without it, so senders never wait
    // for the network.
    std::deque<Input> pending;
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(inputMutex_);
        pending.swap(input_);
        tasks.swap(tasks_);
    }
    // Tasks run before this round's input events.
    for (const auto& task : tasks)
        task();
    rdpInput* input = context_->input;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Input& event = pending[i];
        switch (event.kind) {
        case Input::Kind::Key:
            freerdp_input_send_keyboard_event_ex(input, event.flags != 0, event.code);
            break;
        case Input::Kind::Mouse:
            // Of a run of plain moves only the last one matters.
            if (event.flags == PTR_FLAGS_MOVE && i + 1 < pending.size() &&
                pending[i + 1].kind == Input::Kind::Mouse && pending[i + 1].flags == PTR_FLAGS_MOVE)
                break;
            freerdp_input_send_mouse_event(input, event.flags, event.x, event.y);
            break;
        case Input::Kind::ExtendedMouse:
            freerdp_input_send_extended_mouse_event(input, event.flags, event.x, event.y);
            break;
        case Input::Kind::Synchronize:
            freerdp_input_send_synchronize_event(input, event.code);
            break;
        case Input::Kind::DesktopSize:
            // The width and height come back from the x and y fields where requestDesktopSize put
            // them.
            display_.requestSize(QSize(event.x, event.y));
            break;
        }
    }
}

QSize RdpSession::desktopSize() const {
    // Width and height live in one atomic 64-bit value, so a reader never sees one from one size
    // and the other from another.
    const std::uint64_t size = desktopSize_.load();
    return QSize(int(size >> 32), int(size & 0xFFFFFFFFu));
}

void RdpSession::setDesktopSize(int width, int height) {
    // 1920 by 1080 is stored as (1920 << 32) | 1080; the casts keep a negative height from
    // spilling into the width bits.
    desktopSize_ = (std::uint64_t(std::uint32_t(width)) << 32) | std::uint32_t(height);
}

bool RdpSession::paint(QPainter& painter, const QRegion& region, const QRect& target) const {
    std::lock_guard lock(frameLock_);
    rdpGdi* gdi = context_ ? context_->gdi : nullptr;
    // Returns false before postConnect and after postDisconnect, when there is no buffer to draw.
    if (!gdi || !gdi->primary_buffer)
        return false;
    // Wraps the buffer without a copy; only used while the lock is held.
    const QImage frame(gdi->primary_buffer, int(gdi->width), int(gdi->height), int(gdi->stride),
                       QImage::Format_RGB32);
    // The frame is opaque: a plain copy, no blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // At the same size each region rectangle is copied from the frame position less the target's
    // origin: with the target at (10, 20), the rectangle at (110, 120) comes from (100, 100).
    if (target.size() == frame.size()) {
        for (const QRect& rect : region)
            painter.drawImage(rect.topLeft(), frame, rect.translated(-target.topLeft()));
    } else {
        painter.save();
        painter.setClipRegion(region);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
        painter.restore();
    }
    // Put back to Qt's default so later drawing with the same painter blends again.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

QRegion RdpSession::takeDirtyRegion() {
    std::lock_guard lock(frameLock_);
    // Cleared under the lock, so the next update that adds to the region emits frameChanged again.
    frameNoticePending_ = false;
    QRegion region;
    region.swap(dirty_);
    return region;
}

void RdpSession::setFrameWriter(std::unique_ptr<X11FrameWriter> writer) {
    // Declared before the lock, so the old writer is destroyed after frameLock_ is released.
    std::unique_ptr<X11FrameWriter> previous;
    std::lock_guard lock(frameLock_);
    previous.swap(writer_);
    writer_ = std::move(writer);
}

void RdpSession::setFrameTarget(const QRect& target) {
    std::lock_guard lock(frameLock_);
    frameTarget_ = target;
}

bool RdpSession::writesFrames() const {
    std::lock_guard lock(frameLock_);
    return writer_ != nullptr;
}

void RdpSession::writeFrame(const QRegion& area) {
    std::lock_guard lock(frameLock_);
    rdpGdi* gdi = context_ ? context_->gdi : nullptr;
    if (!writer_ || !gdi || !gdi->primary_buffer)
        return;
    // Wrapped without a copy, valid only while frameLock_ is held.
    const QImage frame(gdi->primary_buffer, int(gdi->width), int(gdi->height), int(gdi->stride),
                       QImage::Format_RGB32);
    // Without a valid target the frame goes out at its own size.
    writer_->write(frame, frameTarget_.isValid() ? frameTarget_ : frame.rect(), area);
}

void RdpSession::beginPaint() {
    // Several BeginPaints without an EndPaint take the lock only once; paintLockHeld_ makes the
    // matching release happen exactly once.
    if (!paintLockHeld_) {
        frameLock_.lock();
        paintLockHeld_ = true;
    }
    rdpGdi* gdi = context_->gdi;
    // Reset so EndPaint only sees what this update drew.
    if (gdi && gdi->primary)
        gdi->primary->hdc->hwnd->invalid->null = TRUE;
}

void RdpSession::endPaint() {
    bool changed = false;
    rdpGdi* gdi = context_->gdi;
    if (gdi && gdi->primary) {
        HGDI_WND window = gdi->primary->hdc->hwnd;
        if (!window->invalid->null) {
            QRegion region;
            // FreeRDP's list of invalid rectangles for this update becomes one region.
            for (INT32 i = 0; i < window->ninvalid; ++i) {
                const GDI_RGN& rect = window->cinvalid[i];
                region += QRect(rect.x, rect.y, rect.w, rect.h);
            }
            // Emptied so the same rectangles are not reported again.
            window->ninvalid = 0;
            window->invalid->null = TRUE;
            // frameLock_ is already held through the paint lock here, and writeFrame takes it
            // again on this thread, so the code relies on the lock allowing that.
            std::lock_guard lock(frameLock_);
            if (writer_) {
                const QSize desktop(int(gdi->width), int(gdi->height));
                // With a target set, the changed desktop area is mapped onto the target before
                // writing.
                writeFrame(frameTarget_.isValid()
                               ? DisplaySizePolicy::toArea(region, frameTarget_, desktop)
                               : region);
            } else {
                // Without a writer the change waits in dirty_ for takeDirtyRegion().
                dirty_ += region;
                changed = !region.isEmpty();
            }
        }
    }
    releasePaintLock();
    // Only the first change after a takeDirtyRegion() emits; later ones add to dirty_ and wait for
    // that same notice.
    if (changed && !frameNoticePending_.exchange(true))
        emit frameChanged();
}

// Safe to call whether or not BeginPaint took the lock.
void RdpSession::releasePaintLock() {
    if (paintLockHeld_) {
        paintLockHeld_ = false;
        frameLock_.unlock();
    }
}

void RdpSession::desktopResize() {
    {
        std::lock_guard lock(frameLock_);
        rdpSettings* s = context_->settings;
        // The new size comes from the settings FreeRDP updated before calling this.
        gdi_resize(context_->gdi, freerdp_settings_get_uint32(s, FreeRDP_DesktopWidth),
                   freerdp_settings_get_uint32(s, FreeRDP_DesktopHeight));
        // After a resize the old contents are meaningless, so the whole desktop is dirty.
        dirty_ = QRegion(0, 0, int(context_->gdi->width), int(context_->gdi->height));
        setDesktopSize(int(context_->gdi->width), int(context_->gdi->height));
    }
    // Emitted outside the lock, and only if no notice is already waiting.
    if (!frameNoticePending_.exchange(true))
        emit frameChanged();
}

CertificateAnswer RdpSession::askCertificate(const CertificateInfo& info) {
    // certificateAsked is emitted to tell the user interface that a question is waiting.
    const CertificateAnswer answer = certificate_.ask(info, [this] { emit certificateAsked(); });
    if (answer == CertificateAnswer::Reject)
        certificateRejected_ = true;
    return answer;
}
