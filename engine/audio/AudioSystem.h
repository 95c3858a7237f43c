#pragma once
// The sound backend: OpenAL Soft, or a silent backend that plays nothing but keeps the
// same timing (voices advance by unscaled frame time and end when their clip ends). Either
// way it records what was started, so tests can check it.
//
// Headless engines use the silent backend unless Init asks otherwise. When no sound device
// opens the OpenAL backend falls back to silent. The backend is made on first use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {

class AudioClip;
class AudioSource;

enum class AudioBackend { Auto, OpenAL, Silent };

// One start of a sound.
struct PlayRecord {
    std::string clip;  // the clip's name
    float volume = 1;  // effective gain when started
    float pitch = 1;
    bool loop = false;
    bool oneShot = false;
    double realTime = 0;  // Time::realtimeSinceStartup at the start
};

struct VoiceInfo {
    int id = 0;
    std::string clip;
    float gain = 0;  // effective gain now
    float pitch = 1;
    float time = 0;  // seconds into the clip
    bool loop = false;
    bool oneShot = false;
    bool paused = false;
};

class AudioSystem : public EngineSystem {
public:
    static AudioSystem& Instance();

    // Chooses the backend (stopping all voices). Auto: OpenAL, falling back to silent.
    // Returns the backend in use.
    AudioBackend Init(AudioBackend wanted);
    void Shutdown();
    AudioBackend backend() const { return backend_; }
    bool IsSilent() const { return backend_ != AudioBackend::OpenAL; }
    const std::string& deviceName() const { return deviceName_; }

    // Voices (used by AudioSource).
    int Start(AudioSource* owner, const std::shared_ptr<AudioClip>& clip, bool oneShot, float volumeScale,
              bool loop, float startTime);
    void Stop(int voice);
    void StopAll(const AudioSource* owner);
    void SetPaused(int voice, bool paused);
    void SetPausedAll(const AudioSource* owner, bool paused);
    bool IsPlaying(int voice) const;  // started, not ended, not paused
    bool Exists(int voice) const;
    float Time(int voice) const;
    void Seek(int voice, float seconds);
    int CountFor(const AudioSource* owner) const;
    // Applies volume, pitch and listener changes to every voice now (also done every frame).
    void Refresh();

    // What has been started since the last ClearHistory, oldest first: the most recent
    // kHistoryLimit / 2 to kHistoryLimit starts (older ones are forgotten, so long play keeps a
    // bounded record).
    static constexpr size_t kHistoryLimit = 512;
    const std::vector<PlayRecord>& history() const { return history_; }
    void ClearHistory() { history_.clear(); }
    void ActiveVoices(std::vector<VoiceInfo>& out) const;

    // Hands an OpenAL buffer of a dying clip back (deleted when its device still lives).
    static void ReleaseBuffer(uint32_t buffer, uint32_t generation);

    void EndFrame() override;
    int Order() const override { return 50; }

    ~AudioSystem() override;

private:
    AudioSystem() = default;
    struct Voice;
    struct Device;
    Voice* Find(int id);
    const Voice* Find(int id) const;
    float GainOf(const Voice& v) const;
    void Advance(float seconds);
    void EnsureInit();

    AudioBackend backend_ = AudioBackend::Silent;
    bool initialised_ = false;
    std::string deviceName_;
    std::unique_ptr<Device> device_;
    std::vector<std::unique_ptr<Voice>> voices_;
    std::vector<PlayRecord> history_;
    int nextId_ = 1;
    uint32_t generation_ = 0;
};

}  // namespace engine
