#pragma once
// Particle effects: an emitter simulated in Update on game time (or unscaled time), whose
// live particles code can read, drawn by a ParticleSystemRenderer on the same object as
// camera-facing quads.
//
// Emission: `rateOverTime` particles per second while playing and within `duration` (or
// looping), plus bursts at set times of each cycle; Emit(n) spawns at once. Particles start
// on the shape (a cone, sphere, hemisphere, box or circle around the object), move with
// their velocity and gravity, and end after their lifetime. Colour and size over the
// lifetime multiply the start values. Random draws come from the system's own generator
// (`randomSeed`, re-seeded on Play when `useAutoRandomSeed` is off), so runs can repeat.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Curve.h"
#include "engine/math/Gradient.h"
#include "engine/math/Math.h"
#include "engine/math/Random.h"

namespace engine {

class Material;

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 };
enum class ParticleSystemShapeType { Sphere = 0, Hemisphere = 1, Cone = 2, Box = 3, Circle = 4 };
enum class ParticleSystemAnimationType { WholeSheet = 0, SingleRow = 1 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

// A value drawn uniformly between min and max (equal for a constant).
struct MinMax {
    float min = 0, max = 0;
    MinMax() = default;
    MinMax(float v) : min(v), max(v) {}  // NOLINT: a constant converts implicitly
    MinMax(float lo, float hi) : min(lo), max(hi) {}
    PEL_FIELDS(min, max)
};

struct ParticleBurst {
    float time = 0;  // seconds into the cycle
    int minCount = 10;
    int maxCount = 10;
    int cycleCount = 1;  // 0: repeats forever every repeatInterval
    float repeatInterval = 0.01f;
    PEL_FIELDS(time, minCount, maxCount, cycleCount, repeatInterval)
};

class ParticleSystem : public Component {
public:
    struct Particle {
        Vector3 position{0, 0, 0};  // in the simulation space
        Vector3 velocity{0, 0, 0};
        float rotation = 0;         // degrees about the view axis
        float angularVelocity = 0;  // degrees per second
        float startSize = 1;
        Color startColor = Color::White();
        float startLifetime = 1;
        float remainingLifetime = 1;
        uint32_t randomSeed = 0;
        // Normalised age in [0, 1].
        float age01() const { return startLifetime > 0 ? 1.0f - remainingLifetime / startLifetime : 1.0f; }
        float GetCurrentSize(const ParticleSystem& system) const;
        Color GetCurrentColor(const ParticleSystem& system) const;
    };

    struct MainModule {
        float duration = 5;
        bool loop = true;
        bool playOnAwake = true;
        float startDelay = 0;
        MinMax startLifetime{5};
        MinMax startSpeed{5};
        MinMax startSize{1};
        MinMax startRotation{0};  // degrees
        Color startColor = Color::White();
        Color startColor2 = Color::White();  // each particle's colour lies between the two
        float gravityModifier = 0;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        ParticleSystemScalingMode scalingMode = ParticleSystemScalingMode::Local;
        float simulationSpeed = 1;
        bool useUnscaledTime = false;
        int maxParticles = 1000;
        PEL_FIELDS(duration, loop, playOnAwake, startDelay, startLifetime, startSpeed, startSize,
                   startRotation, startColor, startColor2, gravityModifier, simulationSpace, scalingMode,
                   simulationSpeed, useUnscaledTime, maxParticles)
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;
        std::vector<ParticleBurst> bursts;
        PEL_FIELDS(enabled, rateOverTime, bursts)
    };
    struct ShapeModule {
        bool enabled = true;
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float angle = 25;  // cone half-angle, degrees
        float radius = 1;
        Vector3 boxSize{1, 1, 1};
        PEL_FIELDS(enabled, shapeType, angle, radius, boxSize)
    };
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color;
        PEL_FIELDS(enabled, color)
    };
    struct SizeOverLifetimeModule {
        bool enabled = false;
        AnimationCurve size;  // multiplier over normalised age
        PEL_FIELDS(enabled, size)
    };
    struct RotationOverLifetimeModule {
        bool enabled = false;
        MinMax angularVelocity{45};  // degrees per second
        PEL_FIELDS(enabled, angularVelocity)
    };
    struct TextureSheetAnimationModule {
        bool enabled = false;
        int numTilesX = 1;
        int numTilesY = 1;
        ParticleSystemAnimationType animation = ParticleSystemAnimationType::WholeSheet;
        int cycleCount = 1;
        int rowIndex = 0;
        PEL_FIELDS(enabled, numTilesX, numTilesY, animation, cycleCount, rowIndex)
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    ColorOverLifetimeModule colorOverLifetime;
    SizeOverLifetimeModule sizeOverLifetime;
    RotationOverLifetimeModule rotationOverLifetime;
    TextureSheetAnimationModule textureSheetAnimation;
    bool useAutoRandomSeed = true;
    uint32_t randomSeed = 0;

