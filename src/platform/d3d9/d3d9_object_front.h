#pragma once
// The one Direct3D object front of the layer: IDirect3D9 answered once for
// every back end. The front holds Direct3D 9's rules of the adapter calls:
// the adapter ordinal, the device type (only the hardware device exists
// here), which formats may be display, back-buffer, buffer, depth and target
// formats, the answers of the format, multisample and depth-match checks,
// and the completion and checks of presentation parameters that CreateDevice
// and a device's Reset share. Below it a back end's adapter only says what it
// has: its modes, caps and identity, what it keeps of each format, its sample
// counts, the size of a window, and how it makes a device.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_unknown.h"

#include <memory>
#include <vector>

class D3DCallTrace;

// What an adapter keeps of one format.
struct D3DFormatOffer
{
    bool texture = false;      // sampled 2-D and cube textures
    bool volume = false;       // volume textures
    bool renderTarget = false; // bound as a colour target
    bool depth = false;        // a depth-stencil surface
};

class D3DAdapterBackEnd
{
public:
    virtual ~D3DAdapterBackEnd() = default;

    virtual void Identify(D3DADAPTER_IDENTIFIER9& identifier) = 0;
    // Every display mode, of any format, and the desktop's.
    virtual void DisplayModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop) = 0;
    virtual D3DCAPS9 Caps() = 0;
    // False for a format the adapter does not keep at all.
    virtual bool OffersFormat(D3DFORMAT format, D3DFormatOffer& offer) = 0;
    // Quality levels of a multisample type (2 to 16 samples, or
    // NONMASKABLE) for a target or depth format; 0 when there are none.
    virtual DWORD SampleQualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) = 0;
    // The client size of a window (null: none given); false when there is
    // no size to take.
    virtual bool WindowClientSize(HWND window, UINT& width, UINT& height) = 0;
    // A device made by the front for checked and completed parameters.
    virtual HRESULT MakeDevice(IDirect3D9* front, const D3DDEVICE_CREATION_PARAMETERS& creation,
                               D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice9** device) = 0;
    // Where the calls are traced, when the back end keeps a trace.
    virtual D3DCallTrace* CallTrace() { return nullptr; }
};

class D3DObjectFront final : public D3DUnknown<IDirect3D9>
{
public:
    explicit D3DObjectFront(std::unique_ptr<D3DAdapterBackEnd> backEnd);

    D3DAdapterBackEnd& BackEnd() { return *backEnd_; }

    // Completes what the caller left to the device (a windowed device's
    // size from its window, its format from the desktop, one back buffer)
    // and checks the rest against the adapter; CreateDevice and Reset.
    HRESULT CheckPresentation(D3DPRESENT_PARAMETERS& parameters, HWND focusWindow);

    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

private:
    HRESULT Traced(HRESULT result, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The device type's answer: INVALIDCALL outside the types, NOTAVAILABLE
    // for any but the hardware device, D3D_OK for it.
    static HRESULT DeviceTypeAnswer(D3DDEVTYPE type);
    // A display (adapter) format the adapter keeps.
    bool IsDisplayFormat(D3DFORMAT format);
    // A back-buffer format the adapter can draw into.
    bool IsBackBufferFormat(D3DFORMAT format);
    HRESULT FormatAnswer(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format);
    HRESULT MakeDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);

    std::unique_ptr<D3DAdapterBackEnd> backEnd_;
};

// The presentation check of the object that made a device (CreateDevice's);
// D3D_OK for an object that is not this layer's front.
HRESULT CheckPresentationOf(IDirect3D9* d3d, D3DPRESENT_PARAMETERS& parameters, HWND focusWindow);
