#pragma once

#include <QStringList>

class QCoreApplication;

// Qt's own texts (standard buttons, its dialogs, the browser's menus) in the program's
// language, whatever the user's locale: the program asks its questions in Chinese, and their
// Yes and No must be Chinese too.
class QtTranslations {
public:
    // The catalogues of Qt's that are loaded (from Qt's translations folder).
    static const QStringList catalogues;

    // Installs them into app, which owns them from then on. Returns those that could not be
    // loaded (none on a machine set up for the program).
    static QStringList install(QCoreApplication& app);
};
