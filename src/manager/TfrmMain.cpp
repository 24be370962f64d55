#include "TfrmMain.h"

#include "CatalogueWatcher.h"
#include "FieldTrim.h"
#include "JsonValue.h"
#include "ServerFilterModel.h"
#include "ServerFindBox.h"
#include "ServerTransfer.h"
#include "ServerTree.h"
#include "ServerTreeModel.h"
#include "StatusTexts.h"
#include "TDragItem.h"
#include "TfrmEdit.h"
#include "TfrmGrpName.h"
#include "TreeViewState.h"

#include "OpenConnection.h"
#include "TfrmClient.h"

#include "AdvertBanner.h"
#include "ShareBar.h"
#include "SiteButtons.h"
#include "UpdateCheck.h"

#include "TPing.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

const char* const kEmptyServer = "服务器空,请添加";
const char* const kNoUser = "请输入用户名";
const char* const kNoPassword = "请输入密码";
const char* const kConfirmDelete = "确定删除?";
const char* const kGroupNotEmpty = "无法删除，请先删除服务器";
const char* const kConfirmDeleteGroup = "删除组?";
const char* const kConfirmClose = "已有打开的窗口,确定退出?";
const char* const kDefaultGroup = "*";
const char* const kChangedElsewhere =
    "SvrList.json 已被其他程序修改，已重新载入。要修改的项目已不存在，此次修改未执行，"
    "没有丢失任何数据。";

// A command's row that is gone: the catalogue was read again meanwhile without it.
struct RowGone : std::runtime_error {
    RowGone() : std::runtime_error("The row is no longer in the server tree.") {}
};

QString text8(const std::string& text) {
    return QString::fromStdString(text);
}

QFont tahoma() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    return font;
}

} // namespace

TfrmMain::TfrmMain(const std::string& appDir, const SiteLinks& sites, QWidget* parent, Hooks hooks)
    : QWidget(parent), FAppDir(appDir), FSites(sites), FHooks(std::move(hooks)),
      FQJson(std::make_unique<Catalogue>(appDir)), FModel(new ServerTreeModel(FList, this)),
      FFilter(new ServerFilterModel(FModel, this)) {
    if (!FHooks.message)
        FHooks.message = showMessageBox;
    if (!FHooks.openConnection)
        FHooks.openConnection = [this](JsonValue* record) { OpenConnection(this, record); };
    buildLayout();
    buildCommands();
    FormCreate();
}

TfrmMain::TfrmMain(const std::string& appDir, const SiteLinks& sites, QWidget* parent)
    : TfrmMain(appDir, sites, parent, Hooks{}) {}

TfrmMain::~TfrmMain() {
    // FormDestroy. The monitor must be stopped before the list, the tree and the probe go.
    stopMonitor();
    FMonitor.reset();
    FOwnedClients.clear();
    FOpenClients.clear();
    // The rows point into the catalogue, which goes before the tree does: the tree lets go of
    // them first, since it still lays itself out while it is hidden on the way down.
    lstSvr->setModel(nullptr);
    delete FFilter;
    delete FModel;
}

void TfrmMain::setOpenConnection(std::function<void(JsonValue*)> open) {
    FHooks.openConnection = std::move(open);
}

