/*
 * Draws the win rate bars and the mean duration line of the levels into an RGB pixel buffer in
 * memory and writes it as a PNG. Picture holds the buffer; its shapes and texts end in Blend,
 * which clips and mixes one pixel at a time. Text is first rendered to a coverage mask, then
 * blended upright or turned. Nothing keeps layers apart, so the order of the drawing calls decides
 * what lies on top: grid, bars, line, discs, axes, legend.
 */
#include "app/Plot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/platform/Files.h"
#include "engine/render/Png.h"
#include "engine/ui/Font.h"

namespace pel {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kInk{40, 40, 40};
constexpr Rgb kGrid{222, 222, 222};
constexpr Rgb kBar{70, 130, 180};
constexpr Rgb kLine{226, 110, 20};
constexpr Rgb kMuted{120, 120, 120};

// Coverage of a text, rows from the top down.
struct TextMask {
    int width = 0, height = 0;
    int baseline = 0;  // row of the baseline
    // One byte per pixel, row after row without padding: 0 is empty, 255 fully covered.
    std::vector<uint8_t> alpha;
};

enum class Align { Start, Center, End };

// Keeps references to the two fonts, so both must outlive it. Pixels are three bytes each with no
// padding between rows, which is the stride the PNG encoder is given.
class Picture {
public:
    Picture(int width, int height, const engine::Font& font, const engine::Font& bold)
        : width_(width), height_(height), font_(font), bold_(bold), rgb_(size_t(width) * height * 3) {
        FillRect(0, 0, width, height, kBackground);
    }

