/*
 * Builds a live game world from a parsed scenario, or starts a mission scene in that same world.
 * The text is parsed in full first, so a badly written line is refused before the game data is
 * opened. Building then follows a fixed order of map, sides, units, items, towns and other
 * objects, because items and town leaders look up units by the names registered before them. Two
 * tables map scenario names to ids, and the lookups resolve those ids to pointers when asked. The
 * first refusal ends the load without undoing what was already built.
 */
#include "zptool_ai_scenario.h"
#include "zptool_ai_scenario_text.h"

#include "zptool.h"

#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_hexgraph.h"

#include <cstdio>

namespace {

// A core with no description database counts as not knowing the description, so the caller refuses
// the line.
bool HasUnitDesc(GMMRVCORE& core, const std::string& desc)
{
    return core.GetUnitDescs() && core.GetUnitDescs()->Find(desc.c_str());
}

bool HasMapObjectProfile(const std::string& name)
{
    return FindMapObjectProfile(name.c_str()) != nullptr;
}

} // namespace

GMMRVActionClass* AiScenario::FindObject(const std::string& name) const
{
    auto found = m_objects.find(name);
    return found == m_objects.end() ? nullptr : GMMRVActionClass::FromId(found->second);
}

std::string AiScenario::NameOf(const ZPUID& id) const
{
    if (id.IsNull())
        return "none";
    // The tables are keyed by name, so finding a name from an id walks them entry by entry, units
    // before objects.
    for (const auto* names : {&m_units, &m_objects})
        for (const auto& [name, named] : *names)
            if (named == id)
                return name;
    // A unit made while the scenario ran goes by its unit id.
    if (const MRVUNIT* unit = MRVUNIT::FromId(id))
        return unit->unitId.GetText();
    return "?";
}

MRVUNIT* AiScenario::FindUnit(const std::string& name) const
{
    auto found = m_units.find(name);
    return found == m_units.end() ? nullptr : MRVUNIT::FromId(found->second);
}

bool AiScenario::LoadMission(const std::string& file, const std::string& program)
{
    UnitsOptions options;
    if (!program.empty())
        options.program = program;
    // Comparing with 0 turns a nonzero result of ToolFail into false, so the message and the
    // failed return fit in one statement.
    if (!m_world.Open(options))
        return ToolFail("%s: the game data could not be loaded", file.c_str()) == 0;
    // A mission enters nothing in the name tables, so on a fresh AiScenario FindUnit and
    // FindObject return null and NameOf falls back to unit ids.
    return m_world.StartMission(file);
}

