#include "toolkit/WordFilter.h"

// Must come before pcre2.h: it makes the plain pcre2 names stand for the 8-bit library, whose code
// type is the pcre2_real_code_8 that the header forward-declares.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "toolkit/UtilsUtf8.h"

namespace Tavrik {

namespace {

// PCRE2_MULTILINE affects only ^ and $, which a built pattern holds only if the listed word does.
constexpr uint32_t kCompileOptions =
    PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;

std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

// One match-data block per thread, big enough for the whole match (groups are not read).
pcre2_match_data* MatchData() {
    struct Holder {
        pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
        ~Holder() { pcre2_match_data_free(data); }
    };
    // Built on a thread's first search and freed when the thread ends. The next search on that
    // thread overwrites it.
    thread_local Holder holder;
    return holder.data;
}

// The search's budget. A word's letter groups may split a run of one letter among them in many
// ways, and when the run then fails to match the search tries every split: a listed "zzzzzzz"
// against forty z's and a letter takes PCRE2's default budget of ten million steps (a third of a
// second) for each such word. Plain words in real text need a few hundred steps from any
// starting point (the budget counts per starting point); a search that runs out is abandoned.
constexpr uint32_t kMatchLimit = 100'000;

pcre2_match_context* MatchContext() {
    struct Holder {
        pcre2_match_context* context = [] {
            pcre2_match_context* c = pcre2_match_context_create(nullptr);
            pcre2_set_match_limit(c, kMatchLimit);
            return c;
        }();
        ~Holder() { pcre2_match_context_free(context); }
    };
    thread_local Holder holder;
    return holder.context;
}

// Byte offset just past the character at `i` (malformed bytes count one each).
size_t NextCharacter(std::string_view text, size_t i) {
    Utf8::Next(text, i);
    return i;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// LetterPairs

void LetterPairs::Scan(std::string_view text) {
    isAscii = true;
    letters = 0;
    follow.fill(0);
    int previous = -1;  // the last letter seen, as 0..25
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // The rest of the text stays unread, so letters and follow are incomplete here;
            // MayMatch checks isAscii before using them.
            isAscii = false;
            return;
        }
        // Setting bit 0x20 folds upper case onto lower: 'B' (0x42) becomes 'b' (0x62) and gives 1.
        // Non-letters land outside 0..25: '[' becomes '{' and gives 26.
        int letter = (c | 0x20) - 'a';
        if (letter < 0 || letter >= 26) continue;
        letters |= 1u << letter;
        if (previous >= 0) follow[static_cast<size_t>(previous)] |= 1u << letter;
        previous = letter;
    }
}

// ---------------------------------------------------------------------------------------
// WordMatcher

std::optional<WordMatcher> WordMatcher::Compile(std::string_view pattern, std::string* error) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                         kCompileOptions, &code, &offset, nullptr);
    if (!compiled) {
        if (error) *error = ErrorText(code) + " at offset " + std::to_string(offset);
        return std::nullopt;
    }
    // Without JIT (not built in, or no executable memory) the interpreter gives the same results.
    bool isJit = pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE) == 0;
    return WordMatcher(compiled, isJit);
}

WordMatcher& WordMatcher::operator=(WordMatcher&& other) noexcept {
    if (this != &other) {
        // The self-check matters because this would otherwise free the very pattern being
        // assigned. Nulling other's pointer afterwards leaves a single owner.
        pcre2_code_free(code_);
        code_ = other.code_;
        isJit_ = other.isJit_;
        letters_ = std::move(other.letters_);
        other.code_ = nullptr;
    }
    return *this;
}

WordMatcher::~WordMatcher() { pcre2_code_free(code_); }

void WordMatcher::SetWord(std::string_view word) {
    letters_.clear();
    for (char ch : word) {
        char lower = static_cast<char>(ch | 0x20);
        // One character that is not an ASCII letter, such as the 4 in "b4d" or the space in a
        // phrase, drops the filter for the whole word, and MayMatch then lets every text through.
        if (lower < 'a' || lower > 'z') {
            letters_.clear();
            return;
        }
        letters_ += lower;
    }
}

bool WordMatcher::MayMatch(const LetterPairs& pairs) const {
    // Outside ASCII the shortcut would be wrong: caseless Unicode matching also pairs k with the
    // Kelvin sign and s with the long s, which Scan does not count as letters.
    if (letters_.empty() || !pairs.isAscii) return true;
    // In ASCII text only the letter itself, in either case, matches a letter group, and the
    // runs between groups are of non-letters: the text's letters alone must hold the word's
    // letters one after another.
    if (!(pairs.letters & (1u << (letters_[0] - 'a')))) return false;
    // Passing is necessary but not sufficient: "badge" holds b-a and a-d, so the word "bad" gets
    // through here and the pattern's closing \b turns it down.
    for (size_t i = 1; i < letters_.size(); ++i) {
        if (!(pairs.follow[static_cast<size_t>(letters_[i - 1] - 'a')] & (1u << (letters_[i] - 'a'))))
            return false;
    }
    return true;
}

bool WordMatcher::Find(std::string_view text, size_t start, size_t& begin, size_t& end) const {
    if (!code_ || start > text.size()) return false;
    pcre2_match_data* data = MatchData();
    // A zero-length text needs a valid pointer all the same.
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data() ? text.data() : "");
    int rc = pcre2_match(code_, subject, text.size(), start, 0, data, MatchContext());
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) {
        engine::Log::Errorf("[BadWordsFinder] A search was abandoned: {}", ErrorText(rc));
        return false;
    }
    // rc == 0 only says that the groups did not fit the one-pair vector; the match stands.
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    begin = ovector[0];
    end = ovector[1];
    return true;
}

