#pragma once
// Lightweight particles drawn as part of the UI: each particle is a textured, tinted, rotating
// quad that travels from a start point towards an end point (both in the graphic's local
// space) along designer curves, pushed by gravity and wind and offset sideways by noise.
//
// Callers feed particles one at a time with Add(); every frame each particle ages by the
// unscaled frame time over its lifetime (so particles finish while the game is paused), while
// gravity and wind move its end point with the scaled frame time. OnQuadStop is raised for
// every particle that ends, OnParticleStop when the last live one has ended. Clear() drops
// every particle without raising either.

#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/math/Curve.h"
#include "engine/math/Gradient.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace Tavrik {

class UiSimpleParticle : public engine::MaskableGraphic {
public:
    // One live particle.
    struct Quad {
        float lifetime = 0;  // seconds of total life
        float age = 0;       // normalised, 0 .. 1 while alive
        float noise = 0;     // sideways amplitude, -1 .. 1
        float size = 1;      // size factor
        engine::Color color = engine::Color::White();
        engine::Vector3 start{0, 0, 0};
        engine::Vector3 end{0, 0, 0};    // moved by wind and gravity while alive
        engine::Vector3 right{0, 0, 0};  // unit sideways direction for the noise
        engine::Vector3 position{0, 0, 0};
        PEL_FIELDS(lifetime, age, noise, size, color, start, end, right, position)
    };

    // Texture of every quad; none: plain white with uv (0, 0) at every corner.
    std::shared_ptr<engine::Sprite> sprite;
    // Half width and half height of a quad of size 1; a component not above the float epsilon
    // stands for half the rectangle's width (x) or height (y).
    engine::Vector2 spriteSize{0, 0};
    engine::Vector2 startLife{1, 1};  // lifetime range (min, max), seconds
    engine::Vector2 startSize{1, 1};  // size factor range (min, max)
    engine::Gradient colorOverLife;   // tint by normalised age
    engine::AnimationCurve sizeOverLife{engine::Keyframe{0, 0}, engine::Keyframe{0.5f, 1},
                                        engine::Keyframe{1, 0}};
    // Rotation by age: the value × 360, taken as radians.
    engine::AnimationCurve rotateOverLife{engine::Keyframe{0, 0}, engine::Keyframe{1, 0}};
    // Progress from start to end by age (not clamped).
    engine::AnimationCurve velocityOverLife{engine::Keyframe{0, 0}, engine::Keyframe{1, 1}};
    // Horizontal and vertical push on the end point by age (canvas units × 100 per second).
    engine::AnimationCurve windOverLife{engine::Keyframe{0, 0}, engine::Keyframe{1, 0}};
    engine::AnimationCurve gravityOverLife{engine::Keyframe{0, 0}, engine::Keyframe{1, 0}};
    // Sideways offset shape, evaluated at noise + progress; repeats back and forth outside
    // its keys.
    engine::AnimationCurve noiseOverLife = DefaultNoise();

    // Live particles, in the order they were added.
    std::vector<Quad> quads;

    engine::Event<> OnQuadStop;      // a particle ended
    engine::Event<> OnParticleStop;  // the last live particle ended

    PEL_FIELDS_DERIVED(MaskableGraphic, sprite, spriteSize, startLife, startSize, colorOverLife, sizeOverLife,
                       rotateOverLife, velocityOverLife, windOverLife, gravityOverLife, noiseOverLife)

    UiSimpleParticle();

    // Adds one particle travelling from `startPoint` to `endPoint` (local space), tinted
    // `quadColor`, with its random size factor times `quadSize`.
    void Add(engine::Vector2 startPoint, engine::Vector2 endPoint, engine::Color quadColor,
             float quadSize = 1);
    // Adds one white particle travelling from `startPoint` to the graphic's origin.
    void Add(engine::Vector2 startPoint);
    // Removes every particle (no events) and marks the graphic for a rebuild.
    void Clear();

    // The sprite's texture; null (plain white) without a sprite.
    engine::Texture* mainTexture() const override;

    void Update() override;

protected:
    // Ages and moves every particle by one frame; removes those that ended.
    void Simulate();
    void OnPopulateMesh(engine::UiMesh& mesh) override;

private:
    static engine::AnimationCurve DefaultNoise();
};

}  // namespace Tavrik
