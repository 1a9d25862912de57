/*
 * Backs Direct3D 9 textures, lone surfaces and buffers with GL objects and copies pixels and bytes
 * between them and the memory the application locks. An unlock or upload hands memory to
 * GlWriteImage or a buffer upload; a lock or AfterGlWrite brings drawn pixels back through
 * GlReadImage, by way of a temporary framebuffer. Resources outside the pools that GL serves keep
 * name 0, which later methods test before any GL work. Storage may come late: a render target
 * texture gets its levels on first use, and a surface living in the window gets its image on
 * leaving it. The functions make the core's context current first and do their texture bindings on
 * kGlWorkUnit.
 */
#include "platform/d3d9/gl/gl_resources.h"

#include "platform/d3d9/gl/gl_device.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Edge in pixels of a compressed block; offsets and sizes of block formats are counted in these
// units.
constexpr UINT kBlock = 4;

// GL numbers the six cube face targets consecutively in Direct3D 9's face order, so face 3
// (negative Y) is POSITIVE_X + 3. With one face the result is the plain 2D target whatever face
// says.
GLenum FaceTarget(UINT faces, UINT face)
{
    return faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
}

// Serves packing and unpacking alike, by the parameter names passed in. With alignment 1 the row
// length alone sets the stride. Both callers set the row length back to 0 after their transfer,
// since it is context state that would skew the next one.
void SetPixelStore(const GlApi& gl, GLenum alignment, GLenum rowLength, GLint rowPixels)
{
    gl.glPixelStorei(alignment, 1);
    gl.glPixelStorei(rowLength, rowPixels);
}

