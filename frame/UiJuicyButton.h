#pragma once
// UiJuicyButton: a button with decorative UI particles and a disabled look made by fading the
// whole button through a canvas group instead of tinting its graphic.
//
// When created it takes the alpha of the button's disabled tint as `disabledColorAlpha` and
// makes that tint opaque; SetInteractable(false) then fades the group to that alpha, stops the
// particles' emission (particles in flight finish) and blocks interaction through the group.
// The particles start on the first frame.
//
//   {"component": "Tavrik.UiJuicyButton"}   // parts found in the object's tree
//
// When none of button, caption and particles is set, they are found at creation: the button
// and text on the object or its children, and every particle emitter among the children,
// inactive ones included. A copy of a button already created keeps its `disabledColorAlpha`
// (its tint is opaque by then).

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "toolkit/UiParticle.h"

namespace Tavrik {

class UiJuicyButton : public engine::Component {
public:
    engine::Ref<engine::Button> button;
    engine::Ref<engine::Text> caption;
    std::vector<engine::Ref<UiParticle>> particles;
    // Found at creation on the object or its children; added to the object when there is none.
    engine::Ref<engine::CanvasGroup> canvasGroup;
    float disabledColorAlpha = 1;  // the group's alpha while not interactable

    // Raised on each click of `button`.
    engine::Event<> OnClick;

    PEL_FIELDS_DERIVED(Component, button, caption, particles, canvasGroup, disabledColorAlpha)

    // Fills `button`, `caption` and `particles` from the object's tree (what an editing tool does
    // when the component is attached): the first button and text on the object or below it, and
    // every UiParticle below it, inactive ones included.
    void FindReferences();

    void SetText(const std::string& text);
    // true: particles play, the group is interactable and opaque; false: particles stop
    // emitting, the group blocks interaction and fades to `disabledColorAlpha`.
    void SetInteractable(bool value);
    // Activates or deactivates the button's object.
    void SetActive(bool value);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Connection click_;
};

}  // namespace Tavrik
