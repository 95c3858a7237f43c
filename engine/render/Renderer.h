#pragma once
// Draws the scene and the UI with OpenGL 3.3 core, into a window or an offscreen picture.
//
// A frame (RenderFrame): every enabled camera in ascending depth (its target texture or the
// screen), each drawing the opaque meshes in order, then transparent meshes, lines and
// particle effects from far to near; then the screen-space UI canvases on top. Objects are
// lit by the first directional light plus the ambient light and fade into the fog
// (RenderSettings). Renderers of layers outside a camera's culling mask are skipped.
//
// One renderer is current at a time (the last created that still lives); GL objects of
// meshes and textures are made on first draw and re-made when their data changes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/GraphicsContext.h"

struct SDL_Window;

namespace engine {

class Camera;
class Texture2D;
class RenderBackend;

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int cameras = 0;
    double cpuMilliseconds = 0;  // time spent issuing the last frame
};

class Renderer {
public:
    // A renderer that draws into a width × height picture with no display (surfaceless EGL).
    // Null, with an error line, when no GL context can be made.
    static std::unique_ptr<Renderer> CreateOffscreen(int width, int height);
    // A renderer with a window; null, with an error line, when it cannot be opened.
    static std::unique_ptr<Renderer> CreateWindowed(const WindowOptions& options);
    // The live renderer made last, or null.
    static Renderer* Current();

    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool IsOffscreen() const;
    // Pixels drawn into (the window's drawable or the offscreen picture).
    int width() const;
    int height() const;
    // Offscreen: a new picture size. Window: follows the window (call after it resized).
    void Resize(int width, int height);
    SDL_Window* window() const;
    // GL_RENDERER and the context kind, for logs ("llvmpipe (LLVM 15.0.6, 256 bits), EGL surfaceless").
    std::string Describe() const;

    // Draws one frame of the current scene (cameras, then the UI) without presenting it.
    void RenderFrame();
    // Shows the frame (window swap; nothing offscreen).
    void Present();
    // The picture of the last frame drawn, rows bottom up (Texture2D convention).
    bool ReadPixels(Texture2D& out);
    // Draws a frame and writes it as a PNG file (written aside and renamed into place).
    // False, with an error line, when the file cannot be written.
    bool SaveScreenshot(const std::string& path);

    // Waits until the GPU finished everything issued (for timing).
    void Finish();

    const RenderStats& stats() const;
    bool SetVSync(bool on);

private:
    Renderer() = default;
    std::unique_ptr<RenderBackend> backend_;
};

// The path of a new screenshot in the data folder: <persistentDataPath>/Screenshots/
// Screenshot_YYYYMMDD_HHMMSS[_n].png.
std::string NextScreenshotPath();

}  // namespace engine
