// Operations of the graphics service whose work belongs to parts of the
// engine still to come (2D drawing, fonts, textures, materials, shaders,
// overlays, video, the loading screen): each does the least, answering false
// or null, so that callers can be written against the whole table now.

#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"

#include <cstring>



void ZP_GRAPHICS::SetBackColorRGB(uint32_t r, uint32_t g, uint32_t b)
{
    m_backColor = 0xff000000u | ((r & 0xffu) << 16) | ((g & 0xffu) << 8) | (b & 0xffu);
}


void ZP_GRAPHICS::SetStoredPair(int32_t a, int32_t b)
{
    m_storedPair[0] = a;
    m_storedPair[1] = b;
}
void ZP_GRAPHICS::AddStoredMessage(const char* text)
{
    m_messages.Add(CString(text));
}
void ZP_GRAPHICS::GetTextOrigin(float& x, float& y)
{
    x = m_textOriginX;
    y = m_textOriginY;
}
void ZP_GRAPHICS::SetTextOrigin(float x, float y)
{
    m_textOriginX = x;
    m_textOriginY = y;
}
void ZP_GRAPHICS::OffsetTextOrigin(float dx, float dy)
{
    m_textOriginX += dx;
    m_textOriginY += dy;
}

bool ZP_GRAPHICS::SaveScreenToTextureFile(int32_t, int32_t, const char*) { return false; }

void ZP_GRAPHICS::SetSpareRect(int32_t a, int32_t b, int32_t c, int32_t d)
{
    m_spareRect[0] = a;
    m_spareRect[1] = b;
    m_spareRect[2] = c;
    m_spareRect[3] = d;
}

int32_t ZP_GRAPHICS::CreateOverlay() { return -1; }
void ZP_GRAPHICS::ReleaseOverlay(int32_t) {}
void ZP_GRAPHICS::SetOverlayTexture(int32_t, const char*) {}
void ZP_GRAPHICS::SetOverlayRect(int32_t, const RECT&) {}
void ZP_GRAPHICS::SetOverlayUV(int32_t, float, float, float, float) {}
void ZP_GRAPHICS::SetOverlayTechnique(int32_t, const char*) {}
void ZP_GRAPHICS::SetOverlayUserValue(int32_t, int32_t) {}
void ZP_GRAPHICS::SetOverlayVisible(int32_t, bool) {}
void ZP_GRAPHICS::SetOverlayColor(int32_t, uint32_t) {}
void ZP_GRAPHICS::SetOverlayAngle(int32_t, float) {}
void ZP_GRAPHICS::SetOverlayPivot(int32_t, float, float) {}

int32_t ZP_GRAPHICS::GetMaterialClassCount() { return 0; }
void* ZP_GRAPHICS::FindMaterialClass(const char*) { return nullptr; }
void* ZP_GRAPHICS::GetMaterialClass(int32_t) { return nullptr; }

bool ZP_GRAPHICS::WriteTechniqueFile(int32_t) { return false; }
bool ZP_GRAPHICS::LoadTechnique(const char*) { return false; }
void* ZP_GRAPHICS::GetTextureSet(const char* const*, int32_t, bool) { return nullptr; }
void ZP_GRAPHICS::ApplyTextureSet(void*) {}
void* ZP_GRAPHICS::GetFragmentShader(const char*) { return nullptr; }
void* ZP_GRAPHICS::FindFragment(const char*) { return nullptr; }

int32_t ZP_GRAPHICS::LoadCursor(const char*) { return -1; }
void ZP_GRAPHICS::ReleaseCursor(int32_t) {}
void ZP_GRAPHICS::SetCursor(int32_t) {}
void ZP_GRAPHICS::ReapplyCursor() {}
int32_t ZP_GRAPHICS::LoadXShader(const char*, void*) { return -1; }

void ZP_GRAPHICS::GetDesktopRect(RECT& rect)
{
    rect = RECT{0, 0, LONG(m_desktopMode.Width), LONG(m_desktopMode.Height)};
}

void ZP_GRAPHICS::SetLoadingImage(const char*) {}
void ZP_GRAPHICS::ShowLoadingScreen(float) {}
void ZP_GRAPHICS::HideLoadingScreen(float) {}
int32_t ZP_GRAPHICS::GetLoadingScreenState() { return 0; }
void ZP_GRAPHICS::DrawLoadingScreen(float) {}

void ZP_GRAPHICS::SetSoftwareCursor(GENERAL_TEXTURE* texture, float x, float y)
{
    if (texture)
        texture->AddRef();
    ReleaseTextureRef(m_softwareCursor);
    m_softwareCursor = texture;
    m_softwareCursorX = x;
    m_softwareCursorY = y;
}
void ZP_GRAPHICS::ClearSoftwareCursor()
{
    ReleaseTextureRef(m_softwareCursor);
}

bool ZP_GRAPHICS::ScreenToVerticalPlane(int32_t, int32_t, Vector3*) { return false; }
