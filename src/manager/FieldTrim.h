#pragma once

#include "TrimBlanks.h" // the catalogue's, for texts read from records

#include <QString>

// The same trimming for text typed into the manager's fields.
inline QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}
