/*
 * Checks sound from clip to output: decoding, loading by resource path, voices started by sources,
 * and the samples OpenAL finally writes. Most tests use the silent backend, where running engine
 * frames moves playback on, and read the result from the source, the list of active voices or the
 * play history. The audio system, the listener's settings and the scene are shared by the whole
 * process, so the fixture resets them before each test. The last test swaps in OpenAL, runs in
 * real time and has to close the device before it reads the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/platform/Files.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Makes a mono sine clip whose length follows from its sample count: 0.5 s at the default rate of
// 1000 gives 500 samples. The low rate keeps clips small where only their timing matters.
std::shared_ptr<AudioClip> Tone(const char* name, float seconds, int rate = 1000) {
    std::vector<int16_t> pcm(size_t(seconds * rate));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(10000 * std::sin(i * 0.3));
    return AudioClip::FromPcm16(name, std::move(pcm), 1, rate);
}

// A WAV file in memory: `format` 1 (PCM) or 3 (float), with the given sample bytes.
std::vector<uint8_t> Wav(int format, int channels, int rate, int bits, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // Numbers go out lowest byte first, as WAV wants, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // Copies exactly four characters, so the string's closing zero stays out of the file.
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the format chunk
    // with its header and 8 for the data chunk's header make 36, plus the samples.
    u32(uint32_t(36 + data.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(uint16_t(format));
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    // Bytes per second, then bytes per frame: 16-bit stereo at 8000 Hz gives 32000 and 4.
    u32(uint32_t(rate * channels * bits / 8));
    u16(uint16_t(channels * bits / 8));
    u16(uint16_t(bits));
    tag("data");
    u32(uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        AudioSystem::Instance().Init(AudioBackend::Silent);
        // Tests compare the history's size with exact counts, so plays from an earlier test must
        // not be left in it.
        AudioSystem::Instance().ClearHistory();
        // The listener's volume outlives a test; one below leaves it at 0.25, which would scale
        // the gains of the next.
        AudioListener::SetVolume(1);
        AudioListener::SetPause(false);
    }
    void TearDown() override {
        Scene::Current().Reset();
        // Also covers a test that stops early with OpenAL still open, since a failed ASSERT skips
        // that test's own clean-up.
        AudioSystem::Instance().Init(AudioBackend::Silent);
    }
    // Without a clip the source serves for one-shots, which bring their own. The clip is set after
    // the component is added, so tests start it with Play.
    AudioSource* NewSource(std::shared_ptr<AudioClip> clip = nullptr) {
        auto* s = Object::Create("Speaker")->AddComponent<AudioSource>();
        s->clip = std::move(clip);
        return s;
    }
    static void Frames(int n) { Engine::Instance().Run(n); }
};

TEST_F(AudioTest, SilentBackendKeepsTheClipsTiming) {
    // 0.5 s clip at 60 frames a second: playing for 30 frames, then done.
    auto* src = NewSource(Tone("Beep", 0.5f));
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    Frames(15);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->time(), 0.25f, 0.02f);
    // 35 frames in all are about 0.58 s, past the clip's end at 0.5 s.
    Frames(20);
    EXPECT_FALSE(src->isPlaying());

    // Twice the pitch ends in half the time; a loop never ends.
    src->pitch = 2;
    src->Play();
    // At double pitch the clip lasts 0.25 s, or 15 frames; the sixteenth takes it past the end.
    Frames(16);
    EXPECT_FALSE(src->isPlaying());
    src->pitch = 1;
    src->loop = true;
    src->Play();
    Frames(90);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->time(), 0.0f, 0.02f);  // 1.5 s into a 0.5 s loop

    // Pause holds the position; Stop ends it.
    src->Pause();
    float held = src->time();
    Frames(10);
    // A paused source reports that it is not playing, just like a stopped one; only the kept time
    // and UnPause tell them apart.
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->time(), held);
    src->UnPause();
    EXPECT_TRUE(src->isPlaying());
    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->activeVoiceCount(), 0);
}

TEST_F(AudioTest, OneShotsOverlapAndFollowTheVolumes) {
    auto* effects = NewSource();
    auto* music = NewSource(Tone("Track", 5.0f));
    music->ignoreListenerVolume = true;
    music->volume = 0.5f;
    music->loop = true;
    music->Play();
    // 0.3 s is 18 frames. The first shot starts at frame 0 and the second at frame 6, so they end
    // at frames 18 and 24.
    auto hit = Tone("Hit", 0.3f);
    effects->PlayOneShot(hit, 0.5f);
    Frames(6);
    effects->PlayOneShot(hit, 1.0f);
    EXPECT_EQ(effects->activeVoiceCount(), 2);
    EXPECT_FALSE(effects->isPlaying()) << "one-shots are not the source's clip";

    // Set after all three sounds have started, so the gains below show that running voices follow
    // the listener too.
    AudioListener::SetVolume(0.25f);
    std::vector<VoiceInfo> voices;
    AudioSystem::Instance().ActiveVoices(voices);
    ASSERT_EQ(voices.size(), 3u);
    // Clip and gain are compared as pairs, by position, so the voices must be listed in the order
    // they started. Exact comparison works because 0.5, 0.125 and 0.25 have exact float values.
    std::vector<std::pair<std::string, float>> gains;
    gains.reserve(voices.size());
    for (auto& v : voices)
        gains.emplace_back(v.clip, v.gain);
    EXPECT_EQ(gains[0], (std::pair<std::string, float>{"Track", 0.5f}));        // ignores the listener
    EXPECT_EQ(gains[1], (std::pair<std::string, float>{"Hit", 0.5f * 0.25f}));  // scale × listener
    EXPECT_EQ(gains[2], (std::pair<std::string, float>{"Hit", 0.25f}));

    // The first shot ends first; the second is still heard.
    Frames(14);
    // This is frame 20, between the two ends; ten frames later both shots are over.
    EXPECT_EQ(effects->activeVoiceCount(), 1);
    Frames(10);
    EXPECT_EQ(effects->activeVoiceCount(), 0);

    // The history still holds sounds that have ended, unlike the list of active voices.
    const auto& h = AudioSystem::Instance().history();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].clip, "Track");
    EXPECT_TRUE(h[0].loop);
    EXPECT_TRUE(h[1].oneShot);
    EXPECT_FLOAT_EQ(h[1].volume, 0.5f);

    // Destroying a source silences what it plays.
    Destroy(music->gameObject());
    // No frame runs after Destroy, so the voice must be gone at once. The vector still holds three
    // entries from the earlier call, which has to replace them rather than add to them.
    AudioSystem::Instance().ActiveVoices(voices);
    EXPECT_TRUE(voices.empty());
}

// Long play starts sounds without end; what the system remembers of them stays bounded and holds
// the most recent ones.
TEST_F(AudioTest, PlayHistoryStaysBoundedOverLongPlay) {
    auto shot = Tone("Shot", 0.01f);
    AudioSource* src = NewSource();
    size_t most = 0;
    for (int i = 0; i < 20000; ++i) {
        // The volume serves as a mark that tells neighbouring entries apart. It repeats every 7
        // shots: shot 19999 has volume 0 and shot 19998 has 6/7.
        src->PlayOneShot(shot, static_cast<float>(i % 7) / 7.0f);
        if (i % 50 == 0) Frames(1);
        // Capacity is measured instead of size because it shows the memory held, and after every
        // shot so that a short peak is caught as well.
        most = std::max(most, AudioSystem::Instance().history().capacity());
    }
    const auto& h = AudioSystem::Instance().history();
    EXPECT_LE(most, AudioSystem::kHistoryLimit);
    // Old entries may be dropped many at a time, but at least half the limit has to remain. This
    // also keeps the index of the last entry but one valid.
    ASSERT_GE(h.size(), AudioSystem::kHistoryLimit / 2);
    EXPECT_FLOAT_EQ(h.back().volume, static_cast<float>(19999 % 7) / 7.0f);
    EXPECT_FLOAT_EQ(h[h.size() - 2].volume, static_cast<float>(19998 % 7) / 7.0f);
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenEnabledAndDisablingStops) {
    Object* o = Object::Create("Speaker");
    // Switched off before the source is added, so that the clip and loop are in place by the time
    // it is first enabled. The empty history then shows that nothing started early.
    o->SetActive(false);
    auto* src = o->AddComponent<AudioSource>();
    src->clip = Tone("Loop", 1.0f);
    src->loop = true;
    EXPECT_EQ(AudioSystem::Instance().history().size(), 0u);
    o->SetActive(true);
    EXPECT_TRUE(src->isPlaying());
    o->SetActive(false);
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->activeVoiceCount(), 0);
}

TEST_F(AudioTest, DecodesWavFormatsAndOgg) {
    struct Case {
        const char* what;
        int format, channels, bits;
        std::vector<uint8_t> data;
        std::vector<int16_t> want;  // first frames, left channel for stereo
    };
    float half = 0.5f, minusOne = -1.0f;
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), &half, 4);
    std::memcpy(floats.data() + 4, &minusOne, 4);
    // 8-bit samples are centred on 128 and scaled by 256, so 255 becomes 127 × 256 = 32512 and 0
    // becomes -32768. The 16-bit bytes are lowest first: 0xff, 0x7f is 32767.
    const Case cases[] = {
        {"8-bit unsigned", 1, 1, 8, {128, 255, 0}, {0, 127 << 8, -32768}},
        {"16-bit stereo", 1, 2, 16, {0x10, 0x00, 0xff, 0x7f, 0x00, 0x80, 0x00, 0x00}, {16, 32767, -32768, 0}},
        {"32-bit float", 3, 1, 32, floats, {16384, -32767}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto clip = AudioClip::Decode("x", Wav(c.format, c.channels, 8000, c.bits, c.data), &error);
        ASSERT_TRUE(clip) << c.what << ": " << error;
        EXPECT_EQ(clip->channels(), c.channels) << c.what;
        EXPECT_EQ(clip->frequency(), 8000) << c.what;
        ASSERT_GE(clip->pcm().size(), c.want.size()) << c.what;
        // Samples are compared one by one as they lie in pcm(), so the stereo case lists both
        // channels in turn. The tolerance of 1 leaves room for rounding: 0.5 × 32767 is 16383.5,
        // and -1 may become -32767 or -32768.
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_NEAR(clip->pcm()[i], c.want[i], 1) << c.what << " #" << i;
    }

    auto ogg = Files::ReadAllBytes(std::string(PEL_SOURCE_DIR) + "/tests/engine/audio/data/Tone440.ogg");
    ASSERT_TRUE(ogg);
    auto clip = AudioClip::Decode("Tone", *ogg);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_NEAR(clip->length(), 0.3f, 0.01f);
    int peak = 0;
    for (int16_t s : clip->pcm())
        peak = std::max(peak, std::abs(int(s)));
    // Half of full scale is 16384; the wide tolerance is there because Vorbis does not keep
    // samples exactly.
    EXPECT_NEAR(peak, 16384, 1500);  // written at half volume

    std::string error;
    // The first input has the right marks but no chunks, the second not even the marks. Both share
    // one error string, so the exact text below also shows that the second failure replaced the
    // first message.
    EXPECT_FALSE(AudioClip::Decode("junk", {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(AudioClip::Decode("junk", {'n', 'o', 'p', 'e'}, &error));
    EXPECT_EQ(error, "neither a WAV nor an Ogg Vorbis file");
}

TEST_F(AudioTest, ResourcesFindGeneratedAndAssetClips) {
    // The build writes the game's sounds and music into the generated folder.
    for (const char* path : {"Sounds/Hit", "Sounds/Click", "Sounds/Win", "Sounds/Lose", "Sounds/Heal",
                             "Sounds/Boost", "Musics/Music_01", "Musics/Music_02", "Musics/Music_03"}) {
        auto clip = Resources::LoadOther<AudioClip>(path);
        ASSERT_TRUE(clip) << path;
        EXPECT_GT(clip->length(), 0.04f) << path;
        EXPECT_EQ(clip->resourcePath, path);
    }
    // Compares pointers while both results are alive, so equality means that the two loads share
    // one clip object.
    EXPECT_EQ(Resources::LoadOther<AudioClip>("Sounds/Hit"), Resources::LoadOther<AudioClip>("Sounds/Hit"));

    // An assets folder with its own clip wins over nothing; missing clips give null quietly.
    fs::path dir = fs::temp_directory_path() / "pel_audio_assets";
    fs::create_directories(dir / "Sounds");
    fs::copy_file(std::string(PEL_SOURCE_DIR) + "/tests/engine/audio/data/Tone440.ogg",
                  dir / "Sounds/Beep.ogg", fs::copy_options::overwrite_existing);
    // The assets folder is a process-wide setting. It is put back before the temporary folder is
    // deleted and before the template check below loads a clip of the game.
    std::string before = Resources::AssetsFolder();
    Resources::SetAssetsFolder(dir.string());
    Log::Capture cap;
    auto beep = Resources::LoadOther<AudioClip>("Sounds/Beep");
    EXPECT_TRUE(beep);
    EXPECT_FALSE(Resources::LoadOther<AudioClip>("Sounds/NoSuchClip"));
    Resources::SetAssetsFolder(before);
    fs::remove_all(dir);

    // Clip fields in templates take a resource path.
    auto* src = Object::Create("S")->AddComponent<AudioSource>();
    EXPECT_TRUE(
        Resources::ReadComponent(*src, Json::parse(R"({"clip": "Sounds/Punch", "volume": 0.5})"), "test"));
    ASSERT_TRUE(src->clip);
    // The clip's name is the last part of its resource path.
    EXPECT_EQ(src->clip->name, "Punch");
    EXPECT_FLOAT_EQ(src->volume, 0.5f);
}

// Reads the samples of a WAV file OpenAL's wave writer made (extensible header).
std::vector<int16_t> ReadWaveOutput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> out;
    // Starts after the 12-byte RIFF header and steps from chunk to chunk, 8 bytes of header plus
    // the size, because the extensible format chunk is longer than the plain one and the data has
    // no fixed place. A file that is missing or has no data chunk gives an empty result.
    for (size_t i = 12; i + 8 <= b.size();) {
        // The top byte is made unsigned before the shift, since as an int a value of 128 or more
        // would run into the sign bit.
        uint32_t size = b[i + 4] | b[i + 5] << 8 | b[i + 6] << 16 | uint32_t(b[i + 7]) << 24;
        if (std::memcmp(&b[i], "data", 4) == 0) {
            // The stated size is cut to the bytes really there, so the copy stays inside the
            // buffer: a size of 1000 with 600 bytes left gives 300 samples.
            size_t n = std::min<size_t>(size, b.size() - i - 8) / 2;
            out.resize(n);
            std::memcpy(out.data(), &b[i + 8], n * 2);
            break;
        }
        i += 8 + size;
    }
    return out;
}

TEST_F(AudioTest, OpenALPlaysIntoTheWaveWriter) {
    fs::path dir = fs::temp_directory_path() / "pel_audio_wave";
    fs::create_directories(dir);
    std::string wav = (dir / "out.wav").string(), conf = (dir / "alsoft.conf").string();
    std::ofstream(conf)
        << "[general]\ndrivers=wave\nsample-type=int16\nchannels=mono\nfrequency=22050\n[wave]\nfile=" << wav
        << "\n";
    const char* oldDrivers = std::getenv("ALSOFT_DRIVERS");
    // Copied because setenv may make the pointer from getenv invalid. Afterwards oldDrivers only
    // tells whether the variable was set at all.
    std::string savedDrivers = oldDrivers ? oldDrivers : "";
    // Both variables must be in place before Init, as OpenAL Soft takes its driver and output file
    // from them when it starts.
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    AudioBackend got = AudioSystem::Instance().Init(AudioBackend::OpenAL);
    if (got != AudioBackend::OpenAL) {
        unsetenv("ALSOFT_CONF");
        GTEST_SKIP() << "OpenAL's wave writer is not available here";
    }
    auto* src = NewSource(Resources::LoadOther<AudioClip>("Sounds/Win"));
    ASSERT_TRUE(src->clip);
    src->volume = 1;
    src->Play();
    // The writer runs in real time: give it the clip's length and a little more.
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(src->isPlaying());
    AudioSystem::Instance().Init(AudioBackend::Silent);  // closes the device, finishing the file
    unsetenv("ALSOFT_CONF");
    if (oldDrivers) setenv("ALSOFT_DRIVERS", savedDrivers.c_str(), 1);
    else unsetenv("ALSOFT_DRIVERS");

    auto samples = ReadWaveOutput(wav);
    // The output is mono at 22050 Hz, so this many samples make one second.
    ASSERT_GT(samples.size(), 22050u);  // at least a second was written
    int peak = 0;
    size_t loud = 0;
    for (int16_t s : samples) {
        peak = std::max(peak, std::abs(int(s)));
        // Counted besides the peak so that a single click does not pass for the clip: 2000 loud
        // samples are about 0.09 s of sound.
        if (std::abs(int(s)) > 1000) ++loud;
    }
    EXPECT_GT(peak, 8000) << "the clip was heard";
    EXPECT_GT(loud, 2000u);
    fs::remove_all(dir);
}

}  // namespace
