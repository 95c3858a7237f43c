/*
 * Checks video playback by stepping the headless engine a known number of frames and reading the
 * shown picture back from the texture's CPU pixels. The clips are encoded on the first use of
 * TestClips and shared by the tests, which skip themselves when the encoding did not work. The
 * fixture starts an empty scene with one player and counts its three events; a test then sets the
 * url, calls Play or Prepare and compares frame index, colour and counters. Events arrive on the
 * frame after the call that caused them, which is why many frame counts are written as 1 + n.
 */
#include "engine/video/VideoPlayer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {

// Test clips made once per run with the ffmpeg command-line tool:
//   ramp.mp4   32×32, 10 fps, 1 s; frame N has red N×20 and blue 255 − N×20
//   halves.mp4 32×32, 10 fps, 1 s; top half red, bottom half blue
struct Clips {
    std::string dir;
    // Stays false when ffmpeg is missing, the folder cannot be made or either clip fails to
    // encode; the tests read it to decide whether to skip.
    bool ok = false;
    std::string ramp, halves;

    // True only when ffmpeg exits with 0 and the file is there. The filter is put in double quotes
    // for the shell, so the single quotes inside it reach ffmpeg. The codec options stand after
    // the input and so apply to the output; when empty, ffmpeg picks an encoder from the file
    // extension.
    static bool Make(const std::string& filter, const std::string& out, const std::string& codec = "") {
        std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"" + filter + "\" " +
                          codec + " -pix_fmt yuv420p \"" + out + "\" >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0 && std::filesystem::exists(out);
    }

    // Each early return leaves ok false. Before mkdtemp succeeds dir is empty too, so the
    // destructor has nothing to remove.
    Clips() {
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return;
        char pattern[] = "/tmp/pel_video_XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        ramp = dir + "/ramp.mp4";
        halves = dir + "/halves.mp4";
        // The ten ramp frames run from red 0 to red 9×20 = 180, so neither channel leaves 0..255
        // and every frame has its own red level. vstack puts its first input, the red one, on top.
        ok = Make("color=black:s=32x32:r=10:d=1,format=rgb24,geq=r='N*20':g='0':b='255-N*20'", ramp) &&
             Make("color=red:s=32x16:r=10:d=1[a];color=blue:s=32x16:r=10:d=1[b];[a][b]vstack", halves);
    }
    // Tests dir and not ok, so a folder left by a failed encoding is removed as well.
    ~Clips() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

// The function-local static delays the encoding until a test first asks for the clips, and later
// calls reuse them.
Clips& TestClips() {
    static Clips clips;
    return clips;
}

struct Rgba {
    int r, g, b, a;
};

// Pixel (x, y) of the texture, y counted from the bottom row.
Rgba PixelAt(const RenderTexture& t, int x, int y) {
    // Rows are packed with four bytes a pixel: in a 32-wide texture pixel (16, 2) starts at (2×32
    // + 16)×4 = 320.
    size_t i = (size_t(y) * t.width() + x) * 4;
    const auto& p = t.cpuPixels;
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, so the player stays null and the test body is not
        // run.
        if (!TestClips().ok) GTEST_SKIP() << "the ffmpeg command-line tool is not available";
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        Time::SetTimeScale(1);
        object = Object::Create("Video");
        player = object->AddComponent<VideoPlayer>();
        player->prepareCompleted.Add([this](VideoPlayer*) { ++prepared; });
        player->loopPointReached.Add([this](VideoPlayer*) { ++ends; });
        player->errorReceived.Add([this](VideoPlayer*, const std::string& m) { errors.push_back(m); });
    }
    void TearDown() override {
        // The time scale is global and one test sets it to 0; left that way it would freeze the
        // clock for whatever runs next.
        Time::SetTimeScale(1);
        Scene::Current().Reset();
    }

    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Engine::Instance().RunFrame();
    }
    // Red level of the middle of the shown frame: 20 × the ramp clip's frame index.
    int Red() const { return PixelAt(*player->texture(), 16, 16).r; }

    Object* object = nullptr;
    VideoPlayer* player = nullptr;
    int prepared = 0, ends = 0;
    std::vector<std::string> errors;
};

