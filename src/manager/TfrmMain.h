#pragma once

#include "Catalogue.h"
#include "ConnectionOwner.h"
#include "LinkOpener.h"
#include "MessageBoxes.h"
#include "ServerList.h"
#include "ServerStatus.h"
#include "SiteLinks.h"
#include "StatusMonitor.h"

#include <QModelIndex>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AdvertBanner;
class CatalogueWatcher;
class JsonValue;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class ServerFilterModel;
class ServerFindBox;
class ServerRowDelegate;
class ServerTransfer;
class ServerTree;
class ServerTreeModel;
class ShareBar;
class SiteButtons;
class TDragItem;

// The server manager window: the tree of groups and servers bound to the catalogue (one model,
// shown through the find box's filter), the group list, the eight commands, drag and drop, and
// the register of open connection windows. Every command changes rows and catalogue together
// and saves once; a command whose save fails is taken back whole and its error shown, so that
// what is shown, what is in memory and what is in the file never disagree.
class TfrmMain : public QWidget, public ConnectionOwner {
    Q_OBJECT
public:
    // What the window calls outside itself; every member may stay empty.
    struct Hooks {
        // Shows a message box and answers it; empty means real message boxes.
        MessageFn message;
        // The last step of Connect: opens a connection window for the record. Empty means
        // OpenConnection with a FreeRDP connection.
        std::function<void(JsonValue* record)> openConnection;
        // Makes the status monitor's probe, once, while the window is created; it may fail
        // (no ICMP socket allowed), and the monitor then does not run. Empty means the ICMP
        // probe FPing.
        std::function<StatusMonitor::Probe()> makeProbe;
        int monitorFirstDelayMs = StatusMonitor::DefaultFirstDelayMs;
        int monitorPeriodMs = StatusMonitor::DefaultPeriodMs;
        // The update check that runs first while the window is created. Empty means the check
        // against the web site.
        std::function<void()> updateCheck;
        // How the banner, share icons and site buttons open their links; default: the
        // desktop's browser.
        LinkOpener opener;
    };

