/*
 * Plays keyframed clips on an object's transforms by blending them by weight. `clips` is public
 * data, and `states_` runs parallel to it with the playback state of each clip; SyncStates
 * restores that match before states are used for playing or sampling. Play, CrossFade and Stop
 * only change states, while Update calls Step, which advances times and fades and then calls
 * Sample. Sample evaluates the curves of enabled clips, gathers weighted sums per transform and
 * component, and writes the averages to the transforms at the end.
 */
#include "engine/render/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"

namespace engine {

PEL_REGISTER_TYPE(Animation, "Animation");

namespace {
// Property name → (component 0 position / 1 euler / 2 scale, axis), or false.
bool ParseProperty(const std::string& p, int& component, int& axis) {
    // The name must end in a dot and exactly one axis letter: in "localPosition.y" the dot is at
    // 13 and the size is 15, giving axis 1. "localRotation" is taken as Euler angles, so a ".w"
    // curve is rejected.
    auto dot = p.rfind('.');
    if (dot == std::string::npos || dot + 2 != p.size()) return false;
    std::string_view base(p.data(), dot);
    char a = p[dot + 1];
    if (a < 'x' || a > 'z') return false;
    axis = a - 'x';
    if (base == "localPosition" || base == "m_LocalPosition") component = 0;
    else if (base == "localEulerAngles" || base == "localEulerAnglesRaw" || base == "localRotation")
        component = 1;
    else if (base == "localScale" || base == "m_LocalScale") component = 2;
    else return false;
    return true;
}
}  // namespace

// A path and property pair has at most one curve when set through here; a second call replaces the
// first.
void AnimationClip::SetCurve(std::string path, std::string property, AnimationCurve curve) {
    for (auto& b : curves)
        if (b.path == path && b.property == property) {
            b.curve = std::move(curve);
            return;
        }
    curves.push_back({std::move(path), std::move(property), std::move(curve)});
}

// Takes each curve's last key as its end, so keys must be sorted by time. Curves ending at 1.0 and
// 2.5 give 2.5; without keys the result is 0.
float AnimationClip::EffectiveLength() const {
    if (length > 0) return length;
    float last = 0;
    for (const auto& b : curves)
        if (!b.curve.keys.empty()) last = std::max(last, b.curve.keys.back().time);
    return last;
}

// The clip's own mode wins, then the component's, then Once. The component's mode therefore
// matters only for clips explicitly set to Default.
AnimationWrapMode Animation::WrapOf(const AnimationClip& c) const {
    if (c.wrapMode != AnimationWrapMode::Default) return c.wrapMode;
    return wrapMode == AnimationWrapMode::Default ? AnimationWrapMode::Once : wrapMode;
}

void Animation::SyncStates() {
    // Same names in the same order means the indices still fit; only lengths are refreshed, as
    // curves may have been edited.
    if (states_.size() == clips.size()) {
        bool same = true;
        for (size_t i = 0; i < clips.size() && same; ++i)
            same = states_[i].name == clips[i].name;
        if (same) {
            for (size_t i = 0; i < clips.size(); ++i)
                states_[i].length = clips[i].EffectiveLength();
            return;
        }
    }
    // Rebuilds by name, so a clip that merely moved in the list goes on playing. Pointers from
    // GetState are invalid after this.
    std::vector<AnimationState> old = std::move(states_);
    states_.clear();
    for (size_t i = 0; i < clips.size(); ++i) {
        AnimationState s;
        for (auto& o : old)
            if (o.name == clips[i].name) s = o;
        s.name = clips[i].name;
        s.clipIndex = int(i);
        s.length = clips[i].EffectiveLength();
        // A running clip keeps the wrap mode it was started with.
        if (!s.enabled) s.wrapMode = WrapOf(clips[i]);
        states_.push_back(s);
    }
}

AnimationState* Animation::StateAt(int index) {
    SyncStates();
    return index >= 0 && size_t(index) < states_.size() ? &states_[size_t(index)] : nullptr;
}

// The pointer leads into `states_` and holds only until clips are added, removed, renamed or
// reordered.
AnimationState* Animation::GetState(std::string_view name) {
    SyncStates();
    for (auto& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

const AnimationClip* Animation::GetClip(std::string_view name) const {
    for (const auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

void Animation::AddClip(AnimationClip newClip, std::string name) {
    if (!name.empty()) newClip.name = std::move(name);
    for (auto& c : clips)
        if (c.name == newClip.name) {
            // Replacing in place keeps the index, and with it the state: a playing clip goes on
            // with the new curves.
            c = std::move(newClip);
            SyncStates();
            return;
        }
    clips.push_back(std::move(newClip));
    SyncStates();
}

// The clip's state goes with it, even while playing; the transforms keep the pose they last had.
void Animation::RemoveClip(std::string_view name) {
    clips.erase(
        std::remove_if(clips.begin(), clips.end(), [&](const AnimationClip& c) { return c.name == name; }),
        clips.end());
    SyncStates();
}

bool Animation::Play(PlayMode mode) {
    if (clips.empty()) return false;
    return Play(clip.empty() ? std::string_view(clips[0].name) : std::string_view(clip), mode);
}

bool Animation::Play(std::string_view name, PlayMode mode) {
    AnimationState* s = GetState(name);
    if (!s) return false;
    (void)mode;  // one layer: both modes stop every other clip
    for (auto& o : states_)
        if (&o != s) {
            o.enabled = false;
            o.weight = 0;
            o.time = 0;
        }
    // Also clears what an earlier CrossFade left, which could otherwise fade this clip out and
    // stop it. `speed` stays as the caller set it.
    s->enabled = true;
    s->time = 0;
    s->weight = 1;
    s->targetWeight = 1;
    s->fadeRate = 0;
    s->stopWhenFaded = false;
    s->wrapMode = WrapOf(clips[size_t(s->clipIndex)]);
    // Applies the first pose at once instead of at the next Update.
    Sample();
    return true;
}

void Animation::CrossFade(std::string_view name, float fadeLength, PlayMode mode) {
    AnimationState* s = GetState(name);
    if (!s) return;
    (void)mode;
    // Also keeps the division below away from zero.
    if (fadeLength <= 0) {
        Play(name, mode);
        return;
    }
    // Weight per second for a full fade: 0.25 s gives 4. A clip that is only at weight 0.5 is gone
    // in half the time.
    float rate = 1.0f / fadeLength;
    for (auto& o : states_) {
        if (&o == s || !o.enabled) continue;
        o.targetWeight = 0;
        o.fadeRate = rate;
        o.stopWhenFaded = true;
    }
    // A clip already playing, perhaps fading out, continues from its current time and weight, so
    // there is no jump.
    if (!s->enabled) {
        s->enabled = true;
        s->time = 0;
        s->weight = 0;
        s->wrapMode = WrapOf(clips[size_t(s->clipIndex)]);
    } else if (s->wrapMode != AnimationWrapMode::Loop && s->wrapMode != AnimationWrapMode::PingPong &&
               s->time >= s->length) {
        s->time = 0;  // a finished clip held at its end plays again
    }
    s->targetWeight = 1;
    s->fadeRate = rate;
    s->stopWhenFaded = false;
}

// Nothing is sampled, so the transforms stay in their last pose.
void Animation::Stop() {
    SyncStates();
    for (auto& s : states_) {
        s.enabled = false;
        s.weight = 0;
        s.time = 0;
    }
}

void Animation::Stop(std::string_view name) {
    if (AnimationState* s = GetState(name)) {
        s->enabled = false;
        s->weight = 0;
        s->time = 0;
    }
}

void Animation::Rewind() {
    SyncStates();
    for (auto& s : states_)
        s.time = 0;
    Sample();
}

void Animation::Rewind(std::string_view name) {
    if (AnimationState* s = GetState(name)) s->time = 0;
    Sample();
}

// A ClampForever clip held at its end still counts as playing, because only Stop, Play or a fade
// to another clip disables it.
bool Animation::IsPlaying(std::string_view name) const {
    for (auto& s : states_)
        if (s.name == name) return s.enabled;
    return false;
}

bool Animation::isPlaying() const {
    for (auto& s : states_)
        if (s.enabled) return true;
    return false;
}

Transform* Animation::Resolve(const std::string& path) {
    for (auto& t : targets_)
        if (t.path == path) {
            if (Transform* x = t.transform.Get()) return x;
            // The remembered transform is gone or was never found, so the path is looked up again;
            // a child added later is thus picked up.
            t.transform = Ref<Transform>(path.empty() ? transform() : transform()->Find(path));
            return t.transform.Get();
        }
    Transform* x = path.empty() ? transform() : transform()->Find(path);
    targets_.push_back({path, Ref<Transform>(x)});
    return x;
}

void Animation::Sample() {
    SyncStates();
    scratch_.clear();
    for (auto& s : states_) {
        if (!s.enabled || s.weight <= 0) continue;
        const AnimationClip& c = clips[size_t(s.clipIndex)];
        float t = s.time;
        if (s.length > 0) {
            // With length 2 and time 2.5, Loop samples at 0.5, PingPong at 1.5 and the other modes
            // at 2. `time` itself is not wrapped and keeps growing.
            if (s.wrapMode == AnimationWrapMode::Loop) t = Mathf::Repeat(t, s.length);
            else if (s.wrapMode == AnimationWrapMode::PingPong) t = Mathf::PingPong(t, s.length);
            else t = Mathf::Clamp(t, 0.0f, s.length);
        }
        for (const auto& b : c.curves) {
            int component = 0, axis = 0;
            if (!ParseProperty(b.property, component, axis)) continue;
            Transform* target = Resolve(b.path);
            if (!target) continue;
            Accum* acc = nullptr;
            // Searched anew for each curve, since push_back may move the entries and an older
            // pointer would dangle.
            for (auto& a : scratch_)
                if (a.t == target && a.component == component) acc = &a;
            if (!acc) {
                scratch_.push_back({target, component, Vector3{0, 0, 0}, Vector3{0, 0, 0}});
                acc = &scratch_.back();
            }
            acc->sum[axis] += b.curve.Evaluate(t) * s.weight;
            acc->weight[axis] += s.weight;
        }
    }
    for (const auto& a : scratch_) {
        Vector3 current = a.component == 0   ? a.t->localPosition()
                          : a.component == 1 ? a.t->localEulerAngles()
                                             : a.t->localScale();
        Vector3 v = current;
        // Dividing by the summed weight makes an average: 4 at weight 0.25 and 8 at 0.75 give 7. A
        // single clip at weight 0.5 still applies its full value. Axes without a curve have weight
        // 0 and keep their current value.
        for (int i = 0; i < 3; ++i)
            if (a.weight[i] > 0) v[i] = a.sum[i] / a.weight[i];
        if (a.component == 0) a.t->SetLocalPosition(v);
        else if (a.component == 1) a.t->SetLocalEulerAngles(v);
        else a.t->SetLocalScale(v);
    }
}

void Animation::Step(float dt) {
    SyncStates();
    bool any = false;
    for (auto& s : states_) {
        if (!s.enabled) continue;
        any = true;
        s.time += dt * s.speed;
        if (s.fadeRate > 0) {
            // MoveTowards stops exactly on the target, so the equality test below is reliable.
            // From 1 to 0 at rate 4 and dt 0.1 the weight goes 0.6, 0.2, 0.
            s.weight = Mathf::MoveTowards(s.weight, s.targetWeight, s.fadeRate * dt);
            if (s.weight == s.targetWeight) {
                s.fadeRate = 0;
                if (s.stopWhenFaded && s.weight <= 0) {
                    s.enabled = false;
                    s.time = 0;
                    continue;
                }
            }
        }
    }
    if (!any) return;
    // Comes before the ending of Once clips: at length 1 and time 1.05 the pose at 1 is applied
    // first, and then the clip is disabled and that pose stays.
    Sample();
    // Clips that play once end after their last frame was applied.
    for (auto& s : states_)
        if (s.enabled && s.wrapMode == AnimationWrapMode::Once && s.time >= s.length) {
            s.enabled = false;
            s.time = 0;
            s.weight = 0;
        }
}

void Animation::Awake() { SyncStates(); }

void Animation::OnEnable() {
    // A clip still enabled from before the component was disabled carries on rather than
    // restarting.
    if (playAutomatically && !clips.empty() && !isPlaying()) Play();
}

void Animation::Update() { Step(Time::deltaTime()); }

}  // namespace engine
