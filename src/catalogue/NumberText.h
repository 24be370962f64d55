#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Conversions between numbers and their texts, shared by the value tree, the writer and the
// legacy INI reader so that all of them accept and produce the same forms.
class NumberText {
public:
    // Whole number: decimal with an optional sign, or hexadecimal with a "$" or "0x" prefix
    // (digits in either letter case). No blanks, no other characters. False when the text is
    // not such a number or does not fit.
    static bool parseInteger(std::string_view text, std::int64_t& value);
    // A number as JSON writes it (sign, digits, fraction, exponent), or a whole number as
    // parseInteger reads it.
    static bool parseFloat(std::string_view text, double& value);
    // Shortest text that reads back as the same double, e.g. "0.5", "1e+20", "3".
    static std::string fromFloat(double value);
    // The value of a hexadecimal digit in either letter case, -1 for any other character.
    static int hexDigit(char c);
    // ASCII letters compared without regard to case.
    static bool equalsIgnoringCase(std::string_view a, std::string_view b);
};
