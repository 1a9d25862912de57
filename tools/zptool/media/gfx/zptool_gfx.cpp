// zptool gfx: the graphics device service without the game around it: its
// start-up, display modes, a device loss with its reset, the camera's
// conversions, the automatic configuration and pictures of test scenes.

#include "zptool.h"
#include "base/crt_rand.h"
#include "zptool_gfx_2d.h"
#include "zptool_gfx_forward.h"
#include "hex/zptool_hex_fog.h"
#include "hex/zptool_hex_map.h"
#include "zptool_gfx_materials.h"
#include "zptool_gfx_files.h"
#include "zptool_gfx_shaders.h"
#include "zptool_gfx_tech.h"
#include "zptool_gfx_xshader.h"
#include "zptool_gfx_text.h"
#include "zptool_gfx_loading.h"
#include "zptool_gfx_model.h"
#include "zptool_gfx_options.h"
#include "camera/zptool_camera_script.h"
#include "zptool_gfx_units.h"
#include "zptool_gfx_scene.h"
#include "mesh/zp_rc_mesh_offset.h"
#include "objects/model/zp_go_camera.h"
#include "zptool_gfx_texture.h"
#include "zptool_png.h"
#include "zptool_engine.h"

#include "objects/effects/zp_go_particles.h"
#include "geometry/zp_go_nodes.h"
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_mesh_shading.h"
#include "zp_geometry_node_record.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "mesh/zptool_mesh_load.h"
#include "geometry/zp_octree_builder.h"
#include "geometry/zp_projected_shadow.h"
#include "graphics/zp_autoconfig.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "shaders/zpx_effect.h"
#include "shaders/zpx_water.h"
#include "platform/d3dx9/d3dx9_effect.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <strings.h>
#include <string>
#include <unistd.h>
#include <vector>

// The skeleton options of a shot (zptool_gfx_bones.cpp).
bool ApplyShotSkeletonOptions(ToolSceneWorld& world, const std::string* state, const std::string* time);
// The water object of a scene built over a cell map (zptool_scenery_water.cpp).
bool StartShotWaterMap(ToolSceneWorld& world, const std::string& spec);

namespace {

// ---------------------------------------------------------------------------
// Arguments

bool ParseVector(const std::string& text, Vector3& out)
{
    // Splits at the first two commas and hands all that follows the second to z. If the first
    // comma is missing, npos is carried into second, so one test covers both cases. On failure out
    // may already hold the components that parsed.
    size_t first = text.find(',');
    size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos)
        return false;
    return ToolParseFloat(text.substr(0, first), out.x) &&
           ToolParseFloat(text.substr(first + 1, second - first - 1), out.y) &&
           ToolParseFloat(text.substr(second + 1), out.z);
}

using Options = GfxOptions;

// ---------------------------------------------------------------------------
// A device that can be told to lose itself

std::vector<HRESULT> s_injected;
// The real Direct3D object behind the wrappers. GfxSession sets it in BackendChosen and gives up
// its reference in the destructor, so it belongs to one session at a time.
IDirect3D9* s_inner = nullptr;

// A device that passes its calls on but can be told to report a loss. Answers queued in s_injected
// are given first, one per TestCooperativeLevel call; once the queue is empty the real device
// answers again. The commands simulate a lost device by filling the queue and running frames.
class LosingDevice : public ForwardingDevice
{
public:
    using ForwardingDevice::ForwardingDevice;
    HRESULT TestCooperativeLevel() override
    {
        if (s_injected.empty())
            return m_inner->TestCooperativeLevel();
        // Each answer is used once. With D3DERR_DEVICELOST and D3DERR_DEVICENOTRESET queued, the
        // first call reports the loss, the second that a reset is possible, and the third asks the
        // real device.
        HRESULT answer = s_injected.front();
        s_injected.erase(s_injected.begin());
        return answer;
    }
};

// Direct3D whose devices come out wrapped in LosingDevice, so the graphics service works through
// the wrapper without knowing of it.
class LosingDirect3D : public ForwardingDirect3D
{
public:
    using ForwardingDirect3D::ForwardingDirect3D;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        // The real device is received in a local, so the caller's pointer is written only after
        // success and then holds the wrapper, not the bare device.
        IDirect3DDevice9* inner = nullptr;
        HRESULT result = m_inner->CreateDevice(adapter, type, window, flags, parameters, &inner);
        if (FAILED(result) || !inner)
            return result;
        *device = new LosingDevice(inner);
        return result;
    }
};

// The factory registered as the "zptool-gfx" back end. It gives null while no real Direct3D object
// exists. The added reference is for the new wrapper; the one behind s_inner stays with the
// session.
IDirect3D9* MakeLosingDirect3D()
{
    if (!s_inner)
        return nullptr;
    s_inner->AddRef();
    return new LosingDirect3D(s_inner);
}

// ---------------------------------------------------------------------------
// The service in a kernel of its own

void CollectEvent(const char* eventName, MESSAGE&)
{
    // Events go into the same list as the log lines, so a listing shows both in the order in which
    // they happened.
    ToolEngine::Lines().push_back(std::string("event ") + eventName);
}

// The tool session with the losing device in front of the chosen back end,
// and the kernel's events among the log lines.
class GfxSession : public ToolEngine
{
public:
    GfxSession() : ToolEngine("gfx") {}
    // The hook and the service go while the kernel still stands, and the real Direct3D object is
    // released only after the service that used it. Unused answers are dropped, so a later session
    // does not begin with a lost device.
    ~GfxSession() override
    {
        if (HasGraphics())
        {
            Kernel().RemoveProcessHook(CollectEvent);
            StopService();
        }
        if (s_inner)
            s_inner->Release();
        s_inner = nullptr;
        s_injected.clear();
    }

    // Takes the command's options and leaves the kernel's setup to OpenGfxKernel. Commands that
    // need no device, such as autoconfig, stop here; the others call OpenService next.
    bool OpenKernel(const Options& options) { return OpenGfxKernel(*this, options); }
    bool OpenService(const Options& options) { return ToolEngine::OpenService(options.backend); }
    // The kernel, a screen of the given size and the service.
    bool Open(const Options& options, int32_t width, int32_t height)
    {
        // The order matters: the screen size is set on the kernel that has just been opened, and
        // the service starts afterwards with that size in place. A failed kernel ends the attempt
        // before either.
        if (!OpenKernel(options))
            return false;
        SetScreen(width, height);
        return OpenService(options);
    }

    // An empty frame: phase 1 opens it and phase 2 closes it. Commands that draw call the two
    // phases themselves and put their drawing in between.
    void Frame()
    {
        Graphics().Process(1);
        Graphics().Process(2);
    }

protected:
    // Runs while the chosen back end is still the current one, so Direct3DCreate9 gives the real
    // object. Only then is the wrapper registered and made current; the other way round the
    // factory would be asked while s_inner is still null, and would give nothing.
    bool BackendChosen(const char* backend) override
    {
        s_inner = Direct3DCreate9(D3D_SDK_VERSION);
        if (!s_inner)
        {
            ToolFail("the Direct3D back end '%s' does not start", backend);
            return false;
        }
        RegisterD3DBackend("zptool-gfx", MakeLosingDirect3D);
        SetD3DBackend("zptool-gfx");
        return true;
    }

    // Events are collected from here on, and the lines gathered up to this call are dropped, so a
    // command's listing begins with what the service does next.
    void ServiceMade() override
    {
        Kernel().AddProcessHook(CollectEvent);
        Lines().clear();
    }
};

// ---------------------------------------------------------------------------
// Subcommands

int RunInit(const Options& options)
{
    GfxSession session;
    if (!session.OpenKernel(options) || !session.OpenService(options))
        return 1;
    std::printf("screen %d x %d\n", session.Graphics().GetScreenWidth(), session.Graphics().GetScreenHeight());
    // The attributes are walked by index, and each value is read with both its index and the name
    // found there. The lines the service logged follow after them.
    ZP_ATTRIBUTES& attributes = session.Attributes();
    for (int32_t i = 0; i < attributes.GetCount(); ++i)
    {
        const char* name = attributes.GetNameAt(i);
        std::printf("%s %d\n", name, attributes.GetIntAt(i, name));
    }
    session.PrintLines();
    return 0;
}

int RunModes(const Options& options)
{
    GfxSession session;
    if (!session.OpenKernel(options) || !session.OpenService(options))
        return 1;
    CDynamicArray<ZP_DISPLAY_MODE> modes;
    session.Graphics().GetDisplayModes(modes);
    for (const ZP_DISPLAY_MODE& mode : modes)
        std::printf("%u x %u @ %u\n", mode.width, mode.height, mode.refreshRate);
    CDynamicArray<int32_t> levels;
    // The levels go on one line behind "multisample:", which is printed even when the device
    // offers none.
    session.Graphics().GetMultisampleTypes(levels);
    std::printf("multisample:");
    for (int32_t level : levels)
        std::printf(" %d", level);
    std::printf("\n");
    return 0;
}

