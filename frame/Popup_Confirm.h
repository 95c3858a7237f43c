#pragma once
// The general confirmation popup: a message with OK and cancel buttons (each optional) whose
// panel grows with the text, between minHeight and maxHeight. The answer goes to the callback
// after the popup has closed; the back key answers false.
//
//     GameManager::OpenPopup<Popup_Confirm>()->Setup("Quit the level?", true, true,
//                                                     [](bool ok) { ... });

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/GameState.h"

namespace Tavrik {

class Popup_Confirm : public GameState {
public:
    float minHeight = 200;                     // lower bound of the panel height (UI units)
    float maxHeight = 450;                     // upper bound of the panel height
    float buttonSize = 55;                     // room kept below the text while the OK button shows
    engine::Ref<engine::RectTransform> panel;  // resized to fit the text
    engine::Ref<engine::Text> descLabel;       // the message
    engine::Ref<engine::Button> okButton;
    engine::Ref<engine::Button> cancelButton;
    engine::Ref<engine::Button> backgroundCancelButton;  // optional
    PEL_FIELDS_DERIVED(engine::Component, minHeight, maxHeight, buttonSize, panel, descLabel, okButton,
                       cancelButton, backgroundCancelButton)

    std::function<void(bool)> callbackFunc;  // runtime only: called with the answer

    // Shows or hides the two buttons and wires them (OK: Close(true); cancel and, when the
    // cancel button shows, the background: Close(false)). Returns this popup.
    Popup_Confirm* Setup(bool displayOkButton, bool displayCancelButton, std::function<void(bool)> callback);
    Popup_Confirm* Setup(const std::string& desc, bool displayOkButton, bool displayCancelButton,
                         std::function<void(bool)> callback);
    // The label's text: `desc`, with its numbered placeholders ("{0}", "{1}") replaced by `args`
    // when any are given. A text whose placeholders do not match is shown as it is (and logged).
    Popup_Confirm* SetText(const std::string& desc, const std::vector<std::string>& args = {});

    // Closes the popup (GameState's back navigation), then answers `isok` to the callback.
    void Close(bool isok);
    void Back() override { Close(false); }

    // The panel height the text asks for: top inset + preferred text height + bottom inset,
    // clamped to minHeight .. maxHeight.
    float FittedPanelHeight() const;
    // On the first frame: the panel takes its fitted height (anchors kept).
    void Start() override;

private:
    engine::Connection okClick_, cancelClick_, backgroundClick_;  // runtime only
};

}  // namespace Tavrik
