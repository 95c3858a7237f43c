#pragma once
// Triangle geometry as plain data (Mesh) and axis-aligned boxes (Bounds): what the renderer
// draws and what mesh colliders collide with. The components that draw a mesh are in
// engine/render/Mesh.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/GpuRelease.h"
#include "engine/math/Math.h"

namespace engine {

// An axis-aligned box given by its centre and half size.
struct Bounds {
    Vector3 center{0, 0, 0};
    Vector3 extents{0, 0, 0};
    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void Encapsulate(Vector3 p);
    bool Contains(Vector3 p) const;
};

// Triangle geometry. Arrays run in parallel by vertex; `normals`, `uv` and `colors` may be
// empty (drawn with an up normal, zero uv and white). `triangles` holds index triples.
// Changing any array bumps nothing by itself: call MarkChanged() (the Set* helpers do) so a
// renderer re-uploads the data.
class Mesh {
public:
    Mesh() = default;
    explicit Mesh(std::string name_) : name(std::move(name_)) {}

    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<int> triangles;
    Bounds bounds;

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    // Empties every array (capacity kept) and drops a pending build.
    void Clear();

    // Geometry made when first needed, for meshes only pictures need: `build` fills the arrays
    // and the bounds (MeshBuilder does both) the first time Prepare() runs, so a run that never
    // draws never builds them. The renderer prepares a mesh before it culls or uploads it, and
    // MeshRenderer::bounds and MeshCombine prepare what they read; any other reader of the
    // arrays (a MeshCollider's mesh, say) calls Prepare() first.
    void SetBuild(std::function<void(Mesh&)> build);
    // Runs a pending build once (the arrays are complete afterwards).
    void Prepare() {
        if (build_) RunBuild();
    }
    // True while a build set with SetBuild has not run.
    bool IsPending() const { return static_cast<bool>(build_); }
    void SetVertices(const std::vector<Vector3>& v);
    void SetNormals(const std::vector<Vector3>& n);
    void SetUVs(const std::vector<Vector2>& u);
    void SetColors(const std::vector<Color>& c);
    void SetTriangles(const std::vector<int>& t);
    // Smooth normals: each vertex gets the normalised sum of the (area-weighted) normals of
    // the triangles using it. Triangles with indices out of range are skipped.
    void RecalculateNormals();
    void RecalculateBounds();
    // Records a change of the arrays; renderers compare version() to re-upload.
    void MarkChanged() { ++version_; }
    uint64_t version() const { return version_; }

    // Renderer-side state (vertex array, buffers, the version they hold).
    struct GpuState {
        gpu::Handle vao{gpu::Kind::VertexArray}, vbo{gpu::Kind::Buffer}, ibo{gpu::Kind::Buffer};
        gpu::Stamp uploaded;
        int indexCount = 0;
        size_t vboBytes = 0, iboBytes = 0;
    };
    mutable GpuState gpuState;

    // Built-in shapes, centred on the origin, one unit across (a plane: 10 × 10 in x/z).
    static std::shared_ptr<Mesh> Cube();
    static std::shared_ptr<Mesh> Sphere(int segments = 24, int rings = 16);
    static std::shared_ptr<Mesh> Cylinder(int segments = 24);                // height 2, radius 0.5
    static std::shared_ptr<Mesh> Capsule(int segments = 24, int rings = 8);  // height 2, radius 0.5
    static std::shared_ptr<Mesh> Plane(int subdivisions = 10);
    static std::shared_ptr<Mesh> Quad();  // 1 × 1 in x/y, facing -z

private:
    void RunBuild();

    uint64_t version_ = 1;
    std::function<void(Mesh&)> build_;
};

}  // namespace engine
