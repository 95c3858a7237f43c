/*
 * Pins down the behaviour of the MonoEx helpers for strings, parsing, numbers, flags, collections
 * and type checks. Most tests walk a table of inputs and expected results, and stream the input
 * into the failure message so that a failing row can be found. The parsers share one contract:
 * text that does not fit in full yields the caller's default instead of an error. Text helpers
 * count characters rather than UTF-8 bytes, and the random helpers are checked statistically with
 * fixed seeds. The enums at the top, with their registered entries, serve the enum parsing and
 * flag tests.
 */
#include "toolkit/UtilsMonoEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace Tavrik {

// The gaps matter: 0 and 4 have no enumerator, so the parsing test can use them as numbers that
// must be refused, while -4 shows that negative values are accepted.
enum class Shape { Circle = 1, Square = 2, Both = 3, Negative = -4 };
// C++ has no built-in run-time list of enumerators, so they are named a second time here. An
// enumerator added to the enum needs adding to this list as well.
TAVRIK_ENUM_ENTRIES(Shape, Circle, Square, Both, Negative)

enum class Flags : uint8_t { None = 0, A = 1, B = 2, C = 4, AB = 3 };
// AB is registered next to the single bits, so it takes part in GetFlagsCount as an entry of its
// own.
TAVRIK_ENUM_ENTRIES(Flags, None, A, B, C, AB)

