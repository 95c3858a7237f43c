#pragma once
// A virtual joystick feeding InputManager::JoystickLeft or JoystickRight from the pointer
// events on its own rectangle. The stick travels up to `MovementRange` UI units from the
// centre of travel (a circle or a square); with `SnapsToFinger` a touch moves base and stick
// to the finger, and with `MoveBase` too the base follows a finger that leaves the range.
// Values are -1 .. 1 per axis; a released joystick reads (0, 0) unless `persistent`.

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "frame/InputManager.h"

namespace Tavrik {

class InputScreenJoystick : public engine::Component,
                            public engine::IPointerDownHandler,
                            public engine::IPointerUpHandler,
                            public engine::IDragHandler,
                            public engine::IInitializePotentialDragHandler {
public:
    enum class JoystickHand : int32_t { Left = 0, Right = 1 };
    enum class Shape : int32_t { Circle = 0, Square = 1 };
    // Bit 1 horizontal, bit 2 vertical.
    enum class ControlMovementDirection : int32_t { Horizontal = 1, Vertical = 2, Both = 3 };

    // The camera last used to convert touches (runtime only).
    engine::Ref<engine::Camera> CurrentEventCamera;
    JoystickHand hand = JoystickHand::Left;
    float MovementRange = 50;  // UI units: radius (circle) or half side (square) of travel
    Shape shape = Shape::Circle;
    bool HideOnRelease = false;  // base and stick hidden while not touched
    bool MoveBase = true;        // with SnapsToFinger: the base follows a finger out of range
    bool SnapsToFinger = true;   // a touch moves base and stick to the finger
    bool persistent = false;     // the values keep their last reading after release
    ControlMovementDirection JoystickMoveAxis = ControlMovementDirection::Both;
    engine::Ref<engine::Image> JoystickBase;
    engine::Ref<engine::Image> Stick;
    PEL_FIELDS_DERIVED(engine::Component, hand, MovementRange, shape, HideOnRelease, MoveBase, SnapsToFinger,
                       persistent, JoystickMoveAxis, JoystickBase, Stick)

    // Runtime state, captured when created.
    InputManager::Joystick* joystick = nullptr;
    engine::Vector2 initialStickPosition{0, 0};
    engine::Vector2 intermediateStickPosition{0, 0};  // the current centre of travel
    engine::Vector2 initialBasePosition{0, 0};
    engine::Ref<engine::RectTransform> baseTransform;
    engine::Ref<engine::RectTransform> stickTransform;
    float oneOverMovementRange = 1.0f / 50;

    void Awake() override;
    void LateUpdate() override;
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    // A joystick answers the first pixel of movement (no drag threshold).
    void OnInitializePotentialDrag(engine::PointerEventData& e) override { e.useDragThreshold = false; }

private:
    engine::Camera* EventCamera(const engine::PointerEventData& e);
    void SetGraphicsActive(bool active);
};

}  // namespace Tavrik

namespace engine::detail {
template <>
struct EnumNames<Tavrik::InputScreenJoystick::JoystickHand> {
    static constexpr std::array names{"Left", "Right"};
};
template <>
struct EnumNames<Tavrik::InputScreenJoystick::Shape> {
    static constexpr std::array names{"Circle", "Square"};
};
template <>
struct EnumNames<Tavrik::InputScreenJoystick::ControlMovementDirection> {
    static constexpr std::array names{"None", "Horizontal", "Vertical", "Both"};
};
}  // namespace engine::detail
