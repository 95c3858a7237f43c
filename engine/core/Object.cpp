#include "engine/core/Object.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

// ---------------------------------------------------------------------------------------
// Type registry

namespace {
std::unordered_map<std::string, TypeInfo*>& TypeNames() {
    static auto* names = new std::unordered_map<std::string, TypeInfo*>();
    return *names;
}

// Runs a lifecycle callback; an exception is logged and the frame goes on.
template <class F>
void Guard(Component* c, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Exception(e, fmt::format("{} of {} on \"{}\"", what, c->Type() ? c->Type()->name : "?",
                                      c->gameObject() ? c->gameObject()->name() : "?"));
    }
}
}  // namespace

namespace Types {
void Register(TypeInfo& info, std::string name) {
    auto& names = TypeNames();
    if (auto it = names.find(info.name); it != names.end() && it->second == &info) names.erase(it);
    info.name = std::move(name);
    names[info.name] = &info;
}
const TypeInfo* Find(std::string_view name) {
    auto& names = TypeNames();
    auto it = names.find(std::string(name));
    return it == names.end() ? nullptr : it->second;
}
}  // namespace Types

// ---------------------------------------------------------------------------------------
// Component

Component::~Component() = default;

Transform* Component::transform() const { return object_ ? object_->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string none;
    return object_ ? object_->name() : none;
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy() && !object_->IsTemplate();
}

uint32_t Component::Callbacks() const { return (type_ ? type_->callbacks : ~0u) & ~declinedTriggers_; }

void Component::DeclineTriggerCallbacks(uint32_t callbacks) {
    callbacks &= kCallbackTriggerEnter | kCallbackTriggerStay | kCallbackTriggerExit;
    if ((declinedTriggers_ & callbacks) == callbacks) return;
    declinedTriggers_ |= callbacks;
    if (object_) object_->RecomputeCallbackMask();
}

bool Component::CompareTag(std::string_view tag) const { return object_ && object_->CompareTag(tag); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled || destroyed_) return;
    enabled_ = enabled;
    if (!object_ || object_->isTemplate_ || !object_->inLifecycle_ || !object_->activeInHierarchy_) return;
    Scene& scene = Scene::Current();
    if (enabled) {
        if (!awoken_) {
            awoken_ = true;
            Guard(this, "Awake", [&] { Awake(); });
        }
        if (destroyed_ || !enabled_) return;
        running_ = true;
        Guard(this, "OnEnable", [&] { OnEnable(); });
        if (!running_) return;
        scene.Enlist(this);
        if (!started_) scene.QueueStart(this);
    } else if (running_) {
        running_ = false;
        scene.Delist(this);
        Guard(this, "OnDisable", [&] { OnDisable(); });
    }
}

Ref<RoutineState> Component::StartRoutine(Routine routine) {
    if (!object_ || destroyed_ || !object_->activeInHierarchy_ || object_->isTemplate_) {
        Log::Warningf("Routine not started: \"{}\" is inactive or destroyed. Activate the object first.",
                      object_ ? object_->name() : "?");
        return {};
    }
    RoutineState* s = Scene::Current().routines().Start(this, std::move(routine));
    if (s) routines_.push_back(s);
    return Ref<RoutineState>(s);
}

void Component::StopRoutine(const Ref<RoutineState>& routine) {
    if (RoutineState* s = routine.Get()) Scene::Current().routines().Stop(s);
}

void Component::StopAllRoutines() {
    auto copy = routines_;
    for (RoutineState* s : copy)
        Scene::Current().routines().Stop(s);
}

void Component::SendMessage(std::string_view method, const std::any& value) const {
    if (object_) object_->SendMessage(method, value);
}
void Component::BroadcastMessage(std::string_view method, const std::any& value) const {
    if (object_) object_->BroadcastMessage(method, value);
}
void Component::SendMessageUpwards(std::string_view method, const std::any& value) const {
    if (object_) object_->SendMessageUpwards(method, value);
}

// ---------------------------------------------------------------------------------------
// Object

