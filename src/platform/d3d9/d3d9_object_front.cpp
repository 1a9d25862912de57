/*
 * Answers the Direct3D 9 adapter calls by putting fixed rules in front of what the back end
 * reports, and traces the outcome of the calls on their way out. The checks run from the cheapest
 * refusal inward: ordinal and pointers first, then the device type, then the display format, then
 * the back end's offer for the format in question. Device creation adds a second path, in which a
 * private copy of the presentation parameters is completed, checked and handed to the back end,
 * and reaches the caller only on success. The front keeps no answers between calls, so modes, caps
 * and offers are asked for again each time.
 */
#include "platform/d3d9/d3d9_object_front.h"

#include "platform/d3d9/d3d9_device_front.h"
#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3d9/d3d9_memory.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// These formats describe buffer contents, not pixels, so FormatAnswer settles them before it looks
// at any texture or surface rule.
bool IsBufferResourceFormat(D3DFORMAT format)
{
    return format == D3DFMT_VERTEXDATA || format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32;
}

// The back-buffer formats of Direct3D 9 this layer knows (the adapter
// decides which it draws).
bool IsBackBufferKind(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A1R5G5B5 ||
           format == D3DFMT_R5G6B5;
}

// A display mode takes a back buffer of its own format, or the same with alpha.
bool ModeTakes(const D3DDISPLAYMODE& mode, D3DFORMAT backBuffer)
{
    // The match runs one way: an X8R8G8B8 mode takes an A8R8G8B8 back buffer, while an R5G6B5 mode
    // takes R5G6B5 and not A1R5G5B5.
    return backBuffer == mode.Format || (backBuffer == D3DFMT_A8R8G8B8 && mode.Format == D3DFMT_X8R8G8B8);
}

} // namespace

// The front owns the back end from here on. The pointer must not be null, since the methods use it
// without a test.
D3DObjectFront::D3DObjectFront(std::unique_ptr<D3DAdapterBackEnd> backEnd) : backEnd_(std::move(backEnd)) {}

// Traces a call whose answer is not an HRESULT; the caller writes the answer into the format
// itself.
void D3DObjectFront::Trace(const char* format, ...)
{
    D3DCallTrace* trace = backEnd_->CallTrace();
    // Tested before any formatting, so a call made while tracing is off costs no string work.
    if (trace == nullptr || !trace->Tracing())
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer text at 511 characters and still ends it with a NUL.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    trace->AddTraceLine(line);
}

// Hands back the result it was given, traced or not, so a method can end in a single return
// statement that both logs and answers.
HRESULT D3DObjectFront::Traced(HRESULT result, const char* format, ...)
{
    D3DCallTrace* trace = backEnd_->CallTrace();
    if (trace == nullptr || !trace->Tracing())
        return result;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The result is appended outside the fixed buffer, so a call text that was cut short still
    // shows its outcome.
    std::string text = line;
    text += " = ";
    text += DXGetErrorString(result);
    trace->AddTraceLine(std::move(text));
    return result;
}

// Relies on the device types being consecutive values from HAL to NULLREF: 0 lies below HAL and is
// an invalid call, while the reference device lies inside the range and is merely not available.
// Callers test the ordinal before asking, so a wrong adapter outranks an unavailable type.
HRESULT D3DObjectFront::DeviceTypeAnswer(D3DDEVTYPE type)
{
    if (type < D3DDEVTYPE_HAL || type > D3DDEVTYPE_NULLREF)
        return D3DERR_INVALIDCALL;
    return type == D3DDEVTYPE_HAL ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The offer is read only after OffersFormat has returned true. A display format must also be
// drawable, so one the adapter can merely sample is refused.
bool D3DObjectFront::IsDisplayFormat(D3DFORMAT format)
{
    D3DFormatOffer offer;
    return (format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5) && backEnd_->OffersFormat(format, offer) &&
           offer.renderTarget;
}

bool D3DObjectFront::IsBackBufferFormat(D3DFORMAT format)
{
    D3DFormatOffer offer;
    return IsBackBufferKind(format) && backEnd_->OffersFormat(format, offer) && offer.renderTarget;
}

HRESULT D3DObjectFront::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    // Both tests come before the write below, so a refused call leaves the caller's structure
    // untouched.
    if (adapter != D3DADAPTER_DEFAULT || identifier == nullptr)
        return Traced(D3DERR_INVALIDCALL, "GetAdapterIdentifier(%u, 0x%X)", adapter, flags);
    *identifier = D3DADAPTER_IDENTIFIER9{};
    // The structure was zeroed just before, so whatever the back end does not fill in reads as
    // zero.
    backEnd_->Identify(*identifier);
    return Traced(D3D_OK, "GetAdapterIdentifier(%u, 0x%X)", adapter, flags);
}

