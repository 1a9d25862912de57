/*
 * Carries the part of a Direct3D 9 device that does not depend on the back end: it checks
 * arguments, keeps the device state and passes accepted work on. A setter stores into state_ first
 * and, where a back end caches the value, marks it in changes_ only on success; clears and draws
 * then hand both over. A clear may be held back in waiting_, so a call that reads pixels, writes
 * them or moves the area of the clear has to settle it first, or show that it replaces it. Open
 * must succeed before the other calls make sense. After the final release the object lives on
 * until the last resource counted in tally_ is gone.
 */
#include "platform/d3d9/d3d9_device_front.h"

#include "platform/d3d9/d3d9_object_front.h"

#include "platform/d3d9/d3d9_formats.h"
#include "platform/win32/platform_notice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The bound given to ShaderFunctionTokens, 1048576 tokens or 4 MiB, so that a program without an
// end token does not have it searched for without limit.
constexpr size_t kMaxShaderTokens = size_t(1) << 20;

} // namespace

// A flag added to the struct must be reset here too, or it stays marked after a back end has taken
// it in. registerVersions is left out because those are running counters: setting one back could
// make a changed register file look unchanged to a reader that compares versions.
void D3DStateChanges::ClearAll()
{
    any = false;
    std::memset(renderStates, 0, sizeof renderStates);
    anyRenderState = false;
    stages = 0;
    stageConstant = false;
    samplers = 0;
    textures = 0;
    transforms = 0;
    lights = material = viewport = scissor = false;
    targets = 0;
    declaration = programs = false;
    all = false;
}

// Takes a reference on d3d that the destructor gives back. The tally is told to call LastGone with
// this device as its owner, which is how a released device learns that its last resource has gone.
// The back end is held by reference and must outlive the device.
D3DDeviceFront::D3DDeviceFront(IDirect3D9* d3d, D3DDeviceBackEnd& backEnd, D3DCallTrace* trace)
    : d3d_(d3d), backEnd_(backEnd), trace_(trace)
{
    d3d_->AddRef();
    tally_.lastGone = &LastGone;
    tally_.lastGoneOwner = this;
    // 257 spreads 8 bits evenly over 16, which makes the ramp the identity: 0 stays 0, 128 becomes
    // 32896 and 255 becomes 65535.
    for (WORD i = 0; i < 256; ++i)
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = WORD(i * 257);
}

D3DDeviceFront::~D3DDeviceFront()
{
    d3d_->Release();
}

// The order matters. OpenDevice takes the parameters by reference and may adjust them, so present_
// is copied afterwards, and RestoreState reads both present_ and caps_, so it comes last. If
// OpenDevice fails, nothing is stored.
HRESULT D3DDeviceFront::Open(const D3DDEVICE_CREATION_PARAMETERS& creation, D3DPRESENT_PARAMETERS& parameters)
{
    const HRESULT result = backEnd_.OpenDevice(parameters);
    if (FAILED(result))
        return result;
    creation_ = creation;
    present_ = parameters;
    backEnd_.DeviceCaps(caps_);
    RestoreState();
    return D3D_OK;
}

// Shared by Open and a successful Reset. It puts every state back to its default for the present
// back-buffer size and then binds back buffer 0 and the automatic depth-stencil surface, so the
// swap surfaces must already exist.
void D3DDeviceFront::RestoreState()
{
    state_.Restore(present_.BackBufferWidth, present_.BackBufferHeight, caps_.MaxUserClipPlanes,
                   present_.EnableAutoDepthStencil != FALSE, caps_.VertexShaderVersion >= D3DVS_VERSION(3, 0));
    state_.SetRenderTarget(0, backEnd_.SwapBackBuffer(0));
    state_.SetDepthStencilSurface(backEnd_.AutoDepthStencil());
    // Single marks are dropped because the flag set next, all, tells the back end to take
    // everything over again. The register versions are raised rather than zeroed, so a copy made
    // under an older version counts as out of date.
    changes_.Clear();
    Change().all = true;
    // The register files went back to zero.
    for (uint64_t& version : changes_.registerVersions)
        ++version;
    inScene_ = false;
}

// Runs when the application has let go of the device, which may still have resources pointing to
// it. Dropping the bindings can make the last of them disappear and call LastGone from inside this
// method; releasing_ keeps the device from being deleted under its own feet. Only then is
// released_ set, which lets a later LastGone delete it.
void D3DDeviceFront::OnRelease()
{
    // Nothing can look at the targets any more.
    waiting_ = WaitingClear{};
    releasing_ = true;
    ReleaseBindings();
    releasing_ = false;
    released_ = true;
}

// The tally calls this when no counted object is left. For a device still in use released_ is
// false and nothing happens. If the application releases the device while holding one texture, the
// device stays until that texture goes, and this call deletes it. Nothing may touch the device
// afterwards.
void D3DDeviceFront::LastGone(void* owner)
{
    auto* device = static_cast<D3DDeviceFront*>(owner);
    if (device->released_ && !device->releasing_)
        delete device;
}

// state_ lets go first, so that it no longer refers to the swap surfaces when they are closed at
// the end. The declarations made for vertex formats each have one reference owned by the map,
// given back here before the map is emptied.
void D3DDeviceFront::ReleaseBindings()
{
    // They may hold the last references to resources.
    state_.ReleaseBindings();
    for (auto& entry : fvfDeclarations_)
        entry.second->Release();
    fvfDeclarations_.clear();
    backEnd_.CloseSwapSurfaces();
}

namespace {

// Tries the three texture classes of this layer in turn. A null texture or one of another class
// gives null, which callers take as a refusal. The state returned belongs to the texture and lasts
// no longer than it.
const TextureState* TextureStateOf(IDirect3DBaseTexture9* texture)
{
    if (auto* flat = dynamic_cast<MemoryTexture*>(texture))
        return &flat->State();
    if (auto* cube = dynamic_cast<MemoryCubeTexture*>(texture))
        return &cube->State();
    if (auto* volume = dynamic_cast<MemoryVolumeTexture*>(texture))
        return &volume->State();
    return nullptr;
}

// UpdateTexture's rules on two textures of the same kind.
bool MayUpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination)
{
    const TextureState* from = TextureStateOf(source);
    const TextureState* to = TextureStateOf(destination);
    // Only filled in because CheckTextureUpdate asks for it; here the verdict alone counts.
    UINT skip = 0;
    return from != nullptr && to != nullptr && source->GetType() == destination->GetType() &&
           SUCCEEDED(CheckTextureUpdate(*from, *to, skip));
}

} // namespace

// The gate for surfaces handed in by an application: null comes back for a null pointer, for a
// class that is not this layer's and for a surface of another device. Callers can therefore test
// one pointer before they use Desc or Image. No reference is taken.
MemorySurface* D3DDeviceFront::OwnSurface(IDirect3DSurface9* surface) const
{
    auto* memory = dynamic_cast<MemorySurface*>(surface);
    return memory != nullptr && memory->Device() == static_cast<const IDirect3DDevice9*>(this) ? memory : nullptr;
}

namespace {

// A rectangle of a copy or fill: null is the whole surface; else it is not
// empty, lies inside and keeps to whole blocks of a compressed format.
bool CopyRect(const MemorySurface& surface, const RECT* rect, RECT& out)
{
    const MemoryImage& image = surface.Image();
    if (rect == nullptr)
    {
        out = RECT{0, 0, LONG(image.Width()), LONG(image.Height())};
        return true;
    }
    // ToBox does the checking; the box itself is not needed. out is written only when the answer
    // is true, so a caller must not read it after a refusal.
    D3DBOX box;
    if (!image.ToBox(rect, box))
        return false;
    out = *rect;
    return true;
}

} // namespace

// Asks the object through its public interface, so it works for textures, buffers, declarations
// and programs alike. GetDevice hands over a reference, which is given back at once; after that
// the pointer is compared and not followed. object must not be null, so callers test for that
// first.
template <class T>
bool D3DDeviceFront::OfThisDevice(T* object)
{
    IDirect3DDevice9* device = nullptr;
    if (FAILED(object->GetDevice(&device)) || device == nullptr)
        return false;
    device->Release();
    return device == static_cast<IDirect3DDevice9*>(this);
}

// Leaves before any formatting when nobody is tracing, which keeps the cost of a traced call low.
// withResult is for calls that return an HRESULT, whose name is then appended.
void D3DDeviceFront::TraceLine(bool withResult, HRESULT result, const char* format, ...)
{
    if (!trace_->Tracing())
        return;
    // vsnprintf cuts a longer line at 511 characters and still ends it with a zero. The result is
    // added to the string afterwards, so it survives the cut.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::string text = line;
    if (withResult)
    {
        text += " = ";
        text += DXGetErrorString(result);
    }
    trace_->AddTraceLine(std::move(text));
}

// ---------------------------------------------------------------------------
// Device and presentation

HRESULT D3DDeviceFront::TestCooperativeLevel()
{
    return Traced(backEnd_.CooperativeLevel(), "TestCooperativeLevel()");
}

UINT D3DDeviceFront::GetAvailableTextureMem()
{
    return backEnd_.AvailableTextureMemory();
}

