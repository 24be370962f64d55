/*
 * The GUI-thread half of the shared clipboard. Calls to the channel go through post() to the
 * session thread; calls back from the channel arrive on that thread and return here through
 * postHere() as a CallEvent that event() runs. fetching_ is the remote offer being awaited,
 * limited by fetchBound_. localCopies_ counts the local copies announced, so a remote change that
 * is older than a local copy can be dropped. placed_ lets localChanged() skip the change this
 * bridge makes itself.
 */
#include "ClipboardBridge.h"

#include "ClipboardFormats.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

ClipboardBridge::ClipboardBridge(QObject* parent)
    : QObject(parent), clipboard_(QGuiApplication::clipboard()) {
    // Single-shot: each remote fetch starts it once, and on timeout that fetch is abandoned and
    // listeners are told.
    fetchBound_.setSingleShot(true);
    fetchBound_.setInterval(defaultFetchBoundMs);
    connect(&fetchBound_, &QTimer::timeout, this, [this] {
        abandonFetch();
        emit remoteFetchAbandoned();
    });
    connect(clipboard_, &QClipboard::dataChanged, this, &ClipboardBridge::localChanged);
}

ClipboardBridge::~ClipboardBridge() = default;

// The bridge is the channel's Peer. channel_ is a non-owning pointer to the channel the caller now
// owns. localChanged() runs at once so that the channel knows the current clipboard's formats
// before the server asks.
std::unique_ptr<ClipboardChannel> ClipboardBridge::createChannel(ClipboardChannel::Post post) {
    ClipboardChannel::Peer& peer = *this;
    auto channel = std::make_unique<ClipboardChannel>(peer, post);
    channel_ = channel.get();
    post_ = std::move(post);
    localChanged();
    return channel;
}

// Captures the channel pointer rather than this, so the function that runs on the session thread
// touches only the channel. Nothing is sent before createChannel().
void ClipboardBridge::post(std::function<void(ClipboardChannel&)> call) {
    if (!channel_)
        return;
    ClipboardChannel* channel = channel_;
    post_([channel, call = std::move(call)] { call(*channel); });
}

void ClipboardBridge::localChanged() {
    const QMimeData* mime = clipboard_->mimeData();
    // The change came from place(), so the content is the server's own.
    if (mime && mime == placed_)
        return;
    // A copy made here while the remote one was on its way wins.
    abandonFetch();
    // Text is offered as Unicode text, and an image as DIB, DIBv5 and PNG, the last under its
    // name.
    std::vector<ClipboardChannel::Format> formats;
    if (mime && mime->hasText())
        formats.push_back({ClipboardFormats::unicodeText, {}});
    if (mime && mime->hasImage()) {
        formats.push_back({ClipboardFormats::dib, {}});
        formats.push_back({ClipboardFormats::dibV5, {}});
        formats.push_back({ClipboardFormats::png, ClipboardFormats::pngName});
    }
    if (!channel_)
        return;
    // Counted before posting. The channel counts the same copies in setLocalFormats in the same
    // order, so both counts match once the channel has taken every post.
    ++localCopies_;
    post([formats = std::move(formats)](ClipboardChannel& channel) mutable {
        channel.setLocalFormats(std::move(formats));
    });
}

