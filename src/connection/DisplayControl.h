#pragma once

#include "DisplaySizePolicy.h"
#include "RdpChannelHandler.h"

#include <QSize>

#include <atomic>
#include <cstdint>

struct _disp_client_context;

// The display-control channel of one session (FreeRDP's "disp" add-in on the dynamic channel
// "Microsoft::Windows::RDS::DisplayControl"): tells whether the server offers it and with which
// limits, and asks it for a new desktop size. The session attaches and detaches it as the
// channel comes and goes (a reconnection makes it anew); only the session thread sends. What the
// server offers is readable from any thread.
class DisplayControl : public RdpChannelHandler {
public:
    const char* channelName() const override;
    bool prepare(rdp_settings* settings) override;
    void connected(void* channelInterface) override;
    void disconnected() override;

    // Session thread.
    // Asks for a desktop of size (one monitor); false when the server offers no display
    // control.
    bool requestSize(QSize size);

    // Any thread: whether the server has said what it accepts, and what.
    bool available() const { return available_; }
    DisplaySizePolicy::Limits limits() const;

private:
    static unsigned int capabilitiesReceived(_disp_client_context* channel,
                                             std::uint32_t maxMonitors, std::uint32_t areaFactorA,
                                             std::uint32_t areaFactorB);

    _disp_client_context* channel_ = nullptr; // session thread only
    std::atomic<bool> available_{false};
    std::atomic<std::uint32_t> maxMonitors_{0};
    std::atomic<std::uint32_t> areaFactorA_{0};
    std::atomic<std::uint32_t> areaFactorB_{0};
};
