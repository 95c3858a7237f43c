/*
 * Builds the meshes of sprite images and of raw textures drawn through a uv rectangle. For an
 * image, OnPopulateMesh() records the fields it builds from, fits the rectangle to the sprite's
 * aspect where asked, and then emits a plain quad, a nine-cell grid or a partial fill according to
 * the type. NeedsRebuild() compares that record with the present fields, which is how plain field
 * writes reach the mesh without a dirty call. Partial fills work in normalised 0..1 positions,
 * mapped to the rectangle and the sprite's uv together, so the picture is cropped rather than
 * squeezed.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"

namespace engine {

PEL_REGISTER_TYPE(Image, "Image");
PEL_REGISTER_TYPE(RawImage, "RawImage");

// ---------------------------------------------------------------------------------------
// Image

Texture* Image::mainTexture() const {
    // A sprite's texture takes precedence; the material's is the fallback when there is no sprite
    // or it has no texture.
    if (sprite && sprite->texture) return sprite->texture.get();
    return Graphic::mainTexture();
}

// Gives sprite pixels per canvas unit, relative to the root canvas's reference: a sprite at 200
// with a reference of 100 gives 2, so 64 pixels cover 32 units. The result is above 0 in every
// case, since callers divide by it; a missing sprite or a non-positive density gives 1.
float Image::pixelsPerUnit() const {
    float reference = 100;
    if (Canvas* c = canvas())
        if (auto* scaler = c->rootCanvas()->GetComponent<CanvasScaler>())
            if (scaler->referencePixelsPerUnit > 0) reference = scaler->referencePixelsPerUnit;
    if (!sprite || !(sprite->pixelsPerUnit > 0)) return 1;
    return sprite->pixelsPerUnit / reference;
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !sprite) return;
    Vector2 size = sprite->size() / pixelsPerUnit();
    // The anchors are brought together first so that the size delta stands for the whole size, not
    // an addition to a stretched span.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta(size);
    SetVerticesDirty();
}

Image::Built Image::Current() const {
    return {sprite.get(),  type,       fillMethod,    fillOrigin, Mathf::Clamp01(fillAmount),
            fillClockwise, fillCenter, preserveAspect};
}

bool Image::NeedsRebuild() const { return !(built_ == Current()); }

Rect Image::DrawingRect() const {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    if (!preserveAspect || !sprite || type == ImageType::Sliced || type == ImageType::Tiled) return r;
    Vector2 s = sprite->size();
    // Guards the divisions below; a sprite or rectangle without area keeps the full rectangle.
    if (s.x <= 0 || s.y <= 0 || r.width <= 0 || r.height <= 0) return r;
    Vector2 pivot = rt ? rt->pivot() : Vector2(0.5f, 0.5f);
    float spriteAspect = s.x / s.y, rectAspect = r.width / r.height;
    // The spare length is split by the pivot, so the pivot point stays where it was. A square
    // sprite in a 200 × 100 rectangle becomes 100 wide, and with pivot x 0.5 it moves right by 50.
    if (rectAspect > spriteAspect) {
        float w = r.height * spriteAspect;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    } else {
        float h = r.width / spriteAspect;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    }
    return r;
}

void Image::OnPopulateMesh(UiMesh& mesh) {
    // Recorded before the early return, so an image without a RectTransform does not ask for a
    // rebuild on every call.
    built_ = Current();
    if (!rectTransform()) return;
    Rect r = DrawingRect();
    Color32 c = Color32::From(color);
    switch (type) {
        case ImageType::Sliced:
        case ImageType::Tiled:
            PopulateSliced(mesh, r, c);
            return;
        case ImageType::Filled:
            PopulateFilled(mesh, r, c);
            return;
        case ImageType::Simple:
            break;
    }
    Vector4 uv = sprite ? sprite->outerUV() : Vector4(0, 0, 1, 1);
    mesh.AddRect(r, c, {uv.x, uv.y}, {uv.z, uv.w});
}

// Cuts the rectangle into a 3 × 3 grid whose outer cells keep the border's size while the middle
// ones stretch. Border components are left, bottom, right, top. Without a sprite the borders are 0
// and only the centre cell has area, so nothing is drawn when fillCenter is off.
void Image::PopulateSliced(UiMesh& mesh, const Rect& r, Color32 c) const {
    Vector4 outer = sprite ? sprite->outerUV() : Vector4(0, 0, 1, 1);
    Vector4 inner = sprite ? sprite->innerUV() : outer;
    Vector4 border = sprite ? sprite->border / pixelsPerUnit() : Vector4(0, 0, 0, 0);
    // Borders wider than the rectangle shrink in proportion.
    float bw = border.x + border.z, bh = border.y + border.w;
    // Both sides use the sum taken before shrinking, so they scale alike: borders of 30 and 30 in
    // a width of 40 become 20 and 20, leaving no middle column.
    if (bw > r.width && bw > 0) border.x *= r.width / bw, border.z *= r.width / bw;
    if (bh > r.height && bh > 0) border.y *= r.height / bh, border.w *= r.height / bh;
    float xs[4] = {r.xMin(), r.xMin() + border.x, r.xMax() - border.z, r.xMax()};
    float ys[4] = {r.yMin(), r.yMin() + border.y, r.yMax() - border.w, r.yMax()};
    float us[4] = {outer.x, inner.x, inner.z, outer.z};
    float vs[4] = {outer.y, inner.y, inner.w, outer.w};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            // Skips cells without area, such as those of a zero border or a middle squeezed out by
            // the shrinking above.
            if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
            mesh.AddRect({xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, c, {us[i], vs[j]},
                         {us[i + 1], vs[j + 1]});
        }
}

namespace {
// The point where a ray from `c` (inside the unit square or on its edge) leaves the square.
Vector2 ExitPoint(Vector2 c, float degrees) {
    Vector2 d{std::cos(degrees * Mathf::Deg2Rad), std::sin(degrees * Mathf::Deg2Rad)};
    // Rounding in cos and sin leaves tiny values where 0 is meant. From (0.5, 0) at 180 degrees, a
    // y of about -1e-7 would make the bottom edge the nearest exit at t = 0, and the point would
    // stay at the centre instead of reaching (0, 0).
    if (std::fabs(d.x) < 1e-6f) d.x = 0;
    if (std::fabs(d.y) < 1e-6f) d.y = 0;
    // The smallest distance to an edge the ray is heading for is where it leaves the square.
    float t = INFINITY;
    if (d.x > 0) t = std::min(t, (1 - c.x) / d.x);
    if (d.x < 0) t = std::min(t, -c.x / d.x);
    if (d.y > 0) t = std::min(t, (1 - c.y) / d.y);
    if (d.y < 0) t = std::min(t, -c.y / d.y);
    if (!std::isfinite(t)) t = 0;
    Vector2 p = c + d * t;
    return {Mathf::Clamp01(p.x), Mathf::Clamp01(p.y)};
}

float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    // fmod keeps the sign of its argument, so -90 stays -90 until 360 is added to give 270.
    return a < 0 ? a + 360 : a;
}
}  // namespace

void Image::PopulateFilled(UiMesh& mesh, const Rect& r, Color32 c) const {
    float amount = Mathf::Clamp01(fillAmount);
    if (amount <= 0) return;
    Vector4 uv = sprite ? sprite->outerUV() : Vector4(0, 0, 1, 1);
    auto add = [&](Vector2 n) {  // n: normalised position in the rectangle
        mesh.AddVert({r.x + n.x * r.width, r.y + n.y * r.height, 0}, c,
                     {uv.x + n.x * (uv.z - uv.x), uv.y + n.y * (uv.w - uv.y)});
    };
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        bool far = fillOrigin == 1;
        // The far origin fills back from the right or top edge: an amount of 0.25 covers 0.75 to 1
        // instead of 0 to 0.25.
        float lo = far ? 1 - amount : 0, hi = far ? 1 : amount;
        Vector2 a = fillMethod == FillMethod::Horizontal ? Vector2(lo, 0) : Vector2(0, lo);
        Vector2 b = fillMethod == FillMethod::Horizontal ? Vector2(hi, 1) : Vector2(1, hi);
        auto start = static_cast<uint32_t>(mesh.vertices.size());
        add({a.x, a.y});
        add({a.x, b.y});
        add({b.x, b.y});
        add({b.x, a.y});
        mesh.AddTriangle(start, start + 1, start + 2);
        mesh.AddTriangle(start + 2, start + 3, start);
        return;
    }
    // Radial: a fan around `centre` sweeping `range` degrees clockwise from `startCw`.
    Vector2 centre{0.5f, 0.5f};
    float startCw = 0, range = 360;
    // Brings any origin into 0..3 for the tables below; the added 4 is needed because % keeps the
    // sign, so -1 becomes 3.
    int o = ((fillOrigin % 4) + 4) % 4;
    if (fillMethod == FillMethod::Radial360) {
        static constexpr float starts[4] = {-90, 0, 90, 180};  // bottom, right, top, left
        startCw = starts[o];
    } else if (fillMethod == FillMethod::Radial180) {
        static constexpr Vector2 centres[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
        static constexpr float starts[4] = {180, 90, 0, -90};
        centre = centres[o];
        startCw = starts[o];
        range = 180;
    } else {  // Radial90
        static constexpr Vector2 centres[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        static constexpr float starts[4] = {90, 0, -90, 180};
        centre = centres[o];
        startCw = starts[o];
        range = 90;
    }
    // Angles grow counter-clockwise from the +x axis, so a clockwise sweep subtracts. A
    // counter-clockwise fill begins at the other end of the same range: Radial90 at origin 0 runs
    // from 90 down to 0, or from 0 up to 90.
    float dir = fillClockwise ? -1.0f : 1.0f;
    float start = fillClockwise ? startCw : startCw - range;
    float sweep = amount * range;

    // Boundary points in sweep order: the start, the corners passed, the end.
    struct P {
        float progress;
        Vector2 n;
    };
    // Six is the most that can occur: the start, four corners and the end.
    std::array<P, 6> pts{};
    int count = 0;
    pts[count++] = {0, ExitPoint(centre, start)};
    static constexpr Vector2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Corners strictly inside the sweep are needed so the outline follows the square instead of
    // cutting across it. Clockwise Radial360 from the bottom at amount 0.5 sweeps 180 degrees: the
    // left corners lie at 45 and 135 and are kept, the right ones at 225 and 315 are dropped.
    for (Vector2 k : corners) {
        Vector2 d = k - centre;
        // A quarter fill is centred on a corner, which has no direction from itself.
        if (std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f) continue;
        float a = std::atan2(d.y, d.x) * Mathf::Rad2Deg;
        float progress = Wrap360((a - start) * dir);
        // The margins drop corners that coincide with the start or end point, which would add
        // triangles without area.
        if (progress > 1e-4f && progress < sweep - 1e-4f) pts[count++] = {progress, k};
    }
    // Insertion sort of the corners (at most four) by progress.
    for (int i = 2; i < count; ++i) {
        P x = pts[i];
        int j = i - 1;
        while (j >= 1 && pts[j].progress > x.progress) {
            pts[j + 1] = pts[j];
            --j;
        }
        pts[j + 1] = x;
    }
    pts[count++] = {sweep, ExitPoint(centre, start + dir * sweep)};

    auto first = static_cast<uint32_t>(mesh.vertices.size());
    add(centre);
    for (int i = 0; i < count; ++i)
        add(pts[i].n);
    // Boundary point i is vertex first + 1 + i, after the centre; each neighbouring pair closes
    // one triangle with it.
    for (int i = 0; i + 1 < count; ++i) {
        uint32_t a = first + 1 + i, b = first + 2 + i;
        // The same winding as AddRect (clockwise with y up).
        if (dir < 0) mesh.AddTriangle(first, a, b);
        else mesh.AddTriangle(first, b, a);
    }
}

// ---------------------------------------------------------------------------------------
// RawImage

Texture* RawImage::mainTexture() const { return texture ? texture.get() : Graphic::mainTexture(); }

void RawImage::OnPopulateMesh(UiMesh& mesh) {
    builtUv_ = uvRect;
    RectTransform* rt = rectTransform();
    if (!rt) return;
    // The uv rectangle is passed on unclamped, so a width of 2 spans two texture widths.
    mesh.AddRect(rt->rect(), Color32::From(color), uvRect.min(), uvRect.max());
}

}  // namespace engine
