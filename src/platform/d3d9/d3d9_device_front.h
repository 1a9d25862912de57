#pragma once
// The one device front of the layer: IDirect3DDevice9 answered once for
// every back end. The front keeps the books: the device's reference count and
// the tally of its resources (it lives until the last of them goes), every
// argument check and return code of the state calls, the state record
// (D3DDeviceState) with what changed in it since the last draw or clear, the
// scene, the lost-device rules of draws, clears, Present and Reset, the
// swap-chain answers, the creation rules of textures, buffers and lone
// surfaces (d3d9_memory.h), the pool, kind, lock and rectangle rules of the
// copies and fills, the vertex declarations (flexible formats' own ones too),
// the reading of program records, and the trace of calls a back end asks for.
//
// Below it lies one narrow interface, D3DDeviceBackEnd: open and reopen the
// device with its swap surfaces, make the GPU side of resources, programs and
// queries, draw and clear with the front's state (handed over by reference,
// never copied), present, copy and read back between surfaces, and answer
// caps, display mode and device loss. A back end checks only what its
// adapter or GPU refuses (a format, a size, a multisample level, an image it
// keeps no GPU copy of) and never calls back up: it reads only what a call
// hands it. The gl back end implements it with GL calls; the null back end
// with CPU copies, its adapter's injected answers and a trace. Resources lock,
// unlock and upload their dirty regions through their own hooks
// (d3d9_memory.h), below the front's lock rules.

#include "platform/d3d9/d3d9_device_state.h"
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3d9/d3d9_unknown.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What changed in the state record since the back end last drew or cleared;
// the front sets a flag where a setter changed something and clears them all
// after each draw and clear, so a back end re-applies only what moved. The
// register-file counters only grow.
struct D3DStateChanges
{
    enum Transform : uint32_t
    {
        kView = 1u << 0,
        kProjection = 1u << 1,
        kWorld = 1u << 2,
        kTexture = 1u << 3,
    };
    // Register files: vertex floats, pixel floats, vertex ints, pixel ints,
    // vertex bools, pixel bools.
    enum RegisterFile
    {
        kVertexFloats,
        kPixelFloats,
        kVertexInts,
        kPixelInts,
        kVertexBools,
        kPixelBools,
        kRegisterFiles,
    };

    // Render states whose value changed, one bit each.
    uint64_t renderStates[(kD3DRenderStateLimit + 63) / 64] = {};
    bool anyRenderState = false;
    // Stages with a texture-stage state changed; D3DTSS_CONSTANT among them.
    uint32_t stages = 0;
    bool stageConstant = false;
    // Sampler slots (D3DSamplerSlot) with a sampler state changed, and with
    // another texture bound.
    uint32_t samplers = 0;
    uint32_t textures = 0;
    uint32_t transforms = 0;
    bool lights = false;
    bool material = false;
    bool viewport = false;
    bool scissor = false;
    // Render targets 0-3 set (bit i), the depth-stencil surface (kDepthStencilTarget).
    static constexpr uint32_t kDepthStencilTarget = 1u << kD3DMaxRenderTargets;
    uint32_t targets = 0;
    bool declaration = false;
    bool programs = false;
    // Everything: a new device or a Reset.
    bool all = true;
    // Whether any of the above is set.
    bool any = true;
    // Changes of each register file so far.
    uint64_t registerVersions[kRegisterFiles] = {};

    bool RenderState(DWORD state) const { return (renderStates[state >> 6] >> (state & 63)) & 1u; }
    void MarkRenderState(DWORD state)
    {
        renderStates[state >> 6] |= uint64_t(1) << (state & 63);
        anyRenderState = true;
    }
    // Back to nothing changed (the register counters stay).
    void Clear()
    {
        if (any)
            ClearAll();
    }
    // Clear when something changed.
    void ClearAll();
};

// One draw call as the front checked it.
struct D3DDrawCall
{
    enum class Kind
    {
        Vertices,        // DrawPrimitive: the bound streams from startVertex
        Indexed,         // DrawIndexedPrimitive: the bound indices and streams
        UserVertices,    // DrawPrimitiveUP
        UserIndexed,     // DrawIndexedPrimitiveUP
    };
    Kind kind = Kind::Vertices;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitives = 0;
    UINT startVertex = 0;
    INT baseVertexIndex = 0;
    UINT minVertexIndex = 0;
    UINT numVertices = 0;
    UINT startIndex = 0;
    const void* vertexData = nullptr;
    UINT vertexStride = 0;
    const void* indexData = nullptr;
    D3DFORMAT indexFormat = D3DFMT_INDEX16;
};

// What a back end draws and clears with: the state record, what changed in
// it, and the elements of the bound declaration (with the end element).
struct D3DDrawState
{
    const D3DDeviceState& state;
    const D3DStateChanges& changes;
    const std::vector<D3DVERTEXELEMENT9>& elements;
};

