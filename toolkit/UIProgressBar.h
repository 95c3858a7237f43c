#pragma once
// A bar drawn by the width of its own UI rectangle.

#include "engine/core/Object.h"

namespace Tavrik {

class UIProgressBar : public engine::Component {
public:
    // The full width of the bar in canvas units; taken from the rectangle on first use while
    // it is <= 0.
    float initwidth = -1;

    PEL_FIELDS_DERIVED(Component, initwidth)

    // Sets the rectangle's width along its current anchors to initwidth x value / max, clamped
    // to 0 .. initwidth. Nothing when `max` or the full width is approximately 0, or the object
    // has no UI rectangle.
    void Set(float value, float max);
};

}  // namespace Tavrik
