// The spell database: the reader of spell files, linking and prices.
#include "game/units/gmMRVSpellDatabase.h"

#include "files/zp_modifications.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVProfileReading.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_text_params.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <strings.h>

namespace {

// Turns spell files into MRVSPELL records, completes their texts and prices them. Load stores the
// effect manager, then SFSpellParserInit sends the files it finds through one shared parser;
// ReadSpellStatements opens a record per text and the keyword table puts the values into its
// fields. LinkSpells is a separate step for after the reading, since it needs the effect pointers
// and the finished texts. The database owns the records, so pointers from FindSpell and GetSpell
// end with Clear.
constexpr const char* kSpellsFolder = "resources\\profiles\\Spells\\";

// Both forms start with a resource word and hold one token, read and dropped, before the last
// number. Only the spell form has a number ahead of that token.
void ReadCost(ZP_PARSER& parser, MRVSPELL& spell, bool rune)
{
    CString word = parser.GetString();
    int32_t a = 0;
    if (!rune)
        a = parser.GetInt();
    parser.GetToken();
    int32_t b = parser.GetInt();
    int32_t resource = GetResourceIdByName(word.GetText());
    // Checked after the whole statement is read, so a wrong name costs one price and the parser
    // still stands at the next statement.
    if (resource < 0)
    {
        parser.Warning("wrong resource name: '%s'", word.GetText());
        return;
    }
    if (rune)
        spell.costs[2][resource] = b;
    else
    {
        // The first number goes to kind 1 and the second to kind 0: with 40 before the dropped
        // token and 60 after it, costs[1] is 40 and costs[0] is 60.
        spell.costs[1][resource] = a;
        spell.costs[0][resource] = b;
    }
}

void ReadEffect(ZP_PARSER& parser, MRVSPELL& spell, gmMRVSpellDatabase& db)
{
    CString name = parser.GetString();
    // Without an effect manager the lookup is skipped, and the name is reported as unknown. An
    // effect limited to a number of turns gets a warning but stays linked.
    spell.game_effect = db.GetEffects() ? db.GetEffects()->FindProfile(name.GetText()) : nullptr;
    if (!spell.game_effect)
        parser.Warning("unknown effect : '%s'", name.GetText());
    else if (spell.game_effect->durationUnit == MRV_DURATION_TURNS && spell.game_effect->durationValue > 0)
        parser.Warning("effect '%s' can't use in spell, duration is wrong", spell.game_effect->name.GetText());
}

// Without the text service the id is left for the next statement.
void ReadSpellText(ZP_PARSER& parser, CString& field)
{
    if (HasProfileTexts())
    {
        CString text = ProfileText(parser.GetString());
        field = text;
    }
}

// The cases are the ids of "ally", "enemy" and "zone" in kSpellRows and must change with them.
// Another word is used up and leaves the target as it was.
void ReadSpellTarget(ZP_PARSER& parser, MRVSPELL& s)
{
    switch (parser.GetToken())
    {
    case 60: s.target = 1; break;
    case 61: s.target = 2; break;
    case 62: s.target = 3; break;
    default: break;
    }
}

// Sets the kind along with the amount. As with the other statements that set a kind, the last one
// in the file decides.
void ReadSpellHeal(ZP_PARSER& parser, MRVSPELL& s)
{
    s.kind = 1;
    s.heal = parser.GetInt();
}

void ReadSpellSummon(ZP_PARSER& parser, MRVSPELL& s)
{
    s.kind = 4;
    s.summon = parser.GetString();
}

void ReadSpellBuff(ZP_PARSER& parser, MRVSPELL& s)
{
    s.kind = 5;
    s.buff = parser.GetString();
}

// Takes the argument of a keyword whose value isn't stored; left unread, it would be taken for the
// next statement.
void SkipSpellWord(ZP_PARSER& parser, MRVSPELL&) { parser.GetString(); }
void ReadSpellCost(ZP_PARSER& parser, MRVSPELL& s) { ReadCost(parser, s, false); }
void ReadRuneCost(ZP_PARSER& parser, MRVSPELL& s) { ReadCost(parser, s, true); }

using SpellRows = KeywordRows<MRVSPELL, gmMRVSpellDatabase>;

// The keywords in the order they are registered; the target words are read
// by "target", the element words by nothing.
constexpr SpellRows::Row kSpellRows[] = {
    SpellRows::Text<&MRVSPELL::id>(50, "id", "ID"),
    SpellRows::Text<&MRVSPELL::name>(51, "name", "NAME"),
    SpellRows::Text<&MRVSPELL::desc>(52, "desc", "DESC"),
    SpellRows::TextId<&MRVSPELL::effect_desc, ReadSpellText>(83, "effectdescid", "GAME_EFFECT_D"),
    SpellRows::Text<&MRVSPELL::icon>(53, "icon", "ICON"),
    SpellRows::Text<&MRVSPELL::icon_small>(54, "icon_small", "ICON_SMALL"),
    SpellRows::Int<&MRVSPELL::level>(55, "level", "LEVEL"),
    SpellRows::Text<&MRVSPELL::scene>(56, "scene", "SCENE_FILE"),
    SpellRows::Text<&MRVSPELL::scene_crop>(57, "scene_crop", "SCENE_CROP_FILE"),
    SpellRows::Text<&MRVSPELL::default_nation>(58, "default_nation", "DEAFULT_NATION"),
    SpellRows::Call<ReadSpellTarget>(59, "target", "SPELL_TYPE"),
    SpellRows::Word(60, "ally", "SPELL_ALLY"),
    SpellRows::Word(61, "enemy", "SPELL_ENEMY"),
    SpellRows::Word(62, "zone", "SPELL_ZONE"),
    SpellRows::Set<&MRVSPELL::kind, 3>(63, "mdamage", "SPELL_MDAMAGE"),
    SpellRows::Set<&MRVSPELL::kind, 0>(64, "addperhp", "SPELL_ADDPERHP"),
    SpellRows::Call<ReadSpellHeal>(65, "heal", "SPELL_HEAL"),
    SpellRows::Call<ReadSpellSummon>(67, "summon", "SPELL_SUMMON"),
    SpellRows::Word(69, "curse", "SPELL_CURSE"),
    SpellRows::Word(70, "earth", "EL_EARTH"),
    SpellRows::Word(71, "death", "EL_DEATH"),
    SpellRows::Word(74, "air", "EL_AIR"),
    SpellRows::Word(73, "ice", "EL_ICE"),
    SpellRows::Word(72, "mind", "EL_MIND"),
    SpellRows::Word(75, "fire", "EL_FIRE"),
    SpellRows::Call<ReadSpellBuff>(68, "buff", "SPELL_BUFF"),
    SpellRows::Call<SkipSpellWord>(76, "icon_cost_resources", "ICON_CAST_RESOURCES"),
    SpellRows::Call<ReadSpellCost>(77, "cost_spell", "COST_SPELL"),
    SpellRows::Call<ReadRuneCost>(78, "rune_cost", "RUNE_COST"),
    SpellRows::Text<&MRVSPELL::rune>(79, "rune", "RUNE"),
    SpellRows::TextId<&MRVSPELL::name, ReadSpellText>(80, "nameid", "NAME_ID"),
    SpellRows::TextId<&MRVSPELL::desc, ReadSpellText>(81, "descid", "DESC_ID"),
    SpellRows::Call<ReadEffect>(82, "game_effect", "GAME_EFFECT"),
};

// Built on the first call and shared by registration, reading and GetSpellKeywords, so all three
// work from the same ids.
const KeywordTable<MRVSPELL, gmMRVSpellDatabase>& SpellKeywords()
{
    static const KeywordTable<MRVSPELL, gmMRVSpellDatabase> table(kSpellRows);
    return table;
}

} // namespace

