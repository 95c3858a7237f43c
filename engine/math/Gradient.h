#pragma once
// Colour gradients: a colour as a function of a position in [0, 1], built from colour keys and
// alpha keys that are evaluated independently.
//
// JSON form (see ToJson / FromJson):
//   {"colorKeys": [[r, g, b, time], ...], "alphaKeys": [[alpha, time], ...], "mode": "Blend"}
// Missing members keep their defaults; key times lie in [0, 1]; at most kMaxKeys keys of each kind.

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

struct GradientColorKey {
    Color color;     // only r, g, b are used; alpha comes from the alpha keys
    float time = 0;  // 0 .. 1
    friend bool operator==(const GradientColorKey&, const GradientColorKey&) = default;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;  // 0 .. 1
    friend bool operator==(const GradientAlphaKey&, const GradientAlphaKey&) = default;
};

enum class GradientMode {
    Blend,  // linear between the neighbouring keys
    Fixed,  // the first key at or after the position, without blending
};

class Gradient {
public:
    static constexpr int kMaxKeys = 8;  // per kind, as content tools expect

    // Keys in ascending time order (see SetKeys). No colour keys: white; no alpha keys: opaque.
    std::vector<GradientColorKey> colorKeys;
    std::vector<GradientAlphaKey> alphaKeys;
    GradientMode mode = GradientMode::Blend;

    // Empty: evaluates to opaque white everywhere.
    Gradient() = default;
    Gradient(std::initializer_list<GradientColorKey> colors, std::initializer_list<GradientAlphaKey> alphas,
             GradientMode gradientMode = GradientMode::Blend);

    // Replaces the keys, sorted by time (stable); keeps the first kMaxKeys of each kind.
    void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);

    // The colour at position t (clamped to [0, 1]); before the first key a kind gives its first
    // key, after the last key its last key. Never allocates.
    Color Evaluate(float t) const;

    friend bool operator==(const Gradient&, const Gradient&) = default;
};

// "Blend", "Fixed".
const char* ToString(GradientMode mode);
bool ParseGradientMode(const std::string& text, GradientMode& out);

void ToJson(nlohmann::ordered_json& out, const Gradient& gradient);
// Reads the JSON form above; keys out of order are sorted. On failure returns false, sets `error`
// to a message naming the member at fault and leaves `gradient` unchanged.
bool FromJson(const nlohmann::ordered_json& in, Gradient& gradient, std::string& error);

}  // namespace engine
