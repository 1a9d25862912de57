// "zptool game": a mission's start on a fresh game core (the scene loaded,
// its sides set up and its map's units created) printed as plain lines or
// drawn offscreen, and game scripts that drive a world map's sides, units,
// turns and orders.
#include "zptool.h"
#include "zptool_game_verbs.h"
#include "zptool_game_quests.h"
#include "zptool_game_world.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_png.h"
#include "zptool_script_line.h"
#include "zptool_engine.h"
#include "units/zptool_units_data.h"
#include "kit/core_trace.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVAcResp.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVPathArrows.h"
#include "game/scene/gmMRVPlaySideSetup.h"
#include "game/units/gmMRVUnit.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kit/png_image.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns command lines and script lines into calls on a game world and prints what the world then
// holds, or draws it into a PNG. The verb table leads to one function per command; load, run and
// shot each open a GameToolWorld, and a script goes line by line through RunGameVerb, which passes
// verbs it does not know to handlers registered elsewhere. The side set-up table is shared by the
// whole process, so it is cleared before a world opens and again after the run. Handlers, load
// printers and resets hang on three linked lists that are filled by constructors.
std::string GameIntList(const CDynamicArray<int32_t>& values)
{
    std::string text;
    for (int32_t v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text.empty() ? "-" : text;
}

// An id without a unit gives empty text. The pointer belongs to the unit's own name, so print or
// copy it before the unit changes.
const char* GameUnitName(const ZPUID& id)
{
    const MRVUNIT* unit = MRVUNIT::FromId(id);
    return unit ? unit->unitId.GetText() : "";
}

// A scene without a hexmap prints as 0 x 0, and an empty digest as "-", so the line keeps its
// number of fields.
void PrintGameScene(GMMRV_ARENA_SCENE& scene)
{
    const ZPHexmap* map = scene.GetHexmap();
    std::printf("scene \"%s\" map %u %u digest %s briefing \"%s\" player \"%s\" current \"%s\"\n",
                scene.SceneName.GetText(), map ? map->width : 0u, map ? map->height : 0u,
                scene.SceneDigest.IsEmpty() ? "-" : scene.SceneDigest.GetText(), scene.Briefing.GetText(),
                scene.PlayerSide.GetText(), scene.CurrentSide.GetText());
}

void PrintGameSides(GMMRV_ARENA_SCENE& scene)
{
    for (uint32_t i = 0; i < scene.Sides.GetCount(); ++i)
    {
        const MRV_PLAYSIDE* s = scene.Sides.Get(i);
        std::printf("side %u \"%s\" type %d team %u lord %d bonus %d res %d exp %d turn %d played %d\n", i,
                    s->raceName.GetText(), s->playerType, s->team, s->lordType, s->firstTurnIncomePercent,
                    s->incomePercent, s->experiencePercent, s->lastPlayedTurn, s->playedTurns);
    }
}

// Scene.Units holds ids, not pointers, so a unit may be gone. Such an entry still prints as
// "none", which keeps the printed index equal to the position in the list.
void PrintGameUnits(GMMRV_ARENA_SCENE& scene)
{
    for (uint32_t i = 0; i < scene.Units.GetCount(); ++i)
    {
        const MRVUNIT* u = MRVUNIT::FromId(scene.Units[i]);
        if (!u)
        {
            std::printf("unit %u none\n", i);
            continue;
        }
        std::printf("unit %u \"%s\" profile \"%s\" side \"%s\" hex %d level %d hp %d flags 0x%X members %u\n", i,
                    u->unitId.GetText(), u->profileName.GetText(), u->side.GetText(), u->hex, u->level, u->hp,
                    uint32_t(u->hexmapFlag), u->partyMembers.GetCount());
        // Goes one level deep: members of members are not listed. A member that cannot be found is
        // left out, yet j still counts it, so the printed numbers can have a gap.
        for (uint32_t j = 0; j < u->partyMembers.GetCount(); ++j)
            if (const MRVUNIT* m = MRVUNIT::FromId(u->partyMembers[j]))
                std::printf("member %u %u \"%s\" profile \"%s\" level %d\n", i, j, m->unitId.GetText(),
                            m->profileName.GetText(), m->level);
    }
}

void PrintGameZones(GMMRV_ARENA_SCENE& scene)
{
    for (uint32_t i = 0; i < scene.TriggerZones.GetCount(); ++i)
    {
        const MRVTRIGGERZONE& zone = scene.TriggerZones[i];
        std::printf("zone %u \"%s\" kind %d hexes %s races %s\n", i, zone.name.GetText(), zone.kind,
                    GameIntList(zone.hexes).c_str(), GameIntList(zone.races).c_str());
    }
}

// Empties the list after printing, so that a line shows up once although this is called again and
// again during a script.
void PrintGameLog(std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        std::printf("log %s\n", line.c_str());
    lines.clear();
}

// "RACE:TYPE" into the side set-up table.
bool AddGameSetup(const std::string& text)
{
    // For "E:1" the colon is at 1, which gives side "E" and type 1. The test for a missing colon
    // must come first: npos + 1 wraps to 0, and the whole text would be read as the number.
    const size_t colon = text.find(':');
    int32_t type = 0;
    if (colon == std::string::npos || colon == 0 || !ToolParseInt(text.substr(colon + 1), 0, 2, type))
        return false;
    // The result is used without a null test, so the call with true has to give an entry even for
    // a race not in the table yet.
    FindPlaySideSetup(text.substr(0, colon).c_str(), true)->playerType = type;
    return true;
}

// Reads the options, starts the mission and prints it. The status is 0 only when the mission
// started; bad options give the usage text instead.
int RunGameLoad(const ZpToolArgs& args)
{
    UnitsOptions options;
    std::vector<std::string> rest;
    int32_t difficulty = 0;
    int32_t startKind = 0;
    int32_t turns = 0;
    // Must come before the options are read, since --setup writes straight into the table during
    // the loop below.
    ClearPlaySideSetups();
    // args[0] is the verb itself, so the options begin at 1.
    for (size_t i = 1; i < args.size(); ++i)
    {
        // An option that comes last without its value matches no branch and lands in rest; next to
        // the mission's name that makes two words, and the usage text follows.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--turns" && hasValue)
        {
            if (!ToolParseInt(args[++i], 0, 100, turns))
                return ToolUsage("game");
        }
        else if (args[i] == "--difficulty" && hasValue)
        {
            if (!ToolParseInt(args[++i], 0, 3, difficulty))
                return ToolUsage("game");
        }
        else if (args[i] == "--start-kind" && hasValue)
        {
            if (!ToolParseInt(args[++i], 0, 3, startKind))
                return ToolUsage("game");
        }
        else if (args[i] == "--setup" && hasValue)
        {
            if (!AddGameSetup(args[++i]))
                return ToolUsage("game");
        }
        else if (args[i] == "--data" && hasValue)
            options.program = args[++i];
        else
            rest.push_back(args[i]);
    }
    if (rest.size() != 1)
        return ToolUsage("game");
    int rc = 1;
    {
        // The inner block ends the world's life before the set-up table is cleared below.
        GameToolWorld world;
        if (!world.Open(options))
            return 1;
        // Both values go into the core ahead of StartMission, so that the mission starts with
        // them.
        world.Core().difficulty = difficulty;
        world.Core().sceneStartKind = startKind;
        if (world.StartMission(rest[0]))
        {
            GMMRV_ARENA_SCENE& scene = world.World();
            PrintGameScene(scene);
            PrintGameSides(scene);
            PrintGameUnits(scene);
            PrintGameZones(scene);
            // The lines registered by other code come after the built-in ones but before any turn
            // is played, so they show the mission as it started.
            RunGameLoadPrinters(scene);
            if (turns > 0)
                RunQuestTurns(scene, world.Lines(), turns);
            rc = 0;
        }
        // Printed whether or not the mission started, so the log can explain a failure. It goes to
        // stderr and leaves stdout to the scene's lines.
        for (const std::string& line : world.Lines())
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    ClearPlaySideSetups();
    return rc;
}

} // namespace

// The camera of a shot without --camera: the whole map from the south,
// raised above its middle and looking down at it.
void DefaultGameCamera(const ZPHexmap& map, Vector3& eye, Vector3& target)
{
    // Takes the first and last cells as opposite corners, so the map needs at least one cell.
    // Corners (0, 0) and (20, 10) give the target (10, 0, 5) and a span of 22, and the eye stands
    // at (10, 17.6, -6).
    Vector3 first, last;
    map.GetCellCenter(0, first);
    map.GetCellCenter(map.GetCellCount() - 1, last);
    target = Vector3((first.x + last.x) * 0.5f, 0.0f, (first.z + last.z) * 0.5f);
    const float spanX = std::fabs(last.x - first.x), spanZ = std::fabs(last.z - first.z);
    // The added 2 keeps the eye off the target on a map of a single cell, where both spans are 0
    // and the height becomes 1.6.
    const float span = std::max(spanX, spanZ) + 2.0f;
    // South is the side of the first cell, whichever way z grows along the map.
    const float south = first.z < last.z ? -1.0f : 1.0f;
    eye = Vector3(target.x, span * 0.8f, target.z + south * span * 0.5f);
}

// A mission started on a fresh core, then fn over that core; what the
// services logged goes to stderr afterwards.
int WithGameMission(const UnitsOptions& options, const std::string& mission, const std::function<int(GMMRVCORE&)>& fn)
{
    ClearPlaySideSetups();
    // Stays 1 unless fn runs, so a mission that does not start counts as a failure; otherwise the
    // caller gets fn's own result.
    int rc = 1;
    {
        GameToolWorld world;
        if (!world.Open(options))
            return 1;
        if (world.StartMission(mission))
            rc = fn(world.Core());
        for (const std::string& line : world.Lines())
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    ClearPlaySideSetups();
    return rc;
}

// Runs a game script (below).
int RunGameScript(const std::string& text, const UnitsOptions& options);

namespace {

int RunGameRun(const ZpToolArgs& args)
{
    UnitsOptions options;
    std::vector<std::string> rest;
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--data" && i + 1 < args.size())
            options.program = args[++i];
        else
            rest.push_back(args[i]);
    if (rest.size() != 1)
        return ToolUsage("game");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(rest[0], bytes))
        return 1;
    // Built from the byte range and not from a C string, so a zero byte in the file does not cut
    // the script short.
    return RunGameScript(std::string(bytes.begin(), bytes.end()), options);
}

// Takes no arguments: the one word allowed is the verb itself.
int RunGameCatalogue(const ZpToolArgs& args)
{
    if (args.size() != 1)
        return ToolUsage("game");
    PrintQuestCatalogue();
    return 0;
}

// "H,H,..." into cells (below, with the game scripts).
bool ParseGameCells(const std::string& text, CDynamicArray<uint32_t>& out);

// Works in four stages: read the options, bring up the engine session, start the world and place
// what is to be seen, then render once and save. The status becomes 0 only after the picture is
// written and the probes are printed.
int RunGameShot(const ZpToolArgs& args)
{
    UnitsOptions options;
    std::vector<std::string> rest, probes;
    std::string out, backend = "gl";
    int32_t width = 640, height = 480;
    std::vector<float> cameraValues;
    std::string pathText;
    bool camera = false;
    // --arena: the battle of two leaders instead of the world map.
    std::string arenaFile, attacker, defender;
    // -1 stands for no cursor and is also the lowest value --cursor accepts.
    int32_t cursorHex = -1;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--out" && hasValue)
            out = args[++i];
        else if (args[i] == "--size" && hasValue)
        {
            if (!ToolParsePair(args[++i], "x", 1, 4096, width, height))
                return ToolUsage("game");
        }
        else if (args[i] == "--camera" && hasValue)
        {
            // Six numbers: the eye's x, y, z and then the target's.
            if (!ToolParseFloats(args[++i], 6, cameraValues))
                return ToolUsage("game");
            camera = true;
        }
        else if (args[i] == "--backend" && hasValue)
        {
            backend = args[++i];
            if (backend != "gl" && backend != "null")
                return ToolUsage("game");
        }
        else if (args[i] == "--probe" && hasValue)
            probes.push_back(args[++i]);
        else if (args[i] == "--path" && hasValue)
            pathText = args[++i];
        else if (args[i] == "--data" && hasValue)
            options.program = args[++i];
        else if (args[i] == "--arena" && hasValue)
            arenaFile = args[++i];
        else if (args[i] == "--attacker" && hasValue)
            attacker = args[++i];
        else if (args[i] == "--defender" && hasValue)
            defender = args[++i];
        else if (args[i] == "--cursor" && hasValue)
        {
            if (!ToolParseInt(args[++i], -1, INT32_MAX, cursorHex))
                return ToolUsage("game");
        }
        else
            rest.push_back(args[i]);
    }
    // --arena needs both leaders. Without --arena, the names of an attacker or defender are
    // accepted and have no effect.
    if (rest.size() != 1 || out.empty() || (!arenaFile.empty() && (attacker.empty() || defender.empty())))
        return ToolUsage("game");
    // --path ID:HEXLIST[:BUDGET]
    std::string pathUnit;
    CDynamicArray<uint32_t> pathCells;
    uint32_t pathBudget = 0xFFFFFFFFu;
    if (!pathText.empty())
    {
        // "K7:12,13,14:2" has its colons at 2 and 11, which gives unit K7, the cells 12, 13 and
        // 14, and the budget 2. Without a second colon the cells run to the end of the text.
        const size_t first = pathText.find(':');
        const size_t second = first == std::string::npos ? first : pathText.find(':', first + 1);
        // The tests for a missing or leading colon stand first because the substr calls after them
        // rely on a real position. The cell part is second - first - 1 characters long: 11 - 2 - 1
        // = 8 for "12,13,14".
        if (first == std::string::npos || first == 0 ||
            !ParseGameCells(pathText.substr(first + 1, second == std::string::npos ? second : second - first - 1),
                            pathCells) ||
            (second != std::string::npos && !ToolParseDecimal(pathText.substr(second + 1), 0, 0xFFFFFFFFu, pathBudget)))
            return ToolUsage("game");
        pathUnit = pathText.substr(0, first);
        // The largest value means no budget was given, and then every cell counts as within reach:
        // three cells give 3. Typing that number has the same effect.
        if (pathBudget == 0xFFFFFFFFu)
            pathBudget = pathCells.GetCount();
    }
    char here[4096];
    // Made absolute before the kernel is opened, so that the picture lands relative to the
    // caller's directory even if the working directory changes later. If getcwd fails, the name
    // stays as given.
    if (out[0] != '/' && getcwd(here, sizeof here))
        out = std::string(here) + "/" + out;
    // The kernel and the graphics service as gfx shot runs them, on a screen
    // of the picture's size; the game data and the scene go over them.
    ToolEngine session("game");
    if (!session.OpenKernel(options.program))
        return 1;
    session.SetScreen(width, height);
    if (!session.OpenService(backend))
    {
        // The kernel is already open here, so this early exit has to close the session itself.
        session.Close();
        return 1;
    }
    ZP_GRAPHICS& graphics = session.Graphics();
    // The material classes, which the scene's objects name.
    if (graphics.GetMaterialClassCount() == 0)
        graphics.RegisterXShaderClasses();
    ClearPlaySideSetups();
    int rc = 1;
    {
        // The world runs on the session's services. The block destroys it before session.Close()
        // below, and that order has to stay.
        GameToolWorld world;
        GMMRV_ARENA_SCENE* arenaShown = nullptr;
        // Each step needs the one before it, so the chain stops at the first failure and rc stays
        // 1. StartArenaShot is called only when an arena file was named; otherwise arenaShown
        // stays null and the world map is drawn.
        if (world.Open(options, &session) && world.StartMission(rest[0]) &&
            (arenaFile.empty() ||
             (arenaShown = StartArenaShot(world.Core(), arenaFile, attacker, defender, cursorHex)) != nullptr))
        {
            GMMRV_ARENA_SCENE& scene = arenaShown ? *arenaShown : world.World();
            ZPHexmap& map = *scene.GetHexmap();
            // No side's sight opens the fog of war before the first frame:
            // the picture shows the whole map, as with the fog turned off.
            map.TurnFogOff();
            // The units on the map show through their scenes; those inside
            // a town (its leader) or a placed object, and removed ones, stay
            // unseen.
            uint32_t shown = 0;
            for (const ZPUID& id : scene.Units)
                if (MRVUNIT* unit = MRVUNIT::FromId(id);
                    unit && !unit->insideFlag && !unit->IsInside() && !unit->removed)
                {
                    unit->LoadScene(scene.SceneGroupId, false, false);
                    // The picture is the scene once the units appeared: a
                    // fade-in (a battle's units start with one) runs out.
                    if (unit->fadeMode == 3)
                        unit->UpdateFade(unit->fadeDuration);
                    // Counts the units that still have a scene after loading, which can be fewer
                    // than those that passed the test above.
                    shown += unit->sceneReleased ? 0 : 1;
                }
            // The towns' shields show who holds them (their scenes are
            // resource strings, as the core's start reads them).
            LoadResourceStrings("system\\resources.ini");
            scene.RefreshMapObjectViews();
            // The unit's path arrows, drawn with the scene.
            // The geometry service lists the arrows; the shot keeps them.
            ZPUID arrowsId;
            std::unique_ptr<PathArrows> arrows;
            // Turns false when the path cannot be made. The drawing is then skipped, rc stays 1,
            // and the cleanup at the end still runs.
            bool pathShown = true;
            if (!pathUnit.empty())
            {
                MRVUNIT* walker = MRVUNIT::FindByUnitId(pathUnit.c_str());
                arrows = std::make_unique<PathArrows>(2);
                // The walker is tested first, so no arrows object is created for a unit that does
                // not exist. The service gets a plain pointer, while the unique_ptr remains the
                // owner.
                if (!walker || !world.Geometry().CreateObjectByType(arrowsId, 54, "patharrows", arrows.get()))
                {
                    ToolFail("no unit '%s' for the path", pathUnit.c_str());
                    // A null id tells the cleanup below that there is nothing to take out of the
                    // geometry service.
                    arrowsId = ZPUID();
                    pathShown = false;
                }
                else
                {
                    arrows->AddToScene();
                    arrows->ShowPath(walker->id, pathCells, scene.Units, pathBudget, PATH_ARROWS_NO_STOP);
                }
            }
            // The main light falls from above and the south (a light is
            // made when the scene has none).
            if (!world.Geometry().GetMainLight())
            {
                ZPUID light;
                world.Geometry().CreateObject("ZPLight", light, "zptool light");
            }
            // Asks again, so it finds either the scene's own light or the one just made. If there
            // is still none, the picture is drawn without this direction.
            if (ZPLight* light = world.Geometry().GetMainLight())
                light->SetDirectionOverride(Vector3(0.3f, -1.0f, 0.4f));
            Vector3 eye, target;
            if (camera)
            {
                eye = Vector3(cameraValues[0], cameraValues[1], cameraValues[2]);
                target = Vector3(cameraValues[3], cameraValues[4], cameraValues[5]);
            }
            else
                DefaultGameCamera(map, eye, target);
            PngImage picture;
            // The failure has been reported already, so this branch does nothing and falls through
            // to the cleanup.
            if (!pathShown)
                ;
            else if (!graphics.SetCameraLookAt(eye, target, Vector3(0.0f, 1.0f, 0.0f)))
                ToolFail("the camera cannot look that way");
            else
            {
                // The geometry's step runs between the two graphics steps, and the back buffer is
                // read only after all three. Keep this order when adding a step.
                graphics.Process(1);
                world.Geometry().Process(4);
                graphics.Process(2);
                if (!ReadBackBuffer(graphics.GetDevice(), picture))
                    ToolFail("cannot read the back buffer");
                else if (WriteToolPng(out, picture))
                {
                    std::printf("shot %ux%u units %u shown %u camera %g,%g,%g,%g,%g,%g\n", picture.width,
                                picture.height, scene.Units.GetCount(), shown, double(eye.x), double(eye.y),
                                double(eye.z), double(target.x), double(target.y), double(target.z));
                    // A failing probe makes the status 1 even though the picture is already on
                    // disk.
                    rc = PrintProbes(probes, picture) ? 0 : 1;
                }
            }
            // The service holds a plain pointer to the arrows, so they leave the scene and the
            // service first, and only then does the reset below free them.
            if (!arrowsId.IsNull())
            {
                arrows->RemoveFromScene();
                world.Geometry().DeleteObject(arrowsId);
            }
            arrows.reset();
        }
    }
    ClearPlaySideSetups();
    // What the services logged goes with the picture, on stderr.
    ToolEngine::PrintLinesToStderr();
    session.Close();
    return rc;
}

// Each row gives the verb, its arguments, a short summary, its function and the long help. The
// help for "run" is the written grammar of the script lines, so change it together with
// RunGameVerb and the registered handlers.
const ZpToolVerb kGameVerbs[] = {
    {"load", "MISSION [--difficulty D] [--start-kind K] [--setup RACE:TYPE]... [--turns N] [--data D]",
     "a mission started on a fresh core: its scene, sides, units with parties and zones", RunGameLoad,
     "MISSION is a scene file of the program folder (\"data\" unless --data D names another);\n"
     "  the map objects are made and given their owners and income; the towns are printed as\n"
     "  \"town I \"UNIQUE\" hex H side \"S\" level L capital C locked K leader \"ID\" garrison NAMES\"\n"
     "  (unic names, - for none), then the objects as\n"
     "  \"object I \"UNIQUE\" kind K type \"T\" hex H entrance E owner \"O\" guard \"ID\" items N\";\n"
     "  each race's land comes first as \"land RACE HEXES\", the respawn points and dungeons last as\n"
     "  \"resp \"UNIQUE\" count C counter T waiting 0|1 spawned \"ID\"\" and\n"
     "  \"guard \"UNIQUE\" unit \"ID\" parties N arena \"SCENE\"\";\n"
     "  the quests as \"quest I \"NAME\" active A finished F hold H index N cycle C link L\"; --turns N\n"
     "  then runs N rounds of side turns (each side begun and ended, the event queue drained and\n"
     "  timed waits served between them), printing each posted event and quest run as logged\n"
     "  (\"event [SERIAL] ...\", \"SERIAL > start script ...\"), then the quest lines again"},
    {"run", "SCRIPT [--data DIR]", "a game script driving a world map's sides, units, turns and orders", RunGameRun,
     "lines: mission FILE | new W H KIND | clearsetup | difficulty D | startkind K |\n"
     "  setup RACE [type T] [team N] [lord L] [bonus B] [res R] [exp E] |\n"
     "  unit ID PROFILE SIDE HEX | member LEADER ID PROFILE | hp ID N |\n"
     "  flag ID story|immortal|removed|disabled 0|1 | sides | units | player | owner HEX |\n"
     "  startlevel ID LEVEL | first SIDE [walls] | next ID SIDE | onhexes LIST SIDE same|other |\n"
     "  place [alive] | occupied | move ID HEX | top ID | remove ID [parties] | unlink ID SIDE HEX |\n"
     "  turn SIDE N [skip] | endturn | rival N [skipplayer] | events | clear |\n"
     "  order | reorder LIST | find NAME [rec] | getunits SIDE [alive] [explored] |\n"
     "  hasunits SIDE [alive] [garrisons] [noguard] | nextunmarked SIDE MARK | banners PLAYER ENEMY |\n"
     "  result | pick CHOOSER MASK | inrange HEX SIDE DIST FLAGS (c centre, o other sides, s own side,\n"
     "  w skip walls, - none) | radius HEX LIMIT | movearea ID | reach ID | hexinfo HEX [shown] |\n"
     "  push SOURCE TARGET | hidden HEX | explore HEX | view SIDE HEX RADIUS | calm [strict] |\n"
     "  spelltarget [SIDE] | state ID VALUE | arrows ID PATH BUDGET STOP [LISTED...] (STOP -1 for\n"
     "  none; prints the markers' kinds, phases and headings); SIDE * is no side; lists print unic\n"
     "  names, - for none;\n"
     "  map objects: create TYPE | object ID TYPE PROFILE HEX (HEX -1: not placed) | desc ID \"TEXT\" |\n"
     "  uname ID | caption ID \"TEXT\" | setowner ID SIDE | gameturn N | use ID UNIT (- for none) |\n"
     "  restore ID [SIDE] | additems ID NAME N | removeitem ID NAME | save ID | set NAME VALUE |\n"
     "  turnobjects [restoring] | income SIDE | objects; an object ID is the name an object line\n"
     "  gave it or a map object's unique name;\n"
     "  stock and offers: shopdesc ID FILE (\"shopdesc 0|1\") | stock ID NAME N | take ID NAME N |\n"
     "  stockline ID (\"stock \\\"NAME\\\" N ...\" in record order) | shoptype ID (\"shoptype N \\\"NAME\\\"\") |\n"
     "  missionfile PATH (the core's mission file) | offers ID (\"offers \\\"NAME\\\" ...\") |\n"
     "  factor ID (\"factor F\") | stepon ID UNIT (\"stepon 0|1\") | loot ID | canuse ID UNIT|- |\n"
     "  usestate ID SIDE (\"usestate N\") | sideresources SIDE (\"resources \\\"SIDE\\\" AMOUNTS\"); use,\n"
     "  stepon, canuse, stock and take print each core request first (\"core OPERATION ARGS\");\n"
     "  towns: upgrade TOWN (a neutral town's counted turn with the core's table: \"town level L\n"
     "  counter C changed 0|1\") | garrison TOWN (\"garrison NAMES\") | towns (the town lines);\n"
     "  land: srand N (seeds rand) | paint LIST|A-B KIND | kinds (\"kinds DIGITS\", + above 9) |\n"
     "  attach | source ID (a unit or town) | landradius ID [N] (\"landradius N\") | landturn |\n"
     "  recompute | visible RACE (\"visible HEXES\") | terraform RACE HEX R (\"terraform 0|1\") |\n"
     "  owners (\"owners LETTERS\": n neutral, e empire, E elves, l legions, d dwarves, u undead) |\n"
     "  logicmap (the save block, binary blocks as @HEX);\n"
     "  turn objects: races ID (\"races DIGITS\", neutral first) | turnupdate ID (a respawn point\n"
     "  then prints \"resp count C counter T waiting 0|1\") | sidechange OLD NEW | step UNIT HEX\n"
     "  (\"step NAMES\" of the objects that acted) | usable ID [SIDE] (\"usable 0|1\") | guard ID\n"
     "  (\"guard \"ID\"\" or none) | reward ID (\"reward \"ITEM\"\" or none);\n"
     "  battle: arenanew W H KIND (the arena with an empty map; selects it) | select world|arena\n"
     "  (unit lines place arena units in arena mode) | ini ID N (a description of its own whose\n"
     "  initiative is N) | qcycle ID N | sortqueue SEED | rebuildqueue | advance ID D0 | canwait ID |\n"
     "  wait ID D0 | insert ID | iniupdate ID DIR | queue (\"queue NAME:INI:CYCLE ...\") | index ID |\n"
     "  morph ID PROFILE [lock] (\"morph \"NAME\"\" or none) | revert ID | revertall |\n"
     "  destroytown TOWN SIDE|- (its script events join those \"events\" lists) |\n"
     "  townat HEX (\"townat \"UNIQUE\"\" or none);\n"
     "  arena: grid | arenaunit ID HEX | cell HEX | markers [HEX] | centre HEX |\n"
     "  block HEX | slots ORDERS | bannerdef SIDE HEX \"TEXT\" | bannerstart SIDE KIND |\n"
     "  prepare SIDE KIND | bannersave SIDE (lines prefixed \"bs \") | bannerframes N DT; summons\n"
     "  print \"summon \\\"PROFILE\\\" side \\\"SIDE\\\" hex H\", teleports \"teleport \\\"ID\\\" FROM TO\";\n"
     "  quests: quest NAME EVENT P1 P2 P3 [BLOCKING] (active, on the map) | link QUEST NAME \"SCRIPT\"\n"
     "  (appended; the first replaces the default link) | alink QUEST N | cycle QUEST N [END] |\n"
     "  status QUEST 0|1 | post EVENT P1 P2 P3 [NAME=VALUE]... | drain | frames N DT (each frame the\n"
     "  timed waits, then the queue) | listen EVENT P1 P2 P3 [wild] (\"listen 0|1\") | suspended\n"
     "  (\"suspended 0|1\") | quests (the quest lines as load prints them) | counter NAME\n"
     "  (\"counter \\\"NAME\\\" V\") | zone NAME KIND HEXES RACES (lists with commas, - for none) |\n"
     "  triggers UNIT (\"triggers NAMES\") | aizone NAME 0|1 (\"aizone 0|1\") | zonerace RACE 0|1\n"
     "  (\"zonerace 0|1\") | nodeflags HEX (\"nodeflags HEX 0xFLAGS\"); the scene's log lines print as\n"
     "  \"log TEXT\", script errors as \"error \\\"TEXT\\\"\", the core's requests as \"core OPERATION ARGS\""},
    {"catalogue", "", "the quest-script catalogue: commands, then events, each sorted by name", RunGameCatalogue,
     "prints \"command SERIAL \"NAME\" \"KEY\" required N params TYPES\" per command, then\n"
     "  \"event SERIAL \"NAME\" \"KEY\" required N params TYPES vars NAMES\" per event (- for none)"},
    {"shot", "MISSION --out FILE.png [--size WxH] [--camera EYE,TARGET] [OPTIONS]",
     "the started mission's world map with its units drawn offscreen", RunGameShot,
     "options: --backend gl|null, --probe X,Y (repeatable), --path ID:HEXLIST[:BUDGET], --data DIR;\n"
     "  the mission starts as with load; the picture is 640x480 on the gl back end unless told;\n"
     "  the fog of war is open and the units inside towns and objects are not drawn; a town with\n"
     "  a living leader shows its owner's shield;\n"
     "  without --camera the whole map is seen from the south; --path draws the unit's path arrows\n"
     "  over the hexes (the first BUDGET steps within its movement, all without BUDGET); prints\n"
     "  \"shot WxH units N shown N camera EYE,TARGET\", then each probe as \"probe X Y 0xAARRGGBB\";\n"
     "  --arena ARENA --attacker ID --defender ID [--cursor HEX]: instead of the world map, the\n"
     "  battle of the two leaders on the arena file (loaded as game arena does, seed 1) with the\n"
     "  attacker active, every cell's base plate and the markers of the cursor's hex"},
};

} // namespace

