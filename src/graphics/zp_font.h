#pragma once
// ZP_FONTX: the engine's font. It turns text into textured screen quads in
// the graphics device's sprite batches. A font is either a glyph table of 256
// cells in a prepared texture (BITMAP_IMPL) or a TrueType description whose
// glyphs are drawn on demand through GDI into a growing atlas (TTF_IMPL);
// both sit behind FONT_IMPL. Drawn text boxes are remembered in a cache of
// 32 entries per font.

#include "graphics/zp_font_file.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class GENERAL_TEXTURE;

// The device operations the fonts draw with. The default forwards to the
// graphics service; tests install their own with ScopedFontDevice.
class FontDevice
{
public:
    virtual ~FontDevice() = default;
    // Sprite batches (-1: none).
    virtual int32_t NewBatch();
    virtual void ReleaseBatch(int32_t batch);
    virtual void ClearBatch(int32_t batch);
    virtual void AddSprite(int32_t batch, const float rect[4], uint32_t colour, const float uv[4]);
    virtual void DrawBatch(int32_t batch, void* vertexShader, bool reuse);
    virtual bool HasDevice();
    // Texture on stage 0 and the technique the text draws with.
    virtual void SetTexture(GENERAL_TEXTURE* texture);
    virtual int32_t BeginTechnique(const char* name, int32_t id);
    virtual void EndTechnique(const char* name, int32_t id);
    // Textures: the 32-bit atlas (one level), a glyph-table image by name.
    virtual GENERAL_TEXTURE* CreateAtlas(uint32_t width, uint32_t height);
    virtual GENERAL_TEXTURE* LoadTexture(const char* name);
    virtual void ReleaseTexture(GENERAL_TEXTURE* texture);
    virtual bool IsTextureValid(GENERAL_TEXTURE* texture);
};

FontDevice* GetFontDevice();
void SetFontDevice(FontDevice* device);
class ScopedFontDevice
{
public:
    explicit ScopedFontDevice(FontDevice* device) : m_previous(GetFontDevice()) { SetFontDevice(device); }
    ~ScopedFontDevice() { SetFontDevice(m_previous); }
    ScopedFontDevice(const ScopedFontDevice&) = delete;
    ScopedFontDevice& operator=(const ScopedFontDevice&) = delete;

private:
    FontDevice* m_previous;
};

// The eight fraction-style settings, read from the settings each layout.
struct FontStyleSettings
{
    float ascentFactor1 = 0.2f;
    float ascentFactor2 = 0.5f;
    float ascentShrink = 0.2f;
    float midFactor1 = 0.0f;
    float midFactor2 = 0.2f;
    float midShrink = 0.2f;
    float fractionAscent = -0.12f;
    float shortSpaceWidth = 0.5f;
    static FontStyleSettings Read();
};

class FONT_IMPL
{
public:
    virtual ~FONT_IMPL() = default;
    virtual void GetGlyphUV(uint32_t code, float uv[4]) = 0;
    virtual void GetGlyphRect(uint32_t code, int32_t rect[4]) = 0;
    virtual bool GetGlyph(uint32_t code, float rect[4], float uv[4]) = 0;
    virtual GENERAL_TEXTURE* GetTexture() = 0;
    virtual int32_t GetLineHeight() = 0;
    virtual bool TakeChanged(bool clear) = 0;
    virtual bool PrepareTexture() = 0;
    virtual void ReleaseTexture() = 0;
    virtual uint32_t GetTextureMemory() = 0;
    // A text's layout begins: what CannotHoldText answers is about it alone.
    virtual void BeginText() {}
    // True when the glyphs of the text begun cannot all stand in the glyph
    // texture at once, however often it is drawn again.
    virtual bool CannotHoldText() { return false; }
};

class BITMAP_IMPL final : public FONT_IMPL
{
public:
    explicit BITMAP_IMPL(const FontGlyphCell* cells);
    ~BITMAP_IMPL() override;
    void GetGlyphUV(uint32_t code, float uv[4]) override;
    void GetGlyphRect(uint32_t code, int32_t rect[4]) override;
    bool GetGlyph(uint32_t code, float rect[4], float uv[4]) override;
    GENERAL_TEXTURE* GetTexture() override { return m_texture; }
    int32_t GetLineHeight() override;
    bool TakeChanged(bool) override { return false; }
    bool PrepareTexture() override;
    void ReleaseTexture() override;
    uint32_t GetTextureMemory() override;
    void SetTextureName(const char* name) { m_textureName = name; }
    const CString& GetTextureName() const { return m_textureName; }

private:
    const FontGlyphCell& Cell(uint32_t code) const { return m_cells[code < 256 ? code : 63]; }
    FontGlyphCell m_cells[256];
    GENERAL_TEXTURE* m_texture = nullptr;
    CString m_textureName;
};

