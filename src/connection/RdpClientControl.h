#pragma once

#include <QString>
#include <QWidget>

// The RDP client control that fills a connection window: settings written before Connect, an
// asynchronous Connect whose outcome arrives as OnConnected or OnDisconnected, and the events
// below, always delivered on the GUI thread. A refused property value or call raises
// RdpControlError (or another std::exception) with a message for the user.
//
// The setters store the value; an implementation overrides them to check it first.
class RdpClientControl : public QWidget {
    Q_OBJECT
public:
    explicit RdpClientControl(QWidget* parent = nullptr);
    ~RdpClientControl() override;

    virtual void setConnectingText(const QString& text);
    virtual void setServer(const QString& server);
    virtual void setRDPPort(int port);
    virtual void setDomain(const QString& domain);
    virtual void setUserName(const QString& userName);
    virtual void setClearTextPassword(const QString& password);
    virtual void setDesktopWidth(int width);
    virtual void setDesktopHeight(int height);
    virtual void setFullScreen(bool fullScreen);
    virtual void setKeyboardHookMode(int mode);
    virtual void setColorDepth(int bitsPerPixel);

    QString ConnectingText() const { return connectingText_; }
    QString Server() const { return server_; }
    int RDPPort() const { return port_; }
    QString Domain() const { return domain_; }
    QString UserName() const { return userName_; }
    int DesktopWidth() const { return desktopWidth_; }
    int DesktopHeight() const { return desktopHeight_; }
    bool FullScreen() const { return fullScreen_; }
    int KeyboardHookMode() const { return keyboardHookMode_; }
    int ColorDepth() const { return colorDepth_; }

    // Starts the connection and returns at once.
    virtual void Connect() = 0;
    // Ends a connection that is up or being made; does nothing otherwise.
    virtual void Disconnect() = 0;
    // 0 not connected, 1 connected, 2 connecting.
    virtual short Connected() const = 0;

signals:
    void OnConnected();
    void OnDisconnected(int discReason);
    void OnLeaveFullScreenMode();
    void OnFatalError(int errorCode);
    void OnWarning(int warningCode);
    void OnLogonError(int lError);
    void OnUserNameAcquired(const QString& bstrUserName);

protected:
    // Write-only from outside, like a real password property; the implementation reads it.
    QString clearTextPassword() const { return password_; }

private:
    QString connectingText_;
    QString server_;
    int port_ = 3389;
    QString domain_;
    QString userName_;
    QString password_;
    int desktopWidth_ = 1024;
    int desktopHeight_ = 768;
    bool fullScreen_ = false;
    int keyboardHookMode_ = 0;
    int colorDepth_ = 32;
};
