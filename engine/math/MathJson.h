#pragma once
// Internal helpers shared by the JSON forms of curves and gradients.

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace engine::mathjson {

// The double whose shortest text is the float's shortest text, so 0.8f is written as 0.8.
inline double ShortDouble(float f) {
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = f;
    std::from_chars(buf, end, d);
    return d;
}

// A finite float, or for tangents also the strings "Infinity" / "-Infinity".
// On failure sets `error` to "<where>: <what is wrong>".
inline bool ReadFloat(const nlohmann::ordered_json& j, const std::string& where, float& out,
                      std::string& error, bool allowInfinity = false) {
    if (allowInfinity && j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "Infinity" || s == "+Infinity") {
            out = std::numeric_limits<float>::infinity();
            return true;
        }
        if (s == "-Infinity") {
            out = -std::numeric_limits<float>::infinity();
            return true;
        }
        error = where + ": expected a number, \"Infinity\" or \"-Infinity\", got \"" + s + "\"";
        return false;
    }
    if (!j.is_number()) {
        error = where + ": expected a number, got " + j.type_name();
        return false;
    }
    double d = j.get<double>();
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) {
        error = where + ": number out of range";
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

// Writes a float; infinities become "Infinity" / "-Infinity" (JSON has no infinite numbers).
inline nlohmann::ordered_json WriteFloat(float f) {
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    return ShortDouble(f);
}

}  // namespace engine::mathjson