Object* Object::Create(std::string name, Transform* parent, const TypeInfo* transformType) {
    auto owned = std::unique_ptr<Object>(new Object());
    Object* o = owned.get();
    o->name_ = std::move(name);
    const TypeInfo& tt = transformType && transformType->isTransform ? *transformType : TypeOf<Transform>();
    auto* t = static_cast<Transform*>(tt.create());
    o->AttachComponent(std::unique_ptr<Component>(t));
    Scene::Current().Adopt(std::move(owned));
    o->inLifecycle_ = true;
    if (parent) {
        t->SetParent(parent, false);
    } else {
        Scene::Current().AddRoot(t);
        o->UpdateActiveInHierarchy(true, true);
    }
    return o;
}

Object* Object::CreateTemplate(std::string name, const TypeInfo* transformType) {
    auto owned = std::unique_ptr<Object>(new Object());
    Object* o = owned.get();
    o->name_ = std::move(name);
    o->isTemplate_ = true;
    const TypeInfo& tt = transformType && transformType->isTransform ? *transformType : TypeOf<Transform>();
    o->AttachComponent(std::unique_ptr<Component>(static_cast<Transform*>(tt.create())));
    Scene::Current().Adopt(std::move(owned));
    return o;
}

Object::~Object() = default;

void Object::RecomputeCallbackMask() {
    callbackMask_ = 0;
    for (const auto& c : components_)
        callbackMask_ |= c->Callbacks();
}

void Object::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    if (auto* t = dynamic_cast<Transform*>(raw); t && !transform_) transform_ = t;
    components_.push_back(std::move(c));
    callbackMask_ |= raw->Callbacks();
    if (isTemplate_ || !inLifecycle_ || !activeInHierarchy_) return;
    raw->awoken_ = true;
    Guard(raw, "Awake", [&] { raw->Awake(); });
    if (raw->destroyed_ || !raw->enabled_ || !activeInHierarchy_) return;
    raw->running_ = true;
    Guard(raw, "OnEnable", [&] { raw->OnEnable(); });
    if (!raw->running_) return;
    Scene::Current().Enlist(raw);
    Scene::Current().QueueStart(raw);
}

Component* Object::AddComponent(const TypeInfo& type) {
    if (!type.isComponent || !type.create) {
        Log::Errorf("AddComponent: \"{}\" is not a component type that can be created", type.name);
        return nullptr;
    }
    if (type.isTransform) {
        Log::Errorf("AddComponent: \"{}\" already has a transform", name_);
        return transform_;
    }
    auto* c = static_cast<Component*>(type.create());
    AttachComponent(std::unique_ptr<Component>(c));
    return c;
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active || destroyed_) return;
    activeSelf_ = active;
    if (isTemplate_ || !inLifecycle_) return;
    Transform* p = transform_->parent();
    bool parentActive = p ? p->gameObject()->activeInHierarchy_ : true;
    UpdateActiveInHierarchy(parentActive, true);
}

// Recomputes activeInHierarchy below this object, then runs the enable/disable callbacks,
// parents before children, once every flag of the subtree is right (so OnEnable sees its
// children active).
void Object::UpdateActiveInHierarchy(bool parentActive, bool runCallbacks) {
    std::vector<Ref<Object>> changed;
    std::vector<std::pair<Object*, bool>> stack{{this, parentActive}};
    while (!stack.empty()) {
        auto [o, parentOn] = stack.back();
        stack.pop_back();
        bool now = parentOn && o->activeSelf_;
        if (now != o->activeInHierarchy_ && !o->isTemplate_ && o->inLifecycle_) changed.emplace_back(o);
        o->activeInHierarchy_ = now;
        if (!o->transform_) continue;
        auto& kids = o->transform_->children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back({(*it)->gameObject(), now});
    }
    if (!runCallbacks) return;
    Scene& scene = Scene::Current();
    for (auto& ref : changed) {
        Object* o = ref.Get();
        if (!o) continue;
        auto& comps = o->components_;
        if (o->activeInHierarchy_) {
            // Index loop: callbacks may add components.
            for (size_t i = 0; i < comps.size() && o->activeInHierarchy_; ++i) {
                Component* c = comps[i].get();
                if (c->destroyed_) continue;
                if (!c->awoken_) {
                    c->awoken_ = true;
                    Guard(c, "Awake", [&] { c->Awake(); });
                }
                if (c->destroyed_ || !c->enabled_ || c->running_ || !o->activeInHierarchy_) continue;
                c->running_ = true;
                Guard(c, "OnEnable", [&] { c->OnEnable(); });
                if (!c->running_) continue;
                scene.Enlist(c);
                if (!c->started_) scene.QueueStart(c);
            }
        } else {
            for (size_t i = 0; i < comps.size(); ++i) {
                Component* c = comps[i].get();
                c->StopAllRoutines();
                if (!c->running_) continue;
                c->running_ = false;
                scene.Delist(c);
                Guard(c, "OnDisable", [&] { c->OnDisable(); });
            }
        }
    }
}

