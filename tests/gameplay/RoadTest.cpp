/*
 * Exercises a road made of segments laid end to end and queried by distance through Road's static
 * functions. The tests lay segments with the fixture's helpers, then compare positions, widths,
 * indices and broadcast recipients with values worked out by hand or read from the segments' own
 * splines. Road::all() and Road::TotalLenght() are shared by the whole road, so the order in which
 * segments are made, switched off and destroyed decides the results. Listeners write into one log
 * that is cleared before each test. The template test also redirects the assets folder and puts it
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Mesh.h"
#include "tests/gameplay/RoadFixture.h"
#include "toolkit/Messages.h"

namespace {

using namespace roadtest;
using engine::Vector3;

// Passed to Broadcast as the message kind; the listener keeps it as a Messages::Kind, which is
// compared back through CompareTo.
enum class GameMessage { Hit = 1, Open = 2 };

// Records every message that reaches it, with the name of its object.
struct Heard {
    std::string object;
    Tavrik::Messages::Kind kind;
    int value = 0;
};
// The static is built on first use and lives until the process ends, so entries survive from one
// test to the next unless cleared. The reference lets callers clear it as well as read it.
std::vector<Heard>& HeardLog() {
    static std::vector<Heard> log;
    return log;
}

class RoadListener : public engine::Component, public Tavrik::IMessages {
public:
    void OnMessage(const Tavrik::Messages::Param& param) override {
        const int* v = param.As<int>();
        // A null result from As<int>() is stored as -1, which keeps a message without an int apart
        // from one that carries 0.
        HeardLog().push_back({gameObject()->name(), param.type, v ? *v : -1});
    }
};

}  // namespace

// Stands at global scope, between two parts of the unnamed namespace. RoadListener can still be
// named plainly here because members of an unnamed namespace are visible in the scope around it.
TAVRIK_MESSAGES_RECEIVER(RoadListener);

namespace {

class RoadTest : public RoadTestBase {
protected:
    void SetUp() override {
        RoadTestBase::SetUp();
        HeardLog().clear();
    }
    // Three straight segments of lengths 10, 20, 30.
    std::vector<Road*> LayThree() {
        // Elements of a braced list are evaluated left to right, so A joins first and C last. That
        // order gives the starts 0, 10 and 30 and a total of 60; the different widths show which
        // segment answered.
        return {MakeStraight("A", 10, 4), MakeStraight("B", 20, 6), MakeStraight("C", 30, 8)};
    }
};

TEST_F(RoadTest, SegmentsTakeConsecutiveStretchesAndAnswerByDistance) {
    std::vector<Road*> road = LayThree();
    ASSERT_EQ(Road::all().size(), 3u);
    EXPECT_NEAR(road[0]->spline->StartDistance(), 0, 1e-4);
    EXPECT_NEAR(road[1]->spline->StartDistance(), 10, 1e-4);
    EXPECT_NEAR(road[2]->spline->StartDistance(), 30, 1e-4);
    EXPECT_NEAR(Road::TotalLenght(), 60, 1e-4);

    // 15 is 5 into the second segment, which starts where the first ends: (0, 0, 10).
    Road::Point p = Road::GetPoint(15);
    // The point reports the distance along the whole road, not the 5 units into its segment.
    EXPECT_EQ(p.distance, 15);
    ExpectNear(p.position, {0, 0, 15});
    // A segment's spline also takes road distances: 15 minus its start of 10 is 5 along its own
    // curve.
    ExpectNear(p.position, road[1]->spline->GetPoint(15).position);
    EXPECT_EQ(Road::Get(15), road[1]);

    struct Case {
        float distance;
        int index;
        Vector3 position;
        float width;
    };
    // -5 clamps to the start of segment 0 and 500 to the end of segment 2 at z 60. 9.5 and 10.5
    // lie on either side of the joint at 10, where the index goes from 0 to 1 and the width from 4
    // to 6.
    const Case cases[] = {
        {-5, 0, {0, 0, 0}, 4},        {0, 0, {0, 0, 0}, 4},   {9.5f, 0, {0, 0, 9.5f}, 4},
        {10.5f, 1, {0, 0, 10.5f}, 6}, {45, 2, {0, 0, 45}, 8}, {60, 2, {0, 0, 60}, 8},
        {500, 2, {0, 0, 60}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(Road::GetIndex(c.distance), c.index);
        ExpectNear(Road::GetPoint(c.distance).position, c.position);
        EXPECT_EQ(Road::GetWidth(c.distance), c.width);
    }
    // A shared boundary lands on either neighbour; both meet there.
    for (int k : {1, 2}) {
        float boundary = road[k]->spline->StartDistance();
        int index = Road::GetIndex(boundary);
        EXPECT_TRUE(index == k || index == k - 1);
        ExpectNear(Road::GetPoint(boundary).position, road[k - 1]->spline->GetPoint(boundary).position);
        ExpectNear(Road::GetPoint(boundary).position, road[k]->spline->GetPoint(boundary).position);
    }
}

TEST_F(RoadTest, EachSegmentStartsAtTheEndOfThePreviousOne) {
    // Turning, climbing and rolling segments, so position and both directions matter.
    const std::vector<ControlPoint> bend = {
        {{0, 0, 0}}, {{6, 2, 12}, {-10, 45, 0}}, {{14, 3, 16}, {0, 80, 15}}};
    std::vector<Road*> road;
    road.reserve(4);
    for (int i = 0; i < 4; ++i)
        road.push_back(MakeSegment("S" + std::to_string(i), bend));
    float expectedStart = 0;
    for (size_t i = 0; i < road.size(); ++i) {
        EXPECT_NEAR(road[i]->spline->StartDistance(), expectedStart, 1e-3);
        // The length is added before the skip below, so segment 0 counts towards the next start
        // although it has no predecessor to compare with.
        expectedStart += road[i]->spline->Length();
        if (i == 0) continue;
        Spline* previous = road[i - 1]->spline.Get();
        // GetPoint wants a road distance, so the end of a segment is its start plus its length,
        // not the length alone.
        Road::Point end = previous->GetPoint(previous->StartDistance() + previous->Length());
        ExpectNear(road[i]->transform()->position(), end.position, 1e-3f);
        ExpectNear(road[i]->transform()->forward(), end.forward, 1e-4f);
        // Normalising end.upward makes this a check of direction, whatever length the sampled
        // vector has.
        ExpectNear(road[i]->transform()->up(), engine::Normalized(end.upward), 1e-3f);
        // The road is continuous across the joint.
        float joint = road[i]->spline->StartDistance();
        ExpectNear(Road::GetPoint(joint - 1e-3f).position, Road::GetPoint(joint + 1e-3f).position, 1e-2f);
    }
    EXPECT_NEAR(Road::TotalLenght(), expectedStart, 1e-3);
}

TEST_F(RoadTest, DeactivationGivesBackLengthAndLeavesGaps) {
    std::vector<Road*> road = LayThree();
    road[1]->gameObject()->SetActive(false);
    ASSERT_EQ(Road::all().size(), 2u);
    // The total is the sum of the active lengths, 10 + 30, and not the end of the last segment: C
    // still covers 30 to 60.
    EXPECT_NEAR(Road::TotalLenght(), 40, 1e-4);
    EXPECT_NEAR(road[2]->spline->StartDistance(), 30, 1e-4);  // not shifted
    // Inside the gap the search settles on the segment before it, clamped to its end.
    ExpectNear(Road::GetPoint(20).position, {0, 0, 10});
    ExpectNear(Road::GetPoint(35).position, {0, 0, 35});

    // Enabled again, it joins at the end of the road and moves there.
    road[1]->gameObject()->SetActive(true);
    EXPECT_EQ(Road::all().back().Get(), road[1]);
    // The new start is the total before it joins, 10 + 30 = 40, while its place is the end of C at
    // z 60. B now covers 40 to 60, which overlaps C's stretch, so distance and z no longer agree
    // on this road.
    EXPECT_NEAR(road[1]->spline->StartDistance(), 40, 1e-4);
    ExpectNear(road[1]->transform()->position(), {0, 0, 60});

    // Walks the local vector because each Destroy takes a segment out of Road::all(), which would
    // change under a loop over it.
    for (Road* r : road)
        engine::Destroy(r->gameObject());
    EXPECT_TRUE(Road::all().empty());
    EXPECT_EQ(Road::TotalLenght(), 0);
}

// A cursor only tells the lookup where to start: whatever it holds, the point is the one a
// plain query gives, bit for bit, riding on, standing, jumping back and past both ends, and on
// a road whose segments no longer start in order.
TEST_F(RoadTest, ACursorNeverChangesThePoint) {
    const std::vector<ControlPoint> bend = {
        {{0, 0, 0}}, {{6, 2, 12}, {-10, 45, 0}}, {{14, 3, 16}, {0, 80, 15}}, {{20, 3, 30}, {0, 10, 0}}};
    std::vector<Road*> road;
    road.reserve(4);
    for (int i = 0; i < 3; ++i)
        road.push_back(MakeSegment("S" + std::to_string(i), bend));
    // At 0.5 long this segment spans just eight of the 0.0625 steps below, so a riding cursor soon
    // has to leave it.
    road.push_back(MakeStraight("Short", 0.5f));
    // Compares bits instead of using == because NAN is among the distances and never equals
    // itself, while == would also accept 0 for -0.
    auto same = [](const Road::Point& a, const Road::Point& b) {
        return engine::Vec3::SameBits(a.position, b.position) &&
               engine::Vec3::SameBits(a.forward, b.forward) && engine::Vec3::SameBits(a.upward, b.upward) &&
               std::bit_cast<uint32_t>(a.distance) == std::bit_cast<uint32_t>(b.distance);
    };
    auto ride = [&](const std::vector<float>& distances) {
        // One cursor is carried through the whole list, so a lookup starts from whatever the one
        // before it left there.
        Road::Cursor cursor;
        for (float d : distances) {
            SCOPED_TRACE(d);
            ASSERT_TRUE(same(Road::GetPoint(d, cursor), Road::GetPoint(d)));
        }
        // Cursors left anywhere, even outside the road's lists.
        for (Road::Cursor odd :
             {Road::Cursor{7, {3, 2}}, Road::Cursor{1, {900, 900}}, Road::Cursor{-5, {-3, 1}}})
            for (float d : distances) {
                SCOPED_TRACE(d);
                // A fresh copy for each distance makes the query begin from the odd values and not
                // from a cursor that an earlier lookup may have changed.
                Road::Cursor c = odd;
                ASSERT_TRUE(same(Road::GetPoint(d, c), Road::GetPoint(d)));
            }
    };
    const float total = Road::TotalLenght();
    std::vector<float> along;
    // 0.0625 is a power of two, so the repeated addition is exact in float and the steps do not
    // drift. The range runs 2 units past both ends of the road.
    for (float d = -2; d < total + 2; d += 0.0625f)
        along.push_back(d);
    for (int k = 0; k < 4; ++k)
        along.push_back(road[k]->spline->StartDistance());  // boundaries
    // 30 twice is standing still and 2 is a jump back; then come the end, a point past it, one
    // before the start, the middle and a value that compares false with everything.
    for (float d : {30.0f, 30.0f, 2.0f, total, total + 1, -1.0f, total / 2, NAN})
        along.push_back(d);
    ride(along);

    // The first segment leaves and comes back: the road no longer starts in order.
    road[0]->gameObject()->SetActive(false);
    // With L the length of a bend, the starts were 0, L, 2L and 3L. S0 rejoins at the remaining
    // total, 2L + 0.5, so the list now starts at L, 2L, 3L, 2L + 0.5, and the last value is below
    // the one before it. Nothing covers the stretch before L any more.
    road[0]->gameObject()->SetActive(true);
    ride(along);
}

TEST_F(RoadTest, EmptyRoadQueriesReportInsteadOfReadingOutOfRange) {
    // Has to exist before the first query, since the error count below is taken from what it
    // captures.
    engine::Log::Capture cap;
    Road::Point p = Road::GetPoint(12);
    // Even without segments the point echoes the distance asked for, and its forward is +z rather
    // than zero, so it is still usable as a direction.
    EXPECT_EQ(p.distance, 12);
    ExpectNear(p.position, {0, 0, 0});
    ExpectNear(p.forward, {0, 0, 1});
    EXPECT_EQ(Road::GetWidth(3), 0);
    EXPECT_EQ(Road::Get(3), nullptr);
    EXPECT_EQ(Road::GetIndex(3), 0);
    Road::Broadcast(0, 2, GameMessage::Hit);
    // Five calls are made above and four errors expected, so at least one of them answers without
    // logging. A query added to this test may change the count.
    EXPECT_EQ(cap.Count(engine::LogType::Error), 4);
    EXPECT_TRUE(cap.Contains("Road.GetPoint: the road has no segments"));
    EXPECT_TRUE(cap.Contains("Road.Broadcast: the road has no segments"));
}

TEST_F(RoadTest, SegmentsWithoutACurveDoNotBreakTheRoad) {
    Road* a = MakeStraight("A", 10);
    // One control point: an empty, zero-length spline that still takes its place.
    Object* turned = Object::Create("Turned");
    Road* empty = MakeSegment("Empty", {{{0, 0, 0}}});
    EXPECT_EQ(empty->spline->Length(), 0);
    EXPECT_EQ(Road::all().size(), 2u);
    // Empty starts at 10 and also ends there, so C joins at the same distance, place and heading
    // as if it followed A directly.
    Road* c = MakeStraight("C", 10);
    ExpectNear(c->transform()->position(), {0, 0, 10});
    ExpectNear(c->transform()->forward(), {0, 0, 1});
    EXPECT_NEAR(Road::TotalLenght(), 20, 1e-4);
    // Two segments start at 10. The lookup must get past the zero-length one and land 5 units into
    // C.
    ExpectNear(Road::GetPoint(15).position, {0, 0, 15});
    EXPECT_EQ(a->spline->StartDistance(), 0);

    // No spline at all: reported and left out.
    engine::Log::Capture cap;
    turned->SetActive(false);
    turned->AddComponent<Road>();
    turned->SetActive(true);
    EXPECT_TRUE(cap.Contains("segment \"Turned\" has no Spline"));
    // The three are A, Empty and C: a segment without a spline is not listed, while one with an
    // empty spline is.
    EXPECT_EQ(Road::all().size(), 3u);
}

TEST_F(RoadTest, SeekerCachesThePointAndReportsProgress) {
    Object* o = Object::Create("Seeker");
    auto* seeker = o->AddComponent<RoadSeeker>();
    // The seeker is made before the road, when the total length is 0 and there is no ratio to
    // report.
    EXPECT_EQ(seeker->Progress(), 0);  // no road
    ExpectNear(seeker->Forward(), {0, 0, 1});
    LayThree();
    // Progress is the share of the road still ahead: at 45 of 60 it is (60 - 45) / 60 = 0.25, and
    // it falls from 1 to 0 along the way.
    const std::pair<float, float> cases[] = {{0, 1}, {45, 0.25f}, {60, 0}};
    for (auto [distance, progress] : cases) {
        seeker->SetDistance(distance);
        EXPECT_EQ(seeker->Distance(), distance);
        EXPECT_NEAR(seeker->Progress(), progress, 1e-5);
        ExpectNear(seeker->Position(), {0, 0, distance});
        ExpectNear(seeker->Forward(), {0, 0, 1});
        ExpectNear(seeker->Upward(), {0, 1, 0});
    }
}

TEST_F(RoadTest, BroadcastReachesTheFoundSegmentAndTheNextOnes) {
    std::vector<Road*> road = {MakeStraight("A", 10), MakeStraight("B", 10), MakeStraight("C", 10),
                               MakeStraight("D", 10)};
    for (Road* r : road) {
        r->gameObject()->AddComponent<RoadListener>();
        // Three levels down.
        Object* deep = Object::Create(
            r->gameObject()->name() + "/deep",
            Object::Create("x", Object::Create("y", r->transform())->transform())->transform());
        // To reach this listener a broadcast has to pass through y and x, which have none of their
        // own.
        deep->AddComponent<RoadListener>();
    }
    // Returns the names in the order heard and empties the log, so the next broadcast is judged
    // alone. Entries have to be inspected before this is called.
    auto heard = [] {
        std::vector<std::string> names;
        for (const Heard& h : HeardLog())
            names.push_back(h.object);
        HeardLog().clear();
        return names;
    };
    using V = std::vector<std::string>;
    Road::Broadcast(25, 2, GameMessage::Hit, 7);  // from the next-to-last: the last two only
    ASSERT_EQ(HeardLog().size(), 4u);
    EXPECT_TRUE(HeardLog()[0].kind.CompareTo(GameMessage::Hit) == 0);
    EXPECT_EQ(HeardLog()[0].value, 7);
    // The order is part of the check: a segment hears the message before its descendants, and both
    // before the next segment.
    EXPECT_EQ(heard(), (V{"C", "C/deep", "D", "D/deep"}));
    Road::Broadcast(5, 1, GameMessage::Open);
    EXPECT_EQ(heard(), (V{"A", "A/deep", "B", "B/deep"}));
    // The second argument counts the segments after the found one, so 0 still reaches B itself,
    // and the -1 further down reaches nobody.
    Road::Broadcast(15, 0, GameMessage::Open);
    EXPECT_EQ(heard(), (V{"B", "B/deep"}));
    // -100 clamps to A and the count stops at the end of the road: four segments with two
    // listeners each give 8 entries.
    Road::Broadcast(-100, 1000, GameMessage::Open);
    EXPECT_EQ(heard().size(), 8u);
    Road::Broadcast(5, -1, GameMessage::Open);
    EXPECT_TRUE(heard().empty());
}

TEST_F(RoadTest, SurfaceIsARibbonAlongTheSpline) {
    Object* o = Object::Create("Segment");
    // The object stays inactive while the spline, the width and the resolution are set, so they
    // are in place before the segment is switched on.
    o->SetActive(false);
    AddSpline(o, {{{0, 0, 0}}, {{0, 0, 20}}});
    auto* road = o->AddComponent<Road>();
    road->width = 6;
    road->surfaceResolution = 10;  // rows every 2 units -> 3 strips across
    o->SetActive(true);
    Frames(1);
    auto* filter = o->GetComponent<engine::MeshFilter>();
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(o->GetComponent<engine::MeshRenderer>(), nullptr);
    ASSERT_TRUE(filter->mesh);
    const engine::Mesh& mesh = *filter->mesh;
    EXPECT_EQ(mesh.name, "Road");
    // Ten intervals over 20 units need 11 rows, and three strips need 4 vertices a row: 44 in all.
    // The triangles are 10 x 3 quads of two, or 180 indices.
    EXPECT_EQ(mesh.vertices.size(), 11u * 4u);
    EXPECT_EQ(mesh.triangles.size(), 10u * 3u * 2u * 3u);
    for (int index : mesh.triangles) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, mesh.vertexCount());
    }
    // Rows straddle the centre line, half the width to each side; the surface faces up.
    for (size_t v = 0; v < mesh.vertices.size(); ++v) {
        EXPECT_NEAR(mesh.vertices[v].y, 0, 1e-5);
        EXPECT_LE(std::fabs(mesh.vertices[v].x), 3 + 1e-4);
        ExpectNear(mesh.normals[v], {0, 1, 0}, 1e-4f);
    }
    // A row runs from +x to -x, so its first vertex is at half the width, 3, and its fourth at -3.
    EXPECT_NEAR(mesh.vertices[0].x, 3, 1e-4);
    EXPECT_NEAR(mesh.vertices[3].x, -3, 1e-4);
    EXPECT_NEAR(mesh.vertices.back().z, 20, 1e-4);
    // The collider rides the same rows, one strip across, in the same plane.
    auto* collider = o->GetComponent<engine::MeshCollider>();
    ASSERT_NE(collider, nullptr);
    ASSERT_TRUE(collider->sharedMesh());
    const engine::Mesh& solid = *collider->sharedMesh();
    EXPECT_EQ(solid.vertices.size(), 11u * 2u);
    EXPECT_EQ(solid.triangles.size(), 10u * 2u * 3u);
    for (size_t v = 0; v < solid.vertices.size(); ++v) {
        EXPECT_NEAR(solid.vertices[v].y, 0, 1e-5);
        EXPECT_NEAR(std::fabs(solid.vertices[v].x), 3, 1e-4);
    }
    engine::RaycastHit hit;
    ASSERT_TRUE(
        engine::Physics::Raycast({1, 5, 10}, {0, -1, 0}, 10, engine::Physics::kDefaultRaycastLayers, &hit));
    EXPECT_NEAR(hit.point.y, 0, 1e-3);
    EXPECT_EQ(hit.collider, collider);
    // The ray is long enough to pass y 0, as it runs from 5 down to -5. It misses because x 4 lies
    // outside the half width of 3.
    EXPECT_FALSE(engine::Physics::Raycast({4, 5, 10}, {0, -1, 0}, 10));  // beyond the road's edge

    // A second segment gets a surface of its own.
    Road* next = MakeStraight("Next", 10, 4);
    next->buildSurface = true;
    next->BuildSurface();
    ASSERT_NE(next->GetComponent<engine::MeshFilter>(), nullptr);
    EXPECT_NE(next->GetComponent<engine::MeshFilter>()->mesh, filter->mesh);
}

// Segments as the level builder makes them: templates loaded from JSON and cloned.
class RoadTemplateTest : public RoadTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        RoadTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("pel-road-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Game/Roads");
        engine::Resources::SetAssetsFolder(dir.string());
    }
    void TearDown() override {
        // The assets folder set in SetUp would outlast this test, so it is put back before the
        // directory it points to is deleted.
        engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        std::filesystem::remove_all(dir);
        RoadTest::TearDown();
    }
};

TEST_F(RoadTemplateTest, ClonedTemplatesChainIntoOneRoad) {
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before LoadTemplate reads it.
    std::ofstream(dir / "Game/Roads/Turn.json") << R"({"template": {
        "name": "Turn",
        "components": [
            {"component": "Road", "width": 5, "spline": "Curve", "buildSurface": false},
            {"component": "RoadSeeker"}],
        "children": [{"name": "Curve",
            "components": [{"component": "Tavrik.Spline.Spline", "auto": false, "parts": 6, "power": 0.4}],
            "children": [
                {"name": "P0", "components": [{"component": "Tavrik.Spline.SplinePoint"}]},
                {"name": "P1", "transform": {"position": [10, 0, 10], "rotation": [0, 90, 0]},
                 "components": [{"component": "Tavrik.Spline.SplinePoint", "autoPower": false, "power": 3}]}]}]}})";
    engine::Object* tpl = engine::Resources::LoadTemplate("Game/Roads/Turn");
    ASSERT_NE(tpl, nullptr);
    Object* level = Object::Create("Playground");
    std::vector<Road*> road;
    for (int i = 0; i < 3; ++i) {
        Object* copy = engine::Instantiate(tpl, level->transform());
        ASSERT_NE(copy, nullptr);
        road.push_back(copy->GetComponent<Road>());
    }
    // Three and not four: the loaded template does not count as a segment, only its clones do.
    ASSERT_EQ(Road::all().size(), 3u);
    auto* spline = road[0]->spline.Get();
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(spline->gameObject()->name(), "Curve");
    EXPECT_FALSE(spline->auto_);
    ASSERT_EQ(spline->sections.size(), 1u);
    EXPECT_EQ(spline->sections[0].points.size(), 6u);
    // The straight line from (0, 0, 0) to (10, 0, 10) is about 14.14, and a curve between the same
    // points cannot be shorter.
    EXPECT_GT(spline->Length(), 14);
    EXPECT_EQ(Road::GetWidth(0), 5);
    // Each clone turns a further 90 degrees: the second starts at (10, 0, 10) heading +x,
    // the third at (20, 0, 0) heading -z.
    ExpectNear(road[1]->transform()->position(), {10, 0, 10}, 1e-3f);
    ExpectNear(road[1]->transform()->forward(), {1, 0, 0}, 1e-4f);
    // In the second clone, local +z is world +x and local +x is world -z, so its end (10, 0, 10)
    // adds (10, 0, -10) to (10, 0, 10).
    ExpectNear(road[2]->transform()->position(), {20, 0, 0}, 1e-3f);
    ExpectNear(road[2]->transform()->forward(), {0, 0, -1}, 1e-4f);
    ExpectNear(Road::GetPoint(Road::TotalLenght()).position, {10, 0, -10}, 1e-3f);
    EXPECT_NEAR(Road::TotalLenght(), 3 * spline->Length(), 1e-3);

    // Rebuilding the level: removing the segments gives the road back.
    for (Road* r : road)
        engine::Destroy(r->gameObject());
    // Compared exactly: taking off three fractional lengths must not leave a rounding remainder.
    EXPECT_EQ(Road::TotalLenght(), 0);
}

}  // namespace
