#pragma once
// Writes pictures as an H.264 video in an MP4 file (FFmpeg's libavcodec and libavformat).
//
// The file is written under a temporary name next to the target (".<name>.part") and renamed
// into place by Finish, so a failed or interrupted recording never leaves a broken file under
// the target's name. Every failure gives a one-line reason in `error`.
//
// Frame recording (FrameRecorder) draws the current scene offscreen at a fixed rate of
// unscaled game time and feeds the encoder, printing a progress line on stderr.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Engine.h"

namespace engine {

class Renderer;
class Texture2D;

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();  // an unfinished file is removed
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Opens `path` for width × height pictures (odd sizes lose their last column or row) at
    // `fps` pictures a second.
    bool Open(const std::string& path, int width, int height, int fps, std::string& error);
    // Adds one picture: RGBA 8-bit, rows bottom up (Texture2D's layout), of the opened size
    // or larger (the lower left part is taken).
    bool AddFrame(const uint8_t* rgba, int width, int height, std::string& error);
    // Flushes the encoder, completes the file and renames it into place.
    bool Finish(std::string& error);
    // Closes without completing and removes the temporary file.
    void Abort();

    bool IsOpen() const;
    int64_t frames() const { return frames_; }
    const std::string& temporaryPath() const { return tempPath_; }

private:
    struct State;
    std::unique_ptr<State> s_;
    std::string path_, tempPath_;
    int64_t frames_ = 0;
};

// Records what the player sees: every 1/fps seconds of unscaled game time it draws the scene
// offscreen at width × height and adds the picture to the encoder. Added to the engine as a
// system on Start; the owner calls Finish after the run.
class FrameRecorder : public EngineSystem {
public:
    FrameRecorder();
    ~FrameRecorder() override;
    // Opens the file and the offscreen renderer; false with `error` when either fails.
    bool Start(const std::string& path, int width, int height, int fps, std::string& error);
    // Completes the file; false with `error` when the recording failed at any point.
    bool Finish(std::string& error);
    int64_t frames() const;

    void Draw() override;
    int Order() const override { return 100; }

private:
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Texture2D> picture_;
    VideoEncoder encoder_;
    std::string path_, failure_;
    int fps_ = 30;
    double nextAt_ = 0;
    bool added_ = false;
};

}  // namespace engine
