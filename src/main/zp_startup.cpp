// Start-up (RunGame) and the ordered shutdown.

#include "main/zp_startup.h"

#include "graphics/zp_autoconfig.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_graphics_hooks.h"
#include "graphics/zp_shader_cache.h"
#include "graphics/zp_video_player.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVQuest.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "game/units/gmMRVUnitPreview.h"
#include "files/zp_files_hooks.h"
#include "files/zp_io_service.h"
#include "files/zp_modifications.h"
#include "kernel/zp_attr.h"
#include "platform/crash/crash_hooks.h"
#include "platform/crash/crash_report.h"
#include "platform/d3d9/gl/gl_known_programs.h"
#include "platform/d3d9/gl/gl_painted_pictures.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_diagnostics.h"
#include "kernel/zp_digest.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_input.h"
#include "kernel/zp_kernel_hooks.h"
#include "kernel/zp_log.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_start_params.h"
#include "kernel/zp_translate.h"
#include "kernel/zp_viewer_mode.h"
#include "main/engine/zp_engine_start.h"
#include "platform/win32/win_file.h"
#include "platform/window/win_instance.h"
#include "platform/win32/win_shell.h"
#include "platform/win32/win_time.h"
#include "script/zp_global_variables.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

namespace {

// Frame limiter in milliseconds; 0 runs frames back to back.
int32_t MinFrameTime = 0;
ZP_SETTING(MinFrameTime);

constexpr const char* kClassName = "Morvain Oreth";
constexpr const char* kDigestRecordName = "program_digests.txt";
// The GL program texts the driver compiled before (gl_known_programs.h).
constexpr const char* kKnownProgramsName = "gl_programs.cache";
// The splash as the driver last drew it (gl_painted_pictures.h).
constexpr const char* kSplashPictureName = "splash.cache";

WinBitmap* s_splash = nullptr;

// The engine the run brings up, stage by stage, and takes down in reverse.
EngineStart& Engine()
{
    static EngineStart s_engine;
    return s_engine;
}

void CloseWindowForViewer(void* window)
{
    SendMessageA(static_cast<HWND>(window), WM_CLOSE, 0, 0);
}

const ObjViewerServices kViewerServices = {CloseWindowForViewer, nullptr, nullptr};

bool IsObjectViewerMode()
{
    const char* mode = g_kernel ? g_kernel->GetStringVar("sExtensionMode", nullptr) : "";
    return mode && strcasecmp(mode, "ObjViewer") == 0;
}

void ReadMinorVersion()
{
    // A FIFO or device named so is refused, not waited on.
    std::string text;
    if (!ReadWholeFile("version.txt", text, 4096))
        return;
    int value = 0;
    if (std::sscanf(text.c_str(), "%d", &value) == 1)
        g_gameMinorVersion = value;
}

// The device readers of the input map.
int16_t ReadAsyncKey(int32_t virtualKey)
{
    return GetAsyncKeyState(virtualKey);
}

bool ButtonsSwapped()
{
    return GetSystemMetrics(SM_SWAPBUTTON) != 0;
}

void ReadCursor(int32_t& x, int32_t& y)
{
    POINT point;
    GetCursorPos(&point);
    x = point.x;
    y = point.y;
}

void ReadClientOrigin(int32_t& x, int32_t& y)
{
    // The cursor is read in client coordinates already.
    x = 0;
    y = 0;
}

bool CursorInWindow()
{
    return IsCursorInWindow();
}

const InputDevice kInputDevice = {ReadAsyncKey, ButtonsSwapped, ReadCursor, ReadClientOrigin, CursorInWindow};

// Crash reports go to the user folder from now on, with the kernel's version
// texts and the time of the start.
void MoveCrashReportToUserFolder()
{
    std::string folder = GetUserGameFolder();
    if (folder.empty())
        return;
    char version[512];
    char build[512];
    char start[512];
    std::snprintf(version, sizeof version, "Game version: %s\r\n", GetVersionText());
    std::snprintf(build, sizeof build, "Build: %s\r\n", GetBuildText());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(start, sizeof start, "Start time : %02d-%02d-%04d %02d:%02d:%02d\r\n", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    CrashReportSetFolder(folder.c_str(), version, build, start);
}

// Start requests of other processes; a socket that cannot be made is logged
// and the game goes on without them.
void OpenStartRequests()
{
    std::string failure;
    if (!OpenStartRequestSocket(GetUserGameFolder(), &failure))
        LogWarning("Start requests: %s; none are taken", EscapeForLog(failure.c_str()).GetText());
}

// The kernel, which reads the version and logs it, the file service, the
// settings and the input map.
bool CreateKernel(const StartParams& params)
{
    EngineStart& engine = Engine();
    // A run that did not end its engine (a benchmark host runs the game
    // several times in one process) starts a new one.
    engine.Stop();
    engine.Options() = EngineStartOptions();
    engine.Options().extraItems = &params.extraItems;
    engine.Start(EngineStage::Kernel);
    ReadMinorVersion();
    SFLogVersion();
    MoveCrashReportToUserFolder();
    engine.Start(EngineStage::Files);
    engine.Start(EngineStage::Settings);
    if (!engine.Start(EngineStage::Input))
        return false;
    auto* statistics = new ZP_ATTRIBUTES;
    statistics->Add("_memblocks");
    statistics->Add("_memused");
    g_memoryStatistics = statistics;
    g_kernel->SetMemoryStatistics(statistics);
    ZP_GRAPHICS::AutoConfigure();
    CheckScreenSizeSettings();
    return true;
}

void SetupScreen(const StartParams& params)
{
    ProcessState& state = GetProcessState();
    int32_t width = g_kernel->GetIntVar("gScreenSizeX", nullptr);
    int32_t height = g_kernel->GetIntVar("gScreenSizeY", nullptr);
    state.fullScreen = g_kernel->GetIntVar("gFullScreen", nullptr) != 0;
    state.centreWindow = g_kernel->GetIntVar("gCenterWindow", nullptr) != 0;
    // Headless the desktop makes room for the size the settings ask.
    OfferHeadlessDesktop(width, height);
    g_desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    g_desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    WindowGeometry geometry = ComputeWindowGeometry(g_desktopWidth, g_desktopHeight, width, height,
                                                    state.fullScreen, params.keepFrame, IsObjectViewerMode());
    state.borderless = geometry.borderless;
    state.windowWidth = geometry.width;
    state.windowHeight = geometry.height;
    ClipCursorToWindow();
}

bool CreateMainWindow()
{
    ProcessState& state = GetProcessState();
    delete g_windowExtension;
    g_windowExtension = nullptr;
    if (IsObjectViewerMode())
    {
        // Given the window handle as it is now, still null.
        g_windowExtension = CreateWindowExtension(nullptr);
    }
    WNDCLASSA windowClass;
    windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassA(&windowClass))
        return false;
    DWORD style = WS_POPUP | WS_VISIBLE;
    if (!state.fullScreen && !state.borderless)
        style |= WS_CAPTION;
    state.window = CreateWindowExA(WS_EX_APPWINDOW, kClassName, kClassName, style, 0, 0, state.windowWidth,
                                   state.windowHeight);
    return state.window != nullptr;
}

void CentreMainWindow()
{
    ProcessState& state = GetProcessState();
    POINT at = ComputeWindowPosition(g_desktopWidth, g_desktopHeight, state.windowWidth, state.windowHeight,
                                     state.fullScreen, state.borderless, state.centreWindow);
    MoveWindow(state.window, at.x, at.y, state.windowWidth, state.windowHeight);
}

void PaintSplash()
{
    HWND window = GetProcessState().window;
    if (!window || !s_splash)
        return;
    RECT client;
    GetClientRect(window, &client);
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    GetBitmapSize(s_splash, bitmapWidth, bitmapHeight);
    RECT destination;
    RECT source;
    ComputeSplashRects(client.right, client.bottom, bitmapWidth, bitmapHeight, destination, source);
    StretchBitmapToWindow(window, s_splash, destination, source);
}

// Neutral gamma leaves the desktop's own ramp alone.
void ApplyGammaSetting()
{
    bool found = false;
    float gamma = g_kernel->GetFloatVar("fGamma", &found);
    if (!found || gamma == 0.5f)
        return;
    uint16_t ramp[768];
    BuildGammaRamp(gamma, ramp);
    std::memcpy(ramp + 256, ramp, 256 * sizeof(uint16_t));
    std::memcpy(ramp + 512, ramp, 256 * sizeof(uint16_t));
    // A crash puts the desktop's ramp back too (CrashHooks).
    SetDeviceGammaRamp(ramp);
}

void SetupFoldersAndMods()
{
    for (const char* folder : {"$(UserFolder)\\Mods\\", "$(UserFolder)\\Maps\\"})
    {
        CString path;
        g_kernel->ExpandVariables(path, folder);
        CreateDirectories(path.GetText());
    }
    CString modsFolder, mapsFolder;
    g_kernel->ExpandVariables(modsFolder, "$(UserFolder)\\Mods\\");
    g_kernel->ExpandVariables(mapsFolder, "$(UserFolder)\\Maps\\");
    const char* requested = g_kernel->GetStringVar("sModifications", nullptr);
    CString accepted;
    // The program file's digests are read whole only when it changed.
    std::string userFolder = GetUserGameFolder();
    GetModifications().SetProgramDigestRecord(userFolder.empty() ? "" : (userFolder + "/" + kDigestRecordName).c_str());
    GetModifications().Load(true, accepted, true, requested ? requested : "", modsFolder.GetText(),
                            mapsFolder.GetText(), "Resources\\", "System\\");
    g_kernel->SetStringVar("sModifications", accepted.GetText());
    // Compiled shaders serve only the program file that compiled them.
    const ModDigests& program = GetModifications().GetProgramDigests();
    bool known = std::any_of(std::begin(program.bytes), std::end(program.bytes), [](unsigned char b) { return b != 0; });
    SetShaderCacheProgram(known ? (std::string("program ") + Sha256ToText(program.Sha256()).GetText()).c_str() : "");
    GlSetKnownProgramsFile(userFolder.empty() ? "" : (userFolder + "/" + kKnownProgramsName).c_str());
    // Text folders are listed through the game-data index from now on.
    GetProcessState().modsLoaded = true;
    // The settings loader reads these by its own path; opening them here puts
    // them into the copy folder in file-copy mode.
    if (g_ioService)
    {
        for (const char* name : {"system\\user.ini", "system\\system.ini", "system\\mutable.ini"})
        {
            ZP_IO_HANDLE handle = g_ioService->OpenResource(name);
            if (handle.value != -1)
                g_ioService->CloseResource(handle.value, handle.kind);
        }
    }
}

// The window set-up, centring and splash the graphics service asks for
// around each device creation and reset.
void SetupScreenForGraphics(bool& fullScreen, bool& borderless)
{
    SetupScreen(GetStartParams());
    fullScreen = GetProcessState().fullScreen;
    borderless = GetProcessState().borderless;
}

const GraphicsHostHooks kGraphicsHooks = {SetupScreenForGraphics, CentreMainWindow, PaintSplash};

// Videos follow the sound service's switch and volume and play on its device.
const VideoSoundLink kVideoSoundLink = {QueryServiceForVideo};

// The GUI manager and the scene, made before the services, which find them;
// the window; the services by class name, sound being optional.
bool CreateServices()
{
    LogTrace("Language: \"%s\", Default: \"%s\", Unicode: %d, BreakWorld: %d",
             g_kernel->GetStringVar("sLanguage", nullptr), g_kernel->GetStringVar("sDefaultLanguage", nullptr),
             g_kernel->GetIntVar("Utf8Texts", nullptr), g_kernel->GetIntVar("BreakWorld", nullptr));
    EngineStart& engine = Engine();
    engine.Prepare(EngineStage::Gui);
    engine.Prepare(EngineStage::Scene);
    CString debugFolder;
    g_kernel->ExpandVariables(debugFolder, "$(DebugFolder)");
    SetDiagnosticsFolder(debugFolder.GetText());
    // A build without the chosen Direct3D back end runs on the null device.
    engine.Options().window = GetProcessState().window;
    if (!engine.Start(EngineStage::Window) || !engine.Start(EngineStage::Graphics) ||
        !engine.Start(EngineStage::Geometry))
        return false;
    engine.Start(EngineStage::Sound);
    g_graphics->RegisterXShaderClasses();
    GetProcessState().quickExit = g_kernel->GetIntVar("QuickExit", nullptr) != 0;
    g_processFlags.backgroundExecution = g_kernel->GetIntVar("BackgroundExecute", nullptr) != 0;
    return true;
}

// Text folders are listed from the disk until the mods are loaded, through
// the game-data index after.
bool ListTextFiles(const char* folder, CDynamicArray<CString>& files)
{
    if (GetProcessState().modsLoaded)
        return ListTextFilesThroughMods(folder, files);
    return ListTextFilesOnDisk(folder, files);
}

// A start that cannot go on says why in the log and on stderr, releases what
// was made and gives the exit code of a failed run.
int FailedStart(const char* reason)
{
    LogError("%s", reason);
    std::fprintf(stderr, "MorvainOreth: %s\n", reason);
    ShutdownGame();
    ReleaseWindowExtension();
    CloseDiagnosticsLog();
    return 1;
}

void StoreStartMode(const StartParams& params)
{
    const char* name = GetStartModeName(params.startMode);
    if (!name)
        return;
    g_kernel->SetStringVar("sMRVStartMode", name);
    g_kernel->SetStringVar("sMRVStartModeArg", params.startArgument.GetText());
}

// What the hex map asks of the game, answered by the game core: its time of
// day and its notices; a game at morning that hears nothing while no core
// exists.
class CoreHexmapLink final : public HexmapGame
{
public:
    int32_t GetTimeOfDay() override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->timeOfDay : 0;
    }
    void Notify(const char* name) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->OnNotify(name);
    }
    bool IsDrawingMinimap() override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->View().IsDrawingMinimap();
    }
};

