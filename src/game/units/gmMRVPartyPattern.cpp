// Party patterns: reading, candidates, resolution and party creation.
#include "game/units/gmMRVPartyPattern.h"

#include "base/crt_rand.h"
#include "files/zp_modifications.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <strings.h>

namespace {

// The next token; line breaks are no tokens of these texts.
int32_t NextToken(ZP_PARSER& parser)
{
    int32_t token = parser.GetToken();
    while (token == LINEFEED)
        token = parser.GetToken();
    return token;
}

// Used by Load when the caller names no folder.
constexpr const char* kPartyFolder = "Resources\\Profiles\\party\\";

struct PartyKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

constexpr PartyKeyword kPartyKeywords[] = {
    {PARTY_TOKEN_ID, "id", "TOKEN_ID"},         {PARTY_TOKEN_MELEE, "melee", "TOKEN_MELEE"},
    {PARTY_TOKEN_CASTER, "caster", "TOKEN_CASTER"}, {PARTY_TOKEN_ROUGE, "rouge", "TOKEN_ROUGE"},
    {PARTY_TOKEN_RANGE, "range", "TOKEN_RANGE"}, {PARTY_TOKEN_HEALER, "healer", "TOKEN_HEALER"},
    {PARTY_TOKEN_UNIT, "unit", "TOKEN_UNIT"},
};

// Lets callers pass null to mean the running game's own database. The result is still null when
// there is no game, so users of it must check.
const gmMRVUnitDescDatabase* DescsOr(const gmMRVUnitDescDatabase* descs)
{
    if (descs)
        return descs;
    UnitGame* game = GetUnitGame();
    return game ? game->GetOwnUnitDescDatabase() : nullptr;
}

// The decimal value of the current token when it is a number; the value is
// limited to the 32-bit range.
bool TokenNumber(ZP_PARSER& parser, int32_t token, int64_t& out)
{
    if (token != NUMBER)
        return false;
    const char* text = parser.GetTokenText();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    // Parsing just has to consume something, so trailing characters are ignored and "3.7" would
    // give 3.
    if (!end || end == text)
        return false;
    if (errno == ERANGE || value > INT32_MAX)
        value = value < 0 ? INT32_MIN : INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    out = value;
    return true;
}

// Pushes the token back when it is not a number, so that the next read sees it. This is how the
// slot readers tell an omitted count or level from the word that follows.
bool OptionalNumber(ZP_PARSER& parser, int64_t& out)
{
    const int32_t token = NextToken(parser);
    if (TokenNumber(parser, token, out))
        return true;
    parser.UngetToken();
    return false;
}

// These numbers must agree with ClassOf and with the order of names in GetPartySlotKindName. Kind
// 0 is left for slots that name a unit.
int32_t KindOfToken(int32_t token)
{
    switch (token)
    {
    case PARTY_TOKEN_MELEE: return 1;
    case PARTY_TOKEN_CASTER: return 2;
    case PARTY_TOKEN_RANGE: return 3;
    case PARTY_TOKEN_ROUGE: return 4;
    case PARTY_TOKEN_HEALER: return 5;
    default: return -1;
    }
}

// The healer flag wins over the unit's class, so a caster marked as healer fills healer slots and
// not caster slots. An unknown class gives 0, which matches no class slot.
int32_t ClassOf(const MRVUNITDESC& desc)
{
    if (desc.healer)
        return 5;
    switch (desc.unit_class)
    {
    case MRV_UNIT_CLASS_MELEE: return 1;
    case MRV_UNIT_CLASS_CASTER: return 2;
    case MRV_UNIT_CLASS_RANGE: return 3;
    case MRV_UNIT_CLASS_ROGUE: return 4;
    default: return 0;
    }
}

// Reads an optional count, the race, a level or level range and an optional fixed level. "melee 2
// elf 10-15 12" gives count 2, levels 10 to 15 and level 12.
void ReadClassSlot(ZP_PARSER& parser, int32_t kind, MRVPARTYPATTERN& pattern)
{
    MRVPARTYSLOT slot;
    slot.kind = kind;
    int64_t n = 0;
    if (OptionalNumber(parser, n))
        slot.count = n < 1 ? 1 : int32_t(n);
    NextToken(parser);
    slot.race = parser.GetTokenText();
    int64_t a = parser.GetInt();
    slot.min_level = slot.max_level = a < 1 ? 1 : int32_t(a);
    int32_t token = NextToken(parser);
    int64_t b = 0;
    bool range = false;
    if (token == MINUS)
    {
        b = parser.GetInt();
        range = true;
    }
    else if (token == NUMBER && parser.GetTokenText()[0] == '-')
    {
        TokenNumber(parser, token, b);
        range = true;
    }
    else
        parser.UngetToken();
    if (range)
    {
        b = b < 0 ? -b : b;
        // The maximum stays equal to the minimum unless the range rises, so "10-5" means level 10.
        // The cap matters when the lowest 32-bit value has its sign turned.
        if (b > slot.min_level)
            slot.max_level = int32_t(b > INT32_MAX ? INT32_MAX : b);
    }
    if (OptionalNumber(parser, n))
        slot.level = n < slot.min_level ? slot.min_level : int32_t(n);
    pattern.slots.Add(slot);
}

// Reads the whole slot before checking the unit, so that after an unknown name the parser already
// stands at the next statement. Such a slot is dropped with a warning, as is any slot when there
// is no database.
void ReadUnitSlot(ZP_PARSER& parser, MRVPARTYPATTERN& pattern, const gmMRVUnitDescDatabase* descs)
{
    MRVPARTYSLOT slot;
    int64_t n = 0;
    if (OptionalNumber(parser, n))
        slot.count = n < 1 ? 1 : int32_t(n);
    NextToken(parser);
    slot.unit_id = parser.GetTokenText();
    if (OptionalNumber(parser, n))
        slot.level = n < 1 ? 1 : int32_t(n);
    if (!descs || !descs->Find(slot.unit_id.GetText()))
    {
        parser.Warning("unknown unit : '%s'", slot.unit_id.GetText());
        return;
    }
    pattern.slots.Add(slot);
}

bool Used(const std::vector<CString>* used, const CString& id)
{
    if (!used)
        return false;
    for (const CString& u : *used)
        if (u.EqualNoCase(id.GetText()))
            return true;
    return false;
}

// Land guardians, key characters and race leaders are kept out of random choice. Kind 0 accepts
// any class, and a null or empty race accepts any side.
bool Fits(const MRVUNITDESC& desc, int32_t kind, const char* race, const std::vector<CString>* used)
{
    if (desc.landguardian || desc.keycharacter || desc.race_leader)
        return false;
    if (kind != 0 && ClassOf(desc) != kind)
        return false;
    if (race && *race && !desc.side.EqualNoCase(race))
        return false;
    return !Used(used, desc.id);
}

} // namespace

