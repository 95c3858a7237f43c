#pragma once
// UTF-8 reading shared by the toolkit's text operations. Text is UTF-8 throughout; a byte
// that does not start a well-formed sequence reads as one U+FFFD character of one byte, so
// walking never stalls and never reads past the end.

#include <cstddef>
#include <string>
#include <string_view>

namespace Tavrik::Utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character starting at byte `i` of `s` (i < s.size()) and moves `i` past it.
// Overlong forms, surrogates and values above U+10FFFF are malformed.
inline char32_t Next(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + length > s.size()) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

// Number of characters in `s`.
inline size_t Length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n)
        Next(s, i);
    return n;
}

// Byte offset of character number `index` (s.size() when the text has fewer characters).
inline size_t OffsetOf(std::string_view s, size_t index) {
    size_t i = 0;
    for (size_t n = 0; n < index && i < s.size(); ++n)
        Next(s, i);
    return i;
}

// Character index of byte offset `offset` (which must start a character or be the end).
inline size_t IndexOf(std::string_view s, size_t offset) {
    size_t n = 0;
    for (size_t i = 0; i < offset && i < s.size(); ++n)
        Next(s, i);
    return n;
}

inline void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Unicode White_Space characters.
inline bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// `s` without leading and trailing white space.
inline std::string_view Trim(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t next = begin;
        if (!IsWhiteSpace(Next(s, next))) break;
        begin = next;
    }
    size_t end = begin;  // end of the last character that is not white space
    for (size_t i = begin; i < s.size();) {
        if (!IsWhiteSpace(Next(s, i))) end = i;
    }
    return s.substr(begin, end - begin);
}

// A UTF-8 byte-order mark at the start of `s`.
inline bool StartsWithBom(std::string_view s) { return s.starts_with("\xEF\xBB\xBF"); }

}  // namespace Tavrik::Utf8