void Object::FindInChildren(const Object* o, bool includeInactive,
                            const std::function<bool(Component*)>& visit) {
    if (!includeInactive && !o->activeInHierarchy_ && !o->isTemplate_) return;
    for (auto& c : o->components_)
        if (!c->destroyed_ && visit(c.get())) return;
    for (Transform* child : o->transform_->children_) {
        bool stop = false;
        FindInChildren(child->gameObject(), includeInactive, [&](Component* c) {
            if (visit(c)) stop = true;
            return stop;
        });
        if (stop) return;
    }
}

namespace {
void Dispatch(const Object* o, std::string_view method, const std::any& value) {
    std::string key(method);
    // Iterate a copy: a receiver may add or destroy components.
    std::vector<Ref<Component>> receivers;
    for (auto& c : o->components()) {
        const TypeInfo* t = c->Type();
        if (t && !c->IsAlive()) continue;
        if (t && t->methods.count(key)) receivers.emplace_back(c.get());
    }
    for (auto& r : receivers) {
        Component* c = r.Get();
        if (!c) continue;
        auto fn = c->Type()->methods.at(key);
        Guard(c, key.c_str(), [&] { fn(*c, value); });
    }
}
void DispatchDown(const Object* o, std::string_view method, const std::any& value) {
    Ref<Object> self(const_cast<Object*>(o));
    Dispatch(o, method, value);
    if (!self) return;
    std::vector<Ref<Object>> children;
    for (Transform* t : o->transform()->children())
        children.emplace_back(t->gameObject());
    for (auto& c : children)
        if (c) DispatchDown(c.Get(), method, value);
}
}  // namespace

void Object::SendMessage(std::string_view method, const std::any& value) const {
    Dispatch(this, method, value);
}
void Object::BroadcastMessage(std::string_view method, const std::any& value) const {
    DispatchDown(this, method, value);
}
void Object::SendMessageUpwards(std::string_view method, const std::any& value) const {
    std::vector<Ref<Object>> chain;
    for (Transform* t = transform_; t; t = t->parent())
        chain.emplace_back(t->gameObject());
    for (auto& o : chain)
        if (o) Dispatch(o.Get(), method, value);
}

