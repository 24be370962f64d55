#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the user is asked about a server certificate that nothing on this machine vouches for.
struct CertificateInfo {
    QString host;
    int port = 0;
    QString commonName;
    QString subject;
    QString issuer;
    QString fingerprint;
    // Set when the server shows another certificate than the one accepted permanently before.
    bool changed = false;
    QString oldSubject;
    QString oldIssuer;
    QString oldFingerprint;
};

// The values are FreeRDP's answers to its certificate callbacks.
enum class CertificateAnswer { Reject = 0, AcceptPermanently = 1, AcceptOnce = 2 };

// Asks on the GUI thread and blocks until answered. Tests put a function of their own in place.
using CertificateQuestion = std::function<CertificateAnswer(const CertificateInfo&)>;

// The dialog that asks the user: accept permanently, accept this time, or reject (the default
// button, so that a stray Enter never trusts a stranger).
class CertificatePrompt {
public:
    static CertificateAnswer ask(const CertificateInfo& info, QWidget* parent);
    // The dialog's text, kept apart so that it can be checked without showing anything.
    static QString describe(const CertificateInfo& info);
};
