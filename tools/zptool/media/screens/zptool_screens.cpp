// "zptool screens": the game's screens over the game core that the kernel
// starts headless, with the GUI running: the list of screens, a lookup by
// name, one screen drawn to a PNG, and a script of the screens' own verbs
// that prints every change it sees (screens opened and closed, the top
// screen, the game mode, message boxes and their answers, interface sounds,
// script events, warnings); and the game files' static tables (land kinds,
// item classes and targets).
#include "zptool.h"
#include "core/zptool_core_battle.h"
#include "core/zptool_core_game.h"
#include "game/zptool_game_verbs.h"
#include "zptool_png.h"
#include "zptool_script_input.h"
#include "zptool_script_line.h"
#include "core/zptool_core_actions.h"
#include "zptool_screens_battle.h"
#include "zptool_screens_inventory.h"
#include "zptool_screens_trade.h"
#include "zptool_screens_journal.h"
#include "zptool_screens_lobby.h"
#include "zptool_screens_net.h"
#include "zptool_screens_town.h"
#include "zptool_screens_unit_card.h"
#include "zptool_engine.h"
#include "kit/core_trace.h"

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/screens/gmMRVArenaHud.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "geometry/zp_geometry.h"
#include "game/screens/gmMRVInfoPanel.h"
#include "game/screens/gmMRVInventoryScreens.h"
#include "game/screens/gmMRVMainMenu.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/screens/gmMRVModsPage.h"
#include "game/screens/gmMRVOptions.h"
#include "game/screens/gmMRVSaveScreens.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVSelectCompany.h"
#include "game/screens/gmMRVTownScreens.h"
#include "game/screens/gmMRVUnitInfo.h"
#include "game/screens/gmMRVWorldMapInterface.h"
#include "graphics/zp_general_texture.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_game.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndfield.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/math/zp_vector.h"
#include "scene/zp_camera_controller.h"
#include "kernel/zp_object_registry.h"
#include "platform/win32/win_messages.h"
#include "platform/window/win_window.h"
#include "platform/win32/win_types.h"

#include <Headers/igui.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Runs the game's screens from the command line. Words become ScreensOptions, CoreGame or
// ScreensSession opens the game core, and a ScreensRun carries out script lines against it.
// ScreensRun::Line finds the verb and acts through a scripted mouse and keyboard, the screens' own
// calls or the core's fields; it returns an empty text on success and a reason otherwise.
// PrintChanges compares a new snapshot with the last one and prints the differences. Log lines
// arrive through a plain function hook, so the active run is kept in s_run, set and cleared around
// it. The table at the end binds command words to functions.
constexpr const char* kSampleMission = "resources\\maps\\mission_vale.scene";

// Plain words end up in core.words and mean different things by command: a screen's name for shot
// and find, a script's path for run, a screen's name followed by window words for rect.
struct ScreensOptions
{
    CoreOptions core;
    std::string mission;
    // Kept apart from the path because --mission may come without one; after parsing, a true flag
    // goes with a path that is filled in.
    bool hasMission = false;
    std::string save;
    // Used while parsing, to refuse --bare next to --mission or --save. The main-menu state itself
    // is what ScreensSession::Open sets when it gets neither a save nor a mission.
    bool bare = false;
    int32_t frames = 3;
    // Milliseconds of game time per frame. The default of 20 makes 50 frames one second, and
    // RunScripted sets the kernel's fixed step to the same length, 0.02 seconds.
    int32_t step = 20;
    std::string out;
    std::string script;
    // The signature first, then its arguments, as they stood on the command line: "--msg ls 5 Hi"
    // is kept as ls, 5, Hi. Empty means no message is sent.
    std::vector<std::string> msg;
    // A net session script run on the hub first: the screens see its first
    // user's lobby (--wait: that lobby waits for its other members).
    std::string session;
    int32_t wait = 0;
    // The core's own lines as screens open and close and the mode changes,
    // printed as run.log has them.
    bool screenLog = false;
};

// The screens' options on top of the core's: "--mission [M]", "--save FILE",
// "--bare", "--size WxH", "--frames N", "--step MS", "--out F", "--script F",
// "--msg SIG ARG..." (one argument per letter of SIG).
bool ParseScreensOptions(const ZpToolArgs& args, ScreensOptions& options)
{
    // Words not taken here go on to ParseCoreOptions, with the command word in front as it was.
    // The caller must pass at least that word, since args[0] is read without a test.
    ZpToolArgs rest{args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // An option that wants a value but stands last matches no branch and falls through to
        // rest, where ParseCoreOptions has to deal with it.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--mission")
        {
            options.hasMission = true;
            // The next word counts as the mission only when it does not begin with "--" and holds
            // a dot. "--mission a.scene" takes the path, while in "--mission MainMenu" the word
            // stays a plain one and names the screen.
            if (hasValue && args[i + 1].compare(0, 2, "--") != 0 && args[i + 1].find('.') != std::string::npos)
                options.mission = args[++i];
        }
        else if (arg == "--save" && hasValue)
            options.save = args[++i];
        else if (arg == "--bare")
            options.bare = true;
        else if (arg == "--screen-log")
            options.screenLog = true;
        else if (arg == "--size" && hasValue)
        {
            if (!ToolParsePair(args[++i], "x", 16, 8192, options.core.width, options.core.height))
                return false;
        }
        else if (arg == "--frames" && hasValue)
        {
            if (!ToolParseInt(args[++i], 0, 100000, options.frames))
                return false;
        }
        else if (arg == "--step" && hasValue)
        {
            if (!ToolParseInt(args[++i], 1, 100000, options.step))
                return false;
        }
        else if (arg == "--out" && hasValue)
            options.out = args[++i];
        else if (arg == "--script" && hasValue)
            options.script = args[++i];
        else if (arg == "--session" && hasValue)
            options.session = args[++i];
        else if (arg == "--wait" && hasValue)
        {
            if (!ToolParseInt(args[++i], 1, 100000, options.wait))
                return false;
        }
        else if (arg == "--msg" && hasValue)
        {
            // The letters, then one argument per letter.
            const size_t letters = args[i + 1].size();
            // For "--msg ls 5 Hi" with --msg at index i, letters is 2 and the last argument stands
            // at i + 3, which must exist. The copy takes i + 1 to i + 3, and i then moves by 3, so
            // the loop's own step lands on the word behind the message. A signature longer than
            // the words that follow is refused.
            if (i + 1 + letters >= args.size())
                return false;
            options.msg.assign(args.begin() + std::ptrdiff_t(i) + 1,
                               args.begin() + std::ptrdiff_t(i + 2 + letters));
            i += 1 + letters;
        }
        else
            rest.push_back(arg);
    }
    // A save, a mission and the bare state exclude one another, because each decides the state in
    // which the game starts.
    if (!options.save.empty() && (options.hasMission || options.bare))
        return false;
    if (options.hasMission && options.bare)
        return false;
    if (options.hasMission && options.mission.empty())
        options.mission = kSampleMission;
    // Set before the core's options are parsed, and regardless of them at this point: the screens
    // need the GUI.
    options.core.gui = true;
    return ParseCoreOptions(rest, options.core);
}

// Walks the list of registered screens, open or not, and returns null when the id belongs to none
// of them, so callers test the result.
GMMRV_INTERFACE* ScreenOf(const ZPUID& id)
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->id == id)
            return screen;
    return nullptr;
}

// What one script sees of the game between two lines.
struct ScreensSnapshot
{
    // A set, so the open and close lines of one comparison come out sorted by name, not in the
    // order in which the screens changed.
    std::set<std::string> open;
    std::string top = "none";
    // -1, like the "none" above, is a start value meant to differ from a real state, so the first
    // comparison prints the mode the game is in.
    int32_t mode = -1;
    bool boxOpen = false;
    // A running count, not the answer itself: the same answer given twice in a row still shows as
    // a change. Two answers between two snapshots give one line, with the later answer.
    uint32_t boxAnswers = 0;
    bool quitting = false;
};

// Works on a CoreGame it does not own, so the session must outlive it. m_seen begins as an empty
// snapshot, which makes the first PrintChanges report the whole starting state. Verbs return an
// empty text for success and a reason for failure; BattleVerb also returns "-" for a line that is
// not its own, so that Line can go on looking.
class ScreensRun
{
public:
    ScreensRun(CoreGame& session, int32_t step) : m_session(session), m_step(step) {}

    // One line; the error text, empty when it ran.
    std::string Line(const std::vector<std::string>& words);
    // A frame of the game, then the changes it made.
    void Frames(int32_t count);
    void PrintChanges();
    // Only queues the line. The log hook can call this in the middle of a frame, and the text
    // waits here until the next PrintChanges.
    void Warn(const std::string& line) { m_warnings.push_back(line); }
    // "rect L T R B": the window's rectangle in pixels of the screen.
    std::string PrintRect(const std::string& word);
    // A window's rectangle, or three pixels around a unit or a hex centre
    // under the game's camera (unit:NAME, hex:N).
    std::string RectOf(const std::string& word, RECT& rect);
    std::string PrintHexes();
    std::string ScreenPoint(const std::string& word, POINT& at);
    const GMMRV_ARENA_SCENE& ShownScene();
    bool IsOpen(const std::string& name);
    // Sets the point where ClickHexTwice parks the cursor. The defaults, 640 and 512, are the
    // middle of a 1280 x 1024 screen.
    void SetScreenSize(int32_t width, int32_t height)
    {
        m_centreX = width / 2;
        m_centreY = height / 2;
    }

private:
    GMMRVCORE& Core() { return m_session.Core(); }
    // Looked up anew at each call; null when no screen of that name and type is registered, which
    // the callers treat as no box.
    GMMRV_MESSAGE_BOX_INTERFACE* Box()
    {
        return dynamic_cast<GMMRV_MESSAGE_BOX_INTERFACE*>(Core().Screens().GetInterfaceByName("MessageBoxInterface"));
    }
    ScreensSnapshot Take();
    // The window of that numeric id: the top screen's first, then the other
    // open screens', then any window of the GUI. False when none.
    bool FindWindow(int32_t id, ZPUID& out);
    bool WindowCentre(int32_t id, int32_t& x, int32_t& y);
    void Button(int32_t vk, bool down);
    std::string Click(const std::vector<std::string>& w, int32_t vk, int32_t times);
    // The verbs of the options, save and load screens: slide, get, saves,
    // mods, modtext.
    std::string SaveAndOptionsVerb(const std::vector<std::string>& w);
    std::string Message(const std::vector<std::string>& w);
    std::string Setup(const std::vector<std::string>& w, bool& handled);
    MRV_PLAYSIDE* PlayerSide();
    MRVUNIT* UnitNamed(const std::string& name);
    // The inventory screens: a drag of a grid's item cell onto a window, and
    // a stat's text in the stat inventory.
    std::string Drop(const std::string& from, const std::string& to);
    std::string CellCentre(const std::string& from, int32_t& x, int32_t& y);
    std::string StatText(const std::string& stat);
    // The battle HUD when it is open, and its lines: hint, log, hover UNIT.
    GMMRV_ARENA_INTERFACE* ArenaHud();
    std::string ArenaHudLine(const std::vector<std::string>& w);
    // The walk's verbs: a screen shown and checked, frames until a screen
    // opens, the selected unit's attack through clicks on the target's hex,
    // and the way out of a finished battle.
    std::string OpenChecked(const std::string& name);
    std::string WaitOpen(const std::vector<std::string>& w);
    std::string AttackByClick(const std::string& target);
    std::string ClickHexTwice(int32_t hex);
    std::string LeaveArena();
    // The battle's verbs: scene, arena A D, endbattle win|lose, skills and
    // pick GRID[:N]; "-" when the line is none of them.
    std::string BattleVerb(const std::vector<std::string>& w);

    CoreGame& m_session;
    int32_t m_step;
    int32_t m_centreX = 640;
    int32_t m_centreY = 512;
    ScreensSnapshot m_seen;
    std::vector<std::string> m_warnings;
};

// Reads the state without changing it. Screens that share a name count as one in the set, and a
// top id that matches no registered screen leaves "none".
ScreensSnapshot ScreensRun::Take()
{
    ScreensSnapshot shot;
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->isOpen)
            shot.open.insert(screen->GetName().GetText());
    ZPUID top;
    if (Core().Screens().GetTopInterface(top))
        if (GMMRV_INTERFACE* screen = ScreenOf(top))
            shot.top = screen->GetName().GetText();
    shot.mode = Core().gameMode;
    shot.quitting = m_session.Kernel().IsQuitting();
    if (GMMRV_MESSAGE_BOX_INTERFACE* box = Box())
    {
        shot.boxOpen = box->isOpen;
        shot.boxAnswers = box->answerCount;
    }
    return shot;
}

