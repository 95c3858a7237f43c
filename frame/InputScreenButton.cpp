/*
 * Turns pointer presses and releases into calls on the button record that Awake looks up, and
 * gives that record its frame step in LateUpdate once the images match intractable.
 */
#include "frame/InputScreenButton.h"

namespace Tavrik {

void InputScreenButton::Awake() {
    button = InputManager::ButtonOfType(static_cast<int>(type));
    ApplyImages();
    if (engine::Object* o = pressImage.Get()) o->SetActive(false);
}

void InputScreenButton::ApplyImages() {
    if (engine::Object* o = disabledImage.Get()) o->SetActive(!intractable);
    if (engine::Object* o = normalImage.Get()) o->SetActive(intractable);
}

void InputScreenButton::LateUpdate() {
    ApplyImages();
    if (button) button->OnLateUpdate();
}

void InputScreenButton::OnPointerDown(engine::PointerEventData&) {
    if (!intractable) return;
    if (engine::Object* o = pressImage.Get()) o->SetActive(true);
    if (button) button->OnPointerDown();
}

// Not gated by intractable: a press begun before the button was disabled must still end.
void InputScreenButton::OnPointerUp(engine::PointerEventData&) {
    if (engine::Object* o = pressImage.Get()) o->SetActive(false);
    if (button) button->OnPointerUp();
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::InputScreenButton, "InputScreenButton");
