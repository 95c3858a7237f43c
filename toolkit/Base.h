#pragma once
// The common base of the frame's components: visibility, the UI rectangles of the object and
// its parent, destruction after a delay and delayed calls in game time.

#include <functional>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class RectTransform;
}

namespace Tavrik {

class Base : public engine::Component {
public:
    // Whether the object is active by its own flag; setting it activates or deactivates it.
    virtual bool Visible() const;
    virtual void SetVisible(bool visible);

    // The object's transform as a UI rectangle, or null when it is a plain transform.
    engine::RectTransform* rectTransform() const;
    // The parent transform as a UI rectangle, or null (no parent, or a plain one).
    engine::RectTransform* parentRectTransform() const;

    // Destroys the whole object after `delay` seconds of game time.
    void DestroyObject(float delay = 0);
    // Removes only this component after `delay` seconds of game time. The wait is a routine of
    // this component: deactivating the object first cancels the removal.
    void DestroyScript(float delay = 0);
    // Calls `callback` after `seconds` of game time (frozen while the time scale is 0), or at
    // once when `seconds` <= 0.001. Never called when the object is destroyed or deactivated
    // first. Returns the waiting routine (null when called at once).
    engine::Ref<engine::RoutineState> DelayCall(float seconds, std::function<void()> callback);
};

}  // namespace Tavrik
