#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every file dialog of the manager goes through one of these, so that a test can answer them
// without a human. Each answers nothing (an empty text or list) when the user cancels.
struct FileDialogs {
    // A file to write; path suggests the folder and the name.
    std::function<QString(QWidget* parent, const QString& caption, const QString& path,
                          const QString& filter)>
        saveFile;
    // Existing files to read, one or several.
    std::function<QStringList(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter)>
        openFiles;
    // An existing folder.
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder)> folder;

    // The desktop's own dialogs.
    static FileDialogs real();
};
