#pragma once

#include "RdpChannelHandler.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _cliprdr_client_context;

// The clipboard channel (cliprdr) of one session: tells the server what the local clipboard
// holds, fetches what the server announces and answers the server's requests, all through its
// Peer, which owns the program's side of the clipboard. FreeRDP calls the channel back on a
// thread of the add-in's own; those callbacks only copy what they got and post it to the
// session thread, where all of this class's state lives and every call to FreeRDP is made.
//
// What the server announces is fetched at once: text, then an image (PNG, else CF_DIBV5, else
// CF_DIB; each tried when the one before fails). The protocol allows one data request at a
// time and a response does not say which request it answers, so a newer announcement waits for
// the response in flight, unless the peer has given that request up (abandon()).
class ClipboardChannel : public RdpChannelHandler {
public:
    struct Format {
        std::uint32_t id;
        std::string name; // registered formats only
    };
    // By format: CF_UNICODETEXT, CF_DIB, CF_DIBV5, or ClipboardFormats::png whatever id the
    // server gave PNG.
    using Content = std::map<std::uint32_t, QByteArray>;
    // Runs a function on the session thread.
    using Post = std::function<void(std::function<void()>)>;

    // Called on the session thread.
    class Peer {
    public:
        // The server has new clipboard content; remoteFetched() follows for the same offer
        // unless the fetch is abandoned. localCopies: how many local copies had come through
        // setLocalFormats() when the offer came (a later local copy is newer than the offer).
        virtual void remoteChanged(unsigned offer, unsigned localCopies) = 0;
        // What could be fetched (possibly nothing).
        virtual void remoteFetched(unsigned offer, Content content) = 0;
        // The server asks for the local content in format: answer(request, ...).
        virtual void localRequested(unsigned request, std::uint32_t format) = 0;

    protected:
        ~Peer() = default;
    };

    ClipboardChannel(Peer& peer, Post post);

    const char* channelName() const override;
    bool prepare(rdp_settings* settings) override;
    void connected(void* channelInterface) override;
    void disconnected() override;

    // On the session thread: a local copy. Announced now if the channel is ready, else once it
    // is; the server's content being fetched is older and no longer fetched.
    void setLocalFormats(std::vector<Format> formats);
    // The local content for a request; nothing tells the server that there is none.
    void answer(unsigned request, std::optional<QByteArray> data);
    // Stops fetching offer and waiting for a response to it (or to an earlier offer).
    void abandon(unsigned offer);

private:
    struct Fetch {
        unsigned offer = 0;
        // Groups of formats, each group one kind of content in the order to try.
        std::deque<std::vector<std::uint32_t>> wanted;
        std::uint32_t pngId = 0;
        Content got;
    };

    friend struct ClipboardChannelCallbacks;

    void monitorReady(unsigned link);
    void serverFormatList(unsigned link, const std::vector<Format>& formats);
    void serverDataRequest(unsigned link, std::uint32_t format);
    void serverDataResponse(unsigned link, bool ok, QByteArray data);
    void sendFormatList();
    void requestNext();

    Peer& peer_;
    Post post_;
    _cliprdr_client_context* cliprdr_ = nullptr;
    // Counts the channel's connections; what was posted for an earlier one is dropped.
    std::atomic<unsigned> link_{0};
    bool ready_ = false;
    std::vector<Format> localFormats_;
    unsigned offers_ = 0;
    unsigned localCopies_ = 0;
    unsigned requests_ = 0;
    unsigned firstRequestOfLink_ = 1;
    std::optional<Fetch> fetch_;
    std::optional<std::uint32_t> inFlight_;
    unsigned inFlightOffer_ = 0;
};
