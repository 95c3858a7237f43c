/*
 * Checks how UIParticleSystem turns the particles of a ParticleSystem on the same object into
 * coloured, textured quads of a UI mesh. Make builds the pair, SetOne puts in one known particle,
 * and Mesh asks for a rebuild, so that corners, uv and colour can be compared with worked values.
 * The view binds to the system as it is added, so a test either prepares the system in Make's
 * callback or changes the view afterwards and calls Initialize again. Other tests cover the clock
 * the system runs on and the cases that draw nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Sprite.h"
#include "toolkit/UIParticleSystem.h"

namespace Tavrik {
namespace {

using engine::ParticleSystem;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

class UiParticleSystemViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        canvas_ = engine::CreateUIObject("Canvas")->AddComponent<engine::Canvas>();
    }
    void TearDown() override {
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
    }

    // A UI object with a particle system (emitting nothing by itself) and the view on it.
    // `prepare` runs on the system before the view is created.
    UIParticleSystem* Make(const std::function<void(engine::Object*, ParticleSystem*)>& prepare = {}) {
        engine::Object* o = engine::CreateUIObject("Effect", canvas_->transform());
        auto* system = o->AddComponent<ParticleSystem>();
        // Emission is off so that the live particles are just those a test puts in. The limit of
        // 16 set next is what the binding test expects as the size of the view's particle buffer.
        system->emission.enabled = false;
        system->main.maxParticles = 16;
        if (prepare) prepare(o, system);
        // Adding the view binds it to the system, so whatever prepare sets has to be in place by
        // now.
        return o->AddComponent<UIParticleSystem>();
    }
    // Replaces the live particles with one particle.
    static void SetOne(ParticleSystem* system, Vector3 position, float rotation = 0, float size = 4,
                       float startLifetime = 2, float remainingLifetime = 2) {
        ParticleSystem::Particle p;
        p.position = position;
        p.rotation = rotation;
        p.startSize = size;
        p.startLifetime = startLifetime;
        p.remainingLifetime = remainingLifetime;
        p.startColor = engine::Color(1, 0.5f, 0, 1);
        system->SetParticles(&p, 1);
    }
    static const engine::UiMesh& Mesh(UIParticleSystem* view) {
        // Without this mark a mesh built before the particle was changed could be returned as it
        // was.
        view->SetVerticesDirty();
        return view->GetMesh();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }

    engine::Canvas* canvas_ = nullptr;
};

TEST_F(UiParticleSystemViewTest, DisablesItselfWithoutAParticleSystem) {
    engine::Object* o = engine::CreateUIObject("Plain", canvas_->transform());
    auto* view = o->AddComponent<UIParticleSystem>();
    // The view turns itself off when it is added with no system beside it, and calling Initialize
    // by hand fails as well.
    EXPECT_FALSE(view->enabled());
    EXPECT_FALSE(view->Initialize());
}

TEST_F(UiParticleSystemViewTest, BindingHidesTheSystemsOwnDrawingAndTakesItsTexture) {
    auto texture = std::make_shared<engine::Texture2D>(8, 8);
    struct Case {
        const char* name;
        bool withRenderer;
    };
    for (const Case& c : {Case{"renderer with a textured material", true}, Case{"no renderer", false}}) {
        SCOPED_TRACE(c.name);
        UIParticleSystem* view = Make([&](engine::Object* o, ParticleSystem*) {
            // Leaves the object without a renderer; the checks below still expect to find one,
            // which the view then has to supply.
            if (!c.withRenderer) return;
            auto material = std::make_shared<engine::Material>(engine::Shader::Find("Particles/Alpha"));
            material->mainTexture = texture;
            o->AddComponent<engine::ParticleSystemRenderer>()->SetSharedMaterial(material);
        });
        ASSERT_TRUE(view->enabled());
        EXPECT_EQ(view->currentParticleSystem.Get(), view->GetComponent<ParticleSystem>());
        auto* renderer = view->GetComponent<engine::ParticleSystemRenderer>();
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->sharedMaterial());
        // In both cases the material ends up with a hidden shader, so the particles are not drawn
        // a second time outside the UI.
        EXPECT_EQ(renderer->sharedMaterial()->shader->kind(), engine::Shader::Kind::Hidden);
        EXPECT_EQ(view->particles.size(), 16u);
        if (c.withRenderer) {
            EXPECT_EQ(view->mainTexture(), texture.get());
            EXPECT_EQ(view->uv, Vector4(0, 0, 1, 1));
        } else {
            EXPECT_EQ(view->mainTexture(), nullptr);
            EXPECT_EQ(view->uv, Vector4(0, 0, 0, 0));
        }
        engine::Destroy(view->gameObject());
    }
}

TEST_F(UiParticleSystemViewTest, SpriteGivesTextureAndUvWhenNoTextureIsSet) {
    auto texture = std::make_shared<engine::Texture2D>(64, 32);
    UIParticleSystem* view = Make();
    view->particleSprite = engine::Sprite::Create(texture, {16, 0, 16, 16});
    // Make has already bound the view without a sprite, so Initialize has to run again to pick it
    // up. The 16 × 16 sprite at x = 16 in a 64 × 32 texture gives u from 16 / 64 = 0.25 to 32 / 64
    // = 0.5 and v from 0 to 16 / 32 = 0.5.
    ASSERT_TRUE(view->Initialize());
    EXPECT_EQ(view->mainTexture(), texture.get());
    EXPECT_EQ(view->uv, Vector4(0.25f, 0, 0.5f, 0.5f));
}

TEST_F(UiParticleSystemViewTest, TextureSheetPicksTheTileOfTheParticlesAge) {
    struct Case {
        const char* name;
        bool enabled;
        engine::ParticleSystemAnimationType mode;
        int cycles, row;
        float remaining;  // of a 2 s life
        Vector4 uv;       // u0, v0, u1, v1
    };
    using Mode = engine::ParticleSystemAnimationType;
    // Progress times cycles, less its whole part, times the number of tiles gives the tile.
    // Halfway through one cycle it is 0.5 × 8 = 4, the first column of the second row; three
    // quarters through two cycles is 1.5, whose fraction 0.5 gives the same tile. A single row
    // counts its 4 columns alone: 0.95 × 4 = 3.8 picks column 3.
    const Case cases[] = {
        {"whole sheet, halfway", true, Mode::WholeSheet, 1, 0, 1, {0, 0.5f, 0.25f, 1}},
        {"whole sheet, two cycles, three quarters", true, Mode::WholeSheet, 2, 0, 0.5f, {0, 0.5f, 0.25f, 1}},
        {"whole sheet, just born", true, Mode::WholeSheet, 1, 0, 2, {0, 0, 0.25f, 0.5f}},
        {"single row 1, halfway", true, Mode::SingleRow, 1, 1, 1, {0.5f, 0.5f, 0.75f, 1}},
        {"single row 0, last tile", true, Mode::SingleRow, 1, 0, 0.1f, {0.75f, 0, 1, 0.5f}},
        {"no sheet: the texture's uv", false, Mode::WholeSheet, 1, 0, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIParticleSystem* view = Make([&](engine::Object*, ParticleSystem* system) {
            auto& sheet = system->textureSheetAnimation;
            sheet.enabled = c.enabled;
            sheet.numTilesX = 4;
            sheet.numTilesY = 2;
            sheet.animation = c.mode;
            sheet.cycleCount = c.cycles;
            sheet.rowIndex = c.row;
        });
        view->particleTexture = std::make_shared<engine::Texture2D>(4, 4);
        ASSERT_TRUE(view->Initialize());
        // The frame count covers the full 4 × 2 grid even in single-row mode, and is zero when the
        // sheet is off.
        EXPECT_EQ(view->textureSheetAnimationFrames, c.enabled ? 8 : 0);
        // The life is 2 s, so 0.5 s remaining means a progress of 1 - 0.5 / 2 = 0.75.
        SetOne(view->currentParticleSystem.Get(), {0, 0, 0}, 0, 4, 2, c.remaining);
        const auto& mesh = Mesh(view);
        ASSERT_EQ(mesh.vertexCount(), 4);
        const Vector2 expected[4] = {{c.uv.x, c.uv.y}, {c.uv.x, c.uv.w}, {c.uv.z, c.uv.w}, {c.uv.z, c.uv.y}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(mesh.vertices[i].uv0.x, expected[i].x, 1e-6f) << "vertex " << i;
            EXPECT_NEAR(mesh.vertices[i].uv0.y, expected[i].y, 1e-6f) << "vertex " << i;
        }
        engine::Destroy(view->gameObject());
    }
}

TEST_F(UiParticleSystemViewTest, QuadCoversTheParticleAndTurnsWithItsRotation) {
    // Size 4: half size 2 around (10, 20). Rotation 90 degrees turns the picture a quarter
    // clockwise: the first corner (uv u0, v0) moves from the bottom-left to the top-left.
    struct Case {
        float rotation;
        Vector2 corners[4];
    };
    // The vertex order stays fixed to the picture, so a quarter turn moves each corner one place
    // round: at -90 degrees the first corner goes from the bottom-left (8, 18) to the bottom-right
    // (12, 18).
    const Case cases[] = {
        {0, {{8, 18}, {8, 22}, {12, 22}, {12, 18}}},
        {90, {{8, 22}, {12, 22}, {12, 18}, {8, 18}}},
        {-90, {{12, 18}, {8, 18}, {8, 22}, {12, 22}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rotation " + std::to_string(c.rotation));
        UIParticleSystem* view = Make();
        // The particle's depth of 5 must not reach the mesh, whose vertices are expected at z = 0.
        SetOne(view->currentParticleSystem.Get(), {10, 20, 5}, c.rotation);
        const auto& mesh = Mesh(view);
        ASSERT_EQ(mesh.vertexCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(mesh.vertices[i].position.x, c.corners[i].x, 1e-4f) << "vertex " << i;
            EXPECT_NEAR(mesh.vertices[i].position.y, c.corners[i].y, 1e-4f) << "vertex " << i;
            EXPECT_EQ(mesh.vertices[i].position.z, 0);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(mesh.vertices[i].color, (engine::Color32{255, 128, 0, 255}));
        engine::Destroy(view->gameObject());
    }
}

TEST_F(UiParticleSystemViewTest, ParticlePositionIsReadInTheViewsLocalSpace) {
    struct Case {
        const char* name;
        engine::ParticleSystemSimulationSpace space;
        engine::ParticleSystemScalingMode scaling;
        Vector3 particle;
        Vector2 centre;
    };
    using Space = engine::ParticleSystemSimulationSpace;
    using Scaling = engine::ParticleSystemScalingMode;
    // The view's origin sits at (100, 50) in world space; the canvas scale factor is 2, so world
    // offsets are twice the view's local ones.
    const Case cases[] = {
        {"local", Space::Local, Scaling::Local, {10, 20, 0}, {10, 20}},
        {"world", Space::World, Scaling::Local, {110, 70, 0}, {5, 10}},
        {"shape scaling", Space::Local, Scaling::Shape, {10, 20, 0}, {5, 10}},
    };
    // With a factor of 2, the world particle (110, 70) lies (10, 20) from the view in world units
    // and (5, 10) in local ones. With shape scaling the local position (10, 20) is halved too,
    // while local scaling uses it as it stands.
    canvas_->SetScaleFactor(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIParticleSystem* view = Make([&](engine::Object*, ParticleSystem* system) {
            system->main.simulationSpace = c.space;
            system->main.scalingMode = c.scaling;
        });
        view->transform()->SetPosition({100, 50, 0});
        SetOne(view->currentParticleSystem.Get(), c.particle);
        const auto& mesh = Mesh(view);
        ASSERT_EQ(mesh.vertexCount(), 4);
        // Corners 0 and 2 lie opposite each other, so their midpoint is the centre whatever the
        // size of the quad.
        Vector3 centre = (mesh.vertices[0].position + mesh.vertices[2].position) * 0.5f;
        EXPECT_NEAR(centre.x, c.centre.x, 1e-3f);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-3f);
        engine::Destroy(view->gameObject());
    }
}

TEST_F(UiParticleSystemViewTest, SystemAdvancesOnceByUnscaledTimeEvenWhilePaused) {
    for (float scale : {0.0f, 1.0f}) {
        SCOPED_TRACE("time scale " + std::to_string(scale));
        UIParticleSystem* view = Make([](engine::Object*, ParticleSystem* system) {
            system->main.startLifetime = 10;
            system->main.startSpeed = 0;
        });
        ParticleSystem* system = view->currentParticleSystem.Get();
        system->Emit(1);
        engine::Time::SetTimeScale(scale);
        Frames(60);
        ASSERT_EQ(system->particleCount(), 1);
        // Sixty frames make one second, so 10 s of life becomes 9. Running on game time would
        // leave 10 at scale 0, and a second update by the engine would leave 8 at scale 1.
        EXPECT_NEAR(system->particles()[0].remainingLifetime, 9, 0.05f);
        // The mesh is read here without being marked dirty, so the view has to have refreshed it
        // during the frames.
        EXPECT_EQ(view->GetMesh().vertexCount(), 4);
        engine::Time::SetTimeScale(1);
        engine::Destroy(view->gameObject());
    }
}

TEST_F(UiParticleSystemViewTest, InactiveViewBuildsNoQuads) {
    UIParticleSystem* view = Make();
    SetOne(view->currentParticleSystem.Get(), {0, 0, 0});
    EXPECT_EQ(Mesh(view).vertexCount(), 4);
    view->gameObject()->SetActive(false);
    // An inactive view gives an empty mesh even on a requested rebuild, although the same particle
    // was drawn just before.
    EXPECT_EQ(Mesh(view).vertexCount(), 0);
}

}  // namespace
}  // namespace Tavrik
