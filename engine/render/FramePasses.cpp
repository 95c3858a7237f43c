// The frame's passes: every enabled camera in ascending depth, each sorting what it sees
// (mesh renderers, lines, particle systems) into the opaque queues, drawn in order, then the
// sky, then the transparent queues far to near; then the screen effects and the overlay pass.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/RenderLists.h"

namespace engine {

namespace {

// Column-major float arrays for GL.
const float* Ptr(const Matrix4x4& m) { return &m[0][0]; }

// Inverse transpose of the model's 3x3 part, which keeps normals at right angles to surfaces under
// uneven scale: scaling x by 2 scales a normal's x by 0.5. A model flattened to no volume has no
// inverse and gets the identity.
glm::mat3 NormalMatrix(const Matrix4x4& model) {
    glm::mat3 m(model);
    float det = glm::determinant(m);
    if (std::fabs(det) < 1e-12f) return glm::mat3(1.0f);
    return glm::transpose(glm::inverse(m));
}

// The six planes of a view volume (x, y, z: inward normal, w: offset), from proj × view.
void FrustumPlanes(const Matrix4x4& viewProj, glm::vec4 planes[6]) {
    // A point is inside when -w <= x, y, z <= w in clip space, so each plane is the w row plus or
    // minus one other row.
    const glm::mat4 m = glm::transpose(viewProj);  // rows of the matrix as columns
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    for (int i = 0; i < 6; ++i) {
        float len = glm::length(glm::vec3(planes[i]));
        // With a unit normal, w is a distance in world units. A normal of length 0 is left as it
        // is to avoid dividing by 0.
        if (len > 0) planes[i] /= len;
    }
}

// False when the renderer's mesh lies wholly outside the view volume. Meshes without bounds
// (all extents 0) always draw. A mesh still to be built is built here, as its bounds decide.
bool MaybeVisible(const MeshRenderer& r, const glm::vec4 planes[6]) {
    auto* filter = r.GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) return true;
    filter->mesh->Prepare();
    const Bounds& b = filter->mesh->bounds;
    if (b.extents.x == 0 && b.extents.y == 0 && b.extents.z == 0) return true;
    const Matrix4x4& model = r.transform()->localToWorldMatrix();
    const glm::vec3 centre = glm::vec3(model * glm::vec4(b.center, 1.0f));
    // The box's half size along each world axis (the absolute rotated extents).
    const glm::mat3 axes(model);
    // For extents (1, 2, 3) turned 90 degrees about y this gives (3, 2, 1). Scale is already in
    // the matrix columns.
    const glm::vec3 e =
        glm::abs(axes[0]) * b.extents.x + glm::abs(axes[1]) * b.extents.y + glm::abs(axes[2]) * b.extents.z;
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 n(planes[i]);
        // How far the box extends along the plane's normal. With a reach of 2, a centre 1.5 behind
        // the plane is kept and one 2.5 behind is dropped. A box outside the volume but not wholly
        // behind one plane is kept too, which costs only a draw.
        float reach = glm::dot(glm::abs(n), e);
        if (glm::dot(n, centre) + planes[i].w < -reach) return false;
    }
    return true;
}

