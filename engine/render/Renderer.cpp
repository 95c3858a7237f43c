#include "engine/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/core/Log.h"
#include "engine/graphics/Screen.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Png.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/RenderLists.h"

namespace engine {

namespace {

Renderer* gCurrent = nullptr;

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

// Column-major float arrays for GL.
const float* Ptr(const Matrix4x4& m) { return &m[0][0]; }

glm::mat3 NormalMatrix(const Matrix4x4& model) {
    glm::mat3 m(model);
    float det = glm::determinant(m);
    if (std::fabs(det) < 1e-12f) return glm::mat3(1.0f);
    return glm::transpose(glm::inverse(m));
}

// The six planes of a view volume (x, y, z: inward normal, w: offset), from proj × view.
void FrustumPlanes(const Matrix4x4& viewProj, glm::vec4 planes[6]) {
    const glm::mat4 m = glm::transpose(viewProj);  // rows of the matrix as columns
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    for (int i = 0; i < 6; ++i) {
        float len = glm::length(glm::vec3(planes[i]));
        if (len > 0) planes[i] /= len;
    }
}

// False when the renderer's mesh lies wholly outside the view volume. Meshes without bounds
// (all extents 0) always draw.
bool MaybeVisible(const MeshRenderer& r, const glm::vec4 planes[6]) {
    auto* filter = r.GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) return true;
    const Bounds& b = filter->mesh->bounds;
    if (b.extents.x == 0 && b.extents.y == 0 && b.extents.z == 0) return true;
    const Matrix4x4& model = r.transform()->localToWorldMatrix();
    const glm::vec3 centre = glm::vec3(model * glm::vec4(b.center, 1.0f));
    // The box's half size along each world axis (the absolute rotated extents).
    const glm::mat3 axes(model);
    const glm::vec3 e =
        glm::abs(axes[0]) * b.extents.x + glm::abs(axes[1]) * b.extents.y + glm::abs(axes[2]) * b.extents.z;
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 n(planes[i]);
        float reach = glm::dot(glm::abs(n), e);
        if (glm::dot(n, centre) + planes[i].w < -reach) return false;
    }
    return true;
}

bool InMask(int mask, int layer) { return layer < 0 || layer > 31 || (mask & (1 << layer)) != 0; }

}  // namespace

