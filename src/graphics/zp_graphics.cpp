// The graphics device service: construction, Init, device creation, the
// frame, device loss and reset, the cursor and destruction.

#include "graphics/zp_graphics.h"

#include "graphics/zp_fog_textures.h"
#include "graphics/zp_font.h"
#include "graphics/zp_font_list.h"
#include "graphics/zp_fps_meter.h"
#include "files/zp_io_service.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_gpu_query.h"
#include "graphics/zp_graphics_2d_state.h"
#include "graphics/zp_graphics_shaders.h"
#include "graphics/zp_graphics_overlays.h"
#include "graphics/zp_loading_screen.h"
#include "graphics/zp_technique_manager.h"
#include "graphics/zp_texture_manager.h"
#include "graphics/zp_video_player.h"
#include "Headers/igui.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_start_params.h"
#include "platform/window/win_text_input.h"
#include "platform/window/win_window.h"

#include <bit>
#include <cstdlib>
#include <cstring>

ZP_MEL_REGISTER_CLASS(ZP_GRAPHICS, "ZP_GRAPHICS");

namespace {

GraphicsHostHooks s_hostHooks;

// Buffer sizes of the service's own quads.
constexpr uint32_t kQuadBufferBytes = 112;
constexpr uint32_t kQuadBuffer2Bytes = 144;
constexpr uint32_t kWorldQuadBufferBytes = 96;

// The kernel reports separately whether the variable exists, so a variable set to 0 yields 0 and
// not the fallback. Without a kernel the fallback is returned and found is set false.
int32_t ReadInt(const char* name, int32_t fallback, bool* found = nullptr)
{
    bool present = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar(name, &present) : 0;
    if (found)
        *found = present;
    return present ? value : fallback;
}

float ReadFloat(const char* name, float fallback)
{
    bool present = false;
    float value = g_kernel ? g_kernel->GetFloatVar(name, &present) : 0.0f;
    return present ? value : fallback;
}

HWND MainWindow()
{
    return g_kernel ? static_cast<HWND>(g_kernel->GetWindow()) : nullptr;
}

// A plain function, so that Init and the destructor can give the kernel the same address to add
// and remove. It looks the service up at call time and does nothing while g_graphics is null.
void ServiceEventHook(const char* eventName, MESSAGE& message)
{
    if (g_graphics)
        g_graphics->ExecuteCommand(eventName, message);
}

// The file service's loading redraw: through the service once there is one.
void RedrawThroughGraphics(ZPLoadingScreen* screen)
{
    if (g_graphics)
        g_graphics->RedrawLoadingScreen(screen);
    else
        screen->Draw();
}

} // namespace

// Copies the table, so the caller's one need not outlive the call; null puts back the empty set.
// Init uses the hooks for window mode, centring and splash, so they must be set before it to take
// part there.
void SetGraphicsHostHooks(const GraphicsHostHooks* hooks)
{
    s_hostHooks = hooks ? *hooks : GraphicsHostHooks();
}

ZP_GRAPHICS::ZP_GRAPHICS()
    : m_2d(std::make_unique<Graphics2DState>()), m_loading(std::make_unique<LoadingScreenState>()),
      m_overlayState(std::make_unique<GraphicsOverlayState>()),
      m_textureManager(MakeTextureManager()),
      m_fonts(std::make_unique<FontList>()),
      m_videoPlayer(std::make_unique<VideoPlayer>()),
      m_techniques(std::make_unique<ZP_TECHNIQUE_MANAGER>()),
      m_shaderState(std::make_unique<GraphicsShaderState>())
{
    for (uint32_t slot = 0; slot < RENDER_STATE_CACHE_SIZE; ++slot)
        m_renderStates[slot] = RenderStateInitialValue(RenderStateOfSlot(slot));
    // The sound service exists before the graphics service is initialised.
    if (g_kernel)
        g_kernel->GetService("SoundService");
    // The xshader manager is optional and made only when its destroy function is there too, as the
    // destructor relies on the pair. The same goes for the materials.
    const XShaderManagerLink& xshaders = GetXShaderManagerLink();
    if (xshaders.create && xshaders.destroy)
    {
        m_xshaderManager = xshaders.create(this);
        m_destroyXShaderManager = xshaders.destroy;
    }
    if (xshaders.createMaterials && xshaders.destroyMaterials)
        m_materials = xshaders.createMaterials(this);
}

// Takes things down from user to provider: holders of textures, shaders and buffers first, then
// the managers behind them, then the device and last the Direct3D object. Moving the device
// release up would leave later steps calling through a released interface.
ZP_GRAPHICS::~ZP_GRAPHICS()
{
    // The materials hold xshaders, programs and texture sets: they go first.
    if (m_materials)
        GetXShaderManagerLink().destroyMaterials(m_materials);
    m_materials = nullptr;
    // The xshaders' programs go while the shader library still exists.
    if (m_xshaderManager)
        m_destroyXShaderManager(m_xshaderManager);
    m_xshaderManager = nullptr;
    m_messages.RemoveAll();
    ReleaseStandardDeclarations();
    if (m_shaderState->grayscale)
        m_shaderState->grayscale->Release();
    m_shaderState->grayscale = nullptr;
    ClearTechniqueStacks();
    m_fonts->ReleaseStandardFonts();
    m_fonts->ReleaseDeviceObjects();
    ReleaseOverlays();
    ReleaseTextureRef(m_cursorTexture);
    ReleaseTextureRef(m_logoTexture);
    ReleaseTextureRef(m_busyTexture);
    ReleaseTextureRef(m_spareTexture);
    ReleaseTextureRef(m_shaderState->whiteTexture);
    ReleaseTextureRef(m_softwareCursor);
    ReleaseLoadingTextures();
    ReleaseTextureRef(m_envTextures[0]);
    ReleaseTextureRef(m_envTextures[1]);
    ReleaseFogTextures();
    ReleaseDeviceResources();
    FpsMeterShutdown();
    m_fonts->Clear();
    m_2d.reset();
    for (uint32_t stage = 0; stage < GRAPHICS_STAGES; ++stage)
        SetTexture(nullptr, stage);
    m_textureManager->Shutdown();
    m_textureManager.reset();
    m_videoPlayer.reset();
    if (m_hookAdded && g_kernel)
        g_kernel->RemoveProcessHook(ServiceEventHook);
    if (m_hookAdded)
        SetLoadingScreenRedraw(nullptr);
    m_shaderState->library.ReleaseFragments();
    if (m_device)
        m_device->Release();
    m_device = nullptr;
    if (m_d3d)
        m_d3d->Release();
    m_d3d = nullptr;
    if (g_graphics == this)
        g_graphics = nullptr;
}