ZPTOOL_GROUP("game", "the game scene: mission starts, sides, units, turns and orders", kGameVerbs, nullptr);

// ---------------------------------------------------------------------------
// Game scripts

namespace {

// What one script keeps from line to line. It refers to the world without owning it, so the world
// has to outlive it.
struct GameRun
{
    GameToolWorld& world;
    // Kept beside the core's copy because "mission" writes both values into the core again before
    // it starts, and "new" does so with the difficulty.
    int32_t difficulty = 0;
    int32_t startKind = 0;

    // The world map's path arrows of the script, made at their first use.
    std::unique_ptr<PathArrows> arrows;

    // "select arena" makes the verbs act on the battle arena.
    bool arenaSelected = false;

    // Worked out afresh for each line, so a "select" takes effect from the next line on.
    GMMRV_ARENA_SCENE& Scene() { return arenaSelected ? world.Core().arenaScene : world.World(); }
    // Looks up by name alone, without regard to the selected scene, and gives null when there is
    // no such unit.
    MRVUNIT* Unit(const std::string& name)
    {
        MRVUNIT* unit = MRVUNIT::FindByUnitId(name.c_str());
        return unit;
    }
};

// Appends to out without clearing it. On a bad part the cells read so far stay in the list, so a
// caller must drop the list when this gives false.
bool ParseGameCells(const std::string& text, CDynamicArray<uint32_t>& out)
{
    size_t start = 0;
    // For "12,13" the first round takes "12" and moves start to 3; the second finds no comma,
    // takes "13" and leaves. The <= lets a trailing comma hand an empty last part to the number
    // parser instead of passing unnoticed.
    while (start <= text.size())
    {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t cell = 0;
        if (!ToolParseDecimal(part, 0, 1u << 20, cell))
            return false;
        out.Add(cell);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// Unic names joined by commas, "-" for an id without a unit; "-" alone for
// an empty list.
std::string GameNameList(const CDynamicArray<ZPUID>& ids)
{
    std::string text;
    for (const ZPUID& id : ids)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        text += (text.empty() ? "" : ",") + std::string(unit ? unit->unitId.GetText() : "-");
    }
    return text.empty() ? "-" : text;
}

// The list form for plain cell numbers: commas between them, and "-" when there are none, so the
// printed line always has a second word.
std::string GameHexList(const CDynamicArray<uint32_t>& cells)
{
    std::string text;
    for (uint32_t cell : cells)
        text += (text.empty() ? "" : ",") + std::to_string(cell);
    return text.empty() ? "-" : text;
}

// Returns printf's count only so that callers can write it before a comma and give back empty
// error text. An id that is set but has no unit prints as empty quotes, not as "none".
int PrintFound(const char* verb, const ZPUID& id)
{
    return id.IsNull() ? std::printf("%s none\n", verb) : std::printf("%s \"%s\"\n", verb, GameUnitName(id));
}

// The words after the first `from` are all among the allowed ones.
bool GameOptions(const std::vector<std::string>& w, size_t from, std::initializer_list<const char*> allowed)
{
    // Order and repetition do not matter, and no words at all pass too. For "getunits S alive"
    // with from = 2, only "alive" is looked at.
    for (size_t i = from; i < w.size(); ++i)
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return w[i] == a; }))
            return false;
    return true;
}

