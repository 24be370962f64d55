/*
 * Defines the base control's constructor, defaulted destructor and plain setters: each setter
 * stores its value in the matching private field without any check, and a subclass overrides a
 * setter to check the value first.
 */
#include "RdpClientControl.h"

RdpClientControl::RdpClientControl(QWidget* parent) : QWidget(parent) {}

RdpClientControl::~RdpClientControl() = default;

void RdpClientControl::setConnectingText(const QString& text) {
    connectingText_ = text;
}

void RdpClientControl::setServer(const QString& server) {
    server_ = server;
}

void RdpClientControl::setRDPPort(int port) {
    port_ = port;
}

void RdpClientControl::setDomain(const QString& domain) {
    domain_ = domain;
}

void RdpClientControl::setUserName(const QString& userName) {
    userName_ = userName;
}

// Kept only for the protected clearTextPassword() reader; no public getter returns it.
void RdpClientControl::setClearTextPassword(const QString& password) {
    password_ = password;
}

void RdpClientControl::setDesktopWidth(int width) {
    desktopWidth_ = width;
}

void RdpClientControl::setDesktopHeight(int height) {
    desktopHeight_ = height;
}

void RdpClientControl::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
}

void RdpClientControl::setKeyboardHookMode(int mode) {
    keyboardHookMode_ = mode;
}

void RdpClientControl::setColorDepth(int bitsPerPixel) {
    colorDepth_ = bitsPerPixel;
}
