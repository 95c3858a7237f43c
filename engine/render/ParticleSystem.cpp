/*
 * Simulates particle emitters on the CPU and picks the material for their renderers. Update cuts
 * the frame's time into short steps; Step ages and moves the live particles, then emits new ones
 * through SpawnOne while the cycle runs. Play, Stop, Pause and Simulate steer this through two
 * shared fields, state_ and emitting_: a system stays Playing after its emission ended, until its
 * last particle dies. The generator must be seeded before particles are drawn from it, so Emit and
 * Simulate call Awake themselves when it has not run.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLists.h"

namespace engine {

PEL_REGISTER_TYPE(ParticleSystem, "ParticleSystem");
PEL_REGISTER_TYPE(ParticleSystemRenderer, "ParticleSystemRenderer");

namespace {
// Longest step in seconds: a frame of 0.05 s runs as one step of about 0.033 and one of about
// 0.017.
constexpr float kMaxStep = 1.0f / 30.0f;
const Vector3 kGravity{0, -9.81f, 0};

// A constant takes nothing from the generator, so turning one into a range shifts every later draw
// of a system with a fixed seed.
float Draw(RandomGenerator& r, const MinMax& m) { return m.min == m.max ? m.min : r.Range(m.min, m.max); }
}  // namespace

// The curve is read at the moment of the call, so editing it also changes particles already alive.
// A start size of 2 at a curve value of 0.5 gives 1.
float ParticleSystem::Particle::GetCurrentSize(const ParticleSystem& s) const {
    float k = s.sizeOverLifetime.enabled ? s.sizeOverLifetime.size.Evaluate(age01()) : 1.0f;
    return startSize * k;
}

Color ParticleSystem::Particle::GetCurrentColor(const ParticleSystem& s) const {
    return s.colorOverLifetime.enabled ? startColor * s.colorOverLifetime.color.Evaluate(age01())
                                       : startColor;
}

// seeded_ makes this harmless to repeat: after an early call from Emit or Simulate, the regular
// one leaves the random sequence where it is.
void ParticleSystem::Awake() {
    if (!seeded_) {
        random_.Seed(useAutoRandomSeed ? Random::Global().NextUInt() : randomSeed);
        seeded_ = true;
    }
}

void ParticleSystem::OnEnable() {
    RenderList<ParticleSystem>::Add(this);
    // Runs on every enable, not just the first; OnDisable left the system Stopped, so this begins
    // a new cycle. Only this system is started, not those below it.
    if (main.playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    RenderList<ParticleSystem>::Remove(this);
    particles_.clear();
    state_ = State::Stopped;
    emitting_ = false;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture; whatever they need
// travels through `arg`, which has to stay valid only during the call.
void ParticleSystem::ForEachSystem(bool withChildren, void (*fn)(ParticleSystem&, void*), void* arg) {
    if (!withChildren || !gameObject()) {
        fn(*this, arg);
        return;
    }
    for (ParticleSystem* s : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
        fn(*s, arg);
}

// Resets the cycle's clock and counters but leaves particles_, state_ and emitting_ alone; callers
// set those. Live particles of the previous cycle therefore survive a new Play.
void ParticleSystem::Restart() {
    time_ = 0;
    delayLeft_ = std::max(0.0f, main.startDelay);
    emitAccumulator_ = 0;
    burstsDone_.assign(emission.bursts.size(), 0);
    if (!useAutoRandomSeed) random_.Seed(randomSeed);
    if (particles_.capacity() < size_t(std::max(0, main.maxParticles)))
        particles_.reserve(size_t(std::max(0, main.maxParticles)));
}

void ParticleSystem::Play(bool withChildren) {
    ForEachSystem(
        withChildren,
        [](ParticleSystem& s, void*) {
            if (s.state_ == State::Paused && s.emitting_) {
                s.state_ = State::Playing;
                return;
            }
            // A playing system that still emits keeps its cycle; one whose cycle ran out (or
            // that was stopped) starts a new one.
            if (s.state_ == State::Playing && s.emitting_) return;
            s.Restart();
            s.state_ = State::Playing;
            s.emitting_ = true;
        },
        nullptr);
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForEachSystem(
        withChildren,
        [](ParticleSystem& s, void* arg) {
            // Stopped does not freeze the remaining particles: Update goes on stepping while
            // particles_ is not empty, and Step skips emission.
            s.state_ = State::Stopped;
            s.emitting_ = false;
            if (*static_cast<ParticleSystemStopBehavior*>(arg) ==
                ParticleSystemStopBehavior::StopEmittingAndClear)
                s.particles_.clear();
        },
        &behavior);
}

void ParticleSystem::Pause(bool withChildren) {
    ForEachSystem(
        withChildren,
        [](ParticleSystem& s, void*) {
            if (s.state_ == State::Playing) s.state_ = State::Paused;
        },
        nullptr);
}

void ParticleSystem::Clear(bool withChildren) {
    ForEachSystem(
        withChildren, [](ParticleSystem& s, void*) { s.particles_.clear(); }, nullptr);
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    auto alive = [](const ParticleSystem& s) {
        return !s.particles_.empty() || (s.state_ != State::Stopped && s.emitting_);
    };
    if (!withChildren || !gameObject()) return alive(*this);
    for (ParticleSystem* s : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
        if (alive(*s)) return true;
    return false;
}

void ParticleSystem::Emit(int count) {
    if (!seeded_) Awake();
    for (int i = 0; i < count; ++i)
        SpawnOne();
}

void ParticleSystem::SpawnOne() {
    // At the limit the spawn is dropped, not postponed: Step has already taken it off the
    // accumulator or counts it as part of the burst.
    if (int(particles_.size()) >= main.maxParticles) return;
    RandomGenerator& r = random_;
    Vector3 pos{0, 0, 0}, dir{0, 0, 1};
    if (shape.enabled) {
        switch (shape.shapeType) {
            case ParticleSystemShapeType::Cone: {
                Vector2 c = r.InsideUnitCircle();
                // The tilt grows with the distance from the axis: at 25 degrees spread is about
                // 0.423, so a particle on the rim leaves at 25 degrees and one in the centre goes
                // straight along z.
                float spread = std::sin(Mathf::Clamp(shape.angle, 0.0f, 90.0f) * Mathf::Deg2Rad);
                pos = Vector3{c.x, c.y, 0} * shape.radius;
                dir = Normalized(
                    Vector3{c.x * spread, c.y * spread, std::sqrt(std::max(0.0f, 1 - spread * spread))});
                break;
            }
            case ParticleSystemShapeType::Sphere:
            case ParticleSystemShapeType::Hemisphere: {
                Vector3 p = r.InsideUnitSphere();
                if (shape.shapeType == ParticleSystemShapeType::Hemisphere) p.z = std::fabs(p.z);
                pos = p * shape.radius;
                // A point almost at the centre has no usable direction, and normalising it would
                // divide by nearly zero.
                dir = SqrMagnitude(p) > 1e-12f ? Normalized(p) : Vector3{0, 0, 1};
                break;
            }
            case ParticleSystemShapeType::Box:
                pos =
                    Vector3{r.Range(-0.5f, 0.5f), r.Range(-0.5f, 0.5f), r.Range(-0.5f, 0.5f)} * shape.boxSize;
                dir = {0, 0, 1};
                break;
            case ParticleSystemShapeType::Circle: {
                Vector2 c = r.InsideUnitCircle();
                pos = Vector3{c.x, c.y, 0} * shape.radius;
                dir = SqrMagnitude(pos) > 1e-12f ? Normalized(pos) : Vector3{1, 0, 0};
                break;
            }
        }
    }
    Particle p;
    p.velocity = dir * Draw(r, main.startSpeed);
    p.position = pos;
    // World particles are placed once, here, and stay behind when the object moves; local ones
    // follow it through SimulationToWorld.
    if (main.simulationSpace == ParticleSystemSimulationSpace::World && transform()) {
        p.position = transform()->TransformPoint(pos);
        p.velocity = transform()->TransformDirection(p.velocity);
    }
    p.startSize = Draw(r, main.startSize);
    p.rotation = Draw(r, main.startRotation);
    p.angularVelocity = rotationOverLifetime.enabled ? Draw(r, rotationOverLifetime.angularVelocity) : 0.0f;
    // One draw serves all four channels, so the colour lies on the line between the two start
    // colours instead of mixing each channel separately.
    float t = r.Value();
    const Color& a = main.startColor;
    const Color& b = main.startColor2;
    p.startColor = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                    a.a + (b.a - a.a) * t};
    // The floor keeps the division in age01 meaningful even when the lifetime range reaches zero
    // or below.
    p.startLifetime = std::max(1e-4f, Draw(r, main.startLifetime));
    p.remainingLifetime = p.startLifetime;
    p.randomSeed = r.NextUInt();
    particles_.push_back(p);
}

// Existing particles move before new ones are spawned, so a newborn keeps its start position and
// full lifetime until the next step.
void ParticleSystem::Step(float dt) {
    if (dt <= 0) return;
    // Age and move the live particles, dropping the ones that ended (order kept).
    Vector3 gravity = kGravity * main.gravityModifier;
    // Gravity points down in the world, so for local particles it is turned into the object's
    // space; otherwise a tilted emitter would tilt the fall.
    if (main.simulationSpace == ParticleSystemSimulationSpace::Local && transform() &&
        main.gravityModifier != 0)
        gravity = transform()->InverseTransformDirection(gravity);
    // Survivors slide down over the gaps in place; keep never passes i, so no unread particle is
    // overwritten.
    size_t keep = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        p.remainingLifetime -= dt;
        if (p.remainingLifetime <= 0) continue;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        p.rotation += p.angularVelocity * dt;
        if (keep != i) particles_[keep] = p;
        ++keep;
    }
    particles_.resize(keep);

    if (state_ != State::Playing || !emitting_) {
        if (state_ == State::Playing && particles_.empty()) state_ = State::Stopped;
        return;
    }
    if (delayLeft_ > 0) {
        // Only the time left after the delay reaches emission: with 0.01 s of delay left, a step
        // of 0.03 s emits for 0.02 s.
        float used = std::min(delayLeft_, dt);
        delayLeft_ -= used;
        dt -= used;
        if (dt <= 0) return;
    }
    float duration = std::max(1e-3f, main.duration);
    time_ += dt;
    if (emission.enabled) {
        // Fractions carry over between steps: a rate of 10 adds about 0.33 per step of 1/30 s,
        // giving roughly one particle every third step.
        emitAccumulator_ += std::max(0.0f, emission.rateOverTime) * dt;
        while (emitAccumulator_ >= 1.0f) {
            emitAccumulator_ -= 1.0f;
            SpawnOne();
        }
        if (burstsDone_.size() != emission.bursts.size()) burstsDone_.assign(emission.bursts.size(), 0);
        for (size_t i = 0; i < emission.bursts.size(); ++i) {
            const ParticleBurst& b = emission.bursts[i];
            float interval = std::max(1e-3f, b.repeatInterval);
            // Fires each repetition whose time this step reached, within the cycle.
            while ((b.cycleCount <= 0 || burstsDone_[i] < b.cycleCount) &&
                   b.time + burstsDone_[i] * interval <= std::min(time_, duration)) {
                int lo = std::min(b.minCount, b.maxCount), hi = std::max(b.minCount, b.maxCount);
                int n = lo == hi ? lo : random_.Range(lo, hi + 1);
                for (int k = 0; k < n; ++k)
                    SpawnOne();
                ++burstsDone_[i];
            }
        }
    }
    if (time_ >= duration) {
        if (main.loop) {
            // The overshoot is kept so loops do not drift: 5.02 in a cycle of 5 continues at 0.02.
            // Bursts were handled before the wrap, so those at the very end still fire.
            time_ = std::fmod(time_, duration);
            std::fill(burstsDone_.begin(), burstsDone_.end(), 0);
        } else {
            time_ = duration;
            emitting_ = false;
        }
    }
}

void ParticleSystem::Update() {
    if (state_ == State::Paused) return;
    if (state_ == State::Stopped && particles_.empty()) return;
    float dt = (main.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()) * main.simulationSpeed;
    while (dt > 0) {
        float step = std::min(dt, kMaxStep);
        Step(step);
        dt -= step;
    }
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart, bool /*fixedTimeStep*/) {
    struct Arg {
        float t;
        bool restart;
    } arg{t, restart};
    // Simulation speed applies here as in Update, but the time passed in replaces the game clock.
    // A system that ran out during the steps is already Stopped and is not paused afterwards.
    ForEachSystem(
        withChildren,
        [](ParticleSystem& s, void* a) {
            auto& x = *static_cast<Arg*>(a);
            if (!s.seeded_) s.Awake();
            if (x.restart) {
                s.particles_.clear();
                s.Restart();
                s.emitting_ = true;
            } else if (s.state_ == State::Stopped && s.particles_.empty() && !s.emitting_) {
                s.Restart();
                s.emitting_ = true;
            }
            // Stepping runs as if playing; afterwards the system holds still (paused) so a
            // caller that drives it frame by frame is not doubled by Update.
            if (s.emitting_ || !s.particles_.empty()) s.state_ = State::Playing;
            float dt = x.t * s.main.simulationSpeed;
            while (dt > 0) {
                float step = std::min(dt, kMaxStep);
                s.Step(step);
                dt -= step;
            }
            if (s.state_ == State::Playing) s.state_ = State::Paused;
        },
        &arg);
}

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    out.assign(particles_.begin(), particles_.end());
    return particleCount();
}