bool ZP_GRAPHICS::HasWindowFocus()
{
    return g_processFlags.windowActive;
}

void ZP_GRAPHICS::ReleaseTextureRef(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// Both variables must exist: with gScreenSizeX at 1920 and gScreenSizeY missing the result is 1024
// x 768, not 1920 x 768.
void ZP_GRAPHICS::ReadScreenSize()
{
    bool foundX = false;
    bool foundY = false;
    int32_t width = ReadInt("gScreenSizeX", 0, &foundX);
    int32_t height = ReadInt("gScreenSizeY", 0, &foundY);
    if (!foundX || !foundY)
    {
        width = 1024;
        height = 768;
    }
    m_width = width;
    m_height = height;
}

// Brings the service up in dependency order: settings, Direct3D object, window, device, buffers,
// render parameters, techniques, textures, fonts, shaders. It returns false when the Direct3D
// object, the desktop mode, the device or a buffer cannot be had; what exists by then stays for
// the destructor to release.
bool ZP_GRAPHICS::Init()
{
    // The process-wide pointer first: the loaders below reach the service through it.
    if (!g_graphics)
        g_graphics = this;
    // The screenshot action on F9.
    if (g_input)
    {
        m_screenshotAction = g_input->FindOrAddAction("screenshoot", nullptr, false);
        g_input->BindKey(m_screenshotAction, 0x78);
    }
    // The material list.
    m_keywordsRegistered = true;
    LoadMaterials();
    // Wireframe hotkey, back colour and the texture start mips.
    m_wireframeHotkey = ReadInt("bWireframeHotkey", 0) != 0;
    // The colour passes through int32_t with its bits unchanged: 0xff000000 becomes -16777216 as
    // the fallback and comes back as 0xff000000.
    m_backColor = uint32_t(ReadInt("dwBackColor", int32_t(m_backColor)));
    ReloadTextureSettings();
    // Screen size; a window stays within the desktop, which headless makes
    // room for the size asked (before the display modes are read).
    m_fullScreen = ReadInt("gFullScreen", 0) != 0;
    ReadScreenSize();
    OfferHeadlessDesktop(m_width, m_height);
    // Each side is limited on its own, so the aspect ratio can change: 1600 x 1200 asked on a 1920
    // x 1080 desktop becomes 1600 x 1080.
    if (!m_fullScreen)
    {
        int32_t desktopWidth = GetSystemMetrics(SM_CXSCREEN);
        int32_t desktopHeight = GetSystemMetrics(SM_CYSCREEN);
        if (desktopWidth > 0 && m_width > desktopWidth)
            m_width = desktopWidth;
        if (desktopHeight > 0 && m_height > desktopHeight)
            m_height = desktopHeight;
    }
    m_viewRect = RECT{0, 0, m_width, m_height};
    m_textOrigin[0] = m_width;
    m_textOrigin[1] = 0;
    // Clip planes and glow of the render parameters.
    m_params.farPlane = ReadFloat("gFarPlane", 4000.0f);
    m_params.nearPlane = 0.1f;
    m_params.blurBurn = 1.0f;
    m_params.glowPower = 1.0f;
    m_params.glowOffset = 1.0f;
    m_params.glowColor[0] = m_params.glowColor[1] = m_params.glowColor[2] = 1.0f;
    // The Direct3D object.
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_d3d)
    {
        LogError("Direct3DCreate9 failed - DirectX 9 is not installed");
        return false;
    }
    // Desktop mode and back-buffer format.
    HRESULT result = m_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &m_desktopMode);
    if (FAILED(result))
    {
        LogError("IDirect3D9::GetAdapterDisplayMode failed");
        LogError("Result: %u - %s", uint32_t(result), DXGetErrorString(result));
        return false;
    }
    m_desktopFormat = m_desktopMode.Format;
    m_backBufferFormat = ReadInt("ScreenBufferWithAlpha", 0) != 0 ? D3DFMT_A8R8G8B8 : m_desktopFormat;
    // Vertex processing.
    uint32_t behaviour = ReadInt("gSoftwareVertexProcessing", 0) != 0 ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                                                       : D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Window and device; a full-screen device that cannot be made is tried again in a window.
    ApplyWindowMode();
    // Must follow ApplyWindowMode, which settles m_fullScreen and may change the size copied here.
    FillPresentParameters();
    if (!CreateDevice(D3DADAPTER_DEFAULT, behaviour))
    {
        // A window has no further fallback. For full screen the variable itself is set to 0,
        // because ApplyWindowMode reads it again and would otherwise choose full screen a second
        // time.
        if (!m_fullScreen)
            return false;
        if (g_kernel)
            g_kernel->SetIntVar("gFullScreen", 0);
        ApplyWindowMode();
        FillPresentParameters();
        if (!CreateDevice(D3DADAPTER_DEFAULT, behaviour))
            return false;
    }
    // Centre the window and paint the splash.
    if (!m_fullScreen && !m_borderless && s_hostHooks.centreWindow)
        s_hostHooks.centreWindow();
    if (s_hostHooks.paintSplash)
        s_hostHooks.paintSplash();
    // Device caps and the stage records as the device has them.
    m_device->GetDeviceCaps(&m_caps);
    // Read after creation, so the records start from the device's real stage states; the saved
    // copy gives WriteSavedStagesToDevice something to write back after a reset.
    ReadStageRecordsFromDevice();
    m_savedStages = m_stages;
    // Shader versions and bone limit into the memory statistics.
    if (m_caps.VertexShaderVersion < D3DVS_VERSION(1, 1))
        LogError("Device does not support vertex shader v 1.1");
    m_separateAlphaBlend = (m_caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
    ZP_ATTRIBUTES* attributes = g_kernel ? g_kernel->GetMemoryStatistics() : nullptr;
    if (attributes)
    {
        attributes->SetInt("VertexShaderVersion", int32_t(m_caps.VertexShaderVersion));
        attributes->SetInt("PixelShaderVersion", int32_t(m_caps.PixelShaderVersion));
        attributes->SetInt("MaxVertexBlendMatrixIndex", ReadInt("gBonesLimit", 20));
    }
    // Viewport and mip LOD bias.
    SetViewport(RECT{0, 0, m_width, m_height});
    ApplyMipLodBias();
    // Quad and index buffers.
    ReleaseDeviceResources();
    if (!CreateQuadBuffers())
    {
        LogError("Can't create vertex buffer");
        return false;
    }
    if (!CreateIndexStream())
    {
        LogError("Can't create index buffer");
        return false;
    }
    // Camera, and the device for the video player.
    SetCameraLookAt(Vector3(0.0f, 1.0f, -1.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    ConnectVideoPlayer();
    // Fog and ambient light.
    m_params.fogStart = ReadFloat("gFogStartDistance", m_params.fogStart);
    m_params.fogEnd = ReadFloat("gFogEndDistance", m_params.fogEnd);
    m_params.fogDensity = ReadFloat("gFogDensity", m_params.fogDensity);
    m_params.fogKind = ReadInt("gFogType", m_params.fogKind);
    // Packs the three parts into 0x00RRGGBB: 255, 128 and 0 give 0x00ff8000. They are not masked,
    // so each has to lie in 0 to 255 or it spills into the bits above.
    m_params.fogColor = (uint32_t(ReadInt("gFogColorR", 0)) << 16) | (uint32_t(ReadInt("gFogColorG", 0)) << 8) |
                        uint32_t(ReadInt("gFogColorB", 0));
    m_params.ambientColor = 0xff2f2f2fu;
    m_params.toolsScale = 0.01f;
    SetRenderState(D3DRS_AMBIENT, 0xff2f2f2fu);
    // Projection and render parameters.
    SetPerspective(ReadFloat("gCameraFOV", m_fov), -1.0f);
    SetRenderParams(GLOBALSETTINGS(m_params), true);
    // The technique files, then the default technique.
    LoadTechniques();
    m_defaultTechnique = FindTechnique("default");
    BeginTechnique(nullptr, m_defaultTechnique);
    // Cursor size, texture manager, logo and busy textures.
    ReadAndClampCursor();
    m_textureManager->Init();
    ReleaseTextureRef(m_logoTexture);
    m_logoTexture = LoadTexture("dat_logo.t", "system\\resources", true, false);
    ReleaseTextureRef(m_busyTexture);
    m_busyTexture = LoadTexture("system\\resources\\while.t", nullptr, true, false);
    // Fonts and text settings.
    LoadFontsList();
    g_fontUtf8Texts = ReadInt("Utf8Texts", 0) != 0;
    SetTextInputUtf8(g_fontUtf8Texts);
    g_fontBreakWords = ReadInt("BreakWorld", 0) != 0;
    m_fonts->CreateStandardFonts();
    // Light and stencil caps into the memory statistics.
    if (attributes)
    {
        attributes->SetInt("max_dynamic_lights", int32_t(m_caps.MaxActiveLights));
        attributes->SetInt("twosided_stencil", int32_t(m_caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED));
    }
    // Cursor and material 0.
    SetupCursor();
    SetRenderState(D3DRS_SPECULARMATERIALSOURCE, 0);
    ApplyMaterial(0);
    // Shader fragments and the standard vertex declarations.
    if (!g_graphics)
        g_graphics = this;
    m_shaderState->library.InitFragmentLinker(m_device);
    CreateStandardDeclarations();
    // Frame hook and loading-screen redraw.
    if (g_kernel)
        g_kernel->AddProcessHook(ServiceEventHook);
    // Set even without a kernel, since the destructor also uses it to decide whether to take back
    // the redraw callback set next.
    m_hookAdded = true;
    SetLoadingScreenRedraw(RedrawThroughGraphics);
    // The grayscale pixel program.
    if (m_shaderState->grayscale)
        m_shaderState->grayscale->Release();
    m_shaderState->grayscale = LoadPixelShader("system\\shaders\\grayscale.fx", "");
    return true;
}

// MipMapLodBias is centred on 1: 1.0 gives a bias of 0 and 0.5 gives -0.5. Sampler states are
// 32-bit integers, so the float's bits are passed as they are, for -0.5 as 0xbf000000.
// RestoreDeviceState calls this again because a reset puts sampler states back to their defaults.
void ZP_GRAPHICS::ApplyMipLodBias()
{
    uint32_t bias = std::bit_cast<uint32_t>(ReadFloat("MipMapLodBias", 1.0f) - 1.0f);
    for (uint32_t stage = 0; stage < GRAPHICS_STAGES; ++stage)
        SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, bias);
}

// False if there is no device or a buffer failed. The old value of ok stands last in the later
// conditions, so an earlier failure does not short-circuit the creations after it.
bool ZP_GRAPHICS::CreateQuadBuffers()
{
    if (!m_device)
        return false;
    uint32_t dynamic = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    // Each buffer is tried: one that fails stays null and its drawing is skipped.
    bool ok = SUCCEEDED(CreateVertexBuffer(kQuadBufferBytes, dynamic, 0, D3DPOOL_DEFAULT, m_quadBuffer, __FILE__,
                                           __LINE__));
    ok = SUCCEEDED(CreateVertexBuffer(kQuadBuffer2Bytes, dynamic, 0, D3DPOOL_DEFAULT, m_quadBuffer2, __FILE__,
                                      __LINE__)) &&
         ok;
    ok = SUCCEEDED(CreateVertexBuffer(kWorldQuadBufferBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, m_worldQuadBuffer,
                                      __FILE__, __LINE__)) &&
         ok;
    for (ScreenVertex& vertex : m_2d->quad)
    {
        vertex.z = 0.5f;
        vertex.rhw = 1.0f;
    }
    for (ScreenVertex2& vertex : m_2d->quad2)
    {
        vertex.z = 0.5f;
        vertex.rhw = 1.0f;
    }
    return ok;
}

// Lets go of default-pool objects, which IDirect3DDevice9::Reset needs gone. Init and
// RestoreDeviceState also call it ahead of creating buffers, so that old ones are not leaked.
void ZP_GRAPHICS::ReleaseDeviceResources()
{
    ReleaseVertexBuffer(m_quadBuffer);
    ReleaseVertexBuffer(m_quadBuffer2);
    ReleaseFontBuffers();
    ReleaseVertexBuffer(m_worldQuadBuffer);
    Release2DDeviceResources();
    // The device keeps its own reference to the bound index buffer, which would hold it alive
    // through a reset.
    if (m_device)
        m_device->SetIndices(nullptr);
    ReleaseIndexStream();
    GpuQuery::DeviceLost();
}

// Decides between full screen, borderless and framed window, then makes the window match. The
// settings are read anew at each call, so a changed gFullScreen takes effect at the next reset.
// The device is not touched: FillPresentParameters and a create or reset have to follow.
void ZP_GRAPHICS::ApplyWindowMode()
{
    bool fullScreen = ReadInt("gFullScreen", 0) != 0;
    bool borderless = false;
    if (s_hostHooks.setupWindow)
        s_hostHooks.setupWindow(fullScreen, borderless);
    else
    {
        int32_t width = ReadInt("gScreenSizeX", 1024);
        int32_t height = ReadInt("gScreenSizeY", 768);
        // Without a host hook, a configured size equal to the whole desktop means no frame, unless
        // the start parameters ask to keep it. On a 1920 x 1080 desktop, 1920 x 1080 is borderless
        // and 1600 x 900 keeps its caption. In full screen the flag may be set too, but
        // m_fullScreen is tested first below.
        borderless = width == GetSystemMetrics(SM_CXSCREEN) && height == GetSystemMetrics(SM_CYSCREEN) &&
                     !GetStartParams().keepFrame;
    }
    m_fullScreen = fullScreen;
    m_borderless = borderless;
    HWND window = MainWindow();
    if (m_fullScreen)
    {
        MoveToSupportedMode(m_width, m_height);
        SetWindowLongA(window, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
    }
    else
    {
        DWORD style = m_borderless ? (WS_POPUP | WS_VISIBLE) : (WS_POPUP | WS_CAPTION | WS_VISIBLE);
        SetWindowLongA(window, GWL_STYLE, LONG(style));
    }
    // SWP_FRAMECHANGED makes Windows recompute the frame for the new style, which SetWindowLong
    // alone does not do. Size and position stay as they are.
    SetWindowPos(window, m_fullScreen ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOCOPYBITS);
    // GetCursorPos skips the client conversion in both modes, which is right as long as the
    // frameless window starts at 0,0.
    if ((m_fullScreen || m_borderless) && window)
    {
        RECT rect;
        GetWindowRect(window, &rect);
        MoveWindow(window, 0, 0, rect.right - rect.left, rect.bottom - rect.top);
    }
}

// Keeps the size if it is the desktop's or a listed mode; otherwise takes the last listed mode
// that is smaller in both directions. With 800 x 600, 1280 x 720 and 1920 x 1080 listed in that
// order, 1366 x 768 becomes 1280 x 720. If no such mode exists the size stays as asked.
void ZP_GRAPHICS::MoveToSupportedMode(int32_t& width, int32_t& height)
{
    if (!m_d3d)
        return;
    if (uint32_t(width) == m_desktopMode.Width && uint32_t(height) == m_desktopMode.Height)
        return;
    UINT count = m_d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, m_desktopFormat);
    bool smallerFound = false;
    int32_t smallerWidth = width;
    int32_t smallerHeight = height;
    // Walks back from the end of the list. The search goes on after a smaller mode is found,
    // because an exact match may still come and wins.
    for (UINT i = count; i-- > 0;)
    {
        D3DDISPLAYMODE mode;
        if (FAILED(m_d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, m_desktopFormat, i, &mode)))
            continue;
        if (int32_t(mode.Width) == width && int32_t(mode.Height) == height)
            return;
        if (!smallerFound && int32_t(mode.Width) < width && int32_t(mode.Height) < height)
        {
            smallerFound = true;
            smallerWidth = int32_t(mode.Width);
            smallerHeight = int32_t(mode.Height);
        }
    }
    width = smallerWidth;
    height = smallerHeight;
}

