/*
 * Carries objects and components from creation through activation, messages and cloning to
 * destruction. Components start and stop through Activate, Deactivate and Retire, whose flags are
 * set before the callbacks run so that nested calls do not repeat them. A change of active state
 * spreads down the tree in UpdateActiveInHierarchy, which first settles the flags and then runs
 * callbacks. The current Scene takes ownership of the objects; destruction makes references read
 * null and queues the memory for release. Instantiate builds the whole copy, then copies its
 * fields, and only then lets its lifecycle begin.
 */
#include "engine/core/Object.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Assert.h"
#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

// ---------------------------------------------------------------------------------------
// Type registry

namespace {
// Built on first use and never freed, so static registrations in other source files can run in
// whatever order they come.
std::unordered_map<std::string, TypeInfo*>& TypeNames() {
    static auto* names = new std::unordered_map<std::string, TypeInfo*>();
    return *names;
}
}  // namespace

namespace Types {
void Register(TypeInfo& info, std::string name) {
    auto& names = TypeNames();
    // Drops the old name only if it still leads to this type. If A and then B register as "X" and
    // A is renamed "Y", "X" goes on finding B.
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

const std::string& Component::name() const {
    static const std::string none;
    return object_ ? object_->name() : none;
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy() && !object_->IsTemplate();
}

// A component without type information counts as taking every callback except the declined ones.
// For a type with Update (1) and TriggerStay (16), the mask is 17; after declining stays it is 17
// & ~16 = 1.
uint32_t Component::Callbacks() const { return (type_ ? type_->callbacks : ~0u) & ~declinedTriggers_; }

void Component::DeclineTriggerCallbacks(uint32_t callbacks) {
    // Bits other than the three trigger ones are dropped, so Update and its kin cannot be
    // declined.
    callbacks &= kCallbackTriggerEnter | kCallbackTriggerStay | kCallbackTriggerExit;
    // Returning when nothing new is declined avoids raising the global change counter for no
    // reason.
    if ((declinedTriggers_ & callbacks) == callbacks) return;
    declinedTriggers_ |= callbacks;
    if (object_) object_->RecomputeCallbackMask();
}

bool Component::CompareTag(std::string_view tag) const { return object_ && object_->CompareTag(tag); }

void Component::SetEnabled(bool enabled) {
    // On an inactive object only the flag changes, because Activate returns early. The flag is
    // read when the object becomes active.
    if (enabled_ == enabled || destroyed_) return;
    enabled_ = enabled;
    if (enabled) Activate();
    else Deactivate(false);  // its routines go on
}

// ---------------------------------------------------------------------------------------
// The lifecycle. Every path that starts or stops a component (adding it, enabling it, (de)
// activating or re-parenting its object, cloning, destroying) goes through these three. Each
// callback may change anything (destroy, disable, deactivate, add components), so every step
// looks again before the next.

// Brings a component of a live, active object (not one being destroyed) to running: Awake once (enabled or not), then,
// when enabled, OnEnable, the run lists and, before its first frame, Start.
void Component::Activate() {
    Object* o = object_;
    // Create attaches the transform before inLifecycle_ is set, so that first call ends here;
    // UpdateActiveInHierarchy activates it later.
    if (destroyed_ || !o || o->destroyed_ || o->isTemplate_ || !o->inLifecycle_ || !o->activeInHierarchy_)
        return;
    if (!awoken_) {
        // Set first, so that an Awake which leads back here, say by toggling its object, does not
        // run twice.
        awoken_ = true;
        GuardCallback(*this, "Awake", [this] { Awake(); });
    }
    // Awake may have destroyed or disabled the component, or a nested call may already have
    // started it.
    if (destroyed_ || !enabled_ || running_ || !o->activeInHierarchy_) return;
    // Set before OnEnable, so that a component disabling itself there is seen as running and gets
    // its OnDisable.
    running_ = true;
    GuardCallback(*this, "OnEnable", [this] { OnEnable(); });
    if (!running_) return;  // OnEnable stopped it again (OnDisable has run)
    Scene& scene = Scene::Current();
    scene.Enlist(this);
    // A component stopped before its Start has run is queued again on its next activation.
    if (!started_) scene.QueueStart(this);
}

// Stops a running component: off the run lists, then OnDisable. Its routines stop too when its
// object goes inactive or away (`stopRoutines`), not when only the component is disabled.
void Component::Deactivate(bool stopRoutines) {
    if (stopRoutines) StopAllRoutines();
    if (!running_) return;
    // Cleared first, so a nested Deactivate from OnDisable returns at once.
    running_ = false;
    Scene::Current().Delist(this);
    GuardCallback(*this, "OnDisable", [this] { OnDisable(); });
}

// The end (after Deactivate): OnDestroy once, for a component that awoke; destroyed from now on.
void Component::Retire() {
    // Needed even after Deactivate(true): OnDisable runs after that call stopped the routines and
    // may have started new ones.
    StopAllRoutines();
    if (awoken_ && !destroyed_) {
        // Marked before the callback, so a Destroy of this component from inside OnDestroy does
        // nothing.
        destroyed_ = true;
        GuardCallback(*this, "OnDestroy", [this] { OnDestroy(); });
    }
    destroyed_ = true;
}

Ref<RoutineState> Component::StartRoutine(Routine routine) {
    // The enabled flag is not asked for: a disabled component on an active object can still start
    // routines.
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
    // Walks a copy, so the loop stays valid even if a Stop changes routines_.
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
    // The constructor is private, which rules out std::make_unique.
    auto owned = std::unique_ptr<Object>(new Object());
    Object* o = owned.get();
    o->name_ = std::move(name);
    // A type that is not a transform is ignored in favour of the plain Transform.
    const TypeInfo& tt = transformType && transformType->isTransform ? *transformType : TypeOf<Transform>();
    auto* t = static_cast<Transform*>(tt.create());
    o->AttachComponent(std::unique_ptr<Component>(t));
    Scene::Current().Adopt(std::move(owned));
    o->inLifecycle_ = true;
    if (parent) {
        t->SetParent(parent, false);
    } else {
        // A root has no parent to take its state from, so it is treated as if its parent were
        // active. activeInHierarchy_ turns from false to true here, which wakes the transform.
        Scene::Current().AddRoot(t);
        o->UpdateActiveInHierarchy(true, true);
    }
    return o;
}

Object* Object::CreateTemplate(std::string name, const TypeInfo* transformType) {
    auto owned = std::unique_ptr<Object>(new Object());
    Object* o = owned.get();
    o->name_ = std::move(name);
    // Must precede AttachComponent, so that Activate refuses the transform. The object is adopted
    // by the scene but does not join its roots.
    o->isTemplate_ = true;
    const TypeInfo& tt = transformType && transformType->isTransform ? *transformType : TypeOf<Transform>();
    o->AttachComponent(std::unique_ptr<Component>(static_cast<Transform*>(tt.create())));
    Scene::Current().Adopt(std::move(owned));
    return o;
}

Object::~Object() = default;

void Object::RecomputeCallbackMask() {
    ++callbackChanges_;
    // Rebuilt from nothing, since a bit can be cleared only when no remaining component wants it.
    callbackMask_ = 0;
    for (const auto& c : components_)
        callbackMask_ |= c->Callbacks();
}

void Object::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    // The first transform attached becomes the object's transform.
    if (auto* t = dynamic_cast<Transform*>(raw); t && !transform_) transform_ = t;
    components_.push_back(std::move(c));
    // Adding a component can only set bits, so OR is enough; removing one needs
    // RecomputeCallbackMask.
    callbackMask_ |= raw->Callbacks();
    ++callbackChanges_;
    // Comes last, because Awake may look up this component or add others and needs the list and
    // mask in place.
    raw->Activate();
}

Component* Object::AddComponent(const TypeInfo& type) {
    PEL_CHECK_OR_RETURN(type.isComponent && type.create, nullptr,
                        "AddComponent: \"{}\" is not a component type that can be created", type.name);
    // Asking for a transform yields the one the object already has.
    PEL_CHECK_OR_RETURN(!type.isTransform, transform_, "AddComponent: \"{}\" already has a transform", name_);
    auto* c = static_cast<Component*>(type.create());
    AttachComponent(std::unique_ptr<Component>(c));
    return c;
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active || destroyed_) return;
    activeSelf_ = active;
    // Templates and unfinished objects keep just the flag; UpdateActiveInHierarchy reads it once
    // the object or its clone enters the lifecycle.
    if (isTemplate_ || !inLifecycle_) return;
    Transform* p = transform_->parent();
    bool parentActive = p ? p->gameObject()->activeInHierarchy_ : true;
    UpdateActiveInHierarchy(parentActive, true);
}