// Prints closes before opens, then the top screen, the mode, the box, quitting, the answer, the
// trace's records and the warnings. From {A} to {B} with B on top it prints "close A", "open B",
// "top B". A screen that opened and closed again between two calls leaves no line, since only the
// two snapshots are compared.
void ScreensRun::PrintChanges()
{
    const ScreensSnapshot now = Take();
    for (const std::string& name : m_seen.open)
        if (!now.open.count(name))
            std::printf("close %s\n", name.c_str());
    for (const std::string& name : now.open)
        if (!m_seen.open.count(name))
            std::printf("open %s\n", name.c_str());
    if (now.top != m_seen.top)
        std::printf("top %s\n", now.top.c_str());
    if (now.mode != m_seen.mode)
        std::printf("mode %d\n", int(now.mode));
    // Printed when the box goes from shut to open. A box whose text changes while it stays open
    // gives no second line.
    if (now.boxOpen && !m_seen.boxOpen)
        if (GMMRV_MESSAGE_BOX_INTERFACE* box = Box())
            std::printf("box %u \"%s\" \"%s\"\n", unsigned(box->boxType), box->caption.GetText(),
                        box->text.GetText());
    if (now.quitting && !m_seen.quitting)
        std::printf("quit\n");
    if (now.boxAnswers != m_seen.boxAnswers)
        if (GMMRV_MESSAGE_BOX_INTERFACE* box = Box())
            std::printf("boxanswer %d\n", int(box->lastAnswer));
    // Sounds and script events are recorded by the listener as they happen, so several of a kind
    // between two calls are all printed, unlike the state above. They are cleared once printed, so
    // the next call does not repeat them. With another listener attached, or none, this part is
    // skipped.
    if (CoreTrace* trace = dynamic_cast<CoreTrace*>(Core().GetListener()))
    {
        for (const InterfaceSoundRecord& sound : trace->GetInterfaceSounds())
            std::printf("gsound %d\n", int(sound.event));
        trace->ClearInterfaceSounds();
        for (const ScriptEventRecord& event : trace->GetScriptEvents())
            std::printf("script \"%s\" \"%s\" \"%s\" %d\n", event.eventName.GetText(), event.first.GetText(),
                        event.second.GetText(), int(event.value));
        trace->ClearScriptEvents();
    }
    for (const std::string& line : m_warnings)
        std::printf("warn \"%s\"\n", line.c_str());
    m_warnings.clear();
    // Replaced after the comparisons, so the next call measures from here. The flush lets a
    // program that reads the output through a pipe see the lines at once.
    m_seen = now;
    std::fflush(stdout);
}

// Runs the game without printing anything: Frames(50) at the default step passes 1000 ms. What
// changed meanwhile shows at the next PrintChanges.
void ScreensRun::Frames(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        m_session.Frame(uint64_t(m_step));
}

// Searches the top screen first and then the other open screens in the order of the core's list,
// and stops at the first window with the id. An id used by two screens therefore means the one on
// top. Without a GUI it returns false, so callers that go on after true may use g_gui.
bool ScreensRun::FindWindow(int32_t id, ZPUID& out)
{
    if (!g_gui)
        return false;
    std::vector<GMMRV_INTERFACE*> order;
    ZPUID top;
    if (Core().Screens().GetTopInterface(top))
        if (GMMRV_INTERFACE* screen = ScreenOf(top))
            order.push_back(screen);
    // The top screen is already first in order and is left out here, so its windows are not
    // searched twice.
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->isOpen && (order.empty() || screen != order.front()))
            order.push_back(screen);
    for (GMMRV_INTERFACE* screen : order)
    {
        // A list may be null and is tested in the loop below. The pointers are borrowed from the
        // screen, apart from panels, which is a local copy and so has to live as long as lists is
        // used.
        std::vector<const CDynamicArray<ZPUID>*> lists{screen->GetWindowList()};
        // The battle HUD's unit panels and skill buttons live outside its
        // layout.
        CDynamicArray<ZPUID> panels;
        if (auto* hud = dynamic_cast<GMMRV_ARENA_INTERFACE*>(screen))
        {
            for (const ArenaUnitPanel& panel : hud->GetPanels())
                panels.Add(panel.window);
            lists.push_back(&panels);
            lists.push_back(&hud->GetSkillButtons());
        }
        if (auto* menu = dynamic_cast<GMMRV_MAIN_MENU_INTERFACE*>(screen))
            lists.push_back(&menu->GetBorderWindows());
        // Like the HUD's panels, these windows are kept by their screens in lists of their own, so
        // the layout list alone would miss them.
        if (auto* select = dynamic_cast<GMMRV_SELECT_COMPANY_INTERFACE*>(screen))
        {
            lists.push_back(&select->GetSettingsWindows());
            lists.push_back(&select->GetStartWindows());
        }
        if (auto* view = dynamic_cast<GMMRV_TOWN_VIEW_INTERFACE*>(screen))
            for (const CDynamicArray<ZPUID>* panel : {&view->rightPanelWindows, &view->leftPanelWindows,
                                                      &view->treePageWindows})
                lists.push_back(panel);
        for (const CDynamicArray<ZPUID>* windows : lists)
            if (windows)
                for (const ZPUID& window : *windows)
                {
                    // A window of the layout or one of its children.
                    ZPUID found;
                    // The window itself is tried first, then its children by id. found stays null
                    // when neither matches, and IsWindow drops an id whose window is gone, so the
                    // search goes on.
                    if (g_gui->GetWindowIdByIndex(g_gui->GetWindowIndex(&window)) == id)
                        found = window;
                    else
                        g_gui->GetChildUidById(&found, &window, id);
                    if (!found.IsNull() && g_gui->IsWindow(&found))
                    {
                        out = found;
                        return true;
                    }
                }
    }
    return false;
}

// Leaves x and y untouched when it fails. FindWindow also fails without a GUI, so g_gui is used
// only after it has succeeded. A rectangle from (100, 40) to (180, 60) gives (140, 50).
bool ScreensRun::WindowCentre(int32_t id, int32_t& x, int32_t& y)
{
    ZPUID window;
    RECT rect{};
    if (!FindWindow(id, window) || !g_gui->GetWindowRect(&window, &rect))
        return false;
    x = int32_t((rect.left + rect.right) / 2);
    y = int32_t((rect.top + rect.bottom) / 2);
    return true;
}

// Changes the set of held keys and nothing else. The game can see the change only when a frame
// runs, so the callers put a frame between press and release; 1 is the left and 2 the right mouse
// button.
void ScreensRun::Button(int32_t vk, bool down)
{
    if (down)
        ToolScriptDevice().held.insert(vk);
    else
        ToolScriptDevice().held.erase(vk);
}

// Moves the cursor and lets one frame pass before pressing, so the GUI knows which window is under
// it. Press and release take a frame each: a click costs 3 frames and a double click 5, with its
// two presses 40 ms apart at the default step. The centre is taken once, so a window that moves in
// between is not followed.
std::string ScreensRun::Click(const std::vector<std::string>& w, int32_t vk, int32_t times)
{
    int32_t id = 0, x = 0, y = 0;
    if (w.size() != 2 || !ToolParseInt(w[1], 0, 1 << 30, id))
        return "bad window id";
    if (!WindowCentre(id, x, y))
        return "no window " + w[1];
    ToolScriptDevice().cursorX = x;
    ToolScriptDevice().cursorY = y;
    Frames(1);
    for (int32_t i = 0; i < times; ++i)
    {
        Button(vk, true);
        Frames(1);
        Button(vk, false);
        Frames(1);
    }
    return "";
}

// Finds the side of the player's race, with "empire" standing in while the race name is empty.
// When the world has no such side yet it is added and marked as type 1, the value the sidetype
// verb uses for a human. So a verb that merely reads, such as state, can also create the side.
MRV_PLAYSIDE* ScreensRun::PlayerSide()
{
    const char* race = Core().playerRaceName.IsEmpty() ? "empire" : Core().playerRaceName.GetText();
    if (MRV_PLAYSIDE* side = Core().GetPlaysideByRaceName(race))
        return side;
    MRV_PLAYSIDE* side = Core().worldScene.GetOrAddPlaySide(race);
    if (side)
        side->playerType = 1;
    return side;
}

// Tries the unit's registered id first and then the world scene's own lookup, so a name known to
// both means the first. Null when neither knows it.
MRVUNIT* ScreensRun::UnitNamed(const std::string& name)
{
    if (MRVUNIT* unit = MRVUNIT::FindByUnitId(name.c_str()))
        return unit;
    return Core().worldScene.FindUnitByUnicName(name.c_str());
}

// The values of a screen message, each read from its word by its letter:
// b 0|1, l and u numbers, f a real, s a text, n a unit's name (or "-" for
// none), p a number (an address; 0 for none).
std::string ScreensRun::Message(const std::vector<std::string>& w)
{
    if (w.size() < 3)
        return "msg NAME SIG ARG...";
    const std::string& signature = w[2];
    // The three words in front are the verb, the screen and the signature. "msg Foo ls 5 Hi" has
    // five words, and 5 - 3 matches the two letters of ls.
    if (w.size() - 3 != signature.size())
        return "one argument per letter";
    GMMRV_INTERFACE* screen = Core().Screens().GetInterfaceByName(w[1].c_str());
    if (!screen)
        return "no screen " + w[1];
    const uint32_t count = uint32_t(signature.size());
    // At least one element even for an empty signature, because data() of an empty vector may be
    // null.
    std::vector<MessageValue> values(count ? count : 1);
    // Sized once and not grown, so an element keeps its address while the values are packed. Like
    // the words and the lists below, the ids have to live until OnMessage has returned.
    std::vector<ZPUID> ids(count);
    // Each list sits behind its own pointer, so its address stays the same when this vector grows.
    // They are freed when the function returns, after the message has been handled.
    std::vector<std::unique_ptr<CDynamicArray<CString>>> lists;
    for (uint32_t i = 0; i < count; ++i)
    {
        const std::string& word = w[3 + i];
        int32_t number = 0;
        switch (signature[i])
        {
        case 'b':
        case 'l':
            if (!ToolParseInt(word, INT32_MIN + 1, INT32_MAX, number))
                return "bad number " + word;
            // A b is reduced to 0 or 1 first, so the word 5 is sent as 1; an l goes out as it was
            // read.
            zpmessage_detail::Pack(signature.c_str(), count, i, signature[i] == 'b' ? int32_t(number != 0) : number,
                                   values.data());
            break;
        case 'u':
            if (!ToolParseInt(word, 0, INT32_MAX, number))
                return "bad number " + word;
            zpmessage_detail::Pack(signature.c_str(), count, i, uint32_t(number), values.data());
            break;
        case 'f':
        {
            float real = 0.0f;
            if (!ToolParseFloat(word, real))
                return "bad real " + word;
            zpmessage_detail::Pack(signature.c_str(), count, i, real, values.data());
            break;
        }
        case 's': zpmessage_detail::Pack(signature.c_str(), count, i, word.c_str(), values.data()); break;
        case 'n':
        {
            // For "-" nothing is written and ids[i] keeps its default, which is what is packed for
            // no unit.
            if (word != "-")
            {
                // "@NAME" and "NAME" both name a unit of the game.
                const MRVUNIT* unit = UnitNamed(word[0] == '@' ? word.substr(1) : word);
                if (!unit)
                    return "no unit " + word;
                ids[i] = unit->id;
            }
            zpmessage_detail::Pack(signature.c_str(), count, i, ids[i], values.data());
            break;
        }
        case 'p':
        {
            // 0 is a null pointer; any other word a list of texts split at
            // commas (the list the item-received box takes).
            void* pointer = nullptr;
            // "@NAME" naming a unit: the unit's own address (lists of texts
            // may start with "@" too: "@stone 7" is no unit).
            MRVUNIT* named = word.size() > 1 && word[0] == '@' ? UnitNamed(word.substr(1)) : nullptr;
            if (named)
                pointer = named;
            else if (word != "0")
            {
                lists.push_back(std::make_unique<CDynamicArray<CString>>());
                size_t from = 0;
                // When no comma is left, comma - from is far larger than the text and substr takes
                // all that remains, so the last piece needs no case of its own. "a,b" gives a and
                // b; a word without a comma gives a list of one.
                for (;;)
                {
                    const size_t comma = word.find(',', from);
                    lists.back()->Add(CString(word.substr(from, comma - from).c_str()));
                    if (comma == std::string::npos)
                        break;
                    from = comma + 1;
                }
                pointer = lists.back().get();
            }
            zpmessage_detail::Pack(signature.c_str(), count, i, pointer, values.data());
            break;
        }
        default: return std::string("unknown letter ") + signature[i];
        }
    }
    MESSAGE message(MessageArgs{signature.c_str(), values.data(), count});
    // The screen's OnMessage is called directly, so the result printed is its own answer and the
    // values above are still alive while it runs.
    std::printf("= %d\n", int(screen->OnMessage(message)));
    return "";
}

std::string ScreensRun::CellCentre(const std::string& from, int32_t& x, int32_t& y)
{
    // GRID or GRID:N, the N-th cell of the grid (the first by default).
    int32_t gridId = 0, nth = 0;
    const size_t colon = from.find(':');
    // "2040:3" splits into the grid 2040 and the number 3. Without a colon, substr takes the whole
    // word and nth stays 0.
    if (!ToolParseInt(from.substr(0, colon), 0, 1 << 30, gridId) ||
        (colon != std::string::npos && !ToolParseInt(from.substr(colon + 1), 0, 100000, nth)))
        return "a cell is GRID[:N]";
    ZPUID grid;
    if (!FindWindow(gridId, grid))
        return "no window " + from;
    CDynamicArray<WindowsFieldCell> cells;
    g_gui->SendMessage(&grid, 10306, reinterpret_cast<intptr_t>(&cells), 0);
    int32_t cell = -1;
    // Counts from 0, and only cells that have a window: nth is lowered just for those, since the
    // test on the window comes first. With N = 2 two such cells are passed over and the third is
    // taken. When the cells run out, cell stays -1 and the caller gets an error.
    for (const WindowsFieldCell& each : cells)
        if (each.window > 0 && nth-- == 0)
        {
            cell = each.window;
            break;
        }
    RECT rect{};
    if (cell < 0 || !g_gui->GetWindowRectByIndex(cell, &rect))
        return "no cell " + from;
    x = int32_t((rect.left + rect.right) / 2);
    y = int32_t((rect.top + rect.bottom) / 2);
    return "";
}

