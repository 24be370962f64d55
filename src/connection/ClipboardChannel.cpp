/*
 * The session-thread half of the clipboard, speaking to FreeRDP's cliprdr add-in. FreeRDP calls
 * the static callbacks on the add-in's thread; they copy what they need and post it to the session
 * thread together with link_, so work from a connection that has since ended is dropped. The
 * channel announces local formats after MonitorReady, passes server requests to the Peer and
 * fetches each server offer one format request at a time. fetch_ holds the groups of formats still
 * wanted and inFlight_ the format of the one outstanding request.
 */
#include "ClipboardChannel.h"

#include "ClipboardFormats.h"

#include <freerdp/client/cliprdr.h>
#include <freerdp/freerdp.h>
#include <freerdp/settings.h>

#include <limits>

// FreeRDP's callbacks, on the add-in's thread: copy, then hand over to the session thread.
struct ClipboardChannelCallbacks {
    // custom points to this channel from connected() until disconnected() clears it.
    static ClipboardChannel* channelOf(CliprdrClientContext* context) {
        return static_cast<ClipboardChannel*>(context->custom);
    }

    static UINT monitorReady(CliprdrClientContext* context, const CLIPRDR_MONITOR_READY*) {
        ClipboardChannel* channel = channelOf(context);
        // The link is read when the callback runs, so that the posted work can tell whether the
        // connection changed in between.
        const unsigned link = channel->link_;
        channel->post_([channel, link] { channel->monitorReady(link); });
        return CHANNEL_RC_OK;
    }

    static UINT serverFormatList(CliprdrClientContext* context, const CLIPRDR_FORMAT_LIST* list) {
        ClipboardChannel* channel = channelOf(context);
        const unsigned link = channel->link_;
        std::vector<ClipboardChannel::Format> formats;
        // Copies ids and names into owned values because the lambda runs later on another thread.
        // A null formats pointer gives an empty list, and a null name an empty string.
        for (UINT32 i = 0; i < list->numFormats && list->formats; ++i) {
            const CLIPRDR_FORMAT& format = list->formats[i];
            formats.push_back({format.formatId, format.formatName ? format.formatName : ""});
        }
        channel->post_([channel, link, formats = std::move(formats)] {
            channel->serverFormatList(link, formats);
        });
        return CHANNEL_RC_OK;
    }

    static UINT serverDataRequest(CliprdrClientContext* context,
                                  const CLIPRDR_FORMAT_DATA_REQUEST* request) {
        ClipboardChannel* channel = channelOf(context);
        const unsigned link = channel->link_;
        const std::uint32_t format = request->requestedFormatId;
        channel->post_([channel, link, format] { channel->serverDataRequest(link, format); });
        return CHANNEL_RC_OK;
    }

    static UINT serverDataResponse(CliprdrClientContext* context,
                                   const CLIPRDR_FORMAT_DATA_RESPONSE* response) {
        ClipboardChannel* channel = channelOf(context);
        const unsigned link = channel->link_;
        // Data is copied only for a successful response; a failed one is posted with ok false and
        // empty data.
        const bool ok = (response->msgFlags & CB_RESPONSE_OK) != 0;
        QByteArray data;
        if (ok && response->requestedFormatData)
            data = QByteArray(reinterpret_cast<const char*>(response->requestedFormatData),
                              qsizetype(response->dataLen));
        channel->post_([channel, link, ok, data = std::move(data)]() mutable {
            channel->serverDataResponse(link, ok, std::move(data));
        });
        return CHANNEL_RC_OK;
    }
};

ClipboardChannel::ClipboardChannel(Peer& peer, Post post) : peer_(peer), post_(std::move(post)) {}

const char* ClipboardChannel::channelName() const {
    return CLIPRDR_SVC_CHANNEL_NAME;
}

// Enables FreeRDP's clipboard redirection before connecting; the result tells whether the setting
// was stored.
bool ClipboardChannel::prepare(rdpSettings* settings) {
    return freerdp_settings_set_bool(settings, FreeRDP_RedirectClipboard, TRUE);
}

