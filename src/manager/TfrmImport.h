#pragma once

#include "FileDialogs.h"
#include "ImportSource.h"
#include "MessageBoxes.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The import dialog: which other manager's file to read, and the group to put its servers in,
// an existing one or a new one.
class TfrmImport : public QDialog {
    Q_OBJECT
public:
    // The sources offered, in the list's order.
    struct Source {
        const char* text;
        ImportSource::Format format;
        bool folder;        // Browse picks a folder
        const char* filter; // else the file dialog's filter
    };
    static const Source kSources[5];

    struct Choice {
        ImportSource::Format format;
        QStringList paths;
        // The target group: an existing group's own name when the typed one differs only in
        // letter case (as the group list finds names), "*" when nothing was typed.
        QString group;
        bool keepSourceGroups;
    };

    // groups: the catalogue's group names; group: the one proposed as the target.
    TfrmImport(QWidget* owner, const QStringList& groups, const QString& group, FileDialogs dialogs,
               MessageFn message);

    Choice choice() const;
    QStringList paths() const { return paths_; }
    void setPaths(const QStringList& paths);

    QComboBox* cbbSource;
    QLineEdit* edtPath;
    QPushButton* btnBrowse;
    QComboBox* cbbGroup;
    QCheckBox* chkKeepGroups;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // The dialog closes with OK only when a file or folder is chosen.
    void done(int result) override;

    // Where Remmina keeps its profiles: $XDG_DATA_HOME/remmina.
    static QString remminaFolder();

private:
    void cbbSourceChange();
    void btnBrowseClick();

    FileDialogs dialogs_;
    MessageFn message_;
    QStringList paths_;
};

// Runs the import dialog; nothing when the user cancels.
std::optional<TfrmImport::Choice> ChooseImport(QWidget* owner, const QStringList& groups,
                                               const QString& group, const FileDialogs& dialogs,
                                               const MessageFn& message);
