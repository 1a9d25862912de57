#include "platform/d3d9/gl/gl_resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kBlock = 4;

GLenum FaceTarget(UINT faces, UINT face)
{
    return faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
}

UINT MaxLevels(UINT width, UINT height)
{
    UINT levels = 1;
    UINT side = std::max(width, height);
    while (side > 1)
    {
        side >>= 1;
        ++levels;
    }
    return levels;
}

RECT WholeRect(UINT width, UINT height)
{
    return RECT{0, 0, LONG(width), LONG(height)};
}

// A rectangle a lock or copy may use: inside the level and, for a compressed
// format, on block edges (or the level's own edge).
bool RectFits(const RECT& rect, UINT width, UINT height, bool compressed)
{
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        UINT(rect.right) > width || UINT(rect.bottom) > height)
        return false;
    if (!compressed)
        return true;
    auto edge = [](LONG v, UINT side) { return v % LONG(kBlock) == 0 || UINT(v) == side; };
    return rect.left % LONG(kBlock) == 0 && rect.top % LONG(kBlock) == 0 && edge(rect.right, width) &&
           edge(rect.bottom, height);
}

size_t RectOffset(D3DFORMAT format, const D3DLevelSize& size, const RECT& rect)
{
    return GlRectOffset(format, size, rect);
}

void SetPixelStore(const GlApi& gl, GLenum alignment, GLenum rowLength, GLint rowPixels)
{
    gl.glPixelStorei(alignment, 1);
    gl.glPixelStorei(rowLength, rowPixels);
}

// A framebuffer object made for one copy and gone after it.
class ScratchFramebuffer
{
public:
    ScratchFramebuffer(const GlApi& gl, GLenum binding) : m_gl(gl), m_binding(binding)
    {
        m_gl.glGenFramebuffers(1, &m_name);
        m_gl.glBindFramebuffer(binding, m_name);
    }
    ~ScratchFramebuffer()
    {
        m_gl.glBindFramebuffer(m_binding, 0);
        m_gl.glDeleteFramebuffers(1, &m_name);
    }
    void Attach(GLenum attachment, const GlImage& image)
    {
        if (image.target == GL_RENDERBUFFER)
            m_gl.glFramebufferRenderbuffer(m_binding, attachment, GL_RENDERBUFFER, image.name);
        else
            m_gl.glFramebufferTexture2D(m_binding, attachment, image.target, image.name, image.level);
    }
    bool Complete() const { return m_gl.glCheckFramebufferStatus(m_binding) == GL_FRAMEBUFFER_COMPLETE; }

private:
    const GlApi& m_gl;
    GLenum m_binding;
    GLuint m_name = 0;
};

} // namespace

size_t GlRectOffset(D3DFORMAT format, const D3DLevelSize& size, const RECT& rect)
{
    const D3DFormatInfo* info = FindD3DFormat(format);
    if (info->blockBytes)
        return size_t(rect.top / LONG(kBlock)) * size.pitch + size_t(rect.left / LONG(kBlock)) * info->blockBytes;
    return size_t(rect.top) * size.pitch + size_t(rect.left) * (info->bitsPerPixel / 8);
}

void GlRectRows(D3DFORMAT format, const RECT& rect, size_t& rowBytes, UINT& rows)
{
    const D3DFormatInfo* info = FindD3DFormat(format);
    UINT width = UINT(rect.right - rect.left);
    UINT height = UINT(rect.bottom - rect.top);
    if (info->blockBytes)
    {
        rowBytes = size_t((width + kBlock - 1) / kBlock) * info->blockBytes;
        rows = (height + kBlock - 1) / kBlock;
        return;
    }
    rowBytes = size_t(width) * (info->bitsPerPixel / 8);
    rows = height;
}

UINT GlPixelBytes(D3DFORMAT format)
{
    const D3DFormatInfo* info = FindD3DFormat(format);
    return info && !info->blockBytes ? info->bitsPerPixel / 8 : 0;
}

