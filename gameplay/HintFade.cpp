/*
 * Drives a text's alpha from the time counted since OnEnable; Awake must capture the authored
 * colour first, as the fade scales that copy.
 */
#include "gameplay/HintFade.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/ui/Text.h"

namespace Pel {

PEL_REGISTER_TYPE(HintFade, "Pel.HintFade");

void HintFade::Awake() {
    text_ = GetComponent<engine::Text>();
    if (text_) color_ = text_->color;
}

void HintFade::OnEnable() {
    elapsed_ = 0;
    shown_ = 1;
    if (text_) text_->color = color_;
}

void HintFade::LateUpdate() {
    if (!text_ || shown_ == 0) return;
    elapsed_ += engine::Time::deltaTime();
    // With seconds 5 and fadeSeconds 1, elapsed 5.25 gives 0.75; before 5 the value exceeds 1 and
    // is clamped.
    const float k = fadeSeconds > 0 ? 1 - (elapsed_ - seconds) / fadeSeconds : (elapsed_ < seconds ? 1.0f : 0.0f);
    const float next = std::clamp(k, 0.0f, 1.0f);
    if (next == shown_) return;
    shown_ = next;
    text_->color = {color_.r, color_.g, color_.b, color_.a * shown_};
}

}  // namespace Pel
