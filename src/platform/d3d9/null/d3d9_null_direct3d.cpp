// The null back end's adapter below the Direct3D object front: its answers
// are set through NullD3DControls. Registered as "null".

#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/null/d3d9_null_internal.h"

#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/d3d9_object_front.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Answers the Direct3D object's questions about its adapter from settings a test can change, and
// creates the null devices. NullAdapterBackEnd holds the settings in a shared NullAdapter and
// passes that same object to each device, so a change made through the controls reaches both. A
// static object registers the back end under its name at start-up. The trace is a bounded queue
// under a mutex, filled by Trace and Traced.
constexpr UINT kRefreshRate = 60;

// The null adapter below the Direct3D object front: what it answers is set
// through NullD3DControls.
class NullAdapterBackEnd final : public D3DAdapterBackEnd
{
public:
    NullAdapterBackEnd() : adapter_(std::make_shared<NullAdapter>()) {}

    NullAdapter& Adapter() { return *adapter_; }

    void Identify(D3DADAPTER_IDENTIFIER9& identifier) override
    {
        // snprintf cuts to the field's size and always ends the string, so a longer text could not
        // overrun the identifier.
        std::snprintf(identifier.Driver, sizeof(identifier.Driver), "null");
        std::snprintf(identifier.Description, sizeof(identifier.Description), "Null Direct3D 9 device");
        std::snprintf(identifier.DeviceName, sizeof(identifier.DeviceName), "null0");
    }

    void DisplayModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop) override
    {
        modes = adapter_->Modes();
        desktop = adapter_->Desktop();
    }

    D3DCAPS9 Caps() override { return adapter_->Caps(); }

    bool OffersFormat(D3DFORMAT format, D3DFormatOffer& offer) override
    {
        // Unknown and refused formats return before offer is written. Any other format is offered
        // as a texture, but depth formats are kept out of volumes.
        if (FindD3DFormat(format) == nullptr || adapter_->IsRefused(format))
            return false;
        const bool depth = IsDepthFormat(format);
        offer.texture = true;
        offer.volume = !depth;
        offer.renderTarget = IsNullRenderTargetFormat(format);
        offer.depth = depth;
        return true;
    }

    // The format is ignored: the levels are set for each multisample type alone.
    DWORD SampleQualities(D3DFORMAT, D3DMULTISAMPLE_TYPE type) override
    {
        return adapter_->MultiSampleQualities(type);
    }

    // No windows here: a window's client area is the desktop.
    bool WindowClientSize(HWND, UINT& width, UINT& height) override
    {
        width = adapter_->Desktop().Width;
        height = adapter_->Desktop().Height;
        return true;
    }

    HRESULT MakeDevice(IDirect3D9* front, const D3DDEVICE_CREATION_PARAMETERS& creation,
                       D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice9** device) override
    {
        // An injected failure ends the call before a device is made, and the device pointer stays
        // unwritten. Success codes, not just D3D_OK, let creation go on.
        if (FAILED(adapter_->CreateDeviceResult()))
            return adapter_->CreateDeviceResult();
        *device = MakeNullDevice(front, adapter_, creation, parameters);
        return D3D_OK;
    }

    // Lent, not owned: the trace is the adapter itself and lives as long as something shares it.
    D3DCallTrace* CallTrace() override { return adapter_.get(); }

private:
    std::shared_ptr<NullAdapter> adapter_;
};

IDirect3D9* MakeNullDirect3D()
{
    return new D3DObjectFront(std::make_unique<NullAdapterBackEnd>());
}

// Registers the back end when the library is linked in.
struct NullRegistration
{
    NullRegistration() { RegisterD3DBackend("null", &MakeNullDirect3D); }
};
// Its constructor runs during static initialisation; that is the whole purpose of this object.
NullRegistration g_nullRegistration;

// Two casts are needed, since the front class is shared by back ends: the first finds the front,
// the second tells whether a null back end sits below it. A null pointer gives null.
NullAdapterBackEnd* NullBackEndOf(IDirect3D9* d3d)
{
    auto* front = dynamic_cast<D3DObjectFront*>(d3d);
    return front != nullptr ? dynamic_cast<NullAdapterBackEnd*>(&front->BackEnd()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Adapter settings

D3DCAPS9 NullDefaultCaps()
{
    return D3DDeviceCaps(D3DAdapterLimits{});
}

NullAdapter::NullAdapter() : caps_(NullDefaultCaps())
{
    const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    // Each size is listed in both formats, so six sizes make twelve modes.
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
    // The type indexes qualities_, so values outside the enumeration's sampled range are ignored.
    // D3DMULTISAMPLE_NONE is also ignored, as it lies below the first accepted type.
    if (type >= D3DMULTISAMPLE_NONMASKABLE && type <= D3DMULTISAMPLE_16_SAMPLES)
        qualities_[type] = qualityLevels;
}

void NullAdapter::RefuseFormat(D3DFORMAT format, bool refused)
{
    // Refusing a format twice or allowing one that was not refused changes nothing.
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
    // The lines are copied under the lock, so the caller's list does not change while calls go on
    // being traced.
    std::lock_guard<std::mutex> lock(traceMutex_);
    return std::vector<std::string>(trace_.begin(), trace_.end());
}

void NullAdapter::AddTraceLine(std::string line)
{
    std::lock_guard<std::mutex> lock(traceMutex_);
    // The oldest line goes before the new one is added, so the queue never exceeds
    // kNullTraceLines.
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
    // Tested before any formatting, so a disabled trace costs neither text nor lock.
    if (!tracing_)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut; the last byte is kept for the terminator.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    AddTraceLine(line);
}

HRESULT NullAdapter::Traced(HRESULT result, const char* format, ...)
{
    // The result is handed back unchanged on both paths, which lets callers wrap a call in a
    // return statement.
    if (!tracing_)
        return result;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The result is added outside the fixed buffer, so it survives even when a long argument list
    // has been cut.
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
    // The controls are the adapter seen through its interface; the caller gets a borrowed pointer
    // and must not delete it.
    NullAdapterBackEnd* null = NullBackEndOf(d3d);
    return null != nullptr ? &null->Adapter() : nullptr;
}

NullD3DControls* GetNullD3DControls(IDirect3DDevice9* device)
{
    return NullDeviceAdapter(device);
}
