/*
 * Turns the text of a scenario into a small world map, one line at a time. Load reads the file and
 * hands its text to Build, which opens the game data once, splits the text into lines and words,
 * and gives the words to RunLine. RunLine does the work of one line and answers with an empty
 * string, or with the reason it refuses the line, which stops the build. The grid line has to come
 * first, because blocks and units are placed by cell number. Units are remembered by their
 * scenario name for FindUnit.
 */
#include "zptool_ai_scenario.h"

#include "zptool.h"

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_hexgraph.h"

#include <cstdio>
#include <sstream>

namespace {

// Splits at white space and drops the rest of the line from the first word that starts with '#'.
// "block 5 #6 7" gives "block" and "5", while a '#' inside a word, as in "a#b", stays part of it.
std::vector<std::string> ScenarioWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
    {
        if (word[0] == '#')
            break;
        words.push_back(word);
    }
    return words;
}

} // namespace

// The map keeps ids and not pointers, so the unit is looked up afresh through FromId on each call.
MRVUNIT* AiScenario::FindUnit(const std::string& name) const
{
    auto found = m_units.find(name);
    return found == m_units.end() ? nullptr : MRVUNIT::FromId(found->second);
}

// Build's error already starts with the line number, so putting the path before it gives "path:3:
// bad grid size".
bool AiScenario::Load(const std::string& path, const std::string& program)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(path, bytes))
        return false;
    std::string error;
    if (!Build(std::string(bytes.begin(), bytes.end()), error, program))
    {
        std::fprintf(stderr, "zptool: %s:%s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The first successful open is remembered, so program has no effect on later calls. Lines before a
// refused one stay carried out; nothing is rolled back.
bool AiScenario::Build(const std::string& text, std::string& error, const std::string& program)
{
    if (!m_opened)
    {
        UnitsOptions options;
        if (!program.empty())
            options.program = program;
        if (!m_world.Open(options))
        {
            error = "0: the game data could not be loaded";
            return false;
        }
        m_opened = true;
    }
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);)
    {
        // Blank and comment lines count too, so the number matches the line in the file.
        ++lineNumber;
        const std::vector<std::string> words = ScenarioWords(line);
        if (words.empty())
            continue;
        const std::string why = RunLine(words);
        if (!why.empty())
        {
            error = std::to_string(lineNumber) + ": " + why;
            return false;
        }
    }
    // RunLine refuses any other line before the grid, so this is reached without a grid when the
    // text holds no words at all.
    if (!m_hasGrid)
    {
        error = std::to_string(lineNumber) + ": no grid line";
        return false;
    }
    return true;
}