UINT D3DObjectFront::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    // A count cannot carry an error code, so an unknown adapter simply has 0 modes.
    UINT count = 0;
    if (adapter == D3DADAPTER_DEFAULT)
    {
        std::vector<D3DDISPLAYMODE> modes;
        D3DDISPLAYMODE desktop{};
        backEnd_->DisplayModes(modes, desktop);
        for (const D3DDISPLAYMODE& mode : modes)
            count += mode.Format == format ? 1 : 0;
    }
    Trace("GetAdapterModeCount(%u, %u) = %u", adapter, format, count);
    return count;
}

HRESULT D3DObjectFront::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* displayMode)
{
    // This initial value is also the answer when the index runs past the last matching mode, which
    // is how a caller counting upwards finds the end. The caller's structure is then left alone.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (adapter != D3DADAPTER_DEFAULT || displayMode == nullptr)
        hr = D3DERR_INVALIDCALL;
    else if (!IsDisplayFormat(format))
        hr = D3DERR_NOTAVAILABLE;
    else
    {
        std::vector<D3DDISPLAYMODE> modes;
        D3DDISPLAYMODE desktop{};
        backEnd_->DisplayModes(modes, desktop);
        UINT seen = 0;
        // The index counts modes of the asked format only, because seen advances only when the
        // format matches. With modes X8R8G8B8, R5G6B5, X8R8G8B8, index 1 of X8R8G8B8 is the third
        // entry.
        for (const D3DDISPLAYMODE& mode : modes)
            if (mode.Format == format && seen++ == index)
            {
                *displayMode = mode;
                hr = D3D_OK;
                break;
            }
    }
    return Traced(hr, "EnumAdapterModes(%u, %u, %u)", adapter, format, index);
}

HRESULT D3DObjectFront::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != D3DADAPTER_DEFAULT || mode == nullptr)
        return Traced(D3DERR_INVALIDCALL, "GetAdapterDisplayMode(%u)", adapter);
    std::vector<D3DDISPLAYMODE> modes;
    // The desktop mode goes straight into the caller's structure; the list is needed only to make
    // the call and is dropped.
    backEnd_->DisplayModes(modes, *mode);
    return Traced(D3D_OK, "GetAdapterDisplayMode(%u)", adapter);
}

HRESULT D3DObjectFront::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                        D3DFORMAT backBufferFormat, BOOL windowed)
{
    HRESULT hr = adapter != D3DADAPTER_DEFAULT ? D3DERR_INVALIDCALL : DeviceTypeAnswer(type);
    // An unknown back-buffer format means "the desktop's" and so passes for a windowed device
    // only; full screen it is not available. A named format must be one the adapter can draw into,
    // windowed or not.
    if (SUCCEEDED(hr) && !IsDisplayFormat(adapterFormat))
        hr = D3DERR_NOTAVAILABLE;
    else if (SUCCEEDED(hr) && (backBufferFormat == D3DFMT_UNKNOWN ? !windowed : !IsBackBufferFormat(backBufferFormat)))
        hr = D3DERR_NOTAVAILABLE;
    return Traced(hr, "CheckDeviceType(%u, %u, %u, %u, %d)", adapter, type, adapterFormat, backBufferFormat,
                  windowed);
}

