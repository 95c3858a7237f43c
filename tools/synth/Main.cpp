// Writes the game's sound effects and music tracks as WAV files:
//     pel_synth OUTDIR        → OUTDIR/Sounds/<Name>.wav, OUTDIR/Musics/Music_0N.wav
// Everything is synthesised from code, so the output is the same on every build.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/synth/Synth.h"

using namespace synth;

namespace {

// Sets only the fields the effects vary; vibrato and duty keep their defaults, so an effect that
// wants them changes the returned tone, as Heal does. Pass the same frequency twice for a steady
// pitch. Both must be above zero, because AddTone divides by the first and raises their ratio to a
// power.
Tone Make(Wave w, double hz0, double hz1, double gain, Envelope env, double lowpass = 0) {
    Tone t;
    t.wave = w;
    t.startHz = hz0;
    t.endHz = hz1;
    t.gain = gain;
    t.env = env;
    t.lowpassHz = lowpass;
    return t;
}

// With sustain at 0 the level falls straight from the peak to silence, so the rest of the tone
// after attack plus decay is silent: Perc(0.05) is done at 0.052 s of Click's 0.06 s.
Envelope Perc(double decay) { return {0.002, decay, 0.0, 0.01}; }
// Release is counted back from the end of the tone, not added after it: Pad(0.02, 0.4) on a 0.85 s
// tone starts fading at 0.45 s.
Envelope Pad(double attack, double release) { return {attack, 0.1, 0.8, release}; }

// The name becomes the file name, and seconds fixes the buffer size before build runs. AddTone
// cuts off whatever reaches past that size, so raise seconds when tones get longer.
struct Effect {
    const char* name;
    double seconds;
    std::function<void(Buffer&, Noise&)> build;
};

// Order matters: main seeds the noise of each effect from its position, counting from 1, so
// inserting or moving an entry changes the noise of those that shift. Gains only balance the
// layers within one effect, since main scales the finished mix.
std::vector<Effect> Effects() {
    return {
        {"Click", 0.06,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.01, Make(Wave::Noise, 8000, 8000, 0.4, Perc(0.008)), n);
             AddTone(b, 0, 0.06, Make(Wave::Sine, 1500, 1200, 0.6, Perc(0.05)), n);
         }},
        {"Start", 0.6,
         [](Buffer& b, Noise& n) {
             int notes[] = {60, 64, 67, 72};
             // Notes start every 0.11 s but last 0.12 s, so each runs slightly into the next. The
             // fourth starts at 0.33 s and ends at 0.59 s, just inside the 0.6 s buffer.
             for (int i = 0; i < 4; ++i)
                 AddTone(b, i * 0.11, i == 3 ? 0.26 : 0.12,
                         Make(Wave::Square, NoteHz(notes[i]), NoteHz(notes[i]), 0.3, {0.004, 0.05, 0.6, 0.04},
                              3000),
                         n);
         }},
        {"Win", 1.3,
         [](Buffer& b, Noise& n) {
             int notes[] = {67, 72, 76, 79};
             for (int i = 0; i < 4; ++i)
                 AddTone(b, i * 0.1, 0.12,
                         Make(Wave::Square, NoteHz(notes[i]), NoteHz(notes[i]), 0.25,
                              {0.004, 0.04, 0.7, 0.03}, 4000),
                         n);
             // The chord enters at 0.42 s, where the last note of the run ends (3 * 0.1 + 0.12),
             // and stops at 1.27 s of 1.3. Its four voices sound together, hence the lower gain
             // for each.
             for (int note : {72, 76, 79, 84})
                 AddTone(b, 0.42, 0.85,
                         Make(Wave::Saw, NoteHz(note), NoteHz(note), 0.15, Pad(0.02, 0.4), 2500), n);
         }},
        {"Lose", 1.1,
         [](Buffer& b, Noise& n) {
             int notes[] = {67, 66, 65};
             for (int i = 0; i < 3; ++i)
                 AddTone(
                     b, i * 0.25, 0.24,
                     Make(Wave::Saw, NoteHz(notes[i]), NoteHz(notes[i]), 0.3, {0.01, 0.05, 0.7, 0.05}, 1800),
                     n);
             AddTone(b, 0.75, 0.35, Make(Wave::Saw, NoteHz(64), NoteHz(58), 0.3, Pad(0.01, 0.2), 1500), n);
         }},
        {"MultiplyReward", 0.14,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.05, Make(Wave::Square, 988, 988, 0.3, {0.002, 0.02, 0.7, 0.01}), n);
             AddTone(b, 0.05, 0.09, Make(Wave::Square, 1319, 1319, 0.3, Perc(0.08)), n);
         }},
        {"Damage", 0.3,
         [](Buffer& b, Noise& n) {
             // For noise the two frequencies set how often a new random value is drawn: going from
             // 4000 to 1000 stretches each held value from about 5.5 samples to 22, so the hiss
             // grows duller.
             AddTone(b, 0, 0.25, Make(Wave::Noise, 4000, 1000, 0.5, Perc(0.2), 3000), n);
             AddTone(b, 0, 0.3, Make(Wave::Sine, 220, 60, 0.8, Perc(0.28)), n);
         }},
        {"Hit", 0.25,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.2, Make(Wave::Noise, 6000, 2000, 0.5, Perc(0.15), 5000), n);
             AddTone(b, 0, 0.25, Make(Wave::Sine, 180, 70, 0.7, Perc(0.22)), n);
         }},
        {"Punch", 0.2,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.06, Make(Wave::Noise, 3000, 3000, 0.5, Perc(0.05), 2500), n);
             AddTone(b, 0, 0.2, Make(Wave::Sine, 150, 50, 0.9, Perc(0.18)), n);
         }},
        {"Heal", 0.7,
         [](Buffer& b, Noise& n) {
             Tone t = Make(Wave::Sine, 400, 900, 0.45, Pad(0.05, 0.25));
             // Swings the rising pitch 3 % either way nine times a second; around 600 Hz that is
             // 582 to 618 Hz.
             t.vibratoHz = 9;
             t.vibratoDepth = 0.03;
             AddTone(b, 0, 0.7, t, n);
             AddTone(b, 0.1, 0.6, Make(Wave::Triangle, 800, 1800, 0.2, Pad(0.05, 0.3)), n);
         }},
        {"Weapon", 0.5,
         [](Buffer& b, Noise& n) {
             // These partials are not whole multiples of the lowest (1307 / 523 is about 2.5),
             // which gives a metallic ring instead of one clear note.
             for (double hz : {523.0, 1307.0, 2217.0, 3380.0})
                 AddTone(b, 0, 0.5, Make(Wave::Sine, hz, hz * 0.99, 0.25, Perc(0.45)), n);
             AddTone(b, 0, 0.03, Make(Wave::Noise, 9000, 9000, 0.4, Perc(0.025)), n);
         }},
        {"Crowbar", 0.6,
         [](Buffer& b, Noise& n) {
             for (double hz : {410.0, 1130.0, 1960.0, 2890.0})
                 AddTone(b, 0, 0.6, Make(Wave::Sine, hz, hz, 0.25, Perc(0.55)), n);
             AddTone(b, 0, 0.04, Make(Wave::Noise, 7000, 7000, 0.5, Perc(0.035)), n);
         }},
        {"Accelerator", 0.8,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.8, Make(Wave::Saw, 100, 600, 0.4, Pad(0.05, 0.2), 2000), n);
             AddTone(b, 0, 0.8, Make(Wave::Noise, 2000, 6000, 0.15, Pad(0.1, 0.3), 4000), n);
         }},
        {"Boost", 0.7,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.7, Make(Wave::Saw, 120, 720, 0.4, Pad(0.03, 0.2), 2500), n);
             AddTone(b, 0, 0.7, Make(Wave::Noise, 3000, 8000, 0.12, Pad(0.05, 0.3), 5000), n);
         }},
        {"Slow", 0.7,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.7, Make(Wave::Saw, 600, 150, 0.4, Pad(0.02, 0.2), 1500), n);
         }},
        {"Obstacle", 0.45,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.45, Make(Wave::Noise, 2500, 600, 0.6, Perc(0.4), 1800), n);
             AddTone(b, 0, 0.3, Make(Wave::Sine, 90, 40, 0.7, Perc(0.28)), n);
         }},
        {"Jump", 0.22,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 0.22, Make(Wave::Square, 300, 750, 0.3, {0.003, 0.05, 0.6, 0.05}, 3500), n);
         }},
        {"Death", 1.0,
         [](Buffer& b, Noise& n) {
             AddTone(b, 0, 1.0, Make(Wave::Square, 500, 60, 0.3, Pad(0.01, 0.3), 2000), n);
             AddTone(b, 0, 0.6, Make(Wave::Noise, 3000, 500, 0.35, Perc(0.55), 2500), n);
         }},
    };
}

