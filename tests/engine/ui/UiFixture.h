#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Screen.h"
#include "engine/ui/UI.h"

// A clean headless engine with a 1280 × 720 screen, no input and an empty scene.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Input::Reset();
        engine::Screen::SetSize(1280, 720);
        engine::Screen::SetDpi(96);
    }
    void TearDown() override {
        engine::Scene::Current().Reset();
        engine::Input::Reset();
        engine::Screen::SetSize(1280, 720);
    }
    static void Frames(int n = 1) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }

    engine::Canvas* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        auto* o = engine::CreateUIObject(name);
        auto* c = o->AddComponent<engine::Canvas>();
        c->sortingOrder = sortingOrder;
        return c;
    }
    // A rectangle under `parent`, anchored at a point of the parent (or stretched).
    engine::RectTransform* MakeRect(const std::string& name, engine::Transform* parent,
                                    engine::Vector2 anchoredPosition = {0, 0},
                                    engine::Vector2 size = {100, 100},
                                    engine::Vector2 anchorMin = {0.5f, 0.5f},
                                    engine::Vector2 anchorMax = {0.5f, 0.5f},
                                    engine::Vector2 pivot = {0.5f, 0.5f}) {
        auto* rt = engine::GetRectTransform(engine::CreateUIObject(name, parent));
        rt->SetAnchors(anchorMin, anchorMax);
        rt->SetPivot(pivot);
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(anchoredPosition);
        return rt;
    }
    // An image: a raycast target covering the rectangle.
    engine::Image* MakeImage(const std::string& name, engine::Transform* parent,
                             engine::Vector2 anchoredPosition, engine::Vector2 size) {
        return MakeRect(name, parent, anchoredPosition, size)->gameObject()->AddComponent<engine::Image>();
    }
    engine::EventSystem* MakeEventSystem() {
        auto* o = engine::Object::Create("EventSystem");
        o->AddComponent<engine::StandaloneInputModule>();
        return o->AddComponent<engine::EventSystem>();
    }
    // Screen point of a canvas point on a 1280 × 720 overlay canvas at scale 1 (centre origin).
    static engine::Vector2 Screen(engine::Vector2 canvasPoint) {
        return canvasPoint + engine::Vector2(640, 360);
    }
};
