// The null back end's device: the device front over memory resources, clears
// and copies moving real bytes, draws counted but not rasterised; the front
// writes every call to the adapter's trace.

#include "platform/d3d9/null/d3d9_null_internal.h"

#include "platform/d3d9/d3d9_device_front.h"
#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3d9/d3d9_query.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Gives a Direct3D 9 device whose resources are plain memory, so clears, copies and read-back give
// real bytes while draws only raise counters. Calls come in through the device front, which hands
// the work to the overrides of NullDevice; those check formats and sizes, then create or change
// memory images. The device and its queries share one NullAdapter, which holds the cooperative
// level, the poll count, the draw counters and the trace. Opening or resetting stores the present
// parameters first and then builds the swap chain from them. Presenting copies the first back
// buffer into a byte array, which the front-buffer read later unpacks.
constexpr UINT kTextureMemory = 256u << 20;
constexpr uint64_t kTimestampFrequency = 1000000000ull;

RECT WholeRect(const MemoryImage& image)
{
    return RECT{0, 0, LONG(image.Width()), LONG(image.Height())};
}

// Shrinks a to the part shared with b and tells whether anything is left. Edges that only touch
// share nothing: 0..10 and 10..20 give left 10 and right 10, so false. On false, a has still been
// overwritten and must not be used.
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
    // The box serves only as the test of the rectangle; the caller gets the rectangle itself, and
    // out stays unwritten when the test fails.
    D3DBOX box;
    if (!image.ToBox(rect, box))
        return false;
    out = *rect;
    return true;
}

// Gives null both for a null pointer and for a surface of another class, so one null test in the
// caller covers both. It takes no reference.
MemorySurface* AsSurface(IDirect3DSurface9* surface)
{
    return dynamic_cast<MemorySurface*>(surface);
}

// A query whose answer comes after the adapter's number of polls; the
// shared query rules decide every other answer.
class NullQuery final : public FrontQuery
{
public:
    NullQuery(IDirect3DDevice9* device, ResourceTally* tally, std::shared_ptr<NullAdapter> adapter,
              D3DQUERYTYPE type)
        : FrontQuery(type), hold_(device, tally), adapter_(std::move(adapter))
    {
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override { return hold_.GetDevice(device); }

    HRESULT Issue(DWORD flags) override
    {
        // The query's own work is an argument of Traced, so it runs whether or not tracing is on,
        // and before its line is written.
        return adapter_->Traced(FrontQuery::Issue(flags), "Query::Issue(%u, 0x%X)", GetType(), flags);
    }

    HRESULT GetData(void* data, DWORD size, DWORD flags) override
    {
        return adapter_->Traced(FrontQuery::GetData(data, size, flags), "Query::GetData(%u, %u, 0x%X)", GetType(),
                                size, flags);
    }

protected:
    HRESULT BeginWork() override
    {
        // The adapter's count is a running total, so the query remembers where it stood and
        // subtracts it at the end.
        start_ = adapter_->PrimitivesDrawn();
        return D3D_OK;
    }

    HRESULT EndWork(bool begun) override
    {
        // The poll count is taken at the moment the query ends; a later SetQueryPolls affects only
        // queries ended after it.
        pollsLeft_ = adapter_->QueryPolls();
        // A null device draws no pixels: an occlusion query counts the primitives drawn.
        result_ = 0;
        // With 100 primitives counted at the begin and 112 at the end, the answer is 12. An end
        // without a begin has no valid start_, so the result stays 0. Query types not named here
        // also answer 0.
        if (GetType() == D3DQUERYTYPE_OCCLUSION && begun)
            result_ = adapter_->PrimitivesDrawn() - start_;
        else if (GetType() == D3DQUERYTYPE_TIMESTAMP)
            result_ = ++s_clock;
        else if (GetType() == D3DQUERYTYPE_TIMESTAMPFREQ)
            result_ = kTimestampFrequency;
        return D3D_OK;
    }

    HRESULT PollWork(bool, uint64_t& value) override
    {
        // With two polls set, the first two calls answer S_FALSE and leave value alone; the third
        // writes the result. Further calls give the same result until the query is ended again.
        if (pollsLeft_ > 0)
        {
            --pollsLeft_;
            return S_FALSE;
        }
        value = result_;
        return S_OK;
    }

    // Any level other than D3D_OK counts as lost here, D3DERR_DEVICENOTRESET included.
    bool DeviceLost() override { return adapter_->CooperativeLevel() != D3D_OK; }

private:
    // Shared by the queries of every null device, hence atomic.
    static inline std::atomic<uint64_t> s_clock{0};

    DeviceObjectHold hold_;
    // Shared ownership keeps the counters and the trace alive for as long as the query exists.
    std::shared_ptr<NullAdapter> adapter_;
    unsigned pollsLeft_ = 0;
    unsigned long long start_ = 0;
    uint64_t result_ = 0;
};

// The null back end below the device front: resources in memory, clears and
// copies moving real bytes, draws counted but not rasterised; the front
// writes every call to the adapter's trace.
class NullDevice final : public D3DDeviceFront, private D3DDeviceBackEnd
{
public:
    // The base is initialised before the members, so adapter.get() is read before std::move
    // empties the parameter. Swapping these roles would hand the front a null trace.
    NullDevice(IDirect3D9* d3d, std::shared_ptr<NullAdapter> adapter, D3DDEVTYPE deviceType)
        : D3DDeviceFront(d3d, *this, adapter.get()), adapter_(std::move(adapter))
    {
        // The caps are a snapshot: a later SetCaps on the adapter does not change the limits of
        // this device. Only the device type is replaced, by the one asked for at creation.
        caps_ = adapter_->Caps();
        caps_.DeviceType = deviceType;
    }

