/*
 * Turns WAV and Ogg Vorbis bytes, or samples made in code, into clips of interleaved 16-bit PCM
 * with one or two channels. A resource path is resolved to a file by FindFile, its bytes go to
 * Decode, which picks a decoder by signature, and both decoders hand their samples to FromPcm16,
 * where channel count, rate and length are made consistent. The loader registered during static
 * initialisation runs that chain for Resources and records the path, which the JSON codec later
 * writes out. The generated-sounds folder is shared by the whole process and guarded by a mutex.
 */
#include "engine/audio/AudioClip.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/platform/Files.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#endif
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

namespace {

// Guards both variables below, so a reader never sees the flag set without the matching folder.
std::mutex gFolderMutex;
std::string gGeneratedOverride;
// Kept apart from the string so that an empty override still counts as one; FindFile then skips
// the generated folder.
bool gHasOverride = false;

int16_t ToPcm16(float v) {
    v = std::clamp(v, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lround(v * 32767.0f));
}

// WAV through SDL: whatever format it holds is converted to interleaved 16-bit.
std::shared_ptr<AudioClip> DecodeWav(std::string name, const std::vector<uint8_t>& bytes,
                                     std::string& error) {
    // The stream reads straight from `bytes` without copying, so the vector must stay alive until
    // loading ends.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The argument 1 makes SDL close the stream itself, on failure too, so `rw` must not be closed
    // here.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) {
        error = std::string("not a readable WAV file (") + SDL_GetError() + ")";
        return nullptr;
    }
    // At least 1, because the count is used as a divisor below.
    const int channels = std::max<int>(1, spec.channels);
    const int bytesPerSample = SDL_AUDIO_BITSIZE(spec.format) / 8;
    if (bytesPerSample <= 0) {
        // From here on SDL owns a loaded buffer, so each way out has to release it with
        // SDL_FreeWAV.
        SDL_FreeWAV(buffer);
        error = "WAV file with an unknown sample format";
        return nullptr;
    }
    const size_t count = length / size_t(bytesPerSample);
    // Drops an incomplete last frame: 7 samples in stereo leave 6.
    std::vector<int16_t> pcm(count - count % size_t(channels));
    const bool bigEndian = SDL_AUDIO_ISBIGENDIAN(spec.format);
    // `i` counts single samples, not frames, so the channel order carries over unchanged.
    for (size_t i = 0; i < pcm.size(); ++i) {
        const Uint8* p = buffer + i * size_t(bytesPerSample);
        switch (spec.format) {
            case AUDIO_U8:
                // Unsigned 8-bit is centred on 128: 128 becomes 0, 0 becomes -32768 and 255
                // becomes 32512.
                pcm[i] = int16_t((int(p[0]) - 128) << 8);
                break;
            case AUDIO_S8:
                pcm[i] = int16_t(int8_t(p[0]) << 8);
                break;
            case AUDIO_S16LSB:
                // Assembled byte by byte, so the result doesn't depend on the host's byte order.
                // The cast restores the sign: bytes FF FF give 65535, stored as -1.
                pcm[i] = int16_t(p[0] | (p[1] << 8));
                break;
            case AUDIO_S16MSB:
                pcm[i] = int16_t(p[1] | (p[0] << 8));
                break;
            case AUDIO_U16LSB:
                // Moves the unsigned midpoint 32768 to 0, so 0 becomes -32768 and 65535 becomes
                // 32767.
                pcm[i] = int16_t((p[0] | (p[1] << 8)) - 32768);
                break;
            case AUDIO_U16MSB:
                pcm[i] = int16_t((p[1] | (p[0] << 8)) - 32768);
                break;
            case AUDIO_S32LSB:
            case AUDIO_S32MSB: {
                int32_t v =
                    bigEndian
                        ? int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                        : int32_t(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
                // Keeps the upper 16 bits: 0x12345678 becomes 0x1234.
                pcm[i] = int16_t(v >> 16);
                break;
            }
            case AUDIO_F32LSB:
            case AUDIO_F32MSB: {
                uint32_t u = bigEndian
                                 ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                                 : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                float f;
                // Copies the bit pattern; a cast would convert the integer's numeric value
                // instead.
                std::memcpy(&f, &u, 4);
                // NaN would pass through the clamp in ToPcm16 and has no defined rounding, so
                // non-finite samples become silence.
                pcm[i] = ToPcm16(std::isfinite(f) ? f : 0.0f);
                break;
            }
            default:
                pcm[i] = 0;
        }
    }
    SDL_FreeWAV(buffer);
    return AudioClip::FromPcm16(std::move(name), std::move(pcm), channels, spec.freq);
}

std::shared_ptr<AudioClip> DecodeOgg(std::string name, const std::vector<uint8_t>& bytes,
                                     std::string& error) {
    int channels = 0, rate = 0;
    short* out = nullptr;
    int frames = stb_vorbis_decode_memory(bytes.data(), int(bytes.size()), &channels, &rate, &out);
    if (frames < 0 || !out || channels <= 0 || rate <= 0) {
        if (out) std::free(out);
        error = "not a readable Ogg Vorbis file";
        return nullptr;
    }
    // `frames` counts samples per channel, so the buffer holds frames × channels values: 100
    // stereo frames are 200 shorts.
    std::vector<int16_t> pcm(out, out + size_t(frames) * size_t(channels));
    // stb_vorbis allocates the output with malloc, hence free once the samples are copied.
    std::free(out);
    return AudioClip::FromPcm16(std::move(name), std::move(pcm), channels, rate);
}

// "Sounds/Hit" gives "Hit"; a path without a slash comes back whole.
std::string LastPart(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Registers the clip loader with Resources at start-up.
[[maybe_unused]] const bool gLoaderRegistered = [] {
    // The result is type-erased to shared_ptr<void>, which keeps the original deleter, so
    // ~AudioClip still runs on the last release.
    Resources::RegisterLoader(typeid(AudioClip), [](const std::string& path) -> std::shared_ptr<void> {
        std::string file = AudioClip::FindFile(path);
        if (file.empty()) return nullptr;  // a missing clip is not an error here: callers decide
        auto bytes = Files::ReadAllBytes(file);
        if (!bytes) {
            Log::Errorf("AudioClip: cannot read \"{}\"", file);
            return nullptr;
        }
        std::string error;
        auto clip = AudioClip::Decode(LastPart(path), *bytes, &error);
        if (!clip) {
            Log::Errorf("AudioClip: \"{}\": {}", file, error);
            return nullptr;
        }
        // Set only here, after decoding succeeds; without it the JSON codec would write the clip
        // as null.
        clip->resourcePath = path;
        return clip;
    });
    return true;
}();

}  // namespace

AudioClip::~AudioClip() {
    // 0 means no backend buffer was made. The generation goes along because a buffer belongs to
    // one particular device generation.
    if (backendBuffer) AudioSystem::ReleaseBuffer(backendBuffer, backendGeneration);
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels,
                                             int frequency) {
    channels = std::max(1, channels);
    // A negative length yields an empty clip. More than two channels are allocated in full here
    // and reduced by FromPcm16, so the frame count stays as asked.
    std::vector<int16_t> pcm(size_t(std::max(0, lengthSamples)) * size_t(channels), 0);
    return FromPcm16(std::move(name), std::move(pcm), channels, frequency);
}

std::shared_ptr<AudioClip> AudioClip::FromPcm16(std::string name, std::vector<int16_t> interleaved,
                                                int channels, int frequency) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->channels_ = std::clamp(channels, 1, 2);
    if (channels > 2) {
        // Mixed down to stereo: the backend plays mono and stereo only.
        size_t frames = interleaved.size() / size_t(channels);
        std::vector<int16_t> stereo(frames * 2);
        for (size_t f = 0; f < frames; ++f) {
            // Takes the first two channels of each frame: with 6 channels, frame 2 reads samples
            // 12 and 13.
            stereo[f * 2] = interleaved[f * size_t(channels)];
            stereo[f * 2 + 1] = interleaved[f * size_t(channels) + 1];
        }
        interleaved = std::move(stereo);
    }
    // At least 1, so length() can divide by it.
    c->frequency_ = std::max(1, frequency);
    // Must be computed before the samples are moved away on the next line.
    c->frames_ = int(interleaved.size() / size_t(c->channels_));
    c->pcm_ = std::move(interleaved);
    // Trims a partial last frame so that pcm_ holds exactly frames_ × channels_ values, which
    // GetData and SetData rely on: 5 stereo samples become 2 frames, 4 values.
    c->pcm_.resize(size_t(c->frames_) * size_t(c->channels_));
    return c;
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, const std::vector<uint8_t>& bytes,
                                             std::string* error) {
    std::string why;
    std::shared_ptr<AudioClip> clip;
    // The size is tested first so that memcmp stays within the data.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
        clip = DecodeWav(std::move(name), bytes, why);
    else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        clip = DecodeOgg(std::move(name), bytes, why);
    else why = "neither a WAV nor an Ogg Vorbis file";
    // `error` may be null, and is left untouched on success.
    if (!clip && error) *error = why;
    return clip;
}