// Each connection raises link_ so that posted callbacks from the earlier one are ignored, installs
// the callbacks and drops any fetch or request left from before. firstRequestOfLink_ is the first
// request number of this link, which answer() uses to refuse older requests.
void ClipboardChannel::connected(void* channelInterface) {
    ++link_;
    cliprdr_ = static_cast<CliprdrClientContext*>(channelInterface);
    cliprdr_->custom = this;
    cliprdr_->MonitorReady = ClipboardChannelCallbacks::monitorReady;
    cliprdr_->ServerFormatList = ClipboardChannelCallbacks::serverFormatList;
    cliprdr_->ServerFormatDataRequest = ClipboardChannelCallbacks::serverDataRequest;
    cliprdr_->ServerFormatDataResponse = ClipboardChannelCallbacks::serverDataResponse;
    ready_ = false;
    fetch_.reset();
    inFlight_.reset();
    firstRequestOfLink_ = requests_ + 1;
}

void ClipboardChannel::disconnected() {
    // FreeRDP has stopped the add-in's thread by now: no callback runs any more.
    ++link_;
    if (cliprdr_)
        cliprdr_->custom = nullptr;
    cliprdr_ = nullptr;
    ready_ = false;
    fetch_.reset();
    inFlight_.reset();
}

// Sends one general capability set that asks for long format names, then marks the channel ready
// and announces the local formats, which may have been set before the server was ready.
void ClipboardChannel::monitorReady(unsigned link) {
    if (link != link_ || !cliprdr_)
        return;
    CLIPRDR_GENERAL_CAPABILITY_SET general{};
    general.capabilitySetType = CB_CAPSTYPE_GENERAL;
    general.capabilitySetLength = CB_CAPSTYPE_GENERAL_LEN;
    general.version = CB_CAPS_VERSION_2;
    general.generalFlags = CB_USE_LONG_FORMAT_NAMES;
    CLIPRDR_CAPABILITIES capabilities{};
    capabilities.msgType = CB_CLIP_CAPS;
    capabilities.cCapabilitiesSets = 1;
    capabilities.capabilitySets = reinterpret_cast<CLIPRDR_CAPABILITY_SET*>(&general);
    cliprdr_->ClientCapabilities(cliprdr_, &capabilities);
    ready_ = true;
    sendFormatList();
}

// Counted to match the bridge's localCopies_. An unfinished server fetch is abandoned because this
// local copy is newer. Without a ready server, monitorReady() announces the formats later.
void ClipboardChannel::setLocalFormats(std::vector<Format> formats) {
    ++localCopies_;
    localFormats_ = std::move(formats);
    if (fetch_)
        abandon(fetch_->offer);
    if (ready_ && cliprdr_)
        sendFormatList();
}

void ClipboardChannel::sendFormatList() {
    std::vector<CLIPRDR_FORMAT> formats;
    // Names point into localFormats_; an empty name goes out as null.
    for (const Format& format : localFormats_)
        formats.push_back(
            {format.id, format.name.empty() ? nullptr : const_cast<char*>(format.name.c_str())});
    CLIPRDR_FORMAT_LIST list{};
    list.msgType = CB_FORMAT_LIST;
    list.numFormats = UINT32(formats.size());
    list.formats = formats.data();
    cliprdr_->ClientFormatList(cliprdr_, &list);
}

// Acknowledges the list, then plans a fetch under a new offer number: Unicode text as one group
// when offered, and one image group with the first PNG-named format at 0xC000 or above, then DIBv5
// and DIB when offered. Within a group the formats are tried in order until one yields data.
// Example: text, DIB and "PNG" at 0xC123 give the groups {text} and {0xC123, DIB}.
void ClipboardChannel::serverFormatList(unsigned link, const std::vector<Format>& formats) {
    if (link != link_ || !cliprdr_)
        return;
    CLIPRDR_FORMAT_LIST_RESPONSE response{};
    response.msgType = CB_FORMAT_LIST_RESPONSE;
    response.msgFlags = CB_RESPONSE_OK;
    cliprdr_->ClientFormatListResponse(cliprdr_, &response);

    Fetch fetch;
    fetch.offer = ++offers_;
    const auto offered = [&formats](std::uint32_t id) {
        for (const Format& format : formats) {
            if (format.id == id)
                return true;
        }
        return false;
    };
    if (offered(ClipboardFormats::unicodeText))
        fetch.wanted.push_back({ClipboardFormats::unicodeText});
    std::vector<std::uint32_t> images;
    for (const Format& format : formats) {
        if (format.id >= 0xC000 && (format.name == "PNG" || format.name == "image/png")) {
            fetch.pngId = format.id;
            images.push_back(format.id);
            break;
        }
    }
    for (std::uint32_t id : {ClipboardFormats::dibV5, ClipboardFormats::dib}) {
        if (offered(id))
            images.push_back(id);
    }
    if (!images.empty())
        fetch.wanted.push_back(images);
    fetch_ = std::move(fetch);
    // The bridge starts its placeholder and timer for this offer number; the same number returns
    // in remoteFetched and abandon.
    peer_.remoteChanged(fetch_->offer, localCopies_);
    requestNext();
}

