// Every way of starting or stopping a component runs the same callbacks in the same order, and
// a callback that changes its own component's state part-way is honoured by the steps after it.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "engine/core/Object.h"

using namespace engine;

namespace {

std::vector<std::string> calls;
// Runs inside every callback with the callback's name (set by a test before it acts).
std::function<void(Component&, const std::string&)> react;

struct Recorder : Component {
    void Note(const std::string& what) {
        calls.push_back(what);
        if (react) react(*this, what);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};
PEL_REGISTER_TYPE(Recorder, "Test.Recorder");

using Calls = std::vector<std::string>;

class LifecyclePaths : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        calls.clear();
        react = nullptr;
    }
    void TearDown() override {
        react = nullptr;
        CoreTest::TearDown();
    }
    // The calls made by `act`, then cleared.
    Calls During(const std::function<void()>& act) {
        calls.clear();
        act();
        return std::exchange(calls, {});
    }
};

}  // namespace

TEST_F(LifecyclePaths, EveryWayInRunsAwakeOnEnableThenStartBeforeTheFirstUpdate) {
    struct Case {
        const char* label;
        // Builds what the case needs (its callbacks are not counted) and returns the act that
        // brings the recorder in.
        std::function<std::function<void()>()> prepare;
    };
    const Case cases[] = {
        {"added to an active object", [] { return [] { Object::Create("A")->AddComponent<Recorder>(); }; }},
        {"its object activated",
         [] {
             Object* o = Object::Create("A");
             o->SetActive(false);
             o->AddComponent<Recorder>();
             return [o] { o->SetActive(true); };
         }},
        {"its parent activated",
         [] {
             Object* parent = Object::Create("P");
             parent->SetActive(false);
             Object::Create("A", parent->transform())->AddComponent<Recorder>();
             return [parent] { parent->SetActive(true); };
         }},
        {"moved under an active parent",
         [] {
             Object* inactive = Object::Create("Off");
             inactive->SetActive(false);
             Object* o = Object::Create("A", inactive->transform());
             o->AddComponent<Recorder>();
             Object* active = Object::Create("On");
             return [o, active] { o->transform()->SetParent(active->transform(), false); };
         }},
        {"cloned from a template",
         [] {
             Object* tmpl = Object::CreateTemplate("T");
             tmpl->AddComponent<Recorder>();
             return [tmpl] { Instantiate(tmpl); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene::Current().Reset();
        calls.clear();
        auto act = c.prepare();
        EXPECT_EQ(calls, Calls{}) << "nothing runs before the object is live and active";
        EXPECT_EQ(During(act), (Calls{"Awake", "OnEnable"}));
        EXPECT_EQ(During([this] { Frames(1); }), (Calls{"Start", "Update"}));
    }
}

TEST_F(LifecyclePaths, EveryWayOutRunsOnDisableAndDestroyingThenOnDestroy) {
    struct Case {
        const char* label;
        std::function<void(Recorder*)> act;
        Calls expected;
        std::function<void(Recorder*)> undo;  // brings it back, when there is a way back
    };
    const Case cases[] = {
        {"disabled",
         [](Recorder* r) { r->SetEnabled(false); },
         {"OnDisable"},
         [](Recorder* r) { r->SetEnabled(true); }},
        {"its object deactivated",
         [](Recorder* r) { r->gameObject()->SetActive(false); },
         {"OnDisable"},
         [](Recorder* r) { r->gameObject()->SetActive(true); }},
        {"its parent deactivated",
         [](Recorder* r) { r->transform()->parent()->gameObject()->SetActive(false); },
         {"OnDisable"},
         [](Recorder* r) { r->transform()->parent()->gameObject()->SetActive(true); }},
        {"destroyed", [](Recorder* r) { Destroy(r); }, {"OnDisable", "OnDestroy"}, nullptr},
        {"its object destroyed",
         [](Recorder* r) { Destroy(r->gameObject()); },
         {"OnDisable", "OnDestroy"},
         nullptr},
        {"its parent destroyed",
         [](Recorder* r) { Destroy(r->transform()->parent()); },
         {"OnDisable", "OnDestroy"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene::Current().Reset();
        Object* parent = Object::Create("P");
        Recorder* r = Object::Create("A", parent->transform())->AddComponent<Recorder>();
        Frames(1);
        EXPECT_EQ(During([&] { c.act(r); }), c.expected);
        EXPECT_EQ(During([this] { Frames(2); }), Calls{}) << "no updates once out";
        if (!c.undo) continue;
        // Back in: enabled again, but it awoke and started once only.
        EXPECT_EQ(During([&] { c.undo(r); }), Calls{"OnEnable"});
        EXPECT_EQ(During([this] { Frames(1); }), Calls{"Update"});
    }
}

TEST_F(LifecyclePaths, ACallbackThatChangesItsComponentStopsThePathThere) {
    struct Case {
        const char* label;
        const char* at;  // the callback that acts
        std::function<void(Component&)> act;
        Calls during;     // calls made by adding the component to an active object
        Calls nextFrame;  // calls made by the next frame
        int exceptions = 0;
    };
    const Case cases[] = {
        {"Awake destroys it", "Awake", [](Component& c) { Destroy(&c); }, {"Awake", "OnDestroy"}, {}},
        {"Awake disables it", "Awake", [](Component& c) { c.SetEnabled(false); }, {"Awake"}, {}},
        {"Awake deactivates its object",
         "Awake",
         [](Component& c) { c.gameObject()->SetActive(false); },
         {"Awake"},
         {}},
        {"OnEnable disables it",
         "OnEnable",
         [](Component& c) { c.SetEnabled(false); },
         {"Awake", "OnEnable", "OnDisable"},
         {}},
        {"OnEnable deactivates its object",
         "OnEnable",
         [](Component& c) { c.gameObject()->SetActive(false); },
         {"Awake", "OnEnable", "OnDisable"},
         {}},
        {"Awake throws",
         "Awake",
         [](Component&) { throw std::runtime_error("awake boom"); },
         {"Awake", "OnEnable"},
         {"Start", "Update"},
         1},
        {"Start throws",
         "Start",
         [](Component&) { throw std::runtime_error("start boom"); },
         {"Awake", "OnEnable"},
         {"Start", "Update"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene::Current().Reset();
        Object* o = Object::Create("A");
        bool acted = false;  // once: the same callback may come again
        react = [&](Component& comp, const std::string& what) {
            if (what != c.at || std::exchange(acted, true)) return;
            c.act(comp);
        };
        Log::Capture cap;
        EXPECT_EQ(During([o] { o->AddComponent<Recorder>(); }), c.during);
        EXPECT_EQ(During([this] { Frames(1); }), c.nextFrame);
        EXPECT_EQ(cap.Count(LogType::Exception), c.exceptions);
        react = nullptr;
    }
}

// Components added to an object while it is being destroyed go with it: added from OnDisable
// (the object still live) they are started and taken down again, from OnDestroy they never
// awake; either way nothing of them is left in the frame.
TEST_F(LifecyclePaths, ComponentsAddedWhileTheirObjectIsDestroyedGoWithIt) {
    struct Case {
        const char* at;
        long awakes;  // of the 8 added
    };
    for (const Case& c : {Case{"OnDisable", 8}, Case{"OnDestroy", 0}}) {
        SCOPED_TRACE(c.at);
        Scene::Current().Reset();
        Object* o = Object::Create("A");
        o->AddComponent<Recorder>();
        Frames(1);
        bool added = false;
        react = [&](Component& comp, const std::string& what) {
            if (what != c.at || std::exchange(added, true)) return;
            for (int i = 0; i < 8; ++i)  // enough to move the component list
                comp.gameObject()->AddComponent<Recorder>();
        };
        const Calls during = During([o] { Destroy(o); });
        react = nullptr;
        auto count = [&](const char* what) { return std::count(during.begin(), during.end(), what); };
        EXPECT_EQ(count("Awake"), c.awakes);
        EXPECT_EQ(count("OnEnable"), count("OnDisable") - 1) << "every one enabled is disabled again";
        EXPECT_EQ(count("OnDestroy"), 1 + c.awakes) << "every one that awoke is destroyed";
        EXPECT_EQ(During([this] { Frames(2); }), Calls{});
        EXPECT_EQ(Scene::Current().behaviourCount(0), 0u);
    }
}