// Both ends are worked out before the first frame runs, so a bad word leaves the mouse where it
// was. A target with a colon is a cell, one without is a window's id.
std::string ScreensRun::Drop(const std::string& from, const std::string& to)
{
    // The target: a window's centre, or a cell GRID:N.
    int32_t target = 0, x = 0, y = 0, toX = 0, toY = 0;
    std::string error = CellCentre(from, x, y);
    if (!error.empty())
        return error;
    if (to.find(':') != std::string::npos)
    {
        error = CellCentre(to, toX, toY);
        if (!error.empty())
            return error;
    }
    else if (!ToolParseInt(to, 0, 1 << 30, target) || !WindowCentre(target, toX, toY))
        return "no window " + to;
    ToolScriptDevice().cursorX = x;
    ToolScriptDevice().cursorY = y;
    Frames(1);
    Button(1, true);
    Frames(1);
    // Half way first: the drag starts with a move while the button is held.
    ToolScriptDevice().cursorX = (x + toX) / 2;
    // From (100, 100) to (300, 200) the cursor stops at (200, 150). The button stays down over
    // this frame and the next, and is let go once the target has had a frame with the cursor on
    // it.
    ToolScriptDevice().cursorY = (y + toY) / 2;
    Frames(1);
    ToolScriptDevice().cursorX = toX;
    ToolScriptDevice().cursorY = toY;
    Frames(1);
    Button(1, false);
    Frames(1);
    return "";
}

std::string ScreensRun::StatText(const std::string& word)
{
    int32_t stat = -1;
    // A number in range is taken as the stat's index. Anything else is compared with the table's
    // names, ignoring letter case, and stat stays -1 when none fits.
    if (!ToolParseInt(word, 0, MRV_STAT_COUNT - 1, stat))
        for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
            if (strcasecmp(StatNameTable[i].name.GetText(), word.c_str()) == 0)
                stat = i;
    if (stat < 0)
        return "no stat " + word;
    auto* screen = dynamic_cast<GMMRV_STAT_INVENTORY_INTERFACE*>(Core().Screens().GetInterfaceByName("StatInventory"));
    if (!screen || !screen->isOpen)
        return "the stat inventory is not open";
    const ZPUID& window = screen->statWindows[stat];
    // A stat for which the screen has no live window is an answer, not an error: it prints "none"
    // and the script goes on. A closed screen, tested above, does end it.
    if (window.IsNull() || !g_gui->IsWindow(&window))
    {
        std::printf("stat %s none\n", word.c_str());
        return "";
    }
    CString text;
    g_gui->GetText(&window, &text);
    std::printf("stat %s \"%s\"\n", word.c_str(), text.GetText());
    return "";
}

// Returns null for a HUD that is registered but shut, so the callers need a single test and do not
// read panels of a closed screen.
GMMRV_ARENA_INTERFACE* ScreensRun::ArenaHud()
{
    auto* hud = dynamic_cast<GMMRV_ARENA_INTERFACE*>(Core().Screens().GetInterfaceByName("ArenaInterface"));
    return hud && hud->isOpen ? hud : nullptr;
}

namespace {

// Keeps a text of several lines on one output line: a line break becomes a backslash and n, and a
// quote gets a backslash in front, so it does not look like the end of the quoted text. A null
// text gives an empty one.
std::string EscapeLines(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p)
        out += *p == '\n' ? std::string("\\n") : *p == '"' ? std::string("\\\"") : std::string(1, *p);
    return out;
}

} // namespace

std::string ScreensRun::ArenaHudLine(const std::vector<std::string>& w)
{
    GMMRV_ARENA_INTERFACE* hud = ArenaHud();
    if (!hud)
        return "the battle HUD is not open";
    if (w[0] == "hint")
    {
        // The text is optional. With it the hint is shown first, so the line printed below already
        // holds the new one; without it the verb merely reads. The log verb works the same way.
        if (w.size() > 1)
            hud->ShowHint(w[1].c_str());
        std::printf("hint \"%s\" fade %.4f\n", EscapeLines(hud->GetHintText().GetText()).c_str(),
                    double(hud->GetHintFade()));
        return "";
    }
    if (w[0] == "log")
    {
        if (w.size() > 1)
            Core().Tell(ArenaAddPlainLogLine{w[1].c_str()});
        std::printf("log \"%s\"\n", EscapeLines(hud->GetLogText().GetText()).c_str());
        return "";
    }
    if (w[0] == "hud")
    {
        const CDynamicArray<ArenaUnitPanel>& panels = hud->GetPanels();
        std::printf("hud panels %u pane %s\n", panels.GetCount(), hud->ShowsFallen() ? "fallen" : "living");
        for (uint32_t i = 0; i < panels.GetCount(); ++i)
        {
            const ArenaUnitPanel& panel = panels[i];
            const MRVUNIT* unit = MRVUNIT::FromId(panel.unit);
            const bool shown = !panel.window.IsNull() && g_gui && g_gui->IsWindow(&panel.window);
            std::printf("hudpanel %u %s %s rect %d %d %d %d window %d\n", i, unit ? unit->unitId.GetText() : "-",
                        panel.fallen ? "fallen" : "living", int(panel.current.left), int(panel.current.top),
                        int(panel.current.right), int(panel.current.bottom), shown ? 1 : 0);
        }
        return "";
    }
    // What is left here is hover UNIT. Line sends it on only after UnitNamed has found the unit,
    // so the pointer is not tested again; a new caller has to make the same check.
    MRVUNIT* unit = UnitNamed(w[1]);
    hud->BuildPreview(unit->hex, unit->id);
    // Read after BuildPreview, which fills the lines for the unit's own hex. An id without text
    // prints an empty line instead of being left out.
    for (const ZPUID& line : hud->GetPreviewLines())
    {
        CString text;
        if (g_gui)
            g_gui->GetText(&line, &text);
        std::printf("preview \"%s\"\n", EscapeLines(text.GetText()).c_str());
    }
    std::printf("marked %d\n", int(hud->GetMarkedPanel()));
    return "";
}

bool ScreensRun::IsOpen(const std::string& name)
{
    GMMRV_INTERFACE* screen = Core().Screens().GetInterfaceByName(name.c_str());
    return screen && screen->isOpen;
}

// A screen that stays shut (no such screen, its layout missing, a refusal)
// ends the run: a broken walk must not pass.
std::string ScreensRun::OpenChecked(const std::string& name)
{
    // Asks for the screen by force and then looks whether it is open, since the call's own outcome
    // is not what counts. On a refusal the changes are printed first, so the output shows what
    // happened before the "refused" line.
    Core().ShowInterface(name.c_str(), true);
    if (IsOpen(name))
        return "";
    PrintChanges();
    std::printf("refused %s\n", name.c_str());
    return "refused " + name;
}

std::string ScreensRun::WaitOpen(const std::vector<std::string>& w)
{
    int32_t limit = 500;
    if (w.size() == 3 && !ToolParseInt(w[2], 1, 100000, limit))
        return "wait-open NAME [FRAMES]: bad frame count";
    // A name that is not registered fails at once; waiting could not bring it about.
    if (!Core().Screens().GetInterfaceByName(w[1].c_str()))
        return "no screen " + w[1];
    // The test comes before the frame, so a screen that is already open costs no frame. The
    // default of 500 frames is 10 seconds of game time at 20 ms a step.
    for (int32_t i = 0; i < limit && !IsOpen(w[1]); ++i)
        Frames(1);
    if (IsOpen(w[1]))
        return "";
    PrintChanges();
    std::printf("timeout %s\n", w[1].c_str());
    return "timeout " + w[1];
}

std::string ScreensRun::AttackByClick(const std::string& target)
{
    MRVUNIT* unit = MRVUNIT::FromId(Core().worldScene.GetActiveUnit());
    MRVUNIT* other = UnitNamed(target);
    if (!unit)
        return "no selected unit";
    // A hex below 0 means the unit stands nowhere on the map, so there is nothing to click on.
    if (!other || other->hex < 0)
        return "no unit " + target + " on the map";
    return ClickHexTwice(other->hex);
}

std::string ScreensRun::ClickHexTwice(int32_t hex)
{
    // Both conditions are tested before the cursor moves. They hold for goto as well as for
    // attack, which share this method.
    if (!MRVUNIT::FromId(Core().worldScene.GetActiveUnit()))
        return "no selected unit";
    if (Core().gameMode != MRV_GAME_MODE_WORLD_MAP)
        return "not on the world map";
    // The cursor away from the HUD's windows, over the target's hex: the
    // first click shows the way, the second gives the order.
    ToolScriptDevice().cursorX = m_centreX;
    ToolScriptDevice().cursorY = m_centreY;
    // A frame for the GUI to see the cursor leave its windows.
    Frames(1);
    // The hex under the cursor is dictated by the script during the two clicks. The flag is
    // lowered again below, together with the click state, so later frames follow the real cursor.
    Core().World().cursorHexByHand = true;
    for (int32_t click = 0; click < 2; ++click)
    {
        // Hex and click state are written again before each of the two frames, so the second click
        // does not depend on what the first frame left in them.
        Core().cursorHex = hex;
        Core().World().clickState = 2;
        Frames(1);
    }
    Core().World().clickState = 0;
    Core().World().cursorHexByHand = false;
    return "";
}

// The scene on the screen: the arena's in a battle, else the world map's.
const GMMRV_ARENA_SCENE& ScreensRun::ShownScene()
{
    return Core().gameMode == MRV_GAME_MODE_ARENA ? Core().arenaScene : Core().worldScene;
}

// Every hex of the scene on the screen whose centre the camera sees:
// "hex N X Y FLAGS NEIGHBOURS" (the node's flags, the neighbours' numbers
// joined by commas), for a driver that finds its way on the field.
std::string ScreensRun::PrintHexes()
{
    const GMMRV_ARENA_SCENE& scene = ShownScene();
    const HexGraph* graph = scene.GetGraph();
    ZP_GRAPHICS* graphics = m_session.Graphics();
    if (!graph || !graphics)
        return "no hexes on the screen";
    CDynamicArray<uint32_t> near;
    // Bounded by both counts, because the cell number also indexes the graph's nodes in the line
    // printed below.
    for (uint32_t cell = 0; cell < graph->grid.cellCount && cell < graph->GetNodes().GetCount(); ++cell)
    {
        POINT at{};
        bool offscreen = true;
        // A cell is left out when it cannot be projected and also when its point lies outside the
        // screen, so the list depends on where the camera stands.
        if (!graphics->ProjectToScreenInt(scene.GetHexCenter(int32_t(cell)), &at, &offscreen) || offscreen)
            continue;
        std::string list;
        near.SetSize(0);
        // The array is emptied and used again for the next cell. Neighbours 4, 5 and 9 are joined
        // as "4,5,9"; a cell without any prints "-", so the line keeps its number of fields.
        graph->grid.GetNeighbours(cell, near);
        for (uint32_t i = 0; i < near.GetCount(); ++i)
            list += (i ? "," : "") + std::to_string(near[i]);
        std::printf("hex %u %d %d 0x%X %s\n", cell, int(at.x), int(at.y), graph->GetNode(cell).flags,
                    list.empty() ? "-" : list.c_str());
    }
    return "";
}

// A unit's ("unit:NAME") or a hex centre's ("hex:N") point on the screen
// under the game's camera; an error text when it is none or off the screen.
std::string ScreensRun::ScreenPoint(const std::string& word, POINT& at)
{
    // The prefix chooses the kind: "unit:Anna" looks up Anna, "hex:12" takes cell 12 of the scene
    // on the screen. A word with neither prefix ends in the hex branch's error.
    const bool isUnit = word.compare(0, 5, "unit:") == 0;
    Vector3 point(0.0f, 0.0f, 0.0f);
    if (isUnit)
    {
        const MRVUNIT* unit = UnitNamed(word.substr(5));
        if (!unit)
            return "no unit on the screen " + word;
        point = Vector3(unit->position[0], unit->position[1], unit->position[2]);
    }
    else
    {
        int32_t hex = -1;
        const GMMRV_ARENA_SCENE& scene = ShownScene();
        if (word.compare(0, 4, "hex:") != 0 || !ToolParseInt(word.substr(4), 0, 1 << 30, hex) || !scene.GetHexmap())
            return "no hex on the screen " + word;
        point = scene.GetHexCenter(hex);
    }
    ZP_GRAPHICS* graphics = m_session.Graphics();
    bool offscreen = true;
    // The projection can succeed for a point outside the picture, so the offscreen flag is tested
    // as well; a click there would hit nothing.
    if (!graphics || !graphics->ProjectToScreenInt(point, &at, &offscreen) || offscreen)
        return (isUnit ? "no unit on the screen " : "no hex on the screen ") + word;
    return "";
}

std::string ScreensRun::RectOf(const std::string& word, RECT& rect)
{
    if (word.compare(0, 5, "unit:") == 0 || word.compare(0, 4, "hex:") == 0)
    {
        POINT at{};
        const std::string error = ScreenPoint(word, at);
        if (!error.empty())
            return error;
        // The right and bottom edges lie one past the last pixel: the point (100, 50) gives 99,
        // 49, 102, 52, which is three pixels each way, and the middle comes out as (100, 50)
        // again.
        rect = RECT{at.x - 1, at.y - 1, at.x + 2, at.y + 2};
        return "";
    }
    int32_t id = 0;
    ZPUID window;
    // Parsing comes first, then the search, then the rectangle, so FindWindow gets a checked id
    // and the GUI is used only when a window was found.
    if (!ToolParseInt(word, 0, 1 << 30, id) || !FindWindow(id, window) || !g_gui->GetWindowRect(&window, &rect))
        return "no window " + word;
    return "";
}

std::string ScreensRun::PrintRect(const std::string& word)
{
    // Taken before the window lookup because it is a word and not an id. It prints one line per
    // hex in place of a single rectangle.
    if (word == "hexes")
        return PrintHexes();
    RECT rect{};
    const std::string error = RectOf(word, rect);
    if (!error.empty())
        return error;
    std::printf("rect %d %d %d %d\n", int(rect.left), int(rect.top), int(rect.right), int(rect.bottom));
    return "";
}

