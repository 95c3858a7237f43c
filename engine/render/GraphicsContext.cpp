/*
 * Creates OpenGL 3.3 core contexts in two ways, through EGL without a surface or through an SDL
 * window, and hides both behind GraphicsContext. Each factory makes the native context, wraps it
 * in an owning object, makes it current and only then loads the GL entry points, since loading
 * needs a current context. A failing step fills the error text and returns null, and whatever was
 * already wrapped is torn down by its destructor. The EGL display and SDL's hold on the GL library
 * are shared by the whole process.
 */
#include "engine/render/GraphicsContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <mutex>

#include "engine/core/Log.h"
#include "engine/render/GL.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------------------
// Surfaceless EGL

// The display stays initialised for the process: terminating and re-initialising Mesa's
// display for each renderer is slow and gains nothing.
EGLDisplay SurfacelessDisplay(std::string& error) {
    static std::mutex mutex;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    std::lock_guard lock(mutex);
    if (display != EGL_NO_DISPLAY) return display;
    // A failure is remembered as well as a success, so later calls return the same message without
    // trying EGL again.
    if (!failure.empty()) {
        error = failure;
        return EGL_NO_DISPLAY;
    }
    // The platform call is an extension, so it is looked up at run time and may be null.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = EGL_NO_DISPLAY;
    if (getPlatformDisplay)
        d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Where the surfaceless platform is not available, the default display is tried before giving
    // up.
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        failure = "no EGL display (error 0x" + std::to_string(eglGetError()) + ")";
        error = failure;
        return EGL_NO_DISPLAY;
    }
    display = d;
    return display;
}

class SurfacelessContext : public GraphicsContext {
public:
    SurfacelessContext(EGLDisplay d, EGLContext c) : display_(d), context_(c) {}
    // The context is unbound first because EGL puts off destroying one that is still current. The
    // display is left initialised, since other contexts share it; only this thread's EGL state is
    // released.
    ~SurfacelessContext() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        eglReleaseThread();
    }
    // Binding without draw and read surfaces means there is no default framebuffer to show, so
    // drawing has to go to framebuffer objects.
    bool MakeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    std::string Describe() const override { return "EGL surfaceless"; }

private:
    EGLDisplay display_;
    EGLContext context_;
};

// ---------------------------------------------------------------------------------------
// SDL window

class WindowContext : public GraphicsContext {
public:
    WindowContext(SDL_Window* w, SDL_GLContext c) : window_(w), context_(c) {}
    // Owns both handles. The context goes before the window it was made for, and is unbound before
    // either is destroyed.
    ~WindowContext() override {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
    }
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
    void Swap() override { SDL_GL_SwapWindow(window_); }
    void DrawableSize(int& width, int& height) const override {
        SDL_GL_GetDrawableSize(window_, &width, &height);
    }
    SDL_Window* window() const override { return window_; }
    // The swap interval applies to the current context, so MakeCurrent has to come first. False
    // means the driver refused the setting.
    bool SetVSync(bool on) override { return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }
    std::string Describe() const override {
        const char* driver = SDL_GetCurrentVideoDriver();
        return std::string("SDL ") + (driver ? driver : "?");
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<GraphicsContext> CreateSurfacelessContext(std::string& error) {
    EGLDisplay display = SurfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    // The bound API is per-thread state that starts as OpenGL ES, and the destructor's
    // eglReleaseThread resets it, so it is bound again for every context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL cannot bind the OpenGL API";
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    24,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no matching config is not treated as an error here: a null config is passed on, and
    // eglCreateContext decides whether it can work with that.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) config = nullptr;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        error =
            "EGL cannot create an OpenGL 3.3 core context (error 0x" + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    // From here ctx owns the context, so the early returns below destroy it without further code.
    auto ctx = std::make_unique<SurfacelessContext>(display, context);
    if (!ctx->MakeCurrent()) {
        error = "EGL cannot make the context current without a surface";
        return nullptr;
    }
    if (!gladLoadGL(reinterpret_cast<GLADloadfunc>(eglGetProcAddress))) {
        error = "cannot load the OpenGL entry points";
        return nullptr;
    }
    return ctx;
}

std::unique_ptr<GraphicsContext> CreateWindowContext(const WindowOptions& options, std::string& error) {
    // Video is started only if nobody has done so yet, which lets several windows be made in one
    // process.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // Holds the GL library for the process: SDL would unload it with the last window, and
    // loading Mesa again for every window costs time (and strands the driver's own memory).
    static const bool glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)glLoaded;
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // With high DPI allowed, the drawable can have more pixels than the window has points:
    // 1280x720 may be drawn as 2560x1440. Sizes for rendering therefore come from DrawableSize,
    // not from the options.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // Desktop fullscreen keeps the current display mode, so the requested width and height do not
    // set the resolution.
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!window) {
        error = std::string("SDL window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        error = std::string("SDL GL context: ") + SDL_GetError();
        // No WindowContext owns the window yet, so it has to be destroyed by hand on this path.
        SDL_DestroyWindow(window);
        return nullptr;
    }
    auto ctx = std::make_unique<WindowContext>(window, gl);
    if (!ctx->MakeCurrent()) {
        error = std::string("SDL GL make current: ") + SDL_GetError();
        return nullptr;
    }
    if (!gladLoadGL(reinterpret_cast<GLADloadfunc>(SDL_GL_GetProcAddress))) {
        error = "cannot load the OpenGL entry points";
        return nullptr;
    }
    // A refused swap interval does not fail the creation; it is only logged, and only if vertical
    // sync was asked for.
    if (!ctx->SetVSync(options.vsync) && options.vsync)
        Log::Info("Renderer: the display does not support vertical sync; frames are not capped");
    return ctx;
}

}  // namespace engine
