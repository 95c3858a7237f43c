#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "engine/core/Object.h"

using namespace engine;

namespace {
// Shared by all probes, so the entries also show the order between objects. SetUp empties it,
// since it would otherwise carry over to the next test.
std::vector<std::string> calls;

struct Probe : Component {
    std::string id = "p";
    Ref<Object> other;
    int counter = 0;
    PEL_FIELDS(id, other, counter)
    void Awake() override { calls.push_back(id + ".Awake"); }
    void OnEnable() override { calls.push_back(id + ".OnEnable"); }
    void Start() override { calls.push_back(id + ".Start"); }
    void Update() override {
        ++counter;
        calls.push_back(id + ".Update");
    }
    void FixedUpdate() override { calls.push_back(id + ".FixedUpdate"); }
    void OnDisable() override { calls.push_back(id + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(id + ".OnDestroy"); }
};
PEL_REGISTER_TYPE(Probe, "Test.Probe");

// Records whether its object had a parent when it was created.
struct ParentProbe : Component {
    // Starts as true so that reading false proves two things: Awake ran, and there was no parent
    // yet.
    bool hadParentAtAwake = true;
    void Awake() override { hadParentAtAwake = transform()->parent() != nullptr; }
};

class Lifecycle : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        calls.clear();
    }
};
}  // namespace