    NullAdapter& Adapter() { return *adapter_; }

private:
    // -- the device ------------------------------------------------------------

    HRESULT OpenDevice(D3DPRESENT_PARAMETERS& parameters) override
    {
        // CreateDevice checked and completed the parameters.
        parameters_ = parameters;
        // Reads parameters_, so it has to follow the assignment above.
        MakeSwapChain();
        return D3D_OK;
    }

    void CloseSwapSurfaces() override { ReleaseSwapChain(); }

    HRESULT Reopen(D3DPRESENT_PARAMETERS& parameters, const char* refusal) override
    {
        // A refused reset leaves the old swap chain and parameters in place and only marks the
        // device as not reset, so it stays in that state until a later Reset is accepted.
        if (refusal != nullptr)
        {
            adapter_->InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
            return D3DERR_INVALIDCALL;
        }
        // The old surfaces must go first: MakeSwapChain appends to backBuffers_ and overwrites
        // autoDepth_, so without this the stale buffers would keep the low indices and the old
        // depth surface would leak.
        ReleaseSwapChain();
        parameters_ = parameters;
        MakeSwapChain();
        // Comes last, so the device counts as usable again only once its new surfaces exist.
        adapter_->InjectCooperativeLevel(D3D_OK);
        return D3D_OK;
    }

    // An index past the last back buffer gives null. The pointer is lent: no reference is added
    // here.
    IDirect3DSurface9* SwapBackBuffer(UINT index) override
    {
        return index < backBuffers_.size() ? backBuffers_[index] : nullptr;
    }

    IDirect3DSurface9* AutoDepthStencil() override { return autoDepth_; }

    void DeviceCaps(D3DCAPS9& caps) override { caps = caps_; }

    HRESULT DisplayMode(const D3DPRESENT_PARAMETERS& parameters, D3DDISPLAYMODE& mode) override
    {
        // In a window the mode is the adapter's current desktop, so SetDesktopMode shows at once.
        // In full screen it is built from the back buffer's size and format and the refresh rate
        // asked for.
        if (parameters.Windowed)
            mode = adapter_->Desktop();
        else
            mode = D3DDISPLAYMODE{parameters.BackBufferWidth, parameters.BackBufferHeight,
                                  parameters.FullScreen_RefreshRateInHz, parameters.BackBufferFormat};
        return D3D_OK;
    }

