#pragma once
// Pel::Config: the game's settings, loaded from "Configs/Config".
//
// `dynamicModel` (cross-promotion, social links, gameplay tuning, rewards, shop, profile preset)
// is replaced at initialisation by its persisted copy and may be changed by remote
// configuration; `serverUrls` and `staticModel` always come from the asset. The records of
// Pel::Model keep their fields in this order in assets and stored JSON; distances are world
// units, durations seconds, speeds world units per second.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Curve.h"
#include "engine/math/Math.h"
#include "services/InfrastructureConfig.h"
#include "services/RewardModel.h"
#include "toolkit/StaticConfig.h"
#include "toolkit/TypeValue.h"

namespace Pel {
namespace Model {

class ServerUrls {
public:
    // The cross-promotion list URL with the local time in ticks added to its query ("?" or,
    // when it has a query already, "&"; before any "#" fragment), so that every request
    // bypasses caches.
    std::string CrossAdsUrl() const;
    PEL_FIELDS(crossAds)

private:
    std::string crossAds = "https://ads.tavrik.example/ads/crossvideoads.txt";
};

struct AdCross {
    int32_t adcross = 0;   // version of a remote record; a remote record applies only when > 0
    int32_t minLevel = 4;  // videos appear only when the profile level is greater
    int32_t interval = 3;  // ... and only at levels that are a multiple of this (0: never)
    std::string names;     // an entry may show when its id occurs in this text
    PEL_FIELDS(adcross, minLevel, interval, names)
};

struct Socials {
    int32_t rateUsLevel = 2;
    std::string privacyPolicyUrl = "https://tavrik.example/privacy";
    std::string instagramUrlGlobal = "https://social.tavrik.example/tavrik.games";
    std::string instagramUrlIran = "https://social.tavrik.example/tavrik.games.ir";
    PEL_FIELDS(rateUsLevel, privacyPolicyUrl, instagramUrlGlobal, instagramUrlIran)
};

// A camera pose for one rider state.
struct CameraDetail {
    engine::Vector3 cameraPosition{0, 0, 0};  // offset from the rider's body
    engine::Vector3 cameraRotation{0, 0, 0};  // Euler angles, degrees
    engine::Vector3 cameraBlending{0, 0, 0};  // per-axis chase rates, 1/seconds
    PEL_FIELDS(cameraPosition, cameraRotation, cameraBlending)
};

struct Gameplay {
    float sideMoveSpeed = 3.0f;
    float baseSpeed = 3.0f;
    int32_t botsHorizontalInterval = 2;
    int32_t botsVerticalInterval = 5;
    int32_t firstBotsVerticalDistance = 20;
    float acceleratorBoostPower = 1.2f;
    float deceleratorBoostPower = 1.2f;
    float acceleratorBoostDuration = 1.0f;
    int32_t acceleratorAdditionalDamage = 2;
    int32_t jumpAttackAdditionalDamage = 2;
    float collisionSpeedEffect = 0.5f;
    float collisionSpeedDuration = 0.5f;
    float lookDirectionTurnSpeed = 5.0f;
    float botApproachSpeed = 0.1f;
    float botAttackTimeIntervals = 5.0f;
    float botAttackDuration = 1.0f;
    float botAttackSpeed = 1.0f;
    float hitForce = 40.0f;
    float attackAnimationDuration = 1.0f;
    float disableControllerDuration = 1.0f;
    float roadWidth = 10.0f;
    float rampJumpForce = 10.0f;
    float slowMotionDuration = 1.0f;
    float slowMotionSpeed = 0.2f;
    CameraDetail readyCamera;
    CameraDetail ridingCamera;
    CameraDetail bossCamera;
    CameraDetail loseCamera;
    CameraDetail winCamera;
    CameraDetail slowMotionCamera;
    float interStateBlendDuration = 1.0f;
    float cameraShakeDuration = 1.0f;
    engine::AnimationCurve cameraShakeCurve;

    PEL_FIELDS(sideMoveSpeed, baseSpeed, botsHorizontalInterval, botsVerticalInterval,
               firstBotsVerticalDistance, acceleratorBoostPower, deceleratorBoostPower,
               acceleratorBoostDuration, acceleratorAdditionalDamage, jumpAttackAdditionalDamage,
               collisionSpeedEffect, collisionSpeedDuration, lookDirectionTurnSpeed, botApproachSpeed,
               botAttackTimeIntervals, botAttackDuration, botAttackSpeed, hitForce, attackAnimationDuration,
               disableControllerDuration, roadWidth, rampJumpForce, slowMotionDuration, slowMotionSpeed,
               readyCamera, ridingCamera, bossCamera, loseCamera, winCamera, slowMotionCamera,
               interStateBlendDuration, cameraShakeDuration, cameraShakeCurve)
};

struct Reward {
    struct Item {
        std::string title;
        RewardModel model;
        Tavrik::TypeValue price;
        PEL_FIELDS(title, model, price)
    };
    RewardModel instagram;  // the reward for following the maker's social page
    RewardModel campainWinSample;
    std::vector<Item> rewardList;
    PEL_FIELDS(instagram, campainWinSample, rewardList)
};

// Placeholders that keep their place in the dynamic record and in stored JSON.
struct Shop {
    template <class V>
    void VisitFields(V&) {}
};
struct ProfilePreset {
    template <class V>
    void VisitFields(V&) {}
};
struct ApiKeys {
    template <class V>
    void VisitFields(V&) {}
};

struct Vibration {
    int32_t win = 70;  // strengths of the win and lose moments
    int32_t lose = 70;
    PEL_FIELDS(win, lose)
};

struct StaticModel {
    Vibration vibration;
    PEL_FIELDS(vibration)
};

struct DynamicModel {
    AdCross adCross;
    Socials socials;
    Gameplay gameplay;
    Reward reward;
    Shop shop;
    ProfilePreset profilePreset;
    PEL_FIELDS(adCross, socials, gameplay, reward, shop, profilePreset)
};

}  // namespace Model

class Config : public Tavrik::StaticConfig<Config> {
public:
    Model::ServerUrls serverUrls;
    Model::DynamicModel dynamicModel;
    Model::StaticModel staticModel;
    PEL_FIELDS_DERIVED(StaticConfigBase, serverUrls, dynamicModel, staticModel)

    static Model::AdCross& AdCross() { return Instance().dynamicModel.adCross; }
    static Model::Socials& Socials() { return Instance().dynamicModel.socials; }
    static Model::Gameplay& Gameplay() { return Instance().dynamicModel.gameplay; }
    static Model::Reward& Rewards() { return Instance().dynamicModel.reward; }
    static Model::Shop& Shop() { return Instance().dynamicModel.shop; }
    static Model::ProfilePreset& ProfilePreset() { return Instance().dynamicModel.profilePreset; }
    static Model::DynamicModel& DynamicData() { return Instance().dynamicModel; }
    static Model::StaticModel& StaticData() { return Instance().staticModel; }
    static Model::ServerUrls& ServerUrls() { return Instance().serverUrls; }
    static Infrastructure::Model::AdPlaces& AdPlaces() { return Infrastructure::Config::AdPlaces(); }

    // Persists the current dynamic record.
    static void Save();
    // Replaces the dynamic record by the one in `json` and persists it; text shorter than 2
    // characters does nothing, text that does not parse is logged and changes nothing.
    static void Save(std::string_view json);

    void OnInitialize() override;
};

}  // namespace Pel
