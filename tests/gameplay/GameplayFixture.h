#pragma once
// Shared set-up of the gameplay tests: a clean headless engine, the gameplay's doors replaced
// by recorders, a tuning record of defaults each test may change, the physics layer names,
// and builders for straight roads and riders made in code (the shape of a rider template).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "frame/InputManager.h"
#include "frame/testing/Reset.h"
#include "gameplay/Gameplay.h"

namespace gameplaytest {

using engine::Object;
using engine::Vector3;

// Layer numbers the tests name (the same numbers as the game's physics layer asset).
constexpr int kRider = 8, kRamp = 9, kPickUp = 10, kTouch = 11, kReach = 12;

inline void NameLayers() {
    engine::Layers::SetLayerName(kRider, "Rider");
    engine::Layers::SetLayerName(kRamp, "Ramp");
    engine::Layers::SetLayerName(kPickUp, "PickUp");
    engine::Layers::SetLayerName(kTouch, "EnemyTouchArea");
    engine::Layers::SetLayerName(kReach, "EnemyInreachArea");
}

inline void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// What went through the doors.
struct Recorder {
    std::vector<std::string> sounds;
    std::vector<int> vibrations;
    int playingScreens = 0, loseScreens = 0, winPopups = 0, pausePopups = 0;
    std::function<void(bool)> pauseClose;  // the pause popup's close handler, when opened
};

// A straight road segment of `length` along +z from the origin of the world (chained after
// the road's last segment when there is one).
inline Road* MakeStraightSegment(float length, float width = 10, engine::Transform* parent = nullptr) {
    Object* o = Object::Create("Segment");
    o->SetActive(false);
    auto* spline = o->AddComponent<Tavrik::Spline::Spline>();
    spline->auto_ = false;
    spline->parts = 10;
    for (int i = 0; i < 2; ++i) {
        Object* p = Object::Create("P" + std::to_string(i), o->transform());
        p->transform()->SetLocalPosition({0, 0, i * length});
        p->AddComponent<Tavrik::Spline::SplinePoint>();
    }
    auto* road = o->AddComponent<Road>();
    road->width = width;
    road->buildSurface = false;
    o->SetActive(true);
    if (parent) o->transform()->SetParent(parent, false);
    return road;
}

// The parts of a rider made in code.
struct RiderParts {
    Pel::Player* player = nullptr;
    Object* body = nullptr;
    Object* visual = nullptr;
    Object* rightWeapon = nullptr;
    Object* leftWeapon = nullptr;
    Object* accelerator = nullptr;
    Object* readyEffect = nullptr;
    engine::Animator* animator = nullptr;
    std::vector<Object*> bars;
};

// A rider shaped like the rider templates: root (Player) → Body (CollisionController) with
// the visual, weapons, effects and `bars` health-bar objects. With `bot`, a Bot is added.
inline RiderParts MakeRider(const std::string& name, int bars = 3, bool bot = false,
                            engine::Transform* parent = nullptr) {
    RiderParts r;
    Object* root = Object::Create(name, parent);
    r.body = Object::Create("Body", root->transform());
    r.body->SetLayer(kRider);
    r.visual = Object::Create("Visual", r.body->transform());
    r.animator = r.visual->AddComponent<engine::Animator>();
    r.rightWeapon = Object::Create("RightWeapon", r.visual->transform());
    r.leftWeapon = Object::Create("LeftWeapon", r.visual->transform());
    r.accelerator = Object::Create("Accelerator", r.body->transform());
    r.readyEffect = Object::Create("Ready", r.body->transform());
    for (Object* o : {r.rightWeapon, r.leftWeapon, r.accelerator, r.readyEffect})
        o->SetActive(false);
    r.player = root->AddComponent<Pel::Player>();
    r.player->SetChildObject(r.body->transform());
    r.player->visual = r.visual->transform();
    r.player->characterAnimator = r.animator;
    r.player->rightHandWeapon = r.rightWeapon;
    r.player->leftHandWeapon = r.leftWeapon;
    r.player->acceleratorEffectObject = r.accelerator;
    r.player->readyToAttackEffect = r.readyEffect;
    for (int i = 0; i < bars; ++i) {
        Object* bar = Object::Create("Bar" + std::to_string(i), r.body->transform());
        r.bars.push_back(bar);
    }
    r.player->SetHealthBars({r.bars.begin(), r.bars.end()});
    r.player->SetHealth(bars);
    r.body->AddComponent<Pel::CollisionController>()->player = r.player;
    if (bot) root->AddComponent<Pel::Bot>();
    return r;
}

class GameplayTest : public ::testing::Test {
protected:
    Pel::Model::Gameplay tuning;
    Recorder rec;

    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        engine::Time::SetFixedDeltaTime(0.02f);
        engine::Random::InitState(12345);
        NameLayers();
        Pel::Host::Reset();
        auto& h = Pel::Host::Installed();
        h.gameplay = &tuning;
        h.playSound = [this](const std::string& clip, float) { rec.sounds.push_back(clip); };
        h.vibrate = [this](int ms) { rec.vibrations.push_back(ms); };
        h.openPlayingScreen = [this] { ++rec.playingScreens; };
        h.openLoseScreen = [this] { ++rec.loseScreens; };
        h.openWinPopup = [this] { ++rec.winPopups; };
        h.openPausePopup = [this](std::function<void(bool)> close) {
            ++rec.pausePopups;
            rec.pauseClose = std::move(close);
        };
        auto& sounds = Pel::Factory::Instance().soundEffects;
        sounds = {"btn", "start", "win", "lose", "multiply", "damage", "heal", "weapon", "accel", "obstacle"};
        Pel::PlayInfo::Reset();
        Pel::Bot::ResetGame();
        Pel::Playground::SetPlayer(nullptr);
        pel::testing::ResetFrameState();
    }
    void TearDown() override {
        pel::testing::ResetFrameState();  // no key or stick held into the next test
        engine::Scene::Current().Reset();
        Pel::Host::Reset();
        engine::Time::SetTimeScale(1);
        engine::Time::SetFixedDeltaTime(0.02f);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }
    // Runs frames until `seconds` of game time have passed.
    void Seconds(float seconds) {
        float end = engine::Time::time() + seconds;
        while (engine::Time::time() < end - 1e-6f)
            engine::Engine::Instance().RunFrame();
    }
    int Count(const std::string& sound) const {
        return static_cast<int>(std::count(rec.sounds.begin(), rec.sounds.end(), sound));
    }
};

}  // namespace gameplaytest
