// "zptool core": the game core as the game starts it, headless. The kernel
// makes "GMMRVCORE" by class name over the program folder's services (the
// graphics service on the null Direct3D device, the geometry service, sound
// on the loopback device, the texts), and a script drives its frames, game
// modes, screens, events, window commands and cursor. Stand-in screens can
// take the places of the game's screens that are not built, so the screen
// rules run over the whole list.
#include "zptool.h"
#include "zptool_script_line.h"
#include "zptool_session.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVInterface.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dsound/dsound_control.h"
#include "platform/win32/win_time.h"
#include "platform/window/win_window.h"
#include "sound/zp_sound_service.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// A screen of the game's list that answers the core's calls and prints
// them as "call <screen> <operation>" while printing is on. The per-frame
// Tick and Update stay silent.
class ProbeScreen final : public GMMRV_INTERFACE
{
public:
    ProbeScreen(const char* name, int32_t order, const bool& print) : m_order(order), m_print(print)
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
        // A message with a null or empty signature prints "-", so the output line still has a word
        // in that place.
        Print(std::string("OnMessage ") + (signature && *signature ? signature : "-"));
        return 0;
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

// Makes the screen list hold these screens in this order.
void RelinkScreens(const std::vector<GMMRV_INTERFACE*>& screens)
{
    // Every next link is written again, and the last one is set to null. Otherwise the last
    // screen's old link could pull screens back in that were meant to be left out.
    GMMRV_INTERFACE::SetFirst(screens.empty() ? nullptr : screens.front());
    for (size_t i = 0; i < screens.size(); ++i)
        screens[i]->SetNext(i + 1 < screens.size() ? screens[i + 1] : nullptr);
}

// The tool's millisecond clock: the frames verb moves it.
uint64_t s_coreClock = 0;

// SetMillisecondClock is given this plain function, which is why the time is kept in a static
// variable and not in the session.
uint64_t CoreClock()
{
    return s_coreClock;
}

// What the command line asked for. Arguments that aren't options gather in words, and the verbs
// check their number: run wants exactly one, registry none.
struct CoreOptions
{
    std::string program = "data";
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> without;
    bool probeScreens = false;
    std::vector<std::string> words;
};

// The names --without accepts. Any other name makes the option malformed, because it then falls
// through to the test for a leading "--".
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
            // Splits at the first '=', so "a=b=c" sets a to "b=c". "a=" is accepted with an empty
            // value, while "=3" has no name and is refused.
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

LRESULT CoreWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// The headless game around one core: the program folder's kernel with the
// overrides, a window, the services the game makes at start-up, the stand-in
// screens and the core itself.
class CoreSession
{
public:
    CoreSession() : m_tool("core") {}
    ~CoreSession() { Close(); }

    // The calls go in order: Open, MakeProbeScreens if wanted, CreateCore, and then Core may be
    // used. When Open fails halfway, Close undoes just the parts that were made.
    bool Open(const CoreOptions& options);
    // Stand-ins for the listed screens that no screen of the program took.
    void MakeProbeScreens();
    // The kernel makes the core by class name (which runs its Init); false
    // after the log lines of the attempt went to stderr.
    bool CreateCore();
    // Valid only after CreateCore returned true and until Close; the pointer is null outside that
    // time.
    GMMRVCORE& Core() { return *m_core; }
    ZP_CPU& Kernel() { return m_tool.Kernel(); }
    // From now on the log lines print as "log <line>" as they come, and the
    // stand-in screens print their calls.
    void SetLive(bool live) { m_live = live; }
    void Close();

private:
    // Static, because the log sink is a plain function; the session comes back through the user
    // pointer.
    static void OnLogLine(const char* line, size_t length, void* user);

