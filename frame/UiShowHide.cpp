/*
 * Moves UI elements between a rest pose and an offset pose, one update at a time. Show and Hide
 * only store a pending step and its delay; Update counts the delay down, and the step then sets
 * the two end poses, the curve and a timer of 0. From the next update the timer grows and
 * ApplyPose blends the poses until it reaches 1. Enabled elements register in one process-wide
 * list, through which ShowAll and HideAll reach whole subtrees. Awake must run before any step,
 * because it captures the rest pose that both directions are computed from.
 */
#include "frame/UiShowHide.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/render/Animation.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "frame/GameState.h"
#include "frame/UiShowHideConfig.h"

namespace Tavrik {

namespace {
std::vector<engine::Ref<UiShowHide>>& All() {
    // Allocated once and not destroyed, so an element disabled during process exit still finds a
    // valid list.
    static auto* all = new std::vector<engine::Ref<UiShowHide>>();
    return *all;
}

// The live elements at or below `parent`, in the order of All(); drops dead entries.
std::vector<engine::Ref<UiShowHide>> ElementsUnder(engine::Transform* parent) {
    auto& all = All();
    // Dead entries go first because the loop below dereferences every entry.
    std::erase_if(all, [](const engine::Ref<UiShowHide>& r) { return !r; });
    std::vector<engine::Ref<UiShowHide>> out;
    if (!parent) return out;
    for (auto& r : all)
        if (r->transform()->IsChildOf(parent)) out.push_back(r);
    return out;
}

// a + (b - a) × k, unclamped, exact at k = 0 and k = 1.
engine::Vector3 Lerp(const engine::Vector3& a, const engine::Vector3& b, float k) {
    return a * (1 - k) + b * k;
}
float Lerp(float a, float b, float k) { return a * (1 - k) + b * k; }

// The screen hooks are part of this module: present whenever it is linked in.
[[maybe_unused]] const bool screenHooksInstalled = (UiShowHide::InstallScreenHooks(), true);
}  // namespace

// --- Process-wide -----------------------------------------------------------------------------

const std::vector<engine::Ref<UiShowHide>>& UiShowHide::all() { return All(); }

void UiShowHide::ShowAll(engine::Transform* parent) {
    // A copy: a show may (through other components) enable or disable elements.
    for (auto& e : ElementsUnder(parent))
        if (e) e->Show();
}

float UiShowHide::HideAll(engine::Transform* parent) {
    float longest = 0;
    // Elements run side by side, so the longest time counts, not the sum: delays of 0 and 0.3 s
    // return 0.5 and 0.8, and the result is 0.8.
    for (auto& e : ElementsUnder(parent))
        if (e) longest = std::max(longest, e->Hide());
    return longest;
}

void UiShowHide::InstallScreenHooks() {
    GameState::SetShowAll([](engine::Transform* root) { ShowAll(root); });
    GameState::SetHideAll([](engine::Transform* root) { return HideAll(root); });
}

// --- Settings ---------------------------------------------------------------------------------

float UiShowHide::ApplySharedConfig(Config& dest, int32_t id) {
    const UiShowHideConfig::State* shared = UiShowHideConfig::GetStateById(id, nullptr);
    // With no shared entry the element's own settings stay untouched.
    if (!shared) return dest.delay;
    dest.curve = shared->curve;
    dest.direction = shared->direction;
    dest.scale = shared->scale;
    dest.alpha = shared->alpha;
    // The sum is returned and not stored in `dest`, so repeated calls don't pile up: an own delay
    // of 0.2 and a shared one of 0.3 give 0.5 on every call.
    return dest.delay + shared->delay;
}

// A show passes -1 and a hide +1, so the element keeps travelling the same way. With direction (0,
// 1, 0) and rest y 100, a show starts at y -500 and a hide ends at y 700.
UiShowHide::State UiShowHide::OffsetPose(const Config& config, float sign) const {
    State s;
    s.position = initiate.position + config.direction * (SlideDistance * sign);
    s.scale = config.scale;
    s.alpha = config.alpha;
    return s;
}

// --- Pose -------------------------------------------------------------------------------------

UiShowHide::State UiShowHide::CurrentPose() const {
    State s;
    if (engine::CanvasGroup* group = canvasGroup.Get()) s.alpha = group->alpha;
    engine::Transform* t = transform();
    if (auto* rect = engine::AsRectTransform(t)) {
        engine::Vector2 p = rect->anchoredPosition();
        s.position = {p.x, p.y, 0};
    } else {
        // Depth is left out of the pose; ApplyPose writes back the transform's own z.
        s.position = {t->localPosition().x, t->localPosition().y, 0};
    }
    s.scale = t->localScale();
    return s;
}

void UiShowHide::ApplyPose() {
    // The last update usually carries the timer past 1, for example 0.99 + 0.03, and the clamp
    // makes the transition end exactly at the curve's value for 1.
    float k = curve.Evaluate(engine::Mathf::Clamp(timer, 0.0f, 1.0f));
    engine::Vector3 position = Lerp(current.position, destination.position, k);  // may overshoot
    engine::Transform* t = transform();
    if (auto* rect = engine::AsRectTransform(t)) {
        rect->SetAnchoredPosition({position.x, position.y});
    } else {
        t->SetLocalPosition({position.x, position.y, t->localPosition().z});
    }
    t->SetLocalScale(Lerp(current.scale, destination.scale, k));
    if (engine::CanvasGroup* group = canvasGroup.Get()) {
        // A curve that overshoots to 1.1 may push position and scale past their target, but alpha
        // has to stay between its two ends.
        float kc = engine::Mathf::Clamp(k, 0.0f, 1.0f);
        group->alpha = Lerp(current.alpha, destination.alpha, kc);
    }
}

// --- Requests ---------------------------------------------------------------------------------

void UiShowHide::Show() {
    // Asking again restarts the delay. Until the step runs, the pose and a transition already
    // under way are unaffected.
    delayTime = ApplySharedConfig(startConfig, startConfigId);
    showhideFunc = [this] { ShowStep(); };
}

void UiShowHide::ShowStep() {
    if (engine::CanvasGroup* group = canvasGroup.Get()) {
        group->interactable = true;
        group->blocksRaycasts = true;
    }
    // A show begins at the offset pose even when the element is already on screen, unlike a hide,
    // which begins at the present pose.
    current = OffsetPose(startConfig, -1);
    destination = initiate;
    timer = 0;
    curve = startConfig.curve;
    // The Animation comes back only after the final pose is applied, so the two don't write to the
    // element at the same time.
    endFunc = [this] {
        if (engine::Animation* a = animator.Get()) a->SetEnabled(true);
    };
}

float UiShowHide::Hide() {
    delayTime = ApplySharedConfig(hideConfig, hideConfigId);
    // Animation and input stop at the request, not after the delay, so a closing element can't be
    // pressed while it waits.
    if (engine::Animation* a = animator.Get()) a->SetEnabled(false);
    if (engine::CanvasGroup* group = canvasGroup.Get()) {
        group->interactable = false;
        group->blocksRaycasts = false;
    }
    showhideFunc = [this] { HideStep(); };
    return delayTime + 0.5f;
}

void UiShowHide::HideStep() {
    current = CurrentPose();  // a hide that interrupts a show starts where the element is
    destination = OffsetPose(hideConfig, +1);
    timer = 0;
    curve = hideConfig.curve;
    // Drops the end action of a show this hide interrupts; otherwise the Animation would be
    // enabled again when the hide finishes.
    endFunc = nullptr;
}

// Follows input, not alpha: a hidden element reports false through a show's delay, and a fading
// one reports false from the hide request on.
bool UiShowHide::Visible() const {
    engine::CanvasGroup* group = canvasGroup.Get();
    return group && group->interactable;
}

void UiShowHide::SetVisible(bool visible) {
    if (visible) Show();
    else Hide();
}

// --- Lifecycle --------------------------------------------------------------------------------

void UiShowHide::Awake() {
    engine::CanvasGroup* group = GetComponent<engine::CanvasGroup>();
    if (!group) group = gameObject()->AddComponent<engine::CanvasGroup>();
    canvasGroup = group;
    animator = GetComponent<engine::Animation>();

    // Shared values must be in startConfig before OffsetPose reads them below. The returned delay
    // is unused since nothing is scheduled here.
    ApplySharedConfig(startConfig, startConfigId);
    // Must come before ApplyPose moves the element, or the hidden pose would be taken for the rest
    // pose.
    initiate = CurrentPose();
    current = initiate;
    destination = OffsetPose(startConfig, -1);

    if (group) group->interactable = false;
    curve = startConfig.curve;
    ApplyPose();  // timer is 1: the element stands in its hidden starting pose
}

void UiShowHide::OnEnable() { All().emplace_back(this); }

void UiShowHide::OnDisable() {
    auto& all = All();
    // Removes this element and, in the same pass, entries whose element is gone.
    std::erase_if(all, [this](const engine::Ref<UiShowHide>& r) { return !r || r.Get() == this; });
}

void UiShowHide::Start() {
    switch (autoShow) {
        case AutoShow::Hierarchy:
            ShowAll(transform());
            break;
        case AutoShow::This:
            Show();
            break;
        case AutoShow::Off:
            break;
    }
}

void UiShowHide::Update() {
    float dt = engine::Time::unscaledDeltaTime();
    // Runs before the pending step is looked at, so a transition begun in this update starts
    // moving in the next one with its full second ahead.
    if (timer < 1) {
        timer += dt;
        ApplyPose();
        if (timer >= 1 && endFunc) {
            // Moved out and cleared before the call, so the action runs once and anything it
            // stores in endFunc survives.
            auto end = std::move(endFunc);
            endFunc = nullptr;
            end();
        }
    }
    if (showhideFunc) {
        // A delay of 0.05 s at 0.02 s per update leaves 0.03, 0.01, then -0.01, so the step runs
        // in the third update.
        delayTime -= dt;
        if (delayTime <= 0) {
            auto step = std::move(showhideFunc);
            showhideFunc = nullptr;
            step();
        }
    }
}

}  // namespace Tavrik

