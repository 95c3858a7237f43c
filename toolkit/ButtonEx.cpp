/*
 * Changes a button through the components around it: SetInteractable works on a canvas group
 * beside it as well as on the button, and SetText writes to a text widget.
 */
#include "toolkit/ButtonEx.h"

#include <string>

#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace Tavrik::ButtonEx {

engine::Button* SetInteractable(engine::Button* self, bool interactable) {
    if (!self) return self;
    engine::Object* object = self->gameObject();
    auto* group = object->GetComponent<engine::CanvasGroup>();
    // Added once, then found again by later calls.
    if (!group) group = object->AddComponent<engine::CanvasGroup>();
    group->alpha = interactable ? self->colors.normalColor.a : self->colors.disabledColor.a;
    self->SetInteractable(interactable);
    return self;
}

engine::Button* SetText(engine::Button* self, std::string_view text) {
    if (!self) return self;
    if (auto* label = self->gameObject()->GetComponentInChildren<engine::Text>(false))
        label->text = std::string(text);
    return self;
}

}  // namespace Tavrik::ButtonEx