int ParticleSystem::GetParticles(Particle* out, int size) const {
    // A negative size copies nothing and returns 0.
    int n = std::min(size, particleCount());
    for (int i = 0; i < n; ++i)
        out[i] = particles_[size_t(i)];
    return std::max(0, n);
}

void ParticleSystem::SetParticles(const Particle* in, int count) {
    // Anything beyond maxParticles is ignored: 1500 given with a limit of 1000 keeps the first
    // 1000. A negative count empties the system.
    particles_.assign(in, in + std::max(0, std::min(count, main.maxParticles)));
}

Matrix4x4 ParticleSystem::SimulationToWorld() const {
    if (main.simulationSpace == ParticleSystemSimulationSpace::World || !transform()) return Matrix4x4(1.0f);
    return transform()->localToWorldMatrix();
}

void ParticleSystemRenderer::Awake() {
    // A material assigned beforehand wins over the texture path.
    if (material || texture.empty()) return;
    auto picture = Resources::LoadOther<Texture2D>(texture);
    if (!picture) {
        Log::Errorf("ParticleSystemRenderer on \"{}\": texture \"{}\" not found", name(), texture);
        return;
    }
    // One material per picture, shared by every renderer that names it.
    static std::vector<std::pair<std::string, std::shared_ptr<Material>>> made;
    for (const auto& [path, m] : made)
        if (path == texture) {
            material = m;
            return;
        }
    // Copies the default material, so setting the picture leaves the default unchanged for others.
    // The static list keeps the copy alive, and a change to it shows on every renderer sharing it.
    material = std::make_shared<Material>(*Material::DefaultParticle());
    material->mainTexture = std::move(picture);
    made.emplace_back(texture, material);
}

void ParticleSystemRenderer::OnEnable() { RenderList<ParticleSystemRenderer>::Add(this); }
void ParticleSystemRenderer::OnDisable() { RenderList<ParticleSystemRenderer>::Remove(this); }

}  // namespace engine