    // Mixes `c` over the pixel by the share `a`; points outside the picture are dropped here, so
    // callers need not clip. Example: 40 over 255 at a = 0.5 gives 147.5, stored as 148.
    void Blend(int x, int y, Rgb c, float a) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0) return;
        a = std::min(a, 1.0f);
        uint8_t* p = &rgb_[(size_t(y) * width_ + x) * 3];
        p[0] = static_cast<uint8_t>(std::lround(p[0] + (c.r - p[0]) * a));
        p[1] = static_cast<uint8_t>(std::lround(p[1] + (c.g - p[1]) * a));
        p[2] = static_cast<uint8_t>(std::lround(p[2] + (c.b - p[2]) * a));
    }

    // Pixels x0 ≤ x < x1, y0 ≤ y < y1 (y down).
    void FillRect(int x0, int y0, int x1, int y1, Rgb c) {
        // The limits are clipped before looping, and a rectangle with x1 ≤ x0 or y1 ≤ y0 draws
        // nothing.
        for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width_, x1); ++x)
                Blend(x, y, c, 1);
    }

    // An antialiased segment of the given width with round ends.
    void Line(float x0, float y0, float x1, float y1, float width, Rgb c) {
        const float r = width * 0.5f;
        // The box reaches one pixel past the radius, so the soft edge is not cut off.
        const int minX = static_cast<int>(std::floor(std::min(x0, x1) - r - 1));
        const int maxX = static_cast<int>(std::ceil(std::max(x0, x1) + r + 1));
        const int minY = static_cast<int>(std::floor(std::min(y0, y1) - r - 1));
        const int maxY = static_cast<int>(std::ceil(std::max(y0, y1) + r + 1));
        const float dx = x1 - x0, dy = y1 - y0;
        const float len2 = dx * dx + dy * dy;
        for (int y = minY; y <= maxY; ++y) {
            for (int x = minX; x <= maxX; ++x) {
                // Measured from the pixel's centre. `t` is the place of the nearest point along
                // the segment; clamping it to 0…1 makes the ends round, and a segment of no length
                // takes t = 0 instead of dividing by zero.
                const float px = x + 0.5f - x0, py = y + 0.5f - y0;
                const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
                const float d = std::hypot(px - t * dx, py - t * dy);
                // Coverage falls from 1 to 0 over one pixel around the edge: with width 3 (r =
                // 1.5) it is full up to distance 1, half at 1.5 and gone at 2.
                Blend(x, y, c, std::clamp(r + 0.5f - d, 0.0f, 1.0f));
            }
        }
    }

    // A segment of no length is a round dot, as its distance is then taken from a single point.
    void Disc(float cx, float cy, float radius, Rgb c) { Line(cx, cy, cx, cy, radius * 2, c); }

    // Works in two passes: the first finds the pen position of each character and so the mask's
    // width, the second draws the glyphs into the mask once its size is known.
    TextMask Render(const std::string& text, int px, bool bold) const {
        const engine::Font& font = bold ? bold_ : font_;
        TextMask m;
        const float size = static_cast<float>(px);
        const int ascent = static_cast<int>(std::ceil(font.Ascent(size)));
        // The descent counts as negative below the baseline, so it is negated to get a number of
        // rows.
        const int descent = static_cast<int>(std::ceil(-font.Descent(size)));
        float pen = 0;
        uint32_t previous = 0;
        std::vector<uint32_t> codepoints;
        // DecodeUtf8 moves `i` past the character it reads, so the loop has no step of its own.
        for (size_t i = 0; i < text.size();)
            codepoints.push_back(engine::DecodeUtf8(text, i));
        std::vector<float> pens;
        for (uint32_t cp : codepoints) {
            // Kerning belongs to a pair, so the first character gets none; it is added before the
            // pen is stored, as it shifts the current glyph.
            if (previous) pen += font.Kerning(previous, cp, size);
            pens.push_back(pen);
            pen += font.Advance(cp, size);
            previous = cp;
        }
        // Two spare columns on the right, and below one spare row above and one under the text,
        // leave room for rounding.
        m.width = static_cast<int>(std::ceil(pen)) + 2;
        m.height = ascent + descent + 2;
        m.baseline = ascent + 1;
        m.alpha.assign(size_t(m.width) * m.height, 0);
        engine::GlyphBitmap glyph;
        for (size_t i = 0; i < codepoints.size(); ++i) {
            // A glyph that can't be drawn is skipped, but its advance is already in the pens, so a
            // gap stays.
            if (!font.RasterizeGlyph(codepoints[i], px, glyph)) continue;
            const int left = static_cast<int>(std::lround(pens[i])) + glyph.left;
            // `bottom` counts upwards from the baseline while rows count down: with baseline 20,
            // bottom −3 and height 10 the glyph starts at row 13.
            const int top = m.baseline - (glyph.bottom + glyph.height);
            for (int gy = 0; gy < glyph.height; ++gy) {
                for (int gx = 0; gx < glyph.width; ++gx) {
                    const int x = left + gx, y = top + gy;
                    if (x < 0 || y < 0 || x >= m.width || y >= m.height) continue;
                    uint8_t& a = m.alpha[size_t(y) * m.width + x];
                    // Glyph boxes may overlap after kerning; taking the larger value keeps a later
                    // glyph's empty pixels from erasing its neighbour.
                    a = std::max(a, glyph.alpha[size_t(gy) * glyph.width + gx]);
                }
            }
        }
        return m;
    }

    // Text whose baseline is at `y`, placed around `x` by `align`.
    void Text(const std::string& text, int x, int y, int px, Rgb c, Align align = Align::Start,
              bool bold = false) {
        const TextMask m = Render(text, px, bold);
        const int left = align == Align::Start ? x : align == Align::Center ? x - m.width / 2 : x - m.width;
        for (int my = 0; my < m.height; ++my)
            for (int mx = 0; mx < m.width; ++mx)
                Blend(left + mx, y - m.baseline + my, c, m.alpha[size_t(my) * m.width + mx] / 255.0f);
    }

    // Text reading from the bottom up, centred on (cx, cy).
    void TextUp(const std::string& text, int cx, int cy, int px, Rgb c) {
        const TextMask m = Render(text, px, false);
        // Turned a quarter counter-clockwise: mask (mx, my) lands at (my, width − 1 − mx).
        const int left = cx - m.height / 2, top = cy - m.width / 2;
        for (int my = 0; my < m.height; ++my)
            for (int mx = 0; mx < m.width; ++mx)
                Blend(left + my, top + (m.width - 1 - mx), c, m.alpha[size_t(my) * m.width + mx] / 255.0f);
    }

    // Renders the whole mask to measure it, so the result includes the two spare columns.
    int TextWidth(const std::string& text, int px) const { return Render(text, px, false).width; }

    const std::vector<uint8_t>& rgb() const { return rgb_; }

