#pragma once
// Gives memory back once the drawing has settled: two seconds of frames after the run starts
// (the first screen) and after a level's rider appears, every shader drawn with has been
// built, so the software GL driver's compiler code (libLLVM: 35 MB of its pages are touched
// just by loading it, up to 48 MB once shaders are built) is dropped from the resident set and
// the heap's free pages go back to the system. The compiler's pages return from the page cache
// when a later effect needs a new shader (with no shader cache on disk, 26 MB of them in the
// first minute of a level), so a level looks again every ten seconds (about 2 ms when there is
// nothing to drop). Nothing to drop without a renderer.

#include <cstddef>
#include <cstdint>

#include "engine/core/Engine.h"

namespace Pel {
class Player;
}

namespace pel {

class LevelMemory : public engine::EngineSystem {
public:
    // The heap keeps this much free memory before giving it back on its own, and takes blocks
    // up to this size from itself instead of mapping each. The software GL driver allocates and
    // frees a frame's binned triangles (up to 25 MB) every frame; with glibc's moving defaults
    // the heap shrank and grew again, or blocks were mapped afresh, and the page faults cost
    // 2-4 ms in the busiest frames (the level benchmark's 99th percentile: 15-18 ms instead of
    // 12). The trims after the first screen and in a level still give free memory back.
    static constexpr size_t kHeapKeep = size_t(8) << 20;
    LevelMemory();
    static constexpr int kFramesToSettle = 120;
    static constexpr int kFramesBetweenChecks = 600;
    void EndFrame() override;
    // Bytes of code pages dropped in all, and how many times any were.
    size_t released() const { return released_; }
    int releases() const { return releases_; }

private:
    const Pel::Player* rider_ = nullptr;
    int64_t runFrames_ = 0;
    int frames_ = 0;
    size_t released_ = 0;
    int releases_ = 0;
};

}  // namespace pel
