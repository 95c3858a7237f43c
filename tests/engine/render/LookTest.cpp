// Generated textures, the sky, whole-screen effects and merged meshes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshCombine.h"
#include "engine/render/ProceduralTextures.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

// The mean of the three colour channels, with alpha left out. Full red gives 0.33 and full yellow
// 0.67, so the 0.75 bounds below are met only by colours near white.
float Brightness(Color c) { return (c.r + c.g + c.b) / 3; }

TEST(ProceduralTextures, EachIsMadeTheSameEveryTimeAndLoadsByResourcePath) {
    for (const std::string& name : ProceduralTextures::Names()) {
        SCOPED_TRACE(name);
        auto a = ProceduralTextures::Generate(name), b = ProceduralTextures::Generate(name);
        ASSERT_TRUE(a && b);
        EXPECT_GT(a->width(), 0);
        // Compared byte for byte, so any noise in a generator has to come out the same on each
        // call.
        EXPECT_EQ(a->rawData(), b->rawData());
        // Both sides are pointers: the resource path must lead to the very texture that Get hands
        // out, not to an equal copy.
        EXPECT_EQ(Resources::LoadOther<Texture2D>("Generated/" + name), ProceduralTextures::Get(name));
    }
    EXPECT_FALSE(ProceduralTextures::Get("Generated/NoSuchThing"));
    EXPECT_FALSE(ProceduralTextures::IsGeneratedPath("Textures/Road"));
}

TEST(ProceduralTextures, TheRoadHasKerbsEdgeLinesAndADashedCentreLine) {
    auto road = ProceduralTextures::Get("Road");
    ASSERT_TRUE(road);
    const int n = road->width();
    // Takes fractions of the tile, u across the road and v along it. Both are scaled by the width,
    // so the texture has to be square, and both must stay below 1, since 1 would land one past the
    // last pixel.
    auto at = [&](float u, float v) { return road->GetPixel(int(u * n), int(v * n)); };
    // Taken between the edge line at 0.075 and the centre line at 0.5, where nothing is painted.
    const float asphalt = Brightness(at(0.3f, 0.7f));
    EXPECT_LT(asphalt, 0.4f);
    EXPECT_GT(Brightness(at(0.5f, 0.2f)), 0.75f) << "a dash in the first part of the tile";
    EXPECT_LT(Brightness(at(0.5f, 0.7f)), 0.45f) << "the gap after it";
    EXPECT_GT(Brightness(at(0.075f, 0.7f)), 0.75f) << "the edge line runs on without gaps";
    EXPECT_GT(Brightness(at(0.925f, 0.7f)), 0.75f);
    Color kerbA = at(0.02f, 0.1f), kerbB = at(0.02f, 0.35f);
    // Brightness cannot tell red from grey, so the red block is recognised by how far red exceeds
    // green.
    EXPECT_GT(kerbA.r, kerbA.g + 0.4f) << "red block";
    EXPECT_GT(Brightness(kerbB), 0.75f) << "white block";
}

TEST(ProceduralTextures, IconsStandOnTransparentGround) {
    for (const char* name : {"Heart", "Lightning", "Barrel", "Crowbar"}) {
        SCOPED_TRACE(name);
        auto icon = ProceduralTextures::Get(name);
        ASSERT_TRUE(icon);
        const int n = icon->width();
        EXPECT_EQ(icon->GetPixel(0, 0).a, 0.0f);
        EXPECT_EQ(icon->GetPixel(n - 1, n - 1).a, 0.0f);
        // Counts nearly solid pixels, so soft edges do not help. An icon 64 pixels wide would need
        // more than 512 of its 4096.
        int opaque = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                opaque += icon->GetPixel(x, y).a > 0.9f;
        EXPECT_GT(opaque, n * n / 8) << "the shape fills a good part of the picture";
    }
}

// Row 0 of a picture is its bottom row and H - 1 its top one, so adding to a y coordinate below
// means going up.
constexpr int W = 64, H = 48;

// Draws a scene with one tagged camera into an offscreen picture and reads the pixels back. Render
// settings and screen effects are static, so they are reset both before and after each test.
class SkyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        RenderSettings::Reset();
        ScreenEffects::Reset();
        renderer = Renderer::CreateOffscreen(W, H);
        // Skipping here keeps the test body from running, so the body may use the camera and
        // renderer without checking them. TearDown still runs.
        if (!renderer) GTEST_SKIP() << "no OpenGL context can be made here";
        Object* cam = Object::Create("Main Camera");
        cam->SetTag("MainCamera");
        camera = cam->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::Skybox;
    }
    void TearDown() override {
        Scene::Current().Reset();
        RenderSettings::Reset();
        ScreenEffects::Reset();
        renderer.reset();
    }
    // Each call overwrites the one shared picture and returns a reference to it. A test that
    // compares two frames has to copy the first.
    Texture2D& Frame() {
        renderer->RenderFrame();
        EXPECT_TRUE(renderer->ReadPixels(picture));
        return picture;
    }
    std::unique_ptr<Renderer> renderer;
    Camera* camera = nullptr;
    Texture2D picture;
};

