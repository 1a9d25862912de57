// The party verbs of zptool unit run: party and reserve, formation slots,
// towns and their garrisons, pattern parties, and the unit's save blocks.
#include "zptool_unit_script.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPartyPattern.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVUnit.h"
#include "script/zp_parser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

// As with the attack verbs, the limits leave out the verb word.
struct PartyVerb
{
    const char* name;
    size_t minArgs;
    size_t maxArgs;
};

// The limits guard the indexing of w in RunPartyLine. The entry for "leave" serves to recognise
// the word; its count is tested in its own branch.
const PartyVerb kPartyVerbs[] = {
    {"party", 2, 2},   {"reserve", 2, 2},  {"member", 2, 2},     {"leave", 1, 1},      {"disband", 1, 1},
    {"setside", 2, 2}, {"stackpos", 3, 3}, {"slots", 1, 1},      {"arrange", 1, 1},    {"check", 3, 3},
    {"insert", 2, 2},  {"move", 4, 4},     {"hire", 2, 2},       {"canmove", 2, 2},    {"dismiss", 1, 1},
    {"hppercent", 2, 2}, {"town", 3, 3},   {"garrison", 2, 2},   {"makeparty", 1, 1},  {"save", 2, 4},
    {"load", 1, 1},    {"arenasave", 2, 2}, {"arenaload", 2, 2}, {"battleparams", 2, 9}, {"validate", 1, 1},
};

// Parses a whole decimal number within low to high, both included, and leaves out untouched on
// failure. The bounds are 64-bit, but the result is cut to int32_t, so callers must pass bounds
// that fit it.
bool Number(const std::string& text, int64_t low, int64_t high, int32_t& out)
{
    // Twelve characters are enough for "-2147483648", which has 11, and too few to overflow long
    // long.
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

// Prints "-" for an empty text, so an answer line keeps its last word even when there is no reason
// to give.
std::string TextId(const CString& text)
{
    return text.IsEmpty() ? "-" : text.GetText();
}

// Gives "none" for an id that resolves to no unit, which covers null ids and empty slots.
std::string IdOf(const ZPUID& unitId)
{
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    return unit ? unit->unitId.GetText() : "none";
}

// Reads the file as raw bytes. An empty file succeeds with an empty string; just a file that
// cannot be opened returns false.
bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

} // namespace

// Finds a town or unit by name without regard to case and returns a null id when there is none.
// Towns are searched first, so a town hides a unit of the same name. Units without a registered id
// are passed over.
ZPUID UnitScript::Holder(const std::string& name) const
{
    for (const auto& town : m_towns)
        if (strcasecmp(town.first.c_str(), name.c_str()) == 0)
            return town.second->id;
    for (const auto& unit : m_units)
        if (strcasecmp(unit->unitId.GetText(), name.c_str()) == 0 && unit->idRegistered)
            return unit->id;
    return ZPUID();
}

// Hands a unit made by the core over to m_units, then does the same for its party and reserve, and
// theirs in turn. Null is ignored. A unit already in the list is skipped, so it is not owned twice
// and the recursion ends even if two units list each other.
void UnitScript::Adopt(MRVUNIT* unit)
{
    if (!unit)
        return;
    for (const auto& known : m_units)
        if (known.get() == unit)
            return;
    // An unregistered unit gets a unique id built from the one it has, so its text id can change
    // here; print ids after Adopt, not before.
    if (!unit->idRegistered)
        unit->SetUnitId(MRVUNIT::MakeUniqueUnitId(unit->unitId.GetText()).GetText());
    // The unit is stored before its members are visited, so a member that leads back to it finds
    // it known.
    m_units.emplace_back(unit);
    for (const CDynamicArray<ZPUID>* list : {&unit->partyMembers, &unit->reserve})
        for (const ZPUID& memberId : *list)
            Adopt(MRVUNIT::FromId(memberId));
}

void UnitScript::ShowParty(MRVUNIT& u)
{
    std::string line = "holder " + (MRVUNIT::FromId(u.holder) ? IdOf(u.holder) : std::string("none"));
    // The towns are checked by id and overrule the text set above, which can name just units.
    for (const auto& town : m_towns)
        if (town.second->id == u.holder)
            line = "holder " + town.first;
    m_output.push_back(line);
    m_output.push_back("stackpos " + std::to_string(u.stackPosition[0]) + " " + std::to_string(u.stackPosition[1]));
    std::string members = "members";
    for (const ZPUID& memberId : u.partyMembers)
        members += " " + IdOf(memberId);
    m_output.push_back(members);
    std::string reserves = "reserves";
    for (const ZPUID& memberId : u.reserve)
        reserves += " " + IdOf(memberId);
    m_output.push_back(reserves);
}

