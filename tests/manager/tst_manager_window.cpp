// The manager window: loading and filling, the selection rule, row colours, status results,
// header sorting with the sorted save, and the close query.

#include "ManagerTestSupport.h"

#include "IcmpSocketError.h"
#include "ServerRowDelegate.h"
#include "ServerTree.h"
#include "ServerTreeTestSupport.h"
#include "TfrmEdit.h"
#include "TfrmMain.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>

#include <atomic>
#include <memory>

// Each test gets its own catalogue directory, message log and probe counter from init(), builds
// the window through open(), and reads back what it showed and wrote.
class TestManagerWindow : public QObject {
    Q_OBJECT

    CatalogueDir* dir = nullptr;
    // Records every message box the window shows (shown) and hands out queued replies (answers)
    // through the hook returned by fn().
    MessageLog* messages = nullptr;
    // The monitor probes through a fake: the fixtures' hosts are never contacted.
    std::shared_ptr<std::atomic<int>> probes;
    // A one-minute first delay keeps the monitor from probing during most tests; a test that wants
    // probing sets this to 0 before calling open().
    int monitorDelayMs = 60'000;

    // Builds and shows a window whose messages go to the log and whose probes are fakes, so
    // monitorDelayMs must already hold the test's value.
    std::unique_ptr<TfrmMain> open() {
        TfrmMain::Hooks hooks;
        hooks.message = messages->fn();
        // The capture copies the shared pointer, so every probe the window makes counts into the
        // one atomic that the test reads through probes.
        hooks.makeProbe = [count = probes] {
            return [count](const std::string& host) {
                ++*count;
                return host == "10.0.0.1" ? 1 : 0;
            };
        };
        hooks.monitorFirstDelayMs = monitorDelayMs;
        // A 10 ms period lets QTRY waits see results quickly, and makes the 100 ms pause after
        // close span about ten missed ticks.
        hooks.monitorPeriodMs = 10;
        auto window = std::make_unique<TfrmMain>(dir->appDir(), loopbackSites(), nullptr, hooks);
        window->show();
        return window;
    }
    // Same as node(); the separate name marks call sites that expect a server row.
    QModelIndex server(TfrmMain& w, int group, int row) { return node(w, group, row); }
    // Builds indexes directly from the model lstSvr displays, which is the model its selection
    // model and delegate see; a row of -1 yields the group row itself.
    QModelIndex indexOf(TfrmMain& w, int group, int row) {
        const QModelIndex groupIndex = w.lstSvr->model()->index(group, 0);
        return row < 0 ? groupIndex : w.lstSvr->model()->index(row, 0, groupIndex);
    }

private slots:
    // Runs before every test function and every data row, so a delay of 0 set by one monitor test
    // never carries into the next.
    void init() {
        dir = new CatalogueDir;
        messages = new MessageLog;
        probes = std::make_shared<std::atomic<int>>(0);
        monitorDelayMs = 60'000;
    }
    // Pending modal handlers are cancelled before the directory and log they may refer to are
    // deleted.
    void cleanup() {
        cancelPendingModals();
        delete dir;
        delete messages;
    }

    // A three-group catalogue loads without messages, fills the tree and cbbGrp in file order,
    // selects nothing and writes nothing.
    void loadingFillsTreeAndGroupListInCatalogueOrder() {
        dir->put(QStringLiteral("three_groups.json"));
        const QByteArray before = dir->bytes();
        auto w = open();
        QVERIFY(messages->shown.isEmpty());
        QVERIFY(!w->loading());
        QCOMPARE(w->lstSvr->model()->columnCount(), 5);
        QCOMPARE(w->lstSvr->model()->headerData(0, Qt::Horizontal), QString::fromUtf8("组"));
        QCOMPARE(w->lstSvr->model()->headerData(4, Qt::Horizontal), QString::fromUtf8("备注"));

        // Three top-level rows, one per group, including the group without servers.
        QCOMPARE(childCount(*w), 3);
        const QStringList groups{QString::fromUtf8("办公室"), "web", "empty"};
        // The tree and the combo list the groups in the same order, the first being the one with a
        // non-ASCII name.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cell(node(*w, i), 0), groups[i]);
            QCOMPARE(w->cbbGrp->itemText(i), groups[i]);
        }
        QCOMPARE(w->cbbGrp->count(), 3);
        QCOMPARE(w->cbbGrp->currentIndex(), 0);
        QCOMPARE(w->cbbGrp->currentText(), groups[0]);