int RunLoseDevice(const Options& options)
{
    GfxSession session;
    if (!session.OpenKernel(options) || !session.OpenService(options))
        return 1;
    // Start-up lines are dropped so that the listing shows only the frames. Two ordinary frames
    // run before the loss, three after it.
    ToolEngine::Lines().clear();
    session.Frame();
    session.Frame();
    // Lost for a frame, then ready to be reset.
    s_injected = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    // Answers are used up per TestCooperativeLevel call, not per frame. Whoever changes how often
    // a frame asks the device also changes how many of these frames see the loss; the frame count
    // and the lost flag printed below show the outcome.
    session.Frame();
    session.Frame();
    session.Frame();
    session.PrintLines();
    std::printf("frames %u lost %d\n", session.Graphics().GetFrameCount(), session.Graphics().IsDeviceLost() ? 1 : 0);
    return 0;
}

// Works on a graphics object alone, without a kernel, a service or a device: the conversions need
// only the screen size, the render parameters and the camera. Size, field of view, eye and target
// are required; up defaults to the y axis.
int RunCamera(const Options& options)
{
    int32_t width = 0;
    int32_t height = 0;
    float fov = 0.0f;
    Vector3 eye;
    Vector3 target;
    Vector3 up(0.0f, 1.0f, 0.0f);
    const std::string* size = options.Get("--size");
    const std::string* fovText = options.Get("--fov");
    const std::string* eyeText = options.Get("--eye");
    const std::string* targetText = options.Get("--target");
    const std::string* upText = options.Get("--up");
    if (!size || !ToolParsePair(*size, "x", 1, 16384, width, height) || !fovText || !ToolParseFloat(*fovText, fov) || !eyeText ||
        !ParseVector(*eyeText, eye) || !targetText || !ParseVector(*targetText, target) ||
        (upText && !ParseVector(*upText, up)) || options.words.empty())
        return ToolUsage("gfx");
    ZP_GRAPHICS graphics;
    graphics.SetScreenSize(width, height);
    // The planes the service starts with.
    GLOBALSETTINGS params(graphics.GetRenderParamsRef());
    // Near and far plane are set by hand because no service start has filled them in. They enter
    // the projection matrix and with it the depth that "project" prints.
    params.farPlane = 4000.0f;
    params.nearPlane = 0.1f;
    params.fov = fov;
    graphics.SetRenderParams(params, true);
    if (!graphics.SetCameraLookAt(eye, target, up))
        return ToolFail("the eye is on the target");
    const std::string& what = options.words[0];
    // Each question is matched together with its exact number of words, so one with a missing or
    // extra argument falls through to the usage text at the end.
    if (what == "aspect" && options.words.size() == 1)
    {
        const Matrix4& p = graphics.GetProjectionMatrix();
        std::printf("aspect %.6g m00 %.6g m11 %.6g\n", graphics.GetAspect(), p(0, 0), p(1, 1));
        return 0;
    }
    if (what == "project" && options.words.size() == 2)
    {
        Vector3 point;
        if (!ParseVector(options.words[1], point))
            return ToolUsage("gfx");
        Vector3 screen;
        bool offscreen = false;
        // A point behind the camera has no screen position and prints only "behind". A point in
        // front but outside the picture still gets its coordinates, with offscreen=1.
        if (!graphics.ProjectToScreen(point, &screen, &offscreen))
            std::printf("behind\n");
        else
            std::printf("%.6g %.6g %.6g offscreen=%d\n", screen.x, screen.y, screen.z, offscreen ? 1 : 0);
        return 0;
    }
    if (what == "unproject" && options.words.size() == 3)
    {
        int32_t x = 0;
        int32_t y = 0;
        // Negative and very large pixels are let through on purpose of the question: whether a
        // pixel lies on the screen is ScreenToWorld's decision, and "outside" is its printed
        // answer.
        if (!ToolParseInt(options.words[1], -1000000, 1000000, x) || !ToolParseInt(options.words[2], -1000000, 1000000, y))
            return ToolUsage("gfx");
        Vector3 world;
        if (!graphics.ScreenToWorld(x, y, &world))
            std::printf("outside\n");
        else
            std::printf("%.6g %.6g %.6g\n", world.x, world.y, world.z);
        return 0;
    }
    return ToolUsage("gfx");
}

// The automatic configuration takes its source as a plain function without an argument of ours, so
// the figures from the command line wait here for GivenFigures.
AutoConfigFigures s_figures;

// Stands in for the measuring of the machine: it hands out the figures RunAutoConfig filled in and
// reports success.
bool GivenFigures(AutoConfigFigures& figures)
{
    figures = s_figures;
    return true;
}

int RunAutoConfig(const Options& options)
{
    const std::string* video = options.Get("--video");
    const std::string* physical = options.Get("--physical-mb");
    const std::string* desktop = options.Get("--desktop");
    int32_t megabytes = 0;
    if (!video || !physical || !ToolParseInt(*physical, 0, 0x7fffffff, megabytes) || !options.words.empty())
        return ToolUsage("gfx");
    s_figures = AutoConfigFigures();
    s_figures.displayMemoryText = *video;
    // Widened to 64 bits before the shift: 4096 megabytes are 4294967296 bytes, one more than 32
    // bits can hold.
    s_figures.physicalMemoryBytes = uint64_t(megabytes) << 20;
    if (desktop && !ToolParsePair(*desktop, "x", 1, 16384, s_figures.desktopWidth, s_figures.desktopHeight))
        return ToolUsage("gfx");
    GfxSession session;
    if (!session.OpenKernel(options))
        return 1;
    ZP_CPU& kernel = session.Kernel();
    // The switch is turned on for this run whatever the settings say. Failing to set it means that
    // the program's settings do not have the variable, and the command ends there.
    if (!kernel.SetIntVar("gAutoConfig", 1))
        return ToolFail("the program's settings have no gAutoConfig");
    // The given source is in force for this one call and removed straight after it. Only the
    // kernel is open at this point; no graphics service is needed.
    SetAutoConfigSource(GivenFigures);
    ZP_GRAPHICS::AutoConfigure();
    SetAutoConfigSource(nullptr);
    uint64_t physicalMegabytes = s_figures.physicalMemoryBytes >> 20;
    // The level is worked out a second time from the same two figures, in megabytes, just to print
    // it. The lines below show the settings the configuration left in the kernel.
    std::printf("level %d\n", AutoConfigLevel(LeadingMegabytes(*video), uint32_t(physicalMegabytes)));
    std::vector<const char*> written = {"gFullScreen"};
    // Without --desktop both sizes keep their starting value, and the screen size is then left out
    // of the listing.
    if (s_figures.desktopWidth != 0 && s_figures.desktopHeight != 0)
    {
        written.push_back("gScreenSizeX");
        written.push_back("gScreenSizeY");
    }
    for (const char* name : {"gGlobalQuality", "bPostProcessGlow", "TXShadowMapFrame_X", "TXShadowMapFrame_Y",
                             "dwStartMip", "MRVTextureMipUnits", "MRVTextureMipTerrain"})
        written.push_back(name);
    for (const char* name : written)
    {
        int32_t value = 0;
        // A variable the kernel does not have is passed over silently.
        if (kernel.QueryIntVar(name, value))
            std::printf("%s %d\n", name, value);
    }
    return 0;
}

// The list and the branches of DrawScene have to agree. A name missing here is taken for a file by
// RunShot; a name listed here without a branch there ends in "could not be drawn".
const char* const kSceneNames[] = {"textures", "decls", "2d", "files", "text", "loading", "overlays", "clear",
                                   "xshaders", "xshaderblocks"};

// The comparison is exact, including case: "2D" is not the sample "2d" and would be looked for as
// a file.
bool IsSceneName(const std::string& scene)
{
    return std::find(std::begin(kSceneNames), std::end(kSceneNames), scene) != std::end(kSceneNames);
}

// What each scene draws between the two phases of a frame.
bool DrawScene(const std::string& scene, ZP_GRAPHICS& graphics, const Options& options)
{
    if (scene == "textures")
        return DrawTexturesScene(graphics);
    if (scene == "decls")
        return DrawDeclsScene(graphics);
    if (scene == "xshaders")
        return DrawXShadersScene(graphics);
    if (scene == "xshaderblocks")
        return DrawXShaderBlocksScene(graphics);
    if (scene == "2d")
        return Draw2DScene(graphics);
    if (scene == "files")
        return DrawFilesScene(graphics);
    if (scene == "text")
        return DrawTextScene(graphics);
    if (scene == "loading")
        return DrawLoadingToolScene(graphics, options.Get("--fade"));
    if (scene == "overlays")
        return DrawOverlaysToolScene(graphics);
    // "clear": nothing beyond the frame's own clear.
    return scene == "clear";
}

void PrintLinesToStderr()
{
    ToolEngine::PrintLinesToStderr();
}

// The "--name value" options of one name, in order.
std::vector<std::string> AllNamed(const Options& options, const char* name)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : options.named)
        if (key == name)
            out.push_back(value);
    return out;
}