// Sends the next wanted format when no request is outstanding. Only one request runs at a time
// because the response carries no format id; inFlight_ supplies it. Empty groups are dropped, and
// a request that FreeRDP refuses moves on to the next format. When nothing is left, whatever was
// got, possibly nothing, goes to the Peer.
void ClipboardChannel::requestNext() {
    if (inFlight_ || !fetch_ || !cliprdr_)
        return;
    while (!fetch_->wanted.empty()) {
        std::vector<std::uint32_t>& group = fetch_->wanted.front();
        if (group.empty()) {
            fetch_->wanted.pop_front();
            continue;
        }
        const std::uint32_t format = group.front();
        group.erase(group.begin());
        CLIPRDR_FORMAT_DATA_REQUEST request{};
        request.msgType = CB_FORMAT_DATA_REQUEST;
        request.dataLen = 4;
        request.requestedFormatId = format;
        if (cliprdr_->ClientFormatDataRequest(cliprdr_, &request) == CHANNEL_RC_OK) {
            inFlight_ = format;
            inFlightOffer_ = fetch_->offer;
            return;
        }
    }
    // Moved out first, so fetch_ is already empty when the Peer receives the content.
    Fetch done = std::move(*fetch_);
    fetch_.reset();
    peer_.remoteFetched(done.offer, std::move(done.got));
}

// Any response clears the outstanding request. Data is stored only when it belongs to the current
// fetch and is not empty; the PNG's id is stored under ClipboardFormats::png and its group is
// finished. A failed or empty answer keeps the group, so requestNext() tries its next format.
void ClipboardChannel::serverDataResponse(unsigned link, bool ok, QByteArray data) {
    if (link != link_ || !inFlight_)
        return;
    const std::uint32_t format = *inFlight_;
    inFlight_.reset();
    // An answer for an offer that has been replaced only clears the way.
    if (fetch_ && fetch_->offer == inFlightOffer_ && ok && !data.isEmpty()) {
        fetch_->got[format == fetch_->pngId ? ClipboardFormats::png : format] = std::move(data);
        fetch_->wanted.pop_front();
    }
    requestNext();
}

// Drops the outstanding request when it was for this offer or an older one, and drops the fetch
// itself when it is this offer.
void ClipboardChannel::abandon(unsigned offer) {
    if (inFlight_ && inFlightOffer_ <= offer)
        inFlight_.reset();
    if (fetch_ && fetch_->offer == offer)
        fetch_.reset();
    // A newer offer may have been waiting for the abandoned response.
    requestNext();
}

// Numbers each request. The number comes back with the bridge's answer, so answer() can refuse one
// that belongs to an earlier link.
void ClipboardChannel::serverDataRequest(unsigned link, std::uint32_t format) {
    if (link != link_ || !cliprdr_)
        return;
    peer_.localRequested(++requests_, format);
}

// A missing answer, empty data or data too long for the 32-bit length is sent as a failure
// response. Requests numbered below firstRequestOfLink_ came from an earlier link and get no
// response.
void ClipboardChannel::answer(unsigned request, std::optional<QByteArray> data) {
    if (!cliprdr_ || request < firstRequestOfLink_)
        return;
    if (data && (data->isEmpty() || data->size() > std::numeric_limits<std::int32_t>::max()))
        data.reset();
    CLIPRDR_FORMAT_DATA_RESPONSE response{};
    response.msgType = CB_FORMAT_DATA_RESPONSE;
    response.msgFlags = data ? CB_RESPONSE_OK : CB_RESPONSE_FAIL;
    response.dataLen = data ? UINT32(data->size()) : 0;
    response.requestedFormatData =
        data ? reinterpret_cast<const BYTE*>(data->constData()) : nullptr;
    cliprdr_->ClientFormatDataResponse(cliprdr_, &response);
}
