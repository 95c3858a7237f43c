/*
 * Turns font files into glyph metrics, glyph textures and positioned lines of text. A font keeps
 * its file's bytes for as long as it lives, because stb_truetype reads outlines from them on
 * demand, and caches metrics per code point on first use. Each pixel size has its own atlas, which
 * rasterizes a glyph when it is first asked for and packs it into a growing texture. Whenever
 * packed coordinates go stale the atlas raises its generation, and they must be fetched again.
 * Layout works from the metrics alone, decoding UTF-8 with the same decoder that counts
 * characters, so indices agree.
 */
#include "engine/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"

// The one stb_truetype implementation of the program (the renderer uses Font for glyphs).
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace engine {

namespace {
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return f.good();
}
}  // namespace

// ---------------------------------------------------------------------------------------
// UTF-8

uint32_t DecodeUtf8(std::string_view s, size_t& i) {
    // The caller must pass i < s.size(), since the first byte is read unchecked. Every path moves
    // i forward by at least one byte, which is what ends the loops built on this function. For E2
    // 82 AC the lead byte gives cp = 2 with two more bytes to come, then 0x82, then 0x20AC, and i
    // advances by 3.
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) extra = 1, cp = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) extra = 2, cp = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) extra = 3, cp = b0 & 0x07;
    else {
        ++i;
        return 0xFFFD;
    }
    // i + extra is the index of the last byte the sequence needs. A text ending in E2 82 lacks its
    // third byte, so E2 yields U+FFFD and the next call does the same for the stray 82.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        uint8_t b = byte(i + k);
        // Only the lead byte is consumed on a bad continuation, so a valid character that starts
        // at the offending byte survives: E2 41 42 decodes as U+FFFD, 'A', 'B'.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each count of extra bytes. It rejects overlong forms: C0
    // 80 decodes to 0, which is below 0x80. Surrogates and values above 0x10FFFF are refused by
    // the same test.
    static constexpr uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

// Returns the byte length of the first `count` characters, stopping at the end of a shorter text.
// A malformed byte counts as one character, just as in Utf8Length, so the prefix of the full
// length is the whole text.
size_t Utf8Prefix(std::string_view s, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < s.size(); ++n)
        DecodeUtf8(s, i);
    return i;
}

size_t Utf8Length(std::string_view s) {
    size_t i = 0, n = 0;
    while (i < s.size()) {
        DecodeUtf8(s, i);
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------------------
// Font

// The font file's bytes are mapped, not read: the glyph outlines of the few characters a game
// draws are a small part of a font (DejaVu Sans Bold: 700 KB), and only the pages touched are
// resident. A file that cannot be mapped is read into memory instead.
struct Font::Impl {
    std::vector<unsigned char> data;
    // Points either into the mapping or into `data`, and `info` keeps this pointer too. Neither
    // buffer may move or be freed while the font is in use.
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    void* mapped = nullptr;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
    int unitsPerEm = 2048;
    Impl() = default;
    // Copying would leave two owners of one mapping, and the second destructor would unmap it
    // again.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();
};

Font::Impl::~Impl() {
    if (mapped) munmap(mapped, size);
}

Font::~Font() = default;

// Maps the file, or reads it when mapping fails, then lets stb_truetype parse the tables. Failure
// is logged and returns null, leaving the choice of a substitute to Default and Get.
std::shared_ptr<Font> Font::LoadFile(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // An empty file cannot be mapped, as mmap refuses length 0. It goes through the stream path
    // instead and is reported below as not being a font.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* m = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (m != MAP_FAILED) {
            impl->mapped = m;
            impl->size = size_t(st.st_size);
            impl->bytes = static_cast<const unsigned char*>(m);
        }
    }
    // A mapping stays valid after its descriptor is closed, so the descriptor is not kept.
    if (fd >= 0) ::close(fd);
    if (!impl->bytes) {
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            Log::Errorf("Font: cannot open \"{}\"", path);
            return nullptr;
        }
        impl->data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        impl->bytes = impl->data.data();
        impl->size = impl->data.size();
    }
    // Index 0 selects the first face of a collection, or the only face of a plain font file. An
    // empty buffer skips the call, as there are no bytes to look at.
    int offset = impl->size == 0 ? -1 : stbtt_GetFontOffsetForIndex(impl->bytes, 0);
    if (offset < 0 || !stbtt_InitFont(&impl->info, impl->bytes, offset)) {
        Log::Errorf("Font: \"{}\" is not a TrueType/OpenType font", path);
        return nullptr;
    }
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
    float emScale = stbtt_ScaleForMappingEmToPixels(&impl->info, 1.0f);
    // The scale for a 1-pixel em is 1 / unitsPerEm, so its inverse recovers the units, with
    // rounding to remove float error: 1/2048 gives 2048.
    impl->unitsPerEm = emScale > 0 ? static_cast<int>(std::lround(1.0f / emScale)) : 2048;
    std::shared_ptr<Font> font(new Font());
    font->path_ = path;
    font->impl_ = std::move(impl);
    return font;
}