// CheckDeviceFormat calls this once the adapter, device type and display format have passed. The
// order matters: buffers, then depth, then colour, with the one qualified success left until every
// refusal has been ruled out.
HRESULT D3DObjectFront::FormatAnswer(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format)
{
    const bool bufferType = type == D3DRTYPE_VERTEXBUFFER || type == D3DRTYPE_INDEXBUFFER;
    // Format and resource type must both be of the buffer kind: INDEX16 for an index buffer is
    // fine, INDEX16 for a texture or A8R8G8B8 for a vertex buffer is not.
    if (IsBufferResourceFormat(format) || bufferType)
        return IsBufferResourceFormat(format) && bufferType ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (FindD3DFormat(format) == nullptr)
        return D3DERR_NOTAVAILABLE;
    D3DFormatOffer offer;
    if (!backEnd_->OffersFormat(format, offer))
        return D3DERR_NOTAVAILABLE;
    const bool texture = type == D3DRTYPE_TEXTURE || type == D3DRTYPE_CUBETEXTURE;
    const bool volume = type == D3DRTYPE_VOLUMETEXTURE || type == D3DRTYPE_VOLUME;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)
    {
        // Depth surfaces, and depth textures where the adapter samples them.
        const bool kept = type == D3DRTYPE_SURFACE || (type == D3DRTYPE_TEXTURE && offer.texture);
        return IsDepthFormat(format) && offer.depth && kept ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // A depth format asked for without the depth-stencil usage is refused, so the tests below deal
    // with colour formats only.
    if (IsDepthFormat(format))
        return D3DERR_NOTAVAILABLE;
    // Volumes are refused as targets even when the format itself can be drawn into.
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && (!offer.renderTarget || volume))
        return D3DERR_NOTAVAILABLE;
    // A plain surface is neither texture nor volume and passes here on the strength of being
    // offered at all.
    if ((texture && !offer.texture) || (volume && !offer.volume))
        return D3DERR_NOTAVAILABLE;
    // D3DOK_NOAUTOGEN is a success code: the texture can be made, but its mip levels are not
    // generated. Returned any earlier, it would hide a real refusal.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) != 0 && (IsCompressedFormat(format) || !offer.renderTarget))
        return D3DOK_NOAUTOGEN;
    return D3D_OK;
}

HRESULT D3DObjectFront::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                          D3DRESOURCETYPE resourceType, D3DFORMAT format)
{
    HRESULT hr = adapter != D3DADAPTER_DEFAULT ? D3DERR_INVALIDCALL : DeviceTypeAnswer(type);
    if (SUCCEEDED(hr) && !IsDisplayFormat(adapterFormat))
        hr = D3DERR_NOTAVAILABLE;
    else if (SUCCEEDED(hr))
        hr = FormatAnswer(usage, resourceType, format);
    return Traced(hr, "CheckDeviceFormat(%u, %u, %u, 0x%X, %u, %u)", adapter, type, adapterFormat, usage,
                  resourceType, format);
}

HRESULT D3DObjectFront::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                                   D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels)
{
    HRESULT hr = D3D_OK;
    DWORD levels = 0;
    D3DFormatOffer offer;
    // The chain stops at the first refusal. The empty branch is deliberate: its condition stores
    // the device type's answer in hr, which stays as the failure or becomes D3D_OK for the
    // branches after it. No multisampling counts as one quality level without asking the back end.
    if (adapter != D3DADAPTER_DEFAULT || samples > D3DMULTISAMPLE_16_SAMPLES)
        hr = D3DERR_INVALIDCALL;
    else if (FAILED(hr = DeviceTypeAnswer(type)))
    {
    }
    else if (FindD3DFormat(format) == nullptr || IsCompressedFormat(format) || !backEnd_->OffersFormat(format, offer) ||
             !(offer.renderTarget || offer.depth))
        hr = D3DERR_NOTAVAILABLE;
    else if (samples == D3DMULTISAMPLE_NONE)
        levels = 1;
    else if ((levels = backEnd_->SampleQualities(format, samples)) == 0)
        hr = D3DERR_NOTAVAILABLE;
    // The level count is optional. On failure it is set to 0, so a caller never reads a stale
    // value.
    if (qualityLevels != nullptr)
        *qualityLevels = SUCCEEDED(hr) ? levels : 0;
    return Traced(hr, "CheckDeviceMultiSampleType(%u, %u, %u, %d, %u)", adapter, type, format, windowed, samples);
}

