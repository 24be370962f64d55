#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Turns the bytes of a text file into UTF-8, the form every text has in memory.
// "ANSI" is the character set of the Windows systems these files come from: the locale's
// character set when that is a real legacy code page, else GB18030.
class TextDecoder {
public:
    enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };

    // The catalogue's detection rules: at most one byte is ANSI; a mark (FF FE, FE FF,
    // EF BB BF) decides and its length goes to markLength; otherwise the bytes are scanned in
    // order and the first sign decides: a sequence that is not valid UTF-8 means ANSI, a
    // non-zero byte followed by a zero byte UTF-16 LE, a zero byte followed by a byte below 80
    // hex UTF-16 BE. A scan without any sign means UTF-8.
    static Encoding detect(std::string_view bytes, std::size_t& markLength);
    // detect() and the conversion in one step; the mark is dropped.
    static std::string toUtf8(std::string_view bytes);
    // The same, replacing bytes by the text; UTF-8 that needs no repair is not copied.
    static void decodeInPlace(std::string& bytes);

    // Conversions of bytes without a mark. Faults (a lone surrogate, an odd last byte, a
    // sequence the character set does not know) become U+FFFD.
    static std::string fromUtf16(std::string_view bytes, bool bigEndian);
    static std::string fromAnsi(std::string_view bytes);
    // Valid UTF-8 kept as it is; each invalid byte becomes U+FFFD.
    static std::string fromUtf8(std::string_view bytes);

    static bool isValidUtf8(std::string_view bytes);
    // Length of the valid UTF-8 sequence starting at bytes[index], 0 when it is not valid.
    static std::size_t utf8SequenceLength(std::string_view bytes, std::size_t index);
    static void appendUtf8(std::string& out, char32_t codePoint);

    // The iconv name of the ANSI character set.
    static std::string ansiCharset();
};
