// "zptool core": the game core that the kernel starts headless over the
// sample data, with stand-ins for the screens: the screen list it keeps,
// the mode switch, the frame update, the popup rule, closing all screens,
// the quit question and the settings it reads.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs a core script over the sample data with the stand-in screens.
ToolResult RunCoreScript(const std::string& script, const std::string& options = "")
{
    // The directory stays in scope until the return expression has been evaluated, so the script
    // is still there while RunZptool runs the tool on it.
    TempDir dir;
    const std::string file = dir.Write("core.txt", script);
    // Only the script's path is shell-quoted. The options go in last and as they are, so one
    // string can carry several switches, such as the two --set arguments of the settings test; a
    // value with spaces or shell characters must be quoted by the caller.
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --probe-screens" +
                                 (options.empty() ? "" : " " + options));
}

// The index of the first line equal to the text at or after from, or -1.
long FindCoreLine(const std::vector<std::string>& lines, const std::string& text, long from = 0)
{
    // A negative start is raised to 0 before the cast; as a size_t, -1 would be a huge index and
    // the loop would look at nothing. A start past the end finds nothing and gives -1. Lines must
    // match whole, so "open" doesn't match "open MainMenu".
    for (size_t i = size_t(std::max(from, 0L)); i < lines.size(); ++i)
        if (lines[i] == text)
            return long(i);
    return -1;
}

// The lines, each found after the one before.
void ExpectCoreLinesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
                            const std::string& output)
{
    long at = 0;
    for (const std::string& line : expected)
    {
        const long found = FindCoreLine(lines, line, at);
        // ASSERT leaves this helper, not the test that called it, so the checks after the call
        // still run. The whole output goes into the message because the missing line alone doesn't
        // tell what the core did in its place.
        ASSERT_GE(found, 0) << "missing after line " << at << ": " << line << "\n" << output;
        // Going one past the match means two equal expected lines need two lines of output, as
        // with the doubled "mode 5" after two mission ends. Other lines may stand in between, so
        // this helper can't prove that something did not happen; the tests do that with a separate
        // search for -1.
        at = found + 1;
    }
}

// The log line the kernel's trace gives for the text.
std::string CoreLog(const std::string& text)
{
    return "log [  ] " + text;
}

// One expected line of the registry listing. The flags are ints, not bools, so that they print as
// the 0 and 1 of the tool's output.
struct CoreScreenRow
{
    const char* name;
    // Screens with a higher order come later in the list: the two rows with 1 stand behind all
    // those with 0.
    int order;
    // 0 keeps a screen open when all screens are closed. ArenaInvisibleInterface is the one row
    // with 0, and the close-all test relies on it.
    int autoclose;
    // 1 lets a screen open, and stay open, while DialogInterface is up. Four rows have it,
    // DialogInterface itself among them; the two dialog tests use HelpInterface as the popup and
    // OptionsInterface as the plain screen.
    int popup;
};

