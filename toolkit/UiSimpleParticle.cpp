/*
 * Keeps a list of particles, moves them each frame and turns the live ones into mesh quads. Add
 * fixes a particle's random values once; Simulate then works out its position from age, curves and
 * those values, and OnPopulateMesh reads the result without changing it. SetAllDirty, called after
 * a pass and by Clear, asks for the new mesh.
 */
#include "toolkit/UiSimpleParticle.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UiSimpleParticle, "Tavrik.UiSimpleParticle");

using engine::Color;
using engine::Vector2;
using engine::Vector3;

namespace {
float Draw(Vector2 range) { return engine::Random::Range(range.x, range.y); }
}  // namespace

engine::AnimationCurve UiSimpleParticle::DefaultNoise() {
    // Both keys hold 0, so by default there is no sideways shift. Ping-pong on both sides matters
    // because the sampled argument, noise + progress, runs from -1 to 2 when progress goes from 0
    // to 1.
    engine::AnimationCurve c{engine::Keyframe{0, 0}, engine::Keyframe{1, 0}};
    c.preWrapMode = engine::WrapMode::PingPong;
    c.postWrapMode = engine::WrapMode::PingPong;
    return c;
}

UiSimpleParticle::UiSimpleParticle() { quads.reserve(128); }

void UiSimpleParticle::Add(Vector2 startPoint, Vector2 endPoint, Color quadColor, float quadSize) {
    Quad q;
    q.lifetime = Draw(startLife);
    q.age = 0;
    // Maps a draw of 0 to 1 onto -1 to 1: 0.25 becomes -0.5.
    q.noise = engine::Random::Range(0.0f, 1.0f) * 2 - 1;
    q.size = Draw(startSize) * quadSize;
    q.color = quadColor;
    q.start = {startPoint.x, startPoint.y, 0};
    q.end = {endPoint.x, endPoint.y, 0};
    // cross((0, 0, 1), end - start) for a planar direction (dx, dy) is (-dy, dx, 0).
    Vector3 d = q.end - q.start;
    // Fixed here for the particle's whole life, even when wind or gravity later turns its path. A
    // direction of (3, 4) gives (-0.8, 0.6).
    q.right = engine::Normalized(Vector3(-d.y, d.x, 0));
    q.position = q.start;
    quads.push_back(q);
}

void UiSimpleParticle::Add(Vector2 startPoint) {
    Quad q;
    q.lifetime = Draw(startLife);
    q.age = 0;
    q.noise = engine::Random::Range(0.0f, 1.0f) * 2 - 1;
    q.size = Draw(startSize);
    q.color = Color::White();
    q.start = {startPoint.x, startPoint.y, 0};
    q.end = {0, 0, 0};
    q.right = engine::Normalized(Vector3(-startPoint.y, startPoint.x, 0));
    q.position = q.start;
    quads.push_back(q);
}

void UiSimpleParticle::Clear() {
    quads.clear();
    // Needed because Simulate returns early on an empty list and would not ask for the rebuild
    // that removes the old quads.
    SetAllDirty();
}

engine::Texture* UiSimpleParticle::mainTexture() const { return sprite ? sprite->texture.get() : nullptr; }

void UiSimpleParticle::Update() { Simulate(); }

void UiSimpleParticle::Simulate() {
    if (quads.empty()) return;
    engine::Canvas* c = canvas();
    float scale = c ? c->scaleFactor() : 1.0f;
    // Converts curve values to canvas units: a scale factor of 2 gives 50, no canvas gives 100.
    float k = 100.0f / (scale > 0 ? scale : 1.0f);
    float unscaled = engine::Time::unscaledDeltaTime();
    float scaled = engine::Time::deltaTime();

    // Index-based: an arrival handler may add particles or clear the list.
    for (size_t i = 0; i < quads.size();) {
        Quad& q = quads[i];
        // A lifetime that is not positive ends the particle at once (and never makes NaN).
        q.age = q.lifetime > 0 ? q.age + unscaled / q.lifetime : 2.0f;
        if (q.age <= 1) {
            // The push moves the end point, not the particle, so it shows in proportion to
            // progress: at v = 0.5 half of it is seen.
            q.end += Vector3(0, 1, 0) * (k * gravityOverLife.Evaluate(q.age) * scaled);
            q.end += Vector3(1, 0, 0) * (k * windOverLife.Evaluate(q.age) * scaled);
            float v = velocityOverLife.Evaluate(q.age);
            q.position = {engine::Mathf::LerpUnclamped(q.start.x, q.end.x, v),
                          engine::Mathf::LerpUnclamped(q.start.y, q.end.y, v), 0};
            q.position += q.right * (q.noise * k * noiseOverLife.Evaluate(q.noise + v));
            ++i;
            continue;
        }
        // Removed before the events, so handlers see the list without it. From here on q must not
        // be used, and i stays put because the next particle has moved into its slot.
        quads.erase(quads.begin() + static_cast<std::ptrdiff_t>(i));
        OnQuadStop.Invoke();
        if (quads.empty()) OnParticleStop.Invoke();
    }
    SetAllDirty();
}

void UiSimpleParticle::OnPopulateMesh(engine::UiMesh& mesh) {
    mesh.Clear();
    engine::Vector4 uv = sprite ? sprite->outerUV() : engine::Vector4(0, 0, 0, 0);
    engine::RectTransform* rt = rectTransform();
    engine::Rect r = rt ? rt->rect() : engine::Rect{};
    float w = spriteSize.x > engine::Mathf::Epsilon ? spriteSize.x : r.width * 0.5f;
    float h = spriteSize.y > engine::Mathf::Epsilon ? spriteSize.y : r.height * 0.5f;

    engine::UIVertex quad[4];
    const Vector2 corners[4] = {{-w, -h}, {-w, h}, {w, h}, {w, -h}};
    const Vector2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}};
    for (const Quad& q : quads) {
        // Written as a negated range test so that a NaN age is skipped too.
        if (!(q.age >= 0 && q.age <= 1)) continue;
        // The curve's value × 360 goes to sine and cosine as it is (radians).
        float theta = rotateOverLife.Evaluate(q.age) * 360.0f;
        float s = q.size * sizeOverLife.Evaluate(q.age);
        float cs = std::cos(theta), sn = std::sin(theta);
        engine::Color32 tint = engine::Color32::From(colorOverLife.Evaluate(q.age) * q.color * color);
        for (int i = 0; i < 4; ++i) {
            float x = corners[i].x * s, y = corners[i].y * s;
            quad[i] = engine::UIVertex{};
            quad[i].position = {q.position.x + x * cs - y * sn, q.position.y + x * sn + y * cs, q.position.z};
            quad[i].color = tint;
            quad[i].uv0 = uvs[i];
        }
        mesh.AddQuad(quad);
    }
}

}  // namespace Tavrik
