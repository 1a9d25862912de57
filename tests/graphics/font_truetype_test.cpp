// TrueType fonts: glyphs drawn through GDI into the atlas, the sorted glyph
// cache, atlas growth up to 2048 x 2048 and the outline.

#include "graphics/font_test_support.h"
#include "graphics/zp_general_texture.h"
#include "support/log_capture.h"

#include <algorithm>
#include <memory>

using namespace font_test;

namespace {

class TrueTypeFont : public FontTest
{
protected:
    std::unique_ptr<ZP_FONTX> Make(uint8_t height, uint8_t border, bool outline = false, uint8_t passes = 0)
    {
        WriteFile("Fonts\\tt.fd", TrueTypeFontBytes("DejaVu Sans", height, border, outline, passes));
        return std::make_unique<ZP_FONTX>("tt", "Fonts\\tt.fd", false);
    }
    TTF_IMPL* Impl(ZP_FONTX& font) { return static_cast<TTF_IMPL*>(font.GetImpl()); }

    // The UTF-8 code of a code point (first byte lowest).
    static uint32_t Code(uint32_t point)
    {
        unsigned char b[4];
        int n = 0;
        if (point < 0x80)
            b[n++] = uint8_t(point);
        else if (point < 0x800)
        {
            b[n++] = uint8_t(0xC0 | (point >> 6));
            b[n++] = uint8_t(0x80 | (point & 0x3F));
        }
        else
        {
            b[n++] = uint8_t(0xE0 | (point >> 12));
            b[n++] = uint8_t(0x80 | ((point >> 6) & 0x3F));
            b[n++] = uint8_t(0x80 | (point & 0x3F));
        }
        uint32_t code = 0;
        for (int i = 0; i < n; ++i)
            code |= uint32_t(b[i]) << (8 * i);
        return code;
    }
};

TEST_F(TrueTypeFont, GlyphsArePlacedInTheAtlasAndCachedByCode)
{
    auto font = Make(20, 1);
    TTF_IMPL* impl = Impl(*font);
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->GetLineHeight(), 22);
    LogCapture log;
    ASSERT_TRUE(impl->PrepareTexture());
    EXPECT_TRUE(log.Contains("font texture crt: ")) << log.Text();
    ASSERT_EQ(fonts.atlases.size(), 1u);
    EXPECT_EQ(fonts.atlases[0], std::make_pair(128u, 64u));
    EXPECT_TRUE(impl->TakeChanged(true));
    int32_t c[4];
    int32_t a[4];
    impl->GetGlyphRect('c', c);
    impl->GetGlyphRect('a', a);
    // Cells: the text extent plus 2 x border + 2; the rectangle 2 less.
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[3], 22);
    EXPECT_GT(c[2], 4);
    float uv[4];
    impl->GetGlyphUV('a', uv);
    // 'a' went in after 'c': its cell starts c's cell width to the right.
    EXPECT_FLOAT_EQ(uv[0], float(c[2] + 2 + 1) / 128.0f);
    EXPECT_FLOAT_EQ(uv[1], 1.0f / 64.0f);
    const std::vector<TrueTypeGlyph>& glyphs = impl->GetCachedGlyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].code, uint32_t('a'));
    EXPECT_EQ(glyphs[1].code, uint32_t('c'));
    // A second lookup draws nothing new.
    impl->GetGlyphRect('a', a);
    EXPECT_EQ(impl->GetCachedGlyphs().size(), 2u);
    EXPECT_FALSE(impl->TakeChanged(false));
    // The atlas holds the glyph's coverage in alpha.
    std::vector<uint32_t> texels = texture_test::ReadLevel(impl->GetTexture(), 0);
    uint32_t covered = 0;
    for (uint32_t t : texels)
        covered += (t >> 24) != 0;
    EXPECT_GT(covered, 20u);
}

