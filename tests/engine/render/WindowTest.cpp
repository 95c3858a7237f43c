/*
 * Runs the SDL window and the offscreen screenshot path for real and judges them by pixels,
 * callbacks and saved files. The first test opens a window, draws a red cube, then feeds
 * hand-built SDL events to the window and looks for their effects in a component, the input state,
 * the data folder and the engine. The second renders to a PNG with no window open and loads it
 * back. Both work on the process-wide engine and scene, so they reset the scene before and after.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Screen.h"
#include "engine/render/WindowSystem.h"
#include "engine/ui/Input.h"

using namespace engine;

namespace {

// Writes each callback down as a word, so one comparison checks the count and the order of
// notices.
struct Notices : Component {
    std::vector<std::string> seen;
    void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
};

SDL_Event WindowEvent(Uint8 what, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

// Fields other than the type and key symbol stay zero, so the event has no modifiers and is not an
// auto-repeat.
SDL_Event Key(SDL_EventType type, SDL_Keycode k) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    return e;
}

// The window path without a display: SDL's offscreen video driver runs the same code.
TEST(WindowSystemTest, EventsReachTheEngineAndFramesDraw) {
    // SDL reads this when its video part starts, so it must be set before the window opens.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Engine::Instance().Init({.headless = true});
    Scene::Current().Reset();
    Input::Reset();
    auto dir = std::filesystem::temp_directory_path() / "pel_window_test";
    // A screenshot left by an earlier run would break the count of one file below.
    std::filesystem::remove_all(dir);
    Application::SetDataDir(dir.string());

    auto window = WindowSystem::Open({.width = 320, .height = 200, .title = "test"});
    if (!window) GTEST_SKIP() << "SDL cannot open a window with the offscreen driver here";
    EXPECT_EQ(Screen::width(), 320);
    EXPECT_EQ(Screen::height(), 200);

    Object* cam = Object::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->backgroundColor = Color::Black();
    cam->transform()->SetPosition({0, 0, -3});
    // The scene has no light, so an unlit shader is needed for the red to arrive at full strength.
    auto red = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    red->color = Color::Red();
    CreatePrimitive(PrimitiveType::Cube)->GetComponent<MeshRenderer>()->material = red;
    auto* notices = Object::Create("Listener")->AddComponent<Notices>();

    Engine::Instance().RunFrame();  // draws and swaps
    Texture2D pic;
    ASSERT_TRUE(window->renderer().ReadPixels(pic));
    // Colours are judged on a picture read straight after drawing, because a swap may leave the
    // back buffer undefined. The read after RunFrame is checked for success alone.
    window->renderer().RenderFrame();
    ASSERT_TRUE(window->renderer().ReadPixels(pic));
    // (160, 100) is the middle of the 320x200 window, where the cube is; (2, 2) lies in a corner
    // and shows the black background.
    EXPECT_GT(pic.GetPixel(160, 100).r, 0.9f);
    EXPECT_LT(pic.GetPixel(2, 2).r, 0.1f);

    window->Handle(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    window->Handle(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));  // once per change
    window->Handle(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(notices->seen, (std::vector<std::string>{"blur", "pause", "focus", "resume"}));

    // Keys go to the UI's input; F12 also saves a screenshot in the data folder.
    window->Handle(Key(SDL_KEYDOWN, SDLK_ESCAPE));
    window->Handle(Key(SDL_KEYDOWN, SDLK_F12));
    // The key queries follow BeginFrame, which makes both presses handled since the last frame
    // count as down in this one.
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::F12));
    auto shots = Files::ListFiles(Files::Combine(Application::persistentDataPath(), "Screenshots"));
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_NE(shots[0].find("Screenshot_"), std::string::npos);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    window->Handle(quit);
    EXPECT_TRUE(Engine::Instance().IsQuitRequested());

    window.reset();
    Scene::Current().Reset();
    Input::Reset();
    Application::SetDataDir("");
    std::filesystem::remove_all(dir);
}

TEST(WindowSystemTest, HeadlessScreenshotNeedsNoWindow) {
    Engine::Instance().Init({.headless = true});
    Scene::Current().Reset();
    Object* cam = Object::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->backgroundColor = Color::Green();
    auto path = (std::filesystem::temp_directory_path() / "pel_headless_shot.png").string();
    // Without this, an old picture could pass for the new one.
    std::filesystem::remove(path);
    if (!SaveOffscreenScreenshot(path, 64, 48)) GTEST_SKIP() << "no offscreen GL context here";
    Texture2D png;
    auto bytes = Files::ReadAllBytes(path);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(png.LoadImage(*bytes));
    EXPECT_EQ(png.width(), 64);
    // Nothing but the camera is in the scene, so its green background fills the picture and any
    // pixel would do.
    EXPECT_GT(png.GetPixel(10, 10).g, 0.9f);
    std::filesystem::remove(path);
    Scene::Current().Reset();
}

}  // namespace
