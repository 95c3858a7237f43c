/*
 * Checks meshes built from outlines and centre lines, plus two components that act on a line and a
 * camera. Ear clipping turns a clockwise outline into index triples, and the flat mesh builder
 * stores such triples with vertices, normals and texture coordinates. The road builder samples a
 * centre line at even steps and lays a row of vertices across it at each. Simple shapes are
 * compared index by index, concave ones by area. A fixture gives the mesh and component tests a
 * fresh scene with one holder object.
 */
#include "toolkit/MeshEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "toolkit/BezierLine.h"
#include "toolkit/EarClippingPolygonTriangulator.h"
#include "toolkit/FitToWidthProjection.h"

namespace {

using engine::Object;
using engine::Vector2;
using engine::Vector3;
using Tavrik::MeshUtilities::EarClippingPolygonTriangulator;

void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

std::vector<Vector3> Outline(std::initializer_list<Vector2> points) {
    std::vector<Vector3> out;
    for (Vector2 p : points)
        out.push_back({p.x, p.y, 0});
    return out;
}

// Signed area of a polygon (positive counter-clockwise) and of the triangles found for it.
float SignedArea(const std::vector<Vector3>& p) {
    // Shoelace formula; the modulo joins the last corner to the first. The clockwise unit square
    // (0,0), (0,1), (1,1), (1,0) adds 0, -1, -1, 0, and half of that is -1.
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector3& u = p[i];
        const Vector3& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}
float TriangleArea(const std::vector<Vector3>& p, int a, int b, int c) {
    return SignedArea({p[a], p[b], p[c]});
}

TEST(EarClippingTest, GivenOutlines) {
    struct Case {
        const char* name;
        std::vector<Vector3> outline;
        std::optional<std::vector<int>> triangles;
    };
    // Each triple reads previous corner, clipped corner, next corner. For the clockwise square, 3,
    // 0, 1 clips corner 0, and 3, 1, 2 is what remains. A counter-clockwise or empty outline gives
    // no list at all, while one or two points still give a single degenerate triangle with
    // repeated indices.
    const Case cases[] = {
        {"clockwise square", Outline({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), std::vector<int>{3, 0, 1, 3, 1, 2}},
        {"counter-clockwise square", Outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), std::nullopt},
        // The first corner is no clean ear: the reflex point (1, 1) lies inside its triangle.
        {"L shape", Outline({{0, 0}, {0, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 0}}),
         std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 0, 4}},
        {"triangle", Outline({{0, 0}, {0, 1}, {1, 0}}), std::vector<int>{2, 0, 1}},
        {"two points", Outline({{0, 0}, {1, 1}}), std::vector<int>{1, 0, 1}},
        {"one point", Outline({{2, 2}}), std::vector<int>{0, 0, 0}},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EarClippingPolygonTriangulator t(c.outline);
        EXPECT_EQ(t.Triangles, c.triangles);
    }
}

TEST(EarClippingTest, ConcaveOutlinesAreCoveredExactly) {
    // A clockwise comb and a clockwise star: no triangle is turned over (counter-clockwise)
    // and together they cover the outline's area once. (Clipping may leave a flat triangle
    // of three collinear points in the comb.)
    std::vector<Vector3> comb = Outline(
        {{0, 0}, {0, 4}, {1, 4}, {1, 1}, {2, 1}, {2, 4}, {3, 4}, {3, 1}, {4, 1}, {4, 4}, {5, 4}, {5, 0}});
    std::vector<Vector3> star;
    for (int i = 0; i < 10; ++i) {
        float angle = -static_cast<float>(i) * engine::Mathf::PI / 5;  // clockwise
        float radius = i % 2 ? 1.0f : 3.0f;
        star.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    for (const auto* outline : {&comb, &star}) {
        EarClippingPolygonTriangulator t(*outline);
        ASSERT_TRUE(t.Triangles);
        const std::vector<int>& tri = *t.Triangles;
        // Clipping n corners takes n - 2 triangles: 30 indices for the 12-point comb, 24 for the
        // 10-point star.
        ASSERT_EQ(tri.size(), (outline->size() - 2) * 3);
        float covered = 0;
        for (size_t i = 0; i < tri.size(); i += 3) {
            float area = TriangleArea(*outline, tri[i], tri[i + 1], tri[i + 2]);
            EXPECT_LE(area, 1e-6f);
            covered += area;
        }
        // Clockwise areas are negative, so the comb sums to -14: 5 for its base and 9 for three
        // teeth. As no triangle may be positive, an overlap cannot be cancelled by one of opposite
        // sign.
        EXPECT_NEAR(covered, SignedArea(*outline), 1e-4);
    }
}

class MeshExTest : public ::testing::Test {
protected:
    Object* holder = nullptr;
    engine::MeshFilter* filter = nullptr;
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        holder = Object::Create("Holder");
        filter = holder->AddComponent<engine::MeshFilter>();
    }
    void TearDown() override { engine::Scene::Current().Reset(); }
};

