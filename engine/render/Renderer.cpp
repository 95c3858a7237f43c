// The renderer: the public Renderer and the GL backend's set-up.
//
// Contents
//   shader sources            the lit/unlit program and the sky program (GLSL 330 core)
//   backend set-up            programs, the immediate stream's buffers, the offscreen target,
//                             resizing, deleting released GPU names, presenting, reading back
//   Renderer                  creating (offscreen or windowed), the facade, screenshots
//
// The rest of the backend (engine/render/RenderBackend.h):
//   GpuUploads.cpp            cached GL state, texture and render target uploads, mesh buffers,
//                             the immediate stream's flush
//   FramePasses.cpp           the frame: cameras in depth order, each sorting what it sees into
//                             the opaque and transparent queues, the sky, screen effects, and
//                             the overlay pass (the UI) on top

#include "engine/render/Renderer.h"

#include <algorithm>
#include <ctime>

#include "engine/core/Log.h"
#include "engine/graphics/Screen.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/render/Material.h"
#include "engine/render/Png.h"
#include "engine/render/RenderBackend.h"

namespace engine {

namespace {

// Does not own the renderer. The two Create functions set it and ~Renderer clears it.
Renderer* gCurrent = nullptr;

// The attribute locations must agree with the vertex arrays; Init sets up 0, 2 and 3 for immediate
// geometry and a constant for 1. uTexST holds the texture scale in xy and the offset in zw. vEye
// is the position relative to the camera, from which the fragment shader takes the fog distance.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uNormalMat;
uniform vec4 uTexST;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec3 vEye;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vec4 eye = uView * world;
    gl_Position = uProj * eye;
    vNormal = uNormalMat * aNormal;
    vUV = aUV * uTexST.xy + uTexST.zw;
    vColor = aColor;
    vEye = eye.xyz;
}
)";

// Lighting and fog change only rgb, so the alpha used for blending remains texture × material ×
// vertex colour. uLightDir is the way the light travels, hence the minus sign, and must have unit
// length. Back faces flip their normal so both sides are lit. uFogParams holds start, end and
// density: in mode 1 with start 10 and end 50, a distance of 30 gives f = 0.5, half fog. The 1e-4
// keeps equal start and end from dividing by zero.
const char* kFragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec3 vEye;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uAmbientGround;
uniform int uFogMode;
uniform vec4 uFogColor;
uniform vec3 uFogParams;
uniform float uAlphaTest;
out vec4 oColor;
void main() {
    vec4 c = texture(uTex, vUV) * uColor * vColor;
    if (c.a < uAlphaTest) discard;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float d = max(dot(n, -uLightDir), 0.0);
        // Sky light from above, light bounced off the ground from below.
        vec3 ambient = mix(uAmbientGround, uAmbient, n.y * 0.5 + 0.5);
        c.rgb *= ambient + uLightColor * d;
    }
    if (uFogMode > 0) {
        // Per fragment: interpolated distances would be wrong across large faces.
        float vDist = length(vEye);
        float f;
        if (uFogMode == 1) f = clamp((uFogParams.y - vDist) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
        else if (uFogMode == 2) f = exp(-uFogParams.z * vDist);
        else { float x = uFogParams.z * vDist; f = exp(-x * x); }
        c.rgb = mix(uFogColor.rgb, c.rgb, f);
    }
    oColor = c;
}
)";

// The sky: one triangle over the whole view; each pixel looks up its view direction.
const char* kSkyVertexShader = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
out vec3 vDir;
void main() {
    vec2 ndc = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    // On the far plane every point has the same w, so the direction is linear across the screen.
    vec4 far = uInvViewProj * vec4(ndc, 1.0, 1.0);
    vDir = far.xyz / far.w - uCamPos;
    gl_Position = vec4(ndc, 1.0, 1.0);
}
)";

