#include "UiFixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/render/Material.h"

using namespace engine;

class Texts : public UiTest {
protected:
    // Makes a canvas of its own on each call. The text starts with the component's default
    // alignment, wrapping and line spacing, so a test that depends on another value sets it.
    Text* MakeText(const std::string& s, Vector2 size, int fontSize = 20) {
        Canvas* canvas = MakeCanvas();
        auto* t = MakeRect("Text", canvas->transform(), {0, 0}, size)->gameObject()->AddComponent<Text>();
        t->text = s;
        t->fontSize = fontSize;
        return t;
    }
};

TEST_F(Texts, TheDefaultFontHasRealMetricsThatScaleWithTheSize) {
    auto font = Font::Default();
    ASSERT_TRUE(font && font->IsValid());
    float lh = font->LineHeight(20);
    EXPECT_GT(lh, 20 * 1.0f);
    EXPECT_LT(lh, 20 * 1.5f);
    EXPECT_GT(font->Ascent(20), 0);
    EXPECT_LT(font->Descent(20), 0);
    EXPECT_FLOAT_EQ(font->LineHeight(40), 2 * lh);
    EXPECT_GT(font->Advance('W', 20), font->Advance('i', 20));
    EXPECT_FLOAT_EQ(font->Advance('W', 30), 1.5f * font->Advance('W', 20));
    EXPECT_TRUE(font->HasGlyph(U'é'));
    auto bold = Font::Default(FontStyle::Bold);
    ASSERT_TRUE(bold && bold->IsValid());
    EXPECT_NE(bold.get(), font.get());
    EXPECT_GT(bold->Advance('a', 20), font->Advance('a', 20));
    // Kerning pulls "AV" together.
    EXPECT_LT(font->Kerning('A', 'V', 20), 0);

    // An unknown font is an error and falls back to the default.
    Log::Capture cap;
    // The capture has to exist before this call to see the message. Comparing pointers shows that
    // the fallback is the default font object itself and not a second copy.
    EXPECT_EQ(Font::Get("NoSuchFont").get(), font.get());
    EXPECT_TRUE(cap.Contains("NoSuchFont"));
    EXPECT_EQ(Font::Get("DejaVuSans-Bold")->path(), bold->path());
}

TEST_F(Texts, AFileThatIsNoFontIsRefusedWithAnError) {
    const std::string dir = ::testing::TempDir();
    // (file name, contents; a missing file when null)
    const struct {
        const char* name;
        const char* contents;
    } cases[] = {{"pel_empty.ttf", ""},
                 {"pel_text.ttf", "this is not a font file at all"},
                 {"pel_missing.ttf", nullptr}};
    for (const auto& k : cases) {
        const std::string path = dir + k.name;
        std::remove(path.c_str());
        if (k.contents) std::ofstream(path, std::ios::binary) << k.contents;
        Log::Capture cap;
        EXPECT_EQ(Font::LoadFile(path), nullptr) << k.name;
        EXPECT_TRUE(cap.Contains(path)) << k.name;
        std::remove(path.c_str());
    }
    // A font file loads, mapped or read, with its real metrics.
    auto font = Font::LoadFile(Font::Default()->path());
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->Advance('a', 20), Font::Default()->Advance('a', 20));
}

TEST_F(Texts, PreferredSizesComeFromTheFontGrowWithTheTextAndWrapAtTheWidth) {
    Text* t = MakeText("Hello", {1000, 100});
    auto font = Font::Default();
    float lh = font->LineHeight(20);
    float w5 = t->preferredWidth();
    EXPECT_GT(w5, 0);
    EXPECT_NEAR(t->preferredHeight(), lh, 1e-4f);
    t->text = "Hello, world";
    EXPECT_GT(t->preferredWidth(), w5);
    EXPECT_NEAR(t->preferredHeight(), lh, 1e-4f);

    // Wrapping at the rectangle's width adds lines; words stay whole.
    t->text = "one two three four five six seven eight nine ten";
    // Measured while the rectangle is still 1000 wide. Two lines of width oneLine / 2.5 would hold
    // only 80 % of it, so at least three are needed.
    float oneLine = t->preferredWidth();
    t->rectTransform()->SetSizeDelta({oneLine / 2.5f, 100});
    const TextLayout& lay = t->layout();
    ASSERT_GE(lay.totalLines, 3);
    EXPECT_NEAR(t->preferredHeight(), lh * lay.totalLines, 1e-3f);
    for (const TextLine& line : lay.lines) {
        EXPECT_LE(line.width, oneLine / 2.5f + 1e-3f);
        // A line never starts inside a word.
        int first = line.firstGlyph;
        // The blank at a break stays in the glyph list, so it is the glyph just before the new
        // line's first. The first line has no glyph before it.
        if (first > 0) {
            EXPECT_EQ(lay.glyphs[first - 1].codepoint, U' ');
        }
    }
    t->horizontalOverflow = HorizontalWrapMode::Overflow;
    // The rectangle is still narrow, but with overflow allowed the text goes back to one line.
    EXPECT_NEAR(t->preferredHeight(), lh, 1e-4f);
    EXPECT_FLOAT_EQ(t->preferredWidth(), oneLine);

    // Line breaks and spacing.
    t->text = "a\nb\n";
    t->lineSpacing = 1.5f;
    // The final line break opens an empty third line. Spacing scales the steps between lines and
    // not the first line: 1 + 2 × 1.5 = 4 line heights.
    EXPECT_NEAR(t->preferredHeight(), lh + 2 * 1.5f * lh, 1e-3f);
    t->text = "";
    // Empty text has no line at all, unlike the empty line after a break.
    EXPECT_EQ(t->preferredHeight(), 0);
    EXPECT_EQ(t->preferredWidth(), 0);

    // A word longer than the width breaks between characters.
    t->horizontalOverflow = HorizontalWrapMode::Wrap;
    t->lineSpacing = 1;
    t->text = "abcdefghijklmnop";
    t->rectTransform()->SetSizeDelta({font->Advance('m', 20) * 3, 100});
    EXPECT_GE(t->layout().totalLines, 4);
}