// Empties the texts before the members' own destructors run. The effect is only pointed to, so it
// isn't deleted here.
MRVSPELL::~MRVSPELL()
{
    id = name = icon = icon_small = desc = effect_desc = rune = CString();
    scene = scene_crop = default_nation = buff = summon = CString();
}

int32_t MRVSPELLCOST::Get(int32_t resource, const MRVSPELL& spell, int32_t kind, bool fullPrice)
{
    // An unknown resource or kind costs nothing, which also keeps the index inside the table.
    if (resource < 0 || resource >= MRV_RESOURCE_COUNT || kind < 0 || kind >= MRV_SPELL_COST_KINDS)
        return 0;
    // 64 bits keep v * 30 from overflowing for large prices.
    int64_t v = spell.costs[kind][resource];
    if (!fullPrice && kind != 2)
    {
        // The 30 % is cut to a whole number before it is taken off, then the rest goes up to a
        // multiple of 5: 55 loses 16, leaving 39, and (39 + 4) / 5 * 5 gives 40. A price of 0
        // stays 0.
        v = v - v * 30 / 100;
        v = (v + 4) / 5 * 5;
    }
    return int32_t(v);
}

std::vector<KeywordWord> GetSpellKeywords() { return SpellKeywords().GetWords(); }

void RegisterSpellKeywords(ZP_PARSER& parser)
{
    SpellKeywords().Register(parser);
}