namespace {

using namespace MonoEx;

TEST(MonoExStringsTest, EmptinessAndLengthCountCharacters) {
    EXPECT_TRUE(IsNullOrEmpty(""));
    EXPECT_FALSE(IsNullOrEmpty(" "));
    EXPECT_FALSE(HasContent(std::string()));
    EXPECT_TRUE(HasContent("x"));
    struct Case {
        const char* text;
        int minLength;
        bool has;
    };
    // "héllo" has five characters in six bytes. "héll" has five bytes but four characters, so it
    // fails a minimum of 5, which a byte count would pass. Empty text has no content even with a
    // minimum of 0, and a negative minimum asks for nothing beyond non-empty text.
    const Case cases[] = {{"", 0, false},     {"abc", 3, true},  {"abc", 4, false},  {"héllo", 5, true},
                          {"héll", 5, false}, {"日本", 2, true}, {"日本", 3, false}, {"a", -1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(HasContent(c.text, c.minLength), c.has) << c.text << " " << c.minLength;
}

TEST(MonoExStringsTest, BytesAndByteOrderMark) {
    EXPECT_EQ(GetBytes("é"), (std::vector<uint8_t>{0xC3, 0xA9}));
    // The literal is split because a hex escape takes as many hex digits as follow it: joined up,
    // the letters "abc" would be read as part of \xBF.
    EXPECT_EQ(GetWithoutBOM("\xEF\xBB\xBF"
                            "abc"),
              "abc");
    // The mark is stripped at the start of the text and kept anywhere else.
    EXPECT_EQ(GetWithoutBOM("abc\xEF\xBB\xBF"), "abc\xEF\xBB\xBF");
    EXPECT_EQ(GetWithoutBOM(""), "");
}

TEST(MonoExStringsTest, Md5OfTheAsciiFormWithSalt) {
    EXPECT_EQ(ComputeMD5("", ""), "D41D8CD98F00B204E9800998ECF8427E");
    // The salt is appended to the text before hashing, so "a" with "bc" gives the digest of "abc".
    EXPECT_EQ(ComputeMD5("a", "bc"), "900150983CD24FB0D6963F7D28E17F72");  // MD5("abc")
    // Conversion to ASCII replaces what it cannot represent with "?", so different non-ASCII texts
    // can share a digest.
    EXPECT_EQ(ComputeMD5("é", ""), ComputeMD5("?", ""));
    // A character outside the 16-bit range is two UTF-16 units, so two "?".
    EXPECT_EQ(ComputeMD5("\xF0\x9F\x98\x80", "x"), ComputeMD5("??", "x"));
}

TEST(MonoExStringsTest, EscapeUrlWritesSpacesAsPercent20) {
    // A literal plus becomes %2B, which keeps it distinct from a space. The é is escaped byte by
    // byte in its UTF-8 form, and the four marks ~ _ . - pass through.
    EXPECT_EQ(EscapeURL("a b+c&d/é~_.-"), "a%20b%2Bc%26d%2F%C3%A9~_.-");
    EXPECT_EQ(EscapeURL(""), "");
}

TEST(MonoExStringsTest, Paths) {
    EXPECT_EQ(PreparePath("C:\\a\\b"), "C:/a/b");
    EXPECT_EQ(PreparePath("C:\\a\\b", true), "C:/a/b/");
    // A path that already ends in a slash does not get a second one.
    EXPECT_EQ(PreparePath("x/", true), "x/");

    struct Case {
        const char* path;
        const char* reference;
        const char* relative;
    };
    // The reference counts as a directory with or without a trailing slash, so its own name is not
    // part of the result. From C:/a/b/c to C:/a/x.txt the path climbs out of c and b, giving
    // "../../x.txt". With another drive or host there is no relative path, and the full path comes
    // back with forward slashes. Percent escapes are decoded in the result, as "my%20file" shows.
    const Case cases[] = {
        {"C:\\a\\b\\c.txt", "C:\\a", "b/c.txt"},
        {"C:\\a\\b\\c.txt", "c:\\A\\", "b/c.txt"},  // drive paths ignore case
        {"C:\\a\\x.txt", "C:\\a\\b\\c", "../../x.txt"},
        {"/home/u/x/y.txt", "/home/u/z", "../x/y.txt"},
        {"/home/U/x.txt", "/home/u", "../U/x.txt"},  // other paths do not
        {"/home/u/", "/home/u", ""},
        {"/home/u/a/", "/home/u/a/b", "../"},
        {"D:\\x.txt", "C:\\a", "D:/x.txt"},
        {"http://host/a/b c.txt", "http://host/a", "b c.txt"},
        {"http://other/a/b.txt", "http://host/a", "http://other/a/b.txt"},
        {"/a/my%20file", "/a", "my file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeRelative(c.path, c.reference), c.relative) << c.path << " from " << c.reference;

    // The cut is made at the last dot. A dot in first place belongs to the name, and a trailing
    // dot is dropped although no extension follows it.
    EXPECT_EQ(ExcludeFileExtention("a.b.c"), "a.b");
    EXPECT_EQ(ExcludeFileExtention(".hidden"), ".hidden");
    EXPECT_EQ(ExcludeFileExtention("name"), "name");
    EXPECT_EQ(ExcludeFileExtention("name."), "name");
    EXPECT_EQ(ExcludeFileExtention(""), "");
}

TEST(MonoExParsingTest, ToBoolean) {
    for (const char* yes : {"true", "TRUE", "True"})
        EXPECT_TRUE(ToBoolean(yes)) << yes;
    // Unlike the number parsers below, ToBoolean does not trim: a space on either side makes the
    // result false, and so does "1".
    for (const char* no : {"", "1", "yes", " true", "true ", "truex"})
        EXPECT_FALSE(ToBoolean(no)) << no;
}

TEST(MonoExParsingTest, IntegersFallBackToTheDefault) {
    // No row parses to -99, so a fallback cannot be mistaken for a parsed value.
    const int kDefault = -99;
    struct Case {
        const char* text;
        int value;
    };
    // Surrounding whitespace, leading zeros and one sign directly before the digits are accepted.
    // The smallest int parses, while 2147483648 is one above the largest and yields the default
    // instead of being clamped.
    const Case cases[] = {
        {"42", 42},        {" -17 ", -17},
        {"+5", 5},         {"\t8\n", 8},
        {"007", 7},        {"-2147483648", std::numeric_limits<int>::min()},
        {"", kDefault},    {"  ", kDefault},
        {"abc", kDefault}, {"12abc", kDefault},
        {"1.5", kDefault}, {"+-5", kDefault},
        {"- 5", kDefault}, {"2147483648", kDefault},
        {"1 2", kDefault}, {"+", kDefault},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToInt(c.text, kDefault), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ToInt("x"), 0);

    struct UCase {
        const char* text;
        uint32_t value;
    };
    // A minus sign is not refused as such: "-0" is 0, which fits, whereas "-1" is out of range and
    // gives 11. One above the 32-bit maximum also falls back.
    const UCase ucases[] = {{"4294967295", 4294967295u}, {" 3 ", 3}, {"+7", 7}, {"-0", 0}, {"-1", 11},
                            {"4294967296", 11},          {"x", 11},  {"", 11}};
    for (const UCase& c : ucases)
        EXPECT_EQ(ToUint(c.text, 11), c.value) << '"' << c.text << '"';
}

TEST(MonoExParsingTest, FloatsUseTheDecimalPointAndFallBackToTheDefault) {
    struct Case {
        const char* text;
        float value;
    };
    // The two range errors differ: 1e-50 is too small for a float and becomes 0, but 1e50 is too
    // large and gives the default. A decimal comma, a suffix such as "f" and hex notation are
    // refused.
    const Case cases[] = {
        {"1.5", 1.5f},   {" -2.25 ", -2.25f}, {"1e3", 1000.0f}, {".5", 0.5f},    {"+3", 3.0f},
        {"5.", 5.0f},    {"1e-50", 0.0f},     {"1,5", -1.0f},   {"abc", -1.0f},  {"", -1.0f},
        {"1e50", -1.0f}, {"--1", -1.0f},      {"+-1", -1.0f},   {"1.5f", -1.0f}, {"0x10", -1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToFloat(c.text, -1.0f), c.value) << '"' << c.text << '"';
}

TEST(MonoExParsingTest, EnumsByNameOrDefinedNumber) {
    struct Case {
        const char* text;
        Shape value;
    };
    // Names match in full, ignoring case and surrounding spaces, so "Circl" fails. A number must
    // equal a registered value: "3" gives Both, while "4" and "0" fall back.
    const Case cases[] = {
        {"circle", Shape::Circle}, {" SQUARE ", Shape::Square}, {"2", Shape::Square},
        {"3", Shape::Both},        {"-4", Shape::Negative},     {"4", Shape::Circle},
        {"0", Shape::Circle},      {"Triangle", Shape::Circle}, {"", Shape::Circle},
        {"1x", Shape::Circle},     {"Circl", Shape::Circle},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToEnum(c.text, Shape::Circle), c.value) << '"' << c.text << '"';
    // With Square as the default, a result of Both can come from the name match alone. Above, a
    // failed match and "circle" give the same value.
    EXPECT_EQ(ToEnum("Both", Shape::Square), Shape::Both);
}

TEST(MonoExStringsTest, DigitsAndScripts) {
    EXPECT_EQ(FindDigit("abc1"), 3);
    // The search starts at index 2, but the result still counts from the beginning of the text. A
    // start equal to the length finds nothing.
    EXPECT_EQ(FindDigit("a1b2", 2), 3);
    EXPECT_EQ(FindDigit("a1b2", 4), -1);
    EXPECT_EQ(FindDigit("abc"), -1);
    EXPECT_EQ(FindDigit(""), -1);
    EXPECT_EQ(FindDigit("жж5"), 2);      // a character index, not a byte offset
    EXPECT_EQ(FindDigit("x\u0663"), 1);  // ARABIC-INDIC DIGIT THREE

    // IsRtl asks for a code above 1000, HasRtl for 1000 and above; U+03E8 is 1000.
    struct Case {
        const char* text;
        bool isRtl, hasRtl;
    };
    // The mixed text "aש" separates the two checks: one right-to-left letter is enough for HasRtl,
    // while the Latin letter in front makes IsRtl false.
    const Case cases[] = {{"שלום", true, true},    {"abc", false, false},  {"aש", false, true},
                          {"\u03E8", false, true}, {"\u03E9", true, true}, {"", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsRtl(c.text), c.isRtl) << c.text;
        EXPECT_EQ(HasRtl(c.text), c.hasRtl) << c.text;
    }

    // Spaces are allowed between letters and digits, and both may come from any of these scripts.
    for (const char* yes : {"abc 123", "Привет мир", "١٢٣", "x"})
        EXPECT_TRUE(IsLetterOrDigit(yes)) << yes;
    // Tab and newline are refused although the space is not. The last entry ends in a byte that is
    // not valid UTF-8, and it must also give false.
    for (const char* no : {"", "a!b", "a\tb", "a_b", "a\nb", "\xF0\x9F\x98\x80", "€5", "a\xFF"})
        EXPECT_FALSE(IsLetterOrDigit(no)) << no;
}

TEST(MonoExStringsTest, ContainsAnyAndAll) {
    const std::vector<std::string> items = {"ab", "cd"};
    EXPECT_TRUE(ContainsAny("xxabxx", items));
    EXPECT_FALSE(ContainsAll("xxabxx", items));
    EXPECT_TRUE(ContainsAll("abcd", items));
    EXPECT_FALSE(ContainsAny("", items));
    EXPECT_FALSE(ContainsAll("", items));
    EXPECT_FALSE(ContainsAny("abcd", std::vector<std::string>{}));
    // An empty list gives false here too, unlike the usual convention that a condition on all
    // items of nothing holds. Callers cannot use ContainsAll as an optional filter.
    EXPECT_FALSE(ContainsAll("abcd", std::vector<std::string>{}));
    EXPECT_TRUE(ContainsAny("hello", {"zz", "ll"}));
    EXPECT_FALSE(ContainsAll("hello", {"he", "zz"}));
}

TEST(MonoExStringsTest, LinesPiecesAndQuotes) {
    // The count is the number of newlines plus one, so empty text has one line, and zero is left
    // for absent text. "\r\n" counts once.
    EXPECT_EQ(GetBreakCount(std::nullopt), 0);
    EXPECT_EQ(GetBreakCount(""), 1);
    EXPECT_EQ(GetBreakCount("a\nb"), 2);
    EXPECT_EQ(GetBreakCount("\n\n"), 3);
    EXPECT_EQ(GetBreakCount(std::string("a\r\nb")), 2);

    struct Case {
        const char* text;
        int start, count;
        const char* piece;
    };
    // Out-of-range requests are cut down instead of failing: 3 with count 10 gives "lo", and a
    // start at or past the end gives "". A start of -2 is treated as 0 without shortening the
    // count, so count 2 still gives "he".
    const Case cases[] = {{"hello", 1, 3, "ell"}, {"hello", 3, 10, "lo"}, {"hello", 5, 1, ""},
                          {"hello", 9, 1, ""},    {"héllo", 1, 2, "él"},  {"hello", -2, 2, "he"},
                          {"hello", 1, -1, ""},   {"", 0, 3, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(SubString(c.text, c.start, c.count), c.piece) << c.text << c.start;

    // Absent text stays absent and is not turned into an empty string.
    EXPECT_EQ(CleanFromCode(std::nullopt), std::nullopt);
    EXPECT_EQ(CleanFromCode("say \"hi\""), "say 'hi'");
    EXPECT_EQ(CleanFromCode(""), "");
}

TEST(MonoExNumbersTest, BetweenIncludesBothEnds) {
    EXPECT_TRUE(Between(1, 1, 3));
    EXPECT_TRUE(Between(3, 1, 3));
    EXPECT_FALSE(Between(4, 1, 3));
    // The bounds are not swapped when given in the wrong order, so an inverted range contains
    // nothing.
    EXPECT_FALSE(Between(2, 3, 1));
    EXPECT_TRUE(Between(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(Between(0.49f, 0.5f, 1.0f));
}

TEST(MonoExNumbersTest, PricesGroupInThreesWithAtLeastTwoDigits) {
    struct Case {
        int64_t value;
        const char* text;
    };
    // Padding to two digits applies to the digits alone, with the sign in front: -5 becomes "-05".
    // The smallest int64_t has no positive counterpart in its type, so the digits cannot be
    // obtained by simply negating the value.
    const Case cases[] = {
        {0, "00"},           {5, "05"},
        {12, "12"},          {123, "123"},
        {1234, "1,234"},     {1234567, "1,234,567"},
        {-5, "-05"},         {-1234, "-1,234"},
        {100000, "100,000"}, {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"}};
    for (const Case& c : cases)
        EXPECT_EQ(ToStringPrice(c.value), c.text) << c.value;
    EXPECT_EQ(ToStringPrice(7u), "07");
    EXPECT_EQ(ToStringPrice(std::numeric_limits<uint64_t>::max()), "18,446,744,073,709,551,615");
    EXPECT_EQ(ToStringPrice(static_cast<short>(-1000)), "-1,000");
}

TEST(MonoExNumbersTest, FloatToIntRoundsHalvesToEven) {
    struct Case {
        double value;
        int rounded;
    };
    // A half goes to the even neighbour: 1.5 and 2.5 both give 2. Values beyond int saturate at
    // the nearest limit and NaN gives 0, cases where a plain cast would be undefined behaviour.
    const Case cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4, 2},
        {2.6, 3},
        {-2.6, -3},
        {1e10, std::numeric_limits<int>::max()},
        {-1e10, std::numeric_limits<int>::min()},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToInt(c.value), c.rounded) << c.value;
        // Repeating the table as float is valid because the halves are exact in float and the
        // other rows stay on the same side of their half.
        EXPECT_EQ(ToInt(static_cast<float>(c.value)), c.rounded) << c.value;
    }
    // The char overload returns the digit's value, not its character code, and 0 for a non-digit,
    // which therefore looks the same as '0'.
    EXPECT_EQ(ToInt('7'), 7);
    EXPECT_EQ(ToInt('0'), 0);
    EXPECT_EQ(ToInt('a'), 0);
}

TEST(MonoExNumbersTest, Flags) {
    EXPECT_TRUE(IsFlagOn(Flags::AB, Flags::B));
    EXPECT_FALSE(IsFlagOn(Flags::AB, Flags::C));
    // None has no bits that could be on, so asking for it is false for a value with other flags
    // set.
    EXPECT_FALSE(IsFlagOn(Flags::AB, Flags::None));
    EXPECT_EQ(AddFlag(Flags::A, Flags::B), Flags::AB);
    EXPECT_EQ(RemoveFlag(Flags::AB, Flags::A), Flags::B);
    EXPECT_EQ(RemoveFlag(Flags::A, Flags::C), Flags::A);
    EXPECT_EQ(RemoveFlag(AddFlag(Flags::None, Flags::C), Flags::C), Flags::None);

    // Defined combinations count like single flags; None never counts.
    struct Case {
        Flags value;
        int count;
    };
    // An entry counts as soon as it shares a bit with the value. A with C is 5, which meets A (1),
    // C (4) and also AB (3, through bit 1), hence 3 although B is not set. The value 8 meets no
    // registered entry.
    const Case cases[] = {{Flags::AB, 3},
                          {Flags::C, 1},
                          {Flags::None, 0},
                          {AddFlag(Flags::A, Flags::C), 3},
                          {static_cast<Flags>(8), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetFlagsCount(c.value), c.count) << static_cast<int>(c.value);
}

// The id tells apart items whose value is equal, which is how the search tests see which of them
// was returned.
struct Item {
    int id;
    float value;
};

TEST(MonoExCollectionsTest, SizesAndLastItems) {
    const std::vector<int> none, one{4}, three{1, 2, 3};
    const std::array<int, 2> pair{5, 6};
    EXPECT_TRUE(IsNullOrEmpty(none));
    EXPECT_FALSE(HasItem(none));
    EXPECT_TRUE(HasOneItem(one));
    EXPECT_FALSE(HasOneItem(three));
    EXPECT_TRUE(HasItem(pair));
    EXPECT_EQ(LastIndex(none), -1);
    EXPECT_EQ(LastIndex(three), 2);
    EXPECT_EQ(LastIndex(pair), 1);
    EXPECT_EQ(LastOne(three), 3);
    // An empty list yields the element type's zero value, so for ints the result cannot be told
    // from a real last element of 0.
    EXPECT_EQ(LastOne(none), 0);
    EXPECT_EQ(LastOne(std::vector<Item*>{}), nullptr);

    Item a{1, 0}, b{2, 0};
    const std::vector<Item*> items{&a, &b};
    EXPECT_TRUE(Contains(items, &b));
    EXPECT_FALSE(Contains(items, static_cast<Item*>(nullptr)));
    // Searching for null is false even when the list holds a null pointer.
    EXPECT_FALSE(Contains(std::vector<Item*>{nullptr}, static_cast<Item*>(nullptr)));
    EXPECT_TRUE(Contains(pair, 6));
    EXPECT_FALSE(Contains(none, 0));
}

TEST(MonoExCollectionsTest, FindMaxAndMinKeepTheEarliestOfEqualValues) {
    // Ids 2 and 3 tie for the maximum of 7, ids 4 and 5 for the minimum of 1. A comparison that
    // also replaced on equality would return 3 and 5.
    const std::vector<Item> items{{1, 3}, {2, 7}, {3, 7}, {4, 1}, {5, 1}};
    auto value = [](const Item& i) { return i.value; };
    EXPECT_EQ(FindMax(items, value).id, 2);
    EXPECT_EQ(FindMin(items, value).id, 4);

    std::vector<Item> pool = items;
    std::vector<Item*> pointers;
    pointers.reserve(pool.size());
    // The pointers refer to elements of pool, which must not grow or be reordered from here on.
    for (Item& i : pool)
        pointers.push_back(&i);
    ReturnValue<Item*> byValue = [](Item* const& i) { return i->value; };
    EXPECT_EQ(FindMax(pointers, byValue), &pool[1]);
    EXPECT_EQ(FindMin(pointers, byValue), &pool[3]);
    EXPECT_EQ(FindMax(std::vector<Item*>{}, byValue), nullptr);
    EXPECT_EQ(FindMin(std::array<Item*, 0>{}, byValue), nullptr);
}

TEST(MonoExCollectionsTest, RandomOneOfArraysNeedsTwoElementsOfListsOne) {
    const std::array<int, 1> oneArray{5};
    const int cArray[1] = {5};
    const std::vector<int> oneList{5};
    // A fixed-size array with one element gives the default, whereas the one-element vector below
    // gives its element. Code that changes container type changes behaviour here.
    EXPECT_EQ(RandomOne(oneArray, -1), -1);
    EXPECT_EQ(RandomOne(cArray, -1), -1);
    EXPECT_EQ(RandomOne(std::span<const int>(), -1), -1);
    EXPECT_EQ(RandomOne(oneList, -1), 5);
    EXPECT_EQ(RandomOne(std::vector<int>{}, -1), -1);

    // A fixed seed makes the 600 draws below repeatable.
    engine::Random::InitState(3);
    const std::array<int, 3> array{10, 20, 30};
    const std::vector<int> list{10, 20, 30};
    std::map<int, int> fromArray, fromList;
    for (int k = 0; k < 300; ++k) {
        fromArray[RandomOne(array, -1)]++;
        fromList[RandomOne(list, -1)]++;
    }
    for (const auto& seen : {fromArray, fromList}) {
        ASSERT_EQ(seen.size(), 3u);
        for (auto [v, n] : seen) {
            EXPECT_TRUE(v == 10 || v == 20 || v == 30);
            // About 100 of 300 draws are expected per value, so 60 leaves ample room while still
            // catching a strongly uneven choice.
            EXPECT_GT(n, 60);
        }
    }
}

TEST(MonoExCollectionsTest, ShuffleIsAUniformPermutationInPlace) {
    engine::RandomGenerator randomer(11);
    std::map<std::vector<int>, int> seen;
    for (int k = 0; k < 6000; ++k) {
        std::vector<int> list{0, 1, 2};
        std::vector<int>& result = Shuffle(list, &randomer);
        // The returned reference is the argument itself, so callers can chain without a copy being
        // made.
        EXPECT_EQ(&result, &list);
        seen[list]++;
    }
    ASSERT_EQ(seen.size(), 6u);  // every permutation, each about 1000 times
    for (const auto& [order, n] : seen) {
        // The standard deviation is about 29 for 6000 draws over six orders, so the margin of 150
        // is over five deviations wide.
        EXPECT_GT(n, 850);
        EXPECT_LT(n, 1150);
    }

    // The same seed gives the same order; without a generator the engine's source is used.
    engine::RandomGenerator r1(5), r2(5);
    std::vector<int> x{1, 2, 3, 4, 5, 6, 7, 8}, y = x;
    EXPECT_EQ(Shuffle(x, &r1), Shuffle(y, &r2));
    std::vector<int> z = x;
    Shuffle(z);
    // The order from the engine's source is not predicted. Sorting shows that no element was lost
    // or duplicated.
    std::sort(z.begin(), z.end());
    EXPECT_EQ(z, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<int> empty;
    EXPECT_TRUE(Shuffle(empty).empty());
}

// The virtual destructor makes the type polymorphic, which a run-time type check through a Base
// pointer needs.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
struct Other : Base {};

TEST(MonoExTypesTest, SameTypesAndCasts) {
    // The relation has a direction: the first type must be the second or derive from it. As
    // static_asserts, these checks fail at compile time.
    static_assert(IsSameTypes<Derived, Base>());
    static_assert(IsSameTypes<Base, Base>());
    static_assert(!IsSameTypes<Base, Derived>());
    static_assert(!IsSameTypes<Other, Derived>());

    Derived d;
    Other o;
    Base* asBase = &d;
    Base* other = &o;
    EXPECT_TRUE(IsTypeOf<Derived>(asBase));
    EXPECT_TRUE(IsTypeOf<Base>(asBase));
    EXPECT_FALSE(IsTypeOf<Derived>(other));
    // A null pointer has no type, so the check is false even though the static type would allow
    // it.
    EXPECT_FALSE(IsTypeOf<Derived>(static_cast<Base*>(nullptr)));
    EXPECT_EQ(As<Derived>(asBase), &d);
    EXPECT_EQ(As<Derived>(other), nullptr);
    EXPECT_EQ(As<Base>(&d), asBase);
    // A const source pointer must be accepted as well and lead to the same object.
    const Base* constBase = &d;
    EXPECT_EQ(As<Derived>(constBase), &d);
}

}  // namespace
}  // namespace Tavrik
