#pragma once
// The process-wide audio service: one-shot sound effects through one shared source, looping
// music tracks from the resource folder "Musics" with cross-fades, and the player's music and
// sound volumes kept in the preference store.
//
// Sound effects are attenuated by the engine's master (listener) volume, which the manager
// keeps equal to SoundVolume. Music sources ignore the master volume and carry their own
// volume, targetVolume × MusicVolume × MusicVolumeFactor, so music and sounds switch
// independently.
//
// The manager lives on the hidden, persistent object "AudioManager", created by the start-up
// hook after the first scene has loaded (OnInitialize). Before that, and after the object is
// gone, playing does nothing. Missing clips, an empty "Musics" folder and tracks that do not
// load are ignored without a message (a track file that exists but does not decode is named by
// the clip loader). Main thread only.
//
// Tracks are chosen by position in the catalogue's list of "Musics" (ResourceEx::LoadAll, sorted
// by id). Fades run in game time: while the time scale is 0 they stand still.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace Tavrik {

class AudioManagerMono;

// A music track's source and the volume asked for it before the player's settings apply.
struct MusicSource {
    float targetVolume = 1;
    engine::Ref<engine::AudioSource> source;
};

class AudioManager {
public:
    AudioManager() = delete;

    static constexpr const char* kMusicVolumeKey = "AudioManager.MusicVolume";
    static constexpr const char* kSoundVolumeKey = "AudioManager.SoundVolume";
    static constexpr const char* kMusicVolumeFactorKey = "AudioManager.MusicVolumeFactor";
    static constexpr const char* kMusicFolder = "Musics";

    // --- Volumes (stored preferences; defaults 1, 1 and 0.5) ------------------------------
    // Setting MusicVolume or MusicVolumeFactor changes the playing track's volume at once.
    static float MusicVolume();
    static void SetMusicVolume(float value);
    // Setting SoundVolume sets the engine's master volume too.
    static float SoundVolume();
    static void SetSoundVolume(float value);
    static float MusicVolumeFactor();
    static void SetMusicVolumeFactor(float value);

    // Plays the clip once on the shared sound source, over whatever it is still playing, then
    // sets that source's pitch (which applies to everything it plays). Nothing for a null clip.
    static void PlaySound(const std::shared_ptr<engine::AudioClip>& soundClip, float pitch = 1);

    // Plays track `index` of "Musics" (taken modulo the number of tracks) in a loop, fading it
    // in over `fadeInTime` seconds (0 → 1) while the previous track fades out over
    // `fadeOutTime` and is destroyed after it. Fade times of 0 or less are instant.
    static void PlayMusic(int index, float volume = 1, float fadeInTime = 1, float fadeOutTime = 1);
    // Plays a random track of fromIndex..toIndex (inclusive, clamped to the tracks there are;
    // given in either order) other than the one the previous call chose, unless the range
    // holds only that one. The choice is remembered across runs.
    static void PlayRandom(int fromIndex, int toIndex, float volume = 0.2f, float fadeInTime = 1,
                           float fadeOutTime = 1);

    // Start-up hook (after the first scene): creates the hidden, persistent "AudioManager"
    // object with the manager's component (once; again only after that object was destroyed).
    static void OnInitialize();

    // The manager's component, its sound source and the music now playing (or last started).
    static AudioManagerMono* mono();
    static engine::AudioSource* soundSource();
    static const MusicSource& currentSource();

private:
    friend class AudioManagerMono;
    static constexpr const char* kLastRandomIndexKey = "AudioManager.LastRandomIndex";
    static void ApplyMusicVolume();
};

// The manager's component on the "AudioManager" object: owns the sound source and runs the
// fades.
class AudioManagerMono : public engine::Component {
public:
    // Reused by every fade step.
    engine::EndOfFrame waitForFrame;

    // Sets the master volume to SoundVolume and adds the shared sound source.
    void Awake() override;

    // Starts `clip` as the new current track (fading out the previous one).
    engine::Routine Play(std::shared_ptr<engine::AudioClip> clip, float volume, float fadeInTime,
                         float fadeOutTime);
    engine::Routine FadeOut(engine::Ref<engine::AudioSource> source, float fadeOutTime);

private:
    engine::Routine DestroyAfter(engine::Ref<engine::AudioSource> source, float seconds);
};

}  // namespace Tavrik
