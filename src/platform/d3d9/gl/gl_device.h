#pragma once
// The gl back end's device: Direct3D 9's state machine drawn with GL 3.3.
// The state itself, with Direct3D 9's checks and return codes, is the
// front's D3DDeviceState (m_state); each setter hands its call there and, on
// success, marks what GL must apply before the next draw (m_dirty,
// m_dirtySamplers, the fixed-function flags). The device keeps beside it only
// GL's side: the swap surfaces, GL objects and caches, the declarations of
// flexible vertex formats and the register-file versions.
//
// When the back buffer has the window's size and format (and the automatic
// depth surface the window's depth and stencil format), the two are the
// window's own framebuffer: frames are drawn straight into it and Present
// swaps. Anything else that needs them as GL images (another target beside
// them, a copy, a read-back, a window of another size) moves them into
// framebuffer objects with what they hold, and from then until the next
// Reset the back buffer is a framebuffer object (multisampled when asked,
// resolved before it is shown) that Present blits (and scales) to the window,
// or only counts without one. GL's clip control is upper-left, zero-to-one
// on framebuffer objects, so row 0 of every texture, target and read-back is
// the top row, as in Direct3D 9, and Direct3D's viewports and scissor
// rectangles are GL's as they stand; in the window, whose rows count from
// the bottom, it is lower-left and the rectangles are turned over.

#include "platform/d3d9/d3d9_device_state.h"
#include "platform/d3d9/gl/gl_program.h"
#include "platform/d3d9/gl/gl_resources.h"

#include <map>
#include <memory>
#include <vector>

class GlDirect3D;

class GlDevice final : public D3DUnknown<IDirect3DDevice9>
{
public:
    explicit GlDevice(GlDirect3D* d3d);
    ~GlDevice() override;
    HRESULT Init(HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters);

    const GlCorePtr& Core() const { return m_core; }
    unsigned long long PresentCount() const { return m_presents; }
    // Whether frames are drawn straight into the window's framebuffer.
    bool DrawsIntoWindow() const { return m_windowTargets; }
    // Moves the swap surfaces out of the window into GL images of their own,
    // with what they hold (a no-op when they are not in the window).
    void LeaveWindowFramebuffer();
    size_t LinkedProgramCount() const { return m_core->programs ? m_core->programs->Size() : 0; }
    size_t GeneratedGeometryCount() const { return m_core->programs ? m_core->programs->GeometryGenerated() : 0; }
    // How many fixed-function program texts the device wrote (once per key).
    size_t GeneratedProgramCount() const { return m_core->ffp ? m_core->ffp->Generated() : 0; }

