#pragma once
// Sprites: a region of a texture to draw, with a pivot and an optional nine-slice border.
//
// In templates a sprite is a resource path ("UI/Icons/Coin": the whole image of
// UI/Icons/Coin.png) or an object {"texture": path, "rect": [x, y, w, h], "border":
// [left, bottom, right, top], "pivot": [x, y], "pixelsPerUnit": 100}.

#include <memory>
#include <string>

#include "engine/core/Json.h"
#include "engine/math/Math.h"

namespace engine {

class Texture;

class Sprite {
public:
    std::string name;  // the resource path it came from (empty when made in code)
    std::shared_ptr<Texture> texture;
    Rect rect{};                 // pixels inside the texture (y up); zero size: all of it
    Vector4 border{0, 0, 0, 0};  // left, bottom, right, top, pixels
    Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;

    // The rectangle in pixels, with a zero-size rect resolved to the whole texture.
    Rect textureRect() const;
    // (u0, v0, u1, v1) of the rectangle in the texture; (0, 0, 1, 1) without a texture.
    Vector4 outerUV() const;
    // (u0, v0, u1, v1) of the rectangle inside the border.
    Vector4 innerUV() const;
    Vector2 size() const { return textureRect().size(); }

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect = {},
                                          Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100,
                                          Vector4 border = {0, 0, 0, 0});
    // The whole image at a resource path (png, jpg, tga, bmp), cached; null and an error line
    // when it is missing or not an image.
    static std::shared_ptr<Sprite> Load(const std::string& path);
};

template <>
struct JsonCodec<std::shared_ptr<Sprite>> {
    static void Write(Json& j, const std::shared_ptr<Sprite>& s);
    static void Read(const Json& j, std::shared_ptr<Sprite>& s, JsonReadContext& c);
};

}  // namespace engine