CoreHexmapLink s_hexmapLink;

// A modder's script error in a box over the main window; the game waits
// until it is closed. Headless the error's log line is all.
void ShowScriptErrorBox(const char* text)
{
    if (!CanShowMessageBox())
        return;
    MessageBoxA(GetProcessState().window, text, "Script Error", MB_OK | MB_ICONWARNING);
}

} // namespace

void InstallSubsystemHooks()
{
    // In the order start-up reaches them: a crash or a heap failure from the
    // first line on, then the kernel, the file service and the graphics
    // service with its videos, and the hex map's game. Each waits unused until
    // its subsystem exists.
    CrashHooks crash;
    crash.outOfMemory = &HeapOutOfMemory;
    crash.restore = &RestoreDeviceGammaRamp;
    SetCrashHooks(crash);
    KernelHooks kernel;
    kernel.heapFatal = &CrashReportFatal;
    kernel.input = &kInputDevice;
    kernel.viewer = &kViewerServices;
    kernel.textFiles = &ListTextFiles;
    SetKernelHooks(kernel);
    FilesHooks files;
    files.loadingPump = &PumpMessages;
    SetFilesHooks(files);
    GraphicsHooks graphics;
    graphics.host = &kGraphicsHooks;
    graphics.videoSound = &kVideoSoundLink;
    SetGraphicsHooks(graphics);
    HexmapHooks hexmap;
    hexmap.game = &s_hexmapLink;
    hexmap.unitModels = GetGameUnitModelSource();
    SetHexmapHooks(hexmap);
    SetScriptErrorHook(&ShowScriptErrorBox);
    SetRestartRequestHook([] { RequestRestart(true, 0, nullptr); });
}