    ToolSession m_tool;
    bool m_live = false;
    // Log lines held back while the session isn't live. CreateCore and Close print them to stderr
    // and empty the list.
    std::vector<std::string> m_lines;
    std::unique_ptr<DsScopedOptions> m_sound;
    // True once the window layer has started, so Close shuts it down only in that case.
    bool m_platform = false;
    WinWindow* m_window = nullptr;
    // Held by pointer so that Open can make these after the service exists and Close can drop them
    // before the kernel shuts down.
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> m_useGeometry;
    std::unique_ptr<ScopedGlobal<SoundService>> m_useSound;
    std::vector<std::unique_ptr<ProbeScreen>> m_probes;
    // The screen list as it was before the probes took their places.
    std::vector<GMMRV_INTERFACE*> m_listBefore;
    MelHandle m_coreHandle;
    // Not owned through this pointer: the kernel made the object, and it is destroyed through
    // m_coreHandle.
    GMMRVCORE* m_core = nullptr;
    // The runs call Close themselves and the destructor calls it again; this makes the second call
    // do nothing.
    bool m_closed = false;
};

// Cuts line ends off first, since both branches treat the text as one bare line: "abc\r\n" with
// length 5 is kept as "abc". The length is passed on each time, so the text needn't end in a null.
void CoreSession::OnLogLine(const char* line, size_t length, void* user)
{
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    auto* session = static_cast<CoreSession*>(user);
    if (session->m_live)
        std::printf("log %.*s\n", int(length), line);
    else
        session->m_lines.emplace_back(line, length);
}

// Each step prepares the next: the kernel, then the settings, the sound and graphics back ends,
// the window, and last the services that use them. A failure prints its reason and returns at
// once, leaving the clean-up to Close.
bool CoreSession::Open(const CoreOptions& options)
{
    if (!m_tool.OpenKernel(options.program))
        return false;
    // The sink is given this session's address, so the session has to stay where it is until it is
    // closed.
    LogSetSink(&OnLogLine, this);
    // Set before any service is asked for below, so the services and the core start with the new
    // values.
    for (const auto& [name, value] : options.sets)
        if (!ToolSetSetting(name, value))
        {
            ToolFail("cannot set '%s' to '%s'", name.c_str(), value.c_str());
            return false;
        }
    // Headless: the null device and the loopback sound device.
    DsOptions sound;
    sound.backend = DsBackendKind::Loopback;
    // Has to be in place before the sound service is made further down, so that the service starts
    // on the loopback device.
    m_sound = std::make_unique<DsScopedOptions>(sound);
    if (!IsD3DBackendRegistered("null") || !SetD3DBackend("null"))
    {
        ToolFail("the null Direct3D back end is not available");
        return false;
    }
    if (!WinPlatformInit())
    {
        ToolFail("the window layer does not start");
        return false;
    }
    m_platform = true;
    WNDCLASSA windowClass;
    windowClass.lpfnWndProc = CoreWindowProc;
    windowClass.lpszClassName = "zptool core";
    RegisterClassA(&windowClass);
    // Chosen before the window is created; with the null device nothing has to be drawn into it.
    SetWindowsUseGl(false);
    m_window = CreateWindowExA(0, "zptool core", "zptool core", WS_POPUP, 0, 0, 1024, 768);
    // The kernel gets the window before the graphics service is requested.
    Kernel().SetWindow(m_window);
    // Set by hand, so the run doesn't depend on the window being activated by a desktop.
    g_processFlags.windowActive = true;

    // The services in the order start-up makes them; the texts first, as
    // the kernel's own start does.
    Kernel().GetService("TRANSLATE");
    // True when the name was given with --without.
    auto without = [&](const char* name) {
        for (const std::string& skipped : options.without)
            if (skipped == name)
                return true;
        return false;
    };
    if (!without("ZP_GRAPHICS") && !Kernel().GetService("ZP_GRAPHICS"))
    {
        ToolFail("the graphics service does not start");
        return false;
    }
    // The geometry service makes the graphics service it draws through.
    if (!without("ZP_GEOMETRY") && !without("ZP_GRAPHICS"))
    {
        auto* geometry = static_cast<ZP_GEOMETRY*>(Kernel().GetService("ZP_GEOMETRY"));
        if (!geometry)
        {
            ToolFail("the geometry service does not start");
            return false;
        }
        m_useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry);
    }
    auto* soundService = static_cast<SoundService*>(Kernel().GetService("SoundService"));
    if (!soundService)
    {
        ToolFail("the sound service does not start");
        return false;
    }
    m_useSound = std::make_unique<ScopedGlobal<SoundService>>(g_soundService, soundService);
    // The clock is static and would otherwise carry on from an earlier session, so each one starts
    // it from the same value.
    s_coreClock = 1000;
    SetMillisecondClock(&CoreClock);
    return true;
}

