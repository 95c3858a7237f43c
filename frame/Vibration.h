#pragma once
// Tavrik::Vibration: short vibrations of the device, switched on and off by the player.
//
// The switch is the plain preference integer "Vibration.Enabled" (1 on, 0 off; missing: on).
// The vibrator is found on first use: on this desktop build it is the rumble of the first
// connected gamepad that has one, and none in headless runs or when no such gamepad is
// connected then (vibrating does nothing). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

namespace Tavrik {

class Vibration {
public:
    Vibration() = delete;

    static constexpr const char* kEnabledKey = "Vibration.Enabled";

    // The player's switch: the stored integer is above 0 (1 when missing).
    static bool Enabled();
    static void SetEnabled(bool enabled);

    // Vibrate(milliseconds, 0, false).
    static void Vibrate(int64_t milliseconds);
    // Does nothing when the switch is off or there is no vibrator. Otherwise cancels the running
    // vibration first when `cancel`; then vibrates for `milliseconds` (nothing for 0 or less)
    // with `amplitude` clamped to 1 .. 255 when it is 1 or more and the device controls
    // amplitude, else at the device's default strength.
    static void Vibrate(int64_t milliseconds, int amplitude, bool cancel);
    // Stops the running vibration (when there is a vibrator).
    static void Cancel();

    // The vibrator the utility drives.
    class Device {
    public:
        virtual ~Device() = default;
        virtual bool HasVibrator() = 0;
        virtual bool HasAmplitudeControl() = 0;
        virtual void Vibrate(int64_t milliseconds) = 0;                 // default strength
        virtual void Vibrate(int64_t milliseconds, int amplitude) = 0;  // amplitude 1 .. 255
        virtual void Cancel() = 0;
    };
    // Makes the device the utility looks for on first use (null: none, no vibrator).
    using DeviceFactory = std::function<std::unique_ptr<Device>()>;

    // Whether the first use has looked for the vibrator, and what it found.
    static bool IsInitialized();
    static bool HasVibrator();
    static bool HasAmplitudeControl();

    // Replaces how the vibrator is found (null: the gamepad lookup again) and forgets the one
    // found, so that the next use looks again.
    static void SetDeviceFactory(DeviceFactory factory);

private:
    static void Initialize();
};

}  // namespace Tavrik
