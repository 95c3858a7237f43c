// The UI pass: every canvas batch in drawing order, each graphic's mesh transformed on the
// CPU into the renderer's overlay stream, flushed only when the texture or the clip rectangle
// changes, so a screen of images and texts takes a handful of draw calls. Registered with the
// renderer at start-up (engine/render/OverlayPass.h).

#include <cmath>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/OverlayPass.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiDraw.h"

namespace engine {

namespace {

UiDrawList& DrawList() {
    static UiDrawList list;
    return list;
}

uint32_t Modulate(const Color32& v, const Color& tint) {
    auto ch = [](uint8_t c, float k) {
        return uint32_t(std::lround(Mathf::Clamp01(c / 255.0f * k) * 255.0f));
    };
    return ch(v.r, tint.r) | (ch(v.g, tint.g) << 8) | (ch(v.b, tint.b) << 16) | (ch(v.a, tint.a) << 24);
}

struct BatchState {
    Texture* texture = nullptr;
    bool clipped = false;
    Rect clip{};
    bool valid = false;
    bool SameAs(Texture* t, bool c, const Rect& r) const {
        return valid && t == texture && c == clipped && (!c || r == clip);
    }
};

// Every canvas batch in drawing order (UiDrawList), through the renderer's overlay painter.
void DrawCanvases(OverlayPainter& painter) {
    if (Canvas::AllCanvases().empty()) return;
    Canvas::ForceUpdateCanvases();
    UiDrawList& list = DrawList();
    list.Build(true, false);
    if (list.items().empty()) return;

    painter.Begin();
    std::vector<ImmVertex>& stream = painter.vertices();
    BatchState state;
    auto flush = [&] { painter.Flush(state.texture, state.clipped, state.clip); };

    for (const UiCanvasBatch& b : list.batches()) {
        if (b.itemCount == 0) continue;
        // Overlays: screen pixels, y up. Camera and world canvases: through their camera,
        // depth-tested against the scene but not writing depth (painter's order inside).
        Camera* cam =
            b.camera ? b.camera : (b.renderMode == RenderMode::WorldSpace ? Camera::main() : nullptr);
        painter.View(cam && b.renderMode != RenderMode::ScreenSpaceOverlay ? cam : nullptr);
        state.valid = false;
        for (size_t i = b.firstItem; i < b.firstItem + b.itemCount; ++i) {
            const UiDrawItem& it = list.items()[i];
            if (!it.mesh || it.mesh->indices.empty() || it.color.a <= 0) continue;
            const Material* m = it.material;
            if (m && m->shader && m->shader->kind() == Shader::Kind::Hidden) continue;
            Texture* tex = it.texture ? it.texture : (m ? m->mainTexture.get() : nullptr);
            if (!state.SameAs(tex, it.clipped, it.screenClipRect)) {
                flush();
                state.texture = tex;
                state.clipped = it.clipped;
                state.clip = it.screenClipRect;
                state.valid = true;
            }
            Color tint = it.color;
            if (m) tint = tint * m->color;
            const Matrix4x4& M = it.localToWorld;
            const auto& verts = it.mesh->vertices;
            for (uint32_t idx : it.mesh->indices) {
                if (idx >= verts.size()) continue;
                const UIVertex& v = verts[idx];
                Vector3 p = MultiplyPoint3x4(M, v.position);
                stream.push_back({p, v.uv0, Modulate(v.color, tint)});
            }
            // Keep the stream bounded on huge screens.
            if (stream.size() > 60000) flush();
        }
        flush();
    }
    painter.End();
}

[[maybe_unused]] const bool gRegistered = (SetOverlayPass(&DrawCanvases), true);

}  // namespace

}  // namespace engine
