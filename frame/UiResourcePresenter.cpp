/*
 * Shows a resource count that grows as flying particles reach it. Emission splits an amount into
 * steps, adds one particle per step and queues the step in pending_; each arrival takes the front
 * of that queue, adds it to currentValue and starts a short shake. Enabling reads the value afresh
 * and subscribes to arrivals, while disabling unsubscribes, stops the emissions and empties the
 * queue, so no amount carries over between the two.
 */
#include "frame/UiResourcePresenter.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/ui/RectTransformUtility.h"
#include "toolkit/MathEx.h"

namespace Tavrik {

using engine::Vector2;
using engine::Vector3;

namespace {
constexpr float kShakeSeconds = 0.1f;
const Vector3 kUnitScale{1, 1, 1};

// A random scale (1 + a, 1 + b, 0) with a in ±range.x and b in ±range.y.
Vector3 Wobble(Vector2 range) {
    return {1 + engine::Random::Range(-range.x, range.x), 1 + engine::Random::Range(-range.y, range.y), 0};
}
}  // namespace

// Picks the number the counter shows by its source code: with source 1, a start of 100 and 20
// grabbed give 120. An unknown source gives 0.
int UiResourcePresenterBase::FromSource(int source, int profile, int start, int grabbed, int available) {
    switch (source) {
        case 0:
            return profile;
        case 1:
            return start + grabbed;
        case 2:
            return grabbed;
        case 3:
            return available;
        default:
            return 0;
    }
}

void UiResourcePresenterBase::Awake() { canvas = GetComponentInParent<engine::Canvas>(true); }

void UiResourcePresenterBase::OnEnable() {
    currentValue = static_cast<float>(Value());
    pending_.clear();
    ShowValue();
    // Dropped before connecting again, so that one arrival is not counted by two handlers.
    arrivals_.Disconnect();
    if (UiSimpleParticle* particles = resourceParticle.Get()) {
        engine::Ref<UiResourcePresenterBase> self(this);
        arrivals_ = particles->OnQuadStop.Connect([self] {
            if (UiResourcePresenterBase* counter = self.Get()) counter->OnQuadStop();
        });
    }
}

void UiResourcePresenterBase::OnDisable() {
    arrivals_.Disconnect();
    // Emissions belong to the enabled counter; the next enabling reads the value afresh.
    StopAllRoutines();
    pending_.clear();
}

void UiResourcePresenterBase::ShowValue() {
    engine::Text* t = text.Get();
    // currentValue can hold a fraction between arrivals, as an amount need not divide evenly among
    // its particles.
    if (!t) return;
    // Rounded to the nearest integer, halves to the even neighbour.
    t->text = std::to_string(static_cast<int64_t>(std::nearbyint(static_cast<double>(currentValue))));
}

void UiResourcePresenterBase::OnQuadStop() {
    // Particles arrive in the order they were emitted (equal lifetimes); with differing
    // lifetimes the steps still add up to what was emitted.
    float step = 0;
    // An arrival with nothing queued adds 0, but still refreshes the text and shakes.
    if (!pending_.empty()) {
        step = pending_.front();
        pending_.pop_front();
    }
    currentValue += step;
    ShowValue();
    shakeTime = kShakeSeconds;
}

void UiResourcePresenterBase::Update() {
    engine::Text* t = text.Get();
    engine::Image* icon = image.Get();
    if (shakeTime > 0) {
        // Real time, so the shake also runs out while the game is paused.
        shakeTime -= engine::Time::unscaledDeltaTime();
        if (t) t->transform()->SetLocalScale(Wobble(textShakeRange));
        if (icon) icon->transform()->SetLocalScale(Wobble(imageShakeRange));
        scaled_ = true;
    } else if (scaled_) {
        if (t) t->transform()->SetLocalScale(kUnitScale);
        if (icon) icon->transform()->SetLocalScale(kUnitScale);
        // The scale is reset once after a shake and then left alone, so other code may scale the
        // text and icon between shakes.
        scaled_ = false;
    }
}

void UiResourcePresenterBase::StartParticle(int amount, engine::RectTransform* startRectTransform) {
    if (amount <= 0) return;
    // The flag tells Emission which start to use, since an empty Ref may also mean that the start
    // object was destroyed. Refs let the emission continue in that case.
    StartRoutine(Emission(amount, engine::Ref<engine::RectTransform>(startRectTransform), {}, true));
}

void UiResourcePresenterBase::StartParticle(int amount, engine::Transform* startTransform) {
    if (amount <= 0) return;
    // A clone is created before it is put under its parent: a counter in a screen template
    // finds its canvas only once it is placed.
    if (!canvas) canvas = GetComponentInParent<engine::Canvas>(true);
    StartRoutine(Emission(amount, {}, engine::Ref<engine::Transform>(startTransform), false));
}

engine::Routine UiResourcePresenterBase::Emission(int amount, engine::Ref<engine::RectTransform> startRect,
                                                  engine::Ref<engine::Transform> startWorld, bool fromRect) {
    // At most maxParticles fly, and each carries an equal share: with a limit of 20, an amount of
    // 100 flies as 20 particles of 5, and an amount of 7 as 7 particles of 1.
    int n = std::min(amount, maxParticles);
    if (n <= 0 || !resourceParticle) {
        // Nothing to fly: the amount shows at once.
        if (!resourceParticle)
            engine::Log::Warning("UiResourcePresenter on \"" + gameObject()->name() +
                                 "\" has no resourceParticle; the amount is shown at once");
        currentStepValue = static_cast<float>(amount);
        pending_.push_back(currentStepValue);
        // Called directly in place of a particle's arrival, so the amount goes through the same
        // queue, text and shake.
        OnQuadStop();
        co_return;
    }
    currentStepValue = static_cast<float>(amount) / static_cast<float>(n);
    // A local copy, because another emission may start during the waits below and overwrite the
    // member.
    const float step = currentStepValue;
    // The start point of the latest particle: kept when the start object goes away meanwhile.
    Vector2 point{0, 0};
    for (int i = 0; i < n; ++i) {
        UiSimpleParticle* particles = resourceParticle.Get();
        if (!particles) {
            // The particle system went away: what is left shows at once.
            pending_.push_back(step * static_cast<float>(n - i));
            // One arrival stands for all that is left: with steps of 5 and 15 of 20 particles
            // sent, it is queued as 25.
            OnQuadStop();
            co_return;
        }
        if (fromRect) {
            if (engine::RectTransform* start = startRect.Get()) point = UiStartPoint(start, particles);
        } else {
            if (engine::Transform* start = startWorld.Get()) point = WorldStartPoint(start, particles);
        }
        particles->Add(point);
        // Exactly one entry per particle added keeps the queue in step with the arrivals.
        pending_.push_back(step);
        // A rate of 20 spaces the particles 50 ms apart; a rate of zero or less emits them all
        // without waiting.
        if (rateOverTime > 0) co_await engine::WaitRealSeconds(1.0f / rateOverTime);
    }
}

Vector2 UiResourcePresenterBase::UiStartPoint(const engine::RectTransform* start,
                                              const UiSimpleParticle* particles) const {
    // Half the spawn area: a 200 by 100 rectangle with emitShapeSize 0.5 gives offsets within ±50
    // and ±25.
    Vector2 half = start->rect().size() * emitShapeSize * 0.5f;
    Vector2 r{engine::Random::Range(-half.x, half.x), engine::Random::Range(-half.y, half.y)};
    Vector3 centre = particles->transform()->position();
    if (engine::RectTransform* rect = particles->rectTransform()) {
        Vector3 corners[4];
        rect->GetWorldCorners(corners);
        // The corner average is the rectangle's centre wherever its pivot lies; the transform's
        // position would be the pivot.
        centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    }
    Vector3 c = start->InverseTransformPoint(centre);
    // The offset from the particle area's centre, in the start rectangle's local units: with that
    // centre at (300, 0) and r at (10, 5), the result is (-290, 5).
    return r - Vector2(c.x, c.y);
}

Vector2 UiResourcePresenterBase::WorldStartPoint(const engine::Transform* start,
                                                 const UiSimpleParticle* particles) const {
    // Used for a start object that has no mesh renderer to take bounds from.
    Vector3 ext{1, 1, 1};
    if (auto* renderer = start->gameObject()->GetComponent<engine::MeshRenderer>())
        ext = renderer->bounds().extents;
    Vector3 v = ext * emitShapeSize;
    Vector3 world = start->position() + 0.5f * MathEx::Randomize(v);
    engine::Camera* camera = engine::Camera::main();
    Vector2 screen = engine::RectTransformUtility::WorldToScreenPoint(camera, world);
    engine::Canvas* c = canvas.Get();
    // An overlay canvas is laid out directly in screen pixels, so the conversion below must get a
    // null camera; other render modes need the real one. No canvas counts as overlay.
    bool overlay = !c || c->rootCanvas()->renderMode == engine::RenderMode::ScreenSpaceOverlay;
    Vector2 local{0, 0};
    if (engine::RectTransform* rect = particles->rectTransform()) {
        if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
                rect, screen, overlay ? nullptr : camera, local))
            local = {0, 0};
    }
    return local;
}

}  // namespace Tavrik