TEST_F(Lifecycle, CreationEnableStartUpdateOrder) {
    Object* o = Object::Create("A");
    o->AddComponent<Probe>()->id = "a";
    // Awake and OnEnable ran inside AddComponent (with the default id).
    EXPECT_EQ(calls, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    calls.clear();
    Frames(1);
    // Start runs before the first FixedUpdate and Update; 1/60 s holds no 0.02 s step yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Start", "a.Update"}));
    calls.clear();
    // 2/60 s is about 0.033 s, which holds one step of 0.02 s and leaves about 0.013 s for later
    // frames. The fixed step runs before Update.
    Frames(1);  // 2/60 s: one fixed step
    EXPECT_EQ(calls, (std::vector<std::string>{"a.FixedUpdate", "a.Update"}));
}

TEST_F(Lifecycle, DeactivationDisablesChildrenAndReactivationEnables) {
    Object* root = Object::Create("Root");
    Object* child = Object::Create("Child", root->transform());
    child->AddComponent<Probe>()->id = "c";
    Frames(1);
    calls.clear();
    // Only the root's own flag changes. The child keeps its flag but counts as inactive through
    // its parent, which is enough to disable its components.
    root->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(calls, (std::vector<std::string>{"c.OnDisable"}));
    Frames(2);
    EXPECT_EQ(calls.size(), 1u);  // no updates while inactive
    root->SetActive(true);
    EXPECT_EQ(calls.back(), "c.OnEnable");
}

TEST_F(Lifecycle, InactiveObjectAwakesOnFirstActivation) {
    Object* o = Object::Create("A");
    o->SetActive(false);
    // Adding to an inactive object runs no callback; Awake waits for the first activation and then
    // comes directly before OnEnable.
    o->AddComponent<Probe>();
    EXPECT_TRUE(calls.empty());
    o->SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
}

TEST_F(Lifecycle, DestroyIsImmediateInEffectAndRefsReadNull) {
    Object* o = Object::Create("A");
    Object* child = Object::Create("B", o->transform());
    Probe* p = child->AddComponent<Probe>();
    Ref<Object> ref(o);
    Ref<Probe> pref(p);
    calls.clear();
    // Destroying the parent takes the child along. The callbacks and the clearing of references
    // happen inside this call, while the memory is released in the next frame.
    Destroy(o);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(pref);
    EXPECT_EQ(calls, (std::vector<std::string>{"p.OnDisable", "p.OnDestroy"}));
    EXPECT_EQ(Scene::Current().rootCount(), 0);
    EXPECT_EQ(child->name(), "B");  // memory stays valid until the end of the frame
    Frames(1);
    EXPECT_EQ(Scene::Current().objectCount(), 0u);
}

TEST_F(Lifecycle, DelayedDestroyUsesGameTime) {
    Object* o = Object::Create("A");
    Ref<Object> ref(o);
    Destroy(o, 0.5f);
    Frames(29);  // 0.483 s
    EXPECT_TRUE(ref);
    Frames(1);  // 0.5 s
    EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, DestroyInsideUpdateDoesNotSkipOthers) {
    // Destroys another object while the frame is going through the updates, which must neither
    // reach the destroyed one nor lose its successor.
    struct Killer : Component {
        Ref<Object> victim;
        void Update() override {
            if (victim) Destroy(victim.Get());
        }
    };
    // The order of creation matters: A updates first and removes B before B's turn, so B never
    // updates, while C must still update in both frames.
    Object* a = Object::Create("A");
    Object* b = Object::Create("B");
    Object* c = Object::Create("C");
    a->AddComponent<Killer>()->victim = b;
    b->AddComponent<Probe>()->id = "b";
    c->AddComponent<Probe>()->id = "c";
    calls.clear();
    Frames(2);
    int cUpdates = 0, bUpdates = 0;
    for (auto& s : calls) {
        cUpdates += s == "c.Update";
        bUpdates += s == "b.Update";
    }
    EXPECT_EQ(cUpdates, 2);
    EXPECT_EQ(bUpdates, 0);
}

TEST_F(Lifecycle, CloneCopiesTreeRemapsInnerRefsKeepsOuterAndName) {
    Object* outside = Object::Create("Outside");
    Object* tmpl = Object::CreateTemplate("Rider");
    Object* body = Object::CreateTemplate("Body");
    body->transform()->SetParent(tmpl->transform(), false);
    body->transform()->SetLocalPosition({1, 2, 3});
    Probe* p = tmpl->AddComponent<Probe>();
    p->id = "t";
    // This reference points inside the template and must lead to the copy's own Body afterwards.
    // The one to `outside` below points out of the tree and must stay as it is.
    p->other = body;
    p->counter = 7;
    Probe* q = body->AddComponent<Probe>();
    q->id = "u";
    q->other = outside;
    EXPECT_TRUE(calls.empty());  // templates take no part in the frame

    Object* parent = Object::Create("Parent");
    auto* parentProbe = tmpl->AddComponent<ParentProbe>();
    (void)parentProbe;
    Object* copy = Instantiate(tmpl, parent->transform());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Rider");
    EXPECT_EQ(copy->transform()->parent(), parent->transform());
    // The copy is woken before it is attached to its parent, so code in Awake cannot rely on the
    // final parent.
    EXPECT_FALSE(copy->GetComponent<ParentProbe>()->hadParentAtAwake);
    Probe* cp = copy->GetComponent<Probe>();
    Transform* cbody = copy->transform()->Find("Body");
    ASSERT_NE(cbody, nullptr);
    EXPECT_EQ(cp->other.Get(), cbody->gameObject());
    EXPECT_EQ(cp->counter, 7);
    EXPECT_EQ(cbody->GetComponent<Probe>()->other.Get(), outside);
    EXPECT_EQ(cbody->localPosition(), Vector3(1, 2, 3));
    // The ids are already "t" and "u", so the fields are copied before Awake runs. The parent's
    // component finishes Awake and OnEnable before the child's begins.
    EXPECT_EQ(calls, (std::vector<std::string>{"t.Awake", "t.OnEnable", "u.Awake", "u.OnEnable"}));
}

TEST_F(Lifecycle, TransformWorldLocalAndReparenting) {
    Object* a = Object::Create("A");
    a->transform()->SetPosition({10, 0, 0});
    a->transform()->SetRotation(Quat::Euler(0, 90, 0));
    Object* b = Object::Create("B", a->transform());
    // A stands at x = 10 and its quarter turn sends local +z to world +x, so B ends up at 10 + 1 =
    // 11.
    b->transform()->SetLocalPosition({0, 0, 1});  // one unit ahead of A: +z turned to +x
    Vector3 w = b->transform()->position();
    EXPECT_NEAR(w.x, 11, 1e-5);
    EXPECT_NEAR(w.z, 0, 1e-5);
    EXPECT_NEAR(Distance(a->transform()->InverseTransformPoint(w), {0, 0, 1}), 0, 1e-5);
    // Keeping the world position without a parent makes (11, 0, 0) the local position too. The
    // next call keeps that local value, so it is the world position that moves.
    b->transform()->SetParent(nullptr, true);  // world kept
    EXPECT_NEAR(Distance(b->transform()->position(), {11, 0, 0}), 0, 1e-5);
    b->transform()->SetParent(a->transform(), false);  // local kept
    EXPECT_NEAR(Distance(b->transform()->localPosition(), {11, 0, 0}), 0, 1e-5);
    EXPECT_EQ(b->transform()->GetSiblingIndex(), 0);
    Object* c = Object::Create("C", a->transform());
    c->transform()->SetAsFirstSibling();
    EXPECT_EQ(a->transform()->GetChild(0), c->transform());
    Log::Capture cap;
    // An index past the end gives null and a log message.
    EXPECT_EQ(a->transform()->GetChild(5), nullptr);
    EXPECT_TRUE(cap.Contains("out of range"));
}

// World poses are kept per transform until something changes: a parent moved, turned or
// re-parented is seen at once below it; setting a value already held changes nothing; a
// flattened axis reads 0 back.
TEST_F(Lifecycle, WorldPointsFollowEveryChangeAboveThem) {
    Object* a = Object::Create("A");
    Object* b = Object::Create("B", a->transform());
    Transform* c = Object::Create("C", b->transform())->transform();
    c->SetLocalPosition({0, 0, 1});
    EXPECT_NEAR(Distance(c->position(), {0, 0, 1}), 0, 1e-5);
    a->transform()->SetPosition({5, 0, 0});
    EXPECT_NEAR(Distance(c->position(), {5, 0, 1}), 0, 1e-5);
    // The version is a change counter: it must rise when something above the transform changes,
    // and stay put when the same values are set again.
    uint32_t version = c->version();
    b->transform()->SetLocalRotation(Quat::Euler(0, 90, 0));
    // B's quarter turn swings C's offset from (0, 0, 1) to (1, 0, 0), and A adds 5, giving (6, 0,
    // 0).
    EXPECT_NEAR(Distance(c->TransformPoint({0, 0, 0}), {6, 0, 0}), 0, 1e-5);
    EXPECT_GT(c->version(), version);
    version = c->version();
    b->transform()->SetLocalRotation(Quat::Euler(0, 90, 0));
    a->transform()->SetPosition({5, 0, 0});
    EXPECT_EQ(c->version(), version) << "the same values again are no change";
    Object* d = Object::Create("D");
    d->transform()->SetPosition({0, 10, 0});
    c->SetParent(d->transform(), false);
    EXPECT_NEAR(Distance(c->position(), {0, 10, 1}), 0, 1e-5);
    // C is now at (0, 10, 1) without any turn, so the point (0, 10, 3) lies 2 ahead of it.
    EXPECT_NEAR(Distance(c->InverseTransformPoint({0, 10, 3}), {0, 0, 2}), 0, 1e-5);

    Object* flat = Object::Create("Flat");
    flat->transform()->SetLocalScale({2, 0, 1});
    Transform* inside = Object::Create("Inside", flat->transform())->transform();
    // The inverse divides by the scale: x is 4 / 2 = 2 and z is 1 / 1 = 1. For the zero y scale it
    // gives 0, so no infinity or NaN comes out.
    EXPECT_NEAR(Distance(inside->InverseTransformPoint({4, 3, 1}), {2, 0, 1}), 0, 1e-5);
    EXPECT_NEAR(Distance(inside->TransformPoint({2, 5, 1}), {4, 0, 1}), 0, 1e-5);
}

// A world position read on its own is the last column of the world matrix, bit for bit,
// whether the matrix was worked out before or after it, down a chain of turned, scaled parents.
TEST_F(Lifecycle, AWorldPositionIsTheWorldMatrixTranslationBitForBit) {
    std::vector<Transform*> chain;
    chain.reserve(4);
    for (int i = 0; i < 4; ++i)
        chain.push_back(Object::Create("T" + std::to_string(i), i ? chain.back() : nullptr)->transform());
    auto sameBits = [](Vector3 a, Vector3 b) { return Vec3::SameBits(a, b); };
    uint32_t x = 12345;
    auto next = [&] {  // a small fixed sequence of awkward values
        x = x * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(x >> 8) % 20000) / 7.3f - 1370.1f;
    };
    for (int round = 0; round < 50; ++round) {
        for (Transform* t : chain) {
            t->SetLocalPosition({next(), next() / 3, -next()});
            t->SetLocalRotation(Quat::Euler(next(), next(), next()));
            t->SetLocalScale({1 + std::fabs(next()) / 900, 0.25f, 1.5f});
        }
        SCOPED_TRACE(round);
        for (size_t i = 1; i < chain.size(); ++i) {
            const Vector3 alone = chain[i]->position();
            EXPECT_TRUE(sameBits(alone, Vector3(chain[i]->localToWorldMatrix()[3])));
            EXPECT_TRUE(sameBits(alone, chain[i]->position()));
        }
    }
}

