// The engine brought up in stages and taken down in reverse (zp_engine_start.h).

#include "main/engine/zp_engine_start.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/gl_known_programs.h"
#include "platform/window/win_window.h"
#include "scene/zp_scene.h"
#include "sound/zp_sound_service.h"

#include <algorithm>

namespace {

// Indexed by the value of EngineStage, so the names must keep the enum's order and
// kEngineStageCount must match both.
constexpr const char* kStageNames[kEngineStageCount] = {"kernel",   "files",    "settings", "input",
                                                        "window",   "graphics", "geometry", "sound",
                                                        "gui",      "scene",    "core"};

size_t Index(EngineStage stage)
{
    return size_t(stage);
}

} // namespace

const char* GetEngineStageName(EngineStage stage)
{
    // A value outside the enum, such as 11, gives "?" instead of reading past the table.
    return Index(stage) < kEngineStageCount ? kStageNames[Index(stage)] : "?";
}

EngineStart::EngineStart() = default;

// The options are copied, but the pointers in them still lead to the caller's objects, which must
// live as long as the stages that use them.
EngineStart::EngineStart(const EngineStartOptions& options) : m_options(options) {}

EngineStart::~EngineStart()
{
    // The members' own destructors would not put the global pointers back or run the queued steps,
    // so the full stop has to happen here.
    Stop();
}

// Returns false so that a failing step can record its reason and leave in one statement. The
// record lasts until the next Start or Prepare clears it.
bool EngineStart::Fail(EngineStartFailure failure, const std::string& error)
{
    m_failure = failure;
    m_error = error;
    return false;
}

bool EngineStart::IsUp(EngineStage stage) const
{
    // A prepared stage does not count as up, so it cannot satisfy another stage's need.
    return Index(stage) < kEngineStageCount && m_states[Index(stage)] == State::Up;
}

// Lists only direct needs. The rest follow by order: a window needs the settings, and those came
// up only over the kernel and the files. The options are read at this moment, so a change made
// through Options() between two starts can change what a stage needs.
bool EngineStart::CheckNeeds(EngineStage stage)
{
    std::vector<EngineStage> needs;
    switch (stage)
    {
    case EngineStage::Kernel:
        break;
    case EngineStage::Files:
        // The file service reads the kernel's settings where one runs; a
        // start of its own services brings it up without one.
        if (m_options.services == EngineServices::Kernel)
            needs = {EngineStage::Kernel};
        break;
    case EngineStage::Settings:
        needs = {EngineStage::Kernel, EngineStage::Files};
        break;
    case EngineStage::Input:
    case EngineStage::Window:
    case EngineStage::Sound:
    case EngineStage::Core:
        needs = {EngineStage::Settings};
        break;
    case EngineStage::Scene:
        // A scene over a geometry service of this start's own needs no
        // kernel; any other reads the kernel's settings.
        if (!IsUp(EngineStage::Geometry) || !m_ownGeometry)
            needs = {EngineStage::Settings};
        break;
    case EngineStage::Graphics:
        needs = {EngineStage::Window};
        break;
    case EngineStage::Geometry:
        // The kernel's geometry service draws through the kernel's graphics
        // service; one of this start's own needs none.
        if (m_options.services == EngineServices::Kernel)
            needs = {EngineStage::Settings, EngineStage::Graphics};
        break;
    case EngineStage::Gui:
        needs = {EngineStage::Settings};
        // A caller's display takes the place of the graphics service, so only then can the GUI
        // come up without that stage.
        if (!m_options.guiDisplay)
            needs.push_back(EngineStage::Graphics);
        break;
    }
    for (EngineStage need : needs)
        if (!IsUp(need))
            return Fail(EngineStartFailure::NeedsStage, std::string("the ") + GetEngineStageName(stage) +
                                                            " stage needs the " + GetEngineStageName(need) +
                                                            " stage");
    return true;
}

