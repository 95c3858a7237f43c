#pragma once
// The resource factory: the game's sound clips and the loaders of level definitions,
// riders, road segments and pick-ups. Every folder is listed through the resource catalogue
// (sorted by id) and a file is taken by its position: index modulo the list length.

#include <string>

#include "engine/core/Resources.h"
#include "engine/math/Math.h"
#include "gameplay/PickUp.h"
#include "toolkit/StaticConfig.h"

class Road;

namespace Pel {

class LevelConfig;
class Player;

class Factory : public Tavrik::StaticConfig<Factory> {
public:
    // The game's sound clips, by resource path (an empty path plays nothing).
    struct SoundEffects {
        std::string buttonClick;
        std::string start;
        std::string win;
        std::string lose;
        std::string multiplyReward;
        std::string damage;
        std::string heal;
        std::string weapon;
        std::string accelerator;
        std::string obstacle;
        PEL_FIELDS(buttonClick, start, win, lose, multiplyReward, damage, heal, weapon, accelerator, obstacle)
    };

    SoundEffects soundEffects;
    PEL_FIELDS_DERIVED(Tavrik::StaticConfigBase, soundEffects)

    // The asset is "Configs/Factory", loaded on first use (Instance(); defaults, logged, when missing).
    static const SoundEffects& Sounds() { return Instance().soundEffects; }

    struct Levels {
        static constexpr const char* path = "Game/Levels/";
        // The definition at position index modulo the number of definitions; null (logged)
        // when the folder is empty or the file is not a level definition.
        static LevelConfig* Load(int index);
    };

    struct Players {
        static constexpr const char* path = "Game/Riders/";
        // Clones the rider template at position index modulo the count under `parent` (template
        // local transform kept), puts it at local `position`, adds a Bot when `isbot`. Null
        // (logged) when the folder is empty or the template has no Player.
        static Player* Create(int index, engine::Transform* parent, engine::Vector3 position, bool isbot);
    };

    struct Roads {
        static constexpr const char* path = "Game/Roads/Segments/";
        // "Game/Roads/Segments/Theme_" + theme + "/".
        static std::string ThemeFolder(int theme);
        // Clones the segment template at position index modulo the count of the theme's folder
        // under `parent`; the clone lays itself onto the end of the road while it is made.
        static Road* Create(engine::Transform* parent, int theme, int index);
        // The theme's "End" piece, or null when the theme has none.
        static Road* CreateEnd(engine::Transform* parent, int theme);
    };

    struct PickUps {
        static constexpr const char* path = "Prefabs/PickUps/";
        // Clones "Prefabs/PickUps/" + the type's name under `parent`, template transform kept;
        // null when there is no such template.
        static PickUp* Create(engine::Transform* parent, PickUpSpawner::PickUpType type);
    };

    // Position `index` in a list of `count` entries (index modulo count, never negative).
    static int Wrap(int index, int count);
};

}  // namespace Pel
