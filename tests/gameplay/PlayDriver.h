#pragma once
// A headless stand-in for the playing and win screens' physics-step duties: every step it
// moves the player's rider (with the autopilot's steering, or a fixed value), runs the win
// test and, one game second after a win, reports it. Used by the scenario tests and the
// simulation benchmarks.

#include "engine/core/Object.h"
#include "gameplay/Autopilot.h"
#include "gameplay/Playing.h"

namespace gameplaytest {

class PlayDriver : public engine::Component {
public:
    bool autopilot = true;
    float value = 0;   // the steering when the autopilot is off
    bool won = false;  // the win test fired
    float wonAt = -1;  // game time of the win
    template <class V>
    void VisitFields(V& v) {
        engine::Component::VisitFields(v);
    }
    void Start() override { Pel::Playing::BeginPlay(); }
    void FixedUpdate() override {
        Pel::Playing::MovePlayer(autopilot ? Pel::Autopilot::Steer() : value);
        if (Pel::Playing::CheckWin()) {
            won = true;
            wonAt = engine::Time::time();
        }
    }
};

}  // namespace gameplaytest
