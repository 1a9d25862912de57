#include "platform/d3d9/gl/gl_direct3d.h"

#include "platform/d3d9/d3d9_caps.h"

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

GlDisplayModeSource s_modeSource = nullptr;

// Without a display: a fixed list of common modes and a 1920 x 1080 desktop.
const UINT kHeadlessModes[][2] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},
    {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080},
};

void HeadlessModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop)
{
    modes.clear();
    for (const auto& size : kHeadlessModes)
        modes.push_back(D3DDISPLAYMODE{size[0], size[1], 60, D3DFMT_X8R8G8B8});
    desktop = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
}

std::vector<int> SampleCounts(const GlApi& gl, GLenum internalFormat)
{
    GLint count = 0;
    gl.glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
    std::vector<GLint> samples(size_t(std::max(count, 0)));
    if (count > 0)
        gl.glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, count, samples.data());
    std::vector<int> out;
    for (GLint value : samples)
        if (value > 1 && value <= 16)
            out.push_back(value);
    std::sort(out.begin(), out.end());
    return out;
}

bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

bool IsBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_A1R5G5B5;
}

IDirect3D9* CreateGlDirect3D()
{
    return new GlDirect3D();
}

struct Registrar
{
    Registrar() { RegisterD3DBackend("gl", CreateGlDirect3D); }
};
const Registrar s_registrar;

} // namespace

void SetGlDisplayModeSource(GlDisplayModeSource source)
{
    s_modeSource = source;
}

bool GlSupportsSamples(const GlAdapterInfo& adapter, D3DFORMAT format, int samples)
{
    const GlFormat* gl = FindGlFormat(format);
    if (!gl || (!gl->renderTarget && !gl->depth))
        return false;
    const std::vector<int>& counts = gl->depth ? adapter.depthSamples : adapter.colourSamples;
    return std::find(counts.begin(), counts.end(), samples) != counts.end();
}

GlDirect3D::GlDirect3D() = default;

namespace {

// What GL offers does not change while the process runs: asked once, of the
// window's context when a window has one (no second context is made for the
// questions), else of a context of its own.
GlAdapterInfo ProbeAdapter()
{
    GlAdapterInfo info;
    info.probed = true;
    std::string error;
    std::shared_ptr<GlContext> probe = AnyWindowGlContext();
    if (!probe)
        probe = CreateHeadlessGlContext(error);
    if (!probe || !probe->MakeCurrent())
    {
        GlNotice("gl: no GL context to ask for the adapter's limits: %s", error.c_str());
        return info;
    }
    const GlApi& gl = probe->Api();
    info.renderer = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER));
    info.version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
    if (HasGlExtension(gl, "GL_EXT_texture_filter_anisotropic") ||
        HasGlExtension(gl, "GL_ARB_texture_filter_anisotropic"))
        gl.glGetFloatv(kGlMaxTextureMaxAnisotropy, &info.maxAnisotropy);
    info.colourSamples = SampleCounts(gl, GL_RGBA8);
    info.depthSamples = SampleCounts(gl, GL_DEPTH24_STENCIL8);
    return info;
}

} // namespace

const GlAdapterInfo& GlDirect3D::Adapter()
{
    static const GlAdapterInfo s_adapter = ProbeAdapter();
    return s_adapter;
}

void GlDirect3D::LoadModes()
{
    if (m_modesLoaded)
        return;
    m_modesLoaded = true;
    if (!s_modeSource || !s_modeSource(m_modes, m_desktop) || m_modes.empty())
        HeadlessModes(m_modes, m_desktop);
}

D3DDISPLAYMODE GlDirect3D::DesktopMode()
{
    LoadModes();
    return m_desktop;
}

HRESULT GlDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (adapter != 0 || !identifier)
        return D3DERR_INVALIDCALL;
    const GlAdapterInfo& info = Adapter();
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "OpenGL %s", info.version.c_str());
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s", info.renderer.c_str());
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "DISPLAY1");
    return D3D_OK;
}

UINT GlDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (adapter != 0 || format != D3DFMT_X8R8G8B8)
        return 0;
    LoadModes();
    return UINT(m_modes.size());
}

HRESULT GlDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    if (adapter != 0 || !displayMode)
        return D3DERR_INVALIDCALL;
    if (format != D3DFMT_X8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    LoadModes();
    if (mode >= m_modes.size())
        return D3DERR_INVALIDCALL;
    *displayMode = m_modes[mode];
    return D3D_OK;
}

HRESULT GlDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != 0 || !mode)
        return D3DERR_INVALIDCALL;
    *mode = DesktopMode();
    return D3D_OK;
}

HRESULT GlDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed)
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    if (backBufferFormat == D3DFMT_UNKNOWN && windowed)
        return D3D_OK;
    return IsBackBufferFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT format)
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    const GlFormat* gl = FindGlFormat(format);
    if (resourceType == D3DRTYPE_VERTEXBUFFER || resourceType == D3DRTYPE_INDEXBUFFER)
        return D3D_OK;
    if (!gl || resourceType == D3DRTYPE_VOLUMETEXTURE || resourceType == D3DRTYPE_VOLUME)
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && !gl->renderTarget)
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) && (!gl->depth || resourceType != D3DRTYPE_SURFACE))
        return D3DERR_NOTAVAILABLE;
    bool texture = resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_CUBETEXTURE;
    if (texture && !gl->texture)
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && (gl->compressed || !gl->renderTarget))
        return D3DOK_NOAUTOGEN;
    return D3D_OK;
}

HRESULT GlDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL,
                                               D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels)
{
    if (adapter != 0 || samples > D3DMULTISAMPLE_16_SAMPLES)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    const GlFormat* gl = FindGlFormat(format);
    if (!gl || (!gl->renderTarget && !gl->depth))
        return D3DERR_NOTAVAILABLE;
    DWORD levels = 0;
    if (samples == D3DMULTISAMPLE_NONE)
        levels = 1;
    else if (samples == D3DMULTISAMPLE_NONMASKABLE)
        levels = GlSupportsSamples(Adapter(), format, 2) ? 1 : 0;
    else
        levels = GlSupportsSamples(Adapter(), format, int(samples)) ? 1 : 0;
    if (qualityLevels)
        *qualityLevels = levels;
    return levels ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    const GlFormat* target = FindGlFormat(renderTargetFormat);
    const GlFormat* depth = FindGlFormat(depthStencilFormat);
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat) || !target || !target->renderTarget || !depth ||
        !depth->depth)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

void GlDirect3D::FillCaps(D3DCAPS9& caps)
{
    const GlAdapterInfo& info = Adapter();
    D3DAdapterLimits limits;
    limits.maxTextureSize = DWORD(std::max(info.maxTextureSize, 1));
    limits.maxAnisotropy = DWORD(std::max(1.0f, info.maxAnisotropy));
    caps = D3DDeviceCaps(limits);
}

HRESULT GlDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (adapter != 0 || !caps)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    FillCaps(*caps);
    return D3D_OK;
}

HRESULT GlDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || !parameters)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Exactly one way of processing vertices, as Direct3D 9 wants.
    DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                        D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing == 0 || (processing & (processing - 1)) != 0)
        return D3DERR_INVALIDCALL;
    auto* made = new GlDevice(this);
    HRESULT result = made->Init(focusWindow, behaviorFlags, parameters);
    if (FAILED(result))
    {
        made->Release();
        return result;
    }
    *device = made;
    return D3D_OK;
}
