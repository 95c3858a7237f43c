/*
 * Plays sounds as numbered voices, through OpenAL when a device opens and otherwise by keeping
 * time without output. An AudioSource asks the shared AudioSystem for a voice, keeps the id of its
 * main one and passes that id to later calls; a finished or stopped voice is simply no longer
 * found. EndFrame moves the silent voices on, sends gains, pitches and pauses to OpenAL, then
 * drops what has finished. Listener volume and pause are file-wide state that the gain and pause
 * rules consult. Nothing here takes a lock, so calls must not overlap between threads.
 */
#include "engine/audio/AudioSystem.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
float gListenerVolume = 1;
bool gListenerPause = false;
// Set when Instance() first runs. Code that only stops or queries sounds tests this pointer, so it
// does not create the audio system just to find nothing playing.
AudioSystem* gInstance = nullptr;
}  // namespace

struct AudioSystem::Voice {
    int id = 0;
    // Not owned. The source's destructor stops its voices, so this pointer does not outlive the
    // source.
    AudioSource* owner = nullptr;
    std::shared_ptr<AudioClip> clip;
    bool oneShot = false;
    bool loop = false;
    float volumeScale = 1;
    bool paused = false;
    // Set by Advance for voices without an OpenAL source; the others are judged by their OpenAL
    // state.
    bool ended = false;
    float position = 0;  // silent backend: seconds into the clip
    // 0 means no OpenAL source. Such a voice is timed by Advance even while a device is open, for
    // example when no more sources could be generated.
    ALuint source = 0;
};

struct AudioSystem::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Stopped sources waiting for reuse by Start. They are deleted in Shutdown, while the context
    // is still current.
    std::vector<ALuint> freeSources;
    std::vector<ALuint> doomedBuffers;
};

// ---------------------------------------------------------------------------------------
// Listener

float AudioListener::volume() { return gListenerVolume; }
void AudioListener::SetVolume(float v) {
    // NaN and infinity become full volume, because clamp would let a NaN through.
    gListenerVolume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
    if (gInstance) gInstance->Refresh();
}
bool AudioListener::pause() { return gListenerPause; }
void AudioListener::SetPause(bool paused) {
    gListenerPause = paused;
    if (gInstance) gInstance->Refresh();
}

// ---------------------------------------------------------------------------------------
// System

AudioSystem& AudioSystem::Instance() {
    static AudioSystem* system = [] {
        auto* s = new AudioSystem();  // lives for the process: sources may outlive statics
        gInstance = s;
        Engine::Instance().AddSystem(s);
        return s;
    }();
    return *system;
}

AudioSystem::~AudioSystem() { Shutdown(); }

void AudioSystem::EnsureInit() {
    if (!initialised_) Init(Engine::Instance().IsHeadless() ? AudioBackend::Silent : AudioBackend::Auto);
}

AudioBackend AudioSystem::Init(AudioBackend wanted) {
    Shutdown();
    // Set before the device is tried, so a failed open is not repeated on every Start; the silent
    // backend stays until the next Init or Shutdown.
    initialised_ = true;
    backend_ = AudioBackend::Silent;
    deviceName_ = "silent";
    if (wanted == AudioBackend::Silent) return backend_;
    // OpenAL Soft does not fall back to a null device by itself; give it one to fall back to
    // unless the environment already chose.
    if (!std::getenv("ALSOFT_DRIVERS") && !std::getenv("ALSOFT_CONF"))
        setenv("ALSOFT_DRIVERS", "pulse,alsa,oss,null", 0);
    auto d = std::make_unique<Device>();
    d->device = alcOpenDevice(nullptr);
    if (!d->device) {
        Log::Warning("Audio: no sound device opens; sounds are silent");
        return backend_;
    }
    d->context = alcCreateContext(d->device, nullptr);
    if (!d->context || !alcMakeContextCurrent(d->context)) {
        // The context goes before the device that owns it. The local Device holds plain pointers
        // and frees neither by itself.
        if (d->context) alcDestroyContext(d->context);
        alcCloseDevice(d->device);
        Log::Warning("Audio: the sound device has no usable context; sounds are silent");
        return backend_;
    }
    const ALCchar* name = alcGetString(d->device, ALC_DEVICE_SPECIFIER);
    deviceName_ = name ? name : "OpenAL";
    alListenerf(AL_GAIN, 1.0f);
    device_ = std::move(d);
    backend_ = AudioBackend::OpenAL;
    // Opening and closing a device each raise the generation: the first device gets 1, its
    // shutdown makes it 2, the next device gets 3. A buffer stamped 1 is then never taken for one
    // of device 3.
    ++generation_;
    return backend_;
}