HRESULT D3DObjectFront::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                               D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    HRESULT hr = adapter != D3DADAPTER_DEFAULT ? D3DERR_INVALIDCALL : DeviceTypeAnswer(type);
    D3DFormatOffer target;
    D3DFormatOffer depth;
    // Each offer is tested only after its own OffersFormat call succeeded. Every mismatch gives
    // the same answer, whichever format caused it.
    if (SUCCEEDED(hr) &&
        (!IsDisplayFormat(adapterFormat) || !backEnd_->OffersFormat(renderTargetFormat, target) ||
         !target.renderTarget || !IsDepthFormat(depthStencilFormat) ||
         !backEnd_->OffersFormat(depthStencilFormat, depth) || !depth.depth))
        hr = D3DERR_NOTAVAILABLE;
    return Traced(hr, "CheckDepthStencilMatch(%u, %u, %u, %u, %u)", adapter, type, adapterFormat,
                  renderTargetFormat, depthStencilFormat);
}

HRESULT D3DObjectFront::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    HRESULT hr = adapter != D3DADAPTER_DEFAULT || caps == nullptr ? D3DERR_INVALIDCALL : DeviceTypeAnswer(type);
    if (SUCCEEDED(hr))
    {
        *caps = backEnd_->Caps();
        // Set after the back end's caps are copied in, since the copy would overwrite them.
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
    }
    return Traced(hr, "GetDeviceCaps(%u, %u)", adapter, type);
}

