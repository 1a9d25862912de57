// The side set-up table, its matching rule and the "network_player" block.

#include "game/scene/gmMRVPlaySideSetup.h"

#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Each record has a place of its own, so a record handed out stays where it
// is while the table grows.
std::vector<std::unique_ptr<PlaySideSetup>>& SetupTable()
{
    // Built on the first call, so code that runs during static initialisation can already use the
    // table.
    static std::vector<std::unique_ptr<PlaySideSetup>> table;
    return table;
}

bool SetupRaceMatches(const CString& race, const char* name)
{
    return TextEqualNoCase(race.GetText(), name);
}

} // namespace

PlaySideSetup& PlaySideSetup::Copy(const PlaySideSetup& source, PlaySideSetup& target)
{
    // A self-copy is skipped; the target comes back unchanged.
    if (&source != &target)
        target = source;
    return target;
}

int32_t PlaySideSetupPercent(int32_t level)
{
    // Level 3 gives 1000; levels -1 and 6 fall outside the array and give 100 without reading it.
    static const int32_t percents[] = {100, 150, 300, 1000, 1500, 2000};
    return level >= 0 && level < 6 ? percents[level] : 100;
}

int32_t FindPlaySideSetupIndex(const char* race, bool create)
{
    // A linear search in which the first match wins. With two records and an unmatched race,
    // create appends a third and returns index 2; without create the table stays as it is.
    auto& table = SetupTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (SetupRaceMatches(table[i]->race, race))
            return int32_t(i);
    if (!create)
        return -1;
    auto record = std::make_unique<PlaySideSetup>();
    // A null race is stored as empty text.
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
    // The fallback record is shared and reset on each such call, so values written through an
    // earlier reference do not show up here. For the same reason, nothing stored in it lasts.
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
    // The pointer leads to the separately allocated record, not to a slot of the vector, so later
    // additions leave it valid.
    return index < 0 ? nullptr : SetupTable()[size_t(index)].get();
}

void ClearPlaySideSetups()
{
    // Destroys the records, so pointers and references handed out before are dead and old indices
    // no longer name the same races.
    SetupTable().clear();
    SetupTable().shrink_to_fit();
}

void WriteNetworkPlayer(const PlaySideSetup& record, std::string& out)
{
    // Appends to out, so several records can be written one after another. The longest use is the
    // four-number line, at most 96 characters with 11 for each number, which fits the buffer.
    char line[128];
    out += "network_player\n{\n";
    out += "\tname \"";
    out += record.name.GetText();
    out += "\";\n\trace \"";
    out += record.race.GetText();
    out += "\";\n";
    // Written in quotes because the reader takes it as a string token; its plain number path stops
    // at the 32-bit range.
    std::snprintf(line, sizeof line, "\tnet_id \"%llu\";\n", static_cast<unsigned long long>(record.net_id));
    out += line;
    std::snprintf(line, sizeof line, "\tlord_type %d;\n\tstart_bonus %d;\n\tres_grow %d;\n\texp_grow %d;\n",
                  record.lord_type, record.start_bonus, record.res_grow, record.exp_grow);
    out += line;
    // Six decimals are written, so 1.5 becomes 1.500000.
    std::snprintf(line, sizeof line, "\tpause_left %f;\n}\n", double(record.pause_left));
    out += line;
}

