#pragma once
// Gives memory back once a level is under way: two seconds of frames after a level's rider
// appears, every shader the level draws with has been built, so the software GL driver's
// compiler code (libLLVM, 40-50 MB of touched pages) is dropped from the resident set and the
// heap's free pages go back to the system. The compiler's pages return from the page cache if
// a later effect needs a new shader. Once per level; nothing to drop without a renderer.

#include "engine/core/Engine.h"

namespace Pel {
class Player;
}

namespace pel {

class LevelMemory : public engine::EngineSystem {
public:
    static constexpr int kFramesIntoLevel = 120;
    void EndFrame() override;
    // Bytes of code pages dropped at the last release.
    size_t released() const { return released_; }
    int releases() const { return releases_; }

private:
    const Pel::Player* rider_ = nullptr;
    int frames_ = 0;
    size_t released_ = 0;
    int releases_ = 0;
};

}  // namespace pel
