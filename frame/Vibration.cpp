/*
 * Vibrates one device, chosen on first use and kept in process-wide state. Vibrate and Cancel call
 * Initialize themselves, which takes the device from the installed factory or else looks for a
 * gamepad with rumble. When none is found, requests do nothing. The user's on/off preference is
 * read at each Vibrate, so a change applies to the next request.
 */
#include "frame/Vibration.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"

namespace Tavrik {

namespace {

// The rumble of a gamepad, held open for the run.
class GamepadRumble final : public Vibration::Device {
public:
    explicit GamepadRumble(SDL_GameController* pad) : pad_(pad) {}
    ~GamepadRumble() override {
        // Once SDL's controller subsystem has shut down the handle is no longer valid, so it is
        // closed only while the subsystem runs.
        if (pad_ && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(pad_);
    }
    bool HasVibrator() override { return pad_ && SDL_GameControllerHasRumble(pad_); }
    bool HasAmplitudeControl() override { return true; }
    void Vibrate(int64_t milliseconds) override { Rumble(milliseconds, kDefaultAmplitude); }
    void Vibrate(int64_t milliseconds, int amplitude) override { Rumble(milliseconds, amplitude); }
    void Cancel() override {
        if (pad_) SDL_GameControllerRumble(pad_, 0, 0, 0);
    }

private:
    static constexpr int kDefaultAmplitude = 192;  // of 255

    void Rumble(int64_t milliseconds, int amplitude) {
        if (!pad_) return;
        // Multiplying by 257 spreads 0 .. 255 over the full 16 bits: the default 192 becomes
        // 49344.
        auto strength = static_cast<Uint16>(std::clamp(amplitude, 0, 255) * 257);  // 255 → 0xFFFF
        // Clamped before the cast, since a negative duration would wrap to a very long one.
        auto duration =
            static_cast<Uint32>(std::clamp<int64_t>(milliseconds, 0, std::numeric_limits<Uint32>::max()));
        if (SDL_GameControllerRumble(pad_, strength, strength, duration) != 0)
            engine::Log::Warningf("Vibration: the gamepad's rumble failed: {}", SDL_GetError());
    }

    SDL_GameController* pad_;
};

// The first connected gamepad with rumble; none in headless runs (no devices are touched).
std::unique_ptr<Vibration::Device> FindGamepad() {
    if (engine::Engine::Instance().IsHeadless() || engine::Application::IsHeadless()) return nullptr;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        engine::Log::Infof("Vibration: no gamepad support ({}); vibrating does nothing", SDL_GetError());
        return nullptr;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        if (!pad) continue;
        // The GamepadRumble takes over the open handle and closes it; pads without rumble are
        // closed here.
        if (SDL_GameControllerHasRumble(pad)) return std::make_unique<GamepadRumble>(pad);
        SDL_GameControllerClose(pad);
    }
    return nullptr;
}

struct VibrationState {
    Vibration::DeviceFactory factory;           // null: FindGamepad
    std::unique_ptr<Vibration::Device> device;  // null: no vibrator
    bool initialized = false;
    bool hasAmplitudeControl = false;
};

VibrationState& S() {
    // Not destroyed at exit, so the device's destructor doesn't run after SDL has shut down.
    static auto* s = new VibrationState();
    return *s;
}

}  // namespace

// Vibration is on until a preference is stored.
bool Vibration::Enabled() { return engine::Prefs::GetInt(kEnabledKey, 1) > 0; }

void Vibration::SetEnabled(bool enabled) { engine::Prefs::SetInt(kEnabledKey, enabled ? 1 : 0); }

void Vibration::Initialize() {
    VibrationState& s = S();
    if (s.initialized) return;
    s.device = s.factory ? s.factory() : FindGamepad();
    if (s.device && !s.device->HasVibrator()) s.device.reset();
    s.hasAmplitudeControl = s.device && s.device->HasAmplitudeControl();
    // Set even when no device was found, so the search isn't repeated on every request; a gamepad
    // connected later is not noticed until SetDeviceFactory clears this.
    s.initialized = true;
}

bool Vibration::IsInitialized() { return S().initialized; }
bool Vibration::HasVibrator() { return S().device != nullptr; }
bool Vibration::HasAmplitudeControl() { return S().hasAmplitudeControl; }

// Amplitude 0 selects the device's own default strength.
void Vibration::Vibrate(int64_t milliseconds) { Vibrate(milliseconds, 0, false); }

void Vibration::Vibrate(int64_t milliseconds, int amplitude, bool cancel) {
    Initialize();
    VibrationState& s = S();
    if (!s.initialized || !s.device || !Enabled()) return;
    // Comes before the duration check, so a duration of 0 with `cancel` set just stops the current
    // vibration.
    if (cancel) s.device->Cancel();
    if (milliseconds <= 0) return;
    if (amplitude >= 1 && s.hasAmplitudeControl)
        s.device->Vibrate(milliseconds, std::clamp(amplitude, 1, 255));
    else s.device->Vibrate(milliseconds);
}

// Ignores the preference, so a vibration still running when the user turns it off can be stopped.
void Vibration::Cancel() {
    Initialize();
    if (S().device) S().device->Cancel();
}

// Drops the current device; the next request initializes again with the new factory, or with the
// gamepad search when it is null.
void Vibration::SetDeviceFactory(DeviceFactory factory) {
    VibrationState& s = S();
    s.factory = std::move(factory);
    s.device.reset();
    s.initialized = false;
    s.hasAmplitudeControl = false;
}

}  // namespace Tavrik
