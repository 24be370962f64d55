#pragma once

struct rdp_settings;

// A virtual channel that a class of its own looks after (the clipboard, display control). Before
// a connection the session lets each handler ask for its channel in the settings, and FreeRDP
// loads the add-ins they ask for; then the session tells the handler when FreeRDP has connected
// the channel and when the channel goes. A reconnection goes through both again, with the same
// add-in, and the channel's protocol starts afresh.
//
// connected() and disconnected() come on the thread that FreeRDP reports the channel on, before
// that thread handles any of the channel's messages: the session thread for static channels
// (cliprdr), the dynamic channels' own thread for dynamic ones (disp). The session thread is the
// only one that calls FreeRDP otherwise; work from other threads reaches it through
// RdpSession::post().
class RdpChannelHandler {
public:
    virtual ~RdpChannelHandler() = default;

    // The channel's name as FreeRDP announces it ("cliprdr", "disp").
    virtual const char* channelName() const = 0;
    // Asks for the channel in the settings of the connection about to be made; false fails
    // the connection.
    virtual bool prepare(rdp_settings* settings) = 0;
    // channelInterface: the add-in's client context (CliprdrClientContext*, DispClientContext*).
    virtual void connected(void* channelInterface) = 0;
    virtual void disconnected() = 0;
};
