#pragma once
// A level definition: which road segments of which theme make up the road, which riders ride
// as bots, how many knock-outs win, what the level pays, and its timing. One configuration
// asset per level in "Game/Levels/".

#include <vector>

#include "engine/core/Resources.h"

namespace Pel {

class LevelConfig : public engine::Asset {
public:
    int index = 0;               // the designer's level number; not read at run time
    int theme = 0;               // selects "Game/Roads/Segments/Theme_" + theme + "/"
    int killCountToWin = 1;      // knock-outs needed to win
    int killScore = 100;         // score per required knock-out
    int winScore = 500;          // score for winning
    std::vector<int> bots;       // rider template index of each bot, in order
    std::vector<int> segments;   // template index of each road segment within the theme, in order
    int maxDuration = 60;        // seconds of the bots' level clock (scales when bots start to attack)
    int forceToFinishTime = 40;  // level-clock second after which more bots attack at once

    PEL_FIELDS(index, theme, killCountToWin, killScore, winScore, bots, segments, maxDuration,
               forceToFinishTime)
};

}  // namespace Pel