// Loads each style at most once. A style whose file is missing takes the normal face into its own
// slot, and since the normal call returns at least the empty font, the result is never null.
std::shared_ptr<Font> Font::Default(FontStyle style) {
    static std::shared_ptr<Font> cache[4];
    static bool tried[4] = {false, false, false, false};
    // The order must match the numeric values of FontStyle, which index this table.
    static constexpr const char* files[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                             "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"};
    int i = std::clamp(static_cast<int>(style), 0, 3);
    // Set before loading, so a missing file is tried and logged once and not on every call.
    if (!tried[i]) {
        tried[i] = true;
        cache[i] = LoadFile(std::string(kDejaVuFolder) + files[i]);
        if (!cache[i] && i != 0) cache[i] = Default(FontStyle::Normal);
    }
    if (!cache[i] && i == 0) {
        // No font installed: an empty font keeps callers safe (every size measures 0).
        static std::shared_ptr<Font> empty(new Font());
        return empty;
    }
    return cache[i];
}

// Tries the name as a path, then as a resource, then as a DejaVu face. The outcome is cached under
// the name even when it is the default font, so a missing font is logged once, and a file that
// appears later is not picked up.
std::shared_ptr<Font> Font::Get(const std::string& nameOrPath) {
    if (nameOrPath.empty()) return Default();
    static std::unordered_map<std::string, std::shared_ptr<Font>> cache;
    if (auto it = cache.find(nameOrPath); it != cache.end()) return it->second;
    std::string file;
    if (FileExists(nameOrPath)) file = nameOrPath;
    else if (auto found = Resources::FindFile(nameOrPath, {"ttf", "otf"})) file = *found;
    else if (FileExists(kDejaVuFolder + nameOrPath + ".ttf")) file = kDejaVuFolder + nameOrPath + ".ttf";
    std::shared_ptr<Font> font;
    if (file.empty())
        Log::Errorf("Font: no font \"{}\" (a file, a resource .ttf or a DejaVu face); using DejaVuSans",
                    nameOrPath);
    else font = LoadFile(file);
    if (!font) font = Default();
    cache[nameOrPath] = font;
    return font;
}

// Pixels per font unit, where `size` is the em height in pixels. With 2048 units per em and size
// 32, an advance of 1024 units becomes 16 pixels. An empty font scales everything to 0.
float Font::Scale(float size) const { return impl_ ? size / static_cast<float>(impl_->unitsPerEm) : 0.0f; }

float Font::Ascent(float size) const { return impl_ ? impl_->ascent * Scale(size) : 0.0f; }
float Font::Descent(float size) const { return impl_ ? impl_->descent * Scale(size) : 0.0f; }
float Font::LineGap(float size) const { return impl_ ? impl_->lineGap * Scale(size) : 0.0f; }

const Font::GlyphInfo& Font::Info(uint32_t cp) const {
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return it->second;
    GlyphInfo g;
    if (impl_) {
        // A character the font lacks gets index 0, the missing-glyph shape, and is cached with
        // that glyph's metrics. It therefore still takes up space in a line, and HasGlyph tests
        // for the 0.
        g.index = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
        int lsb = 0;
        stbtt_GetGlyphHMetrics(&impl_->info, g.index, &g.advance, &lsb);
        g.blank = stbtt_IsGlyphEmpty(&impl_->info, g.index) != 0;
        if (!g.blank && !stbtt_GetGlyphBox(&impl_->info, g.index, &g.x0, &g.y0, &g.x1, &g.y1)) g.blank = true;
    }
    return glyphs_.emplace(cp, g).first->second;
}