        QModelIndex first = server(*w, 0, 0);
        // A server row leaves the group column blank, and the status column stays blank until a
        // result arrives.
        QCOMPARE(cell(first, 0), QString());
        QCOMPARE(cell(first, 1), QStringLiteral("10.0.0.1"));
        QCOMPARE(cell(first, 2), QStringLiteral("admin"));
        QCOMPARE(cell(first, 3), QString());
        QCOMPARE(cell(first, 4), QString::fromUtf8("主机"));
        // Both groups that hold servers start expanded; the third has no children to show.
        QVERIFY(w->lstSvr->isExpanded(shown(*w, node(*w, 0))));
        QVERIFY(w->lstSvr->isExpanded(shown(*w, node(*w, 1))));
        QCOMPARE(childCount(*w, node(*w, 2)), 0);

        // FList: every server once, in catalogue order; no group.
        const auto entries = w->serverList().snapshot();
        // The flat list holds all four servers across both groups, in file order.
        QCOMPARE(int(entries.size()), 4);
        const char* servers[] = {"10.0.0.1", "10.0.0.2", "web1", "web2"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(entries[i].server, std::string(servers[i]));
        // The id of the first list entry maps back to the first server row of the tree.
        QCOMPARE(w->nodeOf(entries[0].id), first);

        // With no selection, the server actions are off while adding and the group actions stay
        // on.
        QVERIFY(!w->lstSvr->selectionModel()->hasSelection());
        QVERIFY(!w->actConnect->isEnabled());
        QVERIFY(!w->actEdit->isEnabled());
        QVERIFY(!w->actDelete->isEnabled());
        QVERIFY(!w->btnConnect->isEnabled());
        QVERIFY(w->actAdd->isEnabled() && w->btnAdd->isEnabled());
        QVERIFY(w->actNewGroup->isEnabled() && w->actDelGrp->isEnabled());
        QVERIFY(w->btnSetGroup->isHidden());
        // Loading writes nothing.
        QCOMPARE(dir->bytes(), before);
    }

