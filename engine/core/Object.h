#pragma once
// Scene objects and components (and, through engine/core/Transform.h included at the end,
// transforms).
//
// Contents: TypeInfo (the registry of component and asset types) · cloning of field values ·
// Component · Object · Instantiate/Destroy · type registration (PEL_REGISTER_TYPE, PEL_METHOD)
// · inline lookups · JSON forms of references.
//
// Lifecycle of a component (all on the main thread):
//   Awake, OnEnable   inside the call that creates or clones the object (before a clone is
//                     attached to its parent), once the object is active in the hierarchy
//   Start             before the component's first FixedUpdate or Update
//   FixedUpdate       every fixed step; Update every frame; LateUpdate after every Update
//   OnDisable         when the component or its object stops being active
//   OnDestroy         when destroyed (after OnDisable)
// Deactivating an object disables its components and stops their routines. A callback that
// throws is logged ("Update of Pel.Rider on \"Player\": ...", engine/core/Guard.h) and the
// frame goes on.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflect.h"
#include "engine/math/Math.h"

namespace engine {

class Object;
class Component;
class Transform;
class Collider;
class CloneContext;
class RoutineState;
class Routine;
class Scene;

// ---------------------------------------------------------------------------------------
// Type registry

enum Callback : uint32_t {
    kCallbackUpdate = 1u << 0,
    kCallbackLateUpdate = 1u << 1,
    kCallbackFixedUpdate = 1u << 2,
    kCallbackTriggerEnter = 1u << 3,
    kCallbackTriggerStay = 1u << 4,
    kCallbackTriggerExit = 1u << 5,
};

// What the engine knows of a component or asset type. Built on first use of TypeOf<T>();
// `PEL_REGISTER_TYPE` gives it the name that templates and assets use.
struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    Tracked* (*create)() = nullptr;
    void (*read)(Tracked&, const Json&, JsonReadContext&) = nullptr;
    void (*write)(const Tracked&, Json&) = nullptr;
    void (*clone)(const Tracked& src, Tracked& dst, CloneContext&) = nullptr;
    uint32_t callbacks = 0;
    bool isComponent = false;
    bool isTransform = false;
    // Operations reachable by name (SendMessage). The argument is the message's value.
    std::unordered_map<std::string, void (*)(Component&, const std::any&)> methods;
};

namespace Types {
void Register(TypeInfo& info, std::string name);
const TypeInfo* Find(std::string_view name);
}  // namespace Types

// ---------------------------------------------------------------------------------------
// Cloning: copies fields; references into the copied tree are remapped onto the copies.

class CloneContext {
public:
    std::unordered_map<const Tracked*, Tracked*> map;
    Tracked* Remap(const Tracked* source) const {
        auto it = map.find(source);
        return it == map.end() ? const_cast<Tracked*>(source) : it->second;
    }
};

template <class T>
void CloneValue(const T& src, T& dst, CloneContext& ctx);

namespace detail {
// Collects the addresses of a source value's fields, in list order, so that the same list
// walked on the destination can copy field by field.
struct FieldAddressCollector {
    std::vector<const void*>* out;
    template <class F>
    void operator()(const char*, F& f) {
        out->push_back(&f);
    }
};
struct FieldCopier {
    const std::vector<const void*>* src;
    size_t index;
    CloneContext* ctx;
    template <class F>
    void operator()(const char*, F& f) {
        CloneValue(*static_cast<const F*>((*src)[index++]), f, *ctx);
    }
};
}  // namespace detail

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

template <class T>
void CloneValue(const T& src, T& dst, CloneContext& ctx) {
    if constexpr (IsRef<T>::value) {
        using Target = std::remove_pointer_t<decltype(src.Get())>;
        dst = Ref<Target>(static_cast<Target*>(ctx.Remap(src.Get())));
    } else if constexpr (IsVector<T>::value) {
        dst.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            CloneValue(src[i], dst[i], ctx);
    } else if constexpr (HasFields<T> && !std::is_copy_assignable_v<T>) {
        std::vector<const void*> addresses;
        detail::FieldAddressCollector c{&addresses};
        const_cast<T&>(src).VisitFields(c);
        detail::FieldCopier copier{&addresses, 0, &ctx};
        dst.VisitFields(copier);
    } else if constexpr (HasFields<T>) {
        dst = src;
        // Records may hold references: walk them to remap.
        std::vector<const void*> addresses;
        detail::FieldAddressCollector c{&addresses};
        const_cast<T&>(src).VisitFields(c);
        detail::FieldCopier copier{&addresses, 0, &ctx};
        dst.VisitFields(copier);
    } else {
        dst = src;
    }
}