ProcessState& GetProcessState()
{
    static ProcessState s_state;
    if (!g_processState)
        g_processState = &s_state;
    return *g_processState;
}

WindowGeometry ComputeWindowGeometry(int32_t desktopWidth, int32_t desktopHeight, int32_t requestedWidth,
                                     int32_t requestedHeight, bool fullScreen, bool keepFrame, bool objectViewer)
{
    WindowGeometry geometry;
    geometry.borderless = requestedWidth == desktopWidth && requestedHeight == desktopHeight && !keepFrame;
    if (fullScreen || geometry.borderless)
    {
        geometry.width = desktopWidth;
        geometry.height = desktopHeight;
        return geometry;
    }
    int32_t menuHeight = objectViewer ? GetSystemMetrics(SM_CYMENU) : 0;
    geometry.width = requestedWidth + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    geometry.height = requestedHeight + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) +
                      menuHeight;
    return geometry;
}

POINT ComputeWindowPosition(int32_t desktopWidth, int32_t desktopHeight, int32_t width, int32_t height,
                            bool fullScreen, bool borderless, bool centre)
{
    POINT at;
    if (fullScreen || borderless || !centre)
        return at;
    at.x = (desktopWidth - width) / 2;
    int32_t spare = desktopHeight - height;
    at.y = spare >= 0 ? spare / 2 : spare + GetSystemMetrics(SM_CYDLGFRAME);
    return at;
}

