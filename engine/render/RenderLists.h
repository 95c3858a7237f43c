#pragma once
// The enabled components the renderer walks each frame, kept in enabling order. Components
// add themselves in OnEnable and leave in OnDisable, so a frame never searches the scene.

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

}  // namespace engine
