#pragma once
// Where GL runs: an SDL window with a GL 3.3 core context, or a surfaceless EGL context for
// drawing without any display. Internal to the renderer.

#include <memory>
#include <string>

struct SDL_Window;

namespace engine {

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool resizable = true;
    std::string title = "Pel";
};

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;
    virtual bool MakeCurrent() = 0;
    virtual void Swap() {}
    // Size in pixels of what the default framebuffer shows (windows only).
    virtual void DrawableSize(int& width, int& height) const {
        width = 0;
        height = 0;
    }
    virtual SDL_Window* window() const { return nullptr; }
    virtual bool SetVSync(bool) { return false; }
    // "EGL surfaceless" or "SDL <video driver>".
    virtual std::string Describe() const = 0;
};

// Null with `error` set when no context can be made.
std::unique_ptr<GraphicsContext> CreateSurfacelessContext(std::string& error);
std::unique_ptr<GraphicsContext> CreateWindowContext(const WindowOptions& options, std::string& error);

}  // namespace engine
