// The shipped look, drawn offscreen from the game's own content: every theme's world differs
// from the others, the road carries its markings, riders cast their shadow, the pictures are
// the same on every run, and the generated scenery keeps off the road.

#include <cmath>

#include "GameplayFixture.h"
#include "PlayDriver.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderLists.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Text.h"
#include "gameplay/HudPulse.h"
#include "gameplay/RiderLook.h"
#include "gameplay/Scenery.h"

using namespace gameplaytest;

namespace {

constexpr int W = 192, H = 108;

class Look : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        Pel::Host::Installed().gameplay = nullptr;  // the shipped tuning
        engine::RenderSettings::Reset();
        renderer = engine::Renderer::CreateOffscreen(W, H);
        if (!renderer) GTEST_SKIP() << "no OpenGL context can be made here";
    }
    void TearDown() override {
        engine::Scene::Current().Reset();
        renderer.reset();
        engine::RenderSettings::Reset();
        engine::ScreenEffects::Reset();
        GameplayTest::TearDown();
    }
    // A level of two segments with the player and two bots 12 units ahead, two frames in.
    void StartWithTwoBotsAhead() {
        Pel::PlayInfo::level.theme = 0;
        Pel::PlayInfo::level.segments = {0, 0};
        Pel::Info::Player bot;
        bot.id = 1;
        bot.characterId = 1;
        bot.startPositionZ = 12;
        Pel::PlayInfo::players = {Pel::Info::Player{}, bot, bot};
        Pel::Playground::Instance()->Load();
        Pel::CampainLogic::StartGame();
        Frames(2);
    }
    // The theme's straight with the player's rider at the start and a camera behind it, as
    // the game frames it; one frame run so the scenery is built.
    void Build(int theme) {
        Pel::PlayInfo::level.theme = theme;
        Pel::PlayInfo::level.segments = {0, 0};
        Pel::PlayInfo::players = {Pel::Info::Player{}};
        Pel::Playground::Instance()->Load();
        engine::Object* cam = engine::Object::Create("Main Camera");
        cam->SetTag("MainCamera");
        camera = cam->AddComponent<engine::Camera>();
        camera->clearFlags = engine::CameraClearFlags::Skybox;
        cam->transform()->SetPosition({0, 3, -7});
        cam->transform()->SetEulerAngles({14, 0, 0});
        Frames(2);
    }
    engine::Texture2D& Draw() {
        renderer->RenderFrame();
        EXPECT_TRUE(renderer->ReadPixels(picture));
        return picture;
    }
    engine::Color At(engine::Vector3 world) {
        engine::Vector3 s = camera->WorldToScreenPoint(world);
        return picture.GetPixel(int(std::lround(s.x)), int(std::lround(s.y)));
    }
    static float Brightness(engine::Color c) { return (c.r + c.g + c.b) / 3; }

    std::unique_ptr<engine::Renderer> renderer;
    engine::Camera* camera = nullptr;
    engine::Texture2D picture;
};

double MeanDifference(const engine::Texture2D& a, const engine::Texture2D& b) {
    const auto &pa = a.rawData(), &pb = b.rawData();
    if (pa.size() != pb.size() || pa.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i)
        sum += std::abs(int(pa[i]) - int(pb[i]));
    return sum / double(pa.size()) / 255.0;
}

TEST_F(Look, EveryThemeIsItsOwnWorldAndTheSameOnEveryDraw) {
    engine::Texture2D pictures[3];
    for (int theme = 0; theme < 3; ++theme) {
        SCOPED_TRACE(theme);
        Build(theme);
        pictures[theme] = Draw();
        // Same build, same pixels.
        engine::Texture2D again = Draw();
        EXPECT_EQ(again.rawData(), pictures[theme].rawData());
        // The sky is above the horizon: the top row is not the ground's colour, and the sky
        // gets darker and bluer upwards.
        engine::Color top = pictures[theme].GetPixel(W / 2, H - 1);
        EXPECT_GT(top.b, top.r);
        engine::Scene::Current().Reset();
    }
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            EXPECT_GT(MeanDifference(pictures[a], pictures[b]), 0.04) << "themes " << a << " and " << b;
}