// Recomputes activeInHierarchy below this object, then runs the enable/disable callbacks,
// parents before children, once every flag of the subtree is right (so OnEnable sees its
// children active).
void Object::UpdateActiveInHierarchy(bool parentActive, bool runCallbacks) {
    // Held as references, because a callback may destroy objects that are still waiting in the
    // list.
    std::vector<Ref<Object>> changed;
    std::vector<std::pair<Object*, bool>> stack{{this, parentActive}};
    while (!stack.empty()) {
        auto [o, parentOn] = stack.back();
        stack.pop_back();
        bool now = parentOn && o->activeSelf_;
        // Only objects whose state really flips get callbacks. If a parent is switched on while
        // its child's own flag is off, the child stays false and is not recorded.
        if (now != o->activeInHierarchy_ && !o->isTemplate_ && o->inLifecycle_) changed.emplace_back(o);
        o->activeInHierarchy_ = now;
        if (!o->transform_) continue;
        auto& kids = o->transform_->children_;
        // Pushed in reverse so that the first sibling is popped, and later called back, first.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back({(*it)->gameObject(), now});
    }
    if (!runCallbacks) return;
    for (auto& ref : changed) {
        Object* o = ref.Get();
        if (!o) continue;
        // Index loops: callbacks may add components.
        auto& comps = o->components_;
        // Reads the flag as it is now, not as it was recorded, since an earlier callback may have
        // changed it. The activation loop also stops once a callback deactivates the object.
        if (o->activeInHierarchy_) {
            for (size_t i = 0; i < comps.size() && o->activeInHierarchy_; ++i)
                comps[i]->Activate();
        } else {
            for (size_t i = 0; i < comps.size(); ++i)
                comps[i]->Deactivate(true);
        }
    }
}

