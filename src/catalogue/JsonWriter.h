#pragma once

#include "JsonValue.h"

#include <string>

// Formats a value tree as the bytes of SvrList.json: UTF-8 with its byte-order mark, CR LF
// line breaks, two spaces of indentation per level, "name":value without blanks, [] for an
// empty array, an empty object as "{", two line breaks, its indentation and "}", empty values
// as null, non-ASCII text as raw UTF-8, and no line break after the last character.
// Users' own tools and older copies of the program read these files, so the layout is fixed.
class JsonWriter {
public:
    static std::string format(const JsonValue& root);
    // The text of one value without the byte-order mark, indented as if at depth.
    static void append(std::string& out, const JsonValue& value, int depth);
    // A JSON string literal with the escapes JSON requires.
    static void appendQuoted(std::string& out, const std::string& text);
};
