#pragma once
// The engine components the gameplay drives (particle effects, the animator, physics bodies
// and colliders), and two field types for references set on templates:
//
//   ComponentLink<T>  the T on an object, held through a reference to the object (a particle
//                     effect, whose own IsAlive(bool) hides the liveness test plain references
//                     rely on);
//   ObjectRefs        a list of object references read in place, so that every entry of a
//                     template's list resolves.
// Both read and write as plain object paths in templates and are remapped when cloned.

#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Animator.h"
#include "engine/render/ParticleSystem.h"

namespace Pel {

template <class T>
class ComponentLink {
public:
    ComponentLink() = default;
    ComponentLink(T* component) : object(component ? component->gameObject() : nullptr) {}
    T* Get() const {
        engine::Object* o = object.Get();
        return o ? o->GetComponent<T>() : nullptr;
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    engine::Ref<engine::Object> object;
    PEL_FIELDS(object)
};

class ObjectRefs {
public:
    ObjectRefs() = default;
    ObjectRefs(std::vector<engine::Ref<engine::Object>> list) : items(std::move(list)) {}
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const engine::Ref<engine::Object>& operator[](size_t i) const { return items[i]; }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    void push_back(engine::Object* o) { items.emplace_back(o); }
    template <class... A>
    void emplace_back(A&&... a) {
        items.emplace_back(std::forward<A>(a)...);
    }

    std::vector<engine::Ref<engine::Object>> items;
    PEL_FIELDS(items)
};

}  // namespace Pel

namespace engine {

template <class T>
struct JsonCodec<Pel::ComponentLink<T>> {
    static void Write(Json& j, const Pel::ComponentLink<T>& l) { WriteJson(j, l.object); }
    static void Read(const Json& j, Pel::ComponentLink<T>& l, JsonReadContext& c) {
        ReadJson(j, l.object, c);
    }
};

template <>
struct JsonCodec<Pel::ObjectRefs> {
    static void Write(Json& j, const Pel::ObjectRefs& l) { WriteJson(j, l.items); }
    static void Read(const Json& j, Pel::ObjectRefs& l, JsonReadContext& c) {
        if (!j.is_array()) return c.Fail("expected an array of object paths");
        l.items.clear();
        l.items.resize(j.size());  // entries stay in place while their references resolve
        for (size_t i = 0; i < j.size(); ++i) {
            c.path.push_back(fmt::format("[{}]", i));
            ReadJson(j[i], l.items[i], c);
            c.path.pop_back();
        }
    }
};

}  // namespace engine