private:
    int width_, height_;
    const engine::Font& font_;
    const engine::Font& bold_;
    std::vector<uint8_t> rgb_;
};

// The smallest 1, 2 or 5 × 10^k step whose `steps` multiples reach `value`.
double NiceStep(double value, int steps) {
    // The floor of 1e-9 keeps the logarithm away from zero. Example: 42 in 5 steps gives raw 8.4
    // and power 1, so the step is 10; 63 gives raw 12.6 and power 10, so it is 20.
    const double raw = std::max(value, 1e-9) / steps;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    // Reached only if rounding leaves ten times the power just under `raw`.
    return 10 * power;
}

// One decimal, dropped when it is zero: 2.5 stays "2.5", 2.0 becomes "2".
std::string Number(double v) {
    std::string s = fmt::format("{:.1f}", v);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

}  // namespace

// Returns false with the reason in `error` when a font is missing or encoding fails; failures of
// the file calls are passed on likewise.
bool WriteBalancePlot(const std::string& path, const std::string& title, const std::vector<PlotLevel>& levels,
                      std::string& error) {
    const auto font = engine::Font::Default(engine::FontStyle::Normal);
    const auto bold = engine::Font::Default(engine::FontStyle::Bold);
    if (!font || !font->IsValid() || !bold || !bold->IsValid()) {
        error = "no font to draw the labels with (install fonts-dejavu-core)";
        return false;
    }
    Picture pic(kPlotWidth, kPlotHeight, *font, *bold);

    // The plotting area, in pixels (y down).
    const int left = 96, right = kPlotWidth - 104, top = 112, bottom = kPlotHeight - 84;
    const int plotHeight = bottom - top;
    // At least one slot, so that an empty list of levels does not divide by zero.
    const int count = std::max<int>(1, static_cast<int>(levels.size()));
    const double slot = double(right - left) / count;

    double maxSeconds = 0;
    for (const PlotLevel& l : levels)
        if (l.meanSeconds) maxSeconds = std::max(maxSeconds, *l.meanSeconds);
    constexpr int kSecondSteps = 5;
    // Leaves 5 % of room over the longest mean: 40 s becomes 42, the step 10 and the axis top 50.
    // Without a win in any level the axis runs to 10 s in steps of 2.
    const double secondStep = NiceStep(maxSeconds > 0 ? maxSeconds * 1.05 : 10.0, kSecondSteps);
    const double secondTop = secondStep * kSecondSteps;
    // Both scales share the same pixel span: a rate of 1 and `secondTop` seconds land on `top`,
    // zero on `bottom`.
    auto rateY = [&](double rate) { return bottom - rate * plotHeight; };
    auto secondsY = [&](double s) { return bottom - s / secondTop * plotHeight; };

    pic.Text(title, kPlotWidth / 2, 40, 24, kInk, Align::Center, true);

    // Grid and the two value axes.
    for (int i = 0; i <= 10; ++i) {
        const int y = static_cast<int>(std::lround(rateY(i / 10.0)));
        // No grid line at zero, where the horizontal axis is drawn later.
        if (i > 0) pic.FillRect(left, y, right, y + 1, kGrid);
        if (i % 2 == 0) pic.Text(fmt::format("{} %", i * 10), left - 10, y + 6, 16, kInk, Align::End);
    }
    for (int i = 0; i <= kSecondSteps; ++i) {
        const int y = static_cast<int>(std::lround(secondsY(i * secondStep)));
        pic.FillRect(right, y, right + 6, y + 2, kLine);
        pic.Text(Number(i * secondStep) + " s", right + 10, y + 6, 16, kLine);
    }
    pic.TextUp("first-try win rate", 26, (top + bottom) / 2, 18, kBar);
    pic.TextUp("mean duration of wins (seconds)", kPlotWidth - 22, (top + bottom) / 2, 18, kLine);

    // Bars, with the rate above each and the level below.
    const int labelPx = count > 30 ? 11 : 15;
    for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
        const PlotLevel& l = levels[size_t(i)];
        const double cx = left + slot * (i + 0.5);
        // The bar takes 0.64 of the slot, centred, which leaves 0.36 of a slot between neighbours.
        const int barLeft = static_cast<int>(std::lround(cx - slot * 0.32));
        const int barRight = static_cast<int>(std::lround(cx + slot * 0.32));
        // Keeps a level that was never run apart from one never won, which shows "0%" over a bar
        // of no height.
        if (l.runs > 0) {
            const int y = static_cast<int>(std::lround(rateY(l.winRate)));
            pic.FillRect(barLeft, y, barRight, bottom, kBar);
            pic.Text(fmt::format("{}%", static_cast<int>(std::lround(l.winRate * 100))),
                     static_cast<int>(std::lround(cx)), y - 6, labelPx, kBar, Align::Center);
        } else {
            pic.Text("no runs", static_cast<int>(std::lround(cx)), bottom - 6, labelPx, kMuted,
                     Align::Center);
        }
        pic.Text(std::to_string(l.level), static_cast<int>(std::lround(cx)), bottom + 24, 16, kInk,
                 Align::Center);
    }
    pic.Text("level", (left + right) / 2, bottom + 56, 18, kInk, Align::Center);

    // The duration line; a level without a win leaves a gap.
    for (size_t i = 0; i + 1 < levels.size(); ++i) {
        // A segment needs a mean at both of its ends, so one level without a win removes the
        // segments on both sides of it.
        if (!levels[i].meanSeconds || !levels[i + 1].meanSeconds) continue;
        pic.Line(static_cast<float>(left + slot * (i + 0.5)),
                 static_cast<float>(secondsY(*levels[i].meanSeconds)),
                 static_cast<float>(left + slot * (i + 1.5)),
                 static_cast<float>(secondsY(*levels[i + 1].meanSeconds)), 3, kLine);
    }
    // Drawn after the segments to lie over their joints; a level between two gaps shows by its
    // disc alone.
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].meanSeconds)
            pic.Disc(static_cast<float>(left + slot * (i + 0.5)),
                     static_cast<float>(secondsY(*levels[i].meanSeconds)), 5, kLine);

    // Axes over the grid.
    pic.FillRect(left - 1, top, left + 1, bottom + 1, kInk);
    pic.FillRect(right - 1, top, right + 1, bottom + 1, kLine);
    pic.FillRect(left - 1, bottom, right + 1, bottom + 2, kInk);

    // Legend, above the plotting area on the left.
    const int legendY = 78;
    pic.FillRect(left, legendY - 12, left + 22, legendY + 2, kBar);
    pic.Text("first-try win rate", left + 30, legendY, 16, kInk);
    // The second entry starts after the measured width of the first label: 30 pixels for the
    // swatch and 30 as a gap.
    const int second = left + 60 + pic.TextWidth("first-try win rate", 16);
    pic.Line(static_cast<float>(second), legendY - 5.0f, static_cast<float>(second + 26), legendY - 5.0f, 3,
             kLine);
    pic.Disc(static_cast<float>(second + 13), legendY - 5.0f, 5, kLine);
    pic.Text("mean duration of wins", second + 36, legendY, 16, kInk);

    std::vector<uint8_t> png;
    if (!engine::EncodePng(pic.rgb().data(), kPlotWidth, kPlotHeight, 3, kPlotWidth * 3, png)) {
        error = "the chart could not be encoded as PNG";
        return false;
    }
    const std::string dir = engine::Files::ParentOf(path);
    // The folder must exist before the file is written; a path without a parent part needs none.
    if (!dir.empty() && !engine::Files::CreateDirectories(dir, &error)) return false;
    return engine::Files::WriteAllBytesAtomic(path, png, &error);
}

}  // namespace pel
