// The manager's commands, drag and drop, and the file on disk after each change.

#include "ManagerTestSupport.h"

#include "JsonValue.h"
#include "ServerTree.h"
#include "ServerTreeTestSupport.h"
#include "TDragItem.h"
#include "TfrmEdit.h"
#include "TfrmGrpName.h"
#include "TfrmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <memory>

namespace {
const QString kOffice = QString::fromUtf8("办公室");
}

class TestManagerCommands : public QObject {
    Q_OBJECT

    CatalogueDir* dir = nullptr;
    MessageLog* messages = nullptr;
    QList<JsonValue*> connected;
    // Set by open from showActive; each test that sends a key press or key sequence to the window
    // checks it first.
    bool active = false; // shortcuts work only in the active window

    // Copies the fixture into the per-test directory, then builds a window over it. The hooks send
    // message boxes to the log, record each connection request in connected and use offlineProbe
    // for probes. The returned window is a local of the test slot, so it is destroyed when the
    // slot returns, before cleanup deletes the directory and the log that the hooks point at.
    std::unique_ptr<TfrmMain> open(const QString& fixture = QStringLiteral("three_groups.json")) {
        dir->put(fixture);
        TfrmMain::Hooks hooks;
        hooks.message = messages->fn();
        hooks.openConnection = [this](JsonValue* record) { connected << record; };
        hooks.makeProbe = offlineProbe;
        auto window = std::make_unique<TfrmMain>(dir->appDir(), loopbackSites(), nullptr, hooks);
        active = showActive(window.get());
        return window;
    }
    // Column 1 of a server row holds the server text, column 2 the user, column 3 the status and
    // column 4 the description, as the edit and drag tests read them.
    static QModelIndex server(TfrmMain& w, int group, int row) { return node(w, group, row); }
    // Reads the server column of every child of one group row, in tree order.
    static QStringList treeServers(TfrmMain& w, int group) {
        QStringList list;
        for (int i = 0; i < childCount(w, node(w, group)); ++i)
            list << cell(node(w, group, i), 1);
        return list;
    }
    // Reads column 0 of each top-level row, which is a group row.
    static QStringList treeGroups(TfrmMain& w) {
        QStringList list;
        for (int i = 0; i < childCount(w); ++i)
            list << cell(node(w, i), 0);
        return list;
    }
    // Reads the group combo box. The tests expect it to hold the same names, in the same order, as
    // the tree's group rows.
    static QStringList listGroups(TfrmMain& w) {
        QStringList list;
        for (int i = 0; i < w.cbbGrp->count(); ++i)
            list << w.cbbGrp->itemText(i);
        return list;
    }
    static QStringList flist(TfrmMain& w) {
        QStringList list;
        for (const auto& entry : w.serverList().snapshot())
            list << QString::fromStdString(entry.server);
        return list;
    }
    // Answers the group name dialog: nullptr closes it by its close box.
    static void answerGroupName(const char* name) {
        // The name is copied into a QString here, so the queued handler holds no pointer into the
        // caller's buffer. A null name stands for the close box, as the cancelled rows of the data
        // tables use it.
        const bool ok = name != nullptr;
        const QString text = ok ? QString::fromUtf8(name) : QString();
        whenModal<TfrmGrpName>([ok, text](TfrmGrpName* d) {
            if (!ok) {
                d->reject();
                return;
            }
            d->edtGrp->setText(text);
            d->btnOK->click();
        });
    }

private slots:
    // Qt Test calls init before every test function and before every data row, so each row starts
    // from a fresh directory, a fresh log and no recorded connections.
    void init() {
        dir = new CatalogueDir;
        messages = new MessageLog;
        connected.clear();
    }
    void cleanup() {
        // Modal handlers that no dialog has consumed are cancelled before the directory and the
        // log they may capture are deleted.
        cancelPendingModals();
        delete dir;
        delete messages;
    }

