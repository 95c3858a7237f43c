#include "frame/Loading.h"
#include "frame/testing/Reset.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "frame/Loader.h"
#include "frame/Popup_Loading.h"

namespace Infrastructure {

namespace {
int gEpoch = 0;  // bumped by pel::testing::ResetLoading

// At least 100 ms after loading completed, and not before 3 s of game time.
engine::Task<> HideWhenDue() {
    const int epoch = gEpoch;
    co_await engine::Tasks::Delay(0.1);
    float gameTime = engine::Time::time();
    if (gameTime < 3) co_await engine::Tasks::Delay(std::round((3 - gameTime) * 1000) / 1000.0);
    if (epoch == gEpoch) Loading::Hide();
}
}  // namespace

void Loading::Show() { Tavrik::Popup_Loading::Show(); }
void Loading::Hide() { Tavrik::Popup_Loading::Hide(); }

void Loading::OnRuntimeInitialize() {
    Show();
    Loader::OnLoadCompleted().Add([] { HideWhenDue(); });
}

PEL_STARTUP_HOOK(AfterSceneLoad, Loading_OnRuntimeInitialize) { Loading::OnRuntimeInitialize(); }

}  // namespace Infrastructure

// Test support (frame/testing/Reset.h): forgets the state above.
void pel::testing::ResetLoading() { ++Infrastructure::gEpoch; }
