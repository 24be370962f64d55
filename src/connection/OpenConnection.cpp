/*
 * Builds a connection window around a control from the given factory (the FreeRDP one by default),
 * captions it with the record's server, centres it on the primary screen, shows it and registers
 * it with the owner; the owner takes ownership only after every one of these steps succeeded.
 */
#include "OpenConnection.h"

#include "ConnectionOwner.h"
#include "FreeRdpControl.h"
#include "TfrmClient.h"

#include <QGuiApplication>
#include <QScreen>

void OpenConnection(ConnectionOwner* owner, JsonValue* record) {
    OpenConnection(owner, record, [] { return std::make_unique<FreeRdpControl>(); });
}

void OpenConnection(ConnectionOwner* owner, JsonValue* record,
                    const RdpControlFactory& makeControl) {
    std::unique_ptr<TfrmClient> client;
    try {
        client = std::make_unique<TfrmClient>(owner, record, makeControl());
    } catch (...) {
        // A control or window that fails to construct ends the call with nothing shown or
        // registered.
        return;
    }
    TfrmClient* window = client.get();
    try {
        window->setWindowTitle(TfrmClient::trimmedMember(record, "server") + QStringLiteral(" - ") +
                               window->windowTitle());
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window->show();
        owner->AddOpenClnt(window);
    } catch (...) {
        // The unique_ptr still owns the window, so returning destroys it once it is taken off the
        // owner's list; a failure there is swallowed as well.
        try {
            owner->RemoveOpenClnt(window);
        } catch (...) {
        }
        return;
    }
    owner->adoptClient(std::move(client));
}