void TfrmMain::buildLayout() {
    resize(732, 557);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(132);
    EmbeddedWB1 = new AdvertBanner(FSites, FHooks.opener, pnlTop);
    EmbeddedWB1->setObjectName(QStringLiteral("EmbeddedWB1"));
    EmbeddedWB1->move(16, 15);
    shareBar = new ShareBar(FSites, FHooks.opener, pnlTop);
    btnConnect = new QPushButton(QString::fromUtf8("连接(&C)"), pnlTop);
    btnConnect->setGeometry(16, 89, 75, 25);
    btnEdit = new QPushButton(QString::fromUtf8("修改(&E)"), pnlTop);
    btnEdit->setGeometry(184, 89, 75, 25);
    btnAdd = new QPushButton(QString::fromUtf8("添加(&A)"), pnlTop);
    btnAdd->setGeometry(265, 89, 75, 25);
    btnDelete = new QPushButton(QString::fromUtf8("删除(&D)"), pnlTop);
    btnDelete->setGeometry(346, 89, 75, 25);

    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRight->setFixedWidth(145);
    cbbGrp = new QComboBox(pnlRight);
    cbbGrp->setObjectName(QStringLiteral("cbbGrp"));
    cbbGrp->setEditable(true);
    cbbGrp->setInsertPolicy(QComboBox::NoInsert);
    cbbGrp->setFont(tahoma());
    cbbGrp->setGeometry(16, 28, 105, 22);
    cbbGrp->setEditText(QStringLiteral("cbbGrp"));
    btnNewGroup = new QPushButton(QString::fromUtf8("新建组(&N)"), pnlRight);
    btnNewGroup->setGeometry(14, 76, 105, 25);
    btnRenameGrp = new QPushButton(QString::fromUtf8("重命名组(&R)"), pnlRight);
    btnRenameGrp->setGeometry(14, 107, 105, 25);
    btnDelGrp = new QPushButton(QString::fromUtf8("删除组(&L)"), pnlRight);
    btnDelGrp->setGeometry(14, 138, 105, 25);
    btnSetGroup = new QPushButton(QString::fromUtf8("设置组(&S)"), pnlRight);
    btnSetGroup->setGeometry(14, 169, 105, 25);
    btnSetGroup->hide();
    siteButtons = new SiteButtons(FSites, FHooks.opener, pnlRight);

    lstSvr = new ServerTree(this);
    lstSvr->setObjectName(QStringLiteral("lstSvr"));
    lstSvr->setModel(FFilter);
    lstSvr->setFont(tahoma());
    lstSvrDelegate = lstSvr->rowDelegate();
    edtFind = new ServerFindBox(lstSvr, FFilter, this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setFont(tahoma());

    stat1 = new QStatusBar(this);
    stat1->setFixedHeight(19);
    stat1->setSizeGripEnabled(false);
    stat1Panel = new QLabel(stat1);
    stat1Panel->setFixedWidth(120);
    stat1->addWidget(stat1Panel);

    const auto tight = [](QBoxLayout* box) {
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        return box;
    };
    QBoxLayout* left = tight(new QVBoxLayout);
    left->addWidget(edtFind);
    left->addWidget(lstSvr, 1);
    QBoxLayout* middle = tight(new QHBoxLayout);
    middle->addLayout(left, 1);
    middle->addWidget(pnlRight);
    QBoxLayout* outer = tight(new QVBoxLayout(this));
    outer->addWidget(pnlTop);
    outer->addLayout(middle, 1);
    outer->addWidget(stat1);
}

void TfrmMain::buildCommands() {
    struct Command {
        QAction*& action;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
        void (TfrmMain::*execute)();
        QPushButton* button;
    };
    const Command commands[] = {
        {actConnect, "&Connect", QKeySequence(Qt::Key_F3), false, &TfrmMain::actConnectExecute,
         btnConnect},
        {actEdit, "&Edit", QKeySequence(), false, &TfrmMain::actEditExecute, btnEdit},
        {actAdd, "&Add", QKeySequence(Qt::CTRL | Qt::Key_N), true, &TfrmMain::actAddExecute,
         btnAdd},
        {actDelete, "&Delete", QKeySequence(Qt::CTRL | Qt::Key_D), false,
         &TfrmMain::actDeleteExecute, btnDelete},
        {actNewGroup, "&New Group", QKeySequence(), true, &TfrmMain::actNewGroupExecute,
         btnNewGroup},
        {actRenameGrp, "&Rename Group", QKeySequence(), true, &TfrmMain::actRenameGrpExecute,
         btnRenameGrp},
        {actDelGrp, "De&lete Group", QKeySequence(), true, &TfrmMain::actDelGrpExecute, btnDelGrp},
        {actSetGroup, "Set &Group", QKeySequence(), true, &TfrmMain::actSetGroupExecute,
         btnSetGroup},
    };
    for (const Command& c : commands) {
        QAction* action = new QAction(QString::fromUtf8(c.caption), this);
        c.action = action;
        action->setShortcut(c.shortcut);
        action->setEnabled(c.enabled);
        addAction(action);
        const auto execute = c.execute;
        connect(action, &QAction::triggered, this,
                [this, execute] { guarded([this, execute] { (this->*execute)(); }); });
        // The button keeps its own caption and follows the command's enabled state.
        QPushButton* button = c.button;
        button->setEnabled(c.enabled);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    }

    pmLv = new QMenu(this);
    const auto menuEntry = [this](QAction* command, const char* caption) {
        // The entry shows the command's shortcut beside its own caption; the shortcut itself
        // belongs to the command.
        QString text = QString::fromUtf8(caption);
        if (!command->shortcut().isEmpty())
            text += u'\t' + command->shortcut().toString(QKeySequence::NativeText);
        QAction* entry = pmLv->addAction(text);
        entry->setEnabled(command->isEnabled());
        connect(entry, &QAction::triggered, command, &QAction::trigger);
        connect(command, &QAction::enabledChanged, entry, &QAction::setEnabled);
        return entry;
    };
    miRenameGrp = menuEntry(actRenameGrp, "重命名组(&R)");
    pmLv->addSeparator();
    miOpen = menuEntry(actEdit, "修改(&E)");
    miConnect = menuEntry(actConnect, "连接(&C)");
    pmLv->addSeparator();
    miAdd = menuEntry(actAdd, "添加(&A)");
    miDelete = menuEntry(actDelete, "删除(&D)");
    transfer = new ServerTransfer(*this, FHooks.message);
    transfer->addMenuEntries(pmLv);

    connect(lstSvr, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmLv->popup(lstSvr->viewport()->mapToGlobal(pos)); });
    connect(lstSvr->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded([this] { lstSvrSelectionChanged(); }); });
    connect(lstSvr->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([this, column] { lstSvrColumnHeaderClick(column); }); });
    lstSvr->doubleClickHook = [this] { actEdit->trigger(); };
    lstSvr->startDragHook = [this] {
        std::unique_ptr<TDragItem> drag;
        guarded([&] { drag = lstSvrStartDrag(); });
        return drag;
    };
    lstSvr->dragOverHook = [this](const QModelIndex& target, const TDragItem& drag) {
        return lstSvrDragOver(FFilter->mapToSource(target), drag);
    };
    lstSvr->dragDropHook = [this](const QModelIndex& target, const TDragItem& drag) {
        guarded([&] { lstSvrDragDrop(FFilter->mapToSource(target), drag); });
    };

    // Find: Ctrl+F into the box while the manager has the focus; Enter there connects as F3.
    actFind = new QAction(this);
    actFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actFind);
    connect(actFind, &QAction::triggered, this, [this] {
        edtFind->setFocus(Qt::ShortcutFocusReason);
        edtFind->selectAll();
    });
    connect(edtFind, &ServerFindBox::activated, actConnect, &QAction::trigger);
}

