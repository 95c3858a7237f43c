#include "toolkit/FitToWidthProjection.h"

#include <cmath>

namespace Tavrik {

PEL_REGISTER_TYPE(FitToWidthProjection, "FitToWidthProjection");

void FitToWidthProjection::Reset() {
    if (currCamera) return;
    engine::Camera* camera = GetComponentInChildren<engine::Camera>(true);
    currCamera = camera ? camera : engine::Camera::main();
}

void FitToWidthProjection::OnEnable() {
    // Unlike Reset, this looks on this object alone, not on its children or at the main camera.
    if (!currCamera) currCamera = GetComponent<engine::Camera>();
    engine::Camera* camera = currCamera.Get();
    if (!camera) {
        SetEnabled(false);
        return;
    }
    preRender_ = camera->onPreRender().Connect([this](engine::Camera*) { UpdateProjectionMatrix(); });
}

void FitToWidthProjection::OnDisable() { preRender_.Disconnect(); }

void FitToWidthProjection::UpdateProjectionMatrix() {
    engine::Camera* camera = currCamera.Get();
    if (!camera) return;
    float a = std::tan(camera->fieldOfView * engine::Mathf::PI / 180.0f);
    // Starting from the current matrix keeps its other entries, such as the depth terms. The two
    // scales are assigned, not multiplied, so repeated renders do not accumulate. With a field of
    // view of 45 and an aspect of 2, a is 1 and the scales are 1 and 2. Both are positive only
    // while the tangent is.
    engine::Matrix4x4 m = camera->projectionMatrix();
    m[0][0] = 1.0f / a;
    m[1][1] = (1.0f / a) * camera->aspect();
    camera->SetProjectionMatrix(m);
    camera->transparencySortMode = engine::TransparencySortMode::Orthographic;
}

}  // namespace Tavrik
