#include "app/LevelMemory.h"

#include "engine/core/Log.h"
#include "engine/platform/Memory.h"
#include "gameplay/Playground.h"

namespace pel {

void LevelMemory::EndFrame() {
    const Pel::Player* rider = Pel::Playground::Player();
    if (rider != rider_) {
        rider_ = rider;
        frames_ = 0;
    }
    if (!rider_ || ++frames_ != kFramesIntoLevel) return;
    released_ = engine::Memory::ReleaseCodePages("libLLVM");
    engine::Memory::TrimHeap();
    ++releases_;
    engine::Log::Infof("Memory: {:.1f} MB of shader compiler code dropped; {:.1f} MB resident",
                       released_ / 1048576.0, engine::Memory::ResidentBytes() / 1048576.0);
}

}  // namespace pel
