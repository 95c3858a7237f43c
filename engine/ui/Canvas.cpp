/*
 * Keeps the list of enabled canvases, fits screen-space root canvases to the screen or their
 * camera, and works out drawing order, scale and group transparency. OnEnable and OnDisable
 * maintain the shared registry that ForceUpdateCanvases and SortingRoots walk. UpdateRoot takes
 * the scale from a CanvasScaler on the same object, if one is enabled, and then writes size, scale
 * and placement into the RectTransform; ForceUpdateCanvases resolves the layout below it
 * afterwards. CanvasGroup settings are folded either one object at a time from above or in a
 * single walk upwards.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/graphics/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiKinds.h"

namespace engine {

PEL_REGISTER_TYPE(Canvas, "Canvas");
PEL_REGISTER_TYPE(CanvasScaler, "CanvasScaler");
PEL_REGISTER_TYPE(CanvasGroup, "CanvasGroup");

namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> all;
    return all;
}
std::vector<Canvas*>& Scratch() {
    static std::vector<Canvas*> s;
    return s;
}

bool IsLiveCanvas(const Canvas* c) { return c && c->enabled() && c->gameObject()->activeInHierarchy(); }

Canvas* EnabledCanvasOn(const Object* o) {
    auto* c = static_cast<Canvas*>(uikind::First(o, uikind::kCanvas));
    return c && c->enabled() ? c : nullptr;
}

// Gives null unless component i is a live, enabled CanvasGroup. The kind bits are tested first
// because the static_cast does no check of its own.
const CanvasGroup* GroupAt(const Object* o, size_t i) {
    const Component* c = o->components()[i].get();
    if (!(uikind::Of(c) & uikind::kCanvasGroup) || !c->IsAlive() || !c->enabled()) return nullptr;
    return static_cast<const CanvasGroup*>(c);
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Canvas

const std::vector<Canvas*>& Canvas::AllCanvases() { return Registry(); }

void Canvas::Awake() {
    if (!rectTransform())
        Log::Errorf(
            "Canvas: \"{}\" has a plain Transform; create it with a RectTransform (CreateUIObject or "
            "\"transform\": {{\"type\": \"RectTransform\"}})",
            name());
}

void Canvas::OnEnable() {
    auto& r = Registry();
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
    if (isRootCanvas()) UpdateRoot();
}

void Canvas::OnDisable() { std::erase(Registry(), this); }

Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    // Each hit overwrites root, so the topmost canvas wins. Disabled canvases are passed over: in
    // A > B > C with A disabled, the root of C is B.
    for (const Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent()) {
        if (Canvas* c = EnabledCanvasOn(t->gameObject())) root = c;
    }
    return root;
}

bool Canvas::isRootCanvas() const { return rootCanvas() == this; }

bool Canvas::IsSortingRoot() const { return overrideSorting || isRootCanvas(); }

int Canvas::renderOrder() const {
    // The walk starts at the canvas's own object and stops at the nearest sorting root. Below a
    // root of order 5, a plain canvas inside an overriding canvas of order 20 reports 20.
    for (const Transform* t = transform(); t; t = t->parent()) {
        Canvas* c = EnabledCanvasOn(t->gameObject());
        if (c && c->IsSortingRoot()) return c->sortingOrder;
    }
    return sortingOrder;
}

float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    return root->scaleFactor_;
}

void Canvas::SetScaleFactor(float f) {
    // Written as a negation so that NaN is refused along with zero and negative values; UpdateRoot
    // divides by this factor.
    if (!(f > 0)) {
        Log::Warningf("Canvas: scale factor {} of \"{}\" ignored; it must be above 0", f, name());
        return;
    }
    scaleFactor_ = f;
    // With an enabled CanvasScaler, UpdateRoot replaces the value just set by the scaler's own
    // result.
    if (isRootCanvas() && isActiveAndEnabled()) UpdateRoot();
}

Camera* Canvas::eventCamera() const {
    const Canvas* root = rootCanvas();
    switch (root->renderMode) {
        case RenderMode::ScreenSpaceOverlay:
            return nullptr;
        case RenderMode::ScreenSpaceCamera:
            return root->worldCamera.Get();
        case RenderMode::WorldSpace: {
            Camera* c = root->worldCamera.Get();
            return c ? c : Camera::main();
        }
    }
    return nullptr;
}

void Canvas::UpdateRoot() {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->enabled()) {
        float f = scaler->ComputeScaleFactor(float(Screen::width()), float(Screen::height()));
        // An unusable result keeps the previous factor, since the size below is divided by it.
        if (f > 0 && std::isfinite(f)) scaleFactor_ = f;
    }
    // A world-space root still gets its scale factor refreshed above, but its rectangle is left as
    // placed by hand.
    if (renderMode == RenderMode::WorldSpace) return;

    float scale = scaleFactor_;
    Camera* cam = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.Get() : nullptr;
    Rect pixels{0, 0, float(Screen::width()), float(Screen::height())};
    // Overlay case: a 1920 x 1080 screen at scale 2 gives a 960 x 540 rectangle, scaled by 2 and
    // centred at (960, 540).
    Vector3 position{pixels.width * 0.5f, pixels.height * 0.5f, 0};
    Quaternion rotation = Quat::identity;
    float worldScale = scale;
    if (cam) {
        pixels = cam->pixelRect();
        float d = planeDistance;
        Vector2 c = pixels.center();
        position = cam->ScreenToWorldPoint({c.x, c.y, d});
        Vector3 left = cam->ScreenToWorldPoint({pixels.xMin(), c.y, d});
        Vector3 right = cam->ScreenToWorldPoint({pixels.xMax(), c.y, d});
        rotation = cam->transform()->rotation();
        // World units per canvas unit. If the view is 20 units wide at the plane distance and 1920
        // pixels across, scale 2 gives 20 * 2 / 1920 = 0.0208, and the 960-unit wide canvas again
        // spans 20.
        worldScale = pixels.width > 0 ? Distance(left, right) * scale / pixels.width : 1.0f;
    }
    Vector2 size{pixels.width / scale, pixels.height / scale};

    // Write only what changed, so a steady canvas does not bump transform versions.
    if (rt->anchorMin_ != Vector2(0, 0) || rt->anchorMax_ != Vector2(0, 0) ||
        rt->pivot_ != Vector2(0.5f, 0.5f) || rt->sizeDelta_ != size) {
        // With both anchors on one point nothing stretches with the parent, so sizeDelta is the
        // size itself.
        rt->anchorMin_ = rt->anchorMax_ = {0, 0};
        rt->pivot_ = {0.5f, 0.5f};
        rt->sizeDelta_ = size;
        rt->ApplyLayoutWithParent(rt->parentRect(), false);
    }
    Vector3 scale3{worldScale, worldScale, worldScale};
    if (rt->localScale() != scale3) rt->SetLocalScale(scale3);
    if (rt->rotation() != rotation) rt->SetRotation(rotation);
    if (rt->position() != position) rt->SetPosition(position);
}

void Canvas::ForceUpdateCanvases() {
    auto& list = Scratch();
    // Walks a copy, so a canvas enabled or disabled during layout does not change the list under
    // the loop.
    list = Registry();
    for (Canvas* c : list) {
        if (!IsLiveCanvas(c) || !c->isRootCanvas()) continue;
        c->UpdateRoot();
        if (RectTransform* rt = c->rectTransform()) rt->ApplyLayout();
    }
}

void Canvas::SortingRoots(std::vector<Canvas*>& out) {
    out.clear();
    for (Canvas* c : Registry())
        if (IsLiveCanvas(c) && c->IsSortingRoot()) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        // A camera canvas without a camera counts as an overlay, just as UpdateRoot places it.
        bool ao =
            a->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay ||
            (a->rootCanvas()->renderMode == RenderMode::ScreenSpaceCamera && !a->rootCanvas()->worldCamera);
        bool bo =
            b->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay ||
            (b->rootCanvas()->renderMode == RenderMode::ScreenSpaceCamera && !b->rootCanvas()->worldCamera);
        // Overlays go last whatever their order: a world canvas of order 10 still draws before an
        // overlay of order 0. Equal keys keep the registry's enabling order because the sort is
        // stable.
        if (ao != bo) return !ao;
        return a->sortingOrder < b->sortingOrder;
    });
}

// ---------------------------------------------------------------------------------------
// CanvasScaler

float CanvasScaler::ComputeScaleFactor(float w, float h) const {
    switch (uiScaleMode) {
        case UiScaleMode::ConstantPixelSize:
            return scaleFactor;
        case UiScaleMode::ScaleWithScreenSize: {
            // Guards the divisions and the logarithms below against zero sizes and NaN.
            if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0) || !(w > 0) || !(h > 0))
                return 1;
            float sx = w / referenceResolution.x, sy = h / referenceResolution.y;
            switch (screenMatchMode) {
                case ScreenMatchMode::MatchWidthOrHeight: {
                    float t = Mathf::Clamp01(matchWidthOrHeight);
                    // Blends in log space so that doubling and halving cancel out: sx = 2 and sy =
                    // 0.5 at t = 0.5 give 1, where a plain average would give 1.25.
                    return std::exp2(Mathf::LerpUnclamped(std::log2(sx), std::log2(sy), t));
                }
                case ScreenMatchMode::Expand:
                    // The smaller ratio keeps the canvas at least as large as the reference: 800 x
                    // 600 on a 1600 x 900 screen gives 1.5, a canvas about 1067 x 600.
                    return std::min(sx, sy);
                case ScreenMatchMode::Shrink:
                    // The larger ratio keeps it within the reference: the same screen gives 2, a
                    // canvas of 800 x 450.
                    return std::max(sx, sy);
            }
            return 1;
        }
        case UiScaleMode::ConstantPhysicalSize: {
            float dpi = Screen::dpi();
            return referenceDPI > 0 && dpi > 0 ? dpi / referenceDPI : 1.0f;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// CanvasGroup

namespace CanvasGroups {

void Apply(const Object* o, GroupState& state) {
    // Two passes, because a restart asked for by any group on the object must clear the inherited
    // state before the first group is multiplied in. For a whole chain, call this from the top
    // object downwards.
    bool restart = false, any = false;
    for (size_t i = 0; i < o->components().size(); ++i)
        if (const CanvasGroup* g = GroupAt(o, i)) {
            any = true;
            restart = restart || g->ignoreParentGroups;
        }
    if (!any) return;
    if (restart) state = GroupState{};
    for (size_t i = 0; i < o->components().size(); ++i)
        if (const CanvasGroup* g = GroupAt(o, i)) {
            state.alpha *= Mathf::Clamp01(g->alpha);
            state.interactable = state.interactable && g->interactable;
            state.blocksRaycasts = state.blocksRaycasts && g->blocksRaycasts;
        }
}

GroupState Evaluate(const Transform* t) {
    GroupState s;
    for (; t; t = t->parent()) {
        const Object* o = t->gameObject();
        bool stop = false;
        for (size_t i = 0; i < o->components().size(); ++i)
            if (const CanvasGroup* g = GroupAt(o, i)) {
                s.alpha *= Mathf::Clamp01(g->alpha);
                s.interactable = s.interactable && g->interactable;
                s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
                // The walk ends only after the whole object is folded, so its other groups still
                // count; ancestors do not.
                stop = stop || g->ignoreParentGroups;
            }
        if (stop) break;
    }
    return s;
}

}  // namespace CanvasGroups

}  // namespace engine
