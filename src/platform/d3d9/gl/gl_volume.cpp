// Volume textures of the gl back end.
#include "platform/d3d9/gl/gl_resources.h"

#include <algorithm>

namespace {

D3DBOX WholeBox(UINT width, UINT height, UINT depth)
{
    return D3DBOX{0, 0, width, height, 0, depth};
}

bool BoxFits(const D3DBOX& box, UINT width, UINT height, UINT depth)
{
    return box.Left < box.Right && box.Top < box.Bottom && box.Front < box.Back && box.Right <= width &&
           box.Bottom <= height && box.Back <= depth;
}

} // namespace

HRESULT GlVolume::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    if (riid == IID_IUnknown || riid == IID_IDirect3DVolume9)
    {
        AddRef();
        *object = static_cast<IDirect3DVolume9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG GlVolume::AddRef()
{
    return m_texture->AddRef();
}

ULONG GlVolume::Release()
{
    return m_texture->Release();
}

HRESULT GlVolume::GetDevice(IDirect3DDevice9** device)
{
    return m_texture->GetDevice(device);
}

HRESULT GlVolume::GetContainer(REFIID riid, void** container)
{
    if (!container)
        return D3DERR_INVALIDCALL;
    return m_texture->QueryInterface(riid, container);
}

HRESULT GlVolume::GetDesc(D3DVOLUME_DESC* desc)
{
    return m_texture->GetLevelDesc(m_level, desc);
}

HRESULT GlVolume::LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    return m_texture->LockBox(m_level, locked, box, flags);
}

HRESULT GlVolume::UnlockBox()
{
    return m_texture->UnlockBox(m_level);
}

GlVolumeTexture::~GlVolumeTexture()
{
    m_volumes.clear();
    if (m_name && m_core->MakeCurrent())
        m_core->Gl().glDeleteTextures(1, &m_name);
    if (m_gl && m_pool == D3DPOOL_DEFAULT)
        --m_core->defaultPoolResources;
}

HRESULT GlVolumeTexture::Init(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool)
{
    const GlFormat* gl = FindGlFormat(format);
    // GL keeps no compressed 3D textures of these formats, and nothing draws
    // into a volume.
    if (!gl || !gl->texture || gl->compressed || width == 0 || height == 0 || depth == 0 || pool > D3DPOOL_SCRATCH ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    UINT chain = 1;
    for (UINT side = std::max({width, height, depth}); side > 1; side >>= 1)
        ++chain;
    if (levels == 0)
        levels = chain;
    if (levels > chain)
        return D3DERR_INVALIDCALL;
    m_format = format;
    m_gl = gl;
    m_usage = usage;
    m_pool = pool;
    if (pool == D3DPOOL_DEFAULT)
        ++m_core->defaultPoolResources;
    m_levels.resize(levels);
    m_volumes.resize(levels);
    bool keepsBytes = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    for (UINT i = 0; i < levels; ++i)
    {
        Level& level = m_levels[i];
        level.width = std::max(width >> i, 1u);
        level.height = std::max(height >> i, 1u);
        level.depth = std::max(depth >> i, 1u);
        D3DLevelSize size;
        if (!D3DLockedLevelSize(format, level.width, level.height, size))
            return D3DERR_INVALIDCALL;
        level.rowPitch = size.pitch;
        level.slicePitch = UINT(size.bytes);
        if (keepsBytes)
            level.bytes.assign(size_t(level.slicePitch) * level.depth, 0);
    }
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)
        return D3D_OK;
    if (!GlBeginTexture(m_core, GL_TEXTURE_3D, m_name))
        return D3DERR_INVALIDCALL;
    const GlApi& api = m_core->Gl();
    for (UINT i = 0; i < levels; ++i)
        api.glTexImage3D(GL_TEXTURE_3D, GLint(i), GLint(gl->internalFormat), GLsizei(m_levels[i].width),
                         GLsizei(m_levels[i].height), GLsizei(m_levels[i].depth), 0, gl->uploadFormat, gl->uploadType,
                         nullptr);
    return GlFinishTexture(api, GL_TEXTURE_3D, levels, gl->swizzle);
}

