#pragma once
// A weapon handed out by a crowbar pick-up: how hard it hits and how many strikes it lasts.

#include "engine/core/Object.h"

namespace Pel {

class Weapon : public engine::Component {
public:
    enum class WeaponType { Crowbar = 0, TireIron = 1, Plank = 2 };

    WeaponType type = WeaponType::Crowbar;

    PEL_FIELDS_DERIVED(engine::Component, type, damagePower, durability)

    int DamagePower() const { return damagePower; }
    int Durability() const { return durability; }
    // A weapon built in code (as its template would set it).
    void SetDamagePower(int value) { damagePower = value; }

private:
    int damagePower = 3;  // added to the holder's power (the sum capped at 3)
    int durability = 2;   // strikes it lasts
};

}  // namespace Pel