// Writes above a transform mark it changed only once until someone reads it again; every
// read still sees the latest pose and a version that moved on since the last read.
TEST_F(Lifecycle, WorldPosesFollowWritesThatComeBetweenReads) {
    Transform* a = Object::Create("A")->transform();
    Transform* b = Object::Create("B", a)->transform();
    Transform* c = Object::Create("C", b)->transform();
    uint32_t version = c->version();
    a->SetPosition({1, 0, 0});
    a->SetPosition({2, 0, 0});
    b->SetLocalPosition({0, 1, 0});
    EXPECT_NEAR(Distance(c->position(), {2, 1, 0}), 0, 1e-5);
    EXPECT_NE(c->version(), version);
    version = c->version();
    a->SetPosition({3, 0, 0});
    EXPECT_NE(c->version(), version) << "one write after a read";
    EXPECT_NEAR(Distance(c->position(), {3, 1, 0}), 0, 1e-5);
    // Only the middle one read: the one below still follows.
    a->SetPosition({4, 0, 0});
    EXPECT_NEAR(Distance(b->position(), {4, 1, 0}), 0, 1e-5);
    a->SetPosition({5, 0, 0});
    EXPECT_NEAR(Distance(c->position(), {5, 1, 0}), 0, 1e-5);
    // A child that joins under a parent nobody has read since its last change.
    a->SetPosition({6, 0, 0});
    Transform* d = Object::Create("D", a)->transform();
    d->SetLocalPosition({0, 0, 1});
    EXPECT_NEAR(Distance(d->position(), {6, 0, 1}), 0, 1e-5);
    version = d->version();
    a->SetPosition({7, 0, 0});
    EXPECT_NE(d->version(), version);
    EXPECT_NEAR(Distance(d->position(), {7, 0, 1}), 0, 1e-5);
}