// h is the sine of the view's elevation, directly comparable with skyline(). Layer 1 is drawn
// first and fainter, then layer 0 over it, so the order makes the depth. No silhouette dips below
// about -0.011, so the -0.02 test skips only pixels that none can cover. Style 0 draws no
// silhouette. uToSun must have unit length: the disc's edge lies between 0.9991 and 0.9986, the
// cosines of about 2.4 and 3.0 degrees.
const char* kSkyFragmentShader = R"(#version 330 core
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uSkyline;
uniform int uStyle;
out vec4 oColor;
float hash(float n) { return fract(sin(n * 12.9898) * 43758.5453); }
// Height (as the sine of the elevation) of a silhouette layer at azimuth a, in radians.
float skyline(float a, float layer) {
    if (uStyle == 1) {
        float k = floor((a + 3.14159265) * (26.0 + layer * 14.0));
        float h = 0.025 + 0.07 * hash(k + layer * 97.0);
        if (hash(k * 1.7 + 5.0 + layer) > 0.86) h += 0.06;
        return h * (1.0 - 0.35 * layer);
    }
    if (uStyle == 2) {
        float m = sin(a * 3.0 + layer * 2.0) + 0.6 * sin(a * 7.0 + 1.0 + layer) + 0.35 * sin(a * 17.0 + 2.0);
        return 0.012 + 0.05 * smoothstep(0.35, 0.6, m) * (1.0 - 0.4 * layer) + 0.006 * sin(a * 40.0);
    }
    float hills = 0.035 + 0.025 * sin(a * 5.0 + 1.0 + layer * 3.0) + 0.015 * sin(a * 11.0 + 2.0 + layer)
                  + 0.006 * sin(a * 29.0);
    float trees = layer > 0.5 ? 0.0 : 0.008 * abs(sin(a * 160.0)) + 0.004 * abs(sin(a * 410.0));
    return hills * (1.0 - 0.45 * layer) + trees;
}
void main() {
    vec3 d = normalize(vDir);
    float h = d.y;
    vec3 col = h >= 0.0 ? mix(uHorizon, uTop, pow(h, 0.6)) : mix(uHorizon, uGround, clamp(-h * 8.0, 0.0, 1.0));
    if (uStyle > 0 && h > -0.02) {
        float a = atan(d.x, d.z);
        if (h < skyline(a, 1.0)) col = mix(uHorizon, uSkyline, 0.45);
        if (h < skyline(a, 0.0)) col = mix(uHorizon, uSkyline, 0.8);
    }
    float s = max(dot(d, uToSun), 0.0);
    col += uSunColor * (0.35 * pow(s, 12.0) + 0.5 * pow(s, 300.0));
    col = mix(col, uSunColor * 1.1 + vec3(0.1), smoothstep(0.9986, 0.9991, s));
    oColor = vec4(col, 1.0);
}
)";

