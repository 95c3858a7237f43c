/*
 * Moves a clock along a gradient each frame and writes the sampled colour to a graphic. Step
 * advances the clock by the wrap mode first and then samples, so the clock keeps running even
 * while no graphic is found.
 */
#include "frame/UIColorAnimation.h"

#include "engine/core/Time.h"
#include "engine/math/Random.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UIColorAnimation, "Tavrik.UIColorAnimation");

using engine::Mathf::Clamp;

void UIColorAnimation::Awake() {
    if (!graphic) graphic = GetComponent<engine::Graphic>();
    // Replaces any `time` set in the template.
    if (randomTime) time = engine::Random::Range(0.0f, length);
}

void UIColorAnimation::Start() { Step(engine::Time::deltaTime()); }

void UIColorAnimation::Update() { Step(engine::Time::deltaTime()); }

void UIColorAnimation::Step(float dt) {
    switch (wrapMode) {
        case WrapMode::Once:
            if (time < length) time = Clamp(time + speed * dt, 0.0f, length);
            break;
        case WrapMode::Loop:
            time += speed * dt;
            // The overshoot is dropped: with length 1, a step to 1.03 restarts at 0, not 0.03.
            if (time > length) time = 0;
            break;
        case WrapMode::PingPong:
            // Clamping lands exactly on an end, which is what turns the direction around for the
            // next step.
            time = Clamp(time + timeAdvance * speed * dt, 0.0f, length);
            if (time <= 0 || time >= length) timeAdvance = -timeAdvance;
            break;
    }
    engine::Graphic* target = graphic.Get();
    if (!target) return;
    // A gradient of no length shows its start rather than dividing by zero.
    engine::Color c = gradient.Evaluate(length > 0 ? time / length : 0.0f);
    switch (copyMode) {
        case CopyMode::All:
            target->color = c;
            break;
        case CopyMode::RGB:
            target->color = engine::Color(c.r, c.g, c.b, target->color.a);
            break;
        case CopyMode::A:
            target->color.a = c.a;
            break;
    }
}

}  // namespace Tavrik