uint32_t PackColor(const Color& c) {
    auto b = [](float v) { return uint32_t(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// ---------------------------------------------------------------------------------------
// Backend set-up

RenderBackend::RenderBackend(std::unique_ptr<GraphicsContext> context, bool offscreen, int width, int height)
    : context_(std::move(context)),
      offscreen_(offscreen),
      width_(std::max(1, width)),
      height_(std::max(1, height)) {}

RenderBackend::~RenderBackend() {
    if (context_ && context_->MakeCurrent()) {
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
    gpu::EndContext();
    context_.reset();
}

bool RenderBackend::Init(std::string& error) {
    generation_ = gpu::BeginContext();
    const char* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    description = std::string(rendererName ? rendererName : "?") + ", GL " + (version ? version : "?") +
                  ", " + context_->Describe();

    GLuint p = BuildProgram(kVertexShader, kFragmentShader, "shader", error);
    if (!p) return false;
    program_.id = p;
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
    glUseProgram(p);
    glUniform1i(program_.tex, 0);

    glGenVertexArrays(1, &immVao_);
    glGenBuffers(1, &immVbo_);
    glBindVertexArray(immVao_);
    glBindBuffer(GL_ARRAY_BUFFER, immVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ImmVertex),
                          reinterpret_cast<void*>(offsetof(ImmVertex, position)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ImmVertex),
                          reinterpret_cast<void*>(offsetof(ImmVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImmVertex),
                          reinterpret_cast<void*>(offsetof(ImmVertex, color)));
    glVertexAttrib3f(1, 0, 0, -1);
    glBindVertexArray(0);
    imm_.reserve(4096);

    if (offscreen_) AllocateMainTarget();
    else context_->DrawableSize(width_, height_);
    Screen::SetSize(width_, height_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        error = "GL error 0x" + std::to_string(glError) + " during set-up";
        return false;
    }
    return true;
}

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

void RenderBackend::DrawSky(const Matrix4x4& view, const Matrix4x4& proj, Vector3 cameraPos) {
    glUseProgram(sky_.id);
    Matrix4x4 inv = glm::inverse(proj * view);
    glUniformMatrix4fv(sky_.invViewProj, 1, GL_FALSE, Ptr(inv));
    glUniform3f(sky_.camPos, cameraPos.x, cameraPos.y, cameraPos.z);
    auto rgb = [](GLint at, const Color& c) { glUniform3f(at, c.r, c.g, c.b); };
    rgb(sky_.top, RenderSettings::skyTopColor);
    rgb(sky_.horizon, RenderSettings::skyHorizonColor);
    rgb(sky_.ground, RenderSettings::groundColor);
    rgb(sky_.sunColor, RenderSettings::sunColor);
    rgb(sky_.skyline, RenderSettings::skylineColor);
    Vector3 toSun = RenderSettings::sunInSky;
    toSun = SqrMagnitude(toSun) > 0 ? Normalized(toSun) : Vector3{0, 1, 0};
    glUniform3f(sky_.toSun, toSun.x, toSun.y, toSun.z);
    glUniform1i(sky_.style, static_cast<int>(RenderSettings::skylineStyle));
    SetDepth(true, false);
    glDepthFunc(GL_LEQUAL);
    SetBlend(BlendMode::Opaque);
    SetCull(false);
    glBindVertexArray(immVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    stats.drawCalls++;
    stats.triangles++;
    glDepthFunc(GL_LESS);
    SetDepth(true, true);
    glUseProgram(program_.id);
}

void RenderBackend::DrawScreenEffects() {
    const float lines = Mathf::Clamp01(ScreenEffects::speedLines);
    const Color flash = ScreenEffects::flash;
    if (lines <= 0 && flash.a <= 0) return;
    BindMainTarget();
    Matrix4x4 identity(1.0f);
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, Ptr(identity));
    glUniformMatrix4fv(program_.view, 1, GL_FALSE, Ptr(identity));
    glUniformMatrix4fv(program_.proj, 1, GL_FALSE, Ptr(identity));
    glUniform4f(program_.texST, 1, 1, 0, 0);
    glUniform4f(program_.color, 1, 1, 1, 1);
    glUniform1i(program_.lit, 0);
    glUniform1i(program_.fogMode, 0);
    glUniform1f(program_.alphaTest, 0.0f);
    BindTexture(nullptr);
    SetBlend(BlendMode::Alpha);
    SetDepth(false, false);
    SetCull(false);
    if (lines > 0) {
        // Streaks on rays from the centre, outside an oval around it; each one slides
        // outwards and wraps, the pattern moving with the frame count.
        const float aspect = float(height_) / float(std::max(1, width_));
        const uint32_t tick = effectTick_++;
        for (int i = 0; i < 40; ++i) {
            uint32_t h = uint32_t(i) * 2654435761U;
            float angle = float(h % 6283U) * 0.001f;
            float phase = Mathf::Repeat(float((h >> 13) % 1000U) * 0.001f + float(tick) * 0.045f, 1.0f);
            float inner = 0.55f + 0.5f * phase, outer = inner + 0.25f + 0.2f * float((h >> 7) % 100U) * 0.01f;
            Vector3 dir{std::cos(angle), std::sin(angle), 0};
            Vector3 side = Vector3{-dir.y * aspect, dir.x, 0} * (0.003f * (1 + lines));
            Vector3 a = dir * inner, b = dir * outer;
            uint32_t ca = PackColor({1, 1, 1, 0}), cb = PackColor({1, 1, 1, 0.55f * lines});
            ImmVertex v0{a, {0, 0}, ca}, v1{b - side, {0, 0}, cb}, v2{b + side, {0, 0}, cb};
            imm_.insert(imm_.end(), {v0, v1, v2});
        }
        FlushImmediate();
    }
    if (flash.a > 0) {
        uint32_t c = PackColor(flash);
        ImmVertex a{{-1, -1, 0}, {0, 0}, c}, b{{-1, 1, 0}, {0, 0}, c}, cc{{1, 1, 0}, {0, 0}, c},
            d{{1, -1, 0}, {0, 0}, c};
        imm_.insert(imm_.end(), {a, b, cc, a, cc, d});
        FlushImmediate();
    }
    SetDepth(true, true);
}

void RenderBackend::AllocateMainTarget() {
    if (!mainFbo_) glGenFramebuffers(1, &mainFbo_);
    if (!mainColor_) glGenRenderbuffers(1, &mainColor_);
    if (!mainDepth_) glGenRenderbuffers(1, &mainDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, mainColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, mainDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, mainFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mainColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mainDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Renderer: the offscreen picture cannot be used as a draw target");
}

void RenderBackend::Resize(int width, int height) {
    if (!context_->MakeCurrent()) return;
    if (offscreen_) {
        width_ = std::max(1, width);
        height_ = std::max(1, height);
        AllocateMainTarget();
    } else {
        context_->DrawableSize(width_, height_);
        width_ = std::max(1, width_);
        height_ = std::max(1, height_);
    }
    Screen::SetSize(width_, height_);
}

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
        if (n == boundTexture_) boundTexture_ = ~0u;
    }
    pending_.clear();
}

// ---------------------------------------------------------------------------------------
// State helpers

void RenderBackend::BindMainTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen_ ? mainFbo_ : 0);
    glViewport(0, 0, width_, height_);
}

void RenderBackend::UseProgram() { glUseProgram(program_.id); }

void RenderBackend::SetBlend(BlendMode mode) {
    int m = static_cast<int>(mode);
    if (m == blend_) return;
    blend_ = m;
    if (mode == BlendMode::Opaque) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        if (mode == BlendMode::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void RenderBackend::SetDepth(bool test, bool write) {
    if (int(test) != depthTest_) {
        depthTest_ = test;
        if (test) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
    }
    if (int(write) != depthWrite_) {
        depthWrite_ = write;
        glDepthMask(write ? GL_TRUE : GL_FALSE);
    }
}

void RenderBackend::SetCull(bool enabled, bool frontClockwise) {
    if (int(enabled) != cull_) {
        cull_ = enabled;
        if (enabled) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
    }
    // Front faces wind clockwise on screen (the engine's left-handed convention).
    if (int(frontClockwise) != frontCw_) {
        frontCw_ = frontClockwise;
        glFrontFace(frontClockwise ? GL_CW : GL_CCW);
    }
}

void RenderBackend::BindTexture(Texture* texture) {
    if (!texture) texture = Texture2D::WhiteTexture().get();
    GLuint name = texture->glTexture.Get();
    auto* t2d = dynamic_cast<Texture2D*>(texture);
    auto* rt = t2d ? nullptr : dynamic_cast<RenderTexture*>(texture);
    bool stale = !name || !texture->uploaded.Matches(texture->version());
    if (rt && name && rt->cpuPixels.empty()) stale = false;  // drawn by cameras: contents live on the GPU
    if (stale) {
        if (!name) {
            glGenTextures(1, &name);
            texture->glTexture.Set(name);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, name);
        boundTexture_ = name;
        const void* data = nullptr;
        if (t2d && !t2d->rawData().empty()) data = t2d->rawData().data();
        if (rt && rt->cpuPixels.size() >= size_t(rt->width()) * rt->height() * 4) data = rt->cpuPixels.data();
        bool mip = t2d && texture->filterMode == FilterMode::Bilinear;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max(1, texture->width()),
                     std::max(1, texture->height()), 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        if (mip) glGenerateMipmap(GL_TEXTURE_2D);
        GLint mag = texture->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        GLint min = texture->filterMode == FilterMode::Point ? GL_NEAREST
                                                             : (mip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        GLint wrap = texture->wrapMode == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        texture->uploaded.Set(texture->version());
        return;
    }
    if (name != boundTexture_) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, name);
        boundTexture_ = name;
    }
}

bool RenderBackend::PrepareRenderTarget(RenderTexture& target) {
    GLuint tex = target.glTexture.Get();
    GLuint fbo = target.glFramebuffer.Get();
    bool sized = target.allocatedWidth == target.width() && target.allocatedHeight == target.height();
    if (tex && fbo && sized) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        return true;
    }
    if (!tex) {
        glGenTextures(1, &tex);
        target.glTexture.Set(tex);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    boundTexture_ = tex;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, target.width(), target.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    target.uploaded.Set(target.version());
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        target.glFramebuffer.Set(fbo);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    if (target.depth() > 0) {
        GLuint depth = target.glDepth.Get();
        if (!depth) {
            glGenRenderbuffers(1, &depth);
            target.glDepth.Set(depth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, target.width(), target.height());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    target.allocatedWidth = target.width();
    target.allocatedHeight = target.height();
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Errorf("Renderer: render texture \"{}\" ({}x{}) cannot be drawn into", target.name,
                    target.width(), target.height());
        BindMainTarget();
        return false;
    }
    return true;
}

bool RenderBackend::PrepareMesh(const Mesh& mesh) {
    auto& g = mesh.gpuState;
    if (g.vao.Get() && g.uploaded.Matches(mesh.version())) return g.indexCount > 0;
    const size_t n = mesh.vertices.size();
    // Indices in range only; a mesh with a bad index draws nothing rather than reading past
    // its arrays.
    for (int i : mesh.triangles)
        if (i < 0 || size_t(i) >= n) {
            g.uploaded.Set(mesh.version());
            g.indexCount = 0;
            return false;
        }
    GLuint vao = g.vao.Get(), vbo = g.vbo.Get(), ibo = g.ibo.Get();
    if (!vao) {
        glGenVertexArrays(1, &vao);
        g.vao.Set(vao);
        glGenBuffers(1, &vbo);
        g.vbo.Set(vbo);
        glGenBuffers(1, &ibo);
        g.ibo.Set(ibo);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const bool hasN = mesh.normals.size() == n, hasUV = mesh.uv.size() == n, hasC = mesh.colors.size() == n;
    size_t bytes = n * sizeof(Vector3) * (hasN ? 2 : 1) + (hasUV ? n * sizeof(Vector2) : 0) +
                   (hasC ? n * sizeof(uint32_t) : 0);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    size_t offset = 0;
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(n * sizeof(Vector3)), mesh.vertices.data());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    offset += n * sizeof(Vector3);
    if (hasN) {
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(n * sizeof(Vector3)),
                        mesh.normals.data());
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(offset));
        offset += n * sizeof(Vector3);
    } else {
        glDisableVertexAttribArray(1);
    }
    if (hasUV) {
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(n * sizeof(Vector2)), mesh.uv.data());
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(offset));
        offset += n * sizeof(Vector2);
    } else {
        glDisableVertexAttribArray(2);
    }
    if (hasC) {
        std::vector<uint32_t> packed(n);
        for (size_t i = 0; i < n; ++i)
            packed[i] = PackColor(mesh.colors[i]);
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(n * sizeof(uint32_t)), packed.data());
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reinterpret_cast<void*>(offset));
    } else {
        glDisableVertexAttribArray(3);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.triangles.size() * sizeof(int)),
                 mesh.triangles.data(), GL_STATIC_DRAW);
    g.indexCount = int(mesh.triangles.size() / 3 * 3);
    g.uploaded.Set(mesh.version());
    return g.indexCount > 0;
}

