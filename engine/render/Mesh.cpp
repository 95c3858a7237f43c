/*
 * Gives objects their geometry and surface: MeshFilter holds a mesh, and MeshRenderer draws it
 * with a material. Both turn the plain values read from templates into real objects in Awake, and
 * leave a mesh or material that is already set alone. An enabled renderer is entered in RenderList
 * and removed again when disabled. Built-in shapes come from one shared cache, used by
 * CreatePrimitive and MeshFilter alike.
 */
#include "engine/render/Mesh.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLists.h"

namespace engine {

PEL_REGISTER_TYPE(MeshFilter, "MeshFilter");
PEL_REGISTER_TYPE(MeshRenderer, "MeshRenderer");

// The cache is indexed by the enum value, so a new shape needs a larger array here and a higher
// loop limit in MeshFilter::Awake. Filling a slot takes no lock.
std::shared_ptr<Mesh> PrimitiveMesh(PrimitiveType type) {
    static std::shared_ptr<Mesh> cache[6];
    auto& slot = cache[static_cast<int>(type)];
    if (!slot) {
        switch (type) {
            case PrimitiveType::Sphere:
                slot = Mesh::Sphere();
                break;
            case PrimitiveType::Capsule:
                slot = Mesh::Capsule();
                break;
            case PrimitiveType::Cylinder:
                slot = Mesh::Cylinder();
                break;
            case PrimitiveType::Cube:
                slot = Mesh::Cube();
                break;
            case PrimitiveType::Plane:
                slot = Mesh::Plane();
                break;
            case PrimitiveType::Quad:
                slot = Mesh::Quad();
                break;
        }
    }
    return slot;
}

namespace {
// These strings are also the names MeshFilter::Awake matches in templates, so changing one changes
// what templates must say.
const char* PrimitiveName(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::Sphere:
            return "Sphere";
        case PrimitiveType::Capsule:
            return "Capsule";
        case PrimitiveType::Cylinder:
            return "Cylinder";
        case PrimitiveType::Cube:
            return "Cube";
        case PrimitiveType::Plane:
            return "Plane";
        case PrimitiveType::Quad:
            return "Quad";
    }
    return "Cube";
}
}  // namespace

Object* CreatePrimitive(PrimitiveType type, std::string name, Transform* parent) {
    Object* o = Object::Create(name.empty() ? PrimitiveName(type) : std::move(name), parent);
    o->AddComponent<MeshFilter>()->mesh = PrimitiveMesh(type);
    o->AddComponent<MeshRenderer>();
    return o;
}

// ---------------------------------------------------------------------------------------
// Components

void MeshFilter::Awake() {
    // A name that matches no built-in shape leaves mesh null without a message.
    if (mesh || meshName_.empty()) return;
    for (int t = 0; t < 6; ++t)
        if (meshName_ == PrimitiveName(static_cast<PrimitiveType>(t)))
            mesh = PrimitiveMesh(static_cast<PrimitiveType>(t));
}

void MeshRenderer::Awake() {
    if (material) return;
    // Nothing was customised, so the shared default is used and ownsMaterial_ stays false;
    // GetMaterial will then copy it before handing it out.
    if (color_ == Color::White() && shaderName_.empty() && texturePath_.empty()) {
        material = Material::DefaultLit();
        return;
    }
    auto shader = shaderName_.empty() ? nullptr : Shader::Find(shaderName_);
    if (!shaderName_.empty() && !shader)
        Log::Errorf("MeshRenderer on \"{}\": unknown shader \"{}\", drawing with \"Standard\"", name(),
                    shaderName_);
    // A null shader makes the Material constructor choose "Standard".
    material = std::make_shared<Material>(shader);
    material->color = color_;
    // Only an opaque material is switched, so a blend mode the constructor picked for the shader
    // is kept.
    if (color_.a < 1 && material->blend == BlendMode::Opaque) material->blend = BlendMode::Alpha;
    if (!texturePath_.empty()) {
        material->mainTexture = Resources::LoadOther<Texture2D>(texturePath_);
        if (!material->mainTexture)
            Log::Errorf("MeshRenderer on \"{}\": texture \"{}\" not found", name(), texturePath_);
    }
    // This material was made for this renderer alone, so GetMaterial can return it without
    // copying.
    ownsMaterial_ = true;
}

void MeshRenderer::OnEnable() { RenderList<MeshRenderer>::Add(this); }
void MeshRenderer::OnDisable() { RenderList<MeshRenderer>::Remove(this); }

Material* MeshRenderer::GetMaterial() {
    if (!ownsMaterial_ || !material) {
        // The copy still shares the shader and texture objects with the original; only the
        // settings become separate.
        material = material ? std::make_shared<Material>(*material) : std::make_shared<Material>();
        ownsMaterial_ = true;
    }
    return material.get();
}

Bounds MeshRenderer::bounds() const {
    auto* filter = GetComponent<MeshFilter>();
    // A mesh may build its vertices late, and its bounds mean nothing until then.
    if (filter && filter->mesh) filter->mesh->Prepare();
    Bounds local = filter && filter->mesh ? filter->mesh->bounds : Bounds{};
    Matrix4x4 m = transform()->localToWorldMatrix();
    Bounds world;
    // Starts the box at a point inside the mesh's box, so growing it takes in no unrelated point.
    world.center = MultiplyPoint3x4(m, local.center);
    // The three bits of i pick the signs: i = 5 gives +x, -y, +z. All eight corners are needed
    // because rotation can make any of them the outermost.
    for (int i = 0; i < 8; ++i) {
        Vector3 corner = local.center + Vector3{(i & 1) ? local.extents.x : -local.extents.x,
                                                (i & 2) ? local.extents.y : -local.extents.y,
                                                (i & 4) ? local.extents.z : -local.extents.z};
        world.Encapsulate(MultiplyPoint3x4(m, corner));
    }
    return world;
}

}  // namespace engine