TEST_F(VideoPlayerTest, PrepareShowsTheFirstFrameUprightAndReportsAtTheNextFrame) {
    player->url = TestClips().halves;
    player->Prepare();
    ASSERT_TRUE(player->isPrepared());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(prepared, 0);  // never from inside the call
    EXPECT_EQ(player->width(), 32);
    EXPECT_EQ(player->height(), 32);
    EXPECT_NEAR(player->frameRate(), 10, 1e-9);
    EXPECT_NEAR(player->length(), 1, 0.05);
    EXPECT_EQ(player->frame(), 0);

    auto tex = player->texture();
    ASSERT_TRUE(tex);
    ASSERT_EQ(tex->width(), 32);
    ASSERT_EQ(tex->cpuPixels.size(), 32u * 32 * 4);
    // Rows are stored bottom up: the bottom rows hold the blue half, the top rows the red half.
    Rgba bottom = PixelAt(*tex, 16, 2), top = PixelAt(*tex, 16, 29);
    // The bounds are wide because the clip went through lossy yuv420p coding, so pure red and blue
    // do not come back as exactly 255 and 0.
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 60);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 60);
    EXPECT_EQ(top.a, 255);

    Frames(1);
    EXPECT_EQ(prepared, 1);
    // Further frames must not raise the event again.
    Frames(3);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(player->frame(), 0);  // not playing: nothing moves
}

TEST_F(VideoPlayerTest, FramesFollowTheEngineClock) {
    player->url = TestClips().ramp;
    player->Play();
    Frames(1);  // prepareCompleted; playback counts from the next frame
    ASSERT_EQ(prepared, 1);
    // The version is the sign that pixels changed; it is compared at every step below to catch
    // both a missed update and a needless one.
    uint64_t version = player->texture()->version();
    // Every frame of the headless clock is 1/60 s: the 10 fps clip changes frame every 6 frames.
    for (int step = 1; step <= 59; ++step) {
        Frames(1);
        // The conversion to an integer truncates: step 5 gives 0, step 6 gives 1, step 59 gives 9.
        // The tiny addend keeps exact multiples of 6 from landing just below the whole number.
        int64_t expected = (step + 1e-9) / 6;  // floor(time × 10)
        ASSERT_EQ(player->frame(), expected) << "after " << step << " frames";
        // A tolerance of 8 absorbs coding loss yet is under half the step of 20, so a neighbouring
        // frame cannot pass for the expected one.
        ASSERT_NEAR(Red(), expected * 20, 8) << "after " << step << " frames";
        if (step % 6 == 0) {
            EXPECT_GT(player->texture()->version(), version) << "a new frame marks the texture changed";
            version = player->texture()->version();
        } else {
            EXPECT_EQ(player->texture()->version(), version) << "no new frame, no upload";
        }
    }
    // 59 frames stop one short of the full second, so the clip is still playing and no end has
    // been reported.
    EXPECT_NEAR(player->time(), 59.0 / 60, 1e-6);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(ends, 0);
}

TEST_F(VideoPlayerTest, TheEndIsReportedOnceAndPlayAgainStartsOver) {
    player->url = TestClips().ramp;
    player->Play();
    // One frame to report the preparation, then 59 of playback: 59/60 s, just before the end.
    Frames(1 + 59);
    EXPECT_EQ(ends, 0);
    Frames(1);  // 1 s: the last frame has been shown for its length
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->isPlaying());
    // Ten frames are numbered 0 to 9, so the index stays at 9 and does not run on to 10.
    EXPECT_EQ(player->frame(), 9);
    Frames(30);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(Red(), 180, 8);  // the last frame stays

    player->Play();
    // The rewind happens inside Play, before another frame runs, and the texture already shows
    // frame 0 again.
    EXPECT_EQ(player->frame(), 0);
    EXPECT_NEAR(Red(), 0, 8);
    EXPECT_TRUE(player->isPlaying());
    // No extra frame this time: the file is still open, so 60 frames alone reach the second end.
    Frames(60);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(prepared, 1);  // the same file: not opened again
}