    void commandsHaveTheirCaptionsAndShortcuts() {
        auto w = open();
        QCOMPARE(w->actConnect->text(), QStringLiteral("&Connect"));
        QCOMPARE(w->actConnect->shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(w->actAdd->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(w->actDelete->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        QCOMPARE(w->actDelGrp->text(), QStringLiteral("De&lete Group"));
        QCOMPARE(w->btnConnect->text(), QString::fromUtf8("连接(&C)"));
        QCOMPARE(w->btnRenameGrp->text(), QString::fromUtf8("重命名组(&R)"));
        QVERIFY(w->miConnect->text().startsWith(QString::fromUtf8("连接(&C)\t")));
        // The context menu, top to bottom (export and import follow).
        QStringList menu;
        // Separators are recorded as "-", and each entry's text is cut at the tab that separates
        // the caption from its shortcut text.
        for (QAction* a : w->pmLv->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text().section(u'\t', 0, 0));
        // Only the first seven entries are compared; further entries follow these.
        QCOMPARE(menu.mid(0, 7),
                 QStringList({QString::fromUtf8("重命名组(&R)"), "-", QString::fromUtf8("修改(&E)"),
                              QString::fromUtf8("连接(&C)"), "-", QString::fromUtf8("添加(&A)"),
                              QString::fromUtf8("删除(&D)")}));
        // The menu entries run their commands.
        select(*w, server(*w, 1, 0));
        // The No answer is queued before the command runs, so the delete question is answered and
        // nothing is removed. The single message seen proves that the menu entry reached the
        // delete command.
        messages->answers << QMessageBox::No;
        w->miDelete->trigger();
        QCOMPARE(messages->texts(), QStringList({QString::fromUtf8("确定删除?")}));
    }

    // Each row selects one server of group 0 in connect_checks.json. A row with an empty message
    // expects the connection to go through with no message shown.
    void connectChecks_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("no server member") << 0 << QString::fromUtf8("服务器空,请添加");
        QTest::newRow("server of blanks") << 1 << QString::fromUtf8("服务器空,请添加");
        QTest::newRow("user of blanks") << 2 << QString::fromUtf8("请输入用户名");
        QTest::newRow("password of a tab") << 3 << QString::fromUtf8("请输入密码");
        QTest::newRow("all present") << 4 << QString();
    }
    void connectChecks() {
        QFETCH(int, row);
        QFETCH(QString, message);
        auto w = open(QStringLiteral("connect_checks.json"));
        select(*w, server(*w, 0, row));
        QVERIFY(active);
        // F3 goes to the window as a key press, so the shortcut and not only the action is tested.
        // Key presses reach shortcuts only while the window is active.
        QTest::keyClick(w.get(), Qt::Key_F3);
        if (message.isEmpty()) {
            QVERIFY(messages->shown.isEmpty());
            QCOMPARE(connected.size(), 1);
            // The record goes unchanged, blanks and all.
            QCOMPARE(connected[0]->memberText("server"), std::string(" h3 "));
        } else {
            // Exactly one message is shown per failing record: the checks stop at the first
            // missing value.
            QCOMPARE(messages->texts(), QStringList({message}));
            QVERIFY(connected.isEmpty());
        }
        // On a group row Connect does nothing.
        messages->shown.clear();
        // A group row carries no record, so the connect handler must show nothing and request no
        // connection.
        select(*w, node(*w, 0));
        w->actConnectExecute();
        QVERIFY(messages->shown.isEmpty());
    }

    void addWithNothingSelectedMakesTheDefaultGroupFirst() {
        auto w = open();
        // With no row selected, Add has no group to add to and creates the default group "*",
        // appended after the fixture's three groups, so its combo index is 3.
        w->lstSvr->clearSelection();
        bool seenBeforeEditor = false;
        // The handler runs while the editor is open, so these checks see the state after the group
        // is made and before any server is added.
        whenModal<TfrmEdit>([&](TfrmEdit* d) {
            // The default group exists, in tree, list and file, before the editor shows.
            seenBeforeEditor = w->FindGroupNode(QStringLiteral("*")).isValid() &&
                               w->cbbGrpIndexOf(QStringLiteral("*")) == 3 &&
                               groupNames(dir->read()).contains(QStringLiteral("*"));
            d->btnCancel->click();
        });
        w->actAdd->trigger();
        QVERIFY(seenBeforeEditor);
        // Kept on cancel.
        QCOMPARE(treeGroups(*w).last(), QStringLiteral("*"));
        QCOMPARE(childCount(*w, node(*w, 3)), 0);
        Json file = dir->read();
        QCOMPARE(groupNames(file).last(), QStringLiteral("*"));
        QVERIFY(file["*"].empty());

        // A second Add finds "*" and fills it.
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            d->edtSvr->setText(QStringLiteral("new-host"));
            d->btnOK->click();
        });
        w->actAdd->trigger();
        QCOMPARE(treeGroups(*w).count(QStringLiteral("*")), 1);
        QCOMPARE(treeServers(*w, 3), QStringList({"new-host"}));
        QCOMPARE(flist(*w).last(), QStringLiteral("new-host"));
        file = dir->read();
        // The new record holds the editor's defaults plus the typed server. It is compared as
        // dumped text, so member names, values and serialisation must all match.
        const Json expected = Json::parse(R"({"server":"new-host","port":3389,"user":"",
            "password":"","width":1024,"height":768,"fullscreen":false,"colordeepth":24,
            "description":""})");
        QCOMPARE(QString::fromStdString(file["*"][0].dump()),
                 QString::fromStdString(expected.dump()));
        QVERIFY(messages->shown.isEmpty());
    }

    void addWithServerSelectedAddsToItsGroup() {
        auto w = open();
        // The selected server belongs to "web", so the new server is appended to that group. The
        // group count stays at 3 because no default group is made.
        select(*w, server(*w, 1, 0));
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            d->edtSvr->setText(QStringLiteral("web3"));
            d->btnOK->click();
        });
        QVERIFY(active);
        QTest::keySequence(w.get(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(treeServers(*w, 1), QStringList({"web1", "web2", "web3"}));
        QCOMPARE(serverTexts(dir->read()["web"]), QStringList({"web1", "web2", "web3"}));
        QCOMPARE(treeGroups(*w).size(), 3);
    }

    void deleteAsksThenRemoves() {
        auto w = open();
        select(*w, server(*w, 0, 0));
        // Raw file bytes are kept, so that answering No can be shown to leave the file byte for
        // byte as it was.
        const QByteArray before = dir->bytes();
        messages->answers << QMessageBox::No;
        w->actDelete->trigger();
        QCOMPARE(messages->shown.size(), 1);
        // The delete question is a Warning box, checked by both its icon and its text.
        QCOMPARE(messages->shown[0].icon, QMessageBox::Warning);
        QCOMPARE(messages->shown[0].text, QString::fromUtf8("确定删除?"));
        QCOMPARE(dir->bytes(), before);
        QCOMPARE(treeServers(*w, 0).size(), 2);

        messages->answers << QMessageBox::Yes;
        QVERIFY(active);
        QTest::keySequence(w.get(), QKeySequence(QStringLiteral("Ctrl+D")));
        QCOMPARE(treeServers(*w, 0), QStringList({"10.0.0.2"}));
        QCOMPARE(flist(*w), QStringList({"10.0.0.2", "web1", "web2"}));
        QCOMPARE(serverTexts(dir->read()[kOffice.toStdString()]), QStringList({"10.0.0.2"}));
    }

    void editRefreshesTheRowAndClearsItsStatus() {
        auto w = open();
        const QModelIndex item = server(*w, 1, 1);
        // A status is set first, so the test can show that an edit clears it (column 3 becomes
        // empty).
        w->ApplyStatus(w->nodeId(item), ServerStatus::Online);
        select(*w, item);
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            QCOMPARE(d->windowTitle(), QString::fromUtf8("修改服务器设置"));
            QCOMPARE(d->edtSvr->text(), QStringLiteral("web2"));
            d->edtSvr->setText(QStringLiteral("web2.example"));
            // Surrounding blanks in the user are trimmed before the value reaches both the tree
            // cell and the file, which becomes "bob".
            d->edtUser->setText(QStringLiteral("  bob  "));
            d->edtDesc->setText(QString::fromUtf8("后台"));
            d->btnOK->click();
        });
        w->actEdit->trigger();
        QCOMPARE(cell(item, 1), QStringLiteral("web2.example"));
        QCOMPARE(cell(item, 2), QStringLiteral("bob"));
        QCOMPARE(cell(item, 3), QString());
        QCOMPARE(cell(item, 4), QString::fromUtf8("后台"));
        QCOMPARE(flist(*w)[3], QStringLiteral("web2.example"));
        const Json record = dir->read()["web"][1];
        QCOMPARE(dumped(record["server"]), QString::fromUtf8("\"web2.example\""));
        QCOMPARE(dumped(record["user"]), QString::fromUtf8("\"bob\""));
        QCOMPARE(dumped(record["description"]), QString::fromUtf8("\"后台\""));

        // Cancel changes nothing.
        const QByteArray before = dir->bytes();
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            d->edtSvr->setText(QStringLiteral("other"));
            d->btnCancel->click();
        });
        w->actEdit->trigger();
        QCOMPARE(cell(item, 1), QStringLiteral("web2.example"));
        QCOMPARE(dir->bytes(), before);
    }

    void editWithABadNumberChangesNothing() {
        auto w = open();
        select(*w, server(*w, 0, 0));
        const QByteArray before = dir->bytes();
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            d->edtSvr->setText(QStringLiteral("changed"));
            // The height is too large for an integer. The editor throws for it (see the editor
            // tests), and the window turns that into a Critical message.
            d->edtHeight->setText(QStringLiteral("99999999999"));
            d->btnOK->click();
        });
        w->actEdit->trigger();
        QCOMPARE(messages->texts(),
                 QStringList({QStringLiteral("'99999999999' is not a valid integer value")}));
        QCOMPARE(messages->shown[0].icon, QMessageBox::Critical);
        QCOMPARE(cell(server(*w, 0, 0), 1), QStringLiteral("10.0.0.1"));
        // Neither the in-memory catalogue, nor the tree cell, nor the file takes the changed
        // server text, although the server field was valid.
        QCOMPARE(w->catalogue().root().at(0)->at(0)->memberText("server"), std::string("10.0.0.1"));
        QCOMPARE(dir->bytes(), before);
    }

    void editAndDoubleClickOnAGroupRowDoNothing() {
        auto w = open();
        select(*w, node(*w, 0));
        bool opened = false;
        whenModal<TfrmEdit>([&](TfrmEdit* d) {
            opened = true;
            d->reject();
        });
        // The action is enabled by hand, so the trigger reaches the edit handler and the test
        // shows that the handler itself ignores a group row.
        w->actEdit->setEnabled(true);
        w->actEdit->trigger();
        const QRect row = rowRect(*w, node(*w, 0));
        QTest::mouseDClick(w->lstSvr->viewport(), Qt::LeftButton, {}, row.center());
        // Gives a dialog that would open asynchronously time to appear before the test asserts
        // that none did.
        QTest::qWait(50);
        QVERIFY(!opened);
    }

    void doubleClickEditsTheSelectedServer() {
        auto w = open();
        const QModelIndex item = server(*w, 1, 0);
        select(*w, item);
        QString shown;
        whenModal<TfrmEdit>([&](TfrmEdit* d) {
            shown = d->edtSvr->text();
            d->reject();
        });
        QTest::mouseDClick(w->lstSvr->viewport(), Qt::LeftButton, {}, rowRect(*w, item).center());
        // QTRY_COMPARE polls because the editor may open after the double-click event returns.
        QTRY_COMPARE(shown, QStringLiteral("web1"));
        // Empty space below the rows edits the selected server too.
        shown.clear();
        whenModal<TfrmEdit>([&](TfrmEdit* d) {
            shown = d->edtSvr->text();
            d->reject();
        });
        // A point 5 pixels above the viewport's bottom edge. The check below confirms that no row
        // lies there, which depends on the fixture's rows not filling the viewport.
        const QPoint below(10, w->lstSvr->viewport()->height() - 5);
        QVERIFY(!w->lstSvr->indexAt(below).isValid());
        QTest::mouseDClick(w->lstSvr->viewport(), Qt::LeftButton, {}, below);
        QTRY_COMPARE(shown, QStringLiteral("web1"));
    }

    // An empty "made" means no group is created. An empty typed name gives "*". A name that equals
    // an existing one, ignoring case, is refused without any message. A null QString stands for
    // the close box.
    void newGroup_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("made");
        QTest::newRow("new name") << QString::fromUtf8("新组") << QString::fromUtf8("新组");
        QTest::newRow("blanks kept") << " a "
                                     << " a ";
        QTest::newRow("empty makes the default group") << ""
                                                       << "*";
        QTest::newRow("same name") << "web"
                                   << "";
        QTest::newRow("differs only in case") << "WEB"
                                              << "";
        QTest::newRow("cancelled") << QString() << "";
    }
    void newGroup() {
        QFETCH(QString, typed);
        QFETCH(QString, made);
        auto w = open();
        const QByteArray before = dir->bytes();
        const QByteArray name = typed.toUtf8();
        // isNull tells apart the cancelled row, built from QString(), and the empty-name row,
        // built from "", which is empty but not null.
        answerGroupName(typed.isNull() ? nullptr : name.constData());
        w->actNewGroup->trigger();
        QVERIFY(messages->shown.isEmpty());
        QStringList groups{kOffice, "web", "empty"};
        if (made.isEmpty()) {
            QCOMPARE(treeGroups(*w), groups);
            QCOMPARE(listGroups(*w), groups);
            QCOMPARE(dir->bytes(), before);
            return;
        }
        groups << made;
        QCOMPARE(treeGroups(*w), groups);
        QCOMPARE(listGroups(*w), groups);
        QCOMPARE(w->cbbGrp->currentText(), made);
        const Json file = dir->read();
        QCOMPARE(groupNames(file), groups);
        // The new group is appended last in the tree, the combo box and the file, and is written
        // as an empty array.
        QVERIFY(file[made.toStdString()].is_array() && file[made.toStdString()].empty());
    }

    // The result is the group's name afterwards. A change of case only and a name taken by another
    // group both leave "web" as it was.
    void renameGroup_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("new name") << QString::fromUtf8("网站") << QString::fromUtf8("网站");
        QTest::newRow("empty becomes the default group") << ""
                                                         << "*";
        QTest::newRow("only the case changes") << "WEB"
                                               << "web";
        QTest::newRow("name of another group") << "empty"
                                               << "web";
        QTest::newRow("cancelled") << QString() << "web";
    }
    void renameGroup() {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        auto w = open();
        select(*w, server(*w, 1, 0)); // the group list now shows "web"
        QCOMPARE(w->cbbGrp->currentText(), QStringLiteral("web"));
        const QByteArray before = dir->bytes();
        const QByteArray name = typed.toUtf8();
        QString offered;
        whenModal<TfrmGrpName>([&](TfrmGrpName* d) {
            // The dialog opens with the current name selected, so typing replaces it.
            offered = d->edtGrp->selectedText();
            if (typed.isNull()) {
                d->reject();
                return;
            }
            d->edtGrp->setText(typed);
            d->btnOK->click();
        });
        w->actRenameGrp->trigger();
        QCOMPARE(offered, QStringLiteral("web"));
        QVERIFY(messages->shown.isEmpty());
        const QStringList groups{kOffice, result, "empty"};
        QCOMPARE(treeGroups(*w), groups);
        QCOMPARE(listGroups(*w), groups);
        // A result of "web" means the rename was refused or cancelled, and the file must be
        // unchanged.
        if (result == QStringLiteral("web")) {
            QCOMPARE(dir->bytes(), before);
            return;
        }
        QCOMPARE(w->cbbGrp->currentText(), result);
        const Json file = dir->read();
        QCOMPARE(groupNames(file), groups);
        QCOMPARE(serverTexts(file[result.toStdString()]), QStringList({"web1", "web2"}));
    }

    // An answer of 0 means no question is expected. A server row and a group that still has
    // servers are refused with one message; an empty group asks a Warning question.
    void deleteGroup_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("deleted");
        const QString refusal = QString::fromUtf8("无法删除，请先删除服务器");
        const QString question = QString::fromUtf8("删除组?");
        QTest::newRow("server row") << 0 << 0 << 0 << refusal << false;
        QTest::newRow("group with servers") << 1 << -1 << 0 << refusal << false;
        QTest::newRow("empty group, No") << 2 << -1 << int(QMessageBox::No) << question << false;
        QTest::newRow("empty group, Yes") << 2 << -1 << int(QMessageBox::Yes) << question << true;
    }
    void deleteGroup() {
        QFETCH(int, group);
        QFETCH(int, row);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(bool, deleted);
        auto w = open();
        const QByteArray before = dir->bytes();
        // A row of -1 selects the group row itself instead of one of its servers.
        select(*w, row < 0 ? node(*w, group) : server(*w, group, row));
        if (answer)
            messages->answers << QMessageBox::StandardButton(answer);
        w->actDelGrp->trigger();
        QCOMPARE(messages->texts(), QStringList({message}));
        if (answer)
            QCOMPARE(messages->shown[0].icon, QMessageBox::Warning);
        if (!deleted) {
            QCOMPARE(treeGroups(*w).size(), 3);
            QCOMPARE(listGroups(*w).size(), 3);
            QCOMPARE(dir->bytes(), before);
            return;
        }
        const QStringList groups{kOffice, "web"};
        QCOMPARE(treeGroups(*w), groups);
        QCOMPARE(listGroups(*w), groups);
        QCOMPARE(groupNames(dir->read()), groups);
        // The name is free again.
        answerGroupName("empty");
        w->actNewGroup->trigger();
        QCOMPARE(groupNames(dir->read()), QStringList({kOffice, "web", "empty"}));
    }

    void setGroupMovesTheServer() {
        auto w = open();
        const QModelIndex item = server(*w, 0, 0);
        w->ApplyStatus(w->nodeId(item), ServerStatus::Online);
        select(*w, item);
        // Same group, or a group that does not exist: nothing happens.
        const QByteArray before = dir->bytes();
        // The combo box shows the server's own group, so this first trigger is a move within the
        // same group and does nothing.
        w->actSetGroup->trigger();
        // "WEB" names no group here: unlike the new-group check, which refuses "WEB" as a
        // duplicate of "web", the move looks the name up with case respected.
        w->cbbGrp->setEditText(QStringLiteral("WEB"));
        w->actSetGroup->trigger();
        QCOMPARE(dir->bytes(), before);
        QCOMPARE(treeServers(*w, 0).size(), 2);

        w->cbbGrp->setEditText(QStringLiteral("web"));
        w->btnSetGroup->click();
        QCOMPARE(treeServers(*w, 0), QStringList({"10.0.0.2"}));
        // The moved server is appended at the end of its new group and at the end of the server
        // list.
        QCOMPARE(treeServers(*w, 1), QStringList({"web1", "web2", "10.0.0.1"}));
        QCOMPARE(cell(server(*w, 1, 2), 3), QString()); // the status waits for the next probe
        QCOMPARE(flist(*w), QStringList({"10.0.0.2", "web1", "web2", "10.0.0.1"}));
        const Json file = dir->read();
        QCOMPARE(serverTexts(file[kOffice.toStdString()]), QStringList({"10.0.0.2"}));
        QCOMPARE(serverTexts(file["web"]), QStringList({"web1", "web2", "10.0.0.1"}));
        // The whole record moves, including members the tree does not show in its server column,
        // such as the description.
        QCOMPARE(dumped(file["web"][2]["description"]), QString::fromUtf8("\"主机\""));
        QVERIFY(messages->shown.isEmpty());
    }

    // A toRow of -1 targets the group row, which appends the server to that group. A server row of
    // another group inserts before it. A server of the dragged server's own group, and the server
    // itself, are refused.
    void dragAndDrop_data() {
        QTest::addColumn<int>("fromGroup");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("toGroup");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("office");
        QTest::addColumn<QStringList>("web");
        QTest::addColumn<QStringList>("list");
        const QStringList office{"10.0.0.1", "10.0.0.2"};
        const QStringList web{"web1", "web2"};
        const QStringList list{"10.0.0.1", "10.0.0.2", "web1", "web2"};
        QTest::newRow("own group row: to the end")
            << 0 << 0 << 0 << -1 << true << QStringList({"10.0.0.2", "10.0.0.1"}) << web
            << QStringList({"10.0.0.2", "web1", "web2", "10.0.0.1"});
        QTest::newRow("another group's row")
            << 0 << 1 << 1 << -1 << true << QStringList({"10.0.0.1"})
            << QStringList({"web1", "web2", "10.0.0.2"})
            << QStringList({"10.0.0.1", "web1", "web2", "10.0.0.2"});
        QTest::newRow("another group's server: just before it")
            << 0 << 0 << 1 << 1 << true << QStringList({"10.0.0.2"})
            << QStringList({"web1", "10.0.0.1", "web2"})
            << QStringList({"10.0.0.2", "web1", "web2", "10.0.0.1"});
        QTest::newRow("server of its own group: refused")
            << 1 << 0 << 1 << 1 << false << office << web << list;
        QTest::newRow("onto itself: refused") << 1 << 0 << 1 << 0 << false << office << web << list;
    }
    void dragAndDrop() {
        QFETCH(int, fromGroup);
        QFETCH(int, fromRow);
        QFETCH(int, toGroup);
        QFETCH(int, toRow);
        QFETCH(bool, accepted);
        QFETCH(QStringList, office);
        QFETCH(QStringList, web);
        QFETCH(QStringList, list);
        auto w = open();
        const QByteArray before = dir->bytes();
        QModelIndex dragged = server(*w, fromGroup, fromRow);
        // An Offline status is set before the drag so the end of the test can check that the
        // status moves with the server.
        w->ApplyStatus(w->nodeId(dragged), ServerStatus::Offline);
        select(*w, dragged);
        // beginDrag records the dragged node, its row within its group and its record value, all
        // checked below.
        QVERIFY(w->lstSvr->beginDrag());
        QCOMPARE(w->lstSvr->dragItem()->DragNode(), w->nodeId(dragged));
        QCOMPARE(w->lstSvr->dragItem()->Index(), fromRow);
        QCOMPARE(w->lstSvr->dragItem()->Data(), w->nodeValue(dragged));

        QModelIndex target = toRow < 0 ? node(*w, toGroup) : server(*w, toGroup, toRow);
        const QPoint point = rowRect(*w, target).center();
        QMimeData mime;
        // The MIME data carries only the drag format with an empty payload. The dragged server is
        // known from the drag item begun above.
        mime.setData(ServerTree::kDragFormat, QByteArray());
        QDragEnterEvent enter(point, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w->lstSvr->viewport(), &enter);
        // Entering is accepted for every row. Whether a drop is allowed is decided by the move
        // event, which is why only the move event's acceptance varies by row.
        QVERIFY(enter.isAccepted());
        QDragMoveEvent over(point, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w->lstSvr->viewport(), &over);
        QCOMPARE(over.isAccepted(), accepted);
        // The row under the pointer takes the selection while the drag passes.
        QCOMPARE(current(*w), target);
        if (accepted) {
            QDropEvent drop(QPointF(point), Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(w->lstSvr->viewport(), &drop);
        }
        // endDrag runs on both paths, so a refused drag also clears the drag state.
        w->lstSvr->endDrag();

        QVERIFY(messages->shown.isEmpty());
        QCOMPARE(treeServers(*w, 0), office);
        QCOMPARE(treeServers(*w, 1), web);
        QCOMPARE(flist(*w), list);
        if (!accepted) {
            QCOMPARE(dir->bytes(), before);
            return;
        }
        const Json file = dir->read();
        QCOMPARE(serverTexts(file[kOffice.toStdString()]), office);
        QCOMPARE(serverTexts(file["web"]), web);
        // The status travels with the server.
        const auto entries = w->serverList().snapshot();
        // In every accepted row the moved server is the last entry of the server list, so
        // entries.back() finds it and its status cell must still show the Offline text.
        QCOMPARE(cell(w->nodeOf(entries.back().id), 3), QString::fromUtf8("离线"));
    }

    void noDragFromAGroupRow() {
        auto w = open();
        select(*w, node(*w, 1));
        // Both entry points refuse a group row: beginDrag and the window's own start-drag handler.
        QVERIFY(!w->lstSvr->beginDrag());
        QVERIFY(!w->lstSvrStartDrag());
    }
};

// QTEST_MAIN supplies main, creates the application and runs every private slot. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestManagerCommands)
#include "tst_manager_commands.moc"