namespace {

bool BlockTextEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// A decimal number token, a leading minus taken with it; its text in out.
bool NextNumberText(ZP_PARSER& parser, bool allowReal, std::string& out)
{
    // The tokenizer gives a minus as a token of its own, so it is put back in front of the digits
    // here: MINUS and then 25 give "-25".
    int32_t token = parser.GetToken();
    out.clear();
    if (token == MINUS)
    {
        out = "-";
        token = parser.GetToken();
    }
    if (token != NUMBER && !(allowReal && token == FLOAT_NUMBER))
        return false;
    const char* text = parser.GetTokenText();
    // Only digits and points pass, which keeps out hexadecimal or exponent forms that the
    // conversion functions would accept. A text such as "1.2.3" still passes here and is refused
    // by the caller's end check.
    if (!*text || std::strspn(text, "0123456789.") != std::strlen(text))
        return false;
    out += text;
    return true;
}

bool NextInt(ZP_PARSER& parser, int32_t& out)
{
    std::string text;
    // The longest 32-bit value, -2147483648, has 11 characters, so 12 leaves room for one leading
    // zero.
    if (!NextNumberText(parser, false, text) || text.size() > 12)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The conversion is done in 64 bits, so 2147483648 arrives intact and is refused by the range
    // test instead of wrapping. On refusal out keeps its old value.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

bool NextReal(ZP_PARSER& parser, float& out)
{
    std::string text;
    if (!NextNumberText(parser, true, text) || text.size() > 64)
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // For "1.2.3" the conversion stops at the second point, so end does not reach the terminator
    // and the value is refused.
    if (*end != '\0' || !(value > -1e30 && value < 1e30))
        return false;
    out = float(value);
    return true;
}

bool NextQuoted(ZP_PARSER& parser, CString& out)
{
    // The token is consumed even when it is no string; out is then left alone.
    if (parser.GetToken() != STRING)
        return false;
    out = parser.GetTokenText();
    return true;
}

enum class FieldRead
{
    // The value is stored and its ';' consumed.
    Ok,
    // The caller logs this one, if it is the first bad field of the block.
    Bad,
    // Bad, and the field has told so itself.
    BadTold,
};

// One "keyword value;" field of a block into the record; bad when the
// keyword is unknown, the value malformed or the ';' missing. A net_id that
// is no unsigned 64-bit decimal number reads as 0 with a warning.
FieldRead ReadNetworkPlayerField(ZP_PARSER& parser, int32_t keyword, PlaySideSetup& record)
{
    bool ok = false;
    switch (keyword)
    {
    case NETWORK_PLAYER_NAME: ok = NextQuoted(parser, record.name); break;
    case NETWORK_PLAYER_RACE: ok = NextQuoted(parser, record.race); break;
    case NETWORK_PLAYER_NET_ID:
    {
        CString text;
        ok = NextQuoted(parser, text);
        uint64_t id = 0;
        // For "12a" the warning is logged, the id becomes 0 and a following ';' is consumed, so
        // the next field starts cleanly. BadTold stops the caller from logging a second message.
        if (ok && !ParsePlaySideNetId(text.GetText(), id))
        {
            LogWarning("network_player: net_id '%s' is no 64-bit decimal number; 0 taken", text.GetText());
            record.net_id = 0;
            if (parser.GetToken() != SEPARATOR)
                parser.UngetToken();
            return FieldRead::BadTold;
        }
        record.net_id = id;
        break;
    }
    case NETWORK_PLAYER_LORD_TYPE: ok = NextInt(parser, record.lord_type); break;
    case NETWORK_PLAYER_START_BONUS: ok = NextInt(parser, record.start_bonus); break;
    case NETWORK_PLAYER_RES_GROW: ok = NextInt(parser, record.res_grow); break;
    case NETWORK_PLAYER_EXP_GROW: ok = NextInt(parser, record.exp_grow); break;
    case NETWORK_PLAYER_PAUSE_LEFT: ok = NextReal(parser, record.pause_left); break;
    // Nothing is skipped here: in "foo 3;" the block loop meets 3 and ';' next and finds them bad
    // too, but reports only foo.
    default: return FieldRead::Bad;
    }
    if (!ok)
        return FieldRead::Bad;
    if (parser.GetToken() == SEPARATOR)
        return FieldRead::Ok;
    // The value is already stored. The token goes back because it may be the next keyword:
    // "res_grow 2 exp_grow 3;" still reads both numbers, though the block counts as malformed.
    parser.UngetToken();
    return FieldRead::Bad;
}

} // namespace

bool ParsePlaySideNetId(const char* text, uint64_t& out)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits. The digit test is needed
    // because strtoull itself accepts leading blanks and signs.
    if (!text || !*text || std::strlen(text) > 20 || std::strspn(text, "0123456789") != std::strlen(text))
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // A 20-digit number above the maximum gets past the length test and is caught here through
    // errno.
    if (errno != 0 || *end != '\0')
        return false;
    out = value;
    return true;
}

