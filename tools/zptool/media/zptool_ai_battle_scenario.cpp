// The reader of battle scenarios.
#include "zptool_ai_battle.h"

#include <sstream>

namespace {

bool ParseScenarioInt(const std::string& word, int32_t low, int32_t high, int32_t& out)
{
    if (word.empty() || word.size() > 9)
        return false;
    size_t at = 0;
    const bool negative = word[0] == '-';
    if (negative)
        at = 1;
    if (at >= word.size())
        return false;
    int64_t value = 0;
    for (; at < word.size(); ++at)
    {
        if (word[at] < '0' || word[at] > '9')
            return false;
        value = value * 10 + (word[at] - '0');
    }
    value = negative ? -value : value;
    if (value < low || value > high)
        return false;
    out = int32_t(value);
    return true;
}

} // namespace

bool ParseBattleScenario(const std::string& text, const std::string& file, BattleScenario& out, std::string& error)
{
    out = BattleScenario();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& message) {
        error = file + ":" + std::to_string(number) + ": " + message;
        return false;
    };
    while (std::getline(lines, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        if (w[0] == "arena")
        {
            if (w.size() != 2 || w[1] != "sample")
                return fail("arena: only 'sample' is known");
            if (!out.arena.empty())
                return fail("arena given twice");
            out.arena = w[1];
        }
        else if (w[0] == "side")
        {
            if (w.size() != 3 || (w[2] != "computer" && w[2] != "human"))
                return fail("side NAME computer|human");
            out.sides.emplace_back(w[1], w[2]);
        }
        else if (w[0] == "fighter")
        {
            if (w.size() < 3)
                return fail("fighter NAME SIDE [hex H] [wound N]");
            BattleScenarioFighter fighter;
            fighter.name = w[1];
            fighter.side = w[2];
            fighter.line = number;
            bool knownSide = false;
            for (const auto& side : out.sides)
                knownSide = knownSide || side.first == fighter.side;
            if (!knownSide)
                return fail("unknown side '" + fighter.side + "'");
            for (size_t i = 3; i < w.size(); i += 2)
            {
                if (i + 1 >= w.size())
                    return fail("'" + w[i] + "' needs a value");
                if (w[i] == "hex")
                {
                    if (!ParseScenarioInt(w[i + 1], 0, 1 << 20, fighter.hex))
                        return fail("bad hex '" + w[i + 1] + "'");
                }
                else if (w[i] == "wound")
                {
                    if (!ParseScenarioInt(w[i + 1], 0, 1 << 20, fighter.wound))
                        return fail("bad wound '" + w[i + 1] + "'");
                }
                else
                    return fail("unknown fighter keyword '" + w[i] + "'");
            }
            out.fighters.push_back(fighter);
        }
        else
            return fail("unknown keyword '" + w[0] + "'");
    }
    if (out.arena.empty())
        return fail("no arena line");
    return true;
}
