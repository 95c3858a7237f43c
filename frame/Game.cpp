/*
 * Starts an optional SDK hook, then waits for loading to complete before opening the main screen
 * through GameManager.
 */
#include "frame/Game.h"

#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "frame/Loader.h"

namespace Tavrik {

namespace {
std::function<void()>& SdkStarter() {
    static auto* fn = new std::function<void()>();
    return *fn;
}
}  // namespace

void Game::SetSdkStarter(std::function<void()> start) { SdkStarter() = std::move(start); }

GameState* Game::OpenMainScreen() {
    const std::string className = "State_Main";
    engine::Object* root = engine::Resources::LoadTemplate(StatesPath() + className);
    GameState* screen = root ? root->GetComponent<GameState>() : nullptr;
    // The class is known here only by name, so the type found on the template is checked against
    // it and then passed to OpenState.
    if (!screen || GameState::ClassName(*screen->Type()) != className) {
        engine::Log::Errorf("GameManager could not find {}", className);
        return nullptr;
    }
    return OpenState(*screen->Type(), false);
}

void Game::Awake() {
    // Skipped when no starter is installed, since calling an empty std::function throws.
    if (auto& start = SdkStarter()) {
        engine::Guard("Game: starting the analytics SDK", [&] { start(); });
    }
    loadCompleted_ = Infrastructure::Loader::OnLoadCompleted().Connect([] { OpenMainScreen(); });
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::Game, "Tavrik.Game");