// ---------------------------------------------------------------------------------------
// Component

class Component : public Tracked {
public:
    Component() = default;
    ~Component() override;

    Object* gameObject() const { return object_; }
    Transform* transform() const;  // inline below Object
    const std::string& name() const;
    const TypeInfo* Type() const { return type_; }

    // Enabled flag: a disabled component receives no Update/FixedUpdate/LateUpdate.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Lifecycle hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}
    // Trigger events from the physics layer; the argument is the other collider.
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerStay(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    // Trigger callbacks (kCallbackTriggerEnter/Stay/Exit) this component no longer wants,
    // though its type handles them: the physics world then neither delivers them here nor,
    // when no component of the object wants them, gathers them for the object.
    void DeclineTriggerCallbacks(uint32_t callbacks);
    // The callbacks this component takes: its type's, less those it declined.
    uint32_t Callbacks() const;

    // Component lookups on the same object, its children or its parents.
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    bool CompareTag(std::string_view tag) const;

    // Routines (coroutines) run by this component; they stop when its object is destroyed
    // or deactivated. Returns a handle that reads null once the routine ended.
    Ref<RoutineState> StartRoutine(Routine routine);
    void StopRoutine(const Ref<RoutineState>& routine);
    void StopAllRoutines();

    // Message dispatch by operation name (see Object::SendMessage).
    void SendMessage(std::string_view method, const std::any& value = {}) const;
    void BroadcastMessage(std::string_view method, const std::any& value = {}) const;
    void SendMessageUpwards(std::string_view method, const std::any& value = {}) const;

    template <class V>
    void VisitFields(V& v) {
        v("enabled", enabled_);
    }

private:
    friend class Object;
    friend class Scene;
    friend class RoutineState;
    friend class RoutineScheduler;
    friend class Tracked;
    friend void Destroy(Component*);
    friend Object* CloneTree(const Object&, CloneContext&, bool);
    template <class T>
    friend T* CreateComponent();

    // The lifecycle, written once (Object.cpp): every path that starts or stops a component
    // goes through these.
    void Activate();                     // Awake once; when enabled: OnEnable, run lists, Start queued
    void Deactivate(bool stopRoutines);  // when running: off the run lists, OnDisable
    void Retire();                       // OnDestroy once (if it awoke); destroyed from now on

    Object* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    // runtime state
    bool awoken_ = false;
    bool started_ = false;
    bool running_ = false;  // OnEnable ran and OnDisable has not
    bool destroyed_ = false;
    uint32_t declinedTriggers_ = 0;
    int32_t listIndex_[3] = {-1, -1, -1};  // position in the scene's update lists
    std::vector<RoutineState*> routines_;
};

// ---------------------------------------------------------------------------------------
// Object

enum class HideFlags : uint8_t { None = 0, HideInHierarchy = 1, DontSave = 2, HideAndDontSave = 3 };

class Object : public Tracked {
public:
    // Creates an active object at the scene's root (or under `parent`), with a plain Transform
    // or the transform type given (a UI rectangle transform).
    static Object* Create(std::string name = "GameObject", Transform* parent = nullptr,
                          const TypeInfo* transformType = nullptr);
    // A template object: never takes part in the frame (no lifecycle callbacks) until cloned.
    static Object* CreateTemplate(std::string name, const TypeInfo* transformType = nullptr);

