#pragma once

#include "ReadResult.h"

#include <QString>
#include <QStringList>

// The files an import reads and the reader each of them goes through. A file that cannot be
// read does not stop the others: it is listed, with the reason, for the import's summary.
class ImportSource {
public:
    enum class Format { Rdp, Remmina, Mremoteng, Rdcman, Csv };

    struct Result {
        ReadResult read;    // every file's servers and skips, in the order of the files
        QStringList unread; // "file name: reason", one for each file that could not be read
    };

    // paths: files, or for Remmina also folders, whose *.remmina profiles are read in the order
    // of their names. An .rdp file must be named so.
    static Result read(Format format, const QStringList& paths);

    static const char* const kNotRdp;
};