// Where a back end that keeps a trace of the device's calls takes them.
class D3DCallTrace
{
public:
    virtual bool Tracing() const = 0;
    // One whole line: "Name(arguments) = RESULT", or a call without a result.
    virtual void AddTraceLine(std::string line) = 0;

protected:
    ~D3DCallTrace() = default;
};

// The narrow interface below the front.
class D3DDeviceBackEnd
{
public:
    // -- the device
    // Makes the device's GPU side and its swap surfaces for these presentation
    // parameters (completed and checked by the Direct3D object front).
    virtual HRESULT OpenDevice(D3DPRESENT_PARAMETERS& parameters) = 0;
    // Lets go of the swap surfaces (the device is going or being reset).
    virtual void CloseSwapSurfaces() = 0;
    // Reset: the same for new parameters; with refusal (why the front
    // refused the reset) nothing is made. On a failure the device stays lost
    // until a Reset succeeds.
    virtual HRESULT Reopen(D3DPRESENT_PARAMETERS& parameters, const char* refusal) = 0;
    // The swap surfaces made by Open / Reopen (no new reference); the
    // automatic depth-stencil surface is null without one.
    virtual IDirect3DSurface9* SwapBackBuffer(UINT index) = 0;
    virtual IDirect3DSurface9* AutoDepthStencil() = 0;
    virtual void DeviceCaps(D3DCAPS9& caps) = 0;
    virtual HRESULT DisplayMode(const D3DPRESENT_PARAMETERS& parameters, D3DDISPLAYMODE& mode) = 0;
    // D3D_OK, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET or D3DERR_DRIVERINTERNALERROR.
    virtual HRESULT CooperativeLevel() = 0;
    virtual UINT AvailableTextureMemory() = 0;