// Destruction in effect: callbacks, detaching, references read null. Children first.
void Object::DestroyNow() {
    if (destroyed_) return;
    Scene& scene = Scene::Current();
    if (activeInHierarchy_ && inLifecycle_ && !isTemplate_) {
        for (auto& c : components_) {
            c->StopAllRoutines();
            if (!c->running_) continue;
            c->running_ = false;
            scene.Delist(c.get());
            Guard(c.get(), "OnDisable", [&] { c->OnDisable(); });
        }
    }
    destroyed_ = true;
    auto children = transform_->children_;
    for (Transform* child : children)
        child->gameObject()->DestroyNow();
    for (auto& c : components_) {
        c->StopAllRoutines();
        if (c->awoken_ && !c->destroyed_) {
            c->destroyed_ = true;
            Guard(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
        }
        c->destroyed_ = true;
    }
    if (Transform* p = transform_->parent_) {
        std::erase(p->children_, transform_);
        transform_->parent_ = nullptr;
    } else if (!isTemplate_) {
        scene.RemoveRoot(transform_);
    }
    for (auto& c : components_)
        c->Invalidate();
    Invalidate();
    scene.QueueRelease(this);
}

void Destroy(Object* object, float delaySeconds) {
    if (!object || object->destroyed_) return;
    if (delaySeconds > 0) {
        Scene::Current().delayed_.push_back({Time::time() + delaySeconds, Ref<Object>(object)});
        return;
    }
    object->DestroyNow();
}

void Destroy(Component* c) {
    if (!c || c->destroyed_) return;
    Object* o = c->gameObject();
    if (o && c == o->transform()) {
        Log::Error("Destroy: a transform cannot be destroyed on its own; destroy its object instead.");
        return;
    }
    c->StopAllRoutines();
    if (c->running_) {
        c->running_ = false;
        Scene::Current().Delist(c);
        Guard(c, "OnDisable", [&] { c->OnDisable(); });
    }
    if (c->awoken_ && !c->destroyed_) {
        c->destroyed_ = true;
        Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
    }
    c->destroyed_ = true;
    c->Invalidate();
    if (!o) return;
    auto& list = o->components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == c) {
            Scene::Current().QueueRelease(std::move(*it));
            list.erase(it);
            o->RecomputeCallbackMask();
            break;
        }
    }
}

void DontDestroyOnLoad(Object* object) {
    if (!object) return;
    Transform* root = object->transform()->root();
    std::vector<Transform*> stack{root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject()->persistent_ = true;
        for (Transform* c : t->children())
            stack.push_back(c);
    }
}

// ---------------------------------------------------------------------------------------
// Cloning

// Builds the copy's objects and components (without lifecycle) and records the mapping.
Object* CloneTree(const Object& src, CloneContext& ctx, bool asTemplate) {
    auto owned = std::unique_ptr<Object>(new Object());
    Object* o = owned.get();
    o->name_ = src.name_;
    o->tag_ = src.tag_;
    o->layer_ = src.layer_;
    o->hideFlags_ = src.hideFlags_;
    o->activeSelf_ = src.activeSelf_;
    o->isTemplate_ = asTemplate;
    Scene::Current().Adopt(std::move(owned));
    ctx.map[&src] = o;
    for (auto& c : src.components_) {
        if (c->destroyed_) continue;
        const TypeInfo* t = c->Type();
        if (!t || !t->create) {
            Log::Errorf("Instantiate: component of type \"{}\" on \"{}\" cannot be copied", t ? t->name : "?",
                        src.name_);
            continue;
        }
        auto* copy = static_cast<Component*>(t->create());
        copy->object_ = o;
        copy->enabled_ = c->enabled_;
        copy->declinedTriggers_ = c->declinedTriggers_;
        if (auto* tr = dynamic_cast<Transform*>(copy); tr && !o->transform_) o->transform_ = tr;
        o->components_.emplace_back(copy);
        o->callbackMask_ |= copy->Callbacks();
        ctx.map[c.get()] = copy;
    }
    for (Transform* child : src.transform_->children_) {
        Object* cc = CloneTree(*child->gameObject(), ctx, asTemplate);
        cc->transform_->parent_ = o->transform_;
        o->transform_->children_.push_back(cc->transform_);
    }
    return o;
}

namespace {
void CopyFields(const Object& src, CloneContext& ctx) {
    for (auto& c : src.components()) {
        if (!c->IsAlive() && !src.IsTemplate()) continue;
        auto it = ctx.map.find(c.get());
        if (it == ctx.map.end()) continue;
        const TypeInfo* t = c->Type();
        if (t && t->clone) t->clone(*c, *it->second, ctx);
    }
    for (Transform* child : src.transform()->children())
        CopyFields(*child->gameObject(), ctx);
}

}  // namespace