// The way out of a finished battle, as the end screen's leave button takes
// it; the one call the walk makes past the end screens.
std::string ScreensRun::LeaveArena()
{
    // Both conditions are needed: the game is in the arena and the battle has reached finish state
    // 2. Before that the verb fails and leaves the battle running.
    if (Core().gameMode != MRV_GAME_MODE_ARENA || Core().battleFinishState != 2)
        return "no finished battle";
    Core().Battle().ExitArena();
    return "";
}

// The set-up verbs over the game core.
std::string ScreensRun::Setup(const std::vector<std::string>& w, bool& handled)
{
    // Assumed true and set back at the very end, when no verb matched. A known verb with a bad
    // value so returns its own error, while one with the wrong number of words is not handled and
    // ends in Line as an unknown verb.
    handled = true;
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    int32_t a = 0;
    if (verb == "gold" && n == 1)
    {
        if (!ToolParseInt(w[1], INT32_MIN + 1, INT32_MAX, a))
            return "bad amount";
        // Sets the amount, it does not add to it: "gold 500" twice leaves 500.
        PlayerSide()->SetResourceAmount(MRV_RESOURCE_GOLD, a);
        return "";
    }
    if (verb == "resource" && n == 2)
    {
        if (!ToolParseInt(w[2], INT32_MIN + 1, INT32_MAX, a))
            return "bad amount";
        if (strcasecmp(w[1].c_str(), "gold") == 0)
            PlayerSide()->SetResourceAmount(MRV_RESOURCE_GOLD, a);
        else if (strcasecmp(w[1].c_str(), "stone") == 0)
            PlayerSide()->SetResourceAmount(MRV_RESOURCE_STONE, a);
        else
        {
            // The manas and mira by their resource names.
            int32_t index = -1;
            for (int32_t k = 0; k < MRV_RESOURCE_COUNT; ++k)
                if (strcasecmp(w[1].c_str(), GetResourceName(k)) == 0)
                    index = k;
            if (index < 0)
                return "no resource " + w[1];
            PlayerSide()->SetResourceAmount(index, a);
        }
        return "";
    }
    if (verb == "unit" && (n == 2 || n == 4 || n == 6))
    {
        std::string side = PlayerSide()->raceName.GetText();
        int32_t hex = -1;
        // The words behind NAME and DESC come in pairs, in any order: in "unit Anna knight hex 7
        // side empire" the pairs begin at 3 and 5. The counts allowed above make sure that no pair
        // is cut short. Without them the unit joins the player's side at hex -1.
        for (size_t i = 3; i + 1 < w.size(); i += 2)
        {
            if (w[i] == "side")
                side = w[i + 1];
            else if (w[i] != "hex" || !ToolParseInt(w[i + 1], -1, 1 << 24, hex))
                return "unit NAME DESC [side S] [hex H]";
        }
        ZPUID made;
        if (!Core().CreateUnit(w[2].c_str(), made))
            return "no unit description " + w[2];
        // The world map's list holds the unit from here on.
        MRVUNIT* unit = MRVUNIT::FromId(made);
        // The unit leaves the register under its old id, is renamed and then entered again.
        // Renaming it while registered would leave the old id in the register, and UnitNamed would
        // not find the new one there.
        unit->UnregisterUnitId();
        unit->unitId = w[1].c_str();
        unit->RegisterUnitId();
        Core().worldScene.AddUnit(made, 0, side.c_str(), hex, false);
        return "";
    }
    if (verb == "item" && n == 3)
    {
        MRVUNIT* unit = UnitNamed(w[1]);
        if (!unit)
            return "no unit " + w[1];
        if (!ToolParseInt(w[3], 1, 1000, a))
            return "bad count";
        if (!unit->AddItem(w[2].c_str(), a, nullptr))
            return "no item " + w[2];
        return "";
    }
    if (verb == "select" && n == 1)
    {
        MRVUNIT* unit = UnitNamed(w[1]);
        if (!unit)
            return "no unit " + w[1];
        // The world scene and the core each keep an active unit. Both are set, so the two do not
        // disagree about who is selected.
        Core().worldScene.SetActiveUnit(unit->id);
        Core().activeUnit = unit->id;
        return "";
    }
    if (verb == "hp" && n == 2)
    {
        MRVUNIT* unit = UnitNamed(w[1]);
        if (!unit)
            return "no unit " + w[1];
        if (!ToolParseInt(w[2], 0, 1 << 24, a))
            return "bad hit points";
        unit->SetHp(a);
        return "";
    }
    if ((verb == "level" || verb == "exp") && n == 2)
    {
        MRVUNIT* unit = UnitNamed(w[1]);
        if (!unit)
            return "no unit " + w[1];
        // A level starts at 1, experience at 0.
        if (!ToolParseInt(w[2], verb == "level" ? 1 : 0, INT32_MAX, a))
            return "bad " + verb;
        if (verb == "level")
            unit->level = a;
        else
            unit->experience = a;
        // Marked first, so that the update works the stats out from the new level or experience;
        // the following verbs of the script then see the new values.
        unit->statsDirty = true;
        unit->UpdateStats();
        return "";
    }
    if (verb == "page" && n == 0)
    {
        std::printf("page %d\n", int(GetUnitInfoScreen()->page));
        return "";
    }
    if (verb == "turn" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 1 << 24, a))
            return "bad turn";
        Core().turnNumber = a;
        return "";
    }
    if (verb == "attack" && n == 2)
    {
        // The world map's attack, as a click on the defender would start it.
        return RunBattleVerb(m_session, w);
    }
    if (verb == "state" && n == 0)
    {
        const MRV_PLAYSIDE* side = PlayerSide();
        std::printf("state mode %d turn %d side %s gold %d\n", int(Core().gameMode), int(Core().turnNumber),
                    side->raceName.GetText(), int(side->GetResourceAmount(MRV_RESOURCE_GOLD)));
        return "";
    }
    handled = false;
    return "";
}

