/*
 * Gives tests reset engine and service state and deletes their directory afterwards, so tests
 * sharing one process do not see each other's saves. SetUp points the engine at the new directory
 * before opening the preference store, whose path is derived from it, and TearDown closes the
 * store before removing that directory. Loaded configuration is unloaded before each switch of
 * assets folder, so nothing stays from the old one. Tests then write assets, step frames and wait
 * for tasks through the helpers.
 */
#pragma once
// A clean headless engine per test with its own data folder (persistent data, cache and the
// preference store under a fresh temporary directory) and, when asked, its own assets folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/prefs/Prefs.h"
#include "services/Config.h"
#include "services/CrossAdsConfig.h"
#include "services/OnlineTimer.h"
#include "services/Profile.h"
#include "services/testing/Reset.h"
#include "toolkit/Core.h"

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        // mkdtemp replaces the six X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/pel_services_XXXXXX";
        // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs, with
        // dir empty.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        engine::Application::SetDataDir(dir);
        ASSERT_TRUE(engine::Prefs::Open(
            engine::Files::Combine(engine::Application::persistentDataPath(), "prefs.sqlite")));
        UseShippedAssets();
        Infrastructure::Profile::ResetState();
        Tavrik::Online::Timer::SetTickSource(nullptr);
        Tavrik::Online::Timer::Load();
        pel::testing::ResetServicesState();
    }

    void TearDown() override {
        engine::Scene::Current().Reset();
        pel::testing::ResetServicesState();
        Infrastructure::Profile::ResetState();
        Tavrik::Online::Timer::SetTickSource(nullptr);
        UnloadConfigs();
        engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        engine::Prefs::Close();
        engine::Application::SetDataDir("");
        std::filesystem::remove_all(dir);
    }

    // A new process as far as the configuration assets are concerned.
    static void UnloadConfigs() {
        Pel::Config::Unload();
        Infrastructure::Config::Unload();
        CrossAdsConfig::Unload();
        Tavrik::Core::Unload();
        engine::Resources::ClearCache();
    }

    void UseShippedAssets() {
        UnloadConfigs();
        engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
    }

    // Switches to an assets folder of this test's own, holding the shipped core asset.
    std::string UseOwnAssets() {
        // Lies inside dir, so TearDown deletes it along with the rest.
        std::string assets = dir + "/assets";
        std::filesystem::create_directories(assets + "/Configs");
        std::filesystem::copy_file(std::string(PEL_SOURCE_DIR) + "/assets/Configs/Core.json",
                                   assets + "/Configs/Core.json",
                                   std::filesystem::copy_options::overwrite_existing);
        UnloadConfigs();
        engine::Resources::SetAssetsFolder(assets);
        return assets;
    }

    // Takes a path without extension, relative to the current assets folder: "Configs/Core"
    // becomes Configs/Core.json. Call UseOwnAssets first, or the file lands in the source tree.
    void WriteAsset(const std::string& path, const std::string& json) {
        std::string file = engine::Resources::AssetsFolder() + "/" + path + ".json";
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The temporary stream closes at the end of this statement, so the data is written out
        // before the cache is cleared.
        std::ofstream(file, std::ios::binary) << json;
        engine::Resources::ClearCache();
    }

    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }
    // Runs frames until the task has finished (at most `maxFrames`).
    template <class T>
    static bool RunUntilDone(const engine::Task<T>& task, int maxFrames = 10000) {
        // Completion is tested before each frame, so a finished task runs none, and the limit
        // turns a stuck task into a false result.
        for (int i = 0; i < maxFrames && !task.IsCompleted(); ++i)
            engine::Engine::Instance().RunFrame();
        return task.IsCompleted();
    }

    std::string dir;
};