void GlSubresource::AddDirty(const RECT& rect)
{
    if (!dirty)
    {
        dirtyRect = rect;
        dirty = true;
        return;
    }
    dirtyRect.left = std::min(dirtyRect.left, rect.left);
    dirtyRect.top = std::min(dirtyRect.top, rect.top);
    dirtyRect.right = std::max(dirtyRect.right, rect.right);
    dirtyRect.bottom = std::max(dirtyRect.bottom, rect.bottom);
}

bool GlReadImage(const GlCorePtr& core, const GlImage& image, const GlFormat& format, const RECT& rect,
                 uint8_t* bytes, UINT pitch)
{
    if (!image.name || format.compressed || format.depth || !core->MakeCurrent())
        return false;
    const GlApi& gl = core->Gl();
    UINT pixelBytes = GlPixelBytes(format.format);
    GLint width = rect.right - rect.left;
    GLint height = rect.bottom - rect.top;
    ScratchFramebuffer source(gl, GL_READ_FRAMEBUFFER);
    source.Attach(GL_COLOR_ATTACHMENT0, image);
    GLuint resolved = 0;
    std::unique_ptr<ScratchFramebuffer> resolve;
    if (image.samples > 0)
    {
        // A multisampled image is read through a single-sampled copy of the
        // rectangle.
        gl.glGenRenderbuffers(1, &resolved);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, resolved);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, format.internalFormat, width, height);
        resolve = std::make_unique<ScratchFramebuffer>(gl, GL_DRAW_FRAMEBUFFER);
        resolve->Attach(GL_COLOR_ATTACHMENT0, GlImage{resolved, GL_RENDERBUFFER, 0, 0});
        gl.glBlitFramebuffer(rect.left, rect.top, rect.right, rect.bottom, 0, 0, width, height,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    bool ok = source.Complete();
    if (ok)
    {
        if (resolve)
        {
            resolve.reset();
            source.Attach(GL_COLOR_ATTACHMENT0, GlImage{resolved, GL_RENDERBUFFER, 0, 0});
        }
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
        SetPixelStore(gl, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GLint(pitch / pixelBytes));
        GLint x = resolved ? 0 : rect.left;
        GLint y = resolved ? 0 : rect.top;
        gl.glReadPixels(x, y, width, height, format.uploadFormat, format.uploadType, bytes);
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    resolve.reset();
    if (resolved)
        gl.glDeleteRenderbuffers(1, &resolved);
    return ok;
}

void GlWriteImage(const GlCorePtr& core, const GlImage& image, const GlFormat& format, const RECT& rect,
                  const uint8_t* bytes, UINT pitch)
{
    if (!image.name || image.target == GL_RENDERBUFFER || !core->MakeCurrent())
        return;
    const GlApi& gl = core->Gl();
    GLenum bindTarget = image.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    gl.glActiveTexture(kGlWorkUnit);
    gl.glBindTexture(bindTarget, image.name);
    GLint width = rect.right - rect.left;
    GLint height = rect.bottom - rect.top;
    if (!format.compressed)
    {
        SetPixelStore(gl, GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GLint(pitch / GlPixelBytes(format.format)));
        gl.glTexSubImage2D(image.target, image.level, rect.left, rect.top, width, height, format.uploadFormat,
                           format.uploadType, bytes);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    else
    {
        // Whole block rows, packed without the level's pitch.
        const D3DFormatInfo* info = FindD3DFormat(format.format);
        UINT blocksWide = (UINT(width) + kBlock - 1) / kBlock;
        UINT blocksHigh = (UINT(height) + kBlock - 1) / kBlock;
        UINT rowBytes = blocksWide * info->blockBytes;
        std::vector<uint8_t> packed(size_t(rowBytes) * blocksHigh);
        for (UINT row = 0; row < blocksHigh; ++row)
            std::memcpy(packed.data() + size_t(row) * rowBytes, bytes + size_t(row) * pitch, rowBytes);
        gl.glCompressedTexSubImage2D(image.target, image.level, rect.left, rect.top, width, height,
                                     format.internalFormat, GLsizei(packed.size()), packed.data());
    }
    gl.glBindTexture(bindTarget, 0);
}

bool GlBeginTexture(const GlCorePtr& core, GLenum target, GLuint& name)
{
    if (!core->MakeCurrent())
        return false;
    const GlApi& gl = core->Gl();
    gl.glGenTextures(1, &name);
    gl.glActiveTexture(kGlWorkUnit);
    gl.glBindTexture(target, name);
    return true;
}

HRESULT GlFinishTexture(const GlApi& gl, GLenum target, UINT levels, const GLint* swizzle)
{
    gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    gl.glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    gl.glBindTexture(target, 0);
    return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

DWORD GlSetTextureLod(const GlCorePtr& core, GLenum target, GLuint name, D3DPOOL pool, UINT levels, DWORD lod,
                      DWORD& current)
{
    DWORD old = current;
    if (pool != D3DPOOL_MANAGED)
        return 0;
    current = std::min<DWORD>(lod, levels - 1);
    if (name && core->MakeCurrent())
    {
        const GlApi& gl = core->Gl();
        gl.glActiveTexture(kGlWorkUnit);
        gl.glBindTexture(target, name);
        gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, GLint(current));
        gl.glBindTexture(target, 0);
    }
    return old;
}

HRESULT GlCheckAutoGenFilter(const GlCorePtr& core, D3DTEXTUREFILTERTYPE type, D3DTEXTUREFILTERTYPE& filter)
{
    IDirect3DDevice9* device = nullptr;
    GetCoreDevice(core, &device);
    HRESULT hr = CheckAutoGenFilterType(device, type);
    if (device)
        device->Release();
    if (SUCCEEDED(hr))
        filter = type;
    return hr;
}

// ---------------------------------------------------------------------------
// Texture store

GlTextureStore::~GlTextureStore()
{
    m_surfaces.clear();
    if (m_name && m_core && m_core->MakeCurrent())
        m_core->Gl().glDeleteTextures(1, &m_name);
}

HRESULT GlTextureStore::Create(const GlCorePtr& core, IDirect3DDevice9* device, IUnknown* owner, UINT width,
                               UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, bool cube)
{
    const GlFormat* gl = FindGlFormat(format);
    if (width == 0 || height == 0 || !gl || !gl->texture || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) || (renderTarget && (pool != D3DPOOL_DEFAULT || !gl->renderTarget)) ||
        (dynamic && pool == D3DPOOL_MANAGED) || (dynamic && renderTarget))
        return D3DERR_INVALIDCALL;
    UINT chain = MaxLevels(width, height);
    bool autoGen = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    if (autoGen && (levels > 1 || pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    if (levels == 0)
        levels = autoGen ? 1 : chain;
    if (levels > chain)
        return D3DERR_INVALIDCALL;

    m_core = core;
    m_device = device;
    m_owner = owner;
    m_format = format;
    m_gl = gl;
    m_usage = usage;
    m_pool = pool;
    m_levels = levels;
    m_faces = cube ? 6 : 1;
    m_subs.resize(size_t(m_faces) * m_levels);
    m_surfaces.resize(m_subs.size());
    // A dynamic texture locks through a staging copy that always holds what
    // the texture holds.
    bool keepsBytes = pool != D3DPOOL_DEFAULT || dynamic;
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < m_levels; ++level)
        {
            GlSubresource& sub = *Sub(face, level);
            sub.width = std::max(width >> level, 1u);
            sub.height = std::max(height >> level, 1u);
            if (!D3DLockedLevelSize(format, sub.width, sub.height, sub.size))
                return D3DERR_INVALIDCALL;
            if (keepsBytes)
                sub.bytes.assign(size_t(sub.size.bytes), 0);
            // A new system-memory texture counts as changed all over.
            sub.AddDirty(WholeRect(sub.width, sub.height));
        }
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)
        return D3D_OK;

    if (!GlBeginTexture(m_core, Target(), m_name))
        return D3DERR_INVALIDCALL;
    const GlApi& api = m_core->Gl();
    // An automatically mipmapped texture shows one level but keeps a chain.
    UINT glLevels = autoGen ? chain : m_levels;
    std::vector<uint8_t> zeros;
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < glLevels; ++level)
        {
            GLsizei w = GLsizei(std::max(width >> level, 1u));
            GLsizei h = GLsizei(std::max(height >> level, 1u));
            GLenum target = FaceTarget(m_faces, face);
            if (gl->compressed)
            {
                D3DLevelSize size;
                D3DLockedLevelSize(format, UINT(w), UINT(h), size);
                zeros.assign(size_t(size.bytes), 0);
                api.glCompressedTexImage2D(target, GLint(level), gl->internalFormat, w, h, 0, GLsizei(size.bytes),
                                           zeros.data());
            }
            else
                api.glTexImage2D(target, GLint(level), GLint(gl->internalFormat), w, h, 0, gl->uploadFormat,
                                 gl->uploadType, nullptr);
        }
    return GlFinishTexture(api, Target(), glLevels, gl->swizzle);
}

