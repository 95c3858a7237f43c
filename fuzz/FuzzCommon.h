#pragma once
// What every fuzz target shares: one headless engine for the whole run, a data folder of its
// own under /dev/shm or /tmp (removed at exit), the shipped assets, a silent log, and the oracle check.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pel_fuzz {

// Idempotent: the first call sets everything up.
void Init();
// The data folder of this run (persistent data and cache are below it).
const std::string& DataDir();

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Fails the run (an abort libFuzzer reports with the input) when an oracle does not hold.
[[noreturn]] void Violated(const char* what, std::string_view detail);
#define PEL_FUZZ_CHECK(cond, detail)                        \
    do {                                                    \
        if (!(cond)) ::pel_fuzz::Violated(#cond, (detail)); \
    } while (0)

// Destroys every scene object made by the input and runs a frame, so that no input leaves
// anything behind for the next.
void ResetScene();

}  // namespace pel_fuzz
