#pragma once
// Makes a HUD element answer changes: it watches either a Text (a new text: a count went up)
// or the active children of its object (one fewer: a health point was lost) and then pops its
// object's scale up to `popScale` and back over `seconds` of unscaled time, tinting the
// watched graphics with `flashColor` on the way. Only the look changes.

#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace engine {
class Text;
}

namespace Pel {

class HudPulse : public engine::Component {
public:
    // A text to watch; when unset, the number of active children of this object is watched.
    engine::Ref<engine::Text> text;
    float popScale = 1.4f;
    float seconds = 0.35f;
    engine::Color flashColor{1, 0.9f, 0.3f, 1};

    PEL_FIELDS_DERIVED(engine::Component, text, popScale, seconds, flashColor)

    void Start() override;
    void LateUpdate() override;

    // The pop's progress, 0 (at rest) … 1 (just started).
    float Pulse() const;

private:
    int ActiveChildren() const;

    std::string lastText_;
    int lastCount_ = -1;
    float left_ = 0;
    engine::Vector3 restScale_{1, 1, 1};
    engine::Color textColor_{1, 1, 1, 1};
};

}  // namespace Pel
