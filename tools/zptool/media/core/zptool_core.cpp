// "zptool core": the game core as the game starts it, headless. The kernel
// makes "GMMRVCORE" by class name over the program folder's services (the
// graphics service on the null Direct3D device, the geometry service, sound
// on the loopback device, the texts), and a script drives its frames, game
// modes, screens, events, window commands and cursor. Stand-in screens can
// take the places of the game's screens that are not built, so the screen
// rules run over the whole list.
#include "zptool.h"
#include "zptool_script_line.h"
#include "zptool_core_game.h"
#include "zptool_core_visibility.h"
#include "zptool_core_actions.h"
#include "zptool_core_battle.h"
#include "zptool_core_save.h"
#include "zptool_core_services.h"
#include "zptool_core_kept.h"
#include "zptool_core_world.h"
#include "zptool_engine.h"
#include "kit/core_trace.h"

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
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
#include <filesystem>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Walks the whole list of registered screens, since the open list holds only ids. An id that no
// screen carries prints as "?".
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
    // Borrowed, so the run must not outlive the session.
    CoreGame& session;
    // Counts the frames of the whole script, whichever verb ran them; the world-map and save verbs
    // are handed it too.
    uint32_t frames = 0;
    // Keeps "quit" to one line, as the kernel goes on saying that it is quitting after the first
    // command that made it so.
    bool quitPrinted = false;
};

// In the order of the core's timeOfDay, 0 to 3.
const char* const kDaytimeNames[4] = {"morning", "noon", "evening", "night"};

// A side of the world map by race name: the side of that name, else the
// side of that race.
MRV_PLAYSIDE* FindSide(GMMRVCORE& core, const std::string& name)
{
    // The scene's own name lookup goes first and the lookup by race second; null means neither
    // knew the name, which the verbs report as no side.
    if (MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(name.c_str()))
        return side;
    return core.GetPlaysideByRaceName(name.c_str());
}