// A framebuffer object made for one copy and gone after it.
class ScratchFramebuffer
{
public:
    // Generates the name and binds it at the given binding point, where it must stay for Attach
    // and Complete to act on it.
    ScratchFramebuffer(const GlApi& gl, GLenum binding) : m_gl(gl), m_binding(binding)
    {
        m_gl.glGenFramebuffers(1, &m_name);
        m_gl.glBindFramebuffer(binding, m_name);
    }
    ~ScratchFramebuffer()
    {
        // Framebuffer 0 is bound afterwards, not the one bound before, so a caller that was
        // drawing into its own framebuffer has to bind it again.
        m_gl.glBindFramebuffer(m_binding, 0);
        m_gl.glDeleteFramebuffers(1, &m_name);
    }
    void Attach(GLenum attachment, const GlImage& image)
    {
        // Renderbuffers and textures attach by different calls. For a cube texture image.target is
        // already the single face, so exactly one face and level is attached.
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

// Byte offset of the rectangle's top left corner from the start of a level. With 8-byte blocks,
// pitch 128, left 8 and top 4 it is 1 * 128 + 2 * 8 = 144; with 32-bit pixels, pitch 256, left 3
// and top 2 it is 512 + 12 = 524. The format must be one FindD3DFormat knows, as the result is
// used unchecked.
size_t GlRectOffset(D3DFORMAT format, UINT pitch, const RECT& rect)
{
    const D3DFormatInfo* info = FindD3DFormat(format);
    if (info->blockBytes)
        return size_t(rect.top / LONG(kBlock)) * pitch + size_t(rect.left / LONG(kBlock)) * info->blockBytes;
    return size_t(rect.top) * pitch + size_t(rect.left) * (info->bitsPerPixel / 8);
}

// Bytes per row and number of rows to copy for a rectangle, a row being a row of blocks for block
// formats. Partial blocks count whole: 10 x 6 pixels with 16-byte blocks are 3 blocks across, 48
// bytes, in 2 rows.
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

// Gives 0 for unknown and block formats. The readers and writers here divide a pitch by it, so
// they sort out compressed formats first.
UINT GlPixelBytes(D3DFORMAT format)
{
    const D3DFormatInfo* info = FindD3DFormat(format);
    return info && !info->blockBytes ? info->bitsPerPixel / 8 : 0;
}

// Copies a rectangle of a colour image to memory; bytes is the address of the rectangle's first
// pixel, not of the level's. Returns false, with bytes untouched, for an image without a name, a
// compressed or depth format, a context that cannot be made current or an incomplete framebuffer.
// Rows keep their order, as in GlWriteImage, so nothing is flipped.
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
        // The copy is only as large as the rectangle, which is why the blit lands at 0, 0. It has
        // the image's own internal format because a multisample resolve needs matching formats.
        gl.glRenderbufferStorage(GL_RENDERBUFFER, format.internalFormat, width, height);
        resolve = std::make_unique<ScratchFramebuffer>(gl, GL_DRAW_FRAMEBUFFER);
        resolve->Attach(GL_COLOR_ATTACHMENT0, GlImage{resolved, GL_RENDERBUFFER, 0, 0});
        // Source and destination have equal sizes, which GL demands when it resolves samples; the
        // blit cannot scale here.
        gl.glBlitFramebuffer(rect.left, rect.top, rect.right, rect.bottom, 0, 0, width, height,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    bool ok = source.Complete();
    if (ok)
    {
        if (resolve)
        {
            // The draw framebuffer lets go of the copy, which then replaces the multisampled image
            // on the read side, because glReadPixels refuses a multisampled framebuffer.
            resolve.reset();
            source.Attach(GL_COLOR_ATTACHMENT0, GlImage{resolved, GL_RENDERBUFFER, 0, 0});
        }
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
        // The row length is in pixels: a pitch of 1024 bytes with 4-byte pixels gives 256, so a
        // narrow rectangle still lands on the rows of a wider surface.
        SetPixelStore(gl, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GLint(pitch / pixelBytes));
        // The resolved copy starts at the rectangle's corner, so its origin is 0, 0; an image read
        // directly keeps its own coordinates.
        GLint x = resolved ? 0 : rect.left;
        GLint y = resolved ? 0 : rect.top;
        gl.glReadPixels(x, y, width, height, format.uploadFormat, format.uploadType, bytes);
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // A format without alpha (X8R8G8B8) keeps in GL whatever alpha the
        // draws blended into it; its unused byte reads as opaque, as sampling
        // it does, so that copies and screenshots are not see-through.
        if (format.swizzle[3] == GL_ONE && format.uploadFormat == GL_BGRA && pixelBytes == 4)
            for (GLint row = 0; row < height; ++row)
                for (GLint column = 0; column < width; ++column)
                    bytes[size_t(row) * pitch + size_t(column) * 4 + 3] = 0xFF;
    }
    // Still holds the draw framebuffer when the source was incomplete; otherwise it is already
    // empty and this does nothing.
    resolve.reset();
    // The copy may still be attached to the source framebuffer, which is bound until the function
    // returns; GL detaches a deleted renderbuffer from a bound framebuffer by itself.
    if (resolved)
        gl.glDeleteRenderbuffers(1, &resolved);
    return ok;
}

// Copies memory into a rectangle of a texture level, bytes being the rectangle's first pixel or
// block. Renderbuffers are passed over, since the texture upload calls cannot write them.
void GlWriteImage(const GlCorePtr& core, const GlImage& image, const GlFormat& format, const RECT& rect,
                  const uint8_t* bytes, UINT pitch)
{
    if (!image.name || image.target == GL_RENDERBUFFER || !core->MakeCurrent())
        return;
    const GlApi& gl = core->Gl();
    // A cube image names one face, which is a target for uploads but not for binding; the whole
    // cube map is bound instead.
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
        // GL 3.3 takes compressed rows only packed: block rows as wide as
        // the level are already, narrower ones are packed in the core's
        // buffer.
        const D3DFormatInfo* info = FindD3DFormat(format.format);
        // Rounded up, so that a 2 x 2 level still sends one whole block.
        const UINT blocksWide = (UINT(width) + kBlock - 1) / kBlock;
        const UINT blocksHigh = (UINT(height) + kBlock - 1) / kBlock;
        const size_t rowBytes = size_t(blocksWide) * info->blockBytes;
        const size_t total = rowBytes * blocksHigh;
        const uint8_t* source = bytes;
        // A single block row needs no packing, as nothing after its first rowBytes is read. A 64
        // pixel wide rectangle with 8-byte blocks has 128 bytes per row: in a pitch of 256 several
        // rows are packed, in a pitch of 128 they go as they are.
        if (rowBytes != pitch && blocksHigh > 1)
        {
            std::vector<uint8_t>& packed = core->packedRows;
            // The buffer only grows, so repeated uploads reuse its storage; total, not its size,
            // says how much of it counts.
            if (packed.size() < total)
                packed.resize(total);
            for (UINT row = 0; row < blocksHigh; ++row)
                std::memcpy(packed.data() + row * rowBytes, bytes + size_t(row) * pitch, rowBytes);
            source = packed.data();
        }
        gl.glCompressedTexSubImage2D(image.target, image.level, rect.left, rect.top, width, height,
                                     format.internalFormat, GLsizei(total), source);
    }
    gl.glBindTexture(bindTarget, 0);
}

// Leaves the new texture bound on the work unit for the caller to define its levels;
// GlFinishTexture sets its parameters and unbinds it. On false, name is unchanged and nothing is
// bound.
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

// Expects the texture of GlBeginTexture still bound and at least one level, since levels - 1 is
// unsigned.
HRESULT GlFinishTexture(const GlApi& gl, GLenum target, UINT levels, const GLint* swizzle)
{
    gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this limit GL would expect a chain down to 1 x 1, and a texture with fewer levels
    // would be incomplete for mipmapped sampling.
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    gl.glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    gl.glBindTexture(target, 0);
    // GL errors stay recorded until asked for, so this also reports a failed allocation from the
    // level calls made before.
    return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// Sets the most detailed level of a managed texture and returns the previous one; other pools get
// 0 and current stays as it was. The value is kept even when there is no GL texture to apply it
// to.
DWORD GlSetTextureLod(const GlCorePtr& core, GLenum target, GLuint name, D3DPOOL pool, UINT levels, DWORD lod,
                      DWORD& current)
{
    DWORD old = current;
    if (pool != D3DPOOL_MANAGED)
        return 0;
    // The last level is the highest allowed: with 5 levels a lod of 9 becomes 4.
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

// Validates the filter against the device and stores it only on success, so a refused type leaves
// the old filter in force. The device reference obtained for the check is released here.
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
// 2D and cube textures

GlTextureObject::~GlTextureObject()
{
    // When the context cannot be made current the name is dropped without a GL call.
    if (m_name && m_core && m_core->MakeCurrent())
        m_core->Gl().glDeleteTextures(1, &m_name);
}

// Refuses formats GL cannot sample, depth usage, and render target usage on formats that cannot be
// drawn to. A failure after GlBeginTexture leaves m_name set, and the destructor deletes it.
HRESULT GlTextureObject::Create(const TextureState& state)
{
    const GlFormat* gl = FindGlFormat(state.Format());
    const DWORD usage = state.Usage();
    if (!gl || !gl->texture || (usage & D3DUSAGE_DEPTHSTENCIL) ||
        ((usage & D3DUSAGE_RENDERTARGET) && !gl->renderTarget))
        return D3DERR_INVALIDCALL;
    m_gl = gl;
    m_faces = state.Faces();
    m_usage = usage;
    // System memory and scratch textures succeed without a GL texture. Format, faces and usage are
    // already recorded, and m_name stays 0, which Upload, SetBaseLevel and GenerateMips take as
    // nothing to do.
    if (state.Pool() != D3DPOOL_DEFAULT && state.Pool() != D3DPOOL_MANAGED)
        return D3D_OK;

    if (!GlBeginTexture(m_core, Target(), m_name))
        return D3DERR_INVALIDCALL;
    const GlApi& api = m_core->Gl();
    // With automatic mipmaps the GL texture gets the full chain, whatever level count the state
    // reports, so that glGenerateMipmap has levels to fill.
    const UINT glLevels =
        (usage & D3DUSAGE_AUTOGENMIPMAP) ? FullLevelCount(state.Width(), state.Height()) : state.Levels();
    // For a default pool render target only the sizes are noted; MakeLevels allocates the storage
    // when Image or GenerateMips first needs it. The texture's parameters are set now all the
    // same.
    if ((usage & D3DUSAGE_RENDERTARGET) && state.Pool() == D3DPOOL_DEFAULT && !gl->compressed)
    {
        m_width = state.Width();
        m_height = state.Height();
        m_levels = glLevels;
        m_levelsWait = true;
        return GlFinishTexture(api, Target(), glLevels, gl->swizzle);
    }
    std::vector<uint8_t> zeros;
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < glLevels; ++level)
        {
            GLsizei w = GLsizei(LevelExtent(state.Width(), level));
            GLsizei h = GLsizei(LevelExtent(state.Height(), level));
            GLenum target = FaceTarget(m_faces, face);
            if (gl->compressed)
            {
                // The compressed call takes the exact byte count of the level's whole blocks, and
                // it is given zeros as contents. The uncompressed branch passes null, which
                // allocates the level with undefined contents.
                D3DLevelSize size;
                D3DLockedLevelSize(state.Format(), UINT(w), UINT(h), size);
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

// Allocates the levels that Create put off, once. If the context cannot be made current the flag
// stays set and the next call tries again.
void GlTextureObject::MakeLevels() const
{
    if (!m_levelsWait || !m_name || !m_core->MakeCurrent())
        return;
    m_levelsWait = false;
    const GlApi& gl = m_core->Gl();
    // Asked for in the middle of binding textures: the unit the caller
    // chose stays active.
    GLint active = GL_TEXTURE0;
    gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.glActiveTexture(kGlWorkUnit);
    gl.glBindTexture(Target(), m_name);
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < m_levels; ++level)
            gl.glTexImage2D(FaceTarget(m_faces, face), GLint(level), GLint(m_gl->internalFormat),
                            GLsizei(LevelExtent(m_width, level)), GLsizei(LevelExtent(m_height, level)), 0,
                            m_gl->uploadFormat, m_gl->uploadType, nullptr);
    gl.glBindTexture(Target(), 0);
    gl.glActiveTexture(GLenum(active));
}

// Levels are made before the name is handed out, so a caller never attaches or writes a level
// without storage while the context is available.
GlImage GlTextureObject::Image(UINT face, UINT level) const
{
    MakeLevels();
    return GlImage{m_name, FaceTarget(m_faces, face), GLint(level), 0};
}

// Sends a changed rectangle of the memory copy to one level. Without a GL texture, or without
// memory behind the rectangle, nothing happens.
void GlTextureObject::Upload(UINT face, UINT level, MemoryImage& image, const RECT& rect)
{
    if (!m_name)
        return;
    RECT area = rect;
    if (m_gl->compressed)
    {
        // Whole blocks, cut at the level's edge.
        area.left -= area.left % LONG(kBlock);
        // Left 6 and top 5 both become 4. Right and bottom stay as given: GL accepts a size that
        // is no multiple of 4 only where it ends at the level's edge.
        area.top -= area.top % LONG(kBlock);
    }
    const uint8_t* first = image.At(UINT(area.left), UINT(area.top));
    if (first)
        GlWriteImage(m_core, Image(face, level), *m_gl, area, first, image.Pitch());
}

// Takes lod as it is, without the clamp of GlSetTextureLod, so the caller must keep it within the
// levels.
void GlTextureObject::SetBaseLevel(DWORD lod)
{
    if (!m_name || !m_core->MakeCurrent())
        return;
    const GlApi& gl = m_core->Gl();
    gl.glActiveTexture(kGlWorkUnit);
    gl.glBindTexture(Target(), m_name);
    gl.glTexParameteri(Target(), GL_TEXTURE_BASE_LEVEL, GLint(lod));
    gl.glBindTexture(Target(), 0);
}

void GlTextureObject::GenerateMips()
{
    if (!m_name || !(m_usage & D3DUSAGE_AUTOGENMIPMAP) || m_gl->compressed || !m_core->MakeCurrent())
        return;
    // Has to come before the binding below, because MakeLevels leaves its target unbound.
    MakeLevels();
    const GlApi& gl = m_core->Gl();
    gl.glActiveTexture(kGlWorkUnit);
    gl.glBindTexture(Target(), m_name);
    gl.glGenerateMipmap(Target());
    gl.glBindTexture(Target(), 0);
}

// Null for a null texture and for one whose class does not implement GlTextureAccess, so the
// result must be checked.
GlTextureAccess* GlTextureOf(IDirect3DBaseTexture9* texture)
{
    return dynamic_cast<GlTextureAccess*>(texture);
}

// ---------------------------------------------------------------------------
// What the device reaches of a surface

GlSurfaceRef::GlSurfaceRef(GlSurface* lone) : m_surface(lone), m_lone(lone) {}

// A reference stands either for a lone surface or for a level of a texture; m_lone tells which,
// and m_texture is used only when it is null.
const GlFormat* GlSurfaceRef::Format() const
{
    return m_lone ? m_lone->Format() : m_texture->Gl().Format();
}

GlImage GlSurfaceRef::Image() const
{
    if (m_lone)
        return m_lone->Image();
    return m_texture->Gl().Image(m_surface->Face(), m_surface->Level());
}

// Memory behind the surface, or null when it keeps none that the application could lock.
// AfterGlWrite relies on the null to skip the read back.
uint8_t* GlSurfaceRef::Bytes() const
{
    const D3DSURFACE_DESC& desc = Desc();
    // A texture level keeps bytes where it can be locked (any pool but the
    // default one, a dynamic texture's staging copy); a lone surface when it
    // is a plain one.
    const bool keeps = m_lone ? (desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) == 0
                              : IsTextureLockable(desc.Pool, desc.Usage);
    return keeps ? m_surface->Image().Bits() : nullptr;
}

// To be called after GL has written the rectangle, so that a later lock finds the new pixels in
// memory.
void GlSurfaceRef::AfterGlWrite(const RECT& rect) const
{
    const GlFormat* format = Format();
    // Not a plain getter: it may allocate a texture's waiting levels or make the device leave the
    // window's framebuffer.
    GlImage image = Image();
    // Only a copy that shadows a GL image is kept up to date.
    if (!Bytes() || !image.name || !format || format->compressed)
        return;
    const GlCorePtr& core = m_lone ? m_lone->Core() : m_texture->Gl().Core();
    GlReadImage(core, image, *format, rect, m_surface->Image().At(UINT(rect.left), UINT(rect.top)), Pitch());
}

// ---------------------------------------------------------------------------
// Lone surfaces

GlSurface::GlSurface(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, D3DPOOL pool)
    : MemorySurface(device, tally, D3DSURFACE_DESC{D3DFMT_UNKNOWN, D3DRTYPE_SURFACE, 0, pool,
                                                   D3DMULTISAMPLE_NONE, 0, 0, 0},
                    false, tally ? ResourceCore::Kind::StandAlone : ResourceCore::Kind::Part),
      m_core(std::move(core))
{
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

// Makes the image from the format in m_gl and the size in Desc(), so both must be set first.
// samples is GL's count, 0 for a single-sampled image.
HRESULT GlSurface::CreateGlImage(UINT samples)
{
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    const GlApi& gl = m_core->Gl();
    const D3DSURFACE_DESC& desc = Desc();
    // Kept with the image because GlReadImage decides by it whether to resolve first.
    m_image.samples = GLsizei(samples);
    // Multisampled and depth surfaces become renderbuffers. The rest become textures, which
    // OnUnlock can write to.
    if (samples > 0 || m_gl->depth)
    {
        gl.glGenRenderbuffers(1, &m_image.name);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_image.name);
        if (samples > 0)
            gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), m_gl->internalFormat,
                                                GLsizei(desc.Width), GLsizei(desc.Height));
        else
            gl.glRenderbufferStorage(GL_RENDERBUFFER, m_gl->internalFormat, GLsizei(desc.Width),
                                     GLsizei(desc.Height));
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        m_image.target = GL_RENDERBUFFER;
    }
    else
    {
        gl.glGenTextures(1, &m_image.name);
        gl.glActiveTexture(kGlWorkUnit);
        gl.glBindTexture(GL_TEXTURE_2D, m_image.name);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(m_gl->internalFormat), GLsizei(desc.Width), GLsizei(desc.Height), 0,
                        m_gl->uploadFormat, m_gl->uploadType, nullptr);
        // The texture has one level only; GL's default limit would make it incomplete under a
        // mipmapped filter.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, m_gl->swizzle);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_image.target = GL_TEXTURE_2D;
    }
    return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// The description comes before the GL image, which takes its size from it. Multisampled targets
// are never lockable, even when asked for.
HRESULT GlSurface::InitRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                    BOOL lockable)
{
    m_gl = FindGlFormat(format);
    if (!m_gl || !m_gl->renderTarget || width == 0 || height == 0 || samples > D3DMULTISAMPLE_16_SAMPLES)
        return D3DERR_INVALIDCALL;
    Describe(D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, samples, 0, width,
                             height},
             lockable && samples == D3DMULTISAMPLE_NONE);
    // D3DMULTISAMPLE_NONMASKABLE has the value 1 and is turned into 2 samples; the other types
    // already equal their count, so NONE gives 0 and 4_SAMPLES gives 4.
    return CreateGlImage(samples == D3DMULTISAMPLE_NONMASKABLE ? 2u : UINT(samples));
}