    ~Object() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer) {
        if (layer == layer_) return;
        layer_ = layer;
        ++layerChanges_;
    }
    // Counts SetLayer calls that changed some object's layer (the physics world looks at its
    // colliders' layers only after one).
    static uint32_t LayerChanges() { return layerChanges_; }
    // Counts changes of some object's callbackMask() (the physics world keeps which trigger
    // pairs have a side that handles stays until one).
    static uint32_t CallbackChanges() { return callbackChanges_; }
    HideFlags hideFlags() const { return hideFlags_; }
    void SetHideFlags(HideFlags f) { hideFlags_ = f; }
    bool IsTemplate() const { return isTemplate_; }
    bool IsPersistent() const { return persistent_; }  // kept across scene changes
    bool IsDestroyed() const { return destroyed_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform* transform() const { return transform_; }

    template <class T>
    T* AddComponent();
    Component* AddComponent(const TypeInfo& type);
    template <class T>
    T* GetComponent() const;
    template <class T>
    void GetComponents(std::vector<T*>& out) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // The callbacks (kCallback* bits) some component of this object handles; all bits when a
    // component's type is unknown to the registry.
    uint32_t callbackMask() const { return callbackMask_; }

    // Invokes the operation `method` on every component of this object that has it
    // (registered with PEL_METHOD). No receiver is not an error.
    void SendMessage(std::string_view method, const std::any& value = {}) const;
    // ... on this object and all objects below it (depth first, sibling order).
    void BroadcastMessage(std::string_view method, const std::any& value = {}) const;
    // ... on this object and each of its ancestors up to the root.
    void SendMessageUpwards(std::string_view method, const std::any& value = {}) const;

    // The engine's field list of an object (used by templates and dumps).
    template <class V>
    void VisitFields(V& v) {
        v("name", name_);
        v("tag", tag_);
        v("layer", layer_);
        v("active", activeSelf_);
    }

private:
    friend class Component;
    friend class Transform;
    friend class Scene;
    friend Object* Instantiate(const Object*, Transform*, bool);
    friend void Destroy(Object*, float);
    friend void Destroy(Component*);
    friend void DontDestroyOnLoad(Object*);
    friend Object* CloneTree(const Object&, CloneContext&, bool);

    Object() = default;
    void AttachComponent(std::unique_ptr<Component> c);
    void UpdateActiveInHierarchy(bool parentActive, bool runCallbacks);
    void DestroyNow();
    void RecomputeCallbackMask();
    static void FindInChildren(const Object* o, bool includeInactive,
                               const std::function<bool(Component*)>& visit);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    static inline uint32_t layerChanges_ = 0;
    static inline uint32_t callbackChanges_ = 0;
    HideFlags hideFlags_ = HideFlags::None;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;
    bool persistent_ = false;
    bool destroyed_ = false;
    bool inLifecycle_ = false;  // creation callbacks have run (false while a clone is built)
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    uint32_t callbackMask_ = 0;
};

// ---------------------------------------------------------------------------------------
// Creation and destruction

// Copies a template or a live object with all its descendants and components. References
// between objects of the copied tree point at the copies; others stay. The copy keeps the
// original's name; creation and enabling run before it is attached to `parent`.
Object* Instantiate(const Object* original, Transform* parent = nullptr, bool worldPositionStays = false);
Object* Instantiate(const Object* original, Vector3 position, Quaternion rotation,
                    Transform* parent = nullptr);
template <class T>
T* Instantiate(const T* originalComponent, Transform* parent = nullptr) {
    if (!originalComponent) return nullptr;
    Object* copy = Instantiate(originalComponent->gameObject(), parent, false);
    return copy ? copy->template GetComponent<T>() : nullptr;
}

inline Transform* Component::transform() const { return object_ ? object_->transform() : nullptr; }

// Destroys now in effect (callbacks run, references read null); memory is released at the
// end of the frame. With a delay, destruction happens after that many seconds of game time.
void Destroy(Object* object, float delaySeconds = 0);
void Destroy(Component* component);
inline void Destroy(Transform* t);  // its object (Transform.h)
// Marks a root object (and its tree) to survive scene changes.
void DontDestroyOnLoad(Object* object);

// ---------------------------------------------------------------------------------------
// Type registration

template <class T>
TypeInfo& TypeOf();

template <class T>
T* CreateComponent() {
    T* c = new T();
    static_cast<Component*>(c)->type_ = &TypeOf<T>();
    return c;
}

template <class T>
uint32_t CallbackMaskOf() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kCallbackUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kCallbackLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
        m |= kCallbackFixedUpdate;
    using TriggerHandler = void (Component::*)(Collider*);
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), TriggerHandler>) m |= kCallbackTriggerEnter;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerStay), TriggerHandler>) m |= kCallbackTriggerStay;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerExit), TriggerHandler>) m |= kCallbackTriggerExit;
    return m;
}