// Must run once on a parser before ReadPartyPattern, which recognises the statements by these ids.
void SFPartyParserInit(ZP_PARSER& parser)
{
    for (const PartyKeyword& k : kPartyKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

const char* GetPartySlotKindName(int32_t kind)
{
    static const char* const kNames[] = {"unit", "melee", "caster", "range", "rouge", "healer"};
    return kind >= 0 && kind <= 5 ? kNames[kind] : "";
}

// Clears the pattern first, so a reused object keeps nothing from its last text. Reading stops at
// the end of the text or at a "}", and tokens that start no statement are passed over.
bool ReadPartyPattern(ZP_PARSER& parser, MRVPARTYPATTERN& pattern, const gmMRVUnitDescDatabase* descs)
{
    pattern.id = CString();
    pattern.slots.RemoveAll();
    descs = DescsOr(descs);
    for (int32_t token = NextToken(parser); !IsProfileEnd(token) && token != BLOCK_OUT; token = NextToken(parser))
    {
        if (token == PARTY_TOKEN_ID)
        {
            NextToken(parser);
            pattern.id = parser.GetTokenText();
        }
        else if (token == PARTY_TOKEN_UNIT)
            ReadUnitSlot(parser, pattern, descs);
        else if (KindOfToken(token) > 0)
            ReadClassSlot(parser, KindOfToken(token), pattern);
    }
    return true;
}

// The parser is created on the first call and reused, so its keywords are registered once. A class
// slot that no unit fits is just logged, with context to show where the pattern came from, and the
// function still returns true.
bool ParseInlinePartyPattern(const char* text, const char* context, MRVPARTYPATTERN& pattern,
                             const gmMRVUnitDescDatabase* descs)
{
    static std::unique_ptr<ZP_PARSER> parser;
    if (!parser)
    {
        parser = std::make_unique<ZP_PARSER>();
        SFPartyParserInit(*parser);
    }
    descs = DescsOr(descs);
    std::string copy = text ? text : "";
    parser->SetText(copy.c_str(), int32_t(copy.size()), CString("inline party pattern"));
    parser->SetLineMode(true);
    const bool ok = ReadPartyPattern(*parser, pattern, descs);
    // The static parser outlives the local copy, so its text is detached before the string is
    // destroyed.
    parser->SetText(nullptr, 0);
    if (!ok)
        return false;
    for (const MRVPARTYSLOT& slot : pattern.slots)
    {
        // Slots that name a unit were already checked by ReadUnitSlot.
        if (slot.kind == 0)
            continue;
        std::vector<const MRVUNITDESC*> found;
        if (descs)
            FindPatternCandidates(*descs, slot.kind, slot.race.GetText(), slot.min_level, slot.max_level, nullptr,
                                  found);
        if (found.empty())
            LogWarning("%s : not found any unit for party pattern '%s' (%s %s %d-%d)", context ? context : "",
                       copy.c_str(), GetPartySlotKindName(slot.kind), slot.race.GetText(), slot.min_level,
                       slot.max_level);
    }
    return true;
}

// Both level bounds are inclusive. The results are pointers into descs and are valid as long as
// its descriptions are.
void FindPatternCandidates(const gmMRVUnitDescDatabase& descs, int32_t kind, const char* race, int32_t lo, int32_t hi,
                           const std::vector<CString>* used, std::vector<const MRVUNITDESC*>& out)
{
    out.clear();
    for (uint32_t i = 0; i < descs.GetCount(); ++i)
        if (const MRVUNITDESC* desc = descs.GetDesc(i))
            if (Fits(*desc, kind, race, used) && desc->level >= lo && desc->level <= hi)
                out.push_back(desc);
}

// Loosens the slot's conditions one by one until something fits: first units already used are
// allowed again, then the minimum level drops, then race and finally class are ignored. The
// maximum level is kept throughout. The result is empty when even that finds nothing.
CString PickPatternUnit(const gmMRVUnitDescDatabase& descs, const MRVPARTYSLOT& slot, const std::vector<CString>& used)
{
    int32_t kind = slot.kind;
    CString race = slot.race;
    int32_t lo = slot.min_level;
    const int32_t hi = slot.max_level;
    const std::vector<CString>* usedList = &used;
    std::vector<const MRVUNITDESC*> found;
    for (;;)
    {
        FindPatternCandidates(descs, kind, race.GetText(), lo, hi, usedList, found);
        // Scales a random number below 32768 to an index below the list's size. With 5 candidates,
        // 16384 gives 81920 / 32768 = 2.
        if (!found.empty())
            return found[size_t(int64_t(crt_rand()) * int64_t(found.size()) / 32768)]->id;
        if (usedList)
        {
            usedList = nullptr;
            continue;
        }
        if (lo > 0)
        {
            // Lowering lo one step at a time first succeeds at the highest
            // fitting level below it: go there at once.
            int32_t best = -1;
            for (uint32_t i = 0; i < descs.GetCount(); ++i)
                if (const MRVUNITDESC* desc = descs.GetDesc(i))
                    if (Fits(*desc, kind, race.GetText(), nullptr) && desc->level >= 0 && desc->level < lo &&
                        desc->level > best)
                        best = desc->level;
            // For levels 10 to 12 with fitting units at 4 and 7, lo becomes 7 and the next search
            // must succeed. If nothing lies below, lo becomes 0 and the race is dropped next.
            lo = best >= 0 ? best : 0;
            if (best >= 0)
                continue;
        }
        if (!race.IsEmpty())
        {
            race = CString();
            continue;
        }
        if (kind != 0)
        {
            kind = 0;
            continue;
        }
        return CString();
    }
}

// Turns slots into a flat list of units and levels, in slot order and cut off at the maximum. The
// result is false when the list is empty, so after success entry 0 exists, and CreateParty makes
// it the leader.
bool ResolvePartyPattern(const MRVPARTYPATTERN& pattern, std::vector<MRVPARTYENTRY>& out,
                         const gmMRVUnitDescDatabase* descs)
{
    out.clear();
    descs = DescsOr(descs);
    std::vector<CString> used;
    for (const MRVPARTYSLOT& slot : pattern.slots)
    {
        if (out.size() >= MRV_PARTY_PATTERN_MAX_ENTRIES)
            break;
        if (slot.kind == 0)
        {
            out.push_back({slot.unit_id, slot.level});
            // Named units count as used as well, so later class slots prefer other units.
            used.push_back(slot.unit_id);
            continue;
        }
        if (!descs)
            continue;
        const CString chosen = PickPatternUnit(*descs, slot, used);
        if (chosen.IsEmpty())
            continue;
        // One pick serves the whole slot, so a count of 3 gives three units of the same kind.
        for (int32_t i = 0; i < slot.count && out.size() < MRV_PARTY_PATTERN_MAX_ENTRIES; ++i)
            out.push_back({chosen, slot.level});
        used.push_back(chosen);
    }
    return !out.empty();
}

// Adds one pattern per file that loads and keeps what was there before. A file that fails to load
// is passed over.
void gmMRVPartyPatternDatabase::Load(const gmMRVUnitDescDatabase* descs, const char* folder)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder ? folder : kPartyFolder, "party", files, false);
    if (files.IsEmpty())
        return;
    ZP_PARSER parser(true);
    SFPartyParserInit(parser);
    parser.SetLineMode(true);
    for (const CString& file : files)
    {
        char* text = nullptr;
        if (parser.LoadFile(file.GetText(), &text, true))
        {
            auto* pattern = new MRVPARTYPATTERN;
            ReadPartyPattern(parser, *pattern, descs);
            m_patterns.Add(pattern);
        }
        // Freed whether or not loading succeeded, and after the pattern has been read from it.
        if (text)
            MemFree(text);
    }
}