void AddNetworkPlayerKeywords(ZP_PARSER& parser)
{
    // These ids are what GetToken returns for the words and what the field switch tests, so they
    // must be registered before a block is read.
    parser.AddKeyword(NETWORK_PLAYER_BLOCK, "network_player", "LOADGAME_NETWORK_PLAYER");
    parser.AddKeyword(NETWORK_PLAYER_NAME, "name", "LOADGAME_NAME");
    parser.AddKeyword(NETWORK_PLAYER_RACE, "race", "LOADGAME_RACE");
    parser.AddKeyword(NETWORK_PLAYER_NET_ID, "net_id", "LOADGAME_NET_ID");
    parser.AddKeyword(NETWORK_PLAYER_LORD_TYPE, "lord_type", "LOADGAME_LORD_TYPE");
    parser.AddKeyword(NETWORK_PLAYER_START_BONUS, "start_bonus", "LOADGAME_START_BONUS");
    parser.AddKeyword(NETWORK_PLAYER_RES_GROW, "res_grow", "LOADGAME_RES_GROW");
    parser.AddKeyword(NETWORK_PLAYER_EXP_GROW, "exp_grow", "LOADGAME_EXP_GROW");
    parser.AddKeyword(NETWORK_PLAYER_PAUSE_LEFT, "pause_left", "LOADGAME_PAUSE_LEFT");
}

bool ReadNetworkPlayer(ZP_PARSER& parser, PlaySideSetup& out)
{
    // Starts from the initial values, so fields missing from the block do not keep what the caller
    // had in the record.
    out = PlaySideSetup();
    if (parser.GetToken() != BLOCK_IN)
    {
        parser.UngetToken();
        LogError("network_player: a block expected at line %d", parser.GetLineNumber());
        return false;
    }
    bool whole = true;
    for (;;)
    {
        const int32_t token = parser.GetToken();
        // Checked before the field is read, so a text cut off inside a block ends the loop. The
        // fields read so far stay in the record.
        if (BlockTextEnd(token))
        {
            LogError("network_player: the block is not closed at line %d", parser.GetLineNumber());
            return false;
        }
        if (token == BLOCK_OUT)
            return whole;
        // The first bad field is told; the rest of the block is still read,
        // so that a lenient caller keeps what is there.
        const FieldRead read = ReadNetworkPlayerField(parser, token, out);
        if (read == FieldRead::Bad && whole)
            LogError("network_player: bad field '%s' at line %d", parser.GetTokenText(), parser.GetLineNumber());
        // Also set for BadTold, so after a net_id warning later bad fields of the block are not
        // logged.
        if (read != FieldRead::Ok)
            whole = false;
    }
}

bool ReadNetworkPlayers(const char* text, size_t length, std::vector<PlaySideSetup>& out)
{
    // No text means no players: success, with out untouched.
    if (!text || length == 0)
        return true;
    // The tokenizer stops at a NUL byte: give it a copy that ends with one.
    const std::string copy(text, length);
    ZP_PARSER parser(true);
    AddNetworkPlayerKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString("network_player"));
    for (int32_t token = parser.GetToken(); !BlockTextEnd(token); token = parser.GetToken())
    {
        // Between blocks only the block keyword is accepted; there is no skipping ahead to the
        // next one.
        if (token != NETWORK_PLAYER_BLOCK)
        {
            LogError("network_player: a block expected at line %d", parser.GetLineNumber());
            return false;
        }
        PlaySideSetup record;
        // The partly filled record is dropped here, whereas a direct caller of ReadNetworkPlayer
        // still has it.
        if (!ReadNetworkPlayer(parser, record))
            return false;
        out.push_back(record);
    }
    return true;
}