template <class T>
TypeInfo& TypeOf() {
    static TypeInfo info = [] {
        TypeInfo t;
        t.type = typeid(T);
        t.name = typeid(T).name();
        t.isComponent = std::is_base_of_v<Component, T>;
        t.isTransform = std::is_base_of_v<Transform, T>;
        if constexpr (std::is_base_of_v<Component, T>) {
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
                t.create = []() -> Tracked* { return CreateComponent<T>(); };
            t.callbacks = CallbackMaskOf<T>();
        } else if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            t.create = []() -> Tracked* { return new T(); };
        }
        if constexpr (HasFields<T>) {
            t.read = [](Tracked& o, const Json& j, JsonReadContext& c) {
                JsonReader r{&j, &c};
                static_cast<T&>(o).VisitFields(r);
            };
            t.write = [](const Tracked& o, Json& j) {
                j = Json::object();
                JsonWriter w{&j};
                const_cast<T&>(static_cast<const T&>(o)).VisitFields(w);
            };
            t.clone = [](const Tracked& s, Tracked& d, CloneContext& c) {
                std::vector<const void*> addresses;
                addresses.reserve(32);
                detail::FieldAddressCollector col{&addresses};
                const_cast<T&>(static_cast<const T&>(s)).VisitFields(col);
                detail::FieldCopier copier{&addresses, 0, &c};
                static_cast<T&>(d).VisitFields(copier);
            };
        }
        return t;
    }();
    return info;
}

template <class T>
bool RegisterType(const char* name) {
    Types::Register(TypeOf<T>(), name);
    return true;
}

template <class T, void (T::*Method)(const std::any&)>
bool RegisterMethod(const char* method) {
    TypeOf<T>().methods[method] = [](Component& c, const std::any& a) { (static_cast<T&>(c).*Method)(a); };
    return true;
}

#define PEL_CAT_(a, b) a##b
#define PEL_CAT(a, b) PEL_CAT_(a, b)
// Gives a type the name templates and assets use. At namespace scope in the type's .cpp.
#define PEL_REGISTER_TYPE(T, NAME) \
    [[maybe_unused]] static const bool PEL_CAT(pelRegisteredType_, __LINE__) = ::engine::RegisterType<T>(NAME)
// Makes T's operation `void Method(const std::any&)` reachable by SendMessage("Method").
#define PEL_METHOD(T, Method)                                                    \
    [[maybe_unused]] static const bool PEL_CAT(pelRegisteredMethod_, __LINE__) = \
        ::engine::RegisterMethod<T, &T::Method>(#Method)

// ---------------------------------------------------------------------------------------
// Inline template definitions

template <class T>
T* Object::AddComponent() {
    T* c = CreateComponent<T>();
    AttachComponent(std::unique_ptr<Component>(c));
    return c;
}

template <class T>
T* Object::GetComponent() const {
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
void Object::GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
}

template <class T>
T* Object::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    FindInChildren(this, includeInactive, [&](Component* c) {
        if (auto* t = dynamic_cast<T*>(c)) {
            found = t;
            return true;
        }
        return false;
    });
    return found;
}

template <class T>
std::vector<T*> Object::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> all;
    FindInChildren(this, includeInactive, [&](Component* c) {
        if (auto* t = dynamic_cast<T*>(c)) all.push_back(t);
        return false;
    });
    return all;
}

template <class T>
T* Component::GetComponent() const {
    return object_ ? object_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_ ? object_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return object_ ? object_->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}

// JSON forms of references inside templates.
template <class T>
struct JsonCodec<Ref<T>> {
    static void Write(Json& j, const Ref<T>& r) {
        if (!r) j = nullptr;
        else if constexpr (std::is_same_v<T, Object>) j = r->name();
        else j = r->name();
    }
    static void Read(const Json& j, Ref<T>& r, JsonReadContext& c) {
        if (j.is_null()) {
            r.Clear();
            return;
        }
        if (!j.is_string()) return c.Fail("expected a path of object names (a reference) or null");
        if (!c.onReference) return c.Fail("references can only be read inside a template");
        c.onReference(j, &r, typeid(T), [](void* field, void* target) {
            auto* o = static_cast<Object*>(target);
            T* value = nullptr;
            if constexpr (std::is_same_v<T, Object>) value = o;
            else if constexpr (std::is_same_v<T, Transform>) value = o->transform();
            else value = o->GetComponent<T>();
            *static_cast<Ref<T>*>(field) = Ref<T>(value);
            return value != nullptr;
        });
    }
};

}  // namespace engine

// The transform, and the definitions above that need it whole.
#include "engine/core/Transform.h"  // IWYU pragma: export
