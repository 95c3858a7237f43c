#pragma once
// Clip-based animation: named clips of keyframed curves that move, turn and scale the
// object and its children. Play(name) starts a clip from its beginning (stopping the
// others); CrossFade(name, t) fades it in over t seconds while the others fade out. A
// clip that does not loop stops at its end (holding its last pose when ClampForever).
//
// A curve drives one property of one transform: `path` names a descendant ("Body/Arm", ""
// for the object itself) and `property` one of "localPosition.x|y|z",
// "localEulerAngles.x|y|z", "localScale.x|y|z". Clips may also be made in code.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Curve.h"

namespace engine {

enum class AnimationWrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };
enum class PlayMode { StopSameLayer = 0, StopAll = 4 };

struct AnimationCurveBinding {
    std::string path;
    std::string property;
    AnimationCurve curve;
    PEL_FIELDS(path, property, curve)
};

struct AnimationClip {
    std::string name;
    float length = 0;  // seconds; 0: the last key time of its curves
    AnimationWrapMode wrapMode = AnimationWrapMode::Once;
    std::vector<AnimationCurveBinding> curves;
    PEL_FIELDS(name, length, wrapMode, curves)

    // Adds a curve for a property of a descendant.
    void SetCurve(std::string path, std::string property, AnimationCurve curve);
    float EffectiveLength() const;
};

// The playback of one clip inside an Animation.
struct AnimationState {
    std::string name;
    int clipIndex = -1;
    float time = 0;
    float speed = 1;
    float weight = 0;
    bool enabled = false;
    AnimationWrapMode wrapMode = AnimationWrapMode::Once;
    float length = 0;
    // Fading: the weight moves towards targetWeight by fadeRate per second.
    float targetWeight = 0;
    float fadeRate = 0;
    bool stopWhenFaded = false;
    float normalizedTime() const { return length > 0 ? time / length : 0.0f; }
};

class Animation : public Component {
public:
    std::vector<AnimationClip> clips;
    std::string clip;  // the default clip's name ("" : the first clip)
    bool playAutomatically = true;
    AnimationWrapMode wrapMode = AnimationWrapMode::Default;

    PEL_FIELDS_DERIVED(Component, clips, clip, playAutomatically, wrapMode)

    bool Play(PlayMode mode = PlayMode::StopSameLayer);  // the default clip
    bool Play(std::string_view name, PlayMode mode = PlayMode::StopSameLayer);
    void CrossFade(std::string_view name, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
    void Stop();
    void Stop(std::string_view name);
    void Rewind();
    void Rewind(std::string_view name);
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;
    // The state of a clip by name (null when there is no such clip).
    AnimationState* GetState(std::string_view name);
    AnimationState* operator[](std::string_view name) { return GetState(name); }
    void AddClip(AnimationClip newClip, std::string name = "");
    void RemoveClip(std::string_view name);
    int GetClipCount() const { return int(clips.size()); }
    const AnimationClip* GetClip(std::string_view name) const;
    // Applies the clips' current poses now (without advancing time).
    void Sample();
    // Advances by dt seconds and applies (Update does this with the frame's delta time).
    void Step(float dt);

    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void SyncStates();
    AnimationState* StateAt(int index);
    AnimationWrapMode WrapOf(const AnimationClip& c) const;
    Transform* Resolve(const std::string& path);

    std::vector<AnimationState> states_;  // one per clip, same order
    struct Target {
        std::string path;
        Ref<Transform> transform;
    };
    std::vector<Target> targets_;
    struct Accum {
        Transform* t;
        int component;  // 0 position, 1 euler, 2 scale
        Vector3 sum;
        Vector3 weight;
    };
    std::vector<Accum> scratch_;
};

}  // namespace engine