// Reports success without asking the back end, so callers must not expect a change in memory use.
HRESULT D3DDeviceFront::EvictManagedResources()
{
    return Traced(D3D_OK, "EvictManagedResources()");
}

// The caller gets a reference of its own and has to release it.
HRESULT D3DDeviceFront::GetDirect3D(IDirect3D9** d3d)
{
    if (d3d == nullptr)
        return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *d3d = d3d_;
    return D3D_OK;
}

HRESULT D3DDeviceFront::GetDeviceCaps(D3DCAPS9* caps)
{
    if (caps == nullptr)
        return D3DERR_INVALIDCALL;
    *caps = caps_;
    return Traced(D3D_OK, "GetDeviceCaps()");
}

HRESULT D3DDeviceFront::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || mode == nullptr)
        return D3DERR_INVALIDCALL;
    return backEnd_.DisplayMode(present_, *mode);
}

HRESULT D3DDeviceFront::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    if (parameters == nullptr)
        return D3DERR_INVALIDCALL;
    *parameters = creation_;
    return D3D_OK;
}

// The hot spot must lie inside the bitmap: for one of 32 by 32, 31 is accepted and 32 refused. A
// null bitmap makes OwnSurface return null, so desc stays null and the call fails before any size
// is read.
HRESULT D3DDeviceFront::SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap)
{
    // The bitmap's pixels are about to be read, and a clear still waiting could be meant for them.
    SettleClear();
    HRESULT hr = D3DERR_INVALIDCALL;
    const MemorySurface* cursor = OwnSurface(cursorBitmap);
    const D3DSURFACE_DESC* desc = cursor != nullptr ? &cursor->Desc() : nullptr;
    if (desc != nullptr && desc->Format == D3DFMT_A8R8G8B8 && xHotSpot < desc->Width && yHotSpot < desc->Height &&
        desc->Width <= 256 && desc->Height <= 256)
        hr = backEnd_.SetCursorImage(cursorBitmap, xHotSpot, yHotSpot);
    return Traced(hr, "SetCursorProperties(%u, %u)", xHotSpot, yHotSpot);
}

void D3DDeviceFront::SetCursorPosition(int x, int y, DWORD flags)
{
    // The window's own cursor follows the mouse; nothing is drawn here.
    Trace("SetCursorPosition(%d, %d, 0x%X)", x, y, flags);
}

// show is reduced to TRUE or FALSE before it is stored, so ShowCursor(5) followed by another call
// returns 1 and not 5.
BOOL D3DDeviceFront::ShowCursor(BOOL show)
{
    const BOOL previous = cursorShown_;
    cursorShown_ = show ? TRUE : FALSE;
    backEnd_.ShowCursorImage(cursorShown_ != FALSE);
    Trace("ShowCursor(%d) = %d", show, previous);
    return previous;
}

// A null argument, an open scene, a lost device or a driver error is answered before anything is
// released, so the bindings survive such a call. Any other level, including a device waiting to be
// reset, goes on to the real attempt. After that point the bindings are gone even if the reset
// fails.
HRESULT D3DDeviceFront::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    // The waiting clear belongs to the targets bound now, so it must run before they are let go.
    SettleClear();
    HRESULT hr = D3DERR_INVALIDCALL;
    const HRESULT level = backEnd_.CooperativeLevel();
    if (parameters == nullptr || inScene_)
        hr = D3DERR_INVALIDCALL;
    else if (level == D3DERR_DEVICELOST || level == D3DERR_DRIVERINTERNALERROR)
        hr = level;
    else
    {
        // Like Direct3D 9: the device lets go of what it holds first, and a
        // reset that cannot go on (a default-pool resource or a swap surface
        // still held) leaves the device waiting for another one.
        state_.ReleaseBindings();
        // An empty text means that nothing stands against the reset. The checks below run only
        // until one of them fills it in.
        char refusal[96] = "";
        // Counting has to follow the release of the bindings. A default-pool texture that the
        // application has released but left bound lives only through state_; once that lets go, it
        // no longer counts as alive.
        if (const unsigned live = tally_.Live(D3DPOOL_DEFAULT); live != 0)
            std::snprintf(refusal, sizeof refusal, "%u default-pool resources are still alive", live);
        else if (SwapSurfacesHeld())
            std::snprintf(refusal, sizeof refusal, "a swap-chain surface is still held");
        // A working copy, since the check and the back end may adjust the values. present_ and the
        // caller's structure receive them only when the reset has succeeded.
        D3DPRESENT_PARAMETERS chosen = *parameters;
        if (refusal[0] == '\0' && FAILED(CheckPresentationOf(d3d_, chosen, creation_.hFocusWindow)))
            std::snprintf(refusal, sizeof refusal, "the adapter refuses the presentation parameters");
        // The back end is called even when the front has refused, with the reason as text, so that
        // it can enter the state of a failed reset. Without a refusal it gets null and reopens
        // with the chosen parameters.
        hr = backEnd_.Reopen(chosen, refusal[0] != '\0' ? refusal : nullptr);
        if (SUCCEEDED(hr))
        {
            present_ = chosen;
            *parameters = chosen;
            RestoreState();
        }
    }
    return Traced(hr, "Reset(%ux%u, %u, windowed %d)", parameters ? parameters->BackBufferWidth : 0,
                  parameters ? parameters->BackBufferHeight : 0,
                  parameters ? UINT(parameters->BackBufferFormat) : 0u, parameters ? parameters->Windowed : 0);
}

// A count above 1 means that someone besides the device holds the surface. That is only true once
// state_ has released its bindings, as a bound back buffer would otherwise count too. present_
// still describes the old swap chain here, whose surfaces are the ones to look at.
bool D3DDeviceFront::SwapSurfacesHeld()
{
    // The device holds one reference on each.
    for (UINT i = 0; i < present_.BackBufferCount; ++i)
        if (const MemorySurface* back = OwnSurface(backEnd_.SwapBackBuffer(i)); back != nullptr && back->RefCount() > 1)
            return true;
    const MemorySurface* depth = OwnSurface(backEnd_.AutoDepthStencil());
    return depth != nullptr && depth->RefCount() > 1;
}

// The rectangles, window and region are ignored: the whole frame is shown in the device's own
// window.
HRESULT D3DDeviceFront::Present(const RECT*, const RECT*, HWND, const void*)
{
    // What is shown is the colour; a waiting depth or stencil clear waits on.
    if ((waiting_.flags & D3DCLEAR_TARGET) != 0)
        SettleClear();
    HRESULT hr = D3D_OK;
    // Inside a scene the call is invalid whatever the device's level. Otherwise a driver error is
    // passed on as it is, and any other level but D3D_OK becomes D3DERR_DEVICELOST, so a device
    // that is ready for a reset also reports itself lost here; TestCooperativeLevel tells the two
    // apart.
    const HRESULT level = backEnd_.CooperativeLevel();
    if (inScene_)
        hr = D3DERR_INVALIDCALL;
    else if (level == D3DERR_DRIVERINTERNALERROR)
        hr = level;
    else if (level != D3D_OK)
        hr = D3DERR_DEVICELOST;
    else
        hr = backEnd_.PresentFrame();
    return Traced(hr, "Present()");
}

// Only swap chain 0 exists. The caller gets a reference to release, and holding on to it makes a
// later Reset fail through SwapSurfacesHeld. On failure the output is set to null if there is one.
HRESULT D3DDeviceFront::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE,
                                      IDirect3DSurface9** surface)
{
    IDirect3DSurface9* found = nullptr;
    if (surface != nullptr && swapChain == 0 && backBuffer < present_.BackBufferCount)
        found = backEnd_.SwapBackBuffer(backBuffer);
    if (found == nullptr)
    {
        if (surface != nullptr)
            *surface = nullptr;
        return Traced(D3DERR_INVALIDCALL, "GetBackBuffer(%u, %u)", swapChain, backBuffer);
    }
    found->AddRef();
    *surface = found;
    return Traced(D3D_OK, "GetBackBuffer(%u, %u)", swapChain, backBuffer);
}

// Answers with a value-initialised status and does not ask the back end, so the result does not
// follow the beam.
HRESULT D3DDeviceFront::GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status)
{
    if (swapChain != 0 || status == nullptr)
        return D3DERR_INVALIDCALL;
    *status = D3DRASTER_STATUS{};
    return D3D_OK;
}

// The ramp is kept for GetGammaRamp to read back. A null ramp or another swap chain leaves the
// stored one alone, and the call is traced all the same.
void D3DDeviceFront::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp)
{
    if (swapChain == 0 && ramp != nullptr)
        gamma_ = *ramp;
    Trace("SetGammaRamp(%u, 0x%X)", swapChain, flags);
}

void D3DDeviceFront::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp)
{
    if (swapChain == 0 && ramp != nullptr)
        *ramp = gamma_;
}

// ---------------------------------------------------------------------------
// Resources

