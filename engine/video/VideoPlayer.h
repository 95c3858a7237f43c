#pragma once
// VideoPlayer: plays a local video file into a texture.
//
//     auto* player = object->AddComponent<VideoPlayer>();
//     player->url = "/path/to/clip.mp4";          // or "file:///path/to/clip.mp4"
//     player->prepareCompleted.Add([](VideoPlayer* p) { material->mainTexture = p->texture(); });
//     player->loopPointReached.Add([](VideoPlayer* p) { ... });
//     player->Play();
//
// Decoding runs on the main thread inside the player's Update: each frame the playback clock
// advances by the frame's game time (or unscaled time, see `timeUpdateMode`) times
// `playbackSpeed`, and the newest frame whose presentation time has come is converted to RGBA.
// Frames that fell behind are decoded but not converted. Headless runs, whose clock is virtual,
// therefore show exactly the same frames every time.
//
// Pixels are kept on the CPU side in the texture (`RenderTexture::cpuPixels`, rows bottom up);
// the renderer uploads them when a GL context exists, so the player needs none.
//
// Only local files play: a plain path or a "file://" URL. Any other scheme is refused, and the
// demuxer may read nothing but that one file (no network, no playlists or other files).
//
// Events are raised from the player's Update, never from inside a call to the player, so a
// handler may call Play, Stop or change `url` freely. Failures (missing file, not a video) are
// logged with the tag "VideoPlayer: " and raised as `errorReceived`; the player then stays
// unprepared. Disabling the component stops it.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"

namespace engine {

enum class VideoTimeUpdateMode { GameTime, UnscaledGameTime };

class VideoPlayer : public Component {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    // The file to play. A change takes effect at the next Prepare or Play.
    std::string url;
    // Start again from the beginning when the end is reached (loopPointReached is raised each time).
    bool isLooping = false;
    // Play as soon as the component is enabled.
    bool playOnAwake = false;
    // Video seconds per clock second; negative values count as 0.
    float playbackSpeed = 1;
    VideoTimeUpdateMode timeUpdateMode = VideoTimeUpdateMode::GameTime;
    // Where frames are written, scaled to its size. None: the player's own texture, the size of
    // the video (see texture()). Runtime only.
    std::shared_ptr<RenderTexture> targetTexture;

    PEL_FIELDS_DERIVED(Component, url, isLooping, playOnAwake, playbackSpeed, timeUpdateMode)

    // The video is open and its first frame is in the texture.
    Event<VideoPlayer*> prepareCompleted;
    // Playback reached the end of the video (each time, when looping).
    Event<VideoPlayer*> loopPointReached;
    // The file could not be opened or decoded; the message says why.
    Event<VideoPlayer*, const std::string&> errorReceived;

    // Opens `url` and decodes its first frame now; prepareCompleted follows at the next Update.
    // Does nothing when that file is already prepared.
    void Prepare();
    // Prepares when needed and starts or resumes playback; after the end of a video that does
    // not loop, starts again from the beginning.
    void Play();
    // Holds playback at the current frame.
    void Pause();
    // Ends playback and closes the file; the texture keeps the last frame shown.
    void Stop();

    bool isPrepared() const;
    bool isPlaying() const { return isPlaying_; }
    bool isPaused() const { return isPrepared() && !isPlaying_; }
    // Playback position in seconds (0 at the first frame).
    double time() const { return time_; }
    // Index of the frame shown, counted from 0 at the start of each pass (-1: none).
    int64_t frame() const { return frame_; }
    // Seconds of the whole video (0 while unprepared or unknown).
    double length() const;
    // Frames per second of the video (0 while unprepared).
    double frameRate() const;
    // Pixel size of the video (0 while unprepared).
    int width() const;
    int height() const;
    // The texture frames are written into: `targetTexture` when set, else the player's own
    // (none before the first Prepare).
    std::shared_ptr<RenderTexture> texture() const;

    // The local file path `url` names, or "" when it names none (another scheme, empty).
    static std::string LocalPathOf(const std::string& url);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    struct Decoder;
    // Decodes frames up to the playback clock and converts the newest; true at the end.
    bool Advance(double seconds);
    void ShowFrame();
    void Fail(std::string message);
    void Close();

    std::unique_ptr<Decoder> decoder_;
    std::shared_ptr<RenderTexture> ownTexture_;
    std::string openedUrl_;
    double time_ = 0;
    int64_t frame_ = -1;
    bool isPlaying_ = false;
    bool isAtEnd_ = false;
    bool isPreparePending_ = false;  // prepareCompleted is due at the next Update
    std::string pendingError_;       // errorReceived is due at the next Update
};

}  // namespace engine