Object* Instantiate(const Object* original, Transform* parent, bool worldPositionStays) {
    if (!original) {
        Log::Error("Instantiate: the object to copy is null (a missing template?)");
        return nullptr;
    }
    CloneContext ctx;
    Object* copy = CloneTree(*original, ctx, false);
    CopyFields(*original, ctx);
    // Creation and enabling run on the unattached copy, then it is attached.
    Scene& scene = Scene::Current();
    std::vector<Transform*> stack{copy->transform_};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject()->inLifecycle_ = true;
        for (Transform* c : t->children_)
            stack.push_back(c);
    }
    scene.AddRoot(copy->transform_);
    copy->UpdateActiveInHierarchy(true, true);
    if (parent && !copy->destroyed_) copy->transform_->SetParent(parent, worldPositionStays);
    return copy->destroyed_ ? nullptr : copy;
}

Object* Instantiate(const Object* original, Vector3 position, Quaternion rotation, Transform* parent) {
    if (!original) return Instantiate(original, parent, false);
    Object* copy = Instantiate(original, nullptr, false);
    if (!copy) return nullptr;
    copy->transform()->SetPositionAndRotation(position, rotation);
    if (parent) copy->transform()->SetParent(parent, true);
    return copy;
}

// ---------------------------------------------------------------------------------------
// Transform

// A change walks down only as far as someone has looked: a transform still `unread_` since
// its last change has nothing cached and a version nobody holds, and so do all its
// descendants (reading one clears the mark on it and its ancestors). Many writes between two
// reads (a rider moved, turned and tilted in one step) then cost one walk, not one each.
void Transform::MarkChanged() {
    OnTransformChanged();
    if (unread_) return;
    MarkTreeChanged();
}

void Transform::MarkTreeChanged() {
    ++version_;
    worldValid_ = inverseValid_ = false;
    unread_ = true;
    for (Transform* c : children_)
        if (!c->unread_) c->MarkTreeChanged();
}

void Transform::MarkRead() const {
    for (const Transform* t = this; t && t->unread_; t = t->parent_)
        t->unread_ = false;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        Log::Errorf("Transform.GetChild: index {} out of range (\"{}\" has {} children)", index, name(),
                    childCount());
        return nullptr;
    }
    return children_[index];
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    auto& roots = Scene::Current().roots_;
    auto it = std::find(roots.begin(), roots.end(), this);
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
    std::vector<Transform*>& list = parent_ ? parent_->children_ : Scene::Current().roots_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    std::vector<Transform*>& list = parent_ ? parent_->children_ : Scene::Current().roots_;
    SetSiblingIndex(static_cast<int>(list.size()));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            cur = cur->parent_;
            if (!cur) return nullptr;
            continue;
        }
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

void Transform::DetachChildren() {
    auto copy = children_;
    for (Transform* c : copy)
        c->SetParent(nullptr, true);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) {
        Log::Errorf("SetParent: \"{}\" cannot become a child of its own descendant \"{}\"", name(),
                    parent->name());
        return;
    }
    Object* o = gameObject();
    if (parent && parent->gameObject()->IsTemplate() != o->IsTemplate()) {
        Log::Error("SetParent: a template and a live object cannot be parent and child");
        return;
    }
    Vector3 wp{};
    Quaternion wr{};
    Vector3 ws{};
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    Scene& scene = Scene::Current();
    if (parent_) std::erase(parent_->children_, this);
    else if (!o->IsTemplate()) scene.RemoveRoot(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    else if (!o->IsTemplate()) scene.AddRoot(this);
    if (worldPositionStays) {
        Vector3 ps = parent_ ? parent_->lossyScale() : Vec3::one;
        Quaternion pr = parent_ ? parent_->rotation() : Quat::identity;
        localRotation_ = glm::normalize(glm::inverse(pr) * wr);
        localScale_ = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0};
        localPosition_ = parent_ ? parent_->InverseTransformPoint(wp) : wp;
    }
    MarkChanged();
    OnParentChanged();
    if (o->inLifecycle_ && !o->IsTemplate())
        o->UpdateActiveInHierarchy(parent_ ? parent_->gameObject()->activeInHierarchy() : true, true);
}

