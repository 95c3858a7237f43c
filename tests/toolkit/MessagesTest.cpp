/*
 * Checks message delivery through an object tree: which objects a send reaches, in what order, and
 * what happens when a receiver throws. Listeners append their object's name to one shared trace,
 * which the tests compare with the expected path. The fixture clears the trace and builds the same
 * tree for each of its tests. The last two tests need no scene and check how a parameter's kind
 * and value are read by type.
 */
#include "toolkit/Messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace {

using engine::Object;
using Tavrik::Messages::Kind;
using Tavrik::Messages::Param;
namespace Messages = Tavrik::Messages;

// Both enumerations have a Ping of value 0, so a comparison across them can fail only on the type,
// not on the number.
enum class GameMessage { Ping = 0, Hit = 3, Relay = 4, Check = 5 };
enum class OtherMessage { Ping = 0 };

std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

// Receives through the interface; relays and checks on request.
class Listener : public engine::Component, public Tavrik::IMessages {
public:
    // The name is recorded first, so a receiver that then throws still shows in the trace. Relay
    // needs a first child and is therefore sent to the segment alone. Check makes its comparison
    // only for the exception it raises.
    void OnMessage(const Param& param) override {
        Trace().push_back(gameObject()->name());
        if (param.Is(GameMessage::Relay)) {
            Messages::Broadcast(gameObject()->transform()->GetChild(0), GameMessage::Ping);
            Trace().push_back(gameObject()->name() + " done");
        }
        if (param.Is(GameMessage::Check)) param.Is(OtherMessage::Ping);  // mixes enumerations
    }
};

// Receives the engine's raw argument through PEL_METHOD.
class RawListener : public engine::Component {
public:
    // The pointer is tested before use, and Is guards As, which throws on a value of another type.
    void OnMessage(const std::any& argument) {
        const Param* p = Messages::AsParam(argument);
        Trace().push_back(p && p->Is<std::string>() ? "raw " + *p->As<std::string>() : "raw ?");
    }
};

}  // namespace

TAVRIK_MESSAGES_RECEIVER(Listener);
PEL_METHOD(RawListener, OnMessage);

namespace {

class MessagesTest : public ::testing::Test {
protected:
    // Root
    // ├── Segment (A) ── Level1 ── Level2 ── Level3 (A)
    // └── Sibling (A)
    Object *root, *segment, *level3, *sibling;
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        Trace().clear();
        root = Object::Create("Root");
        segment = Object::Create("Segment", root->transform());
        Object* l1 = Object::Create("Level1", segment->transform());
        Object* l2 = Object::Create("Level2", l1->transform());
        level3 = Object::Create("Level3", l2->transform());
        sibling = Object::Create("Sibling", root->transform());
        // Level1 and Level2 get no listener, so a message arriving at Level3 has passed through
        // objects without receivers. Root has none either, which is why an upward send ends its
        // trace at Segment.
        for (Object* o : {segment, level3, sibling})
            o->AddComponent<Listener>();
    }
    void TearDown() override { engine::Scene::Current().Reset(); }
};

