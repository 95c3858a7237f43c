#pragma once
// Vectors, quaternions and matrices of the engine, on GLM, with the engine's conventions:
// left-handed, y up, z forward, x right; Euler angles in degrees applied roll (z), then
// pitch (x), then yaw (y); "round to nearest" is halves-to-even.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Vector2Int = glm::ivec2;
using Vector3Int = glm::ivec3;
using Quaternion = glm::quat;  // constructor order (w, x, y, z)
using Matrix4x4 = glm::mat4;

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
    static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
    friend Color operator*(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
    friend Color operator*(const Color& a, const Color& b) {
        return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
    }
    friend Color operator+(const Color& a, const Color& b) {
        return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
    }
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: lower-left corner
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 size() const { return {width, height}; }
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

namespace Vec3 {
inline constexpr Vector3 zero{0, 0, 0};
inline constexpr Vector3 one{1, 1, 1};
inline constexpr Vector3 up{0, 1, 0};
inline constexpr Vector3 down{0, -1, 0};
inline constexpr Vector3 right{1, 0, 0};
inline constexpr Vector3 left{-1, 0, 0};
inline constexpr Vector3 forward{0, 0, 1};
inline constexpr Vector3 back{0, 0, -1};
// The same bits in each component: unlike ==, -0 and 0 differ (they make rotations that differ
// in the sign of a zero), and NaN equals itself.
inline bool SameBits(Vector3 a, Vector3 b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}
}  // namespace Vec3

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = 1.401298e-45f;

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
inline float MoveTowards(float cur, float target, float maxDelta) {
    if (std::fabs(target - cur) <= maxDelta) return target;
    return cur + (target > cur ? maxDelta : -maxDelta);
}
inline float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }  // 0 counts as positive
// Halves to even: Round(2.5) == 2, Round(3.5) == 4.
inline float Round(float v) { return std::nearbyint(v); }
inline int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
inline int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
inline int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1.1754944e-38f * 8);
}
float Repeat(float t, float length);
float PingPong(float t, float length);
float DeltaAngle(float current, float target);  // shortest signed difference in degrees, in [-180, 180]
float LerpAngle(float a, float b, float t);
float SmoothStep(float from, float to, float t);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = INFINITY);
}  // namespace Mathf

// Vector operations with the engine's semantics. (The smallest inline: riders, bots and the
// road call them many times a step.)
inline float Magnitude(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float SqrMagnitude(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// Zero for (near-)zero vectors, never NaN.
inline Vector3 Normalized(Vector3 v) {
    float m = Magnitude(v);
    return m > 1e-5f ? v / m : Vector3{0, 0, 0};
}
Vector2 Normalized(Vector2 v);
inline float Distance(Vector3 a, Vector3 b) { return Magnitude(a - b); }
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(Vector3 a, Vector3 b) { return glm::cross(a, b); }
Vector3 Lerp(Vector3 a, Vector3 b, float t);  // t clamped to [0, 1]
Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t);
Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
Vector3 Project(Vector3 v, Vector3 onNormal);
Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
float Angle(Vector3 from, Vector3 to);  // unsigned, degrees
float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
Vector3 Scale(Vector3 a, Vector3 b);
Vector3 ClampMagnitude(Vector3 v, float maxLength);

// Rotations.
namespace Quat {
inline const Quaternion identity{1, 0, 0, 0};
// Degrees; roll (z) first, then pitch (x), then yaw (y).
Quaternion Euler(Vector3 degrees);
inline Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
// Euler angles in degrees, each in [0, 360).
Vector3 EulerAngles(Quaternion q);
Quaternion AngleAxis(float degrees, Vector3 axis);
// Puts local +z on forward and local +y as near to up as possible. Identity for a zero forward.
Quaternion LookRotation(Vector3 forward, Vector3 up = Vec3::up);
Quaternion FromToRotation(Vector3 from, Vector3 to);
Quaternion Inverse(Quaternion q);
Quaternion Slerp(Quaternion a, Quaternion b, float t);  // t clamped
Quaternion Lerp(Quaternion a, Quaternion b, float t);   // t clamped, normalised
Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
float Angle(Quaternion a, Quaternion b);  // degrees
Quaternion Normalize(Quaternion q);
}  // namespace Quat

Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
Vector3 MultiplyPoint(const Matrix4x4& m, Vector3 p);     // with perspective divide
Vector3 MultiplyPoint3x4(const Matrix4x4& m, Vector3 p);  // affine
Vector3 MultiplyVector(const Matrix4x4& m, Vector3 v);

// Default text forms: "(1.00, 2.00, 3.00)".
std::string ToString(Vector2 v);
std::string ToString(Vector3 v);
std::string ToString(Quaternion q);
std::string ToString(Color c);

}  // namespace engine