struct TrueTypeGlyph
{
    uint32_t code = 0;
    float uv[4] = {0, 0, 0, 0};
    int32_t rect[4] = {0, 0, 0, 0};
};

class TTF_IMPL final : public FONT_IMPL
{
public:
    static constexpr uint32_t kFirstWidth = 128;
    static constexpr uint32_t kFirstHeight = 64;
    static constexpr uint32_t kLargestSide = 2048;

    // The cell height GDI gives a description of height 0.
    static constexpr uint32_t kDefaultCellHeight = 16;
    // The widest border kept, far beyond the few pixels fonts use.
    static constexpr uint32_t kLargestBorder = 32;

    explicit TTF_IMPL(const TrueTypeDescription& description);
    ~TTF_IMPL() override;
    // Bounds the border and the outline passes to what they can draw (with a
    // log line when it changes them). The GDI font is made on first use.
    bool Init();
    // True once the GDI font has been made.
    bool HasFont() const { return m_font != nullptr; }
    void GetGlyphUV(uint32_t code, float uv[4]) override;
    void GetGlyphRect(uint32_t code, int32_t rect[4]) override;
    bool GetGlyph(uint32_t code, float rect[4], float uv[4]) override;
    GENERAL_TEXTURE* GetTexture() override { return m_atlas; }
    int32_t GetLineHeight() override { return int32_t(m_description.height) + 2 * int32_t(m_description.border); }
    bool TakeChanged(bool clear) override;
    bool PrepareTexture() override;
    void ReleaseTexture() override;
    uint32_t GetTextureMemory() override;
    void BeginText() override;
    bool CannotHoldText() override { return m_cannotHoldText; }

    const TrueTypeDescription& GetDescription() const { return m_description; }
    uint32_t GetAtlasWidth() const { return m_width; }
    uint32_t GetAtlasHeight() const { return m_height; }
    const std::vector<TrueTypeGlyph>& GetCachedGlyphs() const { return m_glyphs; }
    int32_t GetCursorX() const { return m_cursorX; }
    int32_t GetCursorY() const { return m_cursorY; }
    // Glyphs drawn into the atlas since the font was made.
    uint32_t GetGlyphsDrawn() const { return m_glyphsDrawn; }

private:
    const TrueTypeGlyph* Lookup(uint32_t code);
    // Makes the GDI font once; false (with its log line, once) when it cannot.
    bool OpenFont();
    bool Render(uint32_t code, uint32_t at);
    void Grow();
    void Restart();
    void CopyCell(const uint32_t* cell, int32_t cx, int32_t cy, bool outline);

    TrueTypeDescription m_description;
    GENERAL_TEXTURE* m_atlas = nullptr;
    uint32_t m_width = kFirstWidth;
    uint32_t m_height = kFirstHeight;
    void* m_font = nullptr;
    bool m_fontFailed = false;
    int32_t m_cursorX = 0;
    int32_t m_cursorY = 0;
    std::vector<TrueTypeGlyph> m_glyphs;
    bool m_changed = false;
    // Every glyph in the atlas belongs to the text begun (it was empty then,
    // or has been emptied since).
    bool m_onlyText = false;
    bool m_cannotHoldText = false;
    bool m_overflowLogged = false;
    uint32_t m_glyphsDrawn = 0;
};

// One entry of the text cache.
struct FontCacheEntry
{
    int32_t kind = -1; // 2 single line, 3 text box, -1 free
    int32_t x = -1;
    int32_t y = -1;
    int32_t zero[2] = {-1, -1};
    uint32_t colour = 0;
    CString text;
    int32_t batch = -1;
    int32_t result = 0;
};

struct FontGlyphQuad
{
    float rect[4] = {0, 0, 0, 0};
};

// The wrap modes of the box layout.
constexpr int32_t FONT_WRAP_NONE_NEWLINE_DRAWN = -1;
constexpr int32_t FONT_WRAP_WORDS = 0;
constexpr int32_t FONT_WRAP_NEVER = 1;
constexpr int32_t FONT_WRAP_CHARACTERS = 2;

class ZP_FONTX
{
public:
    static constexpr int32_t kCacheSize = 32;

    ZP_FONTX(const char* id, const char* path, bool filePath);
    virtual ~ZP_FONTX();
    ZP_FONTX(const ZP_FONTX&) = delete;
    ZP_FONTX& operator=(const ZP_FONTX&) = delete;

