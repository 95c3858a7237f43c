/*
 * Turns a sprite's pixel rectangle into texture coordinates, and makes sprites from resource paths
 * and JSON. Sprite::Load and both JSON forms go through Resources::LoadOther, which is served by
 * the loader that registers itself here at static initialisation. A loaded sprite takes its path
 * as its name, and Write relies on that name to store the sprite. The object form in JSON starts
 * from the loaded sprite and overrides single fields on a copy.
 */
#include "engine/ui/Sprite.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"

namespace engine {

Rect Sprite::textureRect() const {
    // Both sides must be positive for the rectangle to count, so a rect of 0 × 20 also means the
    // whole texture.
    if (rect.width > 0 && rect.height > 0) return rect;
    if (texture) return {0, 0, float(texture->width()), float(texture->height())};
    return rect;
}

Vector4 Sprite::outerUV() const {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return {0, 0, 1, 1};
    Rect r = textureRect();
    float w = float(texture->width()), h = float(texture->height());
    // A rect at (64, 32) of size 64 × 32 in a 256 × 128 texture gives (0.25, 0.25, 0.5, 0.5).
    return {r.xMin() / w, r.yMin() / h, r.xMax() / w, r.yMax() / h};
}

Vector4 Sprite::innerUV() const {
    Vector4 o = outerUV();
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return o;
    float w = float(texture->width()), h = float(texture->height());
    // The border moves each edge inwards: left and bottom are added to the minimum, right and top
    // are taken from the maximum. A left border of 16 pixels in a texture 256 wide moves u0 by
    // 0.0625.
    return {o.x + border.x / w, o.y + border.y / h, o.z - border.z / w, o.w - border.w / h};
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit, Vector4 border) {
    auto s = std::make_shared<Sprite>();
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    s->pixelsPerUnit = pixelsPerUnit;
    s->border = border;
    return s;
}

namespace {
// The constant exists only so that its initialiser runs the registration.
[[maybe_unused]] const bool gSpriteLoader = [] {
    Resources::RegisterLoader(typeid(Sprite), [](const std::string& path) -> std::shared_ptr<void> {
        // Generated pictures ("Generated/Heart") come through the texture loader.
        if (path.rfind("Generated/", 0) == 0) {
            auto tex = Resources::LoadOther<Texture2D>(path);
            if (!tex) {
                Log::Errorf("Sprite: no generated picture \"{}\"", path);
                return nullptr;
            }
            auto s = Sprite::Create(tex);
            s->name = path;
            return s;
        }
        auto bytes = Resources::LoadBytes(path, {"png", "jpg", "jpeg", "tga", "bmp"});
        if (!bytes) {
            Log::Errorf("Sprite: no image at \"{}\" (looked for .png, .jpg, .tga, .bmp under {})", path,
                        Resources::AssetsFolder());
            return nullptr;
        }
        auto tex = std::make_shared<Texture2D>();
        tex->name = path;
        if (!tex->LoadImage(*bytes)) return nullptr;
        // The default zero-size rect stays in the sprite, and textureRect() resolves it to the
        // whole image on each call.
        auto s = Sprite::Create(tex);
        s->name = path;
        return s;
    });
    return true;
}();
}  // namespace

std::shared_ptr<Sprite> Sprite::Load(const std::string& path) { return Resources::LoadOther<Sprite>(path); }

void JsonCodec<std::shared_ptr<Sprite>>::Write(Json& j, const std::shared_ptr<Sprite>& s) {
    if (!s) j = nullptr;
    else j = s->name;
}

void JsonCodec<std::shared_ptr<Sprite>>::Read(const Json& j, std::shared_ptr<Sprite>& s, JsonReadContext& c) {
    if (j.is_null()) {
        s.reset();
        return;
    }
    if (j.is_string()) {
        const auto& path = j.get_ref<const std::string&>();
        if (path.empty()) {
            s.reset();
            return;
        }
        // On failure s is already null when the error is reported, so the previous sprite does not
        // survive a bad path.
        s = Sprite::Load(path);
        if (!s) c.Fail("no sprite at \"" + path + "\"");
        return;
    }
    if (j.is_object()) {
        auto t = j.find("texture");
        if (t == j.end() || !t->is_string())
            return c.Fail("a sprite object needs \"texture\": a resource path");
        auto base = Sprite::Load(t->get<std::string>());
        if (!base) return c.Fail("no sprite at \"" + t->get<std::string>() + "\"");
        // Load hands out a cached sprite that others may share, so the overrides go to a copy. The
        // copy still shares the texture, and a field the object leaves out keeps the loaded
        // sprite's value.
        auto made = std::make_shared<Sprite>(*base);
        if (auto r = j.find("rect"); r != j.end()) ReadJson(*r, made->rect, c);
        if (auto b = j.find("border"); b != j.end()) ReadJson(*b, made->border, c);
        if (auto p = j.find("pivot"); p != j.end()) ReadJson(*p, made->pivot, c);
        if (auto u = j.find("pixelsPerUnit"); u != j.end()) ReadJson(*u, made->pixelsPerUnit, c);
        // Assigned last, so the early failures in this branch leave s as it was.
        s = made;
        return;
    }
    c.Fail("expected a sprite: a resource path or an object with \"texture\"");
}

}  // namespace engine
