// The audio manager on the silent backend: what plays, at which gain, through the backend's
// voices and start history; volumes in the preference store; tracks by catalogue position.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "FrameFixture.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "frame/AudioManager.h"
#include "toolkit/ResourceEx.h"

using namespace engine;
using Tavrik::AudioManager;

namespace {

namespace fs = std::filesystem;

// A mono 16-bit WAV file of `seconds` of a quiet tone.
std::string Wav(float seconds) {
    // Mono 16-bit means two bytes per frame, so Wav(2) holds 16000 frames and 32000 bytes of
    // samples, and the size field after "RIFF" reads 32036.
    const int rate = 8000;
    const uint32_t frames = uint32_t(seconds * rate);
    std::string out;
    // RIFF numbers are stored lowest byte first. Shifting the bytes out one by one gives that
    // order whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(char(v));
        out.push_back(char(v >> 8));
    };
    out += "RIFF";
    // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk with its
    // header, 8 of the data chunk's header, then the samples. The first three make the 36.
    u32(36 + frames * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second, then bytes per frame in the next field. Both follow from one channel of
    // two bytes and must change if the channel count or sample width does.
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(frames * 2);
    // The tone peaks at 2000 of 32767. The cast goes through int16_t first because converting a
    // negative floating-point value straight to an unsigned type is undefined.
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(2000 * std::sin(i * 0.2))));
    return out;
}

// Runs each test on the silent backend with an empty start history, full listener volume and a
// fresh preference file. Tests write their own music catalogue with WriteTracks, step frames, then
// read the result from the backend's voices rather than from the manager's own bookkeeping.
class AudioManagerTest : public FrameTest {
protected:
    // The base set-up comes first because the preference file's path is built from assets_.
    void SetUp() override {
        FrameTest::SetUp();
        AudioSystem::Instance().Init(AudioBackend::Silent);
        AudioSystem::Instance().ClearHistory();
        AudioListener::SetVolume(1);
        Tavrik::ResourceEx::Unload();
        prefsFile_ = assets_.string() + ".prefs.sqlite";
        // A file left by an aborted run would bring old volumes along, and the tests that expect
        // default values would fail.
        fs::remove(prefsFile_);
        ASSERT_TRUE(Prefs::Open(prefsFile_));
        hit_ = AudioClip::FromPcm16("Hit", std::vector<int16_t>(8000, 1000), 1, 8000);  // 1 s
    }
    // The store is closed before its files are deleted. SQLite may keep "-wal" and "-shm"
    // companions beside the database, so they go too.
    void TearDown() override {
        Tavrik::ResourceEx::Unload();
        Prefs::Close();
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(prefsFile_ + suffix);
        // The listener volume is global and outlives the test, so a muted one would carry over to
        // whatever runs next.
        AudioListener::SetVolume(1);
        FrameTest::TearDown();
    }

