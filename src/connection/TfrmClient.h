#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class ConnectionOwner;
class JsonValue;
class QTimer;
class RdpClientControl;

// The connection window: shows the desktop of one server. It copies the server record into
// its RDP client control, starts the connection at once, and from then on reacts to what the
// control reports. A top-level window of its own (own taskbar button, stacking independent of
// the shell), owned by the manager window, which keeps it hidden once closed until the
// program ends.
class TfrmClient : public QWidget {
    Q_OBJECT
public:
    // Set-up errors are shown in a message box and leave the window without a connection; the
    // time-out then closes it. Errors that are not std::exception pass on to the caller.
    TfrmClient(ConnectionOwner* AOwner, JsonValue* pvJson,
               std::unique_ptr<RdpClientControl> control);
    ~TfrmClient() override;

    static constexpr int formClientWidth = 694;
    static constexpr int formClientHeight = 441;
    static constexpr int timeOutMs = 10000;
    static const QString formCaption;       // "Remote Desktop"
    static const QString connectingText;    // drawn by the control while it connects
    static const QString checkSettingsText; // warning and user-name notice

    // The text shown for a disconnect reason; empty for a silent close.
    static QString disconnectText(int discReason);
    // A record member as text with spaces and control characters trimmed at both ends; a
    // missing member is added to the record as an empty one.
    static QString trimmedMember(JsonValue* record, const char* name);

    RdpClientControl* msrdpclnt1 = nullptr; // fills the client area; child of this window
    QTimer* tmrTimeOut = nullptr;

    bool disconnected() const { return LDisconnected; }
    int oldWidth() const { return FWidth_Old; }
    int oldHeight() const { return FHeight_Old; }

public slots:
    void msrdpclnt1Connected();
    void msrdpclnt1Disconnected(int discReason);
    void msrdpclnt1LeaveFullScreenMode();
    void msrdpclnt1FatalError(int errorCode);
    void msrdpclnt1Warning(int warningCode);
    void msrdpclnt1LogonError(int lError);
    void msrdpclnt1UserNameAcquired(const QString& bstrUserName);
    void tmrTimeOutTimer();
    void CloseForm();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setUp();
    void FormClose();
    void showMessage(const QString& text);
    void releaseClosedWindow();

    ConnectionOwner* LOwner = nullptr;
    JsonValue* FQJson = nullptr;
    bool LDisconnected = false;
    int FWidth_Old = 0;
    int FHeight_Old = 0;
    bool frameKnownAtSetUp_ = false;
    bool closed_ = false;
};
