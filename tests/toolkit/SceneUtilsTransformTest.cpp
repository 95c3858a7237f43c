/*
 * Tests helpers that copy, scale, reparent, switch, remove and search transforms in a live scene.
 * Each test starts from an emptied scene, builds a small hierarchy and compares the result with
 * expected names, values or pointers. Many helpers return the transform they were given so that
 * calls can be chained, and the tests check that along with null input. Weak references taken
 * before a removal show whether an object is really gone, and counting components show which
 * lifecycle calls it received on the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "toolkit/TransformEx.h"

namespace Tavrik {
namespace {

using engine::Object;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
namespace Quat = engine::Quat;

// Compares each component with a tolerance of 1e-4, as values that pass through rotations and
// parent transforms pick up rounding errors. The label tells which case of a table failed.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// A quaternion and its negative stand for the same rotation, hence the absolute value. For unit
// quaternions the dot product is the cosine of half the angle between them, so 1e-5 allows a
// difference of about half a degree.
void ExpectSameRotation(Quaternion actual, Quaternion expected, const std::string& what = "") {
    EXPECT_NEAR(std::abs(glm::dot(actual, expected)), 1.0f, 1e-5f) << what;
}

// Counts the lifecycle calls that reach it.
class Probe : public engine::Component {
public:
    int enables = 0, disables = 0, destroys = 0;
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
    void OnDestroy() override { ++destroys; }
};

// Has no data or behaviour: the lookup tests only ask which object's Marker came back.
class Marker : public engine::Component {};

class SceneUtilsTransformTest : public ::testing::Test {
protected:
    // The reset drops objects left in the shared scene, so that a test sees only what it creates.
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
    }
    void TearDown() override { engine::Scene::Current().Reset(); }

    // A parent with children named "0", "1", ...
    static Transform* Family(int children) {
        // Children are created in index order, so at first a child's name equals its index. After
        // a removal the names still tell which of the original children survived.
        Transform* parent = Object::Create("Parent")->transform();
        for (int i = 0; i < children; ++i)
            Object::Create(std::to_string(i), parent);
        return parent;
    }
    static std::vector<std::string> Names(const Transform* t) {
        std::vector<std::string> names;
        for (const Transform* c : t->children())
            names.push_back(c->name());
        return names;
    }
};

TEST_F(SceneUtilsTransformTest, CopyValuesFromCopiesLocalValues) {
    Transform* parent = Object::Create("Parent")->transform();
    // With the parent at x = 100, the source's world position is (101, 2, 3). Copying world values
    // by mistake would therefore show up against the local (1, 2, 3).
    parent->SetPosition({100, 0, 0});
    Transform* source = Object::Create("Source", parent)->transform();
    source->SetLocalPosition({1, 2, 3});
    source->SetLocalRotation(Quat::Euler(10, 20, 30));
    source->SetLocalScale({2, 3, 4});
    Transform* target = Object::Create("Target")->transform();

    EXPECT_EQ(TransformEx::CopyValuesFrom(target, source), target);
    ExpectNear(target->localPosition(), {1, 2, 3});
    ExpectNear(target->localScale(), {2, 3, 4});
    ExpectSameRotation(target->localRotation(), Quat::Euler(10, 20, 30));
    // Local, not world: the target has no parent.
    ExpectNear(target->position(), {1, 2, 3});

    // A null target comes back as null, and a null source leaves the target as the result, so a
    // chain of calls goes on in both cases.
    EXPECT_EQ(TransformEx::CopyValuesFrom(nullptr, source), nullptr);
    EXPECT_EQ(TransformEx::CopyValuesFrom(target, nullptr), target);
}

TEST_F(SceneUtilsTransformTest, ScalingMultipliesComponentsAndChains) {
    EXPECT_EQ(TransformEx::Scale(engine::Vector2{2, 3}, 4, -1), engine::Vector2(8, -3));
    EXPECT_EQ(TransformEx::Scale(Vector3{2, 3, 4}, 0.5f, 2, -1), Vector3(1, 6, -4));

    Transform* t = Object::Create("T")->transform();
    t->SetLocalScale({1, 2, 3});
    t->SetLocalPosition({1, 2, 3});
    // Read from the inside out: the scale (1, 2, 3) becomes (2, 4, 6) and then (2, 2, 18). Only
    // then is the local position (1, 2, 3) multiplied by (3, 0, -1), giving (3, 0, -3). The
    // results are exact in floating point, so the checks need no tolerance.
    Transform* chained = TransformEx::ScaleLocalPosition(
        TransformEx::Scale(TransformEx::Scale(t, 2, 2, 2), {1, 0.5f, 3}), 3, 0, -1);
    EXPECT_EQ(chained, t);
    EXPECT_EQ(t->localScale(), Vector3(2, 2, 18));
    EXPECT_EQ(t->localPosition(), Vector3(3, 0, -3));

    EXPECT_EQ(TransformEx::SetPosition(t, 5, 6, 7), t);
    EXPECT_EQ(t->position(), Vector3(5, 6, 7));
    EXPECT_EQ(TransformEx::SetLocalPositionAndRotation(t, {1, 1, 1}, Quat::Euler(0, 90, 0)), t);
    ExpectNear(t->localPosition(), {1, 1, 1});
    ExpectSameRotation(t->localRotation(), Quat::Euler(0, 90, 0));
    EXPECT_EQ(TransformEx::Scale(nullptr, 1, 2, 3), nullptr);
}

TEST_F(SceneUtilsTransformTest, SetParentKeepsLocalValuesUnlessHeld) {
    struct Case {
        bool holdPosition, holdScale, holdRotation;
    };
    // The columns are position, scale, rotation, in the order of SetParent's arguments, so the
    // third row holds the rotation alone.
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, false, true},
                          {true, true, true},    {false, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        engine::Scene::Current().Reset();
        Transform* parent = Object::Create("Parent")->transform();
        // The parent is moved, turned and scaled, so a value kept in world space and one kept in
        // local space give different results below.
        parent->SetPosition({10, 0, 0});
        parent->SetRotation(Quat::Euler(0, 90, 0));
        parent->SetLocalScale({2, 2, 2});
        Transform* t = Object::Create("Child")->transform();
        t->SetPosition({1, 2, 3});
        t->SetRotation(Quat::Euler(0, 30, 0));
        t->SetLocalScale({1, 3, 1});
        const std::string what =
            std::to_string(c.holdPosition) + std::to_string(c.holdScale) + std::to_string(c.holdRotation);

        EXPECT_EQ(TransformEx::SetParent(t, parent, c.holdPosition, c.holdScale, c.holdRotation), t);
        EXPECT_EQ(t->parent(), parent);
        // The local scale is expected to stay (1, 3, 1) in each row, whether holdScale is set or
        // not, although the parent is scaled by 2.
        ExpectNear(t->localScale(), {1, 3, 1}, what);
        // A held value must keep its world reading. One that is not held keeps its old numbers as
        // local values, which moves or turns the object along with the new parent.
        if (c.holdPosition) ExpectNear(t->position(), {1, 2, 3}, what);
        else ExpectNear(t->localPosition(), {1, 2, 3}, what);
        if (c.holdRotation) ExpectSameRotation(t->rotation(), Quat::Euler(0, 30, 0), what);
        else ExpectSameRotation(t->localRotation(), Quat::Euler(0, 30, 0), what);
    }
}

TEST_F(SceneUtilsTransformTest, SetParentWithLocalValuesAndLookDirection) {
    Transform* parent = Object::Create("Parent")->transform();
    parent->SetPosition({10, 0, 0});
    Transform* t = Object::Create("Child")->transform();
    // This overload takes a local position and a local scale but no rotation, so the 45 degrees
    // must come through unchanged.
    t->SetRotation(Quat::Euler(0, 45, 0));
    EXPECT_EQ(TransformEx::SetParent(t, parent, Vector3{1, 2, 3}, Vector3{4, 5, 6}), t);
    EXPECT_EQ(t->parent(), parent);
    ExpectNear(t->localPosition(), {1, 2, 3});
    ExpectNear(t->localScale(), {4, 5, 6});
    ExpectSameRotation(t->localRotation(), Quat::Euler(0, 45, 0));

    // Only the direction counts: a vector of length 5 gives the unit forward (0, 0, -1).
    EXPECT_EQ(TransformEx::LookDirection(t, {0, 0, -5}), t);
    ExpectNear(t->forward(), {0, 0, -1});
    // The third argument is the up direction. It is at right angles to the forward vector here, so
    // both can be met exactly.
    TransformEx::LookDirection(t, {1, 0, 0}, {0, 0, 1});
    ExpectNear(t->forward(), {1, 0, 0});
    ExpectNear(t->up(), {0, 0, 1});
}

TEST_F(SceneUtilsTransformTest, ActiveChildrenCountTheirOwnFlag) {
    Transform* parent = Family(4);
    // With 0 and 3 switched off, two children stay active and the first of them is index 1, which
    // is what the two queries below return.
    parent->GetChild(0)->gameObject()->SetActive(false);
    parent->GetChild(3)->gameObject()->SetActive(false);
    // The parent's own state does not matter: the children's own flags are counted.
    parent->gameObject()->SetActive(false);
    EXPECT_EQ(TransformEx::GetActiveChildCount(parent), 2);
    EXPECT_EQ(TransformEx::GetActiveChild(parent), 1);
    parent->gameObject()->SetActive(true);

    // Switches on child 2 and switches off the others, including child 1, which was active until
    // now.
    EXPECT_EQ(TransformEx::SetActiveChild(parent, 2), parent);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parent->GetChild(i)->gameObject()->activeSelf(), i == 2) << i;
    EXPECT_EQ(TransformEx::GetActiveChild(parent), 2);

    // No child has index 9, so each one is switched off. This works as a way to hide them all,
    // after which GetActiveChild reports -1.
    TransformEx::SetActiveChild(parent, 9);
    EXPECT_EQ(TransformEx::GetActiveChildCount(parent), 0);
    EXPECT_EQ(TransformEx::GetActiveChild(parent), -1);

    EXPECT_EQ(TransformEx::SetChilderenActive(parent, true), parent);
    EXPECT_EQ(TransformEx::GetActiveChildCount(parent), 4);
    EXPECT_EQ(TransformEx::GetActiveChild(Family(0)), -1);
    EXPECT_EQ(TransformEx::GetActiveChild(nullptr), -1);
}

TEST_F(SceneUtilsTransformTest, SwitchingChildrenSurvivesCallbacksThatDestroySiblings) {
    // A child that destroys its next sibling when it is disabled.
    struct Killer : engine::Component {
        // The reference turns false once its object is destroyed, so the test in OnDisable keeps
        // the victim from being destroyed a second time.
        engine::Ref<Transform> victim;
        void OnDisable() override {
            if (victim) engine::Destroy(victim.Get());
        }
    };
    Transform* parent = Family(3);
    parent->GetChild(0)->gameObject()->AddComponent<Killer>()->victim = parent->GetChild(1);
    // Switching off "0" destroys "1" while the children are still being worked through. The helper
    // must neither touch the dead "1" nor miss "2", whose place in the list has shifted; the count
    // of 0 below proves that "2" was reached.
    TransformEx::SetChilderenActive(parent, false);
    EXPECT_EQ(Names(parent), (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(TransformEx::GetActiveChildCount(parent), 0);
}

TEST_F(SceneUtilsTransformTest, RemoveChildrenTakesAtMostWhatExistsFromTheStart) {
    struct Case {
        int start, count;
        std::vector<std::string> remaining;
    };
    // Each row gives start and count. A count of -1 removes everything from start on, and a count
    // too large stops at the last child, so {8, 5} removes 8 and 9. A negative start is treated as
    // 0, so {-4, 2} removes 0 and 1, and a start past the end removes nothing.
    const std::vector<Case> cases = {
        {2, 1, {"0", "1", "3", "4", "5", "6", "7", "8", "9"}},
        {0, -1, {}},
        {0, 0, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {3, -1, {"0", "1", "2"}},
        {8, 5, {"0", "1", "2", "3", "4", "5", "6", "7"}},
        {0, 3, {"3", "4", "5", "6", "7", "8", "9"}},
        {10, 2, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {-4, 2, {"2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        engine::Scene::Current().Reset();
        Transform* parent = Family(10);
        // Taken before the removal, because a raw pointer could not tell afterwards whether its
        // object still exists.
        std::vector<engine::Ref<Object>> all;
        for (Transform* child : parent->children())
            all.emplace_back(child->gameObject());
        EXPECT_EQ(TransformEx::RemoveChildren(parent, c.start, c.count), parent);
        EXPECT_EQ(Names(parent), c.remaining) << c.start << "," << c.count;
        // The removed ones are gone at once, not at the end of the frame.
        int alive = 0;
        for (auto& ref : all)
            alive += ref ? 1 : 0;
        EXPECT_EQ(alive, static_cast<int>(c.remaining.size())) << c.start << "," << c.count;
    }
    EXPECT_EQ(TransformEx::RemoveChildren(nullptr), nullptr);
}

TEST_F(SceneUtilsTransformTest, RemoveChildrenButKeepsOnlyTheChosen) {
    struct Case {
        int except;
        std::vector<std::string> remaining;
    };
    // The indexes 5 and -1 match no child, so nothing is spared and the parent ends up empty.
    const std::vector<Case> cases = {{2, {"2"}}, {0, {"0"}}, {4, {"4"}}, {5, {}}, {-1, {}}};
    for (const Case& c : cases) {
        engine::Scene::Current().Reset();
        Transform* parent = Family(5);
        EXPECT_EQ(TransformEx::RemoveChildrenBut(parent, c.except), parent);
        EXPECT_EQ(Names(parent), c.remaining) << c.except;
    }

    struct PairCase {
        int except1, except2;
        std::vector<std::string> remaining;
    };
    // The order of the two indexes does not matter, naming the same child twice keeps it once, and
    // a pair that matches nothing removes all five.
    const std::vector<PairCase> pairs = {{1, 3, {"1", "3"}}, {3, 1, {"1", "3"}}, {0, 0, {"0"}}, {-1, 7, {}}};
    for (const PairCase& c : pairs) {
        engine::Scene::Current().Reset();
        Transform* parent = Family(5);
        std::vector<engine::Ref<Object>> all;
        for (Transform* child : parent->children())
            all.emplace_back(child->gameObject());
        EXPECT_EQ(TransformEx::RemoveChildrenBut(parent, c.except1, c.except2), parent);
        EXPECT_EQ(Names(parent), c.remaining) << c.except1 << "," << c.except2;
        // The references were stored in the original order, so i is the index a child had before
        // the removal, which is what except1 and except2 refer to.
        for (size_t i = 0; i < all.size(); ++i) {
            bool kept = static_cast<int>(i) == c.except1 || static_cast<int>(i) == c.except2;
            EXPECT_EQ(static_cast<bool>(all[i]), kept) << i;
        }
    }
}

TEST_F(SceneUtilsTransformTest, DestroyNowLeavesTheParentAtOnceAndNeverEnablesTheDying) {
    Transform* parent = Family(3);
    Transform* middle = parent->GetChild(1);
    Probe* probe = middle->gameObject()->AddComponent<Probe>();
    Object* grandchild = Object::Create("Grandchild", middle);
    // One reference for the object and one for its child, to show that the whole branch dies and
    // not just its top.
    engine::Ref<Object> middleRef(middle->gameObject()), grandchildRef(grandchild);
    // Adding the component to an active object enables it once. Without this the single disable
    // expected below would prove nothing.
    ASSERT_EQ(probe->enables, 1);
    // The probe stays readable until the end of the frame; only its counters are read here.
    TransformEx::DestroyNow(middle);
    EXPECT_EQ(Names(parent), (std::vector<std::string>{"0", "2"}));
    EXPECT_FALSE(middleRef);
    EXPECT_FALSE(grandchildRef);
    EXPECT_EQ(probe->disables, 1);
    EXPECT_EQ(probe->destroys, 1);

    // Under an inactive parent: detaching must not enable it on its way out.
    Transform* hidden = Object::Create("Hidden")->transform();
    hidden->gameObject()->SetActive(false);
    Object* child = Object::Create("Child", hidden);
    Probe* quiet = child->AddComponent<Probe>();
    // The child's own flag is still on and only Hidden keeps it inactive. Detaching it while that
    // flag is on would make it active and raise enables to 1. As it was never enabled, no disable
    // may follow either.
    ASSERT_EQ(quiet->enables, 0);
    TransformEx::DestroyNow(child->transform());
    EXPECT_EQ(hidden->childCount(), 0);
    EXPECT_EQ(quiet->enables, 0);
    EXPECT_EQ(quiet->disables, 0);

    TransformEx::DestroyNow(nullptr);
}

TEST_F(SceneUtilsTransformTest, FindRecursivePrefersTheEngineLookupThenSearchesDepthFirst) {
    // Root ─ Hidden (inactive) ─ Target ─ Leaf
    //      ├ Shown ─ Target (second) ─ Leaf
    //      └ Leaf (direct)
    Transform* root = Object::Create("Root")->transform();
    // Creation order sets sibling order, so Hidden comes before Shown and a depth-first search
    // meets the Target under Hidden first.
    Transform* hidden = Object::Create("Hidden", root->transform())->transform();
    Transform* shown = Object::Create("Shown", root)->transform();
    Transform* direct = Object::Create("Leaf", root)->transform();
    Transform* hiddenTarget = Object::Create("Target", hidden)->transform();
    Transform* shownTarget = Object::Create("Target", shown)->transform();
    Object::Create("Leaf", hiddenTarget);
    Transform* shownLeaf = Object::Create("Leaf", shownTarget)->transform();
    // Only Hidden's own flag is off. The Target and Leaf below it are inactive just through their
    // parent, and an active-only search has to leave them out as well.
    hidden->gameObject()->SetActive(false);

    struct Case {
        const char* name;
        bool justActive;
        Transform* expected;
    };
    // "Leaf" gives the direct child although the search would meet the one below Hidden earlier,
    // because the direct lookup goes first. "Target/Leaf" does not start at Root, so the path is
    // tried again further down and succeeds from Shown. "Hidden" is a direct child, but an
    // active-only search must still turn it down.
    const Case cases[] = {
        {"Target", false, hiddenTarget},  {"Target", true, shownTarget},        {"Leaf", false, direct},
        {"Target/Leaf", true, shownLeaf}, {"Shown/Target", false, shownTarget}, {"Missing", false, nullptr},
        {"Hidden", true, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransformEx::FindRecursive(root, c.name, c.justActive), c.expected)
            << c.name << " " << c.justActive;
    EXPECT_EQ(TransformEx::FindRecursive(nullptr, "Leaf"), nullptr);
}

TEST_F(SceneUtilsTransformTest, GetChildLooksAtTheChildThenActiveObjectsBelowIt) {
    Transform* parent = Family(3);
    // The three children cover the three outcomes: a Marker on the child itself, one two levels
    // below it, and one on an inactive object.
    Marker* own = parent->GetChild(0)->gameObject()->AddComponent<Marker>();
    Object* below = Object::Create("Below", parent->GetChild(1));
    Marker* deep = Object::Create("Deep", below->transform())->AddComponent<Marker>();
    Object* inactiveBelow = Object::Create("InactiveBelow", parent->GetChild(2));
    inactiveBelow->AddComponent<Marker>();
    inactiveBelow->SetActive(false);

    // Captured so that the final check can show that the indexes 3 and -1 are answered with null
    // and without an error message.
    engine::Log::Capture cap;
    EXPECT_EQ(TransformEx::GetChild<Marker>(parent, 0), own);
    EXPECT_EQ(TransformEx::GetChild<Marker>(parent, 1), deep);
    EXPECT_EQ(TransformEx::GetChild<Marker>(parent, 2), nullptr);
    EXPECT_EQ(TransformEx::GetChild<Marker>(parent, 3), nullptr);
    EXPECT_EQ(TransformEx::GetChild<Marker>(parent, -1), nullptr);
    // Below and Deep have transforms too, so this shows that the child itself is looked at before
    // its descendants.
    EXPECT_EQ(TransformEx::GetChild<Transform>(parent, 1), parent->GetChild(1));
    EXPECT_EQ(cap.Count(engine::LogType::Error), 0);
}

TEST_F(SceneUtilsTransformTest, GetComponentInParentWithInactivesLooksAtEveryAncestor) {
    Transform* top = Object::Create("Top")->transform();
    // Two ancestors carry a Marker, so the pointer returned tells at which level the search
    // stopped.
    Marker* topMarker = top->gameObject()->AddComponent<Marker>();
    Transform* middle = Object::Create("Middle", top)->transform();
    Marker* middleMarker = middle->gameObject()->AddComponent<Marker>();
    Transform* self = Object::Create("Self", middle)->transform();
    middle->gameObject()->SetActive(false);
    // Middle and self are inactive; top is active.
    EXPECT_EQ(TransformEx::GetComponentInParent<Marker>(self, true), middleMarker);
    // Middle is nearer but inactive, so its Marker is passed over and the search goes on up to
    // Top.
    EXPECT_EQ(TransformEx::GetComponentInParent<Marker>(self, false), topMarker);
    // With Top off as well, no active ancestor is left. The search that includes inactive objects
    // still finds the nearest Marker, on Middle.
    top->gameObject()->SetActive(false);
    EXPECT_EQ(TransformEx::GetComponentInParent<Marker>(self, false), nullptr);
    EXPECT_EQ(TransformEx::GetComponentInParent<Marker>(self, true), middleMarker);
    EXPECT_EQ(TransformEx::GetComponentInParent<Marker>(nullptr, true), nullptr);
}

}  // namespace
}  // namespace Tavrik
