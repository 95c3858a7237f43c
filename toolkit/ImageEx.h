#pragma once
// ImageEx: small operations on UI images and the average colour of pictures. The extended
// value comes first; operations that change it return it. A null image is left alone.

#include <concepts>

#include "engine/math/Math.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace engine {
class Texture;
class Sprite;
}  // namespace engine

namespace Tavrik::ImageEx {

// The graphic's colour with its alpha replaced by `value`. Returns self.
template <class G>
requires std::derived_from<G, engine::Graphic> G* SetColorAlpha(G* self, float value) {
    if (self) self->color.a = value;
    return self;
}

// Fill amount = value / max, computed in double precision and clamped to [0, 1] (0 when the
// quotient is not a number, as for 0 / 0). Returns self.
engine::Image* SetFillAmount(engine::Image* self, double value, double max);

// The component-wise mean of all pixels of a picture in memory (engine::Texture2D). White for
// no texture, an empty one, or one whose pixels live only on the GPU.
engine::Color GetAverageColor(const engine::Texture* texture);
// The component-wise mean of the pixels inside the sprite's rectangle (x, y, width and height
// each rounded to the nearest integer, halves to even; the part outside the texture ignored)
// whose alpha exceeds 0.1. White for no sprite, a sprite without a readable texture, or when no
// pixel passes.
engine::Color GetAverageColor(const engine::Sprite* sprite);

}  // namespace Tavrik::ImageEx