// A change walks only into the children read since the last one; whichever child was read,
// at whatever place among many siblings, and however the siblings moved, joined or left since,
// its version moves on and its pose follows.
TEST_F(Lifecycle, AChangeReachesEveryReadChildWhereverItSits) {
    struct Case {
        const char* what;
        int children;
        int read;  // place of the child read
        void (*shuffle)(Transform* parent);
        bool copied = false;  // the child watched is the copy's, in a copy of the whole tree
    };
    const Case cases[] = {
        {"first of three", 3, 0, [](Transform*) {}},
        {"last of forty (past the places told apart)", 40, 39, [](Transform*) {}},
        {"moved to the front", 40, 35, [](Transform* p) { p->GetChild(35)->SetAsFirstSibling(); }},
        {"moved to the back", 40, 2, [](Transform* p) { p->GetChild(2)->SetAsLastSibling(); }},
        {"after an earlier sibling left", 40, 33, [](Transform* p) { p->GetChild(1)->SetParent(nullptr); }},
        {"after an earlier sibling was destroyed", 12, 5,
         [](Transform* p) { Destroy(p->GetChild(0)->gameObject()); }},
        {"in a copy of the tree", 40, 34, [](Transform*) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transform* root = Object::Create("Root")->transform();
        Transform* parent = Object::Create("Parent", root)->transform();
        std::vector<Transform*> kids;
        for (int i = 0; i < c.children; ++i) {
            kids.push_back(Object::Create("Kid", parent)->transform());
            kids.back()->SetLocalPosition({0, 0, float(i)});
        }
        Transform* watched = kids[size_t(c.read)];
        c.shuffle(parent);
        if (c.copied) {
            Object* copy = Instantiate(root->gameObject());
            root = copy->transform();
            parent = root->GetChild(0);
            watched = parent->GetChild(c.read);
        }
        for (int i = 0; i < parent->childCount(); ++i)
            EXPECT_EQ(parent->GetChild(i)->GetSiblingIndex(), i);
        const float z = watched->localPosition().z;
        uint32_t version = watched->version();
        root->SetPosition({1, 0, 0});
        EXPECT_NE(watched->version(), version);
        EXPECT_NEAR(Distance(watched->position(), {1, 0, z}), 0, 1e-5);
        // Read again, then a second change: it is reached again.
        version = watched->version();
        parent->SetLocalPosition({0, 2, 0});
        EXPECT_NE(watched->version(), version);
        EXPECT_NEAR(Distance(watched->position(), {1, 2, z}), 0, 1e-5);
    }
}

// World rotations are kept between reads as world points are: every read sees each turn above.
TEST_F(Lifecycle, WorldRotationsFollowTurnsAboveThem) {
    Transform* a = Object::Create("A")->transform();
    Transform* b = Object::Create("B", a)->transform();
    Transform* c = Object::Create("C", b)->transform();
    // Degrees between a transform's world rotation and a turn of `yaw` about y.
    auto off = [](const Transform* t, float yaw) {
        return Quat::Angle(t->rotation(), Quat::Euler(0, yaw, 0));
    };
    c->SetLocalRotation(Quat::Euler(0, 10, 0));
    EXPECT_LT(off(c, 10), 0.01f);
    a->SetLocalRotation(Quat::Euler(0, 20, 0));
    EXPECT_LT(off(c, 30), 0.01f);
    EXPECT_NEAR(Distance(c->forward(), Quat::Euler(0, 30, 0) * Vec3::forward), 0, 1e-5);
    b->SetLocalRotation(Quat::Euler(0, 40, 0));
    EXPECT_LT(off(c, 70), 0.01f);
    // Only the middle one read after a turn: the one below still follows the next.
    a->SetLocalRotation(Quat::identity);
    EXPECT_LT(off(b, 40), 0.01f);
    a->SetLocalRotation(Quat::Euler(0, 5, 0));
    EXPECT_LT(off(c, 55), 0.01f);
    // A new parent, and a world rotation set through the parents.
    Transform* d = Object::Create("D")->transform();
    d->SetLocalRotation(Quat::Euler(0, 90, 0));
    c->SetParent(d, false);
    EXPECT_LT(off(c, 100), 0.01f);
    c->SetRotation(Quat::Euler(0, 45, 0));
    EXPECT_LT(off(c, 45), 0.01f);
    d->SetLocalRotation(Quat::identity);
    EXPECT_LT(off(c, -45), 0.01f);
}

// An object knows which callbacks its components handle, as they come and go.
TEST_F(Lifecycle, ObjectCallbackMaskFollowsItsComponents) {
    struct Stays : Component {
        void OnTriggerStay(Collider*) override {}
    };
    Object* o = Object::Create("A");
    EXPECT_EQ(o->callbackMask() & (kCallbackUpdate | kCallbackTriggerStay), 0u);
    o->AddComponent<Probe>();
    EXPECT_EQ(o->callbackMask() & (kCallbackUpdate | kCallbackFixedUpdate | kCallbackTriggerStay),
              kCallbackUpdate | kCallbackFixedUpdate);
    Stays* stays = o->AddComponent<Stays>();
    EXPECT_TRUE(o->callbackMask() & kCallbackTriggerStay);
    EXPECT_FALSE(o->callbackMask() & kCallbackTriggerEnter);
    Destroy(stays);
    EXPECT_FALSE(o->callbackMask() & kCallbackTriggerStay);
    Object* copy = Instantiate(o);
    EXPECT_EQ(copy->callbackMask(), o->callbackMask());
}

TEST_F(Lifecycle, ComponentLookups) {
    Object* a = Object::Create("A");
    Object* b = Object::Create("B", a->transform());
    Object* c = Object::Create("C", b->transform());
    c->AddComponent<Probe>()->id = "c";
    EXPECT_NE(a->GetComponentInChildren<Probe>(), nullptr);
    b->SetActive(false);
    // The inactive B hides everything below it from the lookup, although C itself was never
    // deactivated; passing true includes such objects.
    EXPECT_EQ(a->GetComponentInChildren<Probe>(), nullptr);
    EXPECT_NE(a->GetComponentInChildren<Probe>(true), nullptr);
    b->SetActive(true);
    a->AddComponent<Probe>()->id = "a";
    // The search upwards starts at the object itself, so C finds its own probe before A's.
    EXPECT_EQ(c->GetComponentInParent<Probe>()->id, "c");
    EXPECT_EQ(a->GetComponentsInChildren<Probe>().size(), 2u);
    // A's probe is found first although C's was added earlier: the objects' place in the hierarchy
    // decides, not the age of the component.
    EXPECT_EQ(FindObjectOfType<Probe>()->id, "a");
    EXPECT_EQ(Scene::Current().Find("A/B/C"), c);
}

TEST_F(Lifecycle, OnEnableSeesChildrenActive) {
    struct Counts : Component {
        size_t seen = 0;
        void OnEnable() override { seen = gameObject()->GetComponentsInChildren<Probe>().size(); }
    };
    Object* tmpl = Object::CreateTemplate("T");
    Object* kid = Object::CreateTemplate("K");
    kid->transform()->SetParent(tmpl->transform(), false);
    kid->AddComponent<Probe>();
    tmpl->AddComponent<Counts>();
    Object* copy = Instantiate(tmpl);
    // The child must already count as active when the root's OnEnable runs, both on instantiation
    // and on reactivation; otherwise the lookup there would find 0.
    EXPECT_EQ(copy->GetComponent<Counts>()->seen, 1u);
    copy->SetActive(false);
    copy->SetActive(true);
    EXPECT_EQ(copy->GetComponent<Counts>()->seen, 1u);
}
