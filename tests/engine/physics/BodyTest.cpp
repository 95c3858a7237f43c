#include "PhysicsFixture.h"

#include <cmath>

#include "engine/core/Log.h"

namespace physics_test {
namespace {

constexpr float kG = 9.81f;

struct RestCase {
    ShapeKind shape;
    float restHeight;    // of the object's origin above the ground
    bool flippedGround;  // the ground's triangles wound the other way
    bool freeRotation;
};

class RestTest : public PhysicsTest, public ::testing::WithParamInterface<RestCase> {};

// Through the frame loop: the world is an engine system stepped after FixedUpdate.
TEST_P(RestTest, FallsOntoTriangleMeshGroundAndRests) {
    Object* ground = Ground();
    if (GetParam().flippedGround) {
        auto mesh = Grid(20, 8);
        for (size_t i = 0; i < mesh->triangles.size(); i += 3)
            std::swap(mesh->triangles[i + 1], mesh->triangles[i + 2]);
        ground->GetComponent<MeshCollider>()->SetSharedMesh(mesh);
    }
    // Near a corner where six triangles meet.
    Rigidbody* rb = Body("Body", {0.3f, 3, -0.2f}, GetParam().shape);
    rb->SetFreezeRotation(!GetParam().freeRotation);
    Frames(120);  // 2 s
    Vector3 p = rb->transform()->position();
    EXPECT_NEAR(p.y, GetParam().restHeight, 0.03f);
    EXPECT_NEAR(p.x, 0.3f, 5e-3f) << "no sideways push from the triangles' inner edges";
    EXPECT_NEAR(p.z, -0.2f, 5e-3f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    // Still there a second later: resting, not sinking.
    Frames(60);
    EXPECT_NEAR(rb->transform()->position().y, GetParam().restHeight, 0.03f);
}

// Balls and capsules with frozen rotation, as riders have it: a free ball landing across a
// triangle's edge is turned by Bullet's off-centre contact points and rolls away.
INSTANTIATE_TEST_SUITE_P(Shapes, RestTest,
                         ::testing::Values(RestCase{ShapeKind::Box, 0.5f, false, true},
                                           RestCase{ShapeKind::Sphere, 0.5f, false, false},
                                           RestCase{ShapeKind::Capsule, 1.0f, false, false},
                                           RestCase{ShapeKind::Box, 0.5f, true, true},
                                           RestCase{ShapeKind::Sphere, 0.5f, true, false},
                                           RestCase{ShapeKind::Capsule, 1.0f, true, false}));

struct JumpCase {
    ForceMode mode;
    float mass;
    float push;
    float launchSpeed;
};

class JumpTest : public PhysicsTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, UpwardPushJumpsAndLands) {
    const JumpCase& c = GetParam();
    Ground();
    Rigidbody* rb = Body("Body", {0, 0.6f, 0});
    rb->SetMass(c.mass);
    rb->SetFreezeRotation(true);
    Steps(60);
    float rest = rb->transform()->position().y;
    ASSERT_NEAR(rest, 0.5f, 0.03f);