void CoreSession::MakeProbeScreens()
{
    // The program's own screens of the game's list step aside for the
    // session (they come back at its end); a probe takes each place.
    m_listBefore.clear();
    // The list is copied before anything is relinked: the copy serves the filter below and lets
    // Close bring the old order back.
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        m_listBefore.push_back(screen);
    std::vector<GMMRV_INTERFACE*> kept;
    // A negative rank means the name isn't in the game's own list, so that screen keeps its place
    // among the linked ones.
    for (GMMRV_INTERFACE* screen : m_listBefore)
        if (GetScreenLinkRank(screen->GetName().GetText()) < 0)
            kept.push_back(screen);
    RelinkScreens(kept);
    for (const GMMRV_SCREEN_ENTRY& entry : g_screenLinkOrder)
        m_probes.push_back(std::make_unique<ProbeScreen>(entry.name, entry.order, m_live));
}

// The collected log goes to stderr whether or not the core started, so a failed start shows its
// log before the message. The list is then cleared so that Close doesn't print the same lines
// again.
bool CoreSession::CreateCore()
{
    m_coreHandle = Kernel().CreateObject("GMMRVCORE");
    m_core = static_cast<GMMRVCORE*>(Kernel().GetObject(m_coreHandle));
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

void CoreSession::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    // The core goes first: it closes and shuts down the screens, which
    // outlive it; then the services with the kernel, then the window.
    if (m_core)
        Kernel().DestroyObject(m_coreHandle);
    m_core = nullptr;
    m_probes.clear();
    if (!m_listBefore.empty())
        RelinkScreens(m_listBefore);
    m_listBefore.clear();
    // From here on log lines are collected again, so those of the shutdown reach stderr below and
    // not the script's output on stdout.
    m_live = false;
    SetMillisecondClock(nullptr);
    m_useSound.reset();
    m_useGeometry.reset();
    // Open can fail before a kernel exists, so the global is tested first.
    if (g_kernel)
        Kernel().Shutdown();
    for (const std::string& line : m_lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    m_lines.clear();
    // The kernel was given this window in Open, so the window is destroyed after the kernel has
    // shut down.
    if (m_window)
        DestroyWindow(m_window);
    m_window = nullptr;
    if (m_platform)
        WinPlatformShutdown();
    m_platform = false;
    m_tool.Close();
    // Released last, so the loopback choice stays in force until the sound service and the kernel
    // are gone.
    m_sound.reset();
}

// Searches the linked list, so an id that isn't linked there gives "?". The text belongs to the
// screen and is valid only while the screen lives.
const char* ScreenNameOf(const ZPUID& id)
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->id == id)
            return screen->GetName().GetText();
    return "?";
}

// The state of one script run.
struct CoreScriptRun
{
    CoreSession& session;
    uint32_t frames = 0;
    // The kernel goes on reporting that it is quitting, so this keeps "quit" to one line in a run.
    bool quitPrinted = false;
};