TEST_F(Texts, AlignmentPlacesLinesInTheRectangleAndTruncationDropsWhatDoesNotFit) {
    Text* t = MakeText("ab\nabcd", {200, 100});
    auto font = Font::Default();
    float lh = font->LineHeight(20), asc = font->Ascent(20);
    Rect r = t->rectTransform()->rect();

    t->alignment = TextAnchor::UpperLeft;
    // The layout is fetched again after each change of alignment, so no check relies on a pointer
    // taken before the change.
    const TextLayout* lay = &t->layout();
    ASSERT_EQ(lay->lines.size(), 2u);
    EXPECT_FLOAT_EQ(lay->glyphs[0].origin.x, r.xMin());
    EXPECT_FLOAT_EQ(lay->lines[0].baseline, r.yMax() - asc);
    // Baselines go down as y decreases: one ascent below the top edge, then one line height
    // further.
    EXPECT_FLOAT_EQ(lay->lines[1].baseline, r.yMax() - asc - lh);

    t->alignment = TextAnchor::MiddleCenter;
    lay = &t->layout();
    for (const TextLine& line : lay->lines) {
        float left = lay->glyphs[line.firstGlyph].origin.x;
        // Each line is centred by its own width, so "ab" and "abcd" start at different places but
        // share a middle.
        EXPECT_NEAR(left + line.width / 2, r.center().x, 1e-3f);
    }
    EXPECT_NEAR(lay->lines[0].top, r.center().y + lay->height / 2, 1e-3f);

    t->alignment = TextAnchor::LowerRight;
    lay = &t->layout();
    const TextLine& last = lay->lines.back();
    EXPECT_NEAR(lay->glyphs[last.firstGlyph].origin.x + last.width, r.xMax(), 1e-3f);
    EXPECT_NEAR(lay->lines[0].top - lay->height, r.yMin(), 1e-3f);

    // Only whole lines that fit the height stay (unless vertical overflow is allowed).
    t->rectTransform()->SetSizeDelta({200, lh * 1.5f});
    // One and a half line heights have room for one of the two lines. totalLines still counts
    // both, while the glyph list shrinks to the two of "ab".
    EXPECT_EQ(t->layout().lines.size(), 1u);
    EXPECT_EQ(t->layout().totalLines, 2);
    EXPECT_EQ(t->layout().glyphs.size(), 2u);
    t->verticalOverflow = VerticalWrapMode::Overflow;
    EXPECT_EQ(t->layout().lines.size(), 2u);
}

TEST_F(Texts, Utf8DecodesAndBadBytesBecomeReplacementCharacters) {
    std::string s =
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
        "b";  // a é € 😀 b
    EXPECT_EQ(Utf8Length(s), 5u);
    size_t i = 1;
    EXPECT_EQ(DecodeUtf8(s, i), 0xE9u);
    EXPECT_EQ(DecodeUtf8(s, i), 0x20ACu);
    EXPECT_EQ(DecodeUtf8(s, i), 0x1F600u);
    EXPECT_EQ(Utf8Prefix(s, 2), 3u);
    const char* bad[] = {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        std::string t = std::string(b) + "x";
        size_t k = 0;
        EXPECT_EQ(DecodeUtf8(t, k), 0xFFFDu);
        EXPECT_EQ(k, 1u);  // one byte at a time
    }
}

