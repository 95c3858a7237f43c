// The per-step rules allocate nothing in steady state: bots, riders, the autopilot, the win
// test, the rider controller and the follow camera, stepped directly (no frame loop, so only
// the gameplay's own work is counted).

#include <atomic>
#include <cstdlib>
#include <new>

#include "GameplayFixture.h"
#include "engine/render/Camera.h"
#include "gameplay/Autopilot.h"

namespace {
// Shared by the replaced operator new forms and the test. It is constant-initialised, so
// allocations made while other globals are still being constructed are already counted correctly.
std::atomic<long> allocations{0};
}

// Every replaceable form, so that each allocation and its release meet the same allocator.
namespace {
// Counts the request, then allocates. Relaxed order is enough, since only the total is read.
// Over-aligned sizes are rounded up because aligned_alloc expects a multiple of the alignment: 40
// bytes at alignment 32 become (40 + 31) / 32 * 32 = 64. An ordinary request for 0 bytes asks
// malloc for 1, as malloc(0) may return null, which would be taken here for a failure.
void* Counted(std::size_t n, std::size_t align = 0) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                : std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace
void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return Counted(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Counted(n, static_cast<std::size_t>(a)); }
// These two must report failure by returning null. Going through Counted would throw out of a
// noexcept function and end the program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
// free accepts pointers from both malloc and aligned_alloc, so every form of delete can ignore the
// size and alignment it is given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace gameplaytest;
using State = Pel::Player::StateMode;

namespace {

class Allocation : public GameplayTest {};

TEST_F(Allocation, PhysicsStepRulesAllocateNothingInSteadyState) {
    for (int i = 0; i < 3; ++i)
        MakeStraightSegment(200);
    tuning.ridingCamera = {{0, 3, -7}, {18, 0, 0}, {6, 4, 6}};
    Pel::PlayInfo::level.maxDuration = 60;
    Pel::PlayInfo::level.forceToFinishTime = 40;
    RiderParts me = MakeRider("Me");
    Pel::Playground::SetPlayer(me.player);
    std::vector<Pel::Bot*> bots;
    // The bots stand at 20, 25, 30, 35 and 40 along the road, alternating between -2 and +2
    // sideways.
    for (int i = 0; i < 5; ++i) {
        RiderParts b = MakeRider("Bot", 3, true);
        b.player->transform()->SetPosition({0, 0, 20.0f + 5 * i});
        b.player->SetForwardPosition(20.0f + 5 * i);
        b.player->SetHorizontalPosition(i % 2 ? 2.0f : -2.0f);
        b.player->SetState(State::Riding);
        bots.push_back(b.player->GetComponent<Pel::Bot>());
    }
    me.player->SetState(State::Riding);
    Object* camObject = Object::Create("Main Camera");
    camObject->AddComponent<engine::Camera>();
    auto* camera = camObject->AddComponent<Pel::PlayerCamera>();
    camera->ridingCamera = tuning.ridingCamera;
    auto* pad = Object::Create("Pad")->AddComponent<Pel::PlayerController>();
    // State and delta are written by hand, so the controller works on a held drag with no input
    // frame behind it.
    pad->state = Pel::PlayerController::State::Hold;
    pad->delta = {0.3f, 0};
    Pel::Bot::SetLevelTime(50);  // two focus slots: the focus scan runs in full

    // One physics step's rules, called by hand in a fixed order.
    auto step = [&] {
        for (Pel::Bot* b : bots)
            b->FixedUpdate();
        pad->Step(true, 0.02f);
        Pel::Playing::MovePlayer(Pel::Autopilot::Steer());
        Pel::Playing::CheckWin();
        camera->Step(*me.player, 0.02f);
        bots[0]->SetAttackFlag(!bots[0]->shouldAttack);  // ready poses come and go
    };
    // Warm-up outside the count: buffers that grow on first use reach their size here.
    for (int i = 0; i < 20; ++i)
        step();
    // The set-up above has allocated plenty, so only the difference from this point counts.
    long before = allocations.load();
    for (int i = 0; i < 500; ++i)
        step();
    EXPECT_EQ(allocations.load() - before, 0);
    // Guards against an empty pass: a rider that never moved would allocate nothing either.
    EXPECT_GT(me.player->ForwardPosition(), 20);
}

}  // namespace
