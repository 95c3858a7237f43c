#pragma once
// Builders shared by the spline and road tests: control points as child objects, segments
// assembled inactive and then enabled the way the level builder enables cloned segments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "gameplay/Road.h"
#include "gameplay/Spline.h"

namespace roadtest {

using engine::Object;
using engine::Vector3;
using Tavrik::Spline::Spline;
using Tavrik::Spline::SplinePoint;

struct ControlPoint {
    Vector3 position;
    Vector3 euler{0, 0, 0};  // degrees; the point's tangent is its forward axis
};

inline void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Adds a Spline to `holder` and one SplinePoint child per control point.
inline Spline* AddSpline(Object* holder, const std::vector<ControlPoint>& points, bool autoMode = false,
                         int parts = 10) {
    auto* spline = holder->AddComponent<Spline>();
    spline->auto_ = autoMode;
    spline->parts = parts;
    for (size_t i = 0; i < points.size(); ++i) {
        Object* p = Object::Create("P" + std::to_string(i), holder->transform());
        p->transform()->SetLocalPosition(points[i].position);
        p->transform()->SetLocalEulerAngles(points[i].euler);
        p->AddComponent<SplinePoint>();
    }
    return spline;
}

// A road segment: built inactive, then enabled (it registers and chains itself then).
inline Road* MakeSegment(const std::string& name, const std::vector<ControlPoint>& points, float width = 4,
                         int parts = 10) {
    Object* o = Object::Create(name);
    o->SetActive(false);
    AddSpline(o, points, false, parts);
    auto* road = o->AddComponent<Road>();
    road->width = width;
    road->buildSurface = false;
    o->SetActive(true);
    return road;
}

// A straight segment of `length` along its own +z.
inline Road* MakeStraight(const std::string& name, float length, float width = 4) {
    return MakeSegment(name, {{{0, 0, 0}}, {{0, 0, length}}}, width);
}

class RoadTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
    }
    void TearDown() override { engine::Scene::Current().Reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }
};

}  // namespace roadtest