TEST_F(Texts, AnAtlasStartsSmallAndGrowsKeepingItsGlyphs) {
    auto font = Font::Default();
    ASSERT_TRUE(font && font->IsValid());
    FontAtlas atlas(font.get(), 96);
    // The few glyphs of a title fit the first size, a small part of a full-width atlas
    // (2048 × 256 at this size).
    const int startArea = atlas.width() * atlas.height();
    EXPECT_LE(startArea, 512 * 256);
    for (char c : std::string("3 2 1 GO"))
        atlas.Glyph(uint32_t(c));
    EXPECT_EQ(atlas.width() * atlas.height(), startArea);
    auto covered = [&](const AtlasGlyph& g) {
        const auto& px = atlas.texture()->rawData();
        int n = 0;
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x)
                n += px[(size_t(y) * atlas.width() + x) * 4 + 3] > 0;
        return n;
    };
    AtlasGlyph first = atlas.Glyph('W');
    const int coverage = covered(first), startWidth = atlas.width(), startHeight = atlas.height();
    ASSERT_GT(coverage, 0);
    const uint32_t generation = atlas.generation();
    for (uint32_t c = 0x21; c <= 0x17F; ++c)  // ASCII and the Latin supplements: several rows
        atlas.Glyph(c);
    // It grew to the right and upwards: the earlier glyph kept its place and its pixels, only
    // its texture coordinates changed (hence the new generation).
    EXPECT_GT(atlas.width(), startWidth);
    EXPECT_GT(atlas.height(), startHeight);
    EXPECT_NE(atlas.generation(), generation);
    AtlasGlyph again = atlas.Glyph('W');
    EXPECT_EQ(again.x, first.x);
    EXPECT_EQ(again.y, first.y);
    EXPECT_EQ(covered(again), coverage);
    Vector4 uv = atlas.UV(again);
    EXPECT_FLOAT_EQ(uv.x * float(atlas.width()), float(first.x));
    EXPECT_FLOAT_EQ(uv.y * float(atlas.height()), float(first.y));
}

TEST_F(Texts, ATextListedBeforeOneThatGrowsTheirAtlasDrawsWithTheAtlasAsItIsNow) {
    // Two texts share the atlas of their font and size (a size no other test uses, so the atlas
    // starts empty); the second's glyphs make it grow while the draw list is built, after the
    // first has given its mesh.
    Canvas* canvas = MakeCanvas();
    auto make = [&](const char* s) {
        auto* t =
            MakeRect("Text", canvas->transform(), {0, 0}, {4000, 300})->gameObject()->AddComponent<Text>();
        t->text = s;
        t->fontSize = 53;
        return t;
    };
    Text* first = make("Hi");
    make("The quick brown fox jumps over the lazy dog, 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    FontAtlas& atlas = Font::Default()->Atlas(first->atlasPixelSize());
    const int startArea = atlas.width() * atlas.height();
    UiDrawList list;
    list.Build();
    ASSERT_EQ(list.items().size(), 2u);
    ASSERT_GT(atlas.width() * atlas.height(), startArea) << "the second text grew the atlas";
    const UiMesh* mesh = list.items()[0].mesh;
    ASSERT_TRUE(mesh && mesh->vertexCount() >= 4);
    const Vector4 uv = atlas.UV(atlas.Glyph('H'));
    float u0 = 1, v0 = 1, u1 = 0, v1 = 0;
    for (int k = 0; k < 4; ++k) {
        u0 = std::min(u0, mesh->vertices[k].uv0.x), u1 = std::max(u1, mesh->vertices[k].uv0.x);
        v0 = std::min(v0, mesh->vertices[k].uv0.y), v1 = std::max(v1, mesh->vertices[k].uv0.y);
    }
    EXPECT_FLOAT_EQ(u0, uv.x);
    EXPECT_FLOAT_EQ(v0, uv.y);
    EXPECT_FLOAT_EQ(u1, uv.z);
    EXPECT_FLOAT_EQ(v1, uv.w);
}

TEST_F(Texts, MeshHasAQuadPerVisibleGlyphFromTheAtlas) {
    Text* t = MakeText("Hi there", {400, 100}, 24);
    const UiMesh& mesh = t->GetMesh();
    EXPECT_EQ(mesh.vertexCount(), 7 * 4);  // the blank draws nothing
    EXPECT_EQ(mesh.indices.size(), 7u * 6);
    auto* tex = dynamic_cast<Texture2D*>(t->mainTexture());
    ASSERT_NE(tex, nullptr);
    int covered = 0;
    for (size_t k = 3; k < tex->rawData().size(); k += 4)
        covered += tex->rawData()[k] > 0;
    EXPECT_GT(covered, 50);
    for (const UIVertex& v : mesh.vertices) {
        EXPECT_GE(v.uv0.x, 0);
        EXPECT_LE(v.uv0.x, 1);
        EXPECT_GE(v.uv0.y, 0);
        EXPECT_LE(v.uv0.y, 1);
    }
    // The quads sit on the laid-out glyphs: the 'H' quad starts near the pen position.
    const LaidGlyph& h = t->layout().glyphs[0];
    EXPECT_NEAR(mesh.vertices[0].position.x, h.origin.x + Font::Default()->GlyphBounds('H', 24).x, 1.5f);

    // A bigger canvas scale rasterises at more pixels but lays out identically.
    uint64_t version = mesh.version;
    float width = t->preferredWidth();
    t->canvas()->SetScaleFactor(2);
    EXPECT_EQ(t->atlasPixelSize(), 48);
    EXPECT_GT(t->GetMesh().version, version);
    EXPECT_FLOAT_EQ(t->preferredWidth(), width);
}
