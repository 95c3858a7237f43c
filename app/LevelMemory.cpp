/*
 * Counts frames for the whole run and for the current rider, and at set counts drops the
 * compiler's code pages, trimming the heap only when that dropped something.
 */
#include "app/LevelMemory.h"

#include "engine/core/Log.h"
#include "engine/platform/Memory.h"
#include "gameplay/Playground.h"

namespace pel {

LevelMemory::LevelMemory() { engine::Memory::SetHeapTrimThreshold(kHeapKeep); }

void LevelMemory::EndFrame() {
    ++runFrames_;
    const Pel::Player* rider = Pel::Playground::Player();
    if (rider != rider_) {
        rider_ = rider;
        frames_ = 0;
    }
    const bool firstScreenDrawn = runFrames_ == kFramesToSettle;
    // Holds at a rider's frames 120, 720, 1320 and so on; a new rider starts the count again.
    const bool levelSettled =
        rider_ && ++frames_ >= kFramesToSettle && (frames_ - kFramesToSettle) % kFramesBetweenChecks == 0;
    if (!firstScreenDrawn && !levelSettled) return;
    const size_t dropped = engine::Memory::ReleaseCodePages("libLLVM");
    if (dropped == 0) return;
    engine::Memory::TrimHeap();
    released_ += dropped;
    ++releases_;
    engine::Log::Infof("Memory: {:.1f} MB of shader compiler code dropped; {:.1f} MB resident",
                       double(dropped) / 1048576.0, double(engine::Memory::ResidentBytes()) / 1048576.0);
}

}  // namespace pel