// Same order as InitRenderTarget, with a format that must be a depth one and a surface that cannot
// be locked.
HRESULT GlSurface::InitDepthStencil(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples)
{
    m_gl = FindGlFormat(format);
    if (!m_gl || !m_gl->depth || width == 0 || height == 0 || samples > D3DMULTISAMPLE_16_SAMPLES)
        return D3DERR_INVALIDCALL;
    Describe(D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, samples, 0, width,
                             height},
             false);
    return CreateGlImage(samples == D3DMULTISAMPLE_NONMASKABLE ? 2u : UINT(samples));
}

// A plain surface has memory in each pool it accepts; managed is refused.
HRESULT GlSurface::InitPlain(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
{
    m_gl = FindGlFormat(format);
    D3DLevelSize size;
    if (!m_gl || m_gl->depth || width == 0 || height == 0 || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH ||
        !D3DLockedLevelSize(format, width, height, size))
        return D3DERR_INVALIDCALL;
    Describe(D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height}, true);
    // The qualified call asks for the memory copy; GlSurface's own Image() returns the GL image.
    if (!MemorySurface::Image().Bits())
        return E_OUTOFMEMORY;
    // Only an uncompressed default pool surface also gets a GL image. For the others m_image.name
    // stays 0, and OnUnlock then has nothing to send.
    if (pool != D3DPOOL_DEFAULT || m_gl->compressed)
        return D3D_OK;
    return CreateGlImage(0);
}

