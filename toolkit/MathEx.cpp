/*
 * Draws random values and blends vectors and rotations, keeping no state of its own. The random
 * functions advance the engine's generator, so changing the number or order of draws changes what
 * later callers get in a seeded run.
 */
#include "toolkit/MathEx.h"

#include "engine/math/Random.h"

namespace Tavrik::MathEx {

float RandomRadius(float startRadius, float endRadius) {
    float r = engine::Random::Range(startRadius, endRadius);
    // The integer arguments draw 0 or 1, which gives the even odds; a float range would hardly
    // ever hit 0 exactly.
    return engine::Random::Range(0, 2) == 0 ? -r : r;
}

engine::Vector2 RandomOnRectEdge(float width, float height) {
    const float hw = width / 2, hh = height / 2;
    const float c1 = engine::Random::value();
    const float c2 = engine::Random::value();
    // c1 picks the edge pair and c2 the side. For a 4 x 2 rectangle, c1 = 0.3 and c2 = 0.7 give y
    // = -1 and x within [-2, 2].
    if (c1 < 0.5f) return {engine::Random::Range(-hw, hw), c2 < 0.5f ? hh : -hh};
    return {c2 < 0.5f ? hw : -hw, engine::Random::Range(-hh, hh)};
}

engine::Vector2 Randomize(engine::Vector2 self) {
    self.x = engine::Random::Range(-self.x, self.x);
    self.y = engine::Random::Range(-self.y, self.y);
    return self;
}

engine::Vector3 Randomize(engine::Vector3 self) {
    self.x = engine::Random::Range(-self.x, self.x);
    self.y = engine::Random::Range(-self.y, self.y);
    self.z = engine::Random::Range(-self.z, self.z);
    return self;
}

engine::Vector3 LerpTo(engine::Vector3 self, engine::Vector3 target, engine::Vector3 t) {
    return LerpTo(self, target, t.x, t.y, t.z);
}

engine::Vector3 LerpTo(engine::Vector3 self, engine::Vector3 target, float tx, float ty, float tz) {
    using engine::Mathf::Lerp;
    return {Lerp(self.x, target.x, tx), Lerp(self.y, target.y, ty), Lerp(self.z, target.z, tz)};
}

engine::Quaternion LerpTo(engine::Quaternion self, engine::Quaternion target, float t) {
    return engine::Quat::Lerp(self, target, t);
}

engine::Quaternion LerpTo(engine::Quaternion self, float x, float y, float z, float t) {
    return engine::Quat::Lerp(self, engine::Quat::Euler(x, y, z), t);
}

}  // namespace Tavrik::MathEx
