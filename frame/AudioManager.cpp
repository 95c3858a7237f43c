/*
 * Keeps music and sound playback behind static calls that share one process-wide state: the
 * component, the sound source and the current music source. OnInitialize has to run first, because
 * playing does nothing without the component. PlayRandom picks a position and hands it to
 * PlayMusic, which loads the clip and starts Play as a routine. Play starts FadeOut for the old
 * source, puts a new source in its place and fades that in. A fade-in is not cancelled from
 * outside: it ends itself when the shared state names another source.
 */
#include "frame/AudioManager.h"
#include "frame/testing/Reset.h"

#include <algorithm>
#include <limits>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/math/Math.h"
#include "engine/math/Random.h"
#include "engine/prefs/Prefs.h"
#include "toolkit/ResourceEx.h"

namespace Tavrik {

namespace {
struct AudioState {
    engine::Ref<AudioManagerMono> mono;
    engine::Ref<engine::AudioSource> soundSource;
    MusicSource currentSource;
};

// Created on first use and never deleted, so the state outlasts other statics and does not depend
// on their initialisation order.
AudioState& S() {
    static auto* s = new AudioState();
    return *s;
}

// The largest volume step of one frame for a fade lasting `seconds` per unit of volume.
float FadeStep(float seconds) {
    // The negated test also catches NaN. An infinite step makes MoveTowards land in one go;
    // otherwise 2 seconds at a frame time of 0.02 gives a step of 0.01.
    if (!(seconds > 0)) return std::numeric_limits<float>::infinity();
    return engine::Time::deltaTime() / seconds;
}

// For example, a track asked for at 0.2 with MusicVolume 1 and factor 0.5 plays at 0.1.
float EffectiveMusicVolume() {
    return S().currentSource.targetVolume * AudioManager::MusicVolume() * AudioManager::MusicVolumeFactor();
}

// The catalogue's music tracks, loaded as clips by position.
std::vector<const ResourceEx::File*> Tracks() {
    return ResourceEx::LoadAll(AudioManager::kMusicFolder, false);
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Volumes

float AudioManager::MusicVolume() { return engine::Prefs::GetFloat(kMusicVolumeKey, 1.0f); }

void AudioManager::SetMusicVolume(float value) {
    engine::Prefs::SetFloat(kMusicVolumeKey, value);
    // The preference has to be written first, because the volume applied here is computed by
    // reading it back.
    ApplyMusicVolume();
}

float AudioManager::SoundVolume() { return engine::Prefs::GetFloat(kSoundVolumeKey, 1.0f); }

void AudioManager::SetSoundVolume(float value) {
    engine::Prefs::SetFloat(kSoundVolumeKey, value);
    engine::AudioListener::SetVolume(value);
}

float AudioManager::MusicVolumeFactor() { return engine::Prefs::GetFloat(kMusicVolumeFactorKey, 0.5f); }

void AudioManager::SetMusicVolumeFactor(float value) {
    engine::Prefs::SetFloat(kMusicVolumeFactorKey, value);
    ApplyMusicVolume();
}

void AudioManager::ApplyMusicVolume() {
    engine::AudioSource* source = S().currentSource.source.Get();
    if (!source) return;
    // Jumps straight to the target, so a fade-in still under way finds nothing left to raise and
    // ends. A track fading out is no longer the current source and is not touched.
    source->volume = EffectiveMusicVolume();
    engine::AudioSystem::Instance().Refresh();
}

// ---------------------------------------------------------------------------------------
// Playing

void AudioManager::PlaySound(const std::shared_ptr<engine::AudioClip>& soundClip, float pitch) {
    engine::AudioSource* source = S().soundSource.Get();
    if (!soundClip || !source) return;
    source->PlayOneShot(soundClip);
    if (source->pitch != pitch) {
        source->pitch = pitch;
        engine::AudioSystem::Instance().Refresh();
    }
}

void AudioManager::PlayMusic(int index, float volume, float fadeInTime, float fadeOutTime) {
    AudioManagerMono* m = S().mono.Get();
    if (!m) return;
    auto tracks = Tracks();
    if (tracks.empty()) return;
    int count = int(tracks.size());
    // In C++ the remainder of a negative index is negative, hence the second step: with 5 tracks,
    // -1 gives -1, then 4, then 4, while 7 gives 2.
    int at = ((index % count) + count) % count;
    auto clip = engine::Resources::LoadOther<engine::AudioClip>(tracks[size_t(at)]->path);
    if (!clip) return;
    m->StartRoutine(m->Play(std::move(clip), volume, fadeInTime, fadeOutTime));
}

void AudioManager::PlayRandom(int fromIndex, int toIndex, float volume, float fadeInTime, float fadeOutTime) {
    // Tested before drawing, so no choice is remembered while there is nothing to play it.
    if (!S().mono) return;
    int count = int(Tracks().size());
    if (count == 0) return;
    // std::clamp needs a lower bound no greater than the upper one, which the empty check above
    // ensures. With 5 tracks, 3..9 becomes 3..4.
    fromIndex = std::clamp(fromIndex, 0, count - 1);
    toIndex = std::clamp(toIndex, 0, count - 1);
    if (toIndex < fromIndex) std::swap(fromIndex, toIndex);
    // The default -1 lies outside every clamped range, so the first draw excludes nothing.
    int last = engine::Prefs::GetInt(kLastRandomIndexKey, -1);
    int chosen = fromIndex;
    if (toIndex > fromIndex) {
        // Uniform over the range without the last choice: draw from one index fewer and step
        // over the last one.
        bool excludeLast = last >= fromIndex && last <= toIndex;
        // The upper bound is exclusive. For 0..3 with last 1 the draw gives 0, 1 or 2, and the
        // step below turns these into 0, 2 or 3.
        chosen = engine::Random::Range(fromIndex, toIndex + (excludeLast ? 0 : 1));
        if (excludeLast && chosen >= last) ++chosen;
    }
    engine::Prefs::SetInt(kLastRandomIndexKey, chosen);
    PlayMusic(chosen, volume, fadeInTime, fadeOutTime);
}

// ---------------------------------------------------------------------------------------
// Lifecycle

void AudioManager::OnInitialize() {
    if (S().mono) return;
    engine::Object* o = engine::Object::Create("AudioManager");
    o->SetHideFlags(engine::HideFlags::HideInHierarchy);
    engine::DontDestroyOnLoad(o);
    S().mono = o->AddComponent<AudioManagerMono>();
}

AudioManagerMono* AudioManager::mono() { return S().mono.Get(); }
engine::AudioSource* AudioManager::soundSource() { return S().soundSource.Get(); }
const MusicSource& AudioManager::currentSource() { return S().currentSource; }

// ---------------------------------------------------------------------------------------
// Component

void AudioManagerMono::Awake() {
    engine::AudioListener::SetVolume(AudioManager::SoundVolume());
    S().soundSource = gameObject()->AddComponent<engine::AudioSource>();
}

// The clip is taken by value because the coroutine goes on after the call returns, when a
// reference to the caller's variable would dangle.
engine::Routine AudioManagerMono::Play(std::shared_ptr<engine::AudioClip> clip, float volume,
                                       float fadeInTime, float fadeOutTime) {
    MusicSource& current = S().currentSource;
    // Must come before current.source is replaced below, while it still names the old track.
    if (current.source) StartRoutine(FadeOut(current.source, fadeOutTime));

    engine::AudioSource* added = gameObject()->AddComponent<engine::AudioSource>();
    added->ignoreListenerVolume = true;
    added->loop = true;
    added->playOnAwake = false;
    added->volume = 0;
    added->clip = std::move(clip);
    added->Play();
    engine::Ref<engine::AudioSource> source = added;
    // From here on the previous track's fade-in sees another current source and ends at its next
    // step, so it does not work against FadeOut.
    current.source = source;
    current.targetVolume = volume;

    // The target follows the player's settings while fading, so turning music down or off
    // mid-fade is not undone by the fade. A newer track takes over and ends this fade.
    for (;;) {
        // Resolved anew after each wait, since the source may have been destroyed in the meantime.
        engine::AudioSource* s = source.Get();
        if (!s || S().currentSource.source.Get() != s) co_return;
        float target = EffectiveMusicVolume();
        if (!(s->volume < target)) co_return;
        s->volume = engine::Mathf::MoveTowards(s->volume, target, FadeStep(fadeInTime));
        co_await waitForFrame;
    }
}

engine::Routine AudioManagerMono::FadeOut(engine::Ref<engine::AudioSource> source, float fadeOutTime) {
    // Destruction runs on its own timer, because the fade may finish earlier: from volume 0.5 with
    // a fadeOutTime of 2, the source is silent after about 1 second and destroyed after 2.
    StartRoutine(DestroyAfter(source, fadeOutTime));
    for (;;) {
        engine::AudioSource* s = source.Get();
        if (!s || !(s->volume > 0)) co_return;
        s->volume = engine::Mathf::MoveTowards(s->volume, 0.0f, FadeStep(fadeOutTime));
        co_await waitForFrame;
    }
}

engine::Routine AudioManagerMono::DestroyAfter(engine::Ref<engine::AudioSource> source, float seconds) {
    co_await engine::WaitSeconds(std::max(0.0f, seconds));
    if (engine::AudioSource* s = source.Get()) engine::Destroy(s);
}

PEL_REGISTER_TYPE(AudioManagerMono, "Tavrik.AudioManagerMono");

PEL_STARTUP_HOOK(AfterSceneLoad, AudioManager_OnInitialize) { AudioManager::OnInitialize(); }

}  // namespace Tavrik

// Test support (frame/testing/Reset.h): forgets the state above.
void pel::testing::ResetAudioManager() {
    using namespace Tavrik;
    // The object has to be destroyed before the state is replaced, as the state holds the
    // reference used to reach it.
    if (AudioManagerMono* m = S().mono.Get()) engine::Destroy(m->gameObject());
    S() = AudioState{};
}