// Returns a shader the caller must delete, or 0 with the compiler's log in `error` and nothing
// left to free.
GLuint CompileShader(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        error = std::string("shader compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A program of the two shaders, or 0 with the compiler's or linker's message (`what` names it).
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, const char* what,
                    std::string& error) {
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return 0;
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it together with the program. Doing it
    // here covers both the success and the failure path below.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
        error = std::string(what) + " link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Backend set-up

RenderBackend::RenderBackend(std::unique_ptr<GraphicsContext> context, bool offscreen, int width, int height)
    : context_(std::move(context)),
      offscreen_(offscreen),
      width_(std::max(1, width)),
      height_(std::max(1, height)) {}

// GL names can be deleted only while their context is current. If it cannot be made current, the
// deletes are skipped, but the bookkeeping and the context are still closed.
RenderBackend::~RenderBackend() {
    if (context_ && context_->MakeCurrent()) {
        // Names queued by other objects go first, while the context still exists to delete them
        // in.
        ReleasePending();
        if (program_.id) glDeleteProgram(program_.id);
        if (sky_.id) glDeleteProgram(sky_.id);
        if (immVbo_) glDeleteBuffers(1, &immVbo_);
        if (immVao_) glDeleteVertexArrays(1, &immVao_);
        if (mainFbo_) glDeleteFramebuffers(1, &mainFbo_);
        if (mainColor_) glDeleteRenderbuffers(1, &mainColor_);
        if (mainDepth_) glDeleteRenderbuffers(1, &mainDepth_);
        if (previousFrame_) glDeleteSync(previousFrame_);
    }
    // Has to come before the context is destroyed and after the last use of the pending list
    // above.
    gpu::EndContext();
    context_.reset();
}

// Makes GL calls without MakeCurrent, so the context must already be current. On false, `error`
// says why; ids are stored as soon as they exist, so the destructor can clean up a set-up that
// stopped halfway.
bool RenderBackend::Init(std::string& error) {
    generation_ = gpu::BeginContext();
    // glGetString may return null, for which the description shows "?".
    const char* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    description = std::string(rendererName ? rendererName : "?") + ", GL " + (version ? version : "?") +
                  ", " + context_->Describe();

    GLuint p = BuildProgram(kVertexShader, kFragmentShader, "shader", error);
    if (!p) return false;
    program_.id = p;
    // A uniform the compiler removed as unused gives -1, and glUniform calls silently ignore that
    // location.
    auto loc = [p](const char* n) { return glGetUniformLocation(p, n); };
    program_.model = loc("uModel");
    program_.view = loc("uView");
    program_.proj = loc("uProj");
    program_.normalMat = loc("uNormalMat");
    program_.texST = loc("uTexST");
    program_.tex = loc("uTex");
    program_.color = loc("uColor");
    program_.lit = loc("uLit");
    program_.lightDir = loc("uLightDir");
    program_.lightColor = loc("uLightColor");
    program_.ambient = loc("uAmbient");
    program_.fogMode = loc("uFogMode");
    program_.fogColor = loc("uFogColor");
    program_.fogParams = loc("uFogParams");
    program_.alphaTest = loc("uAlphaTest");
    program_.ambientGround = loc("uAmbientGround");
    if (!BuildSkyProgram(error)) return false;
    // glUniform writes to the program in use, and building the sky program came in between, so
    // this one is selected explicitly. The sampler stays on unit 0, the unit BindTexture uses.
    glUseProgram(p);
    glUniform1i(program_.tex, 0);

    glGenVertexArrays(1, &immVao_);
    glGenBuffers(1, &immVbo_);
    glBindVertexArray(immVao_);
    // The buffer must be bound before the pointer calls: each of them records the current
    // GL_ARRAY_BUFFER in the vertex array. No storage is allocated here.
    glBindBuffer(GL_ARRAY_BUFFER, immVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ImmVertex),
                          reinterpret_cast<void*>(offsetof(ImmVertex, position)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ImmVertex),
                          reinterpret_cast<void*>(offsetof(ImmVertex, uv)));
    glEnableVertexAttribArray(3);
    // GL_TRUE scales the four bytes to 0..1, so a byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImmVertex),
                          reinterpret_cast<void*>(offsetof(ImmVertex, color)));
    // Immediate vertices carry no normal. Attribute 1 stays disabled in this vertex array, so the
    // shader reads this constant instead. The value belongs to the context and not to the vertex
    // array.
    glVertexAttrib3f(1, 0, 0, -1);
    glBindVertexArray(0);
    imm_.reserve(4096);

    // An offscreen picture keeps the size it was asked for. A window reports its real drawable
    // size, which replaces the requested one before Screen hears of it.
    if (offscreen_) AllocateMainTarget();
    else context_->DrawableSize(width_, height_);
    Screen::SetSize(width_, height_);
    // Rows are taken as tightly packed. With GL's default alignment of 4, a row of three RGB
    // pixels would count as 12 bytes instead of 9.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL holds an error until it is read, so one check at the end covers the set-up calls above.
    GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        error = "GL error 0x" + std::to_string(glError) + " during set-up";
        return false;
    }
    return true;
}

// The sky has no vertex buffer: its shader derives the three corners from gl_VertexID, so only
// uniforms need looking up.
bool RenderBackend::BuildSkyProgram(std::string& error) {
    GLuint p = BuildProgram(kSkyVertexShader, kSkyFragmentShader, "sky shader", error);
    if (!p) return false;
    sky_.id = p;
    auto loc = [p](const char* n) { return glGetUniformLocation(p, n); };
    sky_.invViewProj = loc("uInvViewProj");
    sky_.camPos = loc("uCamPos");
    sky_.top = loc("uTop");
    sky_.horizon = loc("uHorizon");
    sky_.ground = loc("uGround");
    sky_.toSun = loc("uToSun");
    sky_.sunColor = loc("uSunColor");
    sky_.skyline = loc("uSkyline");
    sky_.style = loc("uStyle");
    return true;
}

