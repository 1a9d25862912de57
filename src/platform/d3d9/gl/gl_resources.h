#pragma once
// The resources of the gl back end: textures (2D and cube) with their level
// surfaces, lone surfaces (render targets, depth-stencil surfaces, off-screen
// plain surfaces), vertex and index buffers, programs and queries. Vertex
// declarations are the front's own (d3d9_device_front.h).
//
// Vertex and index buffers and volume, 2D and cube textures are the front's
// memory resources (bytes, lock rules, dirty regions) with a GL object below:
// MANAGED keeps a CPU copy of every level and uploads what an unlock changed;
// SYSTEMMEM and SCRATCH live in CPU memory only (the source of UpdateTexture /
// UpdateSurface, the destination of GetRenderTargetData); DEFAULT lives in GL,
// except that DYNAMIC textures lock through a CPU staging copy. Lone surfaces
// are the front's memory surfaces too; render targets created lockable read
// back on lock.

#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/d3d9_query.h"
#include "platform/d3d9/gl/gl_core.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/gl/gl_objects.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <memory>
#include <vector>

// Where a surface's pixels live in GL, for framebuffer attachment and copies.
struct GlImage
{
    GLuint name = 0;             // texture or renderbuffer, 0 when none
    GLenum target = 0;           // GL_TEXTURE_2D, a cube face, or GL_RENDERBUFFER
    GLint level = 0;
    GLsizei samples = 0;
};

class GlSurface;

// What every texture kind does with its GL texture object.
// Makes one and leaves it bound on the work unit; false without a context.
bool GlBeginTexture(const GlCorePtr& core, GLenum target, GLuint& name);
// Gives the bound texture levels 0 .. levels - 1 and the format's swizzle,
// unbinds it, and says whether GL could make it all.
HRESULT GlFinishTexture(const GlApi& gl, GLenum target, UINT levels, const GLint* swizzle);
// SetLOD: only a managed texture takes a LOD (kept below the level count);
// `current` holds it, and the GL texture starts at that level. The old LOD.
DWORD GlSetTextureLod(const GlCorePtr& core, GLenum target, GLuint name, D3DPOOL pool, UINT levels, DWORD lod,
                      DWORD& current);
// SetAutoGenFilterType: the front's rule, the filter kept in `filter`.
HRESULT GlCheckAutoGenFilter(const GlCorePtr& core, D3DTEXTUREFILTERTYPE type, D3DTEXTUREFILTERTYPE& filter);

// The GL side of a 2D or cube texture: the front's memory texture keeps the
// levels' bytes, locks and dirty regions; in the managed and default pools a
// GL texture below takes each unlocked rectangle. An automatically mipmapped
// texture shows one level but keeps a full chain in GL.
class GlTextureObject
{
public:
    explicit GlTextureObject(GlCorePtr core) : m_core(std::move(core)) {}
    GlTextureObject(const GlTextureObject&) = delete;
    GlTextureObject& operator=(const GlTextureObject&) = delete;
    ~GlTextureObject();
    // Makes the GL texture of a texture the front described; D3DERR_INVALIDCALL
    // for a format or usage GL keeps no texture of.
    HRESULT Create(const TextureState& state);

    const GlCorePtr& Core() const { return m_core; }
    // The GL texture, its levels made first where they wait for a first use.
    GLuint Name() const
    {
        MakeLevels();
        return m_name;
    }
    GLenum Target() const { return m_faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    const GlFormat* Format() const { return m_gl; }
    GlImage Image(UINT face, UINT level) const;
    // Writes a rectangle of a level's bytes into the GL texture.
    void Upload(UINT face, UINT level, MemoryImage& image, const RECT& rect);
    // The GL texture starts at the front's LOD.
    void SetBaseLevel(DWORD lod);
    void GenerateMips();

private:
    // A render target's levels are made when the texture is first drawn
    // into, sampled, copied or read (all reach it through Name or Image): a
    // target made at start-up and not used yet costs no memory. Their
    // contents start as those of levels made at once would (zero).
    void MakeLevels() const;

    GlCorePtr m_core;
    const GlFormat* m_gl = nullptr;
    UINT m_faces = 1;
    DWORD m_usage = 0;
    GLuint m_name = 0;
    UINT m_width = 0;
    UINT m_height = 0;
    UINT m_levels = 0;
    mutable bool m_levelsWait = false;
};

// What the device reaches of a 2D or cube texture of this back end.
class GlTextureAccess
{
public:
    virtual GlTextureObject& Gl() = 0;
    virtual const TextureState& Description() const = 0;
    // The level surface of a face, null past the last of either.
    virtual MemorySurface* LevelSurface(UINT face, UINT level) const = 0;
    // After UpdateTexture took them: the dirty regions of every face.
    virtual void ClearDirty() = 0;

protected:
    ~GlTextureAccess() = default;
};

// A 2D or cube texture: the front's memory texture with a GL texture below.
template <class Base>
class GlSurfaceTexture final : public Base, public GlTextureAccess
{
public:
    // Arguments checked by CheckTextureCreation; levels is the count it gave.
    template <class... Args>
    GlSurfaceTexture(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, Args... args)
        : Base(device, tally, args...), m_gl(std::move(core))
    {
    }
    HRESULT Init() { return m_gl.Create(this->State()); }

