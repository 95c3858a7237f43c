#pragma once
// Interactive widgets: the Selectable base (interactable flag, state colours on a target
// graphic), Button (click event) and Toggle (on/off with a change event).
//
// A selectable is interactable when its own flag is set and every canvas group above it
// allows interaction. Its target graphic is tinted with the colour of its state (normal,
// highlighted under the pointer, pressed, selected, disabled) × colorMultiplier, at once.

#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.9608f, 0.9608f, 0.9608f, 1};
    Color pressedColor{0.7843f, 0.7843f, 0.7843f, 1};
    Color selectedColor{0.9608f, 0.9608f, 0.9608f, 1};
    Color disabledColor{0.7843f, 0.7843f, 0.7843f, 0.502f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;  // kept for templates; tints change at once
    PEL_FIELDS(normalColor, highlightedColor, pressedColor, selectedColor, disabledColor, colorMultiplier,
               fadeDuration)
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    bool interactable = true;
    SelectableTransition transition = SelectableTransition::ColorTint;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;  // the graphic on the same object when not set

    PEL_FIELDS_DERIVED(Component, interactable, transition, colors, targetGraphic)

    // The own flag and the canvas groups above.
    bool IsInteractable() const;
    void SetInteractable(bool value) {
        interactable = value;
        ApplyState();
    }
    bool IsPressed() const { return isActiveAndEnabled() && pointerDown_ && pointerInside_; }
    bool IsHighlighted() const { return isActiveAndEnabled() && pointerInside_ && !pointerDown_; }
    // Makes this the event system's selected object.
    void Select();
    // Brings the target graphic's tint up to date (also done after every frame).
    void ApplyState();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;

protected:
    enum class State { Normal, Highlighted, Pressed, Selected, Disabled };
    State CurrentState() const;

    bool pointerInside_ = false;
    bool pointerDown_ = false;
    bool selected_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    // Raised on a click (left pointer) while active and interactable.
    Event<> onClick;

    // Clicks the button in code (does nothing when it would not take a click).
    void Press();
    void OnPointerClick(PointerEventData& e) override;
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    // Shown while on (its tint alpha 1), hidden while off (alpha 0).
    Ref<Graphic> graphic;
    // Raised with the new value when it changes through a click or SetIsOn.
    Event<bool> onValueChanged;

    template <class V>
    void VisitFields(V& v) {
        Selectable::VisitFields(v);
        v("isOn", isOn_);
        v("graphic", graphic);
    }

    bool isOn() const { return isOn_; }
    // Changes the value; raises onValueChanged when it changed.
    void SetIsOn(bool value);
    // Changes the value without raising onValueChanged.
    void SetIsOnWithoutNotify(bool value);

    void OnEnable() override;
    void OnPointerClick(PointerEventData& e) override;

private:
    void Set(bool value, bool notify);
    void PlayEffect();
    bool isOn_ = true;
};

}  // namespace engine