    // -- resources, programs and queries: the GPU side made with the object
    // (arguments checked by the front; the back end refuses what it keeps no
    // GPU form of). Counted in the tally.
    virtual HRESULT MakeTexture(ResourceTally* tally, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                                  UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT MakeBuffer(ResourceTally* tally, D3DRESOURCETYPE type, UINT length, DWORD usage, DWORD fvf,
                                 D3DFORMAT format, D3DPOOL pool, IUnknown** buffer) = 0;
    // A render target, depth-stencil or plain surface (by desc.Usage).
    virtual HRESULT MakeSurface(ResourceTally* tally, const D3DSURFACE_DESC& desc, BOOL lockable,
                                  IDirect3DSurface9** surface) = 0;
    // A program of tokens the front counted (tokens long), or a compiled
    // program record (as many bytes) the front read and checked whole:
    // record is what it read, null for tokens. The back end takes the
    // record as it is (it may move from it) and reads no bytes again.
    virtual HRESULT MakeProgram(ResourceTally* tally, ProgramStage stage, const DWORD* function, size_t tokens,
                                  ProgramRecord* record, IUnknown** program) = 0;
    // A query of a type the back end answers; with query null only whether it does.
    virtual HRESULT MakeQuery(ResourceTally* tally, D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;

    // -- drawing
    virtual HRESULT Draw(const D3DDrawState& state, const D3DDrawCall& call) = 0;
    virtual HRESULT ClearTargets(const D3DDrawState& state, DWORD count, const D3DRECT* rects, DWORD flags,
                          D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual void FinishScene() = 0;
    virtual HRESULT PresentFrame() = 0;

    // -- copies and read-back between surfaces and textures
    virtual HRESULT CopySurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                  const POINT* destPoint) = 0;
    virtual HRESULT CopyTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) = 0;
    virtual HRESULT ReadTarget(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    virtual HRESULT ReadFrontBuffer(IDirect3DSurface9* destination) = 0;
    virtual HRESULT BlitSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT FillSurface(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;

    // -- the cursor image (an A8R8G8B8 surface the front checked) and whether it shows
    virtual HRESULT SetCursorImage(IDirect3DSurface9* surface, UINT xHotSpot, UINT yHotSpot) = 0;
    virtual void ShowCursorImage(bool shown) = 0;

protected:
    ~D3DDeviceBackEnd() = default;
};

class D3DDeviceFront : public D3DUnknown<IDirect3DDevice9>
{
public:
    D3DDeviceFront(const D3DDeviceFront&) = delete;
    D3DDeviceFront& operator=(const D3DDeviceFront&) = delete;

    // Opens the back end with these parameters (completed in place) and
    // starts the state record; the device is usable after D3D_OK.
    HRESULT Open(const D3DDEVICE_CREATION_PARAMETERS& creation, D3DPRESENT_PARAMETERS& parameters);

    // Device and presentation
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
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

    // A clear of the whole of the bound targets that waits (D3DClearLater):
    // it is made, exactly as it would have been at once, before the first
    // call that draws, clears, copies, reads, presents, resets or changes
    // what a clear reaches (targets, depth surface, viewport, scissor); a
    // copy into all of render target 0 takes the place of its colour part.
    HRESULT ClearLater(DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    // Whether the colour part of a waiting clear still covers all of this
    // surface (render target 0, the only colour target bound).
    bool ClearWaitsFor(IDirect3DSurface9* surface) const;

protected:
    // A device over this back end (its object, a base of the subclass) made
    // by this Direct3D object; trace, when given, takes a line per call.
    D3DDeviceFront(IDirect3D9* d3d, D3DDeviceBackEnd& backEnd, D3DCallTrace* trace);
    ~D3DDeviceFront() override;

    // The bindings go when the last reference does; the device itself goes
    // with the last object it counts (its tally).
    void OnRelease() override;
    bool FreeAfterRelease() override { return tally_.Total() == 0; }

private:
    static void LastGone(void* owner);
    void ReleaseBindings();
    // Back to a new device's state over the back end's swap surfaces.
    void RestoreState();
    // Whether anyone but the device holds one of its swap surfaces.
    bool SwapSurfacesHeld();
    // Whether an object answers this device from GetDevice.
    template <class T>
    bool OfThisDevice(T* object);
    // The surface as the front's memory surface when it is this device's; null otherwise.
    MemorySurface* OwnSurface(IDirect3DSurface9* surface) const;
    // Token programs are counted; a compiled program record is read into
    // record (isRecord) and checked against the caps.
    HRESULT CheckProgram(const DWORD* function, ProgramStage stage, size_t& tokens, ProgramRecord& record,
                         bool& isRecord) const;
    template <class Interface>
    HRESULT CreateProgram(const DWORD* function, Interface** shader, ProgramStage stage, const char* call);
    template <class T>
    HRESULT SetConstants(HRESULT (D3DDeviceState::*set)(bool, UINT, const T*, UINT), bool pixel, UINT start,
                         const T* data, UINT count, D3DStateChanges::RegisterFile file, const char* call);
    IDirect3DVertexDeclaration9* FvfDeclaration(DWORD fvf);
    // The elements of the bound declaration, with the end element (none when
    // nothing is bound). Every declaration this device binds is one the
    // front made.
    const std::vector<D3DVERTEXELEMENT9>& DrawElements() const
    {
        auto* declaration = static_cast<MemoryVertexDeclaration*>(state_.Declaration());
        return declaration != nullptr ? declaration->Elements() : noElements_;
    }
    // The change record, to mark a change in.
    D3DStateChanges& Change()
    {
        changes_.any = true;
        return changes_;
    }
    // A checked draw: counted and handed to the back end (a lost device's
    // draws do nothing), then the changes are spent.
    HRESULT RunDraw(HRESULT checked, const D3DDrawCall& call, const std::vector<D3DVERTEXELEMENT9>& elements)
    {
        if (checked != D3D_OK)
            return checked;
        SettleClear();
        const HRESULT hr = backEnd_.Draw(D3DDrawState{state_, changes_, elements}, call);
        changes_.Clear();
        return hr;
    }

    // The waiting clear made now (nothing when none waits).
    void SettleClear();
    // The clear as the caller's Clear makes it.
    HRESULT ClearNow(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    // Whether this copy into a surface replaces all of it in place of the
    // waiting clear's colour part.
    bool ReplacesWaitingColour(IDirect3DSurface9* source, IDirect3DSurface9* destination, const RECT* destRect) const;

    // The result, traced as the call's line when the back end keeps a trace.
    template <class... Args>
    HRESULT Traced(HRESULT result, const char* format, Args... args)
    {
        if (trace_ != nullptr) [[unlikely]]
        {
            if constexpr (sizeof...(Args) == 0)
                TraceLine(true, result, "%s", format);
            else
                TraceLine(true, result, format, args...);
        }
        return result;
    }
    template <class... Args>
    void Trace(const char* format, Args... args)
    {
        if (trace_ != nullptr) [[unlikely]]
        {
            if constexpr (sizeof...(Args) == 0)
                TraceLine(false, D3D_OK, "%s", format);
            else
                TraceLine(false, D3D_OK, format, args...);
        }
    }
    void TraceLine(bool withResult, HRESULT result, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    IDirect3D9* d3d_;
    D3DDeviceBackEnd& backEnd_;
    D3DCallTrace* trace_;
    // Every object the caller made, by pool.
    ResourceTally tally_;
    bool releasing_ = false;
    bool released_ = false;

    D3DDEVICE_CREATION_PARAMETERS creation_{};
    D3DPRESENT_PARAMETERS present_{};
    D3DCAPS9 caps_{};
    bool inScene_ = false;
    D3DDeviceState state_;
    D3DStateChanges changes_;
    // The declaration of each flexible vertex format set so far.
    std::map<DWORD, MemoryVertexDeclaration*> fvfDeclarations_;
    const std::vector<D3DVERTEXELEMENT9> noElements_;

    D3DGAMMARAMP gamma_;
    BOOL cursorShown_ = FALSE;
    // The clear that waits (flags 0: none), and whether it reaches all of
    // render target 0 and no other colour target.
    struct WaitingClear
    {
        DWORD flags = 0;
        D3DCOLOR color = 0;
        float z = 1.0f;
        DWORD stencil = 0;
        bool wholeTarget = false;
    };
    WaitingClear waiting_;
};
