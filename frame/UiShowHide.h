#pragma once
// UiShowHide: animates a UI element in and out. A show slides the element from an offset
// position to its rest pose (as laid out in its template) while scaling and fading it; a hide
// takes it from wherever it is to an offset pose. Each transition lasts one second of real
// time along its curve, after its delay, whatever the game's time scale (a paused game still
// animates its popups).
//
// The element needs a CanvasGroup on its object (one is added when there is none): the group
// carries the alpha, and is interactable from the moment a show begins until a hide is asked.
// An Animation on the same object is paused (disabled) from a hide request until a show ends.
//
// Settings can be written on the element (startConfig, hideConfig) or shared by id from
// UiShowHideConfig (startConfigId, hideConfigId > 0): a shared setting replaces the element's
// curve, direction, scale and alpha, and adds its delay to the element's own.
//
// Screens show every element below them when they open and hide them when they close
// (ShowAll / HideAll, installed into GameState's hooks at start-up); HideAll reports how long
// the screen must live for its elements' exit.
//
// Template:
//   {"component": "CanvasGroup"},
//   {"component": "UiShowHide", "startConfigId": 2, "hideConfig": {"direction": [0, 1, 0]}}

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Curve.h"
#include "engine/math/Math.h"
#include "toolkit/Base.h"

namespace engine {
class Animation;
class CanvasGroup;
}  // namespace engine

namespace Tavrik {

class UiShowHide : public Base {
public:
    // What the element does on its first frame.
    enum class AutoShow : int32_t {
        Off = 0,        // nothing
        This = 1,       // shows this element
        Hierarchy = 2,  // shows this element and every element below it
    };

    // Transition setting of one element (show or hide).
    struct Config {
        float delay = 0;  // seconds of real time before the transition begins
        // Progress over the transition's second, 0 .. 1 (may overshoot for positions and scales).
        engine::AnimationCurve curve{{0, 0, 0, 0}, {1, 1, 0, 0}};
        engine::Vector3 direction{0, 0, 0};  // slide direction; offset = direction × SlideDistance
        engine::Vector3 scale{1, 1, 1};      // local scale at the offset pose
        float alpha = 0;                     // group alpha at the offset pose
        PEL_FIELDS(delay, curve, direction, scale, alpha)
    };

    // A pose of the element.
    struct State {
        float alpha = 1;
        engine::Vector3 position{0, 0, 0};  // anchored position, z 0
        engine::Vector3 scale{1, 1, 1};     // local scale
    };

    // UI units an element slides per unit of its direction.
    static constexpr float SlideDistance = 600;

    AutoShow autoShow = AutoShow::Off;
    int32_t startConfigId = 0;  // shared show setting; 0 or below: none
    Config startConfig;
    int32_t hideConfigId = 0;  // shared hide setting; 0 or below: none
    Config hideConfig;
    PEL_FIELDS_DERIVED(engine::Component, autoShow, startConfigId, startConfig, hideConfigId, hideConfig)

    // --- Runtime state (not in templates; a clone starts from these defaults) ---------------
    float timer = 1;                     // seconds into the running transition; >= 1: none runs
    float delayTime = 0;                 // seconds left before the pending show or hide step
    engine::AnimationCurve curve;        // the running transition's curve
    State initiate;                      // rest pose, captured when created
    State current;                       // pose at the start of the running transition
    State destination;                   // pose at its end
    std::function<void()> showhideFunc;  // the pending step, run when delayTime reaches 0
    std::function<void()> endFunc;       // run once when the running transition ends
    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::Animation> animator;  // none when the object has no Animation

    // Schedules the show transition (replacing a pending hide).
    void Show();
    // Schedules the hide transition (replacing a pending show) and returns its delay + 0.5 s.
    // The group stops taking input at once.
    float Hide();
    // Whether the group is interactable; setting calls Show or Hide.
    bool Visible() const override;
    void SetVisible(bool visible) override;
    // Waiting for a show or hide step to begin.
    bool IsWaiting() const { return static_cast<bool>(showhideFunc); }
    // A transition is running.
    bool IsMoving() const { return timer < 1; }
    // The element's present pose.
    State CurrentPose() const;

    // Every element whose object is enabled, in enabling order (dead entries may linger until
    // the next ShowAll/HideAll).
    static const std::vector<engine::Ref<UiShowHide>>& all();
    // Show on every element at or below `parent`, in the order of all().
    static void ShowAll(engine::Transform* parent);
    // Hide on every element at or below `parent`; the largest value returned (0 for none).
    static float HideAll(engine::Transform* parent);
    // Installs ShowAll / HideAll as GameState's show-all and hide-all operations (done at
    // start-up; tests that reset those hooks call it again).
    static void InstallScreenHooks();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    // Copies shared setting `id` into `dest` (its delay stays) and returns the total delay.
    static float ApplySharedConfig(Config& dest, int32_t id);
    // The offset pose of a setting: rest position − direction × SlideDistance × sign.
    State OffsetPose(const Config& config, float sign) const;
    void ApplyPose();
    void ShowStep();
    void HideStep();
};

}  // namespace Tavrik

namespace engine {
// AutoShow in templates: its name ("Off", "This", "Hierarchy") or its number.
template <>
struct JsonCodec<Tavrik::UiShowHide::AutoShow> {
    using AutoShow = Tavrik::UiShowHide::AutoShow;
    static void Write(Json& j, const AutoShow& v);
    static void Read(const Json& j, AutoShow& v, JsonReadContext& c);
};
}  // namespace engine
