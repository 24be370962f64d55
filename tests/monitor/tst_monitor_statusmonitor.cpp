/*
 * Tests StatusMonitor, which walks a ServerList one entry per tick on a WorkerPool, probes that
 * entry's host and hands the resulting status to the GUI thread through an apply callback.
 * FakeProbe stands in for the network probe and FakeClock drives the pool's schedule. Each test
 * therefore moves time by exact amounts, then waits on the pool's finished-run count or on the
 * probe and apply records. A Latch holds chosen probes open to create overlapping ticks, late
 * results and destruction during a run. The last test instead uses short periods and edits the
 * list from two threads while ticks read it.
 */
#include "FakeClock.h"
#include "Latch.h"
#include "ServerList.h"
#include "StatusMonitor.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr ServerStatus Online = ServerStatus::Online;
constexpr ServerStatus Offline = ServerStatus::Offline;

// The first tick is due FirstDelay after start and each later one Period after the previous due
// time; tickAndWait chooses between them by the tick count.
constexpr int FirstDelay = StatusMonitor::DefaultFirstDelayMs;
constexpr int Period = StatusMonitor::DefaultPeriodMs;

// A probe that answers from a table (hosts not in it give 0), remembers what it probed and
// can hold a host's probe until the test lets it go.
class FakeProbe {
public:
    void answer(const std::string& host, int result) {
        std::lock_guard lock(FMutex);
        FAnswers[host] = result;
    }
    void holdAt(const std::string& host, std::shared_ptr<Latch> latch) {
        std::lock_guard lock(FMutex);
        FHeld[host] = std::move(latch);
    }
    std::vector<std::string> probed() const {
        std::lock_guard lock(FMutex);
        return FProbed;
    }
    // The returned callable captures this, so the FakeProbe must outlive any monitor using it.
    // Under the mutex it records the host and copies the latch and the answer. It releases the
    // mutex before waiting, so a held probe does not block probes of other hosts on other pool
    // threads. An answer equal to ThrowResult becomes an exception only after the wait.
    StatusMonitor::Probe function() {
        return [this](const std::string& host) {
            std::shared_ptr<Latch> latch;
            int result = 0;
            {
                std::lock_guard lock(FMutex);
                FProbed.push_back(host);
                if (const auto held = FHeld.find(host); held != FHeld.end())
                    latch = held->second;
                if (const auto found = FAnswers.find(host); found != FAnswers.end())
                    result = found->second;
            }
            if (latch)
                latch->wait();
            if (result == ThrowResult)
                throw std::runtime_error("probe failed");
            return result;
        };
    }

    // An answer of this value makes the probe throw instead of returning, so the data-driven test
    // can cover a failing probe from the same answer table.
    static constexpr int ThrowResult = -99;

private:
    mutable std::mutex FMutex;
    std::map<std::string, int> FAnswers;
    std::map<std::string, std::shared_ptr<Latch>> FHeld;
    std::vector<std::string> FProbed;
};

// One call of the apply callback: the server id, the status passed in, and whether the call ran on
// the application's main thread.
struct Applied {
    ServerList::Id id;
    ServerStatus status;
    bool onGuiThread;
};

// A monitor over a list, with a fake probe, a fake clock and a record of what was applied.
class Rig {
public:
    // Members are constructed in declaration order, so list, probe, clock and applied all exist
    // before monitor takes them. The apply lambda captures this and pushes into applied. The last
    // two arguments give the monitor the fake clock's current time and a thread count of 2.
    explicit Rig(QObject* context)
        : monitor(
              list,
              [this](ServerList::Id id, ServerStatus status) {
                  applied.push_back({id, status, QThread::currentThread() == qApp->thread()});
              },
              probe.function(), context, clock.now(), 2) {}

    // Moves the clock to the next due time and waits until that tick has finished.
    void tickAndWait(int ticksSoFar) {
        // The count is read before advancing, so the wait is for exactly one more finished run
        // rather than any earlier one.
        const auto finished = monitor.pool().finishedRuns();
        clock.advance(monitor.pool(), ticksSoFar == 0 ? FirstDelay : Period);
        QTRY_COMPARE(monitor.pool().finishedRuns(), finished + 1);
    }

    ServerList list;
    FakeProbe probe;
    FakeClock clock;
    std::vector<Applied> applied; // GUI thread only
    // Declared last so it is destroyed first, while the probe and the applied vector that its
    // callbacks use still exist.
    StatusMonitor monitor;
};

} // namespace

