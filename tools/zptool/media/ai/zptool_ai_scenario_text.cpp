/*
 * Parses scenario text into plain records, checking each line as it is read and stopping at the
 * first refusal. ParseAiScenario cuts the text into lines and words and passes them to a
 * ScenarioReader, which picks a handler by the first word and appends to the output. The grid has
 * to come first because hex numbers are checked against its size. Names are remembered along the
 * way, so repeats are refused and an item or town leader must follow its unit's line.
 * Descriptions, object kinds and item names pass through unchecked for the builder to look up.
 */
#include "zptool_ai_scenario_text.h"

#include "game/units/gmMRVPlaySide.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

// Accepts a word only if all of it is a decimal number within low to high; out is untouched
// otherwise. The character filter drops the leading plus sign that strtol would take, and the end
// check drops words such as "1-2" or a lone "-". Eleven characters are enough for "-2147483648".
bool ScenarioInt(const std::string& word, int32_t low, int32_t high, int32_t& out)
{
    if (word.empty() || word.size() > 11 || word.find_first_not_of("-0123456789") != std::string::npos)
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = int32_t(value);
    return true;
}

bool IsSideName(const std::string& name)
{
    return GetRaceIdByName(name.c_str()) >= 0;
}

// Keeps a reference to the caller's AiScenarioText, which must outlive it. Line needs at least one
// word, since it reads w[0] unchecked.
class ScenarioReader
{
public:
    explicit ScenarioReader(AiScenarioText& text) : m_text(text) {}

    // Empty when the line was taken, else why not.
    std::string Line(int number, const std::vector<std::string>& w)
    {
        const std::string& key = w[0];
        // n leaves out the key, so w[n] is the last word and the option loops run while i <= n.
        const size_t n = w.size() - 1;
        if (key == "grid")
            return Grid(w, n);
        if (m_text.width == 0)
            return "grid W H comes first";
        if (key == "block" && n >= 1)
        {
            for (size_t i = 1; i <= n; ++i)
            {
                int32_t hex = 0;
                if (!Hex(w[i], hex))
                    return "bad hex '" + w[i] + "'";
                m_text.blocked.push_back(hex);
            }
            return "";
        }
        // A known key with too few words or a wrong third word matches no branch, so "side x" ends
        // as "unknown line 'side'".
        if (key == "side" && n >= 2 && (w[2] == "computer" || w[2] == "human"))
            return Side(number, w, n);
        if (key == "unit" && n >= 3)
            return Unit(number, w, n);
        if (key == "item" && n == 3)
            return Item(number, w);
        if (key == "town" && n >= 3)
            return Town(number, w, n);
        if (key == "object" && n >= 3)
            return Object(number, w, n);
        return "unknown line '" + key + "'";
    }

private:
    bool Hex(const std::string& word, int32_t& hex) const
    {
        // A 10 by 8 grid allows 0 to 79. The largest grid, 256 by 256, still fits easily in
        // int32_t.
        return ScenarioInt(word, 0, int32_t(m_text.width * m_text.height) - 1, hex);
    }

    std::string Grid(const std::vector<std::string>& w, size_t n)
    {
        int32_t width = 0, height = 0;
        if (n != 2 || m_text.width != 0)
            return "grid W H comes once, first";
        if (!ScenarioInt(w[1], 3, 256, width) || !ScenarioInt(w[2], 3, 256, height))
            return "bad grid size";
        m_text.width = uint32_t(width);
        m_text.height = uint32_t(height);
        return "";
    }

    std::string Side(int number, const std::vector<std::string>& w, size_t n)
    {
        AiScenarioSideLine side;
        side.line = number;
        side.name = w[1];
        side.computer = w[2] == "computer";
        if (!IsSideName(side.name))
            return "unknown side '" + w[1] + "'";
        // Options come in name and amount pairs. A lone "gold" has n = 3, so i + 1 is past the end
        // and the line is refused.
        for (size_t i = 3; i <= n; i += 2)
        {
            int32_t amount = 0;
            if (i + 1 > n || !ScenarioInt(w[i + 1], 0, 1 << 30, amount))
                return "bad resource amount";
            if (w[i] == "gold")
                side.gold = amount;
            else if (w[i] == "stone")
                side.stone = amount;
            else
                return "unknown side option '" + w[i] + "'";
        }
        m_text.sides.push_back(side);
        return "";
    }

