#pragma once
// The drag pad: a UI area that reports whether the primary pointer presses it (Up, Down for
// one frame, then Hold), where the finger is in its rectangle and how far it moved since the
// last frame. The pad is pressed while the UI element under the pointer is the pad's own
// object; a finger that lifts or slides off it gives Up. A frame that runs no game time (a
// paused game) leaves the pad as it is. Subclasses (the rider controller)
// read `state`, `position` and `delta` and may subscribe to `onStateChanged`.

#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace Tavrik {

class UiPlayerControllerBase : public engine::Component {
public:
    enum class State : int32_t { Up = 0, Down = 1, Hold = 2 };

    engine::Event<State> onStateChanged;
    engine::Ref<engine::RectTransform> rectTransform;  // its own rectangle (runtime)
    State state = State::Up;
    engine::Vector2 position{0, 0};  // finger position, local to the rectangle
    engine::Vector2 delta{0, 0};     // finger movement of the last held frame

    // The creation step: remembers the rectangle. Overrides call it first.
    void Awake() override;
    // The per-frame step (see above). Overrides call it first.
    void Update() override;

protected:
    // The pointer this frame: the mouse position (the first touch acts as the mouse).
    engine::Vector2 pointerPosition_{0, 0};
    engine::RaycastResult pointerRaycast_;  // first UI hit under the pointer
    std::vector<engine::RaycastResult> raycastResults_;

private:
    void SetState(State s);
};

}  // namespace Tavrik

namespace engine::detail {
template <>
struct EnumNames<Tavrik::UiPlayerControllerBase::State> {
    static constexpr std::array names{"Up", "Down", "Hold"};
};
}  // namespace engine::detail