// A straight centre line along +z, flat, of a given length.
struct StraightLine {
    // CreateRoad accepts this plain type for its Length() and GetLocalPoint(). The distance d is
    // not clamped to the length.
    float length;
    struct Point {
        Vector3 position, forward, upward;
    };
    float Length() const { return length; }
    Point GetLocalPoint(float d) const { return {{0, 0, d}, {0, 0, 1}, {0, 1, 0}}; }
};

TEST_F(MeshExTest, Create2DBuildsAFlatMeshOrLeavesTheHolderAlone) {
    std::vector<Vector2> square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_EQ(Tavrik::MeshEx::Create2D(filter, square), filter);
    ASSERT_TRUE(filter->mesh);
    const engine::Mesh& m = *filter->mesh;
    EXPECT_EQ(m.vertices.size(), 4u);
    ExpectNear(m.vertices[2], {1, 1, 0});
    EXPECT_EQ(m.triangles, (std::vector<int>{3, 0, 1, 3, 1, 2}));
    for (const Vector3& n : m.normals)
        ExpectNear(n, {0, 0, -1});
    ASSERT_EQ(m.uv.size(), 4u);
    EXPECT_EQ(m.uv[1], Vector2(0, 1));

    // A counter-clockwise outline yields no triangles, and the earlier mesh must then survive.
    // Comparing pointers shows that it was not replaced.
    auto kept = filter->mesh;
    std::vector<Vector2> counterClockwise = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Tavrik::MeshEx::Create2D(filter, counterClockwise);
    EXPECT_EQ(filter->mesh, kept);
}

TEST_F(MeshExTest, RoadRibbonRowsStripsAndUVs) {
    StraightLine line{8};
    // Resolution 4 over 8 units: samples 2 apart; width 2 -> one strip, 5 rows of 2.
    EXPECT_EQ(Tavrik::MeshEx::CreateRoad(filter, line, 4, 2.0f), filter);
    ASSERT_TRUE(filter->mesh);
    const engine::Mesh& m = *filter->mesh;
    EXPECT_EQ(m.name, "Road");
    ASSERT_EQ(m.vertices.size(), 10u);
    EXPECT_EQ(m.triangles.size(), 8u * 3u);
    // u falls from 1 to 0 across a row. v grows per row by length / width / resolution, here 8 / 2
    // / 4 = 1, which is one unit for each road width travelled.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.uv[i * 2].x, 1);
        EXPECT_EQ(m.uv[i * 2 + 1].x, 0);
        EXPECT_NEAR(m.uv[i * 2].y, 8.0f / 2 / 4 * i, 1e-6);
        // Across the centre line from +x to -x, half the width each way.
        ExpectNear(m.vertices[i * 2], {1, 0, 2.0f * i});
        ExpectNear(m.vertices[i * 2 + 1], {-1, 0, 2.0f * i});
    }
    for (int index : m.triangles) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 10);
    }
    for (const Vector3& n : m.normals)
        ExpectNear(n, {0, 1, 0});  // faces up

    // Rebuilding reuses the holder's mesh; wider ribbons get more strips.
    auto same = filter->mesh;
    // m refers to the holder's mesh, so the counts below depend on the rebuild filling that same
    // object: 5 rows of 4 vertices, and 4 * 3 quads of 6 indices, 72 in all.
    Tavrik::MeshEx::CreateRoad(filter, line, 4, 5.0f);  // ceil(5 / 2) = 3 strips
    EXPECT_EQ(filter->mesh, same);
    EXPECT_EQ(m.vertices.size(), 5u * 4u);
    EXPECT_EQ(m.triangles.size(), 4u * 3u * 2u * 3u);
    EXPECT_NEAR(m.uv[1].x, 1 - 1.0f / 3, 1e-6);
}

