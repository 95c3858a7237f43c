/*
 * Builds a spinner from a JSON template, runs it for one simulated second and compares its final
 * rotation with a quaternion product. The spinner goes through BuildTemplate and Instantiate, so
 * reading the space member is covered along with the turning. Scene and time scale are
 * process-wide, so the fixture resets both before and after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "frame/AutoRotate.h"

namespace Tavrik {
namespace {

using engine::Json;
using engine::Quaternion;
using engine::Vector3;
namespace Quat = engine::Quat;

class AutoRotateTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
    }
    void TearDown() override {
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
    }
};

TEST_F(AutoRotateTest, TurnsByDegreesPerSecondOfGameTimeAboutTheChosenAxes) {
    const Quaternion tilt = Quat::Euler({90, 0, 0});
    const Quaternion quarterAboutY = Quat::Euler({0, 90, 0});
    struct Case {
        const char* space;  // as templates write it
        float timeScale;
        Quaternion after;  // after one second of real frames
    };
    // The starting tilt of 90 degrees about x makes the two spaces differ: a turn multiplied on
    // the right is about the object's own axes, on the left about the world's. Half speed gives 45
    // degrees in the same second, and zero leaves the tilt alone.
    const Case cases[] = {
        {"Self", 1, tilt * quarterAboutY},
        {"World", 1, quarterAboutY * tilt},
        {"1", 0.5f, tilt * Quat::Euler({0, 45, 0})},
        {"World", 0, tilt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.space) + " at time scale " + std::to_string(c.timeScale));
        // 1 goes in as a bare JSON number and the names as quoted strings; the number must act
        // like Self.
        std::string space = std::string(c.space) == "1" ? "1" : "\"" + std::string(c.space) + "\"";
        Json tree = Json::parse(R"({"name": "Spinner", "transform": {"rotation": [90, 0, 0]},
            "components": [{"component": "Tavrik.AutoRotate", "space": )" +
                                space + R"(, "rotation": [0, 90, 0]}]})");
        engine::Object* tmpl = engine::Resources::BuildTemplate(tree, "spinner");
        ASSERT_NE(tmpl, nullptr);
        engine::Object* o = engine::Instantiate(tmpl);
        engine::Time::SetTimeScale(c.timeScale);
        for (int i = 0; i < 60; ++i)
            engine::Engine::Instance().RunFrame();
        // Compared as an angle with a small margin, because many small turns add up rounding.
        EXPECT_LT(Quat::Angle(o->transform()->rotation(), c.after), 0.05f);
        engine::Time::SetTimeScale(1);
        engine::Destroy(o);
        engine::Destroy(tmpl);
    }
}

TEST_F(AutoRotateTest, UnknownSpaceIsRefusedWithItsName) {
    engine::Log::Capture cap;
    Json tree = Json::parse(R"({"name": "Spinner",
        "components": [{"component": "Tavrik.AutoRotate", "space": "Local"}]})");
    // The whole template is refused, not just the member, and the log must carry the rejected
    // word.
    EXPECT_EQ(engine::Resources::BuildTemplate(tree, "spinner"), nullptr);
    EXPECT_TRUE(cap.Contains("Local"));
}

}  // namespace
}  // namespace Tavrik