// Finds the verb by its word and its number of arguments. A known verb with the wrong number
// matches nothing here, passes through the helpers at the end and comes back as an unknown verb.
// The line needs at least one word. No frame is run afterwards here; the callers do that when the
// text returned is empty.
std::string ScreensRun::Line(const std::vector<std::string>& w)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    int32_t a = 0;
    if (verb == "open" && n == 1)
        return OpenChecked(w[1]);
    if (verb == "wait-open" && (n == 1 || n == 2))
        return WaitOpen(w);
    if (verb == "attack" && n == 1)
        return AttackByClick(w[1]);
    if (verb == "goto" && n == 1)
    {
        int32_t hex = -1;
        // The world map has to be loaded as well as the number being valid; the clicks themselves
        // then test for a selected unit and the right mode.
        if (!ToolParseInt(w[1], 0, 1 << 24, hex) || !Core().worldScene.GetHexmap())
            return "bad hex " + w[1];
        return ClickHexTwice(hex);
    }
    if (verb == "leave" && n == 0)
        return LeaveArena();
    if (verb == "openi" && n == 2)
    {
        if (!ToolParseInt(w[2], 0, 1, a))
            return "openi NAME 0|1";
        // Prints what OpenInterface returned and succeeds either way. The open verb above, in
        // contrast, ends the script when the screen stays shut.
        std::printf("= %d\n", Core().Screens().OpenInterface(w[1].c_str(), a != 0) ? 1 : 0);
        return "";
    }
    if (verb == "close" && n == 1)
    {
        Core().Screens().CloseInterface(w[1].c_str());
        return "";
    }
    if (verb == "escape" && n == 0)
    {
        ZPUID top;
        // Goes to the screen on top alone. With none open the verb does nothing and still
        // succeeds.
        if (Core().Screens().GetTopInterface(top))
            if (GMMRV_INTERFACE* screen = ScreenOf(top))
                screen->OnEscape();
        return "";
    }
    if (verb == "msg")
        return Message(w);
    if (verb == "click" && n == 1)
        return Click(w, 1, 1);
    if (verb == "rclick" && n == 1)
        return Click(w, 2, 1);
    if (verb == "dblclick" && n == 1)
        return Click(w, 1, 2);
    if (verb == "press" && n == 1)
    {
        // The window's command as its control gives it when pressed.
        ZPUID window;
        if (!ToolParseInt(w[1], 0, 1 << 30, a) || !FindWindow(a, window))
            return "no window " + w[1];
        // Calls the command handler directly, without cursor, button or frame. So it also reaches
        // a window that another one covers, where a click would hit the upper one.
        CoreCommandCallback(g_gui->GetWindowIndex(&window), 2, a, 0);
        return "";
    }
    if (verb == "drag" && n == 2)
    {
        int32_t from = 0, to = 0, x = 0, y = 0;
        if (!ToolParseInt(w[1], 0, 1 << 30, from) || !ToolParseInt(w[2], 0, 1 << 30, to) ||
            !WindowCentre(from, x, y))
            return "no window " + w[1];
        ToolScriptDevice().cursorX = x;
        ToolScriptDevice().cursorY = y;
        Frames(1);
        Button(1, true);
        Frames(1);
        // The target is looked up after the press has had its frame, so its centre is where the
        // window stands at that moment. Unlike Drop, the cursor goes there in one move.
        if (!WindowCentre(to, x, y))
            return "no window " + w[2];
        ToolScriptDevice().cursorX = x;
        ToolScriptDevice().cursorY = y;
        Frames(1);
        Button(1, false);
        Frames(1);
        return "";
    }
    if ((verb == "key" || verb == "hold" || verb == "release") && n == 1)
    {
        if (!ToolParseInt(w[1], 1, 254, a))
            return "a key is a virtual-key code 1..254";
        // Three verbs share these steps: key presses, runs a frame and lets go; hold stops after
        // the press; release only lets go. The press goes both into the held keys, for code that
        // asks for a key's state, and to the GUI as a message.
        if (verb != "release")
        {
            Button(a, true);
            if (g_gui)
                g_gui->ProcessKeyboard(WM_KEYDOWN, uintptr_t(a));
        }
        if (verb == "key")
            Frames(1);
        if (verb != "hold")
            Button(a, false);
        return "";
    }
    if (verb == "type" && n == 1)
    {
        // Each letter as the window's text input delivers it, a frame apart.
        for (const char c : w[1])
        {
            // The cast to unsigned char keeps a letter above 127 positive: the byte 0xE9 arrives
            // as 233 and not as a huge value from the sign being carried over.
            if (g_gui)
                g_gui->ProcessKeyboard(WM_CHAR, uintptr_t(static_cast<unsigned char>(c)));
            Frames(1);
        }
        return "";
    }
    if (verb == "erase" && n == 1)
    {
        // Backspaces, as the window's text input delivers them.
        if (!ToolParseInt(w[1], 1, 1000, a))
            return "erase N (1..1000)";
        for (int32_t i = 0; i < a; ++i)
        {
            // 8 is the character code of a backspace. It goes the same way as typed letters, so
            // the window that has the input loses a character per frame.
            if (g_gui)
                g_gui->ProcessKeyboard(WM_CHAR, 8);
            Frames(1);
        }
        return "";
    }
    if (verb == "frames" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 100000, a))
            return "bad frame count";
        Frames(a);
        return "";
    }
    if ((verb == "text" || verb == "query" || verb == "pic" || verb == "bar") && n == 1)
    {
        ZPUID window;
        if (!ToolParseInt(w[1], 0, 1 << 30, a))
            return "bad window id";
        if (!FindWindow(a, window))
        {
            // For query a missing window is an answer, so a script can check that something is not
            // there. For text, pic and bar it is an error that ends the run.
            if (verb != "query")
                return "no window " + w[1];
            std::printf("query %d none\n", int(a));
            return "";
        }
        if (verb == "pic")
        {
            const auto* texture =
                reinterpret_cast<GENERAL_TEXTURE*>(g_gui->SendMessage(&window, 8 /* the picture */, 0, 0));
            std::printf("pic %d \"%s\"\n", int(a), texture ? const_cast<GENERAL_TEXTURE*>(texture)->GetName() : "");
            return "";
        }
        if (verb == "bar")
        {
            const uint32_t position = uint32_t(g_gui->SendMessage(&window, 7002, 0, 0));
            const uint32_t maximum = uint32_t(g_gui->SendMessage(&window, 7004, 0, 0));
            std::printf("bar %d pos %u max %u\n", int(a), unsigned(position), unsigned(maximum));
            return "";
        }
        if (verb == "text")
        {
            CString text;
            g_gui->GetText(&window, &text);
            std::printf("text %d \"%s\"\n", int(a), text.GetText());
        }
        else
            std::printf("query %d shown %d enabled %d\n", int(a), g_gui->IsVisible(&window) ? 1 : 0,
                        g_gui->IsWindowEnabled(&window) ? 1 : 0);
        return "";
    }
    if (verb == "answer" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 3, a))
            return "an answer is 0..3";
        // The answer is turned into the id of the box's button and then clicked like any window,
        // so the box has to be open with that button on it and handles the click as it would a
        // player's.
        const int32_t button = GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(uint32_t(a));
        return Click({"click", std::to_string(button)}, 1, 1);
    }
    if (verb == "mode" && n == 1)
    {
        if (!ToolParseInt(w[1], MRV_GAME_MODE_NONE, MRV_GAME_MODE_NET_JOINING, a))
            return "bad mode";
        Core().SetGameMode(a);
        return "";
    }
    if (verb == "busy" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 1, a))
            return "busy 0|1";
        Core().worldScriptSuspended = a != 0;
        return "";
    }
    if (verb == "sidetype" && n == 2 && (w[2] == "computer" || w[2] == "human"))
    {
        MRV_PLAYSIDE* side = Core().worldScene.FindPlaySide(w[1].c_str());
        if (!side)
            return "no side " + w[1];
        // 0 is played by the computer, 1 by a human.
        side->playerType = w[2] == "computer" ? 0 : 1;
        return "";
    }
    if (verb == "aidebug" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 1, a))
            return "aidebug 0|1";
        Core().aiDebugView = a != 0;
        return "";
    }
    if (verb == "set" && n == 1)
    {
        // Splits at the first equals sign: "a=b=c" sets a to "b=c". A position of 0 would mean an
        // empty name and is refused.
        const size_t equals = w[1].find('=');
        if (equals == std::string::npos || equals == 0 || !ToolSetSetting(w[1].substr(0, equals), w[1].substr(equals + 1)))
            return "set NAME=VALUE";
        return "";
    }
    if (verb == "version" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 99, a))
            return "version N (0..99)";
        g_gameMinorVersion = a;
        return "";
    }
    if (verb == "daytime" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 3, a))
            return "daytime 0..3";
        Core().timeOfDay = a;
        return "";
    }
    if (verb == "camera" && n == 0)
    {
        const CameraController* camera = Core().World().GetMapCamera();
        if (!camera)
            return "no world map";
        std::printf("camera target %.2f %.2f %.2f\n", double(camera->target.x), double(camera->target.y),
                    double(camera->target.z));
        return "";
    }
    if (verb == "clickat" && (n == 2 || n == 1))
    {
        int32_t x = 0, y = 0;
        // With one argument the point is a unit or a hex and must be on the screen; with two it is
        // plain coordinates, which may lie outside the window.
        if (n == 1)
        {
            // Where a unit or a hex shows under the camera.
            POINT at{};
            const std::string error = ScreenPoint(w[1], at);
            if (!error.empty())
                return error;
            x = int32_t(at.x);
            y = int32_t(at.y);
            // The hand moves the mouse there first: the view ray follows it.
            ToolScriptDevice().cursorInWindow = true;
            ::SetCursorPos(x, y);
        }
        else if (!ToolParseInt(w[1], -100000, 100000, x) || !ToolParseInt(w[2], -100000, 100000, y))
            return "clickat X Y";
        ToolScriptDevice().cursorX = x;
        ToolScriptDevice().cursorY = y;
        // One frame with the cursor in place, one with the button down and one after letting go,
        // as Click does it for a window.
        Frames(1);
        Button(1, true);
        Frames(1);
        Button(1, false);
        Frames(1);
        return "";
    }
    if (verb == "mouseat" && n == 2)
    {
        int32_t x = 0, y = 0;
        if (!ToolParseInt(w[1], -100000, 100000, x) || !ToolParseInt(w[2], -100000, 100000, y))
            return "mouseat X Y";
        // As the window's mouse moves it: the GUI's cursor and the one the
        // graphics service turns into a view ray.
        ToolScriptDevice().cursorX = x;
        ToolScriptDevice().cursorY = y;
        ToolScriptDevice().cursorInWindow = true;
        ::SetCursorPos(x, y);
        Frames(1);
        return "";
    }
    if (verb == "rects" && n >= 1)
    {
        // The rectangles of this moment, each named by its key.
        for (size_t i = 1; i <= n; ++i)
        {
            // No frame runs inside this loop, so all the rectangles belong to the same moment.
            // They are printed as they are found: when a later word fails, the lines before it are
            // already out.
            if (w[i] == "hexes")
            {
                if (std::string error = PrintHexes(); !error.empty())
                    return error;
                continue;
            }
            // The first colon ends the key, so "hero:unit:Anna" has the key hero and the word
            // unit:Anna. The key comes back unchanged in the output, for the reader to tell the
            // lines apart.
            const size_t colon = w[i].find(':');
            if (colon == std::string::npos || colon == 0)
                return "rects KEY:WINDOW...";
            RECT rect{};
            if (std::string error = RectOf(w[i].substr(colon + 1), rect); !error.empty())
                return error;
            std::printf("rects %s %d %d %d %d\n", w[i].substr(0, colon).c_str(), int(rect.left), int(rect.top),
                        int(rect.right), int(rect.bottom));
        }
        return "";
    }
    if (verb == "hoverhex" && n == 0)
    {
        const ZPHexmap* map = Core().worldScene.GetHexmap();
        if (!map)
            return "no world map";
        std::printf("hoverhex %d\n", int(map->GetHoveredCell()));
        return "";
    }
    if (verb == "attention" && n == 1)
    {
        ZPUID window;
        if (!ToolParseInt(w[1], 0, 1 << 30, a) || !FindWindow(a, window))
            return "no window " + w[1];
        std::printf("attention %d %d\n", int(a), g_gui->SendMessage(&window, 10501, 0, 0) != 0 ? 1 : 0);
        return "";
    }
    if ((verb == "lines" || verb == "panel") && n == 1)
    {
        if (verb == "lines")
        {
            const InfoPanelRecord* record = FindInfoLines(w[1].c_str());
            if (!record)
                return "no lines of " + w[1];
            // Lines that have not been laid out are left out, since their rectangles hold nothing
            // useful yet.
            for (const InfoLine& line : record->lines)
                if (line.laidOut)
                    std::printf("line %d shown %d rect %d %d %d %d\n", int(line.captionId), line.shown ? 1 : 0,
                                int(line.out.left), int(line.out.top), int(line.out.right), int(line.out.bottom));
            return "";
        }
        GMMRV_INTERFACE* screen = Core().Screens().GetInterfaceByName(w[1].c_str());
        const CDynamicArray<ZPUID>* list = screen ? screen->GetWindowList() : nullptr;
        if (!list || list->GetCount() == 0 || !g_gui)
            return "no panel " + w[1];
        RECT r{};
        // The first window of the screen's list stands for the whole panel, which is why an empty
        // list is an error above.
        g_gui->GetWindowRect(&(*list)[0], &r);
        std::printf("panel %s rect %d %d %d %d\n", w[1].c_str(), int(r.left), int(r.top), int(r.right),
                    int(r.bottom));
        return "";
    }
    if (verb == "mapobject" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 1 << 30, a))
            return "mapobject HEX";
        GMMRVActionClass* object = Core().worldScene.FindMapObjectAtHex(a);
        if (!object)
            return "no map object at " + w[1];
        std::printf("mapobject %d kind %d\n", int(a), int(object->GetKind()));
        // As the world map does on a right click over the object.
        Core().ShowInterface("MapObjectInfo", false);
        // Sent after the screen has been shown, with the object found above; in the other order
        // the info screen would get its object before it is open.
        Core().Tell(MapObjectInfoShow{object});
        return "";
    }
    if (verb == "drop" && n == 2)
        return Drop(w[1], w[2]);
    if (verb == "cells" && n == 1)
    {
        ZPUID grid;
        if (!ToolParseInt(w[1], 0, 1 << 30, a) || !FindWindow(a, grid))
            return "no window " + w[1];
        CDynamicArray<WindowsFieldCell> cells;
        g_gui->SendMessage(&grid, 10306, reinterpret_cast<intptr_t>(&cells), 0);
        // Prints every cell the grid reports, also those without a window, which CellCentre does
        // not count. So the N of hover, drop or pick need not be the line's number in this list.
        for (const WindowsFieldCell& cell : cells)
        {
            const MRVUNIT* unit = MRVUNIT::FromId(cell.uid);
            // The name is the unit's id if the cell holds a unit, else the item's id, else the
            // cell's tooltip. The item lookup is skipped once a unit was found.
            const MRVITEM* item = unit ? nullptr : ItemProfileFromId(cell.uid);
            // An item's count label, as its cell shows it.
            WindowsFieldSlot* slot = nullptr;
            // slot stays null when the grid has none for that window; the label is then left out,
            // along with the blank in front of it.
            g_gui->SendMessage(&grid, FIELDMSG_FINDSLOT, cell.window, reinterpret_cast<intptr_t>(&slot));
            std::printf("cell %d %d %d \"%s\"%s%s\n", int(a), int(cell.x), int(cell.y),
                        unit ? unit->unitId.GetText() : item ? item->id.GetText() : cell.tooltip.GetText(),
                        slot && !slot->childText.IsEmpty() ? " " : "", slot ? slot->childText.GetText() : "");
        }
        return "";
    }
    if ((verb == "hint" || verb == "log") && n <= 1)
        return ArenaHudLine(w);
    if (verb == "hud" && n == 0)
        return ArenaHudLine(w);
    if (verb == "bubble" && n == 2)
    {
        MRVUNIT* unit = UnitNamed(w[1]);
        if (!unit)
            return "no unit " + w[1];
        Core().ShowBattleMessage(BattleMessageSettings::ArenaBattleMessageFont.GetText(),
                                 uint32_t(BattleMessageSettings::DefaultBattleMessageColor), unit->position,
                                 w[2].c_str());
        const BattleBubbles& bubbles = Core().View().FloatingTexts();
        const uint32_t count = bubbles.GetCount();
        const BubblePlacement& place = bubbles.GetPlacement(count ? count - 1 : 0);
        std::printf("bubbles %u last x %d y %d\n", count, int(place.x), int(place.y));
        return "";
    }
    // The verb has two meanings. With the battle HUD open and a unit of that name it builds the
    // unit's preview; in any other case the word is read as a grid cell below. "hover 2040" in a
    // battle still reaches the grid as long as no unit is called 2040.
    if (verb == "hover" && n == 1 && ArenaHud() && UnitNamed(w[1]))
        return ArenaHudLine(w);
    if (verb == "hover" && n == 1)
    {
        int32_t x = 0, y = 0;
        std::string error = CellCentre(w[1], x, y);
        if (error.empty())
        {
            ToolScriptDevice().cursorX = x;
            ToolScriptDevice().cursorY = y;
            Frames(1);
        }
        return error;
    }
    if (verb == "stat" && n == 1)
        return StatText(w[1]);
    if (verb == "slide" || verb == "get" || verb == "saves" || verb == "mods" || verb == "modtext")
        return SaveAndOptionsVerb(w);
    if (verb == "echo" && n == 1)
    {
        std::printf("%s\n", w[1].c_str());
        return "";
    }
    // The helpers from here on are asked in turn, and "-" means the line is not theirs. An empty
    // text is a success and must not be taken for that.
    if (std::string battle = BattleVerb(w); battle != "-")
        return battle;
    // The core's battle orders (aclick, arclick, aunits...) as the core tool has them.
    if (std::string acted = RunArenaActionVerb(m_session, w); acted != "-")
    {
        // Printed at once, so the changes an order made appear before those of the frame that
        // follows the line.
        PrintChanges();
        return acted;
    }
    if (std::string journal = JournalScreensVerb(Core(), w); journal != "-")
        return journal;
    if ((verb == "town" && (n == 1 || n == 2)) || (verb == "build" && n == 1) || (verb == "townview" && n == 0) ||
        (verb == "levelcap" && n == 1))
        return TownScreensVerb(Core(), w);
    // Setup is asked first. The trade verbs get the line only if Setup did not take it, so an
    // error from a bad Setup value is returned and not covered by a second attempt.
    bool handled = false;
    std::string error = Setup(w, handled);
    if (!handled && ScreensTradeVerb(Core(), w, error))
        return error;
    if (!handled)
        return "unknown verb " + verb;
    return error;
}