// Layers outside 0 to 31 always pass, which also keeps the shift within the int. A mask of 5 draws
// layers 0 and 2.
bool InMask(int mask, int layer) { return layer < 0 || layer > 31 || (mask & (1 << layer)) != 0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Frame

void RenderBackend::RenderFrame() {
    auto start = std::chrono::steady_clock::now();
    // Runs before the cameras read any transform, so poses that animators left waiting
    // (Animator::PoseDue) are in place for this picture.
    BeforeDraw::Run();
    // The GL calls below need the context current, so a failure ends the frame here, with the
    // earlier stats still in place.
    if (!context_->MakeCurrent()) return;
    ReleasePending();
    stats.drawCalls = 0;
    stats.triangles = 0;
    if (!offscreen_) {
        int w = 0, h = 0;
        context_->DrawableSize(w, h);
        // A size of 0 in either direction is ignored and the old size kept.
        if (w > 0 && h > 0 && (w != width_ || h != height_)) Resize(w, h);
    }
    UseProgram();
    // Reset before the frame's first Set calls, so that nothing remembered from an earlier frame
    // counts as current.
    blend_ = depthTest_ = depthWrite_ = cull_ = frontCw_ = -1;
    boundTexture_ = ~0u;

    Camera::AllCameras(cameras_);
    stats.cameras = int(cameras_.size());
    BindMainTarget();
    // glClear obeys the depth write mask, so writes must be on before a depth clear.
    SetDepth(true, true);
    bool clearedScreen = false;
    for (Camera* c : cameras_) {
        if (!c->isActiveAndEnabled()) continue;
        // A first screen camera that clears only depth, or nothing, would draw over whatever the
        // buffer happened to hold, so the screen is cleared to black for it. Cameras with a target
        // texture do not count as having cleared the screen.
        if (!c->targetTexture && !clearedScreen && c->clearFlags != CameraClearFlags::SolidColor &&
            c->clearFlags != CameraClearFlags::Skybox) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        if (!c->targetTexture) clearedScreen = true;
        DrawCamera(*c);
    }
    // No camera drew to the screen: it still gets a black picture under the effects and the
    // overlay. Depth writes are switched on again because a texture camera may have ended on a
    // transparent material.
    if (!clearedScreen) {
        BindMainTarget();
        glClearColor(0, 0, 0, 1);
        SetDepth(true, true);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    BindMainTarget();
    DrawScreenEffects();
    DrawOverlay();
    glBindVertexArray(0);
    lastFrameDrawn_ = true;
    // Taken before PaceFrames, so the wait for the previous frame is not counted.
    stats.cpuMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PaceFrames();
}

void RenderBackend::PaceFrames() {
    // This frame's commands go to the driver now (the fence flushes them); the previous
    // frame's must be done before the caller builds the next one. The wait overlaps this
    // frame's drawing with the next game step, as an unpaced queue would, without letting
    // the driver's queue of frames grow when drawing is slower than the game.
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (previousFrame_) {
        // Waits at most one second (the timeout is in nanoseconds) and then goes on regardless. No
        // flush flag is needed, since the glFlush of the frame that made the fence has already
        // sent it.
        glClientWaitSync(previousFrame_, 0, GLuint64(1'000'000'000));
        glDeleteSync(previousFrame_);
    }
    previousFrame_ = fence;
}

void RenderBackend::DrawCamera(Camera& camera) {
    // Handlers may change the projection or the target, so they run before this method reads
    // either.
    camera.onPreRender().Invoke(&camera);
    if (camera.targetTexture) {
        if (!PrepareRenderTarget(*camera.targetTexture)) return;
    } else {
        BindMainTarget();
    }
    Rect r = camera.pixelRect();
    glViewport(GLint(r.x), GLint(r.y), GLsizei(r.width), GLsizei(r.height));
    bool partial = r.x > 0 || r.y > 0 ||
                   int(r.width) < (camera.targetTexture ? camera.targetTexture->width() : width_) ||
                   int(r.height) < (camera.targetTexture ? camera.targetTexture->height() : height_);
    // glClear ignores the viewport; without the scissor a split-screen camera would wipe its
    // neighbour's half. The test goes off again after the clear.
    if (partial) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(r.x), GLint(r.y), GLsizei(r.width), GLsizei(r.height));
    }
    SetDepth(true, true);
    switch (camera.clearFlags) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: {
            // The sky covers the colour; the clear matters where a camera is orthographic.
            const Color& b = camera.clearFlags == CameraClearFlags::Skybox ? RenderSettings::skyHorizonColor
                                                                           : camera.backgroundColor;
            glClearColor(b.r, b.g, b.b, b.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    const Matrix4x4 view = camera.worldToCameraMatrix();
    const Matrix4x4 proj = camera.projectionMatrix();
    cameraPos_ = camera.transform()->position();
    if (partial) glDisable(GL_SCISSOR_TEST);
    const bool sky = camera.clearFlags == CameraClearFlags::Skybox && !camera.orthographic;

    const Vector3 forward = camera.transform()->forward();
    SetCameraUniforms(view, proj, true);
    const int mask = camera.cullingMask;

    // Sort what this camera sees into the opaque and transparent queues.
    opaque_.clear();
    transparent_.clear();
    // Depth along the view direction, not straight-line distance: a point 3 to the side and 4
    // ahead has depth 4, not 5.
    auto depthOf = [&](Vector3 p) { return Dot(p - cameraPos_, forward); };
    glm::vec4 planes[6];
    FrustumPlanes(proj * view, planes);
    for (MeshRenderer* mr : RenderList<MeshRenderer>::All()) {
        if (!mr->enabled() || !InMask(mask, mr->gameObject()->layer())) continue;
        if (!MaybeVisible(*mr, planes)) continue;
        const Material* m = mr->sharedMaterial().get();
        if (m && m->shader && m->shader->kind() == Shader::Kind::Hidden) continue;
        // A mesh without a material counts as solid geometry, whereas lines and particles without
        // one count as transparent.
        int queue = m ? m->effectiveRenderQueue() : RenderQueue::Geometry;
        if (queue < RenderQueue::TransparentFrom) opaque_.push_back({.what = mr, .queue = queue});
        else
            transparent_.push_back(
                {.what = mr, .queue = queue, .distance = depthOf(mr->transform()->position())});
    }
    for (LineRenderer* lr : RenderList<LineRenderer>::All()) {
        if (!lr->enabled() || lr->positionCount() < 2 || !InMask(mask, lr->gameObject()->layer())) continue;
        const Material* m = lr->material.get();
        if (m && m->shader && m->shader->kind() == Shader::Kind::Hidden) continue;
        int queue = m ? m->effectiveRenderQueue() : RenderQueue::Transparent;
        // The middle point stands for the whole line when sorting: index 2 of 5. Points in local
        // space are brought to the world first.
        Vector3 mid = lr->useWorldSpace
                          ? lr->GetPosition(lr->positionCount() / 2)
                          : lr->transform()->TransformPoint(lr->GetPosition(lr->positionCount() / 2));
        if (queue < RenderQueue::TransparentFrom) opaque_.push_back({.what = lr, .queue = queue});
        else transparent_.push_back({.what = lr, .queue = queue, .distance = depthOf(mid)});
    }
    for (ParticleSystem* ps : RenderList<ParticleSystem>::All()) {
        if (ps->particleCount() == 0 || !InMask(mask, ps->gameObject()->layer())) continue;
        // A system without a renderer draws with the defaults.
        auto* pr = ps->GetComponent<ParticleSystemRenderer>();
        if (pr && (!pr->enabled() || pr->renderMode == ParticleSystemRenderMode::None)) continue;
        const Material* m = pr ? pr->material.get() : nullptr;
        if (m && m->shader && m->shader->kind() == Shader::Kind::Hidden) continue;
        int queue = m ? m->effectiveRenderQueue() : RenderQueue::Transparent;
        // Particles go into the transparent queue whatever their material's queue number, so they
        // are drawn after the sky; a lower number only puts them earlier there.
        transparent_.push_back(
            {.what = ps, .queue = queue, .distance = depthOf(ps->transform()->position())});
    }
    // Ties keep the enabling order (std::sort with the index as the last key: no temporary
    // buffer, unlike stable_sort).
    for (size_t i = 0; i < opaque_.size(); ++i)
        opaque_[i].order = int(i);
    for (size_t i = 0; i < transparent_.size(); ++i)
        transparent_[i].order = int(i);
    std::sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) {
        return a.queue != b.queue ? a.queue < b.queue : a.order < b.order;
    });
    // Far to near within a queue, so that nearer items blend over farther ones: distance 9 is
    // drawn before 4. The queue number still outranks distance.
    std::sort(transparent_.begin(), transparent_.end(), [](const Item& a, const Item& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });
    auto draw = [&](const Item& it) {
        if (auto* mr = std::get_if<MeshRenderer*>(&it.what)) DrawMeshRenderer(**mr);
        else if (auto* lr = std::get_if<LineRenderer*>(&it.what)) DrawLine(**lr, cameraPos_);
        else DrawParticles(*std::get<ParticleSystem*>(it.what), view);
    };
    for (const auto& it : opaque_)
        draw(it);
    // The sky goes behind the opaque scene, drawn only where nothing covers the far plane (its
    // shader is the costliest per pixel).
    if (sky) DrawSky(view, proj, cameraPos_);
    for (const auto& it : transparent_)
        draw(it);
}

void RenderBackend::DrawMeshRenderer(MeshRenderer& r) {
    auto* filter = r.GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) return;
    const Mesh& mesh = *filter->mesh;
    if (!PrepareMesh(mesh)) return;
    const Material& m = r.sharedMaterial() ? *r.sharedMaterial() : *Material::DefaultLit();
    bool lit = !m.shader || m.shader->kind() == Shader::Kind::Lit;
    SetMaterial(m, lit);
    Matrix4x4 model = r.transform()->localToWorldMatrix();
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, Ptr(model));
    glm::mat3 nm = NormalMatrix(model);
    glUniformMatrix3fv(program_.normalMat, 1, GL_FALSE, &nm[0][0]);
    // A mirroring transform turns the winding over.
    bool mirrored = glm::determinant(glm::mat3(model)) < 0;
    SetCull(!m.doubleSided, !mirrored);
    glBindVertexArray(mesh.gpuState.vao.Get());
    // These constants are read when the mesh has no matching array: normal up, uv 0, white. They
    // belong to the context and not to the vertex array object, so they are set for each such
    // draw.
    if (mesh.normals.size() != mesh.vertices.size()) glVertexAttrib3f(1, 0, 1, 0);
    if (mesh.uv.size() != mesh.vertices.size()) glVertexAttrib2f(2, 0, 0);
    if (mesh.colors.size() != mesh.vertices.size()) glVertexAttrib4f(3, 1, 1, 1, 1);
    glDrawElements(GL_TRIANGLES, mesh.gpuState.indexCount, GL_UNSIGNED_INT, nullptr);
    stats.drawCalls++;
    stats.triangles += mesh.gpuState.indexCount / 3;
}