TEST_F(TrueTypeFont, AtlasDoublesUpTo2048AndRestartsAfterARefusal)
{
    g_fontUtf8Texts = true;
    auto font = Make(100, 2);
    TTF_IMPL* impl = Impl(*font);
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(impl->PrepareTexture());
    impl->TakeChanged(true);
    std::vector<std::pair<uint32_t, uint32_t>> sizes{{128, 64}};
    int32_t rect[4];
    uint32_t point = 0x41;
    uint32_t refusals = 0;
    for (; point < 0x3000 && refusals == 0; ++point)
    {
        impl->GetGlyphRect(Code(point), rect);
        if (!impl->TakeChanged(true))
            continue;
        std::pair<uint32_t, uint32_t> now{impl->GetAtlasWidth(), impl->GetAtlasHeight()};
        if (now == sizes.back())
            ++refusals;
        else
            sizes.push_back(now);
        // Every growth empties the glyph cache but for the glyph just placed.
        EXPECT_EQ(impl->GetCachedGlyphs().size(), 1u);
    }
    std::vector<std::pair<uint32_t, uint32_t>> expected{
        {128, 64},    {128, 128},   {256, 128},   {256, 256},    {512, 256},    {512, 512},
        {1024, 512},  {1024, 1024}, {2048, 1024}, {2048, 2048},
    };
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(refusals, 1u);
    // After the refusal the glyph was placed at the top-left again.
    EXPECT_EQ(impl->GetCursorY(), 0);
    EXPECT_EQ(fonts.atlases.back(), std::make_pair(2048u, 2048u));
}

TEST_F(TrueTypeFont, CellLargerThanTheAtlasIsCutAtItsEdges)
{
    auto font = Make(200, 0);
    TTF_IMPL* impl = Impl(*font);
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(impl->PrepareTexture());
    // The cell is over 200 texels high: one growth to 128 x 128 and the
    // copy stops at the atlas's last row.
    float rect[4];
    float uv[4];
    ASSERT_TRUE(impl->GetGlyph('W', rect, uv));
    EXPECT_EQ(impl->GetAtlasHeight(), 128u);
    EXPECT_GT(uv[3], 1.0f);
    std::vector<uint32_t> texels = texture_test::ReadLevel(impl->GetTexture(), 0);
    EXPECT_EQ(texels.size(), 128u * 128u);
}

TEST_F(TrueTypeFont, RefusedAtlasCreationKeepsTheOldAtlas)
{
    fonts.atlasLimit = 128;
    auto font = Make(40, 0);
    TTF_IMPL* impl = Impl(*font);
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(impl->PrepareTexture());
    int32_t rect[4];
    for (uint32_t code = 'A'; code <= 'Z'; ++code)
        impl->GetGlyphRect(code, rect);
    // 128 x 128 was made; 256 x 128 was refused and the glyphs went on
    // into the 128 x 128 atlas.
    EXPECT_EQ(fonts.atlases.size(), 2u);
    ASSERT_NE(impl->GetTexture(), nullptr);
    EXPECT_EQ(impl->GetTexture()->GetWidth(), 128u);
    EXPECT_EQ(impl->GetTexture()->GetHeight(), 128u);
    EXPECT_EQ(impl->GetAtlasWidth(), 128u);
    EXPECT_EQ(impl->GetAtlasHeight(), 128u);
    EXPECT_TRUE(impl->TakeChanged(true));
    EXPECT_FALSE(impl->GetCachedGlyphs().empty());
}

TEST_F(TrueTypeFont, DrawingRedoesTextWhenTheAtlasGrowsUnderIt)
{
    auto font = Make(30, 0);
    ASSERT_NE(font->GetImpl(), nullptr);
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    float width = font->DrawText(0, 0, "ABCDEFGHIJKLMNOP", 0xFFFFFFFF, false, true);
    EXPECT_GT(width, 100.0f);
    TTF_IMPL* impl = Impl(*font);
    EXPECT_GT(impl->GetAtlasWidth() * impl->GetAtlasHeight(), 128u * 64u);
    ASSERT_FALSE(fonts.draws.empty());
    // The batch drawn holds the glyphs of the final atlas, one per letter.
    const std::vector<Sprite>& sprites = fonts.batches[size_t(fonts.draws.back().batch)];
    ASSERT_EQ(sprites.size(), 16u);
    EXPECT_EQ(impl->GetCachedGlyphs().size(), 16u);
    for (const Sprite& sprite : sprites)
        EXPECT_LE(sprite.uv[3], 1.0f);
    EXPECT_FALSE(impl->TakeChanged(false));
}

