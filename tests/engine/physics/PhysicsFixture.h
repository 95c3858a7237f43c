/*
 * Sets up the physics tests: a fixture puts the engine, scene, clock and physics world into a
 * known state before each test, and its builders assemble objects with colliders. A test builds a
 * scene, advances it by stepping the world directly or by running whole engine frames, then reads
 * transforms or the entries its TriggerLog components gathered. Entries take their step number
 * from one static counter, which Steps advances and Frames does not.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/graphics/Mesh.h"
#include "engine/physics/PhysicsWorld.h"

namespace physics_test {

using namespace engine;

// A flat square of triangles in the x/z plane at height 0, `half` units from the centre
// to each edge.
inline std::shared_ptr<Mesh> Grid(float half, int cells) {
    auto m = std::make_shared<Mesh>("Grid");
    float step = 2 * half / cells;
    // Both bounds are inclusive, as a row of n cells needs n + 1 vertices: half 20 with 8 cells
    // gives a step of 5 and 81 vertices from -20 to 20.
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            m->vertices.push_back({-half + i * step, 0, -half + j * step});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // Corners of one cell: with 8 cells, i = 1 and j = 0 give a = 1, b = 2, c = 10, d =
            // 11. The order a, c, b then b, c, d makes both right-handed normals point up.
            int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
        }
    return m;
}

// Records every trigger event of its object: step number, kind ('E', 'S', 'X') and the
// other collider's object name.
struct TriggerLog : Component {
    struct Entry {
        int step;
        char kind;
        std::string other;
        bool operator==(const Entry&) const = default;
    };
    // An event raised between steps, such as an exit on deactivation, carries the number of the
    // last step run.
    static inline int step = 0;
    std::vector<Entry> entries;
    void OnTriggerEnter(Collider* o) override { entries.push_back({step, 'E', o->gameObject()->name()}); }
    void OnTriggerStay(Collider* o) override { entries.push_back({step, 'S', o->gameObject()->name()}); }
    void OnTriggerExit(Collider* o) override { entries.push_back({step, 'X', o->gameObject()->name()}); }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TriggerLog.
inline void PrintTo(const TriggerLog::Entry& e, std::ostream* os) {
    *os << "{" << e.step << ", " << e.kind << ", " << e.other << "}";
}

enum class ShapeKind { Box, Sphere, Capsule };

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        Time::SetTimeScale(1);
        Time::SetFixedDeltaTime(0.02f);
        // A fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(PhysicsWorld::Instance().Reset());
        TriggerLog::step = 0;
    }
    void TearDown() override { Scene::Current().Reset(); }

    static PhysicsWorld& World() { return PhysicsWorld::Instance(); }
    static int Layer(const char* name) {
        int l = Layers::NameToLayer(name);
        // Non-fatal, because ASSERT macros cannot be used in a function that returns a value; a
        // negative layer is still returned.
        EXPECT_GE(l, 0) << name;
        return l;
    }
    // Physics steps of 0.02 s, numbered for TriggerLog.
    static void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            // Counted before stepping, so events of the first step carry 1.
            ++TriggerLog::step;
            World().Step(0.02f);
        }
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Engine::Instance().RunFrame();
    }

    static Object* Ground(float half = 20, int cells = 8, const char* layer = "Default") {
        Object* g = Object::Create("Ground");
        g->SetLayer(Layer(layer));
        g->AddComponent<MeshCollider>()->SetSharedMesh(Grid(half, cells));
        return g;
    }
    static Collider* AddShape(Object* o, ShapeKind kind) {
        switch (kind) {
            case ShapeKind::Box:
                return o->AddComponent<BoxCollider>();
            case ShapeKind::Sphere:
                return o->AddComponent<SphereCollider>();
            case ShapeKind::Capsule:
                return o->AddComponent<CapsuleCollider>();
        }
        return nullptr;
    }
    // A dynamic body with a unit box (or a ball of radius 0.5, or a capsule 2 high).
    static Rigidbody* Body(const char* name, Vector3 position, ShapeKind kind = ShapeKind::Box,
                           const char* layer = "Default") {
        Object* o = Object::Create(name);
        o->SetLayer(Layer(layer));
        o->transform()->SetPosition(position);
        auto* rb = o->AddComponent<Rigidbody>();
        AddShape(o, kind);
        return rb;
    }
    // A static trigger box.
    static BoxCollider* Zone(const char* name, Vector3 position, Vector3 size, const char* layer = "Default",
                             Transform* parent = nullptr) {
        Object* o = Object::Create(name, parent);
        o->SetLayer(Layer(layer));
        // Under a parent the position is local, and a Rigidbody above takes the zone into its
        // body.
        if (parent) o->transform()->SetLocalPosition(position);
        else o->transform()->SetPosition(position);
        auto* box = o->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(true);
        return box;
    }
};

}  // namespace physics_test