// The water material's vUVScroll with the default settings at time T, on the
// world map or (--arena) in the arena.
int RunGfxWater(const std::vector<std::string>& args)
{
    // args[0] is "water" and args[1] has to be "uvscroll". A fourth argument is accepted only if
    // it is "--arena", which turns off the world-map flag handed to WaterUVScroll.
    float time = 0.0f;
    const bool arena = args.size() == 4 && args[3] == "--arena";
    if ((args.size() != 3 && !arena) || args[1] != "uvscroll" || !ToolParseFloat(args[2], time))
        return ToolUsage("gfx");
    float scroll[4];
    WaterUVScroll(time, !arena, scroll);
    // A zero product of a negative factor prints as 0, not -0.
    std::printf("vUVScroll %f %f %f %f\n", scroll[0] + 0.0f, scroll[1] + 0.0f, scroll[2] + 0.0f, scroll[3] + 0.0f);
    return 0;
}

// "--water-plane Y": a square of water at height Y through the water
// material, as the hex map draws its water: Begin, its own triangles, End.
void DrawWaterPlane(ZP_GRAPHICS& graphics, float y)
{
    // The material is found only once the material classes are registered, which RunShot sees to
    // before the first frame. Without it, or without a device, nothing is drawn and no error is
    // reported.
    auto* water = static_cast<ZPXShaderWater*>(graphics.FindMaterialClass("xshader_water"));
    IDirect3DDevice9* device = graphics.GetDevice();
    if (!water || !device)
        return;
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(elements, &declaration)))
        return;
    const float r = 4.0f;
    // Two triangles of three corners each, 18 floats in all, spanning -4 to 4 in x and z. The
    // stride of 12 bytes in the draw call is one corner's three floats. The world matrix is the
    // identity, so these are world coordinates.
    const float square[18] = {-r, y, -r, -r, y, r, r, y, r, -r, y, -r, r, y, r, r, y, -r};
    graphics.SetWorldMatrix(Matrix4());
    // The vertex declaration is set after Begin, so it is the one in force for the draw whatever
    // Begin has set, and it is released only after End.
    water->Begin(nullptr, true);
    device->SetVertexDeclaration(declaration);
    graphics.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, square, 12);
    water->End();
    declaration->Release();
}

// "--planar-map": the graphics service's planar map laid over its world
// rectangle at half strength after each frame's scene, through the planar
// mapping that ApplyPlanarMap sets; the hex map registers its fog there.
// False, with a message, when the scene registered no planar map.
bool DrawPlanarMapOverlay(ZP_GRAPHICS& graphics)
{
    ZPUID texture;
    float r[4];
    // ToolFail prints the message and returns a non-zero exit code; comparing it with 0 turns that
    // into the false this function has to return.
    if (!graphics.GetPlanarMap(texture, r))
        return ToolFail("the scene registered no planar map") == 0;
    IDirect3DDevice9* device = graphics.GetDevice();
    ShaderProgram* vertex = graphics.LoadVertexShader("system\\shaders\\PlanarMapVS.fx", nullptr);
    ShaderProgram* pixel = graphics.LoadPixelShader("system\\shaders\\PlanarMapPS.fx", nullptr);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // The declaration is created last, and only if the device and both shaders are there. A
    // failure of any of them leaves ready false, and the releases at the end check each pointer
    // for itself.
    const bool ready = device && vertex && pixel && SUCCEEDED(device->CreateVertexDeclaration(elements, &declaration));
    if (ready)
    {
        // There is no world matrix in the product because the corners below are already world
        // coordinates. The product is transposed before it goes to the shader constants.
        Matrix4 wvp = MatrixMultiply(graphics.GetViewMatrix(), graphics.GetProjectionMatrix());
        MatrixTranspose(wvp);
        graphics.SetShaderConstant(9, ZPShaderValue::Matrix(wvp));
        graphics.ApplyPlanarMap(0);
        // The rectangle is stored as x0, z0, x1, z1. Its four corners make two triangles lying at
        // height 0.
        const float quad[18] = {r[0], 0.0f, r[1], r[0], 0.0f, r[3], r[2], 0.0f, r[3],
                                r[0], 0.0f, r[1], r[2], 0.0f, r[3], r[2], 0.0f, r[1]};
        graphics.BeginTechnique("PlanarMapOverlay", -1);
        graphics.SetVertexShader(vertex);
        graphics.SetPixelShader(pixel);
        device->SetVertexDeclaration(declaration);
        graphics.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, 12);
        graphics.EndTechnique("PlanarMapOverlay", -1);
        // Shaders and texture are taken off again so that nothing drawn afterwards inherits them.
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
        graphics.SetTexture(nullptr, 0);
    }
    // These releases stand outside the branch above, so whatever was obtained is also given back
    // when only part of it could be made.
    if (declaration)
        declaration->Release();
    if (vertex)
        vertex->Release();
    if (pixel)
        pixel->Release();
    return ready || ToolFail("the planar map overlay could not be drawn") == 0;
}

// "--decal NAME": the round blob shadow of the scene's object NAME from a
// light above it, on a square of ground just above the bottom of its box.
ZPProjectedShadow* StartDecal(ToolSceneWorld& world, const std::string& name)
{
    // A name that is not found leads to a null object and from there to a null box, so a missing
    // object and one without a box end in the same message.
    ZPUID id;
    world.scene.FindObject(id, name.c_str(), ZPUID());
    ZPIGObject* object = ZPIGObject::FromUid(id);
    OrientedBox* box = object ? object->GetBoundingBox() : nullptr;
    if (!box)
    {
        ToolFail("no object '%s' with a box in the scene", name.c_str());
        return nullptr;
    }
    auto* shadow = static_cast<ZPProjectedShadow*>(world.geometry.AddProjectedShadow(id));
    if (!shadow->Init(2))
    {
        PrintLinesToStderr();
        return nullptr;
    }
    shadow->SetMode(1);
    const Vector3 c = box->worldCentre;
    // Half the side of the ground square, taken from the wider horizontal extent: extents of 1 in
    // x and 2 in z give r = 3, a square 6 wide. The same r sizes the box given as the caster, so
    // the blob and the square match.
    const float r = 1.5f * std::max(box->worldExtents.x, box->worldExtents.z);
    // The bottom of the box raised by 0.01, which keeps the square from lying in the same plane as
    // ground on which the object stands. A centre at 1 with an extent of 1 gives 0.01.
    const float y = c.y - box->worldExtents.y + 0.01f;
    const float ground[18] = {c.x - r, y, c.z - r, c.x - r, y, c.z + r, c.x + r, y, c.z + r,
                              c.x - r, y, c.z - r, c.x + r, y, c.z + r, c.x + r, y, c.z - r};
    // The blob covers the square: the box the decal is scaled by reaches r.
    OrientedBox reach;
    reach.SetMinMax(Vector3(-r, -r, -r), Vector3(r, r, r));
    ShadowGeometry geometry;
    geometry.positions = ground;
    geometry.triangleCount = 2;
    geometry.lightPosition = Vector3(c.x, c.y + 3.0f, c.z);
    geometry.lightDirection = Vector3(0.0f, -1.0f, 0.0f);
    geometry.casterBox = &reach;
    shadow->SetGeometry(geometry);
    return shadow;
}

// "--postfx 2,4,...": ids of post-process effects, each one the manager
// builds.
bool ParsePostEffects(const std::string& text, std::vector<int32_t>& out)
{
    // Takes one piece per turn up to the next comma or the end. For "2,4" the pieces start at 0
    // and 2, and start then becomes 4, past the length of 3. Since the loop also runs with start
    // equal to the length, a trailing comma still yields an empty piece to be parsed.
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t comma = std::min(text.find(',', start), text.size());
        int32_t id = 0;
        // The accepted ids are single bits, but not each bit in the range: 16 is refused like 3 or
        // 5.
        if (!ToolParseInt(text.substr(start, comma - start), 0, 64, id) ||
            (id != 2 && id != 4 && id != 8 && id != 32 && id != 64))
            return false;
        out.push_back(id);
        start = comma + 1;
    }
    return !out.empty();
}