    // Music files "Musics/<name>.wav" and a catalogue listing them in the order given (the
    // catalogue is sorted by id when listed).
    void WriteTracks(const std::vector<std::string>& names, const std::string& extraRecords = "") {
        // Every name must end in an underscore and a number, since the id is read from there:
        // "Music_30" gets id 30 and "Music_02" gets id 2. std::stoi throws on a name without
        // digits after the underscore.
        std::string records;
        for (const std::string& name : names) {
            fs::create_directories(assets_ / "Musics");
            std::ofstream(assets_ / "Musics" / (name + ".wav"), std::ios::binary) << Wav(2);
            int id = std::stoi(name.substr(name.find('_') + 1));
            if (!records.empty()) records += ", ";
            // The path in a record carries no extension; that goes into "tags", while the file on
            // disk is written as ".wav".
            records.append(R"({"path": "Musics/)").append(name).append(R"(", "dire": "Musics/", "name": ")");
            records.append(name)
                .append(R"(", "tags": ["wav"], "ids": [)")
                .append(std::to_string(id))
                .append("]}");
        }
        if (!extraRecords.empty()) records += (records.empty() ? "" : ", ") + extraRecords;
        WriteAsset("Configs/ResourceEx", R"({"asset": "Tavrik.ResourceEx", "files": [)" + records + "]}");
        // Drops the catalogue loaded so far, so that the next lookup reads the file just written.
        // A test may therefore call WriteTracks repeatedly.
        Tavrik::ResourceEx::Unload();
    }

    // Splits the active voices by their loop flag. Music loops and one-shot sounds do not, which
    // is all that tells the two apart here.
    static std::vector<VoiceInfo> Voices(bool loops) {
        std::vector<VoiceInfo> all, out;
        AudioSystem::Instance().ActiveVoices(all);
        for (auto& v : all)
            if (v.loop == loops) out.push_back(v);
        return out;
    }
    static std::vector<VoiceInfo> MusicVoices() { return Voices(true); }
    static std::vector<VoiceInfo> SoundVoices() { return Voices(false); }
    // The gain of the only music voice (fails when there is not exactly one).
    static float MusicGain() {
        auto music = MusicVoices();
        EXPECT_EQ(music.size(), 1u);
        return music.empty() ? -1.0f : music[0].gain;
    }
    // Gives an empty string while there is no current source or it has no clip, so callers can
    // compare names without a null check.
    static std::string CurrentTrack() {
        AudioSource* s = AudioManager::currentSource().source.Get();
        return s && s->clip ? s->clip->name : "";
    }
    // Long enough for any fade of these tests to end.
    void Settle(int frames = 240) { Frames(frames); }

    std::string prefsFile_;
    std::shared_ptr<AudioClip> hit_;
};

TEST_F(AudioManagerTest, StartUpCreatesOneHiddenPersistentManagerAtTheStoredSoundVolume) {
    // Checks the registration by name, because the tests call OnInitialize themselves and would
    // not notice a lost hook.
    auto hooks = Startup::Names(StartupMoment::AfterSceneLoad);
    EXPECT_NE(std::find(hooks.begin(), hooks.end(), "AudioManager_OnInitialize"), hooks.end());

    Prefs::SetFloat("AudioManager.SoundVolume", 0.3f);
    AudioManager::OnInitialize();
    // The second call must change nothing: the search below still finds exactly one manager
    // component.
    AudioManager::OnInitialize();
    ASSERT_NE(AudioManager::mono(), nullptr);
    Object* o = AudioManager::mono()->gameObject();
    EXPECT_EQ(o->name(), "AudioManager");
    EXPECT_EQ(o->hideFlags(), HideFlags::HideInHierarchy);
    EXPECT_EQ(Scene::Current().FindObjectsOfType<Tavrik::AudioManagerMono>().size(), 1u);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.3f);
    ASSERT_NE(AudioManager::soundSource(), nullptr);
    EXPECT_EQ(AudioManager::soundSource()->gameObject(), o);

    Scene::Current().Clear();  // a scene change
    Frames(1);
    // Both the component and its sound source must outlive the clearing of the scene, or sounds
    // would stop working after the first scene change.
    EXPECT_NE(AudioManager::mono(), nullptr);
    EXPECT_NE(AudioManager::soundSource(), nullptr);
}

TEST_F(AudioManagerTest, FreshInstallPlaysSoundsAtOneAndMusicAtVolumeTimesHalf) {
    EXPECT_FLOAT_EQ(AudioManager::MusicVolume(), 1);
    EXPECT_FLOAT_EQ(AudioManager::SoundVolume(), 1);
    EXPECT_FLOAT_EQ(AudioManager::MusicVolumeFactor(), 0.5f);
    WriteTracks({"Music_01"});
    AudioManager::OnInitialize();

    AudioManager::PlaySound(hit_);
    ASSERT_EQ(AudioSystem::Instance().history().size(), 1u);
    EXPECT_TRUE(AudioSystem::Instance().history()[0].oneShot);
    EXPECT_FLOAT_EQ(AudioSystem::Instance().history()[0].volume, 1);

    // The gain is the stored music volume times the requested volume times the factor: 1 × 0.6 ×
    // 0.5 = 0.3 in the second round. Sixty frames are one second, twice the fade-in of 0.5 s.
    for (float volume : {1.0f, 0.6f}) {
        SCOPED_TRACE(volume);
        AudioManager::PlayMusic(0, volume, 0.5f, 0.0f);
        Settle(60);
        EXPECT_NEAR(MusicGain(), volume * 0.5f, 1e-5);
        // The target keeps the volume as requested, before the stored volume and the factor are
        // applied. That lets a later settings change rescale the track.
        EXPECT_FLOAT_EQ(AudioManager::currentSource().targetVolume, volume);
    }
}

