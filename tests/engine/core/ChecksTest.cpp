// The guard around callbacks that may throw, and the two tiers of checks (PEL_ASSERT for broken
// contracts, PEL_CHECK_OR_RETURN for misuse the engine shrugs off).
#include <functional>
#include <stdexcept>
#include <string>

#include "CoreFixture.h"
#include "engine/core/Assert.h"
#include "engine/core/Guard.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"

using namespace engine;

namespace {

struct Thrower : Component {
    void Update() override { throw std::runtime_error("update boom"); }
};
// The registered name is what the log shows for this component, as in "Update of Test.Thrower on
// ...", so the expected text further down depends on it.
PEL_REGISTER_TYPE(Thrower, "Test.Thrower");

struct Counter : Component {
    int updates = 0;
    void Update() override { ++updates; }
};

class Checks : public CoreTest {};

}  // namespace

TEST_F(Checks, GuardLogsOneLineNamingTheContextAndGoesOn) {
    struct Case {
        const char* label;
        std::function<void()> body;
        const char* line;  // the one line logged; null: nothing
    };
    const Case cases[] = {
        {"a std::exception", [] { throw std::runtime_error("boom"); }, "loading: boom"},
        {"anything else", [] { throw 7; }, "loading: an exception that is not a std::exception"},
        {"nothing thrown", [] {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new capture for each case, so the entry count below covers this case alone.
        Log::Capture cap;
        int contextsMade = 0;
        // The context is passed as a callable rather than a string, which lets Guard build the
        // text only once the body has thrown.
        const bool returned = Guard(
            [&] {
                ++contextsMade;
                return std::string("loading");
            },
            c.body);
        // A null line stands for success: Guard returns true, makes no context and logs nothing.
        // For "boom" it returns false, makes one context and logs one entry.
        EXPECT_EQ(returned, c.line == nullptr);
        EXPECT_EQ(contextsMade, c.line ? 1 : 0) << "the context is only made for a failure";
        // ASSERT rather than EXPECT, because the checks below index entry 0 and must not run on an
        // empty list.
        ASSERT_EQ(cap.Entries().size(), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(cap.Entries()[0].type, LogType::Exception);
            EXPECT_EQ(cap.Entries()[0].message, c.line);
        }
    }
}

TEST_F(Checks, AThrowingUpdateIsLoggedWithItsComponentAndTheOthersStillRun) {
    Object::Create("Bad")->AddComponent<Thrower>();
    Counter* counter = Object::Create("Good")->AddComponent<Counter>();
    Log::Capture cap;
    Frames(2);
    EXPECT_EQ(counter->updates, 2);
    // Two frames give two exceptions, so a component that throws is not switched off and gets its
    // Update again in the next frame.
    EXPECT_EQ(cap.Count(LogType::Exception), 2);
    EXPECT_TRUE(cap.Contains("Update of Test.Thrower on \"Bad\": update boom"));
}

namespace {
struct Violation {};
AssertFailure lastFailure{};
int failures = 0;
// Records the failure and leaves the broken call by throwing, so nothing after the check runs.
void RecordAndLeave(const AssertFailure& f) {
    lastFailure = f;
    ++failures;
    throw Violation{};
}
struct HandlerSwap {
    // Installing the handler and remembering the one it replaced is a single step; the destructor
    // puts that one back however the test body is left.
    AssertHandler previous = SetAssertHandler(&RecordAndLeave);
    ~HandlerSwap() { SetAssertHandler(previous); }
};
}  // namespace

TEST_F(Checks, BrokenContractsReachTheAssertHandler) {
    if (!PEL_ASSERTS) GTEST_SKIP() << "assertions are compiled out in this build";
    Object* gone = Object::Create("Gone");
    Ref<Object> destroyed(gone);
    // Destroyed after the Ref was taken, so the Ref outlives its object and the second case
    // differs from a Ref that was null from the start.
    Destroy(gone);
    struct Case {
        const char* label;
        std::function<void()> act;
        const char* message;  // the start of the failure's message
        const char* file;     // where the check is
    };
    const Case cases[] = {
        {"null Ref through ->", [] { (void)Ref<Object>()->name(); }, "dereference of a null",
         "engine/core/Ref.h"},
        {"destroyed Ref through *", [&] { (void)(*destroyed).name(); }, "dereference of a null",
         "engine/core/Ref.h"},
        {"run list out of range", [] { (void)Scene::Current().behaviourCount(3); }, "behaviourCount",
         "engine/core/Scene.h"},
        {"result of an unfinished task", [] { (void)TaskCompletionSource<int>().GetTask().Result(); },
         "Result() of a task", "engine/core/Task.h"},
        {"LookAt a null transform", [] { Object::Create("Looker")->transform()->LookAt(nullptr); },
         "LookAt: the target", "engine/core/Transform.h"},
    };
    // The cases above are only lambdas, so no check fires until this handler is in place.
    HandlerSwap swap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        failures = 0;
        // The handler's throw has to pass out through the check, which keeps the invalid access
        // behind it from being evaluated.
        EXPECT_THROW(c.act(), Violation);
        EXPECT_EQ(failures, 1);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(std::string(lastFailure.message).rfind(c.message, 0), 0u) << lastFailure.message;
        // Only the end of the path is compared, which leaves room for a build that records a
        // longer path.
        EXPECT_TRUE(std::string(lastFailure.file).ends_with(c.file)) << lastFailure.file;
        EXPECT_GT(lastFailure.line, 0);
    }
    // A live reference is no violation.
    failures = 0;
    // The swapped handler is still active, so a wrongly fired check would throw here as well as
    // raise the count.
    Object* live = Object::Create("Live");
    EXPECT_EQ(Ref<Object>(live)->name(), "Live");
    EXPECT_EQ(failures, 0);
}

TEST_F(Checks, TheDefaultHandlerNamesFileAndLineThenAborts) {
    if (!PEL_ASSERTS) GTEST_SKIP() << "assertions are compiled out in this build";
    // In this style the child process starts the test binary afresh instead of only forking. No
    // HandlerSwap is alive in this test, so the default handler is the one that runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)Ref<Object>()->name(),
                 "assert: engine/core/Ref\\.h:[0-9]+: dereference of a null or destroyed Ref .*failed: p");
}