bool EngineStart::Prepare(EngineStage stage)
{
    m_failure = EngineStartFailure::None;
    m_error.clear();
    // The test for the two allowed stages comes first and ends the condition for any other value,
    // so the state table is read only with a valid index.
    if ((stage != EngineStage::Gui && stage != EngineStage::Scene) || m_states[Index(stage)] != State::Down)
        return Fail(EngineStartFailure::AlreadyUp,
                    std::string("the ") + GetEngineStageName(stage) + " stage cannot be prepared");
    if (!IsUp(EngineStage::Settings))
        return Fail(EngineStartFailure::NeedsStage,
                    std::string("the ") + GetEngineStageName(stage) + " stage needs the settings stage");
    if (stage == EngineStage::Gui)
    {
        m_gui = std::make_unique<GuiManager>();
        // The earlier pointer is kept for StopGui to put back.
        m_previousGui = g_gui;
        g_gui = m_gui.get();
    }
    else
        MakeScene();
    m_states[Index(stage)] = State::Prepared;
    // A prepared stage enters the order at once, so Stop also takes it down when it never gets
    // started.
    m_order.push_back(stage);
    return true;
}

// Checks the needs, brings the stage up, and only then records it. On failure neither the state
// nor the order changes, so a stage that was prepared stays prepared and can be started again.
bool EngineStart::Start(EngineStage stage)
{
    m_failure = EngineStartFailure::None;
    m_error.clear();
    if (Index(stage) >= kEngineStageCount)
        return Fail(EngineStartFailure::NeedsStage, "no such stage");
    State& state = m_states[Index(stage)];
    if (state == State::Up)
        return Fail(EngineStartFailure::AlreadyUp, std::string("the ") + GetEngineStageName(stage) +
                                                       " stage is up already");
    if (!CheckNeeds(stage) || !Bring(stage))
        return false;
    // A prepared stage takes its place in the order now.
    if (state == State::Prepared)
        m_order.erase(std::find(m_order.begin(), m_order.end(), stage));
    state = State::Up;
    m_order.push_back(stage);
    return true;
}

bool EngineStart::Bring(EngineStage stage)
{
    switch (stage)
    {
    case EngineStage::Kernel:
        return StartKernel();
    case EngineStage::Files:
        return StartFiles();
    case EngineStage::Settings:
        return StartSettings();
    case EngineStage::Input:
        return StartInput();
    case EngineStage::Window:
        return StartWindow();
    case EngineStage::Graphics:
        return StartGraphics();
    case EngineStage::Geometry:
        return StartGeometry();
    case EngineStage::Sound:
        return StartSound();
    case EngineStage::Gui:
        return StartGui();
    case EngineStage::Scene:
        return StartScene();
    case EngineStage::Core:
        return StartCore();
    }
    return false;
}

void EngineStart::StopFrom(EngineStage stage)
{
    // A stage not in the order must end the call here, or the loop below would find no match and
    // take everything down.
    if (std::find(m_order.begin(), m_order.end(), stage) == m_order.end())
        return;
    while (!m_order.empty())
    {
        const EngineStage top = m_order.back();
        // Removed before it is taken down, so the order never lists a stage that is already going.
        m_order.pop_back();
        TakeDown(top);
        if (top == stage)
            break;
    }
}

// Calling it again is harmless: the order and the queue are then empty. The last call runs steps
// that no settings or kernel stage was there to run.
void EngineStart::Stop()
{
    while (!m_order.empty())
    {
        const EngineStage top = m_order.back();
        m_order.pop_back();
        TakeDown(top);
    }
    RunAfterKernel();
}

void EngineStart::TakeDown(EngineStage stage)
{
    switch (stage)
    {
    case EngineStage::Kernel:
        // Whatever still waits for the kernel's release goes before it.
        RunAfterKernel();
        // The global goes back to the earlier kernel before this one is destroyed, so it never
        // points at a dead object.
        g_kernel = m_previousKernel;
        m_kernel.reset();
        break;
    case EngineStage::Files:
        g_ioService = m_previousFiles;
        m_files.reset();
        break;
    case EngineStage::Settings:
        StopSettings();
        break;
    case EngineStage::Input:
        // The map may have been removed by other code since the stage came up.
        if (g_input)
            g_input->Clear();
        DestroyInput();
        break;
    case EngineStage::Window:
        StopWindow();
        break;
    case EngineStage::Graphics:
        StopGraphics();
        break;
    case EngineStage::Geometry:
        StopGeometry();
        break;
    case EngineStage::Sound:
        StopSound();
        break;
    case EngineStage::Gui:
        StopGui();
        break;
    case EngineStage::Scene:
        StopScene();
        break;
    case EngineStage::Core:
        StopCore();
        break;
    }
    m_states[Index(stage)] = State::Down;
}

void EngineStart::AfterKernel(std::function<void()> step)
{
    m_afterKernel.push_back(std::move(step));
}