    std::string Unit(int number, const std::vector<std::string>& w, size_t n)
    {
        AiScenarioUnitLine unit;
        unit.line = number;
        unit.name = w[1];
        unit.side = w[2];
        // The insert both tests and registers the name. A line refused further down leaves its
        // name behind, which does not matter because parsing stops there.
        if (!m_names.insert(unit.name).second)
            return "unit '" + w[1] + "' given twice";
        if (!IsSideName(unit.side))
            return "unknown side '" + w[2] + "'";
        if (!Hex(w[3], unit.hex))
            return "bad hex '" + w[3] + "'";
        // An option with a value moves i once more to skip it. A value out of range fails its
        // branch and falls to the last else, so "aggro 99" reports "bad unit option 'aggro'". A
        // repeated option overwrites the earlier one, except fought, which collects sides.
        for (size_t i = 4; i <= n; ++i)
        {
            const bool hasValue = i + 1 <= n;
            if (w[i] == "desc" && hasValue)
                unit.desc = w[++i];
            else if (w[i] == "aggro" && hasValue && ScenarioInt(w[i + 1], 0, 64, unit.aggro))
                ++i;
            else if (w[i] == "mov" && hasValue && ScenarioInt(w[i + 1], 0, 1000, unit.mov))
                ++i;
            else if (w[i] == "wound" && hasValue && ScenarioInt(w[i + 1], 0, 1 << 20, unit.wound))
                ++i;
            else if (w[i] == "story")
                unit.story = true;
            else if (w[i] == "dialog")
                unit.dialog = true;
            else if (w[i] == "fought" && hasValue && IsSideName(w[i + 1]))
                unit.fought.push_back(w[++i]);
            else
                return "bad unit option '" + w[i] + "'";
        }
        m_text.units.push_back(unit);
        return "";
    }

    std::string Item(int number, const std::vector<std::string>& w)
    {
        AiScenarioItemLine item;
        item.line = number;
        item.unit = w[1];
        item.name = w[2];
        if (!m_names.count(item.unit))
            return "unknown unit '" + w[1] + "'";
        if (!ScenarioInt(w[3], 1, 10, item.count))
            return "bad item count '" + w[3] + "'";
        m_text.items.push_back(item);
        return "";
    }

    std::string Town(int number, const std::vector<std::string>& w, size_t n)
    {
        AiScenarioTownLine town;
        town.line = number;
        town.name = w[1];
        town.side = w[2];
        // Towns and objects share one set of names because the builder stores both in one table; a
        // unit may still have the same name as a town.
        if (!m_objects.insert(town.name).second)
            return "object '" + w[1] + "' given twice";
        if (!IsSideName(town.side))
            return "unknown side '" + w[2] + "'";
        if (!Hex(w[3], town.hex))
            return "bad hex '" + w[3] + "'";
        for (size_t i = 4; i <= n; ++i)
        {
            const bool hasValue = i + 1 <= n;
            if (w[i] == "desc" && hasValue)
                town.desc = w[++i];
            else if (w[i] == "capital")
                town.capital = true;
            else if (w[i] == "entrance" && hasValue && Hex(w[i + 1], town.entrance))
                ++i;
            else if (w[i] == "leader" && hasValue && m_names.count(w[i + 1]))
                town.leader = w[++i];
            else
                return "bad town option '" + w[i] + "'";
        }
        m_text.towns.push_back(town);
        return "";
    }

    std::string Object(int number, const std::vector<std::string>& w, size_t n)
    {
        AiScenarioObjectLine object;
        object.line = number;
        // Here the kind comes before the name, unlike unit and town lines, where the name is
        // first.
        object.kind = w[1];
        object.name = w[2];
        if (!m_objects.insert(object.name).second)
            return "object '" + w[2] + "' given twice";
        if (!Hex(w[3], object.hex))
            return "bad hex '" + w[3] + "'";
        for (size_t i = 4; i <= n; ++i)
        {
            if (w[i] == "entrance" && i + 1 <= n && Hex(w[i + 1], object.entrance))
                ++i;
            else if (w[i] == "pickup")
                object.pickup = true;
            else
                return "bad object option '" + w[i] + "'";
        }
        m_text.objects.push_back(object);
        return "";
    }

    AiScenarioText& m_text;
    std::set<std::string> m_names;
    std::set<std::string> m_objects;
};

} // namespace

bool ParseAiScenario(const std::string& text, AiScenarioText& out, std::string& error)
{
    // Clears results of an earlier parse; a width left over would make the first grid line look
    // like a second one.
    out = AiScenarioText();
    ScenarioReader reader(out);
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++number;
        std::vector<std::string> words;
        std::istringstream lineIn(line);
        for (std::string word; lineIn >> word;)
        {
            // Only a '#' that starts a word begins a comment, so "a#b" stays one word.
            if (word[0] == '#')
                break;
            words.push_back(word);
        }
        if (words.empty())
            continue;
        const std::string why = reader.Line(number, words);
        if (!why.empty())
        {
            error = std::to_string(number) + ": " + why;
            return false;
        }
    }
    // Reached without a grid only when the text holds nothing but blank lines and comments, since
    // Line refuses other lines before it. The number is then that of the last line, or 0 for empty
    // text.
    if (out.width == 0)
    {
        error = std::to_string(number) + ": no grid line";
        return false;
    }
    return true;
}