// Colour and depth surfaces have to share one sample type, so it must be supported for both
// formats in the given window mode. Callers check m_d3d beforehand.
bool ZP_GRAPHICS::MultisampleUsable(D3DMULTISAMPLE_TYPE type, BOOL windowed)
{
    DWORD colourQualities = 0;
    DWORD depthQualities = 0;
    return SUCCEEDED(m_d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_backBufferFormat, windowed,
                                                       type, &colourQualities)) &&
           colourQualities > 0 &&
           SUCCEEDED(m_d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_D24S8, windowed, type,
                                                       &depthQualities)) &&
           depthQualities > 0;
}

// Finds the highest usable type not above the setting. With AntialiasingMode at 8 and support for
// 2 and 4 samples, levels 8 to 5 fail and 4 is returned; if none works there is no multisampling.
D3DMULTISAMPLE_TYPE ZP_GRAPHICS::ChooseMultisample(bool windowed)
{
    int32_t level = ReadInt("AntialiasingMode", 0);
    if (level <= 0 || !m_d3d)
        return D3DMULTISAMPLE_NONE;
    if (level > 16)
        level = 16;
    for (; level >= 1; --level)
    {
        // Level 1 stands for 2 samples, because the Direct3D value 1 is the non-maskable type and
        // not a sample count.
        auto type = D3DMULTISAMPLE_TYPE(level == 1 ? 2 : level);
        if (MultisampleUsable(type, windowed))
            return type;
    }
    return D3DMULTISAMPLE_NONE;
}

