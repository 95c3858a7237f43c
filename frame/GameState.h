#pragma once
// The base of every full-screen state and popup of the screen stack. Each concrete class has
// one template under GameManager::StatesPath() named after the class ("States/Popup_Confirm"),
// whose root carries the class's component.

#include <functional>
#include <string>

#include "toolkit/Base.h"

namespace Tavrik {

class GameState : public Base {
public:
    // Hides the show/hide elements under this screen and returns the seconds the manager waits
    // before destroying it (the longest hide plus 0.5 s; 0 when there are none).
    virtual float PreClose();
    // What the back key does on this screen: GameManager::Back(this) unless overridden.
    virtual void Back();
    // Names the object after the concrete class (so a template's name matches its path).
    virtual void Reset();

    // The class name a type's template is found by: its registered name after the last '.'
    // ("Pel.State_Main" -> "State_Main").
    static std::string ClassName(const engine::TypeInfo& type);
    std::string ClassName() const { return Type() ? ClassName(*Type()) : std::string(); }

    // The hide-all operation of the show/hide elements below a transform, returning the
    // delay PreClose reports. Installed by the transitions module; without one, PreClose
    // returns 0.
    using HideAllFn = std::function<float(engine::Transform* root)>;
    static void SetHideAll(HideAllFn hideAll);
    // The show-all operation of the show/hide elements below a transform. Installed by the
    // transitions module; without one, ShowAllElements does nothing.
    using ShowAllFn = std::function<void(engine::Transform* root)>;
    static void SetShowAll(ShowAllFn showAll);

protected:
    // Shows every show/hide element under this screen's transform.
    void ShowAllElements();
};

}  // namespace Tavrik
