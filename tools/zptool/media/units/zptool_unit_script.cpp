/*
 * Interprets a plain-text script line by line against a game core and collects the results as text
 * in m_output. Run splits the text into lines, and RunLine offers each line to the party, walk,
 * attack and bar handlers before kVerbs checks the argument count and a branch here, RunSceneLine
 * or RunBattleLine carries it out. Drain moves new log lines and core trace records into the same
 * output, so many commands call it before their own report to keep cause above result. Malformed
 * lines stop the run, while refusals by the game are printed and the script goes on.
 */
#include "zptool_unit_script.h"
#include "kit/core_trace.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVEffectObject.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_random.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <strings.h>

namespace {

// Bounds are 64-bit so that one parser serves signed values and 32-bit seeds. A seed above
// INT32_MAX comes out negative and gets its bits back when the caller casts to uint32_t:
// 4294967295 is stored as -1 and cast back to 4294967295. On failure out is left alone.
bool ParseNumber(const std::string& text, int64_t low, int64_t high, int32_t& out)
{
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno || !end || *end || value < low || value > high)
        return false;
    out = int32_t(value);
    return true;
}

// Takes a name in any letter case or its index: "Noon" and "1" both give 1. Other words, such as
// "4", give -1, which the caller rejects.
int32_t DaytimeOf(const std::string& word)
{
    static const char* const kNames[] = {"morning", "noon", "evening", "night"};
    for (int32_t i = 0; i < 4; ++i)
        if (strcasecmp(word.c_str(), kNames[i]) == 0)
            return i;
    int32_t value = -1;
    return ParseNumber(word, 0, 3, value) ? value : -1;
}

// Prints a dash for null or empty text. The result is a temporary string, so its c_str() may be
// used inside the same snprintf call but must not be kept.
std::string Text(const char* text)
{
    return text && *text ? text : "-";
}

// The limits count the words after the verb itself, so "hp hero 5" has two arguments.
struct Verb
{
    const char* name;
    size_t minArgs;
    size_t maxArgs;
};

// The minimum is what lets the branches read w[1] up to w[minArgs] unchecked, so raise it together
// with a branch that reads further. Words beyond the minimum are optional and must be tested
// against w.size() or args.
const Verb kVerbs[] = {
    {"side", 3, 3},      {"daytime", 1, 1},     {"gamemode", 1, 1},  {"difficulty", 1, 1}, {"upgrade", 2, 2},
    {"new", 2, 3},       {"level", 2, 2},       {"exp", 2, 2},       {"hp", 2, 2},         {"item", 3, 3},
    {"equip", 2, 2},     {"unequip", 2, 2},     {"remove", 3, 3},    {"learn", 2, 2},      {"learnrandom", 2, 2},
    {"preview", 2, 2},   {"exptable", 2, 2},    {"value", 1, 1},     {"cost", 1, 3},       {"uniqueid", 1, 1},
    {"show", 1, 1},      {"attack", 2, 4},      {"calc", 2, 5},      {"curse", 3, 4},      {"heal", 2, 4},
    {"kill", 1, 1},      {"defend", 1, 1},      {"effect", 2, 4},    {"deleffect", 2, 3},  {"delall", 1, 2},
    {"tick", 1, 1},      {"endturn", 1, 1},     {"sidestart", 1, 1}, {"sideend", 1, 1},    {"resist", 4, 4},
    {"records", 1, 1},   {"events", 1, 1},      {"canuse", 3, 4},    {"use", 3, 4},        {"besthealing", 2, 2},
    {"rezitem", 2, 2},   {"useful", 2, 2},      {"strength", 3, 3},  {"balance", 2, 3},    {"arena", 1, 1},
    {"worldmap", 1, 1},  {"active", 1, 1},      {"seed", 2, 2},      {"hex", 2, 2},        
    {"summoned", 2, 2},  {"pass", 1, 1},        {"leave", 1, 1},     {"godmode", 1, 1},
    {"leader", 1, 1},    {"scene", 1, 1},       {"release", 1, 1},   {"anim", 2, 4},       {"fade", 3, 4},
    {"fading", 3, 3},    {"bodyset", 1, 1},     {"ship", 1, 1},      {"shipscene", 1, 1},  {"fxpoint", 1, 1},
    {"statefx", 1, 1},
};

