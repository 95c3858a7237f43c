#pragma once
// The components that draw geometry: MeshFilter (holds a mesh), MeshRenderer (draws the
// filter's mesh with a material), and the built-in shapes as objects. The geometry itself
// (Mesh, Bounds) is in engine/graphics/Mesh.h.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/graphics/Mesh.h"
#include "engine/math/Math.h"

namespace engine {

class Material;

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
