#pragma once
// The screen manager: one full-screen state at a time with any number of popups above it.
//
// States and popups derive from GameState and are created from their templates under
// StatesPath() + class name. The manager keeps the history of state classes for going back
// (index 0 is the top: the class of the current state) and the stack of open popups (index 0
// is the topmost). All of it is process-wide; the component itself (the game entry
// `Tavrik.Game` derives from it) routes the back key (Escape) to the topmost screen after
// every frame.
//
// Closing a state or popup calls its PreClose and destroys it after the delay returned; in
// that time it is no longer current or in the popup stack, but still visible.

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Resources.h"
#include "frame/GameState.h"
#include "toolkit/Base.h"

namespace engine {
class Canvas;
}

namespace Tavrik {

class GameManager : public Base {
public:
    // --- Process-wide state -----------------------------------------------------------------
    // History of opened state classes; index 0 is the current state's class.
    static const std::vector<const engine::TypeInfo*>& typeStack();
    // Open popups; index 0 is the topmost.
    static const std::vector<engine::Ref<GameState>>& stateStack();
    // Resource folder prefix of the templates ("States/").
    static const std::string& StatesPath();
    static void SetStatesPath(std::string path);
    // The canvas screens without a canvas of their own are placed under (set by GameCanvas).
    static engine::Canvas* Canvas();
    static void SetCanvas(engine::Canvas* canvas);
    // Raised after a back navigation with the new topmost popup, or the current state when no
    // popup is open.
    static engine::Event<GameState*>& OnBackButton();
    // Raised after a state or popup was opened, with the new instance.
    static engine::Event<GameState*>& OnOpenState();

    static GameState* CurrentState();
    static GameState* CurrentPopup();  // stateStack()[0], or null
    // No current state, no open popup and an empty history.
    static bool IsEmpty();

    // --- Operations ------------------------------------------------------------------------
    // Opens state class T from its template; the current state closes. Opening the class on
    // top of the history replaces the instance without growing the history; `resetStack`
    // clears the history first. Open popups stay. A missing template logs
    // "GameManager could not find <class>" and changes nothing (returns null).
    template <class T>
    static T* OpenState(bool resetStack = false) {
        return dynamic_cast<T*>(OpenState(engine::TypeOf<T>(), resetStack));
    }
    static GameState* OpenState(const engine::TypeInfo& type, bool resetStack = false);

    // Opens popup class T from its template above everything else. A missing template logs
    // "game could not find <class>" and returns null.
    template <class T>
    static T* OpenPopup() {
        return dynamic_cast<T*>(OpenPopup(engine::TypeOf<T>()));
    }
    static GameState* OpenPopup(const engine::TypeInfo& type);
    // Opens a popup from the given template object (null: returns null).
    template <class T>
    static T* OpenPopup(const T* templateState) {
        return dynamic_cast<T*>(OpenPopup(static_cast<const GameState*>(templateState)));
    }
    static GameState* OpenPopup(const GameState* templateState);

    // Closes `popup` when it is open: true. Otherwise false and nothing happens.
    static bool ClosePopup(GameState* popup);
    // Closes the topmost popup (all of them with `closeAll`); returns how many stay open.
    static int ClosePopup(bool closeAll = false);

    // Back navigation for `gameState`: closes it when it is an open popup; goes back one
    // state when it is the current state (nothing at the bottom of the history); ignores any
    // other screen. Then raises OnBackButton (not for an ignored screen).
    static void Back(GameState* gameState);

    void LateUpdate() override;
};

}  // namespace Tavrik