void RenderBackend::FlushImmediate() {
    if (imm_.empty()) return;
    glBindVertexArray(immVao_);
    glBindBuffer(GL_ARRAY_BUFFER, immVbo_);
    size_t bytes = imm_.size() * sizeof(ImmVertex);
    if (bytes > immCapacity_) {
        immCapacity_ = std::max(bytes, immCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(immCapacity_), nullptr, GL_STREAM_DRAW);
    } else {
        // Orphans the old storage so the driver need not wait for earlier draws.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(immCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), imm_.data());
    // Constant attributes for arrays the immediate layout lacks.
    glVertexAttrib3f(1, 0, 0, -1);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(imm_.size()));
    stats.drawCalls++;
    stats.triangles += int(imm_.size() / 3);
    imm_.clear();
}

void RenderBackend::SetCameraUniforms(const Matrix4x4& view, const Matrix4x4& proj, bool fog) {
    glUniformMatrix4fv(program_.view, 1, GL_FALSE, Ptr(view));
    glUniformMatrix4fv(program_.proj, 1, GL_FALSE, Ptr(proj));
    Light* light = Light::FindMain();
    Vector3 dir = light ? Normalized(light->transform()->forward()) : Vector3{0, -1, 0};
    Color lc = light ? light->color * light->intensity : Color::Black();
    if (!light && RenderSettings::sunIntensity > 0 && SqrMagnitude(RenderSettings::sunDirection) > 0) {
        dir = Normalized(RenderSettings::sunDirection);
        lc = RenderSettings::sunColor * RenderSettings::sunIntensity;
    }
    glUniform3f(program_.lightDir, dir.x, dir.y, dir.z);
    glUniform3f(program_.lightColor, lc.r, lc.g, lc.b);
    const Color& a = RenderSettings::ambientLight;
    glUniform3f(program_.ambient, a.r, a.g, a.b);
    const Color& ag = RenderSettings::ambientGroundLight.a > 0 ? RenderSettings::ambientGroundLight : a;
    glUniform3f(program_.ambientGround, ag.r, ag.g, ag.b);
    int mode = 0;
    if (fog && RenderSettings::fog) mode = 1 + static_cast<int>(RenderSettings::fogMode);
    glUniform1i(program_.fogMode, mode);
    const Color& fc = RenderSettings::fogColor;
    glUniform4f(program_.fogColor, fc.r, fc.g, fc.b, fc.a);
    glUniform3f(program_.fogParams, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
                RenderSettings::fogDensity);
}

