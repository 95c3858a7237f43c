/*
 * Drives the visual state and clicks of selectable controls. Pointer and selection handlers record
 * flags, CurrentState ranks them into one state, and ApplyState fades the target graphic to that
 * state's colour. Button and Toggle build on this and act on left clicks only while active and
 * interactable.
 */
#include "engine/ui/Selectable.h"

#include "engine/ui/Canvas.h"

namespace engine {

PEL_REGISTER_TYPE(Selectable, "Selectable");
PEL_REGISTER_TYPE(Button, "Button");
PEL_REGISTER_TYPE(Toggle, "Toggle");

// ---------------------------------------------------------------------------------------
// Selectable

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroups::Evaluate(transform()).interactable;
}

void Selectable::Select() {
    EventSystem* es = EventSystem::current();
    // Skips the request while the event system is in the middle of a selection change, so handlers
    // do not nest one inside another.
    if (!es || es->alreadySelecting()) return;
    es->SetSelectedGameObject(gameObject());
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() { ApplyState(); }

void Selectable::OnDisable() {
    // Pointer flags are dropped so that a control disabled while hovered or held does not come
    // back looking pressed.
    pointerInside_ = pointerDown_ = false;
    ApplyState();
}

// Repeated each frame because interactability can change through the field or a canvas group
// without a pointer or selection event.
void Selectable::LateUpdate() { ApplyState(); }

Selectable::State Selectable::CurrentState() const {
    if (!IsInteractable()) return State::Disabled;
    // The order is the priority: a selected control under the pointer shows Highlighted, and a
    // held one whose pointer has left falls back to Selected or Normal until the pointer returns.
    if (pointerDown_ && pointerInside_) return State::Pressed;
    if (pointerInside_) return State::Highlighted;
    if (selected_) return State::Selected;
    return State::Normal;
}

void Selectable::ApplyState() {
    if (transition != SelectableTransition::ColorTint) return;
    Graphic* g = targetGraphic.Get();
    if (!g) return;
    Color c = colors.normalColor;
    switch (CurrentState()) {
        case State::Normal:
            c = colors.normalColor;
            break;
        case State::Highlighted:
            c = colors.highlightedColor;
            break;
        case State::Pressed:
            c = colors.pressedColor;
            break;
        case State::Selected:
            c = colors.selectedColor;
            break;
        case State::Disabled:
            c = colors.disabledColor;
            break;
    }
    g->CrossFadeColor(c * colors.colorMultiplier, colors.fadeDuration, true, true);
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    if (IsInteractable()) Select();
    // Set even when not interactable; CurrentState checks that first, so the control still shows
    // Disabled.
    pointerDown_ = true;
    ApplyState();
}

void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    pointerDown_ = false;
    ApplyState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    ApplyState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    ApplyState();
}

void Selectable::OnSelect(BaseEventData&) {
    selected_ = true;
    ApplyState();
}

void Selectable::OnDeselect(BaseEventData&) {
    selected_ = false;
    ApplyState();
}

// ---------------------------------------------------------------------------------------
// Button

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    Press();
}

// ---------------------------------------------------------------------------------------
// Toggle

void Toggle::OnEnable() {
    Selectable::OnEnable();
    // Brings the graphic in line with isOn_ without raising onValueChanged.
    PlayEffect();
}

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool notify) {
    if (isOn_ == value) return;
    // Stored before the event, so listeners read the new value, and one that sets the same value
    // again returns at the check above instead of looping.
    isOn_ = value;
    PlayEffect();
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::PlayEffect() {
    if (Graphic* g = graphic.Get()) g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, 0, true);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

}  // namespace engine