bool TfrmMain::guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        FHooks.message(this, QMessageBox::Critical, QString::fromUtf8(error.what()),
                       QMessageBox::Ok);
    } catch (...) {
        FHooks.message(this, QMessageBox::Critical, QStringLiteral("Unknown error"),
                       QMessageBox::Ok);
    }
    return false;
}

QMessageBox::StandardButton TfrmMain::message(QMessageBox::Icon icon, const char* text,
                                              QMessageBox::StandardButtons buttons) {
    return FHooks.message(this, icon, QString::fromUtf8(text), buttons);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void TfrmMain::FormCreate() {
    // 1. The update check, blocking, before anything else; it shows nothing unless a newer
    //    release is announced.
    guarded([this] {
        if (FHooks.updateCheck) {
            FHooks.updateCheck();
        } else {
            UpdateCheck check(FSites, FHooks.opener, this);
            check.DoUpdate();
        }
    });
    // 2. FList and FOpenClients start empty (members).
    // 3. The probe and the status monitor. Without a probe the catalogue still loads: only
    //    the status column stays empty.
    guarded([this] { createMonitor(); });
    // 4. Load the catalogue and fill the tree and the group list from it.
    FLoad = true;
    std::string warning;
    bool loaded = guarded([&] { warning = FQJson->LoadCatalogue(); });
    // A whole import that only could not be written is shown all the same: the next save
    // writes it whole.
    if (loaded || FQJson->complete()) {
        loaded = guarded([&] {
            if (!warning.empty())
                FHooks.message(this, QMessageBox::Warning, text8(warning), QMessageBox::Ok);
            fillFromCatalogue();
        });
    }
    if (!loaded) {
        // What was read before the fault is not shown, so it is not kept either: the tree
        // and the catalogue start empty together, and the catalogue refuses to be saved over
        // the file it could not read.
        JsonValue& root = FQJson->root();
        while (root.count() > 0)
            root.removeAt(0);
        root.setObject();
        FModel->reload(root);
        fillGroupList(-1, QStringLiteral("cbbGrp"));
    }
    FWatcher = new CatalogueWatcher(QString::fromStdString(FQJson->path()), this);
    connect(FWatcher, &CatalogueWatcher::changed, this,
            [this] { guarded([this] { catalogueChangedElsewhere(); }); });
    // Cleared also after a failed load; the catalogue itself refuses a save that could lose
    // servers.
    FLoad = false;
    // 5. The advert banner starts loading; the page arrives in the background.
    EmbeddedWB1->Navigate();
}

void TfrmMain::createMonitor() {
    StatusMonitor::Probe probe;
    if (FHooks.makeProbe) {
        probe = FHooks.makeProbe();
    } else {
        // FPing: one probe shared by every tick; it is safe for overlapping calls.
        probe = StatusMonitor::probeWith(std::make_shared<const TPing>());
    }
    FMonitor = std::make_unique<StatusMonitor>(
        FList, [this](ServerList::Id id, ServerStatus status) { ApplyStatus(id, status); },
        std::move(probe));
}

void TfrmMain::stopMonitor() {
    if (FMonitor)
        FMonitor->Clear();
}

void TfrmMain::setStopPing(bool stop) {
    FStopPing = stop;
    if (FMonitor)
        FMonitor->setStopPing(stop);
}

void TfrmMain::fillFromCatalogue() {
    FModel->reload(FQJson->root());
    fillGroupList(0, QString());
    lstSvr->expandGroups();
}

void TfrmMain::fillGroupList(int current, const QString& text) {
    const QString before = cbbGrp->currentText();
    cbbGrp->clear();
    for (const auto& group : FQJson->root().children())
        cbbGrp->addItem(text8(group->name()));
    cbbGrp->setCurrentIndex(current < cbbGrp->count() ? current : -1);
    if (!text.isNull() || cbbGrp->currentIndex() < 0)
        cbbGrp->setEditText(text.isNull() ? before : text);
}

void TfrmMain::FormShow() {
    // The status monitor starts with the window's first showing.
    if (FMonitor)
        FMonitor->start(FHooks.monitorFirstDelayMs, FHooks.monitorPeriodMs);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!FShown) {
        FShown = true;
        guarded([this] { FormShow(); });
    }
}