TEST_F(MeshExTest, RoadRibbonDegenerateInputLeavesTheMeshEmpty) {
    struct Case {
        const char* name;
        float length;
        int resolution;
        float width;
    };
    // NaN makes ordered comparisons false, so a plain length <= 0 check would let the last row
    // through.
    const Case cases[] = {{"negative resolution", 8, -3, 2},
                          {"zero resolution", 8, 0, 2},
                          {"zero length", 0, 4, 2},
                          {"zero width", 8, 4, 0},
                          {"nan length", NAN, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StraightLine full{8};
        // A proper road is built first in each round, so that empty lists afterwards prove the old
        // geometry was cleared.
        Tavrik::MeshEx::CreateRoad(filter, full, 4, 2.0f);
        ASSERT_FALSE(filter->mesh->vertices.empty());
        StraightLine line{c.length};
        Tavrik::MeshEx::CreateRoad(filter, line, c.resolution, c.width);
        EXPECT_TRUE(filter->mesh->vertices.empty());
        EXPECT_TRUE(filter->mesh->triangles.empty());
    }
}

TEST_F(MeshExTest, BezierLinePutsThePositionsOnTheCurve) {
    auto* line = holder->AddComponent<engine::LineRenderer>();
    line->SetPositionCount(5);
    auto* bezier = holder->AddComponent<Tavrik::BezierLine>();
    ASSERT_EQ(bezier->liner.Get(), line);  // taken from the same object
    bezier->SetStartDirection({0, 0, 3});
    bezier->SetEndPoint({4, 0, 0});
    bezier->SetEndDirection({0, 0, 3});
    ExpectNear(line->GetPosition(0), {0, 0, 0});
    ExpectNear(line->GetPosition(4), {4, 0, 0});
    // The inner control points are the ends plus their directions, (0, 0, 3) and (4, 0, 3). At t =
    // 0.5 the weights are 1, 3, 3, 1 over 8: x is (12 + 4) / 8 = 2 and z is (9 + 9) / 8 = 2.25.
    // With five positions, index 1 lies at t = 0.25.
    ExpectNear(line->GetPosition(2), {2, 0, 2.25f});
    ExpectNear(line->GetPosition(1),
               Tavrik::BezierLine::GetBezierPoint({0, 0, 0}, {0, 0, 3}, {4, 0, 0}, {0, 0, 3}, 0.25f));
    ExpectNear(Tavrik::BezierLine::CalculateBezierPoint(0.5f, {0, 0, 0}, {0, 0, 3}, {4, 0, 3}, {4, 0, 0}),
               {2, 0, 2.25f});

    // A single position leaves no interval to divide, since count - 1 is 0; it must land on the
    // start point.
    line->SetPositionCount(1);
    bezier->SetStartPoint({1, 1, 1});
    ExpectNear(line->GetPosition(0), {1, 1, 1});
}

TEST_F(MeshExTest, FitToWidthKeepsTheHorizontalScale) {
    auto* camera = holder->AddComponent<engine::Camera>();
    camera->fieldOfView = 45;
    camera->SetAspect(2);
    engine::Matrix4x4 before = camera->projectionMatrix();
    auto* fit = holder->AddComponent<Tavrik::FitToWidthProjection>();
    ASSERT_TRUE(fit->enabled());
    // No frame runs here, so the pre-render event is raised by hand to trigger the adjustment.
    camera->onPreRender().Invoke(camera);
    engine::Matrix4x4 m = camera->projectionMatrix();
    // The vertical scale is the horizontal one times the aspect, 1 * 2. Columns 2 and 3 must stay
    // as they were before the component was added.
    EXPECT_NEAR(m[0][0], 1, 1e-6);
    EXPECT_NEAR(m[1][1], 2, 1e-6);
    EXPECT_EQ(m[2], before[2]);
    EXPECT_EQ(m[3], before[3]);
    EXPECT_EQ(camera->transparencySortMode, engine::TransparencySortMode::Orthographic);

    // No camera to adjust: the component switches itself off.
    Object* bare = Object::Create("Bare");
    auto* lonely = bare->AddComponent<Tavrik::FitToWidthProjection>();
    EXPECT_FALSE(lonely->enabled());
}

}  // namespace
