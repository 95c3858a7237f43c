#pragma once
// Cameras: perspective or orthographic projection, clip planes, viewport and the main camera.

#include <cstdint>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/graphics/Screen.h"
#include "engine/math/Math.h"

namespace engine {

class RenderTexture;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
enum class TransparencySortMode { Default, Perspective, Orthographic, CustomAxis };

// A ray with a unit direction.
struct Ray {
    Vector3 origin{0, 0, 0};
    Vector3 direction{0, 0, 1};
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Looks along its transform's +z. Screen points are in pixels with (0, 0) at the lower left;
// viewport points are in [0, 1]. The projection follows the fields until SetProjectionMatrix
// is called, and sticks to the matrix given until ResetProjectionMatrix.
class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees (see minHorizontalAspect)
    // Above 0: in a picture narrower than this aspect (a phone held upright) the projection's
    // vertical angle widens so that the picture still shows sideways what `fieldOfView` shows
    // at this aspect. 0: `fieldOfView` is the vertical angle at every aspect. Set by code, not
    // stored with the scene.
    float minHorizontalAspect = 0;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the vertical view extent
    float depth = 0;                // cameras draw in ascending depth
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    Rect rect{0, 0, 1, 1};  // normalised viewport
    int cullingMask = -1;   // layers drawn (bit per layer)
    TransparencySortMode transparencySortMode = TransparencySortMode::Default;
    // Draws into this texture instead of the screen when set.
    RenderTexture* targetTexture = nullptr;

    PEL_FIELDS_DERIVED(Component, fieldOfView, nearClipPlane, farClipPlane, orthographic, orthographicSize,
                       depth, clearFlags, backgroundColor, rect, cullingMask)

    // The enabled camera tagged "MainCamera" (the first found), else null.
    static Camera* main();
    // Every enabled camera in the scene, in ascending depth.
    static void AllCameras(std::vector<Camera*>& out);

    // Width / height of the pixel rectangle, unless set with SetAspect.
    float aspect() const;
    void SetAspect(float a) { aspect_ = a; }
    void ResetAspect() { aspect_ = 0; }

    // The vertical angle of the perspective projection, in degrees: `fieldOfView`, widened in
    // a picture narrower than `minHorizontalAspect`.
    float verticalFieldOfView() const;

    Matrix4x4 projectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4& m) {
        projection_ = m;
        customProjection_ = true;
    }
    void ResetProjectionMatrix() { customProjection_ = false; }
    // The matrix the fields give (ignores a custom projection).
    Matrix4x4 FieldsProjection() const;
    // World to camera space; camera space is right-handed with -z forward (GL convention).
    Matrix4x4 worldToCameraMatrix() const;

    // Size in pixels of what the camera draws into (the screen, or its target texture).
    int pixelWidth() const;
    int pixelHeight() const;
    Rect pixelRect() const;

    Vector3 WorldToScreenPoint(Vector3 world) const;  // z: distance in front of the camera
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;  // z: distance in front of the camera
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ViewportPointToRay(Vector3 viewport) const;

    // Called just before the camera draws (for components that adjust the projection).
    Event<Camera*>& onPreRender() { return onPreRender_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    float aspect_ = 0;
    bool customProjection_ = false;
    Matrix4x4 projection_{1.0f};
    Event<Camera*> onPreRender_;
};

}  // namespace engine