class TestStatusMonitor : public QObject {
    Q_OBJECT

private slots:
    void firstTickAfterDelayThenEveryPeriod();
    void oneServerIsProbedEverySecondTick();
    void secondStartSchedulesNothingMore();
    void emptyListPostsNothing();
    void statusFollowsProbeResult_data();
    void statusFollowsProbeResult();
    void overlappingTicksProbeDifferentServers();
    void stopPingReportsOfflineWithoutProbing();
    void nothingDeliveredAfterCanClose();
    void deletedServersLateResultIsDropped();
    void serverAddedAtRunTimeIsProbedAtTheEnd();
    void destructionWaitsForRunningTicks();
    void listChangesDuringProbing();
};

void TestStatusMonitor::firstTickAfterDelayThenEveryPeriod() {
    Rig rig(this);
    rig.list.append(1, "a");
    rig.list.append(2, "b");
    rig.list.append(3, "c");
    rig.monitor.start();

    // One millisecond short of each due time nothing may be probed; the qWait gives a wrongly
    // early tick time to show itself before the check.
    rig.clock.advance(rig.monitor.pool(), FirstDelay - 1);
    QTest::qWait(30);
    QCOMPARE(rig.probe.probed().size(), 0u);
    rig.clock.advance(rig.monitor.pool(), 1);
    QTRY_COMPARE(rig.probe.probed().size(), 1u);
    rig.clock.advance(rig.monitor.pool(), Period - 1);
    QTest::qWait(30);
    QCOMPARE(rig.probe.probed().size(), 1u);
    rig.clock.advance(rig.monitor.pool(), 1);
    QTRY_COMPARE(rig.probe.probed().size(), 2u);
    // Two ticks probe the first two entries in list order.
    QCOMPARE(rig.probe.probed(), (std::vector<std::string>{"a", "b"}));
}

void TestStatusMonitor::oneServerIsProbedEverySecondTick() {
    Rig rig(this);
    rig.list.append(7, "only");
    rig.monitor.start();
    // Ticks: probe, reset the cursor, probe, reset, probe.
    const std::size_t expected[] = {1, 1, 2, 2, 3};
    for (int tick = 0; tick < 5; ++tick) {
        rig.tickAndWait(tick);
        QCOMPARE(rig.probe.probed().size(), expected[tick]);
    }
    // With a single server, ticks 0, 2 and 4 probe and apply while ticks 1 and 3 only reset the
    // cursor, so three results arrive.
    QTRY_COMPARE(rig.applied.size(), 3u);
}

void TestStatusMonitor::secondStartSchedulesNothingMore() {
    Rig rig(this);
    rig.list.append(1, "a");
    rig.list.append(2, "b");
    rig.list.append(3, "c");
    rig.monitor.start();
    // A second start while running must add no second schedule; if it did, the two due times would
    // probe more than a and b.
    rig.monitor.start();
    rig.tickAndWait(0);
    rig.tickAndWait(1);
    QTest::qWait(20);
    QCOMPARE(rig.probe.probed(), (std::vector<std::string>{"a", "b"}));

    // After Clear the monitor can be started again, going on from its cursor.
    rig.monitor.Clear();
    rig.monitor.start();
    // tickAndWait(0) again because a fresh start waits FirstDelay before its first tick; the
    // cursor stood at 2, so c comes next.
    rig.tickAndWait(0);
    QCOMPARE(rig.probe.probed(), (std::vector<std::string>{"a", "b", "c"}));
}

void TestStatusMonitor::emptyListPostsNothing() {
    Rig rig(this);
    rig.monitor.start();
    // With an empty list every tick finishes a run but probes nothing and posts nothing.
    for (int tick = 0; tick < 3; ++tick)
        rig.tickAndWait(tick);
    QTest::qWait(20);
    QCOMPARE(rig.probe.probed().size(), 0u);
    QCOMPARE(rig.applied.size(), 0u);
}

void TestStatusMonitor::statusFollowsProbeResult_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<ServerStatus>("status");
    // Any positive reply count maps to Online; zero, a negative result and a thrown exception all
    // map to Offline.
    QTest::newRow("one reply") << 1 << Online;
    QTest::newRow("several replies") << 3 << Online;
    QTest::newRow("no reply") << 0 << Offline;
    QTest::newRow("not found") << -1 << Offline;
    QTest::newRow("probe throws") << FakeProbe::ThrowResult << Offline;
}

void TestStatusMonitor::statusFollowsProbeResult() {
    QFETCH(int, result);
    QFETCH(ServerStatus, status);
    Rig rig(this);
    rig.list.append(5, "host");
    rig.probe.answer("host", result);
    rig.monitor.start();
    rig.tickAndWait(0);
    QTRY_COMPARE(rig.applied.size(), 1u);
    QCOMPARE(rig.applied[0].id, 5u);
    QCOMPARE(rig.applied[0].status, status);
    // The callback must run on the GUI thread even though the probe ran on a pool thread.
    QVERIFY(rig.applied[0].onGuiThread);
}