// The side, turn and income verbs; "-" for a line that is none of them.
std::string SideVerb(CoreScriptRun& run, const std::vector<std::string>& w)
{
    // The answer steers the caller: an empty text means the line was done, "-" means it is not a
    // verb of this set, and any other text is the reason the script stops.
    GMMRVCORE& core = run.session.Core();
    const std::string& verb = w[0];
    // The words after the verb. Each verb is tested together with its count, so a known verb with
    // the wrong number of words falls through to "-" and ends as an unknown line.
    const size_t n = w.size() - 1;
    int32_t a = 0;
    // Filled by needSide as a side effect, so a verb may use it only after that call has answered
    // true.
    MRV_PLAYSIDE* side = nullptr;
    // Verbs whose first word names an existing side.
    auto needSide = [&]() -> bool { return n >= 1 && (side = FindSide(core, w[1])) != nullptr; };
    if (verb == "addside" && n == 2)
    {
        // The type is checked before the side is asked for, so a bad number adds no side.
        if (!ToolParseInt(w[2], 0, 2, a))
            return "bad player type";
        // An existing side of that name is taken again, so a second addside line only changes its
        // player type.
        side = core.worldScene.GetOrAddPlaySide(w[1].c_str());
        if (!side)
            return "bad side name";
        side->playerType = a;
        std::printf("side %s race %d\n", side->raceName.GetText(), int(side->race));
        return "";
    }
    // Both verbs take the same words and differ only in where the amount goes.
    if ((verb == "income" || verb == "resource") && n == 3)
    {
        if (!needSide())
            return "no side '" + w[1] + "'";
        const int32_t r = GetResourceIdByName(w[2].c_str());
        if (r < 0 || r >= MRV_RESOURCE_COUNT)
            return "bad resource '" + w[2] + "'";
        if (!ToolParseInt(w[3], INT32_MIN, INT32_MAX, a))
            return "bad amount";
        // income writes the counter for the turn directly, while resource goes through the side's
        // own setter.
        if (verb == "income")
            side->turnCounters[r] = a;
        else
            side->SetResourceAmount(r, a);
        return "";
    }
    if (verb == "percent" && n == 3)
    {
        if (!needSide())
            return "no side '" + w[1] + "'";
        // The number is checked before the word that picks the field, so with both wrong the
        // message is about the number.
        if (!ToolParseInt(w[3], INT32_MIN, INT32_MAX, a))
            return "bad percent";
        if (w[2] == "first")
            side->firstTurnIncomePercent = a;
        else if (w[2] == "res")
            side->incomePercent = a;
        else if (w[2] == "exp")
            side->experiencePercent = a;
        else
            return "percent SIDE first|res|exp N";
        return "";
    }
    if (verb == "kind" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 4, a))
            return "bad game kind";
        // Type and kind are kept equal. Kind 4 is the network game and every other kind clears the
        // flag, so "kind 4" followed by "kind 1" leaves networkGame at 0.
        core.gameType = a;
        core.gameKind = a;
        core.networkGame = a == 4 ? 1 : 0;
        return "";
    }
    if (verb == "difficulty" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 2, a))
            return "bad difficulty";
        core.difficulty = a;
        return "";
    }
    if (verb == "lock" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 1, a))
            return "bad lock";
        core.Turns().LockNextPlaySide(a != 0);
        return "";
    }
    if (verb == "startturn" && n <= 1)
    {
        // A single extra word is accepted only when it is mission, and its presence is what makes
        // the argument of StartTurn true.
        if (n == 1 && w[1] != "mission")
            return "startturn [mission]";
        core.Turns().StartTurn(n == 1);
        return "";
    }
    // The comma runs the call and then gives the empty text that means the line was done. closeall
    // and notify use the same form.
    if (verb == "endturn" && n == 0)
        return core.Turns().RequestEndTurn(), "";
    if (verb == "sides" && n == 0)
    {
        for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        {
            const MRV_PLAYSIDE* s = core.worldScene.Sides.Get(i);
            std::printf("side %s race %d type %d res", s->raceName.GetText(), int(s->race), s->playerType);
            for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
                std::printf(" %d", s->GetResourceAmount(r));
            std::printf("\n");
        }
        return "";
    }
    if (verb == "turn" && n == 0)
    {
        // The mask keeps the index inside the four names even when the number is larger: a
        // timeOfDay of 5 prints 5 and "noon", as 5 & 3 is 1.
        std::printf("turn %d daytime %d %s player %s\n", core.turnNumber, core.timeOfDay,
                    kDaytimeNames[core.timeOfDay & 3], core.playerRaceName.GetText());
        return "";
    }
    if (verb == "change" && (n == 3 || n == 4))
    {
        if (!needSide())
            return "no side '" + w[1] + "'";
        if (!ToolParseInt(w[3], INT32_MIN, INT32_MAX, a))
            return "bad amount";
        if (n == 4 && w[4] != "silent")
            return "change SIDE RES N [silent]";
        // A refused change is a result and not a script error: it prints "change 0" with the
        // amount the side holds, and the script goes on. The fourth word has been checked by now,
        // so n == 4 means silent.
        const bool changed = side->ChangeResource(w[2].c_str(), a, n == 4);
        std::printf("change %d %d\n", changed ? 1 : 0, side->GetResource(w[2].c_str()));
        return "";
    }
    if (verb == "stats" && n == 1)
    {
        if (!needSide())
            return "no side '" + w[1] + "'";
        std::printf("stats %s", side->raceName.GetText());
        // Slots at 0 are left out, which keeps the line short; a side without any count prints
        // just its name.
        for (uint32_t slot = 0; slot < MRV_PLAYSIDE_STAT_COUNT; ++slot)
            if (side->statistics[slot] != 0)
                std::printf(" %u:%d", slot, side->statistics[slot]);
        std::printf("\n");
        return "";
    }
    if (verb == "sign" && n == 1)
    {
        std::printf("sign \"%s\"\n", GetRaceSignTexture(GetRaceIdByName(w[1].c_str())).GetText());
        return "";
    }
    if (verb == "reveal" && n == 7)
    {
        int32_t hex = 0, radius = 0, width = 0, height = 0;
        if (!needSide())
            return "no side '" + w[1] + "'";
        if (w[5] != "--grid" || !ToolParseInt(w[6], 1, 100000, width) || !ToolParseInt(w[7], 1, 100000, height))
            return "reveal SIDE HEX RADIUS 0|1 --grid W H";
        if (!ToolParseInt(w[2], 0, width * height - 1, hex))
            return "hex outside the grid";
        if (!ToolParseInt(w[3], 0, 100000, radius) || !ToolParseInt(w[4], 0, 1, a))
            return "bad radius or replacing flag";
        std::printf("reveal %d\n", side->RevealArea(hex, radius, a != 0, uint32_t(width)) ? 1 : 0);
        // Prints all areas the side has and not only the new one, so that earlier areas now marked
        // as superseded show up as well.
        for (const auto& [at, area] : side->revealedAreas)
            std::printf("area %u %d %u %d %d\n", at, area.radius, area.stamp, area.replacing, area.superseded);
        return "";
    }
    if (verb == "neutrals" && n == 1)
    {
        // The word none is tested before any name lookup and takes the controller away. Otherwise
        // the core is given a pointer to a side that the world scene holds.
        if (w[1] == "none")
            core.neutralsController = nullptr;
        else if (!needSide())
            return "no side '" + w[1] + "'";
        else
            core.neutralsController = side;
        return "";
    }
    if (verb == "control" && n == 1)
    {
        if (!needSide())
            return "no side '" + w[1] + "'";
        // Null when no side controls this one, which prints as "none".
        const MRV_PLAYSIDE* by = core.GetControllingSide(side);
        std::printf("control %s by %s local %d remote %d computer %d\n", side->raceName.GetText(),
                    by ? by->raceName.GetText() : "none", core.IsLocalSide(side) ? 1 : 0,
                    core.IsRemoteSide(side) ? 1 : 0, core.IsComputerSide(side) ? 1 : 0);
        return "";
    }
    if (verb == "events" && n == 0)
    {
        // The records are printed and then cleared, so the next events line shows only what was
        // sent after this one.
        for (const ScriptEventRecord& e : TraceOf(core).GetScriptEvents())
            std::printf("event \"%s\" \"%s\" \"%s\" %d\n", e.eventName.GetText(), e.first.GetText(),
                        e.second.GetText(), e.value);
        TraceOf(core).ClearScriptEvents();
        return "";
    }
    return "-";
}