void RenderBackend::SetMaterial(const Material& m, bool lit) {
    glUniform4f(program_.color, m.color.r, m.color.g, m.color.b, m.color.a);
    glUniform4f(program_.texST, m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x,
                m.mainTextureOffset.y);
    glUniform1i(program_.lit, lit ? 1 : 0);
    glUniform1f(program_.alphaTest, m.blend == BlendMode::Opaque ? 0.0f : 0.002f);
    BindTexture(m.mainTexture.get());
    SetBlend(m.blend);
    SetDepth(true, m.blend == BlendMode::Opaque);
}

// ---------------------------------------------------------------------------------------
// Frame

void RenderBackend::RenderFrame() {
    auto start = std::chrono::steady_clock::now();
    if (!context_->MakeCurrent()) return;
    ReleasePending();
    stats.drawCalls = 0;
    stats.triangles = 0;
    if (!offscreen_) {
        int w = 0, h = 0;
        context_->DrawableSize(w, h);
        if (w > 0 && h > 0 && (w != width_ || h != height_)) Resize(w, h);
    }
    UseProgram();
    blend_ = depthTest_ = depthWrite_ = cull_ = frontCw_ = -1;
    boundTexture_ = ~0u;

    Camera::AllCameras(cameras_);
    stats.cameras = int(cameras_.size());
    BindMainTarget();
    SetDepth(true, true);
    bool clearedScreen = false;
    for (Camera* c : cameras_) {
        if (!c->isActiveAndEnabled()) continue;
        if (!c->targetTexture && !clearedScreen && c->clearFlags != CameraClearFlags::SolidColor &&
            c->clearFlags != CameraClearFlags::Skybox) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        if (!c->targetTexture) clearedScreen = true;
        DrawCamera(*c);
    }
    if (!clearedScreen) {
        BindMainTarget();
        glClearColor(0, 0, 0, 1);
        SetDepth(true, true);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    BindMainTarget();
    DrawScreenEffects();
    DrawOverlay();
    glBindVertexArray(0);
    lastFrameDrawn_ = true;
    stats.cpuMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PaceFrames();
}

void RenderBackend::PaceFrames() {
    // This frame's commands go to the driver now (the fence flushes them); the previous
    // frame's must be done before the caller builds the next one. The wait overlaps this
    // frame's drawing with the next game step, as an unpaced queue would, without letting
    // the driver's queue of frames grow when drawing is slower than the game.
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (previousFrame_) {
        glClientWaitSync(previousFrame_, 0, GLuint64(1'000'000'000));
        glDeleteSync(previousFrame_);
    }
    previousFrame_ = fence;
}

void RenderBackend::DrawCamera(Camera& camera) {
    camera.onPreRender().Invoke(&camera);
    if (camera.targetTexture) {
        if (!PrepareRenderTarget(*camera.targetTexture)) return;
    } else {
        BindMainTarget();
    }
    Rect r = camera.pixelRect();
    glViewport(GLint(r.x), GLint(r.y), GLsizei(r.width), GLsizei(r.height));
    bool partial = r.x > 0 || r.y > 0 ||
                   int(r.width) < (camera.targetTexture ? camera.targetTexture->width() : width_) ||
                   int(r.height) < (camera.targetTexture ? camera.targetTexture->height() : height_);
    if (partial) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(r.x), GLint(r.y), GLsizei(r.width), GLsizei(r.height));
    }
    SetDepth(true, true);
    switch (camera.clearFlags) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: {
            // The sky covers the colour; the clear matters where a camera is orthographic.
            const Color& b = camera.clearFlags == CameraClearFlags::Skybox ? RenderSettings::skyHorizonColor
                                                                           : camera.backgroundColor;
            glClearColor(b.r, b.g, b.b, b.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    const Matrix4x4 view = camera.worldToCameraMatrix();
    const Matrix4x4 proj = camera.projectionMatrix();
    cameraPos_ = camera.transform()->position();
    if (partial) glDisable(GL_SCISSOR_TEST);
    const bool sky = camera.clearFlags == CameraClearFlags::Skybox && !camera.orthographic;

    const Vector3 forward = camera.transform()->forward();
    SetCameraUniforms(view, proj, true);
    const int mask = camera.cullingMask;

    // Sort what this camera sees into the opaque and transparent queues.
    opaque_.clear();
    transparent_.clear();
    auto depthOf = [&](Vector3 p) { return Dot(p - cameraPos_, forward); };
    glm::vec4 planes[6];
    FrustumPlanes(proj * view, planes);
    for (MeshRenderer* mr : RenderList<MeshRenderer>::All()) {
        if (!mr->enabled() || !InMask(mask, mr->gameObject()->layer())) continue;
        if (!MaybeVisible(*mr, planes)) continue;
        const Material* m = mr->sharedMaterial().get();
        if (m && m->shader && m->shader->kind() == Shader::Kind::Hidden) continue;
        int queue = m ? m->effectiveRenderQueue() : RenderQueue::Geometry;
        if (queue < RenderQueue::TransparentFrom) opaque_.push_back({.what = mr, .queue = queue});
        else
            transparent_.push_back(
                {.what = mr, .queue = queue, .distance = depthOf(mr->transform()->position())});
    }
    for (LineRenderer* lr : RenderList<LineRenderer>::All()) {
        if (!lr->enabled() || lr->positionCount() < 2 || !InMask(mask, lr->gameObject()->layer())) continue;
        const Material* m = lr->material.get();
        if (m && m->shader && m->shader->kind() == Shader::Kind::Hidden) continue;
        int queue = m ? m->effectiveRenderQueue() : RenderQueue::Transparent;
        Vector3 mid = lr->useWorldSpace
                          ? lr->GetPosition(lr->positionCount() / 2)
                          : lr->transform()->TransformPoint(lr->GetPosition(lr->positionCount() / 2));
        if (queue < RenderQueue::TransparentFrom) opaque_.push_back({.what = lr, .queue = queue});
        else transparent_.push_back({.what = lr, .queue = queue, .distance = depthOf(mid)});
    }
    for (ParticleSystem* ps : RenderList<ParticleSystem>::All()) {
        if (ps->particleCount() == 0 || !InMask(mask, ps->gameObject()->layer())) continue;
        // A system without a renderer draws with the defaults.
        auto* pr = ps->GetComponent<ParticleSystemRenderer>();
        if (pr && (!pr->enabled() || pr->renderMode == ParticleSystemRenderMode::None)) continue;
        const Material* m = pr ? pr->material.get() : nullptr;
        if (m && m->shader && m->shader->kind() == Shader::Kind::Hidden) continue;
        int queue = m ? m->effectiveRenderQueue() : RenderQueue::Transparent;
        transparent_.push_back(
            {.what = ps, .queue = queue, .distance = depthOf(ps->transform()->position())});
    }
    // Ties keep the enabling order (std::sort with the index as the last key: no temporary
    // buffer, unlike stable_sort).
    for (size_t i = 0; i < opaque_.size(); ++i)
        opaque_[i].order = int(i);
    for (size_t i = 0; i < transparent_.size(); ++i)
        transparent_[i].order = int(i);
    std::sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) {
        return a.queue != b.queue ? a.queue < b.queue : a.order < b.order;
    });
    std::sort(transparent_.begin(), transparent_.end(), [](const Item& a, const Item& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });
    auto draw = [&](const Item& it) {
        if (auto* mr = std::get_if<MeshRenderer*>(&it.what)) DrawMeshRenderer(**mr);
        else if (auto* lr = std::get_if<LineRenderer*>(&it.what)) DrawLine(**lr, cameraPos_);
        else DrawParticles(*std::get<ParticleSystem*>(it.what), view);
    };
    for (const auto& it : opaque_)
        draw(it);
    // The sky goes behind the opaque scene, drawn only where nothing covers the far plane (its
    // shader is the costliest per pixel).
    if (sky) DrawSky(view, proj, cameraPos_);
    for (const auto& it : transparent_)
        draw(it);
}

void RenderBackend::DrawMeshRenderer(MeshRenderer& r) {
    auto* filter = r.GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) return;
    const Mesh& mesh = *filter->mesh;
    if (!PrepareMesh(mesh)) return;
    const Material& m = r.sharedMaterial() ? *r.sharedMaterial() : *Material::DefaultLit();
    bool lit = !m.shader || m.shader->kind() == Shader::Kind::Lit;
    SetMaterial(m, lit);
    Matrix4x4 model = r.transform()->localToWorldMatrix();
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, Ptr(model));
    glm::mat3 nm = NormalMatrix(model);
    glUniformMatrix3fv(program_.normalMat, 1, GL_FALSE, &nm[0][0]);
    // A mirroring transform turns the winding over.
    bool mirrored = glm::determinant(glm::mat3(model)) < 0;
    SetCull(!m.doubleSided, !mirrored);
    glBindVertexArray(mesh.gpuState.vao.Get());
    if (mesh.normals.size() != mesh.vertices.size()) glVertexAttrib3f(1, 0, 1, 0);
    if (mesh.uv.size() != mesh.vertices.size()) glVertexAttrib2f(2, 0, 0);
    if (mesh.colors.size() != mesh.vertices.size()) glVertexAttrib4f(3, 1, 1, 1, 1);
    glDrawElements(GL_TRIANGLES, mesh.gpuState.indexCount, GL_UNSIGNED_INT, nullptr);
    stats.drawCalls++;
    stats.triangles += mesh.gpuState.indexCount / 3;
}

