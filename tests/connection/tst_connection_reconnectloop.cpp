// The pacing of one reconnection on a clock of the test's own: which attempts run, when, and
// what ends them.
#include "ReconnectLoop.h"

#include <QtTest>

using Attempt = ReconnectLoop::Attempt;
Q_DECLARE_METATYPE(QList<Attempt>)

class TestConnectionReconnectLoop : public QObject {
    Q_OBJECT
private slots:
    void attempts_data();
    void attempts();
};

void TestConnectionReconnectLoop::attempts_data() {
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QList<Attempt>>("outcomes"); // of the attempts in turn; Failed after these
    QTest::addColumn<int>("stoppedWait");         // the wait that a stop cuts short (0: none)
    QTest::addColumn<bool>("made");
    QTest::addColumn<QList<int>>("startedAtMs");

    // Five attempts, 100 ms apart from the drop.
    const QList<int> all{0, 100, 200, 300, 400};
    QTest::newRow("every attempt fails") << 1000 << QList<Attempt>{} << 0 << false << all;
    QTest::newRow("made again by the third")
        << 1000 << QList<Attempt>{Attempt::Failed, Attempt::Failed, Attempt::Made} << 0 << true
        << QList<int>{0, 100, 200};
    QTest::newRow("the second says not to try again")
        << 1000 << QList<Attempt>{Attempt::Failed, Attempt::GiveUp} << 0 << false
        << QList<int>{0, 100};
    QTest::newRow("stopped while waiting for the third")
        << 1000 << QList<Attempt>{} << 3 << false << QList<int>{0, 100};
    QTest::newRow("none starts after the deadline")
        << 250 << QList<Attempt>{} << 0 << false << QList<int>{0, 100, 200};
}

void TestConnectionReconnectLoop::attempts() {
    QFETCH(int, deadlineMs);
    QFETCH(QList<Attempt>, outcomes);
    QFETCH(int, stoppedWait);
    QFETCH(bool, made);
    QFETCH(QList<int>, startedAtMs);

    using namespace std::chrono;
    const ReconnectPolicy policy(5, 100, deadlineMs, 1000);
    const ReconnectLoop::Clock::time_point dropped{};
    ReconnectLoop::Clock::time_point clock = dropped;
    int waits = 0;
    QList<int> started;
    int announced = 0;

    ReconnectLoop::Steps steps;
    steps.now = [&] { return clock; };
    steps.waitUntil = [&](ReconnectLoop::Clock::time_point time) {
        if (++waits == stoppedWait)
            return false;
        // Each wait (and so each attempt) takes a little longer than asked.
        clock = std::max(clock, time) + milliseconds(30);
        return true;
    };
    steps.announce = [&](int attempt, int attempts) {
        QCOMPARE(attempt, started.size() + 1);
        QCOMPARE(attempts, 5);
        ++announced;
    };
    steps.attempt = [&] {
        started.append(int(duration_cast<milliseconds>(clock - dropped).count()) - 30);
        return started.size() <= outcomes.size() ? outcomes[started.size() - 1] : Attempt::Failed;
    };

    QCOMPARE(ReconnectLoop::run(policy, dropped, steps), made);
    QCOMPARE(started, startedAtMs);
    QCOMPARE(announced, started.size());
}

QTEST_APPLESS_MAIN(TestConnectionReconnectLoop)
#include "tst_connection_reconnectloop.moc"
