#pragma once
// The gl back end's Direct3D object: adapter 0 with its display modes, the
// formats and sample counts GL offers, the capabilities, and device creation.

#include "platform/d3d9/gl/gl_objects.h"

#include <GL/glcorearb.h>

#include <string>
#include <vector>

// Display modes and the desktop mode; the window glue installs SDL's. Without
// it (headless) a fixed list serves, with a 1920 x 1080 desktop.
using GlDisplayModeSource = bool (*)(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop);
void SetGlDisplayModeSource(GlDisplayModeSource source);

// What the back end learnt from GL about the adapter.
struct GlAdapterInfo
{
    bool probed = false;
    std::string renderer;
    std::string version;
    GLint maxTextureSize = 4096;
    float maxAnisotropy = 1.0f;
    std::vector<int> colourSamples; // sample counts above 1 for the colour formats
    std::vector<int> depthSamples;
};

class GlDirect3D final : public D3DUnknown<IDirect3D9>
{
public:
    GlDirect3D();
    // Asked of GL once per process.
    static const GlAdapterInfo& Adapter();
    void FillCaps(D3DCAPS9& caps);
    D3DDISPLAYMODE DesktopMode();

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
    void LoadModes();

    std::vector<D3DDISPLAYMODE> m_modes;
    D3DDISPLAYMODE m_desktop;
    bool m_modesLoaded = false;
};

// Whether a sample count (2 to 16) is one GL offers for the format.
bool GlSupportsSamples(const GlAdapterInfo& adapter, D3DFORMAT format, int samples);
