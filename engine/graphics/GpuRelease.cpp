/*
 * Keeps one mutex-guarded list of GPU names to delete, valid for a single context generation:
 * Release adds to it, TakePending empties it, and beginning or ending a context drops the rest.
 */
#include "engine/graphics/GpuRelease.h"

#include <atomic>
#include <mutex>

namespace engine::gpu {

namespace {
std::mutex gMutex;
std::vector<Pending> gPending;
std::atomic<uint32_t> gGeneration{0};
// Outlives EndContext, so the next context gets a new number: generations run 1, 0 while none
// lives, then 2.
uint32_t gLastGeneration = 0;
}  // namespace

uint32_t Generation() { return gGeneration.load(std::memory_order_relaxed); }

uint32_t BeginContext() {
    std::lock_guard lock(gMutex);
    gPending.clear();
    gGeneration = ++gLastGeneration;
    return gLastGeneration;
}

void EndContext() {
    std::lock_guard lock(gMutex);
    gPending.clear();
    gGeneration = 0;
}

void Release(Kind kind, uint32_t name, uint32_t generation) {
    // Generation 0 must be turned away here: it would equal gGeneration while no context lives.
    if (name == 0 || generation == 0) return;
    std::lock_guard lock(gMutex);
    if (generation == gGeneration.load()) gPending.push_back({kind, name});
}

void TakePending(std::vector<Pending>& out) {
    out.clear();
    std::lock_guard lock(gMutex);
    out.swap(gPending);
}

}  // namespace engine::gpu