void TestStatusMonitor::overlappingTicksProbeDifferentServers() {
    Rig rig(this);
    rig.list.append(1, "slow-a");
    rig.list.append(2, "slow-b");
    rig.list.append(3, "c");
    auto latch = std::make_shared<Latch>();
    // Both hosts share one latch, so a single open releases both held probes together.
    rig.probe.holdAt("slow-a", latch);
    rig.probe.holdAt("slow-b", latch);
    rig.probe.answer("slow-a", 1);
    rig.monitor.start();

    rig.clock.advance(rig.monitor.pool(), FirstDelay);
    // The cursor moves when a tick starts, not when its probe returns, so the second tick, due
    // while the first still waits on slow-a, takes slow-b.
    QTRY_COMPARE(latch->waiting(), 1);
    rig.clock.advance(rig.monitor.pool(), Period);
    QTRY_COMPARE(latch->waiting(), 2); // two ticks busy at once, each on its own server
    QCOMPARE(rig.probe.probed(), (std::vector<std::string>{"slow-a", "slow-b"}));
    latch->open();
    QTRY_COMPARE(rig.applied.size(), 2u);
    // Results may arrive in either order, so they are compared by id. slow-a answered 1 and is
    // Online; slow-b has no answer, so its probe returns 0 and it is Offline.
    std::map<ServerList::Id, ServerStatus> byId;
    for (const auto& result : rig.applied)
        byId[result.id] = result.status;
    QCOMPARE(byId[1], Online);
    QCOMPARE(byId[2], Offline);
}

void TestStatusMonitor::stopPingReportsOfflineWithoutProbing() {
    Rig rig(this);
    rig.list.append(1, "up");
    rig.probe.answer("up", 1);
    rig.monitor.start();

    // Set before the first tick, so that tick reports Offline for the row it stands on and moves
    // the cursor without calling the probe.
    rig.monitor.setStopPing(true);
    rig.tickAndWait(0);
    QTRY_COMPARE(rig.applied.size(), 1u);
    QCOMPARE(rig.applied[0].status, Offline);
    QCOMPARE(rig.probe.probed().size(), 0u);

    // Refused close: probing resumes where the cursor stands and corrects the row.
    rig.monitor.setStopPing(false);
    rig.tickAndWait(1); // the reset tick
    rig.tickAndWait(2);
    QTRY_COMPARE(rig.applied.size(), 2u);
    QCOMPARE(rig.applied[1].status, Online);
    // Only the tick after the reset called the probe, and with answer 1 the row turns Online.
    QCOMPARE(rig.probe.probed().size(), 1u);
}

void TestStatusMonitor::nothingDeliveredAfterCanClose() {
    Rig rig(this);
    rig.list.append(1, "a");
    rig.list.append(2, "b");
    rig.monitor.start();
    rig.tickAndWait(0);
    QTRY_COMPARE(rig.applied.size(), 1u);

    // From here on, tick 1 still probes b but its result is not applied, and tick 2 is a reset
    // tick.
    rig.monitor.setCanClose();
    rig.tickAndWait(1);
    rig.tickAndWait(2);
    QTest::qWait(20);
    QCOMPARE(rig.probe.probed().size(), 2u); // the tick ran, its result went nowhere
    QCOMPARE(rig.applied.size(), 1u);
}

void TestStatusMonitor::deletedServersLateResultIsDropped() {
    Rig rig(this);
    rig.list.append(1, "doomed");
    rig.list.append(2, "successor");
    rig.probe.answer("doomed", 1);
    auto latch = std::make_shared<Latch>();
    rig.probe.holdAt("doomed", latch);
    rig.monitor.start();

    rig.clock.advance(rig.monitor.pool(), FirstDelay);
    QTRY_COMPARE(latch->waiting(), 1);
    // The successor now holds the deleted server's old position.
    rig.list.remove(1);
    latch->open();
    // The held tick ends, yet nothing is applied. Its result for id 1 is not passed on to
    // whichever entry now sits at that position.
    QTRY_COMPARE(rig.monitor.pool().finishedRuns(), 1u);
    QTest::qWait(20);
    QCOMPARE(rig.applied.size(), 0u);

    // The successor still gets its own result on its own tick.
    rig.tickAndWait(1); // reset tick: the cursor (1) is past the end of the shorter list
    rig.tickAndWait(2);
    QTRY_COMPARE(rig.applied.size(), 1u);
    QCOMPARE(rig.applied[0].id, 2u);
    // successor has no answer, so its probe returns 0 and it is Offline.
    QCOMPARE(rig.applied[0].status, Offline);
}

