#pragma once
// Sound playback in the scene.
//
// An AudioSource plays its `clip` (Play, Stop, Pause, UnPause; `time` reads and seeks), and any
// number of overlapping one-shots (PlayOneShot). Its loudness is
// volume × (ignoreListenerVolume ? 1 : AudioListener::volume()), one-shots also × their
// volume scale; changes apply at once to what is playing. Disabling or destroying the source
// stops everything it plays; enabling it with playOnAwake starts its clip.

#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Object.h"

namespace engine {

class AudioSource : public Component {
public:
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;
    float volume = 1;  // 0 .. 1
    float pitch = 1;   // playback speed factor
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    bool ignoreListenerVolume = false;
    bool ignoreListenerPause = false;

    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
        v("clip", clip);
        v("volume", volume);
        v("pitch", pitch);
        v("loop", loop);
        v("playOnAwake", playOnAwake);
        v("mute", mute);
        v("ignoreListenerVolume", ignoreListenerVolume);
    }

    void Play();
    void Stop();  // stops the clip and the one-shots
    void Pause();
    void UnPause();
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);
    // Whether the clip (not a one-shot) is playing (paused counts as not playing).
    bool isPlaying() const;
    // Seconds into the clip.
    float time() const;
    void SetTime(float seconds);
    // Voices this source has now (clip and one-shots).
    int activeVoiceCount() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    int mainVoice_ = 0;
    bool paused_ = false;
};

// The master volume (and pause) of everything that does not ignore the listener.
class AudioListener : public Component {
public:
    static float volume();
    static void SetVolume(float v);  // clamped to 0 .. 1
    static bool pause();
    static void SetPause(bool paused);
};

}  // namespace engine