// Needs at least one word: w[0] is read at once, and n, the count of arguments after the key,
// would wrap for an empty list.
std::string AiScenario::RunLine(const std::vector<std::string>& w)
{
    const std::string& key = w[0];
    const size_t n = w.size() - 1;
    GMMRV_ARENA_SCENE& scene = Scene();
    // Without a grid the count is 0 and the range becomes 0 to -1, which holds no number. With 80
    // cells it is 0 to 79.
    const uint32_t cells = m_hasGrid && scene.GetGraph() ? scene.GetGraph()->grid.cellCount : 0;
    auto parseHex = [&](const std::string& word, int32_t& hex) {
        return ToolParseInt(word, 0, cells ? int32_t(cells) - 1 : -1, hex);
    };
    if (key == "grid")
    {
        uint32_t width = 0, height = 0;
        if (n != 2 || m_hasGrid)
            return "grid W H comes once, first";
        if (!ToolParseDecimal(w[1], 3, 256, width) || !ToolParseDecimal(w[2], 3, 256, height))
            return "bad grid size";
        m_world.NewMap(width, height, 0);
        m_hasGrid = true;
        return "";
    }
    if (!m_hasGrid)
        return "grid W H comes first";
    if (key == "block" && n >= 1)
    {
        for (size_t i = 1; i <= n; ++i)
        {
            int32_t hex = 0;
            if (!parseHex(w[i], hex))
                return "bad hex '" + w[i] + "'";
            scene.GetGraph()->AddCellFlags(uint32_t(hex), HEXNODE_IMPASSABLE);
        }
        return "";
    }
    if (key == "side" && n >= 2 && (w[2] == "computer" || w[2] == "human"))
    {
        if (GetRaceIdByName(w[1].c_str()) < 0)
            return "unknown side '" + w[1] + "'";
        MRV_PLAYSIDE* side = scene.GetOrAddPlaySide(w[1].c_str());
        if (!side)
            return "the side could not be made";
        side->playerType = w[2] == "computer" ? 0 : 1;
        // Options come in pairs of name and amount. The amount is checked before the name, so a
        // last name without an amount reports "bad resource amount" even when the name is unknown.
        for (size_t i = 3; i <= n; i += 2)
        {
            int32_t amount = 0;
            if (i + 1 > n || !ToolParseInt(w[i + 1], 0, 1 << 30, amount))
                return "bad resource amount";
            if (w[i] == "gold")
                side->resources[MRV_RESOURCE_GOLD].amount = amount;
            else if (w[i] == "stone")
                side->resources[MRV_RESOURCE_STONE].amount = amount;
            else
                return "unknown side option '" + w[i] + "'";
        }
        return "";
    }
    if (key == "unit" && n >= 3)
    {
        if (m_units.count(w[1]))
            return "unit '" + w[1] + "' given twice";
        if (GetRaceIdByName(w[2].c_str()) < 0)
            return "unknown side '" + w[2] + "'";
        int32_t hex = 0;
        if (!parseHex(w[3], hex))
            return "bad hex '" + w[3] + "'";
        // For the side "empire" this gives "empire_leader". A side without such a description
        // falls back to the empire's, and a desc option replaces either.
        std::string desc = w[2] + "_leader";
        if (!m_world.Core().GetUnitDescs() || !m_world.Core().GetUnitDescs()->Find(desc.c_str()))
            desc = "empire_leader";
        // -1 stands for "not given", since 0 is a value that aggro and mov can take.
        int32_t aggro = -1, mov = -1, wound = 0;
        bool story = false, dialog = false;
        std::vector<std::string> fought;
        // An option with a value steps i past it. A missing or refused value falls through to the
        // last branch, so "aggro 70" reports "bad unit option 'aggro'".
        for (size_t i = 4; i <= n; ++i)
        {
            const bool hasValue = i + 1 <= n;
            if (w[i] == "desc" && hasValue)
                desc = w[++i];
            else if (w[i] == "aggro" && hasValue && ToolParseInt(w[i + 1], 0, 64, aggro))
                ++i;
            else if (w[i] == "mov" && hasValue && ToolParseInt(w[i + 1], 0, 1000, mov))
                ++i;
            else if (w[i] == "wound" && hasValue && ToolParseInt(w[i + 1], 0, 1 << 20, wound))
                ++i;
            else if (w[i] == "story")
                story = true;
            else if (w[i] == "dialog")
                dialog = true;
            else if (w[i] == "fought" && hasValue && GetRaceIdByName(w[i + 1].c_str()) >= 0)
                fought.push_back(w[++i]);
            else
                return "bad unit option '" + w[i] + "'";
        }
        if (!m_world.Core().GetUnitDescs() || !m_world.Core().GetUnitDescs()->Find(desc.c_str()))
            return "unknown description '" + desc + "'";
        ZPUID made;
        const std::string why = GameToolAddLeader(m_world, scene, w[1].c_str(), desc.c_str(), w[2].c_str(), hex, &made);
        if (!why.empty())
            return why;
        MRVUNIT* unit = MRVUNIT::FromId(made);
        m_units[w[1]] = made;
        if (aggro >= 0)
            unit->aggroRadius = aggro;
        // With 50 points at most and a wound of 60 the result would be -10, which becomes 0.
        unit->hp = unit->GetMaxHp() - wound;
        if (unit->hp < 0)
            unit->hp = 0;
        if (mov >= 0)
        {
            // The points left are set through the points spent: of 20, "mov 15" leaves 5 spent. A
            // mov above the full amount spends 0, so it can't raise the total.
            const int32_t all = unit->GetModeMovePoints(0);
            unit->movesSpent[0] = all > mov ? all - mov : 0;
        }
        unit->story = story;
        if (dialog)
            unit->dialog = "dialog";
        for (const std::string& side : fought)
            unit->AddWasBattleWith(side.c_str());
        return "";
    }
    // A known key with too few arguments, or a side that is neither computer nor human, ends here
    // as well.
    return "unknown line '" + key + "'";
}
