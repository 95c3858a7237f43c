/*
 * Finds a component's UI roles by running the casts once per TypeInfo and remembering the
 * resulting bits, so later lookups for that type need only its pointer.
 */
#include "engine/ui/UiKinds.h"

#include <unordered_map>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"

namespace engine::uikind {

namespace {
uint32_t Compute(const Component* c) {
    uint32_t k = 0;
    // Independent tests, not a chain, so a type can hold several role bits at once.
    if (dynamic_cast<const Graphic*>(c)) k |= kGraphic;
    if (dynamic_cast<const Canvas*>(c)) k |= kCanvas;
    if (dynamic_cast<const CanvasGroup*>(c)) k |= kCanvasGroup;
    if (dynamic_cast<const Mask*>(c)) k |= kMask;
    if (dynamic_cast<const RectMask2D*>(c)) k |= kRectMask;
    if (dynamic_cast<const RectTransform*>(c)) k |= kRectTransform;
    return k;
}
}  // namespace

uint32_t Of(const Component* c) {
    if (!c) return 0;
    const TypeInfo* t = c->Type();
    // Without type information there is no cache key, so the casts run on each call.
    if (!t) return Compute(c);
    // A direct-mapped cache in front of the map: the walks ask about few types, very often.
    static const TypeInfo* keys[256] = {};
    static uint32_t values[256] = {};
    // Drops the low four address bits, which alignment tends to leave equal: 0x1230 becomes 0x123,
    // then slot 0x23.
    size_t slot = (reinterpret_cast<uintptr_t>(t) >> 4) & 255;
    if (keys[slot] == t) return values[slot];
    static std::unordered_map<const TypeInfo*, uint32_t> cache;
    auto it = cache.find(t);
    uint32_t k = it != cache.end() ? it->second : cache.emplace(t, Compute(c)).first->second;
    // Replaces a type sharing the slot; that one stays in the map.
    keys[slot] = t;
    values[slot] = k;
    return k;
}

// Disabled components match too, unlike in the draw walk.
Component* First(const Object* o, uint32_t kind) {
    if (!o) return nullptr;
    for (auto& c : o->components())
        if (c->IsAlive() && (Of(c.get()) & kind)) return c.get();
    return nullptr;
}

}  // namespace engine::uikind