void Object::FindInChildren(const Object* o, bool includeInactive,
                            const std::function<bool(Component*)>& visit) {
    // An inactive object hides its whole subtree unless inactive ones are included. Templates are
    // searched although they are never active.
    if (!includeInactive && !o->activeInHierarchy_ && !o->isTemplate_) return;
    for (auto& c : o->components_)
        if (!c->destroyed_ && visit(c.get())) return;
    for (Transform* child : o->transform_->children_) {
        // The recursive call returns nothing, so this flag carries a visitor's "stop" up through
        // each level.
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
        // Neither the enabled nor the active flag is checked, so disabled components get messages
        // too.
        const TypeInfo* t = c->Type();
        if (t && !c->IsAlive()) continue;
        if (t && t->methods.count(key)) receivers.emplace_back(c.get());
    }
    for (auto& r : receivers) {
        // Reads null if an earlier receiver destroyed this one. Components added during the
        // message do not receive it.
        Component* c = r.Get();
        if (!c) continue;
        auto fn = c->Type()->methods.at(key);
        GuardCallback(*c, key.c_str(), [&] { fn(*c, value); });
    }
}
void DispatchDown(const Object* o, std::string_view method, const std::any& value) {
    Ref<Object> self(const_cast<Object*>(o));
    Dispatch(o, method, value);
    // A receiver may have destroyed the object; the message then goes no further down this branch.
    if (!self) return;
    // Gathered after the object's own receivers ran, so children they attached are reached.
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
    // The ancestors are fixed before the first call, so a receiver that re-parents the object does
    // not change who gets the message.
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
    // Index loops: callbacks may add components.
    for (size_t i = 0; i < components_.size(); ++i)
        components_[i]->Deactivate(true);
    // Set once the OnDisable calls are done; from here Activate refuses these components, so
    // nothing restarts during the teardown. For a parent P with child C the order is P OnDisable,
    // C OnDisable, C OnDestroy, P OnDestroy.
    destroyed_ = true;
    // A copy, because each child removes itself from children_ while it is destroyed.
    auto children = transform_->children_;
    for (Transform* child : children)
        child->gameObject()->DestroyNow();
    for (size_t i = 0; i < components_.size(); ++i)
        components_[i]->Retire();
    if (Transform* p = transform_->parent_) {
        p->RemoveChild(transform_);
        transform_->parent_ = nullptr;
    } else if (!isTemplate_) {
        // Template roots were not added to the scene's roots, so they skip this.
        scene.RemoveRoot(transform_);
    }
    // Invalidated after the callbacks, which can therefore still reach the object through
    // references.
    for (auto& c : components_)
        c->Invalidate();
    Invalidate();
    // The memory is only queued for release, since a callback of this very object may be what
    // called Destroy.
    scene.QueueRelease(this);
}

void Destroy(Object* object, float delaySeconds) {
    if (!object || object->destroyed_) return;
    if (delaySeconds > 0) {
        // Only a reference is queued, so an object destroyed before its time reads null there. A
        // zero or negative delay destroys at once.
        Scene::Current().delayed_.push_back({Time::time() + delaySeconds, Ref<Object>(object)});
        return;
    }
    object->DestroyNow();
}

