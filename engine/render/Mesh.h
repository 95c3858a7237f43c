#pragma once
// Geometry and the components that draw it: Mesh (plain data), MeshFilter (holds a mesh),
// MeshRenderer (draws the filter's mesh with a material).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/GpuRelease.h"

namespace engine {

class Material;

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
    // Empties every array (capacity kept).
    void Clear();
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
    uint64_t version_ = 1;
};

enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube, Plane, Quad };

// The shared mesh of a built-in shape (the same object on every call).
std::shared_ptr<Mesh> PrimitiveMesh(PrimitiveType type);
// A new object with a MeshFilter holding the shape and a MeshRenderer with the default lit
// material.
Object* CreatePrimitive(PrimitiveType type, std::string name = "", Transform* parent = nullptr);

// Holds the mesh an object draws.
class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    // The same mesh as `mesh` (kept for callers that distinguish a shared mesh).
    std::shared_ptr<Mesh>& sharedMesh() { return mesh; }
    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
        v("mesh", meshName_);
    }
    void Awake() override;

private:
    std::string meshName_;  // a built-in shape by name ("Cube", "Sphere", ...) in templates
};

// Draws the MeshFilter of the same object with a material (the default lit material when
// none is set). In templates: "color" [r, g, b, a], "shader" ("Standard", "Unlit/Color", ...)
// and "texture" (an image resource path) describe the material it makes for itself; a colour
// with alpha below 1 blends.
class MeshRenderer : public Component {
public:
    std::shared_ptr<Material> material;
    bool castShadows = false;
    bool receiveShadows = false;
    // The renderer's own material, made unique on first call (a copy of the shared one), so
    // changing its colour affects this renderer only.
    Material* GetMaterial();
    const std::shared_ptr<Material>& sharedMaterial() const { return material; }
    void SetSharedMaterial(std::shared_ptr<Material> m) {
        material = std::move(m);
        ownsMaterial_ = false;
    }
    // World-space bounds of the mesh (axis-aligned box around the transformed local box).
    Bounds bounds() const;
    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
        v("color", color_);
        v("shader", shaderName_);
        v("texture", texturePath_);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Color color_ = Color::White();  // what templates set for the material made at Awake
    std::string shaderName_;
    std::string texturePath_;
    bool ownsMaterial_ = false;
};

}  // namespace engine