bool AiScenario::Load(const std::string& path, const std::string& program)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(path, bytes))
        return false;
    AiScenarioText text;
    std::string error;
    // The parser's error already begins with the line number, so "7: bad grid size" prints as
    // path:7: bad grid size.
    if (!ParseAiScenario(std::string(bytes.begin(), bytes.end()), text, error))
    {
        std::fprintf(stderr, "zptool: %s:%s\n", path.c_str(), error.c_str());
        return false;
    }
    UnitsOptions options;
    if (!program.empty())
        options.program = program;
    if (!m_world.Open(options))
        return ToolFail("%s: the game data could not be loaded", path.c_str()) == 0;
    m_world.NewMap(text.width, text.height, 0);
    GMMRV_ARENA_SCENE& scene = Scene();
    HexGraph* graph = scene.GetGraph();
    if (!graph)
        return ToolFail("%s: the map could not be made", path.c_str()) == 0;
    // The parser has kept each hex within 0 to width * height - 1, so the cast to unsigned cannot
    // wrap.
    for (int32_t hex : text.blocked)
        graph->AddCellFlags(uint32_t(hex), HEXNODE_IMPASSABLE);
    for (const AiScenarioSideLine& line : text.sides)
    {
        MRV_PLAYSIDE* side = scene.GetOrAddPlaySide(line.name.c_str());
        if (!side)
            return ToolFail("%s:%d: the side could not be made", path.c_str(), line.line) == 0;
        // A side beyond the map's six races is set up as the scene sets
        // those up (its logic tree included).
        if (!side->logicOwner)
            scene.InitPlaySide(line.name.c_str(), 0x80000000u + uint32_t(scene.Sides.GetCount()));
        side->playerType = line.computer ? 0 : 1;
        // The side's hire and leader lists, as a started mission reads them.
        side->RunUnitScript();
        // Written after the unit script so that the line's amount is the one that stands. Zero is
        // a real amount; only the -1 default keeps what the side has.
        if (line.gold >= 0)
            side->resources[MRV_RESOURCE_GOLD].amount = line.gold;
        if (line.stone >= 0)
            side->resources[MRV_RESOURCE_STONE].amount = line.stone;
    }
    for (const AiScenarioUnitLine& line : text.units)
    {
        std::string desc = line.desc;
        // Side "x" without a desc tries "x_leader", then "empire_leader". The check below covers
        // the fallback as well as a desc given in the text.
        if (desc.empty())
            desc = HasUnitDesc(m_world.Core(), line.side + "_leader") ? line.side + "_leader" : "empire_leader";
        if (!HasUnitDesc(m_world.Core(), desc))
            return ToolFail("%s:%d: unknown description '%s'", path.c_str(), line.line, desc.c_str()) == 0;
        ZPUID made;
        const std::string why =
            GameToolAddLeader(m_world, scene, line.name.c_str(), desc.c_str(), line.side.c_str(), line.hex, &made);
        MRVUNIT* unit = MRVUNIT::FromId(made);
        if (!why.empty() || !unit)
            return ToolFail("%s:%d: %s", path.c_str(), line.line, why.empty() ? "no unit made" : why.c_str()) == 0;
        m_units[line.name] = made;
        if (line.aggro >= 0)
            unit->aggroRadius = line.aggro;
        // Comparing before subtracting stops at zero: with a maximum of 100, wound 30 leaves 70
        // and wound 150 leaves 0.
        unit->hp = unit->GetMaxHp() > line.wound ? unit->GetMaxHp() - line.wound : 0;
        if (line.mov >= 0)
        {
            // The line gives points left while the unit stores points spent: of 20, mov 5 stores
            // 15, and mov 30 stores 0.
            const int32_t all = unit->GetModeMovePoints(0);
            unit->movesSpent[0] = all > line.mov ? all - line.mov : 0;
        }
        unit->story = line.story;
        if (line.dialog)
            unit->dialog = "dialog";
        for (const std::string& side : line.fought)
            unit->AddWasBattleWith(side.c_str());
    }
    for (const AiScenarioItemLine& line : text.items)
    {
        MRVUNIT* unit = FindUnit(line.unit);
        if (!unit || !unit->AddItem(line.name.c_str(), line.count, nullptr))
            return ToolFail("%s:%d: unknown item '%s'", path.c_str(), line.line, line.name.c_str()) == 0;
    }
    for (const AiScenarioTownLine& line : text.towns)
    {
        std::string desc = line.desc;
        // The capital profile is tried whether or not the line says capital; that option only sets
        // the flag further down.
        if (desc.empty())
            desc = HasMapObjectProfile("map_" + line.side + "_capital") ? "map_" + line.side + "_capital"
                                                                        : "map_neutrals_town1";
        if (!HasMapObjectProfile(desc))
            return ToolFail("%s:%d: unknown description '%s'", path.c_str(), line.line, desc.c_str()) == 0;
        GMMRVActionClass* made = nullptr;
        const std::string why = GameToolAddObject(scene, "town", desc.c_str(), line.hex, &made);
        // Looked up again by id to get it as a town; a null here refuses the line even when no
        // reason was given.
        MRVTOWN* town = made ? MRVTOWN::FromId(made->ownId) : nullptr;
        if (!why.empty() || !town)
            return ToolFail("%s:%d: %s", path.c_str(), line.line, why.empty() ? "no town made" : why.c_str()) == 0;
        if (!town->SetSide(line.side.c_str()))
        {
            // A side without a unit script of its own keeps the town's lists.
            town->side = line.side.c_str();
            // The owner is kept in lower case, while side keeps the spelling of the line.
            town->owner = line.side.c_str();
            town->owner.MakeLower();
        }
        town->capital = line.capital;
        town->uniqueName = line.name.c_str();
        if (line.entrance >= 0)
            town->entranceHex = line.entrance;
        // All units exist by now, and the parser accepted the leader only if its unit line came
        // earlier.
        if (!line.leader.empty())
            if (MRVUNIT* leader = FindUnit(line.leader))
                town->SetLeader(leader->id, false);
        m_objects[line.name] = town->ownId;
    }
    for (const AiScenarioObjectLine& line : text.objects)
    {
        // A town's action class is fixed, but here the profile names it, so the profile must be
        // found before the object can be made.
        const MRVMAPOBJECTPROFILE* profile = FindMapObjectProfile(line.kind.c_str());
        if (!profile)
            return ToolFail("%s:%d: unknown description '%s'", path.c_str(), line.line, line.kind.c_str()) == 0;
        GMMRVActionClass* object = nullptr;
        const std::string why =
            GameToolAddObject(scene, profile->action_class.GetText(), line.kind.c_str(), line.hex, &object);
        if (!why.empty() || !object)
            return ToolFail("%s:%d: %s", path.c_str(), line.line, why.empty() ? "no object made" : why.c_str()) == 0;
        object->uniqueName = line.name.c_str();
        if (line.entrance >= 0)
            object->entranceHex = line.entrance;
        if (line.pickup)
            object->SetTaken();
        m_objects[line.name] = object->ownId;
    }
    return true;
}
