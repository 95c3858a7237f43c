/*
 * Keeps texture pixels in CPU memory, decodes image files into them, resolves shader names and
 * supplies the shared default materials. A texture's pixels are four bytes each, and changing them
 * through its methods bumps version_, which tells the renderer to upload again. A texture made by
 * Painted holds just its size and a painter until an accessor calls MakePixels. Shader names
 * resolve through one mutex-guarded table, and a material constructed without a shader takes
 * "Standard" from it.
 */
#include "engine/render/Material.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/graphics/GpuRelease.h"
#include "engine/render/ProceduralTextures.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

namespace {

// Images load through Resources: Resources::LoadOther<Texture2D>("Textures/Road").
[[maybe_unused]] const bool gTextureLoaderRegistered = [] {
    // Runs during static initialization. Generated paths are answered first, so they never reach
    // the file lookup below.
    Resources::RegisterLoader(typeid(Texture2D), [](const std::string& path) -> std::shared_ptr<void> {
        if (ProceduralTextures::IsGeneratedPath(path)) return ProceduralTextures::Get(path);
        auto bytes = Resources::LoadBytes(path, {"png", "jpg", "jpeg", "tga", "bmp"});
        if (!bytes) return nullptr;
        auto t = std::make_shared<Texture2D>();
        // Set before decoding, because LoadImage puts the name in its error line.
        t->name = path;
        if (!t->LoadImage(*bytes)) return nullptr;
        return t;
    });
    return true;
}();

// Rounds to the nearest step, so a byte read by GetPixel and written back is unchanged. For
// example, 0.5 gives 127.5 and is stored as 128; clamping first keeps the result within 0 to 255.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); }
}  // namespace

// ---------------------------------------------------------------------------------------
// Texture2D

Texture2D::Texture2D(int width, int height) { Resize(width, height); }

std::shared_ptr<Texture2D> Texture2D::Painted(int width, int height, Painter paint) {
    auto t = std::make_shared<Texture2D>();
    // The size is set directly because Resize would allocate the pixels now and bump the version.
    t->width_ = std::max(0, width);
    t->height_ = std::max(0, height);
    t->paint_ = std::move(paint);
    return t;
}

void Texture2D::PaintPending() const {
    // Painted on a canvas of the same size and moved in: the pixels were the painter's from
    // the start, so making them is no change (no version bump).
    Painter paint = std::move(paint_);
    // A moved-from std::function has an unspecified state, and MakePixels tests paint_, so it must
    // be emptied explicitly.
    paint_ = nullptr;
    // The canvas has no painter of its own, so SetPixel and the like work on it without coming
    // back here, and its version bumps vanish with it.
    Texture2D canvas(width_, height_);
    paint(canvas);
    pixels_ = std::move(canvas.pixels_);
    pixels_.resize(size_t(width_) * height_ * 4);  // whatever the painter did to the canvas
}

void Texture2D::Resize(int width, int height) {
    // A painter left pending would later replace the cleared pixels.
    paint_ = nullptr;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_.assign(size_t(width_) * height_ * 4, 0);
    ++version_;
}

Color Texture2D::GetPixel(int x, int y) const {
    // Must come before the clamps: with a zero size their upper bound would be -1, below the lower
    // one, which std::clamp does not allow.
    if (width_ == 0 || height_ == 0) return Color::Clear();
    MakePixels();
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Rows are stored one after another: in a texture 4 wide, pixel (1, 2) starts at byte (2 * 4 +
    // 1) * 4 = 36.
    const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color c) {
    // Writes outside the picture are dropped, unlike reads, which clamp to the edge.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    MakePixels();
    uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
    ++version_;
}

void Texture2D::SetPixels32(const std::vector<uint32_t>& rgba) {
    MakePixels();
    // Surplus input is ignored, and with too little input the remaining pixels keep their values.
    size_t n = std::min(rgba.size(), size_t(width_) * height_);
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = rgba[i];
        // Shifts take red from the lowest byte whatever the machine's byte order: 0xFF0000FF
        // becomes opaque red.
        pixels_[i * 4 + 0] = uint8_t(v);
        pixels_[i * 4 + 1] = uint8_t(v >> 8);
        pixels_[i * 4 + 2] = uint8_t(v >> 16);
        pixels_[i * 4 + 3] = uint8_t(v >> 24);
    }
    ++version_;
}

bool Texture2D::LoadImage(const std::vector<uint8_t>& bytes) {
    int w = 0, h = 0, channels = 0;
    // stb_image delivers the top row first, while row 0 here is the bottom one. This setting
    // affects the calling thread only.
    stbi_set_flip_vertically_on_load_thread(1);
    uint8_t* data = bytes.empty()
                        ? nullptr
                        : stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    // Returns before any member changes, so a failed decode leaves the old pixels, size, version
    // and pending painter in place.
    if (!data) {
        Log::Errorf("Texture2D: cannot decode image \"{}\" ({})", name,
                    bytes.empty() ? "no data" : stbi_failure_reason());
        return false;
    }
    paint_ = nullptr;
    width_ = w;
    height_ = h;
    pixels_.assign(data, data + size_t(w) * h * 4);
    stbi_image_free(data);
    ++version_;
    return true;
}

