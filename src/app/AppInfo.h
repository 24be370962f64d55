#pragma once

#include <QString>

// Where the program lives and what it is called. Both come from the running executable's
// path; current() works it out once, on first use, and main asks for it before any window exists.
class AppInfo {
public:
    // The folder that holds the running executable: absolute, ending with '/'.
    QString directory;
    // The executable's name without folder, cut at its first '.', first character kept and the
    // rest lower-cased: the caption of the program's plain message boxes.
    QString title;

    static const AppInfo& current();

    // Both parts for a given absolute executable path.
    static AppInfo fromExecutable(const QString& executablePath);
    static QString directoryOf(const QString& executablePath);
    static QString titleOf(const QString& executablePath);
};