// The number -1 is accepted as an element, so failure needs a value of its own: -2.
int32_t ElementOf(const std::string& word)
{
    for (int32_t element = 0; element < MRV_ELEMENT_COUNT; ++element)
        if (strcasecmp(word.c_str(), GetElementName(element)) == 0)
            return element;
    int32_t value = -2;
    return ParseNumber(word, -1, MRV_ELEMENT_COUNT - 1, value) ? value : -2;
}

// A fixed seed for a unit's stream from its text id, so scripts repeat.
uint32_t SeedOf(const std::string& text)
{
    // The FNV-1a hash: each byte is xored in, then the sum is multiplied, wrapping at 32 bits.
    // unsigned char gives bytes above 127 the same value on every platform. Letter case counts, so
    // "Hero" and "hero" get different seeds although Unit finds either spelling.
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

} // namespace

UnitScript::UnitScript(GMMRVCORE& core, gmMRVUnitDescDatabase* unitDescs, gmMRVItemDatabase* items,
                       std::vector<std::string>* logLines)
    : m_core(core), m_logLines(logLines)
{
    m_core.unitDescDatabase = unitDescs;
    m_core.itemDatabase = items;
    // Records already in the trace are skipped, and old log lines are dropped below, so the output
    // starts with what happens from now on.
    m_coreSeen = TraceOf(m_core).GetRecords().size();
    if (m_logLines)
        m_logLines->clear();
}

void UnitScript::SetShips(gmMRVShipDatabase* ships)
{
    m_ships = ships;
    m_core.shipDatabase = ships;
}

UnitScript::~UnitScript()
{
    // Withdrawn only if the core still holds the database set here; one installed by others since
    // then stays.
    if (m_core.shipDatabase == m_ships)
        m_core.shipDatabase = nullptr;
    // Every unit of the script is owned here, members too: parties are
    // broken up first so that no leader deletes a member.
    DropMap();
    for (const auto& unit : m_units)
        unit->DisbandParty(false);
    // Units leave both scenes, since a gamemode or arena line may have come after the unit was
    // placed. This needs their ids, so it has to happen before m_units is cleared and the objects
    // die.
    for (const auto& unit : m_units)
    {
        m_core.worldScene.RemoveUnit(unit->id);
        m_core.arenaScene.RemoveUnit(unit->id);
    }
    m_units.clear();
}

bool UnitScript::Run(const std::string& text, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number)
    {
        // getline cuts at the newline only, so a script with Windows line ends keeps a carriage
        // return that would show in the error text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string reason;
        if (!RunLine(line, reason))
        {
            error = "line " + std::to_string(number) + ": " + reason + ": " + line;
            return false;
        }
    }
    return true;
}

void UnitScript::Drain()
{
    // Log lines come out before core records, whatever their order was since the last drain. Code
    // that needs a finer order must drain more often.
    if (m_logLines)
    {
        for (const std::string& line : *m_logLines)
            m_output.push_back("log " + line);
        m_logLines->clear();
    }
    const auto& records = TraceOf(m_core).GetRecords();
    // m_coreSeen carries over between calls, so each record is printed once.
    for (; m_coreSeen < records.size(); ++m_coreSeen)
    {
        const auto& record = records[m_coreSeen];
        m_output.push_back("core " + record.operation + (record.args.empty() ? "" : " " + record.args));
        // Every FX play also reads as "fx <name> <scene>" (its arguments
        // start with the scene and the name).
        if (record.operation.rfind("PlayFx", 0) == 0)
        {
            std::istringstream words(record.args);
            std::string scene, name;
            if (words >> scene >> name)
                m_output.push_back("fx " + name + " " + scene);
        }
    }
}

// Searches the script's own units first, then party members. The second search is by id alone, so
// its hit counts only when it is also in m_members; units from elsewhere stay unknown. The pointer
// is borrowed, and error is set just when null is returned.
MRVUNIT* UnitScript::Unit(const std::string& id, std::string& error) const
{
    for (const auto& unit : m_units)
        if (strcasecmp(unit->unitId.GetText(), id.c_str()) == 0 && unit->idRegistered)
            return unit.get();
    // Party members belong to their leader.
    if (MRVUNIT* member = MRVUNIT::FindByUnitId(id.c_str()))
        for (const MRVUNIT* known : m_members)
            if (known == member)
                return member;
    error = "unknown unit '" + id + "'";
    return nullptr;
}

