#pragma once

#include <functional>
#include <memory>

class ConnectionOwner;
class JsonValue;
class RdpClientControl;

using RdpControlFactory = std::function<std::unique_ptr<RdpClientControl>()>;

// Opens a connection window for a server record: creates it (which starts the connection),
// captions it "server - Remote Desktop", shows it centred, registers it with the owner
// (AddOpenClnt) and hands it to the owner to keep. Any error on the way is dropped without a
// message; the window then does not remain.
void OpenConnection(ConnectionOwner* owner, JsonValue* record);
// The same with a control of the caller's making (tests use a scripted one).
void OpenConnection(ConnectionOwner* owner, JsonValue* record,
                    const RdpControlFactory& makeControl);