GlSubresource* GlTextureStore::Sub(UINT face, UINT level)
{
    if (face >= m_faces || level >= m_levels)
        return nullptr;
    return &m_subs[size_t(face) * m_levels + level];
}

GlImage GlTextureStore::Image(UINT face, UINT level) const
{
    return GlImage{m_name, FaceTarget(m_faces, face), GLint(level), 0};
}

HRESULT GlTextureStore::Desc(UINT level, D3DSURFACE_DESC* desc) const
{
    if (!desc || level >= m_levels)
        return D3DERR_INVALIDCALL;
    const GlSubresource& sub = m_subs[level];
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = sub.width;
    desc->Height = sub.height;
    return D3D_OK;
}

HRESULT GlTextureStore::Surface(UINT face, UINT level, IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (face >= m_faces || level >= m_levels)
        return D3DERR_INVALIDCALL;
    std::unique_ptr<GlSurface>& slot = m_surfaces[size_t(face) * m_levels + level];
    if (!slot)
        slot = std::make_unique<GlSurface>(m_device, m_core, this, m_owner, face, level);
    slot->AddRef();
    *surface = slot.get();
    return D3D_OK;
}

void GlTextureStore::EnsureBytes(UINT face, UINT level)
{
    GlSubresource* sub = Sub(face, level);
    if (sub && sub->bytes.empty())
        sub->bytes.assign(size_t(sub->size.bytes), 0);
}