TEST_F(SkyTest, GradientAboveGroundBelowSkylineOnTheHorizonAndCoveredByTheScene) {
    RenderSettings::skyTopColor = {0, 0, 1, 1};
    RenderSettings::skyHorizonColor = {1, 1, 1, 1};
    RenderSettings::groundColor = {0, 1, 0, 1};
    RenderSettings::sunInSky = {0, -1, 0};  // out of view
    Frame();
    Color top = picture.GetPixel(W / 2, H - 1), bottom = picture.GetPixel(W / 2, 0);
    Color horizon = picture.GetPixel(W / 2, H / 2);
    // The camera looks level, so the top row is not straight up and still has some of the white
    // horizon mixed in. That is why this margin is smaller than the one for the ground.
    EXPECT_GT(top.b, top.r + 0.2f);
    EXPECT_GT(bottom.g, bottom.r + 0.5f);
    EXPECT_GT(Brightness(horizon), 0.9f);
    // A skyline rises above the horizon in its own colour.
    RenderSettings::skylineStyle = SkylineStyle::City;
    RenderSettings::skylineColor = {1, 0, 0, 1};
    Frame();
    int red = 0;
    for (int x = 0; x < W; ++x) {
        Color c = picture.GetPixel(x, H / 2 + 1);
        // The sky here runs between white and blue, where red never exceeds blue, so only skyline
        // pixels are counted. More than 16 of the 64 columns must have one.
        red += c.r > c.b + 0.3f;
    }
    EXPECT_GT(red, W / 4);
    // Opaque things in front hide the sky.
    Object* wall = CreatePrimitive(PrimitiveType::Cube);
    // The front face is at z = 4.5 and 50 units wide, enough to fill the view up to the row near
    // the top that is read below.
    wall->transform()->SetPosition({0, 0, 5});
    wall->transform()->SetLocalScale({50, 50, 1});
    auto m = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    m->color = {0.5f, 0.25f, 0, 1};
    wall->GetComponent<MeshRenderer>()->material = m;
    Frame();
    EXPECT_NEAR(picture.GetPixel(W / 2, H - 2).r, 0.5f, 0.02f);
}

TEST_F(SkyTest, FlashCoversTheScreenAndSpeedLinesLeaveTheCentreClear) {
    Frame();
    Texture2D plain = picture;
    ScreenEffects::flash = {1, 1, 1, 1};
    Frame();
    EXPECT_GT(Brightness(picture.GetPixel(3, 3)), 0.98f);
    // The flash has to go first: at full alpha it would cover the streaks as well.
    ScreenEffects::flash = Color::Clear();
    ScreenEffects::speedLines = 1;
    Frame();
    EXPECT_EQ(picture.GetPixel(W / 2, H / 2), plain.GetPixel(W / 2, H / 2));
    EXPECT_NE(picture.rawData(), plain.rawData()) << "streaks towards the edges";
}

TEST_F(SkyTest, MergedPartsDrawAsBeforeInOneCall) {
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color::Black();
    camera->transform()->SetPosition({0, 0, -6});
    Object* root = Object::Create("Model");
    auto part = [&](Vector3 p, Color c, Vector3 s) {
        Object* o = CreatePrimitive(PrimitiveType::Cube, "", root->transform());
        o->transform()->SetLocalPosition(p);
        o->transform()->SetLocalScale(s);
        auto m = std::make_shared<Material>(Shader::Find("Unlit/Color"));
        m->color = c;
        o->GetComponent<MeshRenderer>()->material = m;
    };
    part({-1, 0, 0}, {1, 0, 0, 1}, {1, 1, 1});
    part({1, 0, 0}, {0, 1, 0, 1}, {1, -1, 1});  // mirrored: its winding turns over
    // Moving the parent after placing the parts means the merged mesh must still follow the
    // parent's position to match the earlier picture.
    root->transform()->SetPosition({0, 0.5f, 0});
    Frame();
    Texture2D before = picture;
    const int callsBefore = renderer->stats().drawCalls;
    MeshRenderer* merged = CombineMeshes(root->transform());
    ASSERT_TRUE(merged);
    // The same shader as the parts had, so that a difference between the pictures can only come
    // from the merge and not from shading.
    merged->GetMaterial()->shader = Shader::Find("Unlit/Color");
    Frame();
    EXPECT_EQ(renderer->stats().drawCalls, callsBefore - 1);
    // One point on the side of the red part and one on the side of the green. Blue is not compared
    // because neither part nor the background has any.
    for (auto [x, y] : {std::pair{W / 2 - 9, H / 2 + 4}, std::pair{W / 2 + 9, H / 2 + 4}}) {
        Color a = before.GetPixel(x, y), b = picture.GetPixel(x, y);
        EXPECT_NEAR(a.r, b.r, 0.02f);
        EXPECT_NEAR(a.g, b.g, 0.02f);
    }
    EXPECT_FALSE(CombineMeshes(merged->transform())) << "one part: nothing to merge";
}

}  // namespace