// Runs the steps in the order they were queued, which follows the stages going down. The list is
// swapped out first, so a step that queues another does not change the list being walked; the new
// one waits for the next run.
void EngineStart::RunAfterKernel()
{
    std::vector<std::function<void()>> steps;
    steps.swap(m_afterKernel);
    for (const std::function<void()>& step : steps)
        step();
}

// Settles m_backend once for each name asked. If the caller changes the option between the window
// and the graphics stage, the names differ and the choice is made anew; after a failure the next
// call tries again.
bool EngineStart::ResolveBackend()
{
    // The window and the graphics stage ask for the same choice.
    if (m_backendChosen && m_backendAsked == m_options.backend)
        return true;
    // An empty option takes the configured name. If that is "gl" and it is not registered while
    // "null" is, m_backend ends as "null". A name given in the option never falls back, so the
    // caller gets what it asked for or an error.
    std::string name = m_options.backend.empty() ? GetD3DBackend() : m_options.backend;
    m_backend = name;
    m_backendAsked = m_options.backend;
    m_backendChosen = IsD3DBackendRegistered(name.c_str());
    if (m_backendChosen)
        return true;
    // A build without the configured back end runs on the null device.
    if (!m_options.backend.empty() || !IsD3DBackendRegistered("null"))
        return Fail(EngineStartFailure::Backend, "the Direct3D back end '" + name + "' is not available");
    LogWarning("Direct3D back end \"%s\" is not built in; the null device serves", name.c_str());
    m_backend = "null";
    m_backendChosen = true;
    return true;
}

// ---------------------------------------------------------------------------
// The stages coming up

bool EngineStart::StartKernel()
{
    m_kernel = std::make_unique<ZP_CPU>(m_options.settings);
    m_previousKernel = g_kernel;
    g_kernel = m_kernel.get();
    return true;
}

bool EngineStart::StartFiles()
{
    // An empty folder is passed as null, which leaves the service to find its own.
    m_files = std::make_unique<ZP_IO_SERVICE>(m_options.programFolder.empty() ? nullptr
                                                                              : m_options.programFolder.c_str());
    m_previousFiles = g_ioService;
    g_ioService = m_files.get();
    return true;
}

bool EngineStart::StartSettings()
{
    m_kernel->Init(m_options.extraItems);
    return true;
}

bool EngineStart::StartInput()
{
    // DestroyInput on the way down removes whatever map is there, so a map made elsewhere must not
    // be taken over.
    if (g_input)
        return Fail(EngineStartFailure::Input, "an input map runs already");
    CreateInput();
    if (!g_input)
        return Fail(EngineStartFailure::Input, "the input map could not be made");
    return true;
}

bool EngineStart::StartWindow()
{
    if (m_options.window)
    {
        // A caller's window needs neither the window layer nor a back end here; clearing the
        // ownership flag makes StopWindow leave it alone.
        m_window = m_options.window;
        m_ownWindow = false;
        m_kernel->SetWindow(m_window);
        return true;
    }
    // Settled before the window layer starts, so a missing back end leaves nothing to undo, and
    // the name is known when the window's GL use is set below.
    if (!ResolveBackend())
        return false;
    if (!WinPlatformInit())
        return Fail(EngineStartFailure::Window, "the window layer does not start");
    m_ownWindow = true;
    // The window layer keeps the class record, with its name.
    m_windowClass = m_options.windowTitle;
    WNDCLASSA windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = m_windowClass.c_str();
    RegisterClassA(&windowClass);
    int32_t width = m_options.windowWidth;
    int32_t height = m_options.windowHeight;
    // One missing size drops both. Asked for 1280 x 0 with screen settings of 800 and 0, the
    // window becomes 800 x 768.
    if (width <= 0 || height <= 0)
    {
        const int32_t screenWidth = m_kernel->GetIntVar("gScreenSizeX", nullptr);
        const int32_t screenHeight = m_kernel->GetIntVar("gScreenSizeY", nullptr);
        width = screenWidth > 0 ? screenWidth : 1024;
        height = screenHeight > 0 ? screenHeight : 768;
    }
    // Cut to the desktop as the graphics service cuts its screen, so the
    // frame fills the window one to one; headless the desktop makes room for
    // the size asked.
    OfferHeadlessDesktop(width, height);
    // A metric of 0 or less means no known desktop size and cuts nothing; otherwise 1920 on a 1280
    // desktop becomes 1280.
    if (GetSystemMetrics(SM_CXSCREEN) > 0)
        width = std::min(width, GetSystemMetrics(SM_CXSCREEN));
    if (GetSystemMetrics(SM_CYSCREEN) > 0)
        height = std::min(height, GetSystemMetrics(SM_CYSCREEN));
    // Only the gl device draws into the window: the null one never needs the
    // GL driver.
    SetWindowsUseGl(m_backend == "gl");
    m_window = CreateWindowExA(0, m_windowClass.c_str(), m_windowClass.c_str(), WS_POPUP, 0, 0, width, height);
    m_kernel->SetWindow(m_window);
    g_processFlags.windowActive = true;
    return true;
}

