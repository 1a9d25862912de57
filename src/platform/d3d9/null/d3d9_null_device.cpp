// The null device: resources in memory, state kept and answered, clears and
// copies moving real bytes, draws checked and counted but not rasterised, and
// every call written to the adapter's trace.

#include "platform/d3d9/null/d3d9_null_internal.h"

#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMaxShaderTokens = size_t(1) << 20;
constexpr UINT kTextureMemory = 256u << 20;
constexpr uint64_t kTimestampFrequency = 1000000000ull;

RECT WholeRect(const MemoryImage& image)
{
    return RECT{0, 0, LONG(image.Width()), LONG(image.Height())};
}

bool Intersect(RECT& a, const RECT& b)
{
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.left < a.right && a.top < a.bottom;
}

// A rectangle given to a copy: null is the whole image; else it must lie inside.
bool CopyRect(const MemoryImage& image, const RECT* rect, RECT& out)
{
    if (rect == nullptr)
    {
        out = WholeRect(image);
        return true;
    }
    D3DBOX box;
    if (!image.ToBox(rect, box))
        return false;
    out = *rect;
    return true;
}

MemorySurface* AsSurface(IDirect3DSurface9* surface)
{
    return dynamic_cast<MemorySurface*>(surface);
}

// A query whose answer comes after the adapter's number of polls.
class NullQuery final : public D3DUnknown<IDirect3DQuery9>
{
public:
    NullQuery(IDirect3DDevice9* device, ResourceTally* tally, std::shared_ptr<NullAdapter> adapter,
              D3DQUERYTYPE type)
        : hold_(device, tally), adapter_(std::move(adapter)), type_(type)
    {
    }

    static DWORD SizeOf(D3DQUERYTYPE type)
    {
        switch (type)
        {
        case D3DQUERYTYPE_EVENT:
        case D3DQUERYTYPE_OCCLUSION:
        case D3DQUERYTYPE_TIMESTAMPDISJOINT: return 4;
        case D3DQUERYTYPE_TIMESTAMP:
        case D3DQUERYTYPE_TIMESTAMPFREQ: return 8;
        default: return 0;
        }
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override { return hold_.GetDevice(device); }
    D3DQUERYTYPE GetType() override { return type_; }
    DWORD GetDataSize() override { return SizeOf(type_); }

    HRESULT Issue(DWORD flags) override
    {
        HRESULT hr = D3D_OK;
        if (flags == D3DISSUE_BEGIN && type_ == D3DQUERYTYPE_OCCLUSION)
        {
            began_ = true;
            start_ = adapter_->PrimitivesDrawn();
        }
        else if (flags == D3DISSUE_END)
        {
            issued_ = true;
            pollsLeft_ = adapter_->QueryPolls();
            const unsigned long long now = adapter_->PrimitivesDrawn();
            // A null device draws no pixels: an occlusion query counts the primitives drawn.
            result_ = type_ == D3DQUERYTYPE_OCCLUSION ? (began_ ? now - start_ : 0) : 0;
            if (type_ == D3DQUERYTYPE_TIMESTAMP)
                result_ = ++s_clock;
            began_ = false;
        }
        else
            hr = D3DERR_INVALIDCALL;
        return adapter_->Traced(hr, "Query::Issue(%u, 0x%X)", type_, flags);
    }

    HRESULT GetData(void* data, DWORD size, DWORD flags) override
    {
        HRESULT hr = S_OK;
        if (adapter_->CooperativeLevel() != D3D_OK)
            hr = D3DERR_DEVICELOST;
        else if ((data == nullptr) != (size == 0) || (size != 0 && size < SizeOf(type_)))
            hr = D3DERR_INVALIDCALL;
        else if (issued_ && pollsLeft_ > 0)
        {
            --pollsLeft_;
            hr = S_FALSE;
        }
        else if (data != nullptr)
            WriteResult(data);
        return adapter_->Traced(hr, "Query::GetData(%u, %u, 0x%X)", type_, size, flags);
    }

private:
    void WriteResult(void* data) const
    {
        uint64_t value = result_;
        if (type_ == D3DQUERYTYPE_EVENT)
            value = TRUE;
        else if (type_ == D3DQUERYTYPE_TIMESTAMPFREQ)
            value = kTimestampFrequency;
        else if (type_ == D3DQUERYTYPE_TIMESTAMPDISJOINT)
            value = FALSE;
        if (SizeOf(type_) == 4)
        {
            const DWORD word = static_cast<DWORD>(std::min<uint64_t>(value, 0xFFFFFFFFu));
            std::memcpy(data, &word, 4);
        }
        else
            std::memcpy(data, &value, 8);
    }

    static inline std::atomic<uint64_t> s_clock{0};

    DeviceObjectHold hold_;
    std::shared_ptr<NullAdapter> adapter_;
    D3DQUERYTYPE type_;
    bool issued_ = false;
    bool began_ = false;
    unsigned pollsLeft_ = 0;
    unsigned long long start_ = 0;
    uint64_t result_ = 0;
};

class NullDevice final : public IDirect3DDevice9
{
public:
    NullDevice(IDirect3D9* d3d, std::shared_ptr<NullAdapter> adapter, const D3DDEVICE_CREATION_PARAMETERS& creation,
               const D3DPRESENT_PARAMETERS& parameters)
        : d3d_(d3d), adapter_(std::move(adapter)), creation_(creation), parameters_(parameters)
    {
        d3d_->AddRef();
        caps_ = adapter_->Caps();
        caps_.DeviceType = creation.DeviceType;
        tally_.lastGone = &LastGone;
        tally_.lastGoneOwner = this;
        for (WORD i = 0; i < 256; ++i)
            gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = WORD(i * 257);
        MakeSwapChain();
    }

    ~NullDevice() override { d3d_->Release(); }

    NullAdapter& Adapter() { return *adapter_; }

    // -- IUnknown ------------------------------------------------------------

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_INVALIDARG;
        *object = nullptr;
        if (!(riid == IID_IUnknown) && !(riid == IID_IDirect3DDevice9))
            return E_NOINTERFACE;
        *object = static_cast<IDirect3DDevice9*>(this);
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return refs_.fetch_add(1) + 1; }

    // The device's own bindings are let go when the last reference goes; the
    // device itself goes with the last resource still alive.
    ULONG Release() override
    {
        const ULONG left = refs_.fetch_sub(1) - 1;
        if (left != 0)
            return left;
        shuttingDown_ = true;
        inShutdown_ = true;
        state_.ReleaseBindings();
        ReleaseFvfDeclarations();
        ReleaseSwapChain();
        inShutdown_ = false;
        if (tally_.Total() == 0)
            delete this;
        return 0;
    }