void Destroy(Component* c) {
    if (!c || c->destroyed_) return;
    Object* o = c->gameObject();
    PEL_CHECK_OR_RETURN_VOID(
        !o || c != o->transform(),
        "Destroy: a transform cannot be destroyed on its own; destroy its object instead.");
    c->Deactivate(true);
    c->Retire();
    c->Invalidate();
    if (!o) return;
    auto& list = o->components_;
    // Searched for only now, because OnDisable and OnDestroy may have changed the list.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == c) {
            // Ownership moves to the scene before the erase, so a component that destroys itself
            // keeps its memory while its callback returns.
            Scene::Current().QueueRelease(std::move(*it));
            list.erase(it);
            o->RecomputeCallbackMask();
            break;
        }
    }
}

void DontDestroyOnLoad(Object* object) {
    if (!object) return;
    // Starts at the root, so passing a child marks its entire tree. Objects attached afterwards
    // are not marked by this call.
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
    // Only the object's own flag is copied. activeInHierarchy_ and inLifecycle_ stay false, so no
    // callback runs on a half-built copy; persistent_ is not carried over.
    o->activeSelf_ = src.activeSelf_;
    o->isTemplate_ = asTemplate;
    Scene::Current().Adopt(std::move(owned));
    ctx.map[&src] = o;
    for (auto& c : src.components_) {
        if (c->destroyed_) continue;
        const TypeInfo* t = c->Type();
        // A component that cannot be created is logged and left out, and the rest of the object is
        // still copied.
        if (!t || !t->create) {
            Log::Errorf("Instantiate: component of type \"{}\" on \"{}\" cannot be copied", t ? t->name : "?",
                        src.name_);
            continue;
        }
        auto* copy = static_cast<Component*>(t->create());
        copy->object_ = o;
        copy->enabled_ = c->enabled_;
        // Must be copied before Callbacks() is read below, or the mask would include the declined
        // triggers.
        copy->declinedTriggers_ = c->declinedTriggers_;
        if (auto* tr = dynamic_cast<Transform*>(copy); tr && !o->transform_) o->transform_ = tr;
        o->components_.emplace_back(copy);
        o->callbackMask_ |= copy->Callbacks();
        ++Object::callbackChanges_;
        ctx.map[c.get()] = copy;
    }
    for (Transform* child : src.transform_->children_) {
        Object* cc = CloneTree(*child->gameObject(), ctx, asTemplate);
        cc->transform_->parent_ = o->transform_;
        o->transform_->AddChild(cc->transform_);
    }
    return o;
}

namespace {
// Runs as a second pass because Remap returns the original for anything not yet in the map. If a
// first child refers to its second sibling, copying fields during the build would leave that
// reference on the source's sibling.
void CopyFields(const Object& src, CloneContext& ctx) {
    for (auto& c : src.components()) {
        if (!c->IsAlive() && !src.IsTemplate()) continue;
        auto it = ctx.map.find(c.get());
        // Components that CloneTree left out have no entry.
        if (it == ctx.map.end()) continue;
        const TypeInfo* t = c->Type();
        if (t && t->clone) t->clone(*c, *it->second, ctx);
    }
    for (Transform* child : src.transform()->children())
        CopyFields(*child->gameObject(), ctx);
}

}  // namespace

Object* Instantiate(const Object* original, Transform* parent, bool worldPositionStays) {
    PEL_CHECK_OR_RETURN(original, nullptr, "Instantiate: the object to copy is null (a missing template?)");
    CloneContext ctx;
    Object* copy = CloneTree(*original, ctx, false);
    CopyFields(*original, ctx);
    // Creation and enabling run on the unattached copy, then it is attached.
    Scene& scene = Scene::Current();
    // The whole copy enters the lifecycle before anything is activated; UpdateActiveInHierarchy
    // would pass over a child not yet marked, and it would miss its Awake.
    std::vector<Transform*> stack{copy->transform_};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject()->inLifecycle_ = true;
        for (Transform* c : t->children_)
            stack.push_back(c);
    }
    scene.AddRoot(copy->transform_);
    // If the original's own active flag is off, nothing wakes here; that waits until the copy is
    // activated.
    copy->UpdateActiveInHierarchy(true, true);
    // The copy's own callbacks may have destroyed it, in which case it is not attached and the
    // caller gets null.
    if (parent && !copy->destroyed_) copy->transform_->SetParent(parent, worldPositionStays);
    return copy->destroyed_ ? nullptr : copy;
}

Object* Instantiate(const Object* original, Vector3 position, Quaternion rotation, Transform* parent) {
    // Passed on so that the other overload reports the null.
    if (!original) return Instantiate(original, parent, false);
    // Created without a parent, so Awake and OnEnable run before the given position and rotation
    // are applied.
    Object* copy = Instantiate(original, nullptr, false);
    if (!copy) return nullptr;
    copy->transform()->SetPositionAndRotation(position, rotation);
    // Keeps the world pose just set while the copy moves under its parent.
    if (parent) copy->transform()->SetParent(parent, true);
    return copy;
}

}  // namespace engine
