#pragma once
// An on-screen button feeding one InputManager button record from the pointer events on its
// own rectangle, with optional images for the disabled, normal and pressed looks.

#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "frame/InputManager.h"

namespace Tavrik {

class InputScreenButton : public engine::Component,
                          public engine::IPointerDownHandler,
                          public engine::IPointerUpHandler {
public:
    // Selects the InputManager field of the same name.
    enum class Type : int32_t {
        Jump = 0,
        Fire = 1,
        Accelerate = 2,
        Boost = 3,
        Break = 4,
        Left = 5,
        Right = 6,
        Horn = 7
    };

    bool intractable = true;  // whether the button takes presses
    Type type = Type::Jump;
    engine::Ref<engine::Object> disabledImage;  // optional looks
    engine::Ref<engine::Object> normalImage;
    engine::Ref<engine::Object> pressImage;
    PEL_FIELDS_DERIVED(engine::Component, intractable, type, disabledImage, normalImage, pressImage)

    // The record fed (null for a type outside 0 .. 7: then only the images are kept up).
    InputManager::Button* button = nullptr;  // runtime only

    void Awake() override;
    void LateUpdate() override;
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;

private:
    void ApplyImages();
};

}  // namespace Tavrik

namespace engine::detail {
template <>
struct EnumNames<Tavrik::InputScreenButton::Type> {
    static constexpr std::array names{"Jump",  "Fire", "Accelerate", "Boost",
                                      "Break", "Left", "Right",      "Horn"};
};
}  // namespace engine::detail