void TestStatusMonitor::serverAddedAtRunTimeIsProbedAtTheEnd() {
    Rig rig(this);
    rig.list.append(1, "a");
    rig.list.append(2, "b");
    rig.monitor.start();
    rig.tickAndWait(0);
    // Appended after tick 0 probed a. Tick 1 probes b, tick 2 probes new, tick 3 resets and tick 4
    // starts over at a.
    rig.list.append(3, "new");
    for (int tick = 1; tick < 5; ++tick)
        rig.tickAndWait(tick);
    QCOMPARE(rig.probe.probed(), (std::vector<std::string>{"a", "b", "new", "a"}));
    QTRY_COMPARE(rig.applied.size(), 4u);
    // The third applied result belongs to the appended server.
    QCOMPARE(rig.applied[2].id, 3u);
}

void TestStatusMonitor::destructionWaitsForRunningTicks() {
    auto rig = std::make_unique<Rig>(this);
    rig->list.append(1, "held");
    auto latch = std::make_shared<Latch>();
    rig->probe.holdAt("held", latch);
    rig->monitor.start();
    rig->clock.advance(rig->monitor.pool(), FirstDelay);
    QTRY_COMPARE(latch->waiting(), 1);
    // Another thread lets the tick go: the destruction runs no GUI events while it waits.
    std::thread opener([latch] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        latch->open();
    });
    rig.reset(); // returns only after the held tick finished; nothing touches the rig later
    opener.join();
    // Zero waiters confirms the held probe had returned before the destruction finished.
    QCOMPARE(latch->waiting(), 0);
}

void TestStatusMonitor::listChangesDuringProbing() {
    // Real clock and short periods: the GUI thread and a second thread keep changing the
    // list while ticks read it. Run under ThreadSanitizer to see that nothing races.
    ServerList list;
    std::vector<Applied> applied;
    bool resultForMissingServer = false;
    // Twenty entries give the editor and renamer rows to move and rename while ticks run.
    for (ServerList::Id id = 1; id <= 20; ++id)
        list.append(id, "host-" + std::to_string(id));
    std::atomic<int> probes{0};
    {
        StatusMonitor monitor(
            list,
            [&](ServerList::Id id, ServerStatus status) {
                // Checked in the apply callback on the GUI thread, where the editor also changes
                // the list, so a result for an id already removed would show here.
                resultForMissingServer = resultForMissingServer || !list.contains(id);
                applied.push_back({id, status, QThread::currentThread() == qApp->thread()});
            },
            [&probes](const std::string& host) {
                ++probes;
                QThread::usleep(2000);
                // Even-length host names answer 1 and odd ones 0, so both statuses occur. The
                // sleep keeps each probe busy long enough to overlap list edits.
                return host.size() % 2 == 0 ? 1 : 0;
            },
            this, {}, 4);
        // Starting with 1 and 1 instead of the defaults makes ticks follow each other closely.
        monitor.start(1, 1);

        std::atomic<bool> done{false};
        std::thread renamer([&list, &done] {
            for (int i = 0; !done.load(); ++i) {
                // max(1, count) keeps the modulo from dividing by zero if the list is ever empty.
                // When at() finds no entry, the rename is skipped.
                if (const auto entry = list.at(i % std::max(1, list.count())))
                    list.setServer(entry->id, "renamed-" + std::to_string(i));
                std::this_thread::yield();
            }
        });
        ServerList::Id nextId = 21;
        QTimer editor;
        // Runs on the GUI thread every millisecond. Each round adds one entry, removes the first
        // and moves the middle one to the end, so positions keep shifting under the ticks' cursor.
        connect(&editor, &QTimer::timeout, this, [&] {
            list.append(nextId, "added-" + std::to_string(nextId));
            ++nextId;
            if (const auto first = list.at(0))
                list.remove(first->id);
            if (const auto middle = list.at(list.count() / 2)) {
                list.remove(middle->id); // moved: out of its place and back at the end
                list.append(middle->id, middle->server);
            }
        });
        editor.start(1);
        // Waits for at least 100 applied results and 100 probe calls, with a one-minute timeout
        // because timing depends on the machine.
        QTRY_VERIFY_WITH_TIMEOUT(applied.size() >= 100 && probes.load() >= 100, 60000);
        editor.stop();
        done = true;
        renamer.join();
        // The renamer is stopped and joined first. setCanClose and Clear then run before the
        // monitor's scope closes, so no result is applied while it is destroyed.
        monitor.setCanClose();
        monitor.Clear();
    }
    QVERIFY(!resultForMissingServer);
    for (const auto& result : applied)
        QVERIFY(result.onGuiThread);
}

QTEST_GUILESS_MAIN(TestStatusMonitor)
#include "tst_monitor_statusmonitor.moc"
