#pragma once
// Materials, shaders and textures as the game sees them. GPU objects are made lazily by the
// renderer; none of these types needs a GL context to be created or changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/graphics/GpuRelease.h"
#include "engine/math/Math.h"

namespace engine {

enum class FilterMode { Point, Bilinear };
enum class TextureWrapMode { Repeat, Clamp };
enum class TextureFormat { RGBA32 };

// Anything a material can sample.
class Texture {
public:
    virtual ~Texture() = default;
    std::string name;
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    int width() const { return width_; }
    int height() const { return height_; }
    // Bumps on every change of the pixels; the renderer re-uploads when it differs.
    uint64_t version() const { return version_; }
    // Renderer-side state: the GL texture and the version it holds.
    gpu::Handle glTexture{gpu::Kind::Texture};
    gpu::Stamp uploaded;

protected:
    int width_ = 0, height_ = 0;
    uint64_t version_ = 1;
};

// A picture in memory, RGBA 8-bit, rows from the bottom up.
class Texture2D : public Texture {
public:
    // Paints the pixels of a texture whose pixels are all transparent black.
    using Painter = std::function<void(Texture2D&)>;

    Texture2D() = default;
    Texture2D(int width, int height);
    // A width × height texture whose pixels `paint` makes when they are first needed: by the
    // first upload, read or change (GetPixel, rawData, SetPixel ...). Until then it has its
    // size and no pixels in memory, so a picture that is never drawn costs next to nothing.
    // Making the pixels changes no version(). The first read, like any change, happens on one
    // thread at a time.
    static std::shared_ptr<Texture2D> Painted(int width, int height, Painter paint);
    // False while a Painted texture's pixels are still to be made.
    bool HasPixels() const { return !paint_; }

    void Resize(int width, int height);  // pixels become transparent black
    Color GetPixel(int x, int y) const;  // clamped to the edges
    void SetPixel(int x, int y, Color c);
    void SetPixels32(const std::vector<uint32_t>& rgba);  // 0xAABBGGRR per pixel (bytes R,G,B,A)
    const std::vector<uint8_t>& rawData() const {
        MakePixels();
        return pixels_;
    }
    std::vector<uint8_t>& mutableRawData() {
        MakePixels();
        return pixels_;
    }
    void Apply() { ++version_; }  // after changing pixels in place
    // Decodes PNG/JPEG/TGA/BMP bytes; false (and an error line) when they are not an image.
    bool LoadImage(const std::vector<uint8_t>& bytes);
    static std::shared_ptr<Texture2D> WhiteTexture();

private:
    void MakePixels() const {
        if (paint_) PaintPending();
    }
    void PaintPending() const;

    mutable std::vector<uint8_t> pixels_;
    mutable Painter paint_;  // set while the pixels are still to be made
};

// A texture cameras can draw into (and the video player can write to). Lives on the GPU
// once drawn; ReadPixels copies it back.
class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, int depthBits = 24);
    int depth() const { return depthBits_; }
    void Resize(int width, int height);
    // Marks the contents changed by the CPU side (for writers that upload pixels themselves).
    void MarkChanged() { ++version_; }
    // CPU-side pixels to upload when nothing renders into it (for example decoded video);
    // RGBA 8-bit rows bottom up. Empty when only cameras draw into it.
    std::vector<uint8_t> cpuPixels;
    // Framebuffer state kept by the renderer.
    gpu::Handle glFramebuffer{gpu::Kind::Framebuffer};
    gpu::Handle glDepth{gpu::Kind::Renderbuffer};
    int allocatedWidth = 0, allocatedHeight = 0;

private:
    int depthBits_;
};

// A program the renderer knows by name: "Standard" (lit, fog), "Unlit/Color", "Unlit/Texture",
// "UI/Default", "Particles/Alpha", "Hidden" (draws nothing). Shader::Find returns the same
// object for a name; names not built in give a shader that draws like "Standard", or none
// from Find when `mustExist`.
class Shader {
public:
    enum class Kind { Lit, Unlit, UI, Particles, Hidden };
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Registers another name for a built-in kind ("Tavrik/UI/Hidden" → Hidden).
    static std::shared_ptr<Shader> Register(std::string name, Kind kind);
    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }
    Shader(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}

private:
    std::string name_;
    Kind kind_;
};

enum class BlendMode { Opaque, Alpha, Additive };

// The order a camera draws in: ascending queue, the sky after the opaque queues, transparent
// queues (from TransparentFrom on) sorted far to near inside each queue.
namespace RenderQueue {
inline constexpr int Geometry = 2000;         // opaque materials, and meshes without a material
inline constexpr int TransparentFrom = 2500;  // the first queue drawn after the sky, far to near
inline constexpr int Transparent = 3000;      // blending materials, lines and particles by default
}  // namespace RenderQueue

// Surface settings: a shader, a colour, an optional texture with offset/scale, blending.
class Material {
public:
    Material();
    explicit Material(std::shared_ptr<Shader> shader);
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    std::string name;
    std::shared_ptr<Shader> shader;
    Color color = Color::White();
    std::shared_ptr<Texture> mainTexture;
    Vector2 mainTextureOffset{0, 0};
    Vector2 mainTextureScale{1, 1};
    BlendMode blend = BlendMode::Opaque;
    bool doubleSided = false;
    int renderQueue = -1;  // -1: from the blend mode (RenderQueue::Geometry or Transparent)
    HideFlags hideFlags = HideFlags::None;

    bool HasProperty(std::string_view property) const;  // "_Color", "_MainTex"
    int effectiveRenderQueue() const;

    // Shared defaults: lit white, and the UI material.
    static std::shared_ptr<Material> DefaultLit();
    static std::shared_ptr<Material> DefaultUI();
    static std::shared_ptr<Material> DefaultParticle();
};

}  // namespace engine
