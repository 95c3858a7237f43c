/*
 * Picks an advertising place by the current level's mode and shows it as an interstitial or a
 * rewarded ad. Callers name one candidate per mode as a pointer to member, and ForMode resolves
 * the matching one against the configuration record, with null meaning that the mode has no place.
 * Rewarded requests answer null with false, while the level-end interstitial is just left out.
 */
#include "frame/LevelAds.h"

#include <utility>

#include "gameplay/Gameplay.h"
#include "services/InfrastructureConfig.h"

namespace Pel {

namespace {

using Mode = Info::Level::Mode;
using Record = Infrastructure::Model::AdPlaces;

Record& AllPlaces() { return Infrastructure::Config::AdPlaces(); }

// The place of the current mode, picked from the three given members; null for other modes.
Ad::Place* ForMode(Ad::Place Record::*campaign, Ad::Place Record::*bonus, Ad::Place Record::*challenge) {
    // The returned pointer refers into this shared record, so callers must not delete it.
    Record& p = AllPlaces();
    switch (PlayInfo::level.mode) {
        case Mode::Campaign:
            return campaign ? &(p.*campaign) : nullptr;
        case Mode::Bonus:
            return bonus ? &(p.*bonus) : nullptr;
        case Mode::Challenging:
            return challenge ? &(p.*challenge) : nullptr;
    }
    return nullptr;
}

void ShowRewardedOrRefuse(Ad::Place* place, Ad::Callback callback) {
    // A missing place still answers, with false, so a caller waiting for the result is not left
    // hanging. An empty callback is tolerated on that path.
    if (place) Ad::ShowRewarded(*place, std::move(callback));
    else if (callback) callback(false);
}

}  // namespace

void Ad::ShowLeveStart(Callback callback) {
    if (PlayInfo::level.mode == Mode::Campaign) {
        // The interstitial's own result is dropped, so the level can start whether or not it was
        // shown. The callback is moved into the lambda to stay alive until then.
        ShowInterstitial(AllPlaces().campaignStart, [callback = std::move(callback)](bool) {
            if (callback) callback(true);
        });
        return;
    }
    // Campaign has already returned above, so its candidate is null.
    ShowRewardedOrRefuse(ForMode(nullptr, &Record::bonusStart, &Record::challengeStart), std::move(callback));
}

void Ad::ShowLevelEnd() {
    if (Place* place = ForMode(&Record::campaignEnd, &Record::bonusEnd, &Record::challengeEnd))
        ShowInterstitial(*place, nullptr);
}

void Ad::ShowLevelLosing(Callback callback) {
    ShowRewardedOrRefuse(ForMode(&Record::campaignLosing, &Record::bonusLosing, &Record::challengeLosing),
                         std::move(callback));
}

void Ad::ShowLevelSkip(Callback callback) {
    // A Bonus level has no skip offer: nothing happens, and nobody is called back.
    if (PlayInfo::level.mode == Mode::Bonus) return;
    // Campaign and Challenging have a skip place; another mode value gets false.
    ShowRewardedOrRefuse(ForMode(&Record::campaignSkip, nullptr, &Record::challengeSkip),
                         std::move(callback));
}

void Ad::ShowWinClaim(Callback callback) {
    ShowRewardedOrRefuse(Places::LevelWinClaim(), std::move(callback));
}

void Ad::ShowLoseClaim(Callback callback) {
    ShowRewardedOrRefuse(Places::LevelLoseClaim(), std::move(callback));
}

// ShowWinClaim uses this same lookup, so a null here means that it answers false.
Ad::Place* Ad::Places::LevelWinClaim() {
    return ForMode(&Record::campaignWinClaim, &Record::bonusWinClaim, &Record::challengeWinClaim);
}

Ad::Place* Ad::Places::LevelLoseClaim() {
    return ForMode(&Record::campaignLoseClaim, &Record::bonusLoseClaim, &Record::challengeLoseClaim);
}

}  // namespace Pel