HRESULT D3DDeviceFront::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    // Receives the number of levels that the check settles on. MakeTexture gets this and not
    // levels, because 0 levels asks Direct3D for the full chain, which for 256 by 64 is 9 levels.
    UINT count = 0;
    HRESULT hr = CheckTextureCreation(D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool, count);
    // Shared handles are not supported, so a non-null one refuses the call. This overrides
    // whatever the check found, and in the other branch the output is set to null before anything
    // is made, so a failed creation leaves no stale pointer.
    if (texture == nullptr || sharedHandle != nullptr)
        hr = D3DERR_INVALIDCALL;
    else
    {
        *texture = nullptr;
        IDirect3DBaseTexture9* made = nullptr;
        if (SUCCEEDED(hr))
            hr = backEnd_.MakeTexture(&tally_, D3DRTYPE_TEXTURE, width, height, 1, count, usage, format, pool,
                                        &made);
        // The downcast relies on the back end having made a texture of the kind it was asked for;
        // nothing checks it here.
        if (SUCCEEDED(hr))
            *texture = static_cast<IDirect3DTexture9*>(made);
    }
    return Traced(hr, "CreateTexture(%u, %u, %u, 0x%X, %u, %u)", width, height, levels, usage, format, pool);
}

// Works as CreateTexture does, with a real depth passed to both the check and the back end, where
// the other two kinds pass 1.
HRESULT D3DDeviceFront::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                            HANDLE* sharedHandle)
{
    UINT count = 0;
    HRESULT hr =
        CheckTextureCreation(D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format, pool, count);
    if (texture == nullptr || sharedHandle != nullptr)
        hr = D3DERR_INVALIDCALL;
    else
    {
        *texture = nullptr;
        IDirect3DBaseTexture9* made = nullptr;
        if (SUCCEEDED(hr))
            hr = backEnd_.MakeTexture(&tally_, D3DRTYPE_VOLUMETEXTURE, width, height, depth, count, usage, format,
                                        pool, &made);
        if (SUCCEEDED(hr))
            *texture = static_cast<IDirect3DVolumeTexture9*>(made);
    }
    return Traced(hr, "CreateVolumeTexture(%u, %u, %u, %u, 0x%X, %u, %u)", width, height, depth, levels, usage,
                  format, pool);
}

// The edge length stands for both width and height, since the faces of a cube are square.
HRESULT D3DDeviceFront::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DCubeTexture9** texture, HANDLE* sharedHandle)
{
    UINT count = 0;
    HRESULT hr =
        CheckTextureCreation(D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, 1, levels, usage, format, pool, count);
    if (texture == nullptr || sharedHandle != nullptr)
        hr = D3DERR_INVALIDCALL;
    else
    {
        *texture = nullptr;
        IDirect3DBaseTexture9* made = nullptr;
        if (SUCCEEDED(hr))
            hr = backEnd_.MakeTexture(&tally_, D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, 1, count, usage,
                                        format, pool, &made);
        if (SUCCEEDED(hr))
            *texture = static_cast<IDirect3DCubeTexture9*>(made);
    }
    return Traced(hr, "CreateCubeTexture(%u, %u, 0x%X, %u, %u)", edgeLength, levels, usage, format, pool);
}

// A vertex buffer has no pixel format, so D3DFMT_VERTEXDATA takes that place in MakeBuffer, which
// serves both kinds of buffer.
HRESULT D3DDeviceFront::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle)
{
    HRESULT hr = CheckVertexBufferCreation(length, usage, fvf, pool);
    if (buffer == nullptr || sharedHandle != nullptr)
        hr = D3DERR_INVALIDCALL;
    else
    {
        *buffer = nullptr;
        IUnknown* made = nullptr;
        if (SUCCEEDED(hr))
            hr = backEnd_.MakeBuffer(&tally_, D3DRTYPE_VERTEXBUFFER, length, usage, fvf, D3DFMT_VERTEXDATA, pool,
                                       &made);
        // made is an IUnknown, so a back end must have converted its object to IUnknown by way of
        // the buffer interface, or this cast would give a wrong address. CreateIndexBuffer and
        // CreateProgram rest on the same rule.
        if (SUCCEEDED(hr))
            *buffer = static_cast<IDirect3DVertexBuffer9*>(made);
    }
    return Traced(hr, "CreateVertexBuffer(%u, 0x%X, 0x%X, %u)", length, usage, fvf, pool);
}

// The mirror of CreateVertexBuffer: the format is real, and the vertex format is passed as 0.
HRESULT D3DDeviceFront::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle)
{
    HRESULT hr = CheckIndexBufferCreation(length, usage, format, pool);
    if (buffer == nullptr || sharedHandle != nullptr)
        hr = D3DERR_INVALIDCALL;
    else
    {
        *buffer = nullptr;
        IUnknown* made = nullptr;
        if (SUCCEEDED(hr))
            hr = backEnd_.MakeBuffer(&tally_, D3DRTYPE_INDEXBUFFER, length, usage, 0, format, pool, &made);
        if (SUCCEEDED(hr))
            *buffer = static_cast<IDirect3DIndexBuffer9*>(made);
    }
    return Traced(hr, "CreateIndexBuffer(%u, 0x%X, %u, %u)", length, usage, format, pool);
}

namespace {

// Direct3D 9's rules of a lone surface: not empty, a multisample type it
// knows; a render target with multisampling is never lockable; a
// depth-stencil surface has a depth format; a plain surface has none and
// lives in the default, system-memory or scratch pool.
bool CheckSurfaceCreation(const D3DSURFACE_DESC& desc, BOOL lockable)
{
    // The sample type is compared with the largest known value, so numbers beyond 16 samples are
    // refused.
    if (desc.Width == 0 || desc.Height == 0 || desc.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES)
        return false;
    // A target with 4 samples is accepted when not lockable and refused when lockable; without
    // multisampling both are accepted.
    if ((desc.Usage & D3DUSAGE_RENDERTARGET) != 0)
        return !(lockable && desc.MultiSampleType != D3DMULTISAMPLE_NONE);
    if ((desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0)
        return IsDepthFormat(desc.Format);
    // D3DPOOL_SCRATCH has the highest number of the four pools, so the comparison also refuses
    // values that name no pool.
    return !IsDepthFormat(desc.Format) && desc.Pool != D3DPOOL_MANAGED && desc.Pool <= D3DPOOL_SCRATCH;
}

D3DSURFACE_DESC SurfaceDesc(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                            D3DMULTISAMPLE_TYPE multiSample, DWORD quality)
{
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.MultiSampleType = multiSample;
    desc.MultiSampleQuality = quality;
    desc.Width = width;
    desc.Height = height;
    return desc;
}

} // namespace

// The result starts as a refusal, and only MakeSurface can turn it into success. The output is set
// to null as soon as it is known to exist, so it is null after any refusal that follows. The two
// surface creators below work the same way.
HRESULT D3DDeviceFront::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                           D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL lockable,
                                           IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    HRESULT hr = D3DERR_INVALIDCALL;
    if (surface != nullptr && sharedHandle == nullptr)
    {
        *surface = nullptr;
        const D3DSURFACE_DESC desc =
            SurfaceDesc(width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, quality);
        if (CheckSurfaceCreation(desc, lockable))
            hr = backEnd_.MakeSurface(&tally_, desc, lockable, surface);
    }
    return Traced(hr, "CreateRenderTarget(%u, %u, %u, %u, %u, %d)", width, height, format, multiSample, quality,
                  lockable);
}

HRESULT D3DDeviceFront::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                  D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                                  IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    HRESULT hr = D3DERR_INVALIDCALL;
    if (surface != nullptr && sharedHandle == nullptr)
    {
        *surface = nullptr;
        const D3DSURFACE_DESC desc =
            SurfaceDesc(width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, quality);
        if (CheckSurfaceCreation(desc, FALSE))
            hr = backEnd_.MakeSurface(&tally_, desc, FALSE, surface);
    }
    return Traced(hr, "CreateDepthStencilSurface(%u, %u, %u, %u, %u, %d)", width, height, format, multiSample,
                  quality, discard);
}

// Plain surfaces are made lockable without asking, as the call has no parameter for it. Usage is
// 0, which sends CheckSurfaceCreation to its last rule, the one that looks at the pool.
HRESULT D3DDeviceFront::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    HRESULT hr = D3DERR_INVALIDCALL;
    if (surface != nullptr && sharedHandle == nullptr)
    {
        *surface = nullptr;
        const D3DSURFACE_DESC desc = SurfaceDesc(width, height, format, 0, pool, D3DMULTISAMPLE_NONE, 0);
        if (CheckSurfaceCreation(desc, TRUE))
            hr = backEnd_.MakeSurface(&tally_, desc, TRUE, surface);
    }
    return Traced(hr, "CreateOffscreenPlainSurface(%u, %u, %u, %u)", width, height, format, pool);
}