// Serves both the first set-up and later resizes: the names are made once, and
// glRenderbufferStorage replaces the old storage under the same names. The framebuffer is left
// bound afterwards, and an incomplete one is logged without stopping the caller.
void RenderBackend::AllocateMainTarget() {
    if (!mainFbo_) glGenFramebuffers(1, &mainFbo_);
    if (!mainColor_) glGenRenderbuffers(1, &mainColor_);
    if (!mainDepth_) glGenRenderbuffers(1, &mainDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, mainColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, mainDepth_);
    // Depth and stencil share one packed buffer, which is why it goes to the combined attachment
    // point below.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, mainFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mainColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mainDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Renderer: the offscreen picture cannot be used as a draw target");
}

// Offscreen, the arguments set the new size. For a window they are ignored and the context is
// asked for its drawable size. Without a current context the old size stays.
void RenderBackend::Resize(int width, int height) {
    if (!context_->MakeCurrent()) return;
    if (offscreen_) {
        width_ = std::max(1, width);
        height_ = std::max(1, height);
        AllocateMainTarget();
    } else {
        context_->DrawableSize(width_, height_);
        // A window may report a size of 0; at least 1 keeps later divisions by the height valid.
        width_ = std::max(1, width_);
        height_ = std::max(1, height_);
    }
    Screen::SetSize(width_, height_);
}

// Deletes GL names whose owners have already let go of them. It needs this backend's context to be
// current, which its callers must see to.
void RenderBackend::ReleasePending() {
    gpu::TakePending(pending_);
    for (const auto& p : pending_) {
        GLuint n = p.name;
        switch (p.kind) {
            case gpu::Kind::Texture:
                glDeleteTextures(1, &n);
                break;
            case gpu::Kind::Framebuffer:
                glDeleteFramebuffers(1, &n);
                break;
            case gpu::Kind::Renderbuffer:
                glDeleteRenderbuffers(1, &n);
                break;
            case gpu::Kind::Buffer:
                glDeleteBuffers(1, &n);
                break;
            case gpu::Kind::VertexArray:
                glDeleteVertexArrays(1, &n);
                break;
        }
        // GL may hand the deleted number out again, and the cache would then take a new texture
        // for the one already bound. Other kinds number their names separately, so a buffer can
        // match too; that costs no more than an extra bind.
        if (n == boundTexture_) boundTexture_ = ~0u;
    }
    // Clearing keeps the vector's capacity for the next round.
    pending_.clear();
}

void RenderBackend::Present() {
    if (!offscreen_) context_->Swap();
}

// Resizes `out` to the picture and fills it with RGBA bytes, bottom row first as GL counts rows.
// If no drawn frame is recorded, one is rendered first.
bool RenderBackend::ReadPixels(Texture2D& out) {
    if (!context_->MakeCurrent()) return false;
    if (!lastFrameDrawn_) RenderFrame();
    out.Resize(width_, height_);
    if (offscreen_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mainFbo_);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The back buffer holds the picture only until Present swaps; after a swap its contents
        // are undefined.
        glReadBuffer(GL_BACK);
    }
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.mutableRawData().data());
    out.Apply();
    // Also reports an error left over from earlier GL calls, since the flag stays set until
    // someone reads it.
    return glGetError() == GL_NO_ERROR;
}

