/*
 * Lets one registered function draw over the finished picture through OverlayPainter, which sets
 * the GL state for triangles built on the CPU. DrawOverlay makes a painter on the backend and
 * hands it to the registered pass. Begin has to come first, since View writes its matrices into
 * the program bound there, and End last, since View turns depth writes off. Vertices collect in
 * the backend's own stream until Flush draws them.
 */
#include "engine/render/OverlayPass.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderBackend.h"

namespace engine {

namespace {
OverlayPass gPass = nullptr;
}  // namespace

void SetOverlayPass(OverlayPass pass) { gPass = pass; }
OverlayPass CurrentOverlayPass() { return gPass; }

void OverlayPainter::Begin() {
    backend_.UseProgram();
    const GlProgram& program = backend_.program();
    Matrix4x4 identity(1.0f);
    glUniformMatrix4fv(program.model, 1, GL_FALSE, &identity[0][0]);
    glm::mat3 n(1.0f);
    glUniformMatrix3fv(program.normalMat, 1, GL_FALSE, &n[0][0]);
    glUniform4f(program.texST, 1, 1, 0, 0);
    glUniform4f(program.color, 1, 1, 1, 1);
    glUniform1i(program.lit, 0);
    glUniform1i(program.fogMode, 0);
    glUniform1f(program.alphaTest, 0.0f);
    backend_.SetBlend(BlendMode::Alpha);
    backend_.SetCull(false);
}

void OverlayPainter::View(const Camera* camera) {
    Matrix4x4 view(1.0f), proj;
    if (camera) {
        view = camera->worldToCameraMatrix();
        proj = camera->projectionMatrix();
        Rect r = camera->pixelRect();
        backend_.BindMainTarget();
        glViewport(GLint(r.x), GLint(r.y), GLsizei(r.width), GLsizei(r.height));
        backend_.SetDepth(true, false);
    } else {
        // One unit is one pixel, so a vertex at (100, 50) lands 100 pixels right and 50 up; the
        // wide z range leaves room for layered geometry.
        proj = glm::ortho(0.0f, float(backend_.width()), 0.0f, float(backend_.height()), -10000.0f, 10000.0f);
        backend_.BindMainTarget();
        backend_.SetDepth(false, false);
    }
    const GlProgram& program = backend_.program();
    glUniformMatrix4fv(program.view, 1, GL_FALSE, &view[0][0]);
    glUniformMatrix4fv(program.proj, 1, GL_FALSE, &proj[0][0]);
}

std::vector<ImmVertex>& OverlayPainter::vertices() { return backend_.imm(); }

void OverlayPainter::Flush(Texture* texture, bool clipped, const Rect& clip) {
    if (backend_.imm().empty()) return;
    if (clipped) {
        glEnable(GL_SCISSOR_TEST);
        // Rounding outwards keeps partly covered edge pixels: x from 10.4 to 20.2 becomes 10 to
        // 21, a width of 11. GL rejects negative sizes, hence the clamp to zero.
        int x0 = int(std::floor(clip.xMin())), y0 = int(std::floor(clip.yMin()));
        int x1 = int(std::ceil(clip.xMax())), y1 = int(std::ceil(clip.yMax()));
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    }
    backend_.BindTexture(texture);
    backend_.FlushImmediate();
    if (clipped) glDisable(GL_SCISSOR_TEST);
}

void OverlayPainter::End() { backend_.SetDepth(true, true); }

void RenderBackend::DrawOverlay() {
    if (OverlayPass pass = CurrentOverlayPass()) {
        OverlayPainter painter(*this);
        pass(painter);
    }
}

}  // namespace engine
