#pragma once

#include "CatalogueImport.h"
#include "FileDialogs.h"
#include "ImportSource.h"
#include "MessageBoxes.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QModelIndex;
class TfrmMain;

// The commands that carry servers between the catalogue and other programs' files: a server
// exported as an .rdp file; .rdp files imported through the command or dropped on the tree;
// another manager's list imported. An import is one change of the manager window, saved once
// and taken back whole when the save fails; a box then tells what came in, what was skipped
// and why, and which files could not be read.
class ServerTransfer : public QObject {
    Q_OBJECT
public:
    // message: how the window shows its message boxes.
    ServerTransfer(TfrmMain& window, MessageFn message);

    // The three commands, after a separator, at the end of the menu.
    void addMenuEntries(QMenu* menu);

    // Export follows the selection as Edit does: enabled on a server row only.
    QAction* actExportRdp;
    QAction* actImportRdp;
    QAction* actImportOther;
    // The desktop's own dialogs, unless a test answers them.
    FileDialogs dialogs;

    void actExportRdpExecute();
    void actImportRdpExecute();
    void actImportOtherExecute();
    // Files dropped on the row target (of the model): imported as .rdp files into its group,
    // once the drop is over.
    void lstSvrFileDrop(const QModelIndex& target, const QStringList& paths);

    // Reads the files, puts their servers into the catalogue as one change, and shows the
    // summary.
    void importFiles(ImportSource::Format format, const QStringList& paths,
                     const ImportOptions& options);

    static const char* const kExportRdp;
    static const char* const kImportRdp;
    static const char* const kImportOther;

private:
    // The selected row's group, or the default group when no row is selected, as Add does.
    QString selectedGroup() const;
    QString startFolder() const;
    CatalogueImport::Plan applyImport(const ReadResult& read, const ImportOptions& options);
    void showSummary(const ImportSummary& summary, const QStringList& unread);

    TfrmMain& window_;
    MessageFn message_;
    QString folder_; // where the user last took or put a file
};