bool HasGameOption(const std::vector<std::string>& w, size_t from, const char* option)
{
    // The clamp keeps the start from passing the end: with one word and from = 2 the search begins
    // at the end and finds nothing.
    return std::find(w.begin() + std::ptrdiff_t(std::min(from, w.size())), w.end(), option) != w.end();
}

// "*" is no side.
const char* GameSide(const std::string& word)
{
    // The pointer refers to the word itself, so it is good only as long as the caller's word list
    // lives.
    return word == "*" ? nullptr : word.c_str();
}

// Decimal or 0x-prefixed hexadecimal, 32 bits.
bool GameParseMask(const std::string& text, uint32_t& out)
{
    // "0x1F" gives 31. At most ten characters are let through, which is the prefix and eight
    // digits, so the value fits 32 bits. A bare "0x" is too short for this branch and goes to the
    // decimal parser.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        if (text.size() > 10 || text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
            return false;
        out = uint32_t(std::strtoul(text.c_str() + 2, nullptr, 16));
        return true;
    }
    return ToolParseDecimal(text, 0, 0xFFFFFFFFu, out);
}

// The last entry of the list is the top of the stack. Its type and flags are joined into one
// hexadecimal number; a unit without states gives "none".
std::string TopStateText(const MRVUNIT& unit)
{
    if (unit.actionStates.IsEmpty())
        return "none";
    const MRVACTIONSTATE& top = unit.actionStates[unit.actionStates.GetCount() - 1];
    char text[32];
    std::snprintf(text, sizeof text, "0x%X", uint32_t(top.type) | top.flags);
    return text;
}