void ReadSpellStatements(gmMRVSpellDatabase& database, ZP_PARSER& parser)
{
    // The record is added before the first token is read, so an empty text still leaves an empty
    // spell in the database.
    MRVSPELL& spell = database.AddSpell();
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        if (token == SRC_FILE_NAME)
            SkipProfileFileMarker(parser);
        else
            SpellKeywords().Read(parser, spell, token, database);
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
    // Freed only once the statements are read, and also when loading failed but handed back a
    // buffer.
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
    // One parser serves all the files, so the keywords are registered once, before the first file
    // is read.
    ZP_PARSER parser(true);
    RegisterSpellKeywords(parser);
    parser.SetLineMode(true);
    for (const CString& file : files)
        ReadSpellProfile(file.GetText(), database, parser);
}

gmMRVSpellDatabase::~gmMRVSpellDatabase() { Clear(); }

MRVSPELL& gmMRVSpellDatabase::AddSpell()
{
    // The record stays at its address while the array grows, so the returned reference holds until
    // Clear.
    auto* spell = new MRVSPELL;
    m_spells.Add(spell);
    return *spell;
}

bool gmMRVSpellDatabase::Load(gmMRVEffectManager* effects, const char* folder)
{
    // Has to come before the reading, because ReadEffect looks names up through it. Load doesn't
    // clear first: spells already held stay, and count towards the result.
    m_effects = effects;
    SFSpellParserInit(folder ? folder : kSpellsFolder, *this);
    m_loaded = m_spells.GetCount() > 0;
    return m_loaded;
}

void gmMRVSpellDatabase::LinkSpells()
{
    for (MRVSPELL* spell : m_spells)
    {
        // Spells without an effect keep their texts unexpanded, as there is nothing to take the
        // values from.
        if (!spell->game_effect)
            continue;
        // A description from the file wins; only an empty one is built from the effect. Either
        // then goes through the same expansion.
        if (spell->effect_desc.IsEmpty())
            AppendEffectDescription(spell->effect_desc, *spell->game_effect);
        MRVEFFECT_DESC_PARAM values(spell->game_effect, nullptr);
        // Expanded into a separate string, so the template isn't overwritten while it is being
        // read.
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
    // Searches in reading order, so of two spells with the same id the one read first is found.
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
    // The effect manager stays set; only the spells and the loaded mark go.
    m_loaded = false;
}
