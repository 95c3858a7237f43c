/*
 * Feeds keyboard and gamepad input into shared button and joystick records that game code can read
 * without knowing the device. An engine system drives it in two steps per frame: PreUpdate calls
 * Apply, which merges keys and pad and passes changes to the records, and EndFrame calls
 * StepRecords, which ages them. The order matters: a release set by Apply stays visible through
 * the frame and is cleared at its end. The desktop side remembers which records it pressed itself,
 * so idle keys do not release a press that came from elsewhere.
 */
#include "frame/InputManager.h"
#include "frame/testing/Reset.h"

#include <SDL.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/ui/Input.h"

namespace Tavrik {

InputManager::SteeringWheel InputManager::Steering;
InputManager::Joystick InputManager::JoystickLeft;
InputManager::Joystick InputManager::JoystickRight;
InputManager::Button InputManager::Jump;
InputManager::Button InputManager::Fire;
InputManager::Button InputManager::Accelerate;
InputManager::Button InputManager::Boost;
InputManager::Button InputManager::Break;
InputManager::Button InputManager::Left;
InputManager::Button InputManager::Right;
InputManager::Button InputManager::Horn;
engine::Vector3 InputManager::tmp3D{0, 0, 0};

// The hold flag is left for OnLateUpdate, so in the first frame of a press isPointerDown is set
// without isPointerHold. The down flag stays set until the release.
void InputManager::Button::OnPointerDown() {
    isPointerUp = false;
    isPointerDown = true;
}

void InputManager::Button::OnPointerUp() {
    // Zeroed at the release itself, so a reader that sees isPointerUp can no longer read how long
    // the press lasted.
    pressTime = 0;
    isPointerUp = true;
    isPointerDown = false;
    isPointerHold = false;
}

// Steps at most once per frame number; a second call would count deltaTime twice. At 0.02 s a
// frame, a press reads 0.02 after its first step and 0.04 after the second.
void InputManager::Button::OnLateUpdate() {
    int64_t frame = engine::Time::frameCount();
    if (frame == lastStepFrame_) return;
    lastStepFrame_ = frame;
    if (isPointerDown) {
        isPointerHold = true;
        pressTime += engine::Time::deltaTime();
    }
    isPointerUp = false;
}

// Stick up becomes +z. Values (0.3, 0.4) have length 0.5 and give (0.6, 0, 0.8); a stick at rest
// gives zero instead of a division by zero.
engine::Vector3 InputManager::Joystick::Direction3D() const {
    engine::Vector3 v(horizontalValue, 0, verticalValue);
    float m = glm::length(v);
    return m > 1e-5f ? v / m : engine::Vector3(0, 0, 0);
}

// The clamp to 1.4 keeps rounding within -1, 0 and 1, as 1.5 or more could round to 2. Values
// (0.6, -0.3) give (1, 0, 0), and a diagonal gives (1, 0, 1), which is not unit length. The result
// also overwrites the shared tmp3D.
engine::Vector3 InputManager::Joystick::Direction3DRoundedClamped() const {
    tmp3D = engine::Vector3(engine::Mathf::Round(engine::Mathf::Clamp(horizontalValue, -1.4f, 1.4f)), 0,
                            engine::Mathf::Round(engine::Mathf::Clamp(verticalValue, -1.4f, 1.4f)));
    return tmp3D;
}

// These numbers also index DesktopState::held and are used by Apply and the loops over 0 to 7, so
// all must change together. Callers in this file pass only that range and do not test for null.
InputManager::Button* InputManager::ButtonOfType(int type) {
    switch (type) {
        case 0:
            return &Jump;
        case 1:
            return &Fire;
        case 2:
            return &Accelerate;
        case 3:
            return &Boost;
        case 4:
            return &Break;
        case 5:
            return &Left;
        case 6:
            return &Right;
        case 7:
            return &Horn;
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Desktop keys and gamepad

namespace {
struct DesktopState {
    InputDesktop::GamepadState pad;
    bool enabled = true;
    bool held[8] = {};  // buttons pressed by the desktop, by InputScreenButton type
    bool leftHeld = false, rightHeld = false;
};

DesktopState& D() {
    static auto* d = new DesktopState();
    return *d;
}

bool Key(engine::KeyCode k) { return engine::Input::GetKey(k); }

// Acts on changes only. While `active` stays the same the button is not touched, so a pointer
// press on it survives frames in which its key is up.
void Feed(int type, bool active) {
    InputManager::Button* b = InputManager::ButtonOfType(type);
    bool& held = D().held[type];
    if (active && !held) b->OnPointerDown();
    else if (!active && held) b->OnPointerUp();
    held = active;
}

// While active, the values are rewritten each frame; on release they are zeroed once, and after
// that the joystick is left to other writers.
void Feed(InputManager::Joystick& j, bool& held, engine::Vector2 value) {
    bool active = value.x != 0 || value.y != 0;
    if (active) {
        if (!held) j.OnPointerDown();
        j.horizontalValue = engine::Mathf::Clamp(value.x, -1.0f, 1.0f);
        j.verticalValue = engine::Mathf::Clamp(value.y, -1.0f, 1.0f);
    } else if (held) {
        j.OnPointerUp();
        j.horizontalValue = j.verticalValue = 0;
    }
    held = active;
}

// Tests the length of the whole vector, not each axis, and returns it unscaled, so values just
// past the limit start at the limit and not at 0.
engine::Vector2 DeadZone(engine::Vector2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y) > InputDesktop::kStickDeadZone ? v : engine::Vector2(0, 0);
}

class DesktopInputSystem final : public engine::EngineSystem {
public:
    void PreUpdate() override { InputDesktop::Apply(); }  // after the UI's pointer events
    void EndFrame() override { InputDesktop::StepRecords(); }
};

// The initialiser is run for its side effect: it registers the system during static
// initialisation. The system is a static local because the engine keeps being handed its address,
// not a copy.
[[maybe_unused]] const bool gDesktopRegistered = [] {
    static DesktopInputSystem system;
    engine::Engine::Instance().AddSystem(&system);
    return true;
}();
}  // namespace

void InputDesktop::SetGamepad(const GamepadState& state) { D().pad = state; }
const InputDesktop::GamepadState& InputDesktop::gamepad() { return D().pad; }
void InputDesktop::SetEnabled(bool enabled) { D().enabled = enabled; }
bool InputDesktop::IsEnabled() { return D().enabled; }

namespace {
// In a window, the first connected game controller (SDL's controller database decides the
// layout) is read once per frame. Headless runs and tests hand their pad in with SetGamepad.
void PollWindowGamepad() {
    // Returning here leaves the pad given through SetGamepad in place; past this point the polled
    // state replaces it.
    if (engine::Engine::Instance().IsHeadless() || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    static SDL_GameController* pad = nullptr;
    static bool initFailed = false;
    // A failed start of the controller subsystem is remembered, so it is not tried again every
    // frame.
    if (initFailed) return;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        initFailed = true;
        return;
    }
    // An unplugged pad is closed first, so the search below can pick another one in the same
    // frame.
    if (pad && !SDL_GameControllerGetAttached(pad)) {
        SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    if (!pad)
        for (int i = 0; i < SDL_NumJoysticks() && !pad; ++i)
            if (SDL_IsGameController(i)) pad = SDL_GameControllerOpen(i);
    // Starts from defaults and is stored even without a pad, so unplugging releases what the pad
    // was holding on the next Feed.
    InputDesktop::GamepadState state;
    if (pad) {
        auto axis = [](SDL_GameControllerAxis a) {
            // SDL axes run from -32768 to 32767, so the far negative end comes out slightly below
            // -1; Feed clamps the stick values.
            return static_cast<float>(SDL_GameControllerGetAxis(pad, a)) / 32767.0f;
        };
        auto button = [](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
        state.connected = true;
        // SDL counts downwards as positive on Y. The sign is turned so that up is positive, as in
        // the key vector in Apply.
        state.leftStick = {axis(SDL_CONTROLLER_AXIS_LEFTX), -axis(SDL_CONTROLLER_AXIS_LEFTY)};
        state.rightStick = {axis(SDL_CONTROLLER_AXIS_RIGHTX), -axis(SDL_CONTROLLER_AXIS_RIGHTY)};
        state.leftTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        state.rightTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        state.south = button(SDL_CONTROLLER_BUTTON_A);
        state.east = button(SDL_CONTROLLER_BUTTON_B);
        state.west = button(SDL_CONTROLLER_BUTTON_X);
        state.north = button(SDL_CONTROLLER_BUTTON_Y);
        state.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        state.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        state.dpadUp = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        state.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    }
    // The pad's back button is the back key.
    static bool backHeld = false;
    // Injected only on a change, one key event per press. Without a pad `back` is false, so
    // unplugging with the button held still sends the key up.
    bool back = pad && SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) != 0;
    if (back != backHeld) {
        if (back) engine::Input::InjectKeyDown(engine::KeyCode::Escape);
        else engine::Input::InjectKeyUp(engine::KeyCode::Escape);
        backHeld = back;
    }
    InputDesktop::SetGamepad(state);
}
}  // namespace

void InputDesktop::Apply() {
    if (!D().enabled) return;
    PollWindowGamepad();
    using engine::KeyCode;
    const GamepadState pad = D().pad.connected ? D().pad : GamepadState();
    // The left stick also works as two buttons: x of -0.7 presses Left, -0.4 does not. Its
    // vertical axis has no part in `up` and `down`.
    bool left = Key(KeyCode::LeftArrow) || Key(KeyCode::A) || pad.dpadLeft || pad.leftStick.x < -0.5f;
    bool right = Key(KeyCode::RightArrow) || Key(KeyCode::D) || pad.dpadRight || pad.leftStick.x > 0.5f;
    bool up = Key(KeyCode::UpArrow) || pad.dpadUp;
    bool down = Key(KeyCode::DownArrow) || pad.dpadDown;
    // All sources of a button are joined into one Feed call; a second call for the same type with
    // false would release what the first had pressed.
    Feed(0, Key(KeyCode::Space) || pad.south);  // Jump
    Feed(1, pad.east);                          // Fire
    Feed(2, up || pad.rightTrigger > 0.5f);     // Accelerate
    Feed(3, pad.west);                          // Boost
    Feed(4, down || pad.leftTrigger > 0.5f);    // Break
    Feed(5, left);                              // Left
    Feed(6, right);                             // Right
    Feed(7, pad.north);                         // Horn

    engine::Vector2 stick = DeadZone(pad.leftStick);
    // Opposite keys cancel to 0 here, although both the Left and Right buttons are pressed. The
    // stick is left out of this vector because it takes over entirely once past its dead zone.
    engine::Vector2 keys(float((Key(KeyCode::RightArrow) || Key(KeyCode::D) || pad.dpadRight)) -
                             float((Key(KeyCode::LeftArrow) || Key(KeyCode::A) || pad.dpadLeft)),
                         float(up) - float(down));
    Feed(InputManager::JoystickLeft, D().leftHeld, stick.x != 0 || stick.y != 0 ? stick : keys);
    Feed(InputManager::JoystickRight, D().rightHeld, DeadZone(pad.rightStick));
}

void InputDesktop::StepRecords() {
    InputManager::Steering.OnLateUpdate();
    InputManager::JoystickLeft.OnLateUpdate();
    InputManager::JoystickRight.OnLateUpdate();
    for (int t = 0; t < 8; ++t)
        InputManager::ButtonOfType(t)->OnLateUpdate();
}

}  // namespace Tavrik

// Test support (frame/testing/Reset.h): forgets the state above.
void pel::testing::ResetInput() {
    using Tavrik::InputManager;
    InputManager::Steering = InputManager::SteeringWheel();
    InputManager::JoystickLeft = InputManager::Joystick();
    InputManager::JoystickRight = InputManager::Joystick();
    for (int t = 0; t < 8; ++t)
        *InputManager::ButtonOfType(t) = InputManager::Button();
    InputManager::tmp3D = engine::Vector3(0, 0, 0);
    // Reset together with the buttons: a `held` flag left true would make Feed ignore the next
    // press of a button that is already released.
    Tavrik::D() = Tavrik::DesktopState();
}
