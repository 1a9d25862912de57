#pragma once
// The gl back end's device: the device front (d3d9_device_front.h) over a
// back end that draws Direct3D 9's state with GL 3.3. The front keeps the
// state, the checks and the books; at each draw and clear it hands over its
// state record and what changed since, which the device turns into the GL
// state to apply before the draw (m_dirty, m_dirtySamplers, the
// fixed-function flags). The device keeps only GL's side: the swap surfaces,
// GL objects and caches.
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

#include "platform/d3d9/d3d9_device_front.h"
#include "platform/d3d9/gl/gl_program.h"
#include "platform/d3d9/gl/gl_resources.h"

#include <memory>
#include <vector>

class GlAdapter;

class GlDevice final : public D3DDeviceFront, private D3DDeviceBackEnd
{
public:
    // A device of the adapter, made by its Direct3D object front.
    GlDevice(IDirect3D9* front, GlAdapter& adapter);
    ~GlDevice() override;
    // Opens the device for parameters the front checked and completed.
    HRESULT Init(const D3DDEVICE_CREATION_PARAMETERS& creation, D3DPRESENT_PARAMETERS& parameters);

    const GlCorePtr& Core() const { return m_core; }
    unsigned long long PresentCount() const { return m_presents; }
    // Whether frames are drawn straight into the window's framebuffer.
    bool DrawsIntoWindow() const { return m_windowTargets; }
    // Whether the device is lost (a Reset failed) until a Reset succeeds.
    bool IsLost() const { return m_lost; }
    // Moves the swap surfaces out of the window into GL images of their own,
    // with what they hold (a no-op when they are not in the window).
    void LeaveWindowFramebuffer();
    size_t LinkedProgramCount() const { return m_core->programs ? m_core->programs->Size() : 0; }
    size_t GeneratedGeometryCount() const { return m_core->programs ? m_core->programs->GeometryGenerated() : 0; }
    // How many fixed-function program texts the device wrote (once per key).
    size_t GeneratedProgramCount() const { return m_core->ffp ? m_core->ffp->Generated() : 0; }

private:
    // The back end below the front (D3DDeviceBackEnd).
    HRESULT OpenDevice(D3DPRESENT_PARAMETERS& parameters) override;
    void CloseSwapSurfaces() override;
    HRESULT Reopen(D3DPRESENT_PARAMETERS& parameters, const char* refusal) override;
    IDirect3DSurface9* SwapBackBuffer(UINT index) override;
    IDirect3DSurface9* AutoDepthStencil() override;
    void DeviceCaps(D3DCAPS9& caps) override;
    HRESULT DisplayMode(const D3DPRESENT_PARAMETERS& parameters, D3DDISPLAYMODE& mode) override;
    HRESULT CooperativeLevel() override;
    UINT AvailableTextureMemory() override;
    HRESULT MakeTexture(ResourceTally* tally, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, UINT levels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DBaseTexture9** texture) override;
    HRESULT MakeBuffer(ResourceTally* tally, D3DRESOURCETYPE type, UINT length, DWORD usage, DWORD fvf,
                       D3DFORMAT format, D3DPOOL pool, IUnknown** buffer) override;
    HRESULT MakeSurface(ResourceTally* tally, const D3DSURFACE_DESC& desc, BOOL lockable,
                        IDirect3DSurface9** surface) override;
    HRESULT MakeProgram(ResourceTally* tally, ProgramStage stage, const DWORD* function, size_t tokens,
                        ProgramRecord* record, IUnknown** program) override;
    HRESULT MakeQuery(ResourceTally* tally, D3DQUERYTYPE type, IDirect3DQuery9** query) override;
    HRESULT Draw(const D3DDrawState& draw, const D3DDrawCall& call) override;
    HRESULT ClearTargets(const D3DDrawState& draw, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                         float z, DWORD stencil) override;
    void FinishScene() override;
    HRESULT PresentFrame() override;
    HRESULT CopySurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const POINT* destPoint) override;
    HRESULT CopyTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    HRESULT ReadTarget(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT ReadFrontBuffer(IDirect3DSurface9* destination) override;
    HRESULT BlitSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT FillSurface(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT SetCursorImage(IDirect3DSurface9* surface, UINT xHotSpot, UINT yHotSpot) override;
    void ShowCursorImage(bool shown) override;

    // A resource of the front's memory kinds with its GL side, counted in the tally.
    template <class T, class Interface, class... Args>
    HRESULT MakeCounted(ResourceTally* tally, Interface** out, Args... args);
    template <class T>
    HRESULT MakeProgramObject(ProgramRecord& record, const DWORD* function, size_t bytes, IUnknown** program);
    // Takes the front's state record and turns what changed in it into GL
    // state to apply.
    void TakeChanges(const D3DDrawState& draw);
    HRESULT DrawVertices(GLenum mode, UINT startVertex, UINT vertices);
    HRESULT DrawIndexed(GLenum mode, const D3DDrawCall& call, UINT indices);
    HRESULT DrawUserVertices(GLenum mode, const D3DDrawCall& call, UINT vertices);
    HRESULT DrawUserIndexed(GLenum mode, const D3DDrawCall& call, UINT indices);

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

    // The front's register files, each counting its changes.
    enum RegisterFile
    {
        kVertexFloats = D3DStateChanges::kVertexFloats,
        kPixelFloats = D3DStateChanges::kPixelFloats,
        kVertexInts = D3DStateChanges::kVertexInts,
        kPixelInts = D3DStateChanges::kPixelInts,
        kVertexBools = D3DStateChanges::kVertexBools,
        kPixelBools = D3DStateChanges::kPixelBools,
    };

    // Where the vertices of a draw come from when they are not in a bound
    // buffer: the caller's memory (UP draws).
    struct UserVertices
    {
        const void* data = nullptr;
        UINT stride = 0;
        UINT count = 0;
    };

    HRESULT CreateSwapSurfaces(const D3DPRESENT_PARAMETERS& parameters);
    // Whether the window's framebuffer can be the back buffer (and the
    // automatic depth surface) of these parameters.
    bool WindowHoldsSwapSurfaces(const D3DPRESENT_PARAMETERS& parameters) const;
    // Whether the bound targets are exactly the swap surfaces in the window.
    bool TargetsInWindow() const;
    // GL's rows of a Direct3D rectangle of the bound targets (turned over
    // in the window).
    GLint TargetRow(LONG top, LONG bottom) const;
    // What a changed render state leaves to do before the next draw.
    void MarkRenderState(DWORD state);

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
    // Everything a draw needs: targets, state, the program (generated for a
    // missing stage), registers, textures and vertex inputs.
    HRESULT PrepareDraw(GLenum mode, const UserVertices* user, UINT maxVertex, GLint* firstVertex = nullptr);

    GlSurfaceRef SurfaceOf(IDirect3DSurface9* surface) const;
    // A colour copy into the back buffer while the window holds it: into the
    // window's framebuffer, rows turned over, so the frame stays there.
    void BlitIntoWindow(const GlSurfaceRef& source, const RECT& sourceRect, const RECT& destRect, GLenum filter);
    // Attaches the texture level or renderbuffer to the framebuffer bound at
    // the binding.
    void AttachImage(GLenum binding, GLenum attachment, const GlImage& image);
    void BlitSurfaces(const GlSurfaceRef& source, const RECT& sourceRect, const GlSurfaceRef& destination,
                      const RECT& destRect,
                      GLbitfield mask, GLenum filter);
    void ShowBackBuffer();
    // The window's buffer that holds the last frame: the front one after a
    // swap (unless the window has only one), else the one drawn into.
    GLenum WindowFrameBuffer() const;
    // Reads that frame whole into rows top first.
    bool ReadWindow(uint8_t* bytes, UINT pitch);

    GlAdapter* m_adapter;
    GlCorePtr m_core;
    const GlApi* m_gl = nullptr;
    HWND m_focusWindow = nullptr;
    D3DPRESENT_PARAMETERS m_present;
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

    // The front's state record, the elements of its bound declaration (with
    // the end element) and its register-file counters, as the last draw or
    // clear handed them over.
    const D3DDeviceState* m_state = nullptr;
    const std::vector<D3DVERTEXELEMENT9>* m_elements = nullptr;
    const uint64_t* m_registerVersions = nullptr;
    // Groups of GL state to apply before the next draw; the pixel samplers
    // whose GL sampler objects are out of date.
    uint32_t m_dirty = kDirtyAll;
    uint32_t m_dirtySamplers = 0xFFFF;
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
