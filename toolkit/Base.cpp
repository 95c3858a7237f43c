/*
 * Wraps activation, destruction and timing of the engine for derived components; the delayed
 * operations are coroutines started on the component itself.
 */
#include "toolkit/Base.h"

#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

namespace Tavrik {

namespace {
// Parameters are taken by value because they must live in the coroutine's frame after the caller
// has returned.
engine::Routine CallAfter(float seconds, std::function<void()> callback) {
    co_await engine::WaitSeconds(seconds);
    callback();
}

engine::Routine RemoveAfter(float seconds, engine::Ref<engine::Component> component) {
    co_await engine::WaitSeconds(seconds);
    // The component may have gone during the wait, so the reference is resolved only now.
    if (engine::Component* c = component.Get()) engine::Destroy(c);
}
}  // namespace

bool Base::Visible() const { return gameObject()->activeSelf(); }

void Base::SetVisible(bool visible) { gameObject()->SetActive(visible); }

engine::RectTransform* Base::rectTransform() const {
    return dynamic_cast<engine::RectTransform*>(transform());
}

engine::RectTransform* Base::parentRectTransform() const {
    engine::Transform* p = transform()->parent();
    return p ? dynamic_cast<engine::RectTransform*>(p) : nullptr;
}

void Base::DestroyObject(float delay) { engine::Destroy(gameObject(), delay); }

void Base::DestroyScript(float delay) {
    if (delay <= 0) {
        engine::Destroy(this);
        return;
    }
    StartRoutine(RemoveAfter(delay, engine::Ref<engine::Component>(this)));
}

engine::Ref<engine::RoutineState> Base::DelayCall(float seconds, std::function<void()> callback) {
    // Calling an empty std::function would throw, so it is dropped here.
    if (!callback) return {};
    if (seconds > 0.001f) return StartRoutine(CallAfter(seconds, std::move(callback)));
    callback();
    return {};
}

}  // namespace Tavrik
