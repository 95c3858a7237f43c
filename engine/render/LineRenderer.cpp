/*
 * Stores a line's points and colours, and hands them out in world space for drawing. Enabled lines
 * are kept in a shared list.
 */
#include "engine/render/LineRenderer.h"

#include "engine/render/RenderLists.h"

namespace engine {

PEL_REGISTER_TYPE(LineRenderer, "LineRenderer");

void LineRenderer::OnEnable() { RenderList<LineRenderer>::Add(this); }
void LineRenderer::OnDisable() { RenderList<LineRenderer>::Remove(this); }

void LineRenderer::SetPositionCount(int count) {
    if (count < 0) count = 0;
    // New points repeat the last one, so growing a line adds no visible jump to the origin. The
    // copy is taken before resizing.
    Vector3 fill = positions_.empty() ? Vector3{0, 0, 0} : positions_.back();
    positions_.resize(size_t(count), fill);
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return {0, 0, 0};
    return positions_[size_t(index)];
}

void LineRenderer::SetPosition(int index, Vector3 p) {
    if (index < 0 || index >= positionCount()) return;
    positions_[size_t(index)] = p;
}

void LineRenderer::SetPositions(const std::vector<Vector3>& points) { positions_ = points; }

void LineRenderer::GetWorldPositions(std::vector<Vector3>& out) const {
    out.clear();
    // Points are passed through unchanged when already in world space or without a transform.
    if (useWorldSpace || !transform()) {
        out.insert(out.end(), positions_.begin(), positions_.end());
        return;
    }
    Matrix4x4 m = transform()->localToWorldMatrix();
    for (const auto& p : positions_)
        out.push_back(MultiplyPoint3x4(m, p));
}

// t is not clamped: 0.25 from 0 to 1 gives 0.25, but 1.5 overshoots to 1.5.
Color LineRenderer::ColorAt(float t) const {
    auto lerp = [t](float a, float b) { return a + (b - a) * t; };
    return {lerp(startColor.r, endColor.r), lerp(startColor.g, endColor.g), lerp(startColor.b, endColor.b),
            lerp(startColor.a, endColor.a)};
}

}  // namespace engine
