#pragma once
// A tiny offline synthesiser: oscillators, envelopes, sweeps and a one-pole filter, mixing
// into a float buffer that is written as 16-bit mono WAV.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// Deterministic noise so every build writes the same files.
class Noise {
public:
    explicit Noise(uint32_t seed = 12345) : state_(seed) {}
    float Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return float(state_ >> 8) / float(1u << 24) * 2.0f - 1.0f;
    }

private:
    uint32_t state_;
};

struct Buffer {
    std::vector<float> samples;
    explicit Buffer(double seconds) : samples(size_t(seconds * kRate), 0.0f) {}
    double seconds() const { return double(samples.size()) / kRate; }
};

// Attack / decay / sustain level / release envelope over a note of `length` seconds.
struct Envelope {
    double attack = 0.005, decay = 0.05, sustain = 0.7, release = 0.05;
    double At(double t, double length) const;
};

struct Tone {
    Wave wave = Wave::Sine;
    double startHz = 440, endHz = 440;       // exponential sweep from start to end
    double vibratoHz = 0, vibratoDepth = 0;  // depth as a frequency ratio (0.02 = 2 %)
    double duty = 0.5;                       // square waves
    double gain = 0.5;
    Envelope env;
    double lowpassHz = 0;  // 0: no filter
};

// Adds a tone of `length` seconds at `start` seconds into the buffer.
void AddTone(Buffer& b, double start, double length, const Tone& tone, Noise& noise);
// Scales the buffer so its peak is `peak` (no-op for silence).
void Normalise(Buffer& b, double peak);
double NoteHz(int midiNote);
bool WriteWav(const std::string& path, const Buffer& b, std::string& error);

}  // namespace synth
