#pragma once
// The balance chart: the first-try win rate of each level as bars (left axis, 0–100 %) and
// the mean duration of the wins as a line with dots (right axis, seconds), drawn in software
// with the default font and written as a PNG.

#include <optional>
#include <string>
#include <vector>

namespace pel {

struct PlotLevel {
    int level = 0;
    int runs = 0;
    double winRate = 0;                 // 0 … 1
    std::optional<double> meanSeconds;  // mean game seconds of the wins; none without a win
};

// Size of the chart in pixels.
constexpr int kPlotWidth = 1200;
constexpr int kPlotHeight = 675;

// Draws the chart under `title` and writes it to `path` through a temporary file. False, with
// `error` set, when the font is missing or the file cannot be written.
bool WriteBalancePlot(const std::string& path, const std::string& title, const std::vector<PlotLevel>& levels,
                      std::string& error);

}  // namespace pel
