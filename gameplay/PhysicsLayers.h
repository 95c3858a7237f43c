#pragma once
// The numbers of the physics layers the gameplay compares against, looked up by name on
// first use. The scene's physics set-up must name layers "Default", "Rider", "Ramp",
// "PickUp", "EnemyTouchArea" and "EnemyInreachArea". A name not (yet) known reads -1 and is
// looked up again on the next use.

namespace Pel {

class PhysicsLayers {
public:
    static int Default();
    static int Rider();
    static int Ramp();
    static int PickUp();
    static int EnemyTouchArea();
    static int EnemyInreachArea();

    PhysicsLayers() = delete;
};

}  // namespace Pel
