#include "engine/core/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"

using namespace engine;

namespace {
struct NotAnException {};
}  // namespace

// Whatever a handler throws, it is logged and every later handler still runs, in order.
TEST(EventTest, EachHandlerIsGuardedAloneWhateverItThrows) {
    Event<int> event;
    std::vector<std::string> ran;
    event.Add([&](int v) { ran.push_back("a" + std::to_string(v)); });
    event.Add([](int) { throw std::runtime_error("standard boom"); });
    event.Add([&](int v) { ran.push_back("b" + std::to_string(v)); });
    event.Add([](int) { throw 42; });
    event.Add([&](int v) { ran.push_back("c" + std::to_string(v)); });
    event.Add([](int) { throw NotAnException{}; });
    event.Add([](int) { throw std::string("a thrown text"); });
    event.Add([&](int v) { ran.push_back("d" + std::to_string(v)); });

    Log::Capture cap;
    event.Invoke(7);
    EXPECT_EQ(ran, (std::vector<std::string>{"a7", "b7", "c7", "d7"}));
    EXPECT_EQ(cap.Count(LogType::Exception), 4);
    EXPECT_TRUE(cap.Contains("standard boom"));

    // The event is unchanged: the next raise runs everything again.
    ran.clear();
    event(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1", "c1", "d1"}));
}

// A locked event takes subscriptions from other threads while it is raised, never holds its lock
// while a handler runs (a handler may subscribe), and names itself in a handler's failure.
TEST(EventTest, ALockedEventTakesSubscriptionsFromAnyThreadWhileRaised) {
    LockedEvent<> event("Test.OnSomething handler");
    std::atomic<int> calls{0};
    constexpr int kThreads = 4, kEach = 200;
    constexpr size_t kAll = kThreads * kEach;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                event.Add([&] { ++calls; });
        });
    while (event.Count() < kAll)
        event.Invoke();
    for (std::thread& t : threads)
        t.join();

    calls = 0;
    event.Invoke();
    EXPECT_EQ(static_cast<size_t>(calls), kAll);

    event.Clear();
    int added = 0;
    event.Add([&] { event.Add([&] { ++added; }); });  // takes effect from the next raise
    event.Add([] { throw std::runtime_error("locked boom"); });
    Log::Capture cap;
    event.Invoke();
    EXPECT_EQ(added, 0);
    EXPECT_EQ(event.Count(), 3u);
    EXPECT_TRUE(cap.Contains("Test.OnSomething handler"));
    EXPECT_TRUE(cap.Contains("locked boom"));
}
