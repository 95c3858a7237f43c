#pragma once
// GameObjectEx: cloning, immediate destruction and component lookups on scene objects, and
// material refreshing. The extended value comes first; operations that change it return it.
//
// Every operation accepts null and then does nothing and returns null or an empty list.
// Everything runs on the main thread.

#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class Material;
}

namespace Tavrik::GameObjectEx {

namespace detail {
// The object itself for T = Object, its transform for T = Transform, else its first T.
template <class T>
T* Part(engine::Object* object) {
    if (!object) return nullptr;
    if constexpr (std::is_same_v<T, engine::Object>) {
        return object;
    } else {
        return object->GetComponent<T>();
    }
}
}  // namespace detail

// A copy of self (with its descendants and components) named exactly like it. With
// `copyParent`, when self has a parent, the copy is put under the same parent keeping its local
// values (a copy of a template part stays at the root: a live copy cannot sit under a
// template). With `copyTransform`, the copy then takes self's local values (CopyValuesFrom).
// Null when self is null or the copy was destroyed while it was created.
engine::Object* Clone(const engine::Object* self, bool copyParent = true, bool copyTransform = true);

// As above; returns the copy's T (the copy itself for T = Object).
template <class T>
T* Clone(const engine::Object* self, bool copyParent = true, bool copyTransform = true) {
    return detail::Part<T>(Clone(self, copyParent, copyTransform));
}
// As above for the object of a component.
template <class T>
T* Clone(const engine::Component* self, bool copyParent = true, bool copyTransform = true) {
    return self ? Clone<T>(self->gameObject(), copyParent, copyTransform) : nullptr;
}

// A copy made without copying the parent, `copyTransform` applied as passed, then put under
// `parent` (keeping its local values unless `worldPositionStays`); the copy's T.
engine::Object* Clone(const engine::Object* self, engine::Transform* parent, bool worldPositionStays = false,
                      bool copyTransform = true);
template <class T>
T* Clone(const engine::Object* self, engine::Transform* parent, bool worldPositionStays = false,
         bool copyTransform = true) {
    return detail::Part<T>(Clone(self, parent, worldPositionStays, copyTransform));
}
template <class T>
T* Clone(const engine::Component* self, engine::Transform* parent, bool worldPositionStays = false,
         bool copyTransform = true) {
    return self ? Clone<T>(self->gameObject(), parent, worldPositionStays, copyTransform) : nullptr;
}

// A copy of a material, named exactly like it.
std::shared_ptr<engine::Material> Clone(const engine::Material* self);
std::shared_ptr<engine::Material> Clone(const std::shared_ptr<engine::Material>& self);

// Detaches the object from its parent (so it leaves the parent's child list at once),
// deactivates it and destroys it. An object that is already inactive in the hierarchy is
// deactivated before it is detached, so that leaving an inactive parent never enables it.
void DestroyNow(engine::Object* self);

// The object's UI rectangle, or null when it has a plain transform.
engine::RectTransform* GetRectTransform(const engine::Object* self);

// Self's own T; when there is none and `includeChildren`, the first T among its descendants
// (on inactive objects only with `includeInactive`).
template <class T>
T* GetComponent(const engine::Object* self, bool includeChildren, bool includeInactive) {
    if (!self) return nullptr;
    if (T* own = self->GetComponent<T>()) return own;
    return includeChildren ? self->GetComponentInChildren<T>(includeInactive) : nullptr;
}

// A new list: self's own Ts, then with `includeChildren` every T of self and its descendants
// as the engine lists them (so self's own appear a second time).
template <class T>
std::vector<T*> GetComponents(const engine::Object* self, bool includeChildren, bool includeInactive) {
    std::vector<T*> list;
    if (!self) return list;
    self->GetComponents<T>(list);
    if (includeChildren) {
        auto below = self->GetComponentsInChildren<T>(includeInactive);
        list.insert(list.end(), below.begin(), below.end());
    }
    return list;
}

// RefreshMaterial on every material of every renderer (meshes, lines, particle effects) and
// UI graphic on self and its descendants, inactive ones included. Returns self.
engine::Object* RefreshMaterials(engine::Object* self);
// When the material has a shader and no hide flags, looks the shader up again by its own name
// and, when found, assigns it. Returns the material.
engine::Material* RefreshMaterial(engine::Material* self);

}  // namespace Tavrik::GameObjectEx