HRESULT GlTextureStore::Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    GlSubresource* sub = Sub(face, level);
    if (!locked || !sub || sub->locked)
        return D3DERR_INVALIDCALL;
    bool dynamic = (m_usage & D3DUSAGE_DYNAMIC) != 0;
    if (m_pool == D3DPOOL_DEFAULT && !dynamic)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && !dynamic)
        return D3DERR_INVALIDCALL;
    RECT area = rect ? *rect : WholeRect(sub->width, sub->height);
    if (!RectFits(area, sub->width, sub->height, m_gl->compressed))
        return D3DERR_INVALIDCALL;
    EnsureBytes(face, level);
    locked->Pitch = INT(sub->size.pitch);
    locked->pBits = sub->bytes.data() + RectOffset(m_format, sub->size, area);
    sub->locked = true;
    sub->lockFlags = flags;
    sub->lockRect = area;
    return D3D_OK;
}

HRESULT GlTextureStore::Unlock(UINT face, UINT level)
{
    GlSubresource* sub = Sub(face, level);
    if (!sub || !sub->locked)
        return D3DERR_INVALIDCALL;
    sub->locked = false;
    if (sub->lockFlags & D3DLOCK_READONLY)
        return D3D_OK;
    if (m_name)
        Upload(face, level, sub->lockRect);
    else if (!(sub->lockFlags & D3DLOCK_NO_DIRTY_UPDATE))
        Sub(face, 0)->AddDirty(level == 0 ? sub->lockRect
                                          : RECT{sub->lockRect.left << level, sub->lockRect.top << level,
                                                 sub->lockRect.right << level, sub->lockRect.bottom << level});
    return D3D_OK;
}

