#pragma once
// MonoEx, the value and text half: extension operations on strings, numbers, enumeration
// flags, arrays and lists, and types, written so that the extended value comes first.
// MonoEx is a namespace so that the scene utilities can add their operations to it from
// their own header. Everything here is stateless (the random picks draw from the engine's
// random source), runs on the caller's thread and never logs.
//
// Conventions:
// - Text is UTF-8. Character positions, counts and lengths are in characters (Unicode code
//   points), not bytes. A malformed byte counts as one character (U+FFFD).
// - A C++ string or container is never null: "null or empty" in these operations means
//   empty. Where null and empty differ (GetBreakCount, CleanFromCode), the text is optional
//   and std::nullopt stands for null.
// - The device's number format is the C locale's: "." is the decimal point and numbers are
//   read without group separators; prices are grouped in threes with ",", as the C locale
//   itself defines no grouping.
// - Enumerations that are parsed by name or counted by their defined values list their
//   values with TAVRIK_ENUM_ENTRIES (below).

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/math/Random.h"

namespace Tavrik {

// One defined value of an enumeration, with its name.
template <class E>
struct EnumEntry {
    std::string_view name;
    E value;
};

// Lists the defined values of an enumeration, in the enumeration's own namespace:
//     enum class Shape { Circle = 1, Square = 2 };
//     TAVRIK_ENUM_ENTRIES(Shape, Circle, Square)
// which defines `EnumEntries(Shape)`, found by argument-dependent lookup.
#define TAVRIK_ENUM_ENTRY_ONE(value) ::Tavrik::EnumEntry<TavrikEnumType>{#value, TavrikEnumType::value},
#define TAVRIK_ENUM_ENTRIES(Type, ...)                                                                       \
    [[maybe_unused]] constexpr auto EnumEntries(Type) {                                                      \
        using TavrikEnumType = Type;                                                                         \
        return std::to_array<::Tavrik::EnumEntry<Type>>({PEL_FOR_EACH(TAVRIK_ENUM_ENTRY_ONE, __VA_ARGS__)}); \
    }

// An enumeration whose defined values are listed (TAVRIK_ENUM_ENTRIES).
template <class E>
concept ListedEnum = std::is_enum_v<E> && requires {
    EnumEntries(E{});
};

// A sized collection that is not text (text has the string operations).
template <class R>
concept Collection = std::ranges::sized_range<const R> && !std::is_convertible_v<const R&, std::string_view>;

namespace MonoEx {

// A callback from an item to the number it is ranked by.
template <class T>
using ReturnValue = std::function<float(const T&)>;

// Text that may be null (std::nullopt).
using NullableText = std::optional<std::string_view>;

// ---------------------------------------------------------------------------------------
// Strings

inline bool IsNullOrEmpty(std::string_view self) { return self.empty(); }
inline bool HasContent(std::string_view self) { return !self.empty(); }
// Not empty and at least `minLength` characters long.
bool HasContent(std::string_view self, int minLength);
// The UTF-8 bytes of the text.
std::vector<uint8_t> GetBytes(std::string_view self);
// The text without a leading byte-order mark (U+FEFF); "" for empty text.
std::string GetWithoutBOM(std::string_view self);
// MD5 of the ASCII form of self + salt, as 32 upper-case hexadecimal digits. Every UTF-16
// unit outside ASCII becomes "?" in the ASCII form (so a character above U+FFFF gives "??").
std::string ComputeMD5(std::string_view self, std::string_view salt);
// Percent-escaped UTF-8: letters, digits and "-_.~" stay, a space becomes "%20", every
// other byte "%XX" (upper-case hexadecimal).
std::string EscapeURL(std::string_view self);
// Every "\" replaced by "/"; with `checkEndSeparator`, a "/" is appended when missing.
std::string PreparePath(std::string_view self, bool checkEndSeparator = false);
// The relative reference from the folder `referencePath` to `self` ("C:\a\b\c.txt" against
// "C:\a" gives "b/c.txt"), with "../" for each folder to leave. Drive-letter paths compare
// case-insensitively. When the two do not share a root (other drive, scheme or host) the
// result is PreparePath(self). Every "%20" of the result becomes " ".
std::string MakeRelative(std::string_view self, std::string_view referencePath);
// The text before its last "."; unchanged when there is none or it is the first character.
std::string ExcludeFileExtention(std::string_view self);
// True exactly when the text in lower case is "true".
bool ToBoolean(std::string_view self);
// A decimal integer with optional sign and surrounding blanks; `defaultValue` when empty,
// malformed or out of range.
int32_t ToInt(std::string_view self, int32_t defaultValue = 0);
// An unsigned decimal integer (optional "+", surrounding blanks); `defaultValue` otherwise.
uint32_t ToUint(std::string_view self, uint32_t defaultValue = 0);
// A decimal number ("-1.5", "2e3", ".5", surrounding blanks); `defaultValue` when empty,
// malformed or beyond the float range.
float ToFloat(std::string_view self, float defaultValue = 0);
// Index of the first decimal digit (any script's) at or after character `startIndex`; -1 when
// there is none.
int FindDigit(std::string_view self, int startIndex = 0);
// Not empty and the first character's code is above 1000.
bool IsRtl(std::string_view self);
// Some character's code is 1000 or above.
bool HasRtl(std::string_view self);
// Not empty, and every character is a letter, a decimal digit (any script's) or U+0020.
bool IsLetterOrDigit(std::string_view self);
// Number of lines: count of "\n" plus 1; 0 for null.
int GetBreakCount(NullableText self);
// Up to `count` characters from character `startIndex`, cut at the end of the text; "" when
// `startIndex` is at or past the end. A negative start counts as 0, a negative count as 0.
std::string SubString(std::string_view self, int startIndex, int count);
// Every double quote replaced by a single quote; null stays null.
std::optional<std::string> CleanFromCode(NullableText self);

// False when `self` or `items` is empty; otherwise true when `self` contains any item
// (byte-wise substring test).
template <class R>
requires std::convertible_to<std::ranges::range_reference_t<const R>, std::string_view>
bool ContainsAny(std::string_view self, const R& items) {
    if (self.empty() || std::ranges::empty(items)) return false;
    for (const auto& item : items) {
        if (self.find(std::string_view(item)) != std::string_view::npos) return true;
    }
    return false;
}
inline bool ContainsAny(std::string_view self, std::initializer_list<std::string_view> items) {
    return ContainsAny<std::initializer_list<std::string_view>>(self, items);
}
// Same guards; true when `self` contains every item.
template <class R>
requires std::convertible_to<std::ranges::range_reference_t<const R>, std::string_view>
bool ContainsAll(std::string_view self, const R& items) {
    if (self.empty() || std::ranges::empty(items)) return false;
    for (const auto& item : items) {
        if (self.find(std::string_view(item)) == std::string_view::npos) return false;
    }
    return true;
}
inline bool ContainsAll(std::string_view self, std::initializer_list<std::string_view> items) {
    return ContainsAll<std::initializer_list<std::string_view>>(self, items);
}

// The value named by the text (case-insensitive, surrounding blanks ignored) or given by its
// number, when that value is defined in E; `defaultValue` otherwise.
template <ListedEnum E>
E ToEnum(std::string_view self, E defaultValue);

// ---------------------------------------------------------------------------------------
// Numbers and flags

inline bool Between(float x, float x1, float x2) { return x1 <= x && x <= x2; }
inline bool Between(int x, int x1, int x2) { return x1 <= x && x <= x2; }

namespace detail {
std::string FormatPrice(bool isNegative, uint64_t magnitude);
}
// x with group separators and at least two digits: 5 gives "05", 1234567 "1,234,567".
template <std::integral T>
std::string ToStringPrice(T x) {
    if constexpr (std::is_signed_v<T>) {
        auto wide = static_cast<int64_t>(x);
        return detail::FormatPrice(wide < 0,
                                   wide < 0 ? 0 - static_cast<uint64_t>(wide) : static_cast<uint64_t>(wide));
    } else {
        return detail::FormatPrice(false, static_cast<uint64_t>(x));
    }
}

// The nearest integer, halves to the even one; NaN gives 0 and values beyond the int range
// give its nearest end.
int ToInt(double self);
inline int ToInt(float self) { return ToInt(static_cast<double>(self)); }
// The digit's value for "0" to "9", else 0.
inline int ToInt(char self) { return self >= '0' && self <= '9' ? self - '0' : 0; }

namespace detail {
template <class E>
constexpr int32_t Bits(E e) {
    return static_cast<int32_t>(static_cast<std::underlying_type_t<E>>(e));
}
template <class E>
constexpr E FromBits(int32_t v) {
    return static_cast<E>(static_cast<std::underlying_type_t<E>>(v));
}
}  // namespace detail

template <class E>
requires std::is_enum_v<E>
constexpr bool IsFlagOn(E self, E flag) { return (detail::Bits(self) & detail::Bits(flag)) != 0; }
template <class E>
requires std::is_enum_v<E>
constexpr E AddFlag(E self, E flag) { return detail::FromBits<E>(detail::Bits(self) | detail::Bits(flag)); }
template <class E>
requires std::is_enum_v<E>
constexpr E RemoveFlag(E self, E flag) {
    return detail::FromBits<E>(detail::Bits(self) & ~detail::Bits(flag));
}
// Number of defined values of E (0 excepted) that share a bit with `self`; defined
// combinations count like single flags.
template <ListedEnum E>
int GetFlagsCount(E self) {
    int count = 0;
    for (const auto& entry : EnumEntries(E{})) {
        int32_t bits = detail::Bits(entry.value);
        if (bits != 0 && (bits & detail::Bits(self)) != 0) ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// Arrays and lists. An array is a fixed-size sequence (std::array, a C array, std::span), a
// list a std::vector; where the two differ (RandomOne) the overloads say so.

template <Collection R>
bool IsNullOrEmpty(const R& array) {
    return std::ranges::empty(array);
}
template <Collection R>
bool HasItem(const R& array) {
    return !std::ranges::empty(array);
}
template <Collection R>
bool HasOneItem(const R& array) {
    return std::ranges::size(array) == 1;
}
// Length - 1 (-1 when empty).
template <Collection R>
int LastIndex(const R& array) {
    return static_cast<int>(std::ranges::size(array)) - 1;
}
// The last item, or T{} (null for pointers) when empty.
template <class T>
T LastOne(const std::vector<T>& list) {
    return list.empty() ? T{} : list.back();
}
// True when any element equals `item`; false for an empty array or a null item.
template <Collection R, class T>
bool Contains(const R& array, const T& item) {
    if constexpr (requires { item == nullptr; }) {
        if (item == nullptr) return false;
    }
    for (const auto& element : array) {
        if (element == item) return true;
    }
    return false;
}

namespace detail {
template <class R, class F, class Better>
std::ranges::range_value_t<const R> FindBest(const R& items, F& value, Better better) {
    auto it = std::ranges::begin(items);
    auto end = std::ranges::end(items);
    if (it == end) return {};
    auto best = it;
    float bestValue = static_cast<float>(std::invoke(value, *it));
    for (++it; it != end; ++it) {
        float v = static_cast<float>(std::invoke(value, *it));
        if (better(v, bestValue)) best = it, bestValue = v;
    }
    return *best;
}
}  // namespace detail

// The item with the largest value; the earliest wins a tie. T{} (null for pointers) when empty.
template <Collection R, class F>
requires std::invocable<F&, std::ranges::range_reference_t<const R>> std::ranges::range_value_t<const R>
FindMax(const R& items, F&& value) {
    return detail::FindBest(items, value, [](float a, float b) { return a > b; });
}
// The item with the smallest value; the earliest wins a tie. T{} when empty.
template <Collection R, class F>
requires std::invocable<F&, std::ranges::range_reference_t<const R>> std::ranges::range_value_t<const R>
FindMin(const R& items, F&& value) {
    return detail::FindBest(items, value, [](float a, float b) { return a < b; });
}

namespace detail {
// Index r mod size with r uniform in [0, 2147483647) from the engine's random source.
inline size_t RandomIndex(size_t size) {
    return static_cast<size_t>(engine::Random::Range(0, std::numeric_limits<int32_t>::max())) % size;
}
}  // namespace detail

// An array: `defaultValue` when it has fewer than 2 elements, else a random element.
template <class T>
T RandomOne(std::span<const T> array, std::type_identity_t<T> defaultValue) {
    if (array.size() < 2) return defaultValue;
    return array[detail::RandomIndex(array.size())];
}
template <class T, size_t N>
T RandomOne(const std::array<T, N>& array, std::type_identity_t<T> defaultValue) {
    return RandomOne(std::span<const T>(array), std::move(defaultValue));
}
template <class T, size_t N>
T RandomOne(const T (&array)[N], std::type_identity_t<T> defaultValue) {
    return RandomOne(std::span<const T>(array), std::move(defaultValue));
}
// A list: `defaultValue` when empty, else a random item (the only one for a single item).
template <class T>
T RandomOne(const std::vector<T>& list, std::type_identity_t<T> defaultValue) {
    if (list.empty()) return defaultValue;
    return list[detail::RandomIndex(list.size())];
}

// Fisher-Yates from the back, in place, drawing from `randomer` or, when none is given, from
// the engine's random source. Returns the list.
template <class T>
std::vector<T>& Shuffle(std::vector<T>& list, engine::RandomGenerator* randomer = nullptr) {
    for (int n = static_cast<int>(list.size()); n > 1;) {
        int i = randomer ? randomer->Range(0, n) : engine::Random::Range(0, n);
        --n;
        std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(n)]);
    }
    return list;
}

// ---------------------------------------------------------------------------------------
// Types

// True when T0 is T1 or derives from it.
template <class T0, class T1>
constexpr bool IsSameTypes() {
    return std::is_same_v<T0, T1> || std::is_base_of_v<T1, T0>;
}
// True when `self` is not null and is a T.
template <class T, class U>
bool IsTypeOf(const U* self) {
    if (!self) return false;
    if constexpr (std::is_base_of_v<T, U>) {
        return true;
    } else {
        static_assert(std::is_polymorphic_v<U>, "IsTypeOf needs a polymorphic type to look at");
        return dynamic_cast<const T*>(self) != nullptr;
    }
}
// `self` as a T, or null when it is not one.
template <class T, class U>
T* As(U* self) {
    if constexpr (std::is_base_of_v<T, U>) {
        return self;
    } else {
        static_assert(std::is_polymorphic_v<U>, "As needs a polymorphic type to look at");
        return dynamic_cast<T*>(self);
    }
}
template <class T, class U>
const T* As(const U* self) {
    return As<T>(const_cast<U*>(self));
}

// ---------------------------------------------------------------------------------------
// ToEnum

namespace detail {
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string_view TrimBlanks(std::string_view s);
// A decimal integer with optional sign (and no blanks); false when malformed or out of range.
bool ParseInt64(std::string_view s, int64_t& out);
}  // namespace detail

template <ListedEnum E>
E ToEnum(std::string_view self, E defaultValue) {
    std::string_view text = detail::TrimBlanks(self);
    if (text.empty()) return defaultValue;
    const auto entries = EnumEntries(E{});
    if ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+') {
        int64_t number = 0;
        if (!detail::ParseInt64(text, number)) return defaultValue;
        for (const auto& entry : entries) {
            if (static_cast<int64_t>(static_cast<std::underlying_type_t<E>>(entry.value)) == number)
                return entry.value;
        }
        return defaultValue;
    }
    for (const auto& entry : entries) {
        if (detail::EqualsIgnoreCase(entry.name, text)) return entry.value;
    }
    return defaultValue;
}

}  // namespace MonoEx
}  // namespace Tavrik