void RenderBackend::DrawLine(LineRenderer& line, Vector3 cameraPos) {
    line.GetWorldPositions(linePoints_);
    size_t n = linePoints_.size();
    if (n < 2) return;
    if (line.loop) linePoints_.push_back(linePoints_[0]);
    n = linePoints_.size();
    const Material& m = line.material ? *line.material : *Material::DefaultParticle();
    SetMaterial(m, false);
    SetCull(false);
    Matrix4x4 identity(1.0f);
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, Ptr(identity));
    // Each point gets a sideways offset perpendicular to the line and to the view.
    auto side = [&](size_t i) {
        Vector3 a = linePoints_[i > 0 ? i - 1 : 0], b = linePoints_[i + 1 < n ? i + 1 : n - 1];
        Vector3 tangent = Normalized(b - a);
        Vector3 toCam = Normalized(cameraPos - linePoints_[i]);
        Vector3 s = Normalized(Cross(tangent, toCam));
        float t = n > 1 ? float(i) / float(n - 1) : 0.0f;
        return s * (line.WidthAt(t) * 0.5f);
    };
    Vector3 prevSide = side(0);
    uint32_t prevColor = PackColor(line.ColorAt(0));
    for (size_t i = 1; i < n; ++i) {
        Vector3 s = side(i);
        float t = float(i) / float(n - 1);
        uint32_t c = PackColor(line.ColorAt(t));
        Vector3 p0 = linePoints_[i - 1], p1 = linePoints_[i];
        float u0 = float(i - 1) / float(n - 1), u1 = t;
        ImmVertex a{p0 - prevSide, {u0, 0}, prevColor}, b{p0 + prevSide, {u0, 1}, prevColor};
        ImmVertex cc{p1 + s, {u1, 1}, c}, d{p1 - s, {u1, 0}, c};
        imm_.insert(imm_.end(), {a, b, cc, a, cc, d});
        prevSide = s;
        prevColor = c;
    }
    FlushImmediate();
}

