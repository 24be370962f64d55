#pragma once

#include "ClipboardChannel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QClipboard;
class QMimeData;

// The shared clipboard of one connection, on the GUI thread. What is copied on this computer
// is announced to the server, and the server's requests are answered from QClipboard as they
// come. What is copied on the remote computer is fetched at once and put into QClipboard when
// it has arrived; until then QClipboard holds nothing, so that an older copy is not pasted in
// its place. A fetch that takes longer than its bound is given up: nothing is pasted, and the
// GUI thread never waits for the server at all. What this bridge put into QClipboard is not
// announced back to the server.
class ClipboardBridge : public QObject, private ClipboardChannel::Peer {
    Q_OBJECT
public:
    static constexpr int defaultFetchBoundMs = 30000;

    explicit ClipboardBridge(QObject* parent = nullptr);
    ~ClipboardBridge() override;

    // The channel, for a session to own; post runs a function on the session's thread. The
    // session's thread must have ended before this bridge is destroyed.
    std::unique_ptr<ClipboardChannel> createChannel(ClipboardChannel::Post post);
    void setFetchBound(int ms) { fetchBound_.setInterval(ms); }

signals:
    // The remote computer's content is in QClipboard now.
    void remoteContentPlaced();
    // A fetch of the remote computer's content took too long and was given up.
    void remoteFetchAbandoned();

protected:
    bool event(QEvent* event) override;

private:
    void remoteChanged(unsigned offer, unsigned localCopies) override;
    void remoteFetched(unsigned offer, ClipboardChannel::Content content) override;
    void localRequested(unsigned request, std::uint32_t format) override;

    void localChanged();
    void placeRemote(unsigned offer, const ClipboardChannel::Content& content);
    void answerRequest(unsigned request, std::uint32_t format);
    void abandonFetch();
    void place(QMimeData* mime);
    // To the session thread, and from there to this one.
    void post(std::function<void(ClipboardChannel&)> call);
    void postHere(std::function<void()> call);

    QClipboard* clipboard_;
    ClipboardChannel* channel_ = nullptr;
    ClipboardChannel::Post post_;
    // What this bridge put into QClipboard last, while QClipboard still holds it.
    QPointer<QMimeData> placed_;
    unsigned fetching_ = 0;
    // Local copies handed to the channel.
    unsigned localCopies_ = 0;
    QTimer fetchBound_;
};
