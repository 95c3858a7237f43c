/*
 * Mixes tones into float sample buffers and saves them as WAV files. AddTone runs each sample
 * through oscillator, low-pass filter, gain and envelope, then adds it to what the buffer holds,
 * so tones can overlap. Sums may pass 1.0, so Normalise belongs after the last tone and before
 * WriteWav, which clamps.
 */
#include "tools/synth/Synth.h"

#include <algorithm>
#include <cstdio>

namespace synth {

double Envelope::At(double t, double length) const {
    if (t < 0 || t > length) return 0;
    double level;
    if (t < attack) level = t / attack;
    else if (t < attack + decay) level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
    else level = sustain;
    double untilEnd = length - t;
    // Release scales the level reached so far, so it also works on notes too short to reach
    // sustain. With sustain 0.6 and release 0.04, the level 0.02 s before the end is 0.3.
    if (untilEnd < release) level *= untilEnd / release;
    return std::max(0.0, level);
}

void AddTone(Buffer& b, double start, double length, const Tone& tone, Noise& noise) {
    size_t first = size_t(std::max(0.0, start) * kRate);
    size_t count = size_t(length * kRate);
    double phase = 0;
    double filtered = 0;
    // One-pole filter coefficient; 1.0 makes the filter pass its input unchanged.
    double alpha = tone.lowpassHz > 0 ? 1.0 - std::exp(-2.0 * kPi * tone.lowpassHz / kRate) : 1.0;
    float held = 0;  // noise is held for a sample period of the tone's frequency
    // Starting at 1 makes the first sample draw a noise value at once.
    double noisePhase = 1;
    for (size_t i = 0; i < count && first + i < b.samples.size(); ++i) {
        double t = double(i) / kRate;
        double k = length > 0 ? t / length : 0;
        // Equal times give equal pitch ratios: 400 to 900 Hz passes 600 Hz halfway.
        double hz = tone.startHz * std::pow(tone.endHz / tone.startHz, k);
        if (tone.vibratoHz > 0) hz *= 1.0 + tone.vibratoDepth * std::sin(2 * kPi * tone.vibratoHz * t);
        // Accumulating phase keeps the waveform continuous while the frequency changes.
        phase += hz / kRate;
        phase -= std::floor(phase);
        double v = 0;
        switch (tone.wave) {
            case Wave::Sine:
                v = std::sin(2 * kPi * phase);
                break;
            case Wave::Square:
                v = phase < tone.duty ? 1.0 : -1.0;
                break;
            case Wave::Saw:
                v = 2.0 * phase - 1.0;
                break;
            case Wave::Triangle:
                v = 1.0 - 4.0 * std::fabs(phase - 0.5);
                break;
            case Wave::Noise:
                noisePhase += hz / kRate;
                if (noisePhase >= 1) {
                    noisePhase -= std::floor(noisePhase);
                    held = noise.Next();
                }
                v = held;
                break;
        }
        filtered += alpha * (v - filtered);
        b.samples[first + i] += float(filtered * tone.gain * tone.env.At(t, length));
    }
}

void Normalise(Buffer& b, double peak) {
    float m = 0;
    for (float s : b.samples)
        m = std::max(m, std::fabs(s));
    // Leaves silent or empty buffers alone and avoids dividing by zero.
    if (m <= 1e-9f) return;
    float k = float(peak / m);
    for (float& s : b.samples)
        s *= k;
}

double NoteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

bool WriteWav(const std::string& path, const Buffer& b, std::string& error) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t dataBytes = uint32_t(b.samples.size() * 2);
    tag("RIFF");
    // Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header,
    // then the samples.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (float s : b.samples) {
        long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        u16(uint16_t(int16_t(v)));
    }
    // Writing beside the target and renaming at the end keeps a failed write from leaving a
    // partial file at path.
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot create " + temp;
        return false;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fflush(f) == 0 && ok;
    // The call stands before ok so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace synth
