/*
 * Parses numbers, rewrites paths and URLs, and hashes and inspects UTF-8 text. The number parsers
 * trim blanks, hand the rest to ParseInteger or std::from_chars and return the caller's default
 * unless the whole text is a number. Functions that take or return character positions translate
 * through Utf8, since byte offsets and character indices part once the text leaves ASCII. Case is
 * folded for ASCII letters alone, so the locale has no say. The two compiled patterns are the only
 * lasting state.
 */
#include "toolkit/UtilsMonoEx.h"

#include <openssl/evp.h>

#include <charconv>
#include <cmath>

#include "toolkit/UtilsUtf8.h"
#include "toolkit/WordFilter.h"

namespace Tavrik::MonoEx {

namespace {

// Blanks around numbers: tab, line feed, vertical tab, form feed, carriage return, space.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Only A to Z change, so the bytes of a multi-byte UTF-8 character pass through untouched.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAsciiLetterOrDigit(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

// Unicode classes, compiled once. The patterns are fixed and known to compile.
const WordMatcher& DecimalDigitPattern() {
    static const WordMatcher matcher = *WordMatcher::Compile("\\p{Nd}", nullptr);
    return matcher;
}

const WordMatcher& LettersDigitsSpacesPattern() {
    // The anchors make the match cover the whole text, and + refuses an empty one; \z, unlike $,
    // admits no trailing line feed.
    static const WordMatcher matcher = *WordMatcher::Compile("\\A[\\p{L}\\p{Nd} ]+\\z", nullptr);
    return matcher;
}

// An optional sign then decimal digits, all of `s`; false when malformed or out of range.
template <class Int>
bool ParseInteger(std::string_view s, Int& out) {
    // std::from_chars takes a minus but no plus, so the plus is removed here and a minus after it
    // refused: otherwise "+-5" would read as -5.
    bool hasPlus = s.starts_with('+');
    if (hasPlus) s.remove_prefix(1);
    if (s.empty() || !(IsAsciiDigit(s[0]) || (s[0] == '-' && !hasPlus && std::is_signed_v<Int>)))
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Reaching the end matters as much as the error code: "12a" parses as 12 but stops early.
    return ec == std::errc() && end == s.data() + s.size();
}

// True when a number that std::from_chars found out of range is below 1 in magnitude (so it
// underflowed rather than overflowed): the decimal exponent of its first significant digit
// is negative.
bool IsBelowOne(std::string_view number) {
    size_t i = number.starts_with('-') ? 1 : 0;
    bool isSignificant = false;
    int64_t integerDigits = 0;  // digits from the first significant one to the point
    for (; i < number.size() && IsAsciiDigit(number[i]); ++i) {
        if (number[i] != '0') isSignificant = true;
        if (isSignificant) ++integerDigits;
    }
    // "123.4e-1" has three integer digits, so 2 - 1 = 1 and it is not below one. "0.0001e2" has
    // three zeros after the point, so -4 + 2 = -2 and it is.
    int64_t magnitude = integerDigits - 1;
    if (!isSignificant) {
        int64_t zeros = 0;  // zeros after the point before the first significant digit
        if (i < number.size() && number[i] == '.') {
            for (++i; i < number.size() && number[i] == '0'; ++i)
                ++zeros;
        }
        magnitude = -(zeros + 1);
    }
    while (i < number.size() && (IsAsciiDigit(number[i]) || number[i] == '.'))
        ++i;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        std::string_view exponent = number.substr(i + 1);
        if (exponent.starts_with('+')) exponent.remove_prefix(1);
        int64_t e = 0;
        auto [end, ec] = std::from_chars(exponent.data(), exponent.data() + exponent.size(), e);
        // An exponent too long for int64 outweighs the digits before it, so its sign alone
        // decides.
        if (ec == std::errc::result_out_of_range) return exponent.starts_with('-');
        magnitude += e;
    }
    return magnitude < 0;
}

struct UriRoot {
    std::string_view root;  // scheme and authority, or drive letter; empty for a plain path
    std::string_view path;
    bool isDrive = false;
};

UriRoot SplitRoot(std::string_view s) {
    // Scheme: a letter, then letters, digits, "+", "-" or ".", then "://".
    size_t colon = s.find("://");
    if (colon != std::string_view::npos && colon > 0 && IsAsciiLetter(s[0])) {
        bool isScheme = true;
        for (size_t i = 1; i < colon; ++i) {
            char c = s[i];
            if (!(IsAsciiLetterOrDigit(c) || c == '+' || c == '-' || c == '.')) isScheme = false;
        }
        if (isScheme) {
            size_t pathStart = s.find('/', colon + 3);
            if (pathStart == std::string_view::npos) pathStart = s.size();
            UriRoot r{s.substr(0, pathStart), s.substr(pathStart)};
            // A file URI of a drive path ("file:///C:/...") keeps the drive in its root.
            std::string_view rest = r.path;
            if (rest.size() >= 3 && rest[0] == '/' && IsAsciiLetter(rest[1]) && rest[2] == ':') {
                r.root = s.substr(0, pathStart + 3);
                r.path = s.substr(pathStart + 3);
                r.isDrive = true;
            }
            return r;
        }
    }
    if (s.size() >= 2 && IsAsciiLetter(s[0]) && s[1] == ':') {
        return {s.substr(0, 2), s.substr(2), true};
    }
    return {{}, s, false};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// detail

namespace detail {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool ParseInt64(std::string_view s, int64_t& out) { return ParseInteger(s, out); }

std::string FormatPrice(bool isNegative, uint64_t magnitude) {
    std::string digits = std::to_string(magnitude);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    std::string out;
    if (isNegative) out += '-';
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes wherever the number of digits left is a multiple of three: in 1234567
        // before the 2nd and the 5th, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Strings

bool HasContent(std::string_view self, int minLength) {
    if (self.empty()) return false;
    if (minLength <= 1) return true;
    int n = 0;
    for (size_t i = 0; i < self.size();) {
        Utf8::Next(self, i);
        if (++n >= minLength) return true;
    }
    return false;
}

std::vector<uint8_t> GetBytes(std::string_view self) { return {self.begin(), self.end()}; }

std::string GetWithoutBOM(std::string_view self) {
    if (Utf8::StartsWithBom(self)) self.remove_prefix(3);
    return std::string(self);
}

std::string ComputeMD5(std::string_view self, std::string_view salt) {
    std::string ascii;
    ascii.reserve(self.size() + salt.size());
    for (std::string_view part : {self, salt}) {
        for (size_t i = 0; i < part.size();) {
            char32_t c = Utf8::Next(part, i);
            if (c < 0x80) {
                ascii += static_cast<char>(c);
            } else {
                ascii += c > 0xFFFF ? "??" : "?";
            }
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(ascii.data(), ascii.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

std::string EscapeURL(std::string_view self) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(self.size());
    for (char ch : self) {
        // Unsigned, because a negative char would give a negative index into kHex. Bytes are
        // escaped one by one: "é" becomes "%C3%A9".
        auto c = static_cast<unsigned char>(ch);
        if (IsAsciiLetterOrDigit(ch) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else if (c == ' ') {
            out += "%20";
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string PreparePath(std::string_view self, bool checkEndSeparator) {
    std::string out(self);
    std::replace(out.begin(), out.end(), '\\', '/');
    if (checkEndSeparator && !out.ends_with('/')) out += '/';
    return out;
}

std::string MakeRelative(std::string_view self, std::string_view referencePath) {
    // The reference counts as a folder whether or not it ends in a slash.
    const std::string from = PreparePath(referencePath, true);
    std::string to = PreparePath(self);  // not const: returned by move
    // The parts are views into from and to, so neither string may change while they are in use.
    UriRoot a = SplitRoot(from);
    UriRoot b = SplitRoot(to);
    // No relative path links two different roots, so the target comes back whole, with forward
    // slashes.
    if (a.isDrive != b.isDrive || !detail::EqualsIgnoreCase(a.root, b.root)) return to;
    // Folder names match regardless of case on drive paths only; in other paths they must match
    // exactly.
    const bool ignoreCase = a.isDrive;
    std::string_view path1 = a.path, path2 = b.path;

    // The longest common run of whole folders, then one "../" per folder of the reference
    // path left after it.
    size_t i = 0;
    // -1 means no shared separator, so that lastSeparator + 1 below starts at the first character.
    ptrdiff_t lastSeparator = -1;
    for (; i < path1.size() && i < path2.size(); ++i) {
        char c1 = path1[i], c2 = path2[i];
        if (c1 != c2 && (!ignoreCase || LowerAscii(c1) != LowerAscii(c2))) break;
        if (c1 == '/') lastSeparator = static_cast<ptrdiff_t>(i);
    }
    std::string relative;
    if (i == 0) {
        relative = path2;
    } else if (i == path1.size() && i == path2.size()) {
        relative.clear();
    } else {
        // From "C:/a/b" to "C:/a/c/d.txt" the shared part is "/a/"; "b/" is left over and gives
        // one "../", then "c/d.txt" is appended.
        for (; i < path1.size(); ++i) {
            if (path1[i] == '/') relative += "../";
        }
        if (relative.empty() && static_cast<ptrdiff_t>(path2.size()) - 1 == lastSeparator) {
            relative = "./";
        } else {
            relative += path2.substr(static_cast<size_t>(lastSeparator + 1));
        }
    }
    std::string out;
    out.reserve(relative.size());
    for (size_t k = 0; k < relative.size();) {
        // Only escaped spaces are decoded; other percent escapes stay as they are.
        if (relative.compare(k, 3, "%20") == 0) {
            out += ' ';
            k += 3;
        } else {
            out += relative[k++];
        }
    }
    return out;
}

std::string ExcludeFileExtention(std::string_view self) {
    size_t dot = self.rfind('.');
    // A dot in first place belongs to the name: ".cfg" stays whole, while "a.tar.gz" loses only
    // ".gz".
    if (dot == std::string_view::npos || dot == 0) return std::string(self);
    return std::string(self.substr(0, dot));
}

// No trimming here: "TRUE" is true, but " true" and "1" are false.
bool ToBoolean(std::string_view self) { return detail::EqualsIgnoreCase(self, "true"); }

int32_t ToInt(std::string_view self, int32_t defaultValue) {
    int32_t value = 0;
    return ParseInteger(detail::TrimBlanks(self), value) ? value : defaultValue;
}

uint32_t ToUint(std::string_view self, uint32_t defaultValue) {
    std::string_view text = detail::TrimBlanks(self);
    // "-0" is still zero.
    if (text.starts_with('-')) {
        text.remove_prefix(1);
        // A lone minus and "-5" give the default. ParseInteger refuses a minus for unsigned types,
        // so zero with a sign has to be settled here.
        if (text.empty() || text.find_first_not_of('0') != std::string_view::npos) return defaultValue;
        return 0;
    }
    uint32_t value = 0;
    return ParseInteger(text, value) ? value : defaultValue;
}

float ToFloat(std::string_view self, float defaultValue) {
    std::string_view text = detail::TrimBlanks(self);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return defaultValue;
    }
    if (text.empty()) return defaultValue;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    float value = 0;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last) return defaultValue;
    // from_chars leaves value unchanged in both cases, so the text decides: "1e-60" gives 0 and
    // "1e60" the default.
    if (ec == std::errc::result_out_of_range) {
        // Too small for a float reads as zero (with its sign); too large is not a float.
        if (!IsBelowOne(text)) return defaultValue;
        return text.starts_with('-') ? -0.0f : 0.0f;
    }
    return ec == std::errc() ? value : defaultValue;
}

int FindDigit(std::string_view self, int startIndex) {
    if (self.empty()) return -1;
    // A character index goes in and comes out, but the search runs on bytes, hence a conversion on
    // each side. A negative start counts as 0.
    size_t start = Utf8::OffsetOf(self, static_cast<size_t>(std::max(startIndex, 0)));
    size_t begin = 0, end = 0;
    if (!DecimalDigitPattern().Find(self, start, begin, end)) return -1;
    return static_cast<int>(Utf8::IndexOf(self, begin));
}

bool IsRtl(std::string_view self) {
    if (self.empty()) return false;
    size_t i = 0;
    // Decides by the first character alone: a code point above 1000 counts, such as Hebrew alef at
    // 1488, while basic Latin letters stay below.
    return Utf8::Next(self, i) > 1000;
}

bool HasRtl(std::string_view self) {
    for (size_t i = 0; i < self.size();) {
        if (Utf8::Next(self, i) >= 1000) return true;
    }
    return false;
}

bool IsLetterOrDigit(std::string_view self) {
    if (self.empty()) return false;
    size_t begin = 0, end = 0;
    return LettersDigitsSpacesPattern().Find(self, 0, begin, end);
}

int GetBreakCount(NullableText self) {
    if (!self) return 0;
    // Counts lines rather than breaks: "a\nb" gives 2 and empty text 1, whereas null has already
    // returned 0.
    return static_cast<int>(std::count(self->begin(), self->end(), '\n')) + 1;
}

std::string SubString(std::string_view self, int startIndex, int count) {
    size_t begin = Utf8::OffsetOf(self, static_cast<size_t>(std::max(startIndex, 0)));
    if (begin >= self.size() || count <= 0) return {};
    size_t end = begin;
    // Steps over whole characters so that none is cut, and stops at the end of the text if count
    // runs past it. "héllo" from 1 for 2 gives "él", three bytes.
    for (int n = 0; n < count && end < self.size(); ++n)
        Utf8::Next(self, end);
    return std::string(self.substr(begin, end - begin));
}

std::optional<std::string> CleanFromCode(NullableText self) {
    if (!self) return std::nullopt;
    std::string out(*self);
    std::replace(out.begin(), out.end(), '"', '\'');
    return out;
}

// ---------------------------------------------------------------------------------------
// Numbers

int ToInt(double self) {
    if (std::isnan(self)) return 0;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    double r = std::nearbyint(self);
    // Limits are tested before the cast, which is undefined for values an int can't hold.
    if (r >= 2147483647.0) return std::numeric_limits<int>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

}  // namespace Tavrik::MonoEx
