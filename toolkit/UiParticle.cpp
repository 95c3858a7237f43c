/*
 * Spawns particles from a rectangle at a steady rate and in timed bursts, and leaves their
 * movement to the base class. Play restarts both timers and the burst index; Update checks them
 * while playing, calls Emit for what is due and then runs the base update, so a particle spawned
 * in a frame is also aged in it. The codec at the end stores the emission shape by name.
 */
#include "toolkit/UiParticle.h"

#include <string>

#include "engine/math/Random.h"
#include "toolkit/MathEx.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UiParticle, "Tavrik.UiParticle");

void UiParticle::Play() {
    playing = true;
    rateTimer.Reset();
    burstTimer.Reset();
    burstIndex = 0;
}

void UiParticle::Stop(bool clearAll) {
    playing = false;
    if (clearAll) Clear();
}

// Passing true restarts the timers and the bursts even when already playing; false leaves live
// particles in place.
void UiParticle::SetIsPlaying(bool value) {
    if (value) Play();
    else playing = false;
}

void UiParticle::Emit(engine::Vector2 rectsize) {
    engine::Vector2 p;
    switch (emitFrom) {
        case EmitFrom::Eadge:
            p = MathEx::RandomOnRectEdge(rectsize.x, rectsize.y);
            break;
        case EmitFrom::Volume:
            p = MathEx::Randomize(rectsize) * 0.5f;
            break;
        default:
            p = {1, 1};
            break;
    }
    Add(p * insideScale, p * outsideScale, startColor.Evaluate(engine::Random::Range(0.0f, 1.0f)), 1);
}

void UiParticle::Awake() {
    UiSimpleParticle::Awake();
    if (playOnAwake) Play();
}

void UiParticle::Update() {
    if (playing) {
        engine::RectTransform* rt = rectTransform();
        engine::Vector2 r = rt ? rt->rect().size() : engine::Vector2(0, 0);

        float interval = rateOverTime > 0 ? 1.0f / rateOverTime : 0.0f;
        // At most one particle per frame, since Reset counts from now and drops the excess. At
        // rate 10 the interval is 0.1 s and must be exceeded.
        if (interval > engine::Mathf::Epsilon && rateTimer.UnscaledTimer() > interval) {
            Emit(r);
            rateTimer.Reset();
        }

        if (burstIndex >= 0 && burstIndex < static_cast<int>(bursts.size())) {
            const engine::Vector3& burst = bursts[static_cast<size_t>(burstIndex)];
            if (burstTimer.UnscaledTimer() >= burst.x) {
                // The draw stays a fraction and the loop rounds it up: 2.3 spawns 3 particles, for
                // i = 0, 1 and 2.
                float n = engine::Random::Range(burst.y, burst.z);
                for (int i = 0; static_cast<float>(i) < n; ++i)
                    Emit(r);
                ++burstIndex;
            }
        }
    }
    UiSimpleParticle::Update();
}

}  // namespace Tavrik

void engine::JsonCodec<Tavrik::EmitFrom>::Write(Json& j, const Tavrik::EmitFrom& v) {
    switch (v) {
        case Tavrik::EmitFrom::Volume:
            j = "Volume";
            return;
        case Tavrik::EmitFrom::Eadge:
            j = "Eadge";
            return;
    }
    // A value outside the list is written as a number, which Read accepts back.
    j = static_cast<int>(v);
}

void engine::JsonCodec<Tavrik::EmitFrom>::Read(const Json& j, Tavrik::EmitFrom& v, JsonReadContext& c) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "Volume") v = Tavrik::EmitFrom::Volume;
        else if (s == "Eadge") v = Tavrik::EmitFrom::Eadge;
        else c.Fail("unknown value \"" + s + "\" (expected one of Volume, Eadge)");
        return;
    }
    // Numbers outside the list are kept: such an emitter starts every particle at (1, 1).
    if (j.is_number_integer()) {
        v = static_cast<Tavrik::EmitFrom>(j.get<int>());
        return;
    }
    c.Fail("expected a name or a number");
}
