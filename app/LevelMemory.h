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
