/*
 * Keeps a single loading popup open for as long as Show requests are outstanding. The popup
 * reference and the request count live in one process-wide state, which the static methods share
 * with the popup's own Start and Update. A forced update overrides the counting: Hide then returns
 * early, and Update swaps the content.
 */
#include "frame/Popup_Loading.h"
#include "frame/testing/Reset.h"

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/ui/Selectable.h"
#include "frame/GameManager.h"
#include "services/InfrastructureConfig.h"
#include "services/SocialAndSharing.h"

namespace Tavrik {

namespace {
struct LoadingState {
    engine::Ref<Popup_Loading> instance;
    int32_t count = 0;  // outstanding Show requests
    std::function<bool()> forcedSource;
};

LoadingState& S() {
    static auto* s = new LoadingState();
    return *s;
}
}  // namespace

bool Popup_Loading::IsUpdateForced() {
    if (S().forcedSource) return S().forcedSource();
    return Infrastructure::Config::Update().mode == Infrastructure::Model::Update::Mode::Force;
}

Popup_Loading* Popup_Loading::instance() { return S().instance.Get(); }
int Popup_Loading::count() { return S().count; }

void Popup_Loading::Show() {
    // A popup destroyed behind the manager's back (a scene change) takes its requests with it.
    if (!S().instance) S().count = 0;
    // Two Shows make 2: the first Hide leaves 1 and the popup stays, the second reaches 0 and
    // closes it.
    ++S().count;
    if (!S().instance) S().instance = GameManager::OpenPopup<Popup_Loading>();
}

void Popup_Loading::Hide() {
    // While an update is forced, the request also stays in the count.
    if (!S().instance || IsUpdateForced()) return;
    if (--S().count <= 0) {
        GameManager::Back(S().instance.Get());
        // Cleared at once, so the next Show opens a new popup instead of counting on the closing
        // one.
        S().instance.Clear();
    }
}

void Popup_Loading::Start() {
    if (engine::Button* button = updateButton.Get()) {
        button->onClick.Add([] {
            SocialAndSharing::OpenPage();
            engine::Application::Quit();
        });
    }
    // A Hide before the first frame has already cleared the reference, and the elements are then
    // not brought in.
    if (S().instance) ShowAllElements();
}

void Popup_Loading::Update() {
    // Asked again each frame, so a change of mode swaps the content while the popup is open.
    bool forced = IsUpdateForced();
    if (engine::Object* o = updateObject.Get()) o->SetActive(forced);
    if (engine::Object* o = defaultObject.Get()) o->SetActive(!forced);
    transform()->SetAsLastSibling();
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::Popup_Loading, "Popup_Loading");

// Test support (frame/testing/Reset.h): forgets the state above.
void pel::testing::SetPopupLoadingUpdateSource(std::function<bool()> source) {
    Tavrik::S().forcedSource = std::move(source);
}

void pel::testing::ResetPopupLoading() {
    Tavrik::S().instance.Clear();
    Tavrik::S().count = 0;
    Tavrik::S().forcedSource = nullptr;
}