// The game's screens as the core keeps them after its start: the reverse of
// their linking, the two of order 1 moved to the end.
const CoreScreenRow kCoreScreens[] = {
    {"WaitPlayerBoxInterface", 0, 1, 0},     {"DownloadingModBoxInterface", 0, 1, 0},
    {"StartingGameBoxInterface", 0, 1, 0},   {"HotseatLobbyInterface", 0, 1, 0},
    {"NetLoadMissionLobbyInterface", 0, 1, 0}, {"NetMissionLobbyInterface", 0, 1, 0},
    {"PauseBoxInterface", 0, 1, 0},          {"WorldMapInterface", 0, 1, 0},
    {"UnitUpgrade", 0, 1, 0},                {"UnitInfoInterface", 0, 1, 0},
    {"TradeUnits", 0, 1, 0},                 {"TradeItems", 0, 1, 0},
    {"TownViewInterface", 0, 1, 0},          {"TownUnitInterface", 0, 1, 0},
    {"TownHireUnitInterface", 0, 1, 0},      {"LeaderNameInterface", 0, 1, 0},
    {"StatInventory", 0, 1, 0},              {"StatInfo", 0, 1, 0},
    {"NeutralsControlInterface", 0, 1, 0},   {"StartBattleInterface", 0, 1, 0},
    {"SplashScreen", 0, 1, 0},               {"SpellCastInterface", 0, 1, 0},
    {"SkillInterface", 0, 1, 0},             {"SkillGridInterface", 0, 1, 0},
    {"Shop2Interface", 0, 1, 0},             {"SelectCompany", 0, 1, 0},
    {"SaveGameInterface", 0, 1, 0},          {"MRVProgressLoading", 0, 1, 0},
    {"ProgressLoading", 0, 1, 0},            {"PartyInventory", 0, 1, 0},
    {"OptionsInterface", 0, 1, 0},           {"MissionEndInterface", 0, 1, 0},
    {"MessageBoxInterface", 0, 1, 0},        {"MapObjectInfo", 0, 1, 0},
    {"MainMenu", 0, 1, 0},                   {"LoadGameInterface", 0, 1, 0},
    {"Journal", 0, 1, 0},                    {"ItemInfo", 0, 1, 0},
    {"HelpInterface", 0, 1, 1},              {"GetItemInterface", 0, 1, 1},
    {"GameMenuMplInterface", 0, 1, 0},       {"GameMenuInterface", 0, 1, 0},
    {"FullscreenMessageInterface", 0, 1, 0}, {"FetchVeteranInterface", 0, 1, 1},
    {"DialogInterface", 0, 1, 1},            {"Credits", 0, 1, 0},
    {"BuffInfo", 0, 1, 0},                   {"BriefingInterface", 0, 1, 0},
    {"ArenaInvisibleInterface", 0, 0, 0},    {"ArenaInventoryInterface", 0, 1, 0},
    {"ArenaInterface", 0, 1, 0},             {"ArenaEndInterface", 0, 1, 0},
    {"ArenaDefeatInterface", 0, 1, 0},       {"ArenaVictoryInterface", 0, 1, 0},
    {"ArenaEndDetailsInterface", 0, 1, 0},   {"AdvSoundInterface", 0, 1, 0},
    {"SkillInfo2", 1, 1, 0},                 {"SkillInfo", 1, 1, 0},
};

} // namespace

