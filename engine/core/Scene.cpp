/*
 * Owns the objects and drives their components' callbacks. Components are enlisted by the
 * callbacks their type has; RunStarts must come before the update passes for a new component to
 * take part, as RunList passes over those not started. Removal has two stages: a component's place
 * in a run list becomes a null hole and its memory waits, until ReleaseDestroyed closes the holes
 * and frees what was destroyed. That call belongs between passes, when nothing walks the lists.
 * Load replaces the non-persistent objects with clones built from a JSON file.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
// Both the index into lists_ and the bit in a type's callbacks mask: a mask of 5 (bits 0 and 2)
// means Update and FixedUpdate.
constexpr int kUpdate = 0, kLate = 1, kFixed = 2;
}  // namespace

Scene& Scene::Current() {
    // Never destroyed: objects outlive every other static of the process.
    static Scene* scene = new Scene();
    return *scene;
}

Scene::Scene() : routines_(std::make_unique<RoutineScheduler>()) {
    for (auto& l : lists_)
        l.reserve(1024);
    startQueue_.reserve(256);
    startScratch_.reserve(256);
}

Scene::~Scene() {
    // Process exit: objects go without callbacks.
    routines_->StopAll();
    for (auto& l : lists_)
        l.clear();
    releaseComponents_.clear();
    objects_.clear();
}

void Scene::Adopt(std::unique_ptr<Object> o) { objects_.push_back(std::move(o)); }

void Scene::AddRoot(Transform* t) {
    if (std::find(roots_.begin(), roots_.end(), t) == roots_.end()) roots_.push_back(t);
}
void Scene::RemoveRoot(Transform* t) { std::erase(roots_, t); }

std::vector<Object*> Scene::GetRootObjects() const {
    std::vector<Object*> out;
    out.reserve(roots_.size());
    for (Transform* t : roots_)
        out.push_back(t->gameObject());
    return out;
}

// For "A/B/C" the root "A" is asked for "B/C"; when that finds nothing active, the next active
// root of the same name is tried. A path with a slash gets no wider search.
Object* Scene::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (Transform* r : roots_) {
        if (r->name() != first || !r->gameObject()->activeInHierarchy()) continue;
        if (slash == std::string_view::npos) return r->gameObject();
        if (Transform* t = r->Find(path.substr(slash + 1)); t && t->gameObject()->activeInHierarchy())
            return t->gameObject();
    }
    if (slash == std::string_view::npos) {
        // A plain name: search every active object.
        Object* found = nullptr;
        VisitAll(false, [&](Component* c) {
            // The visit goes by component, so testing just the transform considers each object
            // once.
            if (c == c->gameObject()->transform() && c->name() == path) {
                found = c->gameObject();
                return true;
            }
            return false;
        });
        return found;
    }
    return nullptr;
}

void Scene::Enlist(Component* c) {
    uint32_t mask = c->Type() ? c->Type()->callbacks : 0;
    for (int l = 0; l < 3; ++l) {
        if (!(mask & (1u << l)) || c->listIndex_[l] >= 0) continue;
        c->listIndex_[l] = static_cast<int32_t>(lists_[l].size());
        lists_[l].push_back(c);
    }
}

void Scene::Delist(Component* c) {
    for (int l = 0; l < 3; ++l) {
        int32_t i = c->listIndex_[l];
        if (i < 0) continue;
        PEL_ASSERT(static_cast<size_t>(i) < lists_[l].size() && lists_[l][i] == c,
                   "a run list lost track of a component's place in it");
        // Not erased: that would shift the components behind it, breaking their listIndex_ and a
        // pass in progress. Enlisted again, the component goes to the end of the list.
        lists_[l][i] = nullptr;
        ++holes_[l];
        c->listIndex_[l] = -1;
    }
}

void Scene::QueueStart(Component* c) { startQueue_.emplace_back(c); }

void Scene::RunStarts() {
    // Starts queued while starting run in the same pass.
    while (!startQueue_.empty()) {
        startScratch_.swap(startQueue_);
        for (auto& r : startScratch_) {
            Component* c = r.Get();
            // The entry of a component that is not running is dropped, so it must be queued again
            // to get its Start.
            if (!c || c->started_ || !c->running_) continue;
            // Set before the call, so a second entry for the component is skipped even if Start
            // throws.
            c->started_ = true;
            GuardCallback(*c, "Start", [c] { c->Start(); });
        }
        startScratch_.clear();
    }
}

// Calls `Call` on every started component of a run list. Components added meanwhile run the
// next time; removed ones leave a hole (null) until Compact.
template <void (Component::*Call)()>
void Scene::RunList(int l, const char* what) {
    auto& list = lists_[l];  // indexed anew each time: the list may grow meanwhile
    ++iterating_;
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c || !c->started_) continue;
        GuardCallback(*c, what, [c] { (c->*Call)(); });
    }
    --iterating_;
}

void Scene::RunFixedUpdate() { RunList<&Component::FixedUpdate>(kFixed, "FixedUpdate"); }
void Scene::RunUpdate() { RunList<&Component::Update>(kUpdate, "Update"); }
void Scene::RunLateUpdate() { RunList<&Component::LateUpdate>(kLate, "LateUpdate"); }

void Scene::RunDelayedDestroys(float gameTime) {
    if (delayed_.empty()) return;
    for (size_t i = 0; i < delayed_.size();) {
        if (delayed_[i].time <= gameTime) {
            Ref<Object> o = delayed_[i].object;
            // Erased before destroying, as DestroyNow may change delayed_. The next entry moves
            // into slot i, so i stays: with times 1, 3, 2 at gameTime 2, only 3 remains.
            delayed_.erase(delayed_.begin() + static_cast<long>(i));
            if (o) o->DestroyNow();
        } else {
            ++i;
        }
    }
}

// Keeps the order: [A, null, B, null, C] becomes [A, B, C], and B's listIndex_ goes from 2 to 1.
// Inside RunList this could move components into slots already passed, and they would miss their
// call.
void Scene::Compact() {
    for (int l = 0; l < 3; ++l) {
        if (holes_[l] == 0) continue;
        auto& list = lists_[l];
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (!list[r]) continue;
            list[r]->listIndex_[l] = static_cast<int32_t>(w);
            list[w++] = list[r];
        }
        list.resize(w);
        holes_[l] = 0;
    }
}

// The object stays owned by objects_; the queue only tells ReleaseDestroyed that a sweep is due.
void Scene::QueueRelease(Object* o) { releaseQueue_.push_back(o); }
void Scene::QueueRelease(std::unique_ptr<Component> c) { releaseComponents_.push_back(std::move(c)); }

void Scene::ReleaseDestroyed() {
    Compact();
    releaseComponents_.clear();
    if (releaseQueue_.empty()) return;
    // Objects are freed in one sweep over the owner list.
    releaseQueue_.clear();
    std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return o->destroyed_; });
}

namespace {
// Calls `notify` on every enabled component of the active objects. The receivers are taken
// first: a notice may create or destroy objects.
template <class F>
void Notify(const std::vector<Ref<Component>>& receivers, const char* what, F&& notify) {
    // The Ref is read just before the call, so a receiver lost to an earlier notice is skipped;
    // one merely disabled since is still told.
    for (auto& r : receivers)
        if (Component* c = r.Get()) GuardCallback(*c, what, [&] { notify(c); });
}
}  // namespace

std::vector<Ref<Component>> Scene::EnabledComponents() const {
    std::vector<Ref<Component>> all;
    VisitAll(false, [&](Component* c) {
        if (c->enabled()) all.emplace_back(c);
        return false;
    });
    return all;
}

void Scene::BroadcastPause(bool paused) {
    Notify(EnabledComponents(), "OnApplicationPause", [&](Component* c) { c->OnApplicationPause(paused); });
}

void Scene::BroadcastFocus(bool focused) {
    Notify(EnabledComponents(), "OnApplicationFocus", [&](Component* c) { c->OnApplicationFocus(focused); });
}

void Scene::BroadcastQuit() {
    Notify(EnabledComponents(), "OnApplicationQuit", [](Component* c) { c->OnApplicationQuit(); });
}

void Scene::Clear() {
    // A copy, since DestroyNow may change roots_. Persistence is asked of the root alone, not of
    // its children.
    auto roots = roots_;
    for (Transform* t : roots)
        if (!t->gameObject()->IsPersistent()) t->gameObject()->DestroyNow();
}

void Scene::Reset() {
    auto roots = roots_;
    for (Transform* t : roots)
        t->gameObject()->DestroyNow();
    // Templates are looked up in objects_ rather than among the roots; only the top of each tree
    // is destroyed directly.
    for (auto& o : objects_)
        if (o->IsTemplate() && !o->destroyed_ && !o->transform()->parent()) o->DestroyNow();
    // Emptied before ReleaseDestroyed frees the templates the cache hands out.
    Resources::ClearCache();
    delayed_.clear();
    routines_->StopAll();
    startQueue_.clear();
    ReleaseDestroyed();
    name_ = "Empty";
}

bool Scene::Load(const std::string& resourcePath) {
    std::string error;
    auto text = Resources::LoadText(resourcePath, "json");
    PEL_CHECK_OR_RETURN(text, false, "Scene: \"{}\" not found in the assets folder ({})", resourcePath,
                        Resources::AssetsFolder());
    auto json = ParseJson(*text, &error);
    PEL_CHECK_OR_RETURN(json && json->is_object(), false, "Scene: \"{}\" is not a scene file: {}",
                        resourcePath, json ? "expected an object" : error);
    // Up to here a failure leaves the current scene as it was; the "objects" check below returns
    // false with it already cleared.
    Clear();
    name_ = json->value("name", resourcePath);
    const Json& objects = (*json)["objects"];
    PEL_CHECK_OR_RETURN(objects.is_array(), false,
                        "Scene: \"{}\": member \"objects\" must be an array of object trees", resourcePath);
    for (size_t i = 0; i < objects.size(); ++i) {
        Object* tmpl = Resources::BuildTemplate(objects[i], fmt::format("{} objects[{}]", resourcePath, i));
        // A tree that fails to build is skipped; the rest still load and the result is still true.
        if (!tmpl) continue;
        Instantiate(tmpl, nullptr, false);
        Destroy(tmpl);
    }
    return true;
}

}  // namespace engine
