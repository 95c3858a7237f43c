/*
 * Checks when coroutines go on after a wait, by stepping a fixed number of frames and reading what
 * they recorded. Routines are started on a component and write through pointers to the test's
 * locals, so progress can be read between steps. The first tests compare the frame, game, real and
 * unpaused waits; later ones stop routines from outside and from within. The last two cover tasks:
 * results and exceptions passing through co_await, and a worker thread's result arriving while
 * frames run.
 */
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"

using namespace engine;

namespace {
// Empty on purpose: a routine needs a component to run on, and it ends when that component's
// object is deactivated or destroyed.
struct Host : Component {};

struct Log2 {
    std::vector<std::string> lines;
};

// Each counts one in `n` after 0.1 s of its clock.
Routine AfterGameSeconds(int* n) {
    co_await WaitSeconds(0.1f);
    ++*n;
}
Routine AfterRealSeconds(int* n) {
    co_await WaitRealSeconds(0.1f);
    ++*n;
}
Routine AfterUnpausedSeconds(int* n) {
    co_await WaitUnpausedSeconds(0.1f);
    ++*n;
}

Routine Child(Log2* log) {
    log->lines.push_back("child start");
    co_await NextFrame();
    log->lines.push_back("child end");
}

Routine Steps(Log2* log) {
    log->lines.push_back("start");
    co_await NextFrame();
    log->lines.push_back("frame");
    co_await WaitSeconds(0.5f);
    log->lines.push_back("half second");
    // The child runs to its own first wait within this same frame, and this routine goes on in the
    // frame the child ends.
    co_await Child(log);
    log->lines.push_back("after child");
}

class Routines : public CoreTest {};
}  // namespace

TEST_F(Routines, WaitsResumeInOrderAtTheRightFrames) {
    Object* o = Object::Create("A");
    Host* h = o->AddComponent<Host>();
    Log2 log;
    h->StartRoutine(Steps(&log));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start"}));  // runs to its first wait at once
    Frames(1);
    EXPECT_EQ(log.lines.back(), "frame");
    Frames(29);  // 30/60 s since start, 29/60 since the wait began
    EXPECT_EQ(log.lines.back(), "frame");
    Frames(1);
    EXPECT_EQ(log.lines.back(), "child start");
    Frames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start", "frame", "half second", "child start",
                                                   "child end", "after child"}));
}

TEST_F(Routines, GameSecondsFreezeAtTimeScaleZeroRealSecondsDoNot) {
    Object* o = Object::Create("A");
    Host* h = o->AddComponent<Host>();
    int game = 0, real = 0;
    Time::SetTimeScale(0);
    h->StartRoutine(AfterGameSeconds(&game));
    h->StartRoutine(AfterRealSeconds(&real));
    Frames(20);
    EXPECT_EQ(game, 0);
    EXPECT_EQ(real, 1);
}

TEST_F(Routines, UnpausedSecondsAreNotSlowedByTheTimeScaleButStandStillWhileFrozen) {
    // (time scale over 20 frames: have 0.1 s of game, real and unpaused time passed?)
    const struct {
        // 20 frames are about 0.33 s. At scale 0.25 that is only 0.083 s of game time, short of
        // 0.1, while the unpaused clock runs at full speed.
        float scale;
        int game, real, unpaused;
    } cases[] = {{0, 0, 1, 0}, {0.25f, 0, 1, 1}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Object* o = Object::Create("A");
        Host* h = o->AddComponent<Host>();
        int game = 0, real = 0, unpaused = 0;
        Time::SetTimeScale(c.scale);
        h->StartRoutine(AfterGameSeconds(&game));
        h->StartRoutine(AfterRealSeconds(&real));
        h->StartRoutine(AfterUnpausedSeconds(&unpaused));
        Frames(20);
        EXPECT_EQ(game, c.game);
        EXPECT_EQ(real, c.real);
        EXPECT_EQ(unpaused, c.unpaused);
        Time::SetTimeScale(1);
        // Waits that have not ended still hold pointers to this pass's counters, so their object
        // must go before those leave scope.
        Destroy(o);
        Frames(1);
    }

    // A pause holds the wait where it stood: 0.1 s is 6 frames, 3 before the pause, 3 after.
    Host* h = Object::Create("B")->AddComponent<Host>();
    int unpaused = 0;
    h->StartRoutine(AfterUnpausedSeconds(&unpaused));
    Frames(3);
    const float stood = Time::unpausedTime();
    Time::SetTimeScale(0);
    Frames(30);
    EXPECT_EQ(Time::unpausedTime(), stood);
    Time::SetTimeScale(1);
    Frames(2);
    EXPECT_EQ(unpaused, 0);
    // The checks fall after 5 and 7 unfrozen frames, either side of the sixth, where 0.1 s is
    // reached.
    Frames(2);
    EXPECT_EQ(unpaused, 1);
}

