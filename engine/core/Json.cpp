/*
 * Converts engine value types to and from JSON and builds the paths that error messages carry.
 * Writers pass their components through Floats, which makes each one finite and short. Readers
 * fill local variables first and assign the target only once every component has been accepted, so
 * a refused value leaves the target as it was and adds an entry to the context's errors.
 */
#include "engine/core/Json.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace engine {

// A dot goes before a name but not before an index: the parts rewards, [2] and value give
// rewards[2].value.
std::string JsonReadContext::Where() const {
    std::string w;
    for (auto& p : path) {
        if (!w.empty() && p[0] != '[') w += '.';
        w += p;
    }
    return w;
}

void JsonReadContext::Fail(std::string message) {
    std::string where = Where();
    errors.push_back(where.empty() ? std::move(message) : where + ": " + message);
}

double ShortestFloatValue(float f) {
    if (std::isnan(f)) return 0;
    if (std::isinf(f)) f = std::copysign(std::numeric_limits<float>::max(), f);
    char buf[32];
    // to_chars writes no terminator, so one byte is held back for the zero that strtod needs.
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf) - 1, f);
    if (ec != std::errc()) return f;
    *end = 0;
    return std::strtod(buf, nullptr);
}

double StorableDouble(double d) {
    if (std::isnan(d)) return 0;
    if (std::isinf(d)) return std::copysign(std::numeric_limits<double>::max(), d);
    return d;
}

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

namespace {
// On failure, out may already hold the components read before the bad one, so callers pass a local
// array. In the object form an absent key keeps what the caller put there, and minCount does not
// apply.
template <size_t N>
bool ReadFloats(const Json& j, float (&out)[N], size_t minCount, JsonReadContext& c) {
    if (j.is_object()) {
        static const char* names[] = {"x", "y", "z", "w"};
        for (size_t i = 0; i < N; ++i) {
            auto it = j.find(names[i]);
            if (it == j.end()) continue;
            if (!it->is_number()) {
                c.Fail(std::string("expected a number for ") + names[i]);
                return false;
            }
            // The key is on the path only while ReadNumber runs, and comes off before the early
            // return so that later errors don't inherit it.
            c.path.emplace_back(names[i]);
            bool fits = ReadNumber(*it, out[i], c);
            c.path.pop_back();
            if (!fits) return false;
        }
        return true;
    }
    if (!j.is_array() || j.size() < minCount || j.size() > N) {
        c.Fail(fmt::format("expected an array of {} numbers", N));
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) {
            c.Fail(fmt::format("expected an array of {} numbers", N));
            return false;
        }
        c.path.push_back(fmt::format("[{}]", i));
        bool fits = ReadNumber(j[i], out[i], c);
        c.path.pop_back();
        if (!fits) return false;
    }
    return true;
}

Json Floats(std::initializer_list<float> fs) {
    Json a = Json::array();
    for (float f : fs)
        a.push_back(ShortestFloatValue(f));
    return a;
}
}  // namespace

void JsonCodec<Vector2>::Write(Json& j, const Vector2& v) { j = Floats({v.x, v.y}); }
void JsonCodec<Vector2>::Read(const Json& j, Vector2& v, JsonReadContext& c) {
    float f[2] = {v.x, v.y};
    if (ReadFloats(j, f, 2, c)) v = {f[0], f[1]};
}
void JsonCodec<Vector3>::Write(Json& j, const Vector3& v) { j = Floats({v.x, v.y, v.z}); }
void JsonCodec<Vector3>::Read(const Json& j, Vector3& v, JsonReadContext& c) {
    // z starts at 0, not v.z: [1, 2] read over (7, 8, 9) gives (1, 2, 0).
    float f[3] = {v.x, v.y, 0};
    if (ReadFloats(j, f, 2, c)) v = {f[0], f[1], f[2]};
}
void JsonCodec<Vector4>::Write(Json& j, const Vector4& v) { j = Floats({v.x, v.y, v.z, v.w}); }
void JsonCodec<Vector4>::Read(const Json& j, Vector4& v, JsonReadContext& c) {
    float f[4] = {v.x, v.y, v.z, v.w};
    if (ReadFloats(j, f, 4, c)) v = {f[0], f[1], f[2], f[3]};
}
void JsonCodec<Quaternion>::Write(Json& j, const Quaternion& q) { j = Floats({q.x, q.y, q.z, q.w}); }
void JsonCodec<Quaternion>::Read(const Json& j, Quaternion& q, JsonReadContext& c) {
    // [x, y, z, w] or Euler degrees [x, y, z].
    float f[4] = {0, 0, 0, 1};
    if (!ReadFloats(j, f, 3, c)) return;
    // An object always takes the second branch, with absent keys filled from the identity: {"y":
    // 1} becomes about (0, 0.707, 0, 0.707) in x, y, z, w order.
    if (j.is_array() && j.size() == 3) q = Quat::Euler(f[0], f[1], f[2]);
    else q = glm::normalize(Quaternion{f[3], f[0], f[1], f[2]});
}
void JsonCodec<Color>::Write(Json& j, const Color& v) { j = Floats({v.r, v.g, v.b, v.a}); }
void JsonCodec<Color>::Read(const Json& j, Color& v, JsonReadContext& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        int n = 0;
        // Without alpha digits sscanf returns 3 and a stays 255: "#FF8000" gives about (1, 0.502,
        // 0, 1). Any other length leaves n at 0 and is refused.
        if (s.size() == 7 || s.size() == 9) n = std::sscanf(s.c_str(), "#%2x%2x%2x%2x", &r, &g, &b, &a);
        if (n < 3) return c.Fail("expected a colour \"#RRGGBB\" or [r, g, b, a]");
        v = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return;
    }
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return c.Fail("expected a colour [r, g, b, a]");
    // Alpha defaults to 1, so [1, 0, 0] is opaque red.
    float f[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return c.Fail("expected a colour [r, g, b, a]");
        if (!ReadNumber(j[i], f[i], c)) return;
    }
    v = {f[0], f[1], f[2], f[3]};
}
void JsonCodec<Rect>::Write(Json& j, const Rect& v) { j = Floats({v.x, v.y, v.width, v.height}); }
void JsonCodec<Rect>::Read(const Json& j, Rect& v, JsonReadContext& c) {
    float f[4] = {v.x, v.y, v.width, v.height};
    // Objects are refused because ReadFloats would look for z and w, not width and height; a bad
    // array has already been reported by ReadFloats.
    if (!j.is_object() && ReadFloats(j, f, 4, c)) v = {f[0], f[1], f[2], f[3]};
    else if (j.is_object()) c.Fail("expected [x, y, width, height]");
}

}  // namespace engine
