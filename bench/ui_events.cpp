// UI figures: walking the canvases for drawing, raycasting a screen point, laying out a
// paragraph, and a frame with pointer movement through the event system.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Screen.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {
// 20 panels of 10 images and a text each, under one overlay canvas, and an event system.
void BuildScreen() {
    Engine::Instance().Init({.headless = true});
    Scene::Current().Reset();
    Input::Reset();
    Screen::SetSize(1280, 720);
    Object::Create("EventSystem")->AddComponent<EventSystem>();
    Object* canvas = CreateUIObject("Canvas");
    canvas->AddComponent<Canvas>();
    for (int p = 0; p < 20; ++p) {
        RectTransform* panel = GetRectTransform(CreateUIObject("Panel", canvas->transform()));
        panel->SetSizeDelta({300, 200});
        panel->SetAnchoredPosition(
            {float(p % 5) * 200 - 400,
             float(p / 5) * 150 - 225});  // NOLINT(bugprone-integer-division): rows of five
        panel->gameObject()->AddComponent<Image>();
        for (int i = 0; i < 10; ++i) {
            RectTransform* r = GetRectTransform(CreateUIObject("Icon", panel));
            r->SetSizeDelta({24, 24});
            r->SetAnchoredPosition({float(i) * 26 - 120, 60});
            r->gameObject()->AddComponent<Image>();
        }
        RectTransform* label = GetRectTransform(CreateUIObject("Label", panel));
        label->SetSizeDelta({280, 80});
        label->gameObject()->AddComponent<Text>()->text =
            "Panel " + std::to_string(p) + ": some words to show";
    }
    Canvas::ForceUpdateCanvases();
}

void BM_UiDrawListBuild(benchmark::State& state) {
    BuildScreen();
    UiDrawList list;
    list.Build();  // meshes built once
    for (auto _ : state) {
        list.Build();
        benchmark::DoNotOptimize(list.items().data());
    }
    state.counters["graphics"] = double(list.items().size());
    Scene::Current().Reset();
}
BENCHMARK(BM_UiDrawListBuild);

void BM_UiRaycast(benchmark::State& state) {
    BuildScreen();
    std::vector<RaycastResult> hits;
    for (auto _ : state) {
        EventSystem::RaycastAllAt({640 - 120, 360 + 60}, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    Scene::Current().Reset();
}
BENCHMARK(BM_UiRaycast);

void BM_UiTextLayoutParagraph(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + " ";
    TextSettings s;
    s.fontSize = 18;
    TextLayout out;
    for (auto _ : state) {
        LayoutText(text, s, {0, 0, 300, 1000}, out);
        benchmark::DoNotOptimize(out.glyphs.data());
    }
    state.counters["lines"] = double(out.totalLines);
}
BENCHMARK(BM_UiTextLayoutParagraph);

// A frame in which the mouse drags across the screen: input, layout pass, pointer events.
void BM_UiPointerFrame(benchmark::State& state) {
    BuildScreen();
    Input::InjectPointerDown(Input::kMousePointerId, {100, 100});
    float x = 100;
    for (auto _ : state) {
        x = x > 1200 ? 100 : x + 7;
        Input::InjectPointerMove(Input::kMousePointerId, {x, 300});
        Engine::Instance().RunFrame();
    }
    Scene::Current().Reset();
}
BENCHMARK(BM_UiPointerFrame);
}  // namespace
