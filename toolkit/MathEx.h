#pragma once
// MathEx: random points and per-component interpolation. Random draws come from the
// engine's random source (seedable, so a seeded run repeats).

#include "engine/math/Math.h"

namespace Tavrik::MathEx {

// A uniform value in [startRadius, endRadius], negated with probability one half.
float RandomRadius(float startRadius, float endRadius);
// A random point on the outline of a width x height rectangle centred on the origin. Each of
// the four edges is picked with probability one quarter, whatever its length.
engine::Vector2 RandomOnRectEdge(float width, float height);
// Each component c replaced by a uniform value in [-c, c].
engine::Vector2 Randomize(engine::Vector2 self);
engine::Vector3 Randomize(engine::Vector3 self);
// Per-component linear interpolation, each t clamped to [0, 1].
engine::Vector3 LerpTo(engine::Vector3 self, engine::Vector3 target, engine::Vector3 t);
engine::Vector3 LerpTo(engine::Vector3 self, engine::Vector3 target, float tx, float ty, float tz);
// Normalised linear interpolation of two rotations, t clamped to [0, 1].
engine::Quaternion LerpTo(engine::Quaternion self, engine::Quaternion target, float t);
// Towards the rotation of the Euler angles x, y, z (degrees).
engine::Quaternion LerpTo(engine::Quaternion self, float x, float y, float z, float t);

}  // namespace Tavrik::MathEx