void RenderBackend::DrawLine(LineRenderer& line, Vector3 cameraPos) {
    line.GetWorldPositions(linePoints_);
    size_t n = linePoints_.size();
    if (n < 2) return;
    // A loop repeats its first point at the end, so n is read again below and the closing segment
    // is drawn like the others.
    if (line.loop) linePoints_.push_back(linePoints_[0]);
    n = linePoints_.size();
    const Material& m = line.material ? *line.material : *Material::DefaultParticle();
    SetMaterial(m, false);
    SetCull(false);
    Matrix4x4 identity(1.0f);
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, Ptr(identity));
    // Each point gets a sideways offset perpendicular to the line and to the view.
    auto side = [&](size_t i) {
        // The tangent at a point runs between its two neighbours, so both segments meeting there
        // share one offset and leave no gap. An end point uses itself in place of the missing
        // neighbour.
        Vector3 a = linePoints_[i > 0 ? i - 1 : 0], b = linePoints_[i + 1 < n ? i + 1 : n - 1];
        Vector3 tangent = Normalized(b - a);
        Vector3 toCam = Normalized(cameraPos - linePoints_[i]);
        Vector3 s = Normalized(Cross(tangent, toCam));
        // Progress counts points, not length: with 5 points, index 1 is at 0.25 however far apart
        // they lie.
        float t = n > 1 ? float(i) / float(n - 1) : 0.0f;
        return s * (line.WidthAt(t) * 0.5f);
    };
    Vector3 prevSide = side(0);
    uint32_t prevColor = PackColor(line.ColorAt(0));
    for (size_t i = 1; i < n; ++i) {
        Vector3 s = side(i);
        float t = float(i) / float(n - 1);
        uint32_t c = PackColor(line.ColorAt(t));
        Vector3 p0 = linePoints_[i - 1], p1 = linePoints_[i];
        float u0 = float(i - 1) / float(n - 1), u1 = t;
        ImmVertex a{p0 - prevSide, {u0, 0}, prevColor}, b{p0 + prevSide, {u0, 1}, prevColor};
        ImmVertex cc{p1 + s, {u1, 1}, c}, d{p1 - s, {u1, 0}, c};
        imm_.insert(imm_.end(), {a, b, cc, a, cc, d});
        prevSide = s;
        prevColor = c;
    }
    FlushImmediate();
}

