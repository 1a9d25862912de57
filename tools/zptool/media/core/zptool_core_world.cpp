// "zptool core run" on the world map: units made, shown, selected, clicked,
// ordered and killed, sides checked, and "zptool core spellcost".
#include "zptool_core_world.h"
#include "zptool_core_game.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "scene/zp_camera_controller.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

MRVUNIT* FindWorldUnit(GMMRVCORE& core, const std::string& name)
{
    // The scene's own name for a unit wins over a unit id, so if one word fits two units the first
    // lookup decides which is meant. Null when neither lookup knows it.
    if (MRVUNIT* unit = core.worldScene.FindUnitByUnicName(name.c_str()))
        return unit;
    return MRVUNIT::FindByUnitId(name.c_str());
}

bool ParseHex(GMMRVCORE& core, const std::string& text, int32_t& hex)
{
    // The limit comes from the hex graph. Without a graph the count is 0 and every text is
    // refused, before a range of 0 to -1 could be passed on.
    const HexGraph* graph = core.worldScene.GetGraph();
    const int32_t cells = graph ? int32_t(graph->grid.cellCount) : 0;
    return cells > 0 && ToolParseInt(text, 0, cells - 1, hex);
}

void PrintUnit(MRVUNIT& unit)
{
    std::string party;
    const uint32_t count = unit.partyMembers.GetCount() + unit.reserve.GetCount();
    // Members are asked for from 1 up to and including the count, over party and reserve together:
    // two in the party and one in reserve gives 1, 2 and 3. Empty places come back null and are
    // left out of the list.
    for (uint32_t i = 1; i <= count; ++i)
        if (MRVUNIT* member = unit.GetPartyMember(i))
            party += (party.empty() ? "" : ",") + std::string(member->unitId.GetText());
    std::printf("unit %s side %s hex %d hp %d level %d exp %d mp %d party %s\n", unit.unitId.GetText(),
                unit.side.GetText(), unit.hex, unit.hp, unit.level, unit.experience,
                unit.GetRemainingMovePoints(0), party.empty() ? "-" : party.c_str());
}

// Frames of 50 ms until the unit stands idle (at most a minute of play).
void RunUntilIdle(CoreGame& session, uint32_t& frames, const ZPUID& id)
{
    for (int i = 0; i < 1200; ++i)
    {
        // The frame runs before the test, so an order just given gets at least one frame to start;
        // testing first could take the unit for idle at once.
        session.Frame(50);
        ++frames;
        // The unit is looked up by its id after each frame, because a frame may remove it and a
        // kept pointer would then dangle. A unit that is gone ends the wait.
        MRVUNIT* unit = MRVUNIT::FromId(id);
        // The idle state alone is not enough: a path still to walk, an arrival not yet handled or
        // a pending move request all mean that more is to come.
        if (!unit || (unit->GetState() == MRV_STATE_IDLE && unit->path.GetCount() == 0 && !unit->arrived &&
                      unit->moveRequest < 0))
            return;
    }
}

} // namespace