void RenderBackend::DrawParticles(ParticleSystem& system, const Matrix4x4& view) {
    ParticleSystem* ps = &system;
    auto* r = ps->GetComponent<ParticleSystemRenderer>();
    const Material& m = r && r->material ? *r->material : *Material::DefaultParticle();
    SetMaterial(m, false);
    SetCull(false);
    Matrix4x4 toWorld = ps->SimulationToWorld();
    Matrix4x4 identity(1.0f);
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, Ptr(identity));
    // Camera right and up in world space (rows of the view rotation; view z is mirrored).
    Vector3 right{view[0][0], view[1][0], view[2][0]};
    Vector3 up{view[0][1], view[1][1], view[2][1]};
    const auto& sheet = ps->textureSheetAnimation;
    int tilesX = std::max(1, sheet.numTilesX), tilesY = std::max(1, sheet.numTilesY);
    int frames = tilesX * tilesY;
    for (const auto& p : ps->particles()) {
        Vector3 pos = MultiplyPoint3x4(toWorld, p.position);
        float half = p.GetCurrentSize(*ps) * 0.5f;
        float a = -p.rotation * Mathf::Deg2Rad;
        float cs = std::cos(a), sn = std::sin(a);
        Vector3 rx = (right * cs + up * sn) * half, ry = (up * cs - right * sn) * half;
        uint32_t c = PackColor(p.GetCurrentColor(*ps));
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        if (sheet.enabled) {
            float progress = Mathf::Repeat(p.age01() * float(std::max(1, sheet.cycleCount)), 1.0f);
            int frame = sheet.animation == ParticleSystemAnimationType::SingleRow
                            ? int(progress * tilesX) + sheet.rowIndex * tilesX
                            : int(progress * frames);
            frame %= frames;
            u0 = float(frame % tilesX) / tilesX;
            // Rows count from the top of the sheet.
            // NOLINTNEXTLINE(bugprone-integer-division): the row index is whole on purpose
            v1 = 1.0f - float(frame / tilesX) / tilesY;
            u1 = u0 + 1.0f / tilesX;
            v0 = v1 - 1.0f / tilesY;
        }
        ImmVertex bl{pos - rx - ry, {u0, v0}, c}, tl{pos - rx + ry, {u0, v1}, c};
        ImmVertex tr{pos + rx + ry, {u1, v1}, c}, br{pos + rx - ry, {u1, v0}, c};
        imm_.insert(imm_.end(), {bl, tl, tr, bl, tr, br});
    }
    FlushImmediate();
}

