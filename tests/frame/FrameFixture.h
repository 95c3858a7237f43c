#pragma once
// A clean headless engine per test with an assets folder of its own (templates written by the
// test), and the process-wide state of the frame and the layers below forgotten.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "frame/GameManager.h"
#include "frame/GameState.h"
#include "frame/InputManager.h"
#include "frame/Loader.h"
#include "frame/Loading.h"
#include "frame/PopupQueue.h"
#include "frame/Popup_Loading.h"
#include "frame/testing/Reset.h"

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        ResetFrame();
        namespace fs = std::filesystem;
        assets_ =
            fs::temp_directory_path() / ("pel_frame_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(assets_);
        fs::create_directories(assets_ / "States");
        previousAssets_ = engine::Resources::AssetsFolder();
        engine::Resources::SetAssetsFolder(assets_.string());
    }
    void TearDown() override {
        engine::Scene::Current().Reset();
        ResetFrame();
        engine::Resources::SetAssetsFolder(previousAssets_);
        std::filesystem::remove_all(assets_);
    }
    static void ResetFrame() {
        pel::testing::ResetFrameState();
        // Tests decide the update mode themselves (the configuration's own reading has a test).
        pel::testing::SetPopupLoadingUpdateSource([] { return false; });
        Tavrik::GameState::SetHideAll(nullptr);
        Tavrik::GameState::SetShowAll(nullptr);
    }
    // Writes assets/<path>.json.
    void WriteAsset(const std::string& path, const std::string& json) {
        auto file = assets_ / (path + ".json");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << json;
    }
    // A screen template: a UI object named `className` carrying `componentType` (+ members).
    void WriteState(const std::string& className, const std::string& componentType,
                    const std::string& members = "", const std::string& extra = "") {
        WriteAsset("States/" + className,
                   R"({"template": {"name": ")" + className +
                       R"(", "transform": {"type": "RectTransform", "anchoredPosition": [10, 20]},
                       "components": [{"component": ")" +
                       componentType + "\"" + (members.empty() ? "" : ", " + members) + "}]" +
                       (extra.empty() ? "" : ", " + extra) + "}}");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }

    std::filesystem::path assets_;
    std::string previousAssets_;
};
