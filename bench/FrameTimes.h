#pragma once
// The frame-time counters the render benchmarks report: fps over the measured frames, the
// median frame and the 99th percentile, in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline void ReportFrameTimes(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    double total = 0;
    for (double v : ms)
        total += v;
    state.counters["fps"] = 1000.0 * double(ms.size()) / total;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
}