// Setting the value a transform already has changes nothing, not even its version: animators
// pose their bones every frame, mostly to the pose they already have.
void Transform::SetLocalPosition(Vector3 p) {
    if (p == localPosition_) return;
    localPosition_ = p;
    MarkChanged();
}
void Transform::SetLocalRotation(Quaternion q) {
    q = glm::normalize(q);
    if (q == localRotation_) return;
    localRotation_ = q;
    MarkChanged();
}
void Transform::SetLocalScale(Vector3 s) {
    if (s == localScale_) return;
    localScale_ = s;
    MarkChanged();
}

const Matrix4x4& Transform::World() const {
    MarkRead();
    if (!worldValid_) {
        Matrix4x4 local = TRS(localPosition_, localRotation_, localScale_);
        bool zero = localScale_.x == 0 || localScale_.y == 0 || localScale_.z == 0;
        if (parent_) {
            world_ = parent_->World() * local;
            singular_ = zero || parent_->singular_;
        } else {
            world_ = local;
            singular_ = zero;
        }
        worldValid_ = true;
    }
    return world_;
}

const Matrix4x4& Transform::WorldInverse() const {
    if (!inverseValid_) {
        worldInverse_ = glm::inverse(World());
        inverseValid_ = true;
    }
    return worldInverse_;
}

Vector3 Transform::position() const { return parent_ ? Vector3(World()[3]) : localPosition_; }
void Transform::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }
Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}
void Transform::SetRotation(Quaternion q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}
void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    MarkChanged();
}
Vector3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

Matrix4x4 Transform::localToWorldMatrix() const { return World(); }
Matrix4x4 Transform::worldToLocalMatrix() const { return WorldInverse(); }

Vector3 Transform::TransformPoint(Vector3 p) const { return Vector3(World() * Vector4(p, 1.0f)); }
Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    World();
    if (!singular_) return Vector3(WorldInverse() * Vector4(p, 1.0f));
    // A zero scale on the way: undo each level, reading 0 along a flattened axis.
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    Vector3 v = glm::inverse(localRotation_) * (inParent - localPosition_);
    return {localScale_.x != 0 ? v.x / localScale_.x : 0, localScale_.y != 0 ? v.y / localScale_.y : 0,
            localScale_.z != 0 ? v.z / localScale_.z : 0};
}
Vector3 Transform::TransformDirection(Vector3 d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(Vector3 d) const { return glm::inverse(rotation()) * d; }
Vector3 Transform::TransformVector(Vector3 v) const {
    Vector3 local = localRotation_ * (localScale_ * v);
    return parent_ ? parent_->TransformVector(local) : local;
}
Vector3 Transform::InverseTransformVector(Vector3 v) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformVector(v) : v;
    Vector3 r = glm::inverse(localRotation_) * inParent;
    return {localScale_.x != 0 ? r.x / localScale_.x : 0, localScale_.y != 0 ? r.y / localScale_.y : 0,
            localScale_.z != 0 ? r.z / localScale_.z : 0};
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
    Vector3 d = worldPosition - position();
    if (SqrMagnitude(d) < 1e-12f) return;
    SetRotation(Quat::LookRotation(d, worldUp));
}

void Transform::Translate(Vector3 delta, bool relativeToSelf) {
    SetPosition(position() + (relativeToSelf ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 eulerDegrees, bool relativeToSelf) {
    // Spinning objects mostly turn by the same angles each frame (one speed, one frame time):
    // the last rotation made is kept for the next call.
    // (Compared bit for bit: -0 and 0 make rotations that differ in the sign of a zero.)
    thread_local Vector3 lastEuler{0, 0, 0};
    thread_local Quaternion lastRotation = Quat::Euler(lastEuler);
    if (!Vec3::SameBits(eulerDegrees, lastEuler)) {
        lastEuler = eulerDegrees;
        lastRotation = Quat::Euler(eulerDegrees);
    }
    const Quaternion q = lastRotation;
    if (relativeToSelf) SetLocalRotation(localRotation_ * q);
    else SetRotation(q * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion q = Quat::AngleAxis(degrees, axis);
    Vector3 p = position();
    SetPositionAndRotation(point + q * (p - point), q * rotation());
}

PEL_REGISTER_TYPE(Transform, "Transform");

}  // namespace engine
