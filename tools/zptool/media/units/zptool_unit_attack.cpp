// The attack verbs of "zptool unit run": the walking map made the arena,
// named zones, plain and skill attacks, attack orders on a hex, animation
// events sent to a unit, the core's answers to cover requests and item use,
// and the target, hostility, zone-of-control, path-stop and class queries.
#include "zptool_unit_script.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// Takes a whole decimal cell number from -1 up to cellCount - 1, so a 100-cell map accepts -1 to
// 99. A null graph is refused. The -1 passes on purpose as a value outside the grid, so a caller
// that needs a real cell must test for negatives itself.
bool ParseHex(const std::string& text, const HexGraph* graph, int64_t& out)
{
    // The 12-character limit keeps the number far inside the range of long long.
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // A non-zero *end means characters were left over, so "12x" fails, and so does a lone "-",
    // where strtoll converts nothing and leaves end at the start.
    if (errno || !end || *end || value < -1 || !graph || value >= int64_t(graph->grid.cellCount))
        return false;
    out = value;
    return true;
}

// The argument limits do not count the verb word itself.
struct AttackVerb
{
    const char* name;
    size_t minArgs;
    size_t maxArgs;
};

// RunAttackLine checks a line against these limits before it reads its words, so the indexing of w
// further down relies on them. A larger maximum also needs a branch that copes with the shorter
// lines.
const AttackVerb kAttackVerbs[] = {
    {"arenamap", 0, 3},    {"zone", 2, 64},   {"start", 2, 2},   {"skillattack", 4, 4}, {"event", 2, 4},
    {"targets", 2, 2},     {"valid", 3, 3},   {"hostile", 2, 2}, {"zoc", 3, 3},         {"classname", 1, 1},
    {"attackat", 2, 2},    {"pathstop", 1, 1}, {"cover", 1, 1},  {"nomove", 1, 1},      {"chooseitem", 1, 1},
    {"fxlist", 1, 1},      {"grass", 1, 1},     {"arenapoints", 2, 2}, {"centre", 1, 1},
};

bool ParseFlag(const std::string& text, bool& out)
{
    if (text != "0" && text != "1")
        return false;
    out = text == "1";
    return true;
}

} // namespace

// Runs again before each verb that needs the arena, so it has to be repeatable: a unit already in
// the scene is not added twice. Units that stand on no graph, or on a graph other than the current
// map, are left out.
void UnitScript::JoinArena()
{
    // Units on the map fight in the arena and cover their cells there.
    for (const auto& unit : m_units)
        if (unit->graph && unit->graph == m_graph.get())
        {
            bool known = false;
            for (const ZPUID& id : m_core.arenaScene.units)
                known = known || id == unit->id;
            if (!known)
                m_core.arenaScene.AddUnit(unit->id);
            unit->SetArenaMode(1);
        }
    // Placing comes after the loop so that units added in this call are placed too.
    m_core.arenaScene.PlaceUnitsOnHexes();
}