// Carries out one line and returns an empty string, or the reason it was refused. The tests
// include the number of arguments, so a known verb with the wrong count falls through to the last
// return. w must hold at least the verb.
std::string RunCoreVerb(CoreScriptRun& run, const std::vector<std::string>& w)
{
    GMMRVCORE& core = run.session.Core();
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    int32_t a = 0, b = 0, c = 0, d = 0;
    if (verb == "frames" && n == 2)
    {
        float step = 0.0f;
        if (!ToolParseInt(w[1], 0, 1000000, a))
            return "bad frame count";
        // Written as !(step >= 0) so that a value that isn't a number is refused too, since each
        // comparison with it is false.
        if (!ToolParseFloat(w[2], step) || !(step >= 0.0f) || step > 3600.0f)
            return "bad frame time";
        // The step is rounded once to whole milliseconds and then repeated: 0.0166 becomes 17, so
        // 60 frames move the clock by 1020. A step below half a millisecond becomes 0 and the
        // clock stands still.
        const auto milliseconds = uint64_t(std::llround(double(step) * 1000.0));
        for (int32_t i = 0; i < a; ++i)
        {
            // The clock moves before the update, so the frame already sees its new time.
            s_coreClock += milliseconds;
            core.Update(0);
            ++run.frames;
        }
        std::printf("frame %u mode %d\n", run.frames, core.gameMode);
        return "";
    }
    if (verb == "mode" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 1000, a))
            return "bad game mode";
        core.SetGameMode(a);
        // Prints the mode the core holds afterwards, which shows whether it took the one asked
        // for.
        std::printf("mode %d\n", core.gameMode);
        return "";
    }
    if (verb == "show" && n == 0)
    {
        std::printf("core mode %d kind %d turn %d daytime %d difficulty %d running %d loading %d\n", core.gameMode,
                    core.gameType, core.turnNumber, core.timeOfDay, core.difficulty, core.gameRunning ? 1 : 0,
                    core.gameLoading ? 1 : 0);
        return "";
    }
    if (verb == "screen" && n >= 2 && n <= 3)
    {
        // A third argument other than "force", or "force" with open or close, is refused before
        // the core is called.
        const bool force = n == 3 && w[3] == "force";
        if (n == 3 && (!force || w[1] != "show"))
            return "only screen show takes force";
        const char* name = w[2].c_str();
        int result = 0;
        if (w[1] == "show")
            result = core.ShowInterface(name, force) ? 1 : 0;
        else if (w[1] == "open")
            result = core.OpenInterface(name, core.IsPopupOnly()) ? 1 : 0;
        else if (w[1] == "close")
        {
            // No result is taken from closing, so the printed line has 1 here whether or not the
            // screen was open.
            core.CloseInterface(name);
            result = 1;
        }
        else
            return "screen show|open|close NAME";
        std::printf("screen %s %d\n", name, result);
        return "";
    }
    // The comma runs the call first and then yields the empty string that means success. Without
    // an argument the core gets a null name.
    if (verb == "closeall" && n <= 1)
        return core.CloseAllInterfaces(n == 1 ? w[1].c_str() : nullptr), "";
    if (verb == "screens" && n == 0)
    {
        ZPUID top;
        core.GetTopInterface(top);
        std::string text = "open";
        for (const ZPUID& id : core.GetOpenInterfaces())
            text += std::string(" ") + ScreenNameOf(id);
        std::printf("%s\n", text.c_str());
        return "";
    }
    if (verb == "top" && n == 0)
    {
        ZPUID top;
        std::printf("top %s\n", core.GetTopInterface(top) ? ScreenNameOf(top) : "none");
        return "";
    }
    if (verb == "event" && (n == 1 || n == 2))
    {
        if (n == 2)
        {
            // Sends two strings, with the script's text as the second. The pack is a named
            // variable so that its arguments stay alive until OnEvent returns.
            const auto pack = PackMessage("ss", "", w[2].c_str());
            MESSAGE message(pack.Args());
            core.OnEvent(w[1].c_str(), message);
        }
        else
        {
            MESSAGE message;
            core.OnEvent(w[1].c_str(), message);
        }
        return "";
    }
    if (verb == "notify" && n == 1)
        return core.OnNotify(w[1].c_str()), "";
    if (verb == "cursor" && n == 1)
    {
        if (!ToolParseInt(w[1], -1000000, 1000000, a))
            return "bad cursor";
        core.SetCursor(a);
        // Reads the cursor back from the core and doesn't repeat the number given.
        std::printf("cursor %d\n", core.GetCurrentCursor());
        return "";
    }
    if (verb == "msgbox" && n == 3)
    {
        if (!ToolParseInt(w[3], 0, 1000, a))
            return "bad box type";
        std::printf("msgbox %d\n", core.ShowMessageBox(w[1].c_str(), w[2].c_str(), a, -1));
        return "";
    }
    if (verb == "command" && n == 4)
    {
        if (!ToolParseInt(w[1], -1, INT32_MAX, a) || !ToolParseInt(w[2], 0, INT32_MAX, b) ||
            !ToolParseInt(w[3], INT32_MIN, INT32_MAX, c) || !ToolParseInt(w[4], INT32_MIN, INT32_MAX, d))
            return "bad command numbers";
        std::printf("command %d\n", core.OnInterfaceCommand(a, b, c, d));
        // Tested right after the command, so "quit" follows the command that caused it.
        if (run.session.Kernel().IsQuitting() && !run.quitPrinted)
        {
            std::printf("quit\n");
            run.quitPrinted = true;
        }
        return "";
    }
    if (verb == "mapcontrol" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 1, a))
            return "bad map control";
        core.cameraControlEnabled = a != 0;
        return "";
    }
    if (verb == "tunables" && n == 0)
    {
        std::printf("arenaTimeScale %.3f worldmapRunSpeed %.3f\n", double(core.GetArenaTimeScale()),
                    double(core.GetWorldmapRunSpeedSetting()));
        return "";
    }
    return "unknown line '" + verb + "' or wrong argument count";
}

