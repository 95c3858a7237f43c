/*
 * Shows a value as a share of a full width.
 */
#include "toolkit/UIProgressBar.h"

#include <cmath>

#include "engine/ui/RectTransform.h"
#include "toolkit/TransformEx.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UIProgressBar, "Tavrik.UIProgressBar");

void UIProgressBar::Set(float value, float max) {
    engine::RectTransform* rect = engine::AsRectTransform(transform());
    if (!rect) return;
    // Measured before the first resize, or a shortened bar would count as full.
    if (initwidth <= 0) initwidth = rect->rect().width;
    if (engine::Mathf::Approximately(max, 0) || engine::Mathf::Approximately(initwidth, 0)) return;
    // With a full width of 200, 30 of 120 gives 50.
    float width = initwidth * value / max;
    if (std::isnan(width)) return;
    TransformEx::SetAnchordWidth(rect, engine::Mathf::Clamp(width, 0.0f, initwidth));
}

}  // namespace Tavrik
