/*
 * Runs Direct3D 9 device calls on an OpenGL context. The front hands over its state with a list of
 * changes at each draw or clear; TakeChanges turns the list into dirty bits, and PrepareDraw binds
 * targets, applies dirty state, and sets up program, registers, textures and vertex inputs before
 * the GL draw. The swap surfaces live either in the window's own framebuffer or in images that a
 * present blits there; LeaveWindowFramebuffer moves them from the first to the second. Helpers
 * that disturb GL state set dirty bits, so the next draw restores it.
 */
#include "platform/d3d9/gl/gl_device.h"

#include "platform/d3d9/d3d9_device_state.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/gl/gl_direct3d.h"
#include "platform/d3d9/gl/gl_translate.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cmath>
#include <cstring>

namespace {

constexpr UINT kStages = 16;
constexpr UINT kClipPlanes = 6;
// Usual sizes of the streaming stores, 4 MiB for vertices and 1 MiB for indices. A single upload
// larger than that gets a store of its own size.
constexpr size_t kStreamBufferBytes = 4u << 20;
constexpr size_t kIndexStreamBytes = 1u << 20;
constexpr UINT kMaxVertexIndex = 0xFFFFFF;

// Render states whose values the fixed-function uniform block holds.
bool FfpBlockState(DWORD state)
{
    // A state left out of this list could keep its old value in the uniform block until another
    // change marked the data dirty.
    switch (state)
    {
    case D3DRS_AMBIENT: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY: case D3DRS_FOGCOLOR:
    case D3DRS_TEXTUREFACTOR: case D3DRS_POINTSIZE: case D3DRS_POINTSIZE_MIN: case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A: case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C:
        return true;
    default:
        return false;
    }
}

} // namespace

HRESULT GetCoreDevice(const GlCorePtr& core, IDirect3DDevice9** device)
{
    // The reference added below is the caller's to release. Once the device is destroyed
    // core->device is null, so a resource that outlived it gets D3DERR_INVALIDCALL and a null
    // pointer.
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = core ? core->device : nullptr;
    if (!*device)
        return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

GlDevice::GlDevice(IDirect3D9* front, GlAdapter& adapter) : D3DDeviceFront(front, *this, nullptr), m_adapter(&adapter)
{
    // The core points back to the device without a reference and the destructor clears that
    // pointer, so ownership runs one way: device and resources hold the core, the core holds
    // neither.
    m_core = std::make_shared<GlDeviceCore>();
    m_core->device = this;
}

GlDevice::~GlDevice()
{
    CloseSwapSurfaces();
    // The GL names can be deleted only in their own context. If OpenDevice never got one, or the
    // window's context has been abandoned, this block is skipped.
    if (m_gl && m_core->MakeCurrent())
    {
        m_gl->glDeleteVertexArrays(1, &m_vao);
        m_gl->glDeleteFramebuffers(1, &m_framebuffer);
        m_gl->glDeleteSamplers(GLsizei(kStages), m_samplers);
        m_gl->glDeleteBuffers(1, &m_streamBuffer);
        m_gl->glDeleteBuffers(1, &m_indexStream);
        m_gl->glDeleteBuffers(2, m_ffpBuffers);
    }
    // Comes last because resources may keep the core alive after this; from here on GetCoreDevice
    // refuses them instead of handing out a dead device.
    m_core->device = nullptr;
}

HRESULT GlDevice::Init(const D3DDEVICE_CREATION_PARAMETERS& creation, D3DPRESENT_PARAMETERS& parameters)
{
    m_focusWindow = creation.hFocusWindow;
    return Open(creation, parameters);
}

HRESULT GlDevice::OpenDevice(D3DPRESENT_PARAMETERS& parameters)
{
    // The device window takes precedence over the focus window remembered from creation; with
    // neither, the device is headless.
    HWND window = parameters.hDeviceWindow ? parameters.hDeviceWindow : m_focusWindow;
    std::string error;
    if (window)
        m_core->context = AcquireWindowGlContext(window, error);
    else
    {
        m_core->context = CreateHeadlessGlContext(error);
    }
    // The adapter's limits are asked of the window's context when there is
    // one, else of a context of their own; the device's context is made
    // current again below either way.
    GlAdapter::Info();
    if (!m_core->context || !m_core->MakeCurrent())
    {
        GlNotice("gl: no GL 3.3 context for the device: %s", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    // Points into the context's own table, so it is good only as long as the core holds that
    // context.
    m_gl = &m_core->Gl();
    GLint major = 0;
    GLint minor = 0;
    m_gl->glGetIntegerv(GL_MAJOR_VERSION, &major);
    m_gl->glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Clip control became part of core GL in 4.5, so an older context needs the extension: 3.3
    // gives 33 and is checked, 4.6 gives 46 and is not. Without it neither the 0 to 1 depth range
    // nor the upper-left origin could be set.
    if (major * 10 + minor < 45 && !HasGlExtension(*m_gl, "GL_ARB_clip_control"))
    {
        GlNotice("gl: the device needs GL_ARB_clip_control, which \"%s\" does not offer",
                 reinterpret_cast<const char*>(m_gl->glGetString(GL_RENDERER)));
        return D3DERR_NOTAVAILABLE;
    }
    // Direct3D's conventions: top row first, depth 0 to 1, clockwise fronts,
    // flat colours from the first vertex.
    m_gl->glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    m_gl->glFrontFace(GL_CW);
    m_gl->glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    m_gl->glGenVertexArrays(1, &m_vao);
    // The core profile cannot draw without a vertex array object. This one serves all draws of the
    // device, so attribute arrays enabled for one draw are still enabled at the next;
    // BindVertexInputs deals with that.
    m_gl->glBindVertexArray(m_vao);
    m_gl->glGenFramebuffers(1, &m_framebuffer);
    m_gl->glGenSamplers(GLsizei(kStages), m_samplers);
    m_gl->glGenBuffers(1, &m_streamBuffer);
    m_gl->glGenBuffers(1, &m_indexStream);
    m_maxAnisotropy = GlAdapter::Info().maxAnisotropy;
    m_core->programs = std::make_unique<GlProgramCache>(*m_gl);
    m_core->ffp = std::make_unique<GlFfpCache>(*m_gl);
    m_gl->glGenBuffers(2, m_ffpBuffers);
    // Only storage is made here, without contents. Buffer 0 has the size of the fixed block and
    // buffer 1 that of the world block; they are separate just as their dirty flags are, so new
    // world matrices need not resend the rest.
    m_gl->glBindBuffer(GL_UNIFORM_BUFFER, m_ffpBuffers[0]);
    m_gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(FfpFixedBlock), nullptr, GL_DYNAMIC_DRAW);
    m_gl->glBindBuffer(GL_UNIFORM_BUFFER, m_ffpBuffers[1]);
    m_gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(FfpWorldBlock), nullptr, GL_DYNAMIC_DRAW);

    HRESULT result = CreateSwapSurfaces(parameters);
    if (FAILED(result))
        return result;
    m_present = parameters;
    return D3D_OK;
}

HRESULT GlDevice::CreateSwapSurfaces(const D3DPRESENT_PARAMETERS& parameters)
{
    // The device drops its old surfaces before it makes new ones, so a Reset need not hold both
    // sets. A failure further down therefore leaves it without the old ones, and Reopen then marks
    // the device lost.
    m_resolved.Reset();
    m_autoDepth.Reset();
    m_backBuffer.Reset();
    // With AV_NOWIN present in the environment, whatever its value, the swap surfaces are images
    // even where the window could hold them.
    m_windowTargets = getenv("AV_NOWIN") ? false : WindowHoldsSwapSurfaces(parameters);
    auto* back = new GlSurface(this, nullptr, m_core, D3DPOOL_DEFAULT);
    // The window variant takes no sample count and no lockable flag, because
    // WindowHoldsSwapSurfaces has already turned down parameters that ask for either.
    HRESULT result = m_windowTargets
                         ? back->InitInWindow(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                              parameters.BackBufferFormat, D3DUSAGE_RENDERTARGET)
                         : back->InitRenderTarget(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                                  parameters.BackBufferFormat, parameters.MultiSampleType,
                                                  (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    if (FAILED(result))
    {
        back->Release();
        return result;
    }
    // The holder takes a reference of its own, so the one from creation is dropped right after.
    m_backBuffer.Set(back);
    back->Release();
    // GL cannot scale while it resolves samples, so a present first resolves the back buffer into
    // this single-sampled surface of the same size and scales from there.
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        auto* resolved = new GlSurface(this, nullptr, m_core, D3DPOOL_DEFAULT);
        resolved->InitRenderTarget(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                   parameters.BackBufferFormat, D3DMULTISAMPLE_NONE, FALSE);
        m_resolved.Set(resolved);
        resolved->Release();
    }
    if (parameters.EnableAutoDepthStencil)
    {
        auto* depth = new GlSurface(this, nullptr, m_core, D3DPOOL_DEFAULT);
        // Depth has to live where the back buffer does: GL cannot combine the window's colour
        // buffer with an attachment of a framebuffer object in one draw.
        result = m_windowTargets
                     ? depth->InitInWindow(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                           parameters.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL)
                     : depth->InitDepthStencil(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                               parameters.AutoDepthStencilFormat, parameters.MultiSampleType);
        if (FAILED(result))
        {
            depth->Release();
            return result;
        }
        m_autoDepth.Set(depth);
        depth->Release();
    }
    return D3D_OK;
}

bool GlDevice::WindowHoldsSwapSurfaces(const D3DPRESENT_PARAMETERS& parameters) const
{
    GlContext& context = *m_core->context;
    // The window can stand in only for a plain swap chain: one sample, not lockable, D24S8 depth
    // and a 32-bit RGB colour format. A device without automatic depth gets images too, since
    // TargetsInWindow requires that depth surface.
    if (!context.HasWindow() || parameters.MultiSampleType != D3DMULTISAMPLE_NONE ||
        (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) || !parameters.EnableAutoDepthStencil ||
        parameters.AutoDepthStencilFormat != D3DFMT_D24S8 ||
        (parameters.BackBufferFormat != D3DFMT_X8R8G8B8 && parameters.BackBufferFormat != D3DFMT_A8R8G8B8))
        return false;
    int width = 0;
    int height = 0;
    context.DrawableSize(width, height);
    // Another size would need scaling at the present, so a 1280 by 720 back buffer for a 1920 by
    // 1080 window is kept in an image.
    if (width <= 0 || height <= 0 || UINT(width) != parameters.BackBufferWidth ||
        UINT(height) != parameters.BackBufferHeight)
        return false;
    // The window's buffers must be what the framebuffer objects would be
    // (RGBA8 colour, 24-bit depth, 8-bit stencil), so a frame is the same in
    // either, and moving out of the window copies depth and stencil as well.
    struct Size
    {
        GLenum attachment;
        GLenum name;
        GLint bits;
    };
    const Size wanted[] = {
        {GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 8},   {GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, 8},
        {GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, 8},  {GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, 8},
        {GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, 24},    {GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, 8},
    };
    // Earlier errors are not this query's (a lost context reports its one
    // error at most a few times).
    for (int i = 0; i < 8 && m_gl->glGetError() != GL_NO_ERROR; ++i)
    {
    }
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    bool same = true;
    for (const Size& size : wanted)
    {
        // Starts at -1 so that a query which fails and writes nothing counts as a mismatch.
        GLint bits = -1;
        m_gl->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, size.attachment, size.name, &bits);
        same = same && bits == size.bits;
    }
    return m_gl->glGetError() == GL_NO_ERROR && same;
}

bool GlDevice::TargetsInWindow() const
{
    // True only while the application draws to exactly the swap surfaces: slot 0 is the back
    // buffer, slots 1 to 3 are empty and the depth surface is the automatic one. It reads m_state,
    // so TakeChanges must have run before.
    return m_windowTargets && m_state->RenderTarget(0) == m_backBuffer.Get() && !m_state->RenderTarget(1) &&
           !m_state->RenderTarget(2) && !m_state->RenderTarget(3) && m_state->DepthStencil() == m_autoDepth.Get() &&
           m_autoDepth;
}

GLint GlDevice::TargetRow(LONG top, LONG bottom) const
{
    // Gives the lowest GL row of a rectangle whose rows Direct3D counts from the top. With a back
    // buffer 600 high, rows 100 to 300 start at 600 - 300 = 300 in the window, but at 100 in an
    // image, where both count the same way.
    return m_drawingToWindow ? GLint(LONG(m_present.BackBufferHeight) - bottom) : GLint(top);
}

// A one-way move: only CreateSwapSurfaces can put the surfaces back into the window, so until the
// next Reset each present has to copy the frame there. Callers therefore avoid it where they can.
void GlDevice::LeaveWindowFramebuffer()
{
    if (!m_windowTargets || !m_backBuffer)
        return;
    // Cleared before anything else, so a second call returns at once and the swap surfaces count
    // as images from here on.
    m_windowTargets = false;
    GlSurface& colour = *m_backBuffer.Get();
    GlSurface* depth = m_autoDepth.Get();
    bool current = m_core->MakeCurrent();
    colour.LeaveWindow();
    if (depth)
        depth->LeaveWindow();
    m_dirty |= kDirtyTargets | kDirtyScissor;
    // Without a current context the surfaces still change over, but their contents cannot be
    // copied.
    if (!current)
        return;
    // What the window holds goes with them: colour, depth and stencil, the
    // window's bottom row becoming the images' last.
    GLint width = GLint(colour.Desc().Width);
    GLint height = GLint(colour.Desc().Height);
    GLuint framebuffer = 0;
    m_gl->glGenFramebuffers(1, &framebuffer);
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    GlImage image = colour.Image();
    m_gl->glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, image.target, image.name, image.level);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (depth)
    {
        m_gl->glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                        depth->Image().name);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // After a present the finished frame is in the front buffer and the back buffer is undefined,
    // so the source depends on whether anything has been drawn since the last swap.
    m_gl->glReadBuffer(WindowFrameBuffer());
    // The scissor rectangle clips a blit and would cut the copy short. The scissor bit set above
    // makes the next draw restore the test.
    m_gl->glDisable(GL_SCISSOR_TEST);
    // The destination's top and bottom are exchanged, which turns the picture over: window row 0,
    // the lowest, lands in image row height - 1.
    m_gl->glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, mask, GL_NEAREST);
    m_gl->glReadBuffer(GL_BACK);
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_gl->glDeleteFramebuffers(1, &framebuffer);
}

