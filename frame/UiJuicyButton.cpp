#include "frame/UiJuicyButton.h"

#include "engine/core/Log.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UiJuicyButton, "Tavrik.UiJuicyButton");

void UiJuicyButton::FindReferences() {
    button = GetComponentInChildren<engine::Button>();
    caption = GetComponentInChildren<engine::Text>();
    particles.clear();
    for (UiParticle* p : GetComponentsInChildren<UiParticle>(true))
        particles.emplace_back(p);
}

void UiJuicyButton::Awake() {
    if (!button && !caption && particles.empty()) FindReferences();
    canvasGroup = GetComponentInChildren<engine::CanvasGroup>();
    if (!canvasGroup) {
        // Without a group the disabled look (the group's fade) would be lost, as the button's
        // own disabled tint is made opaque below.
        canvasGroup = gameObject()->AddComponent<engine::CanvasGroup>();
    }

    engine::Button* b = button.Get();
    if (!b) {
        engine::Log::Warning("UiJuicyButton '" + name() + "': no button on the object or its children");
        return;
    }
    engine::Ref<UiJuicyButton> self(this);
    click_ = b->onClick.Connect([self] {
        if (UiJuicyButton* juicy = self.Get()) juicy->OnClick.Invoke();
    });
    // An opaque tint on creation means a copy of a button whose alpha was already moved here.
    if (b->colors.disabledColor.a < 1) disabledColorAlpha = b->colors.disabledColor.a;
    b->colors.disabledColor.a = 1;
    b->ApplyState();
}

void UiJuicyButton::Start() {
    for (const auto& ref : particles)
        if (UiParticle* p = ref.Get()) p->Play();
}

void UiJuicyButton::OnDestroy() { click_.Disconnect(); }

void UiJuicyButton::SetText(const std::string& text) {
    if (engine::Text* t = caption.Get()) t->text = text;
}

void UiJuicyButton::SetInteractable(bool value) {
    for (const auto& ref : particles) {
        UiParticle* p = ref.Get();
        if (!p) continue;
        if (value) p->Play();
        else p->Stop();
    }
    if (engine::CanvasGroup* group = canvasGroup.Get()) {
        group->interactable = value;
        group->alpha = value ? 1.0f : disabledColorAlpha;
    }
}

void UiJuicyButton::SetActive(bool value) { gameObject()->SetActive(value); }

}  // namespace Tavrik
