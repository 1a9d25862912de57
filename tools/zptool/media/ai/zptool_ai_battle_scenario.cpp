// The reader of battle scenarios.
#include "zptool_ai_battle_scenario.h"

#include <sstream>

namespace {

// Reads the whole word as a decimal number with an optional leading minus; a plus sign, a blank or
// a trailing letter fails it. Both bounds are inclusive, and out is written only on success, so a
// caller's default survives a failure.
bool ParseScenarioInt(const std::string& word, int32_t low, int32_t high, int32_t& out)
{
    // Nine characters hold at most 999999999, so neither the sum below nor the final cast to
    // int32_t can overflow. The minus sign counts towards the nine.
    if (word.empty() || word.size() > 9)
        return false;
    size_t at = 0;
    const bool negative = word[0] == '-';
    if (negative)
        at = 1;
    // A lone "-" has no digits and would otherwise read as 0.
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

// Reads the text in one pass, line by line, the first word choosing the branch. Sides must be
// declared above the fighter and banner lines that name them; arena and zone lines may stand
// anywhere. The first fault ends the reading, and out then keeps what the earlier lines gave.
bool ParseBattleScenario(const std::string& text, const std::string& file, BattleScenario& out, std::string& error)
{
    out = BattleScenario();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Captures the line number by reference, so a message names the line being read at the time of
    // the call. It returns false so that a branch can report and leave in one statement.
    auto fail = [&](const std::string& message) {
        error = file + ":" + std::to_string(number) + ": " + message;
        return false;
    };
    while (std::getline(lines, line))
    {
        // Counted before comments and blank lines are dropped, so that the number matches the line
        // in the file.
        ++number;
        const size_t hash = line.find('#');
        // The cut may fall inside a word: "hex 12#34" leaves "hex 12".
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
            if (w.size() != 2)
                return fail("arena NAME|sample");
            if (!out.arena.empty())
                return fail("arena given twice");
            out.arena = w[1];
            out.arenaLine = number;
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
                return fail("fighter NAME SIDE [desc D] [hex H] [wound N] [item NAME COUNT] [leader]");
            BattleScenarioFighter fighter;
            fighter.name = w[1];
            fighter.side = w[2];
            fighter.line = number;
            // Only sides read so far are searched, and the match is case-sensitive.
            bool knownSide = false;
            for (const auto& side : out.sides)
                knownSide = knownSide || side.first == fighter.side;
            if (!knownSide)
                return fail("unknown side '" + fighter.side + "'");
            // The options come in any order; each pass moves i past one keyword and its values:
            // one word for leader, three for item, two for the others.
            for (size_t i = 3; i < w.size();)
            {
                const std::string& key = w[i];
                if (key == "leader")
                {
                    fighter.leader = true;
                    ++i;
                    continue;
                }
                const size_t values = key == "item" ? 2 : 1;
                if (key != "item" && key != "hex" && key != "wound" && key != "desc")
                    return fail("unknown fighter keyword '" + key + "'");
                // Keeps the reads of w[i + 1] and w[i + 2] in bounds. "fighter A S item sword" has
                // 5 words and i is 3, so 3 + 2 >= 5 fails; with a count there are 6 and it passes.
                if (i + values >= w.size())
                    return fail("'" + key + "' needs " + (values == 2 ? "NAME COUNT" : "a value"));
                const std::string& value = w[i + 1];
                if (key == "hex")
                {
                    // A repeated hex or wound overwrites the earlier one, while a second desc is
                    // refused.
                    if (!ParseScenarioInt(value, 0, 1 << 20, fighter.hex))
                        return fail("bad hex '" + value + "'");
                }
                else if (key == "wound")
                {
                    if (!ParseScenarioInt(value, 0, 1 << 20, fighter.wound))
                        return fail("bad wound '" + value + "'");
                }
                else if (key == "desc")
                {
                    if (!fighter.desc.empty())
                        return fail("desc given twice");
                    fighter.desc = value;
                }
                else
                {
                    int32_t count = 0;
                    if (!ParseScenarioInt(w[i + 2], 1, 1000, count))
                        return fail("bad item count '" + w[i + 2] + "'");
                    // Items add up in the order written; a repeated name stays a separate entry.
                    fighter.items.emplace_back(value, count);
                }
                i += values + 1;
            }
            out.fighters.push_back(fighter);
        }
        else if (w[0] == "zone")
        {
            if (w.size() < 3 || (w[1] != "sn_melee" && w[1] != "sn_magic" && w[1] != "sn_range"))
                return fail("zone sn_melee|sn_magic|sn_range HEX...");
            BattleScenarioZone zone;
            zone.name = w[1];
            zone.line = number;
            for (size_t i = 2; i < w.size(); ++i)
            {
                int32_t hex = -1;
                if (!ParseScenarioInt(w[i], 0, 1 << 20, hex))
                    return fail("bad hex '" + w[i] + "'");
                zone.hexes.push_back(hex);
            }
            // Zone lines of the same name are kept as separate entries, not merged.
            out.zones.push_back(zone);
        }
        else if (w[0] == "banner")
        {
            if (w.size() != 3)
                return fail("banner SIDE PROFILE");
            bool knownSide = false;
            for (const auto& side : out.sides)
                knownSide = knownSide || side.first == w[1];
            if (!knownSide)
                return fail("unknown side '" + w[1] + "'");
            for (const BattleScenarioBanner& banner : out.banners)
                if (banner.side == w[1])
                    return fail("a second banner of side '" + w[1] + "'");
            out.banners.push_back(BattleScenarioBanner{w[1], w[2], number});
        }
        else
            return fail("unknown keyword '" + w[0] + "'");
    }
    // Checked only after the last line, since the arena may come anywhere; the message therefore
    // carries the last line's number, or 0 for an empty text.
    if (out.arena.empty())
        return fail("no arena line");
    return true;
}