GLenum GlDevice::WindowFrameBuffer() const
{
    // m_windowSwapped holds from a present until BindTargets next selects the window for drawing.
    // A single-buffered window has no separate front buffer, so it is read through GL_BACK even
    // after a swap.
    GLint doubled = 0;
    m_gl->glGetIntegerv(GL_DOUBLEBUFFER, &doubled);
    return m_windowSwapped && doubled ? GL_FRONT : GL_BACK;
}

void GlDevice::CloseSwapSurfaces()
{
    m_resolved.Reset();
    m_autoDepth.Reset();
    m_backBuffer.Reset();
}

void GlDevice::TakeChanges(const D3DDrawState& draw)
{
    // What the front's setters changed becomes the GL state to apply before
    // the next draw.
    m_state = &draw.state;
    m_elements = &draw.elements;
    // Copied before the early return, so the versions are current even when no change is flagged.
    // UploadRegisters compares them with what each program last received.
    m_registerVersions = draw.changes.registerVersions;
    const D3DStateChanges& changes = draw.changes;
    if (!changes.any)
        return;
    if (changes.all)
    {
        // Nothing GL holds is relied on any more: all state groups, the 16 pixel samplers and the
        // fixed-function data are marked. The finer tests below can then only repeat marks.
        m_dirty = kDirtyAll;
        m_dirtySamplers = 0xFFFF;
        m_ffpKeysDirty = m_ffpDataDirty = m_ffpWorldDirty = true;
    }
    // Each set bit names one render state as word * 64 + bit, so bit 3 of word 1 is state 67. The
    // step bits &= bits - 1 drops the lowest set bit, which makes the inner loop run once per
    // changed state.
    if (changes.anyRenderState)
        for (size_t word = 0; word < std::size(changes.renderStates); ++word)
            for (uint64_t bits = changes.renderStates[word]; bits != 0; bits &= bits - 1)
                MarkRenderState(DWORD(word * 64 + unsigned(std::countr_zero(bits))));
    // Table fog reads depth or w by the projection.
    if (changes.textures || changes.stages || changes.declaration || changes.programs || changes.lights ||
        (changes.transforms & D3DStateChanges::kProjection))
        m_ffpKeysDirty = true;
    // These are values in the uniform blocks, not choices between shaders. The first render target
    // is among them because changing it also moves the viewport.
    if (changes.stageConstant || changes.material || changes.lights || changes.transforms || changes.viewport ||
        (changes.targets & 1u))
        m_ffpDataDirty = true;
    if (changes.transforms & D3DStateChanges::kWorld)
        m_ffpWorldDirty = true;
    // Only the pixel samplers reach GL.
    m_dirtySamplers |= changes.samplers & 0xFFFFu;
    if (changes.scissor)
        m_dirty |= kDirtyScissor;
    if (changes.viewport)
        m_dirty |= kDirtyViewport;
    // A new first target moved the viewport and scissor rectangle to it.
    if (changes.targets & 1u)
        m_dirty |= kDirtyViewport | kDirtyScissor;
    // The depth-stencil bit is masked out because the test below handles it and marks more.
    if (changes.targets & ~D3DStateChanges::kDepthStencilTarget)
        m_dirty |= kDirtyTargets;
    // Stencil state is marked with the target because ApplyStencil turns the test off when no
    // depth-stencil surface is bound, so a new surface can switch it on again.
    if (changes.targets & D3DStateChanges::kDepthStencilTarget)
        m_dirty |= kDirtyTargets | kDirtyStencil | kDirtyRaster;
}

// ---------------------------------------------------------------------------
// Device and presentation

HRESULT GlDevice::CooperativeLevel()
{
    // Only a successful Reopen clears m_lost, so after a refused or failed Reset the application
    // keeps hearing that it must Reset.
    return m_lost ? D3DERR_DEVICENOTRESET : D3D_OK;
}

UINT GlDevice::AvailableTextureMemory()
{
    // A fixed answer of 1 GiB, 1073741824 bytes; neither GL nor the adapter is asked.
    return 1024u << 20;
}

void GlDevice::DeviceCaps(D3DCAPS9& caps)
{
    m_adapter->FillCaps(caps);
}

HRESULT GlDevice::DisplayMode(const D3DPRESENT_PARAMETERS&, D3DDISPLAYMODE& mode)
{
    mode = m_adapter->DesktopMode();
    return D3D_OK;
}

HRESULT GlDevice::SetCursorImage(IDirect3DSurface9* cursorBitmap, UINT xHotSpot, UINT yHotSpot)
{
    GlSurfaceRef surface = SurfaceOf(cursorBitmap);
    if (!surface)
        return D3DERR_INVALIDCALL;
    UINT width = surface.Desc().Width;
    UINT height = surface.Desc().Height;
    // Packed at 4 bytes a pixel without padding between rows, so a 32 by 32 cursor takes 4096
    // bytes. The surface must therefore have a 32-bit format.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    RECT whole{0, 0, LONG(width), LONG(height)};
    // A surface with its bytes in memory is copied from there, row by row because its pitch may be
    // larger than width * 4. One without is read back from GL, which can fail.
    if (const uint8_t* bytes = surface.Bytes())
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * width * 4], bytes + size_t(y) * surface.Pitch(), width * 4);
    else if (!GlReadImage(m_core, surface.Image(), *surface.Format(), whole, pixels.data(), width * 4))
        return D3DERR_INVALIDCALL;
    // Replaced only once the new pixels are complete, so a failed read keeps the previous cursor.
    m_cursor = std::move(pixels);
    m_cursorWidth = width;
    m_cursorHeight = height;
    m_cursorHot = POINT{LONG(xHotSpot), LONG(yHotSpot)};
    // The window shows the colour cursor; headless only the image is kept.
    HWND window = m_present.hDeviceWindow ? m_present.hDeviceWindow : m_focusWindow;
    if (window && GlCursor().setImage)
    {
        // The image points into m_cursor and owns nothing, so m_cursor has to stay unchanged while
        // the hook uses it.
        GlCursorImage image{m_cursor.data(), width, height, width * 4, xHotSpot, yHotSpot};
        GlCursor().setImage(window, image);
    }
    m_dirty |= kDirtyTargets;
    return D3D_OK;
}

void GlDevice::ShowCursorImage(bool shown)
{
    HWND window = m_present.hDeviceWindow ? m_present.hDeviceWindow : m_focusWindow;
    // Without a window, a cursor image or a registered hook there is nothing to show or hide, and
    // the call has no effect.
    if (window && !m_cursor.empty() && GlCursor().show)
        GlCursor().show(window, shown);
}

HRESULT GlDevice::Reopen(D3DPRESENT_PARAMETERS& parameters, const char* refusal)
{
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    // Until a Reset succeeds the device stays lost.
    if (refusal)
    {
        GlNotice("gl: Reset refused: %s", refusal);
        m_lost = true;
        return D3DERR_INVALIDCALL;
    }
    // The front checked and completed the parameters.
    HRESULT result = CreateSwapSurfaces(parameters);
    if (FAILED(result))
    {
        m_lost = true;
        return result;
    }
    // Presents, window blits and front-buffer reads take their sizes from m_present, so it may
    // change only together with the surfaces and stays as it was when they could not be made.
    m_present = parameters;
    m_lost = false;
    return D3D_OK;
}

void GlDevice::ShowBackBuffer()
{
    GlContext& context = *m_core->context;
    if (!context.HasWindow())
    {
        // Headless there is no buffer swap to push the queued commands to the driver, so a flush
        // does it.
        m_gl->glFlush();
        return;
    }
    if (m_windowTargets)
    {
        // The frame is in the window already, unless the window changed its
        // size since: then the back buffer keeps its own and is scaled.
        int width = 0;
        int height = 0;
        context.DrawableSize(width, height);
        if (UINT(width) == m_present.BackBufferWidth && UINT(height) == m_present.BackBufferHeight)
            return;
        LeaveWindowFramebuffer();
    }
    GlSurface* shown = m_backBuffer.Get();
    RECT whole{0, 0, LONG(m_present.BackBufferWidth), LONG(m_present.BackBufferHeight)};
    if (m_resolved)
    {
        // Both rectangles are the whole frame, since GL resolves a multisampled image only at
        // equal size; the blit to the window further down does any scaling.
        BlitSurfaces(GlSurfaceRef(m_backBuffer.Get()), whole, GlSurfaceRef(m_resolved.Get()), whole,
                     GL_COLOR_BUFFER_BIT, GL_NEAREST);
        shown = m_resolved.Get();
    }
    int width = 0;
    int height = 0;
    context.DrawableSize(width, height);
    GLuint read = 0;
    m_gl->glGenFramebuffers(1, &read);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    AttachImage(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, shown->Image());
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // An active scissor test would clip the copy. An 800 by 600 frame in a 1600 by 1200 window is
    // then doubled with linear filtering, while at equal sizes nearest filtering keeps each pixel
    // exact.
    m_gl->glDisable(GL_SCISSOR_TEST);
    // The window counts rows from the bottom: the frame's top row goes up.
    m_gl->glBlitFramebuffer(0, 0, whole.right, whole.bottom, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                            whole.right == width && whole.bottom == height ? GL_NEAREST : GL_LINEAR);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    m_gl->glDeleteFramebuffers(1, &read);
    m_dirty |= kDirtyScissor | kDirtyTargets;
}