// Runs one script line. The verbs handled here are tried first, then the other sets in a fixed
// order, and the first answer other than "-" is final. A verb name used in two sets with the same
// word count would therefore reach only the earlier one. Errors come back as text; the caller adds
// the line number and ends the run.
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
        // !(step >= 0.0f) refuses a NaN along with negative steps; the upper limit is one hour per
        // frame.
        if (!ToolParseFloat(w[2], step) || !(step >= 0.0f) || step > 3600.0f)
            return "bad frame time";
        // Rounded once to whole milliseconds, and each frame then gets that value: 0.0166 becomes
        // 17 ms, so 100 frames move the clock by 1700 ms and not 1660. A step under half a
        // millisecond becomes 0.
        const auto milliseconds = uint64_t(std::llround(double(step) * 1000.0));
        for (int32_t i = 0; i < a; ++i)
        {
            run.session.Frame(milliseconds);
            // Counted right after each step, so the total printed below includes the frames of
            // earlier lines.
            ++run.frames;
        }
        std::printf("frame %u mode %d\n", run.frames, core.gameMode);
        return "";
    }
    if (verb == "mode" && n == 1)
    {
        if (!ToolParseInt(w[1], 0, 1000, a))
            return "bad game mode";
        // The mode is printed as the core holds it after the call, which shows whether the request
        // was taken.
        core.SetGameMode(a);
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
        const bool force = n == 3 && w[3] == "force";
        // Only show has a force argument, so "screen open NAME force" is an error and not a
        // silently dropped word.
        if (n == 3 && (!force || w[1] != "show"))
            return "only screen show takes force";
        const char* name = w[2].c_str();
        int result = 0;
        // show takes the core's own entry point. open goes straight to the screen list and passes
        // its present popup-only state along.
        if (w[1] == "show")
            result = core.ShowInterface(name, force) ? 1 : 0;
        else if (w[1] == "open")
            result = core.Screens().OpenInterface(name, core.Screens().IsPopupOnly()) ? 1 : 0;
        else if (w[1] == "close")
        {
            // Closing gives nothing back here, so the line reports 1 whether or not the screen was
            // open.
            core.Screens().CloseInterface(name);
            result = 1;
        }
        else
            return "screen show|open|close NAME";
        std::printf("screen %s %d\n", name, result);
        return "";
    }
    // Without a name the core gets null, the case in which no screen is named to be spared.
    if (verb == "closeall" && n <= 1)
        return core.CloseAllInterfaces(n == 1 ? w[1].c_str() : nullptr), "";
    if (verb == "screens" && n == 0)
    {
        ZPUID top;
        core.Screens().GetTopInterface(top);
        std::string text = "open";
        for (const ZPUID& id : core.Screens().GetOpenInterfaces())
            text += std::string(" ") + ScreenNameOf(id);
        std::printf("%s\n", text.c_str());
        return "";
    }
    if (verb == "top" && n == 0)
    {
        ZPUID top;
        // GetTopInterface fills the id and says whether there is one; the name is looked up only
        // when it answered true.
        std::printf("top %s\n", core.Screens().GetTopInterface(top) ? ScreenNameOf(top) : "none");
        return "";
    }
    if (verb == "event" && (n == 1 || n == 2))
    {
        if (n == 2)
        {
            // The text travels as the second of two strings, with an empty first one. The pack is
            // a named local so that what the message was built from stays alive through OnEvent.
            const auto pack = PackMessage("ss", "", w[2].c_str());
            MESSAGE message(pack.Args());
            core.OnEvent(w[1].c_str(), message);
        }
        else
        {
            // Without a text the handler gets a message that carries no arguments at all.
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
        // Prints the cursor the view reports after the call and not the number asked for.
        core.SetCursor(a);
        std::printf("cursor %d\n", core.View().GetCurrentCursor());
        return "";
    }
    if (verb == "msgbox" && n == 3)
    {
        if (!ToolParseInt(w[3], 0, 1000, a))
            return "bad box type";
        std::printf("msgbox %d\n", core.Screens().ShowMessageBox(w[1].c_str(), w[2].c_str(), a, -1));
        return "";
    }
    if (verb == "command" && n == 4)
    {
        // All four numbers are checked before the command is sent, so a bad one leaves the screens
        // untouched. The window may be -1; the code may not be negative.
        if (!ToolParseInt(w[1], -1, INT32_MAX, a) || !ToolParseInt(w[2], 0, INT32_MAX, b) ||
            !ToolParseInt(w[3], INT32_MIN, INT32_MAX, c) || !ToolParseInt(w[4], INT32_MIN, INT32_MAX, d))
            return "bad command numbers";
        std::printf("command %d\n", core.Screens().OnInterfaceCommand(a, b, c, d));
        // Tested after each command, because any of them may tell the kernel to quit. The script
        // itself goes on with its next line.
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
    if (verb == "start" && (n == 1 || n == 2))
    {
        // The start mode is handed over through kernel variables, so both must be set before
        // RunStartMode. A missing argument is written as an empty text, or the one from an earlier
        // start line would still be there.
        run.session.Kernel().SetStringVar("sMRVStartMode", w[1].c_str());
        run.session.Kernel().SetStringVar("sMRVStartModeArg", n == 2 ? w[2].c_str() : "");
        core.Missions().RunStartMode();
        std::printf("mode %d\n", core.gameMode);
        return "";
    }
    if (verb == "new" && n >= 1 && n <= 3)
    {
        // Lord 0 and kind 1 are used when the line leaves them out. A kind can be given only
        // together with a lord, since the words are taken by place.
        int32_t lord = 0, kind = 1;
        if ((n >= 2 && !ToolParseInt(w[2], 0, 2, lord)) || (n == 3 && !ToolParseInt(w[3], 0, 3, kind)))
            return "new SCENE [LORD 0..2] [KIND 0..3]";
        // This only asks for the mission; the frames below are what carries the start out.
        core.Missions().RequestStartMission(w[1].c_str(), lord, kind);
        // Frames until the mission runs on the world map (or the start gave
        // up into the main menu).
        bool running = false;
        // At most 600 frames of 50 ms, which is 30 seconds on the game's clock, so a start that
        // hangs cannot hold up the script.
        for (int32_t i = 0; i < 600 && !running; ++i)
        {
            run.session.Frame(50);
            ++run.frames;
            // All three are needed: the scene has started, nothing is loading any more, and the
            // core is in the world-map mode.
            running = core.Missions().sceneStarted && !core.gameLoading && core.gameMode == MRV_GAME_MODE_WORLD_MAP;
            // The main menu alone does not prove a failed start, because the core may still be in
            // it while the request waits. It counts as given up only when no start is pending
            // either.
            if (core.gameMode == MRV_GAME_MODE_MAIN_MENU && !core.Missions().missionStartPending)
                break;
        }
        // A mission that did not start prints "new 0" and is no error; the script goes on and
        // later lines see the state it left.
        std::printf("new %d\n", running ? 1 : 0);
        return "";
    }
    if (verb == "endmission" && n == 0)
    {
        core.Missions().EndMission();
        // Shows the mode the end of the mission led to, as the core decides it.
        std::printf("mode %d\n", core.gameMode);
        return "";
    }
    if (verb == "reset" && n == 0)
    {
        core.Missions().ResetGame();
        return "";
    }
    if (verb == "music" && n == 0)
    {
        const CString& track = core.Sound().GetMusicTrack();
        if (track.IsEmpty())
            std::printf("music none\n");
        else
            std::printf("music \"%s\"\n", track.GetText());
        return "";
    }
    // From here on each set of verbs is asked in turn. The "-" must be told apart from an empty
    // text, which means the line was done and ends the search too.
    if (std::string side = SideVerb(run, w); side != "-")
        return side;
    if (std::string world = RunWorldMapVerb(run.session, run.frames, w); world != "-")
        return world;
    if (std::string view = RunVisibilityVerb(run.session, w); view != "-")
        return view;
    if (std::string battle = RunBattleVerb(run.session, w); battle != "-")
        return battle;
    if (std::string kept = RunKeptVerb(run.session, w); kept != "-")
        return kept;
    if (std::string acted = RunArenaActionVerb(run.session, w); acted != "-")
        return acted;
    if (std::string saved = RunSaveVerb(run.session, run.frames, w); saved != "-")
        return saved;
    if (std::string service = RunCoreServiceVerb(run.session, w); service != "-")
        return service;
    if (verb == "tunables" && n == 0)
    {
        std::printf("arenaTimeScale %.3f worldmapRunSpeed %.3f\n", double(core.GetArenaTimeScale()),
                    double(core.GetWorldmapRunSpeedSetting()));
        return "";
    }
    // Reached when no set knew the verb with this many words, hence the double wording. The text
    // is not empty, so it ends the run.
    return "unknown line '" + verb + "' or wrong argument count";
}

// The script's lines; then, when given, the picture of the minimap.
int RunCoreScriptText(const std::string& text, const CoreOptions& options, const std::string& minimapPng = "")
{
    // Started before the trace is attached, so the core records made during the start are not
    // printed.
    CoreGame session;
    if (!session.Start(options))
        return 1;
    // Declared after session and therefore destroyed before it. That is why Close is called by
    // hand below: the core then goes while its listener still exists.
    CoreTrace trace;
    // Prints each record at the moment it is made, so the core's requests appear between the
    // output lines of the verbs that caused them. The blank is written only when there are
    // arguments.
    trace.onRecord = [](const CoreRecord& record) {
        std::printf("core %s%s%s\n", record.operation.c_str(), record.args.empty() ? "" : " ",
                    record.args.c_str());
    };
    session.Core().AttachListener(&trace);
    session.SetLive(true);
    CoreScriptRun run{session};
    // An empty answer lets the script go on. Any other text is printed behind "error line " with
    // its number, ends the run and makes rc nonzero.
    const int rc = ToolRunScriptLines(
        text, [&run](const std::vector<std::string>& words) { return RunCoreVerb(run, words); }, "error line ");
    // The picture needs the session still open, so it is written before Close. After a script
    // error, or without a path, nothing is written and this counts as done, which leaves the exit
    // code to rc.
    const bool pictured = rc != 0 || minimapPng.empty() || WriteMinimapPng(session, minimapPng);
    // The core's destruction closes the screens still open and shuts them
    // all down, which the stand-ins print; the trace outlives it.
    session.Close();
    std::fflush(stdout);
    // A script error keeps its own code; a picture that could not be written gives 1.
    return rc != 0 ? rc : pictured ? 0 : 1;
}

// Runs a script as the run verb does and then saves the minimap as a picture, using the optional
// last argument of RunCoreScriptText.
int RunCoreMinimap(const ZpToolArgs& args)
{
    // "--out FILE" is this command's own option; the rest are the run's.
    ZpToolArgs runArgs;
    std::string out;
    for (size_t i = 0; i < args.size(); ++i)
    {
        // Takes the first --out that has a word behind it. An --out at the very end, or a second
        // one, stays with the run's options. The word at 0 is kept, as ParseCoreOptions gets the
        // same layout as in the other verbs.
        if (i > 0 && args[i] == "--out" && i + 1 < args.size() && out.empty())
            out = args[++i];
        else
            runArgs.push_back(args[i]);
    }
    CoreOptions options;
    if (out.empty() || !ParseCoreOptions(runArgs, options) || options.words.size() != 1)
        return ToolUsage("core");
    // The session works in the program folder: the picture's path is taken
    // from where the tool was started.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(out, error);
    // If the path cannot be made absolute, it is used as it was given.
    if (!error)
        out = absolute.string();
    // Set after the options were parsed, so it overrides the back end they chose; the picture has
    // to be really drawn.
    options.backend = "gl";
    std::vector<unsigned char> bytes;
    // The script is read before the session starts, while a relative path still counts from the
    // folder the tool was started in.
    if (!ToolReadFile(options.words[0], bytes))
        return 1;
    return RunCoreScriptText(std::string(bytes.begin(), bytes.end()), options, out);
}

// Reads the whole script before the core starts, so a missing file fails early and its path is not
// affected by the session's change of folder.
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

// Runs the script, saves to A, loads A in a fresh core, saves to B; A and B
// must agree byte for byte and the two state dumps line by line.
int RunCoreRoundtrip(const ZpToolArgs& args)
{
    CoreOptions options;
    if (!ParseCoreOptions(args, options) || options.words.size() != 1)
        return ToolUsage("core");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.words[0], bytes))
        return 1;
    std::error_code error;
    // The process id keeps two runs at the same time apart. The calls take an error code so that
    // they do not throw; a folder that could not be made shows later as a save that fails.
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error) /
                                         ("zptool_roundtrip_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder, error);
    // One file name in two folders: the saves name their thumbnail.
    std::filesystem::create_directories(folder / "a", error);
    std::filesystem::create_directories(folder / "b", error);
    const std::string fileA = (folder / "a" / "roundtrip.dat").string();
    const std::string fileB = (folder / "b" / "roundtrip.dat").string();
    // Kept outside the blocks below, because the comparison runs after both cores are gone.
    std::string stateA, stateB;
    int rc = 0;
    {
        // The block ends the first core before the second one is built, so the second starts fresh
        // and learns the game from file A.
        CoreGame session;
        if (!session.Start(options))
            return 1;
        CoreScriptRun run{session};
        rc = ToolRunScriptLines(
            std::string(bytes.begin(), bytes.end()),
            [&run](const std::vector<std::string>& words) { return RunCoreVerb(run, words); }, "error line ");
        // Saved only when the script ran without an error. The comma puts the failure code and its
        // message under the one condition.
        if (rc == 0 && !session.Core().Saves().SaveGameToFile(fileA.c_str()))
            rc = 1, std::printf("roundtrip cannot save\n");
        // Taken after the save and before Close, as the text is read from the living core.
        stateA = CoreStateText(session.Core());
        session.Close();
    }
    if (rc == 0)
    {
        CoreGame session;
        if (!session.Start(options))
            return 1;
        // A counter for the loader to advance; it is not printed here.
        uint32_t frames = 0;
        // The loaded game is saved again right after it has settled, with no script line in
        // between, so a difference comes from saving and loading and not from play.
        if (!LoadSaveAndSettle(session, frames, fileA))
            rc = 1, std::printf("roundtrip cannot load\n");
        else if (!session.Core().Saves().SaveGameToFile(fileB.c_str()))
            rc = 1, std::printf("roundtrip cannot save\n");
        stateB = CoreStateText(session.Core());
        session.Close();
    }
    if (rc == 0)
    {
        std::vector<unsigned char> a, b;
        ToolReadFile(fileA, a);
        ToolReadFile(fileB, b);
        size_t at = 0;
        // Stops at the first differing byte or at the end of the shorter file. Files of 100 and
        // 120 bytes with the same beginning stop at 100, which the test below reports as the
        // difference. Only when both ends are reached are they equal.
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        if (at != a.size() || at != b.size())
        {
            std::printf("roundtrip differs at byte %zu\n", at);
            rc = 1;
        }
        else if (stateA != stateB)
        {
            // An offset into the text and not a line number; the two searches below widen it to
            // the whole line around it.
            size_t line = 0;
            while (line < stateA.size() && line < stateB.size() && stateA[line] == stateB[line])
                ++line;
            // Looks for the line end before the difference. With "a 1\nb 2\n" and a difference at
            // offset 6, the search from 5 finds the one at 3, so the line begins at 4 and "b 2" is
            // printed. Starting one character earlier keeps a difference that sits on a line end
            // from finding itself.
            const size_t start = stateB.rfind('\n', line == 0 ? 0 : line - 1);
            // The first line has no line end in front of it and begins at 0.
            const size_t begin = start == std::string::npos || line == 0 ? 0 : start + 1;
            std::printf("state differs: %s\n", stateB.substr(begin, stateB.find('\n', begin) - begin).c_str());
            rc = 1;
        }
        else
            std::printf("roundtrip identical\n");
    }
    // Both saves are removed whether they agreed or not, so only the printed offset or line
    // remains to go by.
    std::filesystem::remove_all(folder, error);
    std::fflush(stdout);
    return rc;
}