// Describes the surface without creating a GL image; m_image.name stays 0 until LeaveWindow makes
// one.
HRESULT GlSurface::InitInWindow(UINT width, UINT height, D3DFORMAT format, DWORD usage)
{
    m_gl = FindGlFormat(format);
    if (!m_gl || width == 0 || height == 0)
        return D3DERR_INVALIDCALL;
    Describe(D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, usage, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, width, height},
             false);
    m_inWindow = true;
    return D3D_OK;
}

// Gives the surface an image of its own. Calling it again is harmless and returns D3D_OK. Pixels
// are not copied here.
HRESULT GlSurface::LeaveWindow()
{
    if (!m_inWindow)
        return D3D_OK;
    // Cleared first, so that Image() no longer calls the device for this surface.
    m_inWindow = false;
    // The new image starts with undefined contents, so a remembered clear no longer describes
    // them.
    ForgetCleared();
    return CreateGlImage(0);
}

bool GlSurfaceRef::InWindow() const
{
    return m_lone && m_lone->InWindow();
}

GlImage GlSurface::Image() const
{
    // m_image is read only after this call, so an image created during it is the one returned.
    if (m_inWindow && m_core->device)
        m_core->device->LeaveWindowFramebuffer();
    return m_image;
}

bool GlSurface::HoldsClearedDepth(float z) const
{
    // Bit for bit: a value that only compares equal (0 and -0) is cleared again.
    return m_depthCleared && m_clearedDepthBits == std::bit_cast<uint32_t>(z);
}

