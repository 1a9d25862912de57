/*
 * Stands in for the graphics device and builds font files in memory, so that font code can run and
 * be checked without real drawing. The device hands out batches by index and notes atlases, loads,
 * draws and releases in lists that tests read. The table and TGA builders share one table writer,
 * whose cells take their widths from TestGlyphWidth, so tests can work out expected sizes from the
 * same source. The fixture creates the script variables before setting them and restores the
 * global text flags when it ends.
 */
#include "graphics/font_test_support.h"

#include "graphics/zp_graphics.h"

#include <fstream>

namespace font_test {

// Reuses the lowest freed index before growing the list: with 0, 1 and 2 made and 1 released, the
// next calls give 1, then 3. The counter rises on reuse too, so it counts calls, not slots.
int32_t RecordingFontDevice::NewBatch()
{
    ++batchesMade;
    for (size_t i = 0; i < freeBatches.size(); ++i)
        if (freeBatches[i])
        {
            freeBatches[i] = false;
            return int32_t(i);
        }
    batches.emplace_back();
    freeBatches.push_back(false);
    return int32_t(batches.size() - 1);
}

// The slot is emptied and marked free but not erased, since erasing would shift the indices other
// holders keep. An index out of range, such as -1, is ignored.
void RecordingFontDevice::ReleaseBatch(int32_t batch)
{
    if (batch < 0 || size_t(batch) >= batches.size())
        return;
    freeBatches[size_t(batch)] = true;
    batches[size_t(batch)].clear();
}

// Unlike ReleaseBatch, this leaves the slot with its owner, so NewBatch will not hand it out.
void RecordingFontDevice::ClearBatch(int32_t batch)
{
    if (batch >= 0 && size_t(batch) < batches.size())
        batches[size_t(batch)].clear();
}

// A bad index fails the test here, and the assertion returns before anything is stored.
void RecordingFontDevice::AddSprite(int32_t batch, const float rect[4], uint32_t colour, const float uv[4])
{
    ASSERT_GE(batch, 0);
    ASSERT_LT(size_t(batch), batches.size());
    Sprite sprite;
    std::copy(rect, rect + 4, sprite.rect);
    sprite.colour = colour;
    std::copy(uv, uv + 4, sprite.uv);
    batches[size_t(batch)].push_back(sprite);
}

// Notes the texture set at the time of the call. Sprites are not copied, so clearing the batch
// later leaves this entry without its sprites.
void RecordingFontDevice::DrawBatch(int32_t batch, void*, bool reuse)
{
    draws.push_back(Draw{batch, reuse, m_texture});
}

// A side equal to the limit is accepted; one larger gives null and leaves no entry in the list.
GENERAL_TEXTURE* RecordingFontDevice::CreateAtlas(uint32_t width, uint32_t height)
{
    if (width > atlasLimit || height > atlasLimit)
        return nullptr;
    atlases.emplace_back(width, height);
    return m_manager->CreateTexture(5, width, height, 1, false, false, false, false);
}

// No file is read: the name is only noted, and loadSide alone sets the size.
GENERAL_TEXTURE* RecordingFontDevice::LoadTexture(const char* name)
{
    loads.push_back(name);
    return m_manager->CreateTexture(5, loadSide, loadSide, 1, false, false, false, false);
}

// The pointer may dangle after Release, so tests should only count or compare the noted entries.
// The texture must not be null.
void RecordingFontDevice::ReleaseTexture(GENERAL_TEXTURE* texture)
{
    released.push_back(texture);
    texture->Release();
}

// Widths differ so that sums show which glyphs were measured: "Wi " is 12 + 3 + 4 = 19. Codes not
// listed are 8 wide.
int32_t TestGlyphWidth(uint32_t code)
{
    switch (code)
    {
    case ' ':
        return 4;
    case 'i':
        return 3;
    case 'W':
        return 12;
    case 9:
        return 6;
    case 10:
        return 5;
    case '-':
        return 6;
    case '?':
        return 7;
    case 3:
    case 4:
    case 5:
    case 6:
        return 0;
    default:
        return 8;
    }
}

// The array must hold 256 cells. Each code gets its own 1/256 strip, so a sprite's u0 times 256
// gives the code back: 65 for 'A'.
void MakeTestCells(FontGlyphCell* cells)
{
    for (uint32_t c = 0; c < 256; ++c)
    {
        FontGlyphCell& cell = cells[c];
        cell.u0 = float(c) / 256.0f;
        cell.v0 = 0.0f;
        cell.u1 = float(c + 1) / 256.0f;
        cell.v1 = 1.0f;
        cell.left = 0;
        cell.top = 0;
        cell.right = TestGlyphWidth(c);
        cell.bottom = 16;
    }
}

namespace {

std::string ToString(const CDynamicArray<unsigned char>& bytes)
{
    // Passing the count keeps zero bytes, which would otherwise end the string early.
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount());
}

void AppendTable(CDynamicArray<unsigned char>& out, uint32_t magic)
{
    FontHeader header;
    header.magic = magic;
    // Matches the cell height of 16 in MakeTestCells, and is the height tests expect from the
    // font.
    header.lineHeight = 16;
    header.spacing = 0;
    header.reserved = -1;
    header.overlap = 0.0f;
    AppendFontHeader(out, header);
    FontGlyphCell cells[256];
    MakeTestCells(cells);
    AppendFontTable(out, cells);
}

} // namespace

