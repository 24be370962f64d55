#pragma once

#include "FreeRdpControl.h"
#include "XrdpTestServer.h"

#include <QTest>

// A FreeRDP control set up for the test server, accepting its certificate.
inline FreeRdpControl* controlForServer(XrdpTestServer& server, QWidget* parent) {
    auto* control = new FreeRdpControl(parent);
    control->setCertificateQuestion(
        [](const CertificateInfo&) { return CertificateAnswer::AcceptOnce; });
    control->setServer("127.0.0.1");
    control->setRDPPort(server.port());
    control->setUserName(server.user());
    control->setClearTextPassword(server.password());
    return control;
}

// Disconnects control, if it holds a session, and waits until the session has gone.
inline bool endSession(FreeRdpControl* control) {
    if (!control || !control->hasSession())
        return true;
    control->Disconnect();
    return QTest::qWaitFor([control] { return !control->hasSession(); }, 20000);
}
