#pragma once
// The enabled components the renderer walks each frame, kept in enabling order. Components
// add themselves in OnEnable and leave in OnDisable, so a frame never searches the scene.
// BeforeDraw: work only a picture needs, run at the start of every picture.

#include <algorithm>
#include <vector>

namespace engine {

template <class T>
class RenderList {
public:
    static void Add(T* item) {
        auto& v = Items();
        if (std::find(v.begin(), v.end(), item) == v.end()) v.push_back(item);
    }
    static void Remove(T* item) {
        auto& v = Items();
        auto it = std::find(v.begin(), v.end(), item);
        if (it != v.end()) v.erase(it);
    }
    static const std::vector<T*>& All() { return Items(); }

private:
    static std::vector<T*>& Items() {
        static std::vector<T*> items;
        return items;
    }
};

// Work only a picture needs (posing the parts of models nothing else looks at), run at the
// start of every picture rather than every frame: a run that never draws never does it, and
// every picture shows what the frame made. Functions run in the order they were added, once
// each per picture.
class BeforeDraw {
public:
    using Fn = void (*)();
    static void Add(Fn fn) {
        auto& v = Items();
        if (std::find(v.begin(), v.end(), fn) == v.end()) v.push_back(fn);
    }
    static void Run() {
        for (Fn fn : Items())
            fn();
    }

private:
    static std::vector<Fn>& Items() {
        static std::vector<Fn> items;
        return items;
    }
};

}  // namespace engine
