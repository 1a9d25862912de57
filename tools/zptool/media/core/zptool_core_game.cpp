// The headless game around one game core (see zptool_core_game.h).
#include "zptool_core_game.h"
#include "zptool_script_input.h"

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVUnit.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "objects/model/zp_go_bones.h"
#include "objects/model/zp_skeleton_interface.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dsound/dsound_control.h"
#include "platform/win32/win_time.h"

#include <cstdio>
#include <strings.h>

// A screen of the game's list that answers the core's calls and prints
// them as "call <screen> <operation>" while printing is on. The per-frame
// Tick and Update stay silent.
class CoreProbeScreen final : public GMMRV_INTERFACE
{
public:
    CoreProbeScreen(const char* name, int32_t order, const bool& print) : m_order(order), m_print(print)
    {
        SetName(name);
    }
    bool Open() override
    {
        Print("Open");
        return true;
    }
    void Notify(int32_t value) override { Print("Notify " + std::to_string(value)); }
    void Close() override { Print("Close"); }
    void Shutdown() override { Print("Shutdown"); }
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override
    {
        Print("OnGuiEvent " + std::to_string(window) + " " + std::to_string(code) + " " + std::to_string(control) +
              " " + std::to_string(value));
        return 0;
    }
    int32_t OnMessage(MESSAGE& message) override
    {
        const char* signature = message.GetSignature();
        Print(std::string("OnMessage ") + (signature && *signature ? signature : "-"));
        // Taken, as the game's screens take the messages they know.
        return 1;
    }
    int32_t GetOrder() override { return m_order; }
    bool IsAutoClosable() override { return strcasecmp(GetName().GetText(), "ArenaInvisibleInterface") != 0; }

private:
    void Print(const std::string& what)
    {
        if (m_print)
            std::printf("call %s %s\n", GetName().GetText(), what.c_str());
    }

    int32_t m_order;
    const bool& m_print;
};

namespace {

// Makes the screen list hold these screens in this order.
void RelinkScreens(const std::vector<GMMRV_INTERFACE*>& screens)
{
    GMMRV_INTERFACE::SetFirst(screens.empty() ? nullptr : screens.front());
    for (size_t i = 0; i < screens.size(); ++i)
        screens[i]->SetNext(i + 1 < screens.size() ? screens[i + 1] : nullptr);
}

// The tool's millisecond clock: the frames verb moves it.
uint64_t s_coreClock = 0;

uint64_t CoreClock()
{
    return s_coreClock;
}

} // namespace

bool IsCoreServiceName(const std::string& name)
{
    return name == "ZP_GRAPHICS" || name == "ZP_GEOMETRY";
}

// "--program DIR", "--set NAME=VALUE", "--without SERVICE", "--probe-screens";
// other words go to words. False on a malformed option.
bool ParseCoreOptions(const ZpToolArgs& args, CoreOptions& options)
{
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--probe-screens")
            options.probeScreens = true;
        else if (arg == "--program" && hasValue)
            options.program = args[++i];
        else if (arg == "--set" && hasValue)
        {
            const std::string& value = args[++i];
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            options.sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        }
        else if (arg == "--without" && hasValue && IsCoreServiceName(args[i + 1]))
            options.without.push_back(args[++i]);
        else if (arg.compare(0, 2, "--") == 0)
            return false;
        else
            options.words.push_back(arg);
    }
    return true;
}


CoreGame::CoreGame() : m_tool("core") {}

CoreGame::~CoreGame()
{
    Close();
}

ZP_GRAPHICS* CoreGame::Graphics()
{
    return CoreGraphics();
}

void CoreGame::Frame(uint64_t milliseconds)
{
    AdvanceClock(milliseconds);
    // Under auto-play the kernel's frame step follows the same clock (the
    // game's main loop measures it), so that what runs on it (the world-map
    // camera's queued moves, which hold the planner back) plays out
    // headless; without it the kernel's step stays as the run set it.
    if (g_kernel && m_core && m_core->autoGameMode)
    {
        g_kernel->fixedStepEnabled = true;
        g_kernel->fixedStep = float(double(milliseconds) / 1000.0) * g_kernel->GetTimeScale();
        m_kernelStepped = true;
    }
    else if (g_kernel && m_kernelStepped)
    {
        g_kernel->fixedStepEnabled = false;
        m_kernelStepped = false;
    }
    if (g_input)
        g_input->Poll();
    if (m_core)
        m_core->Update(0);
    // Without the scene drawn nothing steps the arena units' skeletons, whose
    // clips end the attacks: they run on over the core's frame time here, as
    // the scene's update of visible objects runs them in the game.
    if (m_core && !m_drawScene && m_core->gameMode == MRV_GAME_MODE_ARENA)
        for (const ZPUID& id : m_core->arenaScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                if (auto* bones = dynamic_cast<ZPBones*>(FindSkeleton(unit->model)))
                    bones->Update(m_core->frameStep);
    // The FX manager follows the core in the game's main chain: its effects
    // play on, end and leave the cache over the core's frame time.
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get(); fx && m_core)
        fx->Step(m_core->frameStep);
    if (ZP_GRAPHICS* graphics = Graphics())
    {
        graphics->Process(1);
        if (m_drawScene && g_geometry)
            g_geometry->Process(4);
        // The kernel steps the game after the scene is drawn, so the AI debug
        // view the step draws lies over the scene; here the step ran before
        // the frame opened and the view is drawn again in its place.
        if (m_core && m_drawScene)
            m_core->DrawSideLogicDebugView();
        graphics->Process(2);
    }
}

void CoreGame::AdvanceClock(uint64_t milliseconds)
{
    s_coreClock += milliseconds;
}