// ---------------------------------------------------------------------------------------
// Renderer

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int width, int height) {
    std::string error;
    auto ctx = CreateSurfacelessContext(error);
    if (!ctx) {
        Log::Errorf("Renderer: no offscreen GL context: {}", error);
        return nullptr;
    }
    auto backend = std::make_unique<RenderBackend>(std::move(ctx), true, width, height);
    // On failure the local backend is destroyed on return and takes the context and any GL objects
    // made so far with it.
    if (!backend->Init(error)) {
        Log::Errorf("Renderer: offscreen set-up failed: {}", error);
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    r->backend_ = std::move(backend);
    // Set only once everything has worked, so a failed attempt leaves the previous current
    // renderer in place. A later success replaces it.
    gCurrent = r.get();
    return r;
}

std::unique_ptr<Renderer> Renderer::CreateWindowed(const WindowOptions& options) {
    std::string error;
    auto ctx = CreateWindowContext(options, error);
    if (!ctx) {
        Log::Errorf("Renderer: no window: {}", error);
        return nullptr;
    }
    // The requested size is only a starting value; Init overwrites it with what the window really
    // offers.
    auto backend = std::make_unique<RenderBackend>(std::move(ctx), false, options.width, options.height);
    if (!backend->Init(error)) {
        Log::Errorf("Renderer: window set-up failed: {}", error);
        return nullptr;
    }
    // Reported after Init has succeeded, so Screen never claims full screen for a window that
    // failed to set up.
    Screen::SetFullScreenFlag(options.fullscreen);
    std::unique_ptr<Renderer> r(new Renderer());
    r->backend_ = std::move(backend);
    gCurrent = r.get();
    return r;
}

// Null before the first successful creation and after the current renderer is destroyed.
Renderer* Renderer::Current() { return gCurrent; }

Renderer::~Renderer() {
    // The test matters when two renderers exist: destroying the older must not clear the newer
    // one. Destroying the newer does not bring the older back.
    if (gCurrent == this) gCurrent = nullptr;
}

// The calls below go straight to the backend, which both Create functions set before they return a
// renderer.
bool Renderer::IsOffscreen() const { return backend_->offscreen(); }
int Renderer::width() const { return backend_->width(); }
int Renderer::height() const { return backend_->height(); }
void Renderer::Resize(int w, int h) { backend_->Resize(w, h); }
SDL_Window* Renderer::window() const { return backend_->context().window(); }
std::string Renderer::Describe() const { return backend_->description; }
void Renderer::RenderFrame() { backend_->RenderFrame(); }
void Renderer::Present() { backend_->Present(); }
bool Renderer::ReadPixels(Texture2D& out) { return backend_->ReadPixels(out); }
const RenderStats& Renderer::stats() const { return backend_->stats; }
void Renderer::Finish() {
    // glFinish blocks until the GPU has carried out all earlier commands. It acts on the current
    // context, so it is skipped when ours cannot be made current.
    if (backend_->context().MakeCurrent()) glFinish();
}
bool Renderer::SetVSync(bool on) { return backend_->context().SetVSync(on); }

bool Renderer::SaveScreenshot(const std::string& path) {
    // Draws afresh even if a frame was just shown, so the picture has the present state of the
    // scene. It is not presented, and the back buffer is still intact for ReadPixels.
    backend_->RenderFrame();
    Texture2D picture;
    if (!backend_->ReadPixels(picture)) {
        Log::Errorf("Renderer: cannot read the picture for screenshot \"{}\"", path);
        return false;
    }
    std::vector<uint8_t> png;
    const int w = picture.width(), h = picture.height();
    // Rows are stored bottom up; PNG wants the top row first.
    const uint8_t* top = picture.rawData().data() + size_t(h - 1) * w * 4;
    // The negative stride walks backwards from the last stored row. For a 4 × 3 picture a row is
    // 16 bytes, so the encoder reads from bytes 32, 16 and 0.
    if (!EncodePng(top, w, h, 4, -w * 4, png)) {
        Log::Errorf("Renderer: cannot encode screenshot \"{}\"", path);
        return false;
    }
    std::string dir = Files::ParentOf(path);
    // An empty parent means the path names no folder, so there is nothing to create.
    if (!dir.empty() && !Files::CreateDirectories(dir)) {
        Log::Errorf("Renderer: cannot create the folder of screenshot \"{}\"", path);
        return false;
    }
    std::string error;
    if (!Files::WriteAllBytesAtomic(path, png, &error)) {
        Log::Errorf("Renderer: cannot write screenshot \"{}\": {}", path, error);
        return false;
    }
    Log::Infof("Renderer: screenshot saved to {}", path);
    return true;
}

// Only picks a free name. The folder may not exist yet, and SaveScreenshot creates it when
// writing. Nothing reserves the name, so two calls before a save return the same path.
std::string NextScreenshotPath() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    // The stamp is local time, 15 characters such as 20300102_030405, well within the buffer.
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    std::string dir = Files::Combine(Application::persistentDataPath(), "Screenshots");
    std::string base = Files::Combine(dir, std::string("Screenshot_") + stamp);
    std::string path = base + ".png";
    // The stamp counts whole seconds, so a second shot within the same second finds its name taken
    // and gets "_2", a third "_3".
    for (int i = 2; Files::Exists(path); ++i)
        path = base + "_" + std::to_string(i) + ".png";
    return path;
}

}  // namespace engine