HRESULT D3DDeviceFront::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                      IDirect3DSurface9* destination, const POINT* destPoint)
{
    // If the destination is the target of a waiting clear, that clear was issued before the copy.
    // Run later, it would wipe out what was copied.
    SettleClear();
    // System memory to the card, in one format, never into a multisampled or
    // depth-stencil surface; both unlocked, both rectangles inside.
    HRESULT hr = D3DERR_INVALIDCALL;
    MemorySurface* from = OwnSurface(source);
    MemorySurface* to = OwnSurface(destination);
    RECT area;
    if (from != nullptr && to != nullptr && from != to && from->Desc().Pool == D3DPOOL_SYSTEMMEM &&
        to->Desc().Pool == D3DPOOL_DEFAULT && from->Desc().Format == to->Desc().Format &&
        to->Desc().MultiSampleType == D3DMULTISAMPLE_NONE && (to->Desc().Usage & D3DUSAGE_DEPTHSTENCIL) == 0 &&
        !from->Image().IsLocked() && !to->Image().IsLocked() && CopyRect(*from, sourceRect, area))
    {
        const LONG x = destPoint != nullptr ? destPoint->x : 0;
        const LONG y = destPoint != nullptr ? destPoint->y : 0;
        // The copy does not scale, so the target has the size of the source area: an area from
        // 16,16 to 48,32 sent to the point 8,8 covers 8,8 to 40,24. Passing it through CopyRect
        // checks that it stays inside the destination and on whole blocks.
        const RECT target{x, y, x + (area.right - area.left), y + (area.bottom - area.top)};
        RECT checked;
        if (x >= 0 && y >= 0 && CopyRect(*to, &target, checked))
            hr = backEnd_.CopySurface(source, sourceRect, destination, destPoint);
    }
    return Traced(hr, "UpdateSurface()");
}

// The order of the tests matters: OfThisDevice follows the pointers, so the null tests stand
// before it. MayUpdateTexture then compares kind, and the layout rules are left to
// CheckTextureUpdate.
HRESULT D3DDeviceFront::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination)
{
    SettleClear();
    HRESULT hr = D3DERR_INVALIDCALL;
    if (source != nullptr && destination != nullptr && source != destination && OfThisDevice(source) &&
        OfThisDevice(destination) && MayUpdateTexture(source, destination))
        hr = backEnd_.CopyTexture(source, destination);
    return Traced(hr, "UpdateTexture()");
}

HRESULT D3DDeviceFront::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    // Otherwise the caller would read the pixels from before the clear.
    SettleClear();
    // A render target into an unlocked system-memory surface of its format
    // and size; a multisampled one reads back resolved.
    HRESULT hr = D3DERR_INVALIDCALL;
    MemorySurface* from = OwnSurface(renderTarget);
    MemorySurface* to = OwnSurface(destination);
    if (from != nullptr && to != nullptr && from != to && (from->Desc().Usage & D3DUSAGE_RENDERTARGET) != 0 &&
        to->Desc().Pool == D3DPOOL_SYSTEMMEM && from->Desc().Format == to->Desc().Format &&
        from->Desc().Width == to->Desc().Width && from->Desc().Height == to->Desc().Height &&
        !to->Image().IsLocked())
        hr = backEnd_.ReadTarget(renderTarget, destination);
    return Traced(hr, "GetRenderTargetData()");
}

// The size is compared with present_, so after a Reset to another size the caller needs a new
// surface.
HRESULT D3DDeviceFront::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination)
{
    SettleClear();
    // An unlocked A8R8G8B8 system-memory surface of the back buffer's size.
    HRESULT hr = D3DERR_INVALIDCALL;
    MemorySurface* to = OwnSurface(destination);
    if (swapChain == 0 && to != nullptr && to->Desc().Format == D3DFMT_A8R8G8B8 &&
        to->Desc().Pool == D3DPOOL_SYSTEMMEM && to->Desc().Width == present_.BackBufferWidth &&
        to->Desc().Height == present_.BackBufferHeight && !to->Image().IsLocked())
        hr = backEnd_.ReadFrontBuffer(destination);
    return Traced(hr, "GetFrontBufferData(%u)", swapChain);
}

namespace {

// The kinds StretchRect copies between: anything into a render target; a
// depth-stencil surface only whole, into another of its format, size and
// samples.
bool MayStretchInto(const D3DSURFACE_DESC& from, const RECT* sourceRect, const D3DSURFACE_DESC& to,
                    const RECT* destRect)
{
    // The source decides which rule applies. A colour source needs a render target as its
    // destination, and rectangles are allowed; a depth-stencil source takes the stricter rule
    // below, where even a rectangle that covers the whole surface is refused because it is not
    // null.
    if ((from.Usage & D3DUSAGE_DEPTHSTENCIL) == 0)
        return (to.Usage & D3DUSAGE_RENDERTARGET) != 0;
    return (to.Usage & D3DUSAGE_DEPTHSTENCIL) != 0 && sourceRect == nullptr && destRect == nullptr &&
           from.Format == to.Format && from.Width == to.Width && from.Height == to.Height &&
           from.MultiSampleType == to.MultiSampleType && from.MultiSampleQuality == to.MultiSampleQuality;
}

} // namespace

HRESULT D3DDeviceFront::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                    IDirect3DSurface9* destination, const RECT* destRect,
                                    D3DTEXTUREFILTERTYPE filter)
{
    // Asked before anything is settled, because the answer depends on waiting_. If the copy will
    // cover the whole cleared target, drawing the clear first would be wasted work, so it is
    // skipped. After success only the colour part is dropped: flags of target and depth, 1 | 2,
    // become 2, and the depth clear goes on waiting.
    const bool replaces = ReplacesWaitingColour(source, destination, destRect);
    if (!replaces)
        SettleClear();
    // Card to card, between two surfaces, unlocked, rectangles inside; into
    // a render target, or a whole depth-stencil surface into another of its
    // format, size and samples; no compressed surface.
    HRESULT hr = D3DERR_INVALIDCALL;
    MemorySurface* from = OwnSurface(source);
    MemorySurface* to = OwnSurface(destination);
    RECT a;
    RECT b;
    if (from != nullptr && to != nullptr && from != to &&
        (filter == D3DTEXF_NONE || filter == D3DTEXF_POINT || filter == D3DTEXF_LINEAR) &&
        from->Desc().Pool == D3DPOOL_DEFAULT && to->Desc().Pool == D3DPOOL_DEFAULT &&
        MayStretchInto(from->Desc(), sourceRect, to->Desc(), destRect) &&
        !IsCompressedFormat(from->Desc().Format) && !IsCompressedFormat(to->Desc().Format) &&
        !from->Image().IsLocked() && !to->Image().IsLocked() && CopyRect(*from, sourceRect, a) &&
        CopyRect(*to, destRect, b))
        hr = backEnd_.BlitSurface(source, sourceRect, destination, destRect, filter);
    // The copy replaced all of the waiting clear's colour; a refused one
    // leaves it waiting.
    if (SUCCEEDED(hr) && replaces)
        waiting_.flags &= ~DWORD(D3DCLEAR_TARGET);
    return Traced(hr, "StretchRect(%u)", filter);
}

HRESULT D3DDeviceFront::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    // The clear came first, so it must not run over the filled area afterwards.
    SettleClear();
    // An unlocked colour surface of the default pool, the rectangle inside.
    HRESULT hr = D3DERR_INVALIDCALL;
    MemorySurface* target = OwnSurface(surface);
    RECT area;
    if (target != nullptr && target->Desc().Pool == D3DPOOL_DEFAULT &&
        (target->Desc().Usage & D3DUSAGE_DEPTHSTENCIL) == 0 && !target->Image().IsLocked() &&
        CopyRect(*target, rect, area))
        hr = backEnd_.FillSurface(surface, rect, color);
    return Traced(hr, "ColorFill(0x%08X)", color);
}

// ---------------------------------------------------------------------------
// Targets

HRESULT D3DDeviceFront::SetRenderTarget(DWORD index, IDirect3DSurface9* target)
{
    // ClearNow works on whatever is bound when it runs, so a waiting clear has to be drawn before
    // a different target takes the place of the one it was meant for.
    bool settle = index < kD3DMaxRenderTargets && state_.RenderTarget(index) != target;
    if (!settle && index == 0 && target != nullptr && waiting_.flags != 0)
    {
        // Target 0 set again takes the viewport and scissor back to all of it.
        D3DSURFACE_DESC desc{};
        RECT scissor{};
        state_.GetScissorRect(&scissor);
        const D3DVIEWPORT9& now = state_.Viewport();
        // Binding the same target 0 is harmless to the waiting clear only if viewport and scissor
        // already cover all of it. On an 800 by 600 target a viewport of 800 by 600 with depth 0
        // to 1 and an equal scissor lets the clear wait; a viewport 400 wide would grow to 800 and
        // take the clear with it, so that clear is drawn first.
        settle = FAILED(target->GetDesc(&desc)) || now.X != 0 || now.Y != 0 || now.Width != desc.Width ||
                 now.Height != desc.Height || now.MinZ != 0.0f || now.MaxZ != 1.0f || scissor.left != 0 ||
                 scissor.top != 0 || scissor.right != LONG(desc.Width) || scissor.bottom != LONG(desc.Height);
    }
    if (settle)
        SettleClear();
    // Null is passed on, and state_ decides whether the slot may be empty.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (target == nullptr || OwnSurface(target) != nullptr)
        hr = state_.SetRenderTarget(index, target);
    // One bit per target: index 1 sets 0x2. The shift is reached only when state_ has accepted the
    // index. The depth-stencil surface shares this mask under a bit of its own.
    if (SUCCEEDED(hr))
        Change().targets |= 1u << index;
    return Traced(hr, "SetRenderTarget(%u, %s)", index, target != nullptr ? "surface" : "null");
}