    GlTextureObject& Gl() override { return m_gl; }
    const TextureState& Description() const override { return this->State(); }
    MemorySurface* LevelSurface(UINT face, UINT level) const override { return this->Surface(face, level); }
    void ClearDirty() override { this->State().ClearDirty(); }

    DWORD SetLOD(DWORD lod) override
    {
        const DWORD old = Base::SetLOD(lod);
        if (this->State().Pool() == D3DPOOL_MANAGED)
            m_gl.SetBaseLevel(this->GetLOD());
        return old;
    }

protected:
    void OnUnlock(UINT level, UINT face, const RECT& rect) override
    {
        if (MemorySurface* surface = this->Surface(face, level))
            m_gl.Upload(face, level, surface->Image(), rect);
    }
    void OnGenerateMipSubLevels() override { m_gl.GenerateMips(); }

private:
    GlTextureObject m_gl;
};

using GlTexture = GlSurfaceTexture<MemoryTexture>;
using GlCubeTexture = GlSurfaceTexture<MemoryCubeTexture>;

class GlSurface;

// What the device's copy and target paths reach of a surface of this back
// end, whether a level of a texture or a lone surface: its description, its
// GL image and the CPU bytes its pool keeps.
class GlSurfaceRef
{
public:
    GlSurfaceRef() = default;
    explicit GlSurfaceRef(GlSurface* lone);
    GlSurfaceRef(MemorySurface* level, GlTextureAccess* texture) : m_surface(level), m_texture(texture) {}
    explicit operator bool() const { return m_surface != nullptr; }
    bool SameAs(const GlSurfaceRef& other) const { return m_surface == other.m_surface; }

