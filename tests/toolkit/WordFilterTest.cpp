/*
 * Checks the word filter through the static functions of BadWordsFinder and, for single patterns,
 * through WordMatcher directly. Each word becomes one compiled matcher in the static list
 * badWordMatchers, which HasBadWord searches and Censore applies in order. Because that list
 * outlives a test, the fixture empties it on both sides of each one. The cases go from the pattern
 * text through matching, censoring and list loading to the component that reads its list from an
 * asset.
 */
#include "toolkit/WordFilter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/math/Random.h"

namespace Tavrik {
namespace {

class WordFilterTest : public ::testing::Test {
protected:
    void SetUp() override { BadWordsFinder::badWordMatchers.clear(); }
    void TearDown() override { BadWordsFinder::badWordMatchers.clear(); }
};

TEST_F(WordFilterTest, PatternJoinsTheLettersUnescaped) {
    // Inside the brackets the bar is an ordinary character, not an alternation. Each letter may
    // repeat, and between two letters any run of non-word characters, digits or underscores may
    // stand.
    EXPECT_EQ(BadWordsFinder::BuildPattern("bad"), "\\b(b+)([\\W|\\d|_]*)(a+)([\\W|\\d|_]*)(d+)\\b");
    EXPECT_EQ(BadWordsFinder::BuildPattern("x"), "\\b(x+)\\b");
    // Letters are characters, not bytes.
    EXPECT_EQ(BadWordsFinder::BuildPattern("жи"), "\\b(ж+)([\\W|\\d|_]*)(и+)\\b");
    // An empty word gives no pattern at all, not even the two word boundaries.
    EXPECT_EQ(BadWordsFinder::BuildPattern(""), "");
}

TEST_F(WordFilterTest, MatchesRepeatsSeparatorsAndCaseButNotLongerWords) {
    BadWordsFinder::Initialize({"bad"});
    struct Case {
        const char* text;
        bool isBad;
    };
    // In "b-4-a-d" the separator group takes "-4-" whole. "badge" fails because g follows the d,
    // so there is no closing boundary, and "b a x d" fails because x is neither a separator nor a
    // letter of the word.
    const Case cases[] = {
        {"bad", true},
        {"BAAD", true},
        {"b.a.d", true},
        {"b-4-a-d", true},
        {"b_a_d", true},
        {"b|a|d", true},
        {"bbbaaaddd", true},
        {"b  a  d", true},
        {"you are bad!", true},
        {"first\nBad\nlast", true},
        {"badge", false},
        {"abad", false},
        {"abadx", false},
        {"bald", false},
        {"dab", false},
        {"ba", false},
        {"", false},
        {"b a x d", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BadWordsFinder::HasBadWord(c.text), c.isBad) << c.text;
}

TEST_F(WordFilterTest, LettersOfAnyScriptAreWordCharacters) {
    BadWordsFinder::Initialize({"плохо"});
    EXPECT_TRUE(BadWordsFinder::HasBadWord("это ПЛОХО!"));
    EXPECT_TRUE(BadWordsFinder::HasBadWord("п.л.о.х.о"));
    // A Cyrillic letter right after the word leaves no word boundary.
    EXPECT_FALSE(BadWordsFinder::HasBadWord("плохой"));
    // Here the opening boundary is what fails, since a letter stands directly before the word.
    EXPECT_FALSE(BadWordsFinder::HasBadWord("неплохо"));
}

TEST_F(WordFilterTest, MalformedUtf8InTextIsNeitherAMatchNorAnError) {
    BadWordsFinder::Initialize({"bad"});
    engine::Log::Capture cap;
    EXPECT_FALSE(BadWordsFinder::HasBadWord("\xFF\xFE ok \xC3"));
    EXPECT_TRUE(BadWordsFinder::HasBadWord("\xFF bad \xFE"));
    // The stray bytes around the match must come through unchanged; only the three letters are
    // replaced.
    EXPECT_EQ(BadWordsFinder::Censore("\xFF bad \xFE", "#"), "\xFF # \xFE");
    EXPECT_EQ(cap.Entries().size(), 0u);
}

TEST_F(WordFilterTest, ASearchThatRunsOutOfBudgetIsLoggedAndTheOtherWordsStillMatch) {
    // The letter groups of "zzzzzzz" can split forty z's in millions of ways, and the "b" after
    // them makes every split fail.
    BadWordsFinder::Initialize({"zzzzzzz", "bad"});
    engine::Log::Capture cap;
    std::string text = std::string(40, 'z') + "b is bad";
    // The first matcher gives up and leaves the text as it was, then the second still replaces
    // "bad" at the end.
    EXPECT_EQ(BadWordsFinder::Censore(text, "#"), std::string(40, 'z') + "b is #");
    EXPECT_TRUE(cap.Contains("abandoned"));
    // Giving up on one text does not disable the matcher: seven z's split into seven groups in
    // just one way, so this search ends at once.
    EXPECT_TRUE(BadWordsFinder::HasBadWord("zzzzzzz"));
}

TEST_F(WordFilterTest, InitializeTrimsSkipsBlanksAndReplacesTheList) {
    BadWordsFinder::Initialize({"  bad\t", "", "   ", "ugly"});
    // Of the four entries, the empty one and the one made of blanks produce no matcher.
    EXPECT_EQ(BadWordsFinder::badWordMatchers.size(), 2u);
    EXPECT_TRUE(BadWordsFinder::HasBadWord("so bad"));
    EXPECT_TRUE(BadWordsFinder::HasBadWord("so ugly"));

    BadWordsFinder::Initialize({"rude"});
    EXPECT_EQ(BadWordsFinder::badWordMatchers.size(), 1u);
    EXPECT_FALSE(BadWordsFinder::HasBadWord("so bad"));
    EXPECT_TRUE(BadWordsFinder::HasBadWord("so rude"));
}

TEST_F(WordFilterTest, AWordThatDoesNotCompileIsLoggedAndSkipped) {
    engine::Log::Capture cap;
    // Letters enter the pattern unescaped, so the parenthesis opens a group that breaks the
    // syntax. The words before and after it must still load.
    BadWordsFinder::Initialize({"bad", "a(b", "ugly"});
    EXPECT_EQ(BadWordsFinder::badWordMatchers.size(), 2u);
    EXPECT_TRUE(cap.Contains("\"a(b\""));
    EXPECT_TRUE(cap.Contains("offset"));
    EXPECT_EQ(cap.Count(engine::LogType::Error), 1);
    EXPECT_TRUE(BadWordsFinder::HasBadWord("ugly"));
    // Malformed UTF-8 in a word is the same kind of fault.
    BadWordsFinder::AddBadWord("b\xFF");
    EXPECT_EQ(BadWordsFinder::badWordMatchers.size(), 2u);
    // The capture is still open, so this count includes the error from "a(b".
    EXPECT_EQ(cap.Count(engine::LogType::Error), 2);
}

TEST_F(WordFilterTest, CensoreReplacesEveryMatchLiterally) {
    BadWordsFinder::Initialize({"bad", "ugly"});
    EXPECT_EQ(BadWordsFinder::Censore("bad, BAAD and u.g.l.y but badge", "***"),
              "***, *** and *** but badge");
    EXPECT_EQ(BadWordsFinder::Censore("bad", ""), "");
    // Many regex replacement syntaxes read these as group references; here they must appear as
    // typed.
    EXPECT_EQ(BadWordsFinder::Censore("bad", "$1 \\0"), "$1 \\0");
    EXPECT_EQ(BadWordsFinder::Censore("all clean", "***"), "all clean");
}

TEST_F(WordFilterTest, CensoreRunsTheMatchersInListOrderOnEachOthersResult) {
    // The later matcher sees the text the earlier one left.
    BadWordsFinder::Initialize({"bad", "bad dog"});
    // The first matcher turns the text into "# dog", in which "bad dog" no longer occurs.
    EXPECT_EQ(BadWordsFinder::Censore("bad dog", "#"), "# dog");
    BadWordsFinder::Initialize({"bad dog", "bad"});
    EXPECT_EQ(BadWordsFinder::Censore("bad dog", "#"), "#");
    // A replacement that the next matcher finds is replaced again.
    BadWordsFinder::Initialize({"foo", "bar"});
    // "foo" finds nothing for the first matcher's successor to miss: it becomes "bar!", and the
    // second matcher then replaces its "bar", which gives "bar!" plus the old "!".
    EXPECT_EQ(BadWordsFinder::Censore("foo", "bar!"), "bar!!");
    BadWordsFinder::Initialize({"bar", "foo"});
    // With the order reversed, "bar" has already run before the replacement brings it in.
    EXPECT_EQ(BadWordsFinder::Censore("foo", "bar!"), "bar!");
}

TEST_F(WordFilterTest, SkippingPatternsByLetterPairsNeverChangesTheResult) {
    // Small alphabets make near-misses common: repeated letters, separators, case, digits.
    engine::RandomGenerator random(17);
    const std::string letters = "abcdAB";
    const std::string filler = "abcdABCD.-_1 |\n";
    auto pick = [&](const std::string& from) {
        // The index has to stay below the size, so this relies on Range leaving out its upper
        // bound.
        return from[static_cast<size_t>(random.Range(0, int(from.size())))];
    };
    std::vector<std::string> words;
    for (int w = 0; w < 30; ++w) {
        std::string word;
        for (int n = random.Range(1, 5); n > 0; --n)
            word += pick(letters);
        words.push_back(word);
    }
    words.push_back("b\u00e9");  // not ASCII: never skipped
    words.push_back("a1");       // not letters only: never skipped
    std::vector<std::string> list(words.begin(), words.end());
    BadWordsFinder::Initialize(list);
    // A random word may occur twice, and each copy must keep its own matcher, or the loop below
    // would compare different lists.
    ASSERT_EQ(BadWordsFinder::badWordMatchers.size(), words.size());
    for (int t = 0; t < 400; ++t) {
        std::string text;
        for (int n = random.Range(0, 40); n > 0; --n)
            text += pick(filler);
        // Every tenth text ends in a non-ASCII letter, so texts outside ASCII are compared too.
        if (t % 10 == 0) text += "\u00e9";
        // The same matchers run one by one without the pair test.
        std::string expected = text, scratch;
        bool anyMatch = false;
        for (const WordMatcher& m : BadWordsFinder::badWordMatchers) {
            size_t b = 0, e = 0;
            // Find looks at the original text, as HasBadWord does, while the replacements below
            // build on each other in expected.
            anyMatch = anyMatch || m.Find(text, 0, b, e);
            if (m.ReplaceAll(expected, "<x>", scratch)) expected.swap(scratch);
        }
        ASSERT_EQ(BadWordsFinder::Censore(text, "<x>"), expected) << text;
        ASSERT_EQ(BadWordsFinder::HasBadWord(text), anyMatch) << text;
    }
}

TEST_F(WordFilterTest, EmptyMatchesAdvanceByWholeCharacters) {
    std::optional<WordMatcher> matcher = WordMatcher::Compile("x*", nullptr);
    ASSERT_TRUE(matcher);
    std::string out;
    // "x*" matches the empty string before a, before é and at the end. Stepping by one byte would
    // put a dash inside the two bytes of é.
    ASSERT_TRUE(matcher->ReplaceAll("aé", "-", out));
    EXPECT_EQ(out, "-a-é-");
    ASSERT_TRUE(matcher->ReplaceAll("xxa", "-", out));
    // "xx" gives the first dash, the empty match before a the second, and the empty match at the
    // end the last.
    EXPECT_EQ(out, "--a-");
}

TEST_F(WordFilterTest, AWordListLoadsLineByLine) {
    // The literal is split because b, a and d are hex digits and would otherwise be read as part
    // of the \xBF escape. If the byte order mark stayed in the first word, plain "bad" would not
    // match.
    BadWordsFinder::InitializeFromText(
        "\xEF\xBB\xBF"
        "bad\r\n\r\nugly\n  \n");
    EXPECT_EQ(BadWordsFinder::badWordMatchers.size(), 2u);
    EXPECT_TRUE(BadWordsFinder::HasBadWord("bad"));
    EXPECT_TRUE(BadWordsFinder::HasBadWord("ugly"));

    // A list without a non-empty line leaves the matchers as they are...
    BadWordsFinder::InitializeFromText("");
    BadWordsFinder::InitializeFromText("\n\r\n\n");
    EXPECT_EQ(BadWordsFinder::badWordMatchers.size(), 2u);
    // ...but a list of blank lines replaces the previous one.
    BadWordsFinder::InitializeFromText("  \n\t");
    EXPECT_TRUE(BadWordsFinder::badWordMatchers.empty());
}

TEST_F(WordFilterTest, TheComponentLoadsItsListWhenCreated) {
    const std::string previousFolder = engine::Resources::AssetsFolder();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pel_wordfilter_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Lists");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Awake reads it.
    std::ofstream(folder / "Lists" / "BadWords.txt") << "bad\r\nugly\r\n";
    engine::Resources::SetAssetsFolder(folder.string());

    // Templates reach the component by this name.
    const engine::TypeInfo* type = engine::Types::Find("Tavrik.BadWordsFinder");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->isComponent);

    BadWordsFinder finder;
    // The path leaves out the ".txt" extension that the file has on disk.
    finder.badWords = "Lists/BadWords";
    finder.Awake();
    EXPECT_EQ(BadWordsFinder::badWordMatchers.size(), 2u);
    EXPECT_TRUE(BadWordsFinder::HasBadWord("so u_g_l_y"));

    {
        engine::Log::Capture cap;
        BadWordsFinder missing;
        missing.badWords = "Lists/Nothing";
        missing.Awake();
        EXPECT_TRUE(cap.Contains("\"Lists/Nothing\" was not found"));
    }
    BadWordsFinder unset;
    unset.Awake();
    // Neither the missing list nor the unset path may empty the matchers loaded earlier.
    EXPECT_EQ(BadWordsFinder::badWordMatchers.size(), 2u);

    // The assets folder is shared by the whole process, so later tests need the old one back.
    engine::Resources::SetAssetsFolder(previousFolder);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Tavrik