    // Four ways of having nothing to load: no file at all, an empty file, a lone byte-order mark,
    // and an empty JSON object.
    void emptyCatalogue_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("first start") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("only the byte-order mark") << QByteArray("\xEF\xBB\xBF") << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
    }
    void emptyCatalogue() {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        // The "first start" row leaves the file uncreated.
        if (exists) {
            QFile f(dir->file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        auto w = open();
        QVERIFY(messages->shown.isEmpty());
        QCOMPARE(childCount(*w), 0);
        QCOMPARE(w->cbbGrp->count(), 0);
        // With no group loaded, the combo's current text stays "cbbGrp".
        QCOMPARE(w->cbbGrp->currentText(), QStringLiteral("cbbGrp"));
        QVERIFY(!w->actConnect->isEnabled());
        QVERIFY(!w->actEdit->isEnabled());
        QVERIFY(!w->actDelete->isEnabled());
        QCOMPARE(w->serverList().count(), 0);
    }

    // An unreadable catalogue gives exactly one critical message and an empty, visible window.
    void loadErrorIsShownAndTheWindowOpens() {
        dir->put(QStringLiteral("broken.json"));
        auto w = open();
        QCOMPARE(messages->shown.size(), 1);
        QCOMPARE(messages->shown[0].icon, QMessageBox::Critical);
        QVERIFY(!messages->shown[0].text.isEmpty());
        QCOMPARE(childCount(*w), 0);
        QVERIFY(w->isVisible());
        // Loading is over even after the failure, but nothing replaces the file that could
        // not be read.
        QVERIFY(!w->loading());
        // Keeps the unreadable bytes so the check after the add can prove they survive.
        const QByteArray broken = dir->bytes();
        messages->shown.clear();
        w->lstSvr->clearSelection();
        // Registered before the trigger, so the editor is rejected as soon as it opens and
        // trigger() can return.
        whenModal<QDialog>([](QDialog* d) { d->reject(); });
        w->actAdd->trigger(); // makes "*" before the editor opens, and tries to write it
        QCOMPARE(dir->bytes(), broken);
    }

    void windowOverAnUnreadableFileStillCloses() {
        // Sorting asks for the tree's order to be written at close; over a file that could
        // not be read there is nothing of it to write, and the user must still be able to leave.
        dir->put(QStringLiteral("broken.json"));
        auto w = open();
        const QByteArray broken = dir->bytes();
        messages->shown.clear();
        // Calls the header handler directly for column 1; no mouse is needed to set the sorted
        // state.
        w->lstSvrColumnHeaderClick(1);
        QVERIFY(w->sorted());
        // The close is accepted with no message, and the unreadable file is left as it was.
        QVERIFY(w->close());
        QVERIFY(messages->shown.isEmpty());
        QVERIFY(w->canClose());
        QCOMPARE(dir->bytes(), broken);
    }

    void importThatCannotBeSavedIsShownAndSavedLater() {
        // The import's save fails (a folder under the lock file's name stands in for a full
        // disk): every imported server is shown all the same, and the next save writes them.
        QFile ini(QDir(dir->dir.path()).filePath(QStringLiteral("SvrList.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Three servers; ServerItem2 has no GroupId, and the checks below find it alone under "*",
        // which is the tree's first group, ahead of web's a and b.
        ini.write("[MISC]\nMaxGroupID=0\nMaxServerId=2\n[GroupItem0]\nGroupName=web\n"
                  "[ServerItem0]\nserver=a\nGroupId=0\n[ServerItem1]\nserver=b\nGroupId=0\n"
                  "[ServerItem2]\nserver=c\n");
        ini.close();
        // A directory at the lock file's path makes the import's save fail.
        const QString blocker = dir->file() + QStringLiteral(".lock");
        QVERIFY(QDir().mkdir(blocker));
        auto w = open();
        QCOMPARE(messages->shown.size(), 1);
        QCOMPARE(messages->shown[0].icon, QMessageBox::Critical);
        // The message names the INI file, and no JSON catalogue is created.
        QVERIFY(messages->shown[0].text.contains(QStringLiteral("SvrList.ini")));
        QVERIFY(!QFile::exists(dir->file()));
        QCOMPARE(childCount(*w), 2);
        QCOMPARE(cell(server(*w, 0, 0), 1), QStringLiteral("c"));
        QCOMPARE(cell(server(*w, 1, 1), 1), QStringLiteral("b"));
        QCOMPARE(w->serverList().count(), 3);

        // With the blocker gone, editing web's first server (a to a2) saves, and that save also
        // writes c under "*" and b under web.
        QVERIFY(QDir().rmdir(blocker));
        select(*w, server(*w, 1, 0));
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            d->edtSvr->setText(QStringLiteral("a2"));
            d->btnOK->click();
        });
        w->actEdit->trigger();
        const Json file = dir->read();
        QCOMPARE(serverTexts(file["*"]), QStringList({"c"}));
        QCOMPARE(serverTexts(file["web"]), QStringList({"a2", "b"}));
    }

    // Group rows and the empty group disable the server actions; server rows enable them and put
    // their status in stat1Panel, which stays blank for a server with no result yet.
    void selectionRule_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("listText");
        QTest::addColumn<QString>("panel");
        QTest::newRow("group row") << 1 << -1 << false << "web"
                                   << "";
        QTest::newRow("server row")
            << 0 << 1 << true << QString::fromUtf8("办公室") << QString::fromUtf8("在线");
        QTest::newRow("server of another group") << 1 << 0 << true << "web"
                                                 << "";
        QTest::newRow("empty group") << 2 << -1 << false << "empty"
                                     << "";
    }
    void selectionRule() {
        QFETCH(int, group);
        QFETCH(int, row);
        QFETCH(bool, enabled);
        QFETCH(QString, listText);
        QFETCH(QString, panel);
        dir->put(QStringLiteral("three_groups.json"));
        auto w = open();
        // Only the first group's second server gets a result, so only that row fills the panel.
        w->ApplyStatus(w->nodeId(server(*w, 0, 1)), ServerStatus::Online);
        // Start from the opposite state, so that the rule has to change it.
        w->SetActionsEnabled(!enabled);
        w->stat1Panel->setText(QStringLiteral("old"));
        // 2 - group % 2 gives index 2 for groups 0 and 2 and index 1 for group 1.
        w->cbbGrp->setCurrentIndex(2 - group % 2);
        QModelIndex item = row < 0 ? node(*w, group) : server(*w, group, row);
        select(*w, item);
        QCOMPARE(w->actConnect->isEnabled(), enabled);
        QCOMPARE(w->actEdit->isEnabled(), enabled);
        QCOMPARE(w->actDelete->isEnabled(), enabled);
        QCOMPARE(w->btnDelete->isEnabled(), enabled);
        QCOMPARE(w->miConnect->isEnabled(), enabled);
        QCOMPARE(w->cbbGrp->currentText(), listText);
        QCOMPARE(w->stat1Panel->text(), panel);
        // No selected row: nothing changes.
        w->lstSvr->clearSelection();
        QCOMPARE(w->actConnect->isEnabled(), enabled);
        QCOMPARE(w->stat1Panel->text(), panel);
    }

    // The combo lookup ignores case but matches only whole names; FindGroupNode matches case
    // exactly.
    void groupListIgnoresCase() {
        dir->put(QStringLiteral("three_groups.json"));
        auto w = open();
        QCOMPARE(w->cbbGrpIndexOf(QStringLiteral("WEB")), 1);
        QCOMPARE(w->cbbGrpIndexOf(QStringLiteral("Empty")), 2);
        QCOMPARE(w->cbbGrpIndexOf(QStringLiteral("we")), -1);
        QCOMPARE(w->FindGroupNode(QStringLiteral("web")), node(*w, 1));
        QVERIFY(!w->FindGroupNode(QStringLiteral("WEB")).isValid());
        QVERIFY(!w->FindGroupNode(QStringLiteral("we")).isValid());
    }

    // Group rows are bold and their colour is not checked; a selected server is blue whatever its
    // status; an unselected one is red when offline, green (0,128,0) when online and black without
    // a result.
    void rowColours_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("row");
        QTest::addColumn<ServerStatus>("status");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("text");
        // An invalid colour tells rowColours to skip the colour check.
        const QColor none;
        const auto unknown = ServerStatus::Unknown;
        const auto offline = ServerStatus::Offline;
        const auto online = ServerStatus::Online;
        const QString offlineText = QString::fromUtf8("离线");
        const QString onlineText = QString::fromUtf8("在线");
        QTest::newRow("group row") << 0 << -1 << unknown << false << true << none << "";
        QTest::newRow("selected group row") << 1 << -1 << unknown << true << true << none << "";
        QTest::newRow("selected offline server")
            << 0 << 0 << offline << true << false << QColor(0, 0, 255) << offlineText;
        QTest::newRow("selected online server")
            << 0 << 0 << online << true << false << QColor(0, 0, 255) << onlineText;
        QTest::newRow("offline") << 0 << 1 << offline << false << false << QColor(255, 0, 0)
                                 << offlineText;
        QTest::newRow("online") << 1 << 0 << online << false << false << QColor(0, 128, 0)
                                << onlineText;
        QTest::newRow("no status yet")
            << 1 << 1 << unknown << false << false << QColor(0, 0, 0) << "";
    }
    void rowColours() {
        QFETCH(int, group);
        QFETCH(int, row);
        QFETCH(ServerStatus, status);
        QFETCH(bool, selected);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        QFETCH(QString, text);
        dir->put(QStringLiteral("three_groups.json"));
        auto w = open();
        QModelIndex item = row < 0 ? node(*w, group) : server(*w, group, row);
        // Only server rows get a status; group rows keep none.
        if (row >= 0)
            w->ApplyStatus(w->nodeId(item), status);
        QCOMPARE(cell(item, 3), text);
        if (selected)
            select(*w, item);
        else
            select(*w, node(*w, 2));
        const QModelIndex first = indexOf(*w, group, row);
        for (int column = 0; column < 5; ++column) {
            QStyleOptionViewItem option;
            option.initFrom(w->lstSvr);
            const QModelIndex index = first.siblingAtColumn(column);
            // Sets or clears State_Selected per cell, as the view would, because the expected
            // colour depends on whether the cell is selected.
            if (w->lstSvr->selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            else
                option.state &= ~QStyle::State_Selected;
            // Both Text and HighlightedText must carry the colour, so a selected cell does not
            // fall back to the highlight pen.
            w->lstSvrDelegate->initStyleOption(&option, index);
            QCOMPARE(option.font.bold(), bold);
            if (colour.isValid()) {
                QCOMPARE(option.palette.color(QPalette::Text), colour);
                QCOMPARE(option.palette.color(QPalette::HighlightedText), colour);
            }
        }
    }

    // An offline row shows blue while selected and goes back to red once another row is selected.
    void selectedServerTurnsRedWhenLeft() {
        dir->put(QStringLiteral("three_groups.json"));
        auto w = open();
        QModelIndex item = server(*w, 0, 0);
        w->ApplyStatus(w->nodeId(item), ServerStatus::Offline);
        const auto colourOf = [&] {
            QStyleOptionViewItem option;
            option.initFrom(w->lstSvr);
            const QModelIndex index = indexOf(*w, 0, 0);
            option.state.setFlag(QStyle::State_Selected,
                                 w->lstSvr->selectionModel()->isSelected(index));
            w->lstSvrDelegate->initStyleOption(&option, index);
            return option.palette.color(QPalette::Text);
        };
        select(*w, item);
        QCOMPARE(colourOf(), QColor(0, 0, 255));
        select(*w, server(*w, 1, 0));
        QCOMPARE(colourOf(), QColor(255, 0, 0));
    }

    void statusChangeRepaintsTheWholeRow() {
        // Every cell of a row takes the status colour, so a new status must have the whole row
        // drawn again, not only the status cell.
        dir->put(QStringLiteral("three_groups.json"));
        auto w = open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QWidget* viewport = w->lstSvr->viewport();
        // Collects the region of every paint event on the viewport; returning false lets each
        // paint go through.
        struct PaintLog : QObject {
            QRegion painted;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } log;
        QTest::qWait(50); // the first showing has been painted
        viewport->installEventFilter(&log);
        const QModelIndex row = server(*w, 1, 0);
        w->ApplyStatus(w->nodeId(row), ServerStatus::Offline);
        // Waits for at least one repaint after the status change.
        QTRY_VERIFY(!log.painted.isEmpty());
        for (int column = 0; column < 5; ++column) {
            const QRect rect = w->lstSvr->visualRect(shown(*w, row.siblingAtColumn(column)));
            // The centre of each of the five cells must lie in the repainted region; the failure
            // names the column.
            QVERIFY2(log.painted.contains(rect.center()), qPrintable(QString::number(column)));
        }
        viewport->removeEventFilter(&log);
    }

    // Results fill column 3, ids of rows that no longer exist change nothing, the panel shows the
    // status at selection time, and an accepted close drops later results.
    void applyStatus() {
        dir->put(QStringLiteral("three_groups.json"));
        auto w = open();
        const ServerList::Id web1 = w->nodeId(server(*w, 1, 0));
        w->ApplyStatus(web1, ServerStatus::Online);
        QCOMPARE(cell(server(*w, 1, 0), 3), QString::fromUtf8("在线"));
        // A result for a row that is gone lands nowhere.
        w->ApplyStatus(123456, ServerStatus::Offline);
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                QVERIFY(cell(server(*w, g, r), 3) != QString::fromUtf8("离线"));
        // The status bar follows the selection, not later results.
        select(*w, server(*w, 1, 0));
        QCOMPARE(w->stat1Panel->text(), QString::fromUtf8("在线"));
        // The row now reads offline, yet the panel still shows the status from when the row was
        // selected.
        w->ApplyStatus(web1, ServerStatus::Offline);
        QCOMPARE(w->stat1Panel->text(), QString::fromUtf8("在线"));
        // After an accepted close results are dropped.
        QVERIFY(w->close());
        w->ApplyStatus(web1, ServerStatus::Online);
        // The Online result sent after the close is ignored, so the row keeps the offline text.
        QCOMPARE(cell(server(*w, 1, 0), 3), QString::fromUtf8("离线"));
    }

    void monitorFillsStatusColumnUntilClosed() {
        dir->put(QStringLiteral("three_groups.json"));
        // A zero first delay starts probing as soon as the window opens.
        monitorDelayMs = 0;
        auto w = open();
        QVERIFY(w->monitor());
        QTRY_COMPARE(cell(server(*w, 0, 0), 3), QString::fromUtf8("在线"));
        QTRY_COMPARE(cell(server(*w, 0, 1), 3), QString::fromUtf8("离线"));
        QVERIFY(w->close());
        // Accepted: the ticks are gone and no later result reaches the tree.
        const int after = *probes;
        w->model()->setStatus(w->nodeId(server(*w, 0, 0)), ServerStatus::Unknown);
        QTest::qWait(100);
        QCOMPARE(int(*probes), after);
        QCOMPARE(cell(server(*w, 0, 0), 3), QString());
    }

    void monitorProbesTheServerWithoutBlanks() {
        // Servers are stored as typed; the probe takes the text without its blanks.
        QFile file(dir->file());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The server text has a leading space and a trailing tab.
        file.write(R"({"g":[{"server":" 10.0.0.1\t","user":"u"}]})");
        file.close();
        monitorDelayMs = 0;
        auto w = open();
        QTRY_COMPARE(cell(server(*w, 0, 0), 3), QString::fromUtf8("在线"));
        // The tree shows the server text as stored, blanks included, while the probe saw plain
        // 10.0.0.1.
        QCOMPARE(cell(server(*w, 0, 0), 1), QStringLiteral(" 10.0.0.1\t"));
    }

    void monitorRefusedCloseProbesAgain() {
        dir->put(QStringLiteral("three_groups.json"));
        monitorDelayMs = 0;
        auto w = open();
        int marker = 0;
        w->AddOpenClnt(reinterpret_cast<TfrmClient*>(&marker)); // only its address is used
        // The queued No answers the question about open windows, so the close is refused.
        messages->answers << QMessageBox::No;
        QVERIFY(!w->close());
        // A refused close leaves the monitor running.
        QVERIFY(!w->stopPing());
        // The monitor goes on probing and sets the rows right again.
        w->model()->setStatus(w->nodeId(server(*w, 0, 0)), ServerStatus::Unknown);
        QTRY_COMPARE(cell(server(*w, 0, 0), 3), QString::fromUtf8("在线"));
        // Unregisters the local marker's address before the marker goes out of scope.
        w->RemoveOpenClnt(reinterpret_cast<TfrmClient*>(&marker));
    }

    // When the probe factory throws IcmpSocketError, its text is shown as the only message, there
    // is no monitor, and the catalogue still loads and saves.
    void withoutProbeCatalogueStillLoads() {
        dir->put(QStringLiteral("three_groups.json"));
        TfrmMain::Hooks hooks;
        hooks.message = messages->fn();
        hooks.makeProbe = []() -> StatusMonitor::Probe {
            throw IcmpSocketError("Cannot open an ICMP socket: Operation not permitted");
        };
        auto w = std::make_unique<TfrmMain>(dir->appDir(), loopbackSites(), nullptr, hooks);
        w->show();
        QCOMPARE(messages->texts(),
                 QStringList{"Cannot open an ICMP socket: Operation not permitted"});
        QVERIFY(!w->monitor());
        QCOMPARE(childCount(*w), 3);
        QCOMPARE(w->serverList().count(), 4);
        // Changes are still saved.
        select(*w, server(*w, 0, 0));
        // The deletion is saved: the first group drops from two servers to one.
        w->actDeleteExecute();
        QCOMPARE(serverTexts(dir->read()["办公室"]).size(), 1);
        QVERIFY(w->close());
    }

    // Real header clicks sort the tree only; the file is written in the tree's order only when the
    // window closes.
    void headerClickSortsAndCloseWritesTreeOrder() {
        dir->put(QStringLiteral("three_groups.json"));
        const QByteArray before = dir->bytes();
        auto w = open();
        QVERIFY(!w->sorted());
        QHeaderView* header = w->lstSvr->header();
        const auto clickColumn = [&](int column) {
            // Clicks the middle of the header section, in the header viewport's coordinates.
            const QPoint centre(header->sectionViewportPosition(column) +
                                    header->sectionSize(column) / 2,
                                header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
        };
        // Twice on the server column: servers descending in each group, groups unmoved.
        clickColumn(1);
        clickColumn(1);
        QVERIFY(w->sorted());
        QCOMPARE(cell(server(*w, 0, 0), 1), QStringLiteral("10.0.0.2"));
        QCOMPARE(cell(server(*w, 1, 0), 1), QStringLiteral("web2"));
        // Sorting writes nothing and leaves FList as it was.
        QCOMPARE(dir->bytes(), before);
        // The flat list keeps file order: its first entry is still 10.0.0.1.
        QCOMPARE(w->serverList().at(0)->server, std::string("10.0.0.1"));

        // SaveSortedCatalogue with the tree's order.
        QVERIFY(w->close());
        const Json file = dir->read();
        // Sorting on the server column leaves the groups in file order.
        QCOMPARE(groupNames(file), QStringList({QString::fromUtf8("办公室"), "web", "empty"}));
        QCOMPARE(serverTexts(file["办公室"]), QStringList({"10.0.0.2", "10.0.0.1"}));
        QCOMPARE(serverTexts(file["web"]), QStringList({"web2", "web1"}));
        // Records are otherwise identical.
        QCOMPARE(dumped(file["办公室"][1]["description"]), QString::fromUtf8("\"主机\""));
        QCOMPARE(dumped(file["办公室"][0]["port"]), QStringLiteral("3390"));
    }

    void headerClickOnGroupColumnOrdersGroups() {
        dir->put(QStringLiteral("three_groups.json"));
        auto w = open();
        // One click on column 0 orders the groups by name, ascending; saving directly writes that
        // order without closing.
        w->lstSvrColumnHeaderClick(0);
        w->SaveSortedCatalogue();
        QCOMPARE(groupNames(dir->read()),
                 QStringList({"empty", "web", QString::fromUtf8("办公室")}));
        // The catalogue in memory keeps its order.
        QCOMPARE(w->catalogue().root().at(0)->name(), std::string("办公室"));
    }

    // A window registered as open makes the close ask; No refuses and writes nothing even when
    // sorted, while an accepted sorted close writes web in descending order.
    void closeQuery_data() {
        QTest::addColumn<bool>("openClient");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("closes");
        QTest::newRow("nothing open, not sorted") << false << 0 << false << true;
        QTest::newRow("nothing open, sorted") << false << 0 << true << true;
        QTest::newRow("open window, answered No") << true << int(QMessageBox::No) << true << false;
        QTest::newRow("open window, answered Yes")
            << true << int(QMessageBox::Yes) << false << true;
    }
    void closeQuery() {
        QFETCH(bool, openClient);
        QFETCH(int, answer);
        QFETCH(bool, sorted);
        QFETCH(bool, closes);
        dir->put(QStringLiteral("three_groups.json"));
        const QByteArray before = dir->bytes();
        auto w = open();
        int marker = 0;
        auto* client = reinterpret_cast<TfrmClient*>(&marker); // only its address is used
        if (openClient)
            w->AddOpenClnt(client);
        // An answer of 0 queues nothing, since those rows must close without a question.
        if (answer)
            messages->answers << QMessageBox::StandardButton(answer);
        if (sorted) {
            w->lstSvrColumnHeaderClick(1);
            w->lstSvrColumnHeaderClick(1); // descending: the file's order changes
        }

        QCOMPARE(w->close(), closes);
        if (openClient) {
            QCOMPARE(messages->shown.size(), 1);
            QCOMPARE(messages->shown[0].icon, QMessageBox::Question);
            QCOMPARE(messages->shown[0].text, QString::fromUtf8("已有打开的窗口,确定退出?"));
        } else {
            QVERIFY(messages->shown.isEmpty());
        }
        // canClose, stopPing and visibility all follow the close result.
        QCOMPARE(w->canClose(), closes);
        QCOMPARE(w->stopPing(), closes);
        QCOMPARE(w->isVisible(), !closes);
        // The sorted order reaches the file only when the close is accepted; otherwise the bytes
        // are unchanged.
        if (sorted && closes)
            QCOMPARE(serverTexts(dir->read()["web"]), QStringList({"web2", "web1"}));
        else
            QCOMPARE(dir->bytes(), before);

        if (!closes) {
            // Once the window is unregistered, the close asks nothing.
            w->RemoveOpenClnt(client);
            // Removing the same window a second time still leaves the list empty.
            w->RemoveOpenClnt(client);
            QVERIFY(w->openClients().empty());
            QVERIFY(w->close());
            // No second question is shown, and this accepted close writes the sorted order that
            // the refused one held back.
            QCOMPARE(messages->shown.size(), 1);
            QCOMPARE(serverTexts(dir->read()["web"]), QStringList({"web2", "web1"}));
        }
    }

    // A sorted save that cannot be written shows one critical message naming SvrList.json and
    // keeps the window open, yet stopPing reports true.
    void failingSortedSaveKeepsTheWindowOpen() {
        dir->put(QStringLiteral("three_groups.json"));
        auto w = open();
        w->lstSvrColumnHeaderClick(1);
        dir->blockWrites();
        QVERIFY(!w->close());
        QCOMPARE(messages->shown.size(), 1);
        QCOMPARE(messages->shown[0].icon, QMessageBox::Critical);
        QVERIFY(messages->shown[0].text.contains(QStringLiteral("SvrList.json")));
        QVERIFY(w->isVisible());
        QVERIFY(!w->canClose());
        QVERIFY(w->stopPing());
    }
};

// QTEST_MAIN supplies main() with the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestManagerWindow)
#include "tst_manager_window.moc"