bool WordMatcher::ReplaceAll(std::string_view text, std::string_view replaceWith, std::string& out) const {
    size_t begin = 0, end = 0;
    if (!Find(text, 0, begin, end)) return false;
    // text must not point into out, since it is read again after this.
    out.clear();
    size_t copied = 0;  // text before this offset is already in `out`
    // With "***" for the word "bad", "a bad b.a.d!" matches at [2, 5) and [6, 11): the two passes
    // append "a ***" and " ***", and the append after the loop adds "!".
    for (;;) {
        out.append(text, copied, begin - copied);
        out.append(replaceWith);
        copied = end;
        size_t next = end;
        // Searching again from the same offset would find the same empty match forever.
        if (begin == end) {
            // An empty match: keep the character after it and look on from the one after.
            if (end >= text.size()) break;
            next = NextCharacter(text, end);
            out.append(text, end, next - end);
            copied = next;
        }
        if (!Find(text, next, begin, end)) break;
    }
    out.append(text, copied, std::string_view::npos);
    return true;
}

// ---------------------------------------------------------------------------------------
// BadWordsFinder

std::vector<WordMatcher> BadWordsFinder::badWordMatchers;

PEL_REGISTER_TYPE(BadWordsFinder, "Tavrik.BadWordsFinder");

void BadWordsFinder::Awake() {
    if (badWords.empty()) return;
    std::optional<std::string> text = engine::Resources::LoadText(badWords);
    if (!text) {
        engine::Log::Errorf(
            "[BadWordsFinder] The word list \"{}\" was not found; the filter keeps its words.", badWords);
        return;
    }
    InitializeFromText(*text);
}

void BadWordsFinder::InitializeFromText(std::string_view text) {
    // Trim does not count the mark as white space, so it would otherwise stay in the first word.
    if (Utf8::StartsWithBom(text)) text.remove_prefix(3);
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        if (line.ends_with('\r') && lineEnd != std::string_view::npos) line.remove_suffix(1);
        // "bad\r\n\r\nugly" gives "bad" and "ugly". A line of spaces is kept here: it still makes
        // Initialize clear the matchers, and AddBadWord drops it once trimmed.
        if (!line.empty()) lines.emplace_back(line);
        if (lineEnd == std::string_view::npos) break;
        text.remove_prefix(lineEnd + 1);
    }
    if (!lines.empty()) Initialize(lines);
}

void BadWordsFinder::Initialize(std::span<const std::string> badWords) {
    badWordMatchers.clear();
    for (const std::string& word : badWords)
        AddBadWord(Utf8::Trim(word));
}

void BadWordsFinder::Initialize(std::initializer_list<std::string_view> badWords) {
    badWordMatchers.clear();
    for (std::string_view word : badWords)
        AddBadWord(Utf8::Trim(word));
}

// "bad" becomes \b(b+)([\W|\d|_]*)(a+)([\W|\d|_]*)(d+)\b.
std::string BadWordsFinder::BuildPattern(std::string_view badWord) {
    std::string pattern;
    if (badWord.empty()) return pattern;
    // An upper bound counted per byte: "bad" reserves 3 + 4 + 3 * 16 = 55 bytes and uses 40.
    pattern.reserve(patternStart.size() + patternEnd.size() + badWord.size() * (patternBody.size() + 1));
    pattern += patternStart;
    for (size_t i = 0; i < badWord.size();) {
        if (i > 0) pattern += patternBody;
        // Stepping by character keeps a multi-byte letter in one group; a joint placed between its
        // bytes would make the pattern invalid UTF-8.
        size_t next = NextCharacter(badWord, i);
        pattern.append(badWord, i, next - i);
        i = next;
    }
    pattern += patternEnd;
    return pattern;
}

void BadWordsFinder::AddBadWord(std::string_view badWord) {
    if (badWord.empty()) return;
    std::string error;
    std::optional<WordMatcher> matcher = WordMatcher::Compile(BuildPattern(badWord), &error);
    if (!matcher) {
        engine::Log::Errorf("[BadWordsFinder] The word \"{}\" is skipped: its pattern does not compile ({}).",
                            badWord, error);
        return;
    }
    matcher->SetWord(badWord);
    badWordMatchers.push_back(std::move(*matcher));
}

bool BadWordsFinder::HasBadWord(std::string_view text) {
    LetterPairs pairs;
    pairs.Scan(text);
    size_t begin = 0, end = 0;
    // One scan serves all matchers because the text does not change here.
    for (const WordMatcher& matcher : badWordMatchers) {
        if (matcher.MayMatch(pairs) && matcher.Find(text, 0, begin, end)) return true;
    }
    return false;
}

std::string BadWordsFinder::Censore(std::string_view text, std::string_view replaceWith) {
    std::string current(text);
    std::string scratch;
    LetterPairs pairs;
    pairs.Scan(current);
    for (const WordMatcher& matcher : badWordMatchers) {
        if (!matcher.MayMatch(pairs) || !matcher.ReplaceAll(current, replaceWith, scratch)) continue;
        current.swap(scratch);
        // The replacement may bring in letter pairs or non-ASCII bytes that later words can match,
        // so the old summary no longer holds.
        pairs.Scan(current);
    }
    return current;
}

}  // namespace Tavrik