TEST_F(Routines, StopWhenObjectDeactivatedOrDestroyed) {
    Object* o = Object::Create("A");
    Host* h = o->AddComponent<Host>();
    int ticks = 0;
    // The counter is a parameter because the coroutine frame keeps its own copy of parameters;
    // captures would stay in the lambda object and depend on its lifetime.
    auto loop = [](int* n) -> Routine {
        for (;;) {
            ++*n;
            co_await NextFrame();
        }
    };
    Ref<RoutineState> r = h->StartRoutine(loop(&ticks));
    Frames(3);
    // One tick at the start, then one for each of the three frames.
    EXPECT_EQ(ticks, 4);
    o->SetActive(false);
    Frames(3);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(r);
    o->SetActive(true);
    h->StartRoutine(loop(&ticks));
    Destroy(o);
    Frames(2);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(Scene::Current().routines().waitingCount(), 0u);
}

TEST_F(Routines, RoutineStoppingItselfIsSafe) {
    Object* o = Object::Create("A");
    Host* h = o->AddComponent<Host>();
    int after = 0;
    auto self = [](Host* host, int* n) -> Routine {
        co_await NextFrame();
        // The stop arrives while this coroutine is still executing, so its frame must last until
        // the next co_await; nothing after that may run.
        host->StopAllRoutines();
        co_await NextFrame();
        ++*n;
    };
    h->StartRoutine(self(h, &after));
    Frames(3);
    EXPECT_EQ(after, 0);
}

TEST_F(Routines, TasksChainCarryFailuresAndResumeRoutines) {
    TaskCompletionSource<int> source;
    std::vector<std::string> order;
    auto inner = [](Task<int> t) -> Task<int> { co_return (co_await t) * 2; };
    auto failing = []() -> Task<> {
        co_await Tasks::Delay(0.05);
        throw std::runtime_error("boom");
    };
    Task<int> doubled = inner(source.GetTask());
    Task<> fails = failing();
    EXPECT_FALSE(doubled.IsCompleted());
    source.SetResult(21);
    // Completing the source runs the waiting coroutine at once: 21 * 2 is ready with no frame in
    // between.
    ASSERT_TRUE(doubled.IsCompleted());
    EXPECT_EQ(doubled.Result(), 42);

    Object* o = Object::Create("A");
    Host* h = o->AddComponent<Host>();
    auto waiter = [](Task<> t, std::vector<std::string>* out) -> Routine {
        try {
            co_await t;
            out->push_back("no failure?");
        } catch (const std::exception& e) {
            out->push_back(e.what());
        }
    };
    h->StartRoutine(waiter(fails, &order));
    // 5 frames are about 0.083 s, past the 0.05 s delay. The exception is kept in the task and
    // thrown again where the routine awaits it.
    Frames(5);
    EXPECT_TRUE(fails.IsFaulted());
    EXPECT_EQ(order, (std::vector<std::string>{"boom"}));
}

TEST_F(Routines, WorkerThreadCompletesOnMainThread) {
    bool onMain = false;
    Task<int> t = Tasks::Run([] { return 5; });
    t.ContinueWith([&] { onMain = Log::IsMainThread(); });
    // The sleep gives the worker real time to finish, and the limit of 200 passes turns a lost
    // task into a failure instead of a hang.
    for (int i = 0; i < 200 && !t.IsCompleted(); ++i) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Result(), 5);
    EXPECT_TRUE(onMain);
}
