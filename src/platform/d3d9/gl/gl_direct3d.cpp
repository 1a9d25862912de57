/*
 * Answers the adapter questions of Direct3D 9 from what OpenGL reports, and creates the device. A
 * static registrar enters the back end under the name "gl", and its factory wraps a GlAdapter in
 * the object front that callers see. Limits and sample counts come from one GL probe shared by the
 * whole process, while display modes are loaded once for each adapter, from the installed source
 * or else the fixed list. A mode source therefore has to be installed before an adapter is first
 * asked for its modes.
 */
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
    // Starts at zero so that a query that writes nothing yields an empty list. The second query
    // runs only when there is something to fetch.
    GLint count = 0;
    gl.glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
    std::vector<GLint> samples(size_t(std::max(count, 0)));
    if (count > 0)
        gl.glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, count, samples.data());
    std::vector<int> out;
    // Direct3D 9 names sample counts from 2 to 16, so others are dropped: 32, 8, 4, 1 becomes 4, 8
    // after sorting.
    for (GLint value : samples)
        if (value > 1 && value <= 16)
            out.push_back(value);
    std::sort(out.begin(), out.end());
    return out;
}

IDirect3D9* CreateGlDirect3D()
{
    return new D3DObjectFront(std::make_unique<GlAdapter>());
}

struct Registrar
{
    Registrar() { RegisterD3DBackend("gl", CreateGlDirect3D); }
};
// Constructed during static initialisation, so the registration needs no explicit call.
const Registrar s_registrar;

} // namespace

void SetGlDisplayModeSource(GlDisplayModeSource source)
{
    s_modeSource = source;
}

// One list stands for all colour formats and one for all depth formats, as measured on RGBA8 and
// on 24-bit depth with stencil. A format that is unknown, or neither a render target nor depth,
// has no counts.
bool GlSupportsSamples(const GlAdapterInfo& adapter, D3DFORMAT format, int samples)
{
    const GlFormat* gl = FindGlFormat(format);
    if (!gl || (!gl->renderTarget && !gl->depth))
        return false;
    const std::vector<int>& counts = gl->depth ? adapter.depthSamples : adapter.colourSamples;
    return std::find(counts.begin(), counts.end(), samples) != counts.end();
}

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
        // The defaults go back: 4096 texels, anisotropy 1 and no multisampling. Info() keeps this
        // result too, so a failed probe is not repeated.
        return info;
    }
    const GlApi& gl = probe->Api();
    info.renderer = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER));
    info.version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
    // The anisotropy enum is valid only with one of these extensions; without them the limit stays
    // at 1.
    if (HasGlExtension(gl, "GL_EXT_texture_filter_anisotropic") ||
        HasGlExtension(gl, "GL_ARB_texture_filter_anisotropic"))
        gl.glGetFloatv(kGlMaxTextureMaxAnisotropy, &info.maxAnisotropy);
    info.colourSamples = SampleCounts(gl, GL_RGBA8);
    info.depthSamples = SampleCounts(gl, GL_DEPTH24_STENCIL8);
    return info;
}

} // namespace

const GlAdapterInfo& GlAdapter::Info()
{
    static const GlAdapterInfo s_adapter = ProbeAdapter();
    return s_adapter;
}

void GlAdapter::LoadModes()
{
    if (m_modesLoaded)
        return;
    // Set before the source is asked, so its failure is final as well and the fixed list then
    // stays in use.
    m_modesLoaded = true;
    // A source that succeeds but lists nothing counts as failed. HeadlessModes clears the list
    // first, so partial results do not mix with the fixed modes.
    if (!s_modeSource || !s_modeSource(m_modes, m_desktop) || m_modes.empty())
        HeadlessModes(m_modes, m_desktop);
}

D3DDISPLAYMODE GlAdapter::DesktopMode()
{
    LoadModes();
    return m_desktop;
}

void GlAdapter::Identify(D3DADAPTER_IDENTIFIER9& identifier)
{
    const GlAdapterInfo& info = Info();
    std::snprintf(identifier.Driver, sizeof identifier.Driver, "OpenGL %s", info.version.c_str());
    std::snprintf(identifier.Description, sizeof identifier.Description, "%s", info.renderer.c_str());
    std::snprintf(identifier.DeviceName, sizeof identifier.DeviceName, "DISPLAY1");
}

void GlAdapter::DisplayModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop)
{
    LoadModes();
    modes = m_modes;
    desktop = m_desktop;
}

bool GlAdapter::OffersFormat(D3DFORMAT format, D3DFormatOffer& offer)
{
    const GlFormat* gl = FindGlFormat(format);
    if (!gl)
        return false;
    offer.texture = gl->texture;
    // GL keeps no compressed 3-D textures of these formats.
    offer.volume = gl->texture && !gl->compressed;
    offer.renderTarget = gl->renderTarget;
    offer.depth = gl->depth;
    return true;
}

DWORD GlAdapter::SampleQualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type)
{
    // Non-maskable multisampling is two samples, in one quality level.
    const int samples = type == D3DMULTISAMPLE_NONMASKABLE ? 2 : int(type);
    // The other enum values equal their sample count, so D3DMULTISAMPLE_4_SAMPLES asks for 4. An
    // offered count has exactly one quality level.
    return GlSupportsSamples(Info(), format, samples) ? 1 : 0;
}

bool GlAdapter::WindowClientSize(HWND window, UINT& width, UINT& height)
{
    if (!window)
        return false;
    std::string error;
    std::shared_ptr<GlContext> context = AcquireWindowGlContext(window, error);
    if (!context)
        return false;
    int w = 0;
    int h = 0;
    context->DrawableSize(w, h);
    // An empty drawable area is reported as failure, leaving the caller's width and height
    // untouched.
    if (w <= 0 || h <= 0)
        return false;
    width = UINT(w);
    height = UINT(h);
    return true;
}

void GlAdapter::FillCaps(D3DCAPS9& caps)
{
    const GlAdapterInfo& info = Info();
    D3DAdapterLimits limits;
    // Both limits are held to at least 1 before the conversion to DWORD, so a zero or negative
    // answer cannot become zero or a huge unsigned value.
    limits.maxTextureSize = DWORD(std::max(info.maxTextureSize, 1));
    limits.maxAnisotropy = DWORD(std::max(1.0f, info.maxAnisotropy));
    caps = D3DDeviceCaps(limits);
}

D3DCAPS9 GlAdapter::Caps()
{
    D3DCAPS9 caps;
    FillCaps(caps);
    return caps;
}

HRESULT GlAdapter::MakeDevice(IDirect3D9* front, const D3DDEVICE_CREATION_PARAMETERS& creation,
                              D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice9** device)
{
    auto* made = new GlDevice(front, *this);
    HRESULT result = made->Init(creation, parameters);
    if (FAILED(result))
    {
        // Gives up the creation reference of the half-made device; the caller's pointer is written
        // only on success.
        made->Release();
        return result;
    }
    *device = made;
    return D3D_OK;
}
