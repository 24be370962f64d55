/*
 * Converts the raw bytes of a text file to UTF-8. detect() reads a byte-order mark or scans the
 * bytes for the first sign of UTF-16 or invalid UTF-8, and toUtf8() hands the body after the mark
 * to fromUtf16, fromUtf8 or fromAnsi. utf8SequenceLength is the one validator: isValidUtf8, detect
 * and fromUtf8 all step through text by its answers, so they agree on what is valid. Faults in the
 * input become U+FFFD instead of failing, and appendUtf8 turns any unencodable code point into
 * U+FFFD as well. fromAnsi converts with iconv from the locale's character set, or from GB18030
 * when the locale names none that fits.
 */
#include "TextDecoder.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace {

// U+FFFD, the Unicode replacement character, written in place of each byte or unit that cannot be
// decoded.
constexpr char32_t kReplacement = 0xFFFD;

// Reads the char as unsigned so that comparisons with values such as 0x80 also hold where char is
// signed; callers keep index below the size.
unsigned char byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

bool startsWith(std::string_view bytes, std::string_view mark) {
    return bytes.size() >= mark.size() && bytes.substr(0, mark.size()) == mark;
}

// Tests eight bytes at once, read through memcpy so that any alignment works: (word - low) & ~word
// & high is non-zero exactly when some byte is zero, and word & high catches any byte at 0x80 or
// above. Eight 'A' bytes (0x41) have neither, so they give true; one 0x00 among them makes hasZero
// true. The caller must have eight readable bytes.
bool isPlainAscii(const char* eight) {
    std::uint64_t word = 0;
    std::memcpy(&word, eight, sizeof word);
    constexpr std::uint64_t low = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    const bool hasZero = ((word - low) & ~word & high) != 0;
    return (word & high) == 0 && !hasZero;
}

// ASCII-only upper case, the same in every locale, enough to compare codeset names such as utf-8
// with UTF-8.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

// Follows the well-formed UTF-8 table: lead bytes C2–DF start two bytes, E0–EF three and F0–F4
// four, while C0, C1, F5–FF and bare continuation bytes give 0. Only the second byte's range
// depends on the lead, which rules out overlongs (E0, F0), surrogates (ED) and values above
// U+10FFFF (F4); later bytes need only be 80–BF. Example: E2 82 AC gives 3, but E0 82 AC gives 0
// because 82 is below A0. Requires index < size.
std::size_t TextDecoder::utf8SequenceLength(std::string_view bytes, std::size_t index) {
    const std::size_t size = bytes.size();
    const unsigned char lead = byteAt(bytes, index);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // allowed range of the second byte (no overlongs, no surrogates)
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    // A sequence cut off by the end counts as invalid, and this test also keeps the byte reads
    // below in range.
    if (index + length > size) {
        return 0;
    }
    const unsigned char second = byteAt(bytes, index + 1);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        const unsigned char next = byteAt(bytes, index + k);
        if (next < 0x80 || next > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Steps from one sequence to the next; an empty view is valid.
bool TextDecoder::isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Both UTF-16 tests run at every byte, but the UTF-8 test runs only where a sequence starts, and
// whichever sign comes first decides. Example: 'A' 00 'B' 00 gives Utf16LE at i = 0; 'h' 'i' C3 28
// gives Ansi at i = 2, because 28 cannot follow the lead C3.
TextDecoder::Encoding TextDecoder::detect(std::string_view bytes, std::size_t& markLength) {
    markLength = 0;
    // Zero or one byte can show neither a mark nor a pattern.
    if (bytes.size() <= 1) {
        return Encoding::Ansi;
    }
    if (startsWith(bytes, "\xFF\xFE")) {
        markLength = 2;
        return Encoding::Utf16LE;
    }
    if (startsWith(bytes, "\xFE\xFF")) {
        markLength = 2;
        return Encoding::Utf16BE;
    }
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        markLength = 3;
        return Encoding::Utf8;
    }
    // Index where the next UTF-8 sequence begins; bytes before it are continuation bytes that have
    // already been accepted.
    std::size_t nextSequence = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Fast path over runs of plain ASCII: eight bytes without a zero or a high bit, and a
        // non-zero byte after them, can give no sign.
        while (i == nextSequence && i + 9 <= bytes.size() && isPlainAscii(bytes.data() + i) &&
               bytes[i + 8] != 0) {
            // The i + 9 bound keeps bytes[i + 8] readable. The non-zero test on that byte is
            // needed because a zero right after the run would make its last byte a UTF-16 LE sign.
            // Each skip also moves nextSequence, since every skipped byte is a one-byte sequence.
            // With 20 ASCII letters the loop jumps from 0 to 8 to 16 and then checks bytes 16 to
            // 19 one at a time.
            i += 8;
            nextSequence = i;
        }
        if (i + 1 < bytes.size()) {
            const unsigned char current = byteAt(bytes, i);
            const unsigned char following = byteAt(bytes, i + 1);
            if (current != 0 && following == 0) {
                return Encoding::Utf16LE;
            }
            // A zero followed by another zero also counts, so a run of zero bytes reads as
            // big-endian.
            if (current == 0 && following < 0x80) {
                return Encoding::Utf16BE;
            }
        }
        // Continuation bytes of a valid sequence skip this test but still get the UTF-16 tests
        // above.
        if (i == nextSequence) {
            const std::size_t length = utf8SequenceLength(bytes, i);
            if (length == 0) {
                return Encoding::Ansi;
            }
            nextSequence = i + length;
        }
    }
    // A scan that finds no sign, such as plain ASCII, means UTF-8.
    return Encoding::Utf8;
}

