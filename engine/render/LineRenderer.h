#pragma once
// A polyline drawn as a camera-facing strip of a given width.

#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Curve.h"
#include "engine/math/Gradient.h"
#include "engine/math/Math.h"

namespace engine {

class Material;

class LineRenderer : public Component {
public:
    bool useWorldSpace = true;  // false: positions are in the object's local space
    bool loop = false;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::White();
    Color endColor = Color::White();
    std::shared_ptr<Material> material;  // unlit colour when none

    PEL_FIELDS_DERIVED(Component, useWorldSpace, loop, startWidth, endWidth, startColor, endColor, positions_)

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // Grows with copies of the last point (or zeros) and shrinks from the end.
    void SetPositionCount(int count);
    Vector3 GetPosition(int index) const;    // zero when out of range
    void SetPosition(int index, Vector3 p);  // ignored when out of range
    void SetPositions(const std::vector<Vector3>& points);
    const std::vector<Vector3>& positions() const { return positions_; }
    // The points in world space.
    void GetWorldPositions(std::vector<Vector3>& out) const;
    // Width and colour at parameter t in [0, 1] along the line.
    float WidthAt(float t) const { return Mathf::LerpUnclamped(startWidth, endWidth, t); }
    Color ColorAt(float t) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<Vector3> positions_;
};

}  // namespace engine
