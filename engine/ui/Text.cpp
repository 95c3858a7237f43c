/*
 * Turns a string and its settings into placed glyphs and then into quads, caching each stage with
 * the inputs it was made from. GetFont() resolves the font, layout() places the glyphs, and
 * OnPopulateMesh() converts them using the atlas at the current pixel size. The mesh stage records
 * a key, a pixel size and an atlas generation, which NeedsRebuild() compares with the present
 * state. The const getters refresh their caches on demand, so no separate update call is needed.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"

namespace engine {

PEL_REGISTER_TYPE(Text, "Text");

const std::shared_ptr<Font>& Text::GetFont() const {
    // A new Text has an empty key and the Normal style, which equal the default settings, so
    // without fontResolved_ the null font_ would be returned.
    if (!fontResolved_ || fontKey_ != font || fontKeyStyle_ != fontStyle) {
        font_ = font.empty() ? Font::Default(fontStyle) : Font::Get(font);
        fontKey_ = font;
        fontKeyStyle_ = fontStyle;
        fontResolved_ = true;
    }
    return font_;
}

TextSettings Text::settings() const {
    TextSettings s;
    s.font = GetFont().get();
    s.fontSize = static_cast<float>(fontSize);
    s.lineSpacing = lineSpacing;
    s.alignment = alignment;
    s.horizontalOverflow = horizontalOverflow;
    s.verticalOverflow = verticalOverflow;
    return s;
}

float Text::preferredWidth() const { return MeasureText(text, settings(), 0).x; }

float Text::preferredHeight() const {
    float wrap = 0;
    if (horizontalOverflow == HorizontalWrapMode::Wrap) {
        RectTransform* rt = rectTransform();
        wrap = rt ? rt->rect().width : 0;
        // A wrapping text in a rectangle of no width still measures one character per line.
        if (!(wrap > 0)) wrap = 1e-3f;
    }
    return MeasureText(text, settings(), wrap).y;
}

Text::Key Text::CurrentKey() const {
    RectTransform* rt = rectTransform();
    return {text,      GetFont().get(),    fontSize,         lineSpacing,
            alignment, horizontalOverflow, verticalOverflow, rt ? rt->rect() : Rect{}};
}

// Has to compare the same fields as CurrentKey() fills in; a setting left out here would not
// refresh the layout or the mesh.
bool Text::Matches(const Key& k) const {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    return k.text == text && k.font == GetFont().get() && k.fontSize == fontSize &&
           k.lineSpacing == lineSpacing && k.alignment == alignment && k.h == horizontalOverflow &&
           k.v == verticalOverflow && k.rect == r;
}

const TextLayout& Text::layout() const {
    if (!layoutValid_ || !Matches(layoutKey_)) {
        layoutKey_ = CurrentKey();
        LayoutText(text, settings(), layoutKey_.rect, layout_);
        layoutValid_ = true;
    }
    return layout_;
}

int Text::atlasPixelSize() const {
    Canvas* c = canvas();
    float scale = c ? c->scaleFactor() : 1.0f;
    // A font size of 14 at scale 1.5 gives 21 pixels. The minimum of 1 keeps the division in
    // OnPopulateMesh() away from zero.
    return std::max(1, static_cast<int>(std::lround(fontSize * scale)));
}

Texture* Text::mainTexture() const {
    const auto& f = GetFont();
    if (!f || !f->IsValid()) return nullptr;
    return f->Atlas(atlasPixelSize()).texture().get();
}

bool Text::NeedsRebuild() const {
    if (!Matches(meshKey_) || atlasPixelSize() != meshPixelSize_) return true;
    const auto& f = GetFont();
    // Another text can make the shared atlas grow, which changes its generation and outdates the
    // texture coordinates in this mesh.
    return f && f->IsValid() && f->Atlas(meshPixelSize_).generation() != meshGeneration_;
}

void Text::OnPopulateMesh(UiMesh& mesh) {
    // Recorded before the early return, so a text that cannot be drawn does not look changed to
    // NeedsRebuild() every time.
    meshKey_ = CurrentKey();
    meshPixelSize_ = atlasPixelSize();
    const auto& f = GetFont();
    if (!f || !f->IsValid() || fontSize <= 0) return;
    FontAtlas& atlas = f->Atlas(meshPixelSize_);
    const TextLayout& lay = layout();
    Color32 c = Color32::From(color);
    // With font size 14 and 21 atlas pixels k is 2/3, so a glyph 12 pixels wide covers 8 canvas
    // units.
    float k = static_cast<float>(fontSize) / static_cast<float>(meshPixelSize_);  // units per atlas pixel
    for (int attempt = 0; attempt < 2; ++attempt) {
        mesh.Clear();
        uint32_t generation = atlas.generation();
        for (const LaidGlyph& lg : lay.glyphs) {
            AtlasGlyph g = atlas.Glyph(lg.codepoint);
            // Blank glyphs such as spaces need no quad; their advance is already part of the
            // laid-out origins.
            if (g.width <= 0 || g.height <= 0) continue;
            Rect q{lg.origin.x + g.left * k, lg.origin.y + g.bottom * k, g.width * k, g.height * k};
            Vector4 uv = atlas.UV(g);
            mesh.AddRect(q, c, {uv.x, uv.y}, {uv.z, uv.w});
        }
        meshGeneration_ = atlas.generation();
        // The atlas grew while glyphs were added: earlier texture coordinates are stale.
        if (meshGeneration_ == generation) break;
    }
}

}  // namespace engine
