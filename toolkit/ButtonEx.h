#pragma once
// ButtonEx: operations on UI buttons. The extended button comes first and is returned so that
// calls chain; a null button is left alone.

#include <string_view>

#include "engine/ui/Selectable.h"

namespace Tavrik::ButtonEx {

// Takes the button's canvas group (adding one when missing), sets its alpha to the alpha of
// the button's normal colour when `interactable`, else to that of its disabled colour, then
// sets the button's interactable flag. Returns the button.
engine::Button* SetInteractable(engine::Button* self, bool interactable);
// Puts `text` into the first text widget on the button or below it on an active object;
// nothing when there is none. Returns the button.
engine::Button* SetText(engine::Button* self, std::string_view text);

}  // namespace Tavrik::ButtonEx