bool Font::HasGlyph(uint32_t cp) const { return impl_ && Info(cp).index != 0; }

float Font::Advance(uint32_t cp, float size) const { return impl_ ? Info(cp).advance * Scale(size) : 0.0f; }

float Font::Kerning(uint32_t first, uint32_t second, float size) const {
    if (!impl_) return 0;
    int a = Info(first).index, b = Info(second).index;
    return stbtt_GetGlyphKernAdvance(&impl_->info, a, b) * Scale(size);
}

// The unrounded outline box relative to the pen position on the baseline, y up. RasterizeGlyph
// returns a box snapped to whole pixels, so the two can differ slightly.
Rect Font::GlyphBounds(uint32_t cp, float size) const {
    if (!impl_) return {};
    const GlyphInfo& g = Info(cp);
    if (g.blank) return {};
    float s = Scale(size);
    return {g.x0 * s, g.y0 * s, (g.x1 - g.x0) * s, (g.y1 - g.y0) * s};
}

bool Font::RasterizeGlyph(uint32_t cp, int pixelSize, GlyphBitmap& out) const {
    // Cleared first, so a false return leaves an empty bitmap even when the caller reuses `out`.
    out.width = out.height = out.left = out.bottom = 0;
    out.alpha.clear();
    if (!impl_ || pixelSize <= 0) return false;
    const GlyphInfo& g = Info(cp);
    if (g.blank) return false;
    float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&impl_->info, g.index, scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return false;
    out.width = w;
    out.height = h;
    out.left = x0;
    // stb_truetype measures bitmap boxes with y down, so y1 is the lower edge. A tail reaching 3
    // pixels below the baseline has y1 = 3 and gives bottom = -3.
    out.bottom = -y1;
    out.alpha.assign(static_cast<size_t>(w) * h, 0);
    stbtt_MakeGlyphBitmap(&impl_->info, out.alpha.data(), w, h, w, scale, scale, g.index);
    return true;
}

// The atlas keeps a plain pointer to this font, so it must not be used after the font is gone.
// Sizes below 1 share the 1-pixel atlas.
FontAtlas& Font::Atlas(int pixelSize) {
    pixelSize = std::max(1, pixelSize);
    auto& slot = atlases_[pixelSize];
    if (!slot) slot = std::make_unique<FontAtlas>(this, pixelSize);
    return *slot;
}

// ---------------------------------------------------------------------------------------
// FontAtlas

namespace {
constexpr int kMaxAtlasSide = 4096;
// One empty column to the right of each glyph and one empty row above it, so that filtered
// sampling does not pick up a neighbour's coverage.
constexpr int kPadding = 1;
// Stops at kMaxAtlasSide, so the result can be smaller than n for very large sizes.
int PowerOfTwoAtLeast(int n, int from) {
    int v = from;
    while (v < n && v < kMaxAtlasSide)
        v *= 2;
    return v;
}
// The widest an atlas gets before it grows upwards only: about 16 glyphs a row.
int AtlasMaxWidthFor(int pixelSize) { return std::min(2048, PowerOfTwoAtLeast(pixelSize * 16, 256)); }
// An atlas starts about four glyphs wide and two rows tall, and doubles its shorter side as
// glyphs arrive: most sizes carry a title or a number of a few glyphs. Atlases a full row of
// 16 glyphs wide held 2 MB on the CPU and 2.7 MB on the GPU (with the mipmaps) for the five
// glyphs of a 96-pixel countdown.
int AtlasStartWidthFor(int pixelSize) {
    return std::min(AtlasMaxWidthFor(pixelSize), PowerOfTwoAtLeast(pixelSize * 4, 64));
}
// For 96 pixels the height starts at 256 (192 rounded up) and the width at 512 (384 rounded up),
// with 2048 as the widest.
int AtlasStartHeightFor(int pixelSize) { return PowerOfTwoAtLeast(pixelSize * 2, 32); }
}  // namespace