TEST_F(VideoPlayerTest, LoopingStartsOverAndReportsEveryPass) {
    player->url = TestClips().ramp;
    player->isLooping = true;
    player->Play();
    // After the preparation frame 192 frames make 3.2 s: three full passes and 0.2 s of the
    // fourth, hence frame 2, red 40 and a time of 0.2 counted within the pass.
    Frames(1 + 60 * 3 + 12);  // 3.2 s
    EXPECT_EQ(ends, 3);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->frame(), 2);
    EXPECT_NEAR(Red(), 40, 8);
    EXPECT_NEAR(player->time(), 0.2, 1e-6);
}

TEST_F(VideoPlayerTest, PauseSpeedAndTimeScale) {
    player->url = TestClips().ramp;
    player->Play();
    Frames(1 + 12);
    ASSERT_EQ(player->frame(), 2);

    player->Pause();
    EXPECT_TRUE(player->isPaused());
    // Half a second, enough for five clip frames had the pause not held.
    Frames(30);
    EXPECT_EQ(player->frame(), 2);
    player->Play();
    // Play after Pause goes on from 0.2 s instead of starting over, with no preparation frame: six
    // frames lead to 0.3 s, frame 3.
    Frames(6);
    EXPECT_EQ(player->frame(), 3);

    // Game time frozen: the video holds; on the unscaled clock it goes on.
    Time::SetTimeScale(0);
    Frames(12);
    EXPECT_EQ(player->frame(), 3);
    // The mode may change during playback. Twelve unscaled frames add 0.2 s, from 0.3 to 0.5 s, so
    // frame 5 shows.
    player->timeUpdateMode = VideoTimeUpdateMode::UnscaledGameTime;
    Frames(12);
    EXPECT_EQ(player->frame(), 5);
    Time::SetTimeScale(1);

    player->playbackSpeed = 2;
    // At double speed six frames cover 0.2 s instead of 0.1, from frame 5 to frame 7.
    Frames(6);
    EXPECT_EQ(player->frame(), 7);
}

TEST_F(VideoPlayerTest, StopClosesAndDisablingStops) {
    player->url = TestClips().ramp;
    player->Play();
    Frames(1 + 12);
    player->Stop();
    EXPECT_FALSE(player->isPrepared());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->time(), 0);
    EXPECT_NEAR(Red(), 40, 8);  // the last frame shown stays in the texture

    player->Play();
    // Stop closed the file, so Play opens it again and the preparation frame and event come a
    // second time.
    Frames(1 + 6);
    EXPECT_EQ(player->frame(), 1);
    EXPECT_EQ(prepared, 2);
    // Deactivating the object has the effect of Stop within the call; no frame is run before the
    // checks.
    object->SetActive(false);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
}

TEST_F(VideoPlayerTest, ChangingTheUrlOpensTheNewFile) {
    player->url = TestClips().ramp;
    player->Play();
    Frames(1 + 30);
    player->url = "file://" + TestClips().halves;
    player->Play();
    EXPECT_EQ(player->frame(), 0);
    // Strong red in the top rows proves the new clip is shown, as frame 0 of the ramp has red 0.
    EXPECT_GT(PixelAt(*player->texture(), 16, 29).r, 200);
    Frames(1);
    EXPECT_EQ(prepared, 2);
}

TEST_F(VideoPlayerTest, TargetTextureReceivesFramesScaledToItsSize) {
    player->targetTexture = std::make_shared<RenderTexture>(8, 6, 0);
    player->url = TestClips().halves;
    player->Prepare();
    ASSERT_EQ(player->texture(), player->targetTexture);
    ASSERT_EQ(player->targetTexture->cpuPixels.size(), 8u * 6 * 4);
    // Row 0 of the 8×6 target is the bottom and row 5 the top, so the scaled picture must keep the
    // bottom-up order.
    EXPECT_GT(PixelAt(*player->targetTexture, 4, 0).b, 200);
    EXPECT_GT(PixelAt(*player->targetTexture, 4, 5).r, 200);
}

