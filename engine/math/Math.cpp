/*
 * Implements the scalar, vector, quaternion and matrix helpers that are not inline, largely on top
 * of GLM. Angles enter and leave in degrees and are converted to radians around the GLM and acos
 * calls. Normalized gives a zero vector for near-zero input, and the rotation builders test for
 * exactly that to fall back to identity. Nothing is stored between calls: SmoothDamp keeps its
 * progress in the velocity the caller passes back each step.
 */
#include "engine/math/Math.h"

#include <fmt/format.h>
#include <glm/gtx/euler_angles.hpp>

#include <algorithm>

namespace engine {

namespace Mathf {
// Uses floor rather than a truncating remainder so that negative input wraps upwards: Repeat(-30,
// 360) is -30 + 360 = 330. The clamp absorbs rounding at the ends.
float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
// One full cycle is twice the length: for length 3, t = 4 gives 3 - |4 - 3| = 2, already on the
// way back.
float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
// From 10 to 350 the wrapped difference is 340, which becomes -20. Exactly half a turn stays +180.
float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}
// The result is not wrapped: going from 350 to 10 ends at 370.
float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
// Steps a critically damped spring towards the target; `e` is a polynomial approximation of
// exp(-x).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    // Keeps the division for omega finite when smoothTime is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance limits the speed. The target is then moved to match, while `original`
    // keeps the real one for the overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step has passed the target, in which case it lands exactly on it: moving from
    // 0 to 10, a result of 10.2 becomes 10.
    if ((original - current > 0.0f) == (out > original)) {
        out = original;
        velocity = (out - original) / deltaTime;
    }
    return out;
}
}  // namespace Mathf

Vector2 Normalized(Vector2 v) {
    float m = std::sqrt(v.x * v.x + v.y * v.y);
    return m > 1e-5f ? v / m : Vector2{0, 0};
}
Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float m = Magnitude(d);
    // The zero test still matters when maxDistanceDelta is negative (moving away), as it prevents
    // dividing by a zero distance.
    if (m <= maxDistanceDelta || m == 0.0f) return target;
    return current + d / m * maxDistanceDelta;
}
// Dividing by the squared length means n need not be a unit vector: (3, 4, 0) on (0, 2, 0) gives 8
// / 4 = 2 times n, or (0, 4, 0).
Vector3 Project(Vector3 v, Vector3 n) {
    float s = SqrMagnitude(n);
    return s < Mathf::Epsilon ? Vector3{} : n * (Dot(v, n) / s);
}
Vector3 ProjectOnPlane(Vector3 v, Vector3 n) { return v - Project(v, n); }
float Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    float d = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}
// The sign depends on which side of the axis the cross product falls: about +y, turning from +z to
// +x is +90.
float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    float a = Angle(from, to);
    float s = Dot(axis, Cross(from, to));
    return s < 0 ? -a : a;
}
Vector3 Scale(Vector3 a, Vector3 b) { return a * b; }
Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float m = Magnitude(v);
    return m > maxLength && m > 0 ? v / m * maxLength : v;
}

namespace Quat {
Quaternion Euler(Vector3 d) {
    // yaw * pitch * roll: roll is applied first.
    Quaternion qy = glm::angleAxis(d.y * Mathf::Deg2Rad, Vector3{0, 1, 0});
    Quaternion qx = glm::angleAxis(d.x * Mathf::Deg2Rad, Vector3{1, 0, 0});
    Quaternion qz = glm::angleAxis(d.z * Mathf::Deg2Rad, Vector3{0, 0, 1});
    return qy * qx * qz;
}
Vector3 EulerAngles(Quaternion q) {
    glm::mat4 m = glm::mat4_cast(glm::normalize(q));
    float y = 0, x = 0, z = 0;
    // The extraction order must match the yaw * pitch * roll product in Euler, or the angles would
    // not rebuild the same rotation.
    glm::extractEulerAngleYXZ(m, y, x, z);
    auto wrap = [](float deg) {
        float r = std::fmod(deg, 360.0f);
        if (r < 0) r += 360.0f;
        // A tiny negative angle such as -0.00005 wraps to just under 360; it is reported as 0
        // instead.
        if (r >= 360.0f - 1e-4f) r = 0.0f;
        return r;
    };
    return {wrap(x * Mathf::Rad2Deg), wrap(y * Mathf::Rad2Deg), wrap(z * Mathf::Rad2Deg)};
}
Quaternion AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = Normalized(axis);
    if (n == Vector3{}) return identity;
    return glm::angleAxis(degrees * Mathf::Deg2Rad, n);
}
Quaternion LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = Normalized(forward);
    if (f == Vector3{}) return identity;
    Vector3 r = Cross(up, f);
    if (SqrMagnitude(r) < 1e-12f) {
        // up parallel to forward: pick any perpendicular right vector
        r = Cross(std::fabs(f.y) < 0.99f ? Vector3{0, 1, 0} : Vector3{1, 0, 0}, f);
    }
    r = Normalized(r);
    // f and r are perpendicular unit vectors, so u needs no normalising.
    Vector3 u = Cross(f, r);
    glm::mat3 m(r, u, f);  // columns: local x, y, z in world
    return glm::normalize(glm::quat_cast(m));
}
Quaternion FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = Normalized(from), b = Normalized(to);
    if (a == Vector3{} || b == Vector3{}) return identity;
    return glm::rotation(a, b);
}
Quaternion Inverse(Quaternion q) { return glm::inverse(q); }
Quaternion Slerp(Quaternion a, Quaternion b, float t) { return glm::slerp(a, b, Mathf::Clamp01(t)); }
Quaternion Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way.
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(Quaternion{a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                                     a.z + (b.z - a.z) * t});
}
// The absolute value treats q and -q as equal, and the doubling is there because the dot product
// gives half the angle. Differences below roughly 0.16 degrees count as 0.
float Angle(Quaternion a, Quaternion b) {
    float d = std::min(std::fabs(glm::dot(a, b)), 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}
Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and a limit of 30, the fraction is 1/3; capping it at 1 prevents
    // overshoot.
    return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}
Quaternion Normalize(Quaternion q) { return glm::normalize(q); }
}  // namespace Quat

Matrix4x4 TRS(Vector3 p, Quaternion r, Vector3 s) {
    Matrix4x4 m = glm::mat4_cast(r);
    // Scaling the rotation's columns applies scale before rotation; the translation in column 3
    // comes last.
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vector4(p, 1.0f);
    return m;
}
Vector3 MultiplyPoint(const Matrix4x4& m, Vector3 p) {
    Vector4 r = m * Vector4(p, 1.0f);
    // A zero w cannot be divided by, so the undivided xyz is returned.
    return r.w != 0 ? Vector3(r) / r.w : Vector3(r);
}
Vector3 MultiplyPoint3x4(const Matrix4x4& m, Vector3 p) { return Vector3(m * Vector4(p, 1.0f)); }
// With w = 0 the matrix's translation has no effect, as suits directions.
Vector3 MultiplyVector(const Matrix4x4& m, Vector3 v) { return Vector3(m * Vector4(v, 0.0f)); }

std::string ToString(Vector2 v) { return fmt::format("({:.2f}, {:.2f})", v.x, v.y); }
std::string ToString(Vector3 v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }
// Prints w last, unlike the constructor, which takes it first.
std::string ToString(Quaternion q) {
    return fmt::format("({:.5f}, {:.5f}, {:.5f}, {:.5f})", q.x, q.y, q.z, q.w);
}
std::string ToString(Color c) {
    return fmt::format("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", c.r, c.g, c.b, c.a);
}

}  // namespace engine