TEST_F(Look, TheRoadShowsDashesKerbsAndEdgeLines) {
    Build(0);
    // Straight down on the road ahead of the rider, 8 above it: about 12 pixels a metre.
    camera->transform()->SetPosition({0, 8, 14});
    camera->transform()->SetEulerAngles({90, 0, 0});
    Draw();
    // Along the centre: dashes and gaps (a dash of 4.5 in every 10), the gaps plain asphalt.
    float brightest = 0, darkest = 1;
    for (float z = 11; z <= 17; z += 0.25f) {
        float b = Brightness(At({0, 0, z}));
        brightest = std::max(brightest, b);
        darkest = std::min(darkest, b);
    }
    const float asphalt = Brightness(At({2.5f, 0, 14}));
    EXPECT_GT(brightest, darkest + 0.25f) << "a dash and a gap";
    EXPECT_NEAR(darkest, asphalt, 0.12f) << "the gap is asphalt";
    EXPECT_LT(asphalt, 0.45f);
    // A solid edge line inside the kerb on either side, and the red and white kerb blocks.
    for (float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side);
        float line = 1;
        bool red = false, white = false;
        for (float z = 11; z <= 17; z += 0.25f) {
            line = std::min(
                line, std::max(Brightness(At({side * 4.2f, 0, z})), Brightness(At({side * 4.3f, 0, z}))));
            engine::Color k = At({side * 5.3f, 0.14f, z});
            red = red || (k.r > 0.45f && k.g < 0.25f);
            white = white || Brightness(k) > 0.7f;
        }
        EXPECT_GT(line, asphalt + 0.2f) << "the edge line has no gaps";
        EXPECT_TRUE(red && white);
    }
}

TEST_F(Look, ARiderIsDrawnWithItsShadowUnderIt) {
    Build(0);
    Pel::Player* me = Pel::Playground::Player();
    ASSERT_TRUE(me);
    auto* look = me->GetComponent<Pel::RiderLook>();
    ASSERT_TRUE(look && look->shadow);
    // Beside the bike, on the road where only the shadow falls.
    engine::Vector3 beside = me->ChildObject()->position() + engine::Vector3{0.55f, 0, -0.2f};
    Draw();
    float withShadow = Brightness(At(beside));
    look->shadow->gameObject()->SetActive(false);
    Draw();
    float without = Brightness(At(beside));
    EXPECT_LT(withShadow, without - 0.05f);
    // The rider itself is drawn (its helmet in its colour above the body).
    engine::Color helmet = At(me->ChildObject()->position() + engine::Vector3{0, 1.55f, 0});
    EXPECT_GT(helmet.b, helmet.r + 0.2f) << "the hero's helmet is blue";
}

TEST_F(Look, WheelsTurnWithTheRoadCoveredAndALostHealthPointFlashesTheRider) {
    Build(0);
    Pel::CampainLogic::StartGame();
    Pel::Player* me = Pel::Playground::Player();
    ASSERT_TRUE(me);
    auto* look = me->GetComponent<Pel::RiderLook>();
    ASSERT_TRUE(look && look->frontWheel);
    auto* driver = engine::Object::Create("Driver")->AddComponent<PlayDriver>();
    driver->autopilot = false;
    const float start = me->ForwardPosition();
    Frames(30);
    const float covered = me->ForwardPosition() - start;
    ASSERT_GT(covered, 1.0f);
    EXPECT_NE(look->WheelAngle(), 0.0f);
    EXPECT_EQ(look->FlashAmount(), 0.0f);
    me->TakeDamage(1);
    Frames(1);
    EXPECT_GT(look->FlashAmount(), 0.3f);
    Frames(30);
    EXPECT_EQ(look->FlashAmount(), 0.0f) << "the flash is over and the colours are back";
}

TEST_F(Look, AKnockOutHoldsTheGameForAFewFramesAndLeavesOthersSpeedsAlone) {
    StartWithTwoBotsAhead();
    ASSERT_EQ(Pel::Playground::Players().size(), 3u);
    Pel::Player* first = Pel::Playground::Players()[1].Get();
    Pel::Player* second = Pel::Playground::Players()[2].Get();
    ASSERT_TRUE(first && second && first->IsBot());
    const int frames = first->GetComponent<Pel::RiderLook>()->hitStopFrames;
    first->TakeDamage(first->Health());
    Frames(1);
    EXPECT_LT(engine::Time::timeScale(), 0.1f);
    Frames(frames);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    // A slow motion that starts during the hold keeps its speed when the hold ends.
    second->TakeDamage(second->Health());
    Frames(1);
    EXPECT_LT(engine::Time::timeScale(), 0.1f);
    engine::Time::SetTimeScale(0.5f);
    Frames(frames);
    EXPECT_EQ(engine::Time::timeScale(), 0.5f);
    engine::Time::SetTimeScale(1);
}

