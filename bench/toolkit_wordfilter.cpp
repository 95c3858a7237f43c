// The word filter on a chat message: Censore of a 1 KB message against a 500-word list, with
// the filter's PCRE2 matchers and, for comparison, the same patterns in std::regex.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "toolkit/WordFilter.h"

namespace {

struct Corpus {
    std::vector<std::string> words;
    std::string message;
};

// 500 made-up words and a message of about 1 KB that holds a few of them, some disguised.
const Corpus& TheCorpus() {
    // Built on first use and then shared, so the engines are compared on the same words and
    // message.
    static const Corpus corpus = [] {
        Corpus c;
        // A fixed seed makes the corpus the same on every run, so timings can be compared between
        // runs.
        uint32_t state = 12345;
        auto next = [&state](uint32_t range) {
            state = state * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so the lowest eight are
            // dropped before the modulo.
            return (state >> 8) % range;
        };
        while (c.words.size() < 500) {
            std::string w;
            // Words get 4 to 7 letters, as next(4) gives 0 to 3.
            for (uint32_t n = 4 + next(4); n > 0; --n)
                w += static_cast<char>('a' + next(26));
            c.words.push_back(w);
        }
        const char* chat[] = {"hey", "did",    "you",  "see",   "that",  "race",  "yesterday", "the",
                              "bot", "on",     "lane", "three", "was",   "crazy", "fast",      "lol",
                              "i",   "jumped", "off",  "ramp",  "and",   "hit",   "him",       "with",
                              "a",   "bat",    "gg",   "next",  "level", "please"};
        int k = 0;
        while (c.message.size() < 1024) {
            // Plain listed words come at k = 5, 42, 79 and so on: k = 5 takes word 65, k = 42
            // takes 546 % 500 = 46. The spread-out ones start at k = 11 with word 77.
            if (k % 37 == 5) {
                c.message += c.words[static_cast<size_t>(k * 13) % c.words.size()];
            } else if (k % 53 == 11) {
                // A listed word with its letters spread out: "w.o.r.d".
                const std::string& w = c.words[static_cast<size_t>(k * 7) % c.words.size()];
                for (size_t i = 0; i < w.size(); ++i) {
                    if (i > 0) c.message += '.';
                    c.message += w[i];
                }
            } else {
                // The 30 must match the number of entries in chat.
                c.message += chat[next(30)];
            }
            c.message += (k % 11 == 10) ? ". " : " ";
            ++k;
        }
        // The loop can overshoot by part of a word, so the message is cut to exactly 1,024 bytes.
        c.message.resize(1024);
        return c;
    }();
    return corpus;
}

// Counts replacements by their mark. The corpus message holds no asterisks, and stepping 3 past
// each find makes two adjacent marks count as two.
double Hits(const std::string& censored) {
    double n = 0;
    for (size_t at = censored.find("***"); at != std::string::npos; at = censored.find("***", at + 3))
        ++n;
    return n;
}

void BM_Censore_Pcre2(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    // Setup stays outside the timed loop, so only Censore is measured.
    Tavrik::BadWordsFinder::Initialize(c.words);
    size_t jitted = 0;
    // Reported beside the timing because a matcher without JIT compilation runs at a different
    // speed.
    for (const auto& m : Tavrik::BadWordsFinder::badWordMatchers)
        jitted += m.IsJitCompiled();
    std::string out;
    for (auto _ : state) {
        out = Tavrik::BadWordsFinder::Censore(c.message, "***");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["matchers"] = static_cast<double>(Tavrik::BadWordsFinder::badWordMatchers.size());
    state.counters["jit"] = static_cast<double>(jitted);
    state.counters["hits"] = Hits(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.message.size()));
}
BENCHMARK(BM_Censore_Pcre2)->Unit(benchmark::kMicrosecond);

// Every pattern run on every pass, without the letter-pair test that skips most of them: the
// regular-expression engines compared like for like.
void BM_Censore_Pcre2_EveryPattern(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    Tavrik::BadWordsFinder::Initialize(c.words);
    std::string out, scratch;
    for (auto _ : state) {
        // Starts from the uncensored message each time; otherwise later iterations would find the
        // words already replaced.
        out = c.message;
        for (const auto& m : Tavrik::BadWordsFinder::badWordMatchers) {
            // The result is in scratch only when something was replaced. Swapping hands it to the
            // next pattern without a copy and keeps both buffers for reuse.
            if (m.ReplaceAll(out, "***", scratch)) out.swap(scratch);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["hits"] = Hits(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.message.size()));
}
BENCHMARK(BM_Censore_Pcre2_EveryPattern)->Unit(benchmark::kMicrosecond);

void BM_HasBadWord_Pcre2_Clean(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    Tavrik::BadWordsFinder::Initialize(c.words);
    std::string text;
    // Each piece is 5 bytes, so the text ends at 205 pieces and 1,025 bytes; the throughput below
    // uses that real size.
    for (size_t i = 0; text.size() < 1024; ++i)
        text += (i % 2 ? "lane " : "race ");
    for (auto _ : state)
        benchmark::DoNotOptimize(Tavrik::BadWordsFinder::HasBadWord(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HasBadWord_Pcre2_Clean)->Unit(benchmark::kMicrosecond);

void BM_Censore_StdRegex(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    std::vector<std::regex> patterns;
    patterns.reserve(c.words.size());
    for (const std::string& w : c.words) {
        // Compiled before the timed loop, from the pattern text that BuildPattern gives for each
        // word.
        patterns.emplace_back(Tavrik::BadWordsFinder::BuildPattern(w),
                              std::regex::ECMAScript | std::regex::icase | std::regex::multiline);
    }
    std::string out;
    for (auto _ : state) {
        out = c.message;
        // Patterns run one after another on the previous result, the same order of work as in
        // BM_Censore_Pcre2_EveryPattern.
        for (const std::regex& p : patterns)
            out = std::regex_replace(out, p, "***");
        benchmark::DoNotOptimize(out.data());
    }
    // Both engines must agree, or the comparison means nothing.
    Tavrik::BadWordsFinder::Initialize(c.words);
    // Checked after timing, so it costs the figure nothing. Initialize is called here too because
    // this benchmark can be run alone.
    if (out != Tavrik::BadWordsFinder::Censore(c.message, "***")) state.SkipWithError("outputs differ");
    state.counters["hits"] = Hits(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.message.size()));
}
BENCHMARK(BM_Censore_StdRegex)->Unit(benchmark::kMicrosecond);

// A listed word of one repeated letter against a chat message that holds a long run of that
// letter followed by another letter: the letter groups can split the run in very many ways and
// the search tries all of them before it fails. Bounded by the filter's search budget.
void BM_Censore_RepeatedLetterRun(benchmark::State& state) {
    Tavrik::BadWordsFinder::Initialize({"zzzzzzz", "bad"});
    std::string message = "hey " + std::string(40, 'z') + "b that was a bad race";
    std::string out;
    for (auto _ : state) {
        out = Tavrik::BadWordsFinder::Censore(message, "***");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["hits"] = Hits(out);
}
BENCHMARK(BM_Censore_RepeatedLetterRun)->Unit(benchmark::kMicrosecond);

}  // namespace
