#pragma once
// The settings popup, opened from the main screen: music, sound and vibration switches. On its
// first frame the switches show the present settings (music and sound on when the audio
// manager's volumes are above 0, vibration as Vibration::Enabled); from then on switching
// music or sound sets that volume to exactly 1 or 0, and switching vibration sets
// Vibration::Enabled. Its close button and the back key close it.

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"
#include "frame/GameState.h"

namespace Tavrik {

class Popup_Settings : public GameState {
public:
    engine::Ref<engine::Toggle> musicToggle;
    engine::Ref<engine::Toggle> soundToggle;
    engine::Ref<engine::Toggle> vibraToggle;
    engine::Ref<engine::Button> closeButton;  // closes the popup (as the back key does)
    PEL_FIELDS_DERIVED(engine::Component, musicToggle, soundToggle, vibraToggle, closeButton)

    void Start() override;

private:
    engine::Connection musicChanged_, soundChanged_, vibraChanged_, closeClick_;  // runtime only
};

}  // namespace Tavrik
