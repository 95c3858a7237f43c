#pragma once
// Debug helpers: a readable one-line dump of any value, and debug drawing of boxes and box casts.
//
// GetStringDebug promises:
//   null (nullptr, empty pointer or optional, JSON null)         -> "[null]"
//   booleans, characters, integers, floats, enums, strings      -> "[" + text + "]"  ("\0" -> "[null]")
//   collections (vectors, arrays, sets, maps, JSON arrays)      -> "{" + element dumps joined by " " + "}"
//   records with a field list, JSON objects, map entries        -> "{name[value] name[value]}",
//       "{}" when levels <= 0 or nothing is listed; prefixed with "\n" when longer than 100 characters
//   anything else                                               -> ""
// Collection elements and members are dumped with one level less. Record fields and JSON object
// members count as fields (MemberType::Field); a map entry's Key and Value count as properties
// (MemberType::Property).

#include <charconv>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"

namespace Tavrik {

struct DebugEx {
    enum MemberType { Field = 2, Property = 4 };

    // ---------------------------------------------------------------------------------------
    // Readable dumps
    static std::string GetStringDebug(const engine::Json& value, int memberTypes = 6, int levels = 3);
    template <class T>
    static std::string GetStringDebug(const T& value, int memberTypes = 6, int levels = 3);

    // ---------------------------------------------------------------------------------------
    // Debug drawing
    struct Box {
        engine::Vector3 localFrontTopLeft{0};
        engine::Vector3 localFrontTopRight{0};
        engine::Vector3 localFrontBottomLeft{0};
        engine::Vector3 localFrontBottomRight{0};
        engine::Vector3 origin{0};

        PEL_FIELDS(localFrontTopLeft, localFrontTopRight, localFrontBottomLeft, localFrontBottomRight, origin)

        Box() = default;
        Box(engine::Vector3 origin, engine::Vector3 halfExtents);
        Box(engine::Vector3 origin, engine::Vector3 halfExtents, engine::Quaternion orientation);

        engine::Vector3 localBackTopLeft() const { return -localFrontBottomRight; }
        engine::Vector3 localBackTopRight() const { return -localFrontBottomLeft; }
        engine::Vector3 localBackBottomLeft() const { return -localFrontTopRight; }
        engine::Vector3 localBackBottomRight() const { return -localFrontTopLeft; }

        engine::Vector3 frontTopLeft() const { return localFrontTopLeft + origin; }
        engine::Vector3 frontTopRight() const { return localFrontTopRight + origin; }
        engine::Vector3 frontBottomLeft() const { return localFrontBottomLeft + origin; }
        engine::Vector3 frontBottomRight() const { return localFrontBottomRight + origin; }
        engine::Vector3 backTopLeft() const { return localBackTopLeft() + origin; }
        engine::Vector3 backTopRight() const { return localBackTopRight() + origin; }
        engine::Vector3 backBottomLeft() const { return localBackBottomLeft() + origin; }
        engine::Vector3 backBottomRight() const { return localBackBottomRight() + origin; }

        // Rotates the four stored front corners about the zero point; returns the box for chaining.
        Box& Rotate(engine::Quaternion orientation);
    };

    // One debug line for the current frame. When `lineSink` is set the line goes there instead
    // of the screen (tests and tools); otherwise it is drawn for this frame by a pooled line
    // renderer under the hidden object "DebugLines". Main thread only.
    static void DrawLine(engine::Vector3 start, engine::Vector3 end, engine::Color color);
    static std::function<void(engine::Vector3, engine::Vector3, engine::Color)> lineSink;

    static void DrawBox(engine::Vector3 origin, engine::Vector3 halfExtents, engine::Quaternion orientation,
                        engine::Color color);
    static void DrawBox(const Box& box, engine::Color color);
    static void DrawBoxCastBox(engine::Vector3 origin, engine::Vector3 halfExtents,
                               engine::Quaternion orientation, engine::Vector3 direction, float distance,
                               engine::Color color);
    static void DrawBoxCastOnHit(engine::Vector3 origin, engine::Vector3 halfExtents,
                                 engine::Quaternion orientation, engine::Vector3 direction,
                                 float hitInfoDistance, engine::Color color);
    static engine::Vector3 CastCenterOnCollision(engine::Vector3 origin, engine::Vector3 direction,
                                                 float hitInfoDistance);
    static engine::Vector3 RotatePointAroundPivot(engine::Vector3 point, engine::Vector3 pivot,
                                                  engine::Quaternion rotation);