TEST_F(AudioManagerTest, VolumeSettersStoreTheirKeysAndApplyAtOnce) {
    WriteTracks({"Music_01"});
    AudioManager::OnInitialize();
    AudioManager::PlayMusic(0, 0.8f);
    Settle();
    // 0.8 requested × 1 stored × 0.5 factor = 0.4.
    EXPECT_NEAR(MusicGain(), 0.4f, 1e-5);

    // No frame runs between a setter and the check.
    AudioManager::SetMusicVolume(0);
    EXPECT_FLOAT_EQ(MusicGain(), 0);
    // Back from zero the gain returns to its full value, so muting must not overwrite the
    // requested 0.8.
    AudioManager::SetMusicVolume(1);
    EXPECT_NEAR(MusicGain(), 0.8f * 0.5f, 1e-5);
    AudioManager::SetMusicVolumeFactor(0.25f);
    EXPECT_NEAR(MusicGain(), 0.8f * 0.25f, 1e-5);

    // Sounds go silent, music does not.
    AudioManager::PlaySound(hit_);
    AudioManager::SetSoundVolume(0);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0);
    // The muted sound keeps its voice and merely drops to gain 0. A sound started while muted is
    // still entered in the history, with volume 0.
    ASSERT_EQ(SoundVoices().size(), 1u);
    EXPECT_FLOAT_EQ(SoundVoices()[0].gain, 0);
    AudioManager::PlaySound(hit_);
    EXPECT_FLOAT_EQ(AudioSystem::Instance().history().back().volume, 0);
    EXPECT_NEAR(MusicGain(), 0.8f * 0.25f, 1e-5);
    // The check is repeated after some frames because the per-frame update must not bring the
    // sound volume into the music gain either.
    Frames(5);
    EXPECT_NEAR(MusicGain(), 0.8f * 0.25f, 1e-5);

    // The values are the store's, under the plain keys, and survive a restart.
    AudioManager::SetMusicVolume(0.7f);
    // Closing and reopening forces the values to come from the file. The default of -1 is no
    // volume set here, so a missing key shows up as a failure.
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(prefsFile_));
    EXPECT_FLOAT_EQ(Prefs::GetFloat("AudioManager.MusicVolume", -1), 0.7f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("AudioManager.SoundVolume", -1), 0);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("AudioManager.MusicVolumeFactor", -1), 0.25f);
    EXPECT_FLOAT_EQ(AudioManager::MusicVolume(), 0.7f);
}

TEST_F(AudioManagerTest, TracksArePickedByPositionInIdOrderModuloTheirCount) {
    // Catalogue order differs from id order: positions follow the ids.
    WriteTracks({"Music_30", "Music_02", "Music_10"});
    AudioManager::OnInitialize();
    // Sorted by id the tracks are 02, 10, 30. Index 5 gives 5 mod 3 = 2, the last one. Index -1
    // must also give 2, whereas C++'s own % would leave -1 and need correcting.
    const std::pair<int, const char*> cases[] = {{0, "Music_02"}, {1, "Music_10"}, {2, "Music_30"},
                                                 {3, "Music_02"}, {5, "Music_30"}, {-1, "Music_30"}};
    for (auto [index, track] : cases) {
        AudioManager::PlayMusic(index);
        // The new track is current as soon as PlayMusic returns, before a frame has run and while
        // its fade-in has barely begun.
        EXPECT_EQ(CurrentTrack(), track) << index;
        Frames(2);
    }
}

