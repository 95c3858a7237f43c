/*
 * Gives each test an initialised engine with known time settings and lets it advance the engine a
 * whole frame at a time.
 */
#pragma once
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

// A clean headless engine per test: virtual clock, empty scene.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        engine::Time::SetFixedDeltaTime(0.02f);
    }
    // Empties the scene again, so a test's objects do not outlive it.
    void TearDown() override { engine::Scene::Current().Reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }
};
