// The spell database: the reader of spell files, linking and prices.
#include "game/units/gmMRVSpellDatabase.h"

#include "files/zp_modifications.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVProfileReading.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_text_params.h"
#include "script/zp_parser.h"

#include <strings.h>

namespace {

constexpr const char* kSpellsFolder = "resources\\profiles\\Spells\\";

struct SpellKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

constexpr SpellKeyword kSpellKeywords[] = {
    {50, "id", "ID"},
    {51, "name", "NAME"},
    {52, "desc", "DESC"},
    {83, "effectdescid", "GAME_EFFECT_D"},
    {53, "icon", "ICON"},
    {54, "icon_small", "ICON_SMALL"},
    {55, "level", "LEVEL"},
    {56, "scene", "SCENE_FILE"},
    {57, "scene_crop", "SCENE_CROP_FILE"},
    {58, "default_nation", "DEAFULT_NATION"},
    {59, "target", "SPELL_TYPE"},
    {60, "ally", "SPELL_ALLY"},
    {61, "enemy", "SPELL_ENEMY"},
    {62, "zone", "SPELL_ZONE"},
    {63, "mdamage", "SPELL_MDAMAGE"},
    {64, "addperhp", "SPELL_ADDPERHP"},
    {65, "heal", "SPELL_HEAL"},
    {67, "summon", "SPELL_SUMMON"},
    {69, "curse", "SPELL_CURSE"},
    {70, "earth", "EL_EARTH"},
    {71, "death", "EL_DEATH"},
    {74, "air", "EL_AIR"},
    {73, "ice", "EL_ICE"},
    {72, "mind", "EL_MIND"},
    {75, "fire", "EL_FIRE"},
    {68, "buff", "SPELL_BUFF"},
    {76, "icon_cost_resources", "ICON_CAST_RESOURCES"},
    {77, "cost_spell", "COST_SPELL"},
    {78, "rune_cost", "RUNE_COST"},
    {79, "rune", "RUNE"},
    {80, "nameid", "NAME_ID"},
    {81, "descid", "DESC_ID"},
    {82, "game_effect", "GAME_EFFECT"},
};

void ReadCost(ZP_PARSER& parser, MRVSPELL& spell, bool rune)
{
    CString word = parser.GetString();
    int32_t a = 0;
    if (!rune)
        a = parser.GetInt();
    parser.GetToken();
    int32_t b = parser.GetInt();
    int32_t resource = GetResourceIdByName(word.GetText());
    if (resource < 0)
    {
        parser.Warning("wrong resource name: '%s'", word.GetText());
        return;
    }
    if (rune)
        spell.costs[2][resource] = b;
    else
    {
        spell.costs[1][resource] = a;
        spell.costs[0][resource] = b;
    }
}

void ReadEffect(ZP_PARSER& parser, gmMRVSpellDatabase& db, MRVSPELL& spell)
{
    CString name = parser.GetString();
    spell.game_effect = db.GetEffects() ? db.GetEffects()->FindProfile(name.GetText()) : nullptr;
    if (!spell.game_effect)
        parser.Warning("unknown effect : '%s'", name.GetText());
    else if (spell.game_effect->durationUnit == MRV_DURATION_TURNS && spell.game_effect->durationValue > 0)
        parser.Warning("effect '%s' can't use in spell, duration is wrong", spell.game_effect->name.GetText());
}

void Statement(ZP_PARSER& parser, gmMRVSpellDatabase& db, MRVSPELL& s, int32_t token)
{
    switch (token)
    {
    case 50: s.id = parser.GetString(); break;
    case 51: s.name = parser.GetString(); break;
    case 52: s.desc = parser.GetString(); break;
    case 83:
    case 80:
    case 81:
        // Without the text service the id is left for the next statement.
        if (HasProfileTexts())
        {
            CString text = ProfileText(parser.GetString());
            (token == 83 ? s.effect_desc : token == 80 ? s.name : s.desc) = text;
        }
        break;
    case 53: s.icon = parser.GetString(); break;
    case 54: s.icon_small = parser.GetString(); break;
    case 55: s.level = parser.GetInt(); break;
    case 56: s.scene = parser.GetString(); break;
    case 57: s.scene_crop = parser.GetString(); break;
    case 58: s.default_nation = parser.GetString(); break;
    case 59:
        switch (parser.GetToken())
        {
        case 60: s.target = 1; break;
        case 61: s.target = 2; break;
        case 62: s.target = 3; break;
        default: break;
        }
        break;
    case 63: s.kind = 3; break;
    case 64: s.kind = 0; break;
    case 65:
        s.kind = 1;
        s.heal = parser.GetInt();
        break;
    case 67:
        s.kind = 4;
        s.summon = parser.GetString();
        break;
    case 68:
        s.kind = 5;
        s.buff = parser.GetString();
        break;
    case 76: parser.GetString(); break;
    case 77: ReadCost(parser, s, false); break;
    case 78: ReadCost(parser, s, true); break;
    case 79: s.rune = parser.GetString(); break;
    case 82: ReadEffect(parser, db, s); break;
    default: break;
    }
}

} // namespace

