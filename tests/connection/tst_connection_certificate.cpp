// The question about a certificate that nothing vouches for, answered from the keyboard.
#include "CertificatePrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Subject and issuer are the same name, so the certificate vouches only for itself; the fixed
// values keep the question box the same in every run.
CertificateInfo strangerCertificate() {
    CertificateInfo info;
    info.host = QStringLiteral("host01");
    info.port = 3389;
    info.subject = QStringLiteral("CN=host01");
    info.issuer = QStringLiteral("CN=host01");
    info.fingerprint = QStringLiteral("sha256:00:11");
    return info;
}

// Asks, and does to the question box what act says once it is on screen.
CertificateAnswer askAndDo(const std::function<void(QMessageBox&)>& act) {
    // A zero-delay timer fires only once control is back in an event loop, which here is the loop
    // the question box runs inside ask below; without it ask would block before act could reach
    // the box.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        act(*box);
        // A button pressed by its key clicks a moment later.
        if (!QTest::qWaitFor([box] { return !box->isVisible(); }, 2000))
            box->reject(); // not answered: leave it as the user would, with Escape
    });
    // Returns only once the box has closed, either by what act did or by the reject above.
    return CertificatePrompt::ask(strangerCertificate(), nullptr);
}

} // namespace

class TestConnectionCertificate : public QObject {
    Q_OBJECT
private slots:
    void everyButtonHasAKeyOfItsOwn() {
        QStringList keys;
        askAndDo([&keys](QMessageBox& box) {
            for (const QAbstractButton* button : box.buttons()) {
                const QString text = button->text();
                QCOMPARE(text.count(u'&'), 1);
                // The letter after the single '&' is the button's key, upper-cased so that 'a' and
                // 'A' count as one; '&Reject' gives 'R'.
                keys << text.mid(text.indexOf(u'&') + 1, 1).toUpper();
            }
        });
        QCOMPARE(keys.size(), 3);
        keys.removeDuplicates();
        // Three letters both before and after removing duplicates means three buttons, no two
        // sharing a key.
        QCOMPARE(keys.size(), 3);
    }

    // Keys and answers travel as int, which a test data column holds without any type
    // registration.
    void keysAnswer_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("answer");
        QTest::newRow("Alt+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::AltModifier)
                               << int(CertificateAnswer::AcceptPermanently);
        QTest::newRow("Alt+O") << int(Qt::Key_O) << Qt::KeyboardModifiers(Qt::AltModifier)
                               << int(CertificateAnswer::AcceptOnce);
        QTest::newRow("Alt+R") << int(Qt::Key_R) << Qt::KeyboardModifiers(Qt::AltModifier)
                               << int(CertificateAnswer::Reject);
        // A stray Enter never trusts a stranger.
        QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers()
                               << int(CertificateAnswer::Reject);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers()
                                << int(CertificateAnswer::Reject);
    }

    void keysAnswer() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, answer);
        const CertificateAnswer given = askAndDo([key, modifiers](QMessageBox& box) {
            // Alt mnemonics act only in the active window, so the box is made active before the
            // key is sent.
            QApplication::setActiveWindow(&box);
            QTest::keyClick(&box, Qt::Key(key), modifiers);
        });
        QCOMPARE(int(given), answer);
    }
};

QTEST_MAIN(TestConnectionCertificate)
#include "tst_connection_certificate.moc"
