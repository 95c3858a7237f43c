#pragma once
// The GL side of the Renderer (internal to engine/render).

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/graphics/GpuRelease.h"
#include "engine/math/Math.h"
#include "engine/render/GL.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Material.h"
#include "engine/render/OverlayPass.h"
#include "engine/render/Renderer.h"

namespace engine {

class Camera;
class Mesh;
class MeshRenderer;
class LineRenderer;
class ParticleSystem;
class Texture;
class RenderTexture;

uint32_t PackColor(const Color& c);

struct GlProgram {
    GLuint id = 0;
    GLint model = -1, view = -1, proj = -1, normalMat = -1, texST = -1, tex = -1, color = -1, lit = -1;
    GLint lightDir = -1, lightColor = -1, ambient = -1, fogMode = -1, fogColor = -1, fogParams = -1;
    GLint alphaTest = -1, ambientGround = -1;
};

struct GlSkyProgram {
    GLuint id = 0;
    GLint invViewProj = -1, camPos = -1, top = -1, horizon = -1, ground = -1, toSun = -1, sunColor = -1,
          skyline = -1, style = -1;
};

class RenderBackend {
public:
    RenderBackend(std::unique_ptr<GraphicsContext> context, bool offscreen, int width, int height);
    ~RenderBackend();
    bool Init(std::string& error);

    void RenderFrame();
    void Present();
    bool ReadPixels(Texture2D& out);
    void Resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    bool offscreen() const { return offscreen_; }
    GraphicsContext& context() { return *context_; }
    RenderStats stats;
    std::string description;

    // --- pieces used by the passes ------------------------------------------------------
    void BindMainTarget();
    // Binds a texture for sampling on unit 0 (white when null); uploads as needed.
    void BindTexture(Texture* texture);
    void SetBlend(BlendMode mode);
    void SetDepth(bool test, bool write);
    void SetCull(bool enabled, bool frontClockwise = true);
    // Immediate geometry: append triangles, then flush with the current state.
    std::vector<ImmVertex>& imm() { return imm_; }
    void FlushImmediate();
    const GlProgram& program() const { return program_; }
    void UseProgram();

    // The overlay pass (the UI's canvases), drawn after the cameras.
    void DrawOverlay();

private:
    void DrawCamera(Camera& camera);
    void PaceFrames();
    bool BuildSkyProgram(std::string& error);
    void DrawSky(const Matrix4x4& view, const Matrix4x4& proj, Vector3 cameraPos);
    void DrawScreenEffects();
    bool PrepareMesh(const Mesh& mesh);
    bool PrepareRenderTarget(RenderTexture& target);
    void SetCameraUniforms(const Matrix4x4& view, const Matrix4x4& proj, bool fog);
    void SetMaterial(const Material& material, bool lit);
    void DrawMeshRenderer(MeshRenderer& r);
    void DrawLine(LineRenderer& line, Vector3 cameraPos);
    void DrawParticles(ParticleSystem& system, const Matrix4x4& view);
    void ReleasePending();
    void AllocateMainTarget();

    std::unique_ptr<GraphicsContext> context_;
    bool offscreen_;
    int width_, height_;
    uint32_t generation_ = 0;
    GlProgram program_;
    GlSkyProgram sky_;
    uint32_t effectTick_ = 0;
    GLuint mainFbo_ = 0, mainColor_ = 0, mainDepth_ = 0;
    GLuint immVao_ = 0, immVbo_ = 0;
    size_t immCapacity_ = 0;
    std::vector<ImmVertex> imm_;
    // Per-frame scratch lists (kept to avoid allocation).
    std::vector<Camera*> cameras_;
    // One thing a camera draws, with its sort keys.
    struct Item {
        std::variant<MeshRenderer*, LineRenderer*, ParticleSystem*> what;
        int queue = RenderQueue::Geometry;
        float distance = 0;  // along the camera's forward axis (transparent queues)
        int order = 0;       // enabling order, for ties
    };
    std::vector<Item> opaque_, transparent_;
    std::vector<Vector3> linePoints_;
    std::vector<gpu::Pending> pending_;
    // Cached GL state.
    int blend_ = -1, depthTest_ = -1, depthWrite_ = -1, cull_ = -1, frontCw_ = -1;
    GLuint boundTexture_ = ~0u;
    Vector3 cameraPos_{0, 0, 0};
    bool lastFrameDrawn_ = false;
    // End of the previous frame's commands. A frame waits for its predecessor before it
    // returns, so at most two frames are queued in the driver: software GL (llvmpipe) keeps
    // taking fresh command buffers ("scenes", up to 36 MB each, 64 of them) while its
    // rasteriser threads lag, and keeps them allocated afterwards.
    GLsync previousFrame_ = nullptr;
};

}  // namespace engine
