#include "frame/UiPlayerControllerBase.h"

#include "engine/core/Time.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransformUtility.h"

namespace Tavrik {

void UiPlayerControllerBase::Awake() { rectTransform = engine::AsRectTransform(transform()); }

void UiPlayerControllerBase::SetState(State s) {
    state = s;
    onStateChanged.Invoke(s);
}

void UiPlayerControllerBase::Update() {
    // A frame that runs no game time (the game is paused) leaves the pad as it is: what the
    // pointer does over the pause popup is no steering, and a finger that stays on the pad
    // steers on from where it was when the game runs again.
    if (engine::Time::deltaTime() == 0) return;
    engine::Vector3 mouse = engine::Input::mousePosition();
    pointerPosition_ = {mouse.x, mouse.y};
    raycastResults_.clear();
    engine::EventSystem::RaycastAllAt(pointerPosition_, raycastResults_);
    pointerRaycast_ = engine::EventSystem::FindFirstRaycast(raycastResults_);

    bool pressed = engine::Input::GetMouseButton(0) && pointerRaycast_.gameObject.Get() == gameObject();
    if (pressed) {
        engine::Vector2 local = position;
        if (engine::RectTransform* rect = rectTransform.Get())
            engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
                rect, pointerPosition_, pointerRaycast_.eventCamera(), local);
        if (state == State::Hold) {
            delta = local - position;
            position = local;
        } else {
            position = local;
            SetState(state == State::Up ? State::Down : State::Hold);
        }
    } else if (state != State::Up) {
        SetState(State::Up);
    }
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::UiPlayerControllerBase, "UiPlayerControllerBase");