    rb->AddForce({0, c.push, 0}, c.mode);
    EXPECT_NEAR(rb->velocity().y, c.launchSpeed, 1e-4f) << "an instantaneous push acts at once";
    float peak = rest;
    int landedAt = -1;
    for (int i = 1; i <= 150 && landedAt < 0; ++i) {
        Steps(1);
        float y = rb->transform()->position().y;
        peak = std::max(peak, y);
        if (i > 5 && std::abs(y - rest) < 0.02f && std::abs(rb->velocity().y) < 0.1f) landedAt = i;
    }
    float expectedPeak = rest + c.launchSpeed * c.launchSpeed / (2 * kG);
    EXPECT_NEAR(peak, expectedPeak, 0.06f * (expectedPeak - rest) + 0.02f);
    ASSERT_GT(landedAt, 0) << "never came back down";
    // Flight time 2v/g, give or take a few steps of contact settling.
    EXPECT_NEAR(landedAt * 0.02f, 2 * c.launchSpeed / kG, 0.12f);
    EXPECT_NEAR(rb->transform()->position().x, 0, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Modes, JumpTest,
                         ::testing::Values(JumpCase{ForceMode::Impulse, 1, 5, 5},
                                           JumpCase{ForceMode::Impulse, 2, 5, 2.5f},
                                           JumpCase{ForceMode::VelocityChange, 2, 4, 4}));

// The rider pattern: every step code puts the body at a new sideways and forward place
// (moving the parent along and the body sideways, keeping its current local height);
// physics alone decides the height, exactly as for a body nobody moves.
TEST_F(PhysicsTest, CodeMovesBodySidewaysAndForwardWhilePhysicsKeepsHeight) {
    Ground(50, 10);
    Object* rider = Object::Create("Rider");
    Object* child = Object::Create("Body", rider->transform());
    child->transform()->SetLocalPosition({0, 3, 0});
    child->AddComponent<Rigidbody>()->SetFreezeRotation(true);
    child->AddComponent<BoxCollider>();
    Rigidbody* still = Body("Still", {-20, 3, 0});
    still->SetFreezeRotation(true);

    for (int i = 1; i <= 100; ++i) {
        rider->transform()->SetPosition({0, 0, 0.1f * i});
        Vector3 local = child->transform()->localPosition();
        child->transform()->SetLocalPosition({0.05f * i, local.y, 0});
        Steps(1);
        Vector3 p = child->transform()->position();
        ASSERT_NEAR(p.x, 0.05f * i, 1e-4f) << "step " << i;
        ASSERT_NEAR(p.z, 0.1f * i, 1e-4f) << "step " << i;
        ASSERT_NEAR(p.y, still->transform()->position().y, 1e-3f) << "step " << i;
    }
    EXPECT_NEAR(child->transform()->position().y, 0.5f, 0.03f);
}

// A collider on a child object is part of its parent's body, at its own offset.
TEST_F(PhysicsTest, ChildColliderBelongsToTheBodyAboveIt) {
    Ground();
    Object* body = Object::Create("Body");
    body->transform()->SetPosition({0, 4, 0});
    auto* rb = body->AddComponent<Rigidbody>();
    rb->SetFreezeRotation(true);
    Object* hull = Object::Create("Hull", body->transform());
    hull->transform()->SetLocalPosition({0, 1, 0});
    auto* box = hull->AddComponent<BoxCollider>();
    EXPECT_EQ(box->attachedRigidbody(), rb);
    ASSERT_EQ(rb->attachedColliders().size(), 1u);

    Steps(100);
    EXPECT_NEAR(body->transform()->position().y, -0.5f, 0.03f)
        << "the hull (1 above the body) rests on the ground";
    EXPECT_NEAR(hull->transform()->position().y, 0.5f, 0.03f);

    // Without its body the collider is static: lifted by code, it stays put.
    Destroy(rb);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    body->transform()->SetPosition({0, 5, 0});
    Steps(20);
    EXPECT_NEAR(hull->transform()->position().y, 6, 1e-5f);
}

// Colliders follow their object: scale changes resize them, re-parenting moves them into or
// out of a body.
TEST_F(PhysicsTest, CollidersFollowScaleAndParent) {
    Ground();
    Rigidbody* rb = Body("Body", {0, 2, 0});
    rb->SetFreezeRotation(true);
    rb->transform()->SetLocalScale({1, 2, 1});
    Steps(60);
    EXPECT_NEAR(rb->transform()->position().y, 1, 0.03f);
    rb->transform()->SetLocalScale({1, 4, 1});
    rb->transform()->SetPosition({0, 3, 0});
    Steps(60);
    EXPECT_NEAR(rb->transform()->position().y, 2, 0.03f) << "the box is 4 high now";

    Object* loose = Object::Create("Loose");
    loose->transform()->SetPosition({5, 3, 0});
    auto* ball = loose->AddComponent<SphereCollider>();
    Steps(5);
    EXPECT_EQ(ball->attachedRigidbody(), nullptr);
    EXPECT_NEAR(loose->transform()->position().y, 3, 1e-5f);
    loose->transform()->SetParent(rb->transform(), true);
    Steps(1);
    EXPECT_EQ(ball->attachedRigidbody(), rb);
    loose->transform()->SetParent(nullptr, true);
    Steps(1);
    EXPECT_EQ(ball->attachedRigidbody(), nullptr);
    EXPECT_EQ(rb->attachedColliders().size(), 1u);
}

// Flags and constraints, one at a time, against a free body (case 0).
TEST_F(PhysicsTest, FlagsAndConstraintsLimitMotion) {
    struct Case {
        const char* what;
        void (*setUp)(Rigidbody*);
        float dy;  // expected change of height over 0.5 s (free fall: -g t²/2)
        float dx;  // with velocity (2, 0, 0) set at the start
    };
    const Case cases[] = {
        {"free", [](Rigidbody*) {}, -0.5f * kG * 0.25f, 1.0f},
        {"no gravity", [](Rigidbody* rb) { rb->SetUseGravity(false); }, 0, 1.0f},
        {"kinematic", [](Rigidbody* rb) { rb->SetIsKinematic(true); }, 0, 0},
        {"frozen x", [](Rigidbody* rb) { rb->SetConstraints(RigidbodyConstraints::FreezePositionX); },
         -0.5f * kG * 0.25f, 0},
        {"frozen y", [](Rigidbody* rb) { rb->SetConstraints(RigidbodyConstraints::FreezePositionY); }, 0,
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene::Current().Reset();
        Rigidbody* rb = Body("Body", {0, 10, 0});
        c.setUp(rb);
        rb->SetVelocity({2, 0, 0});
        Steps(25);
        Vector3 p = rb->transform()->position();
        // Bullet integrates velocity before position (semi-implicit Euler): one step's worth of lead.
        EXPECT_NEAR(p.y - 10, c.dy, 0.12f);
        EXPECT_NEAR(p.x, c.dx, 1e-3f);
    }
    // A kinematic body made dynamic falls from where it is.
    Rigidbody* rb = Scene::Current().Find("Body")->GetComponent<Rigidbody>();
    rb->SetConstraints(RigidbodyConstraints::None);
    rb->SetIsKinematic(true);
    Steps(5);
    rb->SetIsKinematic(false);
    Steps(25);
    EXPECT_NEAR(rb->transform()->position().y - 10, -0.5f * kG * 0.25f, 0.12f);
}

TEST_F(PhysicsTest, FrozenRotationKeepsOrientationWhenHitOffCentre) {
    Ground();
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "free");
        Rigidbody* rb = Body(frozen ? "Frozen" : "Free", {frozen ? 5.0f : -5.0f, 0.5f, 0});
        rb->SetFreezeRotation(frozen);
        Quaternion start = rb->transform()->rotation();
        Steps(10);
        // A push at the top edge from the side tips a free box over.
        rb->AddTorque({0, 0, 2}, ForceMode::Impulse);
        rb->AddForce({-3, 0, 0}, ForceMode::Impulse);
        Steps(50);
        float turned = Quat::Angle(start, rb->transform()->rotation());
        if (frozen) EXPECT_NEAR(turned, 0, 1e-3f);
        else EXPECT_GT(turned, 10);
    }
}

}  // namespace
}  // namespace physics_test