bool AudioClip::GetData(std::vector<float>& out, int offsetSamples) const {
    // An offset equal to frames_ is accepted and gives an empty result; on false `out` keeps its
    // old contents.
    if (offsetSamples < 0 || offsetSamples > frames_) return false;
    size_t start = size_t(offsetSamples) * size_t(channels_);
    out.resize(pcm_.size() - start);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = pcm_[start + i] / 32767.0f;
    return true;
}

bool AudioClip::SetData(const std::vector<float>& data, int offsetSamples) {
    if (offsetSamples < 0 || offsetSamples > frames_) return false;
    size_t start = size_t(offsetSamples) * size_t(channels_);
    // Writing never lengthens the clip: data past the end is ignored, and shorter data leaves the
    // remaining samples as they were.
    size_t n = std::min(data.size(), pcm_.size() - start);
    for (size_t i = 0; i < n; ++i)
        pcm_[start + i] = ToPcm16(data[i]);
    // Marks the samples as changed. The count starts at 1 while backendVersion starts at 0, so the
    // two differ on a new clip as well.
    ++version_;
    return true;
}

// Precedence is the explicit override, then a non-empty environment variable, then the content
// folder. The variable is read on each call, not cached.
std::string AudioClip::GeneratedFolder() {
    std::lock_guard lock(gFolderMutex);
    if (gHasOverride) return gGeneratedOverride;
    if (const char* env = std::getenv("PEL_GENERATED_ASSETS"); env && *env) return env;
    return Resources::ContentFolder() + "/assets-generated";
}

