#include "gameplay/Playground.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Memory.h"
#include "gameplay/Bot.h"
#include "gameplay/Factory.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/LevelConfig.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/Road.h"

namespace Pel {

PEL_REGISTER_TYPE(Playground, "Pel.Playground");

engine::Ref<Playground> Playground::instance_;
engine::Ref<Player> Playground::player_;
std::vector<engine::Ref<Player>> Playground::players_;

Player* Playground::Player() { return player_.Get(); }
void Playground::SetPlayer(Pel::Player* p) { player_ = p; }

// The scene is searched again whenever the remembered reference yields nothing.
Playground* Playground::Instance() {
    if (Playground* p = instance_.Get()) return p;
    Playground* found = engine::FindObjectOfType<Playground>();
    if (!found) found = engine::Object::Create("Playground")->AddComponent<Playground>();
    instance_ = found;
    return found;
}

namespace {
// Objects of a level (about 50 a rider) from which its heap is put on large pages.
constexpr size_t kLargeLevelObjects = 20000;
}  // namespace

void Playground::Load() {
    players_.clear();
    // Old segments leave the road registry (and old riders the level) before new ones arrive.
    engine::Transform* root = transform();
    while (root->childCount() > 0) {
        engine::Transform* child = root->GetChild(root->childCount() - 1);
        child->SetParent(nullptr);
        child->gameObject()->SetActive(false);
        engine::Destroy(child->gameObject());
    }

    const Info::Level& level = PlayInfo::level;
    for (int entry : level.segments)
        Factory::Roads::Create(root, level.theme, entry);
    if (Road::all().empty()) {
        engine::Log::Errorf("Gameplay: level {} has no road segments; no riders are placed", level.number);
        player_ = nullptr;
        return;
    }

    for (size_t i = 0; i < PlayInfo::players.size(); ++i) {
        const Info::Player& setup = PlayInfo::players[i];
        Pel::Player* rider = Factory::Players::Create(setup.characterId, root, {0, 0, 0}, i > 0);
        if (!rider) continue;
        rider->Setup(setup);
        Road::Point start = Road::GetPoint(static_cast<float>(setup.startPositionZ));
        rider->transform()->SetPositionAndRotation(start.position,
                                                   engine::Quat::LookRotation(start.forward, start.upward));
        rider->SetHorizontalPosition(static_cast<float>(setup.startPositionX));
        players_.emplace_back(rider);
    }
    player_ = players_.empty() ? nullptr : players_[0].Get();
    // Hundreds of riders are tens of MB of objects, most of them visited every step: far more
    // 4 KiB pages than the processor keeps translated, so most visits would wait on the page
    // tables too. Their heap goes onto large pages (a level of a few riders stays as it is).
    if (engine::Scene::Current().objectCount() >= kLargeLevelObjects) engine::Memory::UseLargePagesForHeap();
}

void CampainLogic::ResetGame() {
    PlayInfo::Reset();
    Bot::ResetGame();
    Info::Level& level = PlayInfo::level;
    level.number = Host::ProfileCampainLevel();
    // Without a config the level keeps what the reset left, apart from its number.
    if (LevelConfig* config = Factory::Levels::Load(Host::ProfileLevel())) {
        level.botsCount = static_cast<int>(config->bots.size());
        level.killCountToWin = config->killCountToWin;
        level.killReward = config->killScore;
        level.winReward = config->winScore;
        level.bots = config->bots;
        level.segments = config->segments;
        level.theme = config->theme;
        level.maxDuration = config->maxDuration;
        level.forceToFinishTime = config->forceToFinishTime;
    }

    // The player's set-up goes in ahead of the bots, because Load takes the first rider as the
    // player's.
    PlayInfo::players.push_back(Info::Player{});
    const Model::Gameplay& g = Host::Gameplay();
    for (int i = 0; i < level.botsCount; ++i) {
        Info::Player bot;
        bot.id = 1;
        bot.characterId = level.bots[static_cast<size_t>(i)];
        // Bots alternate left and right while moving up the road: with intervals of 2 across and
        // 10 along and a first distance of 20, they start at (-2, 20), (2, 30), (-2, 40).
        bot.startPositionX = i % 2 == 0 ? -g.botsHorizontalInterval : g.botsHorizontalInterval;
        bot.startPositionZ = g.firstBotsVerticalDistance + g.botsVerticalInterval * i;
        PlayInfo::players.push_back(bot);
    }
    Playground::Instance()->Load();
}

void CampainLogic::StartGame() {
    // Installed before the screen opens and the riders start, so the callbacks are in place once
    // play begins.
    PlayInfo::onLeave = &CampainLogic::OnLeave;
    PlayInfo::onLosing = &CampainLogic::OnLosing;
    PlayInfo::onLosed = &CampainLogic::OnLosed;
    PlayInfo::onWin = &CampainLogic::OnWin;
    Host::OpenPlayingScreen();
    // A copy: a state handler may change the list.
    auto riders = Playground::Players();
    for (auto& ref : riders)
        if (Player* rider = ref.Get()) rider->SetState(Player::StateMode::Riding);
}

void CampainLogic::OnLeave(std::function<void(bool)> exitPlaying) {
    // Resuming gives back the speed the game had (a slow motion or a hit-stop goes on where it
    // stood); going home leaves the level at normal speed.
    const float speed = engine::Time::timeScale();
    engine::Time::SetTimeScale(0);
    Host::OpenPausePopup([exitPlaying = std::move(exitPlaying), speed](bool goHome) {
        engine::Time::SetTimeScale(goHome || speed == 0 ? 1 : speed);
        if (exitPlaying) exitPlaying(goHome);
    });
}

void CampainLogic::OnLosing(const std::function<void(bool)>&) {}
void CampainLogic::OnLosed(const std::function<void()>&) {}
void CampainLogic::OnWin(const std::function<void()>&) { Host::OpenWinPopup(); }

}  // namespace Pel
