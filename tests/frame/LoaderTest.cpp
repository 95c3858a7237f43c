/*
 * Runs the loader's start-up sequence frame by frame on a headless engine and checks its order,
 * timing and handling of failures. Tests first put actions, handlers or downloads into the
 * loader's static lists, then call OnRuntimeInitialize to create the loader object, and then
 * advance frames by hand. The registered callbacks write to local journals or counters, which the
 * test compares once the loader has completed. Because the lists are static, the fixture resets
 * them before and after a test, and the locals must outlive the frames in which the callbacks run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "frame/Loader.h"
#include "frame/testing/Reset.h"

using namespace engine;
using Infrastructure::Loader;

namespace {

// What ran, and when (in frames), in order.
struct Journal {
    struct Entry {
        std::string what;
        int64_t frame;
    };
    std::vector<Entry> entries;
    // Stamps the entry with the frame in which Note is called, so order and timing come from the
    // same record.
    void Note(std::string what) { entries.push_back({std::move(what), Time::frameCount()}); }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& e : entries)
            out.push_back(e.what);
        return out;
    }
    // Gives the frame of the first match, or -1 when nothing matches. As -1 is lower than a real
    // frame number, a test should also compare Names() to prove that an entry exists.
    int64_t FrameOf(const std::string& what) const {
        for (auto& e : entries)
            if (e.what == what) return e.frame;
        return -1;
    }
};

// The name is taken by value so that the coroutine keeps its own copy across the delay. The
// journal is a plain pointer and has to outlive the task.
Task<> Work(Journal* j, std::string name, double seconds) {
    j->Note(name + " start");
    co_await Tasks::Delay(seconds);
    j->Note(name + " end");
}

// Waits before throwing, so the failure arrives through a task that is already running and not
// from the call that created it.
Task<> Fail(std::string message) {
    co_await Tasks::Delay(0.05);
    throw std::runtime_error(message);
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        pel::testing::ResetFrameState();
    }
    void TearDown() override {
        pel::testing::ResetFrameState();
        Scene::Current().Reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Engine::Instance().RunFrame();
    }
    // Tests for completion before each frame, so it runs no frame if the loader is already done.
    // The limit keeps a stuck loader from hanging the test: 2000 frames are about 33 seconds at 60
    // per second. It reports nothing itself, so callers assert IsCompleted() afterwards where it
    // matters.
    void RunUntilCompleted(int maxFrames = 2000) {
        for (int i = 0; i < maxFrames && !Loader::IsCompleted(); ++i)
            Engine::Instance().RunFrame();
    }
};

}  // namespace

TEST_F(LoaderTest, ActionsRunByPriorityEachAfterThePreviousCompletedThenHandlersInOrder) {
    Journal j;
    // Registered out of order on purpose: 100, 20, 80, 50 must come out as 20, 50, 80, 100. p is
    // captured by value because the loop variable is gone by the time the action runs.
    for (int p : {100, 20, 80, 50})
        Loader::AddPostloadAction(p, [&j, p] { return Work(&j, "post" + std::to_string(p), 0.1); });
    // Added after the post-load actions and with the longest delay, yet it has to finish before
    // the first of them starts.
    Loader::AddPreloadAction(10, [&j] { return Work(&j, "pre10", 0.2); });
    Loader::OnLoadCompleted().Add([&j] { j.Note("handler A"); });
    Loader::OnLoadCompleted().Add([&j] { j.Note("handler B"); });

    Loader::OnRuntimeInitialize();
    ASSERT_NE(Loader::Instance(), nullptr);
    EXPECT_EQ(Loader::Instance()->name(), "Loader");
    EXPECT_EQ(Loader::Instance()->gameObject()->hideFlags(), HideFlags::HideInHierarchy);
    EXPECT_TRUE(Loader::Instance()->gameObject()->IsPersistent());
    EXPECT_TRUE(j.entries.empty());  // nothing runs before the loader's first frame

    RunUntilCompleted();
    ASSERT_TRUE(Loader::IsCompleted());
    EXPECT_EQ(j.Names(),
              (std::vector<std::string>{"pre10 start", "pre10 end", "post20 start", "post20 end",
                                        "post50 start", "post50 end", "post80 start", "post80 end",
                                        "post100 start", "post100 end", "handler A", "handler B"}));
    // Strictly one after another (the journal order shows it); the next one starts in the
    // frame its predecessor completed at the earliest, never before.
    const char* order[] = {"pre10", "post20", "post50", "post80", "post100"};
    // Compares neighbours: for i = 1 the start of post20 against the end of pre10. Equality is
    // allowed because the next action may start in the very frame in which the previous one ended.
    for (int i = 1; i < 5; ++i)
        EXPECT_GE(j.FrameOf(std::string(order[i]) + " start"), j.FrameOf(std::string(order[i - 1]) + " end"))
            << order[i];
    EXPECT_TRUE(Loader::PreloadActions().empty());
    EXPECT_TRUE(Loader::PostloadActions().empty());
    EXPECT_TRUE(Loader::OnLoadCompleted().Empty());
}

TEST_F(LoaderTest, WithNothingRegisteredCompletionIsRaisedOnTheFirstFrame) {
    int raised = 0;
    Loader::OnLoadCompleted().Add([&] { ++raised; });
    Loader::OnRuntimeInitialize();
    Loader::OnRuntimeInitialize();  // a second call makes no second loader
    // Checked before a frame has run, so both values must already hold when OnRuntimeInitialize
    // returns.
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Time::targetFrameRate(), 60);
    Frames(1);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(Loader::IsCompleted());
    Frames(5);
    EXPECT_EQ(raised, 1);  // raised once
}

TEST_F(LoaderTest, FailingActionsAndHandlersAreLoggedAndTheNextOneRuns) {
    Log::Capture cap;
    Journal j;
    // This lambda contains no co_await, so it is an ordinary function and throws while the loader
    // calls it. The next action fails later, inside its task, so both routes are covered.
    Loader::AddPostloadAction(
        1, []() -> Task<> { throw std::runtime_error("boom at call"); }, "Thrower");
    Loader::AddPostloadAction(
        2, [] { return Fail("boom in task"); }, "Failer");
    Loader::AddPostloadAction(3, [&j] { return Work(&j, "after", 0.05); });
    Loader::AddPostloadAction(4, nullptr);  // an empty action is skipped
    Loader::OnLoadCompleted().Add([] { throw std::runtime_error("handler boom"); });
    Loader::OnLoadCompleted().Add([&j] { j.Note("second handler"); });
    Loader::OnLoadCompleted().Add([] { throw 7; });  // not a std::exception
    Loader::OnLoadCompleted().Add([&j] { j.Note("third handler"); });
    Loader::OnRuntimeInitialize();
    RunUntilCompleted();
    ASSERT_TRUE(Loader::IsCompleted());
    EXPECT_EQ(j.Names(),
              (std::vector<std::string>{"after start", "after end", "second handler", "third handler"}));
    EXPECT_TRUE(Loader::OnLoadCompleted().Empty());
    // Two failing actions plus two failing handlers, the one that throws an int included. The
    // empty action adds no entry.
    EXPECT_EQ(cap.Count(LogType::Exception), 4);
    EXPECT_TRUE(cap.Contains("post-load action \"Thrower\" (priority 1): boom at call"));
    EXPECT_TRUE(cap.Contains("post-load action \"Failer\" (priority 2): boom in task"));
    EXPECT_TRUE(cap.Contains("handler boom"));
}

TEST_F(LoaderTest, ListsAreReadWhenTheirStepBeginsAndTheEventOnlyOnce) {
    Log::Capture cap;
    Journal j;
    // Not a coroutine: the note and both registrations happen during the call itself, while the
    // pre-load step is under way.
    Loader::AddPreloadAction(0, [&j]() -> Task<> {
        j.Note("pre");
        // Registered while the pre-load list runs: the post-load one is honoured, the pre-load
        // one is not (its list has been read).
        Loader::AddPostloadAction(5, [&j] { return Work(&j, "late post", 0); });
        Loader::AddPreloadAction(-1, [&j] { return Work(&j, "late pre", 0); });
        return Task<>::Completed();
    });
    Loader::OnLoadCompleted().Add([&j] {
        j.Note("handler");
        Loader::OnLoadCompleted().Add([&j] { j.Note("added inside handler"); });
        Loader::AddPostloadAction(0, [&j] { return Work(&j, "after completion", 0); });
    });
    Loader::OnRuntimeInitialize();
    RunUntilCompleted();
    // By now the event has been raised, so this handler must stay silent through the 30 frames
    // that follow.
    Loader::OnLoadCompleted().Add([&j] { j.Note("added after raise"); });
    Frames(30);
    EXPECT_EQ(j.Names(), (std::vector<std::string>{"pre", "late post start", "late post end", "handler"}));
    EXPECT_TRUE(cap.Contains("pre-load action (priority -1) registered after the pre-load step began"));
    EXPECT_TRUE(cap.Contains("post-load action (priority 0) registered after the post-load step began"));
    // The action registered from the handler was refused with a log message and not kept in the
    // list.
    EXPECT_TRUE(Loader::PostloadActions().empty());
}

TEST_F(LoaderTest, AnActionThatNeverCompletesHoldsStartUpAndIsNamedAfterTenSeconds) {
    Log::Capture cap;
    TaskCompletionSource<> never;
    int raised = 0;
    // The lambda holds a copy of the completion source. SetResult on the outer one later has to
    // finish the task handed out here, so the test relies on copies sharing one state.
    Loader::AddPostloadAction(
        20, [never] { return never.GetTask(); }, "Profile");
    Loader::OnLoadCompleted().Add([&] { ++raised; });
    Loader::OnRuntimeInitialize();
    // At 60 frames a second this is 9 s, just short of the ten-second warning. The next 120 frames
    // bring it to 11 s, past the limit.
    Frames(9 * 60);
    EXPECT_FALSE(cap.Contains("Profile"));
    Frames(2 * 60);
    EXPECT_TRUE(cap.Contains("start-up is waiting for post-load action \"Profile\" (priority 20)"));
    EXPECT_EQ(Loader::Stage(), Infrastructure::LoaderStage::Postload);
    Frames(60 * 60);
    EXPECT_EQ(raised, 0);
    // Finishing it late still completes start-up.
    never.SetResult();
    Frames(2);
    EXPECT_EQ(raised, 1);
}

TEST_F(LoaderTest, DownloadsRunTogetherAndTheStepEndsAfterFiveSecondsAtMost) {
    Log::Capture cap;
    Loader::AddDownload("Fast", "http://example.invalid/fast");
    Loader::AddDownload("Hung", "http://example.invalid/hung");
    Loader::AddDownload("Same", "http://example.invalid/same");
    std::vector<std::string> started;
    // Runs once per registered download and notes the name during the call, so the order of
    // starting is visible after a single frame. Fast and Same finish at once, while Hung gets a
    // task that nothing can complete.
    Loader::SetDownloadRoutine([&](Loader&, Infrastructure::DownloadText& d) -> Task<> {
        started.push_back(d.name);
        if (d.name == "Hung") return TaskCompletionSource<>().GetTask();  // never answers
        d.text = d.name + " text";
        d.changed = d.name == "Fast";
        return Task<>::Completed();
    });
    // Stays at -1 if the post-load action does not run, which would fail the check against 5.0
    // below.
    double postStart = -1;
    Loader::AddPostloadAction(0, [&] {
        postStart = Time::realtimeSinceStartup();
        return Task<>::Completed();
    });
    Loader::OnRuntimeInitialize();
    Frames(1);
    EXPECT_EQ(started, (std::vector<std::string>{"Fast", "Hung", "Same"}));  // all at once, in order
    RunUntilCompleted();
    ASSERT_TRUE(Loader::IsCompleted());
    // The post-load action starts when the download step ends, so its time shows how long Hung was
    // waited for. The tolerance of 0.1 s is six frames at 60 per second.
    EXPECT_NEAR(postStart, 5.0, 0.1);
    EXPECT_TRUE(cap.Contains("downloads still running after 5 s"));

    struct Case {
        const char* name;
        bool onlyChanged;
        std::optional<std::string> expected;
    };
    // With onlyChanged set, Same gives no value because its changed flag is false. Hung was
    // registered but not answered and still gives a value, whereas an unregistered name gives
    // none.
    for (const Case& c :
         {Case{"Fast", false, "Fast text"}, Case{"Fast", true, "Fast text"}, Case{"Same", false, "Same text"},
          Case{"Same", true, std::nullopt}, Case{"Hung", false, ""}, Case{"Unknown", false, std::nullopt}})
        EXPECT_EQ(Loader::GetDownloadedText(c.name, c.onlyChanged), c.expected)
            << c.name << " " << c.onlyChanged;
    EXPECT_EQ(Loader::DownloadTexts().size(), 3u);  // the list stays as filled
}

TEST_F(LoaderTest, RegisteredDownloadsWithoutADownloaderAreSkippedAtOnce) {
    Log::Capture cap;
    Loader::AddDownload("PelCroosAd", "http://example.invalid/list.json");
    int raised = 0;
    Loader::OnLoadCompleted().Add([&] { ++raised; });
    Loader::OnRuntimeInitialize();
    // One frame is enough here: without a download routine the step does not use up its five
    // seconds.
    Frames(1);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(cap.Contains("1 registered download(s) skipped"));
    EXPECT_EQ(Loader::DownloadTexts().front().url, "http://example.invalid/list.json");
}

// Uses plain TEST because it touches only the log switches. Both are turned on first, so that the
// one found off must have been changed by the hook.
TEST(LoaderHooks, StackTracesOfPlainLinesAreTurnedOffOthersKept) {
    Log::SetStackTraceEnabled(LogType::Log, true);
    Log::SetStackTraceEnabled(LogType::Error, true);
    Loader::OnRuntimeInitializeFirst();
    EXPECT_FALSE(Log::IsStackTraceEnabled(LogType::Log));
    EXPECT_TRUE(Log::IsStackTraceEnabled(LogType::Error));
    // The switch is global state, so it is turned off again for the tests that follow.
    Log::SetStackTraceEnabled(LogType::Error, false);
}
