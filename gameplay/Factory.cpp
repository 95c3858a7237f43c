/*
 * Turns list positions and pick-up types into loaded assets or fresh clones. Level, rider and road
 * requests go through Pick, which lists the folder by way of Host and wraps the position; road
 * ends and pick-ups are loaded by a fixed name instead. Templates are never placed themselves: a
 * copy is instantiated under the given parent, and the wanted component is fetched from that copy.
 * Failure travels as an empty path or a null pointer, so callers must test the result.
 */
#include "gameplay/Factory.h"

#include "engine/core/Log.h"
#include "gameplay/Bot.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/LevelConfig.h"
#include "gameplay/Player.h"
#include "gameplay/Road.h"

namespace Pel {

PEL_REGISTER_TYPE(Factory, "Pel.Factory");
PEL_REGISTER_TYPE(LevelConfig, "Pel.LevelConfig");

// The C++ remainder takes the sign of the index, so negative results are shifted up by count: with
// 5 entries, 7 gives 2 and -1 gives -1 + 5 = 4. An empty list also yields 0, which is no valid
// position, so Pick tests for emptiness before indexing.
int Factory::Wrap(int index, int count) {
    if (count <= 0) return 0;
    int r = index % count;
    return r < 0 ? r + count : r;
}

namespace {
// The file at position index modulo the folder's length; empty (logged) for an empty folder.
std::string Pick(const std::string& folder, int index) {
    std::vector<std::string> files = Host::ListResources(folder, false);
    if (files.empty()) {
        engine::Log::Errorf("Gameplay: the folder \"{}\" holds no files to choose from", folder);
        return {};
    }
    return files[static_cast<size_t>(Factory::Wrap(index, static_cast<int>(files.size())))];
}

Road* CloneRoad(Road* road, engine::Transform* parent) {
    // Accepting null here lets CreateEnd pass on a failed load directly; a theme without an end
    // piece stays unlogged, unlike a bad segment in Create.
    if (!road) return nullptr;
    engine::Object* copy = engine::Instantiate(road->gameObject(), parent, false);
    return copy ? copy->GetComponent<Road>() : nullptr;
}
}  // namespace

LevelConfig* Factory::Levels::Load(int index) {
    std::string file = Pick(path, index);
    if (file.empty()) return nullptr;
    LevelConfig* config = engine::Resources::LoadAsset<LevelConfig>(file);
    if (!config) engine::Log::Errorf("Gameplay: \"{}\" is not a level definition (Pel.LevelConfig)", file);
    return config;
}

Player* Factory::Players::Create(int index, engine::Transform* parent, engine::Vector3 position, bool isbot) {
    std::string file = Pick(path, index);
    if (file.empty()) return nullptr;
    engine::Object* tmpl = engine::Resources::LoadTemplate(file);
    if (!tmpl || !tmpl->GetComponent<Player>()) {
        engine::Log::Errorf("Gameplay: \"{}\" is not a rider template (no Pel.Player on its root)", file);
        return nullptr;
    }
    engine::Object* copy = engine::Instantiate(tmpl, parent, false);
    if (!copy) return nullptr;
    copy->transform()->SetLocalPosition(position);
    // The Bot goes onto the clone, not the template, so one rider template serves both the player
    // and bots.
    if (isbot) copy->AddComponent<Bot>();
    return copy->GetComponent<Player>();
}

std::string Factory::Roads::ThemeFolder(int theme) {
    return std::string(path) + "Theme_" + std::to_string(theme) + "/";
}

Road* Factory::Roads::Create(engine::Transform* parent, int theme, int index) {
    std::string file = Pick(ThemeFolder(theme), index);
    if (file.empty()) return nullptr;
    Road* road = engine::Resources::Load<Road>(file);
    if (!road) {
        engine::Log::Errorf("Gameplay: \"{}\" is not a road segment (no Road on its root)", file);
        return nullptr;
    }
    return CloneRoad(road, parent);
}

Road* Factory::Roads::CreateEnd(engine::Transform* parent, int theme) {
    return CloneRoad(engine::Resources::Load<Road>(ThemeFolder(theme) + "End"), parent);
}

PickUp* Factory::PickUps::Create(engine::Transform* parent, PickUpSpawner::PickUpType type) {
    PickUp* tmpl = engine::Resources::Load<PickUp>(std::string(path) + PickUpSpawner::TypeName(type));
    if (!tmpl) return nullptr;
    engine::Object* copy = engine::Instantiate(tmpl->gameObject(), parent, false);
    return copy ? copy->GetComponent<PickUp>() : nullptr;
}

}  // namespace Pel
