/*
 * Checks two particle graphics that keep their live particles in a list of quads:
 * UiSimpleParticle, which gets them one by one through Add, and UiParticle, which emits them by
 * rate, by bursts or on demand. Most tests set the life and curves, create particles, run frames
 * of 1/60 s and then look at the list, the stop events or the mesh. A particle travels from its
 * start to its end point, and leaves the list when its life is over, which raises the stop events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Sprite.h"
#include "toolkit/UiParticle.h"
#include "toolkit/UiSimpleParticle.h"

namespace Tavrik {
namespace {

using engine::AnimationCurve;
using engine::Color;
using engine::Color32;
using engine::Vector2;
using engine::Vector3;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class UiParticlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        // A fixed seed makes the random parts of emission repeat from run to run.
        engine::Random::InitState(11);
        canvas_ = engine::CreateUIObject("Canvas")->AddComponent<engine::Canvas>();
    }
    void TearDown() override {
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
    }

    // A particle graphic of the given size on the canvas.
    template <class T>
    T* Make(Vector2 size = {100, 60}, bool playOnAwake = true) {
        engine::Object* o = engine::CreateUIObject("Particles", canvas_->transform());
        engine::GetRectTransform(o)->SetSizeDelta(size);
        if constexpr (std::is_same_v<T, UiParticle>) {
            // Emitters are made inactive first so the play-on-awake flag can be set before creation.
            o->SetActive(false);
            T* p = o->AddComponent<T>();
            p->playOnAwake = playOnAwake;
            // Continuous emission is off unless a test sets a rate, so the list holds just the
            // particles the test asks for.
            p->rateOverTime = 0;
            o->SetActive(true);
            return p;
        } else {
            return o->AddComponent<T>();
        }
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }

    engine::Canvas* canvas_ = nullptr;
};

TEST_F(UiParticlesTest, LifeRunsOnUnscaledTimeWhileWindAndGravityFollowGameTime) {
    struct Case {
        float timeScale;
        Vector3 endAfter29Frames;  // k = 100 / 2; gravity 1 and wind 2 per unit of k and second
    };
    const float t = 29.0f / 60.0f;
    // 29 frames last 0.483 s, still within the life of 0.5 s. At scale 1 the end point drifts 50 ×
    // 2 × 0.483 = 48.3 to the right and 24.2 up, at scale 0.5 half as far, and at scale 0 not at
    // all.
    const Case cases[] = {{0, {0, 0, 0}}, {1, {50 * 2 * t, 50 * 1 * t, 0}}, {0.5f, {50 * t, 25 * t, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("time scale " + std::to_string(c.timeScale));
        // The reset also drops the canvas of the fixture or of the previous case, so a new one has
        // to exist before Make uses it.
        engine::Scene::Current().Reset();
        canvas_ = engine::CreateUIObject("Canvas")->AddComponent<engine::Canvas>();
        canvas_->SetScaleFactor(2);
        auto* p = Make<UiSimpleParticle>();
        p->startLife = {0.5f, 0.5f};
        p->gravityOverLife = AnimationCurve::Constant(0, 1, 1);
        p->windOverLife = AnimationCurve::Constant(0, 1, 2);
        int quadStops = 0;
        p->OnQuadStop.Add([&] { ++quadStops; });
        engine::Time::SetTimeScale(c.timeScale);

        p->Add({10, 0}, {0, 0}, Color::White());
        Frames(29);
        ASSERT_EQ(p->quads.size(), 1u);
        ExpectNear(p->quads[0].end, c.endAfter29Frames, 1e-3f, "end point");
        Frames(2);  // 31 frames: past 0.5 s of unscaled time
        EXPECT_TRUE(p->quads.empty());
        EXPECT_EQ(quadStops, 1);
        engine::Time::SetTimeScale(1);
    }
}

TEST_F(UiParticlesTest, EachEndingRaisesQuadStopAndTheLastAlsoParticleStop) {
    auto* p = Make<UiSimpleParticle>();
    std::vector<std::string> events;
    // The list size stored with each event shows that a particle has already been removed when its
    // event is raised.
    p->OnQuadStop.Add([&] { events.push_back("quad@" + std::to_string(p->quads.size())); });
    p->OnParticleStop.Add([&] { events.push_back("particle@" + std::to_string(p->quads.size())); });
    p->startLife = {0.2f, 0.2f};
    p->Add({0, 0});
    // The life is taken when a particle is added, so this change leaves the first one at 0.2 s.
    p->startLife = {0.4f, 0.4f};
    p->Add({5, 5});
    p->Add({7, 7});
    Frames(30);
    // The two particles of 0.4 s are reported one after the other as the list shrinks to 1 and
    // then to 0, and the particle event follows the last quad event.
    EXPECT_EQ(events, (std::vector<std::string>{"quad@2", "quad@1", "quad@0", "particle@0"}));

    // A new particle after the list ran dry ends with both events again.
    events.clear();
    p->Add({1, 1});
    Frames(30);
    EXPECT_EQ(events, (std::vector<std::string>{"quad@0", "particle@0"}));
}

TEST_F(UiParticlesTest, ClearingDropsParticlesSilentlyWhileAPlainStopLetsThemFinish) {
    struct Case {
        const char* name;
        std::function<void(UiParticle*)> stop;
        bool playing;
        size_t aliveAfterStop;
        int quadStopsAtTheEnd;
    };
    // Clear and Stop(true) both empty the list at once without any event, but Clear leaves the
    // emitter playing. Stop() ends playing and lets the three particles live out their time.
    const Case cases[] = {
        {"Clear", [](UiParticle* p) { p->Clear(); }, true, 0, 0},
        {"Stop(true)", [](UiParticle* p) { p->Stop(true); }, false, 0, 0},
        {"Stop()", [](UiParticle* p) { p->Stop(); }, false, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = Make<UiParticle>();
        p->startLife = {0.5f, 0.5f};
        int quadStops = 0, particleStops = 0;
        p->OnQuadStop.Add([&] { ++quadStops; });
        p->OnParticleStop.Add([&] { ++particleStops; });
        for (int i = 0; i < 3; ++i)
            p->Emit({100, 60});
        c.stop(p);
        EXPECT_EQ(p->IsPlaying(), c.playing);
        EXPECT_EQ(p->quads.size(), c.aliveAfterStop);
        Frames(40);
        EXPECT_TRUE(p->quads.empty());
        EXPECT_EQ(quadStops, c.quadStopsAtTheEnd);
        // The particle event comes once, when the list runs dry, however many particles ended
        // before.
        EXPECT_EQ(particleStops, c.quadStopsAtTheEnd > 0 ? 1 : 0);
        EXPECT_EQ(p->GetMesh().vertexCount(), 0);
        engine::Destroy(p->gameObject());
    }
}

TEST_F(UiParticlesTest, ParticleTravelsByTheVelocityCurveWithNoiseRepeatingBackAndForth) {
    auto* p = Make<UiSimpleParticle>();
    p->velocityOverLife = AnimationCurve::Linear(0, 0, 1, 1);
    p->noiseOverLife = AnimationCurve::Linear(0, 0, 1, 1);
    // The noise lookup runs past the end of the curve at 1, so the wrap mode decides the value:
    // clamping would give 1 where ping-pong gives 0.6.
    p->noiseOverLife.preWrapMode = engine::WrapMode::PingPong;
    p->noiseOverLife.postWrapMode = engine::WrapMode::PingPong;
    p->Add({100, 0}, {0, 0}, Color::White());
    ASSERT_EQ(p->quads.size(), 1u);
    ExpectNear(p->quads[0].right, {0, -1, 0}, 1e-6f, "sideways of a leftward flight");
    p->quads[0].noise = 0.9f;

    Frames(30);  // age and progress 0.5: the noise curve is read at 1.4, mirrored back to 0.6
    const auto& q = p->quads[0];
    ASSERT_NEAR(q.age, 0.5f, 1e-4f);
    // The velocity curve gives the fraction of the path covered: 0.5 of the way from 100 to 0 is x
    // = 50. The noise moves the particle along its right vector, here downwards, by 0.9 × 100 ×
    // 0.6 = 54.
    ExpectNear(q.position, {50, -0.9f * 100 * 0.6f, 0}, 0.05f);
}

TEST_F(UiParticlesTest, MeshHasOneTintedQuadPerLiveParticle) {
    auto texture = std::make_shared<engine::Texture2D>(64, 64);
    struct Case {
        const char* name;
        Vector2 spriteSize;
        float rotation;  // rotateOverLife's constant value
        bool withSprite;
        float age;
        Vector3 corners[4];  // expected, bottom-left, top-left, top-right, bottom-right
        Vector2 uvs[4];
    };
    // A 100 x 60 rectangle; the particle sits at (10, 20) with size factor 1 at age 0.5, the
    // peak of the default size curve.
    const float c = std::cos(90.0f), s = std::sin(90.0f);  // 0.25 × 360, taken as radians
    auto turned = [&](float x, float y) { return Vector3(10 + x * c - y * s, 20 + x * s + y * c, 0); };
    // The rectangle's size is halved around the centre, so a width of 100 gives x from 10 - 50 to
    // 10 + 50. A sprite size is used as the half extent instead: 5 × 7 gives x from 5 to 15 and y
    // from 13 to 27. The sprite covers the left 32 of 64 texels, so its u ends at 0.5.
    const Case cases[] = {
        {"the rectangle's size without a sprite size",
         {0, 0},
         0,
         false,
         0.5f,
         {{-40, -10, 0}, {-40, 50, 0}, {60, 50, 0}, {60, -10, 0}},
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"sprite size and uv",
         {5, 7},
         0,
         true,
         0.5f,
         {{5, 13, 0}, {5, 27, 0}, {15, 27, 0}, {15, 13, 0}},
         {{0, 0}, {0, 1}, {0.5f, 1}, {0.5f, 0}}},
        {"rotation in radians",
         {5, 7},
         0.25f,
         false,
         0.5f,
         {turned(-5, -7), turned(-5, 7), turned(5, 7), turned(5, -7)},
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"age past its life", {0, 0}, 0, false, 1.5f, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* p = Make<UiSimpleParticle>();
        p->spriteSize = k.spriteSize;
        p->rotateOverLife = AnimationCurve::Constant(0, 1, k.rotation);
        if (k.withSprite) p->sprite = engine::Sprite::Create(texture, {0, 0, 32, 64});
        // Each channel gets its 0.5 from one source: green from this gradient, blue and alpha from
        // the graphic's colour, red from the quad's. A factor left out or applied twice would show
        // as a value other than 128.
        p->colorOverLife = engine::Gradient({{Color(1, 0.5f, 1, 1), 0}}, {{1, 0}});
        p->color = Color(1, 1, 0.5f, 0.5f);
        // The quad goes straight into the list, so its age and place are exact and no frame has to
        // run; the mesh then has to be marked dirty by hand.
        UiSimpleParticle::Quad q;
        q.lifetime = 1;
        q.age = k.age;
        q.size = 1;
        q.color = Color(0.5f, 1, 1, 1);
        q.position = {10, 20, 0};
        p->quads.push_back(q);
        p->SetVerticesDirty();
        const engine::UiMesh& mesh = p->GetMesh();
        // A quad past its life gets no vertices even while it is still in the list, so there is
        // nothing further to compare.
        if (k.age > 1) {
            EXPECT_EQ(mesh.vertexCount(), 0);
            continue;
        }
        ASSERT_EQ(mesh.vertexCount(), 4);
        ASSERT_EQ(mesh.indices.size(), 6u);
        for (int i = 0; i < 4; ++i) {
            ExpectNear(mesh.vertices[i].position, k.corners[i], 1e-4f, "corner " + std::to_string(i));
            EXPECT_NEAR(mesh.vertices[i].uv0.x, k.uvs[i].x, 1e-6f);
            EXPECT_NEAR(mesh.vertices[i].uv0.y, k.uvs[i].y, 1e-6f);
            EXPECT_EQ(mesh.vertices[i].color, (Color32{128, 128, 128, 128}));  // every factor 0.5 once
        }
        EXPECT_EQ(p->mainTexture(), k.withSprite ? texture.get() : nullptr);
    }
}

TEST_F(UiParticlesTest, ContinuousEmissionIsAtMostOneParticlePerFrame) {
    struct Case {
        float rate;
        size_t afterTenFrames;
    };
    // 24 per second: the interval (1/24 s) is passed every third frame.
    const Case cases[] = {{1000, 10}, {24, 3}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate));
        auto* p = Make<UiParticle>();
        p->startLife = {5, 5};
        p->rateOverTime = c.rate;
        Frames(10);
        EXPECT_EQ(p->quads.size(), c.afterTenFrames);
        engine::Destroy(p->gameObject());
    }
}

TEST_F(UiParticlesTest, BurstsFireOncePerPlayInOrder) {
    struct Case {
        const char* name;
        std::vector<Vector3> bursts;
        std::vector<std::pair<int, size_t>> countAfterFrames;  // (frames since play, live particles)
    };
    // A burst is a time in seconds and two counts, equal here so that the result is fixed. One at
    // 0.5 s is due around frame 30, hence absent at frame 29 and present at 32. In the last case
    // frame 10 (0.17 s) is past the 0.1 s burst, which still waits behind the first entry; by
    // frame 32 both have fired, 1 + 2 = 3.
    const Case cases[] = {
        {"fractional count rounds up", {{0, 2.5f, 2.5f}}, {{1, 3}, {20, 3}}},
        {"zero count", {{0, 0, 0}}, {{1, 0}, {20, 0}}},
        {"timed", {{0, 1, 1}, {0.5f, 4, 4}}, {{1, 1}, {29, 1}, {32, 5}, {60, 5}}},
        {"an early burst waits for a late one before it", {{0.5f, 1, 1}, {0.1f, 2, 2}}, {{10, 0}, {32, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = Make<UiParticle>({100, 60}, /*playOnAwake=*/false);
        p->startLife = {5, 5};
        p->bursts = c.bursts;
        Frames(3);
        EXPECT_TRUE(p->quads.empty()) << "not playing";
        for (int round = 0; round < 2; ++round) {  // a second Play starts the bursts over
            // Clear empties the list but does not stop play, so in the second round
            // SetIsPlaying(true) has to restart the bursts on an emitter that is already running.
            p->Clear();
            p->SetIsPlaying(true);
            int frames = 0;
            for (auto [at, count] : c.countAfterFrames) {
                // The listed frames count from the start of play, so just the difference from the
                // last check is run.
                Frames(at - frames);
                frames = at;
                EXPECT_EQ(p->quads.size(), count) << "round " << round << ", frame " << at;
            }
        }
        engine::Destroy(p->gameObject());
    }
}