TEST_F(AudioManagerTest, FadeInTakesFadeInTimeOfGameTimeAndHoldsWhileTimeStands) {
    WriteTracks({"Music_01"});
    AudioManager::OnInitialize();
    // With the factor at 1 the gain equals the share of the fade that is done, so the numbers
    // below can be read directly: 60 frames of a 2 s fade give 0.5.
    AudioManager::SetMusicVolumeFactor(1);
    AudioManager::PlayMusic(0, 1, 2.0f);
    std::vector<float> gains;
    for (int i = 0; i < 60; ++i) {  // 1 s
        Frames(1);
        gains.push_back(MusicGain());
    }
    EXPECT_TRUE(std::is_sorted(gains.begin(), gains.end()));
    EXPECT_GT(gains.front(), 0);
    EXPECT_NEAR(gains.back(), 0.5f, 0.02f);

    // At time scale 0 frames still run but game time does not advance, so the fade must hold its
    // value exactly.
    Time::SetTimeScale(0);
    Frames(30);
    EXPECT_FLOAT_EQ(MusicGain(), gains.back());
    Time::SetTimeScale(1);
    // Together with the first 60 this makes 119 of the 120 frames, just short of the end. Three
    // more pass it with room for rounding.
    Frames(59);
    EXPECT_LT(MusicGain(), 1);
    Frames(3);
    EXPECT_FLOAT_EQ(MusicGain(), 1);
}

TEST_F(AudioManagerTest, ANewTrackCrossFadesAndTheOldSourceIsDestroyedAfterItsFadeOut) {
    WriteTracks({"Music_01", "Music_02"});
    AudioManager::OnInitialize();
    AudioManager::SetMusicVolumeFactor(1);
    AudioManager::PlayMusic(0, 1, 1, 1);
    Settle();
    AudioManager::PlayMusic(1, 1, 1, 1);
    // Half of both one-second fades: the new track has risen to 0.5 and the old one has fallen to
    // 0.5.
    Frames(30);
    auto music = MusicVoices();
    ASSERT_EQ(music.size(), 2u);  // both play during the cross-fade, half way
    for (auto& v : music)
        EXPECT_NEAR(v.gain, 0.5f, 0.02f) << v.clip;

    // Now 62 frames in, past the end of both fades, so the old voice has to be gone.
    Frames(32);
    music = MusicVoices();
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0].clip, "Music_02");
    EXPECT_FLOAT_EQ(music[0].gain, 1);
    // Counting components as well as voices shows that the old source was removed from the
    // manager's object, not just stopped. Otherwise sources would pile up with each track change.
    std::vector<AudioSource*> sources;
    AudioManager::mono()->gameObject()->GetComponents<AudioSource>(sources);
    EXPECT_EQ(sources.size(), 2u);  // the sound source and the current track
}

TEST_F(AudioManagerTest, FadesEndWhereTheyShouldWhenInterrupted) {
    WriteTracks({"Music_01", "Music_02"});
    AudioManager::OnInitialize();

    // A track replaced during its own fade-in fades out all the same.
    AudioManager::PlayMusic(0, 1, 1, 1);
    // Ten frames into a one-second fade the first track stands at about a sixth of its full gain.
    // Its fade-out has to start from there without first jumping up.
    Frames(10);
    AudioManager::PlayMusic(1, 1, 1, 1);
    float previous = 1;
    // The fade-out takes 60 frames; the extra one allows for the frame in which the source is
    // destroyed.
    for (int i = 0; i < 61; ++i) {
        Frames(1);
        float old = -1;
        for (auto& v : MusicVoices())
            if (v.clip == "Music_01") old = v.gain;
        if (old < 0) break;  // destroyed
        EXPECT_TRUE(old < previous || old == 0) << "frame " << i << ": " << old << " after " << previous;
        previous = old;
    }
    // The last gain seen before the voice vanished must be 0, so the track was not cut off while
    // audible. Since previous starts at 1, this also fails if the old voice was never seen.
    EXPECT_EQ(previous, 0);
    ASSERT_EQ(MusicVoices().size(), 1u);
    EXPECT_EQ(MusicVoices()[0].clip, "Music_02");

    // Music switched off during a fade-in stays off.
    AudioManager::PlayMusic(0, 1, 1, 0);
    Frames(10);
    // The remaining 50 frames of the fade run out at volume 0. Had the fade written its gain
    // without the stored volume, the music would creep back.
    AudioManager::SetMusicVolume(0);
    Frames(60);
    EXPECT_FLOAT_EQ(MusicGain(), 0);
    AudioManager::SetMusicVolume(1);
    // The fade finished while the music was muted, so switching it on gives the full 1 × 1 × 0.5
    // at once.
    EXPECT_NEAR(MusicGain(), 0.5f, 1e-5);

    // Negative or zero fade times are instant.
    AudioManager::PlayMusic(1, 1, -1, -1);
    Frames(1);
    EXPECT_NEAR(MusicGain(), 0.5f, 1e-5);
}

