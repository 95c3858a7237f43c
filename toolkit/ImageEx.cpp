/*
 * Sets the fill of UI images and averages the colours of pictures. Both colour overloads reduce
 * their input to a pixel rectangle and an alpha threshold for one shared averaging routine, which
 * reads the texture's bytes in memory. White is the common answer whenever there is nothing to
 * average.
 */
#include "toolkit/ImageEx.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Material.h"
#include "engine/ui/Sprite.h"

namespace Tavrik::ImageEx {

using engine::Color;

namespace {

// Sums the pixels of [x0, x1) x [y0, y1) whose alpha passes `minAlpha` (every pixel when it is
// below 0); white when none is summed.
Color Average(const engine::Texture2D& texture, int x0, int y0, int x1, int y1, float minAlpha) {
    // Clipping to the texture keeps the indexing below in bounds. A rectangle wholly outside
    // leaves the loops empty and ends in white.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, texture.width());
    y1 = std::min(y1, texture.height());
    const auto& pixels = texture.rawData();
    // Four bytes per pixel are needed, so a 2 x 2 picture takes 16. The casts make the product
    // size_t, which avoids int overflow on large textures.
    if (pixels.size() < static_cast<size_t>(texture.width()) * static_cast<size_t>(texture.height()) * 4)
        return Color::White();
    double sum[4] = {0, 0, 0, 0};
    long long count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Rows are stored one after another: in a texture 4 wide, pixel (1, 2) starts at byte
            // (2 * 4 + 1) * 4 = 36.
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(texture.width()) +
                                        static_cast<size_t>(x)) *
                                       4];
            // The comparison is strict: at a threshold of 0.1, an alpha byte of 25 (0.098) is
            // skipped and 26 (0.102) counts. Pixels that pass weigh the same whatever their alpha.
            if (minAlpha >= 0 && !(p[3] / 255.0f > minAlpha)) continue;
            for (int i = 0; i < 4; ++i)
                sum[i] += p[i] / 255.0;
            ++count;
        }
    }
    if (count == 0) return Color::White();
    auto mean = [&](int i) { return static_cast<float>(sum[i] / static_cast<double>(count)); };
    return {mean(0), mean(1), mean(2), mean(3)};
}

}  // namespace

engine::Image* SetFillAmount(engine::Image* self, double value, double max) {
    if (!self) return self;
    double amount = value / max;
    // NaN is tested first because clamp would let it through. 30 of 120 gives 0.25, and a positive
    // value over a max of 0 gives infinity, clamped to 1.
    self->fillAmount = std::isnan(amount) ? 0.0f : static_cast<float>(std::clamp(amount, 0.0, 1.0));
    return self;
}

Color GetAverageColor(const engine::Texture* texture) {
    // The cast also yields null for a null texture, so one check covers both cases.
    auto* picture = dynamic_cast<const engine::Texture2D*>(texture);
    if (!picture) return Color::White();
    return Average(*picture, 0, 0, picture->width(), picture->height(), -1);
}

Color GetAverageColor(const engine::Sprite* sprite) {
    if (!sprite) return Color::White();
    auto* picture = dynamic_cast<const engine::Texture2D*>(sprite->texture.get());
    if (!picture) return Color::White();
    engine::Rect r = sprite->textureRect();
    int x = engine::Mathf::RoundToInt(r.x);
    int y = engine::Mathf::RoundToInt(r.y);
    int width = engine::Mathf::RoundToInt(r.width);
    int height = engine::Mathf::RoundToInt(r.height);
    // The far edges add the rounded values: x 0.6 and width 10.6 become 1 and 11, covering columns
    // 1 to 11.
    return Average(*picture, x, y, x + width, y + height, 0.1f);
}

}  // namespace Tavrik::ImageEx
