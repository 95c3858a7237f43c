#pragma once
// The profanity filter for player-entered text.
//
// Every forbidden word becomes one regular expression that also catches the word with its
// letters repeated and with separators, digits or underscores between them: for "bad" it
// matches bad, BAAD, b.a.d and b-4-a-d, but not badge. Patterns are PCRE2 (JIT-compiled
// where the machine allows), caseless, multi-line and Unicode-aware: letters of any script
// are word characters for the word boundaries, and malformed UTF-8 in the searched text is
// never a match and never an error.
//
// The matchers are process-wide, shared by every BadWordsFinder, and used on the main
// thread (searching from other threads is safe while nobody changes the word list).
// Templates name the component "Tavrik.BadWordsFinder".

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

struct pcre2_real_code_8;

namespace Tavrik {

// What a text offers a word pattern: for text that is all ASCII, the letters it holds and which
// letter follows which once everything but letters is left out ("b.a-d" gives b-a and a-d).
// A word of ASCII letters can only match where each of its letter pairs is among them, which
// lets the filter skip most patterns without running them.
struct LetterPairs {
    bool isAscii = true;
    uint32_t letters = 0;               // bit n: letter 'a' + n occurs
    std::array<uint32_t, 26> follow{};  // follow[x] bit y: letter y comes right after letter x

    void Scan(std::string_view text);
};

// One compiled pattern. Move-only; owns its PCRE2 code.
class WordMatcher {
public:
    // Compiles `pattern` with the filter's options. On failure returns nullopt and writes
    // PCRE2's message and the offset of the fault into `error`.
    static std::optional<WordMatcher> Compile(std::string_view pattern, std::string* error);

    WordMatcher(WordMatcher&& other) noexcept
        : code_(other.code_), isJit_(other.isJit_), letters_(std::move(other.letters_)) {
        other.code_ = nullptr;
    }
    WordMatcher& operator=(WordMatcher&& other) noexcept;
    WordMatcher(const WordMatcher&) = delete;
    WordMatcher& operator=(const WordMatcher&) = delete;
    ~WordMatcher();

    // The first match at or after byte `start` of `text`, as [begin, end) byte offsets.
    // A search that PCRE2 gives up on (a resource limit) is logged and counts as no match.
    bool Find(std::string_view text, size_t start, size_t& begin, size_t& end) const;
    // `text` with every match replaced by `replaceWith` (taken literally). Returns false and
    // leaves `out` untouched when there is no match.
    bool ReplaceAll(std::string_view text, std::string_view replaceWith, std::string& out) const;

    bool IsJitCompiled() const { return isJit_; }

    // Declares the forbidden word this pattern was built from. A word of ASCII letters lets
    // MayMatch rule out ASCII texts that lack one of its letter pairs.
    void SetWord(std::string_view word);
    // False only when the pattern certainly finds nothing in the text `pairs` describes.
    bool MayMatch(const LetterPairs& pairs) const;

private:
    explicit WordMatcher(pcre2_real_code_8* code, bool isJit) : code_(code), isJit_(isJit) {}
    pcre2_real_code_8* code_ = nullptr;
    bool isJit_ = false;
    // The word's letters, lower-cased, when they are all ASCII letters; else empty (no filter).
    std::string letters_;
};

// The filter as a component: when created it loads its word list into the shared matchers.
class BadWordsFinder : public engine::Component {
public:
    // Opens a word pattern: a word boundary and the first letter group.
    static constexpr std::string_view patternStart = "\\b(";
    // Joins two letters: the previous letter may repeat, then any run of non-word characters,
    // digits, underscores or the bar, then the next letter group opens.
    static constexpr std::string_view patternBody = "+)([\\W|\\d|_]*)(";
    // Closes a word pattern: the last letter may repeat, then a word boundary.
    static constexpr std::string_view patternEnd = "+)\\b";

    // One matcher per forbidden word, in list order.
    static std::vector<WordMatcher> badWordMatchers;

    // Resource path of the forbidden-word list, a text file with one word per line ("\n" or
    // "\r\n"); empty when no list is set.
    std::string badWords;

    // Loads `badWords` (see InitializeFromText). A list that is set but missing is logged
    // and leaves the matchers as they are.
    void Awake() override;

    // When `text` has at least one non-empty line, initializes the matchers with its lines (a
    // leading byte-order mark is dropped); otherwise leaves them as they are.
    static void InitializeFromText(std::string_view text);

    // Clears the matchers, then adds each word trimmed of surrounding white space.
    static void Initialize(std::span<const std::string> badWords);
    static void Initialize(std::initializer_list<std::string_view> badWords);
    // Adds the matcher for one word; nothing for an empty word. The word's characters go into
    // the pattern unescaped (the list is expected to hold plain words); a word whose pattern
    // does not compile is logged and skipped.
    static void AddBadWord(std::string_view badWord);
    // True when any matcher finds a match in `text`.
    static bool HasBadWord(std::string_view text);
    // `text` with every match of every matcher replaced by `replaceWith`; matchers run one
    // after another in list order, each on the result of the previous.
    static std::string Censore(std::string_view text, std::string_view replaceWith);

    // The pattern text for one word (empty for an empty word).
    static std::string BuildPattern(std::string_view badWord);

    PEL_FIELDS_DERIVED(engine::Component, badWords)
};

}  // namespace Tavrik