int RunCoreScriptText(const std::string& text, const CoreOptions& options)
{
    CoreSession session;
    if (!session.Open(options))
        return 1;
    if (options.probeScreens)
        session.MakeProbeScreens();
    if (!session.CreateCore())
        return 1;
    // Declared after the session, so at the end of the function it would be destroyed first. That
    // is why the session is closed by an explicit call below, while the trace still exists.
    CoreTrace trace;
    trace.onRecord = [](const CoreRecord& record) {
        std::printf("core %s%s%s\n", record.operation.c_str(), record.args.empty() ? "" : " ",
                    record.args.c_str());
    };
    // Attached after the core has started, so requests made during its start aren't printed.
    session.Core().AttachTrace(&trace);
    session.SetLive(true);
    CoreScriptRun run{session};
    int rc = 0;
    size_t start = 0;
    int lineNumber = 0;
    // Takes a last line without a line end as well. Text that ends in '\n' adds no empty line: for
    // "show\n" the end is 4, start becomes 5, and the loop stops.
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        std::vector<std::string> words;
        std::string error;
        // A line that splits into no words is skipped without an error, but it has been counted.
        if (!ToolSplitScriptLine(line, words))
            error = "bad quoting";
        else if (!words.empty())
            error = RunCoreVerb(run, words);
        if (!error.empty())
        {
            // Goes to stdout with the rest, so it stands right after the output of the lines
            // before it. The break still leads to Close, so the shutdown is printed for a failed
            // script too.
            std::printf("error line %d: %s\n", lineNumber, error.c_str());
            rc = 1;
            break;
        }
    }
    // The core's destruction closes the screens still open and shuts them
    // all down, which the stand-ins print; the trace outlives it.
    session.Close();
    // Comes after Close so that the lines printed during the shutdown are flushed as well.
    std::fflush(stdout);
    return rc;
}

// The script is read before any session is opened, so an unreadable file fails without starting
// the kernel.
int RunCoreRun(const ZpToolArgs& args)
{
    CoreOptions options;
    if (!ParseCoreOptions(args, options) || options.words.size() != 1)
        return ToolUsage("core");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.words[0], bytes))
        return 1;
    return RunCoreScriptText(std::string(bytes.begin(), bytes.end()), options);
}