    HRESULT CooperativeLevel() override { return adapter_->CooperativeLevel(); }

    UINT AvailableTextureMemory() override { return kTextureMemory; }

    // -- resources -------------------------------------------------------------

    HRESULT MakeTexture(ResourceTally* tally, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                          UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DBaseTexture9** texture) override
    {
        // Runs before anything is allocated; on failure the caller's pointer is left unwritten.
        const HRESULT hr = CheckTexture(type, width, height, depth, usage, format);
        if (FAILED(hr))
            return hr;
        // Each class takes only the sizes it has: a cube gets the width alone as its edge, and
        // only a volume gets a depth.
        if (type == D3DRTYPE_VOLUMETEXTURE)
            *texture = new MemoryVolumeTexture(this, tally, width, height, depth, levels, usage, format, pool);
        else if (type == D3DRTYPE_CUBETEXTURE)
            *texture = new MemoryCubeTexture(this, tally, width, levels, usage, format, pool);
        else
            *texture = new MemoryTexture(this, tally, width, height, levels, usage, format, pool);
        return D3D_OK;
    }

    HRESULT MakeBuffer(ResourceTally* tally, D3DRESOURCETYPE type, UINT length, DWORD usage, DWORD fvf,
                         D3DFORMAT format, D3DPOOL pool, IUnknown** buffer) override
    {
        // The conversion goes through the buffer's own interface, so the IUnknown stored can be
        // cast back to that same interface. The fvf matters only to vertex buffers and the format
        // only to index buffers.
        if (type == D3DRTYPE_VERTEXBUFFER)
            *buffer = static_cast<IDirect3DVertexBuffer9*>(
                new MemoryVertexBuffer(this, tally, length, usage, fvf, pool));
        else
            *buffer = static_cast<IDirect3DIndexBuffer9*>(
                new MemoryIndexBuffer(this, tally, length, usage, format, pool));
        return D3D_OK;
    }

