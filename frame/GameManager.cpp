/*
 * Runs the game's screens: one current state with a history of classes to go back through, and a
 * stack of popups above it. Opening loads a template by class name, copies it, places the copy and
 * announces it through onOpenState. Closing asks the screen for a delay and destroys it after
 * that. Back takes one step, closing a popup or returning to the previous state, and LateUpdate
 * feeds it from the back key. All of this works on one shared state, in which both stacks keep
 * their newest entry at the front.
 */
#include "frame/GameManager.h"
#include "frame/testing/Reset.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"

namespace Tavrik {

namespace {
struct ManagerState {
    // The front is the class opened last and index 1 is where going back leads. Classes are kept
    // rather than instances, because a closed screen is destroyed and has to be created again.
    std::vector<const engine::TypeInfo*> typeStack;
    std::vector<engine::Ref<GameState>> stateStack;
    std::string statesPath = "States/";
    engine::Ref<engine::Canvas> canvas;
    engine::Event<GameState*> onBackButton;
    engine::Event<GameState*> onOpenState;
    engine::Ref<GameState> currentState;
    int64_t backKeyFrame = -1;  // the frame whose back key has been handled
};

ManagerState& S() {
    static auto* s = new ManagerState();
    return *s;
}

// The component of exactly `type` on `o` (not a subclass of it: the history holds classes).
GameState* StateComponentOf(engine::Object* o, const engine::TypeInfo* type) {
    if (!o) return nullptr;
    for (auto& c : o->components())
        if (c->IsAlive() && c->Type() == type)
            if (auto* g = dynamic_cast<GameState*>(c.get())) return g;
    return nullptr;
}

// The path is the prefix plus the class name, such as "States/State_Main". A template whose root
// lacks a component of exactly that class counts as not found.
GameState* LoadTemplate(const engine::TypeInfo& type) {
    engine::Object* root = engine::Resources::LoadTemplate(S().statesPath + GameState::ClassName(type));
    return StateComponentOf(root, &type);
}

void Close(GameState* screen) {
    // PreClose runs while the screen still exists and decides how long it stays, so an old screen
    // can overlap its successor.
    float delay = screen->PreClose();
    engine::Destroy(screen->gameObject(), delay);
}

// Places a new screen: under the manager's canvas when it has none of its own; an own canvas
// drawn by a camera gets the main camera when it has none.
void Attach(GameState* screen) {
    if (!screen) return;
    auto* rect = dynamic_cast<engine::RectTransform*>(screen->transform());
    // Only screens with a rect transform are placed; others stay where they were created.
    if (!rect) return;
    auto* own = screen->GetComponent<engine::Canvas>();
    engine::Canvas* main = S().canvas.Get();
    if (!own && main) {
        rect->SetParent(main->transform(), false);
    } else if (own && own->renderMode != engine::RenderMode::ScreenSpaceOverlay && !own->worldCamera) {
        own->worldCamera = engine::Camera::main();
    }
}

GameState* Instantiate(const GameState* templateState) {
    engine::Object* copy = engine::Instantiate(templateState->gameObject());
    GameState* instance = StateComponentOf(copy, templateState->Type());
    if (!instance) {  // a template whose creation step removed its own screen component
        engine::Destroy(copy);
        return nullptr;
    }
    copy->SetName(templateState->gameObject()->name());
    return instance;
}

// Makes a fresh instance of `templateState` the current state.
GameState* MakeCurrent(const GameState* templateState) {
    GameState* instance = Instantiate(templateState);
    // Set before the event is raised, so handlers asking for CurrentState() get the new screen. A
    // failed copy leaves no current state.
    S().currentState = instance;
    if (!instance) return nullptr;
    Attach(instance);
    S().onOpenState.Invoke(instance);
    // Read back from the shared state because a handler may have opened another screen or
    // destroyed this one.
    return S().currentState.Get();
}

// One step back in the history; returns the current state.
GameState* BackState() {
    auto& history = S().typeStack;
    if (history.size() <= 1) return S().currentState.Get();
    const engine::TypeInfo* previous = history[1];
    // Loaded before anything is changed, so a failure leaves both the history and the current
    // screen in place.
    GameState* tmpl = LoadTemplate(*previous);
    if (!tmpl) {  // the class was opened from this template once; it has gone since
        engine::Log::Errorf("GameManager could not find {}", GameState::ClassName(*previous));
        return S().currentState.Get();
    }
    // With a history of C, B, A this drops C, leaving B at the front as the class about to be
    // shown.
    history.erase(history.begin());
    if (GameState* current = S().currentState.Get()) Close(current);
    return MakeCurrent(tmpl);
}
}  // namespace

const std::vector<const engine::TypeInfo*>& GameManager::typeStack() { return S().typeStack; }
const std::vector<engine::Ref<GameState>>& GameManager::stateStack() { return S().stateStack; }
const std::string& GameManager::StatesPath() { return S().statesPath; }
// The class name is appended directly, so the path has to end with its own separator.
void GameManager::SetStatesPath(std::string path) { S().statesPath = std::move(path); }
engine::Canvas* GameManager::Canvas() { return S().canvas.Get(); }
void GameManager::SetCanvas(engine::Canvas* canvas) { S().canvas = canvas; }
engine::Event<GameState*>& GameManager::OnBackButton() { return S().onBackButton; }
engine::Event<GameState*>& GameManager::OnOpenState() { return S().onOpenState; }
GameState* GameManager::CurrentState() { return S().currentState.Get(); }

GameState* GameManager::CurrentPopup() {
    auto& stack = S().stateStack;
    // A popup destroyed by other means than the manager leaves the stack here.
    std::erase_if(stack, [](const engine::Ref<GameState>& r) { return !r; });
    return stack.empty() ? nullptr : stack.front().Get();
}

bool GameManager::IsEmpty() { return !CurrentState() && !CurrentPopup() && S().typeStack.empty(); }

GameState* GameManager::OpenState(const engine::TypeInfo& type, bool resetStack) {
    // The template is looked up first, so an unknown class does not close the current screen or
    // clear the history.
    GameState* tmpl = LoadTemplate(type);
    if (!tmpl) {
        engine::Log::Errorf("GameManager could not find {}", GameState::ClassName(type));
        return nullptr;
    }
    if (GameState* current = S().currentState.Get()) Close(current);
    auto& history = S().typeStack;
    if (resetStack) history.clear();
    // Only a repeat of the front entry is skipped: opening A twice keeps one entry, while A, B, A
    // keeps three. The comparison is by address, so each class needs a single TypeInfo that
    // outlives the history.
    if (history.empty() || history.front() != &type) history.insert(history.begin(), &type);
    return MakeCurrent(tmpl);
}

GameState* GameManager::OpenPopup(const engine::TypeInfo& type) {
    GameState* tmpl = LoadTemplate(type);
    if (!tmpl) {
        engine::Log::Errorf("game could not find {}", GameState::ClassName(type));
        return nullptr;
    }
    return OpenPopup(tmpl);
}

GameState* GameManager::OpenPopup(const GameState* templateState) {
    if (!templateState) return nullptr;
    GameState* instance = Instantiate(templateState);
    if (!instance) return nullptr;
    engine::Ref<GameState> ref(instance);
    // Put on the stack before the event is raised, so handlers see it as CurrentPopup(). The class
    // history is not touched, as popups are not part of it.
    S().stateStack.insert(S().stateStack.begin(), ref);
    engine::Resources::UnloadUnusedAssets();
    Attach(instance);
    S().onOpenState.Invoke(instance);
    // Goes through the reference, which is empty if the popup was destroyed during the steps
    // above.
    return ref.Get();
}

bool GameManager::ClosePopup(GameState* popup) {
    if (!popup) return false;
    auto& stack = S().stateStack;
    auto it = std::find_if(stack.begin(), stack.end(),
                           [popup](const engine::Ref<GameState>& r) { return r.Get() == popup; });
    if (it == stack.end()) return false;
    // Removed before closing, so the popup no longer counts as open during PreClose or while its
    // destruction is delayed.
    stack.erase(it);
    Close(popup);
    return true;
}

int GameManager::ClosePopup(bool closeAll) {
    // The top is fetched again on each pass, so with closeAll a popup opened while another closes
    // is closed too.
    while (GameState* top = CurrentPopup()) {
        ClosePopup(top);
        if (!closeAll) break;
    }
    CurrentPopup();  // drops dead entries
    return static_cast<int>(S().stateStack.size());
}

void GameManager::Back(GameState* gameState) {
    if (!gameState) return;
    auto& stack = S().stateStack;
    bool isPopup =
        std::any_of(stack.begin(), stack.end(), [gameState](const auto& r) { return r.Get() == gameState; });
    if (isPopup) {
        ClosePopup(gameState);
    } else if (gameState != S().currentState.Get()) {
        // A screen that is neither an open popup nor the current state, such as one waiting out
        // its closing delay, changes nothing and raises no event.
        return;
    } else {
        BackState();
    }
    GameState* top = CurrentPopup();
    // Raised even when the history had no earlier entry and the state stayed. Handlers receive
    // what is on top now: the newest popup, or else the current state.
    S().onBackButton.Invoke(top ? top : S().currentState.Get());
}

void GameManager::LateUpdate() {
    int64_t frame = engine::Time::frameCount();
    if (S().backKeyFrame == frame) return;  // another manager component handled it
    // Recorded before the key is tested, so only the first manager component to run in a frame
    // looks at the key. Otherwise one press could go back several steps.
    S().backKeyFrame = frame;
    if (!engine::Input::GetKeyDown(engine::KeyCode::Escape)) return;  // the back key
    // The newest popup takes the key ahead of the state beneath it, so one press does not reach
    // both.
    if (GameState* popup = CurrentPopup()) popup->Back();
    else if (GameState* state = CurrentState()) state->Back();
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::GameManager, "GameManager");

// Test support (frame/testing/Reset.h): forgets the state above.
void pel::testing::ResetGameManager() {
    // Cleared in place, so references handed out by typeStack() or OnBackButton() stay valid. The
    // screens themselves are not destroyed here.
    Tavrik::ManagerState& s = Tavrik::S();
    s.typeStack.clear();
    s.stateStack.clear();
    s.statesPath = "States/";
    s.canvas.Clear();
    s.onBackButton.Clear();
    s.onOpenState.Clear();
    s.currentState.Clear();
    s.backKeyFrame = -1;
}
