// The graphics service's font operations (the font list) and the device
// operations the fonts draw with.

#include "graphics/zp_font.h"
#include "graphics/zp_font_list.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_heap.h"

#include <cstring>
#include <vector>

namespace {

// Connects the fonts to the graphics service. Fonts draw through the device GetFontDevice returns,
// either one set from outside or this default, built on first call, and its operations pass to
// g_graphics. Without a service they do nothing or answer with a neutral value, so fonts can exist
// before or after it. The service's own font operations go the other way, to its font list, and
// the text operations use whichever font is current there.
FontDevice& DefaultFontDevice()
{
    static FontDevice s_device;
    return s_device;
}

FontDevice* s_fontDevice = nullptr;

// The image of a glyph-table font: a 24- or 32-bit TGA read by the service,
// opaque where the file has no alpha.
GENERAL_TEXTURE* LoadFontImage(const char* name)
{
    uint8_t* image = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;
    // The reader hands over a buffer that this function must free with MemFree.
    if (!g_graphics->LoadTgaFile(name, &image, &width, &height, &bpp, false) || !image)
        return nullptr;
    size_t texels = size_t(width) * size_t(height);
    std::vector<uint32_t> pixels(texels);
    // Four bytes are copied for each texel whatever bpp reports; bpp only decides about the alpha
    // below.
    std::memcpy(pixels.data(), image, texels * 4);
    MemFree(image);
    // Without alpha in the file the top byte is forced to 255, so 0x00336699 becomes 0xff336699.
    // Otherwise the glyphs could come out transparent.
    if (bpp != 32)
        for (uint32_t& pixel : pixels)
            pixel |= 0xff000000u;
    GENERAL_TEXTURE* texture = g_graphics->CreateTexture(5, width, height, 1, false, false, false, false);
    // A texture that refuses its pixels is released, so the caller gets either a filled texture or
    // null.
    if (texture && !texture->SetPixels(pixels.data(), uint32_t(width), uint32_t(height), false))
    {
        texture->Release();
        texture = nullptr;
    }
    return texture;
}

} // namespace

FontDevice* GetFontDevice() { return s_fontDevice ? s_fontDevice : &DefaultFontDevice(); }
// Only the pointer is kept, so the device must outlive its use here. Null brings the default
// device back.
void SetFontDevice(FontDevice* device) { s_fontDevice = device; }

// Sprite batches are font-buffer slots of the service.
int32_t FontDevice::NewBatch()
{
    // -1 stands for no batch, and clearing, adding and drawing skip it.
    return g_graphics ? g_graphics->NewFontBuffer() : -1;
}

void FontDevice::ReleaseBatch(int32_t batch)
{
    if (g_graphics)
        g_graphics->ReleaseFontBuffer(batch);
}

void FontDevice::ClearBatch(int32_t batch)
{
    if (g_graphics && batch != -1)
        g_graphics->ClearSpriteBatch(batch);
}

void FontDevice::AddSprite(int32_t batch, const float rect[4], uint32_t colour, const float uv[4])
{
    if (g_graphics && batch != -1)
        g_graphics->AddSpriteToBatch(batch, rect, colour, uv);
}

void FontDevice::DrawBatch(int32_t batch, void* vertexShader, bool reuse)
{
    // The cast is unchecked: vertexShader must point to a ShaderProgram or be null.
    if (g_graphics && batch != -1)
        g_graphics->DrawSpriteBatch(batch, static_cast<ShaderProgram*>(vertexShader), reuse);
}

bool FontDevice::HasDevice() { return g_graphics && g_graphics->GetDevice(); }

void FontDevice::SetTexture(GENERAL_TEXTURE* texture)
{
    if (g_graphics)
        g_graphics->SetTexture(texture, 0);
}

int32_t FontDevice::BeginTechnique(const char* name, int32_t id)
{
    // Without a service the id comes back unchanged, so a caller that stores the result keeps the
    // id it had.
    return g_graphics ? g_graphics->BeginTechnique(name, id) : id;
}

void FontDevice::EndTechnique(const char* name, int32_t id)
{
    if (g_graphics)
        g_graphics->EndTechnique(name, id);
}

GENERAL_TEXTURE* FontDevice::CreateAtlas(uint32_t width, uint32_t height)
{
    return g_graphics ? g_graphics->CreateTexture(5, int32_t(width), int32_t(height), 1, false, false, false, false)
                      : nullptr;
}

GENERAL_TEXTURE* FontDevice::LoadTexture(const char* name)
{
    // LoadFontImage uses g_graphics without checking it, so the check has to stay here.
    return g_graphics ? LoadFontImage(name) : nullptr;
}

void FontDevice::ReleaseTexture(GENERAL_TEXTURE* texture)
{
    if (texture)
        texture->Release();
}

bool FontDevice::IsTextureValid(GENERAL_TEXTURE* texture) { return texture && texture->IsMainHandleLive(); }

// The service's font list.

ZP_FONTX* ZP_GRAPHICS::SetStdFont(uint32_t number) { return m_fonts->SetStdFont(number); }
// Like its neighbours, this relies on m_fonts already existing.
ZP_FONTX* ZP_GRAPHICS::CreateFont(const char* idOrPath) { return m_fonts->CreateFont(idOrPath); }
ZP_FONTX* ZP_GRAPHICS::GetCurrentFont() { return m_fonts->GetCurrentFont(); }
bool ZP_GRAPHICS::SelectStdFont(uint32_t number) { return m_fonts->SelectStdFont(number); }
bool ZP_GRAPHICS::SetCurrentFont(ZP_FONTX* font) { return m_fonts->SetCurrentFont(font); }
void ZP_GRAPHICS::ReleaseFont(ZP_FONTX* font) { m_fonts->ReleaseFont(font); }
float ZP_GRAPHICS::GetCurrentFontHeight() { return m_fonts->GetCurrentFontHeight(); }
bool ZP_GRAPHICS::LoadFontsList() { return m_fonts->LoadFontsList(); }

// The text operations of the service draw and measure with the current font;
// without one nothing is drawn and every measure is 0.

void ZP_GRAPHICS::DrawStringInCurrentFont(int32_t x, int32_t y, const char* text, uint32_t colour)
{
    if (ZP_FONTX* font = GetCurrentFont())
        font->DrawText(x, y, text, colour, false, true);
}

int32_t ZP_GRAPHICS::MeasureInCurrentFont(const char* text, int32_t* box)
{
    ZP_FONTX* font = GetCurrentFont();
    if (!font)
        return 0;
    // Without a box only the width is wanted. With one, the font measures against the whole screen
    // as its bounds and receives the box to fill.
    if (!box)
        return int32_t(font->GetTextWidth(text));
    int32_t screen[4] = {0, 0, m_width, m_height};
    return font->MeasureBox(screen, text, box);
}
