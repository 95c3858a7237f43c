#pragma once
// The level root: sits at the world origin without rotation or scale and holds the level's
// road segments and riders as its children. Class-wide: the player's rider and all riders.

#include <functional>
#include <vector>

#include "engine/core/Object.h"
#include "toolkit/Base.h"

namespace Pel {

class Player;

class Playground : public Tavrik::Base {
public:
    // The Playground already in the scene, else a new object "Playground" with one. Remembered.
    static Playground* Instance();
    // The player's rider (null before the first build).
    static Pel::Player* Player();
    static void SetPlayer(Pel::Player* p);
    // All riders of the level, the player's first.
    static const std::vector<engine::Ref<Pel::Player>>& Players() { return players_; }

    // Builds road and riders from the play state: removes the previous level's children, lays
    // the level's segments, clones one rider per set-up at its start point.
    void Load();

    template <class V>
    void VisitFields(V& v) {
        engine::Component::VisitFields(v);
    }

private:
    static engine::Ref<Playground> instance_;
    static engine::Ref<Pel::Player> player_;
    static std::vector<engine::Ref<Pel::Player>> players_;
};

// Builds and starts the campaign level.
class CampainLogic {
public:
    // Builds the level scene for the profile's current level (every time the main screen is created).
    static void ResetGame();
    // Starts the built level: installs the level callbacks, opens the playing screen and sets
    // every rider riding.
    static void StartGame();

    CampainLogic() = delete;

private:
    static void OnLeave(std::function<void(bool)> exitPlaying);
    static void OnLosing(const std::function<void(bool)>& exitPlaying);
    static void OnLosed(const std::function<void()>& exitPlaying);
    static void OnWin(const std::function<void()>& exitPlaying);
};

}  // namespace Pel