// Null has two meanings, told apart by error: with text the id was taken and the script stops;
// without it the core refused the unit and RunLine lets the script go on.
MRVUNIT* UnitScript::NewUnit(const std::string& id, const std::string& profile, const std::string& side,
                             std::string& error)
{
    if (!MRVUNIT::IsUnitIdFree(id.c_str()))
    {
        error = "unit id '" + id + "' is taken";
        return nullptr;
    }
    ZPUID made;
    if (!m_core.CreateUnit(profile.c_str(), made, false, true, false))
        return nullptr; // refused with its log line
    MRVUNIT* unit = MRVUNIT::FromId(made);
    m_units.emplace_back(unit);
    unit->SetUnitId(id.c_str());
    // Seeded from the id alone, so the unit's stream starts the same in each run whatever other
    // units exist; a seed line can replace this later.
    unit->random.Sync(SeedOf(id));
    if (m_core.gameMode == MRV_GAME_MODE_ARENA)
        unit->SetArenaMode(1);
    if (!side.empty())
        unit->SetSide(side.c_str());
    // The unit enters a scene last, with id, mode and side already set. The game mode at this
    // moment picks the scene, so a gamemode line must stand before the new lines it is meant for.
    unit->statsDirty = true;
    (m_core.gameMode == MRV_GAME_MODE_ARENA ? m_core.arenaScene : m_core.worldScene).AddUnit(unit->id);
    return unit;
}

void UnitScript::Show(MRVUNIT& u)
{
    char line[1024];
    // Refreshed first, because the stats below are read straight from the fields.
    u.UpdateStats();
    std::snprintf(line, sizeof line, "unit %s profile %s side %s level %d exp %d hp %d/%d points %d", u.unitId.GetText(),
                  Text(u.profileName.GetText()).c_str(), Text(u.side.GetText()).c_str(), u.level, u.experience, u.hp,
                  u.GetMaxHp(), u.skillPoints);
    m_output.push_back(line);
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
    {
        std::snprintf(line, sizeof line, "stat %s %d %d", MRVSTATS::GetStatName(i).name.GetText(), u.stats.stats[i],
                      u.stats.GetDerived(i));
        m_output.push_back(line);
    }
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
    {
        std::snprintf(line, sizeof line, "mod %s %d", MRVSTATS::GetModName(i).name.GetText(), u.stats.mods[i]);
        m_output.push_back(line);
    }
    // Unlike stats and mods, flags are listed only when set, so a missing line means zero.
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        if (u.stats.flags[i])
            m_output.push_back(std::string("flag ") + MRVSTATS::GetFlagName(i).name.GetText());
    // These five are separate members and not entries of the flags array, so they are gathered
    // here to print in the same form.
    const struct
    {
        const char* name;
        uint8_t value;
    } states[] = {{"Paralize", u.stats.Paralize},
                  {"IgnoreDef", u.stats.IgnoreDef},
                  {"IgnoreRes", u.stats.IgnoreRes},
                  {"IgnoreNDef", u.stats.IgnoreNDef},
                  {"IgnoreNRes", u.stats.IgnoreNRes}};
    for (const auto& state : states)
        if (state.value)
            m_output.push_back(std::string("flag ") + state.name);
    std::snprintf(line, sizeof line, "points ap %d/%d up %d cover %d/%d ini %d leadership %d", u.GetActionPoints(),
                  u.GetMaxActionPoints(), u.GetUsePoints(), u.GetCoverPoints(), u.GetMaxCoverPoints(),
                  u.GetInitiative(), u.GetLeadership());
    m_output.push_back(line);
    for (int32_t element = 0; element < MRV_ELEMENT_COUNT; ++element)
    {
        std::snprintf(line, sizeof line, "resist %s %d", GetElementName(element),
                      MRVSTATS::GetResistance(element, u.stats));
        m_output.push_back(line);
    }
    // Empty slots are left out but the others keep their number, so the lines may jump from slot 0
    // to slot 3.
    for (uint32_t slot = 0; slot < MRV_EQUIP_SLOT_COUNT; ++slot)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(u.GetEquipSlot(slot)))
        {
            std::snprintf(line, sizeof line, "slot %u %s", slot, item->name.GetText());
            m_output.push_back(line);
        }
    for (uint32_t i = 0; i < u.inventory.GetCount(); ++i)
        if (const MRVUNITITEM* item = u.GetItem(i))
        {
            std::snprintf(line, sizeof line, "item %s %d", item->name.GetText(), item->count);
            m_output.push_back(line);
        }
    // The printed index is the position in the list, entries without a skill included, and is the
    // one that learn takes.
    for (uint32_t i = 0; i < u.skills.entries.GetCount(); ++i)
    {
        const MRVUNITSKILL& entry = u.skills.entries[i];
        if (!entry.skill)
            continue;
        std::snprintf(line, sizeof line, "skill %u %s cost %d uses %d/%d", i, Text(entry.skill->id.GetText()).c_str(),
                      entry.cost, entry.usesLeft, entry.uses);
        m_output.push_back(line);
    }
    std::string battle = "battle";
    for (uint32_t value : u.battleParameters)
        battle += " " + std::to_string(value);
    m_output.push_back(battle);
}