// Returns "-" for a verb it does not know and also for a known one with the wrong number of words,
// so Line goes on to the next helper.
std::string ScreensRun::BattleVerb(const std::vector<std::string>& w)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "scene" && n == 0)
    {
        std::printf("scene rendering %d\n", g_geometry && g_geometry->IsSceneDrawing() ? 1 : 0);
        return "";
    }
    if (verb == "arena" && n == 2)
    {
        MRVUNIT* attacker = UnitNamed(w[1]);
        MRVUNIT* defender = UnitNamed(w[2]);
        if (!attacker || !defender)
            return "no unit " + (attacker ? w[2] : w[1]);
        // A mission still loading reaches the world map first.
        for (int32_t i = 0; i < 3000 && Core().gameLoading; ++i)
            Frames(1);
        // The defender comes first in this call, although the verb names the attacker first:
        // "arena A D" passes D and then A.
        if (!Core().Battle().TryAttack(*defender, *attacker, false, false))
            return "no battle between " + w[1] + " and " + w[2];
        if (Core().gameMode != MRV_GAME_MODE_ARENA)
            Core().Battle().WriteBattleSave();
        // Frames until the HUD stands (at most a minute of frames).
        for (int32_t i = 0; i < 3000 && !ArenaHud(); ++i)
            Frames(1);
        PrintChanges();
        return ArenaHud() ? "" : "the battle HUD did not open";
    }
    if (verb == "endbattle" && n == 1 && (w[1] == "win" || w[1] == "lose"))
    {
        if (Core().gameMode != MRV_GAME_MODE_ARENA)
            return "no battle";
        // The losing side's units fall; the battle end then runs as in play.
        const char* player = PlayerSide()->raceName.GetText();
        const bool win = w[1] == "win";
        // Compares "is on the player's side" with win, and the units where the two differ fall. On
        // win an enemy gives false against true and falls, while an own unit is spared. On lose an
        // own unit gives true against false and falls, while the enemy is spared.
        for (const ZPUID& id : Core().arenaScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                if (unit->side.EqualNoCase(player) != win)
                    unit->hp = 0;
        // Stops when the end screen opens or the game leaves the arena, whichever comes first;
        // both count as the end below.
        for (int32_t i = 0; i < 3000 && Core().gameMode == MRV_GAME_MODE_ARENA &&
                            !Core().Screens().IsInterfaceOpen("ArenaEndInterface");
             ++i)
            Frames(1);
        PrintChanges();
        if (Core().Screens().IsInterfaceOpen("ArenaEndInterface") || Core().gameMode != MRV_GAME_MODE_ARENA)
            return "";
        // After a wait in vain the error names the units that still have effects running or
        // attacker records open, together with the arena's state, to show what the battle may be
        // waiting for.
        std::string busy;
        for (const ZPUID& id : Core().arenaScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                if (unit->HasRunningFx(true) || !unit->attackerRecords.empty())
                    busy += " " + std::string(unit->unitId.GetText());
        return "the battle did not end (arena state " + std::to_string(Core().Battle().arenaState) +
               ", busy:" + (busy.empty() ? std::string(" none") : busy) + ")";
    }
    if (verb == "skills" && n == 0)
    {
        GMMRV_ARENA_INTERFACE* hud = ArenaHud();
        if (!hud)
            return "the battle HUD is not open";
        // The skill bar may belong to no unit. The line then shows "-" with 0 action points, and
        // the loop below prints no buttons.
        const MRVUNIT* unit = MRVUNIT::FromId(hud->GetSkillBarUnit());
        const MRVITEM* used = Core().GetUsedItem();
        std::printf("skills %s %u mode %d item %s ap %d\n", unit ? unit->unitId.GetText() : "-",
                    hud->GetSkillIndexes().GetCount(), int(Core().Actions().GetTargetingMode()),
                    used ? used->id.GetText() : "-", unit ? int(const_cast<MRVUNIT*>(unit)->GetActionPoints()) : 0);
        for (uint32_t i = 0; unit && i < hud->GetSkillIndexes().GetCount(); ++i)
        {
            const int32_t index = hud->GetSkillIndexes()[i];
            // The bar keeps indexes into the unit's skill list. One that is negative or past the
            // end gives "-" instead of a read outside the list.
            const MRVSKILL* skill = index >= 0 && uint32_t(index) < unit->skills.entries.GetCount()
                                        ? unit->skills.entries[uint32_t(index)].skill
                                        : nullptr;
            // Place and hot key follow from the button's position in the bar, as if no further
            // unit were to act. The id printed is the base plus that position, which is the window
            // id a click line can use.
            const SkillButtonPlace place = GMMRV_ARENA_INTERFACE::PlaceSkillButton(int32_t(i), false);
            std::printf("skill %u %s id %d hotkey %s\n", i, skill ? skill->id.GetText() : "-",
                        int(GMMRV_ARENA_INTERFACE::kSkillButtonBase + int32_t(i)), place.hotKey ? place.hotKey : "-");
        }
        return "";
    }
    if (verb == "pick" && n == 1)
    {
        // A click like that of the click verb, but on a cell of a grid, which is found by its
        // position and not by an id of its own.
        int32_t x = 0, y = 0;
        std::string error = CellCentre(w[1], x, y);
        if (!error.empty())
            return error;
        ToolScriptDevice().cursorX = x;
        ToolScriptDevice().cursorY = y;
        Frames(1);
        Button(1, true);
        Frames(1);
        Button(1, false);
        Frames(1);
        return "";
    }
    return "-";
}

std::string ScreensRun::SaveAndOptionsVerb(const std::vector<std::string>& w)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "slide" && n == 2)
    {
        // The slider moved as a drag moves it: it reports the move (4008).
        int32_t id = 0;
        float value = 0.0f;
        ZPUID slider;
        if (!ToolParseInt(w[1], 0, 1 << 30, id) || !ToolParseFloat(w[2], value) || !FindWindow(id, slider))
            return "slide ID V: no slider " + w[1];
        // The value is passed by its address. That works because SendMessage returns only after
        // the window has handled the message, while the local is still alive.
        g_gui->SendMessage(&slider, 4006, reinterpret_cast<intptr_t>(&value), 0);
        return "";
    }
    if (verb == "get" && n == 1)
    {
        bool found = false;
        const char* name = w[1].c_str();
        int32_t whole = 0;
        float real = 0.0f;
        // Tried as a whole number, then as a real, then as text; the first that fits decides how
        // the value is printed. For text the found flag decides, so an empty value is printed and
        // not reported as missing.
        if (ReadIntSetting(name, whole))
        {
            std::printf("get %s = %d\n", name, int(whole));
            return "";
        }
        if (ReadFloatSetting(name, real))
        {
            std::printf("get %s = %f\n", name, double(real));
            return "";
        }
        const char* text = g_kernel->GetStringVar(name, &found);
        if (found)
        {
            std::printf("get %s = %s\n", name, text ? text : "");
            return "";
        }
        return "no settings variable " + w[1];
    }
    if (verb == "saves" && n == 0)
    {
        ZPUID list;
        // The save screen's list is tried first, then the load screen's. When both are open, the
        // saves listed are those of the save screen.
        if (!FindWindow(kSaveList, list) && !FindWindow(kLoadList, list))
            return "no list of saves is open";
        const int32_t count = int32_t(g_gui->SendMessage(&list, 1001, 0, 0));
        for (int32_t i = 0; i < count; ++i)
        {
            const char* text = reinterpret_cast<const char*>(g_gui->SendMessage(&list, 1012, i, 0));
            std::printf("save \"%s\"\n", text ? text : "");
        }
        return "";
    }
    // The verbs above work with any screen open; those from here on need the options screen, so
    // the test stands between the two groups.
    auto* options = dynamic_cast<GMMRV_OPTIONS_INTERFACE*>(Core().Screens().GetInterfaceByName("OptionsInterface"));
    if (!options || !options->isOpen)
        return "the options screen is not open";
    if (verb == "mods" && n == 0)
    {
        for (const ModListEntry& entry : options->modsPage->entries)
            std::printf("mod %s state %d\n", entry.packName.GetText(), int(entry.state));
        return "";
    }
    if (verb == "modtext" && n == 0)
    {
        // Reads the page's controls into the edited values first, so the text printed includes
        // what was just changed on the screen.
        options->ReadPage();
        std::printf("modtext \"%s\"\n", options->editedMods.GetText());
        return "";
    }
    return "unknown verb " + verb;
}

// The screens session: the core with the GUI, the game state asked for.
class ScreensSession
{
public:
    // The order matters: the settings variable and the probe screens come before CreateCore, the
    // listener right after it, and the game state last. Returns false after printing a reason when
    // the save or the mission does not load. The saved-game branch sets no mode of its own, while
    // the other two do.
    bool Open(const ScreensOptions& options)
    {
        if (!m_session.Open(options.core))
            return false;
        // The game state asked for comes at once: no logo or intro video.
        ZP_CPU& kernel = m_session.Kernel();
        bool found = false;
        // Asked only for the found flag. The variable is created when it is missing and set in
        // both cases, so it ends as 1 whatever it was before.
        kernel.GetIntVar("bSkipLogoAndIntro", &found);
        if (!found)
            kernel.CreateScriptVariable("bSkipLogoAndIntro", "int", 1, 0);
        kernel.SetIntVar("bSkipLogoAndIntro", 1);
        if (options.core.probeScreens)
            m_session.MakeProbeScreens();
        if (!m_session.CreateCore())
            return false;
        GMMRVCORE& core = m_session.Core();
        // Attached before a save or a mission starts, so the sounds and script events of the start
        // are recorded too and appear in the first PrintChanges.
        core.AttachListener(&m_trace);
        if (!options.save.empty())
        {
            // The saved game starts as the load screen starts it.
            if (!core.Saves().StartLoadGame(options.save.c_str()))
                return ToolFail("the saved game '%s' could not be loaded", options.save.c_str()), false;
            return true;
        }
        if (options.hasMission)
        {
            // The mission starts as the game starts it: sides, units, towns
            // and map objects, the player's side and first turn.
            if (!core.Missions().StartScene(options.mission.c_str(), 0, 0, false) || !core.worldScene.GetHexmap())
                return ToolFail("the mission '%s' could not be loaded", options.mission.c_str()), false;
            // Reached only when the scene started and has a hex map, so the world-map mode does
            // not run without a map.
            core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
            // The world map's camera is the core's: its first step brings
            // the player's leader into view.
        }
        else
            core.SetGameMode(MRV_GAME_MODE_MAIN_MENU);
        return true;
    }
    CoreGame& Session() { return m_session; }
    void Close()
    {
        m_session.Close();
    }

private:
    CoreGame m_session;
    // The core holds this object's address once Open has attached it, so the session should be
    // closed through Close while both still exist.
    CoreTrace m_trace;
};

// The log hook is a plain function and cannot carry the run along, so the run is found here. Null
// means no run is listening and warnings are dropped. RunScreensRect does not set it, so its
// script collects no warnings.
ScreensRun* s_run = nullptr;

int RunScreensList(const ZpToolArgs& args)
{
    ScreensOptions options;
    if (!ParseScreensOptions(args, options) || !options.core.words.empty())
        return ToolUsage("screens");
    CoreGame session;
    if (!session.Start(options.core))
        return 1;
    uint32_t count = 0;
    // Lists the registered screens whether or not they can be opened. The session is only started,
    // without a mission, a save or a script, and a stray word is refused above.
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext(), ++count)
        std::printf("%s\n", screen->GetName().GetText());
    std::printf("screens %u\n", count);
    session.Close();
    return 0;
}

int RunScreensFind(const ZpToolArgs& args)
{
    ScreensOptions options;
    if (!ParseScreensOptions(args, options) || options.core.words.size() != 1)
        return ToolUsage("screens");
    CoreGame session;
    if (!session.Start(options.core))
        return 1;
    GMMRV_INTERFACE* screen = session.Core().Screens().GetInterfaceByName(options.core.words[0].c_str());
    if (screen)
        std::printf("found %s\n", screen->GetName().GetText());
    else
        std::printf("none\n");
    session.Close();
    // The session is closed by now, so the pointer is only tested for null here and no longer
    // followed.
    return screen ? 0 : 1;
}

// Kept outside the run because lines are wanted from the start of the game on, before a ScreensRun
// exists.
bool s_screenLog = false;

void CollectWarning(const std::string& line)
{
    // These lines are printed at once, in the order in which the core writes them, whereas
    // warnings wait for the next PrintChanges. A line has a tag of four characters in front; the
    // text is looked for behind it and must begin with one of the three phrases.
    if (s_screenLog && line.size() > 4)
    {
        // The core's screen, mode and battle-wait lines, as run.log has them.
        const size_t text = line.find_first_not_of(' ', 4);
        if (text != std::string::npos &&
            (line.compare(text, 7, "screen ") == 0 || line.compare(text, 10, "game mode ") == 0 ||
             line.compare(text, 16, "Arena waits for ") == 0))
            std::printf("%s\n", line.c_str() + text);
    }
    // Independent of the part above. "[WW]   no picture" is passed on as "no picture", without the
    // tag and the blanks.
    if (s_run && (line.compare(0, 4, "[WW]") == 0 || line.compare(0, 4, "[EE]") == 0))
    {
        std::string text = line.substr(4);
        while (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        s_run->Warn(text);
    }
}

// Serves both shot and run. A null shot means run: the first word is then the script's path, no
// screen is opened here and nothing is drawn. Otherwise the first word is the screen to show, and
// the picture goes to *shot at the end. Returns 0, or non-zero once the start, the message, a
// script line or the picture fails.
int RunScripted(ScreensOptions& options, const std::string& text, const std::string* shot)
{
    ScreensSession screens;
    // The screen lines of the start too.
    s_screenLog = options.screenLog;
    // Hooked in before the session opens, or the screen lines of the start would be lost. s_run is
    // still null at that time, so warnings of the start are not kept.
    if (options.screenLog)
        screens.Session().SetLogHook(&CollectWarning);
    if (!screens.Open(options))
    {
        s_screenLog = false;
        return 1;
    }
    CoreGame& session = screens.Session();
    // The 3-D scene is drawn only for a picture; a script run gets by without it.
    session.SetDrawScene(shot != nullptr);
    // The kernel's step is the frame's: fades and screen timers run by it.
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = float(options.step) / 1000.0f;
    ScreensRun run(session, options.step);
    run.SetScreenSize(options.core.width, options.core.height);
    // Set before the hook goes in for good two lines below, so a warning finds its run from then
    // on.
    s_run = &run;
    s_screenLog = options.screenLog;
    session.SetLogHook(&CollectWarning);
    // Compares with an empty snapshot and so prints the state the game started in; later lines
    // show only what changed since.
    run.PrintChanges();
    int rc = 0;
    if (shot)
    {
        // The message first, as the game's askers send theirs before they
        // show the screen.
        const std::string& name = options.core.words[0];
        // The pause box stays only while the game is paused.
        if (strcasecmp(name.c_str(), "PauseBoxInterface") == 0)
            session.Core().View().TurnTimer().SetPausedState(true);
        if (!options.msg.empty())
        {
            // Built as a line of the script's msg verb, so the arguments are read and checked in
            // one place: "--msg ls 5 Hi" for screen Foo becomes msg Foo ls 5 Hi.
            std::vector<std::string> words{"msg", name};
            words.insert(words.end(), options.msg.begin(), options.msg.end());
            const std::string error = run.Line(words);
            if (!error.empty())
                rc = ToolFail("--msg: %s", error.c_str());
        }
        session.Core().ShowInterface(name.c_str(), true);
        GMMRV_INTERFACE* screen = session.Core().Screens().GetInterfaceByName(name.c_str());
        run.PrintChanges();
        // A refusal is printed but leaves rc at 0, so the script still runs and the picture is
        // still taken. The open verb of a script is stricter and ends the run.
        if (!screen || !screen->isOpen)
            std::printf("refused %s\n", name.c_str());
    }
    // Skipped when the message already failed. For a shot without --script the text is empty.
    if (rc == 0)
        rc = ToolRunScriptLines(
            text,
            [&run](const std::vector<std::string>& words) {
                // A line that worked is followed by one frame, so its effect has a chance to show
                // before the changes are printed. After a failed line no frame runs, and the error
                // goes back to the script runner.
                std::string error = run.Line(words);
                if (error.empty())
                    run.Frames(1);
                return error;
            },
            "error line ", [&run] { run.PrintChanges(); });
    if (rc == 0 && shot)
    {
        // The frames let fades and opening effects go on before the picture; with --frames 0 it
        // shows the state right after the script. The back buffer is read only after the last
        // frame.
        run.Frames(options.frames);
        run.PrintChanges();
        ZPUID top;
        GMMRV_INTERFACE* screen = session.Core().Screens().GetTopInterface(top) ? ScreenOf(top) : nullptr;
        std::printf("top %s\n", screen ? screen->GetName().GetText() : "none");
        PngImage picture;
        ZP_GRAPHICS* graphics = session.Graphics();
        if (!graphics || !ReadBackBuffer(graphics->GetDevice(), picture) || !WriteToolPng(*shot, picture))
            rc = ToolFail("cannot write '%s'", shot->c_str());
    }
    // Undone in reverse: first the hook, then the pointer, then the session. A line logged while
    // the session closes would otherwise reach a run that is on its way out.
    session.SetLogHook(nullptr);
    s_run = nullptr;
    s_screenLog = false;
    screens.Close();
    std::fflush(stdout);
    return rc;
}

int RunScreensShot(const ZpToolArgs& args)
{
    ScreensOptions options;
    // Set before parsing, so they are defaults that --size can replace. The backend below is set
    // after parsing and holds whatever the options said, because the picture is read from the
    // device's back buffer.
    options.core.width = 1280;
    options.core.height = 1024;
    if (!ParseScreensOptions(args, options) || options.core.words.size() != 1 || options.out.empty())
        return ToolUsage("screens");
    options.core.backend = "gl";
    std::string text;
    if (!options.script.empty())
    {
        std::vector<unsigned char> bytes;
        // The script is read before the game starts, so a missing file ends the command without
        // opening a session.
        if (!ToolReadFile(options.script, bytes))
            return 1;
        text.assign(bytes.begin(), bytes.end());
    }
    // The whole run happens inside the callback, while the lobby of the net session exists. The
    // flag passed along is true when the screen asked for is the hotseat lobby, compared without
    // regard to letter case.
    if (!options.session.empty())
        return WithSessionLobby(options.session, options.wait,
                                strcasecmp(options.core.words[0].c_str(), "HotseatLobbyInterface") == 0,
                                [&options, &text] { return RunScripted(options, text, &options.out); });
    return RunScripted(options, text, &options.out);
}

int RunScreensRun(const ZpToolArgs& args)
{
    ScreensOptions options;
    options.core.width = 1280;
    options.core.height = 1024;
    // Exactly one plain word, the script's path. It is read in full before the game starts, and
    // the null passed on below says that no picture is wanted.
    if (!ParseScreensOptions(args, options) || options.core.words.size() != 1)
        return ToolUsage("screens");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.core.words[0], bytes))
        return 1;
    return RunScripted(options, std::string(bytes.begin(), bytes.end()), nullptr);
}

