/*
 * Turns UI elements into cached triangle meshes and tracks which elements are enabled. GetMesh()
 * reuses the last mesh unless the dirty flag, the subclass's NeedsRebuild(), the colour or the
 * rectangle calls for a new one; then it clears the mesh, lets OnPopulateMesh() fill it and bumps
 * its version. The tint is stored apart from the vertices, so fades cause no rebuild. OnEnable()
 * and OnDisable() maintain the shared list behind AllGraphics().
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiKinds.h"

namespace engine {

PEL_REGISTER_TYPE(Graphic, "Graphic");

Color32 Color32::From(const Color& c) {
    // Clamping first keeps the cast in 0..255; rounding is to the nearest step, so 0.5 gives 127.5
    // and is stored as 128.
    auto b = [](float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// ---------------------------------------------------------------------------------------
// UiMesh

void UiMesh::AddVert(Vector3 position, Color32 color, Vector2 uv) {
    vertices.push_back({position, color, uv});
}

void UiMesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

void UiMesh::AddQuad(const UIVertex (&quad)[4]) {
    // Indices are offset by the vertices already present, so several quads can share one mesh.
    auto start = static_cast<uint32_t>(vertices.size());
    for (const auto& v : quad)
        vertices.push_back(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void UiMesh::AddRect(const Rect& r, Color32 color, Vector2 uvMin, Vector2 uvMax) {
    UIVertex q[4] = {
        {{r.xMin(), r.yMin(), 0}, color, {uvMin.x, uvMin.y}},
        {{r.xMin(), r.yMax(), 0}, color, {uvMin.x, uvMax.y}},
        {{r.xMax(), r.yMax(), 0}, color, {uvMax.x, uvMax.y}},
        {{r.xMax(), r.yMin(), 0}, color, {uvMax.x, uvMin.y}},
    };
    AddQuad(q);
}

// ---------------------------------------------------------------------------------------
// Graphic

namespace {
std::vector<Graphic*>& Registry() {
    static std::vector<Graphic*> all;
    return all;
}
}  // namespace

const std::vector<Graphic*>& Graphic::AllGraphics() { return Registry(); }

void Graphic::OnEnable() {
    auto& r = Registry();
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
    dirty_ = true;
}

void Graphic::OnDisable() {
    std::erase(Registry(), this);
    depth_ = -1;
}

Canvas* Graphic::canvas() const {
    for (const Transform* t = transform(); t; t = t->parent()) {
        auto* c = static_cast<Canvas*>(uikind::First(t->gameObject(), uikind::kCanvas));
        // A disabled canvas does not end the search; it goes on with the parent.
        if (c && c->enabled()) return c;
    }
    return nullptr;
}

Texture* Graphic::mainTexture() const { return material ? material->mainTexture.get() : nullptr; }

void Graphic::CrossFadeColor(Color target, float, bool, bool useAlpha) {
    // Without useAlpha the tint keeps its present alpha, whatever the target holds.
    if (!useAlpha) target.a = rendererColor_.a;
    rendererColor_ = target;
}

void Graphic::CrossFadeAlpha(float alpha, float, bool) { rendererColor_.a = alpha; }

const UiMesh& Graphic::GetMesh() {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    // A set dirty flag short-circuits the test, so NeedsRebuild() is not called on every pass and
    // must not be relied on for side effects.
    if (dirty_ || NeedsRebuild() || !(builtColor_ == color) || !(builtRect_ == r)) {
        // Cleared before the fill, so a SetVerticesDirty() made during OnPopulateMesh() still
        // counts for the next call.
        dirty_ = false;
        builtColor_ = color;
        builtRect_ = r;
        mesh_.Clear();
        OnPopulateMesh(mesh_);
        ++mesh_.version;
    }
    return mesh_;
}

void Graphic::OnPopulateMesh(UiMesh& mesh) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    mesh.AddRect(rt->rect(), Color32::From(color));
}

bool Graphic::Raycast(Vector2, const Camera*) const { return true; }

}  // namespace engine
