// The certificate question between the session thread and the GUI thread: the session thread
// blocks until the answer, and a session that stops never leaves it waiting or asks later.
#include "CertificateHandOff.h"

#include <QtTest>

#include <atomic>
#include <thread>

class TestConnectionCertificateHandOff : public QObject {
    Q_OBJECT
private slots:
    void answerReachesTheWaitingThread_data();
    void answerReachesTheWaitingThread();
    void closingEndsAWaitingQuestion();
    void closedBeforeAskingRejectsAtOnce();
    void strayAnswerIsNotKeptForTheNextQuestion();
};

void TestConnectionCertificateHandOff::answerReachesTheWaitingThread_data() {
    QTest::addColumn<CertificateAnswer>("answer");
    QTest::newRow("once") << CertificateAnswer::AcceptOnce;
    QTest::newRow("permanently") << CertificateAnswer::AcceptPermanently;
    QTest::newRow("rejected") << CertificateAnswer::Reject;
}

void TestConnectionCertificateHandOff::answerReachesTheWaitingThread() {
    QFETCH(CertificateAnswer, answer);
    CertificateHandOff handOff;
    CertificateInfo info;
    info.host = "127.0.0.1";
    info.fingerprint = "ab:cd";
    std::atomic<int> asked{0};
    std::atomic<int> given{-1};
    // -1 stands for 'ask has not returned yet'; the callback counts how often the GUI side is told
    // of the question.
    std::thread session([&] { given = int(handOff.ask(info, [&] { ++asked; })); });
    // Polls, processing events, until the session thread is inside ask.
    QTRY_VERIFY(handOff.asking());
    QCOMPARE(asked.load(), 1);
    QCOMPARE(handOff.pending().fingerprint, QString("ab:cd"));
    // Still -1: the session thread stays blocked although the question is pending.
    QCOMPARE(given.load(), -1);
    handOff.answer(answer);
    // Joining first makes sure the thread's store to given has finished before it is checked.
    session.join();
    QCOMPARE(given.load(), int(answer));
    QVERIFY(!handOff.asking());
}

void TestConnectionCertificateHandOff::closingEndsAWaitingQuestion() {
    CertificateHandOff handOff;
    std::atomic<int> given{-1};
    std::thread session([&] { given = int(handOff.ask({}, [] {})); });
    QTRY_VERIFY(handOff.asking());
    // close wakes the blocked ask, which then returns Reject without any answer having been given.
    handOff.close();
    session.join();
    QCOMPARE(given.load(), int(CertificateAnswer::Reject));
    // An answer that comes too late changes nothing.
    handOff.answer(CertificateAnswer::AcceptPermanently);
    QVERIFY(!handOff.asking());
}

// After close, ask returns Reject at once and never calls the notify callback, so no question can
// appear later.
void TestConnectionCertificateHandOff::closedBeforeAskingRejectsAtOnce() {
    CertificateHandOff handOff;
    handOff.close();
    bool asked = false;
    QCOMPARE(handOff.ask({}, [&] { asked = true; }), CertificateAnswer::Reject);
    QVERIFY(!asked);
    QVERIFY(!handOff.asking());
}

void TestConnectionCertificateHandOff::strayAnswerIsNotKeptForTheNextQuestion() {
    CertificateHandOff handOff;
    // Given while no question is pending; it must be dropped rather than consumed by the next ask.
    handOff.answer(CertificateAnswer::AcceptPermanently);
    std::atomic<int> given{-1};
    std::thread session([&] { given = int(handOff.ask({}, [] {})); });
    QTRY_VERIFY(handOff.asking());
    // Gives a kept stray answer time to end the ask; given still being -1 afterwards shows it was
    // not kept.
    QTest::qWait(50);
    QCOMPARE(given.load(), -1);
    handOff.answer(CertificateAnswer::Reject);
    session.join();
    QCOMPARE(given.load(), int(CertificateAnswer::Reject));
}

// Needs no widgets, only a QCoreApplication.
QTEST_GUILESS_MAIN(TestConnectionCertificateHandOff)
#include "tst_connection_certificatehandoff.moc"