// The rectangles of a screen's windows, for a driver that clicks at their
// centres in the game's own window.
int RunScreensRect(const ZpToolArgs& args)
{
    ScreensOptions options;
    options.core.width = 1280;
    options.core.height = 1024;
    // The first word is the screen and at least one window word has to follow.
    if (!ParseScreensOptions(args, options) || options.core.words.size() < 2)
        return ToolUsage("screens");
    ScreensSession screens;
    if (!screens.Open(options))
        return 1;
    CoreGame& session = screens.Session();
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = float(options.step) / 1000.0f;
    ScreensRun run(session, options.step);
    std::string error;
    if (!options.script.empty())
    {
        // The way to the window first (a page of the screen, a question).
        std::vector<unsigned char> bytes;
        if (!ToolReadFile(options.script, bytes))
            error = "cannot read " + options.script;
        else if (ToolRunScriptLines(
                     std::string(bytes.begin(), bytes.end()),
                     [&run](const std::vector<std::string>& words) {
                         // The same steps as in RunScripted, but without the printing of changes
                         // after each line, so the output is mainly the rectangles asked for.
                         std::string failed = run.Line(words);
                         if (failed.empty())
                             run.Frames(1);
                         return failed;
                     },
                     "error line ", nullptr) != 0)
            error = "the script failed";
    }
    // Opened only when the script has not already done so, since showing it again could undo the
    // page the script went to.
    if (error.empty() && !run.IsOpen(options.core.words[0]))
        error = run.Line({"open", options.core.words[0]});
    if (error.empty())
        run.Frames(options.frames);
    // Stops at the first word that fails; the rectangles before it are already printed.
    for (size_t i = 1; i < options.core.words.size() && error.empty(); ++i)
        error = run.PrintRect(options.core.words[i]);
    // Closed before the error is reported, so good and bad runs end the same way. The error is a
    // string of its own and does not depend on the session.
    screens.Close();
    if (!error.empty())
        return ToolFail("%s", error.c_str());
    return 0;
}

int LandCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    const int32_t layer = GameLandKinds::FindLandKindByName(args[1].c_str());
    // A negative layer means the name is no land kind; the race is then not asked for, as it is
    // worked out from the layer.
    if (layer < 0)
    {
        std::printf("none\n");
        return 1;
    }
    std::printf("layer %d race %d\n", layer, GameLandKinds::LandLayerToRace(layer));
    return 0;
}

int ItemClassCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    const int32_t type = GetItemClassId(args[1].c_str());
    // The class is printed even when it is negative, and the exit code tells a script the same
    // thing.
    std::printf("class %d\n", type);
    return type < 0 ? 1 : 0;
}

int ItemTargetCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    // Exits with 0 in any case: 0 is the value for no target, so a failure could not be told from
    // it here.
    std::printf("target %d\n", GetItemTargetId(args[1].c_str()));
    return 0;
}

// The prices of the town screens and of the shop and spell book, by kind.
int PriceCommand(const ZpToolArgs& args)
{
    // Only the three town prices are picked out. Any other word, and a missing one, goes to the
    // trade command, which has to deal with bad input as well.
    if (args.size() >= 2 && (args[1] == "heal" || args[1] == "resurrect" || args[1] == "hire"))
        return ScreensTownPriceCommand(args);
    return ScreensTradePriceCommand(args);
}

int PlaceCommand(const ZpToolArgs& args)
{
    int32_t v[6] = {};
    if (args.size() != 8 || args[5] != "--screen")
        return ToolUsage("screens");
    // Where the six numbers stand among the words: X, Y, W and H at 1 to 4, the literal --screen
    // at 5, the screen's size at 6 and 7.
    const size_t at[6] = {1, 2, 3, 4, 6, 7};
    // Only X and Y may be negative. A quarter of the 32-bit range is the limit, so that adding a
    // size to a position cannot overflow: twice INT32_MAX / 4 is still about half the range.
    for (int i = 0; i < 6; ++i)
        if (!ToolParseInt(args[at[i]], i < 2 ? INT32_MIN / 4 : 0, INT32_MAX / 4, v[i]))
            return ToolUsage("screens");
    const RECT r = PlaceRectAt(POINT{v[0], v[1]}, RECT{0, 0, v[2], v[3]}, RECT{0, 0, v[4], v[5]});
    std::printf("rect %d %d %d %d\n", int(r.left), int(r.top), int(r.right), int(r.bottom));
    return 0;
}

