#include "frame/Popup_Pause.h"

namespace Tavrik {

Popup_Pause* Popup_Pause::Setup(std::function<void(bool)> callback) {
    onClose = std::move(callback);
    homeClick_.Disconnect();
    resumeClick_.Disconnect();
    engine::Ref<Popup_Pause> self(this);
    auto answer = [self](bool home) {
        return [self, home] {
            if (Popup_Pause* p = self.Get()) p->Close(home);
        };
    };
    if (engine::Button* home = homeButton.Get()) homeClick_ = home->onClick.Connect(answer(true));
    if (engine::Button* resume = resumeButton.Get()) resumeClick_ = resume->onClick.Connect(answer(false));
    return this;
}

void Popup_Pause::Close(bool home) {
    // Taken out first: this popup may be gone once it has closed, and the answer is given once.
    auto callback = std::move(onClose);
    onClose = nullptr;
    GameState::Back();
    if (callback) callback(home);
}

void Popup_Pause::Start() { ShowAllElements(); }

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::Popup_Pause, "Popup_Pause");