// One verb; an empty error text when it ran, else why not.
std::string RunGameVerb(GameRun& run, const std::vector<std::string>& w)
{
    // Needs at least one word. From here on n counts the arguments without the verb, so w[n] is
    // the last word.
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    // Bound before the verb runs, so the verbs below act on the scene that was selected when the
    // line began.
    GMMRV_ARENA_SCENE& scene = run.Scene();
    int32_t a = 0;
    int32_t b = 0;
    // Each branch tests the name together with the number of arguments. A known verb with the
    // wrong count therefore matches nothing here and falls through to the end.
    if (verb == "mission" && n == 1)
    {
        run.world.Core().difficulty = run.difficulty;
        run.world.Core().sceneStartKind = run.startKind;
        if (!run.world.StartMission(w[1]))
            return "the mission could not be loaded";
        PrintGameScene(scene);
        return "";
    }
    if (verb == "new" && n == 3)
    {
        uint32_t width = 0, height = 0;
        // A land kind can be given by name or as a number from 0 to 7; the number is tried only
        // when the name is unknown, which shows as a negative result.
        int32_t kind = GMMRV_LOGIC_MAP::FindLandKindByName(w[3].c_str());
        if (kind < 0 && !ToolParseInt(w[3], 0, 7, kind))
            return "unknown land kind";
        if (!ToolParseDecimal(w[1], 1, HEX_MAP_MAX_SIDE, width) || !ToolParseDecimal(w[2], 1, HEX_MAP_MAX_SIDE, height))
            return "bad map size";
        run.world.Core().difficulty = run.difficulty;
        run.world.NewMap(width, height, kind);
        return "";
    }
    if (verb == "arenanew" && n == 3)
    {
        uint32_t width = 0, height = 0;
        int32_t kind = GMMRV_LOGIC_MAP::FindLandKindByName(w[3].c_str());
        if (kind < 0 && !ToolParseInt(w[3], 0, 7, kind))
            return "unknown land kind";
        if (!ToolParseDecimal(w[1], 1, HEX_MAP_MAX_SIDE, width) || !ToolParseDecimal(w[2], 1, HEX_MAP_MAX_SIDE, height))
            return "bad map size";
        if (!run.world.NewArena(width, height, kind))
            return "the arena could not be made";
        // The selection and the core's game mode change together, here and in "select", so that
        // the verbs and the core agree on which scene is in play.
        run.arenaSelected = true;
        run.world.Core().gameMode = MRV_GAME_MODE_ARENA;
        return "";
    }
    if (verb == "select" && n == 1 && (w[1] == "world" || w[1] == "arena"))
    {
        run.arenaSelected = w[1] == "arena";
        run.world.Core().gameMode = run.arenaSelected ? MRV_GAME_MODE_ARENA : MRV_GAME_MODE_WORLD_MAP;
        return "";
    }
    // One race followed by pairs makes the count odd: "setup E team 2 lord 1" has five arguments.
    // With the race alone, only its table entry is looked up or made.
    if (verb == "setup" && n >= 1 && n % 2 == 1)
    {
        PlaySideSetup* setup = FindPlaySideSetup(w[1].c_str(), true);
        // Visits the pairs at words 2 and 3, 4 and 5, and so on. Fields set before a bad pair keep
        // their new values, as nothing is rolled back.
        for (size_t i = 2; i + 1 <= n; i += 2)
        {
            int32_t value = 0;
            if (!ToolParseInt(w[i + 1], -1, 1000000, value))
                return "bad value";
            if (w[i] == "type")
                setup->playerType = value;
            else if (w[i] == "team")
                setup->team = value;
            else if (w[i] == "lord")
                setup->lord_type = value;
            else if (w[i] == "bonus")
                setup->start_bonus = value;
            else if (w[i] == "res")
                setup->res_grow = value;
            else if (w[i] == "exp")
                setup->exp_grow = value;
            else
                return "unknown set-up field";
        }
        return "";
    }
    // The comma runs the call first and then yields the empty text that means success. Many of the
    // verbs below use this form.
    if (verb == "clearsetup" && n == 0)
        return ClearPlaySideSetups(), "";
    // The parsed value is stored in the run first and then copied to the core, so it holds at once
    // and also for the next "mission" or "new".
    if (verb == "difficulty" && n == 1)
        return ToolParseInt(w[1], 0, 3, run.difficulty) ? (run.world.Core().difficulty = run.difficulty, "")
                                                       : "bad difficulty";
    if (verb == "startkind" && n == 1)
        return ToolParseInt(w[1], 0, 3, run.startKind) ? (run.world.Core().sceneStartKind = run.startKind, "")
                                                      : "bad start kind";
    if (verb == "sides" && n == 0)
        return PrintGameSides(scene), "";
    if (verb == "units" && n == 0)
        return PrintGameUnits(scene), "";
    if (verb == "player" && n == 0)
        return std::printf("player \"%s\" current \"%s\"\n", scene.PlayerSide.GetText(), scene.CurrentSide.GetText()),
               "";
    // Only reads the trace, so a second "events" line prints the same events again along with any
    // newer ones.
    if (verb == "events" && n == 0)
    {
        for (const ScriptEventRecord& e : TraceOf(run.world.Core()).GetScriptEvents())
            std::printf("event \"%s\" \"%s\" \"%s\" %d\n", e.eventName.GetText(), e.first.GetText(),
                        e.second.GetText(), e.value);
        return "";
    }
    if (verb == "clear" && n == 0)
        return scene.Clear(), "";
    if (verb == "endturn" && n == 0)
        return scene.EndSideTurn(), "";
    // The limits check the number, not the map: -1 and cells beyond the map's edge are passed on
    // to GetHexOwner as they are.
    if (verb == "owner" && n == 1)
    {
        if (!ToolParseInt(w[1], -1, 1 << 20, a))
            return "bad hex";
        return std::printf("owner %d \"%s\"\n", a, scene.LogicMap.GetHexOwner(a)), "";
    }
    // The optional word was matched in this condition, so n == 2 alone says that it was given. The
    // other verbs with one optional word work the same way.
    if (verb == "rival" && (n == 1 || (n == 2 && w[2] == "skipplayer")))
    {
        if (!ToolParseInt(w[1], 0, 1 << 20, a))
            return "bad turn";
        return std::printf("rival \"%s\"\n", scene.FindLivingRivalSide(a, n == 2).GetText()), "";
    }
    if (verb == "turn" && (n == 2 || (n == 3 && w[3] == "skip")))
    {
        if (!ToolParseInt(w[2], 0, 1 << 20, a))
            return "bad turn";
        // Prints the scene's own state after the call, so a refused turn shows 0 beside the side
        // that is still current.
        const bool ok = scene.BeginSideTurn(w[1].c_str(), a, n == 3);
        std::printf("turn %d current \"%s\" active \"%s\"\n", ok ? 1 : 0, scene.CurrentSide.GetText(),
                    GameUnitName(scene.ActiveUnitId));
        return "";
    }
    if (verb == "unit" && n == 4)
    {
        if (!ToolParseInt(w[4], -1, 1 << 20, a))
            return "bad hex";
        // The helper's text is passed straight back: empty when the leader was made, else the
        // reason.
        return GameToolAddLeader(run.world, scene, w[1].c_str(), w[2].c_str(), w[3].c_str(), a);
    }
    if (verb == "place" && (n == 0 || (n == 1 && w[1] == "alive")))
        return scene.PlaceUnitsOnHexes(n == 1), "";
    if (verb == "occupied" && n == 0)
    {
        // Looks at every node of the graph for the occupied flag. A scene without a graph prints
        // "-", just as one with no occupied cell does.
        std::string text;
        if (const HexGraph* graph = scene.GetGraph())
            for (uint32_t cell = 0; cell < graph->GetNodes().GetCount(); ++cell)
                if (graph->GetNode(cell).flags & HEXNODE_OCCUPIED)
                    text += (text.empty() ? "" : ",") + std::to_string(cell);
        return std::printf("occupied %s\n", text.empty() ? "-" : text.c_str()), "";
    }
    if (verb == "first" && (n == 1 || (n == 2 && w[2] == "walls")))
    {
        const ZPUID found = scene.FindFirstSideUnit(w[1].c_str(), n == 2);
        return found.IsNull() ? std::printf("found none\n") : std::printf("found \"%s\"\n", GameUnitName(found)), "";
    }
    if (verb == "onhexes" && n == 3 && (w[3] == "same" || w[3] == "other"))
    {
        CDynamicArray<uint32_t> cells;
        if (!ParseGameCells(w[1], cells))
            return "bad hex list";
        CDynamicArray<ZPUID> out;
        // The word "same" becomes true and asks for the named side's units; the condition above
        // leaves "other" as the one alternative.
        scene.GetUnitsOnHexes(cells, w[2].c_str(), w[3] == "same", out);
        std::string text;
        for (const ZPUID& id : out)
            text += (text.empty() ? "" : ",") + std::string(GameUnitName(id));
        return std::printf("onhexes %s\n", text.empty() ? "-" : text.c_str()), "";
    }
    // The scene's queries.
    if (verb == "order" && n == 0)
        return std::printf("order %s\n", GameNameList(scene.Units).c_str()), "";
    if (verb == "reorder" && n == 1)
    {
        CDynamicArray<int32_t> indexes;
        if (!ParseGameInts(w[1], indexes))
            return "bad index list";
        return std::printf("reorder %d\n", scene.ReorderUnits(indexes) ? 1 : 0), "";
    }
    if (verb == "find" && (n == 1 || (n == 2 && w[2] == "rec")))
    {
        // Starts as a null id and is the only thing looked at afterwards, so a search that leaves
        // it alone prints "found none".
        ZPUID found;
        scene.FindUnitByUnicName(w[1].c_str(), n == 2, found);
        return PrintFound("found", found), "";
    }
    if (verb == "getunits" && n >= 1 && GameOptions(w, 2, {"alive", "explored"}))
    {
        CDynamicArray<ZPUID> out;
        // The words are looked up by name, so "alive explored" and "explored alive" ask for the
        // same thing.
        scene.GetUnits(out, GameSide(w[1]), HasGameOption(w, 2, "alive"), HasGameOption(w, 2, "explored"));
        return std::printf("getunits %s\n", GameNameList(out).c_str()), "";
    }
    if (verb == "hasunits" && n >= 1 && GameOptions(w, 2, {"alive", "garrisons", "noguard"}))
    {
        const bool has = scene.SideHasUnits(GameSide(w[1]), HasGameOption(w, 2, "alive"),
                                            HasGameOption(w, 2, "garrisons"), HasGameOption(w, 2, "noguard"));
        return std::printf("hasunits %d\n", has ? 1 : 0), "";
    }
    if (verb == "nextunmarked" && n == 2)
    {
        if (!ToolParseInt(w[2], -(1 << 30), 1 << 30, a))
            return "bad mark";
        ZPUID found;
        scene.SelectNextUnmarkedUnit(GameSide(w[1]), a, found);
        return PrintFound("found", found), "";
    }
    if (verb == "banners" && n == 2)
    {
        scene.PlayerBannerSide = w[1].c_str();
        scene.EnemyBannerSide = w[2].c_str();
        return "";
    }
    if (verb == "result" && n == 0)
    {
        CString winner;
        const int32_t code = scene.GetBattleResult(winner);
        return std::printf("result %d \"%s\"\n", code, winner.GetText()), "";
    }
    if (verb == "inrange" && n == 4)
    {
        if (!ToolParseInt(w[1], -1, 1 << 20, a) || !ToolParseInt(w[3], -1, 1 << 20, b))
            return "bad hex or distance";
        // "co" sets the centre and other-sides flags. The "-" is a letter that none of the tests
        // below look for, so alone it leaves all four flags off.
        if (w[4].find_first_not_of("cosw-") != std::string::npos)
            return "bad range flags";
        const auto flag = [&](char letter) { return w[4].find(letter) != std::string::npos; };
        CDynamicArray<ZPUID> out;
        scene.GetUnitsInRange(a, GameSide(w[2]), b, out, flag('c'), flag('o'), flag('s'), flag('w'), nullptr);
        return std::printf("inrange %s\n", GameNameList(out).c_str()), "";
    }
    if (verb == "radius" && n == 2)
    {
        if (!ToolParseInt(w[1], -1, 1 << 20, a) || !ToolParseInt(w[2], -1, 1 << 20, b))
            return "bad hex or limit";
        CDynamicArray<uint32_t> out;
        scene.GetHexesInRadius(a, b, out);
        return std::printf("hexes %s\n", GameHexList(out).c_str()), "";
    }
    if (verb == "hexinfo" && (n == 1 || (n == 2 && w[2] == "shown")))
    {
        if (!ToolParseInt(w[1], -1, 1 << 20, a))
            return "bad hex";
        MRVHEXINFO info;
        const bool ok = scene.GetHexInfo(a, n == 2, info);
        const MRVUNIT* on = MRVUNIT::FromId(info.unitId);
        // The unit field has three forms: a name, empty quotes when the cell has no unit id, and
        // "-" when there is an id whose unit cannot be found.
        std::printf("hexinfo %d blocked %d occupied %d unit \"%s\" object %d\n", ok ? 1 : 0, info.blocked ? 1 : 0,
                    info.occupied ? 1 : 0, on ? on->unitId.GetText() : (info.unitId.IsNull() ? "" : "-"),
                    info.objectId.IsNull() ? 0 : 1);
        return "";
    }
    if ((verb == "hidden" || verb == "explore") && n == 1)
    {
        if (!ToolParseInt(w[1], -1, 1 << 20, a))
            return "bad hex";
        if (verb == "hidden")
            return std::printf("hidden %d\n", scene.IsHexHidden(a) ? 1 : 0), "";
        ZPHexmap* map = scene.GetHexmap();
        // The negative test has to come before the cast, which would turn -1 into a huge cell
        // number.
        if (!map || a < 0 || uint32_t(a) >= map->GetCellCount())
            return "no such hex";
        // Clears both fog values of this one cell, so the ground and the objects on it open
        // together.
        map->cells[uint32_t(a)].fog = 0;
        map->cells[uint32_t(a)].objectFog = 0;
        return "";
    }
    if (verb == "view" && n == 3)
    {
        MRV_PLAYSIDE* side = scene.FindPlaySide(w[1].c_str());
        MRVVIEWSOURCE source;
        if (!side)
            return "no such side";
        if (!ToolParseInt(w[2], -1, 1 << 20, source.hex) || !ToolParseInt(w[3], 0, 1 << 20, source.radius))
            return "bad hex or radius";
        // Only adds the source to the side's list; nothing in this branch works out the sight
        // again.
        side->viewSources.Add(source);
        return "";
    }
    // The flag is reversed: a plain "calm" passes true, and "strict" passes false.
    if (verb == "calm" && (n == 0 || (n == 1 && w[1] == "strict")))
        return std::printf("calm %d\n", scene.IsSceneCalm(n == 0) ? 1 : 0), "";
    if (verb == "spelltarget" && n <= 1)
    {
        ZPUID out;
        // Leaving the side out and writing "*" come to the same thing, as both pass a null side.
        const int32_t code = scene.ChooseSideSpellTarget(out, n == 1 ? GameSide(w[1]) : nullptr);
        return std::printf("spelltarget %d \"%s\"\n", code, GameUnitName(out)), "";
    }

    // The verbs of one unit.
    MRVUNIT* unit = n >= 1 ? run.Unit(w[1]) : nullptr;
    // A verb that acts on one unit must be named here as well as have a branch below. If it is
    // missing from this list, its line goes to the registered handlers and the branch is never
    // reached.
    const bool unitVerb = verb == "member" || verb == "hp" || verb == "flag" || verb == "startlevel" ||
                          verb == "next" || verb == "move" || verb == "top" || verb == "remove" || verb == "unlink" ||
                          verb == "pick" || verb == "movearea" || verb == "reach" || verb == "push" ||
                          verb == "state" || verb == "arrows";
    if (!unitVerb)
    {
        GameVerbContext context{scene, run.world.Core()};
        std::string error;
        // True means that a handler knew the line, and its error text, perhaps empty, is the
        // answer. A built-in verb with the wrong number of arguments also ends up here and is
        // reported as an unknown line when no handler takes it.
        return RunGameVerbRecords(context, w, error) ? error : "unknown line";
    }
    // From here on unit is not null, and the branches below rely on that. A unit verb without
    // arguments also stops here, with an empty name in the text.
    if (!unit)
        return "no unit '" + (n >= 1 ? w[1] : std::string()) + "'";
    if (verb == "member" && n == 3)
    {
        // The member is made from the profile, the third argument, and only then gets the second
        // as its name.
        MRVUNIT* member = unit->NewPartyMember(w[3].c_str());
        if (!member)
            return "no member made";
        member->SetUnitId(w[2].c_str());
        return "";
    }
    // Writes the field directly, without going through any damage or healing code.
    if (verb == "hp" && n == 2)
        return ToolParseInt(w[2], 0, 1 << 20, a) ? (unit->hp = a, "") : "bad hit points";
    if (verb == "flag" && n == 3)
    {
        if (!ToolParseInt(w[3], 0, 1, a))
            return "bad flag value";
        if (w[2] == "story")
            unit->story = a != 0;
        else if (w[2] == "immortal")
            unit->immortal = a != 0;
        else if (w[2] == "removed")
            unit->removed = a != 0;
        else if (w[2] == "disabled")
            unit->disabled = a != 0;
        else
            return "unknown flag";
        return "";
    }
    if (verb == "startlevel" && n == 2)
    {
        if (!ToolParseInt(w[2], -1, 1000, a))
            return "bad level";
        // Prints the level the unit has after the call, which need not be the number asked for.
        scene.SetStartLevel(*unit, a);
        return std::printf("level %d\n", unit->level), "";
    }
    if (verb == "next" && n == 2)
    {
        const ZPUID found = scene.FindNextSideUnit(unit->id, w[2].c_str(), false);
        return found.IsNull() ? std::printf("found none\n") : std::printf("found \"%s\"\n", GameUnitName(found)), "";
    }
    if (verb == "move" && n == 2)
    {
        if (!ToolParseInt(w[2], -1, 1 << 20, a))
            return "bad hex";
        const bool moved = scene.MoveUnitToHex(true, unit->id, a);
        // The top state is printed next to the result, so a script can see what the move left on
        // the unit's state stack.
        return std::printf("move %d top %s\n", moved ? 1 : 0, TopStateText(*unit).c_str()), "";
    }
    if (verb == "top" && n == 1)
        return std::printf("top %s\n", TopStateText(*unit).c_str()), "";
    if (verb == "remove" && (n == 1 || (n == 2 && w[2] == "parties")))
        return std::printf("remove %d\n", scene.RemoveUnit(*unit, n == 2) ? 1 : 0), "";
    if (verb == "pick" && n == 2)
    {
        uint32_t mask = 0;
        if (!GameParseMask(w[2], mask))
            return "bad mask";
        const MRVUNIT* picked = scene.PickUnit(unit, mask);
        // No pick becomes a null id, which PrintFound shows as "pick none".
        return PrintFound("pick", picked ? picked->id : ZPUID()), "";
    }
    if ((verb == "movearea" || verb == "reach") && n == 1)
    {
        CDynamicArray<uint32_t> out;
        if (verb == "movearea")
            scene.GetUnitMoveArea(unit, out);
        else
            scene.GetUnitReachHexes(unit, out);
        return std::printf("hexes %s\n", GameHexList(out).c_str()), "";
    }
    if (verb == "push" && n == 2)
    {
        // The target is a second unit and needs its own lookup, since the test above covered only
        // the first name.
        MRVUNIT* target = run.Unit(w[2]);
        if (!target)
            return "no unit '" + w[2] + "'";
        return std::printf("push %d\n", scene.FindPushHex(unit, target)), "";
    }
    if (verb == "state" && n == 2)
    {
        uint32_t value = 0;
        if (!GameParseMask(w[2], value))
            return "bad state";
        unit->PushState(value, -1);
        return "";
    }
    if (verb == "arrows" && n >= 4)
    {
        CDynamicArray<uint32_t> path;
        CDynamicArray<ZPUID> listed;
        uint32_t budget = 0;
        int32_t stop = 0;
        // The words are the path, the budget and the stop; names from word 5 on are the listed
        // units. "arrows K7 12,13 2 -1" has four arguments and lists no one.
        if (!ParseGameCells(w[2], path) || !ToolParseDecimal(w[3], 0, 0xFFFFFFFFu, budget) ||
            !ToolParseInt(w[4], -1, 1 << 30, stop))
            return "bad path, budget or stop";
        for (size_t i = 5; i <= n; ++i)
        {
            MRVUNIT* other = run.Unit(w[i]);
            if (!other)
                return "no unit '" + w[i] + "'";
            listed.Add(other->id);
        }
        // Made once and then used again, so each later "arrows" line shows its path on the same
        // object.
        if (!run.arrows)
            run.arrows = std::make_unique<PathArrows>(2);
        // A negative stop is turned into the no-stop constant before the cast to unsigned.
        run.arrows->ShowPath(unit->id, path, listed, budget, stop < 0 ? PATH_ARROWS_NO_STOP : uint32_t(stop));
        std::string text = "arrows kinds";
        for (int32_t kind : run.arrows->kinds)
            text += " " + std::to_string(kind);
        char number[32];
        text += " phases";
        for (float phase : run.arrows->phases)
            text += (std::snprintf(number, sizeof number, " %.6f", double(phase)), number);
        text += " headings";
        for (float heading : run.arrows->headings)
            text += (std::snprintf(number, sizeof number, " %.6f", double(heading)), number);
        return std::printf("%s\n", text.c_str()), "";
    }
    if (verb == "unlink" && n == 3)
    {
        if (!ToolParseInt(w[3], -1, 1 << 20, b))
            return "bad hex";
        scene.UnlinkUnit(*unit, w[2].c_str(), b, 0);
        return "";
    }
    // Reached when the unit exists and the verb is known, but the number or form of its arguments
    // fits no branch.
    return "bad arguments";
}

} // namespace