MRVSPELL::~MRVSPELL()
{
    id = name = icon = icon_small = desc = effect_desc = rune = CString();
    scene = scene_crop = default_nation = buff = summon = CString();
}

int32_t MRVSPELLCOST::Get(int32_t resource, const MRVSPELL& spell, int32_t kind, bool fullPrice)
{
    if (resource < 0 || resource >= MRV_RESOURCE_COUNT || kind < 0 || kind >= MRV_SPELL_COST_KINDS)
        return 0;
    int64_t v = spell.costs[kind][resource];
    if (!fullPrice && kind != 2)
    {
        v = v - v * 30 / 100;
        v = (v + 4) / 5 * 5;
    }
    return int32_t(v);
}

void RegisterSpellKeywords(ZP_PARSER& parser)
{
    for (const SpellKeyword& k : kSpellKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

void ReadSpellStatements(gmMRVSpellDatabase& database, ZP_PARSER& parser)
{
    MRVSPELL& spell = database.AddSpell();
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        if (token == SRC_FILE_NAME)
            SkipProfileFileMarker(parser);
        else
            Statement(parser, database, spell, token);
    }
}

bool ReadSpellProfile(const char* fileName, gmMRVSpellDatabase& database, ZP_PARSER& parser)
{
    if (!fileName)
        return false;
    char* text = nullptr;
    bool loaded = parser.LoadFile(fileName, &text, true);
    if (loaded)
        ReadSpellStatements(database, parser);
    if (text)
        MemFree(text);
    return loaded;
}

void SFSpellParserInit(const char* folder, gmMRVSpellDatabase& database)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "spell", files, false);
    if (files.IsEmpty())
        return;
    ZP_PARSER parser(true);
    RegisterSpellKeywords(parser);
    parser.SetLineMode(true);
    for (const CString& file : files)
        ReadSpellProfile(file.GetText(), database, parser);
}

gmMRVSpellDatabase::~gmMRVSpellDatabase() { Clear(); }

MRVSPELL& gmMRVSpellDatabase::AddSpell()
{
    auto* spell = new MRVSPELL;
    m_spells.Add(spell);
    return *spell;
}

bool gmMRVSpellDatabase::Load(gmMRVEffectManager* effects, const char* folder)
{
    m_effects = effects;
    SFSpellParserInit(folder ? folder : kSpellsFolder, *this);
    m_loaded = m_spells.GetCount() > 0;
    return m_loaded;
}

void gmMRVSpellDatabase::LinkSpells()
{
    for (MRVSPELL* spell : m_spells)
    {
        if (!spell->game_effect)
            continue;
        if (spell->effect_desc.IsEmpty())
            AppendEffectDescription(spell->effect_desc, *spell->game_effect);
        MRVEFFECT_DESC_PARAM values(spell->game_effect, nullptr);
        CString text;
        ExpandTextTemplate(text, spell->effect_desc, &values);
        spell->effect_desc = text;
        CString desc;
        ExpandTextTemplate(desc, spell->desc, &values);
        spell->desc = desc;
    }
}

const MRVSPELL* gmMRVSpellDatabase::FindSpell(const char* id) const
{
    if (!id)
        return nullptr;
    for (const MRVSPELL* spell : m_spells)
        if (SameProfileId(spell->id.GetText(), id))
            return spell;
    return nullptr;
}

void gmMRVSpellDatabase::Clear()
{
    for (MRVSPELL* spell : m_spells)
        delete spell;
    m_spells.RemoveAll();
    m_loaded = false;
}
