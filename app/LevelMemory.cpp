#include "app/LevelMemory.h"

#include "engine/core/Log.h"
#include "engine/platform/Memory.h"
#include "gameplay/Playground.h"

namespace pel {

void LevelMemory::EndFrame() {
    ++runFrames_;
    const Pel::Player* rider = Pel::Playground::Player();
    if (rider != rider_) {
        rider_ = rider;
        frames_ = 0;
    }
    const bool firstScreenDrawn = runFrames_ == kFramesIntoLevel;
    const bool levelUnderWay = rider_ && ++frames_ == kFramesIntoLevel;
    if (!firstScreenDrawn && !levelUnderWay) return;
    released_ = engine::Memory::ReleaseCodePages("libLLVM");
    engine::Memory::TrimHeap();
    ++releases_;
    engine::Log::Infof("Memory: {:.1f} MB of shader compiler code dropped; {:.1f} MB resident",
                       double(released_) / 1048576.0, double(engine::Memory::ResidentBytes()) / 1048576.0);
}

}  // namespace pel