HRESULT D3DDeviceFront::GetRenderTarget(DWORD index, IDirect3DSurface9** target)
{
    return state_.GetRenderTarget(index, target);
}

// Setting the same surface again leaves a waiting clear alone, since its target does not change.
HRESULT D3DDeviceFront::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    if (state_.DepthStencil() != surface)
        SettleClear();
    HRESULT hr = D3DERR_INVALIDCALL;
    if (surface == nullptr || OwnSurface(surface) != nullptr)
        hr = state_.SetDepthStencilSurface(surface);
    if (SUCCEEDED(hr))
        Change().targets |= D3DStateChanges::kDepthStencilTarget;
    return Traced(hr, "SetDepthStencilSurface(%s)", surface != nullptr ? "surface" : "null");
}

HRESULT D3DDeviceFront::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    return state_.GetDepthStencilSurface(surface);
}

// ---------------------------------------------------------------------------
// Scenes and clearing

HRESULT D3DDeviceFront::BeginScene()
{
    // Scenes do not nest. The flag set here is what draws are checked against, and it also makes
    // Present and Reset refuse until EndScene.
    HRESULT hr = D3D_OK;
    if (inScene_)
        hr = D3DERR_INVALIDCALL;
    else
        inScene_ = true;
    return Traced(hr, "BeginScene()");
}

HRESULT D3DDeviceFront::EndScene()
{
    HRESULT hr = D3D_OK;
    if (!inScene_)
        hr = D3DERR_INVALIDCALL;
    else
    {
        // The scene is closed on the front's side before the back end finishes its work, and the
        // result does not depend on the back end.
        inScene_ = false;
        backEnd_.FinishScene();
    }
    return Traced(hr, "EndScene()");
}

HRESULT D3DDeviceFront::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                              DWORD stencil)
{
    // Keeps the clears in the order in which they were called, as the new one may cover only a
    // part of the old one.
    SettleClear();
    return ClearNow(count, rects, flags, color, z, stencil);
}

// Does the clearing for Clear, ClearLater and SettleClear. It must not call SettleClear itself,
// which would lead back here. A clear of depth or stencil without a bound depth-stencil surface is
// refused as a whole, so its colour part is not done either.
HRESULT D3DDeviceFront::ClearNow(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                 DWORD stencil)
{
    HRESULT hr = state_.CheckClear(count, rects, flags, z);
    if (SUCCEEDED(hr) && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && state_.DepthStencil() == nullptr)
        hr = D3DERR_INVALIDCALL;
    // A lost device accepts a clear and does nothing.
    if (SUCCEEDED(hr) && backEnd_.CooperativeLevel() == D3D_OK)
    {
        // The back end gets the pending changes together with the state, as it does for a draw.
        // They are wiped right after, so it has to apply or remember all of them during this call.
        hr = backEnd_.ClearTargets(D3DDrawState{state_, changes_, DrawElements()}, count, rects, flags, color, z,
                                   stencil);
        changes_.Clear();
    }
    return Traced(hr, "Clear(%u, 0x%X, 0x%08X, %g, %u)", count, flags, color, double(z), stencil);
}

// Holds a full clear back in the hope that a later copy makes its colour part needless. The last
// condition compares flags: target and depth waiting (3) against a new target clear (1) leaves 3 &
// ~1 = 2, so the old one is drawn first and the new one at once. The other way round leaves 0, and
// the new clear replaces the old. The area needs no comparison, because the setters that change it
// settle a waiting clear.
HRESULT D3DDeviceFront::ClearLater(DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // Only a clear that would succeed now waits, on surfaces no lock can
    // look into, and only one that replaces all of the one waiting before.
    bool waits = SUCCEEDED(state_.CheckClear(0, nullptr, flags, z)) &&
                 !((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && state_.DepthStencil() == nullptr) &&
                 backEnd_.CooperativeLevel() == D3D_OK && (waiting_.flags & ~flags) == 0;
    // The application could lock such a surface and find the old pixels, since a lock goes to the
    // surface and does not pass through this class. Empty slots do not stand in the way.
    for (DWORD i = 0; i < kD3DMaxRenderTargets && waits; ++i)
        if (const MemorySurface* target = OwnSurface(state_.RenderTarget(i)))
            waits = !target->IsLockable();
    if (waits && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
        if (const MemorySurface* depth = OwnSurface(state_.DepthStencil()))
            waits = !depth->IsLockable();
    if (!waits)
    {
        SettleClear();
        return ClearNow(0, nullptr, flags, color, z, stencil);
    }
    // True when the clear covers all of target 0 and no other target is bound. Only then can one
    // copy into target 0 replace the colour part; with a second target bound, dropping the clear
    // would leave that one uncleared.
    bool whole = false;
    RECT bound;
    if (const MemorySurface* first = OwnSurface(state_.RenderTarget(0)); first != nullptr && state_.ClearBound(bound))
    {
        whole = bound.left <= 0 && bound.top <= 0 && bound.right >= LONG(first->Desc().Width) &&
                bound.bottom >= LONG(first->Desc().Height);
        for (DWORD i = 1; i < kD3DMaxRenderTargets; ++i)
            whole = whole && state_.RenderTarget(i) == nullptr;
    }
    // Overwrites whatever waited before, which the test above has shown to be fully covered by the
    // new clear.
    waiting_ = WaitingClear{flags, color, z, stencil, whole};
    Trace("ClearLater(0x%X, 0x%08X, %g, %u)", flags, color, double(z), stencil);
    return D3D_OK;
}

// Tells whether the whole colour of this surface is still to be cleared, so that its present
// pixels are out of date. A clear that covers only part of the target, or one of several targets,
// answers false although it may be waiting.
bool D3DDeviceFront::ClearWaitsFor(IDirect3DSurface9* surface) const
{
    return (waiting_.flags & D3DCLEAR_TARGET) != 0 && waiting_.wholeTarget && surface != nullptr &&
           surface == state_.RenderTarget(0);
}

// Costs nothing when no clear is waiting, so callers need not test first.
void D3DDeviceFront::SettleClear()
{
    if (waiting_.flags == 0)
        return;
    // Copied and emptied before the clear is drawn, so waiting_ is already free whatever ClearNow
    // does. Its result is dropped: ClearLater has already checked the clear and returned D3D_OK
    // for it.
    const WaitingClear clear = waiting_;
    waiting_ = WaitingClear{};
    ClearNow(0, nullptr, clear.flags, clear.color, clear.z, clear.stencil);
}

// A copy from the surface into itself needs the cleared pixels as its source and so never replaces
// them.
bool D3DDeviceFront::ReplacesWaitingColour(IDirect3DSurface9* source, IDirect3DSurface9* destination,
                                           const RECT* destRect) const
{
    if (!ClearWaitsFor(destination) || source == destination)
        return false;
    const MemorySurface* to = OwnSurface(destination);
    if (to == nullptr)
        return false;
    // A rectangle that reaches beyond the surface also passes this test. StretchRect then refuses
    // it in CopyRect, and the clear simply goes on waiting.
    return destRect == nullptr || (destRect->left <= 0 && destRect->top <= 0 &&
                                   destRect->right >= LONG(to->Desc().Width) &&
                                   destRect->bottom >= LONG(to->Desc().Height));
}

// ---------------------------------------------------------------------------
// Fixed-function state

namespace {

// World matrices start at D3DTS_WORLD, which is 256, above all other transforms, so one comparison
// finds them. What is left counts as a texture matrix; callers come here only after state_ has
// accepted the number, so an unknown one is not marked.
uint32_t TransformChange(DWORD state)
{
    if (state == D3DTS_VIEW)
        return D3DStateChanges::kView;
    if (state == D3DTS_PROJECTION)
        return D3DStateChanges::kProjection;
    return state >= D3DTS_WORLD ? D3DStateChanges::kWorld : D3DStateChanges::kTexture;
}

} // namespace

// Marks the group even if the matrix is the same as before; the old value is not compared.
HRESULT D3DDeviceFront::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    const HRESULT hr = state_.SetTransform(state, matrix);
    if (SUCCEEDED(hr))
        Change().transforms |= TransformChange(state);
    return Traced(hr, "SetTransform(%u)", state);
}

HRESULT D3DDeviceFront::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    return state_.GetTransform(state, matrix);
}

// The stored matrix changes just as with SetTransform, so the same mark is needed.
HRESULT D3DDeviceFront::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    const HRESULT hr = state_.MultiplyTransform(state, matrix);
    if (SUCCEEDED(hr))
        Change().transforms |= TransformChange(state);
    return Traced(hr, "MultiplyTransform(%u)", state);
}

