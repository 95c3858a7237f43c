/*
 * Runs two clip players, SimpleAnimation and SequentialAnimation, in a headless engine and checks
 * which clip plays, which id or index is current and how much time is left. The fixture puts one
 * Animation with four clips of different lengths on an object; each test adds a player to that
 * object and points it at the Animation. Game time moves only when a test runs frames, at 60 to
 * the second, so positions can be computed: 30 frames are 0.5 s. The random generator is seeded
 * before each test, which makes the weighted picks repeatable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/render/Animation.h"
#include "frame/SequentialAnimation.h"
#include "frame/SimpleAnimation.h"

namespace Tavrik {
namespace {

using Data = SimpleAnimation::AnimationData;
using Mode = SimpleAnimation::Mode;

class SimpleAnimationTest : public ::testing::Test {
protected:
    // Engine, scene, time scale and random generator are shared by the whole process, so each is
    // put back to a known state before the objects are built.
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        engine::Random::InitState(1234);
        object = engine::Object::Create("Actor");
        animation = object->AddComponent<engine::Animation>();
        // Off, so that a clip found playing was started by the component under test.
        animation->playAutomatically = false;
        AddClip("Idle", 1);
        AddClip("Jump", 0.5f);
        AddClip("Wave", 2);
        AddClip("Spin", 1.5f);
    }
    void TearDown() override { engine::Scene::Current().Reset(); }

    void AddClip(const std::string& name, float length) {
        engine::AnimationClip clip;
        clip.name = name;
        clip.length = length;
        animation->AddClip(clip);
    }
    SimpleAnimation* Make(std::vector<Data> entries) {
        auto* s = object->AddComponent<SimpleAnimation>();
        s->target = animation;
        s->animations = std::move(entries);
        return s;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }
    // Looks in a fixed order and returns the first clip that runs. During a cross-fade two clips
    // run and only the earlier name comes back; an empty string means that none does.
    std::string Playing() const {
        for (const char* n : {"Idle", "Jump", "Wave", "Spin"})
            if (animation->IsPlaying(n)) return n;
        return "";
    }

    engine::Object* object = nullptr;
    engine::Animation* animation = nullptr;
};

// With the default chance of 1 the entries of a group weigh the same.
Data Entry(const char* name, int id, int group, int chance = 1) {
    Data d;
    d.name = name;
    d.id = id;
    d.group = group;
    d.chance = chance;
    return d;
}

TEST_F(SimpleAnimationTest, PlayByIdPlaysTheFirstMatchAndJustOnceKeepsTheCurrentClipRunning) {
    SimpleAnimation* s = Make({Entry("Jump", 1, 0), Entry("Wave", 2, 0), Entry("Spin", 2, 0)});
    EXPECT_EQ(s->CurrentState(), nullptr);

    // Wave and Spin share id 2, so this also fixes the order of search: the earlier entry wins.
    engine::AnimationState* state = s->PlayById(2);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state, animation->GetState("Wave"));
    EXPECT_EQ(Playing(), "Wave");
    EXPECT_EQ(s->CurrentId, 2);
    EXPECT_FLOAT_EQ(s->animLength, 2);

    // animLength counts down from the clip's length: 2 s less 30 frames of 1/60 s leaves 1.5.
    Frames(30);
    EXPECT_NEAR(s->animLength, 1.5f, 1e-4f);
    EXPECT_EQ(s->PlayById(2, true), state);
    EXPECT_NEAR(state->time, 0.5f, 1e-4f) << "justOnce on the current id restarts nothing";
    s->PlayById(2);
    EXPECT_EQ(state->time, 0) << "without justOnce the clip starts over";

    EXPECT_EQ(s->PlayById(99), nullptr);
    EXPECT_EQ(s->CurrentId, 2) << "an unknown id changes nothing";
    EXPECT_EQ(Playing(), "Wave");

    s->Stop();
    EXPECT_EQ(Playing(), "");
    EXPECT_EQ(s->CurrentId, -1);
}

TEST_F(SimpleAnimationTest, PlayRandomPicksByWeightAndRepeatsForTheSameSeed) {
    SimpleAnimation* s = Make({Entry("Idle", 1, 7), Entry("Jump", 10, 1, 3), Entry("Wave", 11, 1, 1)});
    // Records the id after each pick. Idle sits in group 7, so its id 1 turning up would mean that
    // the group filter failed.
    auto picks = [&](int n) {
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) {
            s->PlayRandom(1);
            ids.push_back(s->CurrentId);
        }
        return ids;
    };
    engine::Random::InitState(42);
    std::vector<int> first = picks(4000);
    // groups holds positions in the animations list, not ids. Jump is at position 1 with chance 3
    // and Wave at position 2 with chance 1, hence 1, 1, 1, 2 and an expected share of 3/4 for
    // Jump.
    EXPECT_EQ(s->groups, (std::vector<int>{1, 1, 1, 2}))
        << "each entry as often as its chance, in list order";
    int jumps = 0;
    for (int id : first) {
        ASSERT_TRUE(id == 10 || id == 11) << "only entries of the group";
        jumps += id == 10;
    }
    // Over 4000 picks the standard deviation of the share is about 0.007, so 0.03 leaves more than
    // four of them to each side.
    EXPECT_NEAR(jumps / 4000.0, 0.75, 0.03);

    // This run starts with a clip already current, unlike the first one. Equal results show that
    // the picks depend on the seed and not on what was playing.
    engine::Random::InitState(42);
    EXPECT_EQ(picks(4000), first);
}

TEST_F(SimpleAnimationTest, DiscardNextKeepsAClipWithTimeLeftAndAnEmptyGroupKeepsTheCurrent) {
    SimpleAnimation* s = Make({Entry("Wave", 5, 2), Entry("Jump", 10, 1), Entry("Spin", 11, 1)});
    engine::AnimationState* wave = s->PlayById(5);
    Frames(60);
    EXPECT_EQ(s->PlayRandom(1, Mode::DiscardNext), wave) << "one of two seconds left";
    EXPECT_EQ(s->CurrentId, 5);
    EXPECT_EQ(Playing(), "Wave");
    EXPECT_NEAR(wave->time, 1.0f, 1e-4f);

    // 60 + 61 frames are one more than the 2 s of Wave, so rounding cannot leave a sliver of time
    // that would still protect the clip.
    Frames(61);  // Wave has run out
    engine::AnimationState* next = s->PlayRandom(1, Mode::DiscardNext);
    EXPECT_TRUE(s->CurrentId == 10 || s->CurrentId == 11);
    EXPECT_EQ(next, s->CurrentState());
    EXPECT_NE(next, wave);

    // The list of candidates is rebuilt even when the request finds nobody, which is why groups
    // ends up empty while the current state is still returned.
    EXPECT_EQ(s->PlayRandom(3), next) << "a group without entries changes nothing";
    EXPECT_TRUE(s->groups.empty());
}

TEST_F(SimpleAnimationTest, PickingTheCurrentEntryOnlyRestartsItsCountdown) {
    SimpleAnimation* s = Make({Entry("Spin", 3, 4)});
    engine::AnimationState* spin = s->PlayRandom(4);
    ASSERT_EQ(spin, animation->GetState("Spin"));
    Frames(30);
    EXPECT_NEAR(s->animLength, 1.0f, 1e-4f);
    // Picking the current entry again sets animLength back to the full 1.5 but leaves the clip at
    // 0.5 s, so the countdown now outlasts the clip by half a second. PlayById without justOnce
    // rewinds the clip instead.
    EXPECT_EQ(s->PlayRandom(4), spin);
    EXPECT_NEAR(spin->time, 0.5f, 1e-4f) << "the clip keeps running";
    EXPECT_FLOAT_EQ(s->animLength, 1.5f);
}

TEST_F(SimpleAnimationTest, MissingClipOrTargetLeavesNoStateAndDoesNotCrash) {
    engine::Log::Capture cap;
    SimpleAnimation* s = Make({Entry("Nope", 1, 0)});
    EXPECT_EQ(s->PlayById(1), nullptr);
    // The id is taken over although the clip is missing, so CurrentId alone does not prove that
    // something plays.
    EXPECT_EQ(s->CurrentId, 1);
    EXPECT_TRUE(cap.Contains("no clip 'Nope'"));
    // Without a target the pick, the stop and the update in each frame all have to cope with null;
    // the two frames at the end cover the last of these.
    s->target = nullptr;
    EXPECT_EQ(s->PlayRandom(0), nullptr);
    s->Stop();
    Frames(2);
}

TEST_F(SimpleAnimationTest, SequentialAnimationLoopsThroughTheListStartingWithTheSecond) {
    for (const char* n : {"Idle", "Jump", "Wave", "Spin"}) {
        // Adds a shortened copy under the same name to take the place of the long clip. At 0.1 s a
        // clip lasts about six frames.
        engine::AnimationClip c = *animation->GetClip(n);
        c.length = 0.1f;
        animation->AddClip(c);
    }
    auto* seq = object->AddComponent<SequentialAnimation>();
    Frames(3);  // no target yet: nothing happens
    EXPECT_EQ(seq->currIndex, 0);
    EXPECT_EQ(seq->currState(), nullptr);

    seq->target = animation;
    seq->animations = {{"Idle"}, {"Jump"}, {"Wave"}};
    std::vector<std::string> started;
    // The limit of 120 frames, 2 s, lets a stalled sequence fail in the comparison below instead
    // of looping forever.
    for (int i = 0; i < 120 && started.size() < 5; ++i) {
        Frames(1);
        engine::AnimationState* st = seq->currState();
        ASSERT_NE(st, nullptr);
        // Only a change of name is recorded, since the same clip stays current for several frames.
        if (started.empty() || started.back() != st->name) started.push_back(st->name);
        int playing = 0;
        for (const char* n : {"Idle", "Jump", "Wave", "Spin"})
            playing += animation->IsPlaying(n);
        EXPECT_LE(playing, 2) << "at most the clip fading out and the one fading in";
    }
    // currIndex is 0 before the first start and the sequence moves on before it plays, so Jump
    // comes first and Idle only after the list wraps round.
    EXPECT_EQ(started, (std::vector<std::string>{"Jump", "Wave", "Idle", "Jump", "Wave"}));
}

}  // namespace
}  // namespace Tavrik
