#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/render/Screen.h"

using namespace engine;

namespace {

TEST(MeshTest, BuiltInShapesFaceOutwardWithUnitNormals) {
    struct Case {
        PrimitiveType type;
        Vector3 size;
        int minTriangles;
    };
    // Sizes are those of the bounds: the plane and the quad have one flat axis. Triangle counts
    // are lower limits, so a finer sphere or capsule still passes.
    const Case cases[] = {
        {PrimitiveType::Cube, {1, 1, 1}, 12},     {PrimitiveType::Sphere, {1, 1, 1}, 100},
        {PrimitiveType::Cylinder, {1, 2, 1}, 48}, {PrimitiveType::Capsule, {1, 2, 1}, 100},
        {PrimitiveType::Plane, {10, 0, 10}, 200}, {PrimitiveType::Quad, {1, 1, 0}, 2},
    };
    for (const auto& c : cases) {
        auto m = PrimitiveMesh(c.type);
        SCOPED_TRACE(m->name);
        EXPECT_GE(int(m->triangles.size() / 3), c.minTriangles);
        // These must stop the test on failure, because the winding check below indexes the normals
        // with vertex indices.
        ASSERT_EQ(m->normals.size(), m->vertices.size());
        ASSERT_EQ(m->uv.size(), m->vertices.size());
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(m->bounds.size()[d], c.size[d], 1e-4);
        EXPECT_NEAR(Magnitude(m->bounds.center), 0, 1e-4);
        for (auto& n : m->normals)
            EXPECT_NEAR(Magnitude(n), 1, 1e-4);
        // Each triangle's winding agrees with its vertices' normals (front faces outside).
        int wrong = 0;
        for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
            int a = m->triangles[i], b = m->triangles[i + 1], cc = m->triangles[i + 2];
            Vector3 f = Cross(m->vertices[b] - m->vertices[a], m->vertices[cc] - m->vertices[a]);
            // The cross product of two edges points out of the front face. A result of 0 counts as
            // wrong too, so a triangle without area, such as a collapsed one at a pole, is also
            // caught.
            wrong += Dot(f, m->normals[a] + m->normals[b] + m->normals[cc]) <= 0;
        }
        EXPECT_EQ(wrong, 0);
    }
    // Both calls must return the same shared mesh, not two equal ones.
    EXPECT_EQ(PrimitiveMesh(PrimitiveType::Cube), PrimitiveMesh(PrimitiveType::Cube));
}

TEST(MeshTest, RecalculateNormalsAndBounds) {
    Mesh m;
    // A clockwise triangle seen from above (y up) faces up.
    m.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {5, 5, 5}};
    m.triangles = {0, 1, 2, 0, 1, 9};  // the second triangle is out of range: skipped
    uint64_t v = m.version();
    m.RecalculateNormals();
    m.RecalculateBounds();
    EXPECT_GT(m.version(), v);
    EXPECT_EQ(m.normals[0], (Vector3{0, 1, 0}));
    EXPECT_EQ(m.normals[3], (Vector3{0, 0, 0}));
    EXPECT_EQ(m.bounds.min(), (Vector3{0, 0, 0}));
    EXPECT_EQ(m.bounds.max(), (Vector3{5, 5, 5}));
    m.Clear();
    EXPECT_EQ(m.vertexCount(), 0);
    EXPECT_TRUE(m.triangles.empty());
    // Copies are plain data and upload on their own.
    Mesh copy = *PrimitiveMesh(PrimitiveType::Cube);
    EXPECT_EQ(copy.vertices, PrimitiveMesh(PrimitiveType::Cube)->vertices);
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        // Gives an aspect of 800 / 400 = 2 and a screen centre at (400, 200).
        Screen::SetSize(800, 400);
        Object* o = Object::Create("Cam");
        o->SetTag("MainCamera");
        cam = o->AddComponent<Camera>();
        o->transform()->SetPosition({1, 2, -10});
        // Pitch and yaw together keep the view axes off the world axes, so a mixed-up axis or sign
        // shows in the round trips.
        o->transform()->SetEulerAngles({10, 20, 0});
    }
    void TearDown() override {
        Scene::Current().Reset();
        Screen::SetSize(1280, 720);
    }
    Camera* cam = nullptr;
};

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip) {
    EXPECT_EQ(Camera::main(), cam);
    EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
    // A point straight ahead lands in the middle of the screen, at its distance.
    Vector3 ahead = cam->transform()->position() + cam->transform()->forward() * 7.0f;
    Vector3 s = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(s.x, 400, 1e-2);
    EXPECT_NEAR(s.y, 200, 1e-2);
    EXPECT_NEAR(s.z, 7, 1e-4);
    // Up in the world is up on the screen, right is right.
    EXPECT_GT(cam->WorldToScreenPoint(ahead + cam->transform()->up()).y, 200);
    EXPECT_GT(cam->WorldToScreenPoint(ahead + cam->transform()->right()).x, 400);
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{3, -1, 20}, Vector3{-4, 6, 2}}) {
        Vector3 back = cam->ScreenToWorldPoint(cam->WorldToScreenPoint(p));
        EXPECT_NEAR(Distance(back, p), 0, 1e-3) << ToString(p);
        Ray r = cam->ScreenPointToRay(cam->WorldToScreenPoint(p));
        // The distance is measured from the ray's own origin, which need not be the camera
        // position. The point is met only if the ray really passes through it.
        EXPECT_NEAR(Distance(r.GetPoint(Distance(r.origin, p)), p), 0, 1e-3);
    }
    cam->orthographic = true;
    // The top left corner of the screen at depth 3, since y grows upwards.
    Vector3 o = cam->ScreenToWorldPoint({0, 400, 3});
    EXPECT_NEAR(Distance(cam->WorldToScreenPoint(o), Vector3{0, 400, 3}), 0, 1e-2);
}

