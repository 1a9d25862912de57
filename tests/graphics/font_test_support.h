#pragma once
// Fonts under test: the texture test's kernel, program folder and texture
// manager on the null device, a font device that records every sprite batch
// and draw, and writers of small font files whose glyph widths the tests know.

#include "graphics/texture_test_support.h"
#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"

#include <map>
#include <string>
#include <vector>

namespace font_test {

struct Sprite
{
    float rect[4];
    uint32_t colour;
    float uv[4];
};

struct Draw
{
    int32_t batch;
    bool reuse;
    GENERAL_TEXTURE* texture;
};

class RecordingFontDevice : public FontDevice
{
public:
    explicit RecordingFontDevice(ZP_TEXTURE_MANAGER* manager) : m_manager(manager) {}

    int32_t NewBatch() override;
    void ReleaseBatch(int32_t batch) override;
    void ClearBatch(int32_t batch) override;
    void AddSprite(int32_t batch, const float rect[4], uint32_t colour, const float uv[4]) override;
    void DrawBatch(int32_t batch, void* vertexShader, bool reuse) override;
    bool HasDevice() override { return true; }
    void SetTexture(GENERAL_TEXTURE* texture) override { m_texture = texture; }
    int32_t BeginTechnique(const char*, int32_t) override { return 1; }
    void EndTechnique(const char*, int32_t) override {}
    GENERAL_TEXTURE* CreateAtlas(uint32_t width, uint32_t height) override;
    GENERAL_TEXTURE* LoadTexture(const char* name) override;
    void ReleaseTexture(GENERAL_TEXTURE* texture) override;
    bool IsTextureValid(GENERAL_TEXTURE* texture) override { return texture != lostTexture; }

    std::vector<std::vector<Sprite>> batches;
    std::vector<bool> freeBatches;
    std::vector<Draw> draws;
    std::vector<std::string> loads;
    std::vector<std::pair<uint32_t, uint32_t>> atlases;
    std::vector<GENERAL_TEXTURE*> released;
    // Side of the square textures glyph tables load (4 bytes a texel).
    uint32_t loadSide = 32;
    // Largest atlas side the device makes; larger ones fail.
    uint32_t atlasLimit = 4096;
    uint32_t batchesMade = 0;
    // A texture the device reports as no longer valid.
    GENERAL_TEXTURE* lostTexture = nullptr;

private:
    ZP_TEXTURE_MANAGER* m_manager;
    GENERAL_TEXTURE* m_texture = nullptr;
};

// Widths of the test glyph table: space 4, "i" 3, "W" 12, tab 6, newline 5,
// "-" 6, "?" 7, the fraction codes 3 to 6 empty, every other code 8; every
// cell 16 high from 0; u0 = code / 256.
int32_t TestGlyphWidth(uint32_t code);
void MakeTestCells(FontGlyphCell* cells);
std::string TableFontBytes(uint32_t magic = FONT_MAGIC_TABLE);
// A ".tga" font: a 4 x 2 32-bit image, the header, the table and (when
// given) the kerning pairs.
std::string TgaFontBytes(const std::vector<FontKerningPair>& kerning, bool withCount = true);
std::string TrueTypeFontBytes(const char* face, uint8_t height, uint8_t border, bool outline = false,
                              uint8_t passes = 0);

class FontTest : public texture_test::TextureTest
{
protected:
    FontTest();
    ~FontTest() override;

    // Writes a file into the program folder and returns its engine name.
    std::string WriteFile(const std::string& name, const std::string& bytes);
    void SetFloatVar(const char* name, float value);
    void SetIntVar(const char* name, int32_t value);
    void SetStringVar(const char* name, const char* value);

    RecordingFontDevice fonts{manager.get()};
    ScopedFontDevice useFonts{&fonts};
    bool savedUtf8;
    bool savedBreak;
};

} // namespace font_test