    // -- Device and presentation --------------------------------------------

    HRESULT TestCooperativeLevel() override
    {
        return adapter_->Traced(adapter_->CooperativeLevel(), "TestCooperativeLevel()");
    }

    UINT GetAvailableTextureMem() override { return kTextureMemory; }

    HRESULT EvictManagedResources() override { return adapter_->Traced(D3D_OK, "EvictManagedResources()"); }

    HRESULT GetDirect3D(IDirect3D9** d3d) override
    {
        if (d3d == nullptr)
            return D3DERR_INVALIDCALL;
        d3d_->AddRef();
        *d3d = d3d_;
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        if (caps == nullptr)
            return D3DERR_INVALIDCALL;
        *caps = caps_;
        return adapter_->Traced(D3D_OK, "GetDeviceCaps()");
    }

    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override
    {
        if (swapChain != 0 || mode == nullptr)
            return D3DERR_INVALIDCALL;
        if (parameters_.Windowed)
            *mode = adapter_->Desktop();
        else
            *mode = D3DDISPLAYMODE{parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                                   parameters_.FullScreen_RefreshRateInHz, parameters_.BackBufferFormat};
        return D3D_OK;
    }

    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override
    {
        if (parameters == nullptr)
            return D3DERR_INVALIDCALL;
        *parameters = creation_;
        return D3D_OK;
    }

    HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override
    {
        MemorySurface* surface = AsSurface(cursorBitmap);
        HRESULT hr = D3D_OK;
        if (surface == nullptr || surface->Desc().Format != D3DFMT_A8R8G8B8 || xHotSpot >= surface->Desc().Width ||
            yHotSpot >= surface->Desc().Height)
            hr = D3DERR_INVALIDCALL;
        else
        {
            cursorHotSpot_ = POINT{LONG(xHotSpot), LONG(yHotSpot)};
            cursorSize_ = POINT{LONG(surface->Desc().Width), LONG(surface->Desc().Height)};
        }
        return adapter_->Traced(hr, "SetCursorProperties(%u, %u)", xHotSpot, yHotSpot);
    }

    void SetCursorPosition(int x, int y, DWORD flags) override
    {
        cursorPosition_ = POINT{x, y};
        adapter_->Trace("SetCursorPosition(%d, %d, 0x%X)", x, y, flags);
    }

    BOOL ShowCursor(BOOL show) override
    {
        const BOOL previous = cursorShown_;
        cursorShown_ = show ? TRUE : FALSE;
        adapter_->Trace("ShowCursor(%d) = %d", show, previous);
        return previous;
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override
    {
        const HRESULT hr = DoReset(parameters);
        return adapter_->Traced(hr, "Reset(%ux%u, %u, windowed %d)", parameters ? parameters->BackBufferWidth : 0,
                                parameters ? parameters->BackBufferHeight : 0,
                                parameters ? UINT(parameters->BackBufferFormat) : 0u,
                                parameters ? parameters->Windowed : 0);
    }

    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override
    {
        (void)sourceRect;
        (void)destRect;
        (void)destWindowOverride;
        (void)dirtyRegion;
        HRESULT hr = D3D_OK;
        const HRESULT level = adapter_->CooperativeLevel();
        if (inScene_)
            hr = D3DERR_INVALIDCALL;
        else if (level == D3DERR_DRIVERINTERNALERROR)
            hr = level;
        else if (level != D3D_OK)
            hr = D3DERR_DEVICELOST;
        else
        {
            MemoryImage& back = backBuffers_[0]->Image();
            const uint8_t* bits = back.Bits();
            if (bits != nullptr)
                front_.assign(bits, bits + back.ByteSize());
            ++presents_;
        }
        return adapter_->Traced(hr, "Present()");
    }

    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override
    {
        (void)type;
        if (surface == nullptr || swapChain != 0 || backBuffer >= backBuffers_.size())
            return adapter_->Traced(D3DERR_INVALIDCALL, "GetBackBuffer(%u, %u)", swapChain, backBuffer);
        backBuffers_[backBuffer]->AddRef();
        *surface = backBuffers_[backBuffer];
        return adapter_->Traced(D3D_OK, "GetBackBuffer(%u, %u)", swapChain, backBuffer);
    }

    HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* rasterStatus) override
    {
        if (swapChain != 0 || rasterStatus == nullptr)
            return D3DERR_INVALIDCALL;
        *rasterStatus = D3DRASTER_STATUS{};
        return D3D_OK;
    }

    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override
    {
        if (swapChain == 0 && ramp != nullptr)
            gamma_ = *ramp;
        adapter_->Trace("SetGammaRamp(%u, 0x%X)", swapChain, flags);
    }

    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override
    {
        if (swapChain == 0 && ramp != nullptr)
            *ramp = gamma_;
    }