HRESULT GlTextureStore::AddDirty(UINT face, const RECT* rect)
{
    GlSubresource* top = Sub(face, 0);
    if (!top)
        return D3DERR_INVALIDCALL;
    RECT area = rect ? *rect : WholeRect(top->width, top->height);
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, LONG(top->width));
    area.bottom = std::min<LONG>(area.bottom, LONG(top->height));
    if (area.left >= area.right || area.top >= area.bottom)
        return D3D_OK;
    top->AddDirty(area);
    if (m_name && !top->bytes.empty())
        for (UINT level = 0; level < m_levels; ++level)
        {
            GlSubresource* sub = Sub(face, level);
            RECT scaled{area.left >> level, area.top >> level,
                        std::max<LONG>(area.right >> level, (area.left >> level) + 1),
                        std::max<LONG>(area.bottom >> level, (area.top >> level) + 1)};
            scaled.right = std::min<LONG>(scaled.right, LONG(sub->width));
            scaled.bottom = std::min<LONG>(scaled.bottom, LONG(sub->height));
            Upload(face, level, scaled);
        }
    return D3D_OK;
}

void GlTextureStore::Upload(UINT face, UINT level, const RECT& rect)
{
    GlSubresource* sub = Sub(face, level);
    if (!m_name || !sub || sub->bytes.empty())
        return;
    RECT area = rect;
    if (m_gl->compressed)
    {
        // Whole blocks, cut at the level's edge.
        area.left -= area.left % LONG(kBlock);
        area.top -= area.top % LONG(kBlock);
    }
    GlWriteImage(m_core, Image(face, level), *m_gl, area,
                 sub->bytes.data() + RectOffset(m_format, sub->size, area), sub->size.pitch);
}

DWORD GlTextureStore::SetLod(DWORD lod)
{
    return GlSetTextureLod(m_core, Target(), m_name, m_pool, m_levels, lod, m_lod);
}

void GlTextureStore::GenerateMips()
{
    if (!m_name || !(m_usage & D3DUSAGE_AUTOGENMIPMAP) || m_gl->compressed || !m_core->MakeCurrent())
        return;
    const GlApi& gl = m_core->Gl();
    gl.glActiveTexture(kGlWorkUnit);
    gl.glBindTexture(Target(), m_name);
    gl.glGenerateMipmap(Target());
    gl.glBindTexture(Target(), 0);
}

GlTextureStore* TextureStoreOf(IDirect3DBaseTexture9* texture)
{
    auto* access = dynamic_cast<GlTextureAccess*>(texture);
    return access ? &access->Store() : nullptr;
}

// ---------------------------------------------------------------------------
// Surfaces

GlSurface::GlSurface(IDirect3DDevice9* device, GlCorePtr core, GlTextureStore* store, IUnknown* container, UINT face,
                     UINT level)
    : GlResource(device, nullptr, store->Pool(), ResourceCore::Kind::Part, std::move(core)), m_store(store),
      m_container(container), m_face(face), m_level(level)
{
    store->Desc(level, &m_desc);
    m_gl = store->Format_();
}

GlSurface::~GlSurface()
{
    if (m_image.name && m_core->MakeCurrent())
    {
        const GlApi& gl = m_core->Gl();
        if (m_image.target == GL_RENDERBUFFER)
            gl.glDeleteRenderbuffers(1, &m_image.name);
        else
            gl.glDeleteTextures(1, &m_image.name);
    }
}

ULONG GlSurface::AddRef()
{
    return m_container ? m_container->AddRef() : GlResource::AddRef();
}

ULONG GlSurface::Release()
{
    return m_container ? m_container->Release() : GlResource::Release();
}