// Follows the same protocol as RunAttackLine: handled false with a true return passes the line on,
// and false means an error. It first deals with the verbs whose first word is not a plain unit,
// then looks up w[1] as a unit for the rest.
bool UnitScript::RunPartyLine(const std::vector<std::string>& w, bool& handled, std::string& error)
{
    handled = false;
    error.clear();
    const PartyVerb* verb = nullptr;
    for (const PartyVerb& v : kPartyVerbs)
        if (w[0] == v.name)
            verb = &v;
    if (!verb)
        return true;
    const std::string& cmd = w[0];
    const size_t args = w.size() - 1;
    // The battle's own "leave" takes a unit without a holder.
    if (cmd == "leave")
    {
        MRVUNIT* unit = args == 1 ? Unit(w[1], error) : nullptr;
        // When the unit is missing or has no holder, the line is left unhandled for the battle's
        // verb, so the error from the failed lookup must not stay behind.
        error.clear();
        if (!unit || unit->holder.IsNull())
            return true;
        handled = true;
        unit->LeaveHolder();
        return true;
    }
    handled = true;
    // Tested before the argument count, so with files off a malformed "save" also answers "files
    // are off".
    if (!m_filesAllowed && (cmd == "save" || cmd == "load" || cmd == "arenasave" || cmd == "arenaload"))
        return error = "files are off", false;
    if (args < verb->minArgs || args > verb->maxArgs)
        return error = "wrong number of arguments", false;
    int32_t n = 0;
    CString reason;
    // Reads the slots afresh from the holder, so it shows what is stored there and not a caller's
    // working copy. Empty slots print as "none".
    auto slotsLine = [&](const ZPUID& holder) {
        MRVPARTYSLOTS slots;
        slots.InitFromHolder(holder);
        for (int32_t i = 0; i < slots.GetUsableCount(); ++i)
            m_output.push_back("slot " + std::to_string(i) + " " + IdOf(slots.slots[i]));
    };
    if (cmd == "town")
    {
        // Holder searches towns and units, so a town cannot take the name of either.
        if (!Holder(w[1]).IsNull())
            return error = "holder '" + w[1] + "' exists", false;
        if (!Number(w[3], 0, INT_MAX, n))
            return error = "bad leadership", false;
        auto town = std::make_unique<MRVTOWN>();
        town->side = w[2].c_str();
        town->side.MakeLower();
        town->leadership = n;
        // Taken from the list size before the town is added: the first town gets 1000, the second
        // 1001.
        town->networkId = int32_t(m_towns.size()) + 1000;
        m_towns.emplace_back(w[1], std::move(town));
        return true;
    }
    if (cmd == "makeparty")
    {
        const MRVPARTYPATTERN* pattern = m_patterns ? m_patterns->Find(w[1].c_str()) : nullptr;
        if (!pattern)
            return error = "unknown pattern '" + w[1] + "'", false;
        MRVUNIT* made = MRVUNIT::FromId(gmMRVPartyPatternDatabase::CreateParty(*pattern));
        // A pattern that yields no party is an answer, not an error, so the script goes on.
        if (!made)
        {
            m_output.push_back("made none");
            return true;
        }
        // Comes before the answer is built, because adopting may rename the unit and its members.
        Adopt(made);
        std::string line = "made " + std::string(made->unitId.GetText());
        for (const ZPUID& memberId : made->partyMembers)
            line += " " + IdOf(memberId);
        m_output.push_back(line);
        return true;
    }
    if (cmd == "load")
    {
        std::string text;
        if (!ReadFile(w[1], text))
            return error = "cannot read '" + w[1] + "'", false;
        // Text that gives no unit answers "loaded none"; just an unreadable file stops with an
        // error.
        MRVUNIT* unit = LoadUnitFromText(text.c_str(), w[1].c_str());
        if (!unit)
        {
            m_output.push_back("loaded none");
            return true;
        }
        Adopt(unit);
        m_output.push_back("loaded " + std::string(unit->unitId.GetText()));
        return true;
    }
    if (cmd == "move")
    {
        MRVUNIT* unit = Unit(w[1], error);
        if (!unit)
            return false;
        const ZPUID from = Holder(w[2]);
        const ZPUID to = Holder(w[3]);
        if (from.IsNull() || to.IsNull())
            return error = "unknown holder", false;
        // The range starts at -1, so a script can pass a slot number that names no slot.
        if (!Number(w[4], -1, 100, n))
            return error = "bad slot", false;
        // Both holders are read into local slot sets, and the move is worked out on these.
        MRVPARTYSLOTS source, target;
        source.InitFromHolder(from);
        target.InitFromHolder(to);
        const bool ok = MRVPARTYSLOTS::MoveBetweenHolders(unit->id, source, from, to, target, n, reason);
        // Just an accepted move is written back, to the target and then the source. Both writes
        // are needed, as the move changes what each holder should contain.
        if (ok)
        {
            MRVPARTYSLOTS::Apply(to, target, nullptr);
            MRVPARTYSLOTS::Apply(from, source, nullptr);
        }
        m_output.push_back(std::string("move ") + (ok ? "ok " : "refused ") + TextId(reason));
        return true;
    }
    if (cmd == "garrison")
    {
        MRVTOWN* town = MRVTOWN::FromId(Holder(w[1]));
        MRVUNIT* unit = Unit(w[2], error);
        // One message covers both lookups and replaces the one from Unit.
        if (!town || !unit)
            return error = "unknown town or unit", false;
        // The unit leaves its old holder before it joins the garrison, so it is not listed in two
        // places, and then takes the side of the town.
        unit->LeaveHolder();
        town->AddToGarrison(unit->id);
        unit->SetSide(town->side.GetText());
        return true;
    }
    // Verbs of a holder that may be a town.
    if (cmd == "slots" || cmd == "check" || cmd == "insert" || cmd == "validate" || cmd == "canmove")
    {
        const ZPUID holder = Holder(w[1]);
        if (holder.IsNull())
            return error = "unknown holder '" + w[1] + "'", false;
        // The comma runs the lambda, which returns nothing, and then yields true.
        if (cmd == "slots")
            return slotsLine(holder), true;
        MRVPARTYSLOTS slots;
        slots.InitFromHolder(holder);
        if (cmd == "validate")
        {
            const bool ok = MRVPARTYSLOTS::Validate(holder, slots, reason);
            m_output.push_back(std::string("validate ") + (ok ? "ok " : "refused ") + TextId(reason));
            return true;
        }
        MRVUNIT* unit = Unit(w[2], error);
        if (!unit)
            return false;
        if (cmd == "canmove")
        {
            const bool ok = MRVPARTYSLOTS::CanMoveUnit(holder, unit->id, reason);
            m_output.push_back(std::string(ok ? "1 " : "0 ") + TextId(reason));
        }
        else if (cmd == "check")
        {
            if (!Number(w[3], -1, 100, n))
                return error = "bad slot", false;
            // Tests the slot against the local copy; nothing is applied afterwards.
            const bool ok = MRVPARTYSLOTS::CheckSlot(holder, unit->id, n, slots, reason);
            m_output.push_back(std::string("check ") + (ok ? "ok " : "refused ") + TextId(reason));
        }
        else
        {
            // The result is a slot number, with a negative one meaning refusal. The changed slots
            // are not applied, so this verb reports whether there is room without writing the
            // placement back.
            n = MRVPARTYSLOTS::InsertUnit(holder, unit->id, slots, reason);
            // The same answer as a slot check: whether and why not.
            m_output.push_back(std::string("check ") + (n >= 0 ? "ok " : "refused ") + TextId(reason));
        }
        return true;
    }
    MRVUNIT* unit = Unit(w[1], error);
    if (!unit)
        return false;
    if (cmd == "party" || cmd == "reserve")
    {
        MRVUNIT* member = Unit(w[2], error);
        if (!member)
            return false;
        // A unit has one holder: a held unit leaves it first.
        const bool ok = member->holder.IsNull() &&
                        (cmd == "party" ? unit->AddPartyMember(member) : unit->AddToReserve(member));
        // A member that already has a holder is refused before either add call is tried. After a
        // success the unit is marked as leader.
        if (ok)
            unit->leader = true;
        m_output.push_back(cmd + " " + w[1] + " " + w[2] + (ok ? " ok" : " refused"));
    }
    else if (cmd == "member")
    {
        if (!Number(w[2], 0, INT_MAX, n))
            return error = "bad index", false;
        // An index past the end is no error; the missing member prints as "none".
        const MRVUNIT* member = unit->GetPartyMember(uint32_t(n));
        m_output.push_back("member " + w[1] + " " + w[2] + " " + (member ? member->unitId.GetText() : "none"));
    }
    else if (cmd == "disband")
        unit->DisbandParty(false);
    else if (cmd == "setside")
        unit->SetSide(w[2].c_str());
    else if (cmd == "stackpos")
    {
        int32_t row = 0, column = 0;
        // Both numbers are parsed before either is stored, so a bad column leaves the row as it
        // was.
        if (!Number(w[2], INT_MIN, INT_MAX, row) || !Number(w[3], INT_MIN, INT_MAX, column))
            return error = "bad place", false;
        unit->stackPosition[0] = row;
        unit->stackPosition[1] = column;
    }
    else if (cmd == "arrange")
    {
        // Reads, arranges and writes back the slots; the closing slotsLine then reads them again
        // from the unit.
        MRVPARTYSLOTS slots;
        slots.InitFromHolder(unit->id);
        slots.AutoArrange();
        MRVPARTYSLOTS::Apply(unit->id, slots, nullptr);
        slotsLine(unit->id);
    }
    else if (cmd == "hire")
        m_output.push_back(std::string("hire ") + (unit->CanHireUnit(w[2].c_str()) ? "1" : "0"));
    else if (cmd == "dismiss")
    {
        const bool ok = MRVUNIT::GetDismissMessage(unit->id, reason);
        m_output.push_back(std::string(ok ? "1 " : "0 ") + TextId(reason));
    }
    else if (cmd == "hppercent")
    {
        if (w[2] != "avg" && w[2] != "lowest")
            return error = "bad mode '" + w[2] + "'", false;
        // Both start at defaults, so a party without a weakest unit prints "none".
        int32_t dead = 0;
        ZPUID weakest;
        const int32_t percent = unit->GetPartyHpPercent(w[2] == "avg", &dead, &weakest);
        m_output.push_back("hppercent " + std::to_string(percent) + " dead " + std::to_string(dead) + " weakest " +
                           IdOf(weakest));
    }
    else if (cmd == "save")
    {
        bool network = false, ids = false;
        // The words after the file name are optional and may come in either order, as in "save U
        // FILE ids net". A bad one returns before the file is opened.
        for (size_t i = 3; i < w.size(); ++i)
        {
            if (w[i] == "net")
                network = true;
            else if (w[i] == "ids")
                ids = true;
            else
                return error = "bad word '" + w[i] + "'", false;
        }
        std::string text;
        unit->WriteUnit(text, network, ids, false);
        std::ofstream out(w[2], std::ios::binary);
        // A stream that failed to open also fails this write, so one test covers both cases.
        if (!(out << text))
            return error = "cannot write '" + w[2] + "'", false;
    }
    else if (cmd == "arenasave")
    {
        std::string text;
        unit->WriteArenaUnit(text);
        std::ofstream out(w[2], std::ios::binary);
        if (!(out << text))
            return error = "cannot write '" + w[2] + "'", false;
    }
    else if (cmd == "arenaload")
    {
        std::string text;
        if (!ReadFile(w[2], text))
            return error = "cannot read '" + w[2] + "'", false;
        ZP_PARSER parser;
        // The parser is set up for saved games before it gets its text. The text is borrowed by
        // pointer, so it has to stay alive while tokens are read.
        SFLoadGameParserInit(parser);
        parser.SetText(text.c_str(), int32_t(text.size()), CString(w[2].c_str()));
        bool ok = false;
        // "arena_unit", the text id, the hex and the heading: the core's part.
        auto next = [&parser]() {
            // Skips line ends, so the header may be spread over several lines.
            int32_t token = parser.GetToken();
            while (token == LINEFEED)
                token = parser.GetToken();
            return token;
        };
        next();
        // The second test also moves the parser on to the text id. That id is not compared with
        // the unit, so a block saved from one unit can be read into another.
        if (strcasecmp(parser.GetTokenText(), "arena_unit") == 0 && next() == STRING)
        {
            // Skips two numbers, each of which may have a minus as a separate token: "-1 3" is
            // read as MINUS, 1, 3. Their values are not used, so the unit is not moved. Reading
            // one token too few or too many would start ReadArenaUnitLine in the wrong place.
            for (int value = 0; value < 2; ++value)
                if (next() == MINUS)
                    next();
            ok = unit->ReadArenaUnitLine(parser);
        }
        parser.SetText(nullptr, 0);
        m_output.push_back(std::string("arenaload ") + (ok ? "1" : "0"));
    }
    else if (cmd == "battleparams")
    {
        std::string text;
        // Joins the words again with single spaces, so "battleparams U a b" parses the text "a b".
        for (size_t i = 2; i < w.size(); ++i)
            text += (i > 2 ? " " : "") + w[i];
        m_output.push_back(std::string("battleparams ") + (ParseBattleParameters(text.c_str(), unit) ? "1" : "0"));
    }
    return true;
}
