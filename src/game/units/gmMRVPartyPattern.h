#pragma once
// Party patterns: which unit descriptions a neutral or computer party is made
// of (by id, or by class, race and level range), how many and at which level;
// read from the "party" files of "Resources\Profiles\party\" or from a map
// object's inline text, resolved with random choices and made into a leader
// with its party.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class ZP_PARSER;
class gmMRVUnitDescDatabase;

enum : int32_t
{
    PARTY_TOKEN_ID = 200050,
    PARTY_TOKEN_MELEE = 200051,
    PARTY_TOKEN_CASTER = 200052,
    PARTY_TOKEN_ROUGE = 200053,
    PARTY_TOKEN_RANGE = 200054,
    PARTY_TOKEN_HEALER = 200055,
    PARTY_TOKEN_UNIT = 200056,
};

// kind: 0 a unit statement, 1 melee, 2 caster, 3 range, 4 rogue, 5 healer.
struct MRVPARTYSLOT
{
    int32_t kind = 0;
    CString unit_id;
    int32_t min_level = -1;
    int32_t max_level = -1;
    CString race;
    int32_t count = 1;
    int32_t level = -1;
};

struct MRVPARTYPATTERN
{
    CString id;
    CDynamicArray<MRVPARTYSLOT> slots;
};

struct MRVPARTYENTRY
{
    CString unit_id;
    int32_t level = -1;
};

// A resolved pattern never holds more entries than a leader, its party and
// its reserve can take.
constexpr uint32_t MRV_PARTY_PATTERN_MAX_ENTRIES = 12;

void SFPartyParserInit(ZP_PARSER& parser);
// Clears the pattern and reads it; unit ids are checked against descs (the
// core's descriptions when null). True.
bool ReadPartyPattern(ZP_PARSER& parser, MRVPARTYPATTERN& pattern, const gmMRVUnitDescDatabase* descs = nullptr);
bool ParseInlinePartyPattern(const char* text, const char* context, MRVPARTYPATTERN& pattern,
                             const gmMRVUnitDescDatabase* descs = nullptr);
// The class keyword of a slot kind ("melee" ... "healer"), "unit" for 0.
const char* GetPartySlotKindName(int32_t kind);
void FindPatternCandidates(const gmMRVUnitDescDatabase& descs, int32_t kind, const char* race, int32_t lo, int32_t hi,
                           const std::vector<CString>* used, std::vector<const struct MRVUNITDESC*>& out);
// The description a class slot takes (rand()), relaxing used, level, race
// and class in turn; empty when none.
CString PickPatternUnit(const gmMRVUnitDescDatabase& descs, const MRVPARTYSLOT& slot, const std::vector<CString>& used);
bool ResolvePartyPattern(const MRVPARTYPATTERN& pattern, std::vector<MRVPARTYENTRY>& out,
                         const gmMRVUnitDescDatabase* descs = nullptr);

class gmMRVPartyPatternDatabase
{
public:
    gmMRVPartyPatternDatabase() = default;
    ~gmMRVPartyPatternDatabase() { Clear(); }
    gmMRVPartyPatternDatabase(const gmMRVPartyPatternDatabase&) = delete;
    gmMRVPartyPatternDatabase& operator=(const gmMRVPartyPatternDatabase&) = delete;

    void Load(const gmMRVUnitDescDatabase* descs = nullptr, const char* folder = nullptr);
    const MRVPARTYPATTERN* Find(const char* id) const;
    void Clear();
    uint32_t GetCount() const { return m_patterns.GetCount(); }
    const MRVPARTYPATTERN* GetPattern(uint32_t i) const { return i < m_patterns.GetCount() ? m_patterns[i] : nullptr; }
    // Makes the leader and its party; the leader's id (the caller owns it),
    // or the null id.
    static ZPUID CreateParty(const MRVPARTYPATTERN& pattern);

private:
    CDynamicArray<MRVPARTYPATTERN*> m_patterns;
};