int RunCoreRegistry(const ZpToolArgs& args)
{
    CoreOptions options;
    // This verb runs no script, so a loose word is a usage error.
    if (!ParseCoreOptions(args, options) || !options.words.empty())
        return ToolUsage("core");
    CoreGame session;
    if (!session.Start(options))
        return 1;
    uint32_t number = 0;
    // Prints the screens in the order of the registry's own links and numbers them from 1. Order
    // and autoclose are asked of the screen itself, while popup is decided by its name.
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        std::printf("screen %u %s order %d autoclose %d popup %d\n", ++number, screen->GetName().GetText(),
                    screen->GetOrder(), screen->IsAutoClosable() ? 1 : 0,
                    IsPopupScreenName(screen->GetName().GetText()) ? 1 : 0);
    session.Close();
    std::fflush(stdout);
    return 0;
}

// The long help texts are string pieces that the language joins into one, so each piece carries
// its own line end. They quote the output of the verbs word for word; when a printed line or a
// word count changes in the code above, change the text here too, as nothing else ties the two
// together.
const ZpToolVerb kCoreVerbs[] = {
    {"run", "SCRIPT [--program DIR] [--set NAME=VALUE]... [--probe-screens] [--without SERVICE]",
     "a script driving the game core that the kernel started headless", RunCoreRun,
     "lines ('#' comments; \"...\" quotes a word with blanks):\n"
     "  frames N DT | mode M | show | screen show|open|close NAME [force] |\n"
     "  closeall [SPARE] | screens | top | event NAME [TEXT] | notify NAME |\n"
     "  cursor N | msgbox CAPTION TEXT TYPE | command WINDOW CODE CONTROL VALUE |\n"
     "  mapcontrol 0|1 | tunables | start MODE [ARG] (\"mode M\") |\n"
     "  new SCENE [LORD] [KIND] (\"new 0|1\": the mission runs on the world map) |\n"
     "  endmission (\"mode M\"; the local leaders kept as veterans) | reset |\n"
     "  music (\"music \\\"TRACK\\\"\"|none) | veterans (\"veteran UNIQUEID PROFILE\" per kept veteran) |\n"
     "  steam (the local achievement store: \"steam set NAMES|-\", \"steam stores N\") |\n"
     "  win (the mission counts as won) | continue (the mission end screen's continue: \"continue\n"
     "  mode M\") | profile (the profile in use as \"profile ...\" of \"profiles\", then \"file\n"
     "  none|crlf|lf\" and \"file LINE\" per line of its file) | items ID (a kept veteran's, else a\n"
     "  unit's inventory: \"items ID NAME:COUNT,...|-\") | restart (the map started again with the\n"
     "  veterans it started with: \"restart mode M\")\n"
     "sides and turns (SIDE a race name; without a mission sides are added by verb):\n"
     "  addside NAME TYPE (\"side NAME race R\") | income SIDE RES N | resource SIDE RES N |\n"
     "  percent SIDE first|res|exp N | kind K | difficulty D | lock 0|1 |\n"
     "  startturn [mission] | endturn | sides | turn | change SIDE RES N [silent] |\n"
     "  stats SIDE | sign NAME | reveal SIDE HEX RADIUS 0|1 --grid W H |\n"
     "  neutrals SIDE|none | control SIDE | events\n"
     "world map (ID a unit's unique name, HEX a cell of the mission's map):\n"
     "  create PROFILE [NAME|-] [SIDE HEX] | unit ID | select ID | click HEX [twice] |\n"
     "  move ID HEX (frames until idle) | interact A B | summon PROFILE SIDE HEX | kill ID |\n"
     "  checkdestroyed | cast SIDE SPELL HEX|ID (\"cast 0|1\");\n"
     "  moverange (\"moverange N HEX,...|-\": the cells of the selected unit's range shown) |\n"
     "  camera (\"camera X Y Z queued N\": the world-map camera's target and queued moves) |\n"
     "  view (\"view eye X Y Z target X Y Z\": the camera the frame is drawn with);\n"
     "world map's view (SIDE a race name, HEX and R a hex and radius of the map):\n"
     "  visibility SIDE [force] (\"visible N explored N sources N\") | fogstep DT (\"fogtimer T\",\n"
     "  \"sources N\", then \"source HEX R visibility V\") | openfog HEX R | closefog HEX R\n"
     "  (\"fog timer T hex H radius R hidden 0|1\") | addres SIDE INDEX N (\"addres 0|1\") |\n"
     "  zones HEX (\"zones NAMES|-\") | icon SIDE NAME (\"icon SIDE NAME pairs N\") | minimapmode M\n"
     "battle set-up: attack A D (\"attack 0|1 mode M\") | battle (\"battle A|none D|none hex H\n"
     "  approach H arena \\\"FILE\\\" neutrals SIDE|-\") | retreat (\"retreat 0|1\", then \"retreat ID at HEX\n"
     "  mode M\") | autoresolve A D (\"winner ID loser ID\", then \"unit ID side S hex H hp N exp E\"\n"
     "  for both parties) | arenaparams HEX (\"params race R kind \\\"K\\\" type T town N daytime\n"
     "  \\\"D\\\"\") | options (\"options healthbar N grid N bits 0xB initiative N\");\n"
     "arena: fight (the battle save, then frames until the arena: \"fight 0|1 mode M arena \\\"FILE\\\"\") |\n"
     "  arena (\"arena state S round R active ID|none queue IDS|-\") | auto 0|1 (the computer plays\n"
     "  local units) | autoplay 0|1 (auto-play, F6: the computer plays the local side on the world\n"
     "  map and in battle, fights and leaves battles; the kernel's frame step follows the frames)\n"
     "  | result SIDE (the other side's units at 0 hit points) | untilover [MAXFRAMES]\n"
     "  (\"over winner SIDE|- mode M\") | leave (the end screen's leave: \"leave mode M\") |\n"
     "  battleexp SIDE N | battleexp (\"exp \\\"SIDE\\\" N\" per side);\n"
     "arena orders (each order runs the frames until the local player is asked again, then\n"
     "  \"wait ID hex H ap N round R\", \"wait cover ID\" or \"wait over\"): await | aclick HEX [key]\n"
     "  (a left click, key: the select-target key; \"aclick ORDER|none HEX MODE\") | arclick (\"arclick\n"
     "  mode M\") | skill ID (\"skill 0|1 mode M\") | useitem ITEM (\"item 0|1 mode M\") | defend |\n"
     "  pass (\"pass 0|1 TEXT|-\") | targets SKILL UNIT|HEX (\"targets code C\", then \"target ID|HEX\n"
     "  EFFECT\") | canuse SKILL UNIT (\"canuse 0|1\") | cover (\"cover candidates IDS|- asked ID|-\")\n"
     "  | coveranswer 0|1 | aunits (\"aunit ID side S hex H hp N state T mp M\") | ascenes\n"
     "  (\"ascene ID group NAME|none meshes N\": the scene group under the root that holds the\n"
     "  unit's scene and the meshes it draws);\n"
     "  prints \"create 0|1 ID registered 0|1\", \"unit ID side S hex H hp N\n"
     "  level L exp E mp M party IDS|-\" (\"unit ID none\"), \"select ID 0|1\", \"click HEX unit\n"
     "  ID state T\", \"move ID at HEX\", \"summon 0|1 ID\" and the core's requests\n"
     "  prints \"side NAME race R type T res A0 .. A7\" (sides), \"turn N daytime D NAME player SIDE\",\n"
     "  \"change 0|1 AMOUNT\" (-1 for no resource), \"stats SIDE SLOT:VALUE...\" (slots not 0),\n"
     "  \"sign \\\"PATH\\\"\", \"reveal 0|1\" then \"area HEX RADIUS STAMP REPLACING SUPERSEDED\",\n"
     "  \"control SIDE by SIDE|none local L remote R computer C\", and the script events sent\n"
     "  since the last events line as \"event \\\"NAME\\\" \\\"P1\\\" \\\"P2\\\" P3\"\n"
     "prints \"frame N mode M\", \"mode M\", \"screen NAME 0|1\", \"open NAME...\" (bottom\n"
     "  first), \"top NAME|none\", \"cursor N\", \"msgbox R\", \"command R\" (then \"quit\" once\n"
     "  the kernel was told to quit), \"arenaTimeScale F worldmapRunSpeed F\",\n"
     "  \"core mode M kind K turn T daytime D difficulty X running 0|1 loading 0|1\";\n"
     "  the core's requests as \"core OPERATION ARGS\", the log as \"log LINE\";\n"
     "  a bad line prints \"error line N: WHY\" and ends the run (exit 1)\n"
     "--probe-screens: a probe in place of each screen of the game's list, each\n"
     "  printing \"call SCREEN OPERATION\" (Open, Close, Notify V, OnGuiEvent W C T V,\n"
     "  OnMessage LETTERS, Shutdown); they open whenever asked and take every\n"
     "  message (answer 1)\n"
     "--set: a setting of the kernel before the core starts; a setting the files\n"
     "  do not declare is made an integer for a whole number (write 3.0 for a real)\n"
     "--without ZP_GEOMETRY|ZP_GRAPHICS: start without that service (without the\n"
     "  graphics service, also without the geometry service, which makes it)\n"
     "frames: the clock moves DT seconds before each of the N frame steps; the\n"
     "  printed frame number counts the frames of the whole run;\n"
     "  mapcontrol: the player's control of the world map on or off (the gate of\n"
     "  the core's own window commands)\n"
     "saved games: save FILE (\"save 0|1\") | load FILE (\"load 0|1 mode M\") |\n"
     "  quicksave (\"quicksave TEXTID\") | quickload (\"quickload TEXTID mode M\") |\n"
     "  askquickload (\"askquickload TEXTID|-\": the status line of a refusal) |\n"
     "  autosave NAME (\"autosave 0|1 \\\"PATH\\\"\": the save bAutoSave allows) | netgame 0|1 | state (the\n"
     "  core, turn, sides, every world-map unit in scene order, the battle, the arena in mode 3)\n"
     "core services: script LINE (one quest-script command, the core its target: \"script ok\" or\n"
     "  \"script error \\\"MESSAGE\\\"\") | lockcam | unlockcam (\"camera control 0|1 locks N\") |\n"
     "  daytime N [blend] (\"daytime D NAME\") | voice ID EVENT | geis EVENT (\"sound \\\"FILE\\\"\"|none) |\n"
     "  logdamage A|- D N [crit] | logheal A|- D N (\"log \\\"LINE\\\"\") | status TEXT (\"status 0|1\") |\n"
     "  kill-stat SIDE ID (then \"stats SIDE\") | objectives (\"objective ID \\\"TEXT\\\" main|secondary\n"
     "  state S\", \"notice main|secondary \\\"TEXT\\\"\", then \"objectives N\")"},
    {"roundtrip", "SCRIPT [--program DIR] [--set NAME=VALUE]...",
     "a script's game saved, loaded in a fresh core and saved again: both files and states agree",
     RunCoreRoundtrip,
     "prints \"roundtrip identical\" (exit 0), or \"roundtrip differs at byte N\" or\n"
     "  \"state differs: LINE\" (the second state's first differing line; exit 1)"},
    {"savecheck", "FILE", "the up-front check of a save file", RunCoreSaveCheck,
     "prints \"savecheck ok\" or \"savecheck damaged REASON\" (exit 1)"},
    {"minimap", "SCRIPT --out FILE.png [--program DIR] [--set NAME=VALUE]...",
     "the world map's minimap after a core script, drawn on the gl back end headless", RunCoreMinimap,
     "runs SCRIPT as \"core run\" does, then composes the minimap (forced) and writes its\n"
     "  256 x 256 picture; prints \"minimap WxH renders N turn T\" (N full background renders)"},
    {"spellcost", "LORDTYPE COST...", "what a side of the lord type pays for each spell cost",
     RunCoreSpellCost, "prints \"cost C pays P\" per cost (lord type 0 pays 70 % rounded to a multiple of 5)"},
    {"arenas", "FILE [--program DIR] [--set NAME=VALUE]...", "the tables an arena list gives a freshly built core",
     RunCoreArenas,
     "FILE: an arena list read through the program folder; prints the log, then\n"
     "  \"arena \\\"NAME\\\" scene \\\"F\\\" playside \\\"P\\\" type \\\"T\\\" music \\\"M\\\" time \\\"T\\\" code C\" per\n"
     "  arena, \"difficulty D exp_mult N income_mult N drop_chance F max_dungeon_level N resp_p N\n"
     "  spell_cast 0|1 A B\" per row, \"splash SIDE KIND \\\"PICTURE\\\"\", \"town_defence I \\\"NAME\\\"\",\n"
     "  \"battlemusic \\\"NAME\\\"\" and \"music \\\"FILE\\\" ATTRS|-\", and \"read 0|1\" last"},
    {"select-arena", "FILE PLAYSIDE TYPE [--code C] [--time T] --seed N [--count K] [--program DIR]",
     "arenas chosen from an arena list for a race and land type", RunCoreSelectArena,
     "the run-time library's rand seeded N; prints the list's \"read 0|1\", then per choice (K,\n"
     "  default 1) the log lines and \"arena \\\"SCENE\\\" code C\" (\"code -\" without --code)"},
    {"champion", "VALUE:HEALER...", "the unit a champion battle sends, from the units' values", RunCoreChampion,
     "HEALER 0 or 1; prints \"champion INDEX\" (from 0) or \"champion none\""},
    {"expshare", "POOL WEIGHT:ROOM:BONUSEXP...", "a battle's experience shared over the winner's members",
     RunCoreExpShare,
     "rounds by weight, each share cut to the member's room, then the bonusexp percent; prints\n"
     "  \"share I given G bonus B\" per member (from 0), then \"left N\" (the pool not given)"},
    {"profiles", "DIR [--select NAME] [--campaign NAME]... [--map NAME]... [--write] [--program DIR]",
     "the user profiles of a folder, the one selected and what the campaigns and maps make of it",
     RunCoreProfiles,
     "prints \"load 0|1\", then \"profile \\\"FILE\\\" name \\\"N\\\" current \\\"C\\\" highest \\\"H\\\"\n"
     "  achievements \\\"A\\\" maps M,...|-\" per profile read; after the selection (no --select:\n"
     "  the profile without a name), the campaigns and the maps \"current ...\" the same way;\n"
     "  --write: \"write 0|1\" (the profile written to its file); the log as \"log LINE\""},
    {"achievements", "[--program DIR] [--stat ID=VALUE]... [--max ID=VALUE]...",
     "the achievement profiles rated for the acting side's statistics and the mission maxima",
     RunCoreAchievements,
     "ID a type id 0..44 (other statistics 0, maxima as read); prints \"achievement NAME type ID\n"
     "  rule range|percentage|presence|none level bronze|silver|gold|none\" per achievement,\n"
     "  then \"letters L\" (36 letters A..D of the user profile)"},
    {"registry", "[--program DIR] [--set NAME=VALUE]... [--probe-screens] [--without SERVICE]",
     "the screen list after the core's start, in the order the core keeps it", RunCoreRegistry,
     "prints \"screen N NAME order O autoclose 0|1 popup 0|1\" (N from 1);\n"
     "  the options as for run; a core that does not start fails (exit 1) after its\n"
     "  log on stderr (\"ERROR: gmMRVCore, LINE\")"},
};

} // namespace

ZPTOOL_GROUP("core", "the game core started headless: its screens, modes, frames and commands", kCoreVerbs,
             nullptr);