bool EngineStart::StartGraphics()
{
    if (!ResolveBackend())
        return false;
    if (!SetD3DBackend(m_backend.c_str()))
        return Fail(EngineStartFailure::Backend, "the Direct3D back end '" + m_backend + "' is not available");
    // Asked before anything is made or the programs file is set, so a refusal needs no clean-up of
    // the service.
    if (m_options.backendChosen && !m_options.backendChosen(m_backend.c_str()))
        return Fail(EngineStartFailure::Stopped, "the caller stopped the graphics stage");
    if (!m_options.glProgramsFile.empty())
        GlSetKnownProgramsFile(m_options.glProgramsFile.c_str());
    // Must be read before the service is made, since a service of this start's own replaces
    // g_graphics itself.
    m_previousGraphics = g_graphics;
    if (m_options.services == EngineServices::Own)
    {
        // The service publishes itself in g_graphics while it runs.
        m_ownGraphics = std::make_unique<ZP_GRAPHICS>();
        m_graphics = m_ownGraphics.get();
        if (m_options.graphicsMade)
            m_options.graphicsMade(*m_graphics);
        if (!m_graphics->Init())
        {
            // The stage is not in the order yet, so Stop would not reach it; the service, the
            // programs file and g_graphics are put back here.
            StopGraphics();
            return Fail(EngineStartFailure::Graphics, "the graphics service does not start");
        }
        return true;
    }
    m_graphics = static_cast<ZP_GRAPHICS*>(m_kernel->GetService("ZP_GRAPHICS"));
    if (!m_graphics)
    {
        // Only the programs file was set on this path, so only that is undone.
        if (!m_options.glProgramsFile.empty())
            GlSetKnownProgramsFile(nullptr);
        return Fail(EngineStartFailure::Graphics, "the graphics service does not start");
    }
    g_graphics = m_graphics;
    return true;
}

bool EngineStart::StartGeometry()
{
    m_previousGeometry = g_geometry;
    if (m_options.services == EngineServices::Own)
    {
        // Holding the service in m_ownGeometry also tells CheckNeeds that a scene can do without
        // the settings, and StopGeometry that it may release it at once.
        m_ownGeometry = std::make_unique<ZP_GEOMETRY>();
        m_geometry = m_ownGeometry.get();
    }
    else
    {
        m_geometry = static_cast<ZP_GEOMETRY*>(m_kernel->GetService("ZP_GEOMETRY"));
        if (!m_geometry)
            return Fail(EngineStartFailure::Geometry, "the geometry service does not start");
    }
    g_geometry = m_geometry;
    return true;
}

bool EngineStart::StartSound()
{
    m_previousSound = g_soundService;
    m_sound = static_cast<SoundService*>(m_kernel->GetService("SoundService"));
    if (!m_sound)
        return Fail(EngineStartFailure::Sound, "the sound service does not start");
    g_soundService = m_sound;
    return true;
}

bool EngineStart::StartGui()
{
    // A prepared manager is kept. Making it again would also save this start's own manager as the
    // previous one, and StopGui would then restore a dead pointer.
    if (!m_gui)
    {
        m_gui = std::make_unique<GuiManager>();
        m_previousGui = g_gui;
        g_gui = m_gui.get();
    }
    if (m_options.guiDisplay)
    {
        m_gui->SetDisplay(m_options.guiDisplay);
        m_gui->RegisterInputActions();
    }
    else
    {
        // Without a graphics service the manager logs why it draws nothing.
        m_gui->Init();
    }
    return true;
}

void EngineStart::MakeScene()
{
    m_scene = std::make_unique<ZP_SCENE>();
    // Remembered apart from the option, which the caller may change before the scene goes down;
    // StopScene must undo only what was done here.
    m_sceneShown = m_options.publishScene;
    if (!m_sceneShown)
        return;
    m_previousScene = g_scene;
    g_scene = m_scene.get();
}