HRESULT D3DDeviceFront::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (waiting_.flags != 0)
    {
        // A waiting clear is limited by the viewport it was issued under. Only a viewport that
        // differs in some field settles it, so setting the same one again does not cost the
        // saving.
        const D3DVIEWPORT9& now = state_.Viewport();
        if (viewport == nullptr || viewport->X != now.X || viewport->Y != now.Y || viewport->Width != now.Width ||
            viewport->Height != now.Height || viewport->MinZ != now.MinZ || viewport->MaxZ != now.MaxZ)
            SettleClear();
    }
    // The viewport is judged against the size of target 0, so the call fails when there is no such
    // target or its description cannot be read.
    D3DSURFACE_DESC target{};
    IDirect3DSurface9* first = state_.RenderTarget(0);
    HRESULT hr = D3DERR_INVALIDCALL;
    if (first != nullptr && SUCCEEDED(first->GetDesc(&target)))
        hr = state_.SetViewport(viewport, target.Width, target.Height);
    if (SUCCEEDED(hr))
        Change().viewport = true;
    // A separate line for null, because the trace below reads the fields.
    if (viewport == nullptr)
        return Traced(hr, "SetViewport(null)");
    return Traced(hr, "SetViewport(%u, %u, %u, %u, %g, %g)", viewport->X, viewport->Y, viewport->Width,
                  viewport->Height, double(viewport->MinZ), double(viewport->MaxZ));
}

HRESULT D3DDeviceFront::GetViewport(D3DVIEWPORT9* viewport)
{
    return state_.GetViewport(viewport);
}

HRESULT D3DDeviceFront::SetMaterial(const D3DMATERIAL9* material)
{
    const HRESULT hr = state_.SetMaterial(material);
    if (SUCCEEDED(hr))
        Change().material = true;
    return Traced(hr, "SetMaterial()");
}

HRESULT D3DDeviceFront::GetMaterial(D3DMATERIAL9* material)
{
    return state_.GetMaterial(material);
}

// One flag stands for all lights, shared with LightEnable, so a back end has to look through the
// whole set when it is marked.
HRESULT D3DDeviceFront::SetLight(DWORD index, const D3DLIGHT9* light)
{
    const HRESULT hr = state_.SetLight(index, light);
    if (SUCCEEDED(hr))
        Change().lights = true;
    return Traced(hr, "SetLight(%u)", index);
}

HRESULT D3DDeviceFront::GetLight(DWORD index, D3DLIGHT9* light)
{
    return state_.GetLight(index, light);
}

HRESULT D3DDeviceFront::LightEnable(DWORD index, BOOL enable)
{
    const HRESULT hr = state_.LightEnable(index, enable);
    if (SUCCEEDED(hr))
        Change().lights = true;
    return Traced(hr, "LightEnable(%u, %d)", index, enable);
}

HRESULT D3DDeviceFront::GetLightEnable(DWORD index, BOOL* enable)
{
    return state_.GetLightEnable(index, enable);
}

HRESULT D3DDeviceFront::SetClipPlane(DWORD index, const float* plane)
{
    // The planes are read at every draw.
    return Traced(state_.SetClipPlane(index, plane), "SetClipPlane(%u)", index);
}

HRESULT D3DDeviceFront::GetClipPlane(DWORD index, float* plane)
{
    return state_.GetClipPlane(index, plane);
}

HRESULT D3DDeviceFront::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // Turning the scissor test on or off changes the area that a waiting clear would cover.
    // Setting the value it already has does not, and the clear goes on waiting.
    if (state == D3DRS_SCISSORTESTENABLE && state_.RenderState(state) != value)
        SettleClear();
    // The same value again changes nothing a back end holds.
    const DWORD before = state_.RenderState(state);
    // The old value had to be read before this line. The test below asks for exactly D3D_OK, so
    // another success code leaves no mark.
    const HRESULT hr = state_.SetRenderState(state, value);
    if (hr == D3D_OK && before != value)
        Change().MarkRenderState(state);
    return Traced(hr, "SetRenderState(%u, 0x%X)", state, value);
}

HRESULT D3DDeviceFront::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    return state_.GetRenderState(state, value);
}

HRESULT D3DDeviceFront::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    return state_.GetTexture(stage, texture);
}

HRESULT D3DDeviceFront::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    // Direct3D's sampler numbers have a gap, with the vertex samplers starting at 257, so the
    // stage is turned into a slot before it is used for the comparison and as a bit number.
    DWORD slot = 0;
    // Binding the same texture again leaves changed false, which saves the question to the texture
    // below and leaves no mark. A stage without a slot also gives false, and state_ then answers
    // for it.
    const bool changed = D3DSamplerSlot(stage, slot) && state_.Texture(slot) != texture;
    HRESULT hr = D3DERR_INVALIDCALL;
    // Only this device's textures can be bound.
    if (texture == nullptr || !changed || OfThisDevice(texture))
        hr = state_.SetTexture(stage, texture);
    if (SUCCEEDED(hr) && changed)
        Change().textures |= 1u << slot;
    return Traced(hr, "SetTexture(%u, %s)", stage, texture != nullptr ? "texture" : "null");
}

HRESULT D3DDeviceFront::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    return state_.GetTextureStageState(stage, type, value);
}

HRESULT D3DDeviceFront::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // The bounds are tested before the stored value is read, so a bad stage or type goes to state_
    // without an access outside the array. The comparison has to happen before the set, or it
    // would never differ.
    const bool changed =
        stage < kD3DTextureStages && type < kD3DTextureStageStateLimit && state_.StageStates(stage)[type] != value;
    const HRESULT hr = state_.SetTextureStageState(stage, type, value);
    if (SUCCEEDED(hr) && changed)
    {
        D3DStateChanges& changes = Change();
        changes.stages |= 1u << stage;
        // The flag is only ever added to: once a constant has changed, a later change of another
        // state must not hide it before the back end has seen it.
        changes.stageConstant |= type == D3DTSS_CONSTANT;
    }
    return Traced(hr, "SetTextureStageState(%u, %u, 0x%X)", stage, type, value);
}

HRESULT D3DDeviceFront::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    return state_.GetSamplerState(sampler, type, value);
}

HRESULT D3DDeviceFront::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    // Goes through the same slot numbers as SetTexture, so bit n of samplers and bit n of textures
    // speak of the same sampler.
    DWORD slot = 0;
    const bool changed =
        D3DSamplerSlot(sampler, slot) && type < kD3DSamplerStateLimit && state_.SamplerStates(slot)[type] != value;
    const HRESULT hr = state_.SetSamplerState(sampler, type, value);
    if (SUCCEEDED(hr) && changed)
        Change().samplers |= 1u << slot;
    return Traced(hr, "SetSamplerState(%u, %u, 0x%X)", sampler, type, value);
}

HRESULT D3DDeviceFront::SetScissorRect(const RECT* rect)
{
    // The scissor may bound the waiting clear, so a different rectangle settles it. This is done
    // whether or not the scissor test is on, which may draw a clear early but cannot draw it
    // wrongly.
    if (waiting_.flags != 0)
    {
        RECT now{};
        state_.GetScissorRect(&now);
        if (rect == nullptr || rect->left != now.left || rect->top != now.top || rect->right != now.right ||
            rect->bottom != now.bottom)
            SettleClear();
    }
    const HRESULT hr = state_.SetScissorRect(rect);
    if (SUCCEEDED(hr))
        Change().scissor = true;
    if (rect == nullptr)
        return Traced(hr, "SetScissorRect(null)");
    return Traced(hr, "SetScissorRect(%d, %d, %d, %d)", rect->left, rect->top, rect->right, rect->bottom);
}

HRESULT D3DDeviceFront::GetScissorRect(RECT* rect)
{
    return state_.GetScissorRect(rect);
}

// ---------------------------------------------------------------------------
// Drawing

HRESULT D3DDeviceFront::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    // Checks the scene, type and count before the device's level is asked for, so an invalid draw
    // is reported as invalid even on a lost device.
    HRESULT hr = state_.CheckDraw(inScene_, type, primitiveCount, caps_.MaxPrimitiveCount);
    // A lost device accepts draws and does nothing.
    const bool lost = SUCCEEDED(hr) && backEnd_.CooperativeLevel() != D3D_OK;
    D3DDrawCall call;
    call.kind = D3DDrawCall::Kind::Vertices;
    call.type = type;
    call.primitives = primitiveCount;
    call.startVertex = startVertex;
    if (SUCCEEDED(hr) && !lost)
    {
        const std::vector<D3DVERTEXELEMENT9>& elements = DrawElements();
        // The vertices the draw will read: 10 triangles need 30 as a list and 12 as a strip.
        // CheckStreamReach uses this to see that the bound streams are long enough from
        // startVertex on.
        const UINT vertices = D3DPrimitiveVertices(type, primitiveCount);
        hr = RunDraw(state_.CheckStreamReach(elements, startVertex, vertices, false), call, elements);
    }
    return Traced(hr, "DrawPrimitive(%u, %u, %u)", type, startVertex, primitiveCount);
}