TEST_F(AudioManagerTest, SoundsOverlapOnTheSharedSourceAtTheGivenPitch) {
    AudioManager::PlaySound(hit_);  // before start-up: nothing, no fault
    EXPECT_TRUE(AudioSystem::Instance().history().empty());
    AudioManager::OnInitialize();
    AudioManager::PlaySound(nullptr);
    EXPECT_TRUE(AudioSystem::Instance().history().empty());

    AudioManager::PlaySound(hit_);
    Frames(3);
    // The first sound lasts a second and is still playing. Pitch belongs to the shared source, so
    // the new value bends the older sound as well and both voices report 1.5.
    AudioManager::PlaySound(hit_, 1.5f);
    auto sounds = SoundVoices();
    ASSERT_EQ(sounds.size(), 2u);
    for (auto& v : sounds) {
        EXPECT_TRUE(v.oneShot);
        EXPECT_FLOAT_EQ(v.pitch, 1.5f);
    }
    EXPECT_FLOAT_EQ(AudioManager::soundSource()->pitch, 1.5f);
    // Sounds must follow the listener volume, since that is how SetSoundVolume reaches them.
    EXPECT_FALSE(AudioManager::soundSource()->ignoreListenerVolume);
}

TEST_F(AudioManagerTest, RandomTracksNeverRepeatTheLastChoiceUnlessTheRangeHoldsOne) {
    WriteTracks({"Music_01", "Music_02", "Music_03"});
    AudioManager::OnInitialize();
    EXPECT_EQ(Prefs::GetInt("AudioManager.LastRandomIndex", 99), 99);  // nothing stored yet
    std::set<std::string> seen;
    std::string last;
    for (int i = 0; i < 40; ++i) {
        AudioManager::PlayRandom(0, 3);  // 3 is clamped to the last track
        std::string track = CurrentTrack();
        EXPECT_NE(track, last) << "call " << i;
        // The stored value is the zero-based position and not the id: "Music_02" gives "02", then
        // 2 - 1 = 1.
        EXPECT_EQ(Prefs::GetInt("AudioManager.LastRandomIndex", -1), std::stoi(track.substr(6)) - 1);
        seen.insert(track);
        last = track;
    }
    EXPECT_EQ(seen.size(), 3u);
    // Calls without a volume argument use 0.2.
    EXPECT_FLOAT_EQ(AudioManager::currentSource().targetVolume, 0.2f);

    // A range of one index plays it even when it was the last; reversed bounds still serve.
    Prefs::SetInt("AudioManager.LastRandomIndex", 1);
    AudioManager::PlayRandom(1, 1);
    EXPECT_EQ(CurrentTrack(), "Music_02");
    for (int i = 0; i < 10; ++i) {
        AudioManager::PlayRandom(2, 1);
        EXPECT_NE(CurrentTrack(), last);
        EXPECT_TRUE(CurrentTrack() == "Music_02" || CurrentTrack() == "Music_03") << CurrentTrack();
        last = CurrentTrack();
    }
}

TEST_F(AudioManagerTest, WithOneTrackEveryRandomChoiceIsThatTrack) {
    WriteTracks({"Music_01"});
    AudioManager::OnInitialize();
    AudioManager::PlayRandom(0, 3);
    AudioManager::PlayRandom(0, 3);
    int starts = 0;
    // The history keeps starts, so it shows that the second call started the track again, which
    // the current track's name could not tell.
    for (auto& r : AudioSystem::Instance().history())
        if (r.loop) {
            EXPECT_EQ(r.clip, "Music_01");
            ++starts;
        }
    EXPECT_EQ(starts, 2);
}