    // appDir: the application directory, ending with a path separator. Runs FormCreate, which
    // loads the catalogue; a load error is shown and the window opens all the same.
    TfrmMain(const std::string& appDir, const SiteLinks& sites, QWidget* parent, Hooks hooks);
    TfrmMain(const std::string& appDir, const SiteLinks& sites, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void setOpenConnection(std::function<void(JsonValue*)> open);

    // The register of open connection windows.
    void AddOpenClnt(TfrmClient* client) override;
    void RemoveOpenClnt(TfrmClient* client) override;
    void adoptClient(std::unique_ptr<TfrmClient> client) override;
    const std::vector<TfrmClient*>& openClients() const { return FOpenClients; }

    // The tree and the catalogue. Nodes are indexes of the model (not of the filtered view); an
    // invalid parent means the tree's root (a group node is made). value is in the catalogue
    // already. A step of a command: the command writes the catalogue once, at its end.
    QModelIndex AddTreeNode(const QModelIndex& parent, JsonValue* value);
    QModelIndex FindGroupNode(const QString& name) const;
    void SetActionsEnabled(bool enabled);
    void SaveCatalogue();
    void SaveSortedCatalogue();
    // Reads SvrList.json again, as another program left it, and shows it: rows that are still
    // there keep their status, their selection and whether their group is open. Raises the
    // loader's error, keeping what was shown, when the file cannot be read.
    void reloadCatalogue();
    Catalogue::Order treeOrder() const;
    void MoveServerNode(const QModelIndex& target, const QModelIndex& dragged);

    Catalogue& catalogue() { return *FQJson; }
    ServerTreeModel* model() const { return FModel; }
    ServerFilterModel* filter() const { return FFilter; }
    JsonValue* nodeValue(const QModelIndex& node) const;
    ServerList::Id nodeId(const QModelIndex& node) const;
    QModelIndex nodeOf(ServerList::Id id) const;  // invalid once the row is gone
    QModelIndex selectedNode() const;             // invalid when no row is selected
    int cbbGrpIndexOf(const QString& name) const; // letter case ignored, -1 when absent

    // What the status monitor reads, from any thread.
    const ServerList& serverList() const { return FList; }
    bool stopPing() const { return FStopPing; }
    bool canClose() const { return FCanClose; }
    bool sorted() const { return FSorted; }
    bool loading() const { return FLoad; }
    // The status monitor, or nullptr when no probe could be made.
    StatusMonitor* monitor() const { return FMonitor.get(); }

    // Event handlers.
    void FormCreate();
    void FormShow();
    // FormCloseQuery: canClose answers whether the window may close.
    void FormCloseQuery(bool& canClose);
    void lstSvrSelectionChanged();
    void lstSvrColumnHeaderClick(int column);
    std::unique_ptr<TDragItem> lstSvrStartDrag();
    bool lstSvrDragOver(const QModelIndex& target, const TDragItem& drag) const;
    void lstSvrDragDrop(const QModelIndex& target, const TDragItem& drag);
    void actConnectExecute();
    void actEditExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actNewGroupExecute();
    void actRenameGrpExecute();
    void actDelGrpExecute();
    void actSetGroupExecute();

    // Runs step as one command's change: rows, catalogue and group list together, then one
    // save; when anything fails, all of it is taken back and the error passed on.
    // When the file changed elsewhere, it is read again and step runs once more on it, finding
    // its rows by their ids; a row that is no longer there is told to the user.
    void changeCatalogue(const std::function<void()>& step);

    // The one handler for errors that escape an event handler: the error's text is shown in
    // an error box and the program goes on. Returns false when an error was shown.
    bool guarded(const std::function<void()>& handler);

    // Controls.
    QWidget* pnlTop;
    QWidget* pnlRight;
    ServerFindBox* edtFind;
    ServerTree* lstSvr;
    ServerRowDelegate* lstSvrDelegate;
    QComboBox* cbbGrp;
    QStatusBar* stat1;
    QLabel* stat1Panel;
    QAction* actConnect;
    QAction* actEdit;
    QAction* actAdd;
    QAction* actDelete;
    QAction* actNewGroup;
    QAction* actRenameGrp;
    QAction* actDelGrp;
    QAction* actSetGroup;
    QAction* actFind;
    QPushButton* btnConnect;
    QPushButton* btnEdit;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnNewGroup;
    QPushButton* btnRenameGrp;
    QPushButton* btnDelGrp;
    QPushButton* btnSetGroup;
    QMenu* pmLv;
    QAction* miRenameGrp;
    QAction* miOpen;
    QAction* miConnect;
    QAction* miAdd;
    QAction* miDelete;
    ServerTransfer* transfer; // export and import, at the end of pmLv
    AdvertBanner* EmbeddedWB1;
    ShareBar* shareBar;
    SiteButtons* siteButtons;

public slots:
    // A probe result for the row with that identity; dropped when the row is gone or the
    // window is closing.
    void ApplyStatus(ServerList::Id id, ServerStatus status);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildCommands();
    QMessageBox::StandardButton message(QMessageBox::Icon icon, const char* text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    void runChange(const std::function<void()>& step);
    QModelIndex need(ServerList::Id id) const; // the row, or RowGone
    void catalogueChangedElsewhere();
    void fillFromCatalogue();
    // The group list: the catalogue's group names in its order, entry current selected (none
    // when -1 or past the end) and text in the box; a null text leaves the box to the entry,
    // or as it was without one.
    void fillGroupList(int current, const QString& text);
    void createMonitor();
    void stopMonitor();
    void setStopPing(bool stop);

    std::string FAppDir;
    SiteLinks FSites;
    Hooks FHooks;

    std::unique_ptr<Catalogue> FQJson;
    bool FSorted = false;
    bool FLoad = false;
    std::atomic<bool> FCanClose{false};
    std::atomic<bool> FStopPing{false};
    bool FShown = false;
    ServerList FList;
    ServerTreeModel* FModel;    // the rows; keeps FList
    ServerFilterModel* FFilter; // what the tree shows of them
    CatalogueWatcher* FWatcher = nullptr;
    std::vector<TfrmClient*> FOpenClients;
    // Made in FormCreate; stopped before the list, the tree and the probe go.
    std::unique_ptr<StatusMonitor> FMonitor;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    // Connection windows live until the window goes; declared last so they go first.
    std::vector<std::unique_ptr<TfrmClient>> FOwnedClients;
};