void RenderBackend::DrawParticles(ParticleSystem& system, const Matrix4x4& view) {
    ParticleSystem* ps = &system;
    auto* r = ps->GetComponent<ParticleSystemRenderer>();
    const Material& m = r && r->material ? *r->material : *Material::DefaultParticle();
    SetMaterial(m, false);
    SetCull(false);
    Matrix4x4 toWorld = ps->SimulationToWorld();
    Matrix4x4 identity(1.0f);
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, Ptr(identity));
    // Camera right and up in world space (rows of the view rotation; view z is mirrored).
    Vector3 right{view[0][0], view[1][0], view[2][0]};
    Vector3 up{view[0][1], view[1][1], view[2][1]};
    const auto& sheet = ps->textureSheetAnimation;
    // At least one tile each way, as the counts are divided by below.
    int tilesX = std::max(1, sheet.numTilesX), tilesY = std::max(1, sheet.numTilesY);
    int frames = tilesX * tilesY;
    for (const auto& p : ps->particles()) {
        Vector3 pos = MultiplyPoint3x4(toWorld, p.position);
        float half = p.GetCurrentSize(*ps) * 0.5f;
        // Negated so that a positive rotation turns clockwise on screen: at 90 degrees the quad's
        // right axis points down.
        float a = -p.rotation * Mathf::Deg2Rad;
        float cs = std::cos(a), sn = std::sin(a);
        Vector3 rx = (right * cs + up * sn) * half, ry = (up * cs - right * sn) * half;
        uint32_t c = PackColor(p.GetCurrentColor(*ps));
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        if (sheet.enabled) {
            // Progress wraps once per cycle: age 0.6 with 2 cycles is 1.2, so 0.2, which is tile 1
            // of a 4 by 2 sheet.
            float progress = Mathf::Repeat(p.age01() * float(std::max(1, sheet.cycleCount)), 1.0f);
            int frame = sheet.animation == ParticleSystemAnimationType::SingleRow
                            ? int(progress * tilesX) + sheet.rowIndex * tilesX
                            : int(progress * frames);
            // Wraps a row index beyond the last row back onto the sheet.
            frame %= frames;
            // Tile 5 of a 4 by 2 sheet is column 1, row 1: u from 0.25 to 0.5, v from 0 to 0.5.
            u0 = float(frame % tilesX) / tilesX;
            // Rows count from the top of the sheet.
            // NOLINTNEXTLINE(bugprone-integer-division): the row index is whole on purpose
            v1 = 1.0f - float(frame / tilesX) / tilesY;
            u1 = u0 + 1.0f / tilesX;
            v0 = v1 - 1.0f / tilesY;
        }
        ImmVertex bl{pos - rx - ry, {u0, v0}, c}, tl{pos - rx + ry, {u0, v1}, c};
        ImmVertex tr{pos + rx + ry, {u1, v1}, c}, br{pos + rx - ry, {u1, v0}, c};
        imm_.insert(imm_.end(), {bl, tl, tr, bl, tr, br});
    }
    FlushImmediate();
}

