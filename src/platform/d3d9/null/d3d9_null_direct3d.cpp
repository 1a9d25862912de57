// The null back end's Direct3D object: one adapter whose answers are set
// through NullD3DControls. Registered as "null".

#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/null/d3d9_null_internal.h"

#include "platform/d3d9/d3d9_formats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr UINT kRefreshRate = 60;

class NullDirect3D final : public D3DUnknown<IDirect3D9>
{
public:
    NullDirect3D() : adapter_(std::make_shared<NullAdapter>()) {}

    NullAdapter& Adapter() { return *adapter_; }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        if (adapter != D3DADAPTER_DEFAULT || identifier == nullptr)
            return adapter_->Traced(D3DERR_INVALIDCALL, "GetAdapterIdentifier(%u, 0x%X)", adapter, flags);
        *identifier = D3DADAPTER_IDENTIFIER9{};
        std::snprintf(identifier->Driver, sizeof(identifier->Driver), "null");
        std::snprintf(identifier->Description, sizeof(identifier->Description), "Null Direct3D 9 device");
        std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "null0");
        return adapter_->Traced(D3D_OK, "GetAdapterIdentifier(%u, 0x%X)", adapter, flags);
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        UINT count = 0;
        if (adapter == D3DADAPTER_DEFAULT)
            for (const D3DDISPLAYMODE& mode : adapter_->Modes())
                count += mode.Format == format ? 1 : 0;
        adapter_->Trace("GetAdapterModeCount(%u, %u) = %u", adapter, format, count);
        return count;
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* displayMode) override
    {
        if (adapter == D3DADAPTER_DEFAULT && displayMode != nullptr)
        {
            UINT seen = 0;
            for (const D3DDISPLAYMODE& mode : adapter_->Modes())
            {
                if (mode.Format != format)
                    continue;
                if (seen++ == index)
                {
                    *displayMode = mode;
                    return adapter_->Traced(D3D_OK, "EnumAdapterModes(%u, %u, %u)", adapter, format, index);
                }
            }
        }
        return adapter_->Traced(D3DERR_INVALIDCALL, "EnumAdapterModes(%u, %u, %u)", adapter, format, index);
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (adapter != D3DADAPTER_DEFAULT || mode == nullptr)
            return adapter_->Traced(D3DERR_INVALIDCALL, "GetAdapterDisplayMode(%u)", adapter);
        *mode = adapter_->Desktop();
        return adapter_->Traced(D3D_OK, "GetAdapterDisplayMode(%u)", adapter);
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override
    {
        HRESULT hr = D3D_OK;
        if (adapter != D3DADAPTER_DEFAULT || devType < D3DDEVTYPE_HAL || devType > D3DDEVTYPE_NULLREF)
            hr = D3DERR_INVALIDCALL;
        else if (adapterFormat != D3DFMT_X8R8G8B8 && adapterFormat != D3DFMT_R5G6B5)
            hr = D3DERR_NOTAVAILABLE;
        else if (backBufferFormat == D3DFMT_UNKNOWN ? !windowed : !IsNullDisplayFormat(backBufferFormat))
            hr = D3DERR_NOTAVAILABLE;
        else if (adapter_->IsRefused(adapterFormat) || adapter_->IsRefused(backBufferFormat))
            hr = D3DERR_NOTAVAILABLE;
        return adapter_->Traced(hr, "CheckDeviceType(%u, %u, %u, %u, %d)", adapter, devType, adapterFormat,
                                backBufferFormat, windowed);
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override
    {
        const HRESULT hr = adapter != D3DADAPTER_DEFAULT ? D3DERR_INVALIDCALL
                                                         : FormatAnswer(usage, resourceType, checkFormat);
        return adapter_->Traced(hr, "CheckDeviceFormat(%u, %u, %u, 0x%X, %u, %u)", adapter, deviceType,
                                adapterFormat, usage, resourceType, checkFormat);
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override
    {
        HRESULT hr = D3D_OK;
        DWORD levels = 0;
        if (adapter != D3DADAPTER_DEFAULT || multiSampleType > D3DMULTISAMPLE_16_SAMPLES)
            hr = D3DERR_INVALIDCALL;
        else if (FindD3DFormat(surfaceFormat) == nullptr || adapter_->IsRefused(surfaceFormat) ||
                 IsCompressedFormat(surfaceFormat))
            hr = D3DERR_NOTAVAILABLE;
        else if (multiSampleType == D3DMULTISAMPLE_NONE)
            levels = 1;
        else if ((levels = adapter_->MultiSampleQualities(multiSampleType)) == 0)
            hr = D3DERR_NOTAVAILABLE;
        if (qualityLevels != nullptr)
            *qualityLevels = SUCCEEDED(hr) ? levels : 0;
        return adapter_->Traced(hr, "CheckDeviceMultiSampleType(%u, %u, %u, %d, %u)", adapter, deviceType,
                                surfaceFormat, windowed, multiSampleType);
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override
    {
        HRESULT hr = D3D_OK;
        if (adapter != D3DADAPTER_DEFAULT)
            hr = D3DERR_INVALIDCALL;
        else if (!IsDepthFormat(depthStencilFormat) || !IsNullRenderTargetFormat(renderTargetFormat) ||
                 adapter_->IsRefused(depthStencilFormat))
            hr = D3DERR_NOTAVAILABLE;
        return adapter_->Traced(hr, "CheckDepthStencilMatch(%u, %u, %u, %u, %u)", adapter, deviceType,
                                adapterFormat, renderTargetFormat, depthStencilFormat);
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override
    {
        if (adapter != D3DADAPTER_DEFAULT || caps == nullptr)
            return adapter_->Traced(D3DERR_INVALIDCALL, "GetDeviceCaps(%u, %u)", adapter, deviceType);
        *caps = adapter_->Caps();
        caps->DeviceType = deviceType;
        return adapter_->Traced(D3D_OK, "GetDeviceCaps(%u, %u)", adapter, deviceType);
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        const HRESULT hr = MakeDevice(adapter, deviceType, focusWindow, behaviorFlags, parameters, device);
        return adapter_->Traced(hr, "CreateDevice(%u, %u, 0x%X, %ux%u, %u)", adapter, deviceType, behaviorFlags,
                                parameters != nullptr ? parameters->BackBufferWidth : 0,
                                parameters != nullptr ? parameters->BackBufferHeight : 0,
                                parameters != nullptr ? UINT(parameters->BackBufferFormat) : 0u);
    }

private:
    HRESULT FormatAnswer(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const
    {
        if (FindD3DFormat(format) == nullptr || adapter_->IsRefused(format))
            return D3DERR_NOTAVAILABLE;
        const bool buffer = format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32 || format == D3DFMT_VERTEXDATA;
        if (type == D3DRTYPE_VERTEXBUFFER || type == D3DRTYPE_INDEXBUFFER)
            return buffer ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (buffer)
            return D3DERR_NOTAVAILABLE;
        const bool depth = IsDepthFormat(format);
        if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)
            return depth && type != D3DRTYPE_VOLUMETEXTURE ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (depth)
            return D3DERR_NOTAVAILABLE;
        if ((usage & D3DUSAGE_RENDERTARGET) != 0 &&
            (!IsNullRenderTargetFormat(format) || type == D3DRTYPE_VOLUMETEXTURE))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT MakeDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
    {
        if (device == nullptr)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != D3DADAPTER_DEFAULT || parameters == nullptr)
            return D3DERR_INVALIDCALL;
        if (FAILED(adapter_->CreateDeviceResult()))
            return adapter_->CreateDeviceResult();
        const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                  D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                  D3DCREATE_MIXED_VERTEXPROCESSING);
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_MIXED_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        D3DPRESENT_PARAMETERS chosen = *parameters;
        const HRESULT hr = CheckPresentation(chosen);
        if (FAILED(hr))
            return hr;
        D3DDEVICE_CREATION_PARAMETERS creation;
        creation.AdapterOrdinal = adapter;
        creation.DeviceType = deviceType;
        creation.hFocusWindow = focusWindow;
        creation.BehaviorFlags = behaviorFlags;
        *parameters = chosen;
        *device = MakeNullDevice(this, adapter_, creation, chosen);
        return D3D_OK;
    }

public:
    // Fills in what the caller left to the device (size, format, count) and
    // checks the rest against the adapter.
    HRESULT CheckPresentation(D3DPRESENT_PARAMETERS& parameters) const
    {
        const D3DDISPLAYMODE& desktop = adapter_->Desktop();
        if (parameters.Windowed)
        {
            if (parameters.BackBufferWidth == 0)
                parameters.BackBufferWidth = desktop.Width;
            if (parameters.BackBufferHeight == 0)
                parameters.BackBufferHeight = desktop.Height;
            if (parameters.BackBufferFormat == D3DFMT_UNKNOWN)
                parameters.BackBufferFormat = desktop.Format;
            if (parameters.FullScreen_RefreshRateInHz != 0)
                return D3DERR_INVALIDCALL;
        }
        else
        {
            bool found = false;
            for (const D3DDISPLAYMODE& mode : adapter_->Modes())
                found = found || (mode.Width == parameters.BackBufferWidth &&
                                  mode.Height == parameters.BackBufferHeight &&
                                  (parameters.BackBufferFormat == mode.Format ||
                                   (parameters.BackBufferFormat == D3DFMT_A8R8G8B8 &&
                                    mode.Format == D3DFMT_X8R8G8B8)));
            if (!found)
                return D3DERR_INVALIDCALL;
        }
        if (!IsNullDisplayFormat(parameters.BackBufferFormat) || adapter_->IsRefused(parameters.BackBufferFormat))
            return D3DERR_INVALIDCALL;
        if (parameters.BackBufferWidth > adapter_->Caps().MaxTextureWidth * 2 ||
            parameters.BackBufferHeight > adapter_->Caps().MaxTextureHeight * 2)
            return D3DERR_INVALIDCALL;
        if (parameters.BackBufferCount == 0)
            parameters.BackBufferCount = 1;
        if (parameters.BackBufferCount > 3)
            return D3DERR_INVALIDCALL;
        if (parameters.SwapEffect < D3DSWAPEFFECT_DISCARD || parameters.SwapEffect > D3DSWAPEFFECT_COPY)
            return D3DERR_INVALIDCALL;
        if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE)
        {
            const DWORD levels = adapter_->MultiSampleQualities(parameters.MultiSampleType);
            if (parameters.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES || levels == 0 ||
                parameters.MultiSampleQuality >= levels || parameters.SwapEffect != D3DSWAPEFFECT_DISCARD ||
                (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0)
                return D3DERR_INVALIDCALL;
        }
        if (parameters.EnableAutoDepthStencil && !IsDepthFormat(parameters.AutoDepthStencilFormat))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }

private:
    std::shared_ptr<NullAdapter> adapter_;
};

IDirect3D9* MakeNullDirect3D()
{
    return new NullDirect3D();
}

// Registers the back end when the library is linked in.
struct NullRegistration
{
    NullRegistration() { RegisterD3DBackend("null", &MakeNullDirect3D); }
};
NullRegistration g_nullRegistration;

}  // namespace

HRESULT NullCheckPresentation(IDirect3D9* d3d, D3DPRESENT_PARAMETERS& parameters)
{
    auto* null = dynamic_cast<NullDirect3D*>(d3d);
    return null != nullptr ? null->CheckPresentation(parameters) : D3DERR_INVALIDCALL;
}

// ---------------------------------------------------------------------------
// Adapter settings

D3DCAPS9 NullDefaultCaps()
{
    return D3DDeviceCaps(D3DAdapterLimits{});
}

NullAdapter::NullAdapter() : caps_(NullDefaultCaps())
{
    const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (const auto& size : sizes)
    {
        modes_.push_back(D3DDISPLAYMODE{size[0], size[1], kRefreshRate, D3DFMT_X8R8G8B8});
        modes_.push_back(D3DDISPLAYMODE{size[0], size[1], kRefreshRate, D3DFMT_R5G6B5});
    }
    desktop_ = D3DDISPLAYMODE{1920, 1080, kRefreshRate, D3DFMT_X8R8G8B8};
    qualities_[D3DMULTISAMPLE_NONMASKABLE] = 4;
    qualities_[D3DMULTISAMPLE_2_SAMPLES] = 1;
    qualities_[D3DMULTISAMPLE_4_SAMPLES] = 1;
    qualities_[D3DMULTISAMPLE_8_SAMPLES] = 1;
}

void NullAdapter::SetCaps(const D3DCAPS9& caps)
{
    caps_ = caps;
}

D3DCAPS9 NullAdapter::Caps() const
{
    return caps_;
}

void NullAdapter::SetDisplayModes(const std::vector<D3DDISPLAYMODE>& modes)
{
    modes_ = modes;
}

void NullAdapter::SetDesktopMode(const D3DDISPLAYMODE& mode)
{
    desktop_ = mode;
}

void NullAdapter::SetMultiSampleQualities(D3DMULTISAMPLE_TYPE type, DWORD qualityLevels)
{
    if (type >= D3DMULTISAMPLE_NONMASKABLE && type <= D3DMULTISAMPLE_16_SAMPLES)
        qualities_[type] = qualityLevels;
}

void NullAdapter::RefuseFormat(D3DFORMAT format, bool refused)
{
    if (refused)
        refused_.insert(format);
    else
        refused_.erase(format);
}

void NullAdapter::SetCreateDeviceResult(HRESULT result)
{
    createResult_ = result;
}

void NullAdapter::InjectCooperativeLevel(HRESULT result)
{
    cooperative_ = result;
}

void NullAdapter::SetQueryPolls(unsigned polls)
{
    queryPolls_ = polls;
}

void NullAdapter::SetTraceEnabled(bool enabled)
{
    tracing_ = enabled;
}

std::vector<std::string> NullAdapter::TraceLines() const
{
    std::lock_guard<std::mutex> lock(traceMutex_);
    return std::vector<std::string>(trace_.begin(), trace_.end());
}

void NullAdapter::AddTraceLine(std::string line)
{
    std::lock_guard<std::mutex> lock(traceMutex_);
    if (trace_.size() >= kNullTraceLines)
        trace_.pop_front();
    trace_.push_back(std::move(line));
}

void NullAdapter::ClearTrace()
{
    std::lock_guard<std::mutex> lock(traceMutex_);
    trace_.clear();
}

void NullAdapter::Trace(const char* format, ...)
{
    if (!tracing_)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    AddTraceLine(line);
}

HRESULT NullAdapter::Traced(HRESULT result, const char* format, ...)
{
    if (!tracing_)
        return result;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::string text = line;
    text += " = ";
    text += DXGetErrorString(result);
    AddTraceLine(std::move(text));
    return result;
}

IDirect3D9* CreateNullDirect3D9()
{
    return MakeNullDirect3D();
}

NullD3DControls* GetNullD3DControls(IDirect3D9* d3d)
{
    auto* null = dynamic_cast<NullDirect3D*>(d3d);
    return null != nullptr ? &null->Adapter() : nullptr;
}

NullD3DControls* GetNullD3DControls(IDirect3DDevice9* device)
{
    return NullDeviceAdapter(device);
}
