#pragma once
// The pause popup, opened when the back key is pressed during a level: home or resume. The
// opener freezes the game (time scale 0) before opening it and restores the time scale in the
// callback; the popup's transitions run in real time meanwhile.
//
//     Time::SetTimeScale(0);
//     GameManager::OpenPopup<Popup_Pause>()->Setup([](bool home) { Time::SetTimeScale(1); ... });

#include <functional>

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"
#include "frame/GameState.h"

namespace Tavrik {

class Popup_Pause : public GameState {
public:
    engine::Ref<engine::Button> homeButton;
    engine::Ref<engine::Button> resumeButton;
    PEL_FIELDS_DERIVED(engine::Component, homeButton, resumeButton)

    // Wires the buttons: home closes the popup, then calls onClose(true); resume closes it,
    // then calls onClose(false). Returns this popup.
    Popup_Pause* Setup(std::function<void(bool)> onClose);

    // Closes the popup (GameState's back navigation), then answers `home` to the callback; the
    // callback is called at most once.
    void Close(bool home);
    // The back key resumes, as the resume button does.
    void Back() override { Close(false); }
    // Shows the popup's show/hide elements.
    void Start() override;

    std::function<void(bool)> onClose;  // runtime only

private:
    engine::Connection homeClick_, resumeClick_;  // runtime only
};

}  // namespace Tavrik