void RenderBackend::SetCameraUniforms(const Matrix4x4& view, const Matrix4x4& proj, bool fog) {
    glUniformMatrix4fv(program_.view, 1, GL_FALSE, Ptr(view));
    glUniformMatrix4fv(program_.proj, 1, GL_FALSE, Ptr(proj));
    Light* light = Light::FindMain();
    Vector3 dir = light ? Normalized(light->transform()->forward()) : Vector3{0, -1, 0};
    Color lc = light ? light->color * light->intensity : Color::Black();
    // The sun from the settings stands in only when there is no main light, and only with a
    // direction that can be normalised. With neither, the light colour stays black.
    if (!light && RenderSettings::sunIntensity > 0 && SqrMagnitude(RenderSettings::sunDirection) > 0) {
        dir = Normalized(RenderSettings::sunDirection);
        lc = RenderSettings::sunColor * RenderSettings::sunIntensity;
    }
    glUniform3f(program_.lightDir, dir.x, dir.y, dir.z);
    glUniform3f(program_.lightColor, lc.r, lc.g, lc.b);
    const Color& a = RenderSettings::ambientLight;
    glUniform3f(program_.ambient, a.r, a.g, a.b);
    // An alpha of 0 marks the ground colour as not set; the one ambient colour then serves for
    // both.
    const Color& ag = RenderSettings::ambientGroundLight.a > 0 ? RenderSettings::ambientGroundLight : a;
    glUniform3f(program_.ambientGround, ag.r, ag.g, ag.b);
    int mode = 0;
    // 0 means no fog, so the modes are sent shifted up by one.
    if (fog && RenderSettings::fog) mode = 1 + static_cast<int>(RenderSettings::fogMode);
    glUniform1i(program_.fogMode, mode);
    const Color& fc = RenderSettings::fogColor;
    glUniform4f(program_.fogColor, fc.r, fc.g, fc.b, fc.a);
    glUniform3f(program_.fogParams, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
                RenderSettings::fogDensity);
}

