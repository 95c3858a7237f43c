#pragma once
// Fades a hint out once it has been read: the Text on the same object shows for `seconds` of
// game time after the object is enabled, then fades to nothing over `fadeSeconds`. Enabled
// again (a new level's screen), it shows again.

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class Text;
}

namespace Pel {

class HintFade : public engine::Component {
public:
    float seconds = 5;
    float fadeSeconds = 1;

    PEL_FIELDS_DERIVED(engine::Component, seconds, fadeSeconds)

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;

    // How much of the hint shows, 1 (all) … 0 (gone).
    float Shown() const { return shown_; }

private:
    engine::Text* text_ = nullptr;
    engine::Color color_{1, 1, 1, 1};
    float elapsed_ = 0;
    float shown_ = 1;
};

}  // namespace Pel
