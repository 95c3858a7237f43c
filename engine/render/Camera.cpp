/*
 * Builds a camera's view and projection matrices and converts points between world, viewport and
 * screen, in both directions. Conversions work from the current fields, transform and pixel
 * rectangle without caching results, so a change shows in the next call. Screen points go through
 * viewport points, and the two ways back to the world share Unproject, which gives the near and
 * far points of a viewport position. Enabling puts a camera on the render list that main and
 * AllCameras read.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Material.h"
#include "engine/render/RenderLists.h"

namespace engine {

PEL_REGISTER_TYPE(Camera, "Camera");

void Camera::OnEnable() { RenderList<Camera>::Add(this); }
void Camera::OnDisable() { RenderList<Camera>::Remove(this); }

Camera* Camera::main() {
    for (Camera* c : RenderList<Camera>::All())
        if (c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

void Camera::AllCameras(std::vector<Camera*>& out) {
    out.clear();
    for (Camera* c : RenderList<Camera>::All())
        out.push_back(c);
    // Insertion sort: stable, allocation-free, and the list is short.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j]->depth < out[j - 1]->depth; --j)
            std::swap(out[j], out[j - 1]);
}

int Camera::pixelWidth() const {
    int w = targetTexture ? targetTexture->width() : Screen::width();
    // At least 1 pixel, so that aspect and ScreenToViewportPoint do not divide by 0.
    return std::max(1, int(std::lround(w * Mathf::Clamp01(rect.width))));
}

int Camera::pixelHeight() const {
    int h = targetTexture ? targetTexture->height() : Screen::height();
    return std::max(1, int(std::lround(h * Mathf::Clamp01(rect.height))));
}

Rect Camera::pixelRect() const {
    int w = targetTexture ? targetTexture->width() : Screen::width();
    int h = targetTexture ? targetTexture->height() : Screen::height();
    return {std::round(rect.x * w), std::round(rect.y * h), float(pixelWidth()), float(pixelHeight())};
}

float Camera::aspect() const {
    if (aspect_ > 0) return aspect_;
    return float(pixelWidth()) / float(pixelHeight());
}

float Camera::verticalFieldOfView() const {
    const float fov = Mathf::Clamp(fieldOfView, 1e-3f, 179.0f);
    const float a = aspect();
    if (!(minHorizontalAspect > 0) || !(a > 0) || a >= minHorizontalAspect) return fov;
    // Same horizontal half-angle tangent as `fieldOfView` at `minHorizontalAspect`.
    const float halfTan = std::tan(fov * 0.5f * Mathf::Deg2Rad) * minHorizontalAspect / a;
    // For example, 60 degrees at a minimum aspect of 1, drawn at aspect 0.5, doubles the tangent
    // from 0.577 to 1.155 and gives about 98 degrees.
    return Mathf::Clamp(2.0f * std::atan(halfTan) * Mathf::Rad2Deg, 1e-3f, 179.0f);
}

Matrix4x4 Camera::FieldsProjection() const {
    // Near stays above 0 and far beyond near, as the perspective matrix divides by values that
    // would otherwise be 0.
    float n = std::max(nearClipPlane, 1e-4f), f = std::max(farClipPlane, n + 1e-3f);
    if (orthographic) {
        float h = orthographicSize, w = h * aspect();
        return glm::orthoRH_NO(-w, w, -h, h, n, f);
    }
    const float fov = verticalFieldOfView();
    return glm::perspectiveRH_NO(fov * Mathf::Deg2Rad, aspect(), n, f);
}

Matrix4x4 Camera::projectionMatrix() const { return customProjection_ ? projection_ : FieldsProjection(); }

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // Scale is left out, so a scaled parent does not stretch the view.
    Matrix4x4 world = TRS(t->position(), t->rotation(), Vec3::one);
    // The transform looks along +z but the projection expects -z, hence the flip after the
    // inverse.
    return glm::scale(Matrix4x4(1.0f), Vector3{1, 1, -1}) * glm::inverse(world);
}

Vector3 Camera::WorldToViewportPoint(Vector3 w) const {
    Vector4 view = worldToCameraMatrix() * Vector4(w, 1);
    Vector4 clip = projectionMatrix() * view;
    // A point in the camera's own plane has clip w 0 in perspective; it lands at the viewport's
    // centre instead of dividing by 0.
    float iw = std::fabs(clip.w) > 1e-12f ? 1.0f / clip.w : 0.0f;
    return {clip.x * iw * 0.5f + 0.5f, clip.y * iw * 0.5f + 0.5f, -view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 w) const { return ViewportToScreenPoint(WorldToViewportPoint(w)); }

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect r = pixelRect();
    return {(s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z};
}

namespace {
// The camera-space points of a viewport position on the near and far planes.
void Unproject(const Matrix4x4& projection, Vector3 viewport, Vector3& nearPoint, Vector3& farPoint) {
    Matrix4x4 inv = glm::inverse(projection);
    float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
    // Depth -1 is the near plane and 1 the far plane, matching the projections built above.
    Vector4 a = inv * Vector4(nx, ny, -1, 1), b = inv * Vector4(nx, ny, 1, 1);
    nearPoint = Vector3(a) / a.w;
    farPoint = Vector3(b) / b.w;
}
}  // namespace

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    Vector3 pn, pf;
    Unproject(projectionMatrix(), v, pn, pf);
    float dz = pf.z - pn.z;
    // Slides along the near-to-far line to view depth -v.z: with planes at 0.3 and 1000, v.z = 10
    // gives t = 0.0097. t is not clamped, so depths outside the planes work too.
    float t = std::fabs(dz) > 1e-12f ? (-v.z - pn.z) / dz : 0.0f;
    Vector3 view = pn + (pf - pn) * t;
    return Vector3(glm::inverse(worldToCameraMatrix()) * Vector4(view, 1));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(Vector3 v) const {
    Vector3 pn, pf;
    Unproject(projectionMatrix(), v, pn, pf);
    Matrix4x4 toWorld = glm::inverse(worldToCameraMatrix());
    Vector3 a = Vector3(toWorld * Vector4(pn, 1)), b = Vector3(toWorld * Vector4(pf, 1));
    // The ray starts on the near plane, not at the camera's position.
    return {a, Normalized(b - a)};
}

Ray Camera::ScreenPointToRay(Vector3 s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

}  // namespace engine