bool EngineStart::StartScene()
{
    // A scene from Prepare is reused, which keeps pointers other services already took to it
    // valid.
    if (!m_scene)
        MakeScene();
    // The root and the listener need a geometry service to hold them.
    m_sceneStarted = g_geometry != nullptr;
    if (m_sceneStarted)
        m_scene->Start();
    return true;
}

bool EngineStart::StartCore()
{
    const std::string name = m_options.coreClass.empty() ? m_kernel->GetStartEntity() : m_options.coreClass;
    m_coreHandle = m_kernel->CreateObject(name.c_str());
    m_core = m_kernel->GetObject(m_coreHandle);
    if (!m_core)
    {
        // What the failed start made goes with it.
        StopCore();
        return Fail(EngineStartFailure::Core, "the entity '" + name + "' did not start");
    }
    return true;
}

// ---------------------------------------------------------------------------
// The stages going down

void EngineStart::StopSettings()
{
    // Has to come before Shutdown, which is where the user's settings get written.
    if (!m_options.writeUserSettings)
        m_kernel->SkipUserSettingsSave();
    m_kernel->Shutdown();
    // The kernel's services are gone now, so the window and the published pointers they used can
    // follow.
    RunAfterKernel();
}

void EngineStart::StopWindow()
{
    // The handle is copied because the closing step may run long after the member is cleared.
    HWND window = m_window;
    m_window = nullptr;
    if (!m_ownWindow)
        return;
    m_ownWindow = false;
    // The window is destroyed while the window layer still runs; the layer goes last.
    auto close = [window]() {
        if (window)
            DestroyWindow(window);
        WinPlatformShutdown();
    };
    // The kernel's services draw into the window until it releases them.
    if (m_afterKernel.empty())
        close();
    else
        AfterKernel(close);
}

void EngineStart::StopGraphics()
{
    const std::string programs = m_options.glProgramsFile;
    ZP_GRAPHICS* previous = m_previousGraphics;
    // Captures copies, since with a kernel service this runs only after the kernel's shutdown,
    // when the members and options may have changed.
    auto forget = [programs, previous]() {
        if (!programs.empty())
        {
            GlSaveKnownPrograms();
            GlSetKnownProgramsFile(nullptr);
        }
        g_graphics = previous;
    };
    m_graphics = nullptr;
    if (m_ownGraphics)
    {
        // The service goes first, so programs it added up to its end are in the saved record.
        m_ownGraphics.reset();
        forget();
    }
    else
        AfterKernel(forget);
}

void EngineStart::StopGeometry()
{
    ZP_GEOMETRY* previous = m_previousGeometry;
    m_geometry = nullptr;
    if (m_ownGeometry)
    {
        // The pointer is put back before the service is destroyed, so g_geometry never leads to a
        // dead one.
        g_geometry = previous;
        m_ownGeometry.reset();
    }
    else
        AfterKernel([previous]() { g_geometry = previous; });
}

void EngineStart::StopSound()
{
    SoundService* previous = m_previousSound;
    m_sound = nullptr;
    // The kernel still owns the service, so the global stays valid and in place until the kernel
    // has released it.
    AfterKernel([previous]() { g_soundService = previous; });
}

void EngineStart::StopGui()
{
    // Shut down while g_gui still points at it, so code reached from the shutdown finds the
    // manager.
    m_gui->Shutdown();
    g_gui = m_previousGui;
    m_gui.reset();
}

void EngineStart::StopScene()
{
    // Only a scene whose root was started is shut down; one merely prepared, or started without a
    // geometry service, is just destroyed.
    if (m_sceneStarted)
        m_scene->Shutdown();
    m_sceneStarted = false;
    if (m_sceneShown)
        g_scene = m_previousScene;
    m_sceneShown = false;
    m_scene.reset();
}

void EngineStart::StopCore()
{
    // The entities go first: the core with its scenes, databases and network
    // objects, and the FX manager; then the message receivers they left.
    m_kernel->GetMel().ReleaseUnflagged();
    // The loop walks a copy, because removing a receiver changes the kernel's own list.
    CDynamicArray<MelHandle> receivers(m_kernel->GetObjectRefs());
    for (const MelHandle& handle : receivers)
        m_kernel->RemoveObjectRef(handle);
    m_core = nullptr;
    m_coreHandle = MelHandle();
}
