#pragma once
// Keyframed animation curves: a float value as a function of time.
//
// Between two keys the curve is a cubic Hermite segment shaped by the left key's out-tangent and
// the right key's in-tangent. Tangents are slopes (value units per time unit); an infinite tangent
// on either side of a segment makes it stepped: it holds the left key's value until the right key.
// Before the first key and after the last one the pre/post wrap modes decide the value.
//
// JSON form (see ToJson / FromJson):
//   {"keys": [[time, value, inTangent, outTangent], ...], "preWrapMode": "Clamp", "postWrapMode": "Clamp"}
// A key may also be written [time, value] (flat tangents), a bare array of keys stands for
// {"keys": [...]}, and an infinite tangent is written as the string "Infinity" or "-Infinity".

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <string>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;  // seconds (or whatever unit the curve's owner uses)
    float value = 0;
    float inTangent = 0;   // slope arriving at this key; ±infinity: stepped segment
    float outTangent = 0;  // slope leaving this key; ±infinity: stepped segment
    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

// What a curve gives outside its key range.
enum class WrapMode {
    Clamp,     // the first (before) or last (after) key's value
    Loop,      // repeats the key range
    PingPong,  // repeats the key range forwards, then backwards
};

class AnimationCurve {
public:
    // Keys in time order (ascending; equal times give a jump that takes the later key).
    // Code that edits this vector directly must keep that order (see SortKeys).
    std::vector<Keyframe> keys;
    WrapMode preWrapMode = WrapMode::Clamp;
    WrapMode postWrapMode = WrapMode::Clamp;

    AnimationCurve() = default;
    // Keys in any order; they are sorted by time.
    AnimationCurve(std::initializer_list<Keyframe> initialKeys);

    // The value at time t. An empty curve gives 0, a single key its value everywhere.
    // Never allocates; a NaN time gives the first key's value.
    float Evaluate(float t) const;

    // Inserts a key with flat tangents in time order and returns its index, or -1 (and changes
    // nothing) when a key already sits at that time.
    int AddKey(float time, float value);
    // Inserts a key in time order; same contract as AddKey(time, value).
    int AddKey(const Keyframe& key);
    // Restores time order after direct edits of `keys` (stable: equal times keep their order).
    void SortKeys();

    // Number of keys.
    int length() const { return static_cast<int>(keys.size()); }

    // A straight line from (t0, v0) to (t1, v1); a single key when t0 == t1.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // An S-shaped ease from (t0, v0) to (t1, v1) with flat ends; a single key when t0 == t1.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    // The value v from t0 to t1; a single key when t0 == t1.
    static AnimationCurve Constant(float t0, float t1, float v);

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    float EvaluateInside(float t) const;
    float WrapTime(WrapMode mode, float t) const;
};

// "Clamp", "Loop", "PingPong".
const char* ToString(WrapMode mode);
// Reads a wrap-mode name (exact spelling); false for anything else.
bool ParseWrapMode(const std::string& text, WrapMode& out);

void ToJson(nlohmann::ordered_json& out, const AnimationCurve& curve);
// Reads the JSON form above. Missing members keep their defaults; keys out of order are sorted.
// On failure returns false, sets `error` to a message naming the member at fault and leaves
// `curve` unchanged.
bool FromJson(const nlohmann::ordered_json& in, AnimationCurve& curve, std::string& error);

}  // namespace engine
