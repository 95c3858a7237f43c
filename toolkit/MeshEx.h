#pragma once
// Mesh building on a mesh holder (MeshFilter): a ribbon along a spline (a road surface) and
// a flat mesh from a polygon outline. Operations take the holder first and return it.
// Main thread only: CreateRoad reuses process-wide scratch lists.

#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Mesh.h"

namespace Tavrik::MeshEx {

namespace detail {
struct RibbonSample {
    engine::Vector3 position, forward, upward;
};
using RibbonSampler = void (*)(void* spline, float distance, RibbonSample& out);
engine::MeshFilter* CreateRoad(engine::MeshFilter* self, float length, int resolution, float width,
                               RibbonSampler sample, void* spline);
}  // namespace detail

// Rebuilds the holder's shared mesh (a new one named "Road" when it has none) as a ribbon
// `width` wide along `spline`, in the spline's local space: resolution + 1 rows of samples at
// equal distances, each row split into ceil(width / sample distance) strips across. Normals
// come from the triangles; u runs 1 → 0 across, v grows along the length. A resolution, length
// or width that is not positive leaves the mesh empty.
//
// `spline` is anything with `float Length()` and `GetLocalPoint(float)` returning a point with
// position, forward and upward (a Tavrik::Spline::Spline).
template <class SplineT>
engine::MeshFilter* CreateRoad(engine::MeshFilter* self, SplineT& spline, int resolution, float width) {
    return detail::CreateRoad(
        self, spline.Length(), resolution, width,
        [](void* s, float distance, detail::RibbonSample& out) {
            auto p = static_cast<SplineT*>(s)->GetLocalPoint(distance);
            out.position = p.position;
            out.forward = p.forward;
            out.upward = p.upward;
        },
        &spline);
}

// The outline in the x/y plane (z = 0).
engine::MeshFilter* Create2D(engine::MeshFilter* self, const std::vector<engine::Vector2>& points);
// Triangulates a clockwise outline (x right, y up) by ear clipping and gives the holder a new
// mesh: vertices = the points, normals (0, 0, -1), uv = (x, y). Leaves the holder unchanged
// when the outline cannot be triangulated.
engine::MeshFilter* Create2D(engine::MeshFilter* self, const std::vector<engine::Vector3>& points);

}  // namespace Tavrik::MeshEx
