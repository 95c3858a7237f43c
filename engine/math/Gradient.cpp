/*
 * Turns a position into a colour by finding the neighbouring colour keys and alpha keys separately
 * and blending each pair. The lookup is a binary search, so it relies on both lists being in
 * ascending time order; the constructor and SetKeys establish that order, and Evaluate does not
 * check it. The JSON reader fills a temporary gradient, passes it through SetKeys to sort it, and
 * only then replaces the caller's object.
 */
#include "engine/math/Gradient.h"

#include <algorithm>
#include <cmath>

#include "engine/math/MathJson.h"

namespace engine {

namespace {

// Sorting comes before trimming, so with ten keys the two latest in time are dropped, not the two
// listed last. The sort is stable, so keys at equal times keep the caller's order.
template <class Key>
void SortAndTrim(std::vector<Key>& keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    if (keys.size() > static_cast<size_t>(Gradient::kMaxKeys)) keys.resize(Gradient::kMaxKeys);
}

// Index of the first key at or after t, in [0, size].
template <class Key>
size_t FirstAtOrAfter(const std::vector<Key>& keys, float t) {
    // Among keys with equal times this finds the first: for times 0, 0.5, 0.5, 1 and t = 0.5 the
    // index is 1.
    auto it =
        std::lower_bound(keys.begin(), keys.end(), t, [](const Key& k, float time) { return k.time < time; });
    return static_cast<size_t>(it - keys.begin());
}

// Blend: fills k0, k1 and the fraction between them; Fixed: k0 == k1.
template <class Key>
void Neighbours(const std::vector<Key>& keys, float t, GradientMode mode, const Key*& k0, const Key*& k1,
                float& f) {
    size_t i = FirstAtOrAfter(keys, t);
    f = 0.0f;
    // Past the last key. The list must not be empty here, since back() needs an element; Evaluate
    // tests for that before calling.
    if (i == keys.size()) {
        k0 = k1 = &keys.back();
    } else if (i == 0 || mode == GradientMode::Fixed) {
        // Index 0 has no left neighbour, so it must be caught before keys[i - 1] is read.
        k0 = k1 = &keys[i];
    } else {
        // keys[i - 1].time < t <= keys[i].time, so the span is positive.
        k0 = &keys[i - 1];
        k1 = &keys[i];
        // With keys at 0.2 and 0.6, t = 0.3 gives 0.1 / 0.4 = 0.25.
        f = (t - k0->time) / (k1->time - k0->time);
    }
}

}  // namespace

Gradient::Gradient(std::initializer_list<GradientColorKey> colors,
                   std::initializer_list<GradientAlphaKey> alphas, GradientMode gradientMode)
    : colorKeys(colors), alphaKeys(alphas), mode(gradientMode) {
    SortAndTrim(colorKeys);
    SortAndTrim(alphaKeys);
}

// The vectors are taken by value and moved in, which lets FromJson hand over the gradient's own
// lists without losing them.
void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
    colorKeys = std::move(colors);
    alphaKeys = std::move(alphas);
    SortAndTrim(colorKeys);
    SortAndTrim(alphaKeys);
}

Color Gradient::Evaluate(float t) const {
    // Clamp01 would let NaN through because both of its comparisons are false, so NaN is mapped to
    // the start explicitly.
    t = std::isnan(t) ? 0.0f : Mathf::Clamp01(t);
    // Starting from opaque white supplies the channels of whichever kind has no keys.
    Color out = Color::White();
    float f = 0.0f;
    if (!colorKeys.empty()) {
        const GradientColorKey *a = nullptr, *b = nullptr;
        Neighbours(colorKeys, t, mode, a, b, f);
        out.r = Mathf::LerpUnclamped(a->color.r, b->color.r, f);
        out.g = Mathf::LerpUnclamped(a->color.g, b->color.g, f);
        out.b = Mathf::LerpUnclamped(a->color.b, b->color.b, f);
    }
    if (!alphaKeys.empty()) {
        const GradientAlphaKey *a = nullptr, *b = nullptr;
        // Alpha keys have their own times, so the fraction is computed afresh and the colour's
        // value of f is overwritten.
        Neighbours(alphaKeys, t, mode, a, b, f);
        out.a = Mathf::LerpUnclamped(a->alpha, b->alpha, f);
    }
    return out;
}

const char* ToString(GradientMode mode) { return mode == GradientMode::Fixed ? "Fixed" : "Blend"; }

