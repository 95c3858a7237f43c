#pragma once
// The reward record the configuration assets share.

#include <cstdint>
#include <string>

#include "engine/core/Reflect.h"

// A reward: what ("Gem", "Key", "Coin" or "Score", exact spelling), how much (as text) and
// `life` (whole number; its meaning is the caller's).
struct RewardModel {
    std::string type;
    std::string value;
    int32_t life = 0;
    PEL_FIELDS(type, value, life)

    bool IsGem() const { return type == "Gem"; }
    bool IsKey() const { return type == "Key"; }
    bool IsCoin() const { return type == "Coin"; }
    bool IsScore() const { return type == "Score"; }
    friend bool operator==(const RewardModel&, const RewardModel&) = default;
};