std::string RunWorldMapVerb(CoreGame& session, uint32_t& frames, const std::vector<std::string>& w)
{
    GMMRVCORE& core = session.Core();
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    int32_t hex = -1;
    // One argument names the profile, a second the unit's id, and a third and fourth its side and
    // hex. Three arguments are no valid form and end in "-".
    if (verb == "create" && (n == 1 || n == 2 || n == 4))
    {
        ZPUID made;
        // The hex is checked before anything is made, so a bad one leaves no unit behind.
        if (n == 4 && !ParseHex(core, w[4], hex))
            return "bad hex";
        const bool ok = core.CreateUnit(w[1].c_str(), made, false, false, false);
        // Read before SetUnitId, which could change the answer.
        MRVUNIT* unit = MRVUNIT::FromId(made);
        // Whether the profile's name was free for the new unit.
        const bool registered = unit && unit->idRegistered;
        // "-" keeps the id the unit was made with, which allows a side and hex to be given without
        // renaming: "create P - S 12".
        if (ok && unit && n >= 2 && w[2] != "-")
            unit->SetUnitId(w[2].c_str());
        if (ok && unit && n == 4)
            core.worldScene.AddUnit(made, 0, w[3].c_str(), hex, false);
        std::printf("create %d %s registered %d\n", ok && unit ? 1 : 0, unit ? unit->unitId.GetText() : "-",
                    registered ? 1 : 0);
        return "";
    }
    if (verb == "unit" && n == 1)
    {
        if (MRVUNIT* unit = FindWorldUnit(core, w[1]))
            PrintUnit(*unit);
        else
            std::printf("unit %s none\n", w[1].c_str());
        return "";
    }
    if (verb == "select" && n == 1)
    {
        MRVUNIT* unit = FindWorldUnit(core, w[1]);
        // An unknown name and a refusal by the scene both print 0.
        const bool ok = unit && core.worldScene.SetActiveUnit(unit->id);
        std::printf("select %s %d\n", w[1].c_str(), ok ? 1 : 0);
        return "";
    }
    if (verb == "click" && (n == 1 || (n == 2 && w[2] == "twice")))
    {
        if (!ParseHex(core, w[1], hex))
            return "bad hex";
        // The argument count is also the number of clicks: "twice" makes n 2. The two clicks fall
        // in two successive frames of 50 ms, with the cursor and click state set afresh for each.
        for (size_t i = 0; i < n; ++i)
        {
            core.World().cursorHexByHand = true;
            core.cursorHex = hex;
            core.World().clickState = 2;
            session.Frame(50);
            ++frames;
        }
        // Cleared so that frames run by later lines do not see a click left over from this one.
        core.World().clickState = 0;
        MRVUNIT* unit = core.GetActiveUnit();
        std::printf("click %d unit %s state %d\n", hex, unit ? unit->unitId.GetText() : "none",
                    unit ? unit->GetState() : -1);
        return "";
    }
    if (verb == "move" && n == 2)
    {
        MRVUNIT* unit = FindWorldUnit(core, w[1]);
        if (!unit)
        {
            // A missing unit is a printed result and the line counts as done, while a bad hex
            // below is returned as an error.
            std::printf("move %s none\n", w[1].c_str());
            return "";
        }
        if (!ParseHex(core, w[2], hex))
            return "bad hex";
        // The id is copied because the unit may not outlive the frames that follow; after them it
        // is found again through this copy.
        const ZPUID id = unit->id;
        core.worldScene.MoveUnitToHex(true, id, hex);
        RunUntilIdle(session, frames, id);
        // The hex printed is where the unit stands, which need not be the one ordered, since the
        // wait also ends at its frame limit. If the unit is gone, only the typed word is left to
        // name it.
        if (MRVUNIT* after = MRVUNIT::FromId(id))
            std::printf("move %s at %d\n", after->unitId.GetText(), after->hex);
        else
            std::printf("move %s gone\n", w[1].c_str());
        return "";
    }
    if (verb == "interact" && n == 2)
    {
        MRVUNIT* a = FindWorldUnit(core, w[1]);
        MRVUNIT* b = FindWorldUnit(core, w[2]);
        if (!a || !b)
        {
            std::printf("interact none\n");
            return "";
        }
        // The active unit, the target and the state are set before UnitInteract, which is given
        // only the first unit. It is called directly, so no frame passes here.
        core.worldScene.SetActiveUnit(a->id);
        a->SetTarget(b, false, false);
        a->PushState(MRV_STATE_INTERACT, -1);
        core.World().UnitInteract(*a);
        std::printf("interact %s %s state %d\n", w[1].c_str(), w[2].c_str(),
                    MRVUNIT::FromId(a->id) ? a->GetState() : -1);
        return "";
    }
    if (verb == "summon" && n == 3)
    {
        if (!ParseHex(core, w[3], hex))
            return "bad hex";
        ZPUID made;
        const float facing[3] = {0.0f, 0.0f, 0.0f};
        const bool ok = core.SummonWorldUnit(w[1].c_str(), w[2].c_str(), hex, facing, made, true, ZPUID());
        // The id is resolved only after a successful summon; a failure and an id that leads to no
        // unit both print "summon 0 -".
        MRVUNIT* unit = ok ? MRVUNIT::FromId(made) : nullptr;
        std::printf("summon %d %s\n", unit ? 1 : 0, unit ? unit->unitId.GetText() : "-");
        return "";
    }
    if (verb == "kill" && n == 1)
    {
        MRVUNIT* unit = FindWorldUnit(core, w[1]);
        if (!unit)
        {
            std::printf("kill %s none\n", w[1].c_str());
            return "";
        }
        // The unit is killed by its hit points and removed by the core's own cleanup at once,
        // without waiting for a frame. The pointer must not be used after that call.
        unit->hp = 0;
        core.CleanupDeadUnits();
        return "";
    }
    if (verb == "cast" && n == 3)
    {
        // A missing database and an unknown spell name both leave the spell null; neither is
        // reported here, and the cast's own result is what gets printed.
        const gmMRVSpellDatabase* spells = core.databases ? &core.databases->Spells() : nullptr;
        const MRVSPELL* spell = spells ? spells->FindSpell(w[2].c_str()) : nullptr;
        // The last word is tried as a unit first and as a hex second, so a unit named "12" hides
        // hex 12. With a unit as target its own hex is used.
        MRVUNIT* target = FindWorldUnit(core, w[3]);
        if (!target && !ParseHex(core, w[3], hex))
            return "bad hex or unit";
        // The side is not a parameter of the cast, so it is set beforehand, and it stays the
        // current side for later lines.
        core.worldScene.CurrentSide = w[1].c_str();
        std::printf("cast %d\n", core.World().CastSpellOnMap(target ? target->hex : hex, spell, target) ? 1 : 0);
        return "";
    }
    if (verb == "moverange" && n == 0)
    {
        CDynamicArray<uint32_t> cells;
        core.worldScene.GetShownMoveRange(cells);
        // Sorted in a copy so that the printed list does not depend on the order the scene yields:
        // cells 7 and 3 print as "moverange 2 3,7".
        std::vector<uint32_t> sorted(cells.begin(), cells.end());
        std::sort(sorted.begin(), sorted.end());
        std::string list;
        for (uint32_t cell : sorted)
            list += (list.empty() ? "" : ",") + std::to_string(cell);
        std::printf("moverange %zu %s\n", sorted.size(), list.empty() ? "-" : list.c_str());
        return "";
    }
    if (verb == "camera" && n == 0)
    {
        const CameraController* camera = core.World().GetMapCamera();
        if (camera)
            std::printf("camera %.2f %.2f %.2f queued %u\n", double(camera->target.x), double(camera->target.y),
                        double(camera->target.z), camera->moves.GetCount());
        else
            std::printf("camera none\n");
        return "";
    }
    if (verb == "view" && n == 0)
    {
        // The camera the frame is drawn with, whichever controller set it.
        if (!g_graphics)
            return "no graphics service";
        Vector3 eye, target, up;
        g_graphics->GetCameraPosition(&eye, &target, &up);
        std::printf("view eye %.2f %.2f %.2f target %.2f %.2f %.2f\n", double(eye.x), double(eye.y), double(eye.z),
                    double(target.x), double(target.y), double(target.z));
        return "";
    }
    if (verb == "checkdestroyed" && n == 0)
    {
        core.CheckSideDestroyed();
        return "";
    }
    return "-";
}

int RunCoreSpellCost(const ZpToolArgs& args)
{
    // args[0] is the verb.
    if (args.size() < 3)
        return ToolUsage("core");
    int32_t lord = 0;
    if (!ToolParseInt(args[1], 0, 1000, lord))
        return ToolUsage("core");
    for (size_t i = 2; i < args.size(); ++i)
    {
        int32_t cost = 0;
        // Costs are handled one by one, so the lines for those before a bad one have already been
        // printed when it ends the run with status 1.
        if (!ToolParseInt(args[i], 0, 1000000000, cost))
        {
            std::fprintf(stderr, "bad cost '%s'\n", args[i].c_str());
            return 1;
        }
        std::printf("cost %d pays %d\n", cost, GetWorldSpellCharge(lord, cost));
    }
    return 0;
}
