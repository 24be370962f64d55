#pragma once

#include <string>
#include <string_view>

// Server texts are stored as typed; whoever uses one removes the blanks and control characters
// (everything up to the space character) at both ends first. Bytes of multi-byte UTF-8
// characters are all above the space, so the UTF-8 text is never cut inside a character.
inline std::string trimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}