    // Device and presentation
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override;
    void SetCursorPosition(int x, int y, DWORD flags) override;
    BOOL ShowCursor(BOOL show) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) override;
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;

    // Resources
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;

    // Targets
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** target) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    // Scenes and clearing
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    // Fixed-function state
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;

    // Drawing
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT vertexStride) override;

    // Vertex input
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override;
    HRESULT GetStreamSourceFreq(UINT stream, UINT* setting) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;

    // Programmable stages
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT GetVertexShaderConstantI(UINT start, int* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT GetPixelShaderConstantI(UINT start, int* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) override;

    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

protected:
    // The bindings go when the last reference does; the device itself goes
    // with the last resource it counts (its tally), whose GL objects need
    // the device's context.
    void OnRelease() override;
    bool FreeAfterRelease() override { return m_tally.Total() == 0; }

private:
    static void LastGone(void* owner);
    void ReleaseBindings();
    // A resource of the front's memory kinds with its GL side: made after
    // the front's creation check, counted in the tally.
    template <class T, class Interface, class... Args>
    HRESULT MakeCounted(HRESULT check, Interface** out, Args... args);

    // Groups of GL state applied before a draw when one of their render
    // states changed.
    enum DirtyGroup : uint32_t
    {
        kDirtyBlend = 1u << 0,
        kDirtyDepth = 1u << 1,
        kDirtyStencil = 1u << 2,
        kDirtyRaster = 1u << 3,
        kDirtyColorMask = 1u << 4,
        kDirtyViewport = 1u << 5,
        kDirtyScissor = 1u << 6,
        kDirtyTargets = 1u << 7,
        kDirtyAll = 0xFFu,
    };

    // Register files: vertex floats, pixel floats, vertex ints, pixel ints,
    // vertex bools, pixel bools; each counts its changes.
    enum RegisterFile
    {
        kVertexFloats,
        kPixelFloats,
        kVertexInts,
        kPixelInts,
        kVertexBools,
        kPixelBools,
    };

    // Where the vertices of a draw come from when they are not in a bound
    // buffer: the caller's memory (UP draws).
    struct UserVertices
    {
        const void* data = nullptr;
        UINT stride = 0;
        UINT count = 0;
    };

    HRESULT CheckParameters(D3DPRESENT_PARAMETERS& parameters) const;
    HRESULT CreateSwapSurfaces(const D3DPRESENT_PARAMETERS& parameters);
    // Whether the window's framebuffer can be the back buffer (and the
    // automatic depth surface) of these parameters.
    bool WindowHoldsSwapSurfaces(const D3DPRESENT_PARAMETERS& parameters) const;
    // Whether the bound targets are exactly the swap surfaces in the window.
    bool TargetsInWindow() const;
    // GL's rows of a Direct3D rectangle of the bound targets (turned over
    // in the window).
    GLint TargetRow(LONG top, LONG bottom) const;
    void ResetState();
    void MarkRenderState(DWORD state);
    // What a changed transform / light / first render target leaves to do
    // before the next draw.
    void MarkTransform(DWORD state);
    void MarkLights() { m_ffpKeysDirty = m_ffpDataDirty = true; }
    void MarkFirstTarget();
    // The declaration a draw reads: the bound one (a flexible format's own
    // from m_fvfDeclarations when one is set).
    GlVertexDeclaration* DrawDeclaration() const;

    // Binds the target framebuffer; false when it is not complete.
    bool BindTargets();
    void ApplyState();
    void ApplyBlend();
    void ApplyStencil();
    void ApplyRaster();
    void ApplySampler(DWORD stage);
    bool BindProgram(GLenum mode, GlLinkedProgram*& program);
    // The generated stages standing in for missing programs, from the keys
    // of the current state (made again only after a state they read changed).
    void ChooseFixedStages();
    FfpVertexKey BuildVertexKey() const;
    FfpPixelKey BuildPixelKey() const;
    void UploadFixedBlocks();
    void UploadRegisters(GlLinkedProgram& program);
    void BindTextures();
    // Sets the attribute arrays of the program's inputs; firstVertex is where
    // the caller's own vertices start in the stream buffer.
    bool BindVertexInputs(const UserVertices* user, UINT maxVertex, GLint& firstVertex);
    GLintptr StreamUpload(const void* data, size_t size, size_t alignment);
    GLintptr IndexUpload(const void* data, size_t size);
    // The elements of the bound declaration (none when nothing is bound).
    const std::vector<D3DVERTEXELEMENT9>& DrawElements() const;
    // Everything a draw needs: targets, state, the program (generated for a
    // missing stage), registers, textures and vertex inputs.
    HRESULT PrepareDraw(GLenum mode, const UserVertices* user, UINT maxVertex, GLint* firstVertex = nullptr);

    GlSurfaceRef SurfaceOf(IDirect3DSurface9* surface) const;
    void BlitSurfaces(const GlSurfaceRef& source, const RECT& sourceRect, const GlSurfaceRef& destination,
                      const RECT& destRect,
                      GLbitfield mask, GLenum filter);
    void ShowBackBuffer();
    // The window's buffer that holds the last frame: the front one after a
    // swap (unless the window has only one), else the one drawn into.
    GLenum WindowFrameBuffer() const;
    // Reads that frame whole into rows top first.
    bool ReadWindow(uint8_t* bytes, UINT pitch);

    GlDirect3D* m_d3d;
    GlCorePtr m_core;
    // Every resource the caller made, by pool.
    ResourceTally m_tally;
    bool m_releasing = false;
    bool m_released = false;
    const GlApi* m_gl = nullptr;
    D3DDEVICE_CREATION_PARAMETERS m_creation;
    D3DPRESENT_PARAMETERS m_present;
    bool m_inScene = false;
    bool m_lost = false;
    // The swap surfaces are the window's framebuffer; it is bound for drawing.
    bool m_windowTargets = false;
    bool m_drawingToWindow = false;
    // A frame was swapped to the front and nothing drawn into the window since.
    bool m_windowSwapped = false;
    unsigned long long m_presents = 0;
    unsigned m_nextId = 1;

    GlRef<GlSurface> m_backBuffer;
    GlRef<GlSurface> m_autoDepth;
    GlRef<GlSurface> m_resolved;   // single-sampled copy of a multisampled back buffer

    // The device's state with Direct3D 9's checks: every value a Get call
    // answers and a draw reads, and the bound resources (held there). What
    // follows is only what GL needs beside it.
    D3DDeviceState m_state;
    // Groups of GL state to apply before the next draw; the pixel samplers
    // whose GL sampler objects are out of date.
    uint32_t m_dirty = kDirtyAll;
    uint32_t m_dirtySamplers = 0xFFFF;
    // The declaration of each flexible vertex format set so far.
    std::map<DWORD, GlRef<IDirect3DVertexDeclaration9>> m_fvfDeclarations;
    // Changes of each register file, against what each linked program holds.
    uint64_t m_registerVersions[6] = {};
    // The most primitives one draw may have (the caps).
    UINT m_maxPrimitives = 0;

    D3DGAMMARAMP m_gamma;
    BOOL m_cursorShown = FALSE;
    std::vector<uint8_t> m_cursor; // the colour cursor, bytes B, G, R, A
    UINT m_cursorWidth = 0;
    UINT m_cursorHeight = 0;
    POINT m_cursorHot;

    // Fixed-function stages: what the keys were made from changed
    // (m_ffpKeysDirty), what the uniform blocks hold changed.
    bool m_ffpKeysDirty = true;
    bool m_ffpDataDirty = true;
    bool m_ffpWorldDirty = true;
    GlFfpStage* m_ffpVertex = nullptr;
    GlFfpStage* m_ffpPixel = nullptr;
    // The records of the stages of the current draw.
    const ProgramRecord* m_drawVertex = nullptr;
    const ProgramRecord* m_drawPixel = nullptr;
    bool m_programPointSize = false;
    // Whether a pixel program's fog reads the vertex side's factor.
    bool m_pixelFogInput = false;
    GLuint m_ffpBuffers[2] = {};

    GLuint m_vao = 0;
    GLuint m_framebuffer = 0;
    GLuint m_samplers[16] = {};
    GLuint m_streamBuffer = 0;
    size_t m_streamSize = 0;
    size_t m_streamPosition = 0;
    GLuint m_indexStream = 0;
    size_t m_indexStreamSize = 0;
    size_t m_indexStreamPosition = 0;
    float m_maxAnisotropy = 1.0f;
};
