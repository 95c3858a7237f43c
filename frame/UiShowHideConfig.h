#pragma once
// UiShowHideConfig: transition settings shared by id, loaded from "Configs/UiShowHideConfig".
// A show/hide element refers to an entry by id; the entry's curve, direction, scale and alpha
// then replace the element's own, and its delay is added to the element's own delay.
//
//     {"asset": "UiShowHideConfig", "configs": [
//        {"name": "SlideFromBottom", "delay": 0, "curve": [[0, 0], [1, 1]],
//         "direction": [0, 1, 0], "scale": [1, 1, 1], "alpha": 0, "id": 2}]}

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Curve.h"
#include "engine/math/Math.h"
#include "toolkit/StaticConfig.h"

namespace Tavrik {

class UiShowHideConfig : public StaticConfig<UiShowHideConfig> {
public:
    // One shared setting.
    struct State {
        std::string name;  // a label only
        float delay = 0;   // seconds, added to the element's own delay
        // Progress over the transition's second: 0 at the hidden pose, 1 at the destination.
        // May overshoot (positions and scales follow it unclamped; alpha is clamped).
        engine::AnimationCurve curve{{0, 0, 0, 0}, {1, 1, 0, 0}};
        engine::Vector3 direction{0, 0, 0};  // slide direction; 600 UI units per unit
        engine::Vector3 scale{1, 1, 1};      // local scale at the hidden pose
        float alpha = 0;                     // group alpha at the hidden pose
        int32_t id = 0;                      // > 0 to be found
        PEL_FIELDS(name, delay, curve, direction, scale, alpha, id)
    };

    std::vector<State> configs;
    PEL_FIELDS_DERIVED(StaticConfigBase, configs)

    // The first entry with `id`; `defaultState` for an id of 0 or below (without loading the
    // asset) or when no entry has it. The pointer is valid until the asset is unloaded: use it
    // within one call.
    static const State* GetStateById(int32_t id, const State* defaultState = nullptr);

    // Gives every entry whose id is 0 or below the next number after the largest id, in list
    // order. Returns how many entries got one.
    int AssignIds();

    // Entries without an id are given one (and logged), so that every entry can be found.
    void OnInitialize() override;
};

}  // namespace Tavrik