HRESULT GlSurface::CreateGlImage(UINT samples)
{
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    const GlApi& gl = m_core->Gl();
    m_image.samples = GLsizei(samples);
    if (samples > 0 || m_gl->depth)
    {
        gl.glGenRenderbuffers(1, &m_image.name);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_image.name);
        if (samples > 0)
            gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), m_gl->internalFormat,
                                                GLsizei(m_desc.Width), GLsizei(m_desc.Height));
        else
            gl.glRenderbufferStorage(GL_RENDERBUFFER, m_gl->internalFormat, GLsizei(m_desc.Width),
                                     GLsizei(m_desc.Height));
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        m_image.target = GL_RENDERBUFFER;
    }
    else
    {
        gl.glGenTextures(1, &m_image.name);
        gl.glActiveTexture(kGlWorkUnit);
        gl.glBindTexture(GL_TEXTURE_2D, m_image.name);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(m_gl->internalFormat), GLsizei(m_desc.Width),
                        GLsizei(m_desc.Height), 0, m_gl->uploadFormat, m_gl->uploadType, nullptr);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, m_gl->swizzle);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_image.target = GL_TEXTURE_2D;
    }
    return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT GlSurface::InitRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                    BOOL lockable)
{
    m_gl = FindGlFormat(format);
    if (!m_gl || !m_gl->renderTarget || width == 0 || height == 0 || samples > D3DMULTISAMPLE_16_SAMPLES)
        return D3DERR_INVALIDCALL;
    m_desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, samples, 0,
                             width, height};
    m_lockable = lockable && samples == D3DMULTISAMPLE_NONE;
    D3DLockedLevelSize(format, width, height, m_own.size);
    m_own.width = width;
    m_own.height = height;
    return CreateGlImage(samples == D3DMULTISAMPLE_NONMASKABLE ? 2u : UINT(samples));
}

HRESULT GlSurface::InitDepthStencil(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples)
{
    m_gl = FindGlFormat(format);
    if (!m_gl || !m_gl->depth || width == 0 || height == 0 || samples > D3DMULTISAMPLE_16_SAMPLES)
        return D3DERR_INVALIDCALL;
    m_desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, samples, 0,
                             width, height};
    m_own.width = width;
    m_own.height = height;
    return CreateGlImage(samples == D3DMULTISAMPLE_NONMASKABLE ? 2u : UINT(samples));
}