void ZP_GRAPHICS::FillPresentParameters()
{
    // Starts from zeros, which leaves the refresh rate at 0 as Direct3D requires for a windowed
    // device.
    m_present = D3DPRESENT_PARAMETERS();
    m_present.Windowed = m_fullScreen ? FALSE : TRUE;
    m_present.hDeviceWindow = MainWindow();
    m_present.BackBufferWidth = UINT(m_width);
    m_present.BackBufferHeight = UINT(m_height);
    m_present.BackBufferFormat = m_backBufferFormat;
    m_present.BackBufferCount = 1;
    m_present.PresentationInterval =
        ReadInt("gVSync", 0) != 0 ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    m_present.EnableAutoDepthStencil = TRUE;
    m_present.AutoDepthStencilFormat = D3DFMT_D24S8;
    m_present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Needs Windowed filled in above, as support can differ between window and full screen.
    // Direct3D also allows multisampling with the discard swap effect alone.
    m_multisample = ChooseMultisample(m_present.Windowed != FALSE);
    m_present.MultiSampleType = m_multisample;
    m_present.MultiSampleQuality = 0;
    m_multisampleOn = m_multisample != D3DMULTISAMPLE_NONE;
}

// Expects m_present to be filled. On success the texture manager gets the device at once, since
// Init goes on to load textures. On failure m_device is null and the parameters are logged.
bool ZP_GRAPHICS::CreateDevice(uint32_t adapter, uint32_t behaviourFlags)
{
    if (!m_d3d)
        return false;
    HWND window = MainWindow();
    HRESULT result = m_d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, behaviourFlags, &m_present, &m_device);
    if (SUCCEEDED(result) && m_device)
    {
        m_textureManager->SetDevice(m_device);
        return true;
    }
    m_device = nullptr;
    // The handle's low 32 bits: the line keeps its 32-bit fields on 64-bit builds.
    auto handleBits = [](HWND handle) { return uint32_t(uintptr_t(handle) & 0xffffffffu); };
    LogError("IDirect3D9::CreateDevice failed: can't create D3D Device");
    LogError("Params: adapter=%x device=%x wnd=%x flags=%x", adapter, uint32_t(D3DDEVTYPE_HAL), handleBits(window),
             behaviourFlags);
    LogError("dpp: depth=%x(%d) bbf=%x bbc=%d h=%d w=%d flags=%x hz=%d wnd=%x(%d) ms=%x(%x) i=%d swap=%x",
             uint32_t(m_present.AutoDepthStencilFormat), m_present.EnableAutoDepthStencil,
             uint32_t(m_present.BackBufferFormat), int(m_present.BackBufferCount), int(m_present.BackBufferHeight),
             int(m_present.BackBufferWidth), m_present.Flags, int(m_present.FullScreen_RefreshRateInHz),
             handleBits(m_present.hDeviceWindow), m_present.Windowed, m_present.MultiSampleQuality,
             uint32_t(m_present.MultiSampleType), int(m_present.PresentationInterval),
             uint32_t(m_present.SwapEffect));
    LogError("Result: %u - %s", uint32_t(result), DXGetErrorString(result));
    return false;
}

