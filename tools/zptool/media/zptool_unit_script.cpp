#include "zptool_unit_script.h"

#include "game/core/zp_game_core_standin.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "kernel/zp_random.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <strings.h>

namespace {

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

int32_t DaytimeOf(const std::string& word)
{
    static const char* const kNames[] = {"morning", "noon", "evening", "night"};
    for (int32_t i = 0; i < 4; ++i)
        if (strcasecmp(word.c_str(), kNames[i]) == 0)
            return i;
    int32_t value = -1;
    return ParseNumber(word, 0, 3, value) ? value : -1;
}

std::string Text(const char* text)
{
    return text && *text ? text : "-";
}

struct Verb
{
    const char* name;
    size_t minArgs;
    size_t maxArgs;
};

const Verb kVerbs[] = {
    {"side", 3, 3},      {"daytime", 1, 1},     {"gamemode", 1, 1},  {"difficulty", 1, 1}, {"upgrade", 2, 2},
    {"new", 2, 3},       {"level", 2, 2},       {"exp", 2, 2},       {"hp", 2, 2},         {"item", 3, 3},
    {"equip", 2, 2},     {"unequip", 2, 2},     {"remove", 3, 3},    {"learn", 2, 2},      {"learnrandom", 2, 2},
    {"preview", 2, 2},   {"exptable", 2, 2},    {"value", 1, 1},     {"cost", 1, 3},       {"uniqueid", 1, 1},
    {"show", 1, 1},
};

} // namespace

UnitScript::UnitScript(GMMRVCORE& core, gmMRVUnitDescDatabase* unitDescs, gmMRVItemDatabase* items,
                       std::vector<std::string>* logLines)
    : m_core(core), m_logLines(logLines)
{
    m_core.unitDescDatabase = unitDescs;
    m_core.itemDatabase = items;
    m_coreSeen = m_core.GetRecords().size();
    if (m_logLines)
        m_logLines->clear();
}

UnitScript::~UnitScript()
{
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
    if (m_logLines)
    {
        for (const std::string& line : *m_logLines)
            m_output.push_back("log " + line);
        m_logLines->clear();
    }
    const auto& records = m_core.GetRecords();
    for (; m_coreSeen < records.size(); ++m_coreSeen)
        m_output.push_back("core " + records[m_coreSeen].operation +
                           (records[m_coreSeen].args.empty() ? "" : " " + records[m_coreSeen].args));
}

MRVUNIT* UnitScript::Unit(const std::string& id, std::string& error) const
{
    for (const auto& unit : m_units)
        if (strcasecmp(unit->unitId.GetText(), id.c_str()) == 0 && unit->idRegistered)
            return unit.get();
    error = "unknown unit '" + id + "'";
    return nullptr;
}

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
    if (!side.empty())
        unit->SetSide(side.c_str());
    unit->statsDirty = true;
    (m_core.gameMode == 3 ? m_core.arenaScene : m_core.worldScene).AddUnit(unit->id);
    return unit;
}

void UnitScript::Show(MRVUNIT& u)
{
    char line[1024];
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
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        if (u.stats.flags[i])
            m_output.push_back(std::string("flag ") + MRVSTATS::GetFlagName(i).name.GetText());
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
    if (w.empty() || w[0][0] == '#')
        return true;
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
    bool ok = true;
    if (cmd == "side")
    {
        if (!ParseNumber(w[2], 0, 2, n) || !ParseNumber(w[3], 0, 2, m))
            return error = "bad lord or player type", false;
        m_core.AddPlayside(w[1].c_str(), m, n);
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
    else if (cmd == "uniqueid")
    {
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
        else if (cmd == "show")
            Show(*unit);
    }
    Drain();
    return ok;
}