TEST_F(Look, APauseDuringAHitStopHoldsItsFramesUntilTheGameRunsAgain) {
    StartWithTwoBotsAhead();
    ASSERT_EQ(Pel::Playground::Players().size(), 3u);
    // Frames the game runs at hit-stop speed from now on, until it is back at normal speed; a
    // pause (the campaign's) opened after `pauseAfter` of them lasts 30 frames, frozen meanwhile.
    auto hold = [this](int pauseAfter) {
        int held = 0;
        for (int i = 0; i < 60 && engine::Time::timeScale() != 1; ++i) {
            if (held == pauseAfter) {
                Pel::PlayInfo::onLeave(nullptr);
                for (int f = 0; f < 30; ++f) {
                    Frames(1);
                    EXPECT_EQ(engine::Time::timeScale(), 0);
                }
                if (!rec.pauseClose) return -1;
                rec.pauseClose(false);
            }
            Frames(1);
            held += engine::Time::timeScale() != 1;
        }
        return held;
    };
    Pel::Player* first = Pel::Playground::Players()[1].Get();
    first->TakeDamage(first->Health());
    Frames(1);
    ASSERT_LT(engine::Time::timeScale(), 0.1f);
    const int plain = hold(-1);
    EXPECT_GT(plain, 1);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    Pel::Player* second = Pel::Playground::Players()[2].Get();
    second->TakeDamage(second->Health());
    Frames(1);
    ASSERT_LT(engine::Time::timeScale(), 0.1f);
    EXPECT_EQ(hold(1), plain) << "the same hold, and then normal speed";
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(Look, ABoostStreaksTheScreenAndWidensTheViewUntilItEnds) {
    Build(0);
    Pel::CampainLogic::StartGame();
    Pel::Player* me = Pel::Playground::Player();
    ASSERT_TRUE(me);
    Frames(2);
    const float fov = camera->fieldOfView;
    EXPECT_EQ(engine::ScreenEffects::speedLines, 0.0f);
    me->SetBoost(1.5f);
    Frames(20);
    EXPECT_GT(engine::ScreenEffects::speedLines, 0.9f);
    EXPECT_GT(camera->fieldOfView, fov + 5);
    me->SetBoost(1);
    Frames(60);
    EXPECT_EQ(engine::ScreenEffects::speedLines, 0.0f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, fov);
}

TEST_F(Look, HudPopsWhenTheCountChangesAndWhenAHeartGoes) {
    engine::Object* counter = engine::Object::Create("Value");
    auto* text = counter->AddComponent<engine::Text>();
    text->text = "0/3";
    auto* pop = counter->AddComponent<Pel::HudPulse>();
    pop->text = text;
    engine::Object* hearts = engine::Object::Create("Hearts");
    for (int i = 0; i < 3; ++i)
        engine::Object::Create("Heart", hearts->transform());
    auto* pulse = hearts->AddComponent<Pel::HudPulse>();
    Frames(2);
    EXPECT_EQ(pop->Pulse(), 0.0f);
    EXPECT_EQ(counter->transform()->localScale(), (engine::Vector3{1, 1, 1}));
    text->text = "1/3";
    Frames(8);
    EXPECT_GT(pop->Pulse(), 0.0f);
    EXPECT_GT(counter->transform()->localScale().x, 1.1f);
    EXPECT_EQ(pulse->Pulse(), 0.0f) << "the hearts did not change";
    hearts->transform()->GetChild(2)->gameObject()->SetActive(false);
    Frames(8);
    EXPECT_GT(hearts->transform()->localScale().x, 1.05f);
    Frames(60);
    EXPECT_EQ(pop->Pulse(), 0.0f);
    EXPECT_NEAR(counter->transform()->localScale().x, 1.0f, 1e-4f);
    EXPECT_NEAR(hearts->transform()->localScale().x, 1.0f, 1e-4f);
}

TEST_F(Look, TheSceneryAndTheRidersMergedPartsAreBuiltOnlyOnceSomethingDraws) {
    Build(0);
    // Two frames of the level have run, nothing drawn: the meshes only pictures need are
    // laid out, not built.
    std::vector<std::shared_ptr<engine::Mesh>> meshes;
    for (engine::MeshRenderer* r : engine::RenderList<engine::MeshRenderer>::All()) {
        auto* filter = r->GetComponent<engine::MeshFilter>();
        if (!filter || !filter->mesh) continue;
        const std::string& name = filter->mesh->name;
        if (name == "Scenery ground" || name == "Scenery props" || name == "Combined")
            meshes.push_back(filter->mesh);
    }
    ASSERT_GE(meshes.size(), 4u);
    for (const auto& m : meshes) {
        EXPECT_TRUE(m->IsPending()) << m->name;
        EXPECT_EQ(m->vertexCount(), 0) << m->name;
    }
    Draw();
    for (const auto& m : meshes) {
        EXPECT_FALSE(m->IsPending()) << m->name;
        EXPECT_GT(m->vertexCount(), 0) << m->name;
    }
}

TEST_F(Look, SceneryIsTheSameForASeedAndKeepsOffTheRoad) {
    using Style = Pel::Scenery::Style;
    for (Style style : {Style::City, Style::Desert, Style::Forest}) {
        SCOPED_TRACE(int(style));
        engine::Mesh a, b, c;
        Pel::Scenery::BuildStraightProps(a, style, 100, 10, 3);
        Pel::Scenery::BuildStraightProps(b, style, 100, 10, 3);
        Pel::Scenery::BuildStraightProps(c, style, 100, 10, 4);
        ASSERT_GT(a.vertexCount(), 100);
        EXPECT_EQ(a.vertices, b.vertices);
        EXPECT_NE(a.vertices, c.vertices);
        for (const auto& v : a.vertices)
            ASSERT_GE(std::fabs(v.x), 5.0f - 1e-3f) << "something stands on the road at z " << v.z;
    }
}

}  // namespace