TEST_F(AudioManagerTest, MissingMusicIsIgnoredWithoutAMessage) {
    // The capture opens before the first call, so it covers the calls made before start-up as
    // well.
    Log::Capture cap;
    WriteTracks({"Music_01"});
    AudioManager::PlayMusic(0);  // before start-up
    AudioManager::PlayRandom(0, 1);
    EXPECT_TRUE(AudioSystem::Instance().history().empty());

    AudioManager::OnInitialize();
    // A listed track whose file is gone; an empty folder.
    WriteTracks({}, R"({"path": "Musics/Music_04", "dire": "Musics/", "name": "Music_04", "ids": [4]})");
    AudioManager::PlayMusic(0);
    // Music_01.wav is still on disk from the first call, yet the empty catalogue decides. With no
    // tracks there is no count to take a position modulo of, so this case needs its own exit.
    WriteTracks({});
    AudioManager::PlayMusic(0);
    AudioManager::PlayRandom(0, 2);
    Frames(2);
    EXPECT_TRUE(AudioSystem::Instance().history().empty());
    EXPECT_EQ(AudioManager::currentSource().source.Get(), nullptr);
    EXPECT_EQ(cap.Count(LogType::Error) + cap.Count(LogType::Warning), 0);
}

TEST_F(AudioManagerTest, TheBuildsCatalogueListsTheGeneratedTracks) {
    // Switches from the test's temporary folder to the project's own assets. The catalogue must be
    // unloaded afterwards, or a cached one could answer.
    Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
    Tavrik::ResourceEx::Unload();
    std::vector<std::string> names;
    for (auto* f : Tavrik::ResourceEx::LoadAll("Musics", false))
        names.push_back(f->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Music_01", "Music_02", "Music_03"}));
    AudioManager::OnInitialize();
    AudioManager::PlayMusic(1);
    EXPECT_EQ(CurrentTrack(), "Music_02");
    // The generator's build stamp is not a resource.
    Tavrik::ResourceFiles::Unload();
    for (auto* f : Tavrik::ResourceFiles::FindAll("/", false))
        EXPECT_NE(f->name, "sounds");
    Tavrik::ResourceFiles::Unload();
}

// The catalogue generator over the source assets and a folder of generated files.
TEST_F(AudioManagerTest, TheCatalogueGeneratorMergesFoldersEarlierOnesFirst) {
    fs::path first = assets_ / "gen_first", second = assets_ / "gen_second";
    auto touch = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    auto run = [&](const std::string& extra, std::string* output) {
        // The folders are passed in order, the first taking precedence. Error output is merged
        // into standard output so that a failing check can print the generator's message.
        std::string command =
            "python3 " + std::string(PEL_SOURCE_DIR) + "/tools/catalogue/make_catalogue.py --assets '" +
            first.string() + "' --assets '" + second.string() + "' --out '" +
            (assets_ / "out.json").string() +
            "' --type Tavrik.ResourceFiles --strict 'Musics/' --exclude sounds.stamp " + extra + " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        if (!p) return -1;
        char buf[512];
        // fread returns 0 at the end of the output, which ends the loop. Reading everything before
        // pclose also keeps the generator from blocking on a full pipe.
        while (size_t n = fread(buf, 1, sizeof buf, p))
            output->append(buf, n);
        int status = pclose(p);
        // pclose returns a wait status, so the exit code has to be extracted. A run that did not
        // exit normally gives -1, which no exit code can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    touch(first / "Musics/Music_01.ogg");
    touch(first / "Configs/Core.json");
    touch(second / "Musics/Music_01.wav");  // hidden behind the first folder's file
    touch(second / "Musics/Music_02.wav");
    touch(second / "Sounds/Hit.wav");
    touch(second / "sounds.stamp");
    std::string output;
    ASSERT_EQ(run("--all", &output), 0) << output;
    Json j = Json::parse(std::ifstream(assets_ / "out.json"));
    std::vector<std::string> records;
    for (auto& f : j["files"])
        records.push_back(f["path"].get<std::string>() + "." + f["tags"][0].get<std::string>());
    // Six files yield four records: the second folder's Music_01.wav loses to the .ogg of the same
    // path, and the stamp is excluded. The expected list is in path order, not folder order.
    EXPECT_EQ(records, (std::vector<std::string>{"Configs/Core.json", "Musics/Music_01.ogg",
                                                 "Musics/Music_02.wav", "Sounds/Hit.wav"}));

    // The id rules hold across folders.
    touch(second / "Musics/Music_1.wav");
    // The runner appends, so without this the search below could match text of the first run.
    output.clear();
    EXPECT_EQ(run("", &output), 1);
    EXPECT_NE(output.find("Musics/Music_1.wav"), std::string::npos) << output;
}

}  // namespace