HRESULT GlDevice::PresentFrame()
{
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    ShowBackBuffer();
    // Only the IMMEDIATE interval turns waiting off; the longer intervals pass the same true as
    // the default one.
    bool vsync = m_present.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    m_core->context->SwapBuffers(vsync);
    // A window's depth and stencil are undefined after most swaps.
    if (m_windowTargets && m_autoDepth && !m_core->context->SwapKeepsDepthStencil())
        m_autoDepth->ForgetCleared();
    // Read after ShowBackBuffer, which may just have moved the frame out of the window. If it is
    // still there, the swap has put it in the front buffer, and WindowFrameBuffer has to look for
    // it there.
    m_windowSwapped = m_windowTargets;
    ++m_presents;
    return D3D_OK;
}

IDirect3DSurface9* GlDevice::SwapBackBuffer(UINT)
{
    // One back buffer stands for every one of the chain.
    return m_backBuffer.Get();
}

IDirect3DSurface9* GlDevice::AutoDepthStencil()
{
    return m_autoDepth.Get();
}

// ---------------------------------------------------------------------------
// Resources

template <class T, class Interface, class... Args>
HRESULT GlDevice::MakeCounted(ResourceTally* tally, Interface** out, Args... args)
{
    // Init is separate from the constructor so that it can report a failure. Release then gives up
    // the reference from creation, and *out keeps its old value.
    auto* object = new T(this, tally, m_core, args...);
    HRESULT result = object->Init();
    if (FAILED(result))
    {
        object->Release();
        return result;
    }
    *out = object;
    return D3D_OK;
}

HRESULT GlDevice::MakeTexture(ResourceTally* tally, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                              UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DBaseTexture9** texture)
{
    // A type that is neither volume nor cube becomes a 2D texture. The faces of a cube are square,
    // so width alone gives the edge, and height and depth are not passed on.
    if (type == D3DRTYPE_VOLUMETEXTURE)
        return MakeCounted<GlVolumeTexture>(tally, texture, width, height, depth, levels, usage, format, pool);
    if (type == D3DRTYPE_CUBETEXTURE)
        return MakeCounted<GlCubeTexture>(tally, texture, width, levels, usage, format, pool);
    return MakeCounted<GlTexture>(tally, texture, width, height, levels, usage, format, pool);
}

HRESULT GlDevice::MakeBuffer(ResourceTally* tally, D3DRESOURCETYPE type, UINT length, DWORD usage, DWORD fvf,
                             D3DFORMAT format, D3DPOOL pool, IUnknown** buffer)
{
    HRESULT result = D3D_OK;
    if (type == D3DRTYPE_VERTEXBUFFER)
    {
        // A local of the exact interface type is needed because its address cannot be passed as
        // IUnknown**. It starts null, so *buffer becomes null when the creation fails.
        IDirect3DVertexBuffer9* made = nullptr;
        result = MakeCounted<GlVertexBuffer>(tally, &made, length, usage, fvf, pool);
        *buffer = made;
    }
    else
    {
        IDirect3DIndexBuffer9* made = nullptr;
        result = MakeCounted<GlIndexBuffer>(tally, &made, length, usage, format, pool);
        *buffer = made;
    }
    return result;
}

HRESULT GlDevice::MakeSurface(ResourceTally* tally, const D3DSURFACE_DESC& desc, BOOL lockable,
                              IDirect3DSurface9** surface)
{
    const bool target = (desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
    const bool depth = (desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    // The enumeration's value is the sample count from 2 upward, so D3DMULTISAMPLE_4_SAMPLES asks
    // the adapter about 4. D3DMULTISAMPLE_NONMASKABLE is 1, names no count and is not tested here.
    if (target && desc.MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES &&
        !GlSupportsSamples(GlAdapter::Info(), desc.Format, int(desc.MultiSampleType)))
        return D3DERR_INVALIDCALL;
    // Render targets and depth surfaces go to the default pool whatever the description says; only
    // a plain surface keeps the pool asked for.
    auto* object = new GlSurface(this, tally, m_core, target || depth ? D3DPOOL_DEFAULT : desc.Pool);
    HRESULT result =
        target  ? object->InitRenderTarget(desc.Width, desc.Height, desc.Format, desc.MultiSampleType, lockable)
        : depth ? object->InitDepthStencil(desc.Width, desc.Height, desc.Format, desc.MultiSampleType)
                : object->InitPlain(desc.Width, desc.Height, desc.Format, desc.Pool);
    if (FAILED(result))
    {
        object->Release();
        return result;
    }
    *surface = object;
    return D3D_OK;
}

GlSurfaceRef GlDevice::SurfaceOf(IDirect3DSurface9* surface) const
{
    // A surface either stands alone or is a level of a texture. In both cases it must belong to
    // this device's core, because GL names from another context mean nothing here. Null, foreign
    // and unknown surfaces give an empty reference, which the callers test before use.
    if (auto* lone = dynamic_cast<GlSurface*>(surface))
        return lone->Core() == m_core ? GlSurfaceRef(lone) : GlSurfaceRef();
    // A level of one of this device's textures.
    auto* level = dynamic_cast<MemorySurface*>(surface);
    MemoryLevelOwner* owner = level ? level->Owner() : nullptr;
    auto* texture = owner ? dynamic_cast<GlTextureAccess*>(owner) : nullptr;
    if (!texture || texture->Gl().Core() != m_core)
        return GlSurfaceRef();
    return GlSurfaceRef(level, texture);
}

HRESULT GlDevice::CopySurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                const POINT* destPoint)
{
    GlSurfaceRef from = SurfaceOf(source);
    GlSurfaceRef to = SurfaceOf(destination);
    if (GlSurface* lone = to.Lone())
        lone->ForgetCleared();
    // The source needs its bytes in memory, as this is an upload. The destination needs a texture
    // image, because GL has no call that writes pixels from memory straight into a renderbuffer.
    if (!from || !to || !from.Bytes() || !to.Image().name ||
        to.Image().target == GL_RENDERBUFFER || !m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    RECT area = sourceRect ? *sourceRect : RECT{0, 0, LONG(from.Desc().Width), LONG(from.Desc().Height)};
    POINT at = destPoint ? *destPoint : POINT{0, 0};
    // The target takes its size from the source area, as nothing is scaled: 64 by 32 pixels copied
    // to (10, 20) cover 10, 20, 74, 52.
    RECT target{at.x, at.y, at.x + (area.right - area.left), at.y + (area.bottom - area.top)};
    const uint8_t* bytes = from.Bytes();
    const UINT pitch = from.Pitch();
    D3DFORMAT format = from.Desc().Format;
    size_t offset = GlRectOffset(format, pitch, area);
    GlWriteImage(m_core, to.Image(), *to.Format(), target, bytes + offset, pitch);
    // A staging copy (dynamic texture) follows.
    if (uint8_t* staging = to.Bytes())
    {
        // Without this second copy the destination's bytes in memory would still hold the old
        // pixels while its GL image has the new ones. Offsets are computed per side because the
        // two pitches may differ.
        size_t rowBytes = 0;
        UINT rows = 0;
        GlRectRows(format, area, rowBytes, rows);
        size_t targetOffset = GlRectOffset(format, to.Pitch(), target);
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(staging + targetOffset + size_t(row) * to.Pitch(), bytes + offset + size_t(row) * pitch,
                        rowBytes);
    }
    return D3D_OK;
}

HRESULT GlDevice::CopyTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination)
{
    GlTextureAccess* from = GlTextureOf(source);
    GlTextureAccess* to = GlTextureOf(destination);
    if (!from || !to)
        return D3DERR_INVALIDCALL;
    const TextureState& fromState = from->Description();
    const TextureState& toState = to->Description();
    // The number of top source levels the destination does without. With a skip of 2, destination
    // level 0 takes source level 2, and level 1 takes level 3.
    UINT skip = 0;
    if (FAILED(CheckTextureUpdate(fromState, toState, skip)))
        return D3DERR_INVALIDCALL;
    bool autoGen = (toState.Usage() & D3DUSAGE_AUTOGENMIPMAP) != 0;
    const bool compressed = to->Gl().Format()->compressed;
    for (UINT face = 0; face < fromState.Faces(); ++face)
    {
        D3DBOX dirty;
        if (!fromState.Dirty(face, dirty))
            continue;
        // With automatic mipmaps only the top level is copied; GenerateMips makes the others from
        // it after the loop.
        UINT levels = autoGen ? 1 : toState.Levels();
        for (UINT level = 0; level < levels; ++level)
        {
            UINT shift = level + skip;
            MemorySurface* src = from->LevelSurface(face, level + skip);
            MemorySurface* dst = to->LevelSurface(face, level);
            const uint8_t* bytes = src->Image().Bits();
            // Returning here leaves the source's dirty regions in place, so a repeated call copies
            // them again.
            if (!bytes)
                return E_OUTOFMEMORY;
            // The dirty box is in texels of the source's top level and shrinks with the level: 40
            // to 48 at shift 2 gives 10 to 12. The far edges stay at least one past the near ones,
            // or a small box would vanish: 8 to 10 gives 2 to 2 and is widened to 2 to 3. The
            // clamps after this keep the result inside the level.
            RECT area{LONG(dirty.Left >> shift), LONG(dirty.Top >> shift),
                      std::max<LONG>(LONG(dirty.Right >> shift), LONG(dirty.Left >> shift) + 1),
                      std::max<LONG>(LONG(dirty.Bottom >> shift), LONG(dirty.Top >> shift) + 1)};
            area.right = std::min<LONG>(area.right, LONG(src->Desc().Width));
            area.bottom = std::min<LONG>(area.bottom, LONG(src->Desc().Height));
            if (compressed)
            {
                // Compressed data comes in blocks of 4 by 4 texels, so the corner moves back to
                // the start of its block: 6 becomes 4.
                area.left &= ~3;
                area.top &= ~3;
            }
            const UINT pitch = src->Image().Pitch();
            size_t offset = GlRectOffset(fromState.Format(), pitch, area);
            if (IsTextureLockable(toState.Pool(), toState.Usage()))
                if (uint8_t* staging = dst->Image().Bits())
                {
                    // The staging copy of a dynamic texture takes the same rectangle.
                    size_t rowBytes = 0;
                    UINT rows = 0;
                    GlRectRows(fromState.Format(), area, rowBytes, rows);
                    const UINT stagingPitch = dst->Image().Pitch();
                    for (UINT row = 0; row < rows; ++row)
                        std::memcpy(staging + GlRectOffset(fromState.Format(), stagingPitch, area) +
                                        size_t(row) * stagingPitch,
                                    bytes + offset + size_t(row) * pitch, rowBytes);
                }
            GlWriteImage(m_core, to->Gl().Image(face, level), *to->Gl().Format(), area, bytes + offset, pitch);
        }
    }
    // The source's dirty regions are spent.
    from->ClearDirty();
    if (autoGen)
        to->Gl().GenerateMips();
    return D3D_OK;
}

HRESULT GlDevice::ReadTarget(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    GlSurfaceRef from = SurfaceOf(renderTarget);
    GlSurfaceRef to = SurfaceOf(destination);
    // The pixels are delivered to memory, so the destination must have bytes of its own. The whole
    // render target is read without scaling, so the destination has to be at least as large.
    if (!from || !to || !to.Bytes())
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, LONG(from.Desc().Width), LONG(from.Desc().Height)};
    if (!GlReadImage(m_core, from.Image(), *from.Format(), whole, to.Bytes(), to.Pitch()))
        return D3DERR_INVALIDCALL;
    m_dirty |= kDirtyTargets;
    return D3D_OK;
}

