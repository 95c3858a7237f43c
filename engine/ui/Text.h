#pragma once
// UI text: a UTF-8 string laid out in the rectangle with a font (Font.h), drawn as one quad
// per visible glyph from the font's atlas at the canvas's pixel scale.

#include <memory>
#include <string>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Text : public MaskableGraphic {
public:
    std::string text;
    // A font file, resource .ttf or DejaVu face (Font::Get); empty: DejaVu Sans in `fontStyle`.
    std::string font;
    FontStyle fontStyle = FontStyle::Normal;  // picks the face of the default font
    int fontSize = 14;                        // em size in canvas units
    float lineSpacing = 1;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    PEL_FIELDS_DERIVED(MaskableGraphic, text, font, fontStyle, fontSize, lineSpacing, alignment,
                       horizontalOverflow, verticalOverflow)

    // The font in use (never null; an invalid font only when none is installed).
    const std::shared_ptr<Font>& GetFont() const;
    TextSettings settings() const;
    // Width of the longest line when nothing wraps.
    float preferredWidth() const;
    // Height of all lines, wrapped at the rectangle's width when `horizontalOverflow` is Wrap.
    float preferredHeight() const;
    // The glyphs placed in the rectangle (recomputed when the text, settings or size changed).
    const TextLayout& layout() const;

    // The font atlas at this text's pixel size (fontSize × the canvas's scale factor).
    int atlasPixelSize() const;
    Texture* mainTexture() const override;

protected:
    void OnPopulateMesh(UiMesh& mesh) override;
    bool NeedsRebuild() const override;

private:
    struct Key {
        std::string text;
        const Font* font = nullptr;
        int fontSize = 0;
        float lineSpacing = 0;
        TextAnchor alignment{};
        HorizontalWrapMode h{};
        VerticalWrapMode v{};
        Rect rect{};
        bool operator==(const Key&) const = default;
    };
    Key CurrentKey() const;
    // Whether `k` describes the present text and settings (compared in place, no copies).
    bool Matches(const Key& k) const;
    // runtime caches
    mutable std::shared_ptr<Font> font_;
    mutable std::string fontKey_;
    mutable FontStyle fontKeyStyle_ = FontStyle::Normal;
    mutable bool fontResolved_ = false;
    mutable TextLayout layout_;
    mutable Key layoutKey_;
    mutable bool layoutValid_ = false;
    Key meshKey_;
    int meshPixelSize_ = 0;
    uint32_t meshGeneration_ = 0;
};

}  // namespace engine
