#pragma once
// gmMRVSpellDatabase: the side spells of the "spell" files of
// "resources\profiles\Spells\", one spell per file.

#include "game/units/gmMRVResources.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <vector>

class gmMRVEffectManager;
class ZP_PARSER;
struct KeywordWord;
struct MRVEFFECT;

constexpr int32_t MRV_SPELL_COST_KINDS = 3;

struct MRVSPELL
{
    CString id;
    CString name;
    CString icon;
    CString icon_small;
    CString desc;
    CString effect_desc;
    CString rune;
    int32_t level = 0;
    // Cost kind (0, 1 spell prices, 2 the rune) x resource.
    int32_t costs[MRV_SPELL_COST_KINDS][MRV_RESOURCE_COUNT] = {};
    CString scene;
    CString scene_crop;
    CString default_nation;
    // 0 none, 1 ally, 2 enemy, 3 zone.
    int32_t target = 0;
    // 0 add per hit point, 1 heal, 3 magic damage, 4 summon, 5 buff.
    int32_t kind = 0;
    int32_t heal = 0;
    CString buff;
    CString summon;
    const MRVEFFECT* game_effect = nullptr;

    ~MRVSPELL();
};

struct MRVSPELLCOST
{
    // The price in one resource; without the full price, spell prices (not
    // the rune's) drop by 30 % rounded up to a multiple of 5.
    static int32_t Get(int32_t resource, const MRVSPELL& spell, int32_t kind, bool fullPrice);
};

class gmMRVSpellDatabase
{
public:
    gmMRVSpellDatabase() = default;
    ~gmMRVSpellDatabase();
    gmMRVSpellDatabase(const gmMRVSpellDatabase&) = delete;
    gmMRVSpellDatabase& operator=(const gmMRVSpellDatabase&) = delete;

    // Reads "resources\profiles\Spells\" (or the folder given); whether any
    // spell was read.
    bool Load(gmMRVEffectManager* effects, const char* folder = nullptr);
    void LinkSpells();
    const MRVSPELL* FindSpell(const char* id) const;
    void Clear();

    uint32_t GetCount() const { return m_spells.GetCount(); }
    const MRVSPELL* GetSpell(uint32_t i) const { return i < m_spells.GetCount() ? m_spells[i] : nullptr; }
    gmMRVEffectManager* GetEffects() const { return m_effects; }
    void SetEffects(gmMRVEffectManager* effects) { m_effects = effects; }
    bool IsLoaded() const { return m_loaded; }
    // For the reader: a new empty record at the end.
    MRVSPELL& AddSpell();

private:
    // Records by pointer, so that growing never moves one.
    CDynamicArray<MRVSPELL*> m_spells;
    bool m_loaded = false;
    gmMRVEffectManager* m_effects = nullptr;
};

void SFSpellParserInit(const char* folder, gmMRVSpellDatabase& database);
void RegisterSpellKeywords(ZP_PARSER& parser);
// The spell keywords as the reader's table gives them.
std::vector<KeywordWord> GetSpellKeywords();
bool ReadSpellProfile(const char* fileName, gmMRVSpellDatabase& database, ZP_PARSER& parser);
// Reads the parser's current text into one new record.
void ReadSpellStatements(gmMRVSpellDatabase& database, ZP_PARSER& parser);
