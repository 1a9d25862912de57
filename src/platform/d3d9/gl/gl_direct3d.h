#pragma once
// The gl back end's adapter below the Direct3D object front: its display
// modes, the formats and sample counts GL offers, the capabilities, and
// device creation.

#include "platform/d3d9/d3d9_object_front.h"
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

class GlAdapter final : public D3DAdapterBackEnd
{
public:
    // Asked of GL once per process.
    static const GlAdapterInfo& Info();
    void FillCaps(D3DCAPS9& caps);
    D3DDISPLAYMODE DesktopMode();

    void Identify(D3DADAPTER_IDENTIFIER9& identifier) override;
    void DisplayModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop) override;
    D3DCAPS9 Caps() override;
    bool OffersFormat(D3DFORMAT format, D3DFormatOffer& offer) override;
    DWORD SampleQualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) override;
    bool WindowClientSize(HWND window, UINT& width, UINT& height) override;
    HRESULT MakeDevice(IDirect3D9* front, const D3DDEVICE_CREATION_PARAMETERS& creation,
                       D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice9** device) override;

private:
    void LoadModes();

    std::vector<D3DDISPLAYMODE> m_modes;
    D3DDISPLAYMODE m_desktop;
    bool m_modesLoaded = false;
};

// Whether a sample count (2 to 16) is one GL offers for the format.
bool GlSupportsSamples(const GlAdapterInfo& adapter, D3DFORMAT format, int samples);
