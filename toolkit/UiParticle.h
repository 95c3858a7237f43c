#pragma once
// A UI particle emitter: UiSimpleParticle plus emission over the area (or the outline) of its
// own rectangle, continuously at a rate and in timed bursts. Each particle starts at an
// emission point scaled by `insideScale` and travels to the same point scaled by
// `outsideScale`. Emission timing runs on unscaled time. Playing only controls emission:
// particles already alive always finish.

#include <vector>

#include "engine/core/Json.h"
#include "toolkit/UiSimpleParticle.h"
#include "toolkit/Utils.h"

namespace Tavrik {

// Where a UiParticle starts its particles.
enum class EmitFrom {
    Volume = 0,  // anywhere inside the rectangle
    Eadge = 1,   // on the rectangle's outline
};

class UiParticle : public UiSimpleParticle {
public:
    bool playOnAwake = true;      // start playing when created
    engine::Gradient startColor;  // each new particle's tint, sampled at a random position
    EmitFrom emitFrom = EmitFrom::Volume;
    engine::Vector2 insideScale{0.5f, 0.5f};   // start point = emission point × this
    engine::Vector2 outsideScale{1.5f, 1.5f};  // end point = emission point × this
    float rateOverTime = 10;                   // particles per second; <= 0: none
    // Each entry: x = seconds after Play, y = minimum count, z = maximum count. Fired once per
    // Play, in list order (a burst waits for every earlier one), so keep them by time.
    std::vector<engine::Vector3> bursts;

    // runtime state
    bool playing = false;
    Utils::StopWatch rateTimer;   // the last continuous emission
    Utils::StopWatch burstTimer;  // the last Play
    int burstIndex = 0;           // the next burst to fire

    PEL_FIELDS_DERIVED(UiSimpleParticle, playOnAwake, startColor, emitFrom, insideScale, outsideScale,
                       rateOverTime, bursts)

    // Starts emitting: both timers restart now and the bursts start over.
    void Play();
    // Stops emitting; with `clearAll` also removes every live particle (no events).
    void Stop(bool clearAll = false);
    bool IsPlaying() const { return playing; }
    // true: Play(); false: stops emitting.
    void SetIsPlaying(bool value);

    // Spawns one particle for a rectangle of size `rectsize`.
    void Emit(engine::Vector2 rectsize);

    void Awake() override;
    void Update() override;
};

}  // namespace Tavrik

template <>
struct engine::JsonCodec<Tavrik::EmitFrom> {
    static void Write(Json& j, const Tavrik::EmitFrom& v);
    static void Read(const Json& j, Tavrik::EmitFrom& v, JsonReadContext& c);
};
