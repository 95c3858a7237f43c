/*
 * Renders small scenes into an offscreen picture and checks the colours of chosen pixels, so
 * geometry, light, fog, cameras, particles and UI are tested by what reaches the screen. The
 * fixture resets the global scene and render settings, makes the renderer and puts a camera 5
 * units in front of the origin, looking along +z. A test then builds objects, calls Frame() to
 * draw and read back, and probes the stored picture with At(), which knows nothing of scene
 * changes made since. The UI fixture adds a canvas to this setup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/platform/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace engine {
// Has to stand in Color's own namespace, because googletest finds PrintTo by argument-dependent
// lookup; a failed colour check then prints a readable colour.
inline void PrintTo(const Color& c, std::ostream* os) { *os << ToString(c); }
}  // namespace engine

namespace {

constexpr int W = 96, H = 64;

class RenderTest : public ::testing::Test {
protected:
    // The settings are global, so they are reset first and fog is turned off after that; the other
    // way round, the reset would overwrite the choice. Without a renderer GTEST_SKIP returns at
    // once, camera stays null and googletest does not run the test body.
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        RenderSettings::Reset();
        RenderSettings::fog = false;
        renderer = Renderer::CreateOffscreen(W, H);
        if (!renderer) GTEST_SKIP() << "no OpenGL context can be made here (EGL surfaceless failed)";
        Object* cam = Object::Create("Main Camera");
        cam->SetTag("MainCamera");
        camera = cam->AddComponent<Camera>();
        camera->backgroundColor = kBackground;
        cam->transform()->SetPosition({0, 0, -5});
    }
    void TearDown() override {
        Scene::Current().Reset();
        renderer.reset();
    }
    // Overwrites picture and returns a reference to it, so comparing two frames needs a copy of
    // the first. A failed read is only an EXPECT: the test goes on with whatever picture holds.
    Texture2D& Frame() {
        renderer->RenderFrame();
        EXPECT_TRUE(renderer->ReadPixels(picture));
        return picture;
    }
    Color At(int x, int y) { return picture.GetPixel(x, y); }
    static std::shared_ptr<Material> Unlit(Color c) {
        auto m = std::make_shared<Material>(Shader::Find("Unlit/Color"));
        m->color = c;
        return m;
    }
    Object* Cube(Color c, Vector3 position = {0, 0, 0}) {
        Object* o = CreatePrimitive(PrimitiveType::Cube);
        o->GetComponent<MeshRenderer>()->material = Unlit(c);
        o->transform()->SetPosition(position);
        return o;
    }

    // Pure blue, a colour no test object is drawn in, so a probe that reads it has hit nothing.
    // Its red is 0, which the text test needs for counting lit pixels.
    static constexpr Color kBackground{0, 0, 1, 1};
    std::unique_ptr<Renderer> renderer;
    // Not owned: the camera belongs to the scene, so this must be set again after a scene reset.
    Camera* camera = nullptr;
    Texture2D picture;
};

MATCHER_P2(IsColor, want, tol, "") {
    return std::fabs(arg.r - want.r) <= tol && std::fabs(arg.g - want.g) <= tol &&
           std::fabs(arg.b - want.b) <= tol;
}
// 0.02 is about 5 steps of an 8-bit channel, and alpha is not compared. Brace-built colours need
// parentheses of their own here, or the preprocessor splits them at their commas.
#define EXPECT_COLOR(c, want) EXPECT_THAT(c, IsColor(want, 0.02f))

TEST_F(RenderTest, RedCubeInFrontOfTheCameraFillsTheMiddle) {
    Cube(Color::Red());
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Red());
    EXPECT_COLOR(At(2, 2), kBackground);
    EXPECT_COLOR(At(W - 2, H - 2), kBackground);
    EXPECT_GE(renderer->stats().drawCalls, 1);
    EXPECT_EQ(renderer->stats().triangles, 12);

    // A mirrored cube (negative scale) still shows its outside; a camera turned away sees none.
    Scene::Current().Reset();
    Object* cam = Object::Create("Main Camera");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<Camera>();
    camera->backgroundColor = kBackground;
    cam->transform()->SetPosition({0, 0, -5});
    // A negative scale on one axis reverses the triangles' winding on screen, so culling has to
    // allow for it, or the outside faces would be the ones dropped.
    Cube(Color::Green())->transform()->SetLocalScale({-1, 1, 1});
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Green());
    cam->transform()->SetEulerAngles({0, 180, 0});
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), kBackground);
}

TEST_F(RenderTest, NearerObjectsHideFartherOnesAndLayersFilter) {
    Cube(Color::Red(), {0, 0, 2});
    Object* front = Cube(Color::Green(), {0, 0, -1});
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Green());

    Layers::SetLayerName(9, "Hidden");
    front->SetLayer(9);
    // One bit per layer: ~(1 << 9) clears bit 9 and keeps the others, so only the green cube drops
    // out.
    camera->cullingMask = ~(1 << 9);
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Red());
    front->SetActive(false);
    // All bits are set again, so SetActive(false) alone must keep the green cube away.
    camera->cullingMask = -1;
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Red());
}

TEST_F(RenderTest, DirectionalLightAndAmbientShadeLitSurfaces) {
    RenderSettings::ambientLight = {0.2f, 0.2f, 0.2f, 1};
    Object* cube = CreatePrimitive(PrimitiveType::Cube);
    cube->GetComponent<MeshRenderer>()->GetMaterial()->color = {1, 1, 1, 1};
    // No light: ambient only.
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), (Color{0.2f, 0.2f, 0.2f}));
    // A light shining along +z hits the face turned to the camera (-z) head-on.
    Object* sun = Object::Create("Sun");
    auto* light = sun->AddComponent<Light>();
    // The surface is white and faces the light squarely, so the pixel is ambient 0.2 plus light
    // 0.5, which is 0.7.
    light->color = {0.5f, 0.5f, 0.5f, 1};
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), (Color{0.7f, 0.7f, 0.7f}));
    // From behind the cube the front face gets ambient light only.
    sun->transform()->SetEulerAngles({0, 180, 0});
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), (Color{0.2f, 0.2f, 0.2f}));
}

TEST_F(RenderTest, FogFadesDistantObjects) {
    RenderSettings::fog = true;
    RenderSettings::fogColor = {1, 1, 1, 1};
    RenderSettings::fogStartDistance = 10;
    RenderSettings::fogEndDistance = 50;
    Object* near = Cube(Color::Red(), {-1.5f, 0, 0});
    (void)near;
    Object* far = Cube(Color::Red(), {0, 0, 85});  // 90 from the camera: past the end
    far->transform()->SetLocalScale({300, 300, 1});
    Frame();
    EXPECT_COLOR(At(W / 2 + 30, H / 2), Color::White());  // the far wall, beside the near cube
    EXPECT_COLOR(At(W / 2 - 20, H / 2), Color::Red());    // the near cube: 5 away, no fog
    // Halfway through the fog range: half red, half fog (the wall's face 30 from the camera).
    far->transform()->SetPosition({0, 0, 25.5f});
    Frame();
    // The wall's face is at z = 25, 30 from the camera, so the fog share is (30 - 10) / (50 - 10)
    // = 0.5. Half red and half white gives (1, 0.5, 0.5).
    EXPECT_THAT(At(W / 2, H / 2), IsColor((Color{1, 0.5f, 0.5f}), 0.03f));
}

TEST_F(RenderTest, CameraDrawsIntoARenderTextureThatAnotherMaterialShows) {
    // A second camera films a green cube far away into a texture...
    auto target = std::make_shared<RenderTexture>(32, 32);
    Object* filmed = Cube(Color::Green(), {100, 0, 0});
    (void)filmed;
    Object* rig = Object::Create("Rig");
    auto* rtCam = rig->AddComponent<Camera>();
    rtCam->targetTexture = target.get();
    // The lower depth draws first, so the texture is filled before the main camera samples it in
    // the same frame.
    rtCam->depth = -1;
    // The same green as the cube, so the probe does not depend on where in the texture the cube
    // lands.
    rtCam->backgroundColor = Color::Green();
    rig->transform()->SetPosition({100, 0, -5});
    // ...which a quad in front of the main camera shows.
    Object* screen = CreatePrimitive(PrimitiveType::Quad);
    auto m = Unlit(Color::White());
    m->mainTexture = target;
    screen->GetComponent<MeshRenderer>()->material = m;
    screen->transform()->SetLocalScale({3, 3, 1});
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Green());
    EXPECT_COLOR(At(2, 2), kBackground);
}

TEST_F(RenderTest, LinesAndParticlesDrawWhereTheyAre) {
    Object* o = Object::Create("Line");
    auto* line = o->AddComponent<LineRenderer>();
    line->SetPositionCount(2);
    line->SetPosition(0, {-10, 0, 0});
    line->SetPosition(1, {10, 0, 0});
    line->startWidth = line->endWidth = 0.5f;
    line->startColor = line->endColor = Color::Yellow();
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Yellow());
    EXPECT_COLOR(At(W / 2, H - 4), kBackground);
    o->SetActive(false);

    Object* fx = Object::Create("Sparks");
    auto* ps = fx->AddComponent<ParticleSystem>();
    // With no speed and no shape the particle stays at the emitter, in the middle of the view.
    // Rate 0 leaves Emit(1) as its one source, and with both start colours equal it can only be
    // red.
    ps->main.startSpeed = 0;
    ps->main.startSize = 2;
    ps->main.startColor = ps->main.startColor2 = Color::Red();
    ps->emission.rateOverTime = 0;
    ps->shape.enabled = false;
    ps->Emit(1);
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Red());
    ps->Clear();
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), kBackground);
}

TEST_F(RenderTest, TemplatesDescribePrimitivesAndTheirMaterials) {
    Log::Capture cap;
    Object* t = Resources::BuildTemplate(Json::parse(R"({"name": "Box", "components": [
        {"component": "MeshFilter", "mesh": "Cube"},
        {"component": "MeshRenderer", "color": [0, 1, 0, 1], "shader": "Unlit/Color"}],
        "children": [{"name": "Ghost", "transform": {"position": [2, 0, 0]}, "components": [
            {"component": "MeshFilter", "mesh": "Sphere"},
            {"component": "MeshRenderer", "color": [1, 0, 0, 0.5], "shader": "No/Such"}]}]})"),
                                         "test");
    ASSERT_TRUE(t);
    Object* box = Instantiate(t);
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Green());
    auto* ghost = box->transform()->GetChild(0)->GetComponent<MeshRenderer>();
    // The JSON names no blend mode, so Alpha has to follow from the rest of the entry, whose
    // colour has an alpha of 0.5.
    EXPECT_EQ(ghost->sharedMaterial()->blend, BlendMode::Alpha);
    EXPECT_TRUE(cap.Contains("unknown shader \"No/Such\""));
}

TEST_F(RenderTest, BrokenMeshesDrawNothing) {
    Object* o = Object::Create("Broken");
    auto mesh = std::make_shared<Mesh>("Broken");
    mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->triangles = {0, 1, 7};
    o->AddComponent<MeshFilter>()->mesh = mesh;
    o->AddComponent<MeshRenderer>()->material = Unlit(Color::Red());
    o->AddComponent<MeshFilter>();  // a second, empty filter is ignored
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), kBackground);
    // Fixed, the mesh uploads again and draws (no normals, uvs or colours needed).
    mesh->triangles = {0, 2, 1};
    mesh->vertices = {{-3, -3, 0}, {3, -3, 0}, {0, 3, 0}};
    // The vectors were edited directly, so this call is what announces that the data from the
    // earlier frame is out of date.
    mesh->MarkChanged();
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), Color::Red());
}

TEST_F(RenderTest, GeometryAndPixelsMadeWhenFirstNeededAreInTheFirstFrameDrawn) {
    // A quad whose vertices, and a texture whose pixels (red left, green right), are made
    // only when something first needs them.
    int builds = 0, paints = 0;
    auto mesh = std::make_shared<Mesh>("Later");
    mesh->SetBuild([&builds](Mesh& m) {
        ++builds;
        MeshBuilder b(m);
        b.Quad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, -1}, Color::White(), {0, 0}, {1, 0},
               {1, 1}, {0, 1});
        b.Finish();
    });
    // The size is given now and the painting left for later, so width() can answer below without
    // running the lambda.
    auto texture = Texture2D::Painted(4, 4, [&paints](Texture2D& t) {
        ++paints;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                t.SetPixel(x, y, x < 2 ? Color::Red() : Color::Green());
    });
    // Point filtering keeps red and green from blending at the seam in the middle of the quad, so
    // the probes 5 pixels to each side read pure colours.
    texture->filterMode = FilterMode::Point;
    auto material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    material->mainTexture = texture;
    Object* o = Object::Create("Later");
    o->AddComponent<MeshFilter>()->mesh = mesh;
    o->AddComponent<MeshRenderer>()->material = material;
    EXPECT_TRUE(mesh->IsPending());
    EXPECT_FALSE(texture->HasPixels());
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(builds + paints, 0) << "nothing made before anything needs it";

    Frame();
    EXPECT_COLOR(At(W / 2 - 5, H / 2), Color::Red());
    EXPECT_COLOR(At(W / 2 + 5, H / 2), Color::Green());
    EXPECT_COLOR(At(2, 2), kBackground);
    EXPECT_FALSE(mesh->IsPending());
    EXPECT_EQ(mesh->vertexCount(), 4);
    EXPECT_TRUE(texture->HasPixels());
    Frame();
    EXPECT_COLOR(At(W / 2 + 5, H / 2), Color::Green());
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(paints, 1);
    // A copy made while the pixels are pending paints its own, the same.
    auto later = Texture2D::Painted(2, 1, [](Texture2D& t) { t.SetPixel(1, 0, Color::Red()); });
    // Copied before anything has read a pixel. Comparing rawData() also covers pixel 0, which the
    // painter does not set.
    Texture2D copy = *later;
    EXPECT_COLOR(copy.GetPixel(1, 0), Color::Red());
    EXPECT_EQ(copy.rawData(), later->rawData());
}

TEST_F(RenderTest, ScreenshotIsAPngOfTheFrame) {
    Cube(Color::Red());
    auto dir = std::filesystem::temp_directory_path() / "pel_render_shot";
    // Leftovers go first, so the file read back is the one saved here. It also means that
    // SaveScreenshot has to create both the directory and sub.
    std::filesystem::remove_all(dir);
    std::string path = (dir / "sub" / "shot.png").string();
    // No Frame() comes before this, so SaveScreenshot must see to the drawing itself.
    ASSERT_TRUE(renderer->SaveScreenshot(path));
    auto bytes = Files::ReadAllBytes(path);
    ASSERT_TRUE(bytes);
    Texture2D png;
    ASSERT_TRUE(png.LoadImage(*bytes));
    EXPECT_EQ(png.width(), W);
    EXPECT_EQ(png.height(), H);
    EXPECT_COLOR(png.GetPixel(W / 2, H / 2), Color::Red());
    EXPECT_COLOR(png.GetPixel(1, H - 2), kBackground);
    std::filesystem::remove_all(dir);

    Log::Capture cap;
    // On Linux no directory can be made under /proc, even by root, so this save is bound to fail.
    EXPECT_FALSE(renderer->SaveScreenshot("/proc/no/such/dir/shot.png"));
    EXPECT_TRUE(cap.Contains("screenshot"));
}

// ---------------------------------------------------------------------------------------
// UI

class UiRenderTest : public RenderTest {
protected:
    // GTEST_SKIP in the base returns only from the base's SetUp, so this one must look for a null
    // renderer itself before it builds any UI.
    void SetUp() override {
        RenderTest::SetUp();
        if (!renderer) return;
        canvasObject = CreateUIObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
    }
    // Anchors are fractions of the parent's rectangle, and with a size delta of 0 the panel is
    // exactly the box between them: {0, 0} to {0.5, 1} is the left half.
    Image* Panel(Color c, Vector2 anchorMin, Vector2 anchorMax, Transform* parent = nullptr) {
        Object* o = CreateUIObject("Panel", parent ? parent : canvasObject->transform());
        auto* rt = GetRectTransform(o);
        rt->SetAnchors(anchorMin, anchorMax);
        rt->SetSizeDelta({0, 0});
        auto* img = o->AddComponent<Image>();
        img->color = c;
        return img;
    }
    Object* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

TEST_F(UiRenderTest, ImagesDrawOverTheSceneInSiblingOrder) {
    Cube(Color::Red());
    Panel(Color::Green(), {0, 0}, {0.5f, 1});
    // Green covers x from 0 to 48 and white from 24 to 48, so x = 12 is green alone, 36 is the
    // overlap and 52 is past both.
    Image* top = Panel(Color::White(), {0.25f, 0}, {0.5f, 1});
    Frame();
    EXPECT_COLOR(At(W / 8, H / 2), Color::Green());
    EXPECT_COLOR(At(3 * W / 8, H / 2), Color::White());  // later sibling on top
    EXPECT_COLOR(At(3 * W / 4, 2), kBackground);
    EXPECT_COLOR(At(W / 2 + 4, H / 2), Color::Red());  // the scene shows where no UI is
    top->transform()->SetAsFirstSibling();
    Frame();
    EXPECT_COLOR(At(3 * W / 8, H / 2), Color::Green());
}

TEST_F(UiRenderTest, GroupAlphaAndRectMasksApply) {
    Object* group = CreateUIObject("Group", canvasObject->transform());
    auto* rt = GetRectTransform(group);
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetSizeDelta({0, 0});
    Panel(Color::White(), {0, 0}, {1, 1}, group->transform());
    auto* cg = group->AddComponent<CanvasGroup>();
    cg->alpha = 0.5f;
    Frame();
    EXPECT_COLOR(At(W / 2, H / 2), (Color{0.5f, 0.5f, 1}));  // white at half over blue

    // A mask on the left half clips the panel to it.
    cg->alpha = 1;
    rt->SetAnchors({0, 0}, {0.5f, 1});
    group->AddComponent<RectMask2D>();
    // The group is now 48 pixels wide, and anchors up to 2 stretch the panel to twice that, the
    // full 96. Only the mask can keep x = 72 blue.
    GetRectTransform(group->transform()->GetChild(0)->gameObject())->SetAnchors({0, 0}, {2, 1});
    Frame();
    EXPECT_COLOR(At(W / 4, H / 2), Color::White());
    EXPECT_COLOR(At(3 * W / 4, H / 2), kBackground);
}

TEST_F(UiRenderTest, TextChangesThePixelsWhereItStands) {
    Object* o = CreateUIObject("Label", canvasObject->transform());
    auto* rt = GetRectTransform(o);
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetSizeDelta({0, 0});
    auto* text = o->AddComponent<Text>();
    text->fontSize = 24;
    text->color = Color::White();
    text->alignment = TextAnchor::MiddleCenter;
    // Draws a frame, then counts pixels with red above 0.5: the blue background adds none, and
    // faint glyph edges are left out.
    auto countLit = [&] {
        Frame();
        int lit = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                lit += At(x, y).r > 0.5f;
        return lit;
    };
    EXPECT_EQ(countLit(), 0);
    text->text = "HI";
    int hi = countLit();
    EXPECT_GT(hi, 40);
    // Only around the middle, where the text is centred.
    EXPECT_COLOR(At(2, 2), kBackground);
    EXPECT_COLOR(At(W - 2, H - 2), kBackground);
    text->text = "HIHI";
    // Twice the letters should light about twice the pixels; asking for 1.5 times leaves some
    // slack.
    EXPECT_GT(countLit(), hi * 3 / 2);
}

TEST_F(UiRenderTest, AScreenOfImagesAndTextsIsAHandfulOfDrawCalls) {
    // Twenty strips in different colours, all made before the labels so that images and texts do
    // not alternate in sibling order. Colour must not split a batch, or the strips alone would
    // take 20 calls.
    for (int i = 0; i < 20; ++i)
        Panel(Color{i / 20.0f, 0.5f, 0.2f, 1}, {i / 20.0f, 0}, {(i + 1) / 20.0f, 0.5f});
    for (int i = 0; i < 5; ++i) {
        Object* o = CreateUIObject("Label", canvasObject->transform());
        auto* text = o->AddComponent<Text>();
        text->text = "Score " + std::to_string(i);
        text->fontSize = 12;
    }
    Frame();
    // Plain images share the white texture, texts share their font's atlas.
    EXPECT_LE(renderer->stats().drawCalls, 3);
}

}  // namespace
