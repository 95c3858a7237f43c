#pragma once
// UI graphics: anything drawn on a canvas. A graphic builds a mesh in its RectTransform's local
// space (OnPopulateMesh); the renderer draws it with the graphic's texture and material, the
// transform's local-to-world matrix, the tint colour and the alpha of the canvas groups above.
//
// Meshes are rebuilt lazily by GetMesh() when the graphic was marked dirty or its colour or
// rectangle changed since the last build.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Canvas;
class Camera;
class Texture;
class Material;

struct UIVertex {
    Vector3 position{0, 0, 0};  // graphic's local space (canvas units)
    Color32 color;
    Vector2 uv0{0, 0};
};

// Triangles of a graphic. The helpers wind clockwise with y up; UI is drawn without culling.
struct UiMesh {
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;  // triples
    uint64_t version = 0;           // bumps on every rebuild

    void Clear() {
        vertices.clear();
        indices.clear();
    }
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    void AddVert(Vector3 position, Color32 color, Vector2 uv);
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    // Four corners in order (bottom-left, top-left, top-right, bottom-right): two triangles.
    void AddQuad(const UIVertex (&quad)[4]);
    // An axis-aligned rectangle with its uv rectangle (uvMin at the bottom-left corner).
    void AddRect(const Rect& r, Color32 color, Vector2 uvMin = {0, 0}, Vector2 uvMax = {1, 1});
};

class Graphic : public Component {
public:
    Color color = Color::White();
    // Whether pointer raycasts can hit this graphic.
    bool raycastTarget = true;
    // Null: the renderer's default UI material. A material's texture is drawn when the
    // graphic has no texture of its own.
    std::shared_ptr<Material> material;

    PEL_FIELDS_DERIVED(Component, color, raycastTarget)

    RectTransform* rectTransform() const { return AsRectTransform(transform()); }
    // The nearest enabled canvas at or above the graphic (null when none).
    Canvas* canvas() const;

    // The texture to draw with (null: plain white).
    virtual Texture* mainTexture() const;

    // A tint applied on top of the graphic's colour without rebuilding the mesh (buttons and
    // toggles use it for their state colours). White by default.
    Color canvasRendererColor() const { return rendererColor_; }
    void SetCanvasRendererColor(Color c) { rendererColor_ = c; }
    // Sets the tint's alpha only (0 hides the graphic without disabling it).
    void SetCanvasRendererAlpha(float a) { rendererColor_.a = a; }
    // Tint changes are immediate; the duration is accepted for the callers' convenience.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    // Marks the mesh for a rebuild on the next GetMesh().
    void SetVerticesDirty() { dirty_ = true; }
    void SetMaterialDirty() { ++materialVersion_; }
    void SetAllDirty() {
        SetVerticesDirty();
        SetMaterialDirty();
    }
    uint64_t materialVersion() const { return materialVersion_; }

    // The mesh, rebuilt first when needed.
    const UiMesh& GetMesh();

    // Whether a screen point that lies inside the rectangle hits the graphic (images with a
    // fill may refine this). The rectangle test has been done by the caller.
    virtual bool Raycast(Vector2 screenPoint, const Camera* eventCamera) const;

    // Whether clipping by masks above applies (MaskableGraphic).
    virtual bool IsMaskable() const { return false; }

    // Index in its canvas's drawing order as of the last walk (-1: not drawn).
    int depth() const { return depth_; }

    void OnEnable() override;
    void OnDisable() override;

    // Enabled graphics, in enabling order.
    static const std::vector<Graphic*>& AllGraphics();

protected:
    // Fills the mesh in local space. The default: one quad over the rectangle in `color`.
    virtual void OnPopulateMesh(UiMesh& mesh);
    // Called by GetMesh() before deciding whether to rebuild (for graphics whose content
    // depends on state outside their fields).
    virtual bool NeedsRebuild() const { return false; }

private:
    friend class UiDrawList;
    UiMesh mesh_;
    bool dirty_ = true;
    Color builtColor_{-1, -1, -1, -1};
    Rect builtRect_{};
    Color rendererColor_ = Color::White();
    uint64_t materialVersion_ = 1;
    int depth_ = -1;
};

// A graphic that masks above it (RectMask2D, Mask) can clip.
class MaskableGraphic : public Graphic {
public:
    bool maskable = true;
    PEL_FIELDS_DERIVED(Graphic, maskable)
    bool IsMaskable() const override { return maskable; }
};

}  // namespace engine
