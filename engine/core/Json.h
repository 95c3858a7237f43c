#pragma once
// JSON reading and writing of any value whose type has a field list (Reflect.h), of the
// engine's value types and of containers of them.
//
// Writing keeps declaration order and writes floats in their shortest form (0.8, not
// 0.800000011920929). Reading: a missing member keeps its default, unknown members are
// ignored, a member of the wrong kind keeps its default and is reported with its path
// ("rewards[2].value: expected a number"); text that does not parse is an error carrying the
// parser's message.

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/math/Curve.h"
#include "engine/math/Gradient.h"
#include "engine/math/Math.h"

namespace engine {

// Collects what went wrong while reading, with the path of the member at fault.
class JsonReadContext {
public:
    std::vector<std::string> errors;
    std::vector<std::string> path;
    // Hook for references and resource links inside templates (set by the template loader).
    std::function<void(const Json&, void* /*Ref field*/, const std::type_info& /*target*/,
                       bool (*assign)(void* field, void* target))>
        onReference;

    std::string Where() const;
    void Fail(std::string message);
    bool Ok() const { return errors.empty(); }
};

// The double nearest to f's shortest decimal form. JSON has no infinity or NaN (they would be
// written as null, which no number member reads back): infinities are written as the largest
// finite float of their sign, NaN as 0.
double ShortestFloatValue(float f);
double StorableDouble(double d);  // the same for a double

// ---------------------------------------------------------------------------------------
// Writing
template <class T>
void WriteJson(Json& j, const T& v);

struct JsonWriter {
    Json* out;
    template <class F>
    void operator()(const char* name, F& field) {
        WriteJson((*out)[name], field);
    }
};

template <class T>
struct JsonCodec;  // specialise for types that are neither records nor built in

template <class T>
concept HasJsonCodec = requires(Json& j, const T& v, T& m, JsonReadContext& c) {
    JsonCodec<T>::Write(j, v);
    JsonCodec<T>::Read(j, m, c);
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <class T>
void WriteJson(Json& j, const T& v) {
    if constexpr (HasJsonCodec<T>) {
        JsonCodec<T>::Write(j, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        j = v;
    } else if constexpr (std::is_same_v<T, float>) {
        j = ShortestFloatValue(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        j = StorableDouble(static_cast<double>(v));
    } else if constexpr (std::is_integral_v<T>) {
        j = v;
    } else if constexpr (std::is_enum_v<T>) {
        j = static_cast<std::underlying_type_t<T>>(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        j = v;
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
        j = Json::array();
        for (const auto& e : v) {
            Json item;
            WriteJson(item, e);
            j.push_back(std::move(item));
        }
    } else if constexpr (IsStringMap<T>::value) {
        j = Json::object();
        for (const auto& [k, e] : v)
            WriteJson(j[k], e);
    } else if constexpr (IsOptional<T>::value) {
        if (v) WriteJson(j, *v);
        else j = nullptr;
    } else if constexpr (HasFields<T>) {
        j = Json::object();
        JsonWriter w{&j};
        const_cast<T&>(v).VisitFields(w);
    } else {
        static_assert(sizeof(T) == 0, "WriteJson: this type has no field list and no JsonCodec");
    }
}

// ---------------------------------------------------------------------------------------
// Reading
template <class T>
void ReadJson(const Json& j, T& v, JsonReadContext& ctx);

// A JSON number into `v` when it fits the type: a whole number within the integer type's range
// (1e30 or 4294967297 for an int are refused, never wrapped), a finite value within float's
// range for a float. Otherwise `v` keeps its value, the failure is reported with the member's
// path and false returned.
template <class T>
bool ReadNumber(const Json& j, T& v, JsonReadContext& ctx) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if constexpr (std::is_integral_v<T>) {
        using L = std::numeric_limits<T>;
        auto refuse = [&](auto value) {
            ctx.Fail(fmt::format("{} is out of range ({} to {})", value, +L::min(), +L::max()));
            return false;
        };
        if (j.is_number_unsigned()) {
            uint64_t u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(L::max())) return refuse(u);
            v = static_cast<T>(u);
        } else if (j.is_number_integer()) {
            int64_t i = j.get<int64_t>();
            bool below = std::is_signed_v<T> ? i < static_cast<int64_t>(L::min()) : i < 0;
            bool above = i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(L::max());
            if (below || above) return refuse(i);
            v = static_cast<T>(i);
        } else {
            double d = j.get<double>();
            // Both bounds are powers of two, so the comparisons are exact.
            const double lo = std::is_signed_v<T> ? -std::ldexp(1.0, L::digits) : 0.0;
            const double hi = std::ldexp(1.0, L::digits);
            if (!(d >= lo && d < hi)) return refuse(d);
            if (d != std::trunc(d)) {
                ctx.Fail("expected a whole number");
                return false;
            }
            v = static_cast<T>(d);
        }
    } else {
        double d = j.get<double>();
        if constexpr (sizeof(T) < sizeof(double)) {
            // Refused from halfway between the largest float and 2^128 on (it rounds to
            // infinity); below, it reads as the nearest float, the largest one included (whose
            // shortest text, 3.4028235e+38, is a little above it).
            using L = std::numeric_limits<T>;
            const double limit =
                std::ldexp(1.0, L::max_exponent) - std::ldexp(1.0, L::max_exponent - L::digits - 1);
            if (!(std::fabs(d) < limit)) {
                ctx.Fail(fmt::format("{} is out of range for a {}-bit float", d, sizeof(T) * 8));
                return false;
            }
            if (std::fabs(d) <= static_cast<double>(L::max())) v = static_cast<T>(d);
            else v = d > 0 ? L::max() : -L::max();
        } else {
            if (!std::isfinite(d)) {
                ctx.Fail(fmt::format("{} is out of range for a {}-bit float", d, sizeof(T) * 8));
                return false;
            }
            v = static_cast<T>(d);
        }
    }
    return true;
}

struct JsonReader {
    const Json* in;
    JsonReadContext* ctx;
    template <class F>
    void operator()(const char* name, F& field) {
        auto it = in->find(name);
        if (it == in->end()) return;  // missing: keep the default
        ctx->path.emplace_back(name);
        ReadJson(*it, field, *ctx);
        ctx->path.pop_back();
    }
};

template <class T>
void ReadJson(const Json& j, T& v, JsonReadContext& ctx) {
    if constexpr (HasJsonCodec<T>) {
        JsonCodec<T>::Read(j, v, ctx);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (j.is_boolean()) v = j.get<bool>();
        else if (j.is_number_integer()) v = j.get<int64_t>() != 0;
        else ctx.Fail("expected true or false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (!j.is_number()) return ctx.Fail("expected a number");
        ReadNumber(j, v, ctx);
    } else if constexpr (std::is_enum_v<T>) {
        if (!j.is_number()) return ctx.Fail("expected an enumeration value (a whole number)");
        std::underlying_type_t<T> u{};
        if (ReadNumber(j, u, ctx)) v = static_cast<T>(u);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (j.is_string()) v = j.get<std::string>();
        else if (j.is_null()) v.clear();
        else ctx.Fail("expected a string");
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) return ctx.Fail("expected an array");
        // Elements are read in place (the storage is reserved up front, so their addresses stay
        // put): references inside them resolve after the whole template is read.
        T out;
        out.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            ctx.path.push_back(fmt::format("[{}]", i));
            out.emplace_back();
            ReadJson(j[i], out.back(), ctx);
            ctx.path.pop_back();
        }
        v = std::move(out);
    } else if constexpr (IsArray<T>::value) {
        if (!j.is_array()) return ctx.Fail("expected an array");
        for (size_t i = 0; i < j.size() && i < v.size(); ++i) {
            ctx.path.push_back(fmt::format("[{}]", i));
            ReadJson(j[i], v[i], ctx);
            ctx.path.pop_back();
        }
    } else if constexpr (IsStringMap<T>::value) {
        if (!j.is_object()) return ctx.Fail("expected an object");
        T out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            ctx.path.push_back(it.key());
            ReadJson(it.value(), out[it.key()], ctx);
            ctx.path.pop_back();
        }
        v = std::move(out);
    } else if constexpr (IsOptional<T>::value) {
        if (j.is_null()) v.reset();
        else {
            typename T::value_type e{};
            ReadJson(j, e, ctx);
            v = std::move(e);
        }
    } else if constexpr (HasFields<T>) {
        if (!j.is_object()) return ctx.Fail("expected an object");
        JsonReader r{&j, &ctx};
        v.VisitFields(r);
    } else {
        static_assert(sizeof(T) == 0, "ReadJson: this type has no field list and no JsonCodec");
    }
}

// Engine value types: vectors as [x, y(, z(, w))], quaternions as [x, y, z, w], colours as
// [r, g, b, a] (also "#RRGGBB" / "#RRGGBBAA"), rectangles as [x, y, width, height].
template <>
struct JsonCodec<Vector2> {
    static void Write(Json& j, const Vector2& v);
    static void Read(const Json& j, Vector2& v, JsonReadContext& c);
};
template <>
struct JsonCodec<Vector3> {
    static void Write(Json& j, const Vector3& v);
    static void Read(const Json& j, Vector3& v, JsonReadContext& c);
};
template <>
struct JsonCodec<Vector4> {
    static void Write(Json& j, const Vector4& v);
    static void Read(const Json& j, Vector4& v, JsonReadContext& c);
};
template <>
struct JsonCodec<Quaternion> {
    static void Write(Json& j, const Quaternion& v);
    static void Read(const Json& j, Quaternion& v, JsonReadContext& c);
};
template <>
struct JsonCodec<Color> {
    static void Write(Json& j, const Color& v);
    static void Read(const Json& j, Color& v, JsonReadContext& c);
};
template <>
struct JsonCodec<Rect> {
    static void Write(Json& j, const Rect& v);
    static void Read(const Json& j, Rect& v, JsonReadContext& c);
};

template <>
struct JsonCodec<AnimationCurve> {
    static void Write(Json& j, const AnimationCurve& v) { ToJson(j, v); }
    static void Read(const Json& j, AnimationCurve& v, JsonReadContext& c) {
        std::string error;
        if (!FromJson(j, v, error)) c.Fail(error);
    }
};
template <>
struct JsonCodec<Gradient> {
    static void Write(Json& j, const Gradient& v) { ToJson(j, v); }
    static void Read(const Json& j, Gradient& v, JsonReadContext& c) {
        std::string error;
        if (!FromJson(j, v, error)) c.Fail(error);
    }
};

// ---------------------------------------------------------------------------------------
// Whole texts.
struct JsonResult {
    bool ok = true;
    std::string error;  // parser's message or the members at fault, "; "-separated
    explicit operator bool() const { return ok; }
};

// Parses text into `out` (members missing from the text keep the values `out` already has).
template <class T>
JsonResult FromJsonText(std::string_view text, T& out) {
    Json j;
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    JsonReadContext ctx;
    ReadJson(j, out, ctx);
    if (ctx.Ok()) return {};
    std::string all;
    for (auto& e : ctx.errors)
        all += (all.empty() ? "" : "; ") + e;
    return {false, all};
}

template <class T>
std::string ToJsonText(const T& v, bool pretty = false) {
    Json j;
    WriteJson(j, v);
    return j.dump(pretty ? 2 : -1);
}

// Parses text with the parser's message on failure.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr);

// A readable multi-line dump of a value with a field list ("name = value" per line).
template <class T>
std::string DebugDump(const T& v) {
    Json j;
    WriteJson(j, v);
    return j.dump(2);
}

}  // namespace engine
