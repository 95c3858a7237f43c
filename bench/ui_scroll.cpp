// Scroll list figures: one visibility pass of the scroll optimizer over a 1,000-row list while
// the list moves (cells switched on and off as rows enter and leave the window), and a pass
// over a still list (nothing to switch).
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Screen.h"
#include "engine/ui/UI.h"
#include "toolkit/UIScrollOptimizer.h"

using namespace engine;

namespace {
constexpr int kRows = 1000;
constexpr float kRowHeight = 80;

// A 400 × 600 viewport over 1,000 rows of three cells; returns the content.
Tavrik::UIScrollOptimizer* BuildList() {
    Engine::Instance().Init({.headless = true});
    Scene::Current().Reset();
    Screen::SetSize(1280, 720);
    Object* canvas = CreateUIObject("Canvas");
    canvas->AddComponent<Canvas>();
    RectTransform* viewport = GetRectTransform(CreateUIObject("Viewport", canvas->transform()));
    viewport->SetSizeDelta({400, 600});
    RectTransform* content = GetRectTransform(CreateUIObject("Content", viewport));
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, kRowHeight * kRows});
    content->SetAnchoredPosition({0, 0});
    for (int i = 0; i < kRows; ++i) {
        RectTransform* row = GetRectTransform(CreateUIObject("Row", content));
        row->SetAnchors({0.5f, 1}, {0.5f, 1});
        row->SetPivot({0.5f, 1});
        row->SetSizeDelta({400, kRowHeight});
        row->SetAnchoredPosition({0, -kRowHeight * float(i)});
        for (int c = 0; c < 3; ++c)
            CreateUIObject("Cell", row)->AddComponent<Image>();
    }
    auto* optimizer = content->gameObject()->AddComponent<Tavrik::UIScrollOptimizer>();
    Engine::Instance().RunFrame();  // takes the rectangles
    optimizer->UpdateChilderen();
    return optimizer;
}

void BM_UiScrollPassMoving(benchmark::State& state) {
    Tavrik::UIScrollOptimizer* optimizer = BuildList();
    RectTransform* content = optimizer->rectTransform.Get();
    float y = 0;
    for (auto _ : state) {
        y += 37;  // about half a row per pass: rows enter and leave every time
        if (y > kRowHeight * (kRows - 10)) y = 0;
        content->SetAnchoredPosition({0, y});
        optimizer->UpdateChilderen();
    }
    state.counters["ns_per_row"] = benchmark::Counter(
        double(state.iterations()) * kRows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Scene::Current().Reset();
}
BENCHMARK(BM_UiScrollPassMoving)->Unit(benchmark::kMicrosecond);

void BM_UiScrollPassStill(benchmark::State& state) {
    Tavrik::UIScrollOptimizer* optimizer = BuildList();
    for (auto _ : state)
        optimizer->UpdateChilderen();
    state.counters["ns_per_row"] = benchmark::Counter(
        double(state.iterations()) * kRows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Scene::Current().Reset();
}
BENCHMARK(BM_UiScrollPassStill)->Unit(benchmark::kMicrosecond);

}  // namespace
