// Operations of the graphics service whose work belongs to parts of the
// engine still to come (2D drawing, fonts, textures, materials, shaders,
// overlays, video, the loading screen): each does the least, answering false
// or null, so that callers can be written against the whole table now.

#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"

#include <cstring>



// Stores two plain settings and forwards material, texture set, fragment and shader requests to
// the functions of the shader manager link. The link is a table whose entries may be null, and it
// is fetched anew on each call. Each forwarder first checks its manager pointer and its table
// entry; if either is missing it does nothing or answers 0, null or an empty id, so callers need
// no check of their own.
void ZP_GRAPHICS::SetBackColorRGB(uint32_t r, uint32_t g, uint32_t b)
{
    // Each channel keeps its low 8 bits and alpha is always full: 255, 128, 0 gives 0xffff8000,
    // while a channel of 256 wraps to 0.
    m_backColor = 0xff000000u | ((r & 0xffu) << 16) | ((g & 0xffu) << 8) | (b & 0xffu);
}



void ZP_GRAPHICS::SetSpareRect(int32_t a, int32_t b, int32_t c, int32_t d)
{
    m_spareRect[0] = a;
    m_spareRect[1] = b;
    m_spareRect[2] = c;
    m_spareRect[3] = d;
}

void ZP_GRAPHICS::RegisterXShaderClasses()
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    if (m_materials && link.registerMaterials)
        link.registerMaterials(m_materials);
}

int32_t ZP_GRAPHICS::GetMaterialClassCount()
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    // A count of 0 without a manager means a loop over the indices never starts.
    return m_materials && link.materialCount ? link.materialCount(m_materials) : 0;
}

void* ZP_GRAPHICS::FindMaterialClass(const char* name)
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    return m_materials && link.findMaterial ? link.findMaterial(m_materials, name) : nullptr;
}

void* ZP_GRAPHICS::GetMaterialClass(int32_t index)
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    return m_materials && link.materialAt ? link.materialAt(m_materials, index) : nullptr;
}

void* ZP_GRAPHICS::GetTextureSet(const char* const* names, int32_t count, bool raw)
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    // An empty set may come with null names, but a positive count needs the array. A negative
    // count is refused before it reaches the link.
    if (!m_materials || !link.getTextureSet || count < 0 || (count > 0 && !names))
        return nullptr;
    return link.getTextureSet(m_materials, names, count, raw);
}

void ZP_GRAPHICS::ApplyTextureSet(void* set)
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    // A null set is ignored, so the result of a failed GetTextureSet can be passed straight on,
    // here and to ReleaseTextureSet.
    if (m_materials && set && link.applyTextureSet)
        link.applyTextureSet(m_materials, set);
}

void ZP_GRAPHICS::ReleaseTextureSet(void* set)
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    if (m_materials && set && link.releaseTextureSet)
        link.releaseTextureSet(m_materials, set);
}

void* ZP_GRAPHICS::GetFragmentShader(const char* name)
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    return m_materials && link.getFragmentShader && name ? link.getFragmentShader(m_materials, name) : nullptr;
}

void* ZP_GRAPHICS::FindFragment(const char* name)
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    return m_materials && link.findFragment && name ? link.findFragment(m_materials, name) : nullptr;
}

ZPUID ZP_GRAPHICS::LoadXShader(const char* fileName, const void* params)
{
    const XShaderManagerLink& link = GetXShaderManagerLink();
    // Loading depends on m_xshaderManager, unlike the calls above, which need m_materials.
    if (!m_xshaderManager || !link.load)
        return ZPUID();
    return link.load(m_xshaderManager, fileName, params);
}
