#pragma once
// The loading popup: covers the screen during start-up. Show and Hide are counted: the first
// Show opens it, the Hide that brings the count to 0 closes it. While the infrastructure
// configuration forces an update, it never closes and shows its update notice instead of its
// default content; its button opens the store page and quits. The back key does nothing on it.

#include <functional>

#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"
#include "frame/GameState.h"

namespace Tavrik {

class Popup_Loading : public GameState {
public:
    engine::Ref<engine::Object> defaultObject;  // shown while loading
    engine::Ref<engine::Object> updateObject;   // shown when an update is forced
    engine::Ref<engine::Button> updateButton;   // inside the update notice
    PEL_FIELDS_DERIVED(engine::Component, defaultObject, updateObject, updateButton)

    // Counted show and hide (process-wide).
    static void Show();
    static void Hide();
    static Popup_Loading* instance();
    static int count();

    // Whether the infrastructure configuration's update mode is Force.
    static bool IsUpdateForced();

    void Back() override {}
    void Start() override;
    void Update() override;
};

}  // namespace Tavrik