// Sources are deleted while their context is still current, then the context and the device go.
// Clearing initialised_ lets the next Start choose a backend again.
void AudioSystem::Shutdown() {
    for (auto& v : voices_)
        if (v->source && device_) {
            alSourceStop(v->source);
            alSourcei(v->source, AL_BUFFER, 0);
            alDeleteSources(1, &v->source);
        }
    voices_.clear();
    if (device_) {
        if (!device_->freeSources.empty())
            alDeleteSources(ALsizei(device_->freeSources.size()), device_->freeSources.data());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(device_->context);
        alcCloseDevice(device_->device);
        device_.reset();
        ++generation_;  // buffers of the old device are gone with it
    }
    backend_ = AudioBackend::Silent;
    initialised_ = false;
}

void AudioSystem::ReleaseBuffer(uint32_t buffer, uint32_t generation) {
    // After a device change the same number may name another clip's buffer, so a buffer from
    // another generation is left alone.
    if (!gInstance || !gInstance->device_ || generation != gInstance->generation_) return;
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
}

AudioSystem::Voice* AudioSystem::Find(int id) {
    for (auto& v : voices_)
        if (v->id == id) return v.get();
    return nullptr;
}

const AudioSystem::Voice* AudioSystem::Find(int id) const {
    for (auto& v : voices_)
        if (v->id == id) return v.get();
    return nullptr;
}

// Multiplies source volume, voice scale and listener volume: 0.8, 0.5 and 0.5 give 0.2. The source
// volume is capped at 1 but the scale is not, so a one-shot may exceed 1. Without an owner the
// result is 0, as it is for a product that is not finite.
float AudioSystem::GainOf(const Voice& v) const {
    if (!v.owner || v.owner->mute) return 0;
    float g = std::clamp(v.owner->volume, 0.0f, 1.0f) * std::max(0.0f, v.volumeScale);
    if (!v.owner->ignoreListenerVolume) g *= gListenerVolume;
    return std::isfinite(g) ? g : 0.0f;
}

// Returns the new voice's id, or 0 when the clip is null or has no samples; in that case nothing
// is recorded in the history. Ids start at 1, so 0 can stand for "no voice" in AudioSource.
int AudioSystem::Start(AudioSource* owner, const std::shared_ptr<AudioClip>& clip, bool oneShot,
                       float volumeScale, bool loop, float startTime) {
    EnsureInit();
    if (!clip || clip->samples() == 0) return 0;
    auto v = std::make_unique<Voice>();
    v->id = nextId_++;
    v->owner = owner;
    v->clip = clip;
    v->oneShot = oneShot;
    // A one-shot never loops: its caller keeps no id, so a looping one could only be ended through
    // StopAll.
    v->loop = loop && !oneShot;
    v->volumeScale = volumeScale;
    v->position = std::clamp(startTime, 0.0f, clip->length());
    float pitch = owner ? owner->pitch : 1.0f;
    if (device_) {
        // The buffer is kept on the clip and shared by its voices. It is uploaded again when the
        // device has changed or the clip's version differs from the uploaded one.
        if (!clip->backendBuffer || clip->backendGeneration != generation_ ||
            clip->backendVersion != clip->version()) {
            if (clip->backendBuffer && clip->backendGeneration == generation_) {
                ALuint old = clip->backendBuffer;
                alDeleteBuffers(1, &old);
            }
            ALuint b = 0;
            alGenBuffers(1, &b);
            alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip->pcm().data(),
                         ALsizei(clip->pcm().size() * sizeof(int16_t)), clip->frequency());
            clip->backendBuffer = b;
            clip->backendGeneration = generation_;
            clip->backendVersion = clip->version();
        }
        ALuint s = 0;
        if (!device_->freeSources.empty()) {
            s = device_->freeSources.back();
            device_->freeSources.pop_back();
        } else {
            // Clears any earlier error, so the check below reports on alGenSources alone. On
            // failure the voice still starts, with source 0 and silent timing.
            alGetError();
            alGenSources(1, &s);
            if (alGetError() != AL_NO_ERROR) s = 0;
        }
        if (s) {
            // Relative to the listener at the origin, so the sound has no direction or distance.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0, 0, 0);
            alSourcei(s, AL_BUFFER, ALint(clip->backendBuffer));
            alSourcei(s, AL_LOOPING, v->loop ? AL_TRUE : AL_FALSE);
            alSourcef(s, AL_GAIN, GainOf(*v));
            // OpenAL does not accept a zero or negative pitch, so the low end is 0.01.
            alSourcef(s, AL_PITCH, std::clamp(pitch, 0.01f, 4.0f));
            if (v->position > 0) alSourcef(s, AL_SEC_OFFSET, v->position);
            alSourcePlay(s);
            v->source = s;
        }
    }
    if (history_.size() >= kHistoryLimit) {
        // At 512 records the oldest 256 go in one move, and the push below makes 257. Dropping
        // half at a time avoids shifting the whole list on every start.
        history_.erase(history_.begin(), history_.begin() + kHistoryLimit / 2);
    } else if (history_.capacity() == 0) {
        history_.reserve(kHistoryLimit);
    }
    history_.push_back({clip->name, GainOf(*v), pitch, v->loop, oneShot, Time::realtimeSinceStartup()});
    int id = v->id;
    voices_.push_back(std::move(v));
    // The source was set playing above; with the listener paused, Refresh pauses it at once
    // instead of at the end of the frame.
    if (gListenerPause && owner && !owner->ignoreListenerPause) Refresh();
    return id;
}