// Returns true with handled false when the first word is not one of these verbs, so the caller can
// offer the line elsewhere. Once handled is true, a false return means failure, mostly with the
// text in error. The line must hold at least one word, as w[0] is read unchecked. The "return
// error = ..., false" form sets the text and returns false in one statement.
bool UnitScript::RunAttackLine(const std::vector<std::string>& w, bool& handled, std::string& error)
{
    handled = false;
    const AttackVerb* verb = nullptr;
    for (const AttackVerb& v : kAttackVerbs)
        if (w[0] == v.name)
            verb = &v;
    if (!verb)
        return true;
    handled = true;
    const size_t args = w.size() - 1;
    if (args < verb->minArgs || args > verb->maxArgs)
        return error = "wrong number of arguments", false;
    const std::string& cmd = w[0];
    if (cmd == "arenamap" && args != 0)
    {
        // "arenamap W H SIZE" makes a fresh open map first, as "map" does.
        if (args != 3)
            return error = "wrong number of arguments", false;
        // The line is replayed with its first word swapped: "arenamap 8 6 1" runs as "map 8 6 1".
        // A failure there keeps the error that RunWalkLine was given to fill.
        std::vector<std::string> map = w;
        map[0] = "map";
        bool made = false;
        if (!RunWalkLine(map, made, error))
            return false;
    }
    // This comes after the map step, so "arenamap W H SIZE" can be the first line of a script. The
    // other verbs need a map too, even those that just set a flag.
    if (!m_graph)
        return error = "no map", false;
    if (cmd == "arenamap")
    {
        // The scene borrows the raw pointer while m_graph stays the owner. The "no arena" test
        // below compares the two, so after a new "map" the arena has to be declared again.
        m_core.arenaScene.graph = m_graph.get();
        m_core.gameMode = MRV_GAME_MODE_ARENA;
        JoinArena();
        return true;
    }
    if (cmd == "zone")
    {
        CDynamicArray<uint32_t> cells;
        for (size_t i = 2; i < w.size(); ++i)
        {
            int64_t hex = 0;
            // ParseHex lets -1 through, and the cast below would turn it into 4294967295, hence
            // the extra test. The zone is added after the loop, so one bad word means no zone at
            // all.
            if (!ParseHex(w[i], m_graph.get(), hex) || hex < 0)
                return error = "bad hex", false;
            cells.Add(uint32_t(hex));
        }
        m_core.AddZone(w[1].c_str(), cells);
        return true;
    }
    if (cmd == "hostile")
    {
        MRVUNIT* unit = Unit(w[1], error);
        if (!unit)
            return false;
        m_output.push_back(std::string("hostile ") + (unit->IsHostileTo(w[2].c_str()) ? "1" : "0"));
        return true;
    }
    if (cmd == "classname")
    {
        MRVUNIT* unit = Unit(w[1], error);
        if (!unit)
            return false;
        m_output.push_back("classname " + std::string(unit->GetUnitClassString().GetText()));
        return true;
    }
    if (cmd == "nomove" || cmd == "grass")
    {
        bool on = false;
        if (!ParseFlag(w[1], on))
            return error = "bad flag", false;
        if (cmd == "nomove")
            m_core.attackWithoutMove = on;
        else
            m_core.arenaScene.hasGrass = m_core.worldScene.hasGrass = on;
        return true;
    }
    if (cmd == "cover")
    {
        // cover UNIT|-: the unit acting in the arena (its moves and attacks
        // ask for cover), or none.
        MRVUNIT* active = nullptr;
        // The assignment inside the condition is deliberate: "-" skips the lookup and leaves
        // active null, which then gives the empty id below.
        if (w[1] != "-" && !(active = Unit(w[1], error)))
            return false;
        // Scene and core each keep the acting unit's id, so both are set together, and the cover
        // state gathered for the previous unit is dropped.
        m_core.arenaScene.SetActiveUnitId(active ? active->id : ZPUID());
        m_core.activeUnit = active ? active->id : ZPUID();
        m_core.Battle().ClearCoverState();
        return true;
    }
    if (cmd == "chooseitem")
    {
        const MRVITEM* item = nullptr;
        if (w[1] != "-")
        {
            // With no item database loaded, the answer is the same "unknown item" error.
            item = m_core.GetItems() ? m_core.GetItems()->FindItem(w[1].c_str()) : nullptr;
            if (!item)
                return error = "unknown item '" + w[1] + "'", false;
        }
        m_core.usedItem = item;
        return true;
    }
    if (cmd == "arenapoints")
    {
        // The arena movement points the unit has spent.
        MRVUNIT* unit = Unit(w[1], error);
        if (!unit)
            return false;
        char* end = nullptr;
        const long spent = std::strtol(w[2].c_str(), &end, 10);
        // Six characters allow at most 999999, so the value fits int32_t.
        if (w[2].empty() || w[2].size() > 6 || !end || *end || spent < 0)
            return error = "bad points", false;
        unit->movesSpent[1] = int32_t(spent);
        return true;
    }
    if (cmd == "pathstop")
    {
        MRVUNIT* unit = Unit(w[1], error);
        if (!unit)
            return false;
        CDynamicArray<ZPUID> found;
        // The call fills found while the line is being started, so it has to come before the loop
        // that reads the list.
        std::string text = "pathstop " + std::to_string(unit->FindPathStop(found));
        for (const ZPUID& id : found)
            text += " " + std::string(GetUnitIdText(id).GetText());
        m_output.push_back(text);
        return true;
    }
    if (cmd == "centre")
    {
        MRVUNIT* unit = Unit(w[1], error);
        if (!unit)
            return false;
        const Vector3 at = unit->GetCenterBonePosition();
        char line[160];
        std::snprintf(line, sizeof line, "centre %s %.4f,%.4f,%.4f", unit->unitId.GetText(), double(at.x),
                      double(at.y), double(at.z));
        m_output.push_back(line);
        return true;
    }
    if (cmd == "fxlist")
    {
        MRVUNIT* unit = Unit(w[1], error);
        if (!unit)
            return false;
        // Counts the ids that still resolve to an effect object; stale ids in the list are passed
        // over.
        uint32_t known = 0;
        for (const ZPUID& id : unit->fxList)
            known += MRVFXOBJECT::FromId(id) ? 1 : 0;
        m_output.push_back("fxlist " + std::string(unit->unitId.GetText()) + " " + std::to_string(known) + " running " +
                           (unit->HasRunningFx(false) ? "1" : "0"));
        return true;
    }
    // The verbs from here on act in the arena, so the scene must hold the current map.
    if (m_core.arenaScene.graph != m_graph.get())
        return error = "no arena", false;
    // Units made since the last arena verb join now, before the verb looks at who stands where.
    JoinArena();
    MRVUNIT* unit = Unit(w[1], error);
    if (!unit)
        return false;
    int64_t hex = 0;
    if (cmd == "attackat")
    {
        if (!ParseHex(w[2], m_graph.get(), hex))
            return error = "bad hex", false;
        // Hands the hex over as the parameter of a pushed state, where "start" calls StartAttack
        // directly. In both, -1 is accepted as the hex.
        unit->PushState(3, int32_t(hex));
    }
    else if (cmd == "start")
    {
        if (!ParseHex(w[2], m_graph.get(), hex))
            return error = "bad hex", false;
        unit->StartAttack(int32_t(hex), false);
    }
    else if (cmd == "skillattack")
    {
        // "-" means no target unit, which is why a null pointer is an error just for other words.
        MRVUNIT* other = w[2] == "-" ? nullptr : Unit(w[2], error);
        if (w[2] != "-" && !other)
            return false;
        const MRVSKILL* skill = g_skillDatabase ? g_skillDatabase->FindSkill(w[3].c_str()) : nullptr;
        if (!skill)
            return error = "unknown skill '" + w[3] + "'", false;
        if (!ParseHex(w[4], m_graph.get(), hex))
            return error = "bad hex", false;
        unit->BeginAttack(other, skill, int32_t(hex));
    }
    else if (cmd == "event")
    {
        // Both strings point into w or at literals, so they stay valid through OnMessage.
        const char* a1 = args > 2 ? w[3].c_str() : "";
        const char* a2 = args > 3 ? w[4].c_str() : "";
        MessagePack<2> pack("ss", a1, a2);
        MESSAGE message(pack.Args());
        // The pack always carries two strings; the format is cut down to the number given, so
        // "event U NAME X" sends "s" rather than "ss" with an empty second string.
        if (args == 2)
            message.Reset("");
        else if (args == 3)
            message.Reset("s");
        unit->OnMessage(w[2].c_str(), nullptr, message);
    }
    else if (cmd == "targets")
    {
        if (!ParseHex(w[2], m_graph.get(), hex))
            return error = "bad hex", false;
        CDynamicArray<ZPUID> found;
        unit->GetTargetsAt(int32_t(hex), found);
        std::string text = "targets";
        for (const ZPUID& id : found)
            text += " " + std::string(GetUnitIdText(id).GetText());
        m_output.push_back(text);
    }
    else if (cmd == "valid")
    {
        MRVUNIT* other = Unit(w[2], error);
        if (!other)
            return false;
        // Unlike "skillattack", an unknown skill is no error here: the query runs with a null
        // skill.
        const MRVSKILL* skill = g_skillDatabase ? g_skillDatabase->FindSkill(w[3].c_str()) : nullptr;
        m_output.push_back(std::string("valid ") + (unit->IsValidTarget(unit, other, skill) ? "1" : "0"));
    }
    else if (cmd == "zoc")
    {
        MRVUNIT* other = Unit(w[2], error);
        if (!other)
            return false;
        if (!ParseHex(w[3], m_graph.get(), hex))
            return error = "bad hex", false;
        m_output.push_back(std::string("zoc ") + (unit->IsInZoneOfControl(other, int32_t(hex)) ? "1" : "0"));
    }
    return true;
}
