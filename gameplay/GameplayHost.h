#pragma once
// The gameplay's doors to the rest of the game: tuning, profile, resource catalogue, sound,
// vibration and the screens the level opens. Each door is one replaceable hook, so that the
// screens, the services and tests plug in without the gameplay including them, and so that
// a missing door is a quiet no-op (logged once) rather than a crash.
//
// Frame and services install their members at start-up (Installed()); tests install
// recorders and restore the defaults with Reset().

#include <functional>
#include <string>
#include <vector>

#include "gameplay/GameplayModel.h"

namespace Pel::Host {

struct Hooks {
    // Gameplay tuning; null: Pel::Config::Gameplay().
    const Model::Gameplay* gameplay = nullptr;
    // The profile's Level and CampainLevel; unset: Infrastructure::Profile's.
    std::function<int()> profileLevel;
    std::function<int()> profileCampainLevel;
    // The files of a folder sorted by id; unset: the resource catalogue (Tavrik::ResourceEx::LoadAll),
    // or ListById when the catalogue holds nothing for the folder.
    std::function<std::vector<std::string>(const std::string& folder, bool subfolders)> listResources;
    // A one-shot sound (AudioManager.PlaySound); the clip is a resource path.
    std::function<void(const std::string& clip, float pitch)> playSound;
    // Vibrates the device (Tavrik.Vibration.Vibrate).
    std::function<void(int milliseconds)> vibrate;
    // GameManager.OpenState("State_Playing"), history kept.
    std::function<void()> openPlayingScreen;
    // GameManager.OpenPopup("Popup_Pause") and its Setup with the close handler (true: go home).
    // Without it the close handler is called at once with false (resume).
    std::function<void(std::function<void(bool goHome)> onClose)> openPausePopup;
    // GameManager.OpenPopup("State_Win").
    std::function<void()> openWinPopup;
    // GameManager.OpenState("State_Lose"), history kept, and its Setup with a handler that does nothing.
    std::function<void()> openLoseScreen;
};

// The live hooks.
Hooks& Installed();
// Back to the defaults: the configuration's tuning, the profile's levels, the catalogue, no
// sound, vibration or screens.
void Reset();

// The resource files of a folder that carry an id (the first number in the file name), sorted
// by id: the catalogue's listing rule, used when no catalogue is installed.
std::vector<std::string> ListById(const std::string& folder, bool subfolders);

// Calls through the hooks (no-ops where a hook is not installed).
const Model::Gameplay& Gameplay();
int ProfileLevel();
int ProfileCampainLevel();
std::vector<std::string> ListResources(const std::string& folder, bool subfolders);
void PlaySound(const std::string& clip, float pitch);
void Vibrate(int milliseconds);
void OpenPlayingScreen();
void OpenPausePopup(std::function<void(bool goHome)> onClose);
void OpenWinPopup();
void OpenLoseScreen();

}  // namespace Pel::Host
