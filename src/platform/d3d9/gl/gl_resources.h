#pragma once
// The resources of the gl back end: textures (2D and cube) with their level
// surfaces, lone surfaces (render targets, depth-stencil surfaces, off-screen
// plain surfaces), vertex and index buffers, declarations, programs and
// queries.
//
// Vertex and index buffers and volume textures are the front's memory
// resources (bytes and lock rules) with a GL object below. For 2D and cube
// textures and surfaces, pools as Direct3D 9 has them: MANAGED keeps a CPU copy of every level and
// uploads what an unlock changed; SYSTEMMEM and SCRATCH live in CPU memory
// only (the source of UpdateTexture / UpdateSurface, the destination of
// GetRenderTargetData); DEFAULT lives in GL only, except that DYNAMIC
// textures lock through a CPU staging copy and render targets created
// lockable read back on lock.

#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/gl/gl_core.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/gl/gl_objects.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <memory>
#include <vector>

// A texture or surface of this back end: the front's resource core (device,
// pool, private data, priority, the count in the device's tally) and the
// device's GL core, which outlives the resource's GL objects.
template <class Interface>
class GlResource : public MemoryResource<Interface>
{
public:
    const GlCorePtr& Core() const { return m_core; }

protected:
    GlResource(IDirect3DDevice9* device, ResourceTally* tally, D3DPOOL pool, ResourceCore::Kind kind, GlCorePtr core)
        : MemoryResource<Interface>(device, tally, pool, kind), m_core(std::move(core))
    {
    }
    GlCorePtr m_core;
};

// Where a surface's pixels live in GL, for framebuffer attachment and copies.
struct GlImage
{
    GLuint name = 0;             // texture or renderbuffer, 0 when none
    GLenum target = 0;           // GL_TEXTURE_2D, a cube face, or GL_RENDERBUFFER
    GLint level = 0;
    GLsizei samples = 0;
};

// One level of one face: its size and, when the pool keeps one, its bytes in
// Direct3D 9's layout (rows top first, pitch from the format's size rule).
struct GlSubresource
{
    UINT width = 0;
    UINT height = 0;
    D3DLevelSize size;
    std::vector<uint8_t> bytes;
    bool locked = false;
    DWORD lockFlags = 0;
    RECT lockRect;
    bool dirty = false;
    RECT dirtyRect;

    void AddDirty(const RECT& rect);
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

// Levels and faces of a texture, its GL texture and its level surfaces.
class GlTextureStore
{
public:
    ~GlTextureStore();
    HRESULT Create(const GlCorePtr& core, IDirect3DDevice9* device, IUnknown* owner, UINT width, UINT height,
                   UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, bool cube);

    UINT Levels() const { return m_levels; }
    UINT Faces() const { return m_faces; }
    D3DFORMAT Format() const { return m_format; }
    D3DPOOL Pool() const { return m_pool; }
    DWORD Usage() const { return m_usage; }
    GLuint Name() const { return m_name; }
    GLenum Target() const { return m_faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    const GlFormat* Format_() const { return m_gl; }
    GlSubresource* Sub(UINT face, UINT level);
    GlImage Image(UINT face, UINT level) const;
    HRESULT Desc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT Surface(UINT face, UINT level, IDirect3DSurface9** surface);

    HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT Unlock(UINT face, UINT level);
    HRESULT AddDirty(UINT face, const RECT* rect);
    // Writes the rectangle of the level's CPU bytes into the GL texture.
    void Upload(UINT face, UINT level, const RECT& rect);
    // Makes sure the CPU bytes exist (staging copy of a dynamic texture).
    void EnsureBytes(UINT face, UINT level);
    DWORD SetLod(DWORD lod);
    DWORD Lod() const { return m_lod; }
    void GenerateMips();

private:
    GlCorePtr m_core;
    IDirect3DDevice9* m_device = nullptr;
    IUnknown* m_owner = nullptr;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    const GlFormat* m_gl = nullptr;
    DWORD m_usage = 0;
    D3DPOOL m_pool = D3DPOOL_MANAGED;
    UINT m_levels = 0;
    UINT m_faces = 1;
    DWORD m_lod = 0;
    GLuint m_name = 0;
    std::vector<GlSubresource> m_subs;
    std::vector<std::unique_ptr<GlSurface>> m_surfaces;
};

// Access to the store behind a 2D or cube texture of this back end.
class GlTextureAccess
{
public:
    virtual GlTextureStore& Store() = 0;

protected:
    ~GlTextureAccess() = default;
};

// What 2D and cube textures answer alike through their store.
template <class Interface>
class GlStoreTexture : public GlResource<Interface>, public GlTextureAccess
{
public:
    GlTextureStore& Store() override { return m_store; }