    virtual const char* GetName() { return m_id.GetText(); }
    virtual const char* GetPath() { return m_path.GetText(); }
    virtual int32_t GetCharAdvance(uint32_t code);
    virtual const float* GetGlyphUV(uint32_t code);
    virtual const int32_t* GetGlyphRect(uint32_t code);
    virtual bool HitTestChar(uint32_t code, int32_t ox, int32_t oy, int32_t px, int32_t py);
    virtual float DrawText(int32_t x, int32_t y, const char* text, uint32_t colour, bool kerning, bool cached);
    virtual int32_t DrawTextBox(int32_t x, int32_t y, const char* text, int32_t maxWidth, int32_t xOffset,
                                int32_t wrapMode, uint32_t colour, bool kerning, bool draw, void* vertexShader);
    virtual float GetLineHeight() { return m_scale * float(m_header.lineHeight); }
    virtual int32_t LayoutText(int32_t x, int32_t y, const char* text, int32_t maxWidth, int32_t xOffset,
                               int32_t wrapMode, uint32_t colour, bool kerning, int32_t batch, int32_t* endPosition,
                               CDynamicArray<CString>* lines, int32_t* charCount,
                               CDynamicArray<FontGlyphQuad>* rects);
    virtual void SetCacheEnabled(bool enabled);
    virtual bool IsCacheEnabled() { return m_cacheEnabled; }
    virtual float GetTextWidth(const char* text);
    virtual void SetScale(float scale);
    virtual float GetScale() { return m_scale; }
    virtual int32_t GetCharWidth(uint32_t code);
    virtual void OnDeviceReset();

    int32_t MeasureBox(const int32_t rect[4], const char* text, int32_t endPosition[2]);
    // Empties the text cache; with freeBatches the entries' batches go back
    // to the device.
    void ClearCache(bool freeBatches);

    FONT_IMPL* GetImpl() { return m_impl.get(); }
    const FontHeader& GetHeader() const { return m_header; }
    const CDynamicArray<FontKerningPair>& GetKerning() const { return m_kerning; }
    const FontCacheEntry& GetCacheEntry(int32_t index) const { return m_cache[index]; }
    int32_t GetCacheCursor() const { return m_cacheCursor; }
    int32_t unloadOrder = 0;
    int32_t referenceCount = 0;

private:
    bool Init();
    bool Load();
    bool Parse(const unsigned char* data, size_t size, bool fromPath, const char* reportedName);
    FontCacheEntry& TakeEntry(bool cached);
    float PlaceGlyph(uint32_t code, uint32_t next, float px, float py, int32_t style, float bar, uint32_t colour,
                     bool kerning, int32_t batch, FontGlyphQuad* quad, const FontStyleSettings& styles);
    float Run(float x, float y, const char* text, int32_t count, uint32_t colour, bool kerning, int32_t batch,
              FontGlyphQuad* quads, const FontStyleSettings& styles);
    int32_t LayoutLines(int32_t x, int32_t y, const char* text, int32_t maxWidth, int32_t xOffset,
                        int32_t wrapMode, uint32_t colour, bool kerning, int32_t batch, int32_t* endPosition,
                        CDynamicArray<CString>* lines, int32_t* charCount, CDynamicArray<FontGlyphQuad>* rects);
    int32_t KerningOf(uint32_t first, uint32_t second) const;
    void DrawBatchWithTexture(int32_t batch, void* vertexShader, bool reuse);

    int32_t m_technique = -1;
    float m_scale = 1.0f;
    CString m_id;
    CString m_path;
    bool m_cacheEnabled = true;
    int32_t m_cacheCursor = -1;
    FontCacheEntry m_cache[kCacheSize];
    FontHeader m_header;
    CDynamicArray<FontKerningPair> m_kerning;
    std::unique_ptr<FONT_IMPL> m_impl;
};

// Calls OnDeviceReset on every font alive.
void ResetAllFonts();
// Fonts alive, in registry order (empty entries skipped).
uint32_t GetFontRegistryCount();

// Writes whole, numerator and denominator as a text with the fraction codes.
void FormatMixedFraction(int32_t whole, int32_t numerator, int32_t denominator, bool showSign, CString& out);

// Character stepping in the text encoding the fonts use (UTF-8 or single
// byte by g_fontUtf8Texts).
int32_t FontCharLength(const char* text);
uint32_t FontDecodeChar(const char* text);
uint32_t FontCountChars(const char* text);