// A loop of `bars` bars of 4/4 at `bpm`: chords, bass, an arpeggio and drums. Every note ends
// inside the loop so it repeats without a click.
Buffer Music(int bpm, const std::vector<std::vector<int>>& chords, Wave lead, uint32_t seed, int bars) {
    // At 120 bpm a beat is 0.5 s, so eight bars make a 16 s buffer.
    const double beat = 60.0 / bpm;
    Buffer b(bars * 4 * beat);
    Noise n(seed);
    for (int bar = 0; bar < bars; ++bar) {
        // Chords repeat when there are more bars than chords: eight bars over four chords play the
        // progression twice. Neither the list nor a chord in it may be empty, as their sizes are
        // divisors and chord[0] is read.
        const auto& chord = chords[size_t(bar) % chords.size()];
        double t0 = bar * 4 * beat;
        // Stopping 0.02 s before the bar line lets the release of the last bar finish inside the
        // buffer.
        for (int note : chord)
            AddTone(b, t0, 4 * beat - 0.02,
                    Make(Wave::Saw, NoteHz(note), NoteHz(note), 0.06, Pad(0.15, 0.3), 1200), n);
        for (int q = 0; q < 4; ++q) {
            // The first note listed counts as the root, so reordering a chord changes the bass: 57
            // gives 45, which is 110 Hz.
            int root = chord[0] - 12;
            AddTone(b, t0 + q * beat, beat * 0.9,
                    Make(Wave::Triangle, NoteHz(root), NoteHz(root), 0.35, {0.005, 0.1, 0.6, 0.05}), n);
            AddTone(b, t0 + q * beat, 0.18, Make(Wave::Sine, 120, 45, 0.7, Perc(0.16)), n);  // kick
            AddTone(b, t0 + (q + 0.5) * beat, 0.05, Make(Wave::Noise, 9000, 9000, 0.15, Perc(0.04), 8000),
                    n);  // hat
        }
        // Eight half-beat notes walk through the chord an octave up and wrap around: a three-note
        // chord plays 0 1 2 0 1 2 0 1, and the next bar starts again at its first note.
        for (int e = 0; e < 8; ++e) {
            int note = chord[size_t(e) % chord.size()] + 12;
            AddTone(b, t0 + e * beat / 2, beat / 2 * 0.8,
                    Make(lead, NoteHz(note), NoteHz(note), 0.12, {0.005, 0.08, 0.5, 0.04}, 3000), n);
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pel_synth OUTDIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out / "Sounds", ec);
    fs::create_directories(out / "Musics", ec);
    if (ec) {
        std::fprintf(stderr, "pel_synth: cannot create %s: %s\n", out.string().c_str(), ec.message().c_str());
        return 1;
    }
    std::string error;
    uint32_t seed = 1;
    for (const Effect& e : Effects()) {
        Buffer b(e.seconds);
        // A generator per effect keeps the number of noise values one effect draws from altering
        // the next.
        Noise n(seed++);
        e.build(b, n);
        // Must follow the last layer: the mixed sum can pass 1.0, which WriteWav would clip.
        Normalise(b, 0.8);
        if (!WriteWav((out / "Sounds" / (std::string(e.name) + ".wav")).string(), b, error)) {
            std::fprintf(stderr, "pel_synth: %s\n", error.c_str());
            return 1;
        }
    }
    const Buffer tracks[] = {
        Music(120, {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, Wave::Square, 101, 8),
        Music(132, {{50, 53, 57}, {46, 50, 53}, {48, 52, 55}, {45, 49, 52}}, Wave::Triangle, 202, 8),
        Music(110, {{52, 55, 59}, {48, 52, 55}, {55, 59, 62}, {50, 54, 57}}, Wave::Saw, 303, 8),
    };
    for (int i = 0; i < 3; ++i) {
        // Normalise works in place and tracks is const, hence the copy. Music peaks at 0.7, a
        // little under the 0.8 of the effects.
        Buffer b = tracks[i];
        Normalise(b, 0.7);
        char name[32];
        std::snprintf(name, sizeof name, "Music_%02d.wav", i + 1);
        if (!WriteWav((out / "Musics" / name).string(), b, error)) {
            std::fprintf(stderr, "pel_synth: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