void RenderBackend::SetMaterial(const Material& m, bool lit) {
    glUniform4f(program_.color, m.color.r, m.color.g, m.color.b, m.color.a);
    glUniform4f(program_.texST, m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x,
                m.mainTextureOffset.y);
    glUniform1i(program_.lit, lit ? 1 : 0);
    glUniform1f(program_.alphaTest, m.blend == BlendMode::Opaque ? 0.0f : 0.002f);
    BindTexture(m.mainTexture.get());
    SetBlend(m.blend);
    // Blended surfaces are tested against depth but do not write it, so they cannot hide what is
    // drawn behind them later. Writes may therefore be off after a draw, and code that clears
    // depth turns them on first.
    SetDepth(true, m.blend == BlendMode::Opaque);
}

void RenderBackend::DrawSky(const Matrix4x4& view, const Matrix4x4& proj, Vector3 cameraPos) {
    glUseProgram(sky_.id);
    Matrix4x4 inv = glm::inverse(proj * view);
    glUniformMatrix4fv(sky_.invViewProj, 1, GL_FALSE, Ptr(inv));
    glUniform3f(sky_.camPos, cameraPos.x, cameraPos.y, cameraPos.z);
    auto rgb = [](GLint at, const Color& c) { glUniform3f(at, c.r, c.g, c.b); };
    rgb(sky_.top, RenderSettings::skyTopColor);
    rgb(sky_.horizon, RenderSettings::skyHorizonColor);
    rgb(sky_.ground, RenderSettings::groundColor);
    rgb(sky_.sunColor, RenderSettings::sunColor);
    rgb(sky_.skyline, RenderSettings::skylineColor);
    Vector3 toSun = RenderSettings::sunInSky;
    // A zero vector cannot be normalised; the sun direction then points straight up.
    toSun = SqrMagnitude(toSun) > 0 ? Normalized(toSun) : Vector3{0, 1, 0};
    glUniform3f(sky_.toSun, toSun.x, toSun.y, toSun.z);
    glUniform1i(sky_.style, static_cast<int>(RenderSettings::skylineStyle));
    SetDepth(true, false);
    // The sky lies on the far plane, whose depth equals the cleared value, so the usual GL_LESS
    // would reject it.
    glDepthFunc(GL_LEQUAL);
    SetBlend(BlendMode::Opaque);
    SetCull(false);
    glBindVertexArray(immVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    stats.drawCalls++;
    stats.triangles++;
    // The usual state is put back for the transparent items that follow. They also need program_
    // in use again, because glUniform calls act on the current program.
    glDepthFunc(GL_LESS);
    SetDepth(true, true);
    glUseProgram(program_.id);
}

void RenderBackend::DrawScreenEffects() {
    const float lines = Mathf::Clamp01(ScreenEffects::speedLines);
    const Color flash = ScreenEffects::flash;
    if (lines <= 0 && flash.a <= 0) return;
    BindMainTarget();
    // With all three matrices identity, vertices are given directly in clip space, -1 to 1 across
    // the screen.
    Matrix4x4 identity(1.0f);
    glUniformMatrix4fv(program_.model, 1, GL_FALSE, Ptr(identity));
    glUniformMatrix4fv(program_.view, 1, GL_FALSE, Ptr(identity));
    glUniformMatrix4fv(program_.proj, 1, GL_FALSE, Ptr(identity));
    glUniform4f(program_.texST, 1, 1, 0, 0);
    glUniform4f(program_.color, 1, 1, 1, 1);
    glUniform1i(program_.lit, 0);
    glUniform1i(program_.fogMode, 0);
    glUniform1f(program_.alphaTest, 0.0f);
    BindTexture(nullptr);
    SetBlend(BlendMode::Alpha);
    SetDepth(false, false);
    SetCull(false);
    if (lines > 0) {
        // Streaks on rays from the centre, outside an oval around it; each one slides
        // outwards and wraps, the pattern moving with the frame count.
        const float aspect = float(height_) / float(std::max(1, width_));
        const uint32_t tick = effectTick_++;
        for (int i = 0; i < 40; ++i) {
            // A fixed scramble of i, wrapping in 32 bits, so a streak keeps its angle and length
            // from frame to frame and only its phase moves.
            uint32_t h = uint32_t(i) * 2654435761U;
            float angle = float(h % 6283U) * 0.001f;
            // A step of 0.045 per frame makes one streak cycle about 22 frames long.
            float phase = Mathf::Repeat(float((h >> 13) % 1000U) * 0.001f + float(tick) * 0.045f, 1.0f);
            float inner = 0.55f + 0.5f * phase, outer = inner + 0.25f + 0.2f * float((h >> 7) % 100U) * 0.01f;
            Vector3 dir{std::cos(angle), std::sin(angle), 0};
            // x is scaled by height / width so that streaks have the same thickness in pixels at
            // every angle.
            Vector3 side = Vector3{-dir.y * aspect, dir.x, 0} * (0.003f * (1 + lines));
            Vector3 a = dir * inner, b = dir * outer;
            uint32_t ca = PackColor({1, 1, 1, 0}), cb = PackColor({1, 1, 1, 0.55f * lines});
            ImmVertex v0{a, {0, 0}, ca}, v1{b - side, {0, 0}, cb}, v2{b + side, {0, 0}, cb};
            imm_.insert(imm_.end(), {v0, v1, v2});
        }
        FlushImmediate();
    }
    if (flash.a > 0) {
        // Drawn after the streaks, so the flash covers them too.
        uint32_t c = PackColor(flash);
        ImmVertex a{{-1, -1, 0}, {0, 0}, c}, b{{-1, 1, 0}, {0, 0}, c}, cc{{1, 1, 0}, {0, 0}, c},
            d{{1, -1, 0}, {0, 0}, c};
        imm_.insert(imm_.end(), {a, b, cc, a, cc, d});
        FlushImmediate();
    }
    SetDepth(true, true);
}

}  // namespace engine