// Compares the low 8 bits only, as ClearedWhole stores them: after a clear to 0xFF, 0x1FF matches
// too.
bool GlSurface::HoldsClearedStencil(DWORD stencil) const
{
    return m_stencilCleared && m_clearedStencil == (stencil & 0xFF);
}

// Records a clear that covered the whole surface. Depth and stencil are kept apart, so clearing
// one leaves the record of the other standing.
void GlSurface::ClearedWhole(DWORD flags, float z, DWORD stencil)
{
    if (flags & D3DCLEAR_ZBUFFER)
    {
        m_depthCleared = true;
        m_clearedDepthBits = std::bit_cast<uint32_t>(z);
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        m_stencilCleared = true;
        m_clearedStencil = stencil & 0xFF;
    }
}

void GlSurface::OnLock(const RECT& rect, DWORD flags)
{
    // Whatever the lock writes is the surface's from now on.
    ForgetCleared();
    // A lockable render target shows what was drawn into it.
    if ((Desc().Usage & D3DUSAGE_RENDERTARGET) && !(flags & D3DLOCK_DISCARD))
        if (uint8_t* first = MemorySurface::Image().At(UINT(rect.left), UINT(rect.top)))
            GlReadImage(m_core, m_image, *m_gl, rect, first, MemorySurface::Image().Pitch());
}