TEST_F(UiParticlesTest, EmittedParticlesStartInsideAndEndOutsideTheirRectangle) {
    struct Case {
        EmitFrom from;
        const char* name;
    };
    // The value 7 lies outside the two sources before it, and its emission point is expected to be
    // fixed at (1, 1).
    const Case cases[] = {{EmitFrom::Volume, "volume"}, {EmitFrom::Eadge, "edge"}, {EmitFrom(7), "other"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = Make<UiParticle>({100, 60}, false);
        p->emitFrom = c.from;
        p->startColor = engine::Gradient({{Color(1, 0, 0, 1), 0}}, {{0.5f, 0}});
        for (int i = 0; i < 200; ++i)
            p->Emit({100, 60});
        // Both ends lie on the line from the centre through p: p = (50, 20) gives start (25, 10)
        // and end (75, 30), so the end is three times the start and doubling the start recovers p.
        for (const auto& q : p->quads) {
            // start = p × 0.5 and end = p × 1.5 for the emission point p
            ASSERT_NEAR(q.end.x, q.start.x * 3, 1e-4f);
            ASSERT_NEAR(q.end.y, q.start.y * 3, 1e-4f);
            Vector2 point{q.start.x * 2, q.start.y * 2};
            switch (c.from) {
                case EmitFrom::Volume:
                    ASSERT_LE(std::abs(point.x), 50.0001f);
                    ASSERT_LE(std::abs(point.y), 30.0001f);
                    break;
                case EmitFrom::Eadge:
                    // One coordinate on its side is enough, as the other may take different values
                    // along that edge.
                    ASSERT_TRUE(std::abs(std::abs(point.x) - 50) < 1e-4f ||
                                std::abs(std::abs(point.y) - 30) < 1e-4f)
                        << point.x << ", " << point.y;
                    break;
                default:
                    ASSERT_NEAR(point.x, 1, 1e-6f);
                    ASSERT_NEAR(point.y, 1, 1e-6f);
            }
            ASSERT_EQ(q.color, Color(1, 0, 0, 0.5f));
            ASSERT_EQ(q.age, 0);
        }
        engine::Destroy(p->gameObject());
    }
}

}  // namespace
}  // namespace Tavrik
