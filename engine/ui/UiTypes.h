#pragma once
// Small value types and enumerations of the UI, with their JSON forms. Enumerations are
// written by name ("MiddleCenter") and read from a name or from their number.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Json.h"
#include "engine/math/Math.h"

namespace engine {

// How a canvas is placed: over the whole screen, in front of a camera, or in the world.
enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// Where text sits inside its rectangle.
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };
enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
// Fill origins: Horizontal: Left 0, Right 1. Vertical: Bottom 0, Top 1. Radial90: BottomLeft 0,
// TopLeft 1, TopRight 2, BottomRight 3. Radial180: Bottom 0, Left 1, Top 2, Right 3.
// Radial360: Bottom 0, Right 1, Top 2, Left 3.

enum class UiScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

enum class SelectableTransition { None = 0, ColorTint = 1 };
enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
enum class InputLineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
enum class InputContentType { Standard = 0, IntegerNumber = 1, DecimalNumber = 2, Alphanumeric = 3 };

enum class RectAxis { Horizontal = 0, Vertical = 1 };
enum class RectEdge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// 8-bit RGBA colour of UI vertices.
struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    static Color32 From(const Color& c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    friend bool operator==(const Color32&, const Color32&) = default;
};

namespace detail {
// Names of an enumeration's values, indexed by value (values are 0 .. N-1).
template <class E>
struct EnumNames;

#define PEL_UI_ENUM_NAMES(E, ...)                       \
    template <>                                         \
    struct EnumNames<E> {                               \
        static constexpr std::array names{__VA_ARGS__}; \
    };
PEL_UI_ENUM_NAMES(RenderMode, "ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace")
PEL_UI_ENUM_NAMES(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                  "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight")
PEL_UI_ENUM_NAMES(HorizontalWrapMode, "Wrap", "Overflow")
PEL_UI_ENUM_NAMES(VerticalWrapMode, "Truncate", "Overflow")
PEL_UI_ENUM_NAMES(FontStyle, "Normal", "Bold", "Italic", "BoldAndItalic")
PEL_UI_ENUM_NAMES(ImageType, "Simple", "Sliced", "Tiled", "Filled")
PEL_UI_ENUM_NAMES(FillMethod, "Horizontal", "Vertical", "Radial90", "Radial180", "Radial360")
PEL_UI_ENUM_NAMES(UiScaleMode, "ConstantPixelSize", "ScaleWithScreenSize", "ConstantPhysicalSize")
PEL_UI_ENUM_NAMES(ScreenMatchMode, "MatchWidthOrHeight", "Expand", "Shrink")
PEL_UI_ENUM_NAMES(SelectableTransition, "None", "ColorTint")
PEL_UI_ENUM_NAMES(MovementType, "Unrestricted", "Elastic", "Clamped")
PEL_UI_ENUM_NAMES(InputLineType, "SingleLine", "MultiLineSubmit", "MultiLineNewline")
PEL_UI_ENUM_NAMES(InputContentType, "Standard", "IntegerNumber", "DecimalNumber", "Alphanumeric")
#undef PEL_UI_ENUM_NAMES
}  // namespace detail

// The name of an enumeration value ("" when out of range).
template <class E>
std::string_view EnumName(E value) {
    auto i = static_cast<size_t>(value);
    const auto& n = detail::EnumNames<E>::names;
    return i < n.size() ? std::string_view(n[i]) : std::string_view();
}

template <class E>
requires requires { detail::EnumNames<E>::names; }
struct JsonCodec<E> {
    static void Write(Json& j, const E& v) {
        auto name = EnumName(v);
        if (name.empty()) j = static_cast<int>(v);
        else j = std::string(name);
    }
    static void Read(const Json& j, E& v, JsonReadContext& c) {
        const auto& names = detail::EnumNames<E>::names;
        if (j.is_string()) {
            const auto& s = j.get_ref<const std::string&>();
            for (size_t i = 0; i < names.size(); ++i)
                if (s == names[i]) {
                    v = static_cast<E>(i);
                    return;
                }
            std::string all;
            for (auto* n : names)
                all += (all.empty() ? "" : ", ") + std::string(n);
            return c.Fail("unknown value \"" + s + "\" (expected one of " + all + ")");
        }
        if (j.is_number_integer()) {
            auto i = j.get<int64_t>();
            if (i >= 0 && i < static_cast<int64_t>(names.size())) {
                v = static_cast<E>(i);
                return;
            }
            return c.Fail("value " + std::to_string(i) + " out of range");
        }
        c.Fail("expected a name or a number");
    }
};

}  // namespace engine