void CoreGame::OnLogLine(const char* line, size_t length, void* user)
{
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    auto* session = static_cast<CoreGame*>(user);
    if (session->m_logHook)
        session->m_logHook(std::string(line, length));
    else if (session->m_live)
        std::printf("log %.*s\n", int(length), line);
    else
        session->m_lines.emplace_back(line, length);
}

bool CoreGame::Open(const CoreOptions& options)
{
    // The process's store, as the game's kernel has it: the settings the
    // code registers before main (the arena camera's views, the camera
    // speed...) take their values from the settings files the game reads.
    m_tool.UseProcessSettings();
    if (!m_tool.OpenKernel(options.program))
        return false;
    // The game's shutdown writes the player's settings into the documents
    // folder, as the game's own does.
    m_tool.Engine().Options().writeUserSettings = true;
    LogSetSink(&OnLogLine, this);
    for (const auto& [name, value] : options.sets)
        if (!ToolSetSetting(name, value))
        {
            ToolFail("cannot set '%s' to '%s'", name.c_str(), value.c_str());
            return false;
        }
    EngineStart& engine = m_tool.Engine();
    // The engine scene, as start-up makes it before the services.
    engine.Prepare(EngineStage::Scene);
    // Headless: the null device and the loopback sound device.
    DsOptions sound;
    sound.backend = DsBackendKind::Loopback;
    m_sound = std::make_unique<DsScopedOptions>(sound);
    const char* backend = options.backend.c_str();
    if (!IsD3DBackendRegistered(backend) || !SetD3DBackend(backend))
    {
        ToolFail("the %s Direct3D back end is not available", backend);
        return false;
    }
    m_tool.SetScreen(options.width, options.height);
    EngineStartOptions& start = engine.Options();
    start.backend = options.backend;
    start.windowWidth = options.width;
    start.windowHeight = options.height;
    if (!engine.Start(EngineStage::Window))
    {
        ToolFail("%s", engine.Error().c_str());
        return false;
    }

    // The services in the order start-up makes them, by class name; the
    // texts first, as the kernel's own start does.
    Kernel().GetService("TRANSLATE");
    auto without = [&](const char* name) {
        for (const std::string& skipped : options.without)
            if (skipped == name)
                return true;
        return false;
    };
    if (!without("ZP_GRAPHICS") && !engine.Start(EngineStage::Graphics))
    {
        ToolFail("the graphics service does not start");
        return false;
    }
    // The geometry service makes the graphics service it draws through.
    if (!without("ZP_GEOMETRY") && !without("ZP_GRAPHICS") && !engine.Start(EngineStage::Geometry))
    {
        ToolFail("the geometry service does not start");
        return false;
    }
    // Its root starts where the geometry service runs.
    engine.Start(EngineStage::Scene);
    if (!engine.Start(EngineStage::Sound))
    {
        ToolFail("the sound service does not start");
        return false;
    }
    if (options.gui)
    {
        // The GUI as the game runs it, with the scripted mouse and keys.
        m_ownInput = !g_input && engine.Start(EngineStage::Input);
        SetInputDevice(&ToolScriptInputDevice());
        ToolScriptDevice() = ScriptDevice();
        m_display = std::make_unique<ToolDisplay>();
        start.guiDisplay = m_display.get();
        engine.Start(EngineStage::Gui);
    }
    s_coreClock = 1000;
    SetMillisecondClock(&CoreClock);
    return true;
}

void CoreGame::MakeProbeScreens()
{
    // The program's own screens of the game's list step aside for the
    // session (they come back at its end); a probe takes each place.
    m_listBefore.clear();
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        m_listBefore.push_back(screen);
    std::vector<GMMRV_INTERFACE*> kept;
    for (GMMRV_INTERFACE* screen : m_listBefore)
        if (GetScreenLinkRank(screen->GetName().GetText()) < 0)
            kept.push_back(screen);
    RelinkScreens(kept);
    for (const GMMRV_SCREEN_ENTRY& entry : g_screenLinkOrder)
        m_probes.push_back(std::make_unique<CoreProbeScreen>(entry.name, entry.order, m_live));
}

bool CoreGame::Start(const CoreOptions& options)
{
    if (!Open(options))
        return false;
    if (options.probeScreens)
        MakeProbeScreens();
    return CreateCore();
}

bool CoreGame::CreateCore()
{
    EngineStart& engine = m_tool.Engine();
    engine.Options().coreClass = "GMMRVCORE";
    engine.Start(EngineStage::Core);
    m_core = static_cast<GMMRVCORE*>(engine.Core());
    for (const std::string& line : m_lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    m_lines.clear();
    if (!m_core)
    {
        ToolFail("the game core did not start");
        return false;
    }
    return true;
}

void CoreGame::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    EngineStart& engine = m_tool.Engine();
    // The core goes first, with the other entities: it closes and shuts down
    // the screens, which outlive it; then the GUI and the input map, then the
    // services with the kernel's shutdown, then the window.
    engine.StopFrom(EngineStage::Core);
    m_core = nullptr;
    m_probes.clear();
    if (!m_listBefore.empty())
        RelinkScreens(m_listBefore);
    m_listBefore.clear();
    m_live = false;
    engine.StopFrom(EngineStage::Gui);
    if (m_ownInput)
    {
        SetInputDevice(nullptr);
        engine.StopFrom(EngineStage::Input);
    }
    m_ownInput = false;
    SetMillisecondClock(nullptr);
    engine.StopFrom(EngineStage::Settings);
    for (const std::string& line : m_lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    m_lines.clear();
    m_tool.Close();
    m_display.reset();
    m_sound.reset();
}
