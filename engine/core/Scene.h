#pragma once
// The scene: owner of every live object, the update lists, deferred destruction and the
// routine scheduler. One scene is current at a time (`Scene::Current()`); loading a scene
// file destroys every root object not kept with DontDestroyOnLoad.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/Object.h"

namespace engine {

class RoutineScheduler;

class Scene {
public:
    static Scene& Current();

    const std::string& name() const { return name_; }

    // Root objects in order (templates excluded).
    std::vector<Object*> GetRootObjects() const;
    int rootCount() const { return static_cast<int>(roots_.size()); }

    // First active-and-enabled component of type T in the scene (depth first over roots).
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    // An active root or descendant by name or "/"-path from a root ("Canvas/Panel").
    Object* Find(std::string_view nameOrPath) const;

    // Loads a scene file (JSON: {"name": ..., "objects": [template trees...]}) from the
    // assets folder. Non-persistent root objects are destroyed first. False on failure
    // (logged; the current objects are kept).
    bool Load(const std::string& resourcePath);
    // Destroys every non-persistent root (a scene change to an empty scene).
    void Clear();
    // Destroys everything, persistent objects and templates too (end of a run, tests).
    void Reset();

    // Frame phases (called by Engine::RunFrame).
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void RunDelayedDestroys(float gameTime);
    void ReleaseDestroyed();  // end of frame: frees the memory of destroyed objects
    void BroadcastPause(bool paused);
    void BroadcastFocus(bool focused);
    void BroadcastQuit();

    RoutineScheduler& routines() { return *routines_; }
    size_t objectCount() const { return objects_.size(); }
    // Live components in a run list: 0 Update, 1 LateUpdate, 2 FixedUpdate.
    size_t behaviourCount(int list) const {
        PEL_ASSERT(list >= 0 && list < 3, "behaviourCount: the run lists are 0, 1 and 2");
        return lists_[list].size() - holes_[list];
    }

    Scene();
    ~Scene();

private:
    friend class Object;
    friend class Component;
    friend class Transform;
    friend void Destroy(Object*, float);
    friend void Destroy(Component*);
    friend Object* CloneTree(const Object&, CloneContext&, bool);
    friend Object* Instantiate(const Object*, Transform*, bool);

    void Adopt(std::unique_ptr<Object> o);
    void AddRoot(Transform* t);
    void RemoveRoot(Transform* t);
    void Enlist(Component* c);
    void Delist(Component* c);
    void QueueStart(Component* c);
    void QueueRelease(Object* o);
    void QueueRelease(std::unique_ptr<Component> c);
    void Compact();
    template <void (Component::*Call)()>
    void RunList(int list, const char* what);
    template <class F>
    void VisitAll(bool includeInactive, F&& f) const;
    std::vector<Ref<Component>> EnabledComponents() const;

    std::string name_ = "Empty";
    std::vector<std::unique_ptr<Object>> objects_;  // owns every object, live or template
    std::vector<Transform*> roots_;
    std::vector<Component*> lists_[3];  // Update, LateUpdate, FixedUpdate; null = removed
    size_t holes_[3] = {0, 0, 0};
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<Component>> startScratch_;
    std::vector<Object*> releaseQueue_;
    std::vector<std::unique_ptr<Component>> releaseComponents_;
    struct DelayedDestroy {
        float time;
        Ref<Object> object;
    };
    std::vector<DelayedDestroy> delayed_;
    std::unique_ptr<RoutineScheduler> routines_;
    int iterating_ = 0;
};

template <class F>
void Scene::VisitAll(bool includeInactive, F&& f) const {
    std::vector<Transform*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        Object* o = t->gameObject();
        if (!includeInactive && !o->activeInHierarchy()) continue;
        for (auto& c : o->components())
            if (f(c.get())) return;
        for (auto it = t->children().rbegin(); it != t->children().rend(); ++it)
            stack.push_back(*it);
    }
}

template <class T>
T* Scene::FindObjectOfType(bool includeInactive) const {
    T* found = nullptr;
    VisitAll(includeInactive, [&](Component* c) {
        auto* t = dynamic_cast<T*>(c);
        if (t && (includeInactive || c->enabled())) {
            found = t;
            return true;
        }
        return false;
    });
    return found;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> all;
    VisitAll(includeInactive, [&](Component* c) {
        auto* t = dynamic_cast<T*>(c);
        if (t && (includeInactive || c->enabled())) all.push_back(t);
        return false;
    });
    return all;
}

template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    return Scene::Current().FindObjectOfType<T>(includeInactive);
}

}  // namespace engine
