#pragma once
// Clipping. Maskable graphics below a RectMask2D or a Mask are drawn only inside that
// object's rectangle and can be hit by pointers only there. Nested masks intersect.
// A Mask clips to its rectangle (not to its graphic's shape) and can hide its own graphic.

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

class RectMask2D : public Component {
public:
    Vector4 padding{0, 0, 0, 0};  // left, bottom, right, top: shrinks the clip rectangle
    PEL_FIELDS_DERIVED(Component, padding)
};

class Mask : public Component {
public:
    bool showMaskGraphic = true;  // whether the graphic on the mask's own object is drawn
    PEL_FIELDS_DERIVED(Component, showMaskGraphic)
};

}  // namespace engine