void ComputeSplashRects(int32_t clientWidth, int32_t clientHeight, int32_t bitmapWidth, int32_t bitmapHeight,
                        RECT& destination, RECT& source)
{
    int32_t height = clientHeight * 84 / 100;
    int32_t top = (clientHeight - height) / 2;
    destination = RECT{0, top, clientWidth, top + height};
    int32_t width = bitmapWidth;
    if (height > 0)
    {
        int64_t fit = int64_t(clientWidth) * bitmapHeight / height;
        if (fit < width)
            width = int32_t(fit);
    }
    int32_t left = (bitmapWidth - width) / 2;
    source = RECT{left, 0, left + width, bitmapHeight};
}

int RunGame()
{
    // A benchmark host runs the game several times in one process.
    GetProcessState() = ProcessState();
    g_processFlags = ProcessFlags();
    StartParams& params = GetStartParams();
    g_desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    g_desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // Steam is not used on this platform: the game goes on without it.
    s_splash = LoadBitmapFile("logo.bmp");
    if (!CreateKernel(params))
        return FailedStart("Input: the input service could not be made");
    OpenDiagnosticsLog();
    if (params.startMode != START_MODE_OPENAUTOMATE)
        OpenStartRequests();
    // The sound device opens while the window and the graphics device do;
    // the sound service takes it when the services are made.
    StartOpeningSoundDevice();
    SetupScreen(params);
    if (!CreateMainWindow())
        return FailedStart("Window: cannot create the main window");
    CentreMainWindow();
    if (g_ioService)
        g_ioService->InitFilesCopy();
    std::string userFolder = GetUserGameFolder();
    GlSetPaintedPicturesFile(userFolder.empty() ? "" : (userFolder + "/" + kSplashPictureName).c_str());
    PaintSplash();
    ApplyGammaSetting();
    SetupFoldersAndMods();
    if (!CreateServices())
        return FailedStart("Services: the graphics or geometry service could not be made");
    Engine().Start(EngineStage::Gui);
    Engine().Start(EngineStage::Scene);
    g_kernel->SetIntVar("MRVRestart", 1);
    Engine().Options().coreClass = g_kernel->GetStartEntity();
    StoreStartMode(params);
    // Told to end during the start-up: the game does not begin (no mission
    // loads, no intro plays); the main loop takes the request at once.
    if (!TerminateRequested())
        Engine().Start(EngineStage::Core);
    int exitCode = RunMainLoop();
    ShutdownGame();
    ReleaseWindowExtension();
    CloseDiagnosticsLog();
    return exitCode;
}

void ShutdownGame()
{
    ProcessState& state = GetProcessState();
    DiscardEarlySoundDevice();
    if (g_kernel)
        g_kernel->SetMemoryStatistics(nullptr);
    // The entities, the scene, the GUI manager and the input map; the kernel
    // writes the user's settings and releases its services; the file
    // service; the kernel.
    Engine().Stop();
    state.modsLoaded = false;
    delete g_memoryStatistics;
    g_memoryStatistics = nullptr;
    GlSaveKnownPrograms();
    GlSetKnownProgramsFile(nullptr);
    GlSetPaintedPicturesFile(nullptr);
    if (state.window)
        DestroyWindow(state.window);
    state.window = nullptr;
    DeleteBitmap(s_splash);
    s_splash = nullptr;
}

void ReleaseWindowExtension()
{
    delete g_windowExtension;
    g_windowExtension = nullptr;
}

int32_t GetMinFrameTime()
{
    return MinFrameTime;
}