HRESULT D3DDeviceFront::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                             UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    HRESULT hr = state_.CheckDraw(inScene_, type, primitiveCount, caps_.MaxPrimitiveCount);
    // As in DrawPrimitive, a lost device leaves hr as the success it was, and the whole block is
    // skipped.
    const bool lost = SUCCEEDED(hr) && backEnd_.CooperativeLevel() != D3D_OK;
    if (SUCCEEDED(hr) && !lost)
    {
        // Every buffer keeps its bytes here, whatever its pool: each index the
        // draw reads is checked before a back end fetches vertices with it.
        auto* indices = static_cast<MemoryIndexBuffer*>(state_.Indices());
        // The cast above holds because SetIndices lets in only a MemoryIndexBuffer. With no index
        // buffer bound the pointer is null, and CheckIndexedDraw gets it that way to judge.
        const uint8_t* bytes = indices != nullptr ? indices->Store().Data() : nullptr;
        D3DDrawCall call;
        call.kind = D3DDrawCall::Kind::Indexed;
        call.type = type;
        call.primitives = primitiveCount;
        call.baseVertexIndex = baseVertexIndex;
        call.minVertexIndex = minVertexIndex;
        call.numVertices = numVertices;
        call.startIndex = startIndex;
        const std::vector<D3DVERTEXELEMENT9>& elements = DrawElements();
        hr = RunDraw(state_.CheckIndexedDraw(elements, type, baseVertexIndex, minVertexIndex, numVertices,
                                             startIndex, primitiveCount, bytes),
                     call, elements);
    }
    return Traced(hr, "DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertexIndex, minVertexIndex,
                  numVertices, startIndex, primitiveCount);
}

HRESULT D3DDeviceFront::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                        UINT vertexStride)
{
    // A lost device skips the draw but keeps the success, so stream 0 is unbound in that case as
    // well and the state after the call does not depend on the device's level.
    HRESULT hr = state_.CheckDraw(inScene_, type, primitiveCount, caps_.MaxPrimitiveCount);
    const bool lost = SUCCEEDED(hr) && backEnd_.CooperativeLevel() != D3D_OK;
    if (SUCCEEDED(hr) && !lost)
    {
        D3DDrawCall call;
        call.kind = D3DDrawCall::Kind::UserVertices;
        call.type = type;
        call.primitives = primitiveCount;
        // This is the application's own memory and is not copied here, so a back end must be
        // finished with it when the call returns.
        call.vertexData = vertexData;
        call.vertexStride = vertexStride;
        const std::vector<D3DVERTEXELEMENT9>& elements = DrawElements();
        // The check is static because it depends on the elements and the stride alone; no bound
        // stream takes part. The null test stands beside it, as the pointer is not among its
        // arguments.
        hr = RunDraw(vertexData == nullptr ? D3DERR_INVALIDCALL
                                           : D3DDeviceState::CheckUserVertices(elements, vertexStride),
                     call, elements);
    }
    // As in Direct3D 9, stream 0 is unbound afterwards.
    if (SUCCEEDED(hr))
        state_.AfterUserPointerDraw(false);
    return Traced(hr, "DrawPrimitiveUP(%u, %u, %u)", type, primitiveCount, vertexStride);
}

HRESULT D3DDeviceFront::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                               UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                               const void* vertexData, UINT vertexStride)
{
    HRESULT hr = state_.CheckDraw(inScene_, type, primitiveCount, caps_.MaxPrimitiveCount);
    const bool lost = SUCCEEDED(hr) && backEnd_.CooperativeLevel() != D3D_OK;
    if (SUCCEEDED(hr) && !lost)
    {
        D3DDrawCall call;
        call.kind = D3DDrawCall::Kind::UserIndexed;
        call.type = type;
        call.primitives = primitiveCount;
        call.minVertexIndex = minVertexIndex;
        call.numVertices = numVertices;
        call.vertexData = vertexData;
        call.vertexStride = vertexStride;
        call.indexData = indexData;
        call.indexFormat = indexFormat;
        const std::vector<D3DVERTEXELEMENT9>& elements = DrawElements();
        // The indices are checked against the given range before a back end uses them to reach
        // into the caller's vertices.
        hr = RunDraw(D3DDeviceState::CheckUserIndexedDraw(elements, type, minVertexIndex, numVertices,
                                                          primitiveCount, indexData, indexFormat, vertexData,
                                                          vertexStride),
                     call, elements);
    }
    // The flag says that the draw was indexed: in Direct3D 9 such a draw leaves the index buffer
    // unbound as well as stream 0.
    if (SUCCEEDED(hr))
        state_.AfterUserPointerDraw(true);
    return Traced(hr, "DrawIndexedPrimitiveUP(%u, %u, %u, %u, %u, %u)", type, minVertexIndex, numVertices,
                  primitiveCount, indexFormat, vertexStride);
}

// ---------------------------------------------------------------------------
// Vertex input

HRESULT D3DDeviceFront::CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                                IDirect3DVertexDeclaration9** decl)
{
    // Filled by the check with the elements it accepted, and moved into the declaration, so the
    // caller's array is not needed after the call.
    std::vector<D3DVERTEXELEMENT9> elements;
    HRESULT hr = decl == nullptr ? D3DERR_INVALIDCALL : CheckVertexDeclaration(vertexElements, elements);
    if (decl != nullptr)
        *decl = nullptr;
    // Reached only with a valid decl, since a null one has already made hr a failure. Declarations
    // are plain data, so the front makes them itself without the back end; the tally counts them
    // like other resources.
    if (SUCCEEDED(hr))
        *decl = new MemoryVertexDeclaration(this, std::move(elements), &tally_);
    return Traced(hr, "CreateVertexDeclaration()");
}

// The class is tested as well as the device, so the declarations held in state_ are of this
// layer's own class.
HRESULT D3DDeviceFront::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl)
{
    HRESULT hr = D3DERR_INVALIDCALL;
    if (decl == nullptr || (dynamic_cast<MemoryVertexDeclaration*>(decl) != nullptr && OfThisDevice(decl)))
        hr = state_.SetVertexDeclaration(decl);
    if (SUCCEEDED(hr))
        Change().declaration = true;
    return Traced(hr, "SetVertexDeclaration(%s)", decl != nullptr ? "declaration" : "null");
}

HRESULT D3DDeviceFront::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl)
{
    return state_.GetVertexDeclaration(decl);
}

// Makes one declaration for each vertex format and keeps it, so setting the same format twice
// gives the same pointer. The map owns the reference and the pointer returned is only lent. The
// cache survives a Reset, which releases only what state_ holds. Null comes back for format 0 and
// for one that cannot be turned into a declaration.
IDirect3DVertexDeclaration9* D3DDeviceFront::FvfDeclaration(DWORD fvf)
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

HRESULT D3DDeviceFront::SetFVF(DWORD fvf)
{
    // A format that gave no declaration arrives as null together with its number, so state_ can
    // refuse it or, for 0, treat it as none.
    const HRESULT hr = state_.SetFVF(fvf, FvfDeclaration(fvf));
    if (SUCCEEDED(hr))
        Change().declaration = true;
    return Traced(hr, "SetFVF(0x%X)", fvf);
}

HRESULT D3DDeviceFront::GetFVF(DWORD* fvf)
{
    return state_.GetFVF(fvf);
}

// The buffer already bound to the stream is let through without the cast and the question to the
// buffer, which helps calls that change only offset or stride. The stream number is tested first
// because StreamAt reads by it. No mark is made: streams have no flag in changes_, so a back end
// must read them from state_.
HRESULT D3DDeviceFront::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    HRESULT hr = D3DERR_INVALIDCALL;
    if (buffer == nullptr || (stream < kD3DStreams && state_.StreamAt(stream).buffer == buffer) ||
        (dynamic_cast<MemoryVertexBuffer*>(buffer) != nullptr && OfThisDevice(buffer)))
        hr = state_.SetStreamSource(stream, buffer, offset, stride);
    return Traced(hr, "SetStreamSource(%u, %s, %u, %u)", stream, buffer != nullptr ? "buffer" : "null", offset,
                  stride);
}

HRESULT D3DDeviceFront::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride)
{
    return state_.GetStreamSource(stream, buffer, offset, stride);
}

HRESULT D3DDeviceFront::SetStreamSourceFreq(UINT stream, UINT setting)
{
    return Traced(state_.SetStreamSourceFreq(stream, setting), "SetStreamSourceFreq(%u, 0x%X)", stream, setting);
}

HRESULT D3DDeviceFront::GetStreamSourceFreq(UINT stream, UINT* setting)
{
    return state_.GetStreamSourceFreq(stream, setting);
}

// Only this layer's own index buffers are let in, and DrawIndexedPrimitive relies on that when it
// casts the bound buffer to reach its bytes. Like streams, indices leave no mark.
HRESULT D3DDeviceFront::SetIndices(IDirect3DIndexBuffer9* indices)
{
    HRESULT hr = D3DERR_INVALIDCALL;
    if (indices == nullptr || state_.Indices() == indices ||
        (dynamic_cast<MemoryIndexBuffer*>(indices) != nullptr && OfThisDevice(indices)))
        hr = state_.SetIndices(indices);
    return Traced(hr, "SetIndices(%s)", indices != nullptr ? "buffer" : "null");
}

HRESULT D3DDeviceFront::GetIndices(IDirect3DIndexBuffer9** indices)
{
    return state_.GetIndices(indices);
}

// ---------------------------------------------------------------------------
// Programmable stages

