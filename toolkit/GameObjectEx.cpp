#include "toolkit/GameObjectEx.h"

#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Graphic.h"
#include "toolkit/TransformEx.h"

namespace Tavrik::GameObjectEx {

using engine::Object;
using engine::Transform;

Object* Clone(const Object* self, bool copyParent, bool copyTransform) {
    if (!self) return nullptr;
    Object* copy = engine::Instantiate(self);
    if (!copy) return nullptr;
    copy->SetName(self->name());
    Transform* parent = self->transform()->parent();
    // Reparents only when the parent and the copy are both templates or both live.
    if (copyParent && parent && parent->gameObject()->IsTemplate() == copy->IsTemplate())
        copy->transform()->SetParent(parent, false);
    // Runs after the reparenting, so the copied local values are relative to the final parent.
    if (copyTransform && !copy->IsDestroyed())
        TransformEx::CopyValuesFrom(copy->transform(), self->transform());
    return copy->IsDestroyed() ? nullptr : copy;
}

// The source's local values are applied while the copy has no parent. A source at local (1, 2, 3)
// under a parent at (10, 0, 0) thus gives a copy at world (1, 2, 3), and worldPositionStays keeps
// that place, not the source's (11, 2, 3). The template comparison of the other overload is not
// made here.
Object* Clone(const Object* self, Transform* parent, bool worldPositionStays, bool copyTransform) {
    Object* copy = Clone(self, false, copyTransform);
    if (!copy) return nullptr;
    copy->transform()->SetParent(parent, worldPositionStays);
    return copy->IsDestroyed() ? nullptr : copy;
}

std::shared_ptr<engine::Material> Clone(const engine::Material* self) {
    if (!self) return nullptr;
    auto copy = std::make_shared<engine::Material>(*self);
    copy->name = self->name;
    return copy;
}

std::shared_ptr<engine::Material> Clone(const std::shared_ptr<engine::Material>& self) {
    return Clone(self.get());
}

void DestroyNow(Object* self) {
    // A repeated call on an object already marked destroyed does nothing.
    if (!self || self->IsDestroyed()) return;
    if (!self->activeInHierarchy()) self->SetActive(false);
    self->transform()->SetParent(nullptr, true);
    self->SetActive(false);
    engine::Destroy(self);
}

engine::RectTransform* GetRectTransform(const Object* self) { return engine::GetRectTransform(self); }

// Materials are changed in place, so anything else that shares one sees the new shader too, and
// one used by several components is looked up once for each use.
Object* RefreshMaterials(Object* self) {
    if (!self) return self;
    for (auto* renderer : self->GetComponentsInChildren<engine::MeshRenderer>(true))
        RefreshMaterial(renderer->material.get());
    for (auto* renderer : self->GetComponentsInChildren<engine::LineRenderer>(true))
        RefreshMaterial(renderer->material.get());
    for (auto* renderer : self->GetComponentsInChildren<engine::ParticleSystemRenderer>(true))
        RefreshMaterial(renderer->material.get());
    for (auto* graphic : self->GetComponentsInChildren<engine::Graphic>(true))
        RefreshMaterial(graphic->material.get());
    return self;
}

engine::Material* RefreshMaterial(engine::Material* self) {
    if (!self || !self->shader || self->hideFlags != engine::HideFlags::None) return self;
    // A failed lookup leaves the current shader assigned.
    if (auto found = engine::Shader::Find(self->shader->name())) self->shader = std::move(found);
    return self;
}

}  // namespace Tavrik::GameObjectEx