HRESULT GlSurface::InitPlain(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
{
    m_gl = FindGlFormat(format);
    if (!m_gl || m_gl->depth || width == 0 || height == 0 || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    m_desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    m_own.width = width;
    m_own.height = height;
    if (!D3DLockedLevelSize(format, width, height, m_own.size))
        return D3DERR_INVALIDCALL;
    m_own.bytes.assign(size_t(m_own.size.bytes), 0);
    m_lockable = true;
    if (pool != D3DPOOL_DEFAULT || m_gl->compressed)
        return D3D_OK;
    return CreateGlImage(0);
}

HRESULT GlSurface::GetContainer(REFIID riid, void** container)
{
    if (!container)
        return D3DERR_INVALIDCALL;
    *container = nullptr;
    if (!m_container)
        return E_NOINTERFACE;
    return m_container->QueryInterface(riid, container);
}

HRESULT GlSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

GlImage GlSurface::Image() const
{
    return m_store ? m_store->Image(m_face, m_level) : m_image;
}

GlSubresource* GlSurface::CpuCopy()
{
    GlSubresource* sub = m_store ? m_store->Sub(m_face, m_level) : &m_own;
    return sub && !sub->bytes.empty() ? sub : nullptr;
}

void GlSurface::AfterGlWrite(const RECT& rect)
{
    GlSubresource* sub = CpuCopy();
    if (!sub || !m_gl || m_gl->compressed)
        return;
    // Only a copy that shadows a GL image is kept up to date.
    GlImage image = Image();
    if (!image.name)
        return;
    GlReadImage(m_core, image, *m_gl, rect, sub->bytes.data() + RectOffset(m_desc.Format, sub->size, rect),
                sub->size.pitch);
}

void GlSurface::UploadRect(const RECT& rect)
{
    if (m_store)
    {
        m_store->Upload(m_face, m_level, rect);
        return;
    }
    if (m_image.name && !m_own.bytes.empty())
        GlWriteImage(m_core, m_image, *m_gl, rect,
                     m_own.bytes.data() + RectOffset(m_desc.Format, m_own.size, rect), m_own.size.pitch);
}

HRESULT GlSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (m_store)
        return m_store->Lock(m_face, m_level, locked, rect, flags);
    if (!locked || !m_lockable || m_own.locked)
        return D3DERR_INVALIDCALL;
    RECT area = rect ? *rect : RECT{0, 0, LONG(m_desc.Width), LONG(m_desc.Height)};
    if (!RectFits(area, m_desc.Width, m_desc.Height, m_gl->compressed))
        return D3DERR_INVALIDCALL;
    if (m_own.bytes.empty())
        m_own.bytes.assign(size_t(m_own.size.bytes), 0);
    // A lockable render target shows what was drawn into it.
    if (IsRenderTarget() && !(flags & D3DLOCK_DISCARD))
        GlReadImage(m_core, m_image, *m_gl, area, m_own.bytes.data() + RectOffset(m_desc.Format, m_own.size, area),
                    m_own.size.pitch);
    locked->Pitch = INT(m_own.size.pitch);
    locked->pBits = m_own.bytes.data() + RectOffset(m_desc.Format, m_own.size, area);
    m_own.locked = true;
    m_own.lockFlags = flags;
    m_own.lockRect = area;
    return D3D_OK;
}

HRESULT GlSurface::UnlockRect()
{
    if (m_store)
        return m_store->Unlock(m_face, m_level);
    if (!m_own.locked)
        return D3DERR_INVALIDCALL;
    m_own.locked = false;
    if (!(m_own.lockFlags & D3DLOCK_READONLY))
        UploadRect(m_own.lockRect);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Buffers

GlBufferObject::~GlBufferObject()
{
    if (m_name && m_core->MakeCurrent())
        m_core->Gl().glDeleteBuffers(1, &m_name);
}

HRESULT GlBufferObject::Create(UINT length, DWORD usage, D3DPOOL pool, const uint8_t* bytes)
{
    m_length = length;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)
        return D3D_OK;
    if (!bytes)
        return E_OUTOFMEMORY;
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    const GlApi& gl = m_core->Gl();
    m_usage = (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    gl.glGenBuffers(1, &m_name);
    // The copy target leaves the device's array and element bindings alone.
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, length, bytes, m_usage);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

void GlBufferObject::Locked(DWORD flags, DWORD usage)
{
    if (!(usage & D3DUSAGE_DYNAMIC))
        return;
    if (flags & D3DLOCK_DISCARD)
        m_discard = true;
    if (!(flags & D3DLOCK_NOOVERWRITE) && !(flags & D3DLOCK_READONLY))
        m_allNoOverwrite = false;
}

void GlBufferObject::Upload(const uint8_t* bytes, UINT offset, UINT size)
{
    const bool discard = m_discard;
    const bool noOverwrite = m_allNoOverwrite && !discard;
    m_discard = false;
    m_allNoOverwrite = true;
    if (!m_name || !bytes || size == 0 || !m_core->MakeCurrent())
        return;
    const GlApi& gl = m_core->Gl();
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    if (discard)
    {
        // A new store for the buffer: draws still reading the old one go on.
        gl.glBufferData(GL_COPY_WRITE_BUFFER, m_length, nullptr, m_usage);
        ++m_orphans;
    }
    if (discard || noOverwrite)
    {
        // Nothing queued reads this span (a new store, or the caller's
        // promise), so the write need not wait.
        if (noOverwrite)
            ++m_unsynchronised;
        void* target = gl.glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size,
                                           GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                               GL_MAP_UNSYNCHRONIZED_BIT);
        if (target)
        {
            std::memcpy(target, bytes + offset, size);
            gl.glUnmapBuffer(GL_COPY_WRITE_BUFFER);
        }
        else
            gl.glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, bytes + offset);
    }
    else
        gl.glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, bytes + offset);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}