// The effects of the list in the scene's geometry service. The service has
// its glow already: 4 switches it on with a threshold and strength that show
// it; the others are built.
bool StartPostEffects(ZP_GRAPHICS& graphics, ZP_GEOMETRY& geometry, const std::vector<int32_t>& ids)
{
    // The effects are handled in the order given, and the first one that cannot be made ends the
    // run; the log lines go out before the message, as they may hold the reason.
    for (int32_t id : ids)
    {
        if (id == 4)
        {
            // The glow needs no CreateEffect. It is switched on both in the geometry service and
            // in the render parameters, which are read, changed and written back so that the other
            // settings survive.
            geometry.postProcessGlow = 1;
            GLOBALSETTINGS params;
            graphics.GetRenderParams(params);
            params.postProcessGlow = 1;
            params.glowOffset = 0.5f;
            params.blurBurn = 1.0f;
            graphics.SetRenderParams(params, true);
            continue;
        }
        if (id == 2)
            geometry.postProcessBlur = 1;
        // The difract pass draws the distorting objects: the scene runs with
        // post-processing on, as the setting would switch it.
        if (id == 8)
            *geometry.PostProcessFlag() = 1;
        // The switches that belong to an effect are set above, before the effect itself is built.
        if (!geometry.postProcessManager.CreateEffect(id))
        {
            PrintLinesToStderr();
            ToolFail("the post-process effect %d could not be made", id);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pictures of mesh files

bool IsMeshFileName(const std::string& name)
{
    // Only the last dot counts, and case does not: "a.b.OBJ" is a mesh file, while "mesh" and
    // "mesh." are not.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = name.substr(dot + 1);
    return strcasecmp(extension.c_str(), "g") == 0 || strcasecmp(extension.c_str(), "obj") == 0;
}

// One frame in which every mesh resource of the file is drawn through Render
// with the per-draw fields the geometry service's draw sets.
int RunMeshShot(const Options& options, const std::string& file, int32_t width, int32_t height,
                const std::vector<float>& cameraValues, const std::string& outPath)
{
    float transparency = 0.0f;
    const std::string* transparencyText = options.Get("--transparency");
    // The ranges are written as negated comparisons so that a NaN, for which each comparison is
    // false, is refused too. 0 draws the mesh solid; at 1 the ordinary path draws nothing.
    if (transparencyText && (!ToolParseFloat(*transparencyText, transparency) || !(transparency >= 0.0f) ||
                             !(transparency <= 1.0f)))
        return ToolUsage("gfx");
    const bool trace = options.Count("--trace") > 0, loseDevice = options.Count("--lose-device") > 0;
    // --offset: the file's meshes load as offset meshes, drawn with the fade
    // --offset-fade gives.
    const bool offset = options.Count("--offset") > 0;
    float offsetFade = 0.0f;
    const std::string* offsetFadeText = options.Get("--offset-fade");
    // The fade has a meaning only for offset meshes, so giving it without --offset is a usage
    // error.
    if (offsetFadeText && (!offset || !ToolParseFloat(*offsetFadeText, offsetFade) || !(offsetFade >= 0.0f)))
        return ToolUsage("gfx");
    const std::string program = ToolAbsolutePath(options.program);
    const std::string absolute = ToolAbsolutePath(file);
    GfxSession session;
    if (!session.Open(options, width, height))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    // Declared after the session and therefore destroyed before it: the geometry service goes
    // while the graphics service it draws with still exists.
    EngineStart start(ToolOwnServices());
    ZP_GEOMETRY* geometry = &ToolStartGeometry(start);
    const std::string name = ToolEngineName(absolute, program);
    // A file the mesh manager does not take in is read into this local entry, which the id
    // kOutsideEntry marks. Each later use has to choose between the two places by the id.
    MeshEntry outside;
    // The switch decides how meshes are loaded, so it is on for this one load and off directly
    // after.
    geometry->SetOffsetMeshSwitch(offset);
    const int32_t id = ToolLoadMeshFile(geometry->meshes, name, outside);
    geometry->SetOffsetMeshSwitch(false);
    MeshEntry* entry = id == kOutsideEntry ? &outside : geometry->meshes.GetEntry(id);
    if (!entry)
    {
        session.PrintLines();
        return ToolFail("cannot load '%s'", file.c_str());
    }
    // The bounds start inverted, so the first part replaces them. Both the limits in the mesh
    // record and the part's box are included, so the camera keeps the larger of the two in view.
    Vector3 minimum(1e30f, 1e30f, 1e30f), maximum(-1e30f, -1e30f, -1e30f);
    for (const auto& part : entry->parts)
    {
        const Vector3 lo = part->record.Minimum(), hi = part->record.Maximum();
        const Vector3 boxLo = part->box.localCentre - part->box.extents, boxHi = part->box.localCentre + part->box.extents;
        minimum = Vector3(std::min({minimum.x, lo.x, boxLo.x}), std::min({minimum.y, lo.y, boxLo.y}),
                          std::min({minimum.z, lo.z, boxLo.z}));
        maximum = Vector3(std::max({maximum.x, hi.x, boxHi.x}), std::max({maximum.y, hi.y, boxHi.y}),
                          std::max({maximum.z, hi.z, boxHi.z}));
    }
    // With no parts the bounds would stay inverted; zero puts the camera on the origin instead.
    if (entry->parts.empty())
        minimum = maximum = Vector3();
    const Vector3 centre = (minimum + maximum) * 0.5f;
    const Vector3 half = (maximum - minimum) * 0.5f;
    // Half the diagonal of the bounds: half sizes of 1, 2 and 2 give 3, and the default camera
    // then stands 9 away. The floor of 0.01 keeps the eye off the target for an empty or
    // single-point mesh.
    const float radius = std::max(std::sqrt(Vec3Dot(half, half)), 0.01f);
    if (!cameraValues.empty())
        graphics.SetCameraLookAt(Vector3(cameraValues[0], cameraValues[1], cameraValues[2]),
                                 Vector3(cameraValues[3], cameraValues[4], cameraValues[5]), Vector3(0.0f, 1.0f, 0.0f));
    else
        graphics.SetCameraLookAt(centre + Vec3Normalized(Vector3(1.0f, 1.1f, -1.6f)) * (3.0f * radius), centre,
                                 Vector3(0.0f, 1.0f, 0.0f));
    if (options.Count("--wireframe") > 0)
        wireframeMode = 2;
    if (loseDevice)
    {
        // The geometry service is told of the loss before the frames that reset the device and of
        // the recovery after them, since Direct3D 9 refuses a reset while default-pool resources
        // are still held.
        geometry->Process_DeviceLost();
        s_injected = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
        session.Frame();
        session.Frame();
        if (graphics.IsDeviceLost())
            return ToolFail("the device was not reset");
        geometry->Process_DeviceRestored();
        // The entry is looked up again, so the code does not rely on the manager having kept the
        // same object through the loss.
        entry = id == kOutsideEntry ? &outside : geometry->meshes.GetEntry(id);
        // A file read outside the manager keeps its parts over the loss.
        if (id == kOutsideEntry)
            for (const auto& part : outside.parts)
                part->Process_DeviceLost() && part->Process_DeviceRestored();
    }
    // With --xshader every part is drawn through that xshader instead.
    const std::string* xshaderName = options.Get("--xshader");
    ZPUID xshader;
    if (xshaderName)
    {
        xshader = graphics.LoadXShader(xshaderName->c_str(), nullptr);
        if (xshader.IsNull())
            return ToolFail("cannot load xshader '%s'", xshaderName->c_str());
    }
    // The trace belongs to the null back end. On another device there are no controls, and asking
    // for a trace is then an error rather than an empty listing.
    NullD3DControls* controls = trace ? GetNullD3DControls(s_inner) : nullptr;
    if (trace && !controls)
        return ToolFail("the device has no trace");
    graphics.Process(1);
    g_meshDraw.wireframeMode = wireframeMode;
    // The first counter holds triangles and the second draw calls. They are cleared once the frame
    // is open and read before it is closed, so they cover just the mesh's own drawing.
    g_drawCounters[0] = g_drawCounters[1] = 0;
    if (controls)
    {
        controls->ClearTrace();
        controls->SetTraceEnabled(true);
    }
    const Matrix4 world;
    for (const auto& part : entry->parts)
    {
        // The box is a copy local to this turn, and drawBox points at it while the part is drawn.
        // It is set back to null at the end of the turn, before the copy goes out of scope.
        OrientedBox box = part->box;
        box.SetTransform(world);
        part->transparency = transparency;
        part->drawBox = &box;
        // Only an offset mesh has a fade; for other kinds the cast gives null and the value is not
        // used.
        if (auto* offsetMesh = dynamic_cast<RcMeshOffset*>(part.get()))
            offsetMesh->fade = offsetFade;
        if (xshaderName)
        {
            GeometryNodeRecord record;
            graphics.SetWorldMatrix(world);
            part->RenderWithXShader(xshader, &record, &box, true);
        }
        else if (transparency < 1.0f)
            // A faded mesh is drawn as the geometry service draws a mesh
            // object transparent by its alpha: through the transparent
            // technique, blended over what lies behind it.
            part->Render(world, &box, transparency > 0.0f ? graphics.FindTechnique("transparent_model") : -1, true,
                         nullptr, nullptr);
        part->drawBox = nullptr;
    }
    // Gives back the xshader that LoadXShader returned above, provided the mesh code has a release
    // function linked in.
    if (xshaderName && GetMeshShadingLink().releaseXShader)
        GetMeshShadingLink().releaseXShader(xshader);
    // Recording stops before phase 2, so the calls that close the frame do not show in the trace.
    if (controls)
        controls->SetTraceEnabled(false);
    const uint32_t triangles = g_drawCounters[0], draws = g_drawCounters[1];
    graphics.Process(2);
    // The wireframe mode is global state, so it is put back in both places after the picture.
    wireframeMode = 0;
    g_meshDraw.wireframeMode = 0;
    PrintLinesToStderr();
    if (controls)
        for (const std::string& line : controls->TraceLines())
            std::printf("%s\n", line.c_str());
    std::printf("draws %u triangles %u\n", draws, triangles);
    PngImage picture;
    if (!ReadBackBuffer(graphics.GetDevice(), picture))
        return ToolFail("cannot read the back buffer");
    if (!WriteToolPng(outPath, picture))
        return 1;
    geometry->ReleaseMesh(id);
    return PrintProbes(AllNamed(options, "--probe"), picture) ? 0 : 1;
}

// A scene that names a file is scene text: read into the geometry service,
// whose phase 4 draws it between the graphics service's phases 1 and 2.
// --view: a camera track of the scene flown from its start (looping), or a
// camera object made active, with the kernel's fixed step (--dt, 0.05 by
// default) so that a frame count gives one picture.
bool StartView(ToolSceneWorld& world, ZP_CPU& kernel, const std::string& view, const std::string* dtText,
               CameraScriptRun* worldMap, ZPUID& viewCamera)
{
    float dt = 0.05f;
    if (dtText && (!ToolParseFloat(*dtText, dt) || !(dt >= 0.0f)))
    {
        ToolUsage("gfx");
        return false;
    }
    // The fixed step is set for each kind of view. With the default of 0.05, frame 20 shows the
    // scene one second on, however long the drawing really takes.
    kernel.fixedStepEnabled = true;
    kernel.fixedStep = dt;
    // These two views need the script run, which RunShot makes for exactly these two names.
    // Without one the text would fall through to the usage message below.
    if (view == "worldmap" && worldMap)
    {
        worldMap->Start(-5.0f, -5.0f, 5.0f, 5.0f);
        return true;
    }
    if (view == "arena" && worldMap)
    {
        worldMap->StartArena(true, false);
        return true;
    }
    // Splits "track:NAME" at the first colon. Without a colon the name is empty, the id stays null
    // and no object is found, so "track" alone ends in the "no camera track" message.
    const size_t colon = view.find(':');
    const std::string kind = view.substr(0, colon);
    const std::string name = colon == std::string::npos ? std::string() : view.substr(colon + 1);
    ZPUID id;
    if (!name.empty())
        world.scene.FindObject(id, name.c_str(), ZPUID());
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (kind == "track")
    {
        // The object is asked for its camera-track interface and the answer is tested for null, so
        // an object of another kind under that name is reported as missing.
        auto* track = object ? static_cast<ZPCameraTrackBase*>(object->GetInterface(CAMERA_TRACK_INTERFACE)) : nullptr;
        if (!track)
            return ToolFail("no camera track '%s' in the scene", name.c_str()) == 0;
        track->Play(true, true);
        return true;
    }
    if (kind == "camera")
    {
        // The class name is compared first because the static_cast below does no checking of its
        // own.
        if (!object || std::strcmp(object->GetClassName(), "ZPGoCamera") != 0)
            return ToolFail("no camera '%s' in the scene", name.c_str()) == 0;
        static_cast<ZPGoCamera*>(object)->SetActive(true);
        // Hands the camera to the frame loop of RunShot, which processes it before each drawing;
        // making it active is not enough to keep the view on it.
        viewCamera = id;
        return true;
    }
    ToolUsage("gfx");
    return false;
}

// Takes one picture. The options are mostly checked first, before a kernel or device exists; then
// the service starts, the scene is loaded and set up, the frames run, and the last one is read
// back and written. Mesh files and --desc shots branch off to functions of their own.
int RunShot(const Options& options)
{
    if (options.Get("--desc"))
        return RunGfxModelShot(options);
    if (options.words.size() != 1)
        return ToolUsage("gfx");
    const std::string& scene = options.words[0];
    int32_t width = 1280;
    int32_t height = 720;
    int32_t frames = 1;
    const std::string* size = options.Get("--size");
    const std::string* count = options.Get("--frames");
    const std::string* out = options.Get("--out");
    const std::string* camera = options.Get("--camera");
    const std::string* lightDirection = options.Get("--light");
    const std::string* grid = options.Get("--grid");
    const std::string* gizmo = options.Get("--gizmo");
    const std::string* nodesGrid = options.Get("--nodes");
    const std::string* octreeDepth = options.Get("--octree");
    std::vector<float> nodesValues;
    int32_t depth = 0;
    // Columns and rows must lie between 1 and 256 and the spacing above 0; the negated form also
    // refuses NaN. The grid and the octree are built from scene objects, so the built-in samples
    // do not accept them.
    if ((nodesGrid && (!ToolParseFloats(*nodesGrid, 3, nodesValues) || !(nodesValues[0] >= 1.0f) ||
                       !(nodesValues[0] <= 256.0f) || !(nodesValues[1] >= 1.0f) || !(nodesValues[1] <= 256.0f) ||
                       !(nodesValues[2] > 0.0f))) ||
        (octreeDepth && !ToolParseInt(*octreeDepth, 0, 8, depth)) ||
        ((nodesGrid || octreeDepth) && IsSceneName(scene)))
        return ToolUsage("gfx");
    const std::string* shadow = options.Get("--shadow");
    const std::string* water = options.Get("--water");
    const bool rtt = options.Count("--rtt") > 0, loseDevice = options.Count("--lose-device") > 0;
    std::vector<float> shadowValues;
    float waterHeight = 0.0f;
    if ((shadow && !ToolParseFloats(*shadow, 6, shadowValues)) ||
        (water && !ToolParseFloat(*water, waterHeight)))
        return ToolUsage("gfx");
    std::vector<std::pair<std::string, uint32_t>> contours;
    for (const std::string& contour : AllNamed(options, "--contour"))
    {
        // The last comma separates name and colour, so a name may itself contain commas.
        // "Tree,0xFFFF0000" gives the name "Tree" and an opaque red; base 16 allows the 0x prefix.
        // An empty name, leftover characters and values above 32 bits are refused.
        const size_t comma = contour.rfind(',');
        char* end = nullptr;
        const unsigned long colour =
            comma == std::string::npos ? 0 : std::strtoul(contour.c_str() + comma + 1, &end, 16);
        if (comma == std::string::npos || comma == 0 || !end || *end != '\0' || colour > 0xFFFFFFFFul)
            return ToolUsage("gfx");
        contours.emplace_back(contour.substr(0, comma), uint32_t(colour));
    }
    // --alpha NAME,A: the named object's own alpha (0 to 1); --opacity
    // NAME,A: the opacity of the named object and the objects below it.
    struct AlphaOption
    {
        std::string name;
        float value;
        bool opacity;
    };
    std::vector<AlphaOption> alphas;
    // Both options share one parser and one list; the third character, 'a' or 'o', tells them
    // apart. All --alpha entries come before the --opacity ones, whatever their order on the
    // command line, and they are applied in that order.
    for (const char* option : {"--alpha", "--opacity"})
        for (const std::string& alpha : AllNamed(options, option))
        {
            const size_t comma = alpha.rfind(',');
            float value = 0.0f;
            if (comma == std::string::npos || comma == 0 || !ToolParseFloat(alpha.substr(comma + 1), value) ||
                !(value >= 0.0f && value <= 1.0f))
                return ToolUsage("gfx");
            alphas.push_back({alpha.substr(0, comma), value, option[2] == 'o'});
        }
    const std::string* decal = options.Get("--decal");
    const std::string* waterPlaneText = options.Get("--water-plane");
    float waterPlane = 0.0f;
    if (waterPlaneText && !ToolParseFloat(*waterPlaneText, waterPlane))
        return ToolUsage("gfx");
    std::vector<int32_t> postEffects;
    if (const std::string* postfx = options.Get("--postfx"))
        if (!ParsePostEffects(*postfx, postEffects))
            return ToolUsage("gfx");
    const bool planarMap = options.Count("--planar-map") > 0;
    // Gathers the options that need a loaded scene, so the check below can refuse them for the
    // built-in samples in one go.
    const bool passes = shadow || water || rtt || loseDevice || !contours.empty() || !postEffects.empty() || decal ||
                        waterPlaneText || planarMap;
    std::vector<std::vector<float>> beams;
    for (const std::string& beam : AllNamed(options, "--beam"))
    {
        beams.emplace_back();
        if (!ToolParseFloats(beam, 6, beams.back()))
            return ToolUsage("gfx");
    }
    std::string gizmoName;
    int32_t gizmoTool = 0;
    if (gizmo)
    {
        const size_t comma = gizmo->rfind(',');
        if (comma == std::string::npos || comma == 0 ||
            !ToolParseInt(gizmo->substr(comma + 1), 0, 4, gizmoTool))
            return ToolUsage("gfx");
        gizmoName = gizmo->substr(0, comma);
    }
    std::vector<float> cameraValues, lightValues;
    // The remaining options are parsed inside this one condition, where short-circuiting stops at
    // the first bad one. --out is the only option that has to be there; size and frame count keep
    // their defaults when absent.
    if ((grid && *grid != "hex" && *grid != "square") || ((grid || gizmo || !beams.empty() || passes) && IsSceneName(scene)) ||
        (size && !ToolParsePair(*size, "x", 1, 16384, width, height)) ||
        (count && !ToolParseInt(*count, 1, 100000, frames)) || !out ||
        (camera && !ToolParseFloats(*camera, 6, cameraValues)) ||
        (lightDirection && !ToolParseFloats(*lightDirection, 3, lightValues)))
        return ToolUsage("gfx");
    const bool sceneFile = !IsSceneName(scene);
    // A mistyped sample name ends up here as a file that cannot be read, which is reported before
    // any service is started.
    if (sceneFile && access(scene.c_str(), R_OK) != 0)
        return ToolFail("unknown scene '%s'", scene.c_str());
    // The output path, and below it the scene path, are made absolute now because the started
    // service works from the program folder. A relative name resolved later would point there
    // instead of at the caller's folder.
    char here[4096];
    std::string path = *out;
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    if (sceneFile && IsMeshFileName(scene))
        return RunMeshShot(options, scene, width, height, cameraValues, path);
    std::string scenePath = scene;
    if (sceneFile && !scenePath.empty() && scenePath[0] != '/' && getcwd(here, sizeof here))
        scenePath = std::string(here) + "/" + scenePath;
    // An active camera object of the scene takes the view every frame.
    ZPUID viewCamera;
    // The world-map or arena camera flies the scene after its script.
    std::unique_ptr<CameraScriptRun> worldMap;
    // The script is read before the session opens, while a relative name still refers to the
    // caller's folder. The other kinds of view leave the pointer null.
    if (const std::string* view = options.Get("--view"); view && (*view == "worldmap" || *view == "arena"))
    {
        worldMap = std::make_unique<CameraScriptRun>();
        if (const std::string* input = options.Get("--input"); input && !worldMap->LoadScript(*input))
            return 1;
    }
    GfxSession session;
    if (!session.Open(options, width, height))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    std::unique_ptr<ToolSceneWorld> world;
    if (sceneFile)
    {
        // The material classes, which the scene's objects name, before the
        // scene is read.
        if (graphics.GetMaterialClassCount() == 0)
            graphics.RegisterXShaderClasses();
        world = std::make_unique<ToolSceneWorld>();
        // "--seed S": the runtime random state the scene's objects draw from
        // (1, its start state, when not given).
        if (const std::string* seed = options.Get("--seed"))
        {
            // Both generators, the C runtime's and the particles' own, get the same seed, and they
            // get it before the load so that random numbers drawn while objects are made repeat as
            // well.
            int32_t value = 0;
            if (!ToolParseInt(*seed, 0, 2147483647, value))
                return ToolUsage("gfx");
            crt_srand(uint32_t(value));
            ParticleRandom::Seed(uint32_t(value));
        }
        if (!world->Load(scenePath))
        {
            PrintLinesToStderr();
            return 1;
        }
        if (lightDirection)
            world->SetLightDirection(Vector3(lightValues[0], lightValues[1], lightValues[2]));
        // Objects that draw with the debug fill mode show their edges.
        if (options.Count("--wireframe") > 0)
            wireframeMode = 2;
        if (grid)
        {
            if (ZP_SCRIPT_VALUE* hex = GetGlobalVariable(GetScriptGlobals(), "DebugGridHex"))
                hex->SetInt(*grid == "hex" ? 1 : 0);
            *world->geometry.DebugGridShownFlag() = 1;
        }
        for (const std::vector<float>& b : beams)
            if (ZPBeam* beam = world->geometry.CreateBeam(0))
                beam->SetEndpoints(Vector3(b[0], b[1], b[2]), Vector3(b[3], b[4], b[5]));
        // A name that is not in the scene ends the shot instead of leaving a picture without the
        // wanted change.
        for (const AlphaOption& alpha : alphas)
        {
            ZPUID id;
            world->scene.FindObject(id, alpha.name.c_str(), ZPUID());
            ZPIGObject* object = ZPIGObject::FromUid(id);
            if (!object)
                return ToolFail("no object '%s' in the scene", alpha.name.c_str());
            if (alpha.opacity)
                object->SetOpacity(alpha.value);
            else
                object->SetAlpha(alpha.value, false);
        }
        if (gizmo)
        {
            ZPUID id;
            world->scene.FindObject(id, gizmoName.c_str(), ZPUID());
            if (!ZPIGObject::FromUid(id))
                return ToolFail("no object '%s' in the scene", gizmoName.c_str());
            world->geometry.SetGizmoObject(id);
            world->geometry.SetGizmoTool(gizmoTool);
            *world->geometry.GizmoShownFlag() = 1;
        }
    }
    // Drawn after the scene each frame: a nodes grid over the scene's
    // "nodereceive" objects with every node above ground set and the first
    // row highlighted, and the octree of every scene object.
    std::unique_ptr<ZPGoNodes> nodes;
    std::unique_ptr<ZPOctreeBuilder> octree;
    ZPProjectedShadow* decalShadow = nullptr;
    if (world && nodesGrid)
    {
        nodes = std::make_unique<ZPGoNodes>(&world->geometry);
        ZPUID root;
        world->scene.GetRoot(root);
        nodes->RebuildFromScene(uint32_t(nodesValues[0]), uint32_t(nodesValues[1]), nodesValues[2], root);
        // The first row is the first nodeColumns indices, since the nodes are numbered row by row.
        // With 4 columns it is nodes 0 to 3.
        CDynamicArray<int32_t> grounded, firstRow;
        for (uint32_t i = 0; i < nodes->nodeMap.size(); ++i)
            if (!nodes->nodeMap[i].noGround)
                grounded.Add(int32_t(i));
        for (uint32_t i = 0; i < nodes->nodeColumns; ++i)
            firstRow.Add(int32_t(i));
        nodes->SetNodesState(grounded, 1);
        nodes->HighlightNodes(firstRow);
    }
    if (world && octreeDepth)
    {
        // The null id makes the collection start from no particular object. The tree is built once
        // before the frames, so it shows where the objects were then and does not follow later
        // movement.
        octree = std::make_unique<ZPOctreeBuilder>();
        CDynamicArray<ZPUID> all;
        world->scene.CollectSubtree(all, ZPUID(), 0, 0, 0);
        if (!octree->Build(all, OCTREE_STOP_AT_DEPTH, 0, uint32_t(depth)))
            return ToolFail("no octree: no scene object with flag bit 12 and a collision form");
    }
    if (camera)
        graphics.SetCameraLookAt(Vector3(cameraValues[0], cameraValues[1], cameraValues[2]),
                                 Vector3(cameraValues[3], cameraValues[4], cameraValues[5]),
                                 Vector3(0.0f, 1.0f, 0.0f));
    if (const std::string* view = options.Get("--view"))
    {
        // A view needs a scene: with a built-in sample there is no world and the command ends
        // here. The camera of --camera has been set already, and a view that moves the camera
        // replaces it frame by frame.
        if (!world || !StartView(*world, session.Kernel(), *view, options.Get("--dt"), worldMap.get(), viewCamera))
            return 1;
    }
    else if (const std::string* dtText = options.Get("--dt"))
    {
        // Every frame of the shot lasts this long: what moves with time
        // (texture channels, fluctuations) is drawn where that time puts it.
        float dt = 0.0f;
        if (!ToolParseFloat(*dtText, dt) || !(dt >= 0.0f))
            return ToolUsage("gfx");
        session.Kernel().fixedStepEnabled = true;
        session.Kernel().fixedStep = dt;
    }
    // "--play NAME": the object plays from its start (paused, then played)
    // before the time of "--time" runs; a movie read from its block waits for
    // this.
    for (const auto& [key, value] : options.named)
        if (world && key == "--play")
        {
            ZPUID id;
            world->scene.FindObject(id, value.c_str(), ZPUID());
            ZPIGObject* object = ZPIGObject::FromUid(id);
            if (!object)
                return ToolFail("no object '%s' in the scene", value.c_str());
            // Pausing first and then playing is what restarts the object. It is done ahead of the
            // skeleton options below, where the time of --time is applied.
            object->Pause();
            object->Play();
        }
    if (world && !ApplyShotSkeletonOptions(*world, options.Get("--state"), options.Get("--time")))
        return 1;
    if (world)
    {
        ZP_GEOMETRY& geometry = world->geometry;
        if (shadow)
        {
            // The frustum as a camera controller sets it: its size gives the
            // map its depth range, without which every depth would be 0.
            geometry.SetShadowFrustumSize(10.0f, 10.0f, 20.0f);
            geometry.SetShadowCamera(Vector3(shadowValues[0], shadowValues[1], shadowValues[2]),
                                     Vector3(shadowValues[3], shadowValues[4], shadowValues[5]));
        }
        if (water)
        {
            // The script variable permits real reflections, the two fields below ask for one at
            // the given height. A program without the variable is let through and only the request
            // is made.
            if (ZP_SCRIPT_VALUE* allowed = GetGlobalVariable(GetScriptGlobals(), "RealWaterReflection"))
                allowed->SetInt(1);
            geometry.reflectionWanted = 1;
            geometry.waterHeightRequest = waterHeight;
        }
        // The effects are made before the device loss further down, so with both options they go
        // through the loss and the recovery too.
        if (!postEffects.empty() && !StartPostEffects(graphics, geometry, postEffects))
            return 1;
        // "--wake X0,Z0,X1,Z1": a wake sailed across the scene's hex map.
        if (const std::string* wake = options.Get("--wake"); wake && !FeedShotWake(world->scene, *wake))
            return 1;
        if (!FeedShotFog(world->scene, options.Get("--stamp"), options.Get("--highlight")))
            return 1;
        if (const std::string* waterMap = options.Get("--water-map"); waterMap && !StartShotWaterMap(*world, *waterMap))
            return 1;
        if (decal && !(decalShadow = StartDecal(*world, *decal)))
            return 1;
        // The materials, with the water's textures, before the first frame.
        if (waterPlaneText && graphics.GetMaterialClassCount() == 0)
            graphics.RegisterXShaderClasses();
        // Placed after the scene's setup on purpose of covering it: shadow, water, effects and
        // decal exist when the device is lost, and the frames that follow show whether they came
        // back.
        if (loseDevice)
        {
            // The device is lost for a frame and reset; the scene's geometry
            // service is told as the kernel's own would be.
            geometry.Process_DeviceLost();
            s_injected = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
            session.Frame();
            session.Frame();
            if (graphics.IsDeviceLost())
                return ToolFail("the device was not reset");
            geometry.Process_DeviceRestored();
        }
        if (rtt)
        {
            // The picture is frozen from the scene as the frame would draw it.
            graphics.Process(1);
            // One whole frame is drawn and closed first. Then a second one is opened just to
            // switch the rendering to a texture between its two phases, so the frame loop below
            // begins with the frozen picture in place.
            geometry.Process(4);
            graphics.Process(2);
            graphics.Process(1);
            geometry.SetRenderToTexture(true, true);
            graphics.Process(2);
        }
    }
    // The device calls of the frames, on the null back end, to show which
    // path each object was drawn by.
    NullD3DControls* controls = options.Count("--trace") > 0 ? GetNullD3DControls(s_inner) : nullptr;
    if (options.Count("--trace") > 0 && !controls)
        return ToolFail("the device has no trace");
    if (controls)
    {
        controls->ClearTrace();
        controls->SetTraceEnabled(true);
    }
    for (int32_t i = 0; i < frames; ++i)
    {
        graphics.Process(1);
        // Cleared in each frame, together with the count of mesh objects, so the figures printed
        // at the end are those of the last frame and not a sum.
        g_drawCounters[0] = g_drawCounters[1] = 0;
        if (world)
            world->geometry.meshObjectsDrawn = 0;
        if (world)
        {
            for (const auto& [name, colour] : contours)
            {
                // Contours are asked for again in each frame, and the name is looked up each time;
                // an object that has gone is passed over. The alpha is set to 1 first, which
                // overrides an --alpha given for the same object.
                ZPUID id;
                world->scene.FindObject(id, name.c_str(), ZPUID());
                if (ZPIGObject* object = ZPIGObject::FromUid(id))
                {
                    object->SetAlpha(1.0f, false);
                    world->geometry.AddContour(id, colour);
                }
            }
            // The camera is moved before the scene is drawn, so a picture shows the view of its
            // own frame. Frames are counted from 1 for the script, while i starts at 0.
            if (worldMap)
                worldMap->Step(i + 1);
            if (ZPIGObject* camera = ZPIGObject::FromUid(viewCamera))
                camera->Process();
            // Phase 4 draws the scene itself. The helpers that follow draw over it in the same
            // frame, so they have to stay between this call and phase 2.
            world->geometry.Process(4);
            if (nodes)
                nodes->Render();
            if (octree)
                octree->DebugDraw();
            if (decalShadow)
                decalShadow->Render();
            if (waterPlaneText)
                DrawWaterPlane(graphics, waterPlane);
            if (planarMap && !DrawPlanarMapOverlay(graphics))
                return 1;
        }
        else if (!DrawScene(scene, graphics, options))
        {
            // The service's lines tell why the scene could not be drawn.
            session.PrintLines();
            return ToolFail("the scene '%s' could not be drawn", scene.c_str());
        }
        graphics.Process(2);
    }
    if (controls)
    {
        controls->SetTraceEnabled(false);
        for (const std::string& line : controls->TraceLines())
            std::printf("%s\n", line.c_str());
    }
    // What the service logged while it drew (a texture that did not load,
    // a shader that did not build) goes with the picture, and how its
    // shaders were made; a scene file's run keeps its log on stderr.
    if (world)
    {
        // For a scene file the log goes to stderr, which leaves stdout to the counts, the trace
        // and the probes. The built-in samples print their log with the results.
        PrintLinesToStderr();
        std::printf("objects %u draws %u triangles %u\n", world->geometry.meshObjectsDrawn, g_drawCounters[1],
                    g_drawCounters[0]);
    }
    else
        session.PrintLines();
    PrintShaderCounts(graphics);
    PngImage picture;
    if (!ReadBackBuffer(graphics.GetDevice(), picture))
        return ToolFail("cannot read the back buffer");
    if (!WriteToolPng(path, picture))
        return 1;
    // The nodes were built over the world's geometry service, so they and the octree go before the
    // world. The session was declared earlier and is destroyed last, after everything that draws
    // through it.
    nodes.reset();
    octree.reset();
    world.reset();
    return PrintProbes(AllNamed(options, "--probe"), picture) ? 0 : 1;
}

int RunIndexRing(const Options& options)
{
    // The command only brings up a service; the index counts in the words are read and played
    // through by PrintIndexRing, whose result is the exit code.
    GfxSession session;
    if (!session.OpenKernel(options) || !session.OpenService(options))
        return 1;
    return PrintIndexRing(session.Graphics(), options.words);
}

// "system\dxeffect\NAME.fx" through the effect material: its techniques
// with their passes, then its parameters' semantics.
int RunEffect(const Options& options)
{
    if (options.words.size() != 1)
        return ToolUsage("gfx");
    GfxSession session;
    if (!session.OpenKernel(options) || !session.OpenService(options))
        return 1;
    // The effect material is one of the registered classes, so without this call the lookup below
    // would find nothing. A missing class and an effect that does not load both end in the log
    // lines and exit code 1.
    session.Graphics().RegisterXShaderClasses();
    auto* material = static_cast<ZPXShaderEffect*>(session.Graphics().FindMaterialClass("xshader_dxeffect"));
    ID3DXEffect* effect = material ? material->GetEffect(options.words[0].c_str()) : nullptr;
    if (!effect)
    {
        PrintLinesToStderr();
        return 1;
    }
    // Zeroed first, so the two loops below would run no turns if the description were not filled
    // in.
    D3DXEFFECT_DESC desc = {};
    effect->GetDesc(&desc);
    for (UINT i = 0; i < desc.Techniques; ++i)
    {
        D3DXTECHNIQUE_DESC technique = {};
        effect->GetTechniqueDesc(effect->GetTechnique(i), &technique);
        std::printf("technique %s passes %u\n", technique.Name, technique.Passes);
    }
    for (UINT i = 0; i < desc.Parameters; ++i)
    {
        D3DXPARAMETER_DESC parameter = {};
        // A null parent asks for the effect's top-level parameters. Those without a semantic are
        // not listed.
        effect->GetParameterDesc(effect->GetParameter(nullptr, i), &parameter);
        if (parameter.Semantic)
            std::printf("semantic %s\n", parameter.Semantic);
    }
    return 0;
}

// One frame of the service (with a sample scene of gfx shot drawn in it),
// then the screenshot written in the folder.
int RunScreenshot(const Options& options)
{
    int32_t width = 640;
    int32_t height = 480;
    const std::string* size = options.Get("--size");
    const std::string* scene = options.Get("--scene");
    if (!options.words.empty() || (size && !ToolParsePair(*size, "x", 1, 16384, width, height)) ||
        (scene && !IsSceneName(*scene)))
        return ToolUsage("gfx");
    // The caller's folder is noted before the service starts, because a relative --dir, or none at
    // all, refers to it and not to the program folder.
    char here[4096];
    if (!getcwd(here, sizeof here))
        return ToolFail("cannot tell the working folder");
    const std::string* dir = options.Get("--dir");
    std::string folder = dir ? *dir : std::string(here);
    if (!folder.empty() && folder[0] != '/')
        folder = std::string(here) + "/" + folder;
    GfxSession session;
    if (!session.Open(options, width, height))
        return 1;
    // A sample is drawn between the two phases by hand; without one an empty frame serves. Either
    // way a finished frame exists when the screenshot is taken.
    if (scene)
    {
        session.Graphics().Process(1);
        if (!DrawScene(*scene, session.Graphics(), options))
        {
            session.PrintLines();
            return ToolFail("the scene '%s' could not be drawn", scene->c_str());
        }
        session.Graphics().Process(2);
    }
    else
        session.Frame();
    char service[4096];
    // The screenshot goes into the current folder under a name the service picks, so the process
    // steps into the wanted folder for that one call. The folder it was in is remembered first and
    // returned to before the result is looked at, so a failed screenshot does not leave it
    // elsewhere.
    if (!getcwd(service, sizeof service) || chdir(folder.c_str()) != 0)
        return ToolFail("cannot enter the folder '%s'", folder.c_str());
    std::string name = session.Graphics().TakeScreenshotNow();
    if (chdir(service) != 0)
        return ToolFail("cannot return to the program folder");
    if (name.empty())
    {
        session.PrintLines();
        return ToolFail("no screenshot was written");
    }
    std::printf("%s\n", name.c_str());
    return 0;
}

// Finds the function for a verb. Helpers that read their own arguments are asked first; the rest
// share the parsed options. A verb that nobody takes ends in the usage text.
int RunGfx(const ZpToolArgs& args)
{
    int code = 0;
    // Each of these returns true when the verb is its own and leaves the exit code in code.
    // Evaluation stops at the first that takes it, so the order decides if two should know the
    // same verb.
    if (RunGfxShaderCommand(args, code) || RunGfxShaderGroup(args, code) || RunGfxMaterialCommand(args, code))
        return code;
    if (!args.empty() && IsGfx2DCommand(args[0]))
        return RunGfx2D(args);
    if (!args.empty() && args[0] == "tech")
        return RunGfxTech(args);
    if (!args.empty() && args[0] == "xshader")
        return RunGfxXShader(args);
    if (!args.empty() && args[0] == "water")
        return RunGfxWater(args);
    Options options;
    // Handled ahead of the option parser, since RunGfxFog gets the raw arguments.
    if (!args.empty() && args[0] == "fog")
        return RunGfxFog(args);
    // The shot's value-less switches.
    if (args.empty() || !ParseGfxOptions(args, 1, options, {"--rtt", "--lose-device", "--wireframe", "--trace", "--offset", "--bars",
                                                       "--planar-map"}))
        return ToolUsage("gfx");
    // The arguments are known not to be empty from here on, as the test above has already returned
    // for that case.
    const std::string& command = args[0];
    if (command == "init" && options.words.empty())
        return RunInit(options);
    if (command == "modes" && options.words.empty())
        return RunModes(options);
    if (command == "lose-device" && options.words.empty())
        return RunLoseDevice(options);
    if (command == "camera")
        return RunCamera(options);
    if (command == "autoconfig")
        return RunAutoConfig(options);
    // Has to come before the general "shot": RunShot does not know "units" as a sample and would
    // look for a file of that name.
    if (command == "shot" && options.words.size() == 1 && options.words[0] == "units")
        return RunUnitsShot(options);
    if (command == "shot")
        return RunShot(options);
    if (command == "effect")
        return RunEffect(options);
    if (command == "index-ring")
        return RunIndexRing(options);
    if (command == "screenshot")
        return RunScreenshot(options);
    if (command == "fps-text")
        return RunGfxFpsText(args);
    if (command == "loading-layout")
        return RunLoadingLayout(options.words);
    return ToolUsage("gfx");
}

} // namespace

namespace {
const char kGfxService[] =
    "takes [--program DIR] [--backend gl|null]\n"
    "starting the service, also [--documents DIR] [--set NAME=VALUE]...";
// The rows hold only what the help shows; their handlers are null, and the group's RunGfx decides
// which code a verb runs. A new verb therefore needs a row here and a branch there.
const ZpToolVerb kGfxVerbs[] = {
    {"init", "", "the graphics device service started, its log lines", nullptr, kGfxService},
    {"modes", "", "the display modes the service offers", nullptr, kGfxService},
    {"lose-device", "", "the device lost and restored", nullptr, kGfxService},
    {"camera", "--size WxH --fov F --eye X,Y,Z --target X,Y,Z [--up X,Y,Z] QUESTION",
     "a camera's aspect, a point projected, a pixel unprojected", nullptr,
     "QUESTION: aspect | project X,Y,Z | unproject PX PY"},
    {"autoconfig", "--video TEXT --physical-mb N [--desktop WxH]", "the settings the automatic configuration picks",
     nullptr},
    {"fog", "MODE START END DENSITY NEAR FAR RRGGBB TEXEL...", "texels of the fog lookup texture", nullptr},
    {"shot", "units|SCENE|FILE|MODEL [OPTIONS] --out FILE.png", "a picture of a scene, a file or a sample drawn headless",
     nullptr,
     "units [--bars]: the race leaders in a battle (with their bars)\n"
     "samples: 2d textures files decls text loading [--fade A] overlays xshaders xshaderblocks\n"
     "files: FILE.scene, FILE.g, FILE.obj\n"
     "--size WxH, --frames N, --fade A, --camera ex,ey,ez,tx,ty,tz, --light dx,dy,dz, --probe X,Y...\n"
     "scene: --grid hex|square, --beam x0,y0,z0,x1,y1,z1..., --gizmo NAME,TOOL,\n"
     "  --shadow px,py,pz,tx,ty,tz, --water HEIGHT, --water-plane Y, --contour NAME,0xAARRGGBB...,\n"
     "  --rtt, --lose-device, --postfx ID,..., --decal NAME, --alpha NAME,A..., --opacity NAME,A...,\n"
     "  --nodes C,R,S, --octree DEPTH, --state BONES=STATE, --time T, --seed S, --wake X0,Z0,X1,Z1,\n"
     "  --play NAME (the object paused and played before --time runs),\n"
     "  --stamp CELL,R,..., --highlight CELL,R,ALPHA,..., --planar-map (the registered planar map laid\n"
     "  over its rectangle at half strength)\n"
     "  --view worldmap|arena|track:NAME|camera:NAME [--input SCRIPT] [--dt T]\n"
     "  --dt T alone: every frame lasts T seconds (moving texture channels)\n"
     "  --water-map NAME,FILE,W,H,CELL[,LEVEL]: the water NAME built over a W x H cell map (FILE:\n"
     "  in the program folder or absolute), its surface at -LEVEL\n"
     "meshes: --transparency T, --wireframe, --xshader NAME, --offset [--offset-fade F], --trace\n"
     "MODEL --desc DESC [--vframes FILE --frame-pair A,B --weight W]: model meshes through their effect\n"
     "every shot prints what the service logged while drawing"},
    {"index-ring", "N...", "the index-stream locks of N indices each", nullptr},
    {"water", "uvscroll T [--arena]", "the water's texture scroll at time T", nullptr},
    {"effect", "NAME", "the techniques and semantics of system\\dxeffect\\NAME.fx", nullptr},
    {"fps-text", "FREQUENCY DURATION", "the frame-rate meter's text", nullptr},
    {"loading-layout", "W H [PW PH]", "the loading screen's layout for a screen and picture", nullptr},
    {"constants", "", "the standard shader constants", nullptr},
    {"decls", "", "the standard vertex declarations", nullptr},
    {"materials", "FILE [--save OUT]", "a material list read and written back", nullptr},
    {"shader", "scan FILE | macros TEXT | compile NAME --vs|--ps [...] | cache FILE | link ...",
     "the shader library: scans, macros, compiles, the cache, links", nullptr,
     "compile NAME --vs|--ps [--defines TEXT]\nlink --vs|--ps FRAGMENT..."},
    {"screenshot", "[--size WxH] [--dir DIR] [--scene SAMPLE]", "one frame, then the next shot_NNNN.tga written",
     nullptr, "SAMPLE: a sample scene of gfx shot drawn in the frame"},
    {"quad", "L T R B [--uv U0 V0 U1 V1] [--clip L T R B] [--gui-scale WxH]", "the vertices a rectangle gets",
     nullptr},
    {"sprite", "L T R B [--uv U0 V0 U1 V1]", "the vertices a sprite gets", nullptr},
    {"line", "X0 Y0 X1 Y1 --clip L T R B", "a screen line clipped", nullptr},
    {"tech", "list | show NAME | write NAME NEW | apply A,B,... [--end X,Y,...]", "the technique files", nullptr,
     "takes [--program DIR] [--backend null|gl]"},
    {"xclasses", "list | params NAME | draw NAME [...]", "the xshader block classes", nullptr,
     "draw NAME [--attr KEY=VALUE]... [--xshader NAME] [--weights N] [--palette N] [--skeleton]\n"
     "  [--glow-pass] [--post-glow] [--planar-map]: a quad drawn through the class on the null\n"
     "  device: the program, texture, bone-register and draw calls, the xshader parameters handed\n"
     "  over, the world translation left and the pass mask"},
    {"texset", "REQUEST... [--raw] [--load-mode 0|1]", "the textures a texture-set request loads", nullptr},
    {"modelshader", "NAME", "a model shader's programs", nullptr},
    {"fragments", "NAME | pick --weights W --dir D --point P [--one-bone]", "the shader fragments of a name",
     nullptr},
    {"xshader", "gen NAME [--lp N] [--wov N] | build NAME | load NAME... | select NAME ... | ...",
     "xshader graphs: generated programs, variants, the shader cache", nullptr,
     "gen NAME [--lp N] [--wov N]: the two generated programs of one variant\n"
     "build NAME: the ten variants with their registers and flags (twice with --documents DIR: the\n"
     "  second served from the shader cache)\n"
     "load NAME...: the variants loaded\nselect NAME --lp L --wov W | defines BONES LIGHTS | blocks\n"
     "takes [--program DIR] [--backend null|gl]"},
};
} // namespace

ZPTOOL_GROUP("gfx", "the graphics device service: pictures, cameras, shaders, textures, 2D, xshaders", kGfxVerbs, RunGfx);