TEST_F(CameraTest, ASetProjectionStaysUntilReset) {
    // Fit-to-width: scale x by 1 / tan(fov) and y by aspect / tan(fov).
    float a = std::tan(45.0f * Mathf::Deg2Rad);
    Matrix4x4 p = cam->projectionMatrix();
    p[0][0] = 1 / a;
    p[1][1] = cam->aspect() / a;
    cam->SetProjectionMatrix(p);
    cam->fieldOfView = 90;  // ignored while the custom matrix is set
    EXPECT_NEAR(cam->projectionMatrix()[0][0], 1.0f, 1e-6);
    EXPECT_NEAR(cam->projectionMatrix()[1][1], 2.0f, 1e-6);
    // The field of view of 90 set above takes effect now: the y scale drops from 2 to 1.
    cam->ResetProjectionMatrix();
    EXPECT_NEAR(cam->projectionMatrix()[1][1], 1.0f, 1e-6);  // 1 / tan(45) for a 90 degree view
    // An aspect set by hand replaces the 2 that came from the screen.
    cam->SetAspect(1);
    EXPECT_FLOAT_EQ(cam->aspect(), 1);
    // No camera tagged MainCamera: none is the main camera.
    cam->gameObject()->SetTag("Untagged");
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, AMinimumHorizontalAspectWidensTheViewOfNarrowPicturesOnly) {
    cam->fieldOfView = 60;
    cam->minHorizontalAspect = 16.0f / 9.0f;
    // The horizontal half-angle's tangent: what a 16:9 picture shows sideways at 60 degrees.
    const float sideways = std::tan(30.0f * Mathf::Deg2Rad) * 16.0f / 9.0f;
    const struct {
        float aspect;
        float vertical;  // expected vertical angle, degrees
    } cases[] = {
        {16.0f / 9.0f, 60},  // the reference shape itself
        {21.0f / 9.0f, 60},  // wider pictures keep the vertical angle and see more sideways
        {4.0f / 3.0f, 2 * std::atan(sideways * 3 / 4) * Mathf::Rad2Deg},
        {9.0f / 16.0f,
         2 * std::atan(sideways * 16 / 9) * Mathf::Rad2Deg},  // a phone held upright: about 122.6
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        cam->SetAspect(c.aspect);
        EXPECT_NEAR(cam->verticalFieldOfView(), c.vertical, 1e-3);
        EXPECT_NEAR(cam->projectionMatrix()[1][1], 1 / std::tan(c.vertical * 0.5f * Mathf::Deg2Rad), 1e-4);
        // Up to the reference shape the picture spans sideways exactly what a 16:9 one does.
        if (c.aspect <= 16.0f / 9.0f) {
            EXPECT_NEAR(cam->projectionMatrix()[0][0], 1 / sideways, 1e-4);
        }
    }
    // Without the minimum, the field of view is the vertical angle at every aspect.
    cam->minHorizontalAspect = 0;
    cam->SetAspect(9.0f / 16.0f);
    EXPECT_FLOAT_EQ(cam->verticalFieldOfView(), 60);
    // A very narrow picture stays within the largest angle a projection takes.
    cam->minHorizontalAspect = 16.0f / 9.0f;
    cam->SetAspect(0.01f);
    EXPECT_LE(cam->verticalFieldOfView(), 179.0f);
}

TEST(LineRendererTest, PositionsGrowShrinkAndFollowTheObject) {
    Engine::Instance().Init({.headless = true});
    Scene::Current().Reset();
    auto* line = Object::Create("Line")->AddComponent<LineRenderer>();
    line->SetPositionCount(2);
    line->SetPosition(1, {1, 2, 3});
    // Points 2 and 3 both become (1, 2, 3).
    line->SetPositionCount(4);  // new points copy the last one
    EXPECT_EQ(line->GetPosition(3), (Vector3{1, 2, 3}));
    line->SetPosition(9, {9, 9, 9});  // out of range: ignored
    // Reading past the end gives zero, which also shows that the set above did not grow the line.
    EXPECT_EQ(line->GetPosition(9), (Vector3{0, 0, 0}));
    line->SetPositionCount(1);
    EXPECT_EQ(line->positionCount(), 1);
    // Replaces the whole list, so the count goes from 1 back to 2.
    line->SetPositions({{0, 0, 0}, {1, 0, 0}});
    line->useWorldSpace = false;
    line->transform()->SetPosition({0, 5, 0});
    std::vector<Vector3> world;
    line->GetWorldPositions(world);
    // With useWorldSpace off the points follow the object: (1, 0, 0) moved by (0, 5, 0).
    EXPECT_EQ(world[1], (Vector3{1, 5, 0}));
    line->startColor = Color::Black();
    line->endColor = Color::White();
    // A quarter of the way from black to white is 0.25 in each channel.
    EXPECT_FLOAT_EQ(line->ColorAt(0.25f).g, 0.25f);
    Scene::Current().Reset();
}

}  // namespace