std::string TableFontBytes(uint32_t magic)
{
    CDynamicArray<unsigned char> out;
    AppendTable(out, magic);
    return ToString(out);
}

// The image comes first, then the table, then the kerning. With withCount false the kerning part
// is left out even if pairs are given; with it true an empty list still goes through
// AppendFontKerning.
std::string TgaFontBytes(const std::vector<FontKerningPair>& kerning, bool withCount)
{
    CDynamicArray<unsigned char> out;
    unsigned char tga[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 32, 8};
    for (unsigned char b : tga)
        out.Add(b);
    // These 32 bytes follow the 18 above, so the font table starts at offset 50.
    for (int i = 0; i < 4 * 2 * 4; ++i)
        out.Add(0xFF);
    AppendTable(out, FONT_MAGIC_TABLE);
    if (withCount)
    {
        CDynamicArray<FontKerningPair> pairs;
        for (const FontKerningPair& pair : kerning)
            pairs.Add(pair);
        AppendFontKerning(out, pairs);
    }
    return ToString(out);
}

std::string TrueTypeFontBytes(const char* face, uint8_t height, uint8_t border, bool outline, uint8_t passes)
{
    CDynamicArray<unsigned char> out;
    FontHeader header;
    header.magic = FONT_MAGIC_TRUETYPE;
    // The border counts above and below: height 16 with border 2 gives 20.
    header.lineHeight = uint32_t(height) + 2u * border;
    AppendFontHeader(out, header);
    TrueTypeDescription description;
    description.outlineColour = 0x000000;
    description.outline = outline ? 1 : 0;
    description.passes = passes;
    description.height = height;
    description.border = border;
    // Cuts a face name that is too long and still ends it with a zero.
    std::snprintf(description.face, sizeof description.face, "%s", face);
    AppendFontDescription(out, description);
    return ToString(out);
}

// The flags are saved in the initialiser list, before the body changes them.
FontTest::FontTest() : savedUtf8(g_fontUtf8Texts), savedBreak(g_fontBreakWords)
{
    g_fontUtf8Texts = false;
    g_fontBreakWords = false;
    const char* floats[] = {"FontAscentFactor1", "FontAscentFactor2", "FontAscentShrink", "FontMidFactor1",
                            "FontMidFactor2",    "FontMidShrink",     "FontFractionAscent", "FontShortSpaceWidth"};
    for (const char* name : floats)
        kernel.CreateScriptVariable(name, "float", 1, 0);
    kernel.CreateScriptVariable("MemoryForFonts", "int", 1, 0);
    kernel.CreateScriptVariable("Fonts", "string", 1, 0);
    for (int i = 0; i < 4; ++i)
        kernel.CreateScriptVariable(("gStdFontName" + std::to_string(i)).c_str(), "string", 1, 0);
    SetFloatVar("FontAscentFactor1", 0.2f);
    SetFloatVar("FontAscentFactor2", 0.5f);
    SetFloatVar("FontAscentShrink", 0.2f);
    SetFloatVar("FontMidFactor1", 0.0f);
    SetFloatVar("FontMidFactor2", 0.2f);
    SetFloatVar("FontMidShrink", 0.2f);
    SetFloatVar("FontFractionAscent", -0.12f);
    SetFloatVar("FontShortSpaceWidth", 0.5f);
    // Large enough that fonts stay loaded unless a test lowers it.
    SetIntVar("MemoryForFonts", 16);
}

// The flags are global and outlive the fixture, so without this one test's settings would reach
// the next.
FontTest::~FontTest()
{
    g_fontUtf8Texts = savedUtf8;
    g_fontBreakWords = savedBreak;
}

// Writes with forward slashes but returns the name unchanged, in the backslash form that list
// entries use.
std::string FontTest::WriteFile(const std::string& name, const std::string& bytes)
{
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    dir.Write(path, bytes);
    return name;
}

// A failed assertion ends only this helper: the test is marked as failed but carries on.
void FontTest::SetFloatVar(const char* name, float value) { ASSERT_TRUE(kernel.SetFloatVar(name, value)) << name; }
void FontTest::SetIntVar(const char* name, int32_t value) { ASSERT_TRUE(kernel.SetIntVar(name, value)) << name; }
void FontTest::SetStringVar(const char* name, const char* value)
{
    ASSERT_TRUE(kernel.SetStringVar(name, value)) << name;
}

} // namespace font_test