    DWORD SetLOD(DWORD lod) override { return m_store.SetLod(lod); }
    DWORD GetLOD() override { return m_store.Lod(); }
    DWORD GetLevelCount() override { return m_store.Levels(); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE type) override
    {
        return GlCheckAutoGenFilter(this->m_core, type, m_autoGenFilter);
    }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return m_autoGenFilter; }
    void GenerateMipSubLevels() override { m_store.GenerateMips(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return m_store.Desc(level, desc); }

protected:
    GlStoreTexture(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, D3DPOOL pool)
        : GlResource<Interface>(device, tally, pool, ResourceCore::Kind::StandAlone, std::move(core))
    {
    }

    GlTextureStore m_store;

private:
    D3DTEXTUREFILTERTYPE m_autoGenFilter = D3DTEXF_LINEAR;
};

class GlTexture final : public GlStoreTexture<IDirect3DTexture9>
{
public:
    GlTexture(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, D3DPOOL pool)
        : GlStoreTexture(device, tally, std::move(core), pool)
    {
    }
    HRESULT Init(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    {
        return m_store.Create(m_core, Device(), this, width, height, levels, usage, format, pool, false);
    }

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override
    {
        return m_store.Surface(0, level, surface);
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        return m_store.Lock(0, level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return m_store.Unlock(0, level); }
    HRESULT AddDirtyRect(const RECT* rect) override { return m_store.AddDirty(0, rect); }
};

class GlCubeTexture final : public GlStoreTexture<IDirect3DCubeTexture9>
{
public:
    GlCubeTexture(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, D3DPOOL pool)
        : GlStoreTexture(device, tally, std::move(core), pool)
    {
    }
    HRESULT Init(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    {
        return m_store.Create(m_core, Device(), this, edge, edge, levels, usage, format, pool, true);
    }

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override
    {
        return m_store.Surface(face, level, surface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override
    {
        return m_store.Lock(face, level, locked, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return m_store.Unlock(face, level); }
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override { return m_store.AddDirty(face, rect); }
};

// A surface: a level of a texture (it shares the texture's reference count),
// or a lone render target, depth-stencil or off-screen plain surface.
class GlSurface final : public GlResource<IDirect3DSurface9>
{
public:
    // A level surface of a texture store.
    GlSurface(IDirect3DDevice9* device, GlCorePtr core, GlTextureStore* store, IUnknown* container, UINT face,
              UINT level);
    // A lone surface of the pool, counted in the tally; without one (the
    // device's own back buffer and automatic depth) it is a part of the device.
    GlSurface(IDirect3DDevice9* device, ResourceTally* tally, GlCorePtr core, D3DPOOL pool)
        : GlResource(device, tally, pool, tally ? ResourceCore::Kind::StandAlone : ResourceCore::Kind::Part,
                     std::move(core))
    {
    }
    ~GlSurface() override;
    HRESULT InitRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, BOOL lockable);
    HRESULT InitDepthStencil(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples);
    HRESULT InitPlain(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);

    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& Desc() const { return m_desc; }
    // Where the pixels are in GL (name 0 for a CPU-only surface).
    GlImage Image() const;
    // The CPU bytes of the surface, null when it keeps none.
    GlSubresource* CpuCopy();
    // After GL wrote a rectangle of the surface: bytes kept on the CPU side
    // (a dynamic texture's staging copy) take it too.
    void AfterGlWrite(const RECT& rect);
    // Writes CPU bytes of a rectangle into GL (no-op without a GL image).
    void UploadRect(const RECT& rect);
    bool IsRenderTarget() const { return (m_desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepthStencil() const { return (m_desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    const GlFormat* Format() const { return m_gl; }

private:
    HRESULT CreateGlImage(UINT samples);

    GlTextureStore* m_store = nullptr;
    IUnknown* m_container = nullptr;
    UINT m_face = 0;
    UINT m_level = 0;
    D3DSURFACE_DESC m_desc;
    const GlFormat* m_gl = nullptr;
    GlImage m_image;
    GlSubresource m_own;
    bool m_lockable = false;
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

class GlVertexDeclaration final : public D3DUnknown<IDirect3DVertexDeclaration9>
{
public:
    GlVertexDeclaration(GlCorePtr core, std::vector<D3DVERTEXELEMENT9> elements, unsigned id)
        : m_core(std::move(core)), m_elements(std::move(elements)), m_id(id)
    {
    }
    // Checks an element list up to its end marker; the elements without it.
    static HRESULT Parse(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>& out);
    // The elements a flexible vertex format stands for; false for a format
    // without a position.
    static bool FromFvf(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& out);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }
    unsigned Id() const { return m_id; }

private:
    GlCorePtr m_core;
    std::vector<D3DVERTEXELEMENT9> m_elements;
    unsigned m_id;
};

// A vertex or pixel program from its compiled record.
class GlShader
{
public:
    ~GlShader();
    // Reads the record (its size from its header) and compiles the GLSL.
    HRESULT Create(const GlCorePtr& core, const DWORD* function, ProgramStage stage, unsigned id);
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

class GlQuery final : public D3DUnknown<IDirect3DQuery9>
{
public:
    GlQuery(GlCorePtr core, D3DQUERYTYPE type) : m_core(std::move(core)), m_type(type) {}
    ~GlQuery() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DQUERYTYPE GetType() override { return m_type; }
    DWORD GetDataSize() override;
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;

private:
    GlCorePtr m_core;
    D3DQUERYTYPE m_type;
    GLuint m_query = 0;
    GLsync m_fence = nullptr;
    bool m_issued = false;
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

// The GL store behind a 2D or cube texture of this back end, null for
// another's (or a volume texture).
GlTextureStore* TextureStoreOf(IDirect3DBaseTexture9* texture);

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
size_t GlRectOffset(D3DFORMAT format, const D3DLevelSize& size, const RECT& rect);
// The bytes of one row of a rectangle (one row of blocks when compressed) and
// how many such rows it has.
void GlRectRows(D3DFORMAT format, const RECT& rect, size_t& rowBytes, UINT& rows);
