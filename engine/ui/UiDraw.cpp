/*
 * Flattens the canvas hierarchy into a list of items in drawing order, grouped into one batch per
 * sorting root. Build() sets up a Walk for each root and Visit() descends depth first, appending
 * an item for each graphic that passes its filters. Group state and clip are inherited downwards
 * and restored when an object is left, while the depth counter runs on through the batch. The same
 * walk serves drawing and raycasts, with different filters. Items hold raw pointers, so they are
 * valid only while their graphics live.
 */
#include "engine/ui/UiDraw.h"

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/UiKinds.h"

namespace engine {

// The transforms, camera and two flags stay fixed for a batch; group, clipOn and clip describe
// what the current object inherits. The clip is in the batch canvas's local space.
struct UiDrawList::Walk {
    Transform* canvasTransform = nullptr;
    Matrix4x4 worldToCanvas{1.0f};
    Matrix4x4 canvasToWorld{1.0f};
    Camera* camera = nullptr;
    bool withMeshes = true;
    bool forRaycast = false;
    GroupState group;
    bool clipOn = false;
    Rect clip{};
    int depth = 0;
};

namespace {
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    // Rectangles that do not overlap give zero size, not a negative one: x ranges 0..10 and 20..30
    // give x0 = 20, x1 = 10 and width 0.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The bounding box of a rectangle given in `from` space (corners mapped by `m`).
Rect BoundsOf(const Rect& r, const Matrix4x4& m) {
    // All four corners are needed because m may rotate: a 10 × 10 square turned by 45° has a box
    // about 14.1 wide.
    Vector3 c[4] = {
        {r.xMin(), r.yMin(), 0}, {r.xMin(), r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.yMin(), 0}};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& p : c) {
        Vector3 q = MultiplyPoint3x4(m, p);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect ScreenBounds(const Rect& canvasRect, const Matrix4x4& canvasToWorld, const Camera* camera) {
    // Without a camera, world units are taken as screen pixels, so the world-space box is already
    // the answer.
    if (!camera) return BoundsOf(canvasRect, canvasToWorld);
    Vector3 c[4] = {{canvasRect.xMin(), canvasRect.yMin(), 0},
                    {canvasRect.xMin(), canvasRect.yMax(), 0},
                    {canvasRect.xMax(), canvasRect.yMax(), 0},
                    {canvasRect.xMax(), canvasRect.yMin(), 0}};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& p : c) {
        Vector2 s = RectTransformUtility::WorldToScreenPoint(camera, MultiplyPoint3x4(canvasToWorld, p));
        x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

void UiDrawList::Build(bool withMeshes, bool forRaycast) {
    batches_.clear();
    items_.clear();
    // Taken before any mesh is built, so the comparison at the end notices each atlas change made
    // during the walk.
    const uint64_t atlasChanges = FontAtlas::changes();
    Canvas::SortingRoots(roots_);
    for (Canvas* c : roots_) {
        Canvas* root = c->rootCanvas();
        UiCanvasBatch b;
        b.canvas = c;
        b.renderMode = root->renderMode;
        // The render mode comes from the root canvas, so a nested canvas with its own batch
        // follows its root.
        b.camera = root->renderMode == RenderMode::ScreenSpaceOverlay ? nullptr : c->eventCamera();
        b.sortingOrder = c->renderOrder();
        b.canvasToWorld = c->transform()->localToWorldMatrix();
        b.firstItem = items_.size();
        Walk w;
        w.canvasTransform = c->transform();
        w.canvasToWorld = b.canvasToWorld;
        w.worldToCanvas = glm::inverse(b.canvasToWorld);
        w.camera = b.camera;
        w.withMeshes = withMeshes;
        w.forRaycast = forRaycast;
        // A nested canvas still inherits the groups above it, which this walk does not pass
        // through. Evaluation starts at the parent because Visit() applies the canvas object's own
        // group.
        if (Transform* p = c->transform()->parent()) w.group = CanvasGroups::Evaluate(p);
        Visit(w, c->transform());
        b.itemCount = items_.size() - b.firstItem;
        batches_.push_back(b);
    }
    // A text listed later can add glyphs that grow a font atlas a text listed earlier took its
    // mesh from: when an atlas changed, such meshes are rebuilt now (their glyphs are in place,
    // so the atlas stays as it is), or the frame would draw them with the atlas's old texture
    // coordinates. Only then: graphics that rebuild every frame would be built twice.
    if (withMeshes && FontAtlas::changes() != atlasChanges)
        for (UiDrawItem& it : items_)
            it.mesh = &it.graphic->GetMesh();
}

void UiDrawList::Visit(Walk& w, Transform* t) {
    Object* o = t->gameObject();
    // Returning here leaves out the whole subtree, not just this object.
    if (!o->activeInHierarchy() || o->IsDestroyed()) return;
    // What the object's components are, in one pass.
    uint32_t kinds = 0;
    const Mask* mask = nullptr;
    const RectMask2D* rectMask = nullptr;
    for (auto& comp : o->components()) {
        Component* c = comp.get();
        uint32_t k = uikind::Of(c);
        // Disabled components give no role, so a disabled mask neither clips its children nor
        // hides its graphic.
        if (!k || !c->enabled() || !c->IsAlive()) continue;
        kinds |= k;
        if (k & uikind::kCanvas) {
            // The batch's own canvas is exempt, or its walk would end at once with no items.
            // Returning here is fine for the siblings because the walk state has not been changed
            // yet.
            if (t != w.canvasTransform && static_cast<Canvas*>(c)->IsSortingRoot())
                return;  // a batch of its own
        } else if (k & uikind::kMask) {
            mask = static_cast<const Mask*>(c);
        } else if (k & uikind::kRectMask) {
            rectMask = static_cast<const RectMask2D*>(c);
        }
    }
    GroupState savedGroup = w.group;
    bool savedClipOn = w.clipOn;
    Rect savedClip = w.clip;
    // Applied before the graphics are listed, so a group affects graphics on its own object as
    // well as those below.
    if (kinds & uikind::kCanvasGroup) CanvasGroups::Apply(o, w.group);

    RectTransform* rt = AsRectTransform(t);
    for (size_t i = 0; (kinds & uikind::kGraphic) && rt && i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        if (!(uikind::Of(c) & uikind::kGraphic) || !c->enabled() || !c->IsAlive()) continue;
        auto* g = static_cast<Graphic*>(c);
        // Numbered before the filters, so a graphic that is left out still uses up a depth and the
        // numbers can have gaps. Counting starts at 0 in each batch.
        g->depth_ = w.depth++;
        if (w.forRaycast) {
            if (!g->raycastTarget || !w.group.blocksRaycasts) continue;
        } else if (mask && !mask->showMaskGraphic) {
            continue;
        }
        UiDrawItem it;
        it.graphic = g;
        it.mesh = w.withMeshes ? &g->GetMesh() : nullptr;
        it.texture = g->mainTexture();
        it.material = g->material.get();
        it.localToWorld = t->localToWorldMatrix();
        it.rect = rt->rect();
        Color tint = g->canvasRendererColor();
        // Group alpha multiplies the tint: 0.5 under a group alpha of 0.5 gives 0.25.
        tint.a *= w.group.alpha;
        it.color = tint;
        // w.clip still holds only the ancestors' clip at this point, so a mask does not clip the
        // graphics on its own object.
        it.clipped = w.clipOn && g->IsMaskable();
        if (it.clipped) {
            it.clipRect = w.clip;
            it.screenClipRect = ScreenBounds(w.clip, w.canvasToWorld, w.camera);
        }
        it.blocksRaycasts = w.group.blocksRaycasts;
        items_.push_back(it);
    }

    // Comes after the object's graphics and before its children, so the new clip reaches
    // descendants only.
    if (mask || rectMask) {
        if (rt) {
            Rect r = rt->rect();
            if (rectMask) {
                Vector4 p = rectMask->padding;
                // Padding is left, bottom, right, top: a 100 × 50 rectangle at the origin with
                // padding (10, 5, 10, 5) becomes (10, 5, 80, 40). Padding larger than the
                // rectangle leaves zero size.
                r = {r.x + p.x, r.y + p.y, std::max(0.0f, r.width - p.x - p.z),
                     std::max(0.0f, r.height - p.y - p.w)};
            }
            // The clip is an axis-aligned box in canvas space, so a rotated mask clips to its
            // bounding box.
            Rect inCanvas = BoundsOf(r, w.worldToCanvas * t->localToWorldMatrix());
            // Nested masks can only narrow the clip. An empty intersection keeps clipOn set, so
            // maskable graphics below are clipped to nothing instead of being drawn in full.
            w.clip = w.clipOn ? Intersect(w.clip, inCanvas) : inCanvas;
            w.clipOn = true;
        }
    }
    for (size_t i = 0; i < t->children().size(); ++i)
        Visit(w, t->children()[i]);
    // Puts back what the parent passed in, so the next sibling sees neither this object's group
    // nor its mask. The depth is left advanced on purpose, since later siblings draw above.
    w.group = savedGroup;
    w.clipOn = savedClipOn;
    w.clip = savedClip;
}

}  // namespace engine
