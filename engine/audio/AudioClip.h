#pragma once
// Sound data in memory: 16-bit PCM, interleaved by channel. Clips decode from WAV (any format
// SDL reads: PCM 8/16/32-bit, float, ADPCM) and Ogg Vorbis, and load through Resources:
//     auto clip = Resources::LoadOther<AudioClip>("Sounds/Hit");   // Sounds/Hit.wav or .ogg
// Files are looked up in the assets folder first, then in the folder of sounds generated at
// build time (AudioClip::GeneratedFolder()).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace engine {

class AudioClip {
public:
    AudioClip() = default;
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    std::string name;
    // The resource path it was loaded from ("Sounds/Hit"), empty for clips made in code.
    std::string resourcePath;

    // A silent clip of `lengthSamples` frames (fill it with SetData).
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels,
                                             int frequency);
    // A clip holding the given interleaved samples.
    static std::shared_ptr<AudioClip> FromPcm16(std::string name, std::vector<int16_t> interleaved,
                                                int channels, int frequency);
    // Decodes WAV ("RIFF") or Ogg Vorbis ("OggS") bytes; null with `error` set otherwise.
    static std::shared_ptr<AudioClip> Decode(std::string name, const std::vector<uint8_t>& bytes,
                                             std::string* error = nullptr);

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    int samples() const { return frames_; }  // frames (samples per channel)
    float length() const { return frequency_ > 0 ? float(frames_) / float(frequency_) : 0.0f; }
    const std::vector<int16_t>& pcm() const { return pcm_; }

    // Samples as floats in [-1, 1], interleaved, from frame `offsetSamples`; false when out
    // of range.
    bool GetData(std::vector<float>& out, int offsetSamples) const;
    bool SetData(const std::vector<float>& data, int offsetSamples);

    // The folder of generated sounds (Resources::ContentFolder()/assets-generated; PEL_GENERATED_ASSETS in the
    // environment overrides it; SetGeneratedFolder for tests).
    static std::string GeneratedFolder();
    static void SetGeneratedFolder(std::string folder);
    // The file a resource path resolves to (".wav" then ".ogg", assets folder first), or "".
    static std::string FindFile(const std::string& resourcePath);

    // Backend state (the OpenAL buffer and the device generation it belongs to).
    uint32_t backendBuffer = 0;
    uint32_t backendGeneration = 0;
    uint64_t version() const { return version_; }
    uint64_t backendVersion = 0;

private:
    int channels_ = 1;
    int frequency_ = 44100;
    int frames_ = 0;
    std::vector<int16_t> pcm_;
    uint64_t version_ = 1;
};

// Clip fields in templates and assets hold a resource path: "Sounds/Hit" or
// {"resource": "Sounds/Hit"}; null or "" for none. A path that does not load reads as none
// with an error naming it.
template <>
struct JsonCodec<std::shared_ptr<AudioClip>> {
    static void Write(Json& j, const std::shared_ptr<AudioClip>& clip);
    static void Read(const Json& j, std::shared_ptr<AudioClip>& clip, JsonReadContext& c);
};

}  // namespace engine