bool UnitScript::RunLine(const std::string& text, std::string& error)
{
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
        w.push_back(word);
    // A hash starts a comment only at the head of the first word; later in a line it is an
    // ordinary argument.
    if (w.empty() || w[0][0] == '#')
        return true;
    // Each of the four handlers ends the line either by setting handled or by returning false, and
    // in both cases the error text decides the result. They run before kVerbs is searched, so a
    // line they claim never gets the argument check below.
    bool handled = false;
    if (!RunPartyLine(w, handled, error) || handled)
    {
        Drain();
        return error.empty();
    }
    if (!RunWalkLine(w, handled, error) || handled)
    {
        Drain();
        return error.empty();
    }
    if (!RunAttackLine(w, handled, error) || handled)
    {
        Drain();
        return error.empty();
    }
    if (!RunBarLine(w, handled, error) || handled)
    {
        Drain();
        return error.empty();
    }
    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs)
        if (w[0] == v.name)
            verb = &v;
    if (!verb)
    {
        error = "unknown command '" + w[0] + "'";
        return false;
    }
    const size_t args = w.size() - 1;
    if (args < verb->minArgs || args > verb->maxArgs)
    {
        error = "wrong number of arguments";
        return false;
    }
    const std::string& cmd = w[0];
    int32_t n = 0;
    int32_t m = 0;
    char line[1024];
    // Only the new command changes this. A unit refused by the core leaves error empty and still
    // counts as success; a taken id sets error and fails the line.
    bool ok = true;
    if (cmd == "side")
    {
        // The order is lord type, then player type: "side red 1 2" sets lordType 1 and playerType
        // 2. Both are parsed before the side is looked up, so a bad number does not create one.
        if (!ParseNumber(w[2], 0, 2, n) || !ParseNumber(w[3], 0, 2, m))
            return error = "bad lord or player type", false;
        if (MRV_PLAYSIDE* side = m_core.worldScene.GetOrAddPlaySide(w[1].c_str()))
        {
            side->playerType = m;
            side->lordType = n;
        }
    }
    else if (cmd == "daytime")
    {
        n = DaytimeOf(w[1]);
        if (n < 0)
            return error = "bad time of day", false;
        m_core.timeOfDay = n;
    }
    else if (cmd == "gamemode" || cmd == "difficulty")
    {
        if (!ParseNumber(w[1], 0, 100, n))
            return error = "bad number", false;
        (cmd == "gamemode" ? m_core.gameMode : m_core.difficulty) = n;
    }
    else if (cmd == "upgrade")
        m_core.SetUnitUpgrade(w[1].c_str(), w[2].c_str());
    else if (cmd == "new")
        ok = NewUnit(w[1], w[2], args > 2 ? w[3] : std::string(), error) != nullptr || error.empty();
    else if (cmd == "exptable")
    {
        if (!ParseNumber(w[1], INT_MIN, INT_MAX, n) || !ParseNumber(w[2], 0, 1000, m))
            return error = "bad number", false;
        for (int32_t level = 1; level <= m; ++level)
        {
            std::snprintf(line, sizeof line, "level %d exp %d", level, CalcLevelExp(level, n));
            m_output.push_back(line);
        }
    }
    else if (cmd == "strength")
    {
        // Each side is one word with commas, as in "strength a,b vs c"; a space after a comma
        // would make another argument and fail the count.
        if (w[2] != "vs")
            return error = "expected 'vs'", false;
        CDynamicArray<ZPUID> sides[2];
        for (int i = 0; i < 2; ++i)
        {
            std::istringstream list(w[i == 0 ? 1 : 3]);
            for (std::string name; std::getline(list, name, ',');)
            {
                MRVUNIT* member = Unit(name, error);
                if (!member)
                    return false;
                sides[i].Add(member->id);
            }
        }
        std::snprintf(line, sizeof line, "strength %.6f", double(CompareArmyStrength(sides[0], sides[1])));
        m_output.push_back(line);
    }
    else if (cmd == "godmode")
    {
        if (!ParseNumber(w[1], 0, 1, n))
            return error = "bad flag", false;
        m_core.godMode = n != 0;
    }
    else if (cmd == "uniqueid")
    {
        // A bare unit takes the name and stays in m_units without entering a scene, so the id is
        // held until the script ends.
        const CString unique = MRVUNIT::MakeUniqueUnitId(w[1].c_str());
        auto holder = std::make_unique<MRVUNIT>();
        holder->SetUnitId(unique.GetText());
        m_units.push_back(std::move(holder));
        m_output.push_back(std::string("uniqueid ") + unique.GetText());
    }
    else
    {
        MRVUNIT* unit = Unit(w[1], error);
        if (!unit)
            return false;
        // Points into the unit's own text, so it holds only as long as the command does not change
        // the unit's id.
        const char* id = unit->unitId.GetText();
        if (cmd == "level" || cmd == "exp" || cmd == "hp")
        {
            if (!ParseNumber(w[2], INT_MIN, INT_MAX, n))
                return error = "bad number", false;
            if (cmd == "level")
                unit->RaiseLevel(n, unit->level, false, false, false);
            else if (cmd == "hp")
                unit->SetHp(n);
            else
            {
                // Drained before the report, so messages caused by the gain stand above the exp
                // line.
                const int32_t levels = unit->AddExperience(n, true, false, false);
                Drain();
                std::snprintf(line, sizeof line, "exp %s levels %d level %d exp %d points %d profile %s", id, levels,
                              unit->level, unit->experience, unit->skillPoints,
                              Text(unit->profileName.GetText()).c_str());
                m_output.push_back(line);
            }
        }
        else if (cmd == "item" || cmd == "remove")
        {
            // A bad number is a mistake in the script and stops it; a removal the unit turns down
            // is a result, printed as refused, and the script goes on. The verbs below keep to the
            // same split.
            if (!ParseNumber(w[3], INT_MIN, INT_MAX, n))
                return error = "bad number", false;
            if (cmd == "item")
                unit->AddItem(w[2].c_str(), n, nullptr);
            else if (!unit->RemoveItem(w[2].c_str(), n))
                m_output.push_back("refused remove " + w[2]);
        }
        else if (cmd == "equip")
        {
            CString message;
            if (!unit->EquipItem(w[2].c_str(), false, &message))
                m_output.push_back(std::string("refused equip ") + w[2] +
                                   (message.IsEmpty() ? "" : std::string(" ") + message.GetText()));
        }
        else if (cmd == "unequip")
        {
            if (!ParseNumber(w[2], 0, INT_MAX, n))
                return error = "bad slot", false;
            if (!unit->UnequipSlot(uint32_t(n), false))
                m_output.push_back("refused unequip " + w[2]);
        }
        else if (cmd == "learn")
        {
            if (!ParseNumber(w[2], INT_MIN, INT_MAX, n))
                return error = "bad index", false;
            // The tests depend on their order: the sign before the cast, the range before the
            // entry is read, the entry's skill last. Learning means setting the cost to 0, which
            // is also the sign learnrandom looks for.
            if (n < 0 || uint32_t(n) >= unit->skills.entries.GetCount() || !unit->skills.entries[uint32_t(n)].skill)
                m_output.push_back("refused learn " + w[2]);
            else
                unit->SetSkillCost(uint32_t(n), 0);
        }
        else if (cmd == "learnrandom")
        {
            if (!ParseNumber(w[2], 0, UINT32_MAX, n))
                return error = "bad seed", false;
            RANDOM stream("learn");
            stream.Sync(uint32_t(n));
            // LearnRandomSkill is used only for its yes or no, so the costs are noted first and
            // compared after: {3, 0, 5} turning into {3, 0, 0} means index 2. If several dropped
            // to 0, the last one would be printed.
            std::vector<int32_t> costs;
            for (const MRVUNITSKILL& entry : unit->skills.entries)
                costs.push_back(entry.cost);
            std::string learned = "none";
            if (unit->LearnRandomSkill(stream))
                for (uint32_t i = 0; i < costs.size() && i < unit->skills.entries.GetCount(); ++i)
                    if (costs[i] != 0 && unit->skills.entries[i].cost == 0)
                        learned = std::to_string(i);
            m_output.push_back(std::string("learned ") + id + " " + learned);
        }
        else if (cmd == "preview")
        {
            MRVSTATS preview;
            if (!unit->CalcEquipPreview(w[2].c_str(), preview))
                m_output.push_back("refused preview " + w[2]);
            else
                for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
                {
                    std::snprintf(line, sizeof line, "preview %s %d %d", MRVSTATS::GetStatName(i).name.GetText(),
                                  preview.stats[i], preview.GetDerived(i));
                    m_output.push_back(line);
                }
        }
        else if (cmd == "value")
        {
            std::snprintf(line, sizeof line, "value %s %u", id, unit->GetBattleExpValue());
            m_output.push_back(line);
        }
        else if (cmd == "cost")
        {
            // The extra words may come in either order. "bylevel" is tested first, so a buyer with
            // that id cannot be named; other words must be known units.
            MRVUNIT* buyer = nullptr;
            bool byLevel = false;
            for (size_t i = 2; i < w.size(); ++i)
                if (w[i] == "bylevel")
                    byLevel = true;
                else if (!(buyer = Unit(w[i], error)))
                    return false;
            std::snprintf(line, sizeof line, "cost %s %d", id, unit->GetGoldCost(buyer, byLevel));
            m_output.push_back(line);
        }
        else if (IsSceneVerb(cmd))
        {
            if (!RunSceneLine(w, *unit, error))
                return false;
        }
        else if (cmd == "show")
        {
            Show(*unit);
            ShowEffects(*unit);
            ShowParty(*unit);
        }
        else if (!RunBattleLine(w, *unit, error))
            return false;
    }
    // Catches what commands without a drain of their own have caused; their report, if they print
    // one, then stands above these lines.
    Drain();
    return ok;
}