// Sends the locked rectangle back to GL. Surfaces with memory alone have no name and stop here.
void GlSurface::OnUnlock(const RECT& rect)
{
    if (!m_image.name || m_image.target == GL_RENDERBUFFER)
        return;
    if (const uint8_t* first = MemorySurface::Image().At(UINT(rect.left), UINT(rect.top)))
        GlWriteImage(m_core, m_image, *m_gl, rect, first, MemorySurface::Image().Pitch());
}

// ---------------------------------------------------------------------------
// Buffers

GlBufferObject::~GlBufferObject()
{
    if (m_name && m_core->MakeCurrent())
        m_core->Gl().glDeleteBuffers(1, &m_name);
}

// Fills the GL buffer with the whole memory copy at once. Pools other than default and managed
// record only the length and keep name 0, which makes Upload do nothing.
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
    // Kept in a member because Upload needs the same hint when it gives the buffer a new store.
    m_usage = (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    gl.glGenBuffers(1, &m_name);
    // The copy target leaves the device's array and element bindings alone.
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, length, bytes, m_usage);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// Gathers the flags of a dynamic buffer's locks until the next Upload. One discard is enough to
// set m_discard, while a single writing lock without NOOVERWRITE ends the promise for the whole
// group; read-only locks write nothing and do not count against it.
void GlBufferObject::Locked(DWORD flags, DWORD usage)
{
    if (!(usage & D3DUSAGE_DYNAMIC))
        return;
    if (flags & D3DLOCK_DISCARD)
        m_discard = true;
    if (!(flags & D3DLOCK_NOOVERWRITE) && !(flags & D3DLOCK_READONLY))
        m_allNoOverwrite = false;
}

// Copies size bytes at offset; bytes is the start of the whole memory copy, not of the span.
void GlBufferObject::Upload(const uint8_t* bytes, UINT offset, UINT size)
{
    // The flags are taken and reset before the early return, so the next group of locks starts
    // afresh even when nothing is uploaded. A discard outranks the no-overwrite promise.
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
        // The old contents of the span are given up, so all of it must be written, as the memcpy
        // does. After a discard the rest of the new store is undefined until later uploads fill
        // it.
        void* target = gl.glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size,
                                           GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                               GL_MAP_UNSYNCHRONIZED_BIT);
        // Mapping can fail; glBufferSubData then writes the same span in the ordinary way.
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