namespace engine {

void JsonCodec<Tavrik::UiShowHide::AutoShow>::Write(Json& j, const AutoShow& v) {
    switch (v) {
        case AutoShow::Off:
            j = "Off";
            return;
        case AutoShow::This:
            j = "This";
            return;
        case AutoShow::Hierarchy:
            j = "Hierarchy";
            return;
    }
    // A value outside the named ones is written as its number, which Read then rejects.
    j = static_cast<int32_t>(v);
}

void JsonCodec<Tavrik::UiShowHide::AutoShow>::Read(const Json& j, AutoShow& v, JsonReadContext& c) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "Off") v = AutoShow::Off;
        else if (s == "This") v = AutoShow::This;
        else if (s == "Hierarchy") v = AutoShow::Hierarchy;
        else c.Fail("unknown value \"" + s + "\" (expected one of Off, This, Hierarchy)");
        return;
    }
    if (j.is_number_integer()) {
        // Read as 64 bits so that a huge number fails the range check instead of wrapping into 0
        // .. 2. A failed read assigns nothing to `v`.
        auto i = j.get<int64_t>();
        if (i >= 0 && i <= 2) v = static_cast<AutoShow>(i);
        else c.Fail("value " + std::to_string(i) + " out of range (0 .. 2)");
        return;
    }
    c.Fail("expected Off, This, Hierarchy or 0 .. 2");
}

}  // namespace engine

// Templates refer to the component by this string, so changing it breaks them.
PEL_REGISTER_TYPE(Tavrik::UiShowHide, "UiShowHide");