TEST_F(VideoPlayerTest, HandlersMayStartTheNextVideoFromTheEndEvent) {
    player->url = TestClips().ramp;
    int started = 0;
    player->loopPointReached.Add([&](VideoPlayer* p) {
        // The first end picks halves and the second ramp, so every Play issued inside the event
        // has a changed url and must open a file.
        p->url = started++ % 2 ? TestClips().ramp : TestClips().halves;
        p->Play();
    });
    player->Play();
    Frames(61 * 2 + 5);  // each clip: one frame for prepared, 60 to its end
    // 127 frames hold two complete clips of 61 and five frames of the third: two ends, three
    // preparations.
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(prepared, 3);
}

TEST_F(VideoPlayerTest, BadInputIsRefusedWithAReason) {
    const std::string dir = TestClips().dir;
    std::ofstream(dir + "/notes.mp4") << "this is not a video";
    // A concatenation list would make the demuxer read another file.
    std::ofstream(dir + "/list.mp4") << "ffconcat version 1.0\nfile 'ramp.mp4'\n";
    struct Case {
        std::string url, expected;
    } cases[] = {
        {"", "the url is empty"},
        {dir + "/missing.mp4", "cannot open"},
        {dir + "/notes.mp4", "cannot open"},
        {dir + "/list.mp4", "cannot open"},
        {"https://example.com/clip.mp4", "only local files"},
        {"concat:" + TestClips().ramp, "cannot open"},  // read as a file name, not a protocol
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Errors and the log capture start afresh for every case, so a message from the case
        // before cannot satisfy this one.
        errors.clear();
        Log::Capture cap;
        player->url = c.url;
        player->Play();
        EXPECT_FALSE(player->isPrepared());
        EXPECT_FALSE(player->isPlaying());
        EXPECT_TRUE(cap.Contains("VideoPlayer: ")) << "logged";
        EXPECT_TRUE(errors.empty()) << "raised at the next frame, not inside the call";
        Frames(1);
        // Must be an ASSERT, because the next line reads errors[0].
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
    }
    EXPECT_EQ(prepared, 0);
}

TEST(VideoPlayerUrl, LocalPathOf) {
    struct Case {
        const char* url;
        const char* path;
    } cases[] = {
        {"/data/a.mp4", "/data/a.mp4"},
        {"file:///data/a.mp4", "/data/a.mp4"},
        {"relative/a.mp4", "relative/a.mp4"},
        {"http://x/a.mp4", ""},
        {"https://x/a.mp4", ""},
        {"rtmp://x/a", ""},
        {"", ""},
    };
    // An empty path is the answer both for a remote scheme and for an empty url.
    for (const auto& c : cases)
        EXPECT_EQ(VideoPlayer::LocalPathOf(c.url), c.path) << c.url;
}

TEST(VideoPlayerFormats, CommonContainersPlay) {
    if (!TestClips().ok) GTEST_SKIP() << "the ffmpeg command-line tool is not available";
    // This test has no fixture, so it starts the engine and empties the scene itself, and resets
    // the scene again at its end.
    Engine::Instance().Init({.headless = true});
    Scene::Current().Reset();
    struct Case {
        const char* file;
        const char* codec;
    } cases[] = {{"a.webm", "-c:v libvpx-vp9"},
                 {"b.webm", "-c:v libvpx"},
                 {"c.ogv", "-c:v libtheora"},
                 {"d.mkv", "-c:v mpeg4"},
                 {"e.avi", "-c:v mpeg4"}};
    for (const auto& c : cases) {
        std::string out = TestClips().dir + "/" + c.file;
        if (!Clips::Make("testsrc=size=64x48:rate=10:d=0.5", out, c.codec)) continue;  // encoder missing
        SCOPED_TRACE(c.file);
        auto* p = Object::Create("V")->AddComponent<VideoPlayer>();
        p->url = out;
        p->Prepare();
        ASSERT_TRUE(p->isPrepared());
        EXPECT_EQ(p->width(), 64);
        EXPECT_EQ(p->height(), 48);
    }
    Scene::Current().Reset();
}

}  // namespace