std::shared_ptr<Texture2D> Texture2D::WhiteTexture() {
    // Built once, on the first call. Callers share this one texture, so a change to it shows
    // everywhere it is used.
    static std::shared_ptr<Texture2D> white = [] {
        auto t = std::make_shared<Texture2D>(4, 4);
        t->name = "White";
        std::fill(t->mutableRawData().begin(), t->mutableRawData().end(), uint8_t(255));
        // Writing through mutableRawData bumps no version; Apply does.
        t->Apply();
        return t;
    }();
    return white;
}

// ---------------------------------------------------------------------------------------
// RenderTexture

RenderTexture::RenderTexture(int width, int height, int depthBits) : depthBits_(depthBits) {
    // Zero and negative sizes become 1, so a render texture has an area, whereas Texture2D may be
    // empty.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    name = "RenderTexture";
}

void RenderTexture::Resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    ++version_;
}

// ---------------------------------------------------------------------------------------
// Shader

namespace {
// The constructor enters the built-in names, so they are found from the first lookup on. The mutex
// guards byName.
struct ShaderTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Shader>> byName;
    ShaderTable() {
        for (auto [n, k] : {std::pair{"Standard", Shader::Kind::Lit},
                            {"Unlit/Color", Shader::Kind::Unlit},
                            {"Unlit/Texture", Shader::Kind::Unlit},
                            {"UI/Default", Shader::Kind::UI},
                            {"Particles/Alpha", Shader::Kind::Particles},
                            {"Hidden", Shader::Kind::Hidden}})
            byName[n] = std::make_shared<Shader>(n, k);
    }
};
// Creating the table on first use lets static initializers in other source files look up shaders
// whatever the initialization order.
ShaderTable& Shaders() {
    static ShaderTable table;
    return table;
}
}  // namespace

// Returns null for a name that is not in the table; choosing a fallback is up to the caller.
std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto& t = Shaders();
    std::lock_guard lock(t.mutex);
    auto it = t.byName.find(std::string(name));
    return it == t.byName.end() ? nullptr : it->second;
}

std::shared_ptr<Shader> Shader::Register(std::string name, Kind kind) {
    auto& t = Shaders();
    std::lock_guard lock(t.mutex);
    auto& slot = t.byName[name];
    // Registering a name again with the same kind keeps the existing object. A different kind
    // replaces the table entry, while materials that hold the old shader keep it.
    if (!slot || slot->kind() != kind) slot = std::make_shared<Shader>(std::move(name), kind);
    return slot;
}

// ---------------------------------------------------------------------------------------
// Material

Material::Material() : shader(Shader::Find("Standard")) {}
// The body can use shader->kind() because a null argument has already been replaced by "Standard".
// UI and particle shaders start out alpha blended, and the others stay opaque.
Material::Material(std::shared_ptr<Shader> s) : shader(s ? std::move(s) : Shader::Find("Standard")) {
    if (shader->kind() == Shader::Kind::UI || shader->kind() == Shader::Kind::Particles)
        blend = BlendMode::Alpha;
}

// Tells what the shader can use, not what is set: "_MainTex" is reported even when mainTexture is
// null.
bool Material::HasProperty(std::string_view property) const {
    if (!shader || shader->kind() == Shader::Kind::Hidden) return false;
    return property == "_Color" || property == "_MainTex";
}

int Material::effectiveRenderQueue() const {
    // Zero counts as an explicit queue; only negative values derive it from the blend mode, giving
    // 2000 for opaque and 3000 for alpha or additive.
    if (renderQueue >= 0) return renderQueue;
    return blend == BlendMode::Opaque ? RenderQueue::Geometry : RenderQueue::Transparent;
}

// One object for all users, so editing it recolours everything drawn with it.
// MeshRenderer::GetMaterial makes a copy for that reason.
std::shared_ptr<Material> Material::DefaultLit() {
    static std::shared_ptr<Material> m = [] {
        auto x = std::make_shared<Material>(Shader::Find("Standard"));
        x->name = "Default-Material";
        return x;
    }();
    return m;
}

std::shared_ptr<Material> Material::DefaultUI() {
    static std::shared_ptr<Material> m = [] {
        auto x = std::make_shared<Material>(Shader::Find("UI/Default"));
        x->name = "Default UI Material";
        return x;
    }();
    return m;
}

std::shared_ptr<Material> Material::DefaultParticle() {
    static std::shared_ptr<Material> m = [] {
        auto x = std::make_shared<Material>(Shader::Find("Particles/Alpha"));
        x->name = "Default-Particle";
        return x;
    }();
    return m;
}

}  // namespace engine