int RunGameScript(const std::string& text, const UnitsOptions& options)
{
    // Opens one world for the whole script, so each line builds on what the lines before it did.
    ClearPlaySideSetups();
    int rc = 0;
    {
        GameToolWorld world;
        if (!world.Open(options))
            return 1;
        // Declared after the world and so destroyed before it, which also frees the script's path
        // arrows while the world still exists.
        GameRun run{world, 0, 0, {}};
        // Handlers registered elsewhere may keep state outside the run, so it is put back before
        // the first line is read.
        ResetGameVerbState();
        // The first callback runs a line and answers with its error text; the second prints and
        // empties the world's log. Both refer to locals of this block and must not be kept beyond
        // the call.
        rc = ToolRunScriptLines(
            text, [&run](const std::vector<std::string>& words) { return RunGameVerb(run, words); }, "line ",
            [&world] { PrintGameLog(world.Lines()); });
        // Pushes the printed lines out while the world still stands, so that nothing written
        // during its teardown can get ahead of them.
        std::fflush(stdout);
    }
    ClearPlaySideSetups();
    return rc;
}

// ---------------------------------------------------------------------------
// Verbs and load lines of other files

namespace {

GameVerbRecord*& GameVerbHead()
{
    // A static inside a function exists from the first call on. Records in other files are built
    // during start-up in no fixed order between files, and a plain global head could be used
    // before it was set up.
    static GameVerbRecord* head = nullptr;
    return head;
}

GameLoadPrinterRecord*& GameLoadPrinterHead()
{
    static GameLoadPrinterRecord* head = nullptr;
    return head;
}

GameVerbResetRecord*& GameVerbResetHead()
{
    static GameVerbResetRecord* head = nullptr;
    return head;
}

} // namespace