HRESULT GlDevice::ReadFrontBuffer(IDirect3DSurface9* destination)
{
    GlSurfaceRef to = SurfaceOf(destination);
    if (!to || (m_present.BackBufferFormat != D3DFMT_A8R8G8B8 && m_present.BackBufferFormat != D3DFMT_X8R8G8B8))
        return D3DERR_INVALIDCALL;
    // The last frame shown is still in the back buffer: presents never clear
    // it. In the window it is the front buffer after a swap (a window
    // without one keeps it in its only buffer).
    uint8_t* bytes = to.Bytes();
    const UINT pitch = to.Pitch();
    RECT whole{0, 0, LONG(m_present.BackBufferWidth), LONG(m_present.BackBufferHeight)};
    if (!bytes)
        return D3DERR_INVALIDCALL;
    if (m_windowTargets)
    {
        if (!ReadWindow(bytes, pitch))
            return D3DERR_INVALIDCALL;
    }
    else if (!GlReadImage(m_core, m_backBuffer->Image(), *m_backBuffer->Format(), whole, bytes, pitch))
        return D3DERR_INVALIDCALL;
    // The fourth byte of an X8R8G8B8 pixel has no meaning, so it is set to 0xFF and the picture
    // reads as opaque.
    if (m_present.BackBufferFormat == D3DFMT_X8R8G8B8)
        for (UINT row = 0; row < m_present.BackBufferHeight; ++row)
            for (UINT x = 0; x < m_present.BackBufferWidth; ++x)
                bytes[size_t(row) * pitch + x * 4 + 3] = 0xFF;
    m_dirty |= kDirtyTargets;
    return D3D_OK;
}

bool GlDevice::ReadWindow(uint8_t* bytes, UINT pitch)
{
    if (!m_core->MakeCurrent())
        return false;
    GLsizei width = GLsizei(m_present.BackBufferWidth);
    GLsizei height = GLsizei(m_present.BackBufferHeight);
    const GlFormat& format = *m_backBuffer->Format();
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    m_gl->glReadBuffer(WindowFrameBuffer());
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts the row length in pixels, so a pitch of 3200 bytes becomes 800. It goes back to 0
    // after the read, since it would otherwise change the layout of later reads.
    m_gl->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / 4));
    m_gl->glReadPixels(0, 0, width, height, format.uploadFormat, format.uploadType, bytes);
    m_gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    m_gl->glReadBuffer(GL_BACK);
    m_dirty |= kDirtyTargets;
    // Tested only after the row length and read buffer are restored, so a failed read leaves
    // neither of them changed.
    if (m_gl->glGetError() != GL_NO_ERROR)
        return false;
    // The window's rows count from the bottom.
    std::vector<uint8_t> row(size_t(width) * 4);
    // Swaps the rows in place from the outside in: with a height of 5, rows 0 and 4, then 1 and 3,
    // while row 2 stays. Only width * 4 bytes of each row move, so padding up to the pitch is
    // untouched.
    for (GLsizei y = 0; y < height / 2; ++y)
    {
        uint8_t* upper = bytes + size_t(y) * pitch;
        uint8_t* lower = bytes + size_t(height - 1 - y) * pitch;
        std::memcpy(row.data(), upper, row.size());
        std::memcpy(upper, lower, row.size());
        std::memcpy(lower, row.data(), row.size());
    }
    return true;
}

void GlDevice::BlitSurfaces(const GlSurfaceRef& source, const RECT& sourceRect, const GlSurfaceRef& destination,
                            const RECT& destRect,
                            GLbitfield mask, GLenum filter)
{
    // The surface no longer holds the result of its last clear. Without this, ClearTargets could
    // take a later clear to the same value for redundant and skip it.
    if (GlSurface* lone = destination.Lone())
        lone->ForgetCleared();
    GLuint framebuffers[2] = {0, 0};
    m_gl->glGenFramebuffers(2, framebuffers);
    auto attach = [&](GLenum binding, const GlImage& image, GLenum attachment) {
        m_gl->glBindFramebuffer(binding, binding == GL_READ_FRAMEBUFFER ? framebuffers[0] : framebuffers[1]);
        AttachImage(binding, attachment, image);
    };
    GLenum attachment = GL_COLOR_ATTACHMENT0;
    // A combined format has to be attached at the depth-stencil point; attached as depth alone, a
    // blit with the stencil bit would find no stencil to copy.
    if (mask & GL_DEPTH_BUFFER_BIT)
        attachment = source.Format()->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    attach(GL_READ_FRAMEBUFFER, source.Image(), attachment);
    attach(GL_DRAW_FRAMEBUFFER, destination.Image(), attachment);
    m_gl->glDisable(GL_SCISSOR_TEST);
    if (mask & GL_COLOR_BUFFER_BIT)
        m_gl->glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_gl->glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destRect.left,
                            destRect.top, destRect.right, destRect.bottom, mask, filter);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_gl->glDeleteFramebuffers(2, framebuffers);
    // Scissor test, colour mask and framebuffer bindings no longer match the device's state, and
    // these bits make the next draw set them again.
    m_dirty |= kDirtyScissor | kDirtyTargets | kDirtyColorMask;
}

void GlDevice::AttachImage(GLenum binding, GLenum attachment, const GlImage& image)
{
    // Renderbuffers and texture levels attach through different calls. For a face of a cube
    // texture, image.target has to name that face.
    if (image.target == GL_RENDERBUFFER)
        m_gl->glFramebufferRenderbuffer(binding, attachment, GL_RENDERBUFFER, image.name);
    else
        m_gl->glFramebufferTexture2D(binding, attachment, image.target, image.name, image.level);
}

void GlDevice::BlitIntoWindow(const GlSurfaceRef& source, const RECT& sourceRect, const RECT& destRect, GLenum filter)
{
    m_backBuffer->ForgetCleared();
    GLuint framebuffer = 0;
    m_gl->glGenFramebuffers(1, &framebuffer);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    AttachImage(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source.Image());
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_gl->glDisable(GL_SCISSOR_TEST);
    m_gl->glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The window counts rows from the bottom.
    const LONG height = LONG(m_present.BackBufferHeight);
    // Both destination rows are measured from the other edge: rows 100 to 200 of a 600 high back
    // buffer become 500 and 400. The descending pair makes GL turn the picture over, so it stands
    // upright in the window.
    m_gl->glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destRect.left,
                            height - destRect.top, destRect.right, height - destRect.bottom, GL_COLOR_BUFFER_BIT,
                            filter);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    m_gl->glDeleteFramebuffers(1, &framebuffer);
    m_dirty |= kDirtyScissor | kDirtyTargets | kDirtyColorMask;
}

