// pel_gallery OUT_DIR [WIDTH HEIGHT [SECONDS]]: renders the game's screens offscreen to PNG files for the
// README: the main screen, a level of each theme being played (SECONDS in, default 9), the win
// screen (opened over the desert level) and the lose screen (the rider knocked out in the forest).
// The game runs as it does headless (a virtual clock, 1/60 s a frame) with a fixed seed and
// fresh saved data, so the same build gives the same pictures.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/math/Random.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/render/Renderer.h"
#include "engine/web/WebRequest.h"
#include "frame/GameManager.h"
#include "frame/State_Lose.h"
#include "frame/State_Win.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"
#include "services/Profile.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

std::unique_ptr<Renderer> renderer;

void Run(int frames) {
    for (int i = 0; i < frames; ++i)
        Engine::Instance().RunFrame();
}

bool Shot(const fs::path& dir, const std::string& name) {
    renderer->RenderFrame();
    const fs::path file = dir / (name + ".png");
    if (!renderer->SaveScreenshot(file.string())) {
        std::fprintf(stderr, "pel_gallery: %s could not be written\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

// Builds the level of the first profile level (1 …) whose road has `theme`; false if none has.
bool LoadLevelOfTheme(int theme) {
    for (int level = 1; level <= 40; ++level) {
        Infrastructure::Profile::SetLevel(level);
        Pel::CampainLogic::ResetGame();
        Run(2);
        if (Pel::PlayInfo::level.theme == theme) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: pel_gallery OUT_DIR [WIDTH HEIGHT [SECONDS]]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const int width = argc >= 4 ? std::atoi(argv[2]) : 1280, height = argc >= 4 ? std::atoi(argv[3]) : 720;
    const double seconds = argc == 5 ? std::atof(argv[4]) : 9.0;
    if (width < 64 || height < 64 || width > 7680 || height > 4320 || seconds < 0 || seconds > 600) {
        std::fprintf(stderr, "pel_gallery: the size or the seconds are out of range\n");
        return 2;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    renderer = Renderer::CreateOffscreen(width, height);
    if (!renderer) {
        std::fprintf(stderr, "pel_gallery: no OpenGL context could be made\n");
        return 1;
    }
    const fs::path data = fs::temp_directory_path() / ("pel_gallery_" + std::to_string(::getpid()));
    Application::SetDataDir(data.string());
    Application::SetHeadless(true);
    WebRequest::SetOffline(true);
    Random::InitState(1);
    Engine::Instance().Init({.headless = true});
    Startup::Run(StartupMoment::BeforeSplashScreen);
    if (!Scene::Current().Load("Scenes/Main")) {
        std::fprintf(stderr, "pel_gallery: the first scene could not be loaded\n");
        return 1;
    }
    Startup::Run(StartupMoment::AfterSceneLoad);
    bool ok = true;
    // The main screen builds its level behind the menu once its loading screen is done.
    for (int i = 0; i < 1200 && !Pel::Playground::Player(); ++i)
        Run(1);
    Run(90);
    ok = Shot(out, "main") && ok;

    const char* themes[] = {"playing-city", "playing-desert", "playing-forest"};
    for (int theme = 0; theme < 3; ++theme) {
        if (!LoadLevelOfTheme(theme)) {
            std::fprintf(stderr, "pel_gallery: no level has theme %d\n", theme);
            ok = false;
            continue;
        }
        Pel::CampainLogic::StartGame();
        Run(int(seconds * 60));
        ok = Shot(out, themes[theme]) && ok;
        if (theme == 1) {
            Pel::Host::OpenWinPopup();
            Run(150);
            ok = Shot(out, "win") && ok;
            Tavrik::GameManager::ClosePopup(true);
        }
        if (theme == 2) {
            if (Pel::Player* me = Pel::Playground::Player()) me->TakeDamage(me->Health());
            Run(240);
            ok = Shot(out, "lose") && ok;
        }
    }
    Scene::Current().Reset();
    renderer.reset();
    fs::remove_all(data, ec);
    return ok ? 0 : 1;
}