// Lists adapter modes at least 800 wide, one per size. When 1920 x 1080 comes at 60 and 75 Hz, the
// first one listed stays with its refresh rate and the other is skipped. Without a Direct3D object
// the caller's list is left untouched.
bool ZP_GRAPHICS::GetDisplayModes(CDynamicArray<ZP_DISPLAY_MODE>& modes)
{
    if (!m_d3d)
        return false;
    modes.RemoveAll();
    UINT count = m_d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, m_desktopFormat);
    for (UINT i = 0; i < count; ++i)
    {
        D3DDISPLAYMODE mode;
        if (FAILED(m_d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, m_desktopFormat, i, &mode)) || mode.Width < 800)
            continue;
        bool seen = false;
        for (const ZP_DISPLAY_MODE& kept : modes)
            seen = seen || (kept.width == mode.Width && kept.height == mode.Height);
        if (!seen)
            modes.Add(ZP_DISPLAY_MODE{mode.Width, mode.Height, mode.RefreshRate, uint32_t(mode.Format)});
    }
    return true;
}

// Entry 0 stands for no multisampling and is there whatever the adapter supports. The loop starts
// at 2 because 1 is the non-maskable type. The answers hold for the present window mode and may
// differ after a switch.
bool ZP_GRAPHICS::GetMultisampleTypes(CDynamicArray<int32_t>& types)
{
    if (!m_d3d)
        return false;
    types.RemoveAll();
    types.Add(0);
    BOOL windowed = m_fullScreen ? FALSE : TRUE;
    for (int32_t level = 2; level <= 16; ++level)
    {
        if (MultisampleUsable(D3DMULTISAMPLE_TYPE(level), windowed))
            types.Add(level);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The frame

void ZP_GRAPHICS::CloseOpenScene()
{
    // Ends the scene that Process opened in phase 1. Clearing the flag also makes phase 2 of the
    // same frame skip its drawing.
    if (m_sceneOpen)
    {
        EndScene();
        m_sceneOpen = false;
    }
}

// Called by phase: phase 1 opens the scene and clears, phase 2 adds GUI, overlays and video, ends
// the scene and presents. Before either, the device is checked, and a lost device or a video that
// owns the screen ends the call early.
int32_t ZP_GRAPHICS::Process(int32_t phase)
{
    if (!m_device)
        return 0;
    HRESULT level = m_device->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST)
    {
        if (!m_lost)
            LogWarning("IDirect3DDevice9::TestCooperativeLevel: D3DERR_DEVICELOST");
        CloseOpenScene();
        m_lost = true;
        VideoDeviceLost();
        return 0;
    }
    if (level == D3DERR_DEVICENOTRESET)
    {
        LogWarning("IDirect3DDevice9::TestCooperativeLevel: D3DERR_DEVICENOTRESET");
        CloseOpenScene();
        // The video stops before the reset: a plane video's drawing textures
        // live in the default pool, which a reset needs empty.
        StopVideo();
        // A reset is tried while the window is active; otherwise the device stays as it is and the
        // next call comes back here. Clearing m_resetAttempted lets ResetDevice do its work, so a
        // failed reset is tried again on the next call.
        if (HasWindowFocus())
        {
            m_resetAttempted = false;
            ResetDevice();
        }
        // Asks the device again, since ResetDevice may have failed or been skipped.
        // RestoreDeviceState clears m_lost on success, so the same call can go on to draw.
        if (m_device->TestCooperativeLevel() != D3D_OK)
            m_lost = true;
        if (m_lost)
            return 0;
    }
    else if (level == D3DERR_DRIVERINTERNALERROR)
    {
        LogError("IDirect3DDevice9::TestCooperativeLevel return D3DERR_DRIVERINTERNALERROR (internal driver error)");
        LogError("Abnormal termination");
        std::_Exit(-1);
    }
    // A plane video that owns the screen draws and presents its own frames.
    if (m_videoPlayer->OwnsScreen() && m_videoPlayer->IsPlaying() && m_videoPlayer->GetKind() == VIDEO_KIND_BINK &&
        m_videoPlayer->UpdateBink())
    {
        CloseOpenScene();
        return 0;
    }
    m_device->ShowCursor(TRUE);
    ProcessPhaseHelper(phase);
    if (phase == 1)
    {
        // The scene may still be open if phase 2 did not run; it is then used further rather than
        // nested a second time.
        if (!m_sceneOpen)
            BeginScene();
        m_sceneOpen = true;
        m_textureManager->BeginFrame();
        if (m_materials && GetXShaderManagerLink().processMaterials)
            GetXShaderManagerLink().processMaterials(m_materials);
        // A video that covers the screen replaces every pixel of the frame:
        // the device's clear waits, so the video's copy takes the place of
        // its colour when nothing was drawn before it in the frame.
        m_videoPlayer->SetBarColor(m_backColor);
        if (m_clearEachFrame && m_videoPlayer->CoversScreen())
            D3DClearLater(m_device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, m_backColor, 1.0f, 0);
        else if (m_clearEachFrame)
            Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, m_backColor, 1.0f, 0, nullptr);
        Frustum::s_testCount = 0;
        g_drawCounters[0] = 0;
        g_drawCounters[1] = 0;
        return 0;
    }
    if (phase != 2 || !m_sceneOpen)
        return 0;
    AgeFogTextures();
    SetViewportFov(RECT{0, 0, m_width, m_height}, m_params.fov, -1.0f);
    SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    if (g_gui)
        g_gui->Update();
    // Order decides what lies on top: the GUI comes first, then the frame-rate text, the overlays,
    // the loading screen if its fade is not 0, and the video.
    SelectStdFont(0);
    FpsMeterDraw();
    ReadAndClampCursor();
    DrawOverlays();
    if (m_loading->fadeFactor != 0.0f)
        DrawLoadingScreen(m_loading->fadeFactor);
    SetTexture(nullptr, 0);
    ProcessVideo();
    EndScene();
    m_sceneOpen = false;
    GpuQuery::PollBusyQueries();
    PresentFrame();
    // The change waits until after the present, when this frame's scene is closed.
    // m_resetAttempted is cleared before the call, or ResetDevice would return without doing
    // anything, and again after it, because ResetDevice leaves it set.
    if (m_forceResolutionChange)
    {
        LogWarning("Force Change Resolution");
        m_resetAttempted = false;
        ResetDevice();
        m_forceResolutionChange = false;
        m_resetAttempted = false;
    }
    if (g_input && m_screenshotAction >= 0 && g_input->GetState(m_screenshotAction).state == INPUT_STATE_RELEASED)
        TakeScreenshot();
    ++m_frameCount;
    return 0;
}