void UnitScript::ShowEffects(MRVUNIT& u)
{
    char line[512];
    for (uint32_t i = 0; i < u.effects.GetCount(); ++i)
        if (const MRVSTATSEFFECT* effect = u.GetEffect(i))
        {
            std::snprintf(line, sizeof line, "effect %u %s %d", i,
                          effect->profile ? effect->profile->name.GetText() : "-", effect->remaining);
            m_output.push_back(line);
        }
    if (u.stopped)
        m_output.push_back("stopped");
    if (u.IsParalysed())
        m_output.push_back("paralysed");
}

// Runs the verbs RunLine did not handle itself, with the acting unit already resolved from w[1].
// False means that error is set and the script stops; refusals by the game return true.
bool UnitScript::RunBattleLine(const std::vector<std::string>& w, MRVUNIT& unit, std::string& error)
{
    const std::string& cmd = w[0];
    const size_t args = w.size() - 1;
    char line[1024];
    int32_t n = 0;
    // Optional trailing words: an element, flags and unit ids by position.
    auto element = [&](size_t at, int32_t& out) {
        // No element is -1, also when the word at this place is a flag: in "attack a b node" the
        // third argument is not read as an element, and -1 is kept.
        out = -1;
        if (at < w.size() && w[at] != "node" && w[at] != "nodefence")
        {
            out = ElementOf(w[at]);
            if (out == -2)
                return error = "bad element '" + w[at] + "'", false;
        }
        return true;
    };
    auto has = [&](size_t from, const char* word) {
        for (size_t i = from; i < w.size(); ++i)
            if (w[i] == word)
                return true;
        return false;
    };
    if (cmd == "attack" || cmd == "calc")
    {
        MRVUNIT* target = Unit(w[2], error);
        int32_t e = -1;
        if (!target || !element(3, e))
            return false;
        // Unknown words are errors and not skipped. An element counts only at index 3, directly
        // after the target, so one placed behind node is rejected.
        for (size_t i = 3; i < w.size(); ++i)
            if (w[i] != "node" && w[i] != "nodefence" && !(i == 3 && ElementOf(w[i]) != -2))
                return error = "bad word '" + w[i] + "'", false;
        if (cmd == "attack" && unit.hp <= 0)
            m_output.push_back("refused attack " + w[1]);
        else if (cmd == "attack")
        {
            int32_t dealt = 0;
            // The target takes the damage but the attacker's random stream is handed over, so a
            // seed line for the attacker, not the target, sets the draws.
            const bool ok = target->ApplyDamage(&unit, &unit.random, has(3, "node"), 100, e, &dealt);
            Drain();
            std::snprintf(line, sizeof line, "attack %d dealt %d", ok ? 1 : 0, dealt);
        }
        else
        {
            MRVDAMAGERESULT r;
            target->CalcDamage(e, r, &unit, has(3, "node"), nullptr, has(3, "nodefence"));
            std::snprintf(line, sizeof line,
                          "calc damage %d top %d crit_chance %d flee_chance %d immune %d defended %d node %d",
                          r.damage, r.topDamage, r.critChance, r.fleeChance, r.immune ? 1 : 0, r.defended ? 1 : 0,
                          r.powerNode ? 1 : 0);
        }
        // A refused attack has already pushed its own line and left this buffer unwritten, so the
        // hp test keeps it out.
        if (cmd == "calc" || unit.hp > 0)
            m_output.push_back(line);
    }
    else if (cmd == "curse")
    {
        MRVUNIT* target = Unit(w[2], error);
        int32_t e = -1;
        if (!target || !ParseNumber(w[3], INT_MIN, INT_MAX, n) || !element(4, e))
            return error.empty() ? (error = "bad number", false) : false;
        const bool ok = target->ApplyCurseDamage(&unit, n, e, nullptr);
        Drain();
        m_output.push_back(std::string("curse ") + (ok ? "1" : "0"));
    }
    else if (cmd == "heal")
    {
        if (!ParseNumber(w[2], INT_MIN, INT_MAX, n))
            return error = "bad number", false;
        MRVUNIT* healer = nullptr;
        bool twice = false;
        for (size_t i = 3; i < w.size(); ++i)
            if (w[i] == "double")
                twice = true;
            else if (!(healer = Unit(w[i], error)))
                return false;
        unit.Heal(n, healer, twice);
    }
    else if (cmd == "kill")
    {
        // Kill is called with hp already at 0.
        unit.hp = 0;
        unit.Kill();
    }
    else if (cmd == "defend")
        unit.Defend();
    else if (cmd == "effect")
    {
        MRVUNIT* caster = nullptr;
        bool party = false;
        for (size_t i = 3; i < w.size(); ++i)
            if (w[i] == "party")
                party = true;
            else if (!(caster = Unit(w[i], error)))
                return false;
        bool changed = false;
        // Without an effect manager the profile is null as well, which ends in the same refused
        // line as an unknown name.
        const MRVEFFECT* profile = g_effectManager ? g_effectManager->FindProfile(w[2].c_str()) : nullptr;
        // The unit's own side is passed only when no caster is named, and the && keeps the call
        // from running without a profile.
        const bool ok = profile && unit.EffectAddImpl(&unit, profile, true, party, caster, -1,
                                                       caster ? nullptr : unit.GetPlayside(), nullptr, &changed);
        Drain();
        if (!profile)
            m_output.push_back("refused effect " + w[2]);
        else
            m_output.push_back(std::string("effect ") + (ok ? "1" : "0") + " changed " + (changed ? "1" : "0"));
    }
    else if (cmd == "deleffect")
    {
        if (args > 2 && w[3] != "party")
            return error = "bad word '" + w[3] + "'", false;
        if (!unit.EffectDelByName(w[2].c_str(), args > 2))
            m_output.push_back("refused deleffect " + w[2]);
    }
    else if (cmd == "delall")
    {
        if (args > 1 && w[2] != "all")
            return error = "bad word '" + w[2] + "'", false;
        unit.EffectDelAll(args > 1);
    }
    else if (cmd == "tick")
        unit.TickArenaEffects();
    else if (cmd == "endturn")
        unit.EndArenaTurnEffects();
    else if (cmd == "sidestart")
        unit.StartSideTurnEffects();
    else if (cmd == "sideend")
        unit.EndSideTurnEffects();
    else if (cmd == "resist")
    {
        if (!ParseNumber(w[4], 0, UINT32_MAX, n))
            return error = "bad seed", false;
        const MRVEFFECT* profile = g_effectManager ? g_effectManager->FindProfile(w[2].c_str()) : nullptr;
        const MRVSKILL* skill = g_skillDatabase ? g_skillDatabase->FindSkill(w[3].c_str()) : nullptr;
        Drain();
        if (!profile || !skill)
        {
            m_output.push_back("refused resist " + w[2] + " " + w[3]);
            return true;
        }
        // Two streams with one seed: peek shows what the first draw gives, scaled to percent,
        // while stream is still at its start for RollResist. A raw draw of 16384 gives 16384 * 100
        // / 32768 = 50, computed in 64 bits so the product cannot overflow.
        RANDOM peek("resist"), stream("resist");
        peek.Sync(uint32_t(n));
        stream.Sync(uint32_t(n));
        const int32_t draw = int32_t(int64_t(peek.Next()) * 100 / 32768);
        const bool resisted = unit.RollResist(profile, skill, stream);
        std::snprintf(line, sizeof line, "resist %d %d", draw, resisted ? 1 : 0);
        m_output.push_back(line);
    }
    else if (cmd == "records")
        for (const MRVATTACKERRECORD& record : unit.attackerRecords)
        {
            // The other unit may no longer be found; its record still prints, with none in place
            // of the id.
            const MRVUNIT* other = MRVUNIT::FromId(record.other);
            std::snprintf(line, sizeof line, "record %s %d %d %d %d", other ? other->unitId.GetText() : "none",
                          record.type, record.value, record.ownHex, record.otherHex);
            m_output.push_back(line);
        }
    else if (cmd == "events")
        unit.ProcessEventSkills();
    else if (cmd == "canuse" || cmd == "use")
    {
        const MRVITEM* item = m_core.GetItems() ? m_core.GetItems()->FindItem(w[2].c_str()) : nullptr;
        MRVUNIT* target = Unit(w[3], error);
        MRVUNIT* payer = nullptr;
        // Units are tested before the item, so an unknown unit stops the script even when the item
        // is unknown too, which alone would only be refused.
        if (!target || (args > 3 && !(payer = Unit(w[4], error))))
            return false;
        if (!item)
        {
            m_output.push_back("refused " + cmd + " " + w[2]);
            return true;
        }
        if (cmd == "canuse")
        {
            CString message;
            const bool ok = unit.CanUseItem(&unit, payer, item, target, &message);
            m_output.push_back(std::string("canuse ") + (ok ? "1 " : "0 ") + Text(message.GetText()));
        }
        else
        {
            const bool ok = unit.UseItem(item, target, payer, &unit, true);
            Drain();
            m_output.push_back(std::string("use ") + (ok ? "1" : "0"));
        }
    }
    else if (cmd == "besthealing" || cmd == "rezitem")
    {
        MRVUNIT* target = Unit(w[2], error);
        if (!target)
            return false;
        // The search writes its choice into name; if that stays empty, a dash is printed.
        CString name;
        if (cmd == "besthealing")
            unit.FindBestHealingItem(target, name);
        else
            unit.FindResurrectItem(target, name);
        m_output.push_back(std::string("item ") + Text(name.GetText()));
    }
    else if (cmd == "useful")
    {
        const MRVEFFECT* profile = g_effectManager ? g_effectManager->FindProfile(w[2].c_str()) : nullptr;
        Drain();
        if (!profile)
            m_output.push_back("refused useful " + w[2]);
        else
            m_output.push_back(std::string("useful ") + (MRVEFFECT::IsUsefulFor(profile, &unit) ? "1" : "0"));
    }
    else if (cmd == "balance")
    {
        MRVUNIT* enemy = Unit(w[2], error);
        if (!enemy)
            return false;
        if (args > 2 && w[3] != "alone")
            return error = "bad word '" + w[3] + "'", false;
        std::snprintf(line, sizeof line, "balance %.6f", double(unit.GetBattleBalance(enemy->id, args > 2)));
        m_output.push_back(line);
    }
    else if (cmd == "arena" || cmd == "worldmap")
        unit.SetArenaMode(cmd == "arena" ? 1 : 0);
    else if (cmd == "active")
    {
        // The player's selection on the world map: the unit that acts.
        m_core.activeUnit = unit.id;
        // The core and the world scene each hold an active unit, so both are set to stay in step.
        m_core.worldScene.SetActiveUnitId(unit.id);
    }
    else if (cmd == "seed")
    {
        if (!ParseNumber(w[2], 0, UINT32_MAX, n))
            return error = "bad seed", false;
        // Restarts the stream that NewUnit seeded from the id; the same seed brings the same draws
        // again.
        unit.random.Sync(uint32_t(n));
    }
    else if (cmd == "hex")
    {
        if (!ParseNumber(w[2], -1, INT_MAX, n))
            return error = "bad hex", false;
        unit.hex = n;
    }
    else if (cmd == "summoned")
    {
        MRVUNIT* summoner = Unit(w[2], error);
        if (!summoner)
            return false;
        // The flag and the link are set together; the summoner is kept by id, not by pointer.
        unit.summon = true;
        unit.summoner = summoner->id;
    }
    else if (cmd == "leader")
        unit.leader = true;
    else if (cmd == "pass")
        unit.Pass();
    else if (cmd == "leave")
        unit.EndOutBattle();
    return true;
}