// Builds the full listing from kCoreScreens and compares it with the tool's output line by line. A
// new, removed or reordered screen therefore has to be changed in the table as well.
TEST(ZptoolCore, RegistryListsTheScreensInTheOrderTheCoreKeeps)
{
    const ToolResult result = RunZptool("core", "registry --probe-screens --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<std::string> expected;
    // Raised before use, so numbering starts at 1: the first row gives "screen 1
    // WaitPlayerBoxInterface order 0 autoclose 1 popup 0".
    int number = 0;
    for (const CoreScreenRow& row : kCoreScreens)
        expected.push_back("screen " + std::to_string(++number) + " " + row.name + " order " +
                           std::to_string(row.order) + " autoclose " + std::to_string(row.autoclose) + " popup " +
                           std::to_string(row.popup));
    // Guards the table itself: a row lost in an edit is reported as a wrong count before the long
    // comparison below.
    ASSERT_EQ(expected.size(), 58u);
    // Compares the whole vectors rather than using ExpectCoreLinesInOrder, since here an extra
    // line is as wrong as a missing one.
    EXPECT_EQ(OutputLines(result.out), expected) << result.out;
}

// Starts the core with one service left out at a time. The start must fail with code 1 and print
// nothing to standard output, while the error stream names the place of the failure and then says
// that the core did not start.
TEST(ZptoolCore, MissingServiceStopsTheCoresStartWithItsLine)
{
    const struct
    {
        const char* service;
        const char* line;
    } cases[] = {
        {"ZP_GRAPHICS", "ERROR: gmMRVCore, 2633"},
        {"ZP_GEOMETRY", "ERROR: gmMRVCore, 2638"},
    };
    for (const auto& c : cases)
    {
        const ToolResult result = RunZptool("core", std::string("registry --probe-screens --without ") + c.service +
                                                        " --program " + SampleProgram());
        EXPECT_EQ(result.code, 1) << c.service;
        EXPECT_EQ(result.out, "") << c.service;
        // Searched as a part of the error text, so other messages around it do no harm; the number
        // in the line is what tells the two services apart.
        EXPECT_NE(result.err.find(c.line), std::string::npos) << c.service << "\n" << result.err;
        EXPECT_NE(result.err.find("the game core did not start"), std::string::npos) << result.err;
    }
}

// Follows a mode switch from the trace line through the screen calls to the script's own answer,
// "mode N". That the answer comes last shows that the screen opens within the switch and not at a
// later frame. No frame is run here, so the core is still in mode 13 when the script asks for mode
// 1.
TEST(ZptoolCore, ModeSwitchesLogThemselvesAndOpenTheirScreens)
{
    const ToolResult result = RunCoreScript("mode 1\n"
                                            "screen close MainMenu\n"
                                            "mode 2\n"
                                            "screen close WorldMapInterface\n"
                                            "screen show WorldMapInterface\n"
                                            "screens\n"
                                            "show\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    // The map is opened twice, once by the mode switch, with a Notify after it, and once by
    // "screen show". Closing and showing it leaves the mode alone, so the state line at the end
    // still says mode 2.
    ExpectCoreLinesInOrder(lines,
                           {CoreLog("game mode 13 -> 1"), "call MainMenu Open", "mode 1", "call MainMenu Close",
                            CoreLog("game mode 1 -> 2"), "call WorldMapInterface Open",
                            "call WorldMapInterface Notify 0", "mode 2", "call WorldMapInterface Close",
                            "call WorldMapInterface Open", "screen WorldMapInterface 1", "open WorldMapInterface",
                            "core mode 2 kind 0 turn 0 daytime 0 difficulty 0 running 1 loading 0"},
                           result.out);
}

// Runs 100 frames of 0.1, ten seconds in all, which takes the start from mode 13 over 14 to 1. The
// frame number runs on from one "frames" line to the next, so the single frames after it are 101
// and 102.
TEST(ZptoolCore, FrameUpdateEndsTheMissionAndTheIntroFade)
{
    // First the start: the logo and the intro play into the main menu.
    const ToolResult result = RunCoreScript("frames 100 0.1\n"
                                            "mode 4\n"
                                            "frames 1 0.1\n"
                                            "mode 4\n"
                                            "mode 14\n"
                                            "frames 1 0.25\n"
                                            "frames 1 0.25\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    // Mode 4 ends the mission in the next frame; a request for 4 while the
    // mode is 5 is ignored; the intro's fade, run out after the start, leads
    // to the main menu at the next frame.
    ExpectCoreLinesInOrder(lines,
                           {CoreLog("game mode 13 -> 14"), CoreLog("game mode 14 -> 1"),
                            "frame 100 mode 1", "mode 4", "core EndMission", CoreLog("game mode 4 -> 5"),
                            "frame 101 mode 5", "mode 5", CoreLog("game mode 5 -> 14"), "mode 14",
                            CoreLog("game mode 14 -> 1"), "call MainMenu Open", "frame 102 mode 1"},
                           result.out);
    // The ordered list above allows lines in between, so it would not notice a switch back to 4.
    // Only the missing trace line proves that the request was ignored.
    EXPECT_EQ(FindCoreLine(lines, CoreLog("game mode 5 -> 4")), -1) << result.out;
}

// With the dialog up, "mode 2" changes the mode but leaves the map shut. OptionsInterface, no
// popup, is refused with 0, HelpInterface is let in, and "force" gets OptionsInterface past the
// rule. Four frames of 0.25 then show that a whole second of waiting opens nothing as long as the
// dialog runs. After it closes, frame 5 brings the wait to 0.25 and frame 6 to 0.5, and there the
// map opens and goes on top.
TEST(ZptoolCore, WhileTheDialogRunsOnlyPopupsOpenAndTheMapComesBackHalfASecondAfter)
{
    const ToolResult result = RunCoreScript("screen open DialogInterface\n"
                                            "mode 2\n"
                                            "screen show OptionsInterface\n"
                                            "screen show HelpInterface\n"
                                            "screen show OptionsInterface force\n"
                                            "screens\n"
                                            "frames 4 0.25\n"
                                            "screen close DialogInterface\n"
                                            "frames 1 0.25\n"
                                            "frames 1 0.25\n"
                                            "top\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    ExpectCoreLinesInOrder(lines,
                           {"screen DialogInterface 1", "mode 2", "screen OptionsInterface 0",
                            "call HelpInterface Open", "screen HelpInterface 1", "call OptionsInterface Open",
                            "screen OptionsInterface 1", "open DialogInterface HelpInterface OptionsInterface",
                            "frame 4 mode 2", "call DialogInterface Close", "frame 5 mode 2",
                            "call WorldMapInterface Open", "frame 6 mode 2", "top WorldMapInterface"},
                           result.out);
    // The world map stays shut while the dialog runs and for the first
    // quarter second after it.
    const long opened = FindCoreLine(lines, "call WorldMapInterface Open");
    // The search starts at the top of the output, so an earlier opening, such as one right at
    // "mode 2", would be found first and fail here. The ordered list alone would pass over it.
    EXPECT_GT(opened, FindCoreLine(lines, "frame 5 mode 2")) << result.out;
    // Searches on from behind the first opening: the map must come back once, not again at a later
    // frame.
    EXPECT_EQ(FindCoreLine(lines, "call WorldMapInterface Open", opened + 1), -1) << result.out;
}

// The dialog comes last here, over screens that are already open. Showing it closes nothing at
// once, so the first "screens" still lists all four; the next frame closes the map and
// OptionsInterface and leaves the two popups. "screen open" obeys the popup rule just as "screen
// show" does, hence the 0 for ArenaInvisibleInterface.
TEST(ZptoolCore, DialogOnTheWorldMapClosesTheOtherScreensButThePopupsAtTheNextFrame)
{
    const ToolResult result = RunCoreScript("mode 2\n"
                                            "screen show OptionsInterface\n"
                                            "screen show HelpInterface\n"
                                            "screen show DialogInterface\n"
                                            "screen open ArenaInvisibleInterface\n"
                                            "screens\n"
                                            "frames 1 0.1\n"
                                            "screens\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    ExpectCoreLinesInOrder(lines,
                           {"call WorldMapInterface Open", "screen OptionsInterface 1", "screen HelpInterface 1",
                            "screen DialogInterface 1", "screen ArenaInvisibleInterface 0",
                            "open WorldMapInterface OptionsInterface HelpInterface DialogInterface",
                            "call WorldMapInterface Close", "call OptionsInterface Close", "frame 1 mode 2",
                            "open HelpInterface DialogInterface"},
                           result.out);
    // The 0 in the answer is only what the script reports; this makes sure that the screen's Open
    // was not called either.
    EXPECT_EQ(FindCoreLine(lines, "call ArenaInvisibleInterface Open"), -1) << result.out;
}

// Opens four screens and closes all but one by name. The name is given as "mainmenu" to show that
// letter case doesn't matter. ArenaInvisibleInterface isn't named and stays open because its
// autoclose flag is 0.
TEST(ZptoolCore, ClosingAllSparesTheNamedScreenAndTheOneThatNeverCloses)
{
    const ToolResult result = RunCoreScript("screen open MainMenu\n"
                                            "screen open ArenaInvisibleInterface\n"
                                            "screen open OptionsInterface\n"
                                            "screen open Journal\n"
                                            "closeall mainmenu\n"
                                            "screens\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    // From the top of the stack down.
    ExpectCoreLinesInOrder(lines,
                           {"call Journal Close", "call OptionsInterface Close", "open MainMenu ArenaInvisibleInterface"},
                           result.out);
    // The core's own end closes the main menu, but never the other.
    const long listed = FindCoreLine(lines, "open MainMenu ArenaInvisibleInterface");
    // The first Close of the main menu has to come after the list of open screens. This fails both
    // if "closeall" had closed it and if it was never closed, since a missing line gives -1.
    EXPECT_GT(FindCoreLine(lines, "call MainMenu Close"), listed) << result.out;
    EXPECT_EQ(FindCoreLine(lines, "call ArenaInvisibleInterface Close"), -1) << result.out;
}

// Sends the same command before and after map control is given, then tries three answers to the
// question. 5 7012 0 has the wrong third number and 6 7012 1 the wrong first one; only 5 7012 1
// quits.
TEST(ZptoolCore, OnlyYesToTheQuitQuestionQuits)
{
    const ToolResult result = RunCoreScript("# without map control the core's commands are shut\n"
                                            "command 5 2 4262 0\n"
                                            "mapcontrol 1\n"
                                            "command 5 2 4262 0\n"
                                            "# with a screen open, the screen takes every command\n"
                                            "command 5 2 4260 0\n"
                                            "screen close MessageBoxInterface\n"
                                            "command 5 7012 0 0\n"
                                            "command 6 7012 1 0\n"
                                            "screens\n"
                                            "command 5 7012 1 0\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    // The number after "command" doesn't tell whether something happened: the command that opens
    // the question answers 0 like the one that was shut out. The 1 belongs to the command that the
    // open message box took through OnGuiEvent. A bare "open" means that no screen is left, so the
    // last answer reaches the core with the box already closed.
    ExpectCoreLinesInOrder(lines,
                           {"command 0", "call MessageBoxInterface OnMessage ssuu", "call MessageBoxInterface Open",
                            "command 0", "call MessageBoxInterface OnGuiEvent 5 2 4260 0", "command 1",
                            "call MessageBoxInterface Close", "command 0", "command 0", "open", "command 0", "quit"},
                           result.out);
    // The first question was never asked, and the options never opened.
    EXPECT_EQ(lines.size() > 1 ? lines[1] : "", "call MessageBoxInterface OnMessage ssuu") << result.out;
    // Command 4260 went to the message box alone; had the core handled it as well, the options
    // screen would show up here.
    EXPECT_EQ(FindCoreLine(lines, "call OptionsInterface Open"), -1) << result.out;
    // Only the last answer quits.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "quit"), 1) << result.out;
    // Places the confirmation behind the list of open screens, and so behind both answers that
    // must not quit.
    EXPECT_GT(FindCoreLine(lines, CoreLog("quit confirmed")), FindCoreLine(lines, "open")) << result.out;
}

// Reads two settings at and beyond their limits, then moves the cursor. A value out of range falls
// back to the default of 1 and is not pulled to the nearest limit: a time scale of 0.1 gives
// 1.000, not 0.125.
TEST(ZptoolCore, SettingsOutOfRangeTakeTheirDefaultsAndTheCursorStaysInRange)
{
    // For the time scale, 0.1 is refused, while 0.125 and 3.0 are kept. For the run speed, 0.0 and
    // -2.0 are refused and 0.01 is kept, so small values are fine as long as they are above zero.
    const struct
    {
        const char* sets;
        const char* line;
    } cases[] = {
        {"--set fArenaTimeScale=0.1 --set fWorldmapRunSpeed=0.0", "arenaTimeScale 1.000 worldmapRunSpeed 1.000"},
        {"--set fArenaTimeScale=0.125 --set fWorldmapRunSpeed=-2.0", "arenaTimeScale 0.125 worldmapRunSpeed 1.000"},
        {"--set fArenaTimeScale=3.0 --set fWorldmapRunSpeed=0.01", "arenaTimeScale 3.000 worldmapRunSpeed 0.010"},
    };
    for (const auto& c : cases)
    {
        const ToolResult result = RunCoreScript("tunables\ncursor 5\ncursor 23\ncursor -1\ncursor 22\n", c.sets);
        ASSERT_EQ(result.code, 0) << c.sets << "\n" << result.err;
        const std::vector<std::string> lines = OutputLines(result.out);
        // Index 0, not just any place: "tunables" is the script's first line, and nothing may be
        // printed before its answer.
        EXPECT_EQ(FindCoreLine(lines, c.line), 0) << c.sets << "\n" << result.out;
        // Each cursor line answers with the cursor in force, so 23 and -1 both give the 5 set
        // before them. 22 is accepted and reaches the core's SetCursor, which makes it the highest
        // valid number.
        ExpectCoreLinesInOrder(lines, {"cursor 5", "cursor 5", "cursor 5", "core SetCursor 22", "cursor 22"},
                               result.out);
    }
}

// A line that can't be read stops the script with code 1. A line that is read but refused by the
// core does not: the dialog tests get "screen OptionsInterface 0" or its like and still end with
// code 0.
TEST(ZptoolCore, BadLineEndsTheRunWithItsNumber)
{
    // One case for each kind of mistake: a word where a number belongs, an option on the wrong
    // command, a quote left open and an unknown command.
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"frames two 0.1", "error line 3: bad frame count"},
        {"screen open MainMenu force", "error line 3: only screen show takes force"},
        {"msgbox \"unclosed 1", "error line 3: bad quoting"},
        {"jump 1", "error line 3: unknown line 'jump' or wrong argument count"},
    };
    for (const auto& c : cases)
    {
        // The comment and the empty line are counted too, which puts the bad line at number 3. The
        // "mode 2" behind it is there to show whether the script goes on.
        const ToolResult result = RunCoreScript(std::string("# a comment\n\n") + c.line + "\nmode 2\n");
        EXPECT_EQ(result.code, 1) << c.line;
        const std::vector<std::string> lines = OutputLines(result.out);
        // The error is looked for in the standard output, among the answers of the script, not in
        // the error stream.
        EXPECT_NE(FindCoreLine(lines, c.error), -1) << result.out;
        EXPECT_EQ(FindCoreLine(lines, "mode 2"), -1) << result.out;
    }
}

// Starts a mission directly and ends it twice. Both ends answer "mode 5", and the helper needs a
// line of its own for each, so the second "endmission" must still be answered although it changes
// nothing.
TEST(ZptoolCore, ANewMissionRunsOnTheWorldMapAndEndsIntoTheEndScreen)
{
    const ToolResult result = RunCoreScript("new resources\\maps\\mission_vale.scene 1 1\n"
                                            "show\n"
                                            "music\n"
                                            "endmission\n"
                                            "endmission\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    ExpectCoreLinesInOrder(lines,
                           {"new 1", "core mode 2 kind 1 turn 1 daytime 1 difficulty 0 running 1 loading 0",
                            "call MissionEndInterface Open", "mode 5", "mode 5"},
                           result.out);
    // The world map plays a world-map track.
    const long music = FindCoreLine(lines, "music none");
    EXPECT_EQ(music, -1) << result.out;
    // No track is named here: a music line with a quoted name that contains "worldmap" is enough,
    // so the check holds whichever of the map's tracks is playing. rfind with position 0 tests the
    // start of the line only.
    bool worldTrack = false;
    for (const std::string& line : lines)
        worldTrack = worldTrack || (line.rfind("music \"", 0) == 0 && line.find("worldmap") != std::string::npos);
    EXPECT_TRUE(worldTrack) << result.out;
    // The second end of the mission sends the end screen nothing more.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "call MissionEndInterface OnMessage ll"), 1) << result.out;
}

// The same map as in the test before, but started by the name of a mode and checked after three
// short frames. The state line must equal the one that "new" gives: mode 2, kind 1, turn 1,
// daytime 1.
TEST(ZptoolCore, TheSingleStartModeStartsTheMapInAnyLetterCase)
{
    // The unknown mode comes last, so it can't disturb the lines checked below; the run still has
    // to end with code 0.
    const ToolResult result = RunCoreScript("start sInGlE resources\\maps\\mission_vale.scene\n"
                                            "frames 3 0.05\n"
                                            "show\n"
                                            "start NoSuchMode\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    ExpectCoreLinesInOrder(lines, {"frame 3 mode 2", "core mode 2 kind 1 turn 1 daytime 1 difficulty 0 running 1"
                                                     " loading 0"},
                           result.out);
}