// Works on the parameters in place, and a refusal can leave them partly completed; a caller that
// needs the old values must pass a copy, as MakeDevice does. Missing values are filled in before
// the format and size checks, so those see the final ones.
HRESULT D3DObjectFront::CheckPresentation(D3DPRESENT_PARAMETERS& parameters, HWND focusWindow)
{
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{};
    backEnd_->DisplayModes(modes, desktop);
    if (parameters.Windowed)
    {
        // Each missing side is filled on its own: a request of 800x0 over a 640x480 client area
        // becomes 800x480. The client area must have both sides above zero even when only one is
        // needed.
        if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0)
        {
            // The client area of the device's window, as Direct3D 9 takes it.
            const HWND window = parameters.hDeviceWindow != nullptr ? parameters.hDeviceWindow : focusWindow;
            UINT width = 0;
            UINT height = 0;
            if (!backEnd_->WindowClientSize(window, width, height) || width == 0 || height == 0)
                return D3DERR_INVALIDCALL;
            if (parameters.BackBufferWidth == 0)
                parameters.BackBufferWidth = width;
            if (parameters.BackBufferHeight == 0)
                parameters.BackBufferHeight = height;
        }
        if (parameters.BackBufferFormat == D3DFMT_UNKNOWN)
            parameters.BackBufferFormat = desktop.Format;
        // A refresh rate belongs to a full-screen mode, so a windowed device must leave it at 0.
        if (parameters.FullScreen_RefreshRateInHz != 0)
            return D3DERR_INVALIDCALL;
    }
    else
    {
        // Full screen nothing is completed: size and format have to fit one of the adapter's
        // modes. The refresh rate is not compared.
        bool found = false;
        for (const D3DDISPLAYMODE& mode : modes)
            found = found || (mode.Width == parameters.BackBufferWidth && mode.Height == parameters.BackBufferHeight &&
                              ModeTakes(mode, parameters.BackBufferFormat));
        if (!found)
            return D3DERR_INVALIDCALL;
    }
    if (!IsBackBufferFormat(parameters.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    const D3DCAPS9 caps = backEnd_->Caps();
    // Applies to sizes taken from the window too, so a very large window can be refused here.
    if (parameters.BackBufferWidth > caps.MaxTextureWidth || parameters.BackBufferHeight > caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    // Zero asks for the default of one; after that, 1 to 3 are accepted.
    if (parameters.BackBufferCount == 0)
        parameters.BackBufferCount = 1;
    if (parameters.BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    // DISCARD is 1, so a structure left at zero fails here.
    if (parameters.SwapEffect < D3DSWAPEFFECT_DISCARD || parameters.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (parameters.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES)
        return D3DERR_INVALIDCALL;
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        const DWORD levels = backEnd_->SampleQualities(parameters.BackBufferFormat, parameters.MultiSampleType);
        // Quality is an index below the level count: with 4 levels, 0 to 3 pass. Multisampling
        // also needs the DISCARD swap effect and a back buffer that is not lockable.
        if (levels == 0 || parameters.MultiSampleQuality >= levels || parameters.SwapEffect != D3DSWAPEFFECT_DISCARD ||
            (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0)
            return D3DERR_INVALIDCALL;
    }
    if (parameters.EnableAutoDepthStencil)
    {
        D3DFormatOffer depth;
        if (!IsDepthFormat(parameters.AutoDepthStencilFormat) ||
            !backEnd_->OffersFormat(parameters.AutoDepthStencilFormat, depth) || !depth.depth)
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT D3DObjectFront::MakeDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    // Tested alone and first, so the output can be cleared before anything else is able to fail;
    // later refusals then leave a null device.
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || parameters == nullptr)
        return D3DERR_INVALIDCALL;
    if (const HRESULT typeAnswer = DeviceTypeAnswer(type); FAILED(typeAnswer))
        return typeAnswer;
    // Exactly one way of processing vertices.
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // Subtracting one and masking clears the lowest set bit, so anything left means two or more
    // flags. 0x40 & 0x3F is 0 and passes; 0x60 & 0x5F is 0x40 and is refused.
    if (processing == 0 || (processing & (processing - 1)) != 0)
        return D3DERR_INVALIDCALL;
    // A copy, so a refused or failed creation leaves the caller's parameters as they were.
    D3DPRESENT_PARAMETERS chosen = *parameters;
    if (const HRESULT checked = CheckPresentation(chosen, focusWindow); FAILED(checked))
        return checked;
    const D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviorFlags};
    const HRESULT hr = backEnd_->MakeDevice(this, creation, chosen, device);
    // The caller learns the completed size, format and buffer count only from a device that
    // exists.
    if (SUCCEEDED(hr))
        *parameters = chosen;
    return hr;
}

HRESULT D3DObjectFront::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                     D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    // Creation runs before the trace line is built, so a success logs the completed size and
    // format, and a failure logs what the caller passed. Null parameters are logged as zeros.
    const HRESULT hr = MakeDevice(adapter, type, focusWindow, behaviorFlags, parameters, device);
    return Traced(hr, "CreateDevice(%u, %u, 0x%X, %ux%u, %u)", adapter, type, behaviorFlags,
                  parameters != nullptr ? parameters->BackBufferWidth : 0,
                  parameters != nullptr ? parameters->BackBufferHeight : 0,
                  parameters != nullptr ? UINT(parameters->BackBufferFormat) : 0u);
}

HRESULT CheckPresentationOf(IDirect3D9* d3d, D3DPRESENT_PARAMETERS& parameters, HWND focusWindow)
{
    // A null object fails the cast as well and gets D3D_OK, with the parameters neither completed
    // nor checked.
    auto* front = dynamic_cast<D3DObjectFront*>(d3d);
    return front != nullptr ? front->CheckPresentation(parameters, focusWindow) : D3D_OK;
}
