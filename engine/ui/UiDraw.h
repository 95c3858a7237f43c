#pragma once
// What the renderer draws of the UI, in order.
//
//   UiDrawList list;            // keep one; Build() reuses its memory
//   list.Build();               // once per frame, after Canvas::ForceUpdateCanvases()
//   for (const UiCanvasBatch& b : list.batches())         // drawing order, see below
//       for (size_t i = b.firstItem; i < b.firstItem + b.itemCount; ++i) {
//           const UiDrawItem& it = list.items()[i];       // drawing order inside the canvas
//           // it.mesh: triangles in the graphic's local space; multiply vertex colours by
//           // it.color; position = b's projection × it.localToWorld × vertex; sample
//           // it.texture (null: plain white) with it.material (null: the default UI
//           // material); when it.clipped, scissor to it.screenClipRect (pixels) or discard
//           // outside it.clipRect (the batch canvas's local space).
//       }
//
// Batches: camera and world-space canvases first (draw them with their camera: b.camera,
// after the 3D scene, in the order given), then overlay canvases over everything with an
// orthographic projection of the screen (0..width, 0..height, y up). World space of an
// overlay canvas is screen pixels. Inside a batch, sibling order is drawing order (later
// draws above); inactive objects, disabled graphics and the graphics of a Mask that hides
// its graphic are left out.

#include <cstddef>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;
class Material;
class Texture;
class Transform;
struct UiMesh;

struct UiDrawItem {
    Graphic* graphic = nullptr;
    const UiMesh* mesh = nullptr;  // null when the list was built without meshes
    Texture* texture = nullptr;
    Material* material = nullptr;
    Matrix4x4 localToWorld{1.0f};
    Color color = Color::White();  // the graphic's tint with the canvas groups' alpha
    bool clipped = false;
    Rect clipRect{};             // canvas space of the batch
    Rect screenClipRect{};       // pixels (the bounding box of the clip rectangle on screen)
    Rect rect{};                 // the graphic's rectangle (its local space)
    bool blocksRaycasts = true;  // internal: the canvas groups' hit-testing
};

struct UiCanvasBatch {
    Canvas* canvas = nullptr;
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;  // of the root canvas
    Camera* camera = nullptr;                                // null: drawn as an overlay
    int sortingOrder = 0;
    Matrix4x4 canvasToWorld{1.0f};
    size_t firstItem = 0, itemCount = 0;
};

class UiDrawList {
public:
    // Walks every drawable canvas. With `withMeshes`, each item's mesh is brought up to date.
    // `forRaycast` keeps the graphics of hidden-graphic masks and leaves out graphics that are
    // not raycast targets or lie below groups that do not block raycasts.
    void Build(bool withMeshes = true, bool forRaycast = false);
    const std::vector<UiCanvasBatch>& batches() const { return batches_; }
    const std::vector<UiDrawItem>& items() const { return items_; }

private:
    struct Walk;
    void Visit(Walk& w, Transform* t);
    std::vector<UiCanvasBatch> batches_;
    std::vector<UiDrawItem> items_;
    std::vector<Canvas*> roots_;
};

}  // namespace engine