// Ignores case and returns the first match in load order. The pointer is valid until Clear.
const MRVPARTYPATTERN* gmMRVPartyPatternDatabase::Find(const char* id) const
{
    for (const MRVPARTYPATTERN* pattern : m_patterns)
        if (pattern->id.EqualNoCase(id ? id : ""))
            return pattern;
    return nullptr;
}

void gmMRVPartyPatternDatabase::Clear()
{
    for (MRVPARTYPATTERN* pattern : m_patterns)
        delete pattern;
    m_patterns.RemoveAll();
}

// Builds the leader from the first entry and the members from the rest, then arranges them and
// returns the leader's id. The id is empty when there is no game, the pattern resolves to nothing
// or no leader can be made.
ZPUID gmMRVPartyPatternDatabase::CreateParty(const MRVPARTYPATTERN& pattern)
{
    UnitGame* game = GetUnitGame();
    std::vector<MRVPARTYENTRY> entries;
    if (!game || !ResolvePartyPattern(pattern, entries))
        return ZPUID();
    MRVUNIT* partyLeader = nullptr;
    ZPUID veteranId;
    // A veteran of the leader's kind is reused if it is a story unit, so that character returns
    // instead of being made anew. Other veterans are left alone.
    if (game->FindVeteranUnit(veteranId, nullptr, entries[0].unit_id.GetText()))
        if (MRVUNIT* veteran = MRVUNIT::FromId(veteranId))
            if (veteran->story)
            {
                veteran->removed = false;
                game->TakeVeteranUnit(veteranId);
                partyLeader = veteran;
            }
    if (!partyLeader)
    {
        ZPUID made;
        if (game->CreateUnit(entries[0].unit_id.GetText(), made, false, true, false))
            partyLeader = MRVUNIT::FromId(made);
    }
    if (!partyLeader)
        return ZPUID();
    // A level of -1 means that the unit keeps the level it has.
    if (entries[0].level != -1)
        partyLeader->RaiseLevel(entries[0].level, partyLeader->level, false, false, true);
    for (size_t i = 1; i < entries.size(); ++i)
        if (MRVUNIT* member = partyLeader->NewPartyMember(entries[i].unit_id.GetText()))
            if (entries[i].level != -1)
                member->RaiseLevel(entries[i].level, member->level, false, false, true);
    // Done last, because the slots are loaded from the finished party and must contain all its
    // members before they are arranged and written back.
    MRVPARTYSLOTS slots;
    slots.LoadFromUnit(partyLeader);
    slots.AutoArrange();
    MRVPARTYSLOTS::Apply(partyLeader->id, slots, nullptr);
    return partyLeader->id;
}
