#pragma once
// Keeps a perspective camera's horizontal view extent fixed whatever the screen's aspect
// ratio: before each render of the camera its projection's x scale becomes 1 / tan(fov) and
// its y scale aspect / tan(fov) (fov in degrees, whole, not halved).

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"

namespace Tavrik {

class FitToWidthProjection : public engine::Component {
public:
    engine::Ref<engine::Camera> currCamera;  // the camera it adjusts (the same object's by default)

    PEL_FIELDS_DERIVED(engine::Component, currCamera)

    // Rewrites the camera's projection (see above) and sorts its transparent objects
    // orthographically. Nothing without a camera.
    void UpdateProjectionMatrix();
    // Picks a camera when none is set: the first on this object or its children (inactive
    // ones included), else the scene's main camera. For tools that set the component up.
    void Reset();

    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Connection preRender_;
};

}  // namespace Tavrik
