/*
 * Opens the SDL window, turns its events into engine notifications and draws frames through the
 * Renderer. Open registers the finished system with the engine and the destructor takes it out
 * again. PollEvents drains SDL's queue into Handle, which updates focus, the minimised state and
 * the picture size, then passes the event to the input forwarder and last to the onEvent
 * listeners. Draw relies on the minimised state those events left behind.
 */
#include "engine/render/WindowSystem.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/graphics/Screen.h"
#include "engine/render/InputBridge.h"

namespace engine {

namespace {
InputForwarder gForwarder = nullptr;
}  // namespace

void SetInputForwarder(InputForwarder forwarder) { gForwarder = forwarder; }
void ForwardInput(const SDL_Event& e) {
    if (gForwarder) gForwarder(e);
}

std::unique_ptr<WindowSystem> WindowSystem::Open(const WindowOptions& options) {
    auto renderer = Renderer::CreateWindowed(options);
    if (!renderer) return nullptr;
    std::unique_ptr<WindowSystem> w(new WindowSystem());
    w->renderer_ = std::move(renderer);
    Log::Infof("Renderer: {} ({}x{})", w->renderer_->Describe(), w->renderer_->width(),
               w->renderer_->height());
    // The engine is handed a raw pointer while the caller owns the object, so destroying the
    // returned system is what ends its part in the loop.
    Engine::Instance().AddSystem(w.get());
    return w;
}

bool WindowSystem::DisplayAvailable() {
    // A variable that is set but empty counts as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

WindowSystem::~WindowSystem() { Engine::Instance().RemoveSystem(this); }

void WindowSystem::SetFocus(bool focused) {
    // Minimising can ask for lost focus twice, once per event; only a real change reaches the
    // engine.
    if (focused == focused_) return;
    focused_ = focused;
    Engine::Instance().NotifyFocus(focused);
    Engine::Instance().NotifyPause(!focused);
}

void WindowSystem::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            Engine::Instance().RequestQuit();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    SetFocus(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    SetFocus(true);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimised_ = true;
                    SetFocus(false);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    // Focus is left alone here: the pause ends when FOCUS_GAINED arrives.
                    minimised_ = false;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    renderer_->Resize(e.window.data1, e.window.data2);
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
            // A held key keeps sending KEYDOWN; skipping repeats gives one picture per press.
            if (e.key.keysym.sym == SDLK_F12 && !e.key.repeat)
                renderer_->SaveScreenshot(NextScreenshotPath());
            break;
        default:
            break;
    }
    ForwardInput(e);
    onEvent_.Invoke(e);
}

void WindowSystem::PollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Handle(e);
}

void WindowSystem::Draw() {
    if (minimised_) return;
    renderer_->RenderFrame();
    renderer_->Present();
}

bool SaveOffscreenScreenshot(const std::string& path, int width, int height) {
    auto r = Renderer::CreateOffscreen(width, height);
    if (!r) return false;
    return r->SaveScreenshot(path);
}

}  // namespace engine
