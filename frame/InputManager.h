#pragma once
// The input registry: process-wide records of the on-screen controls (buttons, two virtual
// joysticks and a steering wheel). Widgets (InputScreenButton, InputScreenJoystick,
// InputScreenSteering) feed them from pointer events; on a desktop the keyboard and a
// gamepad feed them too (see InputDesktop below). Game code polls the records. Every record
// gets its after-frame step once per frame, from its widget or, at the end of the frame, from
// the registry itself.
//
// One press of a record reads, frame by frame:
//   press frame      isPointerDown, isPointerClick
//   held frames      isPointerDown, isPointerHold, pressTime growing (game seconds)
//   release frame    isPointerUp (until that frame's after-frame step)

#include <cstdint>

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace Tavrik {

class InputManager {
public:
    InputManager() = delete;

    struct Button {
        float pressTime = 0;         // game seconds held; 0 when released
        bool isPointerDown = false;  // pressed now
        bool isPointerHold = false;  // pressed for at least one completed frame
        bool isPointerUp = false;    // released in this frame

        void OnPointerDown();
        void OnPointerUp();
        // The after-frame step: run once per frame by whoever feeds the record (a second call
        // in the same frame does nothing, so two feeders never count a frame twice).
        void OnLateUpdate();
        // True only in the frame in which the press began.
        bool isPointerClick() const { return isPointerDown && !isPointerHold; }

    private:
        int64_t lastStepFrame_ = -1;
    };

    struct Joystick : Button {
        float verticalValue = 0;    // -1 .. 1
        float horizontalValue = 0;  // -1 .. 1
        // (horizontal, 0, vertical) normalised; zero stays zero.
        engine::Vector3 Direction3D() const;
        // (x, 0, z): each value clamped to -1.4 .. 1.4 and rounded to the nearest whole number
        // (halves to even). Written into `tmp3D` and returned.
        engine::Vector3 Direction3DRoundedClamped() const;
    };

    struct SteeringWheel : Button {
        float relativeAngle = 0;  // degrees turned by the last drag event
        float totalAngle = 0;     // degrees turned since the press began
    };

    static SteeringWheel Steering;
    static Joystick JoystickLeft;
    static Joystick JoystickRight;
    static Button Jump;
    static Button Fire;
    static Button Accelerate;
    static Button Boost;
    static Button Break;
    static Button Left;
    static Button Right;
    static Button Horn;
    static engine::Vector3 tmp3D;  // scratch, initially zero

    // The button record selected by InputScreenButton.Type (0 Jump .. 7 Horn); null outside.
    static Button* ButtonOfType(int type);
};

// Keys and a gamepad on a desktop, mapped onto the InputManager records before every Update
// (a record pressed this way is released when all of its keys and buttons are):
//   Left arrow, A, d-pad left, left stick x < -0.5       Left         JoystickLeft x -1
//   Right arrow, D, d-pad right, left stick x > 0.5      Right        JoystickLeft x +1
//   Up arrow, d-pad up, right trigger > 0.5              Accelerate   JoystickLeft y +1 (keys, d-pad)
//   Down arrow, d-pad down, left trigger > 0.5           Break        JoystickLeft y -1 (keys, d-pad)
//   Space, pad A (south)                                 Jump
//   pad B (east)                                         Fire
//   pad X (west)                                         Boost
//   pad Y (north)                                        Horn
//   left stick, right stick (dead zone 0.2)              JoystickLeft, JoystickRight values
// The keyboard is read from engine::Input; the gamepad's state is handed in by the window
// backend (SetGamepad) or by tests.
class InputDesktop {
public:
    InputDesktop() = delete;

    struct GamepadState {
        bool connected = false;
        engine::Vector2 leftStick{0, 0};   // -1 .. 1 per axis, y up
        engine::Vector2 rightStick{0, 0};  // -1 .. 1 per axis, y up
        float leftTrigger = 0;             // 0 .. 1
        float rightTrigger = 0;            // 0 .. 1
        bool south = false, east = false, west = false, north = false;
        bool dpadLeft = false, dpadRight = false, dpadUp = false, dpadDown = false;
    };
    static constexpr float kStickDeadZone = 0.2f;

    static void SetGamepad(const GamepadState& state);
    static const GamepadState& gamepad();
    // On by default; off, the records are fed by the widgets alone.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    // Maps this frame's keys and gamepad onto the records (run before Update by the frame loop).
    static void Apply();
    // The after-frame step of every record (run at the end of every frame).
    static void StepRecords();
};

}  // namespace Tavrik