    HRESULT MakeSurface(ResourceTally* tally, const D3DSURFACE_DESC& desc, BOOL lockable,
                          IDirect3DSurface9** surface) override
    {
        HRESULT hr = CheckSurface(desc.Width, desc.Height, desc.Format, desc.MultiSampleType, desc.MultiSampleQuality);
        // A second condition on top of CheckSurface: a surface asked for as a render target also
        // needs a format the null back end can write colours to. Either failure prevents the
        // allocation.
        if ((desc.Usage & D3DUSAGE_RENDERTARGET) != 0 && !IsNullRenderTargetFormat(desc.Format))
            hr = D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr))
            *surface = new MemorySurface(this, tally, desc, lockable != FALSE);
        return hr;
    }

    HRESULT MakeProgram(ResourceTally* tally, ProgramStage stage, const DWORD* function, size_t tokens,
                          ProgramRecord*, IUnknown** program) override
    {
        // Stored through the shader's own interface for the same reason as in MakeBuffer; the
        // tokens are handed over with their count.
        if (stage == ProgramStage::Pixel)
            *program = static_cast<IDirect3DPixelShader9*>(new MemoryPixelShader(this, function, tokens, tally));
        else
            *program = static_cast<IDirect3DVertexShader9*>(new MemoryVertexShader(this, function, tokens, tally));
        return D3D_OK;
    }

    HRESULT MakeQuery(ResourceTally* tally, D3DQUERYTYPE type, IDirect3DQuery9** query) override
    {
        // A type with no answer size is one this device does not offer. The test precedes the null
        // check, because a null pointer is how a caller asks for support alone: it gets the
        // verdict without a query being made.
        if (QueryDataSize(type) == 0)
            return D3DERR_NOTAVAILABLE;
        if (query != nullptr)
            *query = new NullQuery(this, tally, adapter_, type);
        return D3D_OK;
    }

    // -- drawing ---------------------------------------------------------------

    HRESULT Draw(const D3DDrawState& draw, const D3DDrawCall& call) override
    {
        adapter_->CountDraw(call.primitives);
        // Only fixed-function draws update the recorded stages. A draw with a pixel program leaves
        // those of the earlier draw in place, as DrawnStages promises. RunStages fills the array
        // and its return value goes along to SetDrawnStages.
        if (draw.state.PixelShader() == nullptr)
        {
            D3DStageRun stages[kD3DTextureStages];
            adapter_->SetDrawnStages(stages, draw.state.RunStages(stages));
        }
        return D3D_OK;
    }

    HRESULT ClearTargets(const D3DDrawState& draw, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                         float z, DWORD stencil) override
    {
        const D3DDeviceState& state = draw.state;
        MemorySurface* depth = AsSurface(state.DepthStencil());
        // The viewport (and scissor when enabled) bounds every clear.
        RECT bound;
        // No area to clear is a success, not an error.
        if (!state.ClearBound(bound))
            return D3D_OK;
        // One region is applied to every bound colour target, then to the depth surface. Empty
        // target slots give null from AsSurface and are skipped. Depth and stencil are passed as
        // separate switches, so clearing one leaves the choice about the other to its own flag.
        const auto clear = [&](const RECT& region) {
            if ((flags & D3DCLEAR_TARGET) != 0)
                for (DWORD index = 0; index < kD3DMaxRenderTargets; ++index)
                    if (MemorySurface* target = AsSurface(state.RenderTarget(index)))
                        FillNullImage(target->Image(), region, color);
            if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depth != nullptr)
                ClearNullDepth(depth->Image(), region, (flags & D3DCLEAR_ZBUFFER) != 0, z,
                               (flags & D3DCLEAR_STENCIL) != 0, stencil);
        };
        // No rectangles means the whole bounded area; the loop below then does nothing.
        if (count == 0)
            clear(bound);
        for (DWORD i = 0; i < count; ++i)
        {
            // Built afresh for each rectangle because Intersect writes into it. With a bound of
            // 0..640 across, a rectangle of 600..700 clears 600..640, and one of 700..800 is
            // dropped.
            RECT region{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
            if (Intersect(region, bound))
                clear(region);
        }
        return D3D_OK;
    }

    void FinishScene() override {}

    HRESULT PresentFrame() override
    {
        // Needs at least one back buffer. The bytes are copied, not swapped: the back buffers keep
        // their order and contents after a present, whatever the swap effect.
        MemoryImage& back = backBuffers_[0]->Image();
        const uint8_t* bits = back.Bits();
        if (bits != nullptr)
            front_.assign(bits, bits + back.ByteSize());
        ++presents_;
        return D3D_OK;
    }

    // -- copies and read-back --------------------------------------------------

    HRESULT CopySurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const POINT* destPoint) override
    {
        return DoUpdateSurface(AsSurface(source), sourceRect, AsSurface(destination), destPoint);
    }

    HRESULT CopyTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override
    {
        return DoUpdateTexture(source, destination);
    }

    HRESULT ReadTarget(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override
    {
        // A null image keeps one value a pixel: a multisampled target is
        // read back as it stands, already resolved.
        MemorySurface* source = AsSurface(renderTarget);
        MemorySurface* dest = AsSurface(destSurface);
        // Both surfaces must be memory surfaces; the source is copied whole to the top left corner
        // of the destination.
        if (source != nullptr && dest != nullptr)
        {
            CopyNullImage(source->Image(), WholeRect(source->Image()), dest->Image(), 0, 0);
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT ReadFrontBuffer(IDirect3DSurface9* destSurface) override
    {
        MemorySurface* dest = AsSurface(destSurface);
        MemoryImage& back = backBuffers_[0]->Image();
        if (dest == nullptr || dest->Image().Bits() == nullptr)
            return D3DERR_INVALIDCALL;
        for (UINT y = 0; y < back.Height(); ++y)
            for (UINT x = 0; x < back.Width(); ++x)
            {
                D3DCOLOR color = 0;
                // The offset follows the back buffer's layout, as front_ is a byte copy of it:
                // with a pitch of 2560 and 4 bytes a pixel, pixel (3, 2) starts at 2 * 2560 + 3 *
                // 4 = 5132.
                const size_t at = size_t(y) * back.Pitch() + size_t(x) * back.BlockBytes();
                // Before the first present front_ is empty, so the test fails for every pixel and
                // colour 0 is written instead of reading past the end.
                if (at + back.BlockBytes() <= front_.size())
                    UnpackNullColor(back.Format(), front_.data() + at, color);
                // The destination is written as A8R8G8B8 whatever the back buffer's format, which
                // is why each pixel is unpacked and packed again.
                PackNullColor(D3DFMT_A8R8G8B8, color, dest->Image().At(x, y));
            }
        return D3D_OK;
    }

    HRESULT BlitSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        return DoStretchRect(AsSurface(source), sourceRect, AsSurface(destination), destRect, filter);
    }

    HRESULT FillSurface(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override
    {
        MemorySurface* target = AsSurface(surface);
        RECT region;
        // The order of the tests matters: CopyRect sets region, which the fill then reads. A null
        // rectangle fills the whole surface.
        if (target != nullptr && CopyRect(target->Image(), rect, region) &&
            FillNullImage(target->Image(), region, color))
            return D3D_OK;
        return D3DERR_INVALIDCALL;
    }

    // -- the cursor ------------------------------------------------------------

    HRESULT SetCursorImage(IDirect3DSurface9* surface, UINT xHotSpot, UINT yHotSpot) override
    {
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        cursorHotSpot_ = POINT{LONG(xHotSpot), LONG(yHotSpot)};
        cursorSize_ = POINT{LONG(desc.Width), LONG(desc.Height)};
        return D3D_OK;
    }

    void ShowCursorImage(bool) override {}

    // -- the swap chain and the back end's own rules ---------------------------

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
        // These surfaces belong to the device and count in no tally. The device keeps the pointers
        // and gives up its reference in ReleaseSwapChain.
        for (UINT i = 0; i < parameters_.BackBufferCount; ++i)
            backBuffers_.push_back(new MemorySurface(this, nullptr, desc, lockable, ResourceCore::Kind::Part));
        if (parameters_.EnableAutoDepthStencil)
        {
            // Reuses the description, so the depth surface gets the size and multisample settings
            // of the back buffers; only format and usage differ. It is never lockable.
            desc.Format = parameters_.AutoDepthStencilFormat;
            desc.Usage = D3DUSAGE_DEPTHSTENCIL;
            autoDepth_ = new MemorySurface(this, nullptr, desc, false, ResourceCore::Kind::Part);
        }
    }

    // May be called again at once: the list is emptied and the depth pointer set to null, so
    // nothing is released twice.
    void ReleaseSwapChain()
    {
        for (MemorySurface* surface : backBuffers_)
            surface->Release();
        backBuffers_.clear();
        if (autoDepth_ != nullptr)
            autoDepth_->Release();
        autoDepth_ = nullptr;
    }

    // Formats the adapter refuses or cannot render to, and the caps' sizes.
    HRESULT CheckTexture(D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, DWORD usage,
                         D3DFORMAT format) const
    {
        // Asked of the adapter at each call, so a format refused after the device was made is
        // refused here too, unlike the caps, which were copied.
        if (adapter_->IsRefused(format))
            return D3DERR_INVALIDCALL;
        if ((usage & D3DUSAGE_RENDERTARGET) != 0 && !IsNullRenderTargetFormat(format))
            return D3DERR_INVALIDCALL;
        if (type == D3DRTYPE_VOLUMETEXTURE)
        {
            // Volumes have one limit for all three sides. A side equal to the limit is still
            // accepted, here and in the flat case below.
            const DWORD extent = caps_.MaxVolumeExtent;
            return width > extent || height > extent || depth > extent ? D3DERR_INVALIDCALL : D3D_OK;
        }
        return width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ? D3DERR_INVALIDCALL : D3D_OK;
    }

    HRESULT CheckSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                         DWORD quality) const
    {
        // Plain surfaces may be twice as large as textures: with a texture limit of 4096, a width
        // of 8192 passes and 8193 fails.
        if (width > caps_.MaxTextureWidth * 2 || height > caps_.MaxTextureHeight * 2)
            return D3DERR_INVALIDCALL;
        // Index formats describe buffers, so they are turned away by name even though the adapter
        // does not refuse them.
        if (FindD3DFormat(format) == nullptr || adapter_->IsRefused(format) || format == D3DFMT_INDEX16 ||
            format == D3DFMT_INDEX32)
            return D3DERR_INVALIDCALL;
        if (multiSample != D3DMULTISAMPLE_NONE)
        {
            // Qualities count from 0: four levels allow 0 to 3. A type with no levels is not
            // supported at all.
            const DWORD levels = adapter_->MultiSampleQualities(multiSample);
            if (levels == 0 || quality >= levels)
                return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    HRESULT DoUpdateSurface(MemorySurface* source, const RECT* sourceRect, MemorySurface* dest, const POINT* destPoint)
    {
        RECT from;
        // The null tests come first because CopyRect needs the source's image. A missing
        // destination point means the top left corner.
        if (source == nullptr || dest == nullptr || !CopyRect(source->Image(), sourceRect, from))
            return D3DERR_INVALIDCALL;
        const LONG x = destPoint != nullptr ? destPoint->x : 0;
        const LONG y = destPoint != nullptr ? destPoint->y : 0;
        CopyNullImage(source->Image(), from, dest->Image(), UINT(x), UINT(y));
        return D3D_OK;
    }

    // Copies the dirty part of one level (level-0 box scaled down, widened to
    // whole blocks) from one image to the same level of another.
    static void CopyDirtyLevel(MemoryImage& source, MemoryImage& dest, const D3DBOX& dirty, UINT sourceLevel)
    {
        const UINT side = source.BlockSide();
        // Worked case with blocks of 4 and source level 1: a dirty span of 5..9 gives left 5 >> 1
        // = 2, rounded down to 0, and right (9 + 1) >> 1 = 5, rounded up to 8. Rounding outwards
        // keeps partly touched texels and whole blocks in the copy.
        UINT left = (dirty.Left >> sourceLevel) / side * side;
        UINT top = (dirty.Top >> sourceLevel) / side * side;
        UINT right = std::min(source.Width(), ((dirty.Right + (1u << sourceLevel) - 1) >> sourceLevel));
        UINT bottom = std::min(source.Height(), ((dirty.Bottom + (1u << sourceLevel) - 1) >> sourceLevel));
        // Clamped again after rounding, since a level can be narrower than its blocks: at width 6
        // the right edge 8 becomes 6, and rowBytes below still counts two blocks.
        right = std::min(source.Width(), (right + side - 1) / side * side);
        bottom = std::min(source.Height(), (bottom + side - 1) / side * side);
        // Small levels can lose the dirty part entirely: in a texture 5 wide, a dirty span of 4..5
        // at level 1 starts at 2, which is already the level's width.
        if (left >= right || top >= bottom)
            return;
        const UINT front = std::min(source.Depth() - 1, dirty.Front >> sourceLevel);
        const UINT deepest = (dirty.Back + (1u << sourceLevel) - 1) >> sourceLevel;
        // At least one slice is taken, and never one past the source's depth.
        const UINT back = std::min(source.Depth(), std::max(front + 1, deepest));
        const size_t rowBytes = size_t((right - left + side - 1) / side) * source.BlockBytes();
        // Rows advance by a block's height, as one row of blocks holds that many rows of texels.
        // Each row is copied on its own because the two images may differ in pitch.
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

    // How many of the source's first levels UpdateTexture skips (the front checked the pair).
    template <class Texture>
    static HRESULT CheckTexturePair(Texture* source, Texture* dest, UINT& skip)
    {
        return CheckTextureUpdate(source->State(), dest->State(), skip);
    }

    HRESULT DoUpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destTexture)
    {
        UINT skip = 0;
        // The source's class picks the branch, and the destination must be of the same class. The
        // dirty box is in level 0 texels of the source, so with a skip of 2, destination level 1
        // is fed from source level 3 and the box is shifted by 3.
        if (auto* source = dynamic_cast<MemoryTexture*>(sourceTexture))
        {
            auto* dest = dynamic_cast<MemoryTexture*>(destTexture);
            if (dest == nullptr || FAILED(CheckTexturePair(source, dest, skip)))
                return D3DERR_INVALIDCALL;
            D3DBOX dirty;
            if (source->State().Dirty(0, dirty))
                for (UINT level = 0; level < dest->State().Levels(); ++level)
                {
                    // Returning here leaves the dirty region set, so a later update copies all
                    // levels again, including those already done.
                    if (source->Level(level + skip)->Image().IsLocked() || dest->Level(level)->Image().IsLocked())
                        return D3DERR_INVALIDCALL;
                    CopyDirtyLevel(source->Level(level + skip)->Image(), dest->Level(level)->Image(), dirty,
                                   level + skip);
                }
            // Cleared only after every level has its copy; earlier, a failed update would lose
            // track of the changes.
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
                // Each face has a dirty box of its own; an untouched face is skipped without
                // ending the update of the others.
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
        const D3DSURFACE_DESC& from = source->Desc();
        // The front lets depth-stencil surfaces through only whole, into one
        // of their format and size: their bytes as they are.
        if ((from.Usage & D3DUSAGE_DEPTHSTENCIL) != 0)
        {
            // On a lost device the copy is skipped, but the call still reports success.
            if (adapter_->CooperativeLevel() == D3D_OK)
                CopyNullImage(source->Image(), WholeRect(source->Image()), dest->Image(), 0, 0);
            return D3D_OK;
        }
        // A texture level takes part only when it is a render target itself.
        if (source->Owner() != nullptr && (from.Usage & D3DUSAGE_RENDERTARGET) == 0)
            return D3DERR_INVALIDCALL;
        RECT a;
        RECT b;
        // Rectangles are checked before the device state, so a bad one fails even while the device
        // is lost; a valid call then succeeds without moving bytes.
        if (!CopyRect(source->Image(), sourceRect, a) || !CopyRect(dest->Image(), destRect, b))
            return D3DERR_INVALIDCALL;
        if (adapter_->CooperativeLevel() != D3D_OK)
            return D3D_OK;
        return StretchNullImage(source->Image(), a, dest->Image(), b, filter) ? D3D_OK : D3DERR_INVALIDCALL;
    }

    std::shared_ptr<NullAdapter> adapter_;
    D3DPRESENT_PARAMETERS parameters_;
    D3DCAPS9 caps_;
    // Holds one reference to each surface, given back in ReleaseSwapChain. Index 0 is the buffer
    // that is presented.
    std::vector<MemorySurface*> backBuffers_;
    MemorySurface* autoDepth_ = nullptr;
    // Bytes of the last presented back buffer, in that buffer's format and pitch; empty until the
    // first present.
    std::vector<uint8_t> front_;
    POINT cursorHotSpot_;
    POINT cursorSize_;
    unsigned presents_ = 0;
};

}  // namespace

IDirect3DDevice9* MakeNullDevice(IDirect3D9* d3d, std::shared_ptr<NullAdapter> adapter,
                                 const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& parameters)
{
    auto* device = new NullDevice(d3d, std::move(adapter), creation.DeviceType);
    // The device is opened with a copy, so the caller's parameters stay as they were.
    D3DPRESENT_PARAMETERS chosen = parameters;
    device->Open(creation, chosen);
    return device;
}

NullAdapter* NullDeviceAdapter(IDirect3DDevice9* device)
{
    // A device of another back end fails the cast and gives null, which GetNullD3DControls passes
    // on.
    auto* null = dynamic_cast<NullDevice*>(device);
    return null != nullptr ? &null->Adapter() : nullptr;
}