void AudioSystem::Stop(int voice) {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i]->id == voice) {
            if (voices_[i]->source && device_) {
                alSourceStop(voices_[i]->source);
                // Detaches the clip's buffer before pooling the source, since OpenAL refuses to
                // delete a buffer that is still attached to one.
                alSourcei(voices_[i]->source, AL_BUFFER, 0);
                device_->freeSources.push_back(voices_[i]->source);
            }
            voices_.erase(voices_.begin() + long(i));
            return;
        }
}

void AudioSystem::StopAll(const AudioSource* owner) {
    // Runs backwards because Stop erases from the list: removing index 3 shifts only entries
    // already visited.
    for (size_t i = voices_.size(); i-- > 0;)
        if (voices_[i]->owner == owner) Stop(voices_[i]->id);
}

void AudioSystem::SetPaused(int voice, bool paused) {
    Voice* v = Find(voice);
    if (!v || v->paused == paused) return;
    v->paused = paused;
    Refresh();
}

void AudioSystem::SetPausedAll(const AudioSource* owner, bool paused) {
    for (auto& v : voices_)
        if (v->owner == owner) v->paused = paused;
    Refresh();
}

bool AudioSystem::Exists(int voice) const { return Find(voice) != nullptr; }

bool AudioSystem::IsPlaying(int voice) const {
    const Voice* v = Find(voice);
    if (!v || v->paused || v->ended) return false;
    if (v->source && device_) {
        ALint state = 0;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        // A voice held by the listener's pause still counts as playing, as it does in the silent
        // backend; one paused by its own source was ruled out above.
        return state == AL_PLAYING || (state == AL_PAUSED && gListenerPause);
    }
    return true;
}

float AudioSystem::Time(int voice) const {
    const Voice* v = Find(voice);
    if (!v) return 0;
    if (v->source && device_) {
        ALfloat t = 0;
        // With a source, OpenAL keeps the position; v->position then holds just the start or last
        // seek point.
        alGetSourcef(v->source, AL_SEC_OFFSET, &t);
        return t;
    }
    return v->position;
}

void AudioSystem::Seek(int voice, float seconds) {
    Voice* v = Find(voice);
    if (!v || !v->clip) return;
    v->position = std::clamp(seconds, 0.0f, v->clip->length());
    if (v->source && device_) alSourcef(v->source, AL_SEC_OFFSET, v->position);
}

int AudioSystem::CountFor(const AudioSource* owner) const {
    int n = 0;
    for (auto& v : voices_)
        if (v->owner == owner) ++n;
    return n;
}

// Does nothing without a device, since silent voices have their gain and pause worked out when
// needed.
void AudioSystem::Refresh() {
    if (!device_) return;
    for (auto& v : voices_) {
        if (!v->source) continue;
        alSourcef(v->source, AL_GAIN, GainOf(*v));
        alSourcef(v->source, AL_PITCH, std::clamp(v->owner ? v->owner->pitch : 1.0f, 0.01f, 4.0f));
        // A voice is held by its own pause or by the listener's, unless its source ignores the
        // latter. Lifting one pause therefore does not resume a voice the other still holds.
        bool hold = v->paused || (gListenerPause && !(v->owner && v->owner->ignoreListenerPause));
        ALint state = 0;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        // Acts only on a playing or paused source. A stopped one is left as it is, because playing
        // it again would restart a finished sound.
        if (hold && state == AL_PLAYING) alSourcePause(v->source);
        else if (!hold && state == AL_PAUSED) alSourcePlay(v->source);
    }
}

