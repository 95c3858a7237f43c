/*
 * Keeps a fixed table of 32 layer names and searches it from index 0, so the lowest layer wins
 * when two share a name; unnamed slots never match.
 */
#include "engine/core/Layers.h"

#include <array>

namespace engine::Layers {
namespace {
std::array<std::string, 32>& Names() {
    static auto* names =
        new std::array<std::string, 32>{"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    return *names;
}

struct NameSource {
    void (*fn)() = nullptr;
    bool ran = false;
};
NameSource& Source() {
    static NameSource source;
    return source;
}

int Find(std::string_view name) {
    auto& n = Names();
    for (int i = 0; i < 32; ++i)
        if (!n[i].empty() && n[i] == name) return i;
    return -1;
}
}  // namespace

int NameToLayer(std::string_view name) {
    int layer = Find(name);
    NameSource& s = Source();
    if (layer < 0 && s.fn && !s.ran) {
        // Set before the call, so a source that itself asks NameToLayer for an unknown name gets
        // -1 instead of running again. SetNameSource clears the flag.
        s.ran = true;
        s.fn();
        layer = Find(name);
    }
    return layer;
}

void SetNameSource(void (*source)()) { Source() = {source, false}; }

const std::string& LayerToName(int layer) {
    static const std::string none;
    return layer >= 0 && layer < 32 ? Names()[layer] : none;
}

void SetLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) Names()[layer] = std::move(name);
}
}  // namespace engine::Layers
