/*
 * Gives screens their default closing, back and naming behaviour, and hands the showing and hiding
 * of elements to two process-wide functions installed from outside.
 */
#include "frame/GameState.h"

#include "frame/GameManager.h"

namespace Tavrik {

namespace {
GameState::HideAllFn& HideAll() {
    // Created on first use and never deleted, so it can be set or called during static
    // initialisation and at exit.
    static auto* fn = new GameState::HideAllFn();
    return *fn;
}
GameState::ShowAllFn& ShowAll() {
    static auto* fn = new GameState::ShowAllFn();
    return *fn;
}
}  // namespace

void GameState::SetShowAll(ShowAllFn showAll) { ShowAll() = std::move(showAll); }

void GameState::ShowAllElements() {
    if (ShowAll()) ShowAll()(transform());
}

void GameState::SetHideAll(HideAllFn hideAll) { HideAll() = std::move(hideAll); }

float GameState::PreClose() {
    if (!HideAll()) return 0;
    return HideAll()(transform());
}

void GameState::Back() { GameManager::Back(this); }

void GameState::Reset() {
    if (gameObject()) gameObject()->SetName(ClassName());
}

std::string GameState::ClassName(const engine::TypeInfo& type) {
    const std::string& n = type.name;
    size_t dot = n.rfind('.');
    return dot == std::string::npos ? n : n.substr(dot + 1);
}

}  // namespace Tavrik