    PEL_FIELDS_DERIVED(Component, main, emission, shape, colorOverLifetime, sizeOverLifetime,
                       rotationOverLifetime, textureSheetAnimation, useAutoRandomSeed, randomSeed)

    // Starts (or resumes) emitting; a stopped system starts a new cycle. With children: the
    // particle systems below this object too.
    void Play(bool withChildren = true);
    // Stops emitting; live particles finish (or are cleared with StopEmittingAndClear).
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    // Freezes the simulation and emission.
    void Pause(bool withChildren = true);
    // Removes every live particle.
    void Clear(bool withChildren = true);
    // Spawns `count` particles at once (whether playing or not), up to maxParticles.
    void Emit(int count);
    // Advances by `t` seconds at once (with restart: from a fresh start). Runs the system in
    // steps of at most 1/30 s so the result does not depend on how time is cut.
    void Simulate(float t, bool withChildren = true, bool restart = true, bool fixedTimeStep = true);

    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped && particles_.empty(); }
    bool isEmitting() const { return state_ == State::Playing && emitting_; }
    // Playing, or with live particles (also counts child systems).
    bool IsAlive(bool withChildren = true) const;
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // Seconds into the current cycle.
    float time() const { return time_; }

    // Copies the live particles into `out` (resized to the count); returns the count.
    int GetParticles(std::vector<Particle>& out) const;
    // Copies up to `size` live particles into `out`; returns how many.
    int GetParticles(Particle* out, int size) const;
    const std::vector<Particle>& particles() const { return particles_; }
    // Replaces the live particles (first `count` of `in`).
    void SetParticles(const Particle* in, int count);

    // The world matrix particles in local space are drawn with.
    Matrix4x4 SimulationToWorld() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    enum class State { Stopped, Playing, Paused };
    void Step(float dt);
    void SpawnOne();
    void ForEachSystem(bool withChildren, void (*fn)(ParticleSystem&, void*), void* arg);
    void Restart();

    std::vector<Particle> particles_;
    State state_ = State::Stopped;
    bool emitting_ = false;
    float time_ = 0;  // seconds into the cycle (after the start delay)
    float delayLeft_ = 0;
    float emitAccumulator_ = 0;
    std::vector<int> burstsDone_;  // per burst, cycles fired in this cycle
    RandomGenerator random_;
    bool seeded_ = false;
};

enum class ParticleSystemRenderMode { Billboard = 0, Mesh = 1, None = 2 };

// Draws the particle system of the same object. Without a material it uses the default
// particle material (alpha-blended, vertex-coloured). In templates, "texture" (an image
// resource path) gives it its own particle material with that picture on every particle.
class ParticleSystemRenderer : public Component {
public:
    std::shared_ptr<Material> material;
    ParticleSystemRenderMode renderMode = ParticleSystemRenderMode::Billboard;
    std::string texture;
    PEL_FIELDS_DERIVED(Component, renderMode, texture)
    const std::shared_ptr<Material>& sharedMaterial() const { return material; }
    void SetSharedMaterial(std::shared_ptr<Material> m) { material = std::move(m); }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