void AudioClip::SetGeneratedFolder(std::string folder) {
    std::lock_guard lock(gFolderMutex);
    gGeneratedOverride = std::move(folder);
    gHasOverride = true;
}

std::string AudioClip::FindFile(const std::string& resourcePath) {
    // Refuses any path containing "..", even inside a name such as "a..b".
    if (resourcePath.empty() || resourcePath.find("..") != std::string::npos) return {};
    if (auto f = Resources::FindFile(resourcePath, {"wav", "ogg"})) return *f;
    std::string generated = GeneratedFolder();
    if (generated.empty()) return {};
    // The extension is appended, so "Sounds/Hit" tries Sounds/Hit.wav before Sounds/Hit.ogg.
    for (const char* ext : {".wav", ".ogg"}) {
        std::string candidate = Files::Combine(generated, resourcePath + ext);
        if (Files::Exists(candidate)) return candidate;
    }
    return {};
}

void JsonCodec<std::shared_ptr<AudioClip>>::Write(Json& j, const std::shared_ptr<AudioClip>& clip) {
    // A clip made in code has no path to store, so it is written as null and reads back as none.
    if (!clip || clip->resourcePath.empty()) j = nullptr;
    else j = clip->resourcePath;
}

void JsonCodec<std::shared_ptr<AudioClip>>::Read(const Json& j, std::shared_ptr<AudioClip>& clip,
                                                 JsonReadContext& c) {
    std::string path;
    if (j.is_null()) {
        clip.reset();
        return;
    }
    // Neither accepted form matching reports a failure and leaves `clip` as it was, whereas a path
    // that fails to load sets it to null.
    if (j.is_string()) path = j.get<std::string>();
    else if (j.is_object() && j.contains("resource") && j["resource"].is_string())
        path = j["resource"].get<std::string>();
    else return c.Fail("expected an audio clip path");
    if (path.empty()) {
        clip.reset();
        return;
    }
    clip = Resources::LoadOther<AudioClip>(path);
    if (!clip) c.Fail("audio clip \"" + path + "\" not found");
}

}  // namespace engine