// Lists the screens once the core has started, because the start settles their order. The session
// is never set live, so the log goes to stderr and this function's list stands alone on stdout.
int RunCoreRegistry(const ZpToolArgs& args)
{
    CoreOptions options;
    if (!ParseCoreOptions(args, options) || !options.words.empty())
        return ToolUsage("core");
    CoreSession session;
    if (!session.Open(options))
        return 1;
    if (options.probeScreens)
        session.MakeProbeScreens();
    if (!session.CreateCore())
        return 1;
    uint32_t number = 0;
    // Follows the links from the first screen, so the printed number is the place in the list,
    // while "order" is the value the screen itself reports.
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        std::printf("screen %u %s order %d autoclose %d popup %d\n", ++number, screen->GetName().GetText(),
                    screen->GetOrder(), screen->IsAutoClosable() ? 1 : 0,
                    IsPopupScreenName(screen->GetName().GetText()) ? 1 : 0);
    session.Close();
    std::fflush(stdout);
    return 0;
}

// Ties each verb to its arguments, summary, function and help text. The help spells out the
// printed formats and the script's verbs, so a change to RunCoreVerb or to a printf above has to
// be made here too.
const ZpToolVerb kCoreVerbs[] = {
    {"run", "SCRIPT [--program DIR] [--set NAME=VALUE]... [--probe-screens] [--without SERVICE]",
     "a script driving the game core that the kernel started headless", RunCoreRun,
     "lines ('#' comments; \"...\" quotes a word with blanks):\n"
     "  frames N DT | mode M | show | screen show|open|close NAME [force] |\n"
     "  closeall [SPARE] | screens | top | event NAME [TEXT] | notify NAME |\n"
     "  cursor N | msgbox CAPTION TEXT TYPE | command WINDOW CODE CONTROL VALUE |\n"
     "  mapcontrol 0|1 | tunables\n"
     "prints \"frame N mode M\", \"mode M\", \"screen NAME 0|1\", \"open NAME...\" (bottom\n"
     "  first), \"top NAME|none\", \"cursor N\", \"msgbox R\", \"command R\" (then \"quit\" once\n"
     "  the kernel was told to quit), \"arenaTimeScale F worldmapRunSpeed F\",\n"
     "  \"core mode M kind K turn T daytime D difficulty X running 0|1 loading 0|1\";\n"
     "  the core's requests as \"core OPERATION ARGS\", the log as \"log LINE\";\n"
     "  a bad line prints \"error line N: WHY\" and ends the run (exit 1)\n"
     "--probe-screens: a probe in place of each screen of the game's list, each\n"
     "  printing \"call SCREEN OPERATION\" (Open, Close, Notify V, OnGuiEvent W C T V,\n"
     "  OnMessage LETTERS, Shutdown); they open whenever asked\n"
     "--set: a setting of the kernel before the core starts; a setting the files\n"
     "  do not declare is made an integer for a whole number (write 3.0 for a real)\n"
     "--without ZP_GEOMETRY|ZP_GRAPHICS: start without that service (without the\n"
     "  graphics service, also without the geometry service, which makes it)\n"
     "frames: the clock moves DT seconds before each of the N frame steps; the\n"
     "  printed frame number counts the frames of the whole run;\n"
     "  mapcontrol: the player's control of the world map on or off (the gate of\n"
     "  the core's own window commands)"},
    {"registry", "[--program DIR] [--set NAME=VALUE]... [--probe-screens] [--without SERVICE]",
     "the screen list after the core's start, in the order the core keeps it", RunCoreRegistry,
     "prints \"screen N NAME order O autoclose 0|1 popup 0|1\" (N from 1);\n"
     "  the options as for run; a core that does not start fails (exit 1) after its\n"
     "  log on stderr (\"ERROR: gmMRVCore, LINE\")"},
};

} // namespace

// Registers the verbs under "core", the same name the functions above pass to ToolUsage.
ZPTOOL_GROUP("core", "the game core started headless: its screens, modes, frames and commands", kCoreVerbs,
             nullptr);