    // -- Resources -----------------------------------------------------------

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override
    {
        UINT count = 0;
        HRESULT hr = CheckTexture(D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool, count);
        if (texture == nullptr || sharedHandle != nullptr)
            hr = D3DERR_INVALIDCALL;
        else if (SUCCEEDED(hr))
            *texture = new MemoryTexture(this, &tally_, width, height, count, usage, format, pool);
        return adapter_->Traced(hr, "CreateTexture(%u, %u, %u, 0x%X, %u, %u)", width, height, levels, usage, format,
                                pool);
    }

    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override
    {
        UINT count = 0;
        HRESULT hr = CheckTexture(D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format, pool, count);
        if (texture == nullptr || sharedHandle != nullptr)
            hr = D3DERR_INVALIDCALL;
        else if (SUCCEEDED(hr))
            *texture = new MemoryVolumeTexture(this, &tally_, width, height, depth, count, usage, format, pool);
        return adapter_->Traced(hr, "CreateVolumeTexture(%u, %u, %u, %u, 0x%X, %u, %u)", width, height, depth,
                                levels, usage, format, pool);
    }

    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override
    {
        UINT count = 0;
        HRESULT hr = CheckTexture(D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, 1, levels, usage, format, pool, count);
        if (texture == nullptr || sharedHandle != nullptr)
            hr = D3DERR_INVALIDCALL;
        else if (SUCCEEDED(hr))
            *texture = new MemoryCubeTexture(this, &tally_, edgeLength, count, usage, format, pool);
        return adapter_->Traced(hr, "CreateCubeTexture(%u, %u, 0x%X, %u, %u)", edgeLength, levels, usage, format,
                                pool);
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override
    {
        HRESULT hr = CheckVertexBufferCreation(length, usage, fvf, pool);
        if (buffer == nullptr || sharedHandle != nullptr)
            hr = D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr))
            *buffer = new MemoryVertexBuffer(this, &tally_, length, usage, fvf, pool);
        return adapter_->Traced(hr, "CreateVertexBuffer(%u, 0x%X, 0x%X, %u)", length, usage, fvf, pool);
    }

    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override
    {
        HRESULT hr = CheckIndexBufferCreation(length, usage, format, pool);
        if (buffer == nullptr || sharedHandle != nullptr)
            hr = D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr))
            *buffer = new MemoryIndexBuffer(this, &tally_, length, usage, format, pool);
        return adapter_->Traced(hr, "CreateIndexBuffer(%u, 0x%X, %u, %u)", length, usage, format, pool);
    }

    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override
    {
        HRESULT hr = CheckSurface(width, height, format, multiSample, multisampleQuality);
        if (surface == nullptr || sharedHandle != nullptr || !IsNullRenderTargetFormat(format) ||
            (lockable && multiSample != D3DMULTISAMPLE_NONE))
            hr = D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr))
            *surface = MakeSurface(width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample,
                                   multisampleQuality, lockable != FALSE);
        return adapter_->Traced(hr, "CreateRenderTarget(%u, %u, %u, %u, %u, %d)", width, height, format,
                                multiSample, multisampleQuality, lockable);
    }

    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override
    {
        HRESULT hr = CheckSurface(width, height, format, multiSample, multisampleQuality);
        if (surface == nullptr || sharedHandle != nullptr || !IsDepthFormat(format))
            hr = D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr))
            *surface = MakeSurface(width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample,
                                   multisampleQuality, false);
        return adapter_->Traced(hr, "CreateDepthStencilSurface(%u, %u, %u, %u, %u, %d)", width, height, format,
                                multiSample, multisampleQuality, discard);
    }

    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override
    {
        HRESULT hr = CheckSurface(width, height, format, D3DMULTISAMPLE_NONE, 0);
        if (surface == nullptr || sharedHandle != nullptr || IsDepthFormat(format) || pool == D3DPOOL_MANAGED ||
            pool > D3DPOOL_SCRATCH)
            hr = D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr))
            *surface = MakeSurface(width, height, format, 0, pool, D3DMULTISAMPLE_NONE, 0, true);
        return adapter_->Traced(hr, "CreateOffscreenPlainSurface(%u, %u, %u, %u)", width, height, format, pool);
    }

    HRESULT UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                          IDirect3DSurface9* destinationSurface, const POINT* destPoint) override
    {
        const HRESULT hr = DoUpdateSurface(AsSurface(sourceSurface), sourceRect, AsSurface(destinationSurface),
                                           destPoint);
        return adapter_->Traced(hr, "UpdateSurface()");
    }

    HRESULT UpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destinationTexture) override
    {
        const HRESULT hr = DoUpdateTexture(sourceTexture, destinationTexture);
        return adapter_->Traced(hr, "UpdateTexture()");
    }

    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override
    {
        MemorySurface* source = AsSurface(renderTarget);
        MemorySurface* dest = AsSurface(destSurface);
        HRESULT hr = D3DERR_INVALIDCALL;
        if (source != nullptr && dest != nullptr && source != dest &&
            (source->Desc().Usage & D3DUSAGE_RENDERTARGET) != 0 &&
            source->Desc().MultiSampleType == D3DMULTISAMPLE_NONE && dest->Desc().Pool == D3DPOOL_SYSTEMMEM &&
            source->Desc().Format == dest->Desc().Format && source->Desc().Width == dest->Desc().Width &&
            source->Desc().Height == dest->Desc().Height && !dest->Image().IsLocked())
        {
            CopyNullImage(source->Image(), WholeRect(source->Image()), dest->Image(), 0, 0);
            hr = D3D_OK;
        }
        return adapter_->Traced(hr, "GetRenderTargetData()");
    }

    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) override
    {
        MemorySurface* dest = AsSurface(destSurface);
        MemoryImage& back = backBuffers_[0]->Image();
        HRESULT hr = D3DERR_INVALIDCALL;
        if (swapChain == 0 && dest != nullptr && dest->Desc().Format == D3DFMT_A8R8G8B8 &&
            dest->Desc().Pool == D3DPOOL_SYSTEMMEM && dest->Desc().Width == back.Width() &&
            dest->Desc().Height == back.Height() && dest->Image().Bits() != nullptr)
        {
            for (UINT y = 0; y < back.Height(); ++y)
                for (UINT x = 0; x < back.Width(); ++x)
                {
                    D3DCOLOR color = 0;
                    const size_t at = size_t(y) * back.Pitch() + size_t(x) * back.BlockBytes();
                    if (at + back.BlockBytes() <= front_.size())
                        UnpackNullColor(back.Format(), front_.data() + at, color);
                    PackNullColor(D3DFMT_A8R8G8B8, color, dest->Image().At(x, y));
                }
            hr = D3D_OK;
        }
        return adapter_->Traced(hr, "GetFrontBufferData(%u)", swapChain);
    }

    HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        const HRESULT hr =
            DoStretchRect(AsSurface(sourceSurface), sourceRect, AsSurface(destSurface), destRect, filter);
        return adapter_->Traced(hr, "StretchRect(%u)", filter);
    }

    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override
    {
        MemorySurface* target = AsSurface(surface);
        RECT region;
        HRESULT hr = D3DERR_INVALIDCALL;
        if (target != nullptr && target->Desc().Pool == D3DPOOL_DEFAULT &&
            (target->Desc().Usage & D3DUSAGE_DEPTHSTENCIL) == 0 && !target->Image().IsLocked() &&
            CopyRect(target->Image(), rect, region) && FillNullImage(target->Image(), region, color))
            hr = D3D_OK;
        return adapter_->Traced(hr, "ColorFill(0x%08X)", color);
    }

    // -- Targets -------------------------------------------------------------

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) override
    {
        return adapter_->Traced(state_.SetRenderTarget(index, renderTarget), "SetRenderTarget(%u, %s)", index,
                                renderTarget != nullptr ? "surface" : "null");
    }

    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) override
    {
        return state_.GetRenderTarget(index, renderTarget);
    }

    HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override
    {
        return adapter_->Traced(state_.SetDepthStencilSurface(newZStencil), "SetDepthStencilSurface(%s)",
                                newZStencil != nullptr ? "surface" : "null");
    }

    HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override
    {
        return state_.GetDepthStencilSurface(zStencilSurface);
    }

    // -- Scenes and clearing -------------------------------------------------

    HRESULT BeginScene() override
    {
        HRESULT hr = D3D_OK;
        if (inScene_)
            hr = D3DERR_INVALIDCALL;
        else
            inScene_ = true;
        return adapter_->Traced(hr, "BeginScene()");
    }

    HRESULT EndScene() override
    {
        HRESULT hr = D3D_OK;
        if (!inScene_)
            hr = D3DERR_INVALIDCALL;
        else
            inScene_ = false;
        return adapter_->Traced(hr, "EndScene()");
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        const HRESULT hr = DoClear(count, rects, flags, color, z, stencil);
        return adapter_->Traced(hr, "Clear(%u, 0x%X, 0x%08X, %g, %u)", count, flags, color, double(z), stencil);
    }

    // -- Fixed-function state ------------------------------------------------

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        return adapter_->Traced(state_.SetTransform(state, matrix), "SetTransform(%u)", state);
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        return state_.GetTransform(state, matrix);
    }

    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        return adapter_->Traced(state_.MultiplyTransform(state, matrix), "MultiplyTransform(%u)", state);
    }

    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        UINT width = 0;
        UINT height = 0;
        TargetSize(width, height);
        const HRESULT hr = state_.SetViewport(viewport, width, height);
        if (viewport == nullptr)
            return adapter_->Traced(hr, "SetViewport(null)");
        return adapter_->Traced(hr, "SetViewport(%u, %u, %u, %u, %g, %g)", viewport->X, viewport->Y,
                                viewport->Width, viewport->Height, double(viewport->MinZ), double(viewport->MaxZ));
    }

    HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return state_.GetViewport(viewport); }

    HRESULT SetMaterial(const D3DMATERIAL9* material) override
    {
        return adapter_->Traced(state_.SetMaterial(material), "SetMaterial()");
    }

    HRESULT GetMaterial(D3DMATERIAL9* material) override { return state_.GetMaterial(material); }

    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override
    {
        return adapter_->Traced(state_.SetLight(index, light), "SetLight(%u)", index);
    }

    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override { return state_.GetLight(index, light); }

    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        return adapter_->Traced(state_.LightEnable(index, enable), "LightEnable(%u, %d)", index, enable);
    }

    HRESULT GetLightEnable(DWORD index, BOOL* enable) override { return state_.GetLightEnable(index, enable); }

    HRESULT SetClipPlane(DWORD index, const float* plane) override
    {
        return adapter_->Traced(state_.SetClipPlane(index, plane), "SetClipPlane(%u)", index);
    }

    HRESULT GetClipPlane(DWORD index, float* plane) override { return state_.GetClipPlane(index, plane); }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        return adapter_->Traced(state_.SetRenderState(state, value), "SetRenderState(%u, 0x%X)", state, value);
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        return state_.GetRenderState(state, value);
    }

    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override
    {
        return state_.GetTexture(stage, texture);
    }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        return adapter_->Traced(state_.SetTexture(stage, texture), "SetTexture(%u, %s)", stage,
                                texture != nullptr ? "texture" : "null");
    }

    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        return state_.GetTextureStageState(stage, type, value);
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        return adapter_->Traced(state_.SetTextureStageState(stage, type, value), "SetTextureStageState(%u, %u, 0x%X)",
                                stage, type, value);
    }

    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        return state_.GetSamplerState(sampler, type, value);
    }

    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        return adapter_->Traced(state_.SetSamplerState(sampler, type, value), "SetSamplerState(%u, %u, 0x%X)",
                                sampler, type, value);
    }

    HRESULT SetScissorRect(const RECT* rect) override
    {
        const HRESULT hr = state_.SetScissorRect(rect);
        if (rect == nullptr)
            return adapter_->Traced(hr, "SetScissorRect(null)");
        return adapter_->Traced(hr, "SetScissorRect(%d, %d, %d, %d)", rect->left, rect->top, rect->right,
                                rect->bottom);
    }

    HRESULT GetScissorRect(RECT* rect) override { return state_.GetScissorRect(rect); }

    // -- Drawing -------------------------------------------------------------

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override
    {
        HRESULT hr = CheckDraw(primitiveType, primitiveCount);
        if (hr == D3D_OK)
            hr = state_.CheckStreamReach(DrawElements(), startVertex, D3DPrimitiveVertices(primitiveType, primitiveCount),
                                         false);
        return FinishDraw(hr, primitiveCount, "DrawPrimitive(%u, %u, %u)", primitiveType, startVertex,
                          primitiveCount);
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override
    {
        HRESULT hr = CheckDraw(primitiveType, primitiveCount);
        if (hr == D3D_OK)
        {
            auto* indices = dynamic_cast<MemoryIndexBuffer*>(state_.Indices());
            hr = state_.CheckIndexedDraw(DrawElements(), primitiveType, baseVertexIndex, minVertexIndex, numVertices,
                                         startIndex, primitiveCount,
                                         indices != nullptr ? indices->Store().Data() : nullptr);
        }
        return FinishDraw(hr, primitiveCount, "DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", primitiveType,
                          baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                            UINT vertexStreamZeroStride) override
    {
        HRESULT hr = CheckDraw(primitiveType, primitiveCount);
        if (hr == D3D_OK)
            hr = vertexStreamZeroData == nullptr ? D3DERR_INVALIDCALL
                                                 : D3DDeviceState::CheckUserVertices(DrawElements(), vertexStreamZeroStride);
        if (SUCCEEDED(hr))
            state_.AfterUserPointerDraw(false);
        return FinishDraw(hr, primitiveCount, "DrawPrimitiveUP(%u, %u, %u)", primitiveType, primitiveCount,
                          vertexStreamZeroStride);
    }

    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                   const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override
    {
        HRESULT hr = CheckDraw(primitiveType, primitiveCount);
        if (hr == D3D_OK)
            hr = D3DDeviceState::CheckUserIndexedDraw(DrawElements(), primitiveType, minVertexIndex, numVertices,
                                                      primitiveCount, indexData, indexDataFormat,
                                                      vertexStreamZeroData, vertexStreamZeroStride);
        if (SUCCEEDED(hr))
            state_.AfterUserPointerDraw(true);
        return FinishDraw(hr, primitiveCount, "DrawIndexedPrimitiveUP(%u, %u, %u, %u, %u, %u)", primitiveType,
                          minVertexIndex, numVertices, primitiveCount, indexDataFormat, vertexStreamZeroStride);
    }

    // -- Vertex input --------------------------------------------------------

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                    IDirect3DVertexDeclaration9** decl) override
    {
        std::vector<D3DVERTEXELEMENT9> elements;
        HRESULT hr = decl == nullptr ? D3DERR_INVALIDCALL : CheckVertexDeclaration(vertexElements, elements);
        if (SUCCEEDED(hr))
            *decl = new MemoryVertexDeclaration(this, std::move(elements), &tally_);
        return adapter_->Traced(hr, "CreateVertexDeclaration()");
    }

    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override
    {
        return adapter_->Traced(state_.SetVertexDeclaration(decl), "SetVertexDeclaration(%s)",
                                decl != nullptr ? "declaration" : "null");
    }

    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override
    {
        return state_.GetVertexDeclaration(decl);
    }

    HRESULT SetFVF(DWORD fvf) override
    {
        return adapter_->Traced(state_.SetFVF(fvf, FvfDeclaration(fvf)), "SetFVF(0x%X)", fvf);
    }

    HRESULT GetFVF(DWORD* fvf) override { return state_.GetFVF(fvf); }

    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                            UINT stride) override
    {
        return adapter_->Traced(state_.SetStreamSource(streamNumber, streamData, offsetInBytes, stride),
                                "SetStreamSource(%u, %s, %u, %u)", streamNumber,
                                streamData != nullptr ? "buffer" : "null", offsetInBytes, stride);
    }

    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                            UINT* stride) override
    {
        return state_.GetStreamSource(streamNumber, streamData, offsetInBytes, stride);
    }

    HRESULT SetStreamSourceFreq(UINT streamNumber, UINT setting) override
    {
        return adapter_->Traced(state_.SetStreamSourceFreq(streamNumber, setting), "SetStreamSourceFreq(%u, 0x%X)",
                                streamNumber, setting);
    }

    HRESULT GetStreamSourceFreq(UINT streamNumber, UINT* setting) override
    {
        return state_.GetStreamSourceFreq(streamNumber, setting);
    }

    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override
    {
        return adapter_->Traced(state_.SetIndices(indexData), "SetIndices(%s)",
                                indexData != nullptr ? "buffer" : "null");
    }

    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override { return state_.GetIndices(indexData); }

    // -- Programmable stages -------------------------------------------------

    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override
    {
        return CreateProgram(function, shader, 0xFFFE, caps_.VertexShaderVersion, "CreateVertexShader");
    }

    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override
    {
        return adapter_->Traced(state_.SetVertexShader(shader), "SetVertexShader(%s)",
                                shader != nullptr ? "program" : "null");
    }

    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override { return state_.GetVertexShader(shader); }

    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return SetConstants(&D3DDeviceState::SetConstantF, false, start, data, count, "SetVertexShaderConstantF");
    }

    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override
    {
        return state_.GetConstantF(false, start, data, count);
    }

    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return SetConstants(&D3DDeviceState::SetConstantI, false, start, data, count, "SetVertexShaderConstantI");
    }

    HRESULT GetVertexShaderConstantI(UINT start, int* data, UINT count) override
    {
        return state_.GetConstantI(false, start, data, count);
    }

    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override
    {
        return SetConstants(&D3DDeviceState::SetConstantB, false, start, data, count, "SetVertexShaderConstantB");
    }

    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) override
    {
        return state_.GetConstantB(false, start, data, count);
    }

    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override
    {
        return CreateProgram(function, shader, 0xFFFF, caps_.PixelShaderVersion, "CreatePixelShader");
    }

    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        return adapter_->Traced(state_.SetPixelShader(shader), "SetPixelShader(%s)",
                                shader != nullptr ? "program" : "null");
    }

    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override { return state_.GetPixelShader(shader); }

    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return SetConstants(&D3DDeviceState::SetConstantF, true, start, data, count, "SetPixelShaderConstantF");
    }

    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override
    {
        return state_.GetConstantF(true, start, data, count);
    }

    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return SetConstants(&D3DDeviceState::SetConstantI, true, start, data, count, "SetPixelShaderConstantI");
    }

    HRESULT GetPixelShaderConstantI(UINT start, int* data, UINT count) override
    {
        return state_.GetConstantI(true, start, data, count);
    }

    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override
    {
        return SetConstants(&D3DDeviceState::SetConstantB, true, start, data, count, "SetPixelShaderConstantB");
    }

    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) override
    {
        return state_.GetConstantB(true, start, data, count);
    }

    // -- Queries -------------------------------------------------------------

    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override
    {
        HRESULT hr = NullQuery::SizeOf(type) == 0 ? D3DERR_NOTAVAILABLE : D3D_OK;
        if (SUCCEEDED(hr) && query != nullptr)
            *query = new NullQuery(this, &tally_, adapter_, type);
        return adapter_->Traced(hr, "CreateQuery(%u%s)", type, query == nullptr ? ", null" : "");
    }