void AudioSystem::Advance(float seconds) {
    for (auto& v : voices_) {
        // Voices with an OpenAL source are skipped, as OpenAL moves them itself.
        if (v->source || v->paused || v->ended || !v->clip) continue;
        if (gListenerPause && !(v->owner && v->owner->ignoreListenerPause)) continue;
        float pitch = v->owner ? std::max(0.0f, v->owner->pitch) : 1.0f;
        v->position += seconds * pitch;
        float len = v->clip->length();
        if (v->position >= len) {
            // Keeps the overshoot, so loops stay in time: in a 2 s clip, 1.9 s plus 0.3 s lands at
            // 0.2 s. The length test avoids fmod by zero.
            if (v->loop && len > 0) v->position = std::fmod(v->position, len);
            else v->ended = true;
        }
    }
}

void AudioSystem::EndFrame() {
    if (voices_.empty()) return;
    // Unscaled time, so slowing or stopping game time does not slow sounds down.
    Advance(Time::unscaledDeltaTime());
    Refresh();
    // Ended voices are dropped; a source asks for its clip voice by id and finds none.
    for (size_t i = voices_.size(); i-- > 0;) {
        Voice& v = *voices_[i];
        bool done = v.ended;
        if (v.source && device_) {
            ALint state = 0;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            // Paused sources are not AL_STOPPED, so they survive this sweep.
            done = state == AL_STOPPED;
        }
        if (done) Stop(v.id);
    }
}

void AudioSystem::ActiveVoices(std::vector<VoiceInfo>& out) const {
    out.clear();
    for (auto& v : voices_) {
        if (v->ended) continue;
        out.push_back({v->id, v->clip ? v->clip->name : "", GainOf(*v), v->owner ? v->owner->pitch : 1.0f,
                       Time(v->id), v->loop, v->oneShot, v->paused});
    }
}

// ---------------------------------------------------------------------------------------
// Source

PEL_REGISTER_TYPE(AudioSource, "AudioSource");
PEL_REGISTER_TYPE(AudioListener, "AudioListener");

AudioSource::~AudioSource() {
    // Needed because voices hold a bare pointer to this source, which Refresh and Advance would
    // follow.
    if (gInstance) gInstance->StopAll(this);
}

void AudioSource::Awake() {}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    if (gInstance) gInstance->StopAll(this);
    mainVoice_ = 0;
    paused_ = false;
}

void AudioSource::OnDestroy() {
    if (gInstance) gInstance->StopAll(this);
    mainVoice_ = 0;
}

// Restarts the main clip from the beginning. Only the previous main voice is cut off; one-shots
// play on, whereas Stop ends them too.
void AudioSource::Play() {
    auto& sys = AudioSystem::Instance();
    if (mainVoice_) sys.Stop(mainVoice_);
    mainVoice_ = clip ? sys.Start(this, clip, false, 1.0f, loop, 0) : 0;
    paused_ = false;
}

void AudioSource::Stop() {
    if (!gInstance) return;
    gInstance->StopAll(this);
    mainVoice_ = 0;
    paused_ = false;
}

void AudioSource::Pause() {
    if (!gInstance) return;
    paused_ = true;
    gInstance->SetPausedAll(this, true);
}

void AudioSource::UnPause() {
    if (!gInstance) return;
    paused_ = false;
    gInstance->SetPausedAll(this, false);
}

// The voice id is dropped, so isPlaying, time and SetTime do not see one-shots. Stop, Pause and
// activeVoiceCount reach them through the owner.
void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) return;
    AudioSystem::Instance().Start(this, oneShot, true, volumeScale, false, 0);
}

bool AudioSource::isPlaying() const { return gInstance && mainVoice_ && gInstance->IsPlaying(mainVoice_); }

float AudioSource::time() const { return gInstance && mainVoice_ ? gInstance->Time(mainVoice_) : 0.0f; }

void AudioSource::SetTime(float seconds) {
    if (gInstance && mainVoice_) gInstance->Seek(mainVoice_, seconds);
}

int AudioSource::activeVoiceCount() const { return gInstance ? gInstance->CountFor(this) : 0; }

}  // namespace engine