HRESULT GlVolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc)
{
    if (!desc || level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    const Level& l = m_levels[level];
    *desc = D3DVOLUME_DESC{m_format, D3DRTYPE_VOLUME, m_usage, m_pool, l.width, l.height, l.depth};
    return D3D_OK;
}

HRESULT GlVolumeTexture::GetVolumeLevel(UINT level, IDirect3DVolume9** volume)
{
    if (!volume)
        return D3DERR_INVALIDCALL;
    *volume = nullptr;
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    if (!m_volumes[level])
        m_volumes[level] = std::make_unique<GlVolume>(this, level);
    m_volumes[level]->AddRef();
    *volume = m_volumes[level].get();
    return D3D_OK;
}

HRESULT GlVolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    if (!locked || level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    Level& l = m_levels[level];
    bool dynamic = (m_usage & D3DUSAGE_DYNAMIC) != 0;
    if (l.locked || (m_pool == D3DPOOL_DEFAULT && !dynamic) || ((flags & D3DLOCK_DISCARD) && !dynamic))
        return D3DERR_INVALIDCALL;
    D3DBOX area = box ? *box : WholeBox(l.width, l.height, l.depth);
    if (!BoxFits(area, l.width, l.height, l.depth))
        return D3DERR_INVALIDCALL;
    UINT pixelBytes = GlPixelBytes(m_format);
    locked->RowPitch = INT(l.rowPitch);
    locked->SlicePitch = INT(l.slicePitch);
    locked->pBits = l.bytes.data() + size_t(area.Front) * l.slicePitch + size_t(area.Top) * l.rowPitch +
                    size_t(area.Left) * pixelBytes;
    l.locked = true;
    l.lockFlags = flags;
    l.lockBox = area;
    return D3D_OK;
}

HRESULT GlVolumeTexture::UnlockBox(UINT level)
{
    if (level >= m_levels.size() || !m_levels[level].locked)
        return D3DERR_INVALIDCALL;
    Level& l = m_levels[level];
    l.locked = false;
    if (!(l.lockFlags & D3DLOCK_READONLY))
        Upload(level, l.lockBox);
    return D3D_OK;
}

HRESULT GlVolumeTexture::AddDirtyBox(const D3DBOX* box)
{
    // Unlocks upload at once; a dirty box uploads again what it names.
    const Level& top = m_levels[0];
    D3DBOX area = box ? *box : WholeBox(top.width, top.height, top.depth);
    if (!BoxFits(area, top.width, top.height, top.depth))
        return D3DERR_INVALIDCALL;
    Upload(0, area);
    return D3D_OK;
}

void GlVolumeTexture::Upload(UINT level, const D3DBOX& box)
{
    Level& l = m_levels[level];
    if (!m_name || l.bytes.empty() || !m_core->MakeCurrent())
        return;
    const GlApi& gl = m_core->Gl();
    UINT pixelBytes = GlPixelBytes(m_format);
    gl.glActiveTexture(kGlWorkUnit);
    gl.glBindTexture(GL_TEXTURE_3D, m_name);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(l.rowPitch / pixelBytes));
    gl.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, GLint(l.slicePitch / l.rowPitch));
    const uint8_t* first = l.bytes.data() + size_t(box.Front) * l.slicePitch + size_t(box.Top) * l.rowPitch +
                           size_t(box.Left) * pixelBytes;
    gl.glTexSubImage3D(GL_TEXTURE_3D, GLint(level), GLint(box.Left), GLint(box.Top), GLint(box.Front),
                       GLsizei(box.Right - box.Left), GLsizei(box.Bottom - box.Top), GLsizei(box.Back - box.Front),
                       m_gl->uploadFormat, m_gl->uploadType, first);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    gl.glBindTexture(GL_TEXTURE_3D, 0);
}

