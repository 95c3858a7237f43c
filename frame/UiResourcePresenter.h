#pragma once
// On-screen counters of the player's resources. A counter shows a number (`Value`, picked by
// the subclass); an addition with a flourish flies small particles from a start point (a UI
// rectangle or an object in the 3D scene) into the counter, and each arriving particle raises
// the shown number by one step and makes the text and icon wobble for a tenth of a second.
//
//   UiScoresPresenter::Add(startTransform, 200);   // every enabled score counter animates
//   Infrastructure::Profile::SetScore(Profile::Score() + 200);  // the caller stores the value
//
// A counter reads its value when it is enabled and from then on only counts arriving
// particles; it does not follow later changes of the source until it is enabled again.
// Overlapping additions each count their own steps, so the shown number always ends at the
// sum of what was added. Emission waits in real time, particles fly in unscaled time, so
// counters animate while the game is paused.

#include <algorithm>
#include <deque>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "toolkit/Base.h"
#include "toolkit/UiSimpleParticle.h"

namespace Tavrik {

// The work of every counter; UiResourcePresenter<T> adds the list of enabled counters per
// subclass.
class UiResourcePresenterBase : public Base {
public:
    engine::Ref<UiSimpleParticle> resourceParticle;  // emits the particles, reports arrivals
    engine::Ref<engine::Text> text;                  // the number
    engine::Vector2 textShakeRange{0.1f, 0.5f};      // half-range of the text's scale wobble
    engine::Ref<engine::Image> image;                // the icon (optional)
    engine::Vector2 imageShakeRange{0.01f, 0.05f};   // half-range of the icon's wobble
    int maxParticles = 20;                           // most particles one addition emits
    float rateOverTime = 10;                         // particles per second (real time)
    float emitShapeSize = 1;                         // scale of the spread around the start point

    // runtime state
    // The canvas the counter lies on: found when created, or at the first emission from the
    // scene for a counter cloned before it was placed under its canvas.
    engine::Ref<engine::Canvas> canvas;
    float shakeTime = 0;         // seconds of wobble left
    float currentValue = 0;      // the number shown, before rounding
    float currentStepValue = 0;  // amount per arriving particle of the latest addition

    PEL_FIELDS_DERIVED(Base, resourceParticle, text, textShakeRange, image, imageShakeRange, maxParticles,
                       rateOverTime, emitShapeSize)

    // The true number.
    virtual int Value() const = 0;

    // Starts an emission of `amount` from a UI rectangle (its origin, spread over its size).
    void StartParticle(int amount, engine::RectTransform* startRectTransform);
    // Starts an emission of `amount` from an object in the 3D scene (its position, spread over
    // its renderer's bounds), seen through the main camera.
    void StartParticle(int amount, engine::Transform* startTransform);

    // A particle arrived: the shown number rises by its step and the wobble restarts.
    virtual void OnQuadStop();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

protected:
    // The value of a resource for a source: 0 the profile's, 1 the level's start + grabbed,
    // 2 grabbed, 3 available, any other 0.
    static int FromSource(int source, int profile, int start, int grabbed, int available);

private:
    engine::Routine Emission(int amount, engine::Ref<engine::RectTransform> startRect,
                             engine::Ref<engine::Transform> startWorld, bool fromRect);
    engine::Vector2 UiStartPoint(const engine::RectTransform* start, const UiSimpleParticle* particles) const;
    engine::Vector2 WorldStartPoint(const engine::Transform* start, const UiSimpleParticle* particles) const;
    void ShowValue();

    engine::Connection arrivals_;
    std::deque<float> pending_;  // the steps of the particles in flight, in emission order
    bool scaled_ = false;        // a wobble scale is set on the text or icon
};

// T is the concrete subclass itself, so that each subclass has its own list of counters.
template <class T>
class UiResourcePresenter : public UiResourcePresenterBase {
public:
    // Enabled counters of this subclass, in enabling order.
    static inline std::vector<engine::Ref<T>> all;

    // Every enabled counter of the subclass emits `amount` from `startTransform` (from a UI
    // rectangle when it is one, else from the object in the 3D scene). Nothing when `amount`
    // is not positive. Changes no stored value: the caller updates the profile or statistics.
    static void Add(engine::Transform* startTransform, int amount) {
        if (amount <= 0) return;
        auto counters = all;  // an emission may enable or disable counters
        engine::RectTransform* rect = engine::AsRectTransform(startTransform);
        for (const auto& ref : counters) {
            T* counter = ref.Get();
            if (!counter) continue;
            if (rect) counter->StartParticle(amount, rect);
            else counter->StartParticle(amount, startTransform);
        }
    }

    void OnEnable() override {
        all.push_back(engine::Ref<T>(static_cast<T*>(this)));
        UiResourcePresenterBase::OnEnable();
    }
    void OnDisable() override {
        std::erase_if(all,
                      [this](const engine::Ref<T>& r) { return !r || r.Get() == static_cast<T*>(this); });
        UiResourcePresenterBase::OnDisable();
    }
};

}  // namespace Tavrik
