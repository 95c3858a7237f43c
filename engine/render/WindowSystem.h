#pragma once
// The window backend of the frame loop: an SDL window drawn with the Renderer.
//
// PollEvents: quit → Engine::RequestQuit; the window losing / regaining focus (or being
// minimised / restored) → Engine::NotifyFocus and NotifyPause; resizes → the renderer and
// Screen follow; F12 → a screenshot in the data folder; mouse, touch and keys → the UI's
// input injection, and to `onEvent` listeners.
// Draw: the scene from every camera, then the UI, then the swap.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Renderer.h"

union SDL_Event;

namespace engine {

class WindowSystem : public EngineSystem {
public:
    // Opens the window and adds the system to the engine; null (with an error line) when
    // no window can be opened.
    static std::unique_ptr<WindowSystem> Open(const WindowOptions& options);
    // Whether there is a display to open a window on: DISPLAY or WAYLAND_DISPLAY is set, or
    // SDL_VIDEODRIVER names a driver on purpose. Without one SDL would fall back to an
    // invisible offscreen driver and the game would run unseen.
    static bool DisplayAvailable();
    ~WindowSystem() override;

    Renderer& renderer() { return *renderer_; }
    bool IsFocused() const { return focused_; }
    // Every SDL event, after the system handled it.
    Event<const SDL_Event&>& onEvent() { return onEvent_; }
    // Handles one event as PollEvents would (for tests).
    void Handle(const SDL_Event& e);

    void PollEvents() override;
    void Draw() override;
    int Order() const override { return -100; }

private:
    WindowSystem() = default;
    void SetFocus(bool focused);

    std::unique_ptr<Renderer> renderer_;
    Event<const SDL_Event&> onEvent_;
    bool focused_ = true;
    bool minimised_ = false;
};

// Draws the current scene into a width × height picture with no display and writes it as
// a PNG file (for `--headless --screenshot`). False, with an error line, on failure.
bool SaveOffscreenScreenshot(const std::string& path, int width = 1280, int height = 720);

}  // namespace engine
