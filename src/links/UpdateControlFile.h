#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

// The update control file that the web site publishes at "/files/updates/update.inf". It only
// announces the newest release; the program never downloads the release itself.
//
// Format: INI-style text in UTF-8 (a byte-order mark is allowed), lines ended by LF or CR LF.
//
//     ; comment lines start with ';' or '#'
//     [Update]
//     Version=1.92
//     Date=27/05/2027
//     DownloadPage=http://www.velmora.example/download
//     [WhatsNew]
//     Faster start-up.
//     Groups can be renamed.
//
// - [Update] is required and holds three required keys:
//   Version       dotted decimal numbers, compared number by number (1.100 is newer than 1.91;
//                 1.91 and 1.91.0 are the same release)
//   Date          the release date as dd/mm/yyyy
//   DownloadPage  absolute http or https URL of the page where the release can be fetched
// - [WhatsNew] is optional: every line after it, up to the next section, is one line of the
//   text (comment markers have no meaning there); blank lines at its ends are dropped.
// - Section and key names ignore letter case; spaces around names and values are dropped.
//   Other sections and keys are ignored, so that later versions of the file can add some.
// - The file is malformed, and announces nothing, when it is larger than kMaxSize, is not
//   UTF-8, holds a line in [Update] that is neither a comment nor key=value, gives a key of
//   [Update] twice, or lacks a required key or has an invalid value for one.
struct UpdateControlFile {
    static constexpr qsizetype kMaxSize = 64 * 1024;

    QVersionNumber version;
    QDate date;
    QUrl downloadPage;
    QString whatsNew;

    static std::optional<UpdateControlFile> parse(const QByteArray& content);
};