    const D3DSURFACE_DESC& Desc() const { return m_surface->Desc(); }
    const GlFormat* Format() const;
    // Where the pixels are in GL (name 0 for a CPU-only surface).
    GlImage Image() const;
    // The CPU bytes the pool keeps (rows top first) and their pitch; null
    // when it keeps none: a render target's or depth surface's live in GL.
    uint8_t* Bytes() const;
    UINT Pitch() const { return m_surface->Image().Pitch(); }
    // After GL wrote a rectangle of the surface: bytes kept on the CPU side
    // (a dynamic texture's staging copy, a plain surface's) take it too.
    void AfterGlWrite(const RECT& rect) const;
    bool IsRenderTarget() const { return (Desc().Usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepthStencil() const { return (Desc().Usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    // A swap surface that is still the window's own framebuffer.
    bool InWindow() const;
    // The lone surface behind it; null for a level of a texture.
    GlSurface* Lone() const { return m_lone; }

private:
    MemorySurface* m_surface = nullptr;
    GlSurface* m_lone = nullptr;
    GlTextureAccess* m_texture = nullptr;
};

// A lone render target, depth-stencil or off-screen plain surface: the front's
// memory surface (description, lock rules, bytes) with a GL image below. A
// lockable render target reads the locked rectangle back on lock; a plain
// surface of the default pool writes the unlocked rectangle into GL.
class GlSurface final : public MemorySurface
{
public:
    // A lone surface of the pool, counted in the tally; without one (the
    // device's own back buffer and automatic depth) it is a part of the device.
    GlSurface(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, D3DPOOL pool);
    ~GlSurface() override;
    HRESULT InitRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, BOOL lockable);
    HRESULT InitDepthStencil(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples);
    HRESULT InitPlain(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);
    // A swap surface (the back buffer or the automatic depth surface) that
    // is the window's own framebuffer: it has no GL image until something
    // needs one (Image() then has the device move both swap surfaces out of
    // the window).
    HRESULT InitInWindow(UINT width, UINT height, D3DFORMAT format, DWORD usage);
    bool InWindow() const { return m_inWindow; }
    // Gives a surface of the window a GL image of its own.
    HRESULT LeaveWindow();

    const GlCorePtr& Core() const { return m_core; }
    // Where the pixels are in GL (name 0 for a CPU-only surface); the bytes
    // are MemorySurface::Image(). A surface in the window first leaves it.
    GlImage Image() const;
    const GlFormat* Format() const { return m_gl; }

    // A depth-stencil surface remembers the values a clear of the whole of it
    // left, until anything else may write it, so that a clear to the same
    // values can leave it be.
    bool HoldsClearedDepth(float z) const;
    bool HoldsClearedStencil(DWORD stencil) const;
    void ClearedWhole(DWORD flags, float z, DWORD stencil);
    void ForgetCleared() { m_depthCleared = m_stencilCleared = false; }

protected:
    void OnLock(const RECT& rect, DWORD flags) override;
    void OnUnlock(const RECT& rect) override;

private:
    HRESULT CreateGlImage(UINT samples);

    GlCorePtr m_core;
    const GlFormat* m_gl = nullptr;
    GlImage m_image;
    bool m_inWindow = false;
    bool m_depthCleared = false;
    bool m_stencilCleared = false;
    uint32_t m_clearedDepthBits = 0;
    DWORD m_clearedStencil = 0;
};

// The GL side of a vertex or index buffer. The front's memory buffer keeps
// the bytes and every lock rule; a managed or default-pool buffer also has a
// GL buffer, which takes the span the writing locks covered when the last
// lock ends: after a DISCARD into a new store (queued draws keep the old one),
// after locks that were all NOOVERWRITE without waiting for queued draws. A
// system-memory or scratch buffer has none: the device streams its bytes at
// draw time.
class GlBufferObject
{
public:
    GlBufferObject(GlCorePtr core) : m_core(std::move(core)) {}
    GlBufferObject(const GlBufferObject&) = delete;
    GlBufferObject& operator=(const GlBufferObject&) = delete;
    ~GlBufferObject();
    // The GL buffer of a managed or default-pool buffer, filled with bytes.
    HRESULT Create(UINT length, DWORD usage, D3DPOOL pool, const uint8_t* bytes);
    // A lock the front granted, with its flags.
    void Locked(DWORD flags, DWORD usage);
    // The last lock ended: the span the writing locks covered.
    void Upload(const uint8_t* bytes, UINT offset, UINT size);
    GLuint Name() const { return m_name; }
    // How often DISCARD orphaned the GL buffer and NOOVERWRITE wrote it
    // without waiting, for tests and benchmarks.
    unsigned Orphans() const { return m_orphans; }
    unsigned UnsynchronisedWrites() const { return m_unsynchronised; }

private:
    GlCorePtr m_core;
    GLuint m_name = 0;
    UINT m_length = 0;
    GLenum m_usage = GL_STATIC_DRAW;
    bool m_discard = false;
    bool m_allNoOverwrite = true;
    unsigned m_orphans = 0;
    unsigned m_unsynchronised = 0;
};

// A vertex or index buffer of this back end: the front's memory buffer with
// a GL buffer object below it.
template <class Base>
class GlBuffer final : public Base
{
public:
    // Arguments checked by CheckBufferCreation; tally: the device's.
    template <class... Args>
    GlBuffer(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, Args... args)
        : Base(device, tally, args...), m_gl(std::move(core))
    {
    }
    HRESULT Init() { return m_gl.Create(Length(), this->Desc().Usage, this->Desc().Pool, this->Store().Data()); }

    GlBufferObject& Gl() { return m_gl; }
    // The GL buffer to draw from; 0 for a system-memory buffer, whose bytes
    // the device streams at draw time.
    GLuint Name() const { return m_gl.Name(); }
    const uint8_t* Bytes() { return this->Store().Data(); }
    UINT Length() const { return this->Desc().Size; }
    bool IsLocked() const { return this->Store().LockCount() != 0; }

protected:
    void OnLock(UINT, UINT, DWORD flags) override { m_gl.Locked(flags, this->Desc().Usage); }
    void OnUnlock(UINT offset, UINT size) override { m_gl.Upload(this->Store().Data(), offset, size); }

private:
    GlBufferObject m_gl;
};

using GlVertexBuffer = GlBuffer<MemoryVertexBuffer>;
using GlIndexBuffer = GlBuffer<MemoryIndexBuffer>;

// A vertex or pixel program from its compiled record.
class GlShader
{
public:
    ~GlShader();
    // Keeps the record the front read from the program's bytes (and the
    // bytes, for GetFunction) and compiles its GLSL, unless the driver
    // compiled the same text before (gl_known_programs.h): then it compiles
    // when first drawn.
    HRESULT Create(const GlCorePtr& core, ProgramRecord record, const DWORD* function, size_t bytes, unsigned id);
    const ProgramRecord& Record() const { return m_record; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    unsigned Id() const { return m_id; }
    // The GL shader object of a shading variant (flat colours or not; for a
    // pixel program, reading the fog factor or not; for a vertex program,
    // feeding the wrap geometry stage or not), compiled on first use; 0 when
    // it does not compile.
    GLuint Object(bool flat, bool fogInput = false, bool toGeometry = false);

private:
    GLuint Compile(bool flat, bool fogInput, bool toGeometry, std::string& log);

    GlCorePtr m_core;
    ProgramRecord m_record;
    std::vector<uint8_t> m_bytes;
    unsigned m_id = 0;
    GLuint m_objects[4] = {0, 0, 0, 0};
    // Made from a text known to compile, not compiled yet.
    bool m_compileWhenDrawn = false;
};

// A vertex or pixel program object: its GlShader and the calls both answer.
template <class Interface>
class GlProgramObject final : public D3DUnknown<Interface>
{
public:
    explicit GlProgramObject(GlCorePtr core) : m_core(std::move(core)) {}
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetFunction(void* data, UINT* size) override;
    GlShader& Shader() { return m_shader; }
    GlCorePtr m_core;

private:
    GlShader m_shader;
};

extern template class GlProgramObject<IDirect3DVertexShader9>;
extern template class GlProgramObject<IDirect3DPixelShader9>;
using GlVertexShader = GlProgramObject<IDirect3DVertexShader9>;
using GlPixelShader = GlProgramObject<IDirect3DPixelShader9>;

// An event query (a fence) or an occlusion query (GL samples passed) under
// the shared query rules.
class GlQuery final : public FrontQuery
{
public:
    GlQuery(GlCorePtr core, D3DQUERYTYPE type) : FrontQuery(type), m_core(std::move(core)) {}
    ~GlQuery() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;

protected:
    HRESULT BeginWork() override;
    HRESULT EndWork(bool begun) override;
    HRESULT PollWork(bool flush, uint64_t& value) override;
    bool DeviceLost() override;

private:
    GlCorePtr m_core;
    GLuint m_query = 0;
    GLsync m_fence = nullptr;
    bool m_building = false;
};

// A volume texture: the front's memory volume texture (levels of slices,
// lock rules, dirty boxes) and, in the managed and default pools, a GL 3D
// texture that takes each unlocked box.
class GlVolumeTexture final : public MemoryVolumeTexture
{
public:
    // Arguments checked by CheckTextureCreation; levels is the count it gave.
    GlVolumeTexture(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, UINT width, UINT height,
                    UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : MemoryVolumeTexture(device, tally, width, height, depth, levels, usage, format, pool),
          m_core(std::move(core))
    {
    }
    ~GlVolumeTexture() override;
    // Makes the GL texture; D3DERR_INVALIDCALL for a format GL keeps no 3D
    // texture of (the compressed ones).
    HRESULT Init();
    GLuint Name() const { return m_name; }

    // The front's LOD rule; the GL texture starts at that level.
    DWORD SetLOD(DWORD lod) override;

protected:
    void OnUnlock(UINT level, const D3DBOX& box) override { Upload(level, box); }

private:
    void Upload(UINT level, const D3DBOX& box);

    GlCorePtr m_core;
    const GlFormat* m_gl = nullptr;
    GLuint m_name = 0;
};

// The GL side of a 2D or cube texture of this back end, null for another's
// (or a volume texture).
GlTextureAccess* GlTextureOf(IDirect3DBaseTexture9* texture);

// Reads a rectangle of a GL image into bytes of the format's layout (rows top
// first, the given pitch); a multisampled image is resolved first. False when
// the image cannot be read.
bool GlReadImage(const GlCorePtr& core, const GlImage& image, const GlFormat& format, const RECT& rect,
                 uint8_t* bytes, UINT pitch);
// Writes a rectangle of bytes in the format's layout into a texture image.
void GlWriteImage(const GlCorePtr& core, const GlImage& image, const GlFormat& format, const RECT& rect,
                  const uint8_t* bytes, UINT pitch);
// The bytes of one pixel of a plain format (0 for a compressed one).
UINT GlPixelBytes(D3DFORMAT format);
// Where a rectangle's first pixel (or 4 x 4 block) lies in a level's bytes.
size_t GlRectOffset(D3DFORMAT format, UINT pitch, const RECT& rect);
// The bytes of one row of a rectangle (one row of blocks when compressed) and
// how many such rows it has.
void GlRectRows(D3DFORMAT format, const RECT& rect, size_t& rowBytes, UINT& rows);
