// The side set-up table, its matching rule and the "network_player" block.

#include "game/scene/gmMRVPlaySideSetup.h"

#include "kernel/zp_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// Each record has a place of its own, so a record handed out stays where it
// is while the table grows.
std::vector<std::unique_ptr<PlaySideSetup>>& SetupTable()
{
    static std::vector<std::unique_ptr<PlaySideSetup>> table;
    return table;
}

bool SetupRaceMatches(const CString& race, const char* name)
{
    const bool raceEmpty = race.IsEmpty();
    const bool nameEmpty = !name || !*name;
    if (raceEmpty || nameEmpty)
        return raceEmpty && nameEmpty;
    return race.GetText() == name || strcasecmp(race.GetText(), name) == 0;
}

} // namespace

PlaySideSetup& PlaySideSetup::Copy(const PlaySideSetup& source, PlaySideSetup& target)
{
    if (&source != &target)
        target = source;
    return target;
}

int32_t PlaySideSetupPercent(int32_t level)
{
    static const int32_t percents[] = {100, 150, 300, 1000, 1500, 2000};
    return level >= 0 && level < 6 ? percents[level] : 100;
}

int32_t FindPlaySideSetupIndex(const char* race, bool create)
{
    auto& table = SetupTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (SetupRaceMatches(table[i]->race, race))
            return int32_t(i);
    if (!create)
        return -1;
    auto record = std::make_unique<PlaySideSetup>();
    record->race = race ? race : "";
    table.push_back(std::move(record));
    return int32_t(table.size() - 1);
}

PlaySideSetup& GetPlaySideSetup(int32_t index)
{
    auto& table = SetupTable();
    if (index >= 0 && size_t(index) < table.size())
        return *table[size_t(index)];
    static PlaySideSetup empty;
    empty = PlaySideSetup();
    return empty;
}

uint32_t GetPlaySideSetupCount()
{
    return uint32_t(SetupTable().size());
}

PlaySideSetup* FindPlaySideSetup(const char* race, bool create)
{
    const int32_t index = FindPlaySideSetupIndex(race, create);
    return index < 0 ? nullptr : SetupTable()[size_t(index)].get();
}

void ClearPlaySideSetups()
{
    SetupTable().clear();
    SetupTable().shrink_to_fit();
}

void WriteNetworkPlayer(const PlaySideSetup& record, std::string& out)
{
    char line[128];
    out += "network_player\n{\n";
    out += "\tname \"";
    out += record.name.GetText();
    out += "\";\n\trace \"";
    out += record.race.GetText();
    out += "\";\n";
    std::snprintf(line, sizeof line, "\tnet_id \"%llu\";\n", static_cast<unsigned long long>(record.net_id));
    out += line;
    std::snprintf(line, sizeof line, "\tlord_type %d;\n\tstart_bonus %d;\n\tres_grow %d;\n\texp_grow %d;\n",
                  record.lord_type, record.start_bonus, record.res_grow, record.exp_grow);
    out += line;
    std::snprintf(line, sizeof line, "\tpause_left %f;\n}\n", double(record.pause_left));
    out += line;
}

namespace {

// A reader over the block text: lines, blanks, quoted texts and numbers,
// never past the end it was given.
class NetworkPlayerText
{
public:
    NetworkPlayerText(const char* text, size_t length) : m_text(text), m_end(text ? text + length : text) {}

    bool AtEnd()
    {
        SkipSpace();
        return m_at >= m_end;
    }
    // The next word (letters, digits, '_', '{', '}', '-', '.', '+').
    std::string Word()
    {
        SkipSpace();
        std::string word;
        if (m_at < m_end && (*m_at == '{' || *m_at == '}' || *m_at == ';'))
            return std::string(1, *m_at++);
        while (m_at < m_end && !IsSpace(*m_at) && *m_at != ';' && *m_at != '"' && *m_at != '{' && *m_at != '}')
            word += *m_at++;
        return word;
    }
    bool Quoted(std::string& out)
    {
        SkipSpace();
        if (m_at >= m_end || *m_at != '"')
            return false;
        ++m_at;
        out.clear();
        while (m_at < m_end && *m_at != '"' && *m_at != '\n')
            out += *m_at++;
        if (m_at >= m_end || *m_at != '"')
            return false;
        ++m_at;
        return true;
    }
    int Line() const
    {
        int line = 1;
        for (const char* p = m_text + 0; p < m_at; ++p)
            line += *p == '\n';
        return line;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipSpace()
    {
        while (m_at < m_end && IsSpace(*m_at))
            ++m_at;
    }
    const char* m_text;
    const char* m_end;
    const char* m_at = m_text;
};

bool ParseInt(const std::string& word, int32_t& out)
{
    if (word.empty() || word.size() > 12)
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

bool ParseNetId(const std::string& word, uint64_t& out)
{
    if (word.empty() || word.size() > 20 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    out = value;
    return true;
}

bool ParseReal(const std::string& word, float& out)
{
    if (word.empty() || word.size() > 64 || word.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !(value > -1e30 && value < 1e30))
        return false;
    out = float(value);
    return true;
}

// One "keyword value;" line of a block into the record; false when the
// keyword is unknown or its value malformed.
bool ReadNetworkPlayerField(NetworkPlayerText& text, const std::string& keyword, PlaySideSetup& record)
{
    std::string value;
    bool ok = false;
    if (keyword == "name" || keyword == "race" || keyword == "net_id")
    {
        ok = text.Quoted(value);
        if (ok && keyword == "name")
            record.name = value.c_str();
        else if (ok && keyword == "race")
            record.race = value.c_str();
        else if (ok)
            ok = ParseNetId(value, record.net_id);
    }
    else if (keyword == "lord_type")
        ok = ParseInt(text.Word(), record.lord_type);
    else if (keyword == "start_bonus")
        ok = ParseInt(text.Word(), record.start_bonus);
    else if (keyword == "res_grow")
        ok = ParseInt(text.Word(), record.res_grow);
    else if (keyword == "exp_grow")
        ok = ParseInt(text.Word(), record.exp_grow);
    else if (keyword == "pause_left")
        ok = ParseReal(text.Word(), record.pause_left);
    return ok && text.Word() == ";";
}

} // namespace

bool ParsePlaySideNetId(const char* text, uint64_t& out)
{
    return text && ParseNetId(text, out);
}

bool ReadNetworkPlayers(const char* text, size_t length, std::vector<PlaySideSetup>& out)
{
    NetworkPlayerText reader(text, length);
    while (!reader.AtEnd())
    {
        if (reader.Word() != "network_player" || reader.Word() != "{")
        {
            LogError("network_player: a block expected at line %d", reader.Line());
            return false;
        }
        PlaySideSetup record;
        for (;;)
        {
            if (reader.AtEnd())
            {
                LogError("network_player: the block is not closed at line %d", reader.Line());
                return false;
            }
            const std::string keyword = reader.Word();
            if (keyword == "}")
                break;
            if (!ReadNetworkPlayerField(reader, keyword, record))
            {
                LogError("network_player: bad field '%s' at line %d", keyword.c_str(), reader.Line());
                return false;
            }
        }
        out.push_back(record);
    }
    return true;
}