FontAtlas::FontAtlas(const Font* font, int pixelSize)
    : font_(font),
      pixelSize_(pixelSize),
      width_(AtlasStartWidthFor(pixelSize)),
      height_(AtlasStartHeightFor(pixelSize)),
      maxWidth_(AtlasMaxWidthFor(pixelSize)) {
    texture_ = std::make_shared<Texture2D>(width_, height_);
    texture_->name = "FontAtlas";
    texture_->wrapMode = TextureWrapMode::Clamp;
    // White everywhere; glyph coverage goes into alpha.
    auto& px = texture_->mutableRawData();
    for (size_t i = 0; i + 3 < px.size(); i += 4)
        px[i] = px[i + 1] = px[i + 2] = 255, px[i + 3] = 0;
    texture_->Apply();
}

FontAtlas::~FontAtlas() = default;

void FontAtlas::Grow(int newWidth, int newHeight) {
    // Glyphs keep their pixel places (rows run bottom up, so new rows come on top and new
    // columns on the right); only their texture coordinates change.
    std::vector<uint8_t> old = texture_->rawData();
    const size_t oldStride = size_t(width_) * 4;
    texture_->Resize(newWidth, newHeight);
    auto& px = texture_->mutableRawData();
    for (size_t i = 0; i + 3 < px.size(); i += 4)
        px[i] = px[i + 1] = px[i + 2] = 255;
    // Each old row moves to the new stride. Going from 64 to 128 pixels wide, row 1 moves from
    // byte 256 to byte 512. This relies on neither side shrinking.
    for (int row = 0; row < height_; ++row)
        std::copy_n(old.begin() + ptrdiff_t(row * oldStride), oldStride,
                    px.begin() + ptrdiff_t(size_t(row) * newWidth * 4));
    width_ = newWidth;
    height_ = newHeight;
    // Texture coordinates are fractions of the atlas size, so every one handed out before is now
    // stale.
    ++generation_;
    ++changes_;
}

// Packs glyphs left to right in rows and writes the lower-left pixel of the reserved place to x
// and y. False means the glyph is wider than the atlas may get or that no room is left at full
// size. The pen moves only on success.
bool FontAtlas::Place(int w, int h, int& x, int& y) {
    while (w + kPadding > width_ && width_ < maxWidth_)
        Grow(width_ * 2, height_);
    if (w + kPadding > width_) return false;
    // The fit is worked out again after each growth, so a glyph that overflowed the row may stay
    // on it once there are new columns. From 512x256 the atlas grows to 512x512, 1024x512,
    // 1024x1024, and so on up to 2048x4096.
    for (;;) {
        const bool fitsRow = penX_ + w + kPadding <= width_;
        const int rowY = fitsRow ? penY_ : penY_ + rowHeight_;
        if (rowY + h + kPadding <= height_) {
            if (!fitsRow) {
                penY_ = rowY;
                penX_ = 0;
                rowHeight_ = 0;
            }
            break;
        }
        // No room: double the shorter side (the row in progress runs on into new columns).
        if (width_ < maxWidth_ && width_ <= height_) Grow(width_ * 2, height_);
        else if (height_ < kMaxAtlasSide) Grow(width_, height_ * 2);
        else return false;
    }
    x = penX_;
    y = penY_;
    penX_ += w + kPadding;
    rowHeight_ = std::max(rowHeight_, h + kPadding);
    return true;
}

AtlasGlyph FontAtlas::Glyph(uint32_t codepoint) {
    if (auto it = glyphs_.find(codepoint); it != glyphs_.end()) return it->second;
    AtlasGlyph g;
    if (font_->RasterizeGlyph(codepoint, pixelSize_, scratch_)) {
        int x = 0, y = 0;
        if (!Place(scratch_.width, scratch_.height, x, y)) {
            // Full at the largest size: start over (texts rebuild on the generation change).
            glyphs_.clear();
            // The texture keeps its size and packing restarts in the corner. Every glyph placed
            // before is forgotten and rasterized again when next requested.
            penX_ = penY_ = rowHeight_ = 0;
            auto& px = texture_->mutableRawData();
            for (size_t i = 3; i < px.size(); i += 4)
                px[i] = 0;
            ++generation_;
            ++changes_;
            if (!Place(scratch_.width, scratch_.height, x, y)) {
                Log::Errorf("FontAtlas: glyph U+{:04X} at {} px does not fit an atlas", codepoint,
                            pixelSize_);
                // The empty glyph is cached, so later requests return it without another attempt
                // or log line.
                return glyphs_[codepoint] = g;
            }
        }
        g = {x, y, scratch_.width, scratch_.height, scratch_.left, scratch_.bottom};
        // Fetched only after Place, which may have resized the texture and changed width_, the
        // stride used below.
        auto& px = texture_->mutableRawData();
        for (int row = 0; row < g.height; ++row) {
            // Bitmap rows run top down; texture rows bottom up.
            int ty = y + (g.height - 1 - row);
            for (int col = 0; col < g.width; ++col)
                px[(static_cast<size_t>(ty) * width_ + x + col) * 4 + 3] =
                    scratch_.alpha[static_cast<size_t>(row) * g.width + col];
        }
        texture_->Apply();
    }
    return glyphs_[codepoint] = g;
}