// With a UTF-8 mark no scan took place, so fromUtf8 still repairs the body. Ansi falls out of the
// switch to fromAnsi.
std::string TextDecoder::toUtf8(std::string_view bytes) {
    std::size_t markLength = 0;
    const Encoding encoding = detect(bytes, markLength);
    const std::string_view body = bytes.substr(markLength);
    switch (encoding) {
    case Encoding::Utf16LE:
        return fromUtf16(body, false);
    case Encoding::Utf16BE:
        return fromUtf16(body, true);
    case Encoding::Utf8:
        return fromUtf8(body);
    case Encoding::Ansi:
        break;
    }
    return fromAnsi(body);
}

void TextDecoder::decodeInPlace(std::string& bytes) {
    std::size_t markLength = 0;
    const Encoding encoding = detect(bytes, markLength);
    // Without a mark, detect() has already checked every sequence.
    if (encoding == Encoding::Utf8 &&
        (markLength == 0 || isValidUtf8(std::string_view(bytes).substr(markLength)))) {
        // Erasing the mark keeps the same buffer. Every other case builds a new string through
        // toUtf8, which runs detect() a second time.
        bytes.erase(0, markLength);
        return;
    }
    bytes = toUtf8(bytes);
}

// Encodes by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four.
// Example: U+20AC gives 0xE0 | 0x2 = E2, 0x80 | 0x02 = 82 and 0x80 | 0x2C = AC.
void TextDecoder::appendUtf8(std::string& out, char32_t codePoint) {
    // Values above U+10FFFF and surrogates have no UTF-8 form, so every byte appended here is
    // valid UTF-8.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = kReplacement;
    }
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Reads two-byte units in the given order and joins a high surrogate (D800–DBFF) with a low one
// (DC00–DFFF) that follows it. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
// A trailing odd byte adds one U+FFFD.
std::string TextDecoder::fromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t k) -> char32_t {
        const unsigned char first = byteAt(bytes, 2 * k);
        const unsigned char second = byteAt(bytes, 2 * k + 1);
        return bigEndian ? char32_t((first << 8) | second) : char32_t((second << 8) | first);
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t unit = unitAt(k);
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
            const char32_t low = unitAt(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low surrogate that was just used.
                ++k;
                continue;
            }
        }
        appendUtf8(out, unit); // a lone surrogate turns into U+FFFD there
    }
    if (bytes.size() % 2 != 0) {
        appendUtf8(out, kReplacement);
    }
    return out;
}

// Valid input is copied unchanged. Otherwise each byte that starts no valid sequence becomes
// U+FFFD and decoding resumes at the next byte, so 'a' C3 'b' gives 'a' EF BF BD 'b'.
std::string TextDecoder::fromUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 16);
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            appendUtf8(out, kReplacement);
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string TextDecoder::ansiCharset() {
    // nl_langinfo answers for the locale the program set up; in the C locale it names ASCII,
    // which cannot hold any byte that made a text "ANSI", so GB18030 stands in for it too.
    const std::string codeset = upper(nl_langinfo(CODESET));
    // An empty name, or any spelling of UTF-8 or ASCII, offers no legacy code page.
    if (codeset.empty() || codeset == "UTF-8" || codeset == "UTF8" || codeset == "ANSI_X3.4-1968" ||
        codeset == "ASCII" || codeset == "US-ASCII") {
        return "GB18030";
    }
    return codeset;
}

// Converts with iconv into a 4096-byte chunk and appends what each call wrote. E2BIG only means
// the chunk is full, so the loop calls again from the same input position. Any other failure
// replaces one input byte with U+FFFD, steps past it and resets the converter. When neither the
// locale's character set nor GB18030 can be opened, the bytes are treated as UTF-8 and repaired.
std::string TextDecoder::fromAnsi(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    iconv_t converter = iconv_open("UTF-8", ansiCharset().c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        converter = iconv_open("UTF-8", "GB18030");
    }
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return fromUtf8(bytes);
    }
    std::string out;
    std::string chunk(4096, '\0');
    // iconv takes char** for its input even though it only reads from it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPointer = chunk.data();
        std::size_t outLeft = chunk.size();
        const std::size_t result = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
        out.append(chunk.data(), chunk.size() - outLeft);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL (a sequence cut off at the end): one byte becomes U+FFFD.
            appendUtf8(out, kReplacement);
            ++in;
            --inLeft;
            // The call with null buffers returns the converter to its initial state, so a
            // half-read sequence does not carry over to the next byte.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return out;
}
