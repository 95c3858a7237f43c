/*
 * Builds triangle meshes and puts them on a mesh holder. CreateRoad fills the scratch lists row by
 * row and copies them into the holder's existing mesh, so other holders sharing that mesh change
 * too. Create2D assigns a new mesh instead and leaves the old one as it was. Both log an error and
 * return null for a null holder.
 */
#include "toolkit/MeshEx.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/core/Log.h"
#include "toolkit/EarClippingPolygonTriangulator.h"

namespace Tavrik::MeshEx {

using engine::Vector2;
using engine::Vector3;

namespace {

// Reused by every CreateRoad: cleared at its start, never shrunk.
struct RoadScratch {
    std::vector<Vector3> points;
    std::vector<Vector3> normals;
    std::vector<Vector2> uvs;
    std::vector<int> triangles;
};
RoadScratch& Scratch() {
    static RoadScratch s;
    return s;
}

constexpr double kMaxRibbonVertices = 4194304;  // 2^22

}  // namespace

engine::MeshFilter* detail::CreateRoad(engine::MeshFilter* self, float length, int resolution, float width,
                                       RibbonSampler sample, void* spline) {
    if (!self) {
        engine::Log::Error("MeshEx.CreateRoad: the mesh holder is null");
        return nullptr;
    }
    if (!self->mesh) self->mesh = std::make_shared<engine::Mesh>("Road");
    engine::Mesh& mesh = *self->mesh;
    RoadScratch& s = Scratch();
    s.points.clear();
    s.normals.clear();
    s.uvs.clear();
    s.triangles.clear();

    // A ribbon needs a positive sample spacing and width; anything else would divide by zero
    // or leave strips of no area.
    const float step = length / static_cast<float>(resolution);
    // For length 10, resolution 5 and width 3, step is 2 and strips is ceil(1.5) = 2. A resolution
    // of 0 gives an infinite or NaN step here, which the next test rejects.
    const float strips = std::ceil(width / step);
    const bool drawable = resolution > 0 && length > 0 && width > 0 && std::isfinite(length) &&
                          std::isfinite(width) && std::isfinite(strips);
    // Counting in double avoids integer overflow, and the limit must be checked before strips is
    // cast to int, since an out-of-range cast is undefined.
    if (drawable &&
        (static_cast<double>(resolution) + 1) * (static_cast<double>(strips) + 1) > kMaxRibbonVertices) {
        engine::Log::Errorf(
            "MeshEx.CreateRoad: {} rows of {} strips is too many vertices; use a lower resolution",
            resolution + 1, strips);
    } else if (drawable) {
        const int n = static_cast<int>(strips);
        // v equals distance / width, so the texture advances by 1 for each road width travelled.
        const float vScale = length / width / static_cast<float>(resolution);
        const float strip = width / static_cast<float>(n);
        s.points.reserve(static_cast<size_t>(resolution + 1) * (n + 1));
        detail::RibbonSample p;
        for (int i = 0; i <= resolution; ++i) {
            // The scratch lists are partly filled while the sampler runs, so it must not call
            // CreateRoad itself.
            sample(spline, step * static_cast<float>(i), p);
            // c points across the road: forward (0, 0, 1) and upward (0, 1, 0) give (-1, 0, 0), so
            // the row starts at +width/2 on x, where u is 1.
            Vector3 c = engine::Normalized(glm::cross(p.forward, p.upward));
            Vector3 e = p.position - c * (width / 2);
            float v = vScale * static_cast<float>(i);
            s.points.push_back(e);
            s.normals.push_back(p.upward);
            s.uvs.push_back({1.0f, v});
            for (int j = 1; j <= n; ++j) {
                s.points.push_back(e + c * strip * static_cast<float>(j));
                s.normals.push_back(p.upward);
                s.uvs.push_back({1.0f - static_cast<float>(j) / static_cast<float>(n), v});
            }
        }
        for (int i = 0; i < resolution; ++i) {
            // a and b start row i and the next row. With n = 2 and i = 1 they are 3 and 6, and the
            // first cell becomes triangles 3, 4, 6 and 4, 7, 6, both wound the same way.
            int a = i * (n + 1), b = a + n + 1;
            for (int j = 0; j < n; ++j) {
                s.triangles.insert(s.triangles.end(), {a + j, a + j + 1, b + j});
                s.triangles.insert(s.triangles.end(), {a + j + 1, b + j + 1, b + j});
            }
        }
    }

    // Runs for rejected input too, so a failed rebuild leaves no old road behind.
    mesh.Clear();
    // The smallest ribbon, one row step by one strip, has 4 vertices.
    if (s.points.size() > 3) {
        mesh.SetVertices(s.points);
        mesh.SetNormals(s.normals);
        mesh.SetUVs(s.uvs);
        mesh.SetTriangles(s.triangles);
        mesh.RecalculateNormals();
    }
    mesh.MarkChanged();
    return self;
}

engine::MeshFilter* Create2D(engine::MeshFilter* self, const std::vector<Vector2>& points) {
    std::vector<Vector3> outline;
    outline.reserve(points.size());
    for (Vector2 p : points)
        outline.push_back({p.x, p.y, 0});
    return Create2D(self, outline);
}

engine::MeshFilter* Create2D(engine::MeshFilter* self, const std::vector<Vector3>& points) {
    if (!self) {
        engine::Log::Error("MeshEx.Create2D: the mesh holder is null");
        return nullptr;
    }
    MeshUtilities::EarClippingPolygonTriangulator triangulator(points);
    if (!triangulator.Triangles || triangulator.Triangles->size() < 3) return self;
    auto mesh = std::make_shared<engine::Mesh>();
    // Triangle indices refer to positions in points, so the vertices must keep that order.
    mesh->vertices = points;
    mesh->normals.assign(points.size(), Vector3{0, 0, -1});
    mesh->uv.reserve(points.size());
    for (const Vector3& p : points)
        mesh->uv.push_back({p.x, p.y});
    mesh->triangles = std::move(*triangulator.Triangles);
    mesh->RecalculateBounds();
    mesh->MarkChanged();
    // Assigned last, so the holder only ever receives a finished mesh.
    self->mesh = std::move(mesh);
    return self;
}

}  // namespace Tavrik::MeshEx