private:
    static void LastGone(void* owner)
    {
        auto* device = static_cast<NullDevice*>(owner);
        if (device->shuttingDown_ && !device->inShutdown_)
            delete device;
    }

    void MakeSwapChain()
    {
        D3DSURFACE_DESC desc;
        desc.Format = parameters_.BackBufferFormat;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        desc.Pool = D3DPOOL_DEFAULT;
        desc.MultiSampleType = parameters_.MultiSampleType;
        desc.MultiSampleQuality = parameters_.MultiSampleQuality;
        desc.Width = parameters_.BackBufferWidth;
        desc.Height = parameters_.BackBufferHeight;
        const bool lockable = (parameters_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
        for (UINT i = 0; i < parameters_.BackBufferCount; ++i)
            backBuffers_.push_back(new MemorySurface(this, nullptr, desc, lockable, ResourceCore::Kind::Part));
        if (parameters_.EnableAutoDepthStencil)
        {
            desc.Format = parameters_.AutoDepthStencilFormat;
            desc.Usage = D3DUSAGE_DEPTHSTENCIL;
            autoDepth_ = new MemorySurface(this, nullptr, desc, false, ResourceCore::Kind::Part);
        }
        state_.Restore(desc.Width, desc.Height, caps_.MaxUserClipPlanes, parameters_.EnableAutoDepthStencil != FALSE,
                       caps_.VertexShaderVersion >= D3DVS_VERSION(3, 0));
        state_.SetRenderTarget(0, backBuffers_[0]);
        state_.SetDepthStencilSurface(autoDepth_);
    }

    // The declaration a flexible vertex format stands for, made on its first
    // use and kept until the device goes; null for format 0 or a bad one.
    IDirect3DVertexDeclaration9* FvfDeclaration(DWORD fvf)
    {
        if (fvf == 0)
            return nullptr;
        const auto found = fvfDeclarations_.find(fvf);
        if (found != fvfDeclarations_.end())
            return found->second;
        std::vector<D3DVERTEXELEMENT9> elements;
        if (!DeclarationFromFVF(fvf, elements))
            return nullptr;
        auto* declaration = new MemoryVertexDeclaration(this, std::move(elements), &tally_);
        fvfDeclarations_.emplace(fvf, declaration);
        return declaration;
    }

    void ReleaseFvfDeclarations()
    {
        for (auto& entry : fvfDeclarations_)
            entry.second->Release();
        fvfDeclarations_.clear();
    }

    void ReleaseSwapChain()
    {
        for (MemorySurface* surface : backBuffers_)
            surface->Release();
        backBuffers_.clear();
        if (autoDepth_ != nullptr)
            autoDepth_->Release();
        autoDepth_ = nullptr;
    }

    // Whether anyone but the device holds one of its own surfaces.
    bool SwapChainHeld() const
    {
        for (MemorySurface* surface : backBuffers_)
            if (surface->RefCount() > 1)
                return true;
        return autoDepth_ != nullptr && autoDepth_->RefCount() > 1;
    }

    HRESULT DoReset(D3DPRESENT_PARAMETERS* parameters)
    {
        const HRESULT level = adapter_->CooperativeLevel();
        if (parameters == nullptr || inScene_)
            return D3DERR_INVALIDCALL;
        if (level == D3DERR_DEVICELOST || level == D3DERR_DRIVERINTERNALERROR)
            return level;
        D3DPRESENT_PARAMETERS chosen = *parameters;
        // Like Direct3D 9: the device lets go of what it holds, and a reset
        // that cannot go on leaves the device waiting for another one.
        state_.ReleaseBindings();
        if (tally_.Live(D3DPOOL_DEFAULT) != 0 || SwapChainHeld() || FAILED(NullCheckPresentation(d3d_, chosen)))
        {
            adapter_->InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
            return D3DERR_INVALIDCALL;
        }
        ReleaseSwapChain();
        parameters_ = chosen;
        *parameters = chosen;
        inScene_ = false;
        MakeSwapChain();
        adapter_->InjectCooperativeLevel(D3D_OK);
        return D3D_OK;
    }

    HRESULT CheckTexture(D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                         D3DFORMAT format, D3DPOOL pool, UINT& count) const
    {
        const HRESULT hr = CheckTextureCreation(type, width, height, depth, levels, usage, format, pool, count);
        if (FAILED(hr))
            return hr;
        if (adapter_->IsRefused(format))
            return D3DERR_INVALIDCALL;
        if ((usage & D3DUSAGE_RENDERTARGET) != 0 && !IsNullRenderTargetFormat(format))
            return D3DERR_INVALIDCALL;
        if (type == D3DRTYPE_VOLUMETEXTURE)
        {
            const DWORD extent = caps_.MaxVolumeExtent;
            return width > extent || height > extent || depth > extent ? D3DERR_INVALIDCALL : D3D_OK;
        }
        return width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ? D3DERR_INVALIDCALL : D3D_OK;
    }

    HRESULT CheckSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                         DWORD quality) const
    {
        if (width == 0 || height == 0 || width > caps_.MaxTextureWidth * 2 || height > caps_.MaxTextureHeight * 2)
            return D3DERR_INVALIDCALL;
        if (FindD3DFormat(format) == nullptr || adapter_->IsRefused(format) || format == D3DFMT_INDEX16 ||
            format == D3DFMT_INDEX32)
            return D3DERR_INVALIDCALL;
        if (multiSample != D3DMULTISAMPLE_NONE)
        {
            const DWORD levels = adapter_->MultiSampleQualities(multiSample);
            if (multiSample > D3DMULTISAMPLE_16_SAMPLES || levels == 0 || quality >= levels)
                return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    MemorySurface* MakeSurface(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                               D3DMULTISAMPLE_TYPE multiSample, DWORD quality, bool lockable)
    {
        D3DSURFACE_DESC desc;
        desc.Format = format;
        desc.Usage = usage;
        desc.Pool = pool;
        desc.MultiSampleType = multiSample;
        desc.MultiSampleQuality = quality;
        desc.Width = width;
        desc.Height = height;
        return new MemorySurface(this, &tally_, desc, lockable);
    }

    void TargetSize(UINT& width, UINT& height) const
    {
        width = height = 0;
        IDirect3DSurface9* target = state_.RenderTarget(0);
        D3DSURFACE_DESC desc;
        if (target != nullptr && SUCCEEDED(target->GetDesc(&desc)))
        {
            width = desc.Width;
            height = desc.Height;
        }
    }

    HRESULT DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
    {
        const HRESULT checked = state_.CheckClear(count, rects, flags, z);
        if (FAILED(checked))
            return checked;
        MemorySurface* depth = AsSurface(state_.DepthStencil());
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depth == nullptr)
            return D3DERR_INVALIDCALL;
        if (adapter_->CooperativeLevel() != D3D_OK)
            return D3D_OK;
        // The viewport (and scissor when enabled) bounds every clear.
        const D3DVIEWPORT9& viewport = state_.Viewport();
        RECT bound{LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
                   LONG(viewport.Y + viewport.Height)};
        if (state_.RenderState(D3DRS_SCISSORTESTENABLE) != 0 && !Intersect(bound, state_.Scissor()))
            return D3D_OK;
        std::vector<RECT> regions;
        if (count == 0)
            regions.push_back(bound);
        for (DWORD i = 0; i < count; ++i)
        {
            RECT region{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
            if (Intersect(region, bound))
                regions.push_back(region);
        }
        for (const RECT& region : regions)
        {
            if ((flags & D3DCLEAR_TARGET) != 0)
                for (DWORD index = 0; index < kD3DMaxRenderTargets; ++index)
                    if (MemorySurface* target = AsSurface(state_.RenderTarget(index)))
                        FillNullImage(target->Image(), region, color);
            if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
                ClearNullDepth(depth->Image(), region, (flags & D3DCLEAR_ZBUFFER) != 0, z,
                               (flags & D3DCLEAR_STENCIL) != 0, stencil);
        }
        return D3D_OK;
    }

    HRESULT DoUpdateSurface(MemorySurface* source, const RECT* sourceRect, MemorySurface* dest, const POINT* destPoint)
    {
        if (source == nullptr || dest == nullptr || source == dest)
            return D3DERR_INVALIDCALL;
        if (source->Desc().Pool != D3DPOOL_SYSTEMMEM || dest->Desc().Pool != D3DPOOL_DEFAULT ||
            source->Desc().Format != dest->Desc().Format || source->Image().IsLocked() || dest->Image().IsLocked() ||
            dest->Desc().MultiSampleType != D3DMULTISAMPLE_NONE ||
            (dest->Desc().Usage & D3DUSAGE_DEPTHSTENCIL) != 0)
            return D3DERR_INVALIDCALL;
        RECT from;
        if (!CopyRect(source->Image(), sourceRect, from))
            return D3DERR_INVALIDCALL;
        const LONG x = destPoint != nullptr ? destPoint->x : 0;
        const LONG y = destPoint != nullptr ? destPoint->y : 0;
        RECT to{x, y, x + (from.right - from.left), y + (from.bottom - from.top)};
        D3DBOX box;
        if (x < 0 || y < 0 || !dest->Image().ToBox(&to, box))
            return D3DERR_INVALIDCALL;
        CopyNullImage(source->Image(), from, dest->Image(), UINT(x), UINT(y));
        return D3D_OK;
    }

    // Copies the dirty part of one level (level-0 box scaled down, widened to
    // whole blocks) from one image to the same level of another.
    static void CopyDirtyLevel(MemoryImage& source, MemoryImage& dest, const D3DBOX& dirty, UINT sourceLevel)
    {
        const UINT side = source.BlockSide();
        UINT left = (dirty.Left >> sourceLevel) / side * side;
        UINT top = (dirty.Top >> sourceLevel) / side * side;
        UINT right = std::min(source.Width(), ((dirty.Right + (1u << sourceLevel) - 1) >> sourceLevel));
        UINT bottom = std::min(source.Height(), ((dirty.Bottom + (1u << sourceLevel) - 1) >> sourceLevel));
        right = std::min(source.Width(), (right + side - 1) / side * side);
        bottom = std::min(source.Height(), (bottom + side - 1) / side * side);
        if (left >= right || top >= bottom)
            return;
        const UINT front = std::min(source.Depth() - 1, dirty.Front >> sourceLevel);
        const UINT deepest = (dirty.Back + (1u << sourceLevel) - 1) >> sourceLevel;
        const UINT back = std::min(source.Depth(), std::max(front + 1, deepest));
        const size_t rowBytes = size_t((right - left + side - 1) / side) * source.BlockBytes();
        for (UINT z = front; z < back; ++z)
            for (UINT y = top; y < bottom; y += side)
            {
                const uint8_t* from = source.At(left, y, z);
                uint8_t* to = dest.At(left, y, z);
                if (from == nullptr || to == nullptr)
                    return;
                std::memcpy(to, from, rowBytes);
            }
    }

    template <class Texture>
    static HRESULT CheckTexturePair(Texture* source, Texture* dest, UINT& skip)
    {
        const TextureState& from = source->State();
        const TextureState& to = dest->State();
        if (from.Pool() != D3DPOOL_SYSTEMMEM || to.Pool() != D3DPOOL_DEFAULT || from.Format() != to.Format() ||
            from.Levels() < to.Levels())
            return D3DERR_INVALIDCALL;
        skip = from.Levels() - to.Levels();
        if ((to.Usage() & D3DUSAGE_AUTOGENMIPMAP) != 0)
            skip = 0;
        if (LevelExtent(from.Width(), skip) != to.Width() || LevelExtent(from.Height(), skip) != to.Height() ||
            LevelExtent(from.Depth(), skip) != to.Depth())
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }

    HRESULT DoUpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destTexture)
    {
        if (sourceTexture == nullptr || destTexture == nullptr || sourceTexture == destTexture)
            return D3DERR_INVALIDCALL;
        UINT skip = 0;
        if (auto* source = dynamic_cast<MemoryTexture*>(sourceTexture))
        {
            auto* dest = dynamic_cast<MemoryTexture*>(destTexture);
            if (dest == nullptr || FAILED(CheckTexturePair(source, dest, skip)))
                return D3DERR_INVALIDCALL;
            D3DBOX dirty;
            if (source->State().Dirty(0, dirty))
                for (UINT level = 0; level < dest->State().Levels(); ++level)
                {
                    if (source->Level(level + skip)->Image().IsLocked() || dest->Level(level)->Image().IsLocked())
                        return D3DERR_INVALIDCALL;
                    CopyDirtyLevel(source->Level(level + skip)->Image(), dest->Level(level)->Image(), dirty,
                                   level + skip);
                }
            source->State().ClearDirty();
            return D3D_OK;
        }
        if (auto* source = dynamic_cast<MemoryCubeTexture*>(sourceTexture))
        {
            auto* dest = dynamic_cast<MemoryCubeTexture*>(destTexture);
            if (dest == nullptr || FAILED(CheckTexturePair(source, dest, skip)))
                return D3DERR_INVALIDCALL;
            for (UINT face = 0; face < 6; ++face)
            {
                D3DBOX dirty;
                if (!source->State().Dirty(face, dirty))
                    continue;
                for (UINT level = 0; level < dest->State().Levels(); ++level)
                    CopyDirtyLevel(source->Level(face, level + skip)->Image(), dest->Level(face, level)->Image(), dirty,
                                   level + skip);
            }
            source->State().ClearDirty();
            return D3D_OK;
        }
        if (auto* source = dynamic_cast<MemoryVolumeTexture*>(sourceTexture))
        {
            auto* dest = dynamic_cast<MemoryVolumeTexture*>(destTexture);
            if (dest == nullptr || FAILED(CheckTexturePair(source, dest, skip)))
                return D3DERR_INVALIDCALL;
            D3DBOX dirty;
            if (source->State().Dirty(0, dirty))
                for (UINT level = 0; level < dest->State().Levels(); ++level)
                    CopyDirtyLevel(source->Level(level + skip)->Image(), dest->Level(level)->Image(), dirty,
                                   level + skip);
            source->State().ClearDirty();
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT DoStretchRect(MemorySurface* source, const RECT* sourceRect, MemorySurface* dest, const RECT* destRect,
                          D3DTEXTUREFILTERTYPE filter)
    {
        if (source == nullptr || dest == nullptr)
            return D3DERR_INVALIDCALL;
        if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR)
            return D3DERR_INVALIDCALL;
        const D3DSURFACE_DESC& from = source->Desc();
        const D3DSURFACE_DESC& to = dest->Desc();
        // Card to card, into a render target; a texture level takes part only
        // when it is a render target itself.
        if (from.Pool != D3DPOOL_DEFAULT || to.Pool != D3DPOOL_DEFAULT || (to.Usage & D3DUSAGE_RENDERTARGET) == 0)
            return D3DERR_INVALIDCALL;
        if (source->Owner() != nullptr && (from.Usage & D3DUSAGE_RENDERTARGET) == 0)
            return D3DERR_INVALIDCALL;
        if (IsCompressedFormat(from.Format) || IsDepthFormat(from.Format) || source->Image().IsLocked() ||
            dest->Image().IsLocked())
            return D3DERR_INVALIDCALL;
        RECT a;
        RECT b;
        if (!CopyRect(source->Image(), sourceRect, a) || !CopyRect(dest->Image(), destRect, b))
            return D3DERR_INVALIDCALL;
        RECT overlap = a;
        if (source == dest && Intersect(overlap, b))
            return D3DERR_INVALIDCALL;
        if (adapter_->CooperativeLevel() != D3D_OK)
            return D3D_OK;
        return StretchNullImage(source->Image(), a, dest->Image(), b, filter) ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT CheckDraw(D3DPRIMITIVETYPE type, UINT primitives) const
    {
        const HRESULT checked = state_.CheckDraw(inScene_, type, primitives, caps_.MaxPrimitiveCount);
        if (FAILED(checked))
            return checked;
        // A lost device accepts draws and does nothing.
        return adapter_->CooperativeLevel() != D3D_OK ? S_FALSE : D3D_OK;
    }

    // The elements of the bound declaration (a flexible format binds its own).
    const std::vector<D3DVERTEXELEMENT9>& DrawElements() const
    {
        static const std::vector<D3DVERTEXELEMENT9> none;
        auto* declaration = dynamic_cast<MemoryVertexDeclaration*>(state_.Declaration());
        return declaration != nullptr ? declaration->Elements() : none;
    }

    HRESULT FinishDraw(HRESULT hr, UINT primitives, const char* format, ...) __attribute__((format(printf, 4, 5)))
    {
        if (hr == D3D_OK)
        {
            adapter_->CountDraw(primitives);
            if (state_.PixelShader() == nullptr)
            {
                D3DStageRun stages[kD3DTextureStages];
                adapter_->SetDrawnStages(stages, state_.RunStages(stages));
            }
        }
        if (hr == S_FALSE)
            hr = D3D_OK;
        if (adapter_->Tracing())
        {
            char line[256];
            va_list args;
            va_start(args, format);
            std::vsnprintf(line, sizeof(line), format, args);
            va_end(args);
            adapter_->Traced(hr, "%s", line);
        }
        return hr;
    }

    // Token programs, or the compiled program records of the shader compiler,
    // which the front reads and checks whole.
    static size_t CheckProgram(const DWORD* function, DWORD kind, DWORD supported)
    {
        if (function != nullptr && function[0] == kProgramRecordMagic)
        {
            ProgramRecord record;
            std::string error;
            const uint32_t size = AcceptProgramRecord(
                function, kind == 0xFFFF ? ProgramStage::Pixel : ProgramStage::Vertex, supported, record, error);
            return (size + 3) / 4;
        }
        const size_t tokens = ShaderFunctionTokens(function, kMaxShaderTokens);
        if (tokens == 0 || (function[0] >> 16) != kind || (function[0] & 0xFFFF) > (supported & 0xFFFF))
            return 0;
        return tokens;
    }

    // A register file write of the vertex or pixel programs, traced as `call`.
    template <class T>
    HRESULT SetConstants(HRESULT (D3DDeviceState::*set)(bool, UINT, const T*, UINT), bool pixel, UINT start,
                         const T* data, UINT count, const char* call)
    {
        return adapter_->Traced((state_.*set)(pixel, start, data, count), "%s(%u, %u)", call, start, count);
    }

    // A vertex (kind 0xFFFE) or pixel (0xFFFF) program, traced as `call`.
    template <class Interface>
    HRESULT CreateProgram(const DWORD* function, Interface** shader, DWORD kind, DWORD supported, const char* call)
    {
        const size_t tokens = CheckProgram(function, kind, supported);
        HRESULT hr = shader == nullptr || tokens == 0 ? D3DERR_INVALIDCALL : D3D_OK;
        if (SUCCEEDED(hr))
            *shader = new MemoryShader<Interface>(this, function, tokens, &tally_);
        return adapter_->Traced(hr, "%s(%zu tokens)", call, tokens);
    }

    std::atomic<ULONG> refs_{1};
    IDirect3D9* d3d_;
    std::shared_ptr<NullAdapter> adapter_;
    D3DDEVICE_CREATION_PARAMETERS creation_;
    D3DPRESENT_PARAMETERS parameters_;
    D3DCAPS9 caps_;
    ResourceTally tally_;
    D3DDeviceState state_;
    // The declaration of each flexible vertex format set so far.
    std::map<DWORD, MemoryVertexDeclaration*> fvfDeclarations_;
    std::vector<MemorySurface*> backBuffers_;
    MemorySurface* autoDepth_ = nullptr;
    std::vector<uint8_t> front_;
    bool inScene_ = false;
    bool shuttingDown_ = false;
    bool inShutdown_ = false;
    BOOL cursorShown_ = FALSE;
    POINT cursorPosition_;
    POINT cursorHotSpot_;
    POINT cursorSize_;
    D3DGAMMARAMP gamma_;
    unsigned presents_ = 0;
};

}  // namespace

IDirect3DDevice9* MakeNullDevice(IDirect3D9* d3d, std::shared_ptr<NullAdapter> adapter,
                                 const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& parameters)
{
    return new NullDevice(d3d, std::move(adapter), creation, parameters);
}

NullAdapter* NullDeviceAdapter(IDirect3DDevice9* device)
{
    auto* null = dynamic_cast<NullDevice*>(device);
    return null != nullptr ? &null->Adapter() : nullptr;
}
