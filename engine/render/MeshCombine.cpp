/*
 * Merges the plain opaque meshes under a root into one mesh drawn by a single renderer. Collect
 * picks the renderers, CombineMeshes records their meshes, places and colours and disables them,
 * and Bake later writes the vertices when the new mesh is built. Places are recorded relative to
 * the root, so the result follows the root, but not later movement of a single part.
 */
#include "engine/render/MeshCombine.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

namespace {

// An inactive object ends the walk for its whole subtree, and so does a child listed in keep. A
// renderer that is merely disabled is passed over while its children are still visited.
void Collect(Transform* t, const std::vector<Transform*>& keep, std::vector<MeshRenderer*>& out) {
    if (!t->gameObject()->activeSelf()) return;
    if (auto* r = t->gameObject()->GetComponent<MeshRenderer>(); r && r->enabled()) {
        auto* f = r->GetComponent<MeshFilter>();
        const Material* m = r->sharedMaterial().get();
        // The merged mesh has one opaque, untextured material, so blended or textured parts must
        // go on drawing themselves. A missing material counts as plain.
        bool opaque = !m || m->blend == BlendMode::Opaque;
        bool plain = !m || !m->mainTexture;
        if (f && f->mesh && opaque && plain) out.push_back(r);
    }
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* c = t->GetChild(i);
        if (std::find(keep.begin(), keep.end(), c) != keep.end()) continue;
        Collect(c, keep, out);
    }
}

// One part as it stood when combined: its mesh, its place in the root's space and its colour.
struct Part {
    // Shared ownership keeps the source mesh alive until the delayed bake, even if its object is
    // gone by then.
    std::shared_ptr<Mesh> mesh;
    Matrix4x4 toLocal;
    Color color;
};

void Bake(Mesh& mesh, const std::vector<Part>& parts) {
    for (const Part& p : parts) {
        Mesh& m = *p.mesh;
        m.Prepare();
        const Matrix4x4& toLocal = p.toLocal;
        // The inverse transpose keeps normals perpendicular to their surface under uneven scale,
        // where the plain matrix would tilt them.
        const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(toLocal)));
        const Color c = p.color;
        // Indices of a part count from its own first vertex: if 24 vertices are already present,
        // its index 0 becomes 24.
        const int base = mesh.vertexCount();
        // A negative determinant means the transform mirrors the part, which reverses its winding;
        // swapping two indices below turns the front sides outward again.
        const bool mirrored = glm::determinant(glm::mat3(toLocal)) < 0;
        for (size_t i = 0; i < m.vertices.size(); ++i) {
            mesh.vertices.push_back(MultiplyPoint3x4(toLocal, m.vertices[i]));
            // Missing normals, uv and colours get defaults, so the arrays stay equally long across
            // parts.
            Vector3 n = i < m.normals.size() ? m.normals[i] : Vector3{0, 1, 0};
            mesh.normals.push_back(Normalized(normalMat * n));
            mesh.uv.push_back(i < m.uv.size() ? m.uv[i] : Vector2{0, 0});
            // The part's material colour goes into the vertices, since the shared material is
            // white and cannot tell parts apart.
            Color vc = i < m.colors.size() ? m.colors[i] * c : c;
            mesh.colors.push_back(vc);
        }
        for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
            int a = m.triangles[i], b = m.triangles[i + 1], cc = m.triangles[i + 2];
            if (mirrored) std::swap(b, cc);
            mesh.triangles.insert(mesh.triangles.end(), {base + a, base + b, base + cc});
        }
    }
    mesh.RecalculateBounds();
}

}  // namespace

MeshRenderer* CombineMeshes(Transform* root, const std::vector<Transform*>& keep) {
    if (!root) return nullptr;
    std::vector<MeshRenderer*> renderers;
    Collect(root, keep, renderers);
    // Leaves before anything is disabled, so on a null result the scene is unchanged.
    if (renderers.size() < 2) return nullptr;
    std::vector<Part> parts;
    parts.reserve(renderers.size());
    const Matrix4x4 toRoot = root->worldToLocalMatrix();
    for (MeshRenderer* r : renderers) {
        // Read right to left: from the part's space to world space, then into the root's.
        parts.push_back({r->GetComponent<MeshFilter>()->mesh, toRoot * r->transform()->localToWorldMatrix(),
                         r->sharedMaterial() ? r->sharedMaterial()->color : Color::White()});
        r->SetEnabled(false);
    }
    // The vertices are baked when the mesh is first drawn, from the parts as they are now.
    auto mesh = std::make_shared<Mesh>("Combined");
    mesh->SetBuild([parts = std::move(parts)](Mesh& m) { Bake(m, parts); });
    Object* o = Object::Create("Combined", root);
    o->SetLayer(root->gameObject()->layer());
    o->AddComponent<MeshFilter>()->mesh = mesh;
    auto* renderer = o->AddComponent<MeshRenderer>();
    // A new material rather than the shared default, so changing the combined mesh's colour does
    // not touch other objects.
    renderer->SetSharedMaterial(std::make_shared<Material>());
    return renderer;
}

}  // namespace engine