void TfrmMain::FormCloseQuery(bool& canClose) {
    // The status monitor follows FStopPing: offline without probing while it is set.
    setStopPing(true);
    if (!FOpenClients.empty() && message(QMessageBox::Question, kConfirmClose,
                                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        canClose = false;
        setStopPing(false);
        return;
    }
    stopMonitor();
    SaveSortedCatalogue();
    canClose = true;
    FCanClose = true;
    if (FMonitor)
        FMonitor->setCanClose();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    bool canClose = false;
    guarded([&] { FormCloseQuery(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------------------------
// Connection windows

void TfrmMain::AddOpenClnt(TfrmClient* client) {
    FOpenClients.push_back(client);
}

void TfrmMain::RemoveOpenClnt(TfrmClient* client) {
    auto it = std::find(FOpenClients.begin(), FOpenClients.end(), client);
    if (it != FOpenClients.end())
        FOpenClients.erase(it);
}

void TfrmMain::adoptClient(std::unique_ptr<TfrmClient> client) {
    if (client)
        FOwnedClients.push_back(std::move(client));
}

// ---------------------------------------------------------------------------------------------
// Tree and catalogue

JsonValue* TfrmMain::nodeValue(const QModelIndex& node) const {
    return FModel->valueOf(node);
}

ServerList::Id TfrmMain::nodeId(const QModelIndex& node) const {
    return FModel->idOf(node);
}

QModelIndex TfrmMain::nodeOf(ServerList::Id id) const {
    return FModel->indexOf(id);
}

QModelIndex TfrmMain::need(ServerList::Id id) const {
    const QModelIndex node = nodeOf(id);
    if (!node.isValid())
        throw RowGone();
    return node;
}

int TfrmMain::cbbGrpIndexOf(const QString& name) const {
    return cbbGrp->findText(name, Qt::MatchFixedString);
}

QModelIndex TfrmMain::selectedNode() const {
    const QModelIndexList selected = lstSvr->selectionModel()->selectedRows();
    return selected.isEmpty() ? QModelIndex() : FFilter->mapToSource(selected.first());
}

void TfrmMain::changeCatalogue(const std::function<void()>& step) {
    if (FModel->changing()) {
        step(); // part of a command: the command saves
        return;
    }
    try {
        for (int attempt = 1;; ++attempt) {
            try {
                runChange(step);
                return;
            } catch (const CatalogueChangedError&) {
                // Another program wrote the file since this copy read it: nothing was written.
                // The change is made again on the file as it is now.
                if (attempt == 3)
                    throw;
                reloadCatalogue();
            }
        }
    } catch (const RowGone&) {
        message(QMessageBox::Information, kChangedElsewhere);
    }
}

void TfrmMain::runChange(const std::function<void()>& step) {
    const int groupEntry = cbbGrp->currentIndex();
    const QString groupText = cbbGrp->currentText();
    FModel->beginChange();
    try {
        step();
        if (!FLoad)
            SaveCatalogue();
        FModel->endChange();
    } catch (...) {
        FModel->undoChange();
        fillGroupList(groupEntry, groupText);
        throw;
    }
}

QModelIndex TfrmMain::AddTreeNode(const QModelIndex& parent, JsonValue* value) {
    return FModel->addRow(parent, value);
}

void TfrmMain::reloadCatalogue() {
    auto fresh = std::make_unique<Catalogue>(FAppDir);
    fresh->LoadCatalogue();
    const TreeViewState shown = TreeViewState::of(*lstSvr, *FFilter);
    const QString groupText = cbbGrp->currentText();
    FModel->reload(fresh->root(), FModel->remember());
    FQJson = std::move(fresh);
    if (FSortColumn >= 0)
        FModel->sort(FSortColumn, FSortOrder);
    fillGroupList(cbbGrpIndexOf(groupText), groupText);
    // Groups seen before keep their state; new ones open, as at the start.
    shown.restore(*lstSvr, *FFilter, true);
}

void TfrmMain::catalogueChangedElsewhere() {
    // A notice of this copy's own save, or of a file gone (nothing to show then), is no
    // reason to read it. A file that cannot be read yet is most likely still being written;
    // the notice of its last write comes after.
    if (FModel->changing() || !QFileInfo::exists(QString::fromStdString(FQJson->path())) ||
        !FQJson->changedOnDisk())
        return;
    try {
        reloadCatalogue();
    } catch (const JsonError&) {
    }
}

QModelIndex TfrmMain::FindGroupNode(const QString& name) const {
    return FModel->findGroup(name);
}

void TfrmMain::SetActionsEnabled(bool enabled) {
    actConnect->setEnabled(enabled);
    actEdit->setEnabled(enabled);
    actDelete->setEnabled(enabled);
}

void TfrmMain::SaveCatalogue() {
    FQJson->SaveCatalogue(FQJson->root());
}

Catalogue::Order TfrmMain::treeOrder() const {
    return FModel->order();
}

void TfrmMain::SaveSortedCatalogue() {
    // Over a file that could not be read the tree holds nothing of it: the file stays as it is.
    if (!FSorted || !FQJson->complete())
        return;
    try {
        FQJson->SaveSortedCatalogue(treeOrder());
    } catch (const CatalogueChangedError&) {
        // Sorted as the user asked, but over what the other program wrote.
        reloadCatalogue();
        FQJson->SaveSortedCatalogue(treeOrder());
    }
}

void TfrmMain::ApplyStatus(ServerList::Id id, ServerStatus status) {
    if (FCanClose)
        return;
    FModel->setStatus(id, status);
}

// ---------------------------------------------------------------------------------------------
// Tree events

void TfrmMain::lstSvrSelectionChanged() {
    const QModelIndex node = selectedNode();
    if (!node.isValid())
        return;
    const bool server = FModel->isServer(node);
    SetActionsEnabled(server);
    cbbGrp->setCurrentIndex(cbbGrpIndexOf(FModel->groupName(server ? node.parent() : node)));
    if (server)
        stat1Panel->setText(statusText(FModel->status(node)));
    else
        stat1Panel->clear();
}

void TfrmMain::lstSvrColumnHeaderClick(int column) {
    FSorted = true;
    FSortOrder = (column == FSortColumn && FSortOrder == Qt::AscendingOrder) ? Qt::DescendingOrder
                                                                             : Qt::AscendingOrder;
    FSortColumn = column;
    lstSvr->header()->setSortIndicatorShown(true);
    lstSvr->header()->setSortIndicator(column, FSortOrder);
    FModel->sort(column, FSortOrder);
}

std::unique_ptr<TDragItem> TfrmMain::lstSvrStartDrag() {
    const QModelIndex node = selectedNode();
    if (!FModel->isServer(node))
        return nullptr;
    return std::make_unique<TDragItem>(nodeValue(node), nodeId(node), node.row());
}

bool TfrmMain::lstSvrDragOver(const QModelIndex& target, const TDragItem& drag) const {
    const QModelIndex dragged = nodeOf(drag.DragNode());
    if (!target.isValid() || !dragged.isValid())
        return false;
    if (FModel->isGroup(target))
        return target != dragged;
    return target.parent() != dragged.parent();
}

void TfrmMain::lstSvrDragDrop(const QModelIndex& target, const TDragItem& drag) {
    if (!target.isValid())
        return;
    MoveServerNode(target, nodeOf(drag.DragNode()));
}

void TfrmMain::MoveServerNode(const QModelIndex& target, const QModelIndex& dragged) {
    if (!dragged.isValid() || !target.isValid())
        return;
    const ServerList::Id targetId = nodeId(target);
    const ServerList::Id draggedId = nodeId(dragged);
    // The server takes its status along; in the catalogue its record goes to the end of the
    // target group's array, or just before the target server's record.
    changeCatalogue([&] {
        const QModelIndex to = need(targetId);
        const QModelIndex from = need(draggedId);
        const JsonValue* record = nodeValue(from);
        const bool onGroup = FModel->isGroup(to);
        const QModelIndex group = onGroup ? to : to.parent();
        JsonValue* array = nodeValue(group);
        JsonValue* copy = FModel->insertValue(*array, record->copy(),
                                              onGroup ? -1 : nodeValue(to)->indexInParent());
        FModel->addRow(group, copy, onGroup ? -1 : to.row(), FModel->status(from));
        FModel->removeRow(need(draggedId));
    });
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmMain::actConnectExecute() {
    const QModelIndex node = selectedNode();
    if (!FModel->isServer(node))
        return;
    JsonValue* record = nodeValue(node);
    if (trimBlanks(record->forcePath("server")->asString()).empty()) {
        message(QMessageBox::Information, kEmptyServer);
        return;
    }
    if (trimBlanks(record->forcePath("user")->asString()).empty()) {
        message(QMessageBox::Information, kNoUser);
        return;
    }
    if (trimBlanks(record->forcePath("password")->asString()).empty()) {
        message(QMessageBox::Information, kNoPassword);
        return;
    }
    // The connection window opens here, unchanged record in hand.
    if (FHooks.openConnection)
        FHooks.openConnection(record);
}

void TfrmMain::actEditExecute() {
    const QModelIndex node = selectedNode();
    if (!FModel->isServer(node))
        return;
    // The editor works on a copy: the record changes only with the command, so that a failed
    // save can give it back as it was.
    // Rows are held by their ids across dialogs: the catalogue may be read again meanwhile.
    const ServerList::Id id = nodeId(node);
    const std::unique_ptr<JsonValue> edited = nodeValue(node)->copy();
    if (!EditServer(this, *edited, FModel->groupName(node.parent()).toStdString(), FHooks.message))
        return;
    changeCatalogue([&] { FModel->setRecord(need(id), *edited); });
}

void TfrmMain::actAddExecute() {
    QModelIndex target = selectedNode();
    if (target.isValid()) {
        if (FModel->isServer(target))
            target = target.parent();
    } else if (!(target = FindGroupNode(QString::fromUtf8(kDefaultGroup))).isValid()) {
        // The default group is made, and saved, before the editor opens.
        changeCatalogue([&] {
            target = FindGroupNode(QString::fromUtf8(kDefaultGroup));
            if (target.isValid())
                return; // made elsewhere meanwhile
            auto made = std::make_unique<JsonValue>(kDefaultGroup);
            made->setArray();
            JsonValue* added = FModel->insertValue(FQJson->root(), std::move(made));
            if (cbbGrpIndexOf(QString::fromUtf8(kDefaultGroup)) < 0)
                cbbGrp->addItem(QString::fromUtf8(kDefaultGroup));
            target = AddTreeNode({}, added);
        });
    }
    const ServerList::Id group = nodeId(target);

    auto record = std::make_unique<JsonValue>();
    if (!EditServer(this, *record, std::string(), FHooks.message))
        return;
    changeCatalogue([&] {
        const QModelIndex to = need(group);
        AddTreeNode(to, FModel->insertValue(*nodeValue(to), record->copy()));
    });
}

void TfrmMain::actDeleteExecute() {
    const QModelIndex node = selectedNode();
    if (!FModel->isServer(node))
        return;
    const ServerList::Id id = nodeId(node);
    if (message(QMessageBox::Warning, kConfirmDelete, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    changeCatalogue([&] { FModel->removeRow(need(id)); });
}

void TfrmMain::actNewGroupExecute() {
    QString name;
    if (!EditGroupName(this, name))
        return;
    if (name.isEmpty())
        name = QString::fromUtf8(kDefaultGroup);
    if (cbbGrpIndexOf(name) >= 0)
        return;
    changeCatalogue([&] {
        if (cbbGrpIndexOf(name) >= 0)
            return; // made elsewhere meanwhile
        auto made = std::make_unique<JsonValue>(name.toStdString());
        made->setArray();
        JsonValue* array = FModel->insertValue(FQJson->root(), std::move(made));
        cbbGrp->addItem(name);
        cbbGrp->setCurrentIndex(cbbGrp->count() - 1);
        AddTreeNode({}, array);
    });
}

void TfrmMain::actRenameGrpExecute() {
    const QString oldName = cbbGrp->currentText();
    const ServerList::Id group = nodeId(FindGroupNode(oldName));
    QString newName = oldName;
    if (!EditGroupName(this, newName))
        return;
    if (newName.isEmpty())
        newName = QString::fromUtf8(kDefaultGroup);
    if (cbbGrpIndexOf(newName) >= 0 || !group)
        return;
    // RenameGroupArray: the node's own array, so that a second group of the same name keeps
    // its name.
    changeCatalogue([&] {
        const QModelIndex node = need(group);
        if (cbbGrpIndexOf(newName) >= 0)
            return; // taken elsewhere meanwhile
        FModel->renameGroup(node, newName.toStdString());
        const int entry = cbbGrpIndexOf(oldName);
        if (entry >= 0) {
            cbbGrp->setItemText(entry, newName);
            cbbGrp->setCurrentIndex(entry);
        }
    });
}

void TfrmMain::actDelGrpExecute() {
    const QModelIndex node = selectedNode();
    if (!node.isValid())
        return;
    if (FModel->isServer(node) || FModel->rowCount(node) > 0) {
        message(QMessageBox::Information, kGroupNotEmpty);
        return;
    }
    const QString name = FModel->groupName(node);
    const ServerList::Id group = nodeId(node);
    if (message(QMessageBox::Warning, kConfirmDeleteGroup, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // DeleteGroupArray: the node's own array, never another group that shares its name.
    changeCatalogue([&] {
        const QModelIndex node = need(group);
        if (FModel->rowCount(node) > 0)
            throw RowGone(); // servers were added to it elsewhere
        FModel->removeRow(node);
        int entry = cbbGrp->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (entry < 0)
            entry = cbbGrpIndexOf(name);
        if (entry >= 0)
            cbbGrp->removeItem(entry);
    });
}

void TfrmMain::actSetGroupExecute() {
    const QModelIndex node = selectedNode();
    if (!FModel->isServer(node))
        return;
    const QString target = cbbGrp->currentText();
    if (target == FModel->groupName(node.parent()))
        return;
    const QModelIndex targetNode = FindGroupNode(target);
    if (!targetNode.isValid())
        return;
    const ServerList::Id id = nodeId(node);
    const ServerList::Id group = nodeId(targetNode);
    // The copy in the target group and the original's removal are one change: a failed save
    // leaves the server in its own group only.
    changeCatalogue([&] {
        const QModelIndex to = need(group);
        const JsonValue* record = nodeValue(need(id));
        AddTreeNode(to, FModel->insertValue(*nodeValue(to), record->copy()));
        FModel->removeRow(need(id));
    });
}