Vector4 FontAtlas::UV(const AtlasGlyph& g) const {
    float w = float(width_), h = float(height_);
    return {g.x / w, g.y / h, (g.x + g.width) / w, (g.y + g.height) / h};
}

// ---------------------------------------------------------------------------------------
// Layout

namespace {
// Blanks advance the pen but do not trigger a wrap, and at the end of a line they do not count
// towards its width.
bool IsBlank(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000 || cp == 0xA0; }

// Searches back for the last visible glyph, so trailing blanks do not push centred or
// right-aligned text aside. It needs x still relative to the line start, so pass 2 calls it before
// adding the line's offset.
float LineWidth(const TextLayout& out, const TextLine& line) {
    for (int k = line.firstGlyph + line.glyphCount - 1; k >= line.firstGlyph; --k) {
        const LaidGlyph& g = out.glyphs[k];
        if (!IsBlank(g.codepoint)) return g.origin.x + g.advance;
    }
    return 0;
}
}  // namespace

void LayoutText(std::string_view text, const TextSettings& s, const Rect& rect, TextLayout& out) {
    out.Clear();
    std::shared_ptr<Font> fallback;
    const Font* font = s.font;
    if (!font) {
        fallback = Font::Default();
        font = fallback.get();
    }
    // Written as a negation so that a NaN size is refused as well. The layout stays empty in all
    // these cases.
    if (!font || !font->IsValid() || text.empty() || !(s.fontSize > 0)) return;
    const float size = s.fontSize;
    const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    const float maxWidth = rect.width;
    const float spaceAdvance = font->Advance(' ', size);

    // Pass 1: glyphs with x relative to their line's start, broken into lines.
    out.lines.push_back({});
    int line = 0;
    float penX = 0;
    uint32_t prev = 0;
    int lastBreak = -1;  // first glyph of the latest word that follows a blank on this line
    auto newLine = [&](int firstGlyph) {
        // `cur` must be finished with before push_back, which may reallocate the lines and leave
        // the reference dangling.
        TextLine& cur = out.lines.back();
        cur.glyphCount = firstGlyph - cur.firstGlyph;
        out.lines.push_back({});
        out.lines.back().firstGlyph = firstGlyph;
        ++line;
        lastBreak = -1;
    };
    for (size_t i = 0; i < text.size();) {
        // Taken before decoding moves i, so it names the character's first byte.
        int byteIndex = static_cast<int>(i);
        uint32_t cp = DecodeUtf8(text, i);
        // Skipped without touching the pen, so CR LF makes one line break. A text ending in a
        // newline still gets an empty last line, which counts in the height.
        if (cp == '\r') continue;
        if (cp == '\n') {
            newLine(static_cast<int>(out.glyphs.size()));
            penX = 0;
            prev = 0;
            continue;
        }
        if (cp < 0x20 && cp != '\t') continue;
        float advance = cp == '\t' ? spaceAdvance * 4 : font->Advance(cp, size);
        float x = penX + (prev && cp != '\t' && prev != '\t' ? font->Kerning(prev, cp, size) : 0.0f);
        // A line must hold a glyph before it may wrap. Otherwise a character wider than the
        // rectangle would open new lines without being placed.
        int lineGlyphs = static_cast<int>(out.glyphs.size()) - out.lines.back().firstGlyph;
        if (wrap && !IsBlank(cp) && lineGlyphs > 0 && x + advance > maxWidth + 1e-3f) {
            if (lastBreak > out.lines.back().firstGlyph) {
                // Move the word in progress to a new line.
                int from = lastBreak;
                newLine(from);
                float shift = out.glyphs[from].origin.x;
                for (size_t k = from; k < out.glyphs.size(); ++k) {
                    out.glyphs[k].origin.x -= shift;
                    out.glyphs[k].line = line;
                }
                x -= shift;
            } else {
                newLine(static_cast<int>(out.glyphs.size()));
                x = 0;
            }
        }
        LaidGlyph g;
        g.codepoint = cp;
        g.origin = {x, 0};
        g.advance = advance;
        g.line = line;
        g.byteIndex = byteIndex;
        int index = static_cast<int>(out.glyphs.size());
        if (!IsBlank(cp) && index > out.lines.back().firstGlyph && IsBlank(out.glyphs.back().codepoint))
            lastBreak = index;
        out.glyphs.push_back(g);
        penX = x + advance;
        prev = cp;
    }
    // newLine fills in the count of the line it closes, so the last line needs it done here.
    // totalLines is recorded before truncation and can exceed the number of lines kept.
    out.lines.back().glyphCount = static_cast<int>(out.glyphs.size()) - out.lines.back().firstGlyph;
    out.totalLines = static_cast<int>(out.lines.size());

    // Pass 2: vertical truncation and placement.
    const float lineHeight = font->LineHeight(size);
    const float step = lineHeight * s.lineSpacing;
    int keep = out.totalLines;
    if (s.verticalOverflow == VerticalWrapMode::Truncate) {
        keep = 0;
        // Keeps only lines that fit completely. With a line height and step of 20 and a rectangle
        // 50 high, 20 and 40 fit but 60 does not, so two lines stay. A rectangle lower than one
        // line keeps nothing.
        while (keep < out.totalLines && lineHeight + keep * step <= rect.height + 1e-3f)
            ++keep;
    }
    if (keep < out.totalLines) {
        // Must precede the resize of the lines, because it reads the first dropped line to find
        // where the kept glyphs end.
        out.glyphs.resize(keep > 0 ? out.lines[keep].firstGlyph : 0);
        out.lines.resize(keep);
    }
    // Line spacing applies between lines, not after the last: three lines of height 20 at spacing
    // 1.5 take 20 + 2 * 30 = 80.
    out.height = keep > 0 ? lineHeight + (keep - 1) * step : 0;
    // The alignment values form a 3 by 3 grid, row by row from the top: 5 gives row 1, column 2,
    // which is middle right.
    int row = static_cast<int>(s.alignment) / 3, col = static_cast<int>(s.alignment) % 3;
    float top = row == 0   ? rect.yMax()
                : row == 1 ? rect.center().y + out.height * 0.5f
                           : rect.yMin() + out.height;
    const float ascent = font->Ascent(size);
    for (int l = 0; l < keep; ++l) {
        TextLine& ln = out.lines[l];
        ln.width = LineWidth(out, ln);
        out.width = std::max(out.width, ln.width);
        ln.top = top - l * step;
        ln.baseline = ln.top - ascent;
        float x0 = col == 0   ? rect.xMin()
                   : col == 1 ? rect.center().x - ln.width * 0.5f
                              : rect.xMax() - ln.width;
        for (int k = ln.firstGlyph; k < ln.firstGlyph + ln.glyphCount; ++k) {
            out.glyphs[k].origin.x += x0;
            out.glyphs[k].origin.y = ln.baseline;
        }
    }
}

// Runs a full layout and returns its extent. A wrapWidth of 0 or less means no wrapping, so only
// newlines break lines.
Vector2 MeasureText(std::string_view text, const TextSettings& settings, float wrapWidth) {
    static TextLayout scratch;
    TextSettings s = settings;
    s.horizontalOverflow = wrapWidth > 0 ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
    // The rectangle passed below has height 0, so truncation would drop every line and measure
    // nothing.
    s.verticalOverflow = VerticalWrapMode::Overflow;
    LayoutText(text, s, {0, 0, wrapWidth > 0 ? wrapWidth : 0, 0}, scratch);
    return {scratch.width, scratch.height};
}

}  // namespace engine