namespace {

// A call for the GUI thread that owns everything it captured: the posting thread keeps no
// share of it (Qt's own queued functors are shared between both threads through a count that
// ThreadSanitizer cannot follow into Qt).
class CallEvent : public QEvent {
public:
    // The event type is registered once, at the first call, and then reused for every CallEvent.
    static QEvent::Type type() {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    explicit CallEvent(std::function<void()> call) : QEvent(type()), call_(std::move(call)) {}
    void run() { call_(); }

private:
    std::function<void()> call_;
};

} // namespace

void ClipboardBridge::postHere(std::function<void()> call) {
    // postEvent takes ownership of the event, and Qt deletes it after event() has run it.
    QCoreApplication::postEvent(this, new CallEvent(std::move(call)));
}

bool ClipboardBridge::event(QEvent* event) {
    if (event->type() != CallEvent::type())
        return QObject::event(event);
    static_cast<CallEvent*>(event)->run();
    return true;
}

void ClipboardBridge::remoteChanged(unsigned offer, unsigned localCopies) {
    // Example: a local copy raises localCopies_ to 3 here while the channel, not yet told, reports
    // 2 with a server offer. The offer is ignored, and the channel's setLocalFormats() abandons it
    // afterwards.
    postHere([this, offer, localCopies] {
        // A copy made here after the server's, which the channel had not yet heard of, is the
        // newer one: it stays, and the channel drops the server's when it hears of it.
        if (localCopies != localCopies_)
            return;
        fetching_ = offer;
        fetchBound_.start();
        // An empty QMimeData clears the clipboard until the content arrives. It goes through
        // place() so that localChanged() skips it.
        place(new QMimeData);
    });
}

void ClipboardBridge::remoteFetched(unsigned offer, ClipboardChannel::Content content) {
    // The content is moved into the call, so the GUI thread owns its own copy.
    postHere([this, offer, content = std::move(content)] { placeRemote(offer, content); });
}

void ClipboardBridge::localRequested(unsigned request, std::uint32_t format) {
    postHere([this, request, format] { answerRequest(request, format); });
}

// Only the offer still awaited is placed; an answer that arrives after the bound or after a newer
// offer is dropped. Text is decoded as Unicode text and any other format as PNG or DIB, and an
// image that fails to decode is skipped. When nothing decodes, the empty placeholder stays in
// QClipboard.
void ClipboardBridge::placeRemote(unsigned offer, const ClipboardChannel::Content& content) {
    if (offer != fetching_)
        return;
    fetching_ = 0;
    fetchBound_.stop();
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [format, data] : content) {
        if (format == ClipboardFormats::unicodeText) {
            mime->setText(ClipboardFormats::decodeText(data));
            continue;
        }
        const QImage image = format == ClipboardFormats::png ? ClipboardFormats::decodePng(data)
                                                             : ClipboardFormats::decodeDib(data);
        if (!image.isNull())
            mime->setImageData(image);
    }
    if (mime->formats().isEmpty())
        return;
    place(mime.release());
    emit remoteContentPlaced();
}

// fetching_ at 0 means no fetch is awaited. The channel is told which offer to drop.
void ClipboardBridge::abandonFetch() {
    if (!fetching_)
        return;
    const unsigned offer = fetching_;
    fetching_ = 0;
    fetchBound_.stop();
    post([offer](ClipboardChannel& channel) { channel.abandon(offer); });
}

void ClipboardBridge::place(QMimeData* mime) {
    // QPointer becomes null once QClipboard deletes this data, so the check in localChanged()
    // cannot match a stale address.
    placed_ = mime;
    // QClipboard takes the data and tells of the change at once; localChanged() knows it.
    clipboard_->setMimeData(mime);
}

// Answers from whatever QClipboard holds now. A format it cannot give leaves the optional empty,
// and the channel sends that as a failure. Text is given only when text was asked for.
void ClipboardBridge::answerRequest(unsigned request, std::uint32_t format) {
    std::optional<QByteArray> data;
    const QMimeData* mime = clipboard_->mimeData();
    if (mime && format == ClipboardFormats::unicodeText && mime->hasText()) {
        data = ClipboardFormats::encodeText(mime->text());
    } else if (mime && mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (format == ClipboardFormats::dib)
            data = ClipboardFormats::encodeDib(image);
        else if (format == ClipboardFormats::dibV5)
            data = ClipboardFormats::encodeDibV5(image);
        else if (format == ClipboardFormats::png)
            data = ClipboardFormats::encodePng(image);
    }
    post([request, data = std::move(data)](ClipboardChannel& channel) mutable {
        channel.answer(request, std::move(data));
    });
}
