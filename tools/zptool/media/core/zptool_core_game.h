#pragma once
// The headless game around one game core, for the zptool commands that drive
// it ("core", "screens"): the program folder's engine with the overrides, a
// window on the null (or GL) Direct3D device, the services the game makes at
// start-up, optionally the GUI with a scripted mouse and keys, probe screens
// in place of the game's screens, and the core made by class name, all
// brought up through the staged engine start.

#include "zptool.h"
#include "zptool_engine.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class GMMRV_INTERFACE;
class GMMRVCORE;
class ToolDisplay;
class ZP_GRAPHICS;
class ZP_CPU;
class CoreProbeScreen;
class DsScopedOptions;

struct CoreOptions
{
    std::string program = "data";
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> without;
    bool probeScreens = false;
    std::vector<std::string> words;
    // The device ("null", or "gl" to draw), the screen size, and whether the
    // GUI runs (the screens load their layouts) with the scripted mouse and
    // keys.
    std::string backend = "null";
    int32_t width = 1024;
    int32_t height = 768;
    bool gui = false;
};

// "--program DIR", "--set NAME=VALUE", "--without SERVICE", "--probe-screens";
// other words go to words. False on a malformed option.
bool ParseCoreOptions(const ZpToolArgs& args, CoreOptions& options);

// The headless game around one core: the program folder's engine started
// with the overrides, a window, the services the game makes at start-up, the
// stand-in screens and the core itself; a frame of the game at a time.
class CoreGame
{
public:
    CoreGame();
    ~CoreGame();
    CoreGame(const CoreGame&) = delete;
    CoreGame& operator=(const CoreGame&) = delete;

    bool Open(const CoreOptions& options);
    // Open, the probe screens when asked, then the core: false as those.
    bool Start(const CoreOptions& options);
    // Stand-ins for the listed screens that no screen of the program took.
    void MakeProbeScreens();
    // The kernel makes the core by class name (which runs its Init); false
    // after the log lines of the attempt went to stderr.
    bool CreateCore();
    GMMRVCORE& Core() { return *m_core; }
    ZP_CPU& Kernel() { return m_tool.Kernel(); }
    // From now on the log lines print as "log <line>" as they come, and the
    // stand-in screens print their calls.
    void SetLive(bool live) { m_live = live; }
    // Each log line also goes to the hook (null: none).
    void SetLogHook(void (*hook)(const std::string& line)) { m_logHook = hook; }
    // A documents folder of the caller's (kept after the run); before Start.
    void SetDocuments(const std::string& folder) { m_tool.SetDocuments(folder); }
    // Moves the session's millisecond clock (the core reads it each frame).
    static void AdvanceClock(uint64_t milliseconds);
    void Close();
    // One frame of the game: the input, the core's step, the graphics
    // service's frame (which runs the GUI), then the clock moves on.
    void Frame(uint64_t milliseconds);
    bool HasGui() { return m_tool.Engine().IsUp(EngineStage::Gui); }
    // Whether each frame also draws the scene (the geometry service's
    // drawing step between the graphics service's two), for pictures.
    void SetDrawScene(bool draw) { m_drawScene = draw; }
    ZP_GRAPHICS* Graphics();

private:
    static void OnLogLine(const char* line, size_t length, void* user);

    ToolEngine m_tool;
    bool m_live = false;
    bool m_drawScene = false;
    // The kernel's frame step set from the frames while auto-play is on.
    bool m_kernelStepped = false;
    void (*m_logHook)(const std::string& line) = nullptr;
    std::vector<std::string> m_lines;
    std::unique_ptr<DsScopedOptions> m_sound;
    std::vector<std::unique_ptr<CoreProbeScreen>> m_probes;
    // The screen list as it was before the probes took their places.
    std::vector<GMMRV_INTERFACE*> m_listBefore;
    std::unique_ptr<ToolDisplay> m_display;
    bool m_ownInput = false;
    GMMRVCORE* m_core = nullptr;
    bool m_closed = false;
};