HRESULT D3DDeviceFront::CheckProgram(const DWORD* function, ProgramStage stage, size_t& tokens, ProgramRecord& record,
                                     bool& isRecord) const
{
    // Token programs, or the compiled program records of the shader
    // compiler, which the front reads and checks whole.
    const DWORD supported = stage == ProgramStage::Pixel ? caps_.PixelShaderVersion : caps_.VertexShaderVersion;
    // Set before the first refusal, so that a failed creation traces 0 tokens.
    tokens = 0;
    isRecord = false;
    if (function == nullptr)
        return D3DERR_INVALIDCALL;
    // The first word decides between the two forms; a token program has its version there.
    if (function[0] == kProgramRecordMagic)
    {
        isRecord = true;
        std::string error;
        // Returns the size in bytes, or 0 with the reason in error. The reason goes out as a
        // notice because the caller only sees D3DERR_INVALIDCALL.
        const uint32_t size = AcceptProgramRecord(function, stage, supported, record, error);
        if (size == 0)
        {
            PlatformNotice("d3d9: %s program refused: %s", stage == ProgramStage::Pixel ? "pixel" : "vertex",
                           error.c_str());
            return D3DERR_INVALIDCALL;
        }
        // Rounded up to whole words: 40 bytes make 10 tokens, and 41 make 11.
        tokens = (size + 3) / 4;
        return D3D_OK;
    }
    // The high word of a version token names the stage and the low word the version. With 2.0
    // supported, the limit is 0x0200: a 1.4 pixel program, 0xFFFF0104, is accepted, and a 3.0 one,
    // 0xFFFF0300, is refused. A vertex program given as a pixel program fails on the high word.
    const DWORD kind = stage == ProgramStage::Pixel ? 0xFFFF : 0xFFFE;
    const size_t count = ShaderFunctionTokens(function, kMaxShaderTokens);
    if (count == 0 || (function[0] >> 16) != kind || (function[0] & 0xFFFF) > (supported & 0xFFFF))
        return D3DERR_INVALIDCALL;
    tokens = count;
    return D3D_OK;
}

// Common to both stages, which differ in the interface returned, the version they are checked
// against and the name in the trace. The function is checked even when shader is null, and the
// null then turns the result into a failure.
template <class Interface>
HRESULT D3DDeviceFront::CreateProgram(const DWORD* function, Interface** shader, ProgramStage stage,
                                      const char* call)
{
    size_t tokens = 0;
    // Lives only for this call, so a back end that gets its address has to copy what it wants to
    // keep. For a token program the back end gets null in its place.
    ProgramRecord record;
    bool isRecord = false;
    HRESULT hr = CheckProgram(function, stage, tokens, record, isRecord);
    if (shader == nullptr)
        hr = D3DERR_INVALIDCALL;
    else
    {
        *shader = nullptr;
        IUnknown* made = nullptr;
        if (SUCCEEDED(hr))
            hr = backEnd_.MakeProgram(&tally_, stage, function, tokens, isRecord ? &record : nullptr, &made);
        if (SUCCEEDED(hr))
            *shader = static_cast<Interface*>(made);
    }
    return Traced(hr, "%s(%zu tokens)", call, tokens);
}

HRESULT D3DDeviceFront::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    return CreateProgram(function, shader, ProgramStage::Vertex, "CreateVertexShader");
}

HRESULT D3DDeviceFront::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    return CreateProgram(function, shader, ProgramStage::Pixel, "CreatePixelShader");
}

HRESULT D3DDeviceFront::SetVertexShader(IDirect3DVertexShader9* shader)
{
    HRESULT hr = D3DERR_INVALIDCALL;
    // The program already bound is accepted without asking for its device. The mark below is still
    // made, and it is shared by both stages, so it does not tell which program was set.
    if (shader == nullptr || state_.VertexShader() == shader || OfThisDevice(shader))
        hr = state_.SetVertexShader(shader);
    if (SUCCEEDED(hr))
        Change().programs = true;
    return Traced(hr, "SetVertexShader(%s)", shader != nullptr ? "program" : "null");
}

HRESULT D3DDeviceFront::GetVertexShader(IDirect3DVertexShader9** shader)
{
    return state_.GetVertexShader(shader);
}

HRESULT D3DDeviceFront::SetPixelShader(IDirect3DPixelShader9* shader)
{
    HRESULT hr = D3DERR_INVALIDCALL;
    if (shader == nullptr || state_.PixelShader() == shader || OfThisDevice(shader))
        hr = state_.SetPixelShader(shader);
    if (SUCCEEDED(hr))
        Change().programs = true;
    return Traced(hr, "SetPixelShader(%s)", shader != nullptr ? "program" : "null");
}

HRESULT D3DDeviceFront::GetPixelShader(IDirect3DPixelShader9** shader)
{
    return state_.GetPixelShader(shader);
}

// One body for the float, int and bool registers of both stages; set picks the method of state_.
// pixel and file are passed separately and must name the same stage, or the wrong register file
// would be taken for changed.
template <class T>
HRESULT D3DDeviceFront::SetConstants(HRESULT (D3DDeviceState::*set)(bool, UINT, const T*, UINT), bool pixel,
                                     UINT start, const T* data, UINT count, D3DStateChanges::RegisterFile file,
                                     const char* call)
{
    const HRESULT hr = (state_.*set)(pixel, start, data, count);
    // Adds 1 on success and 0 on failure. The count rises even if the values are the same as
    // before. Being a counter and not a flag, it is not lost when the other changes are cleared.
    changes_.registerVersions[file] += SUCCEEDED(hr);
    return Traced(hr, "%s(%u, %u)", call, start, count);
}

HRESULT D3DDeviceFront::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    return SetConstants(&D3DDeviceState::SetConstantF, false, start, data, count, D3DStateChanges::kVertexFloats,
                        "SetVertexShaderConstantF");
}

HRESULT D3DDeviceFront::GetVertexShaderConstantF(UINT start, float* data, UINT count)
{
    return state_.GetConstantF(false, start, data, count);
}

HRESULT D3DDeviceFront::SetVertexShaderConstantI(UINT start, const int* data, UINT count)
{
    return SetConstants(&D3DDeviceState::SetConstantI, false, start, data, count, D3DStateChanges::kVertexInts,
                        "SetVertexShaderConstantI");
}

HRESULT D3DDeviceFront::GetVertexShaderConstantI(UINT start, int* data, UINT count)
{
    return state_.GetConstantI(false, start, data, count);
}

HRESULT D3DDeviceFront::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    return SetConstants(&D3DDeviceState::SetConstantB, false, start, data, count, D3DStateChanges::kVertexBools,
                        "SetVertexShaderConstantB");
}

HRESULT D3DDeviceFront::GetVertexShaderConstantB(UINT start, BOOL* data, UINT count)
{
    return state_.GetConstantB(false, start, data, count);
}

HRESULT D3DDeviceFront::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    return SetConstants(&D3DDeviceState::SetConstantF, true, start, data, count, D3DStateChanges::kPixelFloats,
                        "SetPixelShaderConstantF");
}

HRESULT D3DDeviceFront::GetPixelShaderConstantF(UINT start, float* data, UINT count)
{
    return state_.GetConstantF(true, start, data, count);
}

HRESULT D3DDeviceFront::SetPixelShaderConstantI(UINT start, const int* data, UINT count)
{
    return SetConstants(&D3DDeviceState::SetConstantI, true, start, data, count, D3DStateChanges::kPixelInts,
                        "SetPixelShaderConstantI");
}

HRESULT D3DDeviceFront::GetPixelShaderConstantI(UINT start, int* data, UINT count)
{
    return state_.GetConstantI(true, start, data, count);
}

HRESULT D3DDeviceFront::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    return SetConstants(&D3DDeviceState::SetConstantB, true, start, data, count, D3DStateChanges::kPixelBools,
                        "SetPixelShaderConstantB");
}

HRESULT D3DDeviceFront::GetPixelShaderConstantB(UINT start, BOOL* data, UINT count)
{
    return state_.GetConstantB(true, start, data, count);
}

// ---------------------------------------------------------------------------
// Queries

HRESULT D3DDeviceFront::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    // A null query is allowed, as Direct3D uses it to ask whether a type is supported, so it is
    // passed on to the back end and not refused here.
    if (query != nullptr)
        *query = nullptr;
    return Traced(backEnd_.MakeQuery(&tally_, type, query), "CreateQuery(%u%s)", type,
                  query == nullptr ? ", null" : "");
}

// Lets a caller ask for a delayed clear through the plain device interface. A device of another
// class clears at once, so the pixels come out the same and only the saving is missing.
HRESULT D3DClearLater(IDirect3DDevice9* device, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    if (auto* front = dynamic_cast<D3DDeviceFront*>(device))
        return front->ClearLater(flags, color, z, stencil);
    return device->Clear(0, nullptr, flags, color, z, stencil);
}

// A null device or one of another class never holds a clear back, so the answer is false.
bool D3DClearWaitsFor(IDirect3DDevice9* device, IDirect3DSurface9* surface)
{
    auto* front = dynamic_cast<D3DDeviceFront*>(device);
    return front != nullptr && front->ClearWaitsFor(surface);
}
