// Drawing a scene of the standard level's size offscreen at 1280 × 720: a curved road of
// about 2,000 triangles, six riders built of primitives, a light with fog, particles and a
// UI canvas of images and texts. Reports frames per second, the median and the 99th
// percentile frame time over 600 frames, and the time from nothing to the first frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "bench/FrameTimes.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// Each call allocates a new material, so two parts of the same colour still hold separate ones; a
// rider's seven parts carry seven.
std::shared_ptr<Material> Colored(Color c) {
    auto m = std::make_shared<Material>();
    m->color = c;
    return m;
}

// A ribbon along a gentle S curve: `rows` rows of 2 vertices, 2 triangles per row.
std::shared_ptr<Mesh> Road(int rows, float length, float width) {
    auto m = std::make_shared<Mesh>("Road");
    // The bound is inclusive because every strip needs an edge on both sides: 1,000 rows give
    // 1,001 edges, 2,002 vertices and 2,000 triangles.
    for (int i = 0; i <= rows; ++i) {
        float z = length * i / rows;
        float x = 8 * std::sin(z * 0.01f);
        m->vertices.push_back({x - width / 2, 0, z});
        m->vertices.push_back({x + width / 2, 0, z});
        // Dividing z by the width keeps the texture square on the ground: with width 8, v grows by
        // 1 every 8 units and reaches 250 at z = 2,000.
        m->uv.push_back({0, z / width});
        m->uv.push_back({1, z / width});
    }
    for (int i = 0; i < rows; ++i) {
        // a and a + 1 are the left and right vertices of this edge, b and b + 1 those of the next.
        // For i = 1 the triangles are (2, 4, 3) and (3, 4, 5), both clockwise seen from above;
        // reordering the indices of one would turn its face over.
        int a = i * 2, b = a + 2;
        m->triangles.insert(m->triangles.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
    // Normals and bounds are derived from the vertices and triangles, so both loops must have
    // finished.
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// The root holds only the position; the parts are its children with local offsets, so moving the
// root moves the whole rider.
void Rider(Vector3 at, Color c) {
    Object* root = Object::Create("Rider");
    root->transform()->SetPosition(at);
    auto part = [&](PrimitiveType t, Vector3 p, Vector3 s, Color col) {
        Object* o = CreatePrimitive(t, "", root->transform());
        o->transform()->SetLocalPosition(p);
        o->transform()->SetLocalScale(s);
        o->GetComponent<MeshRenderer>()->material = Colored(col);
    };
    part(PrimitiveType::Cube, {0, 0.5f, 0}, {0.4f, 0.3f, 1.6f}, {0.2f, 0.2f, 0.2f, 1});  // bike
    part(PrimitiveType::Cylinder, {0, 0.3f, 0.6f}, {0.6f, 0.1f, 0.6f}, Color::Black());  // wheels
    part(PrimitiveType::Cylinder, {0, 0.3f, -0.6f}, {0.6f, 0.1f, 0.6f}, Color::Black());
    part(PrimitiveType::Capsule, {0, 1.2f, 0}, {0.4f, 0.4f, 0.3f}, c);                     // body
    part(PrimitiveType::Sphere, {0, 1.8f, 0}, {0.35f, 0.35f, 0.35f}, {1, 0.8f, 0.6f, 1});  // head
    part(PrimitiveType::Cylinder, {0.3f, 1.3f, 0.2f}, {0.1f, 0.3f, 0.1f}, c);              // arms
    part(PrimitiveType::Cylinder, {-0.3f, 1.3f, 0.2f}, {0.1f, 0.3f, 0.1f}, c);
}

// Clears the scene and the render settings before building, so repeated calls do not pile up
// objects. The returned camera lets the frame benchmark drive it forward; the startup benchmark
// ignores it.
Camera* BuildScene() {
    Scene::Current().Reset();
    RenderSettings::Reset();
    Object* cam = Object::Create("Main Camera");
    cam->SetTag("MainCamera");
    auto* camera = cam->AddComponent<Camera>();
    camera->farClipPlane = 500;
    cam->transform()->SetPosition({0, 4, -8});
    cam->transform()->SetEulerAngles({15, 0, 0});
    Object::Create("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({50, -30, 0});

    Object* road = Object::Create("Road");
    road->AddComponent<MeshFilter>()->mesh = Road(1000, 2000, 8);
    road->AddComponent<MeshRenderer>()->material = Colored({0.35f, 0.35f, 0.38f, 1});
    // The riders stand on a diagonal, from x = -3, z = 4 to x = 3, z = 19, while red rises from
    // 0.2 to 0.85 and blue falls from 0.9 to 0.3.
    for (int i = 0; i < 6; ++i)
        Rider({-3.0f + 1.2f * i, 0, 4.0f + 3.0f * i}, Color{0.2f + 0.13f * i, 0.3f, 0.9f - 0.12f * i, 1});

    Object* fx = Object::Create("Dust");
    // Inactive during setup, so the particle system first becomes active with its settings and
    // position in place.
    fx->SetActive(false);
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->main.startLifetime = 1;
    ps->main.startSize = 0.3f;
    // At 60 particles a second living 1 second each, about 60 are alive once the emission has
    // settled.
    ps->emission.rateOverTime = 60;
    fx->transform()->SetPosition({0, 0.5f, 6});
    fx->SetActive(true);

    Object* canvasObject = CreateUIObject("Canvas");
    canvasObject->AddComponent<Canvas>();
    for (int i = 0; i < 5; ++i) {
        Object* o = CreateUIObject("HealthBar", canvasObject->transform());
        auto* rt = GetRectTransform(o);
        rt->SetAnchors({0, 1}, {0, 1});
        rt->SetSizeDelta({40, 16});
        // Measured from the top left anchor: the bars sit at x = 30, 75, 120, 165 and 210, and a
        // width of 40 leaves gaps of 5.
        rt->SetAnchoredPosition({30.0f + 45 * i, -20});
        o->AddComponent<Image>()->color = Color::Green();
    }
    for (const char* label : {"LEVEL 3", "Score 12450", "x2"}) {
        Object* o = CreateUIObject("Label", canvasObject->transform());
        auto* rt = GetRectTransform(o);
        rt->SetSizeDelta({300, 40});
        auto* t = o->AddComponent<Text>();
        t->text = label;
        t->fontSize = 28;
    }
    return camera;
}

void BM_RenderLevelFrame(benchmark::State& state) {
    Engine::Instance().Init({.headless = true});
    auto renderer = Renderer::CreateOffscreen(1280, 720);
    if (!renderer) {
        state.SkipWithError("no GL context");
        return;
    }
    Camera* camera = BuildScene();
    // Drawn outside the timed loop; otherwise the first sample would include one-time work and
    // distort the high percentile.
    renderer->RenderFrame();  // first uploads
    renderer->Finish();
    std::vector<double> ms;
    // Reserved up front so that push_back does not reallocate between frames.
    ms.reserve(size_t(state.max_iterations));
    int triangles = 0, draws = 0;
    for (auto _ : state) {
        // Each frame is timed by hand because the median and the percentile need single samples,
        // which the library's total does not give.
        auto t0 = std::chrono::steady_clock::now();
        Engine::Instance().RunFrame();  // particles move; the camera drives along
        camera->transform()->Translate({0, 0, 0.1f});
        renderer->RenderFrame();
        renderer->Finish();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Overwritten every frame, so the counters describe the last frame and not a sum.
        triangles = renderer->stats().triangles;
        draws = renderer->stats().drawCalls;
    }
    ReportFrameTimes(state, std::move(ms));
    state.counters["triangles"] = triangles;
    state.counters["draw_calls"] = draws;
    Scene::Current().Reset();
}
// The fixed count gives the percentile 600 samples. Real time is reported so that time spent
// waiting counts as well as CPU time.
BENCHMARK(BM_RenderLevelFrame)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// From no context to the first finished frame of the level scene (context, shaders, uploads).
void BM_RenderStartupToFirstFrame(benchmark::State& state) {
    Engine::Instance().Init({.headless = true});
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto renderer = Renderer::CreateOffscreen(1280, 720);
        if (!renderer) {
            state.SkipWithError("no GL context");
            return;
        }
        auto t1 = std::chrono::steady_clock::now();
        BuildScene();
        auto t2 = std::chrono::steady_clock::now();
        renderer->RenderFrame();
        renderer->Finish();
        auto t3 = std::chrono::steady_clock::now();
        auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        // The whole span from t0 to t3, hence the sum of the context, scene and draw figures
        // below.
        state.counters["first_frame_ms"] = ms(t0, t3);
        state.counters["context_ms"] = ms(t0, t1);
        state.counters["scene_ms"] = ms(t1, t2);
        state.counters["draw_ms"] = ms(t2, t3);
        state.PauseTiming();
        Scene::Current().Reset();
        // Released by hand while the timer is paused; left to the end of the scope, the renderer
        // would be destroyed after timing resumes.
        renderer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderStartupToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