void RenderBackend::Present() {
    if (!offscreen_) context_->Swap();
}

bool RenderBackend::ReadPixels(Texture2D& out) {
    if (!context_->MakeCurrent()) return false;
    if (!lastFrameDrawn_) RenderFrame();
    out.Resize(width_, height_);
    if (offscreen_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mainFbo_);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
    }
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.mutableRawData().data());
    out.Apply();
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
    if (!backend->Init(error)) {
        Log::Errorf("Renderer: offscreen set-up failed: {}", error);
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    r->backend_ = std::move(backend);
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
    auto backend = std::make_unique<RenderBackend>(std::move(ctx), false, options.width, options.height);
    if (!backend->Init(error)) {
        Log::Errorf("Renderer: window set-up failed: {}", error);
        return nullptr;
    }
    Screen::SetFullScreenFlag(options.fullscreen);
    std::unique_ptr<Renderer> r(new Renderer());
    r->backend_ = std::move(backend);
    gCurrent = r.get();
    return r;
}

Renderer* Renderer::Current() { return gCurrent; }

Renderer::~Renderer() {
    if (gCurrent == this) gCurrent = nullptr;
}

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
    if (backend_->context().MakeCurrent()) glFinish();
}
bool Renderer::SetVSync(bool on) { return backend_->context().SetVSync(on); }

bool Renderer::SaveScreenshot(const std::string& path) {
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
    if (!EncodePng(top, w, h, 4, -w * 4, png)) {
        Log::Errorf("Renderer: cannot encode screenshot \"{}\"", path);
        return false;
    }
    std::string dir = Files::ParentOf(path);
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

std::string NextScreenshotPath() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    std::string dir = Files::Combine(Application::persistentDataPath(), "Screenshots");
    std::string base = Files::Combine(dir, std::string("Screenshot_") + stamp);
    std::string path = base + ".png";
    for (int i = 2; Files::Exists(path); ++i)
        path = base + "_" + std::to_string(i) + ".png";
    return path;
}

}  // namespace engine
