/*
 * Checks text dumps of values, box geometry and debug line drawing. The dump tests compare whole
 * strings, so brackets, spaces and member order are all pinned down. The geometry test works on
 * plain vectors without an engine. The drawing tests share a fixture that starts a headless engine
 * and collects lines through a sink; the last of them removes the sink, so that the line reaches
 * the scene instead.
 */
#include "toolkit/DebugEx.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/LineRenderer.h"

using engine::Json;
using engine::Quaternion;
using engine::Vector3;
using Tavrik::DebugEx;

namespace {

struct Inner {
    int hp = 5;
    std::string tag;
    PEL_FIELDS(hp, tag)
};

struct Outer {
    float speed = 1.5f;
    Inner inner;
    std::vector<int> ids{1, 2};
    PEL_FIELDS(speed, inner, ids)
};

struct Empty {
    template <class V>
    void VisitFields(V&) {}
};

// The dump is 129 characters long, 3 + 60 + 4 + 60 + 2, enough for it to begin with a line break.
struct Long {
    std::string a = std::string(60, 'a');
    std::string b = std::string(60, 'b');
    PEL_FIELDS(a, b)
};

// Riding has the value 1, and a dump prints that number rather than the name.
enum class Mode { Ready, Riding };

}  // namespace

// A single value is put in square brackets, a collection or record in braces. The third argument
// limits how deep records are opened: at 0 an Inner is already closed as {}, at 1 an Outer lists
// its members but its inner stays {}. A vector uses up a level too, so at 1 its Inner elements are
// closed.
TEST(DebugExDump, ValuesCollectionsAndRecords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {DebugEx::GetStringDebug(nullptr), "[null]"},
        {DebugEx::GetStringDebug(static_cast<const Inner*>(nullptr)), "[null]"},
        {DebugEx::GetStringDebug(std::shared_ptr<Inner>()), "[null]"},
        {DebugEx::GetStringDebug(std::optional<int>()), "[null]"},
        {DebugEx::GetStringDebug(Json()), "[null]"},
        {DebugEx::GetStringDebug(5), "[5]"},
        {DebugEx::GetStringDebug(Json(5)), "[5]"},
        {DebugEx::GetStringDebug(0.8f), "[0.8]"},
        {DebugEx::GetStringDebug(true), "[true]"},
        {DebugEx::GetStringDebug('x'), "[x]"},
        {DebugEx::GetStringDebug('\0'), "[null]"},
        {DebugEx::GetStringDebug(std::string(1, '\0')), "[null]"},
        {DebugEx::GetStringDebug(Mode::Riding), "[1]"},
        {DebugEx::GetStringDebug(std::string()), "[]"},
        {DebugEx::GetStringDebug("abc"), "[abc]"},
        {DebugEx::GetStringDebug(Json("abc")), "[abc]"},
        {DebugEx::GetStringDebug(std::vector<int>()), "{}"},
        {DebugEx::GetStringDebug(Json::array()), "{}"},
        {DebugEx::GetStringDebug(std::vector<int>{1, 2, 3}), "{[1] [2] [3]}"},
        {DebugEx::GetStringDebug(Json::parse("[1, \"a\", null]")), "{[1] [a] [null]}"},
        // Collections are not cut by depth themselves; their record elements are.
        {DebugEx::GetStringDebug(std::vector<Inner>{Inner{}}, 6, 1), "{{}}"},
        {DebugEx::GetStringDebug(std::vector<std::string>{""}), "{[]}"},
        {DebugEx::GetStringDebug(Inner{}), "{hp[5] tag[]}"},
        {DebugEx::GetStringDebug(Inner{}, 6, 0), "{}"},
        {DebugEx::GetStringDebug(Inner{}, DebugEx::Property), "{}"},
        {DebugEx::GetStringDebug(Empty{}), "{}"},
        {DebugEx::GetStringDebug(Outer{}), "{speed[1.5] inner{hp[5] tag[]} ids{[1] [2]}}"},
        {DebugEx::GetStringDebug(Outer{}, 6, 1), "{speed[1.5] inner{} ids{[1] [2]}}"},
        {DebugEx::GetStringDebug(Json::parse(R"({"a": 1, "b": {"c": "x"}})")), "{a[1] b{c[x]}}"},
        {DebugEx::GetStringDebug(Vector3(1, 2, 3)), "{x[1] y[2] z[3]}"},
        {DebugEx::GetStringDebug(Long{}),
         "\n{a[" + std::string(60, 'a') + "] b[" + std::string(60, 'b') + "]}"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(DebugExDump, StringMapListsEntriesAsKeyValue) {
    const std::map<std::string, std::string> headers{{"Content-Type", "text/plain"}, {"ETag", "x1"}};
    EXPECT_EQ(DebugEx::GetStringDebug(headers),
              "{{Key[Content-Type] Value[text/plain]} {Key[ETag] Value[x1]}}");
    EXPECT_EQ(DebugEx::GetStringDebug(std::map<std::string, std::string>()), "{}");
    // Key and Value are properties: a field-only dump lists no member of an entry.
    EXPECT_EQ(DebugEx::GetStringDebug(headers, DebugEx::Field), "{{} {}}");
}

TEST(DebugExBox, CornersRotationAndCastCentre) {
    // The second argument is half the size, and front means the smaller z: 10 - 1 gives x = 9, 0 -
    // 3 gives z = -3.
    DebugEx::Box box(Vector3(10, 0, 0), Vector3(1, 2, 3));
    EXPECT_EQ(box.frontTopLeft(), Vector3(9, 2, -3));
    EXPECT_EQ(box.backBottomRight(), Vector3(11, -2, 3));
    EXPECT_EQ(box.backTopLeft(), Vector3(9, 2, 3));

    // A quarter turn about +y maps (x, z) to (z, -x), so (-1, 1, -1) should land on (-1, 1, 1) up
    // to rounding.
    const Quaternion quarter = glm::angleAxis(glm::radians(90.0f), Vector3(0, 1, 0));
    DebugEx::Box turned(Vector3(0), Vector3(1, 1, 1), quarter);
    const Vector3 expected = quarter * Vector3(-1, 1, -1);
    EXPECT_NEAR(turned.localFrontTopLeft.x, expected.x, 1e-5f);
    EXPECT_NEAR(turned.localFrontTopLeft.z, expected.z, 1e-5f);

    // The direction has length 10 yet the centre moves by 2: the vector is normalised before the
    // distance applies.
    const Vector3 centre = DebugEx::CastCenterOnCollision(Vector3(1, 0, 0), Vector3(0, 0, 10), 2);
    EXPECT_EQ(centre, Vector3(1, 0, 2));
    const Vector3 rotated = DebugEx::RotatePointAroundPivot(Vector3(2, 0, 0), Vector3(1, 0, 0), quarter);
    EXPECT_NEAR(rotated.x, 1, 1e-5f);
    EXPECT_NEAR(rotated.z, -1, 1e-5f);
}

struct DebugLinesFixture : ::testing::Test {
    struct Line {
        Vector3 a, b;
    };
    std::vector<Line> lines;
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        // The sink captures this fixture, so TearDown must clear it; otherwise later drawing would
        // call into a destroyed object.
        DebugEx::lineSink = [this](Vector3 a, Vector3 b, engine::Color) { lines.push_back({a, b}); };
    }
    void TearDown() override { DebugEx::lineSink = nullptr; }
};

TEST_F(DebugLinesFixture, BoxDrawsFrontBackThenJoiningEdges) {
    DebugEx::Box box(Vector3(0), Vector3(1, 1, 1));
    DebugEx::DrawBox(box, engine::Color::Red());
    // Twelve edges in a fixed order: 0 to 3 go round the front, 4 to 7 round the back, 8 to 11
    // join the two faces.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].a, box.frontTopLeft());
    EXPECT_EQ(lines[0].b, box.frontTopRight());
    EXPECT_EQ(lines[3].b, box.frontTopLeft());
    EXPECT_EQ(lines[4].a, box.backTopLeft());
    EXPECT_EQ(lines[10].a, box.frontBottomRight());
    EXPECT_EQ(lines[10].b, box.backBottomRight());

    // The sink only appends, so the first box must be cleared away. Two boxes of twelve edges and
    // eight joining lines follow. The cast direction (0, 0, 2) is normalised before the distance 5
    // applies: z goes from 1 to 6, not to 11.
    lines.clear();
    DebugEx::DrawBoxCastBox(Vector3(0), Vector3(1), Quaternion(1, 0, 0, 0), Vector3(0, 0, 2), 5,
                            engine::Color::Red());
    ASSERT_EQ(lines.size(), 8u + 24u);
    EXPECT_EQ(lines[0].a, Vector3(-1, -1, 1));  // back bottom-left of the start box
    EXPECT_EQ(lines[0].b, Vector3(-1, -1, 6));  // ... joined to the end box's
}

TEST_F(DebugLinesFixture, ScreenLinesLastOneFrame) {
    DebugEx::lineSink = nullptr;
    DebugEx::DrawLine(Vector3(0), Vector3(1), engine::Color::Green());
    auto* host = engine::Scene::Current().Find("DebugLines");
    ASSERT_NE(host, nullptr);
    auto* line = host->GetComponentInChildren<engine::LineRenderer>(false);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPosition(1), Vector3(1));
    // The line's object must be deactivated, not destroyed, because the old pointer is read after
    // the run.
    engine::Engine::Instance().Run(2);  // not drawn again: hidden
    EXPECT_FALSE(line->gameObject()->activeSelf());
}