// A row holds the command word, its arguments, a short description, the function and, for most, a
// longer text; rows without that text leave it empty. The functions get the command word as
// args[0], so one that takes a single name asks for two words. The long texts spell out the output
// formats, so a changed printf above needs its text here changed with it.
const ZpToolVerb kScreensVerbs[] = {
    {"list", "[--program DIR] [--set NAME=VALUE]...", "the game's screens in the core's order", RunScreensList,
     "prints each registered name, one a line, in the order the core keeps them,\n"
     "  then \"screens N\""},
    {"find", "NAME [--program DIR]", "a screen by its name (any letter case)", RunScreensFind,
     "prints \"found REGISTERED\" (the name as registered), or \"none\" (exit 1)"},
    {"shot",
     "NAME [GAME] [--size WxH] [--msg SIG ARG...] [--script F] [--frames N] --out F.png",
     "one screen shown over the headless game and drawn to a PNG", RunScreensShot,
     "GAME: --mission [M] | --save FILE | --bare, and --program DIR, --set NAME=VALUE\n"
     "the game core on the sample game (--mission without a name: the sample mission\n"
     "  resources\\maps\\mission_vale.scene; --bare or nothing: the main-menu state), the\n"
     "  screen shown with force, the --msg message sent to it, the --script run, N frames\n"
     "  (3), then the PNG of the screens over the scene (gl device, 1280x1024 unless --size);\n"
     "  prints \"open NAME\" or\n"
     "  \"refused NAME\", the changes as screens run prints them, then \"top NAME|none\"\n"
     "--session SCRIPT: a net session script (zptool net session) run on the hub first; the\n"
     "  lobby screens and boxes see its first user's lobby; --wait S: it waits S s for the others"},
    {"run",
     "SCRIPT [GAME] [--size WxH] [--step MS] [--screen-log]",
     "a script of the screens' verbs over the headless game", RunScreensRun,
     "GAME as for shot; one line a step, a frame after each (--step MS, 20); prints\n"
     "  every change:\n"
     "  \"open NAME\", \"close NAME\", \"top NAME|none\", \"mode N\", \"box TYPE \\\"CAPTION\\\"\n"
     "  \\\"TEXT\\\"\", \"boxanswer N\", \"gsound EVENT\", \"script \\\"EVENT\\\" \\\"P1\\\" \\\"P2\\\" N\",\n"
     "  \"warn \\\"TEXT\\\"\" (warning and error lines of the log), \"quit\" (the kernel was asked\n"
     "  to quit)\n"
     "--screen-log: also the core's \"screen NAME opened|closed\", \"game mode A -> B\" and \"Arena\n"
     "  waits for ...\" lines\n"
     "  as run.log has them, in their order\n"
     "verbs: open NAME (\"refused NAME\" and exit 1 when it stays shut) |\n"
     "  wait-open NAME [FRAMES] (frames until it opens, 500 at most; else \"timeout NAME\", exit 1) |\n"
     "  attack UNIT (two clicks of the selected unit on that unit's hex) | goto HEX (the same on\n"
     "  a world-map hex) |\n"
     "  leave (out of a finished battle, as the end screen's leave button) |\n"
     "  openi NAME BUSY (\"= 0|1\") | close NAME | escape |\n"
     "  msg NAME SIG ARG... (\"= R\"; b 0|1, l u numbers, f real, s text, n unit\n"
     "  name or -, p 0) | click ID | rclick ID | press ID | dblclick ID |\n"
     "  drag ID TOID | key K | hold K | release K | type TEXT (its letters typed) | erase N\n"
     "  (N backspaces typed) | frames N | text ID\n"
     "  (\"text ID \\\"...\\\"\") | query ID (\"query ID shown S enabled E\", \"query ID none\"\n"
     "  when no open screen holds it) | pic ID (\"pic ID \\\"TEXTURE\\\"\": the window's picture) |\n"
     "  bar ID (\"bar ID pos P max M\": a progress bar) | answer N\n"
     "  (clicks the box button of that answer) | mode N | busy 0|1 | set NAME=VALUE |\n"
     "  aidebug 0|1 (the AI debug view: the acting side's logic tree over the world map) |\n"
     "  sidetype SIDE computer|human (who plays the world map's side) |\n"
     "  echo WORD | version N (the minor version the kernel read) | gold N | resource NAME N (gold,\n"
     "  stone, mira, life_mana, infernal_mana, grove_mana, runstone_mana, death_mana) |\n"
     "  unit NAME DESC [side S] [hex H] |\n"
     "  item UNIT ITEM N | select UNIT | hp UNIT N | turn N | state (\"state mode M\n"
     "  turn T side S gold G\") | daytime N (0..3) | camera (\"camera target X Y Z\": the\n"
     "  world map's camera target) | clickat X Y|unit:NAME|hex:N (a click at GUI coordinates, or\n"
     "  where a unit or a hex centre shows under the camera) | rects KEY:ID... (\"rects KEY L T R\n"
     "  B\" per window, unit:NAME or hex:N as rect finds it; the word hexes prints the hexes as\n"
     "  rect does) | mouseat X Y (the\n"
     "  mouse moved there, no click) | hoverhex (\"hoverhex N\": the world map's hovered hex, -1\n"
     "  none) |\n"
     "  attention ID (\"attention ID 0|1\": a button's attention state) |\n"
     "  lines NAME (\"line CAPTION shown S rect L T R B\" per laid-out line of that info\n"
     "  screen, relative to its panel) | panel NAME (\"panel NAME rect L T R B\") |\n"
     "  mapobject HEX (\"mapobject HEX kind K\": the map object's tooltip, as a right click) |\n"
     "  drop GRID[:N] TOID|GRID[:N] (drags the grid's N-th cell, the first without N, onto the\n"
     "  window or that cell) | hover GRID[:N] (the cursor over that cell) | cells GRID (\"cell\n"
     "  GRID X Y \\\"NAME\\\" [LABEL]\" per cell: a unit's text id or an item's id and count) |\n"
     "  stat S (\"stat S \\\"TEXT\\\"\": stat S's value in the stat inventory, by number or name) |\n"
     "  level UNIT N | exp UNIT N (the unit's level or experience set) | page (\"page N\": the\n"
     "  unit card's page, -1 when none) |\n"
     "  attack A D (\"attack 0|1 mode M\": A attacks D on the world map) | hint [TEXT] (the battle\n"
     "  HUD's hint shown: \"hint \\\"TEXT\\\" fade F\") | log [TEXT] (a battle-log line added:\n"
     "  \"log \\\"TEXT\\\"\", lines joined by \\\\n) | hover UNIT (the HUD's preview of that unit:\n"
     "  \"preview \\\"LINE\\\"\" per line, then \"marked PANEL\") | bubble UNIT TEXT (a battle message\n"
     "  rising over the unit: \"bubbles N last x X y Y\", the texts shown, the newest's corner) |\n"
     "  hud (\"hud panels N pane living|fallen\", then \"hudpanel I UNIT living|fallen rect L T R B\n"
     "  window 0|1\" per unit panel of the battle HUD) |\n"
     "  scene (\"scene rendering 0|1\": the 3-D scene drawn or not) | arena A D (A attacks D,\n"
     "  the battle fought at once; waits for the battle HUD) | endbattle win|lose (the other\n"
     "  side's units, or the player's, fall; waits for the end screen) | skills (\"skills UNIT\n"
     "  N mode M item ITEM|- ap A\": the bar's unit and buttons, the targeting mode, the used\n"
     "  item, the unit's action points; then \"skill I SKILL id ID hotkey KEY|-\" per button) | pick\n"
     "  GRID[:N] (a click on the grid's N-th cell, the first without N) | the core's battle\n"
     "  orders as zptool core run has them (aclick, arclick, skill, useitem, defend, pass,\n"
     "  targets, canuse, cover, coveranswer, aunits, ascenes, await) |\n"
     "  slide ID V (the slider moved to V: it reports the move, 4008) | get NAME (\"get NAME = V\"\n"
     "  as zptool settings prints it) | saves (\"save \\\"NAME\\\"\" per line of the open list of\n"
     "  saves) | mods (\"mod NAME state S\" per entry of the options screen's modifications\n"
     "  page: 0 off, 1 on, 2 blocked) | modtext (\"modtext \\\"TEXT\\\"\": the edited text of active\n"
     "  modifications) |\n"
     "  shop OBJECT UNIT (the shop screen's shop, by the map object's name, and buyer) |\n"
     "  shopview (\"shopview open 0|1 type T town 0|1 buyer UNIT caller SCREEN return SCREEN\": the shop\n"
     "  screen's state; town 1 when its shop is the open town's) |\n"
     "  learn SPELL (\"learn SPELL 0|1\": the spell book opened at the spell, which it learns) |\n"
     "  spells (\"spell NAME learnt 0|1\" per entry of the player side's spell list) |\n"
     "  town NAME [UNIT] (the town of that unique or shown name opened in the\n"
     "  town view, mode 6; UNIT takes the leader's place first) | build NAME (the town view's\n"
     "  building of that name selected and built: \"build NAME done|refused\") | townview\n"
     "  (\"townview tree T scene \\\"OWNER\\\" loads N signs S/B unhiding 0|1 hiding 0|1\": the open\n"
     "  tree, the cached scene's owner and how often a scene list was read, the signs of the\n"
     "  page's B buildings, the running fades) | levelcap N (the world map's building level\n"
     "  limit, -1 none) |\n"
     "  objective add ID TEXTID main|sec | objective done|fail ID (the objectives panel, with\n"
     "  notice lines) | objectives (\"line I x X y Y alpha A \\\"TEXT\\\"\" per notice line, then\n"
     "  \"objective ID \\\"TEXTID\\\" state S main|sec\" per objective) | journalsave (the journal's\n"
     "  saved text between \"journal-begin\" and \"journal-end\") | journal tasks|dialog N (that page\n"
     "  shown: \"page \\\"TITLE\\\" lines N\", then \"pageline \\\"TEXT\\\"\" per line that is not empty) |\n"
     "  help (\"help topic I step S title \\\"T\\\" video \\\"F\\\" mode M inwindow 0|1\") | veteran UNIT\n"
     "  (the unit leaves the map for the kept veterans) | veterans (\"veterans kept N\", then\n"
     "  \"fetch rows N first F selected S scroll 0 MAX\" and \"row UNIT\" per row of the\n"
     "  fetch-veteran screen; veterans scroll N: its scroll bar moved to N first) | where UNIT\n"
     "  (\"where UNIT hex H side S hidden 0|1 map 0|1\") | savegame FILE (the running game saved)\n"
     "msg p: 0, @UNIT (a unit's address) or a list of texts split at commas; msg n: UNIT or\n"
     "  @UNIT\n"
     "window ids are looked up in the top screen's windows first, then in the other\n"
     "  open screens'; keys are virtual-key codes; a bad line prints \"error line N:\n"
     "  WHY\" and ends the run (exit 1)"},
    {"dialog", "FILE", "a dialog script (a host path) as the dialog screen reads it", ScreensDialogCommand,
     "prints \"dialog \\\"NAMEID\\\" nodes N\", then per node \"node NAME speaker \\\"ID\\\" text \\\"ID\\\"\n"
     "  delay D\" and per answer \"answer \\\"ID\\\" link \\\"NAME\\\" event \\\"NAME\\\"\""},
    {"help", "FILE", "a help index (a host path) as the help screen reads it", ScreensHelpCommand,
     "prints \"topic I file \\\"F\\\" name \\\"ID\\\" desc \\\"ID\\\"\" per topic, then \"topics N\""},
    {"statline", "--unit DESC [--level N] [--exp N] ID... [--program DIR]",
     "the unit card's stat lines of a unit made from a description", ScreensStatlineCommand,
     "prints \"line ID \\\"TEXT\\\" shown 0|1\" per id (texts translated; shown 0: the line is\n"
     "  hidden), \"line ID none\" (exit 1) for an id without a rule"},
    {"training", "--need N --factor F", "the gold that training asks for N points of experience",
     ScreensTrainingCommand,
     "prints \"cost C\": N x F in single precision, truncated (F 0 is the default 10);\n"
     "  \"cost none\" (exit 1) for a price beyond the 32-bit range"},
    {"rect", "NAME ID... [GAME] [--size WxH] [--script F] [--frames N]", "windows' pixel rectangles",
     RunScreensRect,
     "GAME as for shot; the --script run as run runs it, the screen shown with force unless\n"
     "  open, N frames (3);\n"
     "  prints \"rect L T R B\" per window ID (looked up as run looks up ids; unit:NAME and hex:N:\n"
     "  three pixels around the unit or the hex centre under the game's camera, the arena's hexes\n"
     "  in a battle), \"refused NAME\" when the screen stays shut; the word hexes prints \"hex N X Y\n"
     "  FLAGS NEIGHBOURS\" for every hex whose centre is on the screen; exit 1 when a screen or\n"
     "  window is missing"},
    {"price", "buy|sell|spell|heal|resurrect|hire OPTION...", "the prices of shops, spells and towns",
     PriceCommand,
     "buy|sell --gold-cost G [--discount D]: \"cost C\" (--discount only with buy): buy, an item of\n"
     "  that gold cost bought at BuyPriceCoef percent less the discount D (percent), never below\n"
     "  the sell price; sell, at SellPriceCoef percent\n"
     "spell --cost C --lord L --kind K: \"cost C\", a spell cost of kind K (0 learning, 1 casting,\n"
     "  2 rune) for lord type L (0 the mage lord pays less for learning and casting)\n"
     "heal --missing N --gold G [--heal-cost C] [--discount D]: \"heal H cost C\" (C 1 unless\n"
     "  given; --discount: a town leader with that discount)\n"
     "resurrect --level L --leadership-cost K [--discount D]: \"cost C\" (the default costs)\n"
     "hire --cost C [--level L --veteran] [--discount D]: \"cost C\" (a veteran above level 1\n"
     "  costs L x 450; --discount: a buyer with that discount)"},
    {"place", "X Y W H --screen W H", "where an info panel of that size lands at a point",
     PlaceCommand,
     "prints \"rect L T R B\": the panel moved to (X, Y) and kept on the screen, 2 units\n"
     "  from the right edge and 4 from the bottom, the left and top edges winning"},
    {"lobby-option", "1007|1008|1009|1017 VALUE [--unlimited]", "the lobby option row a set-up value selects",
     ScreensLobbyOptionCommand, "prints row <index> <text id>; --unlimited: 1007 and 1009 offer the unlimited row"},
    {"lobby-rows", "SIDES", "the scroll range of the lobby's player rows", ScreensLobbyRowsCommand,
     "prints range <n>"},
    {"land", "NAME", "the layer and race of a land kind (\"none\" and exit 1 for no land kind)", LandCommand},
    {"itemclass", "NAME", "the item class of a class name (-1 and exit 1 for none)", ItemClassCommand},
    {"itemtarget", "NAME", "the item target of a target name (0 for none)", ItemTargetCommand},
    {"grid", "--cols C --rows R --items N [--program DIR]", "the item grid's scroll bar for that many items",
     ScreensGridCommand,
     "an item grid of C x R visible cells filled column by column with N items; prints\n"
     "  \"scroll enabled 0|1 range 0 MAX\" (MAX: the whole columns beyond the visible ones)"},
    {"filter", "--click I... [--program DIR]", "the category filter's mask after clicks on its buttons",
     ScreensFilterCommand,
     "four category buttons (0 equipment, 1 potions, 2 runes, 3 gems), all shown at first;\n"
     "  each click I turns button I over; prints \"mask M\" after each (-1: all)"},
    {"slots", "--unlocked N [--mirror] --test C,R...", "the party slots a leader may use and where they show",
     ScreensSlotsCommand,
     "for a leader with N unlocked reserve slots (0..4), per slot C,R (column 0..1, row\n"
     "  0..5): \"slot C R yes|no\" (whether it may be used) and \"cell party|reserve|none COL\n"
     "  ROW\" (the grid cell that shows it; --mirror swaps the columns)"},
    {"startcam", "--distance-cells N", "the start-battle camera's distance for leaders N cells apart",
     ScreensStartcamCommand, "prints \"height H\" (%.4f): StartBattleCameraHeight times the distance factor"},
    {"bubbles", "--text T [--font F] [--duration D] [--frames N --dt T] [--x X --y Y]",
     "floating battle texts shown at a screen point and stepped", ScreensBubblesCommand,
     "the text shown at (X, Y) (640, 512) on a 1280x1024 screen (duration D, -1: BubleTime),\n"
     "  then N steps of T seconds; prints \"shown 0|1\", then \"bubble I start S x X y Y alpha A\"\n"
     "  (%.4f) per bubble left: its start time, window corner and opacity"},
    {"panels", "--living L --fallen F --width A", "the battle HUD's panel slots for L living and F fallen units",
     ScreensPanelsCommand,
     "the row's template at the origin, A wide, the pane switch at its right end; prints\n"
     "  \"slot living|fallen I x1 y1 x2 y2\" per slot"},
    {"skillbar", "--buttons N [--next-unit]", "the battle HUD's skill buttons: places and hot keys",
     ScreensSkillbarCommand,
     "N buttons of the skill bar, columns of 8 growing upwards (raised by one row for\n"
     "  --next-unit: a further unit acts in this round); prints \"button I x X y Y hotkey\n"
     "  NAME|-\" per button"},
    {"exptext", "--share S --bonus B [--capped] [--program DIR]", "the experience cell of the battle details",
     ScreensExptextCommand,
     "prints the text shown for a unit that received share S and bonus B (--capped: the\n"
     "  unit is at its level cap), with the sample game's texts"},
    {"viewcam", "[--angles P Y] [--wheel W] [--focus none|SCENE OBJECT BONE] [--steps N --dt T]",
     "the unit-view camera after focusing, turning, zooming and gliding", ScreensViewcamCommand,
     "the camera from its start, focused (none: no object; else the object of the loaded\n"
     "  scene, at its bone), its angles set at once (radians), then N steps of T seconds\n"
     "  with the wheel at W; --program DIR and --set NAME=VALUE as for the core; prints\n"
     "  \"eye X Y Z target X Y Z dist D pitch P yaw Y\" (%.6f each)"},
    {"turntimer", "--from T --dt D --frames N [--remote] [--set NAME=VALUE]...",
     "the turn-timer panel over falling remaining times", ScreensTurntimerCommand,
     "N frames of D seconds with the remaining times T, T - D, ... on the local turn (the\n"
     "  warning off with --remote); --set: a network setting (NetworkTimerWarnBgn, ...);\n"
     "  prints \"show TEXT\" after the first frame and at each change (\"show -\" for the empty\n"
     "  text) and \"tick V\" (%.4f) per warning sound at volume V"},
    {"chat", "SCRIPT [--out FILE.png] [--program DIR] [--set NAME=VALUE]...",
     "the chat panels of a mission lobby's members over the headless game", ScreensChatCommand,
     "SCRIPT lines: those of net session on the hub (user NAME: a member, its panel bound; create,\n"
     "  join, request, ready, kick, wait, setup, history, start, ...; their lines printed as there;\n"
     "  a lobby chat entry reaches each member's panel as the game hands it on) and\n"
     "  chat NAME TEXT | type NAME TEXT (the input's text) | show NAME [one] | hide NAME |\n"
     "  enter NAME (the Enter key; then the lobby settles) | frames N (all members) | view NAME\n"
     "  (\"line AARRGGBB NAME: TEXT\" per line of that member's panel, \"unread 0|1\", \"state 0-3\");\n"
     "  TEXT: the rest of the line, blanks and all, or one quoted word; a map of create is also one\n"
     "  of the program folder; --out: the first member's panel drawn (gl device, 1280x1024)"},
};

} // namespace

ZPTOOL_GROUP("screens", "the game's screens over the headless game core, and the game files' tables", kScreensVerbs,
             nullptr);
