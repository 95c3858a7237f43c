#pragma once
// Internal: which UI roles a component plays, found from its exact type once and cached, so
// the per-frame walks of the UI need no dynamic_cast per component.

#include <cstdint>

#include "engine/core/Object.h"

namespace engine::uikind {

enum : uint32_t {
    kGraphic = 1u << 0,
    kCanvas = 1u << 1,
    kCanvasGroup = 1u << 2,
    kMask = 1u << 3,
    kRectMask = 1u << 4,
    kRectTransform = 1u << 5,
};

uint32_t Of(const Component* c);

// The first live component of the object with the role (null when none).
Component* First(const Object* o, uint32_t kind);

}  // namespace engine::uikind