TEST_F(MessagesTest, EachSendReachesItsPartOfTheHierarchy) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        void (*send)(Object* segment, Object* level3);
        V reached;
    };
    // Broadcast covers the object and its descendants, parent first; Message stays on the object
    // itself. Sibling has a listener but appears in no row, so a send that spread sideways would
    // fail the comparison.
    const Case cases[] = {
        {"Broadcast object",
         [](Object* s, Object*) { Messages::Broadcast(s, GameMessage::Hit); },
         {"Segment", "Level3"}},
        {"Broadcast component",
         [](Object* s, Object*) { Messages::Broadcast(s->transform(), GameMessage::Hit); },
         {"Segment", "Level3"}},
        {"BroadcastMessage",
         [](Object* s, Object*) { Messages::BroadcastMessage(s->transform(), GameMessage::Hit); },
         {"Segment", "Level3"}},
        {"Message object", [](Object* s, Object*) { Messages::Message(s, GameMessage::Hit); }, {"Segment"}},
        {"Message component",
         [](Object* s, Object*) { Messages::Message(s->transform(), GameMessage::Hit); },
         {"Segment"}},
        {"SendMessage",
         [](Object* s, Object*) { Messages::SendMessage(s->transform(), GameMessage::Hit); },
         {"Segment"}},
        // Up from the deepest child: its own and the segment's receivers; none on the sibling.
        {"SendMessageUpward",
         [](Object*, Object* l3) { Messages::SendMessageUpward(l3, GameMessage::Hit); },
         {"Level3", "Segment"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace().clear();
        c.send(segment, level3);
        EXPECT_EQ(Trace(), c.reached);
    }
}

TEST_F(MessagesTest, NestedSendsFinishInsideTheFirstDelivery) {
    // Segment relays to its child's subtree before its own delivery returns.
    Messages::Message(segment, GameMessage::Relay);
    // Delivery is immediate: if nested sends were queued, "Segment done" would come before
    // "Level3".
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Segment", "Level3", "Segment done"}));
}

TEST_F(MessagesTest, MissingReceiversAreSilentAndFaultsAreLogged) {
    engine::Log::Capture cap;
    Object* lonely = Object::Create("Lonely");
    Messages::Broadcast(lonely, GameMessage::Hit, 5);
    Messages::SendMessageUpward(lonely, GameMessage::Hit);
    EXPECT_TRUE(cap.Entries().empty());
    EXPECT_TRUE(Trace().empty());

    // A receiver comparing kinds of two enumerations gets an argument error; the engine logs
    // it and the delivery goes on to the next receiver.
    Messages::Broadcast(segment, GameMessage::Check);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Segment", "Level3"}));
    // One entry for each of the two listeners that threw.
    EXPECT_EQ(cap.Count(engine::LogType::Exception), 2);
    EXPECT_TRUE(cap.Contains("one enumeration of kinds"));

    // A null sender is reported in the log and not thrown. The cast gives the null a type, so that
    // the object overload is chosen.
    Messages::Broadcast(static_cast<const Object*>(nullptr), GameMessage::Hit);
    EXPECT_TRUE(cap.Contains("Messages.Broadcast: the sender is null"));
}

TEST_F(MessagesTest, PlainOperationReceiversGetTheParam) {
    // Added after the fixture's Listener on the same object, so its entry comes second.
    level3->AddComponent<RawListener>();
    Messages::Broadcast(segment, GameMessage::Hit, std::string("payload"));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Segment", "Level3", "raw payload"}));
}

TEST(MessagesParamTest, KindsCompareOnlyWithinOneEnumeration) {
    // A default Param has the int kind 0. The kind's type must match as well as its value: int64_t
    // 0 is refused although the numbers are equal.
    Param defaults;
    EXPECT_TRUE(defaults.Is(0));
    EXPECT_FALSE(defaults.Is(1));
    EXPECT_THROW(defaults.Is(GameMessage::Ping), std::invalid_argument);  // int vs enumeration
    EXPECT_THROW(defaults.Is(int64_t{0}), std::invalid_argument);         // int vs long

    Param hit{GameMessage::Hit, {}};
    EXPECT_TRUE(hit.Is(GameMessage::Hit));
    EXPECT_FALSE(hit.Is(GameMessage::Ping));
    EXPECT_THROW(hit.Is(OtherMessage::Ping), std::invalid_argument);
    EXPECT_LT(Kind(GameMessage::Ping).CompareTo(GameMessage::Hit), 0);
    EXPECT_GT(Kind(-1).CompareTo(-2), 0);
    // Read as signed, 2^63 would be negative and sort below 1.
    EXPECT_GT(Kind(uint64_t{1} << 63).CompareTo(uint64_t{1}), 0);  // unsigned order kept

    EXPECT_EQ(hit.AsEnum<GameMessage>(), GameMessage::Hit);
    EXPECT_THROW(hit.AsEnum<OtherMessage>(), std::bad_cast);
    // The none kind is exempt from the type rule: it converts to nullopt and compares unequal,
    // where a kind of another enumeration would throw.
    Param none{Kind::None(), {}};
    EXPECT_EQ(none.AsEnum<GameMessage>(), std::nullopt);
    EXPECT_FALSE(none.Is(GameMessage::Hit));
}

TEST(MessagesParamTest, ValuesReadByType) {
    Param empty;
    EXPECT_FALSE(empty.Is<int>());
    EXPECT_EQ(empty.As<std::string>(), nullptr);  // no value: null, not a failure

    Param text{GameMessage::Hit, std::string("hello")};
    EXPECT_TRUE(text.Is<std::string>());
    EXPECT_FALSE(text.Is<int>());
    ASSERT_NE(text.As<std::string>(), nullptr);
    EXPECT_EQ(*text.As<std::string>(), "hello");
    // A present value of the wrong type throws, while an absent one gives null, so a caller can
    // tell the two apart.
    EXPECT_THROW(text.As<int>(), std::bad_any_cast);
}

}  // namespace