// Scenes nest by count; the outermost call alone reaches the device and starts the default
// technique. The count rises without a device too, so each call needs its matching EndScene.
int32_t ZP_GRAPHICS::BeginScene()
{
    ++m_sceneNesting;
    if (m_sceneNesting == 1 && m_device)
    {
        m_device->BeginScene();
        BeginTechnique(nullptr, m_defaultTechnique);
    }
    return 0;
}

int32_t ZP_GRAPHICS::EndScene()
{
    if (m_sceneNesting == 0)
        return 0;
    if (--m_sceneNesting != 0)
        return 0;
    // Drawn when the outermost scene closes, so the cursor lies on top. The rectangle is fixed at
    // 32 x 32 pixels: at 100,50 it reaches to 132,82.
    if (m_softwareCursor)
    {
        int32_t cursor = FindTechnique("cursor");
        BeginTechnique(nullptr, cursor);
        SetTexture(m_softwareCursor, 0);
        int32_t x = int32_t(m_softwareCursorX);
        int32_t y = int32_t(m_softwareCursorY);
        DrawTexturedRect(RECT{x, y, x + 32, y + 32}, 0xffffffffu, nullptr);
        EndTechnique(nullptr, cursor);
    }
    // ShowCursor just records the wanted state; the device is told here, and only when that
    // differs from the state last applied.
    if (m_device && m_wantedCursorVisible != m_appliedCursorVisible)
    {
        m_device->ShowCursor(m_wantedCursorVisible ? TRUE : FALSE);
        m_appliedCursorVisible = m_wantedCursorVisible;
    }
    EndTechnique(nullptr, m_defaultTechnique);
    return m_device ? int32_t(m_device->EndScene()) : 0;
}

int32_t ZP_GRAPHICS::PresentFrame()
{
    if (!m_device)
        return 0;
    // Direct3D does not present inside a scene. With scenes still nested, the device's scene is
    // closed and reopened around the present while m_sceneNesting stays unchanged.
    if (m_sceneNesting != 0)
        m_device->EndScene();
    if (MainWindow() && m_device->TestCooperativeLevel() == D3D_OK)
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
    if (m_sceneNesting != 0)
        m_device->BeginScene();
    return 0;
}

// Polls input, draws the GUI and presents without the phases of Process. It may run inside an open
// scene, as the nesting count and PresentFrame cover that case.
void ZP_GRAPHICS::RenderGuiFrame()
{
    if (g_input)
        g_input->Poll();
    BeginScene();
    // The guard's destructor runs at the end of the inner block, so this call's scene is closed
    // before PresentFrame, and also if the GUI update throws.
    struct SceneGuard
    {
        ZP_GRAPHICS* service;
        ~SceneGuard() { service->EndScene(); }
    };
    {
        SceneGuard guard{this};
        if (g_gui)
            g_gui->Update();
    }
    PresentFrame();
}

// ---------------------------------------------------------------------------
// Cursor

