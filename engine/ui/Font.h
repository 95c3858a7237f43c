#pragma once
// Fonts and text layout, shared by UI texts and the renderer.
//
//   Font        a TrueType font file: vertical metrics, advances, kerning and glyph outlines
//               at any size (all linear in the size, so layout never depends on pixels), and
//               glyph bitmaps for drawing
//   FontAtlas   one font's glyphs rasterised at one pixel size, packed into an RGBA texture
//               (white, coverage in alpha), filled on demand
//   LayoutText  places the glyphs of a UTF-8 text inside a rectangle: line breaks, word
//               wrapping, alignment, line spacing, vertical truncation
//
// Sizes are em sizes in canvas units (a font size of 20 maps the font's em square onto 20
// units). Coordinates are y up; a glyph's origin is its pen position on the baseline.
// Layout results are identical with and without a window: they come from the font file only.
// Fonts, atlases and layout are main-thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Texture2D;

// A glyph's coverage bitmap at a pixel size.
struct GlyphBitmap {
    int width = 0, height = 0;
    // Pixels from the pen position on the baseline to the bitmap's lower-left corner (y up).
    int left = 0, bottom = 0;
    std::vector<uint8_t> alpha;  // width × height coverage values, rows from the top down
};

// Where a glyph sits in an atlas.
struct AtlasGlyph {
    int x = 0, y = 0, width = 0, height = 0;  // pixel rectangle in the atlas, y up from the bottom row
    int left = 0, bottom = 0;                 // as in GlyphBitmap
};

class Font;

class FontAtlas {
public:
    FontAtlas(const Font* font, int pixelSize);
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    int pixelSize() const { return pixelSize_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The glyph, rasterised and packed on first use (an empty rectangle for blank glyphs).
    AtlasGlyph Glyph(uint32_t codepoint);
    // Texture coordinates (u0, v0, u1, v1) of a glyph's rectangle at the atlas's present size.
    Vector4 UV(const AtlasGlyph& g) const;
    // RGBA pixels, rows bottom up; its version() bumps whenever glyphs are added.
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    // Bumps when the atlas grew or started over: texture coordinates taken before are stale.
    uint32_t generation() const { return generation_; }
    // Bumps when any atlas grew or started over.
    static uint64_t changes() { return changes_; }

private:
    bool Place(int w, int h, int& x, int& y);
    void Grow(int newWidth, int newHeight);
    const Font* font_;
    int pixelSize_;
    int width_, height_, maxWidth_;
    int penX_ = 0, penY_ = 0, rowHeight_ = 0;
    uint32_t generation_ = 1;
    static inline uint64_t changes_ = 0;
    std::unordered_map<uint32_t, AtlasGlyph> glyphs_;
    std::shared_ptr<Texture2D> texture_;
    GlyphBitmap scratch_;
};

class Font {
public:
    // A font by file path, by resource path (a .ttf/.otf below the assets folder) or by the
    // name of an installed DejaVu face ("DejaVuSans-Bold"); "" is the default font. Cached.
    // An unknown font logs an error and gives the default font.
    static std::shared_ptr<Font> Get(const std::string& nameOrPath);
    // DejaVu Sans in the style asked (bold, oblique, bold oblique).
    static std::shared_ptr<Font> Default(FontStyle style = FontStyle::Normal);
    // Loads a font file (uncached); null and an error line when it is not a usable font.
    static std::shared_ptr<Font> LoadFile(const std::string& path);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& path() const { return path_; }
    bool IsValid() const { return impl_ != nullptr; }

    // Vertical metrics at an em size: ascent above the baseline (positive), descent below
    // (negative), the gap between lines; line height = ascent − descent + gap.
    float Ascent(float size) const;
    float Descent(float size) const;
    float LineGap(float size) const;
    float LineHeight(float size) const { return Ascent(size) - Descent(size) + LineGap(size); }
    // Horizontal pen advance of a character, and the kerning adjustment between two.
    float Advance(uint32_t codepoint, float size) const;
    float Kerning(uint32_t first, uint32_t second, float size) const;
    bool HasGlyph(uint32_t codepoint) const;
    // The glyph outline's box relative to the pen position (empty for blank glyphs).
    Rect GlyphBounds(uint32_t codepoint, float size) const;
    // Coverage bitmap at a pixel size (em mapped onto `pixelSize` pixels). False for blank glyphs.
    bool RasterizeGlyph(uint32_t codepoint, int pixelSize, GlyphBitmap& out) const;
    // The atlas of this font at a pixel size (made on first use, kept for the font's life).
    FontAtlas& Atlas(int pixelSize);

private:
    struct Impl;
    struct GlyphInfo {
        int index = 0;
        int advance = 0;  // font units
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool blank = true;
    };
    Font() = default;
    const GlyphInfo& Info(uint32_t codepoint) const;
    float Scale(float size) const;

    std::string path_;
    std::unique_ptr<Impl> impl_;
    mutable std::unordered_map<uint32_t, GlyphInfo> glyphs_;
    std::unordered_map<int, std::unique_ptr<FontAtlas>> atlases_;
};

// ---------------------------------------------------------------------------------------
// Layout

struct TextSettings {
    const Font* font = nullptr;  // null: the default font
    float fontSize = 14;
    float lineSpacing = 1;  // multiplies the distance between baselines
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
};

struct LaidGlyph {
    uint32_t codepoint = 0;
    Vector2 origin{0, 0};  // pen position on the baseline, in the rectangle's space
    float advance = 0;
    int line = 0;
    int byteIndex = 0;  // where the character starts in the UTF-8 text
};

struct TextLine {
    int firstGlyph = 0, glyphCount = 0;
    float width = 0;     // without trailing blanks
    float baseline = 0;  // y of the baseline
    float top = 0;       // y of the line's top (baseline + ascent)
};

struct TextLayout {
    std::vector<LaidGlyph> glyphs;  // blanks included; line breaks are not glyphs
    std::vector<TextLine> lines;
    float width = 0;     // the widest line
    float height = 0;    // from the first line's top to the last line's bottom (kept lines)
    int totalLines = 0;  // lines before vertical truncation
    void Clear() {
        glyphs.clear();
        lines.clear();
        width = height = 0;
        totalLines = 0;
    }
};

// Lays out a UTF-8 text inside `rect`: wraps at the rectangle's width (Wrap), drops lines
// that do not fit its height (Truncate) and aligns the rest. Invalid UTF-8 bytes show as
// U+FFFD. `out` keeps its capacity between calls.
void LayoutText(std::string_view utf8, const TextSettings& settings, const Rect& rect, TextLayout& out);
// Width and height the text needs: lines broken only at line breaks, or also wrapped at
// `wrapWidth` when it is above 0. No truncation.
Vector2 MeasureText(std::string_view utf8, const TextSettings& settings, float wrapWidth = 0);

// Decodes one UTF-8 character at `i` and advances `i` past it (U+FFFD for invalid bytes).
uint32_t DecodeUtf8(std::string_view s, size_t& i);
// Byte length of the UTF-8 text's first `count` characters.
size_t Utf8Prefix(std::string_view s, size_t count);
size_t Utf8Length(std::string_view s);

}  // namespace engine
