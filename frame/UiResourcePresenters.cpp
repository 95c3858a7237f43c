/*
 * Turns each counter's `source` into an amount: the profile's value and the running level's start,
 * grabbed and available values go to FromSource, which picks or adds them.
 */
#include "frame/UiResourcePresenters.h"

#include "gameplay/Gameplay.h"
#include "services/Profile.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UiCoinsPresenter, "Tavrik.UiCoinsPresenter");
PEL_REGISTER_TYPE(UiGemsPresenter, "Tavrik.UiGemsPresenter");
PEL_REGISTER_TYPE(UiKeysPresenter, "Tavrik.UiKeysPresenter");
PEL_REGISTER_TYPE(UiScoresPresenter, "Tavrik.UiScoresPresenter");

using Infrastructure::Profile;
using Pel::PlayInfo;

int UiCoinsPresenter::Value() const {
    const auto& s = PlayInfo::stats;
    // The enum's number is what FromSource switches on, so reordering SourceType changes the
    // amount shown. With 100 coins at the start and 20 grabbed, source 1 gives 120 and source 2
    // gives 20.
    return FromSource(static_cast<int>(source), Profile::Coins(), s.startCoins, s.grabbedCoins,
                      s.availableCoins);
}

int UiGemsPresenter::Value() const {
    const auto& s = PlayInfo::stats;
    return FromSource(static_cast<int>(source), Profile::Gems(), s.startGems, s.grabbedGems, s.availableGems);
}

int UiKeysPresenter::Value() const {
    const auto& s = PlayInfo::stats;
    return FromSource(static_cast<int>(source), Profile::Keys(), s.startKeys, s.grabbedKeys, s.availableKeys);
}

int UiScoresPresenter::Value() const {
    const auto& s = PlayInfo::stats;
    return FromSource(static_cast<int>(source), Profile::Score(), s.startScore, s.grabbedScore,
                      s.availableScore);
}

}  // namespace Tavrik