void ZP_GRAPHICS::ReadAndClampCursor()
{
    // Keeps the pointer inside the client area in full-screen and borderless mode while the
    // program is active. m_cursorX and m_cursorY get the screen position after any correction. In
    // a framed window the pointer moves freely.
    POINT point;
    ::GetCursorPos(&point);
    HWND window = MainWindow();
    bool active = g_kernel ? g_kernel->IsActive() : false;
    if ((m_fullScreen || m_borderless) && active && window)
    {
        POINT client = point;
        ScreenToClient(window, &client);
        RECT rect;
        GetClientRect(window, &rect);
        POINT clamped = client;
        if (clamped.x < rect.left)
            clamped.x = rect.left;
        // The right and bottom edges lie one past the last pixel: in a client area 1920 wide, x =
        // 1925 is set back to 1919.
        if (clamped.x >= rect.right)
            clamped.x = rect.right - 1;
        if (clamped.y < rect.top)
            clamped.y = rect.top;
        if (clamped.y >= rect.bottom)
            clamped.y = rect.bottom - 1;
        if (clamped.x != client.x || clamped.y != client.y)
        {
            POINT screen = clamped;
            ClientToScreen(window, &screen);
            ::SetCursorPos(screen.x, screen.y);
            point = screen;
        }
    }
    m_cursorX = point.x;
    m_cursorY = point.y;
}

// Gives the stored position without asking Windows again. In a framed window it is converted to
// client coordinates; the other modes use it unchanged. Either pointer may be null.
void ZP_GRAPHICS::GetCursorPos(int32_t* x, int32_t* y)
{
    POINT point{m_cursorX, m_cursorY};
    HWND window = MainWindow();
    if (!m_fullScreen && !m_borderless && window)
        ScreenToClient(window, &point);
    if (x)
        *x = point.x;
    if (y)
        *y = point.y;
}

// The stored position is refreshed even when a pointer is null, but then neither value is written,
// unlike in GetCursorPos.
void ZP_GRAPHICS::GetCursorPosClamped(int32_t* x, int32_t* y)
{
    ReadAndClampCursor();
    if (!x || !y)
        return;
    GetCursorPos(x, y);
}

void ZP_GRAPHICS::SetCursorPos(int32_t x, int32_t y)
{
    // Ignored while the program is inactive, so the pointer is not pulled away from another
    // program.
    if (!g_kernel || !g_kernel->IsActive())
        return;
    m_cursorX = x;
    m_cursorY = y;
    POINT point{x, y};
    HWND window = MainWindow();
    if (!m_fullScreen && !m_borderless && window)
        ClientToScreen(window, &point);
    ::SetCursorPos(point.x, point.y);
}

// Windows shows the cursor while its display count is 0 or more. Hiding from a count of 2 steps to
// 1, 0 and -1 and stops there. The device's cursor follows when EndScene sees
// m_wantedCursorVisible.
int32_t ZP_GRAPHICS::ShowCursor(bool show)
{
    m_wantedCursorVisible = show;
    // Each call moves the display count one step towards the wanted side.
    int32_t count = ::ShowCursor(show ? TRUE : FALSE);
    while (show ? count < 0 : count >= 0)
        count = ::ShowCursor(show ? TRUE : FALSE);
    return count;
}

void ZP_GRAPHICS::SetupCursor()
{
    bool colourCursors = (m_caps.CursorCaps & D3DCURSORCAPS_COLOR) != 0;
    // The device cursor is used when gHardwareCursor reads 0 and the caps allow colour cursors. If
    // the variable is missing the fallback is 1 and the method returns with the flag off.
    m_useDeviceCursor = colourCursors && ReadInt("gHardwareCursor", 1) == 0;
    if (!m_useDeviceCursor)
        return;
    SetCursorTexture("system\\resources\\mouse.t");
    ::ShowCursor(TRUE);
}

// Loads the texture and hands its top level to the device as the cursor image with the hot spot at
// 0,0. Null gives up the current texture. A repeat of the current name does nothing.
void ZP_GRAPHICS::SetCursorTexture(const char* name)
{
    if ((name == nullptr && m_cursorName.GetPointer() == nullptr) ||
        (name != nullptr && m_cursorName.GetPointer() != nullptr && m_cursorName == name))
        return;
    m_cursorName = name ? CString(name) : CString();
    if (!name)
    {
        ReleaseTextureRef(m_cursorTexture);
        return;
    }
    if (m_cursorTexture && std::strcmp(m_cursorTexture->GetName(), name) == 0)
        return;
    ReleaseTextureRef(m_cursorTexture);
    m_cursorTexture = LoadTexture(name, nullptr, true, false);
    IDirect3DBaseTexture9* base = m_cursorTexture ? m_cursorTexture->GetD3DTexture() : nullptr;
    // GetSurfaceLevel belongs to plain two-dimensional textures, so the type is checked before the
    // cast.
    if (!base || base->GetType() != D3DRTYPE_TEXTURE || !m_device)
        return;
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED(static_cast<IDirect3DTexture9*>(base)->GetSurfaceLevel(0, &surface)) && surface)
    {
        m_device->SetCursorProperties(0, 0, surface);
        surface->Release();
        m_device->ShowCursor(TRUE);
    }
}

void ZP_GRAPHICS::SetCursorObject(const ZPUID& id, int32_t hotX, int32_t hotY)
{
    if (id == m_cursorObject)
        return;
    m_cursorObject = id;
    if (!g_kernel || id.IsNull() || !g_kernel->IsObjectValid(id))
        return;
    // Texture objects register under their own kind once the texture
    // manager exists; until then no id names one.
    (void)hotX;
    (void)hotY;
}

// ---------------------------------------------------------------------------
// Device loss and reset

