#pragma once

#include <memory>

class TfrmClient;

// What a connection window needs of the window that opened it (the manager window): the
// register of open connection windows, and a home for the window until the program ends.
class ConnectionOwner {
public:
    virtual ~ConnectionOwner() = default;

    virtual void AddOpenClnt(TfrmClient* client) = 0;
    // Removing a window that is not registered does nothing.
    virtual void RemoveOpenClnt(TfrmClient* client) = 0;
    // The owner keeps the window alive (hidden once closed) and destroys it with itself.
    virtual void adoptClient(std::unique_ptr<TfrmClient> client) = 0;
};