// Leaves `out` untouched when the name is not recognised.
bool ParseGradientMode(const std::string& text, GradientMode& out) {
    if (text == "Blend") {
        out = GradientMode::Blend;
    } else if (text == "Fixed") {
        out = GradientMode::Fixed;
    } else {
        return false;
    }
    return true;
}

void ToJson(nlohmann::ordered_json& out, const Gradient& gradient) {
    using mathjson::WriteFloat;
    auto colors = nlohmann::ordered_json::array();
    for (const GradientColorKey& k : gradient.colorKeys) {
        // The time goes last in each inner array, where ReadKeys looks for it.
        colors.push_back(
            {WriteFloat(k.color.r), WriteFloat(k.color.g), WriteFloat(k.color.b), WriteFloat(k.time)});
    }
    auto alphas = nlohmann::ordered_json::array();
    for (const GradientAlphaKey& k : gradient.alphaKeys)
        alphas.push_back({WriteFloat(k.alpha), WriteFloat(k.time)});
    out = nlohmann::ordered_json::object();
    out["colorKeys"] = std::move(colors);
    out["alphaKeys"] = std::move(alphas);
    out["mode"] = ToString(gradient.mode);
}

namespace {

// Reads `name` (an array of keys, each an array of `width` numbers, the last one a time in [0, 1])
// into `keys` through `assign(key, numbers)`.
template <class Key, class Assign>
bool ReadKeys(const nlohmann::ordered_json& obj, const char* name, size_t width, const char* shape,
              std::vector<Key>& keys, std::string& error, Assign assign) {
    auto it = obj.find(name);
    // A missing member counts as success and leaves `keys` as it was.
    if (it == obj.end()) return true;
    if (!it->is_array()) {
        error = std::string(name) + ": expected an array, got " + it->type_name();
        return false;
    }
    // Too many keys are an error here, so the trimming in SetKeys never silently drops keys that
    // came from JSON.
    if (it->size() > static_cast<size_t>(Gradient::kMaxKeys)) {
        error = std::string(name) + ": at most " + std::to_string(Gradient::kMaxKeys) + " keys, got " +
                std::to_string(it->size());
        return false;
    }
    keys.clear();
    for (size_t i = 0; i < it->size(); ++i) {
        const auto& j = (*it)[i];
        std::string where = std::string(name) + "[" + std::to_string(i) + "]";
        // The width check also keeps the j[n] reads below within bounds.
        if (!j.is_array() || j.size() != width) {
            error = where + ": expected " + shape + ", got " + j.dump();
            return false;
        }
        // Four slots fit the widest key, [r, g, b, time]; a larger `width` would need a larger
        // array.
        float numbers[4] = {};
        for (size_t n = 0; n < width; ++n) {
            if (!mathjson::ReadFloat(j[n], where + "[" + std::to_string(n) + "]", numbers[n], error))
                return false;
        }
        float time = numbers[width - 1];
        if (time < 0.0f || time > 1.0f) {
            error = where + ": time " + j[width - 1].dump() + " is outside 0 .. 1";
            return false;
        }
        Key key;
        assign(key, numbers);
        keys.push_back(key);
    }
    return true;
}

}  // namespace

bool FromJson(const nlohmann::ordered_json& in, Gradient& gradient, std::string& error) {
    if (!in.is_object()) {
        error = std::string("gradient: expected an object, got ") + in.type_name();
        return false;
    }
    // Everything is read into a local gradient so that an early return leaves the caller's one
    // unchanged.
    Gradient result;
    bool ok = ReadKeys(in, "colorKeys", 4, "[r, g, b, time]", result.colorKeys, error,
                       [](GradientColorKey& k, const float* n) {
                           k.color = Color{n[0], n[1], n[2], 1.0f};
                           k.time = n[3];
                       }) &&
              ReadKeys(in, "alphaKeys", 2, "[alpha, time]", result.alphaKeys, error,
                       [](GradientAlphaKey& k, const float* n) {
                           k.alpha = n[0];
                           k.time = n[1];
                       });
    if (!ok) return false;
    if (auto it = in.find("mode"); it != in.end()) {
        // The type test must come first, because get<std::string>() throws on a value that is not
        // a string.
        if (!it->is_string() || !ParseGradientMode(it->get<std::string>(), result.mode)) {
            error = "mode: expected \"Blend\" or \"Fixed\", got " + it->dump();
            return false;
        }
    }
    // Keys may be listed in any order in the JSON; this puts them in the order the binary search
    // needs.
    result.SetKeys(std::move(result.colorKeys), std::move(result.alphaKeys));
    gradient = std::move(result);
    return true;
}

}  // namespace engine
