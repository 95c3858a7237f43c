// The UI pass: every canvas batch in drawing order, each graphic's mesh transformed on the
// CPU into the immediate stream, flushed only when the texture or the clip rectangle changes,
// so a screen of images and texts takes a handful of draw calls.

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderBackend.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiDraw.h"

namespace engine {

namespace {

// Built on first use and kept for the whole run; DrawUserInterface rebuilds its content on each
// call that gets that far.
UiDrawList& DrawList() {
    static UiDrawList list;
    return list;
}

// Multiplies a vertex colour by a tint and packs it with red in the lowest byte and alpha in the
// highest. A channel of 128 with a tint of 0.5 gives 64; 200 with a tint of 2 is clamped to 255,
// so it can't spill into the next channel's byte.
uint32_t Modulate(const Color32& v, const Color& tint) {
    auto ch = [](uint8_t c, float k) {
        return uint32_t(std::lround(Mathf::Clamp01(c / 255.0f * k) * 255.0f));
    };
    return ch(v.r, tint.r) | (ch(v.g, tint.g) << 8) | (ch(v.b, tint.b) << 16) | (ch(v.a, tint.a) << 24);
}

// What the vertices waiting in the stream are to be drawn with. While `valid` is false nothing
// matches, so the next item sets the state afresh; the clip rectangles are compared only when both
// sides are clipped.
struct BatchState {
    Texture* texture = nullptr;
    bool clipped = false;
    Rect clip{};
    bool valid = false;
    bool SameAs(Texture* t, bool c, const Rect& r) const {
        return valid && t == texture && c == clipped && (!c || r == clip);
    }
};

}  // namespace

void RenderBackend::DrawUserInterface() {
    if (Canvas::AllCanvases().empty()) return;
    Canvas::ForceUpdateCanvases();
    UiDrawList& list = DrawList();
    list.Build(true, false);
    if (list.items().empty()) return;

    UseProgram();
    // The vertices reach the stream already in world space, so the model matrix must stay identity
    // or they would be transformed twice.
    Matrix4x4 identity(1.0f);
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, &identity[0][0]);
    glm::mat3 n(1.0f);
    glUniformMatrix3fv(program_.normalMat, 1, GL_FALSE, &n[0][0]);
    glUniform4f(program_.texST, 1, 1, 0, 0);
    glUniform4f(program_.color, 1, 1, 1, 1);
    glUniform1i(program_.lit, 0);
    glUniform1i(program_.fogMode, 0);
    glUniform1f(program_.alphaTest, 0.0f);
    SetBlend(BlendMode::Alpha);
    SetCull(false);

    BatchState state;
    // Draws the waiting vertices with the texture and clip in `state`, so it has to run before
    // `state` is changed for the next item.
    auto flush = [&] {
        if (imm_.empty()) return;
        if (state.clipped) {
            glEnable(GL_SCISSOR_TEST);
            const Rect& r = state.clip;
            // Rounds outwards to whole pixels, so partly covered edge pixels are kept: 10.4 to
            // 20.2 becomes 10 to 21, a width of 11. The clamp to 0 matters because glScissor
            // rejects negative sizes.
            int x0 = int(std::floor(r.xMin())), y0 = int(std::floor(r.yMin()));
            int x1 = int(std::ceil(r.xMax())), y1 = int(std::ceil(r.yMax()));
            glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
        }
        BindTexture(state.texture);
        FlushImmediate();
        if (state.clipped) glDisable(GL_SCISSOR_TEST);
    };

    for (const UiCanvasBatch& b : list.batches()) {
        if (b.itemCount == 0) continue;
        // Overlays: screen pixels, y up. Camera and world canvases: through their camera,
        // depth-tested against the scene but not writing depth (painter's order inside).
        Camera* cam =
            b.camera ? b.camera : (b.renderMode == RenderMode::WorldSpace ? Camera::main() : nullptr);
        Matrix4x4 view(1.0f), proj;
        if (cam && b.renderMode != RenderMode::ScreenSpaceOverlay) {
            view = cam->worldToCameraMatrix();
            proj = cam->projectionMatrix();
            Rect r = cam->pixelRect();
            BindMainTarget();
            glViewport(GLint(r.x), GLint(r.y), GLsizei(r.width), GLsizei(r.height));
            SetDepth(true, false);
        } else {
            // One unit is one pixel here, with the origin at the lower left; graphics may lie up
            // to 10000 units to either side of z = 0.
            proj = glm::ortho(0.0f, float(width_), 0.0f, float(height_), -10000.0f, 10000.0f);
            BindMainTarget();
            SetDepth(false, false);
        }
        glUniformMatrix4fv(program_.view, 1, GL_FALSE, &view[0][0]);
        glUniformMatrix4fv(program_.proj, 1, GL_FALSE, &proj[0][0]);
        // Forces the first drawn item of the batch to set texture and clip itself instead of
        // inheriting them from the previous canvas.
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
            // Modulate adds the vertex colour later, so the final colour is vertex × graphic ×
            // material.
            if (m) tint = tint * m->color;
            const Matrix4x4& M = it.localToWorld;
            const auto& verts = it.mesh->vertices;
            for (uint32_t idx : it.mesh->indices) {
                if (idx >= verts.size()) continue;
                const UIVertex& v = verts[idx];
                Vector3 p = MultiplyPoint3x4(M, v.position);
                imm_.push_back({p, v.uv0, Modulate(v.color, tint)});
            }
            // Keep the stream bounded on huge screens.
            if (imm_.size() > 60000) flush();
        }
        // The rest has to go out now, since the next batch replaces the view and projection that
        // these vertices need.
        flush();
    }
    SetDepth(true, true);
}

}  // namespace engine
