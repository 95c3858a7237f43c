/*
 * Checks how engine data travels between JSON text and typed members, first through strings and
 * then through files. The early tests convert a Reward or Tuning directly and look at the text,
 * the values or the error. The later ones write JSON files into a temporary assets folder and load
 * them as assets, templates or a scene, reading failures from the captured log. The fixture must
 * point Resources at that folder before a test writes or loads, and points it back afterwards.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "CoreFixture.h"
#include "engine/core/Json.h"
#include "engine/core/Resources.h"

using namespace engine;

namespace {
struct Reward {
    std::string type = "Score";
    int value = 0;
    float scale = 0.8f;
    std::vector<Vector3> spots;
    // The members are written to JSON in the order of this list, which the exact text expected in
    // the first test relies on.
    PEL_FIELDS(type, value, scale, spots)
};

struct Tuning : Asset {
    float speed = 5;
    std::vector<Reward> rewards;
    PEL_FIELDS(speed, rewards)
};
// This name is what the "asset" member of a JSON file must hold for the file to load as a Tuning.
PEL_REGISTER_TYPE(Tuning, "Test.Tuning");

struct Spinner : Component {
    float speed = 1;
    // In a template file this is written as an object path such as "Arm/Hand", and loading turns
    // it into a reference.
    Ref<Transform> target;
    PEL_FIELDS(speed, target)
};
PEL_REGISTER_TYPE(Spinner, "Test.Spinner");

class Data : public CoreTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        CoreTest::SetUp();
        // The process id in the name keeps test processes running at the same time out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() / ("pel-res-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Configs");
        Resources::SetAssetsFolder(dir.string());
    }
    void TearDown() override {
        // The assets folder is a setting shared by the whole process, so it is put back before the
        // temporary one is deleted.
        Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        std::filesystem::remove_all(dir);
        CoreTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        // Creates the parent folder first, since SetUp makes only Configs while tests also write
        // to Prefabs and Scenes.
        std::filesystem::create_directories((dir / rel).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before a load reads it.
        std::ofstream(dir / rel) << text;
    }
};
}  // namespace

TEST_F(Data, JsonKeepsOrderDefaultsAndShortFloats) {
    Reward r;
    r.value = 3;
    r.spots = {{1, 2, 3}};
    // As a double, 0.8f is about 0.800000012, so the writer has to pick the shortest text that
    // still names the float. Whole floats keep their ".0", while the int is written as 3.
    EXPECT_EQ(ToJsonText(r), R"({"type":"Score","value":3,"scale":0.8,"spots":[[1.0,2.0,3.0]]})");
    Reward back;
    // Differs from the default "Score", so the check can tell a member left alone from one reset
    // to its default.
    back.type = "kept";
    ASSERT_TRUE(FromJsonText(R"({"value": 9, "unknown": 1})", back));
    EXPECT_EQ(back.type, "kept");  // missing member keeps its value
    EXPECT_EQ(back.value, 9);
}

TEST_F(Data, JsonErrorsNameTheMemberOrCarryTheParserMessage) {
    Tuning t;
    // One read reports both bad members: the failure at speed does not stop it from reaching
    // rewards[1].
    auto bad = FromJsonText(R"({"speed": "fast", "rewards": [{"value": 1}, {"value": "x"}]})", t);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("speed: expected a number"), std::string::npos);
    EXPECT_NE(bad.error.find("rewards[1].value"), std::string::npos);
    EXPECT_EQ(t.speed, 5);
    auto broken = FromJsonText("{\"speed\": ", t);
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.error.find("parse error"), std::string::npos);
}

// Numbers from outside that do not fit the member's type are refused with the member's path,
// never wrapped, truncated to nonsense or turned into infinity.
TEST_F(Data, NumbersOutsideTheMembersTypeAreRefused) {
    struct Case {
        const char* json;
        const char* error;  // empty: accepted
    };
    // The limits are tested from both sides. 4294967297 is 2^32 + 1 and would wrap to 1 in a
    // 32-bit int. A whole number written as 3.0 is accepted, but 2.5 is not. 3.4028235e38 lies
    // just above the largest float yet rounds to it, so it passes, while 3.4028236e38 is past the
    // halfway point and would round to infinity.
    const Case cases[] = {
        {R"({"value": 4294967297})", "value: 4294967297 is out of range"},
        {R"({"value": 2147483648})", "value: 2147483648 is out of range"},
        {R"({"value": -2147483649})", "value: -2147483649 is out of range"},
        {R"({"value": 1e30})", "value: 1e+30 is out of range"},
        {R"({"value": -1e30})", "value: -1e+30 is out of range"},
        {R"({"value": 2147483648.0})", "value: 2147483648 is out of range"},
        {R"({"value": 18446744073709551615})", "value: 18446744073709551615 is out of range"},
        {R"({"value": 2.5})", "value: expected a whole number"},
        {R"({"value": 2147483647})", ""},
        {R"({"value": -2147483648})", ""},
        {R"({"value": -2147483648.0})", ""},
        {R"({"value": 3.0})", ""},
        {R"({"scale": 1e39})", "scale: 1e+39 is out of range for a 32-bit float"},
        {R"({"scale": -1e300})", "scale: -1e+300 is out of range for a 32-bit float"},
        {R"({"scale": 3.4e38})", ""},
        {R"({"scale": 3.4028235e38})", ""},
        {R"({"scale": -3.4028235e38})", ""},
        {R"({"scale": 3.4028236e38})", "scale: 3.4028236e+38 is out of range for a 32-bit float"},
        {R"({"spots": [[1, 1e39, 0]]})", "spots[0][1]: 1e+39 is out of range"},
        {R"({"spots": [{"x": 1, "z": -1e40}]})", "spots[0].z: -1e+40 is out of range"},
    };
    for (const Case& c : cases) {
        Reward r;
        // Neither value is the member's default (0 and 0.8), so the checks after a refusal would
        // notice a reset as well as a partial write.
        r.value = 7;
        r.scale = 0.5f;
        auto result = FromJsonText(c.json, r);
        if (*c.error == 0) {
            EXPECT_TRUE(result.ok) << c.json << ": " << result.error;
            continue;
        }
        EXPECT_FALSE(result.ok) << c.json;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.json << " gave: " << result.error;
        EXPECT_EQ(r.value, 7) << c.json;
        EXPECT_EQ(r.scale, 0.5f) << c.json;
    }
    // In an asset the message also names the file.
    Write("Configs/Huge.json", R"({"asset": "Test.Tuning", "rewards": [{"value": 4294967297}]})");
    Log::Capture cap;
    // One bad number deep inside refuses the whole asset; the caller gets null instead of a partly
    // filled Tuning.
    EXPECT_EQ(Resources::LoadAsset<Tuning>("Configs/Huge"), nullptr);
    EXPECT_TRUE(cap.Contains("Huge.json: rewards[0].value: 4294967297 is out of range"));
}

// JSON has no infinity or NaN (a plain writer gives null, which no number reads back, so the
// whole stored record would be refused at the next start): what is written always reads back.
TEST_F(Data, NonFiniteFloatsAreWrittenAsNumbersThatReadBack) {
    const float inf = std::numeric_limits<float>::infinity();
    Reward r;
    r.scale = -inf;
    // Infinity is written as the largest float and NaN as 0, so this spot reads back as (max, 0,
    // 1), and the scale of minus infinity as -max.
    r.spots = {{inf, std::nanf(""), 1}};
    std::string text = ToJsonText(r);
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    Reward back;
    auto result = FromJsonText(text, back);
    ASSERT_TRUE(result.ok) << text << ": " << result.error;
    EXPECT_EQ(back.scale, -std::numeric_limits<float>::max());
    ASSERT_EQ(back.spots.size(), 1u);
    EXPECT_EQ(back.spots[0], Vector3(std::numeric_limits<float>::max(), 0, 1));
}

TEST_F(Data, AssetsLoadTypedAndMissingOrWrongTypeGiveNull) {
    Write("Configs/Tuning.json",
          R"({"asset": "Test.Tuning", "speed": 7, "rewards": [{"type": "Gem", "value": 2}]})");
    Tuning* t = Resources::LoadAsset<Tuning>("Configs/Tuning");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->speed, 7);
    EXPECT_EQ(t->rewards.at(0).type, "Gem");
    EXPECT_EQ(t->name(), "Tuning");
    // The same pointer comes back, so callers share one asset and a change made through one is
    // seen by the others.
    EXPECT_EQ(Resources::LoadAsset<Tuning>("Configs/Tuning"), t);  // cached
    EXPECT_EQ(Resources::LoadAsset<Tuning>("Configs/Missing"), nullptr);
    EXPECT_EQ(Resources::LoadTemplate("Configs/Tuning"), nullptr);  // not a template
    // A new file name, so the earlier cached Tuning cannot answer for it.
    Write("Configs/Bad.json", R"({"asset": "Test.Tuning", "speed": [1]})");
    Log::Capture cap;
    EXPECT_EQ(Resources::LoadAsset<Tuning>("Configs/Bad"), nullptr);
    EXPECT_TRUE(cap.Contains("Bad.json: speed: expected a number"));
}

TEST_F(Data, TemplatesBuildResolveReferencesAndReportBadMembers) {
    Write("Prefabs/Thing.json", R"({"template": {
        "name": "Thing", "transform": {"position": [1, 0, 0]},
        "components": [{"component": "Test.Spinner", "speed": 3, "target": "Arm/Hand"}],
        "children": [{"name": "Arm", "children": [{"name": "Hand", "transform": {"position": [0, 1, 0]}}]}]}})");
    // Asking for a component type gives the Spinner on the template itself, so the copy is made
    // from its gameObject().
    Spinner* s = Resources::Load<Spinner>("Prefabs/Thing");
    ASSERT_NE(s, nullptr);
    Object* copy = Instantiate(s->gameObject());
    Spinner* cs = copy->GetComponent<Spinner>();
    EXPECT_EQ(cs->speed, 3);
    ASSERT_TRUE(cs->target);
    // The cloned reference must lead to the copy's own Hand, not to the one inside the template.
    EXPECT_EQ(cs->target.Get(), copy->transform()->Find("Arm/Hand"));
    // These are world positions: Thing is at x = 1, Arm adds nothing and Hand adds y = 1, giving
    // (1, 1, 0).
    EXPECT_NEAR(cs->target->position().y, 1, 1e-6);
    EXPECT_NEAR(cs->target->position().x, 1, 1e-6);

    // Two separate faults, an unknown component type and a path that leads nowhere; both have to
    // be reported by the one failed load.
    Write("Prefabs/Broken.json", R"({"template": {"name": "B",
        "components": [{"component": "Test.Nope"}, {"component": "Test.Spinner", "target": "Missing"}]}})");
    Log::Capture cap;
    EXPECT_EQ(Resources::LoadTemplate("Prefabs/Broken"), nullptr);
    EXPECT_TRUE(cap.Contains("components[0].component: unknown component type \"Test.Nope\""));
    EXPECT_TRUE(cap.Contains("no object at path \"Missing\""));
}

TEST_F(Data, SceneFileLoadsObjectsAndKeepsPersistentOnes) {
    Object* kept = Object::Create("Kept");
    DontDestroyOnLoad(kept);
    Object::Create("Dropped");
    Write(
        "Scenes/First.json",
        R"({"name": "First", "objects": [{"name": "Game", "components": [{"component": "Test.Spinner"}]}]})");
    // No frame is run after this, so the swap of objects must be complete when Load returns.
    ASSERT_TRUE(Scene::Current().Load("Scenes/First"));
    EXPECT_EQ(Scene::Current().name(), "First");
    EXPECT_NE(Scene::Current().Find("Game"), nullptr);
    EXPECT_NE(Scene::Current().Find("Kept"), nullptr);
    EXPECT_EQ(Scene::Current().Find("Dropped"), nullptr);
}
