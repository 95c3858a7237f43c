#pragma once
// Test support: forgets the frame's process-wide state (and, with ResetFrameState, the layers'
// below): the one reset the test fixtures call between cases. The shipped program starts once
// per process and never includes this header; each function is defined beside the state it
// forgets.

#include <functional>

#include "services/testing/Reset.h"

namespace pel::testing {

// AudioManager: destroys the manager's object and forgets the current track.
void ResetAudioManager();
// GameManager: forgets the history, the popups, the canvas and the handlers (does not destroy
// the screens: reset the scene for that).
void ResetGameManager();
// Http: forgets the requests (their routines stop) and destroys the instance's object.
void ResetHttp();
// InputManager and InputDesktop: every record back to its initial state; the gamepad and what
// the desktop holds pressed forgotten.
void ResetInput();
// Loading: hides still pending from an earlier run are dropped.
void ResetLoading();
// PopupQueue: drops every command and the component.
void ResetPopupQueue();
// Popup_Loading: forgets the instance, the count and the update-mode source.
void ResetPopupLoading();
// Popup_Loading: replaces the update-mode reading (null: the configuration's again).
void SetPopupLoadingUpdateSource(std::function<bool()> source);
// Settings: the defaults again (nothing stored is touched).
void ResetSettings();

// Every reset of the frame and of the layers below it.
inline void ResetFrameState() {
    ResetLoading();
    ResetGameManager();
    ResetPopupQueue();
    ResetPopupLoading();
    ResetInput();
    ResetAudioManager();
    ResetSettings();
    ResetHttp();
    ResetServicesState();
}

}  // namespace pel::testing
