/*
 * Asks a yes-or-no question and hands the answer to one callback. Setup stores the callback and
 * wires the buttons, SetText fills the label, and Start sizes the panel from that label, so both
 * belong before the first frame for the panel to fit. Clicks and the back key all end in Close,
 * which navigates back before it calls the callback.
 */
#include "frame/Popup_Confirm.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include "engine/core/Log.h"

namespace Tavrik {

Popup_Confirm* Popup_Confirm::Setup(bool displayOkButton, bool displayCancelButton,
                                    std::function<void(bool)> callback) {
    callbackFunc = std::move(callback);
    // Dropped first so that a repeated Setup does not leave a button answering twice; the
    // background is not reconnected below when the cancel button is hidden.
    okClick_.Disconnect();
    cancelClick_.Disconnect();
    backgroundClick_.Disconnect();
    // The handlers hold a Ref instead of `this`, so a click after the popup is gone does nothing.
    engine::Ref<Popup_Confirm> self(this);
    auto answer = [self](bool isok) {
        return [self, isok] {
            if (Popup_Confirm* p = self.Get()) p->Close(isok);
        };
    };
    if (engine::Button* ok = okButton.Get()) {
        ok->gameObject()->SetActive(displayOkButton);
        okClick_ = ok->onClick.Connect(answer(true));
    }
    if (engine::Button* cancel = cancelButton.Get()) {
        cancel->gameObject()->SetActive(displayCancelButton);
        cancelClick_ = cancel->onClick.Connect(answer(false));
    }
    if (displayCancelButton)
        if (engine::Button* background = backgroundCancelButton.Get())
            backgroundClick_ = background->onClick.Connect(answer(false));
    // Raises the text's lower edge: an offsetMin y of 20 becomes 75 with a buttonSize of 55, and
    // FittedPanelHeight then counts 75 as the bottom inset.
    if (displayOkButton)
        if (engine::Text* label = descLabel.Get())
            if (auto* rect = engine::AsRectTransform(label->transform()))
                rect->SetOffsetMin(rect->offsetMin() + engine::Vector2(0, buttonSize));
    return this;
}

Popup_Confirm* Popup_Confirm::Setup(const std::string& desc, bool displayOkButton, bool displayCancelButton,
                                    std::function<void(bool)> callback) {
    Setup(displayOkButton, displayCancelButton, std::move(callback));
    // No args are passed, so braces in `desc` appear literally.
    return SetText(desc);
}

Popup_Confirm* Popup_Confirm::SetText(const std::string& desc, const std::vector<std::string>& args) {
    std::string text = desc;
    if (!args.empty()) {
        fmt::dynamic_format_arg_store<fmt::format_context> store;
        for (const auto& a : args)
            store.push_back(a);
        try {
            // For "{0} of {1}" with one argument this throws before the assignment, so `text`
            // still holds `desc`.
            text = fmt::vformat(desc, store);
        } catch (const fmt::format_error& e) {
            engine::Log::Warningf(
                "Popup_Confirm: the text \"{}\" does not take its {} argument(s) ({}); shown as it is", desc,
                args.size(), e.what());
        }
    }
    if (engine::Text* label = descLabel.Get()) {
        label->text = text;
        label->SetVerticesDirty();
    }
    return this;
}

void Popup_Confirm::Close(bool isok) {
    auto callback = callbackFunc;  // this popup may be gone once it has closed
    GameState::Back();
    if (callback) callback(isok);
}

float Popup_Confirm::FittedPanelHeight() const {
    engine::Text* label = descLabel.Get();
    auto* rect = label ? engine::AsRectTransform(label->transform()) : nullptr;
    if (!rect) return minHeight;
    // offsetMax y is negative when the text starts below its top anchor. With -20, a text height
    // of 180 and a bottom of 75 the panel gets 275; a text of 400 would need 495 and is held at
    // 450.
    float top = -rect->offsetMax().y;
    float bottom = rect->offsetMin().y;
    return engine::Mathf::Clamp(top + label->preferredHeight() + bottom, minHeight, maxHeight);
}

void Popup_Confirm::Start() {
    if (engine::RectTransform* p = panel.Get())
        p->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, FittedPanelHeight());
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::Popup_Confirm, "Popup_Confirm");
