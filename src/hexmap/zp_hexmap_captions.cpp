// The caption pass of the hex map: the names that the map block gives single
// cells (their object name ids), translated and drawn in one colour into a
// texture of the minimap's size, north up, over the cells that the minimap
// shows. A caption's flag asks for it to be drawn; a new colour or a caption
// that must go flags them all, and the pass is then drawn anew.

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "platform/d3d9/d3d9.h"

#include <cmath>

namespace {

// The font of the captions: the small standard font of the font list.
constexpr const char* kCaptionFont = "std_small";
constexpr uint32_t kCaptionOverFog = 0xFFFFFFFFu;
constexpr uint32_t kCaptionOverLand = 0xFF000000u;
constexpr int32_t kCaptionTextureKind = 5;

class CaptionTargetScope
{
public:
    explicit CaptionTargetScope(GENERAL_TEXTURE* texture)
    {
        m_pushed = g_graphics->SaveRenderTarget();
        if (m_pushed)
            m_set = g_graphics->SetRenderTarget(texture, nullptr, nullptr);
    }
    ~CaptionTargetScope()
    {
        if (m_pushed)
            g_graphics->RestoreRenderTarget();
    }
    bool Ok() const { return m_pushed && m_set; }
    CaptionTargetScope(const CaptionTargetScope&) = delete;
    CaptionTargetScope& operator=(const CaptionTargetScope&) = delete;

private:
    bool m_pushed = false;
    bool m_set = false;
};

// Texts are placed in texels: the GUI scaling is off meanwhile.
class CaptionFlatScope
{
public:
    CaptionFlatScope() : m_flag(g_graphics->GetGuiScaleFlag()), m_saved(m_flag ? *m_flag : 0)
    {
        if (m_flag)
            *m_flag = 0;
        g_graphics->SetVertexShader(nullptr);
        g_graphics->SetPixelShader(nullptr);
    }
    ~CaptionFlatScope()
    {
        if (m_flag)
            *m_flag = m_saved;
    }
    CaptionFlatScope(const CaptionFlatScope&) = delete;
    CaptionFlatScope& operator=(const CaptionFlatScope&) = delete;

private:
    uint8_t* m_flag;
    uint8_t m_saved;
};

} // namespace

uint32_t ZPHexmap::CaptionColourForFog() const
{
    return fogOff ? kCaptionOverLand : kCaptionOverFog;
}

void ZPHexmap::SetCaptionColour(uint32_t colour)
{
    if (colour == captionColour)
        return;
    captionColour = colour;
    SetAllCaptionFlags();
}

void ZPHexmap::SetAllCaptionFlags()
{
    for (ZPHexCell& c : cells)
        c.captionFlag = c.objectName.IsEmpty() ? 0 : 1;
    captionsAllFlagged = 1;
}

CString ZPHexmap::CaptionText(uint32_t cell) const
{
    if (!IsInside(cell) || cells[cell].objectName.IsEmpty())
        return CString();
    const char* id = cells[cell].objectName.GetText();
    return CString(TranslateText(id, id));
}

void ZPHexmap::ReleaseCaptionTextures()
{
    if (captionTexture)
    {
        captionTexture->UnbindAll();
        captionTexture->Release();
    }
    captionTexture = nullptr;
    captionTextureValid = 0;
    // A pass made again shows every caption again.
    captionsAllFlagged = 1;
}

uint32_t ZPHexmap::RedrawCaptions()
{
    HexRect extent;
    GetMapExtent(extent);
    const float spanX = std::trunc(extent.maxX - extent.minX);
    const float spanZ = std::trunc(extent.maxZ - extent.minZ);
    if (!g_graphics || !g_graphics->GetDevice() || width == 0 || height == 0 || !(spanX >= 1.0f) ||
        !(spanZ >= 1.0f))
        return 0;
    const int32_t w = int32_t(minimapSize[0]), h = int32_t(minimapSize[1]);
    if (!captionTexture)
    {
        captionTexture = g_graphics->CreateTexture(kCaptionTextureKind, w, h, 1, true, false, false, false);
        captionTextureValid = 0;
        if (!captionTexture)
        {
            LogError("ERROR: %s, %d", "zp_hexmap_captions", __LINE__);
            return 0;
        }
    }
    const bool anew = captionsAllFlagged || !captionTextureValid;
    bool flagged = anew;
    for (uint32_t i = 0; i < cells.GetCount() && !flagged; ++i)
        flagged = cells[i].captionFlag != 0;
    if (!flagged)
        return 0;
    if (!captionFont)
    {
        captionFont = g_graphics->CreateFont(kCaptionFont);
        if (!captionFont)
            LogWarning("captions: no font '%s'", kCaptionFont);
    }
    uint32_t count = 0;
    g_graphics->BeginScene();
    {
        CaptionTargetScope target(captionTexture);
        if (target.Ok())
        {
            if (anew)
            {
                // Transparent in the captions' own colour, so that the
                // edges of the letters blend to it and not to black.
                g_graphics->Clear(D3DCLEAR_TARGET, captionColour & 0x00FFFFFFu, 1.0f, 0, nullptr);
                lastCaptions.clear();
            }
            CaptionFlatScope flat;
            g_graphics->BeginTechnique("hexmap_captions", -1);
            for (uint32_t i = 0; i < cells.GetCount(); ++i)
            {
                ZPHexCell& c = cells[i];
                const bool wanted = anew ? !c.objectName.IsEmpty() : c.captionFlag != 0;
                c.captionFlag = 0;
                if (!wanted || c.minimapHidden || !captionFont)
                    continue;
                const CString text = CaptionText(i);
                // Centred on the cell; y runs from the far side of the map.
                const float px = float(w) * (c.center[0] - extent.minX) / spanX;
                const float py = float(h) - float(h) * (c.center[2] - extent.minZ) / spanZ;
                const float textWidth = captionFont->GetTextWidth(text.GetText());
                const int32_t x = int32_t(std::lround(px - 0.5f * textWidth));
                const int32_t y = int32_t(std::lround(py - 0.5f * captionFont->GetLineHeight()));
                captionFont->DrawText(x, y, text.GetText(), captionColour, true, false);
                lastCaptions.push_back({i, text, x, y});
                ++count;
            }
            g_graphics->EndTechnique("hexmap_captions", -1);
            g_graphics->SetTexture(nullptr, 0);
            captionTextureValid = 1;
            captionsAllFlagged = 0;
        }
    }
    g_graphics->EndScene();
    return count;
}
