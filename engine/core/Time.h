#pragma once
// The engine's clocks. Game time is scaled by the time scale (0 freezes it and the fixed
// steps); unscaled time ignores the scale; unpaused time is unscaled time that stands still
// in the frames that begin with the game frozen (time scale 0: a pause); real time counts
// from start-up and comes from the injected clock source (the real clock in a window, a
// virtual clock headless, where every frame advances exactly 1/60 s). All values in seconds.

#include <cstdint>
#include <functional>

namespace engine {

class Engine;

namespace Time {
float deltaTime();          // game seconds of the current frame (fixed step inside FixedUpdate)
float unscaledDeltaTime();  // unscaled seconds of the current frame
float fixedDeltaTime();     // the fixed step length, default 0.02
void SetFixedDeltaTime(float seconds);
float time();  // game seconds since start (fixed time inside FixedUpdate)
float fixedTime();
float unscaledTime();
float unpausedTime();           // unscaled seconds of the frames that ran game time
double realtimeSinceStartup();  // from the clock source; advances within a frame on the real clock
int64_t frameCount();
float timeScale();
void SetTimeScale(float scale);  // negative values are clamped to 0
int targetFrameRate();           // -1: unlimited
void SetTargetFrameRate(int fps);
bool inFixedTimeStep();
// Upper bound of game seconds a frame may feed to the fixed steps (default 1/3 s).
float maximumDeltaTime();
void SetMaximumDeltaTime(float seconds);
}  // namespace Time

// Source of real time. Virtual in headless runs.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() = 0;                      // seconds
    virtual void WaitUntil(double /*seconds*/) {}  // sleep for frame pacing; no-op when virtual
    virtual bool IsVirtual() const = 0;
};

class RealClock final : public Clock {
public:
    RealClock();
    double Now() override;
    void WaitUntil(double seconds) override;
    bool IsVirtual() const override { return false; }

private:
    int64_t start_;
};

// Advances only when told: by `frameSeconds` at every frame of a headless run.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double frameSeconds = 1.0 / 60.0) : frameSeconds_(frameSeconds) {}
    double Now() override { return now_; }
    bool IsVirtual() const override { return true; }
    void Advance() { now_ += frameSeconds_; }
    void Advance(double seconds) { now_ += seconds; }
    double FrameSeconds() const { return frameSeconds_; }

private:
    double now_ = 0;
    double frameSeconds_;
};

}  // namespace engine