// Takes the old head as its next and then becomes the head, so the newest record stands first.
// Nothing unlinks a record, so it has to live as long as the list is used.
GameVerbRecord::GameVerbRecord(GameVerbHandler verbHandler) : handler(verbHandler), next(GameVerbHead())
{
    GameVerbHead() = this;
}

// The order number is only stored here; the list itself stays in the order of registration, and
// RunGameLoadPrinters sorts when it prints.
GameLoadPrinterRecord::GameLoadPrinterRecord(int printOrder, GameLoadPrinter linePrinter)
    : order(printOrder), printer(linePrinter), next(GameLoadPrinterHead())
{
    GameLoadPrinterHead() = this;
}

GameVerbResetRecord::GameVerbResetRecord(GameVerbReset resetState) : reset(resetState), next(GameVerbResetHead())
{
    // Same linking as above: once this line has run, ResetGameVerbState reaches the record.
    GameVerbResetHead() = this;
}

// Asks the handlers in turn, and the first to return true ends the search. Such a handler may
// still have set an error, so true means the line was recognised, not that it worked. As the order
// between files is not fixed, no two handlers should claim the same line.
bool RunGameVerbRecords(GameVerbContext& context, const std::vector<std::string>& w, std::string& error)
{
    for (GameVerbRecord* record = GameVerbHead(); record; record = record->next)
        if (record->handler(context, w, error))
            return true;
    return false;
}

void RunGameLoadPrinters(GMMRV_ARENA_SCENE& scene)
{
    // Sorts a list of pointers, so the linked records stay as they are and a later call starts
    // from the same list.
    std::vector<const GameLoadPrinterRecord*> printers;
    for (const GameLoadPrinterRecord* record = GameLoadPrinterHead(); record; record = record->next)
        printers.push_back(record);
    // Lower orders print first: 20, 10, 10 becomes 10, 10, 20. Printers with equal orders keep
    // their list order, newest first, so give them different numbers where their sequence matters.
    std::stable_sort(printers.begin(), printers.end(),
                     [](const GameLoadPrinterRecord* a, const GameLoadPrinterRecord* b) { return a->order < b->order; });
    for (const GameLoadPrinterRecord* record : printers)
        record->printer(scene);
}

void ResetGameVerbState()
{
    // The resets run newest first, and one should not rely on another having run before it.
    for (GameVerbResetRecord* record = GameVerbResetHead(); record; record = record->next)
        record->reset();
}
