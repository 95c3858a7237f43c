/*
 * Checks the cubic curve functions and the splines sampled from them. AddSpline turns a list of
 * control points into components, Create samples one section between each pair of neighbouring
 * active points, and lookups by distance interpolate between the samples. GetLocalPoint answers in
 * the spline's own space, while GetPoint takes off the start distance and applies the transform.
 * Expected values come from hand-worked curves, from direct curve evaluation or from a plain scan
 * of the samples. Changes to control points are made before Create so that the samples include
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "gameplay/Bezier.h"
#include "tests/gameplay/RoadFixture.h"

namespace {

using namespace roadtest;
using engine::Vector3;
using Tavrik::Bezier;
using Tavrik::Spline::Section;
using Tavrik::Spline::TestSpline;

class SplineTest : public RoadTestBase {
protected:
    // Carries the spline in most tests; its children are the control points in order, which is why
    // tests reach them with GetChild.
    Object* holder = nullptr;
    void SetUp() override {
        RoadTestBase::SetUp();
        holder = Object::Create("Spline");
    }
};

// The distance is 0 too, not the one asked for. That tells a spline with nothing to sample from a
// clamped lookup, which echoes the query.
void ExpectZeroPoint(const Section::Point& p) {
    EXPECT_EQ(p.distance, 0);
    EXPECT_EQ(p.position, Vector3(0));
    EXPECT_EQ(p.forward, Vector3(0));
    EXPECT_EQ(p.upward, Vector3(0));
}

TEST(BezierTest, PointFormsAgreeAndDoNotClamp) {
    const Vector3 p0{0, 0, 0}, p1{0, 0, 3}, p2{4, 0, 3}, p3{4, 0, 0};
    ExpectNear(Bezier::GetPoint(0.0f, p0, p1, p2, p3), p0);
    ExpectNear(Bezier::GetPoint(1.0f, p0, p1, p2, p3), p3);
    // (p0 + 3 p1 + 3 p2 + p3) / 8 at the middle.
    ExpectNear(Bezier::GetPoint(0.5f, p0, p1, p2, p3), {2, 0, 2.25f});
    // The weights at 0.25 are 27, 27, 9 and 1 over 64, so x is 4 x 10 / 64 = 0.625 and z is 3 x 36
    // / 64 = 1.6875.
    ExpectNear(Bezier::GetPoint(0.25f, p0, p1, p2, p3), {0.625f, 0, 1.6875f});
    // Direction form: p1 = start + startDirection, p2 = end + endDirection.
    ExpectNear(Bezier::GetPoint(p0, p1 - p0, p3, p2 - p3, 0.25f), {0.625f, 0, 1.6875f});
    // t beyond 1 extrapolates: a straight line keeps going.
    ExpectNear(Bezier::GetPoint(2.0f, p0, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}), {0, 0, 6});
}

TEST_F(SplineTest, BezierBetweenTransformsUsesWorldPositionsAndForwardAxes) {
    Object* a = Object::Create("A");
    Object* b = Object::Create("B");
    a->transform()->SetPosition({1, 0, 0});
    b->transform()->SetPosition({1, 0, 4});
    b->transform()->SetEulerAngles({0, 90, 0});  // forward +x
    // Tangents: distance 4 x power 0.5 = 2 along each forward; the end one points back.
    ExpectNear(Bezier::GetPoint(*a->transform(), *b->transform(), 0.5f, 0.5f),
               Bezier::GetPoint(0.5f, {1, 0, 0}, {1, 0, 2}, {-1, 0, 4}, {1, 0, 4}));
    // In this form 3 and 1 are tangent lengths, not multiplied by the distance of 4: the inner
    // points are (1, 0, 0) + 3 along +z and (1, 0, 4) - 1 along +x.
    ExpectNear(Bezier::GetPoint(*a->transform(), 3.0f, *b->transform(), 1.0f, 0.5f),
               Bezier::GetPoint(0.5f, {1, 0, 0}, {1, 0, 3}, {0, 0, 4}, {1, 0, 4}));
}

TEST_F(SplineTest, PlainSectionsHoldPartsSamplesAndShareBoundaries) {
    Spline* s = AddSpline(holder, {{{0, 0, 0}}, {{0, 0, 10}}, {{0, 0, 30}}});
    s->Create();
    ASSERT_EQ(s->sections.size(), 2u);
    EXPECT_NEAR(s->Length(), 30, 1e-4);
    const Section& first = s->sections[0];
    const Section& second = s->sections[1];
    EXPECT_EQ(first.points.size(), 10u);  // default parts: 10 samples, 9 intervals
    EXPECT_EQ(second.points.size(), 10u);
    EXPECT_EQ(first.startDistance, 0);
    // Exact equality matters here: a gap between the two values would leave distances that belong
    // to neither section.
    EXPECT_EQ(second.startDistance, first.endDistance);
    ExpectNear(first.points.back().position, second.points.front().position, 0);
    for (const Section& sec : s->sections) {
        // Samples carry the distance from the start of the spline, not of their section, so the
        // second section's first sample is at 10 and not 0.
        EXPECT_EQ(sec.points.front().distance, sec.startDistance);
        EXPECT_EQ(sec.points.back().distance, sec.endDistance);
        for (size_t i = 1; i < sec.points.size(); ++i) {
            // Strict growth keeps the span between neighbours above zero, and interpolation
            // divides by that span.
            EXPECT_GT(sec.points[i].distance, sec.points[i - 1].distance);
            // Distances add up the straight lines between samples, so the length is that of the
            // polyline and not of the ideal curve.
            EXPECT_NEAR(sec.points[i].distance - sec.points[i - 1].distance,
                        engine::Distance(sec.points[i].position, sec.points[i - 1].position), 1e-5);
        }
    }
    // The three fields are the start, the end and the number of samples.
    EXPECT_EQ(first.ToString(), "00.00    10.00    10");
    EXPECT_EQ(Section::Point({12.5f, {1, 2, 3}, {}, {}}).ToString(), "12.5|(1.00, 2.00, 3.00)");
}

TEST_F(SplineTest, LookupsClampAtTheEndsAndAgreeAtBoundaries) {
    // A quarter turn: the end tangent is +x.
    Spline* s = AddSpline(holder, {{{0, 0, 0}}, {{5, 0, 5}, {0, 90, 0}}, {{15, 0, 5}, {0, 90, 0}}});
    s->Create();
    ASSERT_EQ(s->sections.size(), 2u);
    const Section& first = s->sections[0];

    Section::Point before = s->GetLocalPoint(-3);
    // Only the place is clamped; the distance comes back as asked, even when negative.
    EXPECT_EQ(before.distance, -3);
    ExpectNear(before.position, {0, 0, 0});
    ExpectNear(before.forward, {0, 0, 1});

    Section::Point beyond = s->GetLocalPoint(s->Length() + 50);
    ExpectNear(beyond.position, {15, 0, 5});
    ExpectNear(beyond.forward, {1, 0, 0});

    // At the shared section boundary both sections answer the same point.
    float boundary = first.endDistance;
    Section::Point viaSpline = s->GetLocalPoint(boundary);
    ExpectNear(viaSpline.position, {5, 0, 5});
    // Sections take the same distances as the spline, so the boundary value goes to both without
    // subtracting a start.
    ExpectNear(first.GetLocalPoint(boundary).position, viaSpline.position);
    ExpectNear(s->sections[1].GetLocalPoint(boundary).position, viaSpline.position);
    ExpectNear(first.GetLocalPoint(boundary).forward, s->sections[1].GetLocalPoint(boundary).forward);

    // At a sample's own distance the sample itself comes back; between two samples the
    // position is interpolated linearly and the directions stay unit length.
    for (size_t k = 0; k < first.points.size(); ++k) {
        Section::Point p = first.GetLocalPoint(first.points[k].distance);
        ExpectNear(p.position, first.points[k].position, 1e-5f);
        ExpectNear(p.forward, first.points[k].forward, 1e-4f);
    }
    const Section::Point& a = first.points[3];
    const Section::Point& b = first.points[4];
    Section::Point mid = s->GetLocalPoint((a.distance + b.distance) / 2);
    ExpectNear(mid.position, (a.position + b.position) * 0.5f, 1e-5f);
    EXPECT_NEAR(engine::Magnitude(mid.forward), 1, 1e-5);
    // Halfway, the direction must have turned away from a by less than b has, which rules out a
    // lookup that simply returns the later sample.
    EXPECT_GT(engine::Dot(mid.forward, a.forward), engine::Dot(b.forward, a.forward));
}

TEST_F(SplineTest, LookupsMatchALinearScanOfTheSamples) {
    // Auto sections with tangents of very different lengths space their samples unevenly.
    Spline* s = AddSpline(
        holder, {{{0, 0, 0}}, {{3, 1, 40}, {0, 70, 0}}, {{4, 0, 41}, {0, -90, 30}}, {{60, 0, 90}}}, true);
    // Child 2 is only about 1.7 units from the point before it but some 74 from the one after. A
    // fixed power of 25 there makes the tangents very unequal, and it has to be set before Create.
    holder->transform()->GetChild(2)->gameObject()->GetComponent<SplinePoint>()->autoPower = false;
    holder->transform()->GetChild(2)->gameObject()->GetComponent<SplinePoint>()->power = 25;
    s->Create();
    ASSERT_EQ(s->sections.size(), 3u);
    // Runs from 2% of the length before the start to 20% past the end, so both clamps are covered
    // along with the samples between.
    for (int i = -20; i <= 1200; ++i) {
        float d = s->Length() * static_cast<float>(i) / 1000.0f;
        // A distance past the end matches no section in the loop below and keeps this last one. A
        // boundary goes to the earlier section because the test is <=.
        const Section* section = &s->sections.back();
        for (const Section& candidate : s->sections)
            if (d <= candidate.endDistance) {
                section = &candidate;
                break;
            }
        const auto& pts = section->points;
        size_t k = 0;
        // Stops at the second-to-last sample at the latest, so pts[k + 1] exists for the
        // interpolation below.
        while (k + 2 < pts.size() && pts[k + 1].distance <= d)
            ++k;
        float span = pts[k + 1].distance - pts[k].distance;
        // Clamping holds t at 0 before the first sample and at 1 past the last, matching the
        // lookup's behaviour at the ends.
        float t = engine::Mathf::Clamp01((d - pts[k].distance) / span);
        Section::Point p = s->GetLocalPoint(d);
        SCOPED_TRACE(d);
        ExpectNear(p.position, pts[k].position + (pts[k + 1].position - pts[k].position) * t, 1e-3f);
        EXPECT_NEAR(engine::Magnitude(p.forward), 1, 1e-4);
        // The direction may not turn past the next sample's: its angle to sample k is at most that
        // between the two samples.
        EXPECT_GE(engine::Dot(p.forward, pts[k].forward),
                  engine::Dot(pts[k + 1].forward, pts[k].forward) - 1e-4f);
    }
}

TEST_F(SplineTest, UpwardTurnsSphericallyBetweenRolledControlPoints) {
    // The end point is rolled 90 degrees: its up axis lies in the x/y plane.
    Spline* s = AddSpline(holder, {{{0, 0, 0}}, {{0, 0, 10}, {0, 0, 90}}}, false, 3);
    s->Create();
    // Three samples put the middle one at exactly t = 0.5.
    ASSERT_EQ(s->sections[0].points.size(), 3u);
    Vector3 u0{0, 1, 0}, u1 = engine::Quat::Euler(0, 0, 90) * Vector3{0, 1, 0};
    Vector3 middle = s->sections[0].points[1].upward;  // t = 0.5
    // A plain average of the two perpendicular axes would be about 0.71 long, so unit length here
    // shows that the result is not a bare linear blend.
    EXPECT_NEAR(engine::Magnitude(middle), 1, 1e-5);
    EXPECT_NEAR(engine::Angle(middle, u0), 45, 1e-2);
    EXPECT_NEAR(engine::Angle(middle, u1), 45, 1e-2);
}

TEST_F(SplineTest, AutoSectionsFollowDistanceAndTurn) {
    struct Case {
        const char* name;
        ControlPoint end;
        size_t samples;
        float power;
    };
    // Straight: 10 x (40 / 10.1 x 0.3) = 11.88 -> 12 samples, power 0.25.
    // U-turn: 1.75 times that, 20.79 -> 21 samples, power 0.75.
    const Case cases[] = {{"straight", {{0, 0, 10}}, 12, 0.25f},
                          {"u-turn", {{10, 0, 0}, {0, 180, 0}}, 21, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* o = Object::Create(c.name);
        Spline* s = AddSpline(o, {{{0, 0, 0}}, c.end}, true);
        s->Create();
        ASSERT_EQ(s->sections.size(), 1u);
        const Section& sec = s->sections[0];
        ASSERT_EQ(sec.points.size(), c.samples);
        // One interval fewer than samples: with 12 samples t runs as i / 11 and reaches exactly 1
        // at the last.
        float parts = static_cast<float>(c.samples - 1);
        Vector3 p3 = c.end.position;
        Vector3 f1 = engine::Quat::Euler(c.end.euler) * Vector3{0, 0, 1};
        // Both ends lie 10 from the start, so the tangent is 2.5 for the straight case and 7.5 for
        // the U-turn. The U-turn's end faces -z, which puts its inner control point at (10, 0,
        // 7.5).
        float tangent = engine::Magnitude(p3) * c.power;
        for (size_t i = 0; i < sec.points.size(); ++i)
            ExpectNear(sec.points[i].position,
                       Bezier::GetPoint(static_cast<float>(i) / parts, Vector3{0}, Vector3{0, 0, tangent},
                                        p3 - f1 * tangent, p3),
                       1e-4f);
    }
}

TEST_F(SplineTest, TooFewSamplesOrPointsGiveTheZeroPoint) {
    // parts 1 -> one sample, parts 0 -> none: zero length either way.
    for (int parts : {1, 0}) {
        SCOPED_TRACE(parts);
        Object* o = Object::Create("Short");
        Spline* s = AddSpline(o, {{{0, 0, 0}}, {{0, 0, 10}}}, false, parts);
        s->Create();
        ASSERT_EQ(s->sections.size(), 1u);
        EXPECT_EQ(s->sections[0].Length(), 0);
        EXPECT_EQ(s->Length(), 0);
        ExpectZeroPoint(s->GetLocalPoint(4));
        // With a single sample, i / (samples - 1) is 0 / 0, which would put a NaN into the
        // position.
        for (const Section::Point& p : s->sections[0].points)
            EXPECT_TRUE(std::isfinite(p.position.x));
    }

    // One control point: no sections; every query rebuilds, so a point added later is used.
    Spline* s = AddSpline(holder, {{{0, 0, 0}}});
    s->Create();
    EXPECT_TRUE(s->sections.empty());
    EXPECT_EQ(s->Length(), 0);
    ExpectZeroPoint(s->GetLocalPoint(5));
    Object* p = Object::Create("Late", holder->transform());
    p->transform()->SetLocalPosition({0, 0, 8});
    p->AddComponent<SplinePoint>();
    // There is no Create call after adding the point: the query itself has to rebuild the empty
    // spline, and then clamps 100 to its end at 8.
    ExpectNear(s->GetLocalPoint(100).position, {0, 0, 8});
    EXPECT_NEAR(s->Length(), 8, 1e-4);
}

// Control points come from level files: a point at no finite place leaves the spline empty
// (said once, however often it is queried), and far points or huge `parts` are capped.
TEST_F(SplineTest, NonFinitePointsAreRefusedAndSampleCountsCapped) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // Used as the third control point, after two ordinary ones at z 0 and 20.
        Vector3 far;
        bool autoMode;
        int parts;
        const char* message;  // logged once
        bool empty;
    };
    // In the overflow case each coordinate is finite, but the distance is about 4.2e38, above the
    // largest float. With parts 1e9 both sections go over the cap, yet a single message is
    // expected.
    const Case cases[] = {
        {"far 1e11", {0, 0, 1e11f}, true, 10, "capped at 4096", false},
        {"infinite", {0, inf, 5}, true, 10, "is not at a finite position", true},
        {"not a number", {std::nanf(""), 0, 5}, false, 10, "is not at a finite position", true},
        {"overflowing distance", {-3e38f, 0, 3e38f}, true, 10, "too far from the one before it", true},
        {"far 4.4e8", {0, 0, 4.4e8f}, true, 10, "capped at 4096", false},
        {"parts 1e9", {0, 0, 10}, false, 1'000'000'000, "capped at 4096", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* o = Object::Create(c.name);
        Spline* s = AddSpline(o, {{{0, 0, 0}}, {{0, 0, 20}}, {c.far}}, c.autoMode, c.parts);
        engine::Log::Capture cap;
        s->Create();
        // An empty spline is rebuilt on each query, so the refused cases go through the same
        // failure again here and still must not repeat the message.
        for (float d : {0.0f, 10.0f, 1e6f})
            s->GetLocalPoint(d);
        int told = 0;
        // The comparison adds 1 for an entry that contains the text and 0 otherwise.
        for (const auto& e : cap.Entries())
            told += e.message.find(c.message) != std::string::npos;
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(cap.Contains(std::string("Spline \"") + c.name + "\""));
        // One bad point empties the whole spline, although the first two could form a section by
        // themselves.
        EXPECT_EQ(s->sections.empty(), c.empty);
        for (const Section& section : s->sections) {
            EXPECT_LE(section.points.size(), static_cast<size_t>(Spline::kMaxSectionSamples));
            EXPECT_TRUE(std::isfinite(section.Length()));
        }
        EXPECT_TRUE(std::isfinite(s->Length()));
    }
}

TEST_F(SplineTest, InactiveControlPointsAreSkipped) {
    Spline* s = AddSpline(holder, {{{0, 0, 0}}, {{3, 0, 10}}, {{0, 0, 30}}});
    holder->transform()->GetChild(1)->gameObject()->SetActive(false);
    s->Create();
    ASSERT_EQ(s->sections.size(), 1u);
    // Passing through the skipped point would give about 30.66, so a length of 30 shows that the
    // outer points are joined directly.
    EXPECT_NEAR(s->Length(), 30, 1e-4);
}

TEST_F(SplineTest, WorldPointsGoThroughTheTransformAndCountFromStartDistance) {
    Spline* s = AddSpline(holder, {{{0, 0, 0}}, {{0, 0, 10}}});
    holder->transform()->SetPosition({5, 0, 0});
    holder->transform()->SetEulerAngles({0, 90, 0});
    holder->transform()->SetLocalScale({2, 2, 2});
    s->SetStartDistance(100);
    s->Create();
    // 104 - 100 is 4 along the local curve. The scale makes that 8 world units and the position
    // adds 5, giving x 13, so distances along a spline count local units and not scaled ones.
    Section::Point p = s->GetPoint(104);
    EXPECT_EQ(p.distance, 104);
    ExpectNear(p.position, {13, 0, 0});  // local (0, 0, 4), scaled by 2, turned onto +x
    ExpectNear(p.forward, {1, 0, 0});    // rotation only: stays unit length
    ExpectNear(p.upward, {0, 1, 0});
}

TEST_F(SplineTest, FirstFrameBuildsAndTestSplineFollows) {
    Spline* s = AddSpline(holder, {{{0, 0, 0}}, {{0, 0, 10}}});
    // Adding the components samples nothing, and this test never calls Create: the first frame has
    // to do it.
    EXPECT_TRUE(s->sections.empty());
    Object* marker = Object::Create("Marker");
    auto* follower = marker->AddComponent<TestSpline>();
    follower->spline = s;
    follower->distance = 5;
    Frames(1);
    EXPECT_EQ(s->sections.size(), 1u);
    // The marker must already be in place after the same single frame that built the spline.
    ExpectNear(marker->transform()->position(), s->GetPoint(5).position);
    ExpectNear(marker->transform()->forward(), {0, 0, 1});
}

}  // namespace
