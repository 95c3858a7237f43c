#include "engine/core/Event.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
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
