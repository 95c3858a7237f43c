/*
 * Detects a change once per frame and turns it into a countdown, left_, from which both scale and
 * tint are computed. Start records the resting scale, the colour and the first watched value, so
 * an element does not pop on its initial content. Both looks are built from those records, so a
 * pop restarted halfway cannot add to the last one.
 */
#include "gameplay/HudPulse.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/ui/Text.h"

namespace Pel {

PEL_REGISTER_TYPE(HudPulse, "Pel.HudPulse");

void HudPulse::Start() {
    restScale_ = transform()->localScale();
    if (engine::Text* t = text.Get()) {
        lastText_ = t->text;
        textColor_ = t->color;
    } else {
        lastCount_ = ActiveChildren();
    }
}

int HudPulse::ActiveChildren() const {
    int n = 0;
    const engine::Transform* self = transform();
    for (int i = 0; i < self->childCount(); ++i)
        if (self->GetChild(i)->gameObject()->activeSelf()) ++n;
    return n;
}

float HudPulse::Pulse() const { return seconds > 0 ? std::clamp(left_ / seconds, 0.0f, 1.0f) : 0.0f; }

void HudPulse::LateUpdate() {
    bool changed = false;
    if (engine::Text* t = text.Get()) {
        if (t->text != lastText_) {
            // Assigning keeps the string's storage once it is long enough: no allocation per frame.
            lastText_.assign(t->text);
            changed = true;
        }
    } else {
        int n = ActiveChildren();
        // The -1 in lastCount_ marks a count not yet taken, which is recorded without a pop; a
        // rise is recorded silently too.
        changed = lastCount_ >= 0 && n < lastCount_;
        lastCount_ = n;
    }
    if (changed) left_ = seconds;
    if (left_ <= 0) return;
    left_ = std::max(0.0f, left_ - engine::Time::unscaledDeltaTime());
    float p = Pulse();
    // Up fast, down with an ease: sin of the progress gives a bump that ends at rest.
    float bump = std::sin((1 - p) * engine::Mathf::PI) * (popScale - 1);
    // With popScale 1.4, p 0.5 gives the peak of 1.4 times the rest scale, and p 0 returns it to
    // rest.
    transform()->SetLocalScale(restScale_ * (1 + bump));
    if (engine::Text* t = text.Get()) {
        float k = p;
        t->color = {textColor_.r + (flashColor.r - textColor_.r) * k,
                    textColor_.g + (flashColor.g - textColor_.g) * k,
                    textColor_.b + (flashColor.b - textColor_.b) * k, textColor_.a};
    }
}

}  // namespace Pel
