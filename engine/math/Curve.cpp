/*
 * Evaluates keyframed curves and converts them to and from JSON. Evaluate first brings the time
 * into the key range by the wrap mode of the side it left, then EvaluateInside finds the segment
 * by binary search and blends its two keys with a cubic. This needs `keys` sorted by time: the
 * constructor and FromJson sort, AddKey inserts in place, and code that edits `keys` directly has
 * to call SortKeys before evaluating.
 */
#include "engine/math/Curve.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Math.h"
#include "engine/math/MathJson.h"

namespace engine {

namespace {
bool EarlierKey(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }
}  // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> initialKeys) : keys(initialKeys) {
    SortKeys();
}

// Stable, so keys with equal times keep their given order, which decides the one that wins in
// EvaluateInside.
void AnimationCurve::SortKeys() { std::stable_sort(keys.begin(), keys.end(), EarlierKey); }

int AnimationCurve::AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }

int AnimationCurve::AddKey(const Keyframe& key) {
    // Finds the first key not earlier than the new one. With times 0, 1, 3 a key at 2 goes in at
    // index 2, while a second key at 1 is refused with -1 and the curve stays as it was.
    auto at = std::lower_bound(keys.begin(), keys.end(), key, EarlierKey);
    if (at != keys.end() && at->time == key.time) return -1;
    auto index = at - keys.begin();
    keys.insert(at, key);
    return static_cast<int>(index);
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0.0f;
    // NaN compares false with both ends of the range, so it has to be caught before the tests
    // below.
    if (keys.size() == 1 || std::isnan(t)) return keys.front().value;
    if (t < keys.front().time) {
        if (preWrapMode == WrapMode::Clamp) return keys.front().value;
        t = WrapTime(preWrapMode, t);
    } else if (t > keys.back().time) {
        if (postWrapMode == WrapMode::Clamp) return keys.back().value;
        t = WrapTime(postWrapMode, t);
    }
    return EvaluateInside(t);
}

// Maps a time outside the key range into it; the key range has at least two keys.
float AnimationCurve::WrapTime(WrapMode mode, float t) const {
    float start = keys.front().time;
    float span = keys.back().time - start;
    // Keys that all share one time leave no cycle to repeat in; written as a negation, the test
    // catches a NaN span too.
    if (!(span > 0.0f)) return start;
    // With keys from 1 to 3 and t = 4.5, the offset is 3.5 and the span 2: Repeat gives 1.5, so
    // time 2.5, and PingPong gives 0.5, so time 1.5.
    float local =
        mode == WrapMode::PingPong ? Mathf::PingPong(t - start, span) : Mathf::Repeat(t - start, span);
    // An infinite time has no place in the cycle; the start is as good as any.
    return std::isfinite(local) ? start + local : start;
}

// t lies within [first key time, last key time] (or is clamped to it).
float AnimationCurve::EvaluateInside(float t) const {
    // The segment [k0, k1] with k0.time <= t < k1.time; at equal key times the later key wins.
    auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                 [](float time, const Keyframe& k) { return time < k.time; });
    if (next == keys.begin()) return keys.front().value;
    // Reached at exactly the last key's time, as upper_bound looks for a strictly later key.
    if (next == keys.end()) return keys.back().value;
    const Keyframe& k0 = *(next - 1);
    const Keyframe& k1 = *next;
    // An infinite tangent makes the segment a step that holds k0's value. The cubic could not
    // express it: at s = 0 it would multiply infinity by zero and return NaN.
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;

    // Greater than zero, because k0.time <= t < k1.time, so the division below holds even when
    // other keys share a time.
    float dt = k1.time - k0.time;
    float s = (t - k0.time) / dt;
    float s2 = s * s;
    float s3 = s2 * s;
    // Cubic Hermite weights. Tangents are slopes per unit of time, hence the factor dt below. From
    // (0, 0) to (2, 10) with flat tangents, t = 0.5 gives s = 0.25 and h01 = 0.15625, so the value
    // is 1.5625.
    float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float h10 = s3 - 2.0f * s2 + s;
    float h01 = -2.0f * s3 + 3.0f * s2;
    float h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would make the slope a division by zero, so a single key with the first value
    // remains.
    if (t0 == t1) return AnimationCurve{{t0, v0}};
    float slope = (v1 - v0) / (t1 - t0);
    // With both tangents equal to the slope between the keys, the cubic reduces to a straight
    // line.
    return AnimationCurve{{t0, v0, slope, slope}, {t1, v1, slope, slope}};
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve{{t0, v0}};
    return AnimationCurve{{t0, v0}, {t1, v1}};
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    if (t0 == t1) return AnimationCurve{{t0, v}};
    return AnimationCurve{{t0, v}, {t1, v}};
}

const char* ToString(WrapMode mode) {
    switch (mode) {
        case WrapMode::Clamp:
            return "Clamp";
        case WrapMode::Loop:
            return "Loop";
        case WrapMode::PingPong:
            return "PingPong";
    }
    // Reached for a value outside the enum, which is then written as the clamping mode.
    return "Clamp";
}