TEST_F(TrueTypeFont, OutlineGivesTheBorderAlphaAroundTheGlyph)
{
    auto plain = Make(24, 2);
    ASSERT_TRUE(plain->GetImpl()->PrepareTexture());
    int32_t rect[4];
    plain->GetImpl()->GetGlyphRect('O', rect);
    std::vector<uint32_t> plainTexels = texture_test::ReadLevel(plain->GetImpl()->GetTexture(), 0);
    auto outlined = Make(24, 2, true, 2);
    ASSERT_TRUE(outlined->GetImpl()->PrepareTexture());
    outlined->GetImpl()->GetGlyphRect('O', rect);
    std::vector<uint32_t> outlineTexels = texture_test::ReadLevel(outlined->GetImpl()->GetTexture(), 0);
    auto covered = [](const std::vector<uint32_t>& texels) {
        return std::count_if(texels.begin(), texels.end(), [](uint32_t t) { return (t >> 24) != 0; });
    };
    // The spread reaches texels the plain glyph leaves empty.
    EXPECT_GT(covered(outlineTexels), covered(plainTexels));
}

TEST_F(TrueTypeFont, LostAtlasIsReplacedAndItsGlyphsDrawnAgain)
{
    auto font = Make(20, 0);
    TTF_IMPL* impl = Impl(*font);
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(impl->PrepareTexture());
    int32_t rect[4];
    impl->GetGlyphRect('a', rect);
    impl->GetGlyphRect('b', rect);
    impl->TakeChanged(true);
    GENERAL_TEXTURE* lost = impl->GetTexture();
    fonts.lostTexture = lost;
    impl->GetGlyphRect('b', rect);
    EXPECT_NE(impl->GetTexture(), lost);
    EXPECT_EQ(fonts.atlases.size(), 2u);
    EXPECT_EQ(fonts.released.back(), lost);
    EXPECT_TRUE(impl->TakeChanged(true));
    // Only the glyph asked for is back, at the top-left.
    ASSERT_EQ(impl->GetCachedGlyphs().size(), 1u);
    EXPECT_FLOAT_EQ(impl->GetCachedGlyphs()[0].uv[0], 1.0f / 128.0f);
}

TEST_F(TrueTypeFont, ControlCodesHaveNoGlyphAndATabIsASpace)
{
    auto font = Make(20, 0);
    TTF_IMPL* impl = Impl(*font);
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(impl->PrepareTexture());
    float rect[4];
    float uv[4];
    for (uint32_t code : {1u, 3u, 4u, 5u, 6u, 10u, 31u})
        EXPECT_FALSE(impl->GetGlyph(code, rect, uv)) << code;
    ASSERT_TRUE(impl->GetGlyph(9, rect, uv));
    float space[4];
    ASSERT_TRUE(impl->GetGlyph(32, space, uv));
    EXPECT_EQ(rect[2], space[2]);
    // The fraction codes only switch styles: "1" over "2" is as wide as the
    // small digits.
    float width = font->GetTextWidth("\x03" "1\x02" "2\x05");
    EXPECT_GT(width, 0.0f);
    EXPECT_LT(width, font->GetTextWidth("12"));
    EXPECT_EQ(impl->GetCachedGlyphs().size(), 5u); // tab, space, "-", "1", "2"
}

TEST_F(TrueTypeFont, TextThatNeverFitsTheAtlasStillReturns)
{
    // Every glyph of a 100-pixel face refuses to grow a 128-texel atlas, so
    // the atlas is rebuilt under every drawing: the drawing is redone a
    // bounded number of times instead of for ever.
    fonts.atlasLimit = 128;
    auto font = Make(100, 0);
    ASSERT_NE(font->GetImpl(), nullptr);
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    float width = font->DrawText(0, 0, "ABCDEFGHIJKLMNOPQRST", 0xFFFFFFFF, false, true);
    EXPECT_GT(width, 0.0f);
    EXPECT_EQ(fonts.draws.size(), 1u);
    EXPECT_GT(font->DrawTextBox(0, 0, "ABCDEFGHIJ KLMNOPQRST", 300, 0, 0, 0xFFFFFFFF, false, true, nullptr), 0);
    CDynamicArray<CString> lines;
    EXPECT_GT(font->LayoutText(0, 0, "ABCDEFGHIJ KLMNOPQRST", 300, 0, 0, 0xFFFFFFFF, false, -1, nullptr, &lines,
                               nullptr, nullptr),
              0);
}

} // namespace
