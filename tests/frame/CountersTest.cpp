/*
 * Exercises the on-screen resource counters: which number they show, how an addition reaches them
 * and what the flying particles do on the way. A test makes counters from a JSON template, calls
 * the static Add of a counter class with a start point and an amount, then runs frames while
 * particles arrive and raise the text. Add changes only the display; the stored value lives in
 * Profile or PlayInfo, and a counter reads it when enabled. The order of storing, creating, adding
 * and running frames therefore decides what is shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "frame/UiResourcePresenters.h"
#include "gameplay/PlayInfo.h"
#include "services/Profile.h"

namespace Tavrik {
namespace {

using engine::Json;
using engine::Object;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using Infrastructure::Profile;

// Profile, PlayInfo and the scene outlive a test, so they are cleared on both sides. The canvas is
// made first, since the start rectangle and the counters are placed under it.
class CountersTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        // A fixed seed, so that whatever draws from the engine's generator repeats from run to
        // run.
        engine::Random::InitState(5);
        Profile::ResetState();
        Pel::PlayInfo::Reset();
        canvas_ = engine::CreateUIObject("Canvas")->AddComponent<engine::Canvas>();
        start_ = engine::GetRectTransform(engine::CreateUIObject("Start", canvas_->transform()));
        start_->SetSizeDelta({80, 40});
        start_->SetAnchoredPosition({-300, -200});
    }
    void TearDown() override {
        engine::Scene::Current().Reset();
        Profile::ResetState();
        Pel::PlayInfo::Reset();
    }

    // A counter of type T (registered name `type`) on the canvas: text, icon and particles as
    // children, wired by the template.
    template <class T>
    T* Make(const std::string& type, int source = 0, const std::string& members = "") {
        Json tree = Json::parse(R"({"name": "Counter",
            "transform": {"type": "RectTransform", "anchoredPosition": [300, 200], "sizeDelta": [200, 60]},
            "components": [{"component": ")" +
                                type + R"(", "resourceParticle": "Particles", "text": "Text",
                            "image": "Icon", "source": )" +
                                std::to_string(source) + members + R"(}],
            "children": [
                {"name": "Icon", "transform": {"type": "RectTransform"}, "components": [{"component": "Image"}]},
                {"name": "Text", "transform": {"type": "RectTransform"}, "components": [{"component": "Text"}]},
                {"name": "Particles", "transform": {"type": "RectTransform"},
                 "components": [{"component": "Tavrik.UiSimpleParticle", "raycastTarget": false}]}]})");
        Object* tmpl = engine::Resources::BuildTemplate(tree, "counter");
        EXPECT_NE(tmpl, nullptr);
        if (!tmpl) return nullptr;
        // Cloned before the template is destroyed, so a single counter is left to receive an Add.
        Object* o = engine::Instantiate(tmpl, canvas_->transform());
        engine::Destroy(tmpl);
        return o->GetComponent<T>();
    }
    static std::string Shown(const UiResourcePresenterBase* counter) { return counter->text->text; }
    static UiSimpleParticle* Particles(const UiResourcePresenterBase* counter) {
        return counter->resourceParticle.Get();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }

    engine::Canvas* canvas_ = nullptr;
    RectTransform* start_ = nullptr;
};

// What one addition did, watched frame by frame.
struct Flight {
    std::vector<int> emittedAtFrame;  // frame of each emission (0: within the Add call)
    std::vector<std::string> shownAtArrival;
};

Flight Watch(UiResourcePresenterBase* counter, int frames, const std::function<void()>& add) {
    Flight f;
    UiSimpleParticle* particles = counter->resourceParticle.Get();
    int arrivals = 0;
    // Subscribed after the counter, so the text is already raised when it runs.
    engine::Connection c = particles->OnQuadStop.Connect([&] {
        ++arrivals;
        f.shownAtArrival.push_back(counter->text->text);
    });
    // Live particles plus arrivals gives the number emitted so far, even when one lands and
    // another starts in the same frame: 3 live and 2 landed make 5, then 3 live and 3 landed make
    // 6.
    auto emitted = [&] { return static_cast<int>(particles->quads.size()) + arrivals; };
    add();
    // No frame runs in this loop, so emitted() stays constant and counts just what add() sent at
    // once.
    for (int i = 0; i < emitted(); ++i)
        f.emittedAtFrame.push_back(0);
    for (int frame = 1; frame <= frames; ++frame) {
        int before = emitted();
        engine::Engine::Instance().RunFrame();
        for (int i = before; i < emitted(); ++i)
            f.emittedAtFrame.push_back(frame);
    }
    return f;
}

TEST_F(CountersTest, AdditionFliesParticlesThatRaiseTheNumberStepByStep) {
    struct Case {
        int amount;
        int maxParticles;
        std::vector<int> shown;  // after each arrival
    };
    // steps(1000, 10, 20) gives 1010, 1020 and so on up to 1200.
    auto steps = [](int from, int step, int count) {
        std::vector<int> v;
        for (int i = 1; i <= count; ++i)
            v.push_back(from + step * i);
        return v;
    };
    // The amount is split over at most maxParticles particles, and over fewer when it is smaller:
    // 200 gives 20 of 10, and 5 gives 5 of 1. The running sum stays unrounded, so 7 over 3 passes
    // 1002.33 and 1004.67 and ends at 1007 exactly. Zero and negative amounts send nothing and
    // leave the number alone.
    const Case cases[] = {
        {200, 20, steps(1000, 10, 20)},
        {5, 20, steps(1000, 1, 5)},
        {7, 3, {1002, 1005, 1007}},  // steps of 7/3, rounded for display
        {0, 20, {}},
        {-4, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("amount " + std::to_string(c.amount));
        // Stored first, because the counter picks up its starting number when Make enables it.
        Profile::SetScore(1000);
        auto* counter = Make<UiScoresPresenter>("Tavrik.UiScoresPresenter", 0,
                                                ", \"maxParticles\": " + std::to_string(c.maxParticles));
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(Shown(counter), "1000");

        // Four seconds cover 20 emissions, the last about 2 s in, and the final flight.
        Flight f = Watch(counter, 4 * 60, [&] {
            UiScoresPresenter::Add(start_, c.amount);
            Profile::SetScore(1000 + std::max(c.amount, 0));  // the caller stores the value itself
        });

        std::vector<std::string> expected;
        for (int v : c.shown)
            expected.push_back(std::to_string(v));
        EXPECT_EQ(f.shownAtArrival, expected);
        ASSERT_EQ(f.emittedAtFrame.size(), c.shown.size());
        // One particle at once, then one every 0.1 s of real time (6 frames at 60 per second).
        for (size_t i = 1; i < f.emittedAtFrame.size(); ++i) {
            int gap = f.emittedAtFrame[i] - f.emittedAtFrame[i - 1];
            // Steps of 1/60 s can add up to just short of 0.1 s on the sixth frame, so the seventh
            // is accepted too.
            EXPECT_TRUE(gap == 6 || gap == 7) << "gap " << gap << " before particle " << i;
        }
        if (!f.emittedAtFrame.empty()) {
            EXPECT_EQ(f.emittedAtFrame[0], 0);
        }
        EXPECT_EQ(Shown(counter), std::to_string(1000 + std::max(c.amount, 0)));
        EXPECT_TRUE(Particles(counter)->quads.empty());
        // Removed so that the Add of the next case reaches only its own counter.
        engine::Destroy(counter->gameObject());
    }
}

// Each counter class keeps its own list of enabled counters, and Add works through that list.
// Disabling or destroying a counter takes it off at once, with no frame needed, as the sizes show.
TEST_F(CountersTest, AddReachesEveryEnabledCounterOfItsKindOnly) {
    auto* scoreA = Make<UiScoresPresenter>("Tavrik.UiScoresPresenter");
    auto* scoreB = Make<UiScoresPresenter>("Tavrik.UiScoresPresenter");
    auto* disabled = Make<UiScoresPresenter>("Tavrik.UiScoresPresenter");
    auto* coins = Make<UiCoinsPresenter>("Tavrik.UiCoinsPresenter");
    disabled->SetEnabled(false);
    ASSERT_EQ(UiScoresPresenter::all.size(), 2u);

    UiScoresPresenter::Add(start_, 3);
    Frames(3 * 60);
    EXPECT_EQ(Shown(scoreA), "3");
    EXPECT_EQ(Shown(scoreB), "3");
    EXPECT_EQ(Shown(disabled), "0");
    EXPECT_EQ(Shown(coins), "0");
    EXPECT_TRUE(Particles(disabled)->quads.empty());
    EXPECT_TRUE(Particles(coins)->quads.empty());

    engine::Destroy(scoreB->gameObject());
    EXPECT_EQ(UiScoresPresenter::all.size(), 1u);
    EXPECT_EQ(UiCoinsPresenter::all.size(), 1u);
}

// The second addition starts 3 frames into the first and both run side by side. Arrivals may mix
// in any order, but each carries its own step, so the end is 200 + 5.
TEST_F(CountersTest, OverlappingAdditionsEndAtTheirSum) {
    auto* counter = Make<UiCoinsPresenter>("Tavrik.UiCoinsPresenter");
    UiCoinsPresenter::Add(start_, 200);  // 20 particles of 10
    Frames(3);
    UiCoinsPresenter::Add(start_, 5);  // 5 particles of 1, flying among the others
    Frames(10);
    // 13 frames in, only the first few of the 20 large particles have left; the rest must still go
    // out with their start point destroyed.
    engine::Destroy(start_->gameObject());  // the start going away ends no emission
    Frames(4 * 60);
    EXPECT_EQ(Shown(counter), "205");
}

TEST_F(CountersTest, CounterReadsItsValueWhenEnabledAndThenOnlyCounts) {
    Profile::EarnCoins(10, "test", "start");
    auto* early = Make<UiCoinsPresenter>("Tavrik.UiCoinsPresenter");
    Profile::EarnCoins(40, "test", "more");
    auto* late = Make<UiCoinsPresenter>("Tavrik.UiCoinsPresenter");
    Frames(2);
    EXPECT_EQ(Shown(early), "10") << "enabled before the change: no resynchronisation";
    EXPECT_EQ(Shown(late), "50");

    // Going through disabled and enabled makes the counter read Profile again, so it jumps from 10
    // to 50.
    early->SetEnabled(false);
    early->SetEnabled(true);
    EXPECT_EQ(Shown(early), "50");

    // Disabled in the middle of an addition: enabling reads the stored value, and particles
    // still in flight add nothing on top.
    UiCoinsPresenter::Add(start_, 5);
    // Stored while particles are still on their way. The counter then reads the full 55 when
    // enabled, and counting the flight on top would push it as far as 60.
    Profile::EarnCoins(5, "test", "flight");
    Frames(20);
    early->SetEnabled(false);
    Frames(2);
    early->SetEnabled(true);
    EXPECT_EQ(Shown(early), "55");
    Frames(3 * 60);
    EXPECT_EQ(Shown(early), "55");
    // This one was never disabled, so it gets to 55 by counting up from 50.
    EXPECT_EQ(Shown(late), "55");
}

TEST_F(CountersTest, SourcePicksTheProfileOrTheLevelStatistics) {
    Profile::EarnCoins(7, "test", "x");
    Profile::EarnGems(11, "test", "x");
    Profile::EarnKeys(13, "test", "x");
    Profile::SetScore(17);
    // The total is start plus grabbed: 1 + 2 for coins, 4 + 5 for gems, 8 + 9 for keys and 20 + 30
    // for score. Available is read on its own, with nothing added.
    auto& s = Pel::PlayInfo::stats;
    s.startCoins = 1, s.grabbedCoins = 2, s.availableCoins = 3;
    s.startGems = 4, s.grabbedGems = 5, s.availableGems = 6;
    s.startKeys = 8, s.grabbedKeys = 9, s.availableKeys = 10;
    s.startScore = 20, s.grabbedScore = 30, s.availableScore = 40;
    struct Case {
        const char* type;
        int values[5];  // Profile, PlayingTotal, PlayingGrabbed, PlayingAvailable, out of the list
    };
    const Case cases[] = {
        {"Tavrik.UiCoinsPresenter", {7, 3, 2, 3, 0}},
        {"Tavrik.UiGemsPresenter", {11, 9, 5, 6, 0}},
        {"Tavrik.UiKeysPresenter", {13, 17, 9, 10, 0}},
        {"Tavrik.UiScoresPresenter", {17, 50, 30, 40, 0}},
    };
    // 9 lies outside the list and must read as 0.
    const int sources[5] = {0, 1, 2, 3, 9};
    for (const Case& c : cases) {
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(c.type) + " source " + std::to_string(sources[i]));
            // Asking for the base class lets one loop handle the four kinds; the registered name
            // decides which is built.
            auto* counter = Make<UiResourcePresenterBase>(c.type, sources[i]);
            ASSERT_NE(counter, nullptr);
            EXPECT_EQ(counter->Value(), c.values[i]);
            EXPECT_EQ(Shown(counter), std::to_string(c.values[i]));
        }
    }
}

TEST_F(CountersTest, ArrivalWobblesTextAndIconForATenthOfASecond) {
    auto* counter = Make<UiGemsPresenter>("Tavrik.UiGemsPresenter");
    Transform* text = counter->text->transform();
    Transform* icon = counter->image->transform();
    bool arrived = false;
    engine::Connection c = Particles(counter)->OnQuadStop.Connect([&] { arrived = true; });
    UiGemsPresenter::Add(start_, 1);
    int frames = 0;
    // The bound of 120 frames ends the wait if nothing lands.
    while (!arrived && frames < 120) {
        Frames(1);
        ++frames;
        // The frame of the arrival may already start the wobble, so the resting scale is required
        // only before it.
        if (!arrived) {
            ASSERT_EQ(text->localScale(), Vector3(1, 1, 1)) << "before the arrival";
        }
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(Shown(counter), "1");
    // 5 frames are 0.083 s, inside the tenth of a second; the 3 more below make 0.133 s, past its
    // end.
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        Vector3 t = text->localScale(), g = icon->localScale();
        EXPECT_LE(std::abs(t.x - 1), 0.1f);
        EXPECT_LE(std::abs(t.y - 1), 0.5f);
        // z is 0 during the wobble and 1 at rest, so ending it must restore the whole vector and
        // not just x and y. The icon's limits are a tenth of the text's.
        EXPECT_EQ(t.z, 0);
        EXPECT_LE(std::abs(g.x - 1), 0.01f);
        EXPECT_LE(std::abs(g.y - 1), 0.05f);
        EXPECT_NE(t, Vector3(1, 1, 1));
    }
    Frames(3);
    EXPECT_EQ(text->localScale(), Vector3(1, 1, 1));
    EXPECT_EQ(icon->localScale(), Vector3(1, 1, 1));
}

TEST_F(CountersTest, ParticlesStartAtTheStartPointSeenFromTheCounter) {
    // Size 0 means no spread, so the start point can be compared directly.
    auto* counter = Make<UiKeysPresenter>("Tavrik.UiKeysPresenter", 0, R"(, "emitShapeSize": 0)");
    Frames(1);
    UiSimpleParticle* particles = Particles(counter);
    // Particle positions are relative to the particles' own transform: the start rectangle is
    // converted to that, and the flight ends at its origin.
    const Vector3 fromCounter = start_->position() - particles->transform()->position();

    // From a UI rectangle: its origin, spread over its size times emitShapeSize.
    UiKeysPresenter::Add(start_, 1);
    ASSERT_EQ(particles->quads.size(), 1u);
    EXPECT_NEAR(particles->quads[0].start.x, fromCounter.x, 1e-3f);
    EXPECT_NEAR(particles->quads[0].start.y, fromCounter.y, 1e-3f);
    EXPECT_EQ(particles->quads[0].end, Vector3(0, 0, 0));

    particles->Clear();
    // Size 1 spreads the starts over the full 80 by 40 rectangle, up to 40 and 20 from its centre,
    // with a little room for rounding.
    counter->emitShapeSize = 1;
    // The limit has to allow 40, or the amount would be shared among fewer particles.
    counter->maxParticles = 40;
    counter->rateOverTime = 0;  // all at once
    UiKeysPresenter::Add(start_, 40);
    ASSERT_EQ(particles->quads.size(), 40u);
    float spreadX = 0;
    for (const auto& q : particles->quads) {
        ASSERT_LE(std::abs(q.start.x - fromCounter.x), 40.001f);
        ASSERT_LE(std::abs(q.start.y - fromCounter.y), 20.001f);
        spreadX = std::max(spreadX, std::abs(q.start.x - fromCounter.x));
    }
    // Starts that all sit on the centre would pass the upper limits above, so some real spread is
    // required too.
    EXPECT_GT(spreadX, 10);

    // From an object in the scene: where the main camera sees it on the screen.
    particles->Clear();
    counter->emitShapeSize = 0;
    // The tag is what makes this the main camera. Left at the origin it looks along +z, so a point
    // at (0, 0, 10) falls in the middle of the screen.
    Object* cameraObject = Object::Create("Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<engine::Camera>();
    Object* thing = Object::Create("Thing");
    thing->transform()->SetPosition({0, 0, 10});  // straight ahead: the screen's centre
    UiKeysPresenter::Add(thing->transform(), 1);
    EXPECT_EQ(counter->canvas.Get(), canvas_) << "found once placed, though cloned before";
    ASSERT_EQ(particles->quads.size(), 1u);
    Vector3 centre(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f, 0);
    Vector3 expected = centre - particles->transform()->position();
    EXPECT_NEAR(particles->quads[0].start.x, expected.x, 1e-2f);
    EXPECT_NEAR(particles->quads[0].start.y, expected.y, 1e-2f);
}

TEST_F(CountersTest, WithoutParticlesTheAmountShowsAtOnce) {
    auto* counter = Make<UiCoinsPresenter>("Tavrik.UiCoinsPresenter");
    // The text starts at 0, so 12 with no frame run means Add itself applied the amount. The log
    // has to name the member that is gone.
    engine::Destroy(counter->resourceParticle->gameObject());
    engine::Log::Capture cap;
    UiCoinsPresenter::Add(start_, 12);
    EXPECT_EQ(Shown(counter), "12");
    EXPECT_TRUE(cap.Contains("resourceParticle"));
}

}  // namespace
}  // namespace Tavrik