    // ---------------------------------------------------------------------------------------
    // Building blocks of the dumps (public so that custom dumps read the same).
    static std::string Bracket(std::string text);  // "[text]", "[null]" for the single NUL character
    static std::string FloatText(double value, bool isFloat);
    // Closes an element list started with "{": drops the last character when longer than 3.
    static std::string CloseList(std::string text);
    // Closes a member list started with "{": drops a trailing blank, adds "}", "\n" prefix past 100.
    static std::string CloseMembers(std::string text);
};

// -------------------------------------------------------------------------------------------
namespace detail {

template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
struct IsGlmVector : std::false_type {};
template <glm::length_t L, class T, glm::qualifier Q>
struct IsGlmVector<glm::vec<L, T, Q>> : std::true_type {};

template <class T>
concept Iterable = requires(const T& t) {
    std::begin(t);
    std::end(t);
};

template <class T>
concept StringLike =
    std::is_convertible_v<const T&, std::string_view> && !std::is_pointer_v<T> && !std::is_array_v<T>;

struct FieldDumper {
    std::string* text;
    int memberTypes;
    int levels;
    template <class F>
    void operator()(const char* name, F& field) {
        if ((memberTypes & DebugEx::Field) == 0) return;
        *text += name;
        *text += DebugEx::GetStringDebug(static_cast<const F&>(field), memberTypes, levels - 1);
        *text += ' ';
    }
};

}  // namespace detail

template <class T>
std::string DebugEx::GetStringDebug(const T& value, int memberTypes, int levels) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, engine::Json>) {
        return GetStringDebug(static_cast<const engine::Json&>(value), memberTypes, levels);
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        return "[null]";
    } else if constexpr (std::is_same_v<U, bool>) {
        return Bracket(value ? "true" : "false");
    } else if constexpr (std::is_same_v<U, char>) {
        return Bracket(std::string(1, value));
    } else if constexpr (std::is_enum_v<U>) {
        return Bracket(std::to_string(static_cast<long long>(value)));
    } else if constexpr (std::is_integral_v<U>) {
        return Bracket(std::to_string(value));
    } else if constexpr (std::is_floating_point_v<U>) {
        return Bracket(FloatText(static_cast<double>(value), std::is_same_v<U, float>));
    } else if constexpr (std::is_array_v<U> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
        return Bracket(std::string(value, strnlen(value, std::extent_v<U>)));
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        return value ? Bracket(value) : std::string("[null]");
    } else if constexpr (detail::StringLike<U>) {
        return Bracket(std::string(std::string_view(value)));
    } else if constexpr (std::is_pointer_v<U> || detail::IsSmartPointer<U>::value) {
        if constexpr (std::is_void_v<std::remove_cv_t<std::remove_pointer_t<U>>>) {
            return value ? std::string() : std::string("[null]");
        } else {
            return value ? GetStringDebug(*value, memberTypes, levels) : std::string("[null]");
        }
    } else if constexpr (detail::IsOptional<U>::value) {
        return value ? GetStringDebug(*value, memberTypes, levels) : std::string("[null]");
    } else if constexpr (detail::IsPair<U>::value) {
        // A map entry: a record of two readable properties, Key and Value.
        if (levels <= 0) return "{}";
        std::string text = "{";
        if (memberTypes & Property) {
            text += "Key" + GetStringDebug(value.first, memberTypes, levels - 1) + " ";
            text += "Value" + GetStringDebug(value.second, memberTypes, levels - 1) + " ";
        }
        return CloseMembers(std::move(text));
    } else if constexpr (detail::Iterable<U>) {
        std::string text = "{";
        for (const auto& element : value) {
            text += GetStringDebug(element, memberTypes, levels - 1);
            text += ' ';
        }
        return CloseList(std::move(text));
    } else if constexpr (engine::HasFields<U>) {
        if (levels <= 0) return "{}";
        std::string text = "{";
        detail::FieldDumper dumper{&text, memberTypes, levels};
        // Visiting only reads: the dumper takes each field as const.
        const_cast<U&>(value).VisitFields(dumper);
        return CloseMembers(std::move(text));
    } else if constexpr (detail::IsGlmVector<U>::value || std::is_same_v<U, engine::Quaternion> ||
                         std::is_same_v<U, engine::Color>) {
        if (levels <= 0) return "{}";
        std::string text = "{";
        if (memberTypes & Field) {
            auto add = [&](const char* name, auto component) {
                text += name + GetStringDebug(component, memberTypes, levels - 1) + " ";
            };
            if constexpr (std::is_same_v<U, engine::Color>) {
                add("r", value.r), add("g", value.g), add("b", value.b), add("a", value.a);
            } else {
                add("x", value.x);
                if constexpr (U::length() > 1) add("y", value.y);
                if constexpr (U::length() > 2) add("z", value.z);
                if constexpr (U::length() > 3) add("w", value.w);
            }
        }
        return CloseMembers(std::move(text));
    } else {
        return "";
    }
}

}  // namespace Tavrik
