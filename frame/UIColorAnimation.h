#pragma once
// UIColorAnimation drives a UI graphic's colour along a gradient over `length` seconds of game
// time at `speed`: once to the end, looping back to the start, or back and forth. It writes the
// whole colour, only its red, green and blue, or only its alpha.
//
//   {"component": "Tavrik.UIColorAnimation", "wrapMode": 1, "length": 2,
//    "gradient": {"colorKeys": [[1, 0, 0, 0], [0, 0, 1, 1]]}}
//
// With `randomTime` (the default) each copy starts at a random point of the gradient, so that
// several copies on screen do not pulse in step. The first colour is written on the first frame.

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Gradient.h"
#include "engine/ui/Graphic.h"

namespace Tavrik {

class UIColorAnimation : public engine::Component {
public:
    enum class CopyMode { All = 0, RGB = 1, A = 2 };
    enum class WrapMode { PingPong = 0, Loop = 1, Once = 2 };

    engine::Ref<engine::Graphic> graphic;  // the graphic on this object when not set
    engine::Gradient gradient;
    CopyMode copyMode = CopyMode::All;
    WrapMode wrapMode = WrapMode::PingPong;
    float speed = 1;
    float length = 1;  // seconds of the whole gradient
    bool randomTime = true;
    float time = 0;         // seconds into the gradient
    float timeAdvance = 1;  // +1 / -1: the direction of PingPong

    PEL_FIELDS_DERIVED(Component, graphic, gradient, copyMode, wrapMode, speed, length, randomTime, time,
                       timeAdvance)

    // Advances `time` by dt seconds (times `speed`) and writes the colour.
    void Step(float dt);

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace Tavrik