bool ParseWrapMode(const std::string& text, WrapMode& out) {
    // Compares with ToString's own names, so writing and parsing agree. The match is
    // case-sensitive, and `out` is left alone when nothing matches.
    for (WrapMode m : {WrapMode::Clamp, WrapMode::Loop, WrapMode::PingPong}) {
        if (text == ToString(m)) {
            out = m;
            return true;
        }
    }
    return false;
}

void ToJson(nlohmann::ordered_json& out, const AnimationCurve& curve) {
    using mathjson::WriteFloat;
    auto keys = nlohmann::ordered_json::array();
    for (const Keyframe& k : curve.keys) {
        // Flat keys take the short two-element form; ReadKey leaves the tangents of such a key at
        // their defaults.
        if (k.inTangent == 0.0f && k.outTangent == 0.0f) {
            keys.push_back({WriteFloat(k.time), WriteFloat(k.value)});
        } else {
            keys.push_back(
                {WriteFloat(k.time), WriteFloat(k.value), WriteFloat(k.inTangent), WriteFloat(k.outTangent)});
        }
    }
    out = nlohmann::ordered_json::object();
    out["keys"] = std::move(keys);
    out["preWrapMode"] = ToString(curve.preWrapMode);
    out["postWrapMode"] = ToString(curve.postWrapMode);
}

namespace {
// `where` names the key in messages, so a bad value in the third key is reported under
// "keys[2][1]".
bool ReadKey(const nlohmann::ordered_json& j, const std::string& where, Keyframe& k, std::string& error) {
    using mathjson::ReadFloat;
    if (j.is_array()) {
        if (j.size() != 2 && j.size() != 4) {
            error = where + ": expected [time, value] or [time, value, inTangent, outTangent], got " +
                    std::to_string(j.size()) + " elements";
            return false;
        }
        if (!ReadFloat(j[0], where + "[0]", k.time, error) ||
            !ReadFloat(j[1], where + "[1]", k.value, error)) {
            return false;
        }
        if (j.size() == 4 && (!ReadFloat(j[2], where + "[2]", k.inTangent, error, true) ||
                              !ReadFloat(j[3], where + "[3]", k.outTangent, error, true))) {
            return false;
        }
        return true;
    }
    if (j.is_object()) {
        // {"time": t, "value": v, "inTangent": a, "outTangent": b}; missing members are 0.
        struct Field {
            const char* name;
            float Keyframe::*member;
            bool isTangent;
        };
        static constexpr Field fields[] = {{"time", &Keyframe::time, false},
                                           {"value", &Keyframe::value, false},
                                           {"inTangent", &Keyframe::inTangent, true},
                                           {"outTangent", &Keyframe::outTangent, true}};
        for (const Field& f : fields) {
            auto it = j.find(f.name);
            if (it != j.end() && !ReadFloat(*it, where + "." + f.name, k.*f.member, error, f.isTangent))
                return false;
        }
        return true;
    }
    error = where + ": expected a key array [time, value, ...], got " + j.type_name();
    return false;
}

bool ReadWrapMode(const nlohmann::ordered_json& obj, const char* name, WrapMode& out, std::string& error) {
    auto it = obj.find(name);
    // A missing mode is no error and keeps the value `out` already has.
    if (it == obj.end()) return true;
    if (!it->is_string() || !ParseWrapMode(it->get<std::string>(), out)) {
        error = std::string(name) + ": expected \"Clamp\", \"Loop\" or \"PingPong\", got " + it->dump();
        return false;
    }
    return true;
}
}  // namespace

bool FromJson(const nlohmann::ordered_json& in, AnimationCurve& curve, std::string& error) {
    // Everything is read into a local curve, so `curve` is unchanged when any part fails.
    AnimationCurve result;
    const nlohmann::ordered_json* keys = nullptr;
    // A bare array is taken as the keys alone, with default wrap modes.
    if (in.is_array()) {
        keys = &in;
    } else if (in.is_object()) {
        if (!ReadWrapMode(in, "preWrapMode", result.preWrapMode, error) ||
            !ReadWrapMode(in, "postWrapMode", result.postWrapMode, error)) {
            return false;
        }
        auto it = in.find("keys");
        if (it != in.end()) {
            if (!it->is_array()) {
                error = std::string("keys: expected an array, got ") + it->type_name();
                return false;
            }
            keys = &*it;
        }
    } else {
        error = std::string("curve: expected an object or an array of keys, got ") + in.type_name();
        return false;
    }
    // An object without "keys" is accepted and gives an empty curve, which evaluates to 0.
    if (keys) {
        result.keys.resize(keys->size());
        for (size_t i = 0; i < keys->size(); ++i) {
            if (!ReadKey((*keys)[i], "keys[" + std::to_string(i) + "]", result.keys[i], error)) return false;
        }
        // The input may list keys in any order; sorting comes after the loop so that the indices
        // in error messages match the input.
        result.SortKeys();
    }
    curve = std::move(result);
    return true;
}

}  // namespace engine