bool ZP_GRAPHICS::ResetDevice()
{
    // While m_resetAttempted is set this returns true without a reset, so callers that want one
    // clear the flag first. The order is fixed: release what sits in the default pool, Reset, then
    // restore. Reset fails as long as such an object still exists.
    if (m_resetAttempted)
        return true;
    m_lost = true;
    LogWarning("ZP_GRAPHICS::ResetDevice");
    bool found = false;
    int32_t value = ReadInt("gScreenSizeX", 0, &found);
    // Each side is taken on its own, unlike in ReadScreenSize: a missing variable keeps the size
    // in use.
    if (found)
        m_width = value;
    value = ReadInt("gScreenSizeY", 0, &found);
    if (found)
        m_height = value;
    ResetAllFonts();
    if (g_kernel)
        g_kernel->DeclareEvent("D3D Device Lost", "");
    ReleaseFogTextures();
    m_textureManager->Process_DeviceLost();
    ZP_MEL_OBJECT* geometry = g_kernel ? g_kernel->FindService("ZP_GEOMETRY") : nullptr;
    if (geometry && GetGeometryDeviceLink().deviceLost)
        GetGeometryDeviceLink().deviceLost(geometry);
    ReleaseDeviceResources();
    // A video playing on keeps nothing of the default pool.
    m_videoPlayer->ReleaseDefaultPoolObjects();
    ApplyWindowMode();
    FillPresentParameters();
    HRESULT result = m_device ? m_device->Reset(&m_present) : D3DERR_INVALIDCALL;
    if (FAILED(result))
    {
        LogError("ZP_GRAPHICS::ResetDevice - '%s'", DXGetErrorString(result));
        // m_lost stays true after a failure, which keeps Process from drawing while the device
        // still reports that it needs a reset.
        m_resetAttempted = true;
        return false;
    }
    if (!m_fullScreen && !m_borderless && s_hostHooks.centreWindow)
        s_hostHooks.centreWindow();
    if (s_hostHooks.paintSplash)
        s_hostHooks.paintSplash();
    RestoreDeviceState();
    m_resetAttempted = true;
    LogWarning("ZP_GRAPHICS::ResetDevice - completed");
    return true;
}

void ZP_GRAPHICS::PaintSplash()
{
    if (s_hostHooks.paintSplash)
        s_hostHooks.paintSplash();
}

bool ZP_GRAPHICS::RestoreDeviceState()
{
    // Rebuilds what Reset threw away, since Direct3D then has default states and no programs or
    // textures bound. A buffer that cannot be made turns the result false, but the remaining steps
    // still run.
    bool ok = true;
    // Nothing to restore without a device.
    LogWarning("ZP_GRAPHICS::RestoreDeviceState");
    if (!m_device)
        return false;
    // Render states set on the device directly, past the cache.
    static const uint32_t kDirect[][2] = {
        {D3DRS_LIGHTING, 0},
        {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ZENABLE, 1},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_LIGHTING, 0},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    };
    // The cache may still hold values from before the reset and these writes go around it;
    // ReadRenderStatesFromDevice below makes it agree with the device again.
    for (const auto& entry : kDirect)
        m_device->SetRenderState(D3DRENDERSTATETYPE(entry[0]), entry[1]);
    // No programs bound.
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    m_shaderState->library.ForgetBindings();
    // No textures; the saved stage records back on the device.
    for (uint32_t stage = 0; stage < GRAPHICS_STAGES; ++stage)
        SetTexture(nullptr, stage);
    WriteSavedStagesToDevice();
    // The render-state cache from the device.
    ReadRenderStatesFromDevice();
    // Cursor and technique stacks.
    SetupCursor();
    ClearTechniqueStacks();
    // Loaded techniques are kept through a reset, so the files are read again just when there are
    // none.
    if (GetTechniqueCount() == 0)
        LoadTechniques();
    // Viewport.
    SetViewport(RECT{0, 0, m_width, m_height});
    // Quad and index buffers.
    ReleaseDeviceResources();
    if (!CreateQuadBuffers())
        ok = false;
    if (!CreateIndexStream())
        ok = false;
    // Logo texture, the texture manager's and the geometry service's device objects.
    if (!m_logoTexture)
        m_logoTexture = LoadTexture("dat_logo.t", "system\\resources", true, false);
    m_textureManager->Process_DeviceRestored();
    ZP_MEL_OBJECT* geometry = g_kernel ? g_kernel->FindService("ZP_GEOMETRY") : nullptr;
    if (geometry && GetGeometryDeviceLink().deviceRestored)
        GetGeometryDeviceLink().deviceRestored(geometry);
    // Projection and view.
    SetPerspective(ReadFloat("gCameraFOV", m_fov), -1.0f);
    m_device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(m_view.m));
    ViewChanged();
    // Material keywords.
    m_keywordsRegistered = true;
    // Render parameters with the GUI scale of the screen height.
    GLOBALSETTINGS copy(m_params);
    // At 1280 x 1024 scaling is off. Other sizes scale both axes by the height alone: 1024 x 768
    // gives 768 / 1024 = 0.75, and 1920 x 1080 gives about 1.05.
    if (m_width == 1280 && m_height == 1024)
        copy.guiScaling = 0;
    else
    {
        copy.guiScaling = 1;
        copy.guiScaleX = copy.guiScaleY = float(m_height) / 1024.0f;
    }
    SetRenderParams(copy, true);
    // Material colour sources.
    SetRenderState(D3DRS_SPECULARMATERIALSOURCE, 0);
    SetRenderState(D3DRS_COLORVERTEX, 1);
    // The cursor texture again.
    CString cursorName(m_cursorName);
    // Null first clears the stored name and texture; otherwise SetCursorTexture would see the same
    // name and return, and the device would get no cursor image. The name is copied beforehand
    // because this call empties it.
    SetCursorTexture(nullptr);
    SetCursorTexture(cursorName.GetPointer());
    // Material 0 and the cursor shown.
    m_shaderState->lastMaterial = -1;
    ShowCursor(true);
    ApplyMaterial(0);
    // Declare the reset.
    m_lost = false;
    // m_lost is already false here, so code that reacts to the event no longer finds the service
    // marked as lost.
    if (g_kernel)
        g_kernel->DeclareEvent("D3D Device Reset", "");
    m_resetAttempted = false;
    // The cursor object again.
    ZPUID object = m_cursorObject;
    m_cursorObject = ZPUID();
    SetCursorObject(object, 0, 0);
    LogWarning("ZP_GRAPHICS::RestoreDeviceState - completed");
    // Mip LOD bias and the GPU queries.
    ApplyMipLodBias();
    // Has to come after ReleaseDeviceResources above, whose GpuQuery::DeviceLost would take the
    // new queries away again.
    GpuQuery::AcquireAll();
    return ok;
}

void ZP_GRAPHICS::VideoDeviceLost()
{
    // Process gets here on each call while the device is lost, so the player's DeviceLost has to
    // bear repetition.
    m_videoPlayer->DeviceLost();
}

