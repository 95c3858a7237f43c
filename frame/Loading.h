#pragma once
// Holds the loading popup on screen during start-up: shown when the first scene has loaded,
// hidden 100 ms after loading completed, but not before 3 s of game time.

namespace Infrastructure {

class Loading {
public:
    Loading() = delete;
    // Forward to Popup_Loading's counted Show and Hide.
    static void Show();
    static void Hide();
    // Start-up hook (after the first scene): Show, then hide once loading has completed.
    static void OnRuntimeInitialize();
};

}  // namespace Infrastructure