HRESULT GlDevice::BlitSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    GlSurfaceRef from = SurfaceOf(source);
    GlSurfaceRef to = SurfaceOf(destination);
    // The shortcut is for a colour source outside the window that is not compressed. Its tests use
    // only descriptions and formats; a pair that does not qualify goes on to the general path.
    if (from && to && m_windowTargets && to.SameAs(GlSurfaceRef(m_backBuffer.Get())) && to.InWindow() &&
        !from.InWindow() && !from.IsDepthStencil() && !from.Format()->compressed && m_core->MakeCurrent())
    {
        // Reaching the back buffer's GL image would move it out of the
        // window for good, and every present after would copy it.
        const D3DSURFACE_DESC& fromDesc = from.Desc();
        RECT src = sourceRect ? *sourceRect : RECT{0, 0, LONG(fromDesc.Width), LONG(fromDesc.Height)};
        RECT dst = destRect ? *destRect
                            : RECT{0, 0, LONG(m_present.BackBufferWidth), LONG(m_present.BackBufferHeight)};
        // A multisampled source is left to the general path, which can resolve it at its own size
        // first.
        if (from.Image().name && from.Image().samples == 0)
        {
            BlitIntoWindow(from, src, dst, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
            return D3D_OK;
        }
    }
    if (!from || !to || !from.Image().name || !to.Image().name || !m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& fromDesc = from.Desc();
    const D3DSURFACE_DESC& toDesc = to.Desc();
    RECT src = sourceRect ? *sourceRect : RECT{0, 0, LONG(fromDesc.Width), LONG(fromDesc.Height)};
    RECT dst = destRect ? *destRect : RECT{0, 0, LONG(toDesc.Width), LONG(toDesc.Height)};
    if (from.IsDepthStencil())
    {
        // The front hands over whole depth surfaces of one format, size and
        // sample count.
        GLbitfield mask = GL_DEPTH_BUFFER_BIT | (from.Format()->stencil ? GL_STENCIL_BUFFER_BIT : 0);
        // GL accepts depth and stencil blits with nearest filtering only, whatever filter the
        // caller asked for.
        BlitSurfaces(from, src, to, dst, mask, GL_NEAREST);
        return D3D_OK;
    }
    // Compressed images cannot be attached to a framebuffer for drawing or reading, so no blit can
    // reach them.
    if (!to.IsRenderTarget() || to.Format()->compressed || from.Format()->compressed)
        return D3DERR_INVALIDCALL;
    GLenum glFilter = filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    bool sameSize = src.right - src.left == dst.right - dst.left && src.bottom - src.top == dst.bottom - dst.top;
    // The blit itself resolves a multisampled source when the rectangles are equal in size and the
    // destination has a single sample. In the other cases, such as 64 by 64 into 32 by 32, the
    // detour through a single-sampled copy is taken, and only its second blit scales and filters.
    if (from.Image().samples > 0 && (!sameSize || to.Image().samples > 0))
    {
        // A multisampled source is resolved at its own size first.
        GlSurface resolved(this, nullptr, m_core, D3DPOOL_DEFAULT);
        resolved.AddRef();
        if (FAILED(resolved.InitRenderTarget(fromDesc.Width, fromDesc.Height, fromDesc.Format, D3DMULTISAMPLE_NONE,
                                             FALSE)))
            return D3DERR_INVALIDCALL;
        RECT whole{0, 0, LONG(fromDesc.Width), LONG(fromDesc.Height)};
        BlitSurfaces(from, whole, GlSurfaceRef(&resolved), whole, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        BlitSurfaces(GlSurfaceRef(&resolved), src, to, dst, GL_COLOR_BUFFER_BIT, glFilter);
        return D3D_OK;
    }
    BlitSurfaces(from, src, to, dst, GL_COLOR_BUFFER_BIT, glFilter);
    to.AfterGlWrite(dst);
    return D3D_OK;
}

HRESULT GlDevice::FillSurface(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    GlSurfaceRef target = SurfaceOf(surface);
    if (!target || !target.Image().name ||
        !target.Format()->renderTarget || !m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& desc = target.Desc();
    RECT area = rect ? *rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    // A temporary framebuffer lets the fill reach a surface that is not among the current targets,
    // and leaves the attachments of m_framebuffer alone.
    GLuint framebuffer = 0;
    m_gl->glGenFramebuffers(1, &framebuffer);
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    AttachImage(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target.Image());
    m_gl->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    // The scissor rectangle and the colour mask both limit a GL clear: the first confines the fill
    // to the area, the second is opened so that all channels are written.
    m_gl->glEnable(GL_SCISSOR_TEST);
    m_gl->glScissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
    m_gl->glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    float colour[4];
    GlColorToFloats(color, colour);
    m_gl->glClearBufferfv(GL_COLOR, 0, colour);
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_gl->glDeleteFramebuffers(1, &framebuffer);
    m_dirty |= kDirtyScissor | kDirtyTargets | kDirtyColorMask;
    target.AfterGlWrite(area);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Targets

bool GlDevice::BindTargets()
{
    // Becomes true only when the current targets are exactly the window's own buffers. Once the
    // swap surfaces are images it stays false, and all drawing goes to m_framebuffer.
    bool window = false;
    if (m_windowTargets && !(window = TargetsInWindow()))
    {
        // A swap surface beside another target or depth surface: both move
        // out of the window for good.
        bool mixed = m_state->DepthStencil() && SurfaceOf(m_state->DepthStencil()).InWindow();
        for (DWORD i = 0; i < kD3DMaxRenderTargets; ++i)
            mixed = mixed || (m_state->RenderTarget(i) && SurfaceOf(m_state->RenderTarget(i)).InWindow());
        if (mixed)
            LeaveWindowFramebuffer();
    }
    if (window != m_drawingToWindow)
    {
        // The window's rows count from the bottom.
        m_drawingToWindow = window;
        // The window has the lower-left origin and images the upper-left, so that a frame stands
        // upright in either. The viewport and scissor rows depend on the choice through TargetRow,
        // so both are marked, and a draw must apply its state after this function.
        m_gl->glClipControl(window ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        m_dirty |= kDirtyViewport | kDirtyScissor;
    }
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, window ? 0 : m_framebuffer);
    // Drawing into the window puts newer contents into its back buffer, so WindowFrameBuffer must
    // stop pointing at the front one.
    m_windowSwapped = m_windowSwapped && !window;
    // The framebuffer is bound even when the targets are unchanged, because the blit and read
    // helpers leave another one bound; only the attaching below can be skipped.
    if (!(m_dirty & kDirtyTargets))
        return true;
    if (window)
    {
        m_dirty &= ~uint32_t(kDirtyTargets);
        return true;
    }
    GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    GLsizei count = 0;
    for (GLenum i = 0; i < 4; ++i)
    {
        GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        GlSurfaceRef surface = SurfaceOf(m_state->RenderTarget(i));
        GlImage image = surface ? surface.Image() : GlImage{};
        // An empty slot is detached by attaching renderbuffer 0. Otherwise the target of an
        // earlier draw would stay attached there.
        if (image.target == GL_RENDERBUFFER)
            m_gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, image.name);
        else if (image.name)
            m_gl->glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, image.target, image.name, image.level);
        else
            m_gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        if (image.name)
        {
            buffers[i] = attachment;
            // One past the highest slot in use, not the number of targets: slots 0 and 2 give a
            // count of 3, and GL_NONE in slot 1 discards that output.
            count = GLsizei(i + 1);
        }
    }
    m_gl->glDrawBuffers(count, buffers);
    GlSurfaceRef depth = SurfaceOf(m_state->DepthStencil());
    // Depth and stencil are both detached first. A depth-only surface fills just the depth point,
    // and the stencil of the previous surface would otherwise remain beside it.
    m_gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (depth)
    {
        GLenum attachment = depth.Format()->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        m_gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depth.Image().name);
    }
    m_dirty &= ~uint32_t(kDirtyTargets);
    return m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// ---------------------------------------------------------------------------
// Scenes and clearing

void GlDevice::FinishScene()
{
    if (m_core->MakeCurrent())
        m_gl->glFlush();
}

HRESULT GlDevice::ClearTargets(const D3DDrawState& draw, DWORD count, const D3DRECT* rects, DWORD flags,
                               D3DCOLOR color, float z, DWORD stencil)
{
    // A clear takes in the state changes as a draw does; the dirty bits it has no use for wait for
    // the next draw.
    TakeChanges(draw);
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    GlSurfaceRef depth = SurfaceOf(m_state->DepthStencil());
    // A request for depth or stencil without a surface to hold them fails the whole call, colour
    // included, before any buffer is cleared.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth)
        return D3DERR_INVALIDCALL;
    if (!BindTargets())
        return D3DERR_INVALIDCALL;
    // Direct3D 9 clears inside the viewport (and the rectangles), and inside
    // the scissor rectangle when the scissor test is on.
    RECT viewport;
    if (!m_state->ClearBound(viewport))
        return D3D_OK;
    auto clip = [&](RECT area) {
        area.left = std::max(area.left, viewport.left);
        area.top = std::max(area.top, viewport.top);
        area.right = std::min(area.right, viewport.right);
        area.bottom = std::min(area.bottom, viewport.bottom);
        return area;
    };
    // A depth-stencil surface still holding the values of a clear of its
    // whole needs no clear to the same values again.
    GlSurface* held = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ? depth.Lone() : nullptr;
    bool whole = false;
    if (held)
    {
        auto coversDepth = [&](const RECT& area) {
            return area.left <= 0 && area.top <= 0 && area.right >= LONG(depth.Desc().Width) &&
                   area.bottom >= LONG(depth.Desc().Height);
        };
        // Only one area that covers the surface by itself counts. Two rectangles that cover it
        // together do not, and the clear is then simply carried out.
        whole = count == 0 && coversDepth(viewport);
        for (DWORD i = 0; i < count && !whole; ++i)
            whole = coversDepth(clip(RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}));
        // Dropping a flag skips that part of the work: a second whole clear to depth 1.0, with
        // nothing drawn to the surface in between, leaves only the colour to clear. Draw forgets
        // the held values before a draw that may write depth or stencil.
        if (whole && (flags & D3DCLEAR_ZBUFFER) && held->HoldsClearedDepth(z))
            flags &= ~DWORD(D3DCLEAR_ZBUFFER);
        if (whole && (flags & D3DCLEAR_STENCIL) && held->HoldsClearedStencil(stencil))
            flags &= ~DWORD(D3DCLEAR_STENCIL);
    }
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        float colour[4];
        GlColorToFloats(color, colour);
        m_gl->glClearColor(colour[0], colour[1], colour[2], colour[3]);
        // GL applies its write masks to clears and Direct3D does not, so the colour, depth and
        // stencil masks are opened for the parts being cleared. The dirty bits at the end bring
        // the application's masks back.
        for (GLuint i = 0; i < 4; ++i)
            m_gl->glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        m_gl->glClearDepth(z);
        m_gl->glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        // Stencil values have 8 bits, so a value of 0x1FF clears to 0xFF.
        m_gl->glClearStencil(GLint(stencil & 0xFF));
        m_gl->glStencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (held)
    {
        // Recorded only after the tests above, which need the values from the previous clear. A
        // clear of part of the surface leaves mixed values, so nothing is remembered.
        if (whole)
            held->ClearedWhole(flags, z, stencil);
        else
            held->ForgetCleared();
    }
    // Nothing is left to clear. No mask or scissor state has been changed on this path, so no
    // dirty bits are needed.
    if (mask == 0)
        return D3D_OK;
    m_gl->glEnable(GL_SCISSOR_TEST);
    auto clearRect = [&](RECT area) {
        // Each rectangle is cut to the viewport: columns 0 to 100 in a viewport starting at 50
        // leave 50 to 100. One that lies outside comes out empty or reversed and is dropped,
        // because glScissor rejects negative sizes.
        area = clip(area);
        if (area.left >= area.right || area.top >= area.bottom)
            return;
        m_gl->glScissor(area.left, TargetRow(area.top, area.bottom), area.right - area.left, area.bottom - area.top);
        m_gl->glClear(mask);
    };
    if (count == 0)
        clearRect(viewport);
    for (DWORD i = 0; i < count; ++i)
        clearRect(RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
    m_dirty |= kDirtyScissor | kDirtyColorMask | kDirtyDepth | kDirtyStencil;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Render-state changes

void GlDevice::MarkRenderState(DWORD state)
{
    // The keys are marked for every render state, whether or not it matters to them. The fog
    // decision in BindProgram is renewed under the same mark, so narrowing this would have to keep
    // the fog states.
    m_ffpKeysDirty = true;
    m_ffpDataDirty |= FfpBlockState(state);
    switch (state)
    {
    case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA: case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA: case D3DRS_BLENDFACTOR:
        m_dirty |= kDirtyBlend;
        break;
    case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC:
        m_dirty |= kDirtyDepth;
        break;
    case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE: case D3DRS_CCW_STENCILFAIL: case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS: case D3DRS_CCW_STENCILFUNC:
        m_dirty |= kDirtyStencil;
        break;
    case D3DRS_CULLMODE: case D3DRS_FILLMODE: case D3DRS_DEPTHBIAS: case D3DRS_SLOPESCALEDEPTHBIAS:
    // The point size is needed in two places: here for glPointSize in ApplyRaster, and in the
    // uniform block by way of FfpBlockState.
    case D3DRS_CLIPPLANEENABLE: case D3DRS_MULTISAMPLEANTIALIAS: case D3DRS_POINTSIZE:
        m_dirty |= kDirtyRaster;
        break;
    case D3DRS_COLORWRITEENABLE: case D3DRS_COLORWRITEENABLE1: case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3:
        m_dirty |= kDirtyColorMask;
        break;
    case D3DRS_SCISSORTESTENABLE:
        m_dirty |= kDirtyScissor;
        break;
    // States such as fog, alpha test and texture wrap need no bit of their own, since BindProgram
    // and UploadRegisters read them afresh at each draw.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Applying state

void GlDevice::ApplyBlend()
{
    const DWORD* rs = m_state->RenderStates();
    if (!rs[D3DRS_ALPHABLENDENABLE])
    {
        // The factors can stay out of date while blending is off: switching it on marks this group
        // dirty, and the whole function runs again.
        m_gl->glDisable(GL_BLEND);
        return;
    }
    m_gl->glEnable(GL_BLEND);
    GLenum src = GL_ONE;
    GLenum dst = GL_ZERO;
    GlBlendFactor(rs[D3DRS_SRCBLEND], src);
    GlBlendFactor(rs[D3DRS_DESTBLEND], dst);
    // The "both" factors set the destination too.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
        dst = GL_ONE_MINUS_SRC_ALPHA;
    else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
        dst = GL_SRC_ALPHA;
    GLenum op = GL_FUNC_ADD;
    GlBlendEquation(rs[D3DRS_BLENDOP], op);
    // Alpha starts from the colour factors, including the destination that a combined factor
    // forces, and the separate states replace it only when they are enabled.
    GLenum srcAlpha = src;
    GLenum dstAlpha = dst;
    GLenum opAlpha = op;
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE])
    {
        GlBlendFactor(rs[D3DRS_SRCBLENDALPHA], srcAlpha);
        GlBlendFactor(rs[D3DRS_DESTBLENDALPHA], dstAlpha);
        GlBlendEquation(rs[D3DRS_BLENDOPALPHA], opAlpha);
    }
    m_gl->glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
    m_gl->glBlendEquationSeparate(op, opAlpha);
    float factor[4];
    GlColorToFloats(rs[D3DRS_BLENDFACTOR], factor);
    m_gl->glBlendColor(factor[0], factor[1], factor[2], factor[3]);
}

void GlDevice::ApplyStencil()
{
    const DWORD* rs = m_state->RenderStates();
    if (!rs[D3DRS_STENCILENABLE] || !SurfaceOf(m_state->DepthStencil()))
    {
        m_gl->glDisable(GL_STENCIL_TEST);
        return;
    }
    m_gl->glEnable(GL_STENCIL_TEST);
    auto side = [&](GLenum face, DWORD func, DWORD fail, DWORD zfail, DWORD pass) {
        GLenum glFunc = GL_ALWAYS;
        GLenum glFail = GL_KEEP;
        GLenum glZFail = GL_KEEP;
        GLenum glPass = GL_KEEP;
        GlCompareFunc(func, glFunc);
        GlStencilOp(fail, glFail);
        GlStencilOp(zfail, glZFail);
        GlStencilOp(pass, glPass);
        // The reference is cut to the 8 bits of the stencil buffer, so 0x100 compares as 0.
        m_gl->glStencilFuncSeparate(face, glFunc, GLint(rs[D3DRS_STENCILREF] & 0xFF), rs[D3DRS_STENCILMASK]);
        m_gl->glStencilOpSeparate(face, glFail, glZFail, glPass);
    };
    // GL's front faces are the clockwise ones; the counter-clockwise set of
    // two-sided stencil is the back.
    side(GL_FRONT, rs[D3DRS_STENCILFUNC], rs[D3DRS_STENCILFAIL], rs[D3DRS_STENCILZFAIL], rs[D3DRS_STENCILPASS]);
    // GL keeps one set of stencil state per face. In one-sided mode the back gets the same values
    // as the front, or it would keep those of an earlier two-sided draw.
    if (rs[D3DRS_TWOSIDEDSTENCILMODE])
        side(GL_BACK, rs[D3DRS_CCW_STENCILFUNC], rs[D3DRS_CCW_STENCILFAIL], rs[D3DRS_CCW_STENCILZFAIL],
             rs[D3DRS_CCW_STENCILPASS]);
    else
        side(GL_BACK, rs[D3DRS_STENCILFUNC], rs[D3DRS_STENCILFAIL], rs[D3DRS_STENCILZFAIL], rs[D3DRS_STENCILPASS]);
    m_gl->glStencilMaskSeparate(GL_FRONT_AND_BACK, rs[D3DRS_STENCILWRITEMASK] & 0xFF);
}

void GlDevice::ApplyRaster()
{
    const DWORD* rs = m_state->RenderStates();
    GLenum face = GL_BACK;
    if (GlCullFace(rs[D3DRS_CULLMODE], face))
    {
        m_gl->glEnable(GL_CULL_FACE);
        m_gl->glCullFace(face);
    }
    else
        m_gl->glDisable(GL_CULL_FACE);
    GLenum fill = GL_FILL;
    GlPolygonMode(rs[D3DRS_FILLMODE], fill);
    m_gl->glPolygonMode(GL_FRONT_AND_BACK, fill);
    // The constant bias goes into the vertex epilogue (exact depth units);
    // the slope-scaled one is GL's factor as it stands.
    float slope = GlFloatFromBits(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    // GL enables the offset separately for filled, line and point polygons, so all three are
    // switched and the bias works in each fill mode.
    if (slope != 0.0f)
    {
        m_gl->glEnable(GL_POLYGON_OFFSET_FILL);
        m_gl->glEnable(GL_POLYGON_OFFSET_LINE);
        m_gl->glEnable(GL_POLYGON_OFFSET_POINT);
        m_gl->glPolygonOffset(slope, 0.0f);
    }
    else
    {
        m_gl->glDisable(GL_POLYGON_OFFSET_FILL);
        m_gl->glDisable(GL_POLYGON_OFFSET_LINE);
        m_gl->glDisable(GL_POLYGON_OFFSET_POINT);
    }
    // One bit stands for one plane: 0x5 turns on planes 0 and 2. The plane equations go to the
    // shader in UploadRegisters.
    for (GLenum i = 0; i < kClipPlanes; ++i)
    {
        if (rs[D3DRS_CLIPPLANEENABLE] & (1u << i))
            m_gl->glEnable(GL_CLIP_DISTANCE0 + i);
        else
            m_gl->glDisable(GL_CLIP_DISTANCE0 + i);
    }
    if (rs[D3DRS_MULTISAMPLEANTIALIAS])
        m_gl->glEnable(GL_MULTISAMPLE);
    else
        m_gl->glDisable(GL_MULTISAMPLE);
    // The state holds the bits of a float, and sizes below 1 are raised to 1. GL uses this value
    // only while GL_PROGRAM_POINT_SIZE is off, which BindProgram arranges for the application's
    // vertex programs.
    m_gl->glPointSize(std::max(1.0f, GlFloatFromBits(rs[D3DRS_POINTSIZE])));
}

void GlDevice::ApplyState()
{
    const DWORD* rs = m_state->RenderStates();
    if (m_dirty & kDirtyBlend)
        ApplyBlend();
    if (m_dirty & kDirtyDepth)
    {
        // The w-buffer mode D3DZB_USEW switches on the same GL depth test as D3DZB_TRUE.
        bool depth = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
        if (depth)
            m_gl->glEnable(GL_DEPTH_TEST);
        else
            m_gl->glDisable(GL_DEPTH_TEST);
        m_gl->glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        GLenum func = GL_LEQUAL;
        GlCompareFunc(rs[D3DRS_ZFUNC], func);
        m_gl->glDepthFunc(func);
    }
    if (m_dirty & kDirtyStencil)
        ApplyStencil();
    if (m_dirty & kDirtyRaster)
        ApplyRaster();
    if (m_dirty & kDirtyColorMask)
    {
        static const D3DRENDERSTATETYPE kMasks[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                     D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
        for (GLuint i = 0; i < 4; ++i)
        {
            DWORD mask = rs[kMasks[i]];
            m_gl->glColorMaski(i, (mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                               (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
        }
    }
    if (m_dirty & kDirtyViewport)
    {
        const D3DVIEWPORT9& viewport = m_state->Viewport();
        m_gl->glViewport(GLint(viewport.X), TargetRow(LONG(viewport.Y), LONG(viewport.Y + viewport.Height)),
                         GLsizei(viewport.Width), GLsizei(viewport.Height));
        m_gl->glDepthRange(viewport.MinZ, viewport.MaxZ);
    }
    if (m_dirty & kDirtyScissor)
    {
        if (rs[D3DRS_SCISSORTESTENABLE])
        {
            m_gl->glEnable(GL_SCISSOR_TEST);
            const RECT& scissor = m_state->Scissor();
            m_gl->glScissor(scissor.left, TargetRow(scissor.top, scissor.bottom), scissor.right - scissor.left,
                            scissor.bottom - scissor.top);
        }
        else
            m_gl->glDisable(GL_SCISSOR_TEST);
    }
    // All groups are now applied except the targets, whose bit belongs to BindTargets.
    m_dirty &= kDirtyTargets;
}

void GlDevice::ApplySampler(DWORD stage)
{
    const DWORD* ss = m_state->SamplerStates(stage);
    GLuint sampler = m_samplers[stage];
    GLenum mode = GL_REPEAT;
    static const GLenum kWraps[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    // The address states for U, V and W have consecutive numbers, so i selects the state and its
    // GL axis together.
    for (int i = 0; i < 3; ++i)
    {
        mode = GL_REPEAT;
        GlAddressMode(ss[D3DSAMP_ADDRESSU + i], mode);
        m_gl->glSamplerParameteri(sampler, kWraps[i], GLint(mode));
    }
    float border[4];
    GlColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    m_gl->glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    m_gl->glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                              GLint(GlMinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER])));
    m_gl->glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(GlMagFilter(ss[D3DSAMP_MAGFILTER])));
    bool anisotropic = ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
    // The request is limited to what the adapter offers: 16 with a limit of 8 gives 8. Without an
    // anisotropic filter the value is 1, which undoes an earlier setting on the same sampler
    // object.
    float anisotropy = anisotropic ? std::clamp(float(ss[D3DSAMP_MAXANISOTROPY]), 1.0f, m_maxAnisotropy) : 1.0f;
    if (m_maxAnisotropy > 1.0f)
        m_gl->glSamplerParameterf(sampler, kGlTextureMaxAnisotropy, anisotropy);
    m_gl->glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, GlFloatFromBits(ss[D3DSAMP_MIPMAPLODBIAS]));
    // The most detailed level a sampler may use.
    m_gl->glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[D3DSAMP_MAXMIPLEVEL]));
}

void GlDevice::BindTextures()
{
    // Visits only the samplers that the pixel program of this draw reads, so BindProgram must have
    // chosen m_drawPixel. A changed sampler that the program does not use keeps its dirty bit
    // until one does.
    for (const ProgramSampler& sampler : m_drawPixel->samplers)
    {
        DWORD stage = sampler.registerIndex;
        if (m_dirtySamplers & (1u << stage))
        {
            ApplySampler(stage);
            m_dirtySamplers &= ~(1u << stage);
        }
        GlTextureAccess* surfaces = GlTextureOf(m_state->Texture(stage));
        auto* volume = dynamic_cast<GlVolumeTexture*>(m_state->Texture(stage));
        GLenum wanted = sampler.kind == SamplerKind::Cube ? GL_TEXTURE_CUBE_MAP
                        : sampler.kind == SamplerKind::Volume ? GL_TEXTURE_3D
                                                              : GL_TEXTURE_2D;
        GLuint name = 0;
        // The texture counts only if its kind matches what the shader samples. A cube texture
        // bound where a 2D one is expected leaves the name at 0, and the unit then has no texture
        // instead of one from an earlier draw.
        if (surfaces && surfaces->Gl().Target() == wanted)
            name = surfaces->Gl().Name();
        else if (volume && wanted == GL_TEXTURE_3D)
            name = volume->Name();
        m_gl->glActiveTexture(GL_TEXTURE0 + stage);
        m_gl->glBindTexture(wanted, name);
        m_gl->glBindSampler(stage, m_samplers[stage]);
    }
}

bool GlDevice::BindProgram(GLenum mode, GlLinkedProgram*& program)
{
    auto* vertex = static_cast<GlVertexShader*>(m_state->VertexShader());
    auto* pixel = static_cast<GlPixelShader*>(m_state->PixelShader());
    // Renewed only when a key may have changed, and before the mark is cleared below. A pixel
    // program gets a fog input when fog is on, no table mode computes it per pixel, and the vertex
    // side supplies one: the generated stage, or a program that writes the fog varying.
    if (m_ffpKeysDirty)
        m_pixelFogInput = pixel && m_state->RenderStates()[D3DRS_FOGENABLE] && m_state->RenderStates()[D3DRS_FOGTABLEMODE] == D3DFOG_NONE &&
                          (!vertex || (FfpVaryingsOfProgram(vertex->Shader().Record().glsl) & kFfpVaryFog));
    // One missing program is enough: a generated stage stands in for the half that the application
    // left unset, so a program can be paired with a fixed stage.
    if (!vertex || !pixel)
        ChooseFixedStages();
    else
        m_ffpKeysDirty = false;
    bool flat = m_state->RenderStates()[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // The key holds what makes linked programs differ: both stage ids, the fog input, flat shading
    // and, added below, the wrap bits with their primitive. A property missing from it would let
    // two different programs share one cache entry.
    GlProgramKey key{vertex ? vertex->Shader().Id() : m_ffpVertex->Id(), pixel ? pixel->Shader().Id() : m_ffpPixel->Id(),
                     m_pixelFogInput ? 1u : 0u, flat};
    // Cylindrical wrapping works on whole primitives: points have none.
    if (mode != GL_POINTS)
    {
        // Packs the low four bits of each of the eight wrap states into 32 bits, so D3DRS_WRAP1
        // set to 3 contributes 0x30.
        for (unsigned set = 0; set < 8; ++set)
            key.wrap |= (m_state->RenderStates()[D3DRS_WRAP0 + set] & 0xFu) << (4 * set);
        if (key.wrap)
            key.primitive = mode == GL_LINES || mode == GL_LINE_STRIP ? WrapPrimitive::Lines : WrapPrimitive::Triangles;
    }
    // Both records stay selected for the rest of the draw: UploadRegisters, BindTextures and
    // BindVertexInputs read them.
    m_drawVertex = vertex ? &vertex->Shader().Record() : &m_ffpVertex->Record();
    m_drawPixel = pixel ? &pixel->Shader().Record() : &m_ffpPixel->Record();
    // A combination that was linked before is found by its key alone; the shader objects are asked
    // for only when this lookup finds nothing.
    program = m_core->programs->Linked(key);
    if (!program)
    {
        bool toGeometry = key.primitive != WrapPrimitive::None;
        // The geometry stage exists only for texture wrapping; a name of 0 leaves it out of the
        // link.
        GLuint geometry =
            toGeometry ? m_core->programs->Geometry(m_drawVertex->glsl, key.wrap, key.primitive, flat) : 0;
        program = m_core->programs->Find(
            key, vertex ? vertex->Shader().Object(flat, false, toGeometry) : m_ffpVertex->Object(flat, toGeometry),
            *m_drawVertex, pixel ? pixel->Shader().Object(flat, m_pixelFogInput) : m_ffpPixel->Object(flat), *m_drawPixel,
            geometry);
    }
    if (!program)
        return false;
    m_gl->glUseProgram(program->name);
    // Generated vertex stages write their point size; programs leave it to
    // the render state.
    if (m_programPointSize != !vertex)
    {
        m_programPointSize = !vertex;
        if (m_programPointSize)
            m_gl->glEnable(GL_PROGRAM_POINT_SIZE);
        else
            m_gl->glDisable(GL_PROGRAM_POINT_SIZE);
    }
    if (!vertex || !pixel)
        UploadFixedBlocks();
    return true;
}

void GlDevice::UploadRegisters(GlLinkedProgram& program)
{
    const ProgramRecord& vertex = *m_drawVertex;
    const ProgramRecord& pixel = *m_drawPixel;
    auto upload = [&](RegisterFile file, GLint location, const ProgramRegisterRange& range, auto send) {
        // Uniform values stay with their GL program, so each program remembers the register
        // version it last received. Going from one program to another and back sends nothing if
        // the registers did not change meanwhile. A negative location means that the program has
        // no such uniform.
        if (location < 0 || program.uploaded[file] == m_registerVersions[file])
            return;
        send(location, range);
        program.uploaded[file] = m_registerVersions[file];
    };
    // A register is a vector of four, so a range whose first register is 10 starts at value 40 of
    // the constants. The boolean registers further down take one integer each and need no factor.
    upload(kVertexFloats, program.vertex.floats, vertex.floats, [&](GLint at, const ProgramRegisterRange& r) {
        m_gl->glUniform4fv(at, r.count, m_state->ConstantsF(false) + r.first * 4);
    });
    upload(kPixelFloats, program.pixel.floats, pixel.floats, [&](GLint at, const ProgramRegisterRange& r) {
        m_gl->glUniform4fv(at, r.count, m_state->ConstantsF(true) + r.first * 4);
    });
    upload(kVertexInts, program.vertex.ints, vertex.ints, [&](GLint at, const ProgramRegisterRange& r) {
        m_gl->glUniform4iv(at, r.count, m_state->ConstantsI(false) + r.first * 4);
    });
    upload(kPixelInts, program.pixel.ints, pixel.ints, [&](GLint at, const ProgramRegisterRange& r) {
        m_gl->glUniform4iv(at, r.count, m_state->ConstantsI(true) + r.first * 4);
    });
    upload(kVertexBools, program.vertex.bools, vertex.bools, [&](GLint at, const ProgramRegisterRange& r) {
        m_gl->glUniform1iv(at, r.count, m_state->ConstantsB(false) + r.first);
    });
    upload(kPixelBools, program.pixel.bools, pixel.bools, [&](GLint at, const ProgramRegisterRange& r) {
        m_gl->glUniform1iv(at, r.count, m_state->ConstantsB(true) + r.first);
    });
    // Clip space is 2 units wide, so 1 / width is half a pixel: a viewport of 800 by 600 gives
    // 0.00125 and about -0.00167. It makes up for Direct3D 9 placing pixel centres on whole
    // coordinates and GL on halves.
    if (program.halfPixel >= 0)
        m_gl->glUniform2f(program.halfPixel, 1.0f / float(m_state->Viewport().Width),
                          -1.0f / float(m_state->Viewport().Height));
    if (program.clipPlanes >= 0)
    {
        // Planes that are off are zero: their distance never clips.
        float planes[kClipPlanes][4] = {};
        for (UINT i = 0; i < kClipPlanes; ++i)
            if (m_state->RenderStates()[D3DRS_CLIPPLANEENABLE] & (1u << i))
                std::memcpy(planes[i], m_state->ClipPlane(i), sizeof planes[i]);
        m_gl->glUniform4fv(program.clipPlanes, GLsizei(kClipPlanes), &planes[0][0]);
    }
    if (program.depthBias >= 0)
        m_gl->glUniform1f(program.depthBias, GlFloatFromBits(m_state->RenderStates()[D3DRS_DEPTHBIAS]));
    if (program.fogMode >= 0)
    {
        const DWORD* rs = m_state->RenderStates();
        GLint mode = 0;
        // Mode numbers for the shader: 0 is no fog, 1 is fog without a table mode, and 2, 3 and 4
        // are the exponential, squared exponential and linear tables.
        if (rs[D3DRS_FOGENABLE])
            mode = rs[D3DRS_FOGTABLEMODE] == D3DFOG_EXP     ? 2
                   : rs[D3DRS_FOGTABLEMODE] == D3DFOG_EXP2  ? 3
                   : rs[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR ? 4
                                                            : 1;
        m_gl->glUniform1i(program.fogMode, mode);
        const D3DMATRIX& p = m_state->Projection();
        // A last column of 0, 0, 0, 1, as in an orthographic projection, leaves w at 1, and fog
        // then goes by depth. A perspective matrix with _34 = 1 and _44 = 0 selects w.
        bool wFog = p._14 != 0.0f || p._24 != 0.0f || p._34 != 0.0f || p._44 != 1.0f;
        const float params[4] = {GlFloatFromBits(rs[D3DRS_FOGSTART]), GlFloatFromBits(rs[D3DRS_FOGEND]),
                                 GlFloatFromBits(rs[D3DRS_FOGDENSITY]), wFog ? 1.0f : 0.0f};
        m_gl->glUniform4fv(program.fogParams, 1, params);
        float colour[4];
        GlColorToFloats(rs[D3DRS_FOGCOLOR], colour);
        m_gl->glUniform4fv(program.fogColour, 1, colour);
    }
    if (program.alphaFunc >= 0)
    {
        // A disabled alpha test is sent as the comparison that always passes, so the shader needs
        // no separate switch. The reference stays on its scale of 0 to 255.
        DWORD func = m_state->RenderStates()[D3DRS_ALPHATESTENABLE] ? m_state->RenderStates()[D3DRS_ALPHAFUNC] : DWORD(D3DCMP_ALWAYS);
        m_gl->glUniform1i(program.alphaFunc, GLint(func));
        m_gl->glUniform1f(program.alphaRef, float(m_state->RenderStates()[D3DRS_ALPHAREF] & 0xFF));
    }
}

namespace {

// Appends bytes to a streaming buffer without waiting for draws that read
// earlier parts; a full buffer gets a fresh store (orphaned).
GLintptr StreamAppend(const GlApi& gl, GLenum target, GLuint buffer, size_t minimum, size_t alignment,
                      size_t& capacity, size_t& position, const void* data, size_t size)
{
    gl.glBindBuffer(target, buffer);
    // Rounds up to a multiple of the alignment by division, because a vertex stride need not be a
    // power of two: position 100 with alignment 24 gives 120.
    size_t aligned = (position + alignment - 1) / alignment * alignment;
    if (capacity < size || aligned + size > capacity)
    {
        // Replacing the store lets pending draws keep the old one while writing starts over at 0.
        // The new size is the usual minimum, or that of the data if it is larger.
        capacity = std::max(minimum, size);
        gl.glBufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
        aligned = 0;
    }
    // Unsynchronized mapping keeps GL from waiting for pending draws. It relies on the position
    // only moving forward within one store, so that no draw has been given this range yet.
    void* mapped = gl.glMapBufferRange(target, GLintptr(aligned), GLsizeiptr(size),
                                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (mapped)
    {
        std::memcpy(mapped, data, size);
        gl.glUnmapBuffer(target);
    }
    else
        gl.glBufferSubData(target, GLintptr(aligned), GLsizeiptr(size), data);
    position = aligned + size;
    return GLintptr(aligned);
}

} // namespace

GLintptr GlDevice::StreamUpload(const void* data, size_t size, size_t alignment)
{
    return StreamAppend(*m_gl, GL_ARRAY_BUFFER, m_streamBuffer, kStreamBufferBytes, alignment, m_streamSize,
                        m_streamPosition, data, size);
}

GLintptr GlDevice::IndexUpload(const void* data, size_t size)
{
    // GL wants index offsets to be multiples of the index size; an alignment of 4 suits 16-bit and
    // 32-bit indices alike.
    return StreamAppend(*m_gl, GL_ELEMENT_ARRAY_BUFFER, m_indexStream, kIndexStreamBytes, 4, m_indexStreamSize,
                        m_indexStreamPosition, data, size);
}

bool GlDevice::BindVertexInputs(const UserVertices* user, UINT maxVertex, GLint& firstVertex)
{
    firstVertex = 0;
    const ProgramRecord& record = *m_drawVertex;
    // Where each stream's vertex 0 is, in which GL buffer, this draw.
    GLuint streamBuffer[16] = {};
    GLintptr streamBase[16] = {};
    UINT streamStride[16] = {};
    bool streamReady[16] = {};
    auto prepareStream = [&](UINT s) {
        // A stream is prepared once per draw, however many elements read from it. Later requests
        // are answered from streamBuffer, which stays 0 if the stream could not be used.
        if (streamReady[s])
            return streamBuffer[s] != 0;
        streamReady[s] = true;
        if (user && s == 0)
        {
            // Placed on a whole vertex of the stream buffer: the draw starts
            // there, and the attribute pointers never move (moving them
            // costs llvmpipe a copy of the buffer per draw).
            streamBuffer[s] = m_streamBuffer;
            GLintptr at = StreamUpload(user->data, size_t(user->count) * user->stride, user->stride);
            // The division leaves no remainder because the upload was aligned to the stride: data
            // of stride 24 placed at byte 120 starts at vertex 5.
            firstVertex = GLint(at / GLintptr(user->stride));
            streamStride[s] = user->stride;
            return true;
        }
        const D3DDeviceState::Stream& stream = m_state->StreamAt(s);
        auto* buffer = static_cast<GlVertexBuffer*>(stream.buffer);
        // A missing or still locked buffer does not fail the draw; the inputs that wanted it get
        // the constant value set below.
        if (!buffer || buffer->IsLocked())
            return false;
        streamStride[s] = stream.stride;
        if (buffer->Name())
        {
            streamBuffer[s] = buffer->Name();
            streamBase[s] = GLintptr(stream.offset);
            return true;
        }
        // A system-memory buffer: what the draw can reach goes up now.
        size_t end = size_t(stream.offset) + size_t(maxVertex + 1) * stream.stride;
        // Vertices 0 to maxVertex are sent, cut at the end of the buffer: offset 0, stride 32 and
        // maxVertex 99 make 3200 bytes. Starting from vertex 0, and not from the first one used,
        // lets start vertices and indices stay as they are.
        end = std::min<size_t>(end, buffer->Length());
        if (end <= stream.offset)
            return false;
        streamBuffer[s] = m_streamBuffer;
        streamBase[s] = StreamUpload(buffer->Bytes() + stream.offset, end - stream.offset, 16);
        return true;
    };
    uint32_t used = 0;
    for (const ProgramInput& input : record.inputs)
    {
        const D3DVERTEXELEMENT9* found = nullptr;
        for (const D3DVERTEXELEMENT9& element : *m_elements)
        {
            // Stream 0xFF marks the end of a vertex declaration.
            if (element.Stream == 0xFF)
                break;
            // A position that is already transformed feeds the same shader input as an ordinary
            // one.
            bool sameUsage = element.Usage == input.usage ||
                             (element.Usage == D3DDECLUSAGE_POSITIONT && input.usage == D3DDECLUSAGE_POSITION);
            if (sameUsage && element.UsageIndex == input.usageIndex)
            {
                found = &element;
                break;
            }
        }
        GLuint location = input.location;
        GlVertexFormat format;
        if (!found || !GlVertexElementFormat(found->Type, format) || !prepareStream(found->Stream))
        {
            // An input without usable data reads 0, 0, 0, 1. GL takes that constant only while the
            // array of the location is disabled.
            m_gl->glDisableVertexAttribArray(location);
            m_gl->glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, streamBuffer[found->Stream]);
        // The pointer argument is a byte offset into the buffer bound to GL_ARRAY_BUFFER at this
        // moment, so the right buffer has to be bound just before the call.
        m_gl->glVertexAttribPointer(location, format.size, format.type, format.normalized,
                                    GLsizei(streamStride[found->Stream]),
                                    reinterpret_cast<const void*>(streamBase[found->Stream] + found->Offset));
        m_gl->glEnableVertexAttribArray(location);
        used |= 1u << location;
    }
    // All draws share one vertex array object, so arrays that an earlier program enabled and this
    // one does not read are switched off here.
    for (GLuint location = 0; location < 16; ++location)
        if (!(used & (1u << location)))
            m_gl->glDisableVertexAttribArray(location);
    return true;
}

HRESULT GlDevice::PrepareDraw(GLenum mode, const UserVertices* user, UINT maxVertex, GLint* firstVertex)
{
    // The order below matters. BindTargets may mark the viewport and scissor dirty for ApplyState,
    // and BindProgram has to make the program current and pick its records before registers,
    // textures and inputs use them. maxVertex is the highest vertex the draw may fetch, and bounds
    // what is uploaded from system-memory buffers.
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    if (!BindTargets())
        return D3DERR_INVALIDCALL;
    ApplyState();
    GlLinkedProgram* program = nullptr;
    if (!BindProgram(mode, program))
        return D3DERR_INVALIDCALL;
    UploadRegisters(*program);
    BindTextures();
    // The index buffer binding is part of the vertex array object, so the indexed draws bind or
    // upload their indices only after this function has returned.
    m_gl->glBindVertexArray(m_vao);
    GLint first = 0;
    if (!BindVertexInputs(user, maxVertex, first))
        return D3DERR_INVALIDCALL;
    if (firstVertex)
        *firstVertex = first;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Drawing

HRESULT GlDevice::Draw(const D3DDrawState& draw, const D3DDrawCall& call)
{
    TakeChanges(draw);
    // A draw that may write depth or stencil leaves the depth surface
    // holding what a clear left no longer.
    const DWORD* rs = m_state->RenderStates();
    // An enabled stencil test counts as a write even if its write mask is 0; the worst result is a
    // clear that could have been skipped.
    if ((rs[D3DRS_ZENABLE] != D3DZB_FALSE && rs[D3DRS_ZWRITEENABLE]) || rs[D3DRS_STENCILENABLE])
        if (GlSurface* depth = SurfaceOf(m_state->DepthStencil()).Lone())
            depth->ForgetCleared();
    GLenum mode = 0;
    UINT vertices = 0;
    // Turns a number of primitives into a number of vertices, or of indices for the indexed kinds:
    // ten triangles need 30 in a list and 12 in a strip.
    if (!GlPrimitive(call.type, call.primitives, mode, vertices))
        return D3DERR_INVALIDCALL;
    switch (call.kind)
    {
    case D3DDrawCall::Kind::Vertices: return DrawVertices(mode, call.startVertex, vertices);
    case D3DDrawCall::Kind::Indexed: return DrawIndexed(mode, call, vertices);
    case D3DDrawCall::Kind::UserVertices: return DrawUserVertices(mode, call, vertices);
    case D3DDrawCall::Kind::UserIndexed: return DrawUserIndexed(mode, call, vertices);
    }
    return D3DERR_INVALIDCALL;
}

HRESULT GlDevice::DrawVertices(GLenum mode, UINT startVertex, UINT vertices)
{
    HRESULT result = PrepareDraw(mode, nullptr, startVertex + vertices - 1);
    if (FAILED(result))
        return result;
    m_gl->glDrawArrays(mode, GLint(startVertex), GLsizei(vertices));
    return D3D_OK;
}

HRESULT GlDevice::DrawIndexed(GLenum mode, const D3DDrawCall& call, UINT indices)
{
    auto* buffer = static_cast<GlIndexBuffer*>(m_state->Indices());
    if (!buffer || buffer->IsLocked())
        return D3DERR_INVALIDCALL;
    UINT indexBytes = buffer->Desc().Format == D3DFMT_INDEX32 ? 4 : 2;
    // The highest vertex an index may name: base 100, minimum 0 and 50 vertices give 149. A
    // negative base counts as 0, which can only make the bound too high, and BindVertexInputs cuts
    // the upload to the buffer's length. The cap is 16777215.
    UINT maxVertex = std::min<UINT>(
        UINT(std::max(0, call.baseVertexIndex)) + call.minVertexIndex + call.numVertices - 1, kMaxVertexIndex);
    HRESULT result = PrepareDraw(mode, nullptr, maxVertex);
    if (FAILED(result))
        return result;
    // Counted in bytes, so index 30 of a 16-bit buffer is at 60. For a buffer without a GL name
    // this first finds the indices in memory, and is then replaced by their position in the index
    // stream.
    GLintptr offset = GLintptr(call.startIndex) * indexBytes;
    if (buffer->Name())
        m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->Name());
    else
        offset = IndexUpload(buffer->Bytes() + offset, size_t(indices) * indexBytes);
    m_gl->glDrawElementsBaseVertex(mode, GLsizei(indices), indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                   reinterpret_cast<const void*>(offset), call.baseVertexIndex);
    return D3D_OK;
}

HRESULT GlDevice::DrawUserVertices(GLenum mode, const D3DDrawCall& call, UINT vertices)
{
    UserVertices user{call.vertexData, call.vertexStride, vertices};
    GLint first = 0;
    HRESULT result = PrepareDraw(mode, &user, vertices - 1, &first);
    // The vertices were appended somewhere in the stream buffer, so the draw starts at first and
    // not at 0.
    if (SUCCEEDED(result))
        m_gl->glDrawArrays(mode, first, GLsizei(vertices));
    return result;
}

HRESULT GlDevice::DrawUserIndexed(GLenum mode, const D3DDrawCall& call, UINT indices)
{
    // Vertices below minVertexIndex are uploaded too, so indices keep counting from the start of
    // the application's array: a minimum of 10 with 20 vertices sends 30.
    UserVertices user{call.vertexData, call.vertexStride, call.minVertexIndex + call.numVertices};
    GLint first = 0;
    HRESULT result = PrepareDraw(mode, &user, call.minVertexIndex + call.numVertices - 1, &first);
    if (SUCCEEDED(result))
    {
        UINT indexBytes = call.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
        GLintptr offset = IndexUpload(call.indexData, size_t(indices) * indexBytes);
        // Passing first as the base vertex shifts each index to where this upload placed the
        // vertices, without rewriting the indices.
        m_gl->glDrawElementsBaseVertex(mode, GLsizei(indices), indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                       reinterpret_cast<const void*>(offset), first);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Programs and queries

HRESULT GlDevice::MakeProgram(ResourceTally*, ProgramStage stage, const DWORD* function, size_t tokens,
                              ProgramRecord* record, IUnknown** program)
{
    // GL runs the GLSL of compiled program records only.
    if (record == nullptr)
    {
        GlNotice("gl: %s program refused: not a compiled program of this layer",
                 stage == ProgramStage::Vertex ? "vertex" : "pixel");
        return D3DERR_INVALIDCALL;
    }
    const size_t bytes = tokens * sizeof(DWORD);
    if (stage == ProgramStage::Pixel)
        return MakeProgramObject<GlPixelShader>(*record, function, bytes, program);
    return MakeProgramObject<GlVertexShader>(*record, function, bytes, program);
}

template <class T>
HRESULT GlDevice::MakeProgramObject(ProgramRecord& record, const DWORD* function, size_t bytes, IUnknown** program)
{
    auto* object = new T(m_core);
    // The record is given up by move, so the caller must not use it afterwards, even on failure.
    // Each attempt takes a new id; linked programs are looked up by these ids, so a new shader is
    // not mistaken for an earlier one made here.
    HRESULT result = object->Shader().Create(m_core, std::move(record), function, bytes, m_nextId++);
    if (FAILED(result))
    {
        object->Release();
        return result;
    }
    *program = object;
    return D3D_OK;
}

HRESULT GlDevice::MakeQuery(ResourceTally*, D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    if (type != D3DQUERYTYPE_EVENT && type != D3DQUERYTYPE_OCCLUSION)
        return D3DERR_NOTAVAILABLE;
    // A null pointer only asks whether the type is supported, and D3D_OK alone is then the answer.
    if (query)
        *query = new GlQuery(m_core, type);
    return D3D_OK;
}
