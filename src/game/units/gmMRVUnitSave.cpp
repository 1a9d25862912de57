// The unit's savegame and sync block, its battle line, and reading them back.
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/zp_unit_town.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "kernel/zp_log.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The next token; line breaks are no tokens of these texts.
int32_t NextSaveToken(ZP_PARSER& parser)
{
    int32_t token = parser.GetToken();
    while (token == LINEFEED)
        token = parser.GetToken();
    return token;
}

// The ids count up from 300050 in this order, and each belongs to one row of kUnitBlockRows. Saves
// hold the words and not these numbers, so renumbering does not change the text format.
enum : int32_t
{
    SAVE_TOKEN_UNIT_DATA = 300050,
    SAVE_TOKEN_UNIT_RESERVE,
    SAVE_TOKEN_PROFILE,
    SAVE_TOKEN_NET_PROFILE,
    SAVE_TOKEN_UNIT_ID,
    SAVE_TOKEN_UNIT_NETWORK_ID,
    SAVE_TOKEN_UNIT_RAND_STATE,
    SAVE_TOKEN_NAME,
    SAVE_TOKEN_UNIT_DIALOG,
    SAVE_TOKEN_ITEM,
    SAVE_TOKEN_LEVEL,
    SAVE_TOKEN_EXP,
    SAVE_TOKEN_AGGRO_RADIUS,
    SAVE_TOKEN_MOVWM_LIMIT,
    SAVE_TOKEN_SKILLGRID_FREEPOINT,
    SAVE_TOKEN_ACTIONPOINTS,
    SAVE_TOKEN_UNIT_HEXMAP_FLAG,
    SAVE_TOKEN_PREV_HEX,
    SAVE_TOKEN_HP,
    SAVE_TOKEN_SUMMON,
    SAVE_TOKEN_WMSUMMON,
    SAVE_TOKEN_IMMORTAL,
    SAVE_TOKEN_STORY,
    SAVE_TOKEN_LEADER,
    SAVE_TOKEN_NOLOOT,
    SAVE_TOKEN_LOCKED_PROFILE,
    SAVE_TOKEN_OFF_ON_ARENA_OUT,
    SAVE_TOKEN_STACKPOS,
    SAVE_TOKEN_WAS_BATTLE_WITH,
    SAVE_TOKEN_LANDGUARDIAN_DATA,
    SAVE_TOKEN_SKILLGRID2,
    SAVE_TOKEN_SKILLS_USES,
    SAVE_TOKEN_EFFECT,
    SAVE_TOKEN_UNIT_BATTLE_PARAMETERS,
    SAVE_TOKEN_UNIT_NET_SUBUNITS,
    SAVE_TOKEN_UNIT_STATE_INFO,
    SAVE_TOKEN_ARENA_UNIT,
    SAVE_TOKEN_ARENA_UNIT_EFFECT,
};

// A quoted value: a double quote inside would end it early, so it is
// written as an apostrophe.
void Quoted(std::string& out, const char* text)
{
    // A null text is written as an empty pair of quotes. The replacement is not undone on reading:
    // Bob "Ox" comes back as Bob 'Ox'.
    out += '"';
    for (const char* p = text ? text : ""; *p; ++p)
        out += *p == '"' ? '\'' : *p;
    out += '"';
}

// The 64-bit parameter takes both signed values and those the callers first cast to uint32_t,
// without changing either.
void Int(std::string& out, int64_t value)
{
    out += std::to_string(value);
}

// A unit whose description was not found is still written under the profile name it carries. The
// pointer belongs to the unit or its description and must not outlive them.
const char* ProfileName(const MRVUNIT& unit)
{
    return unit.desc ? unit.desc->id.GetText() : unit.profileName.GetText();
}

// An item stores its profile as an index into the item database, negative for none. Null comes
// back when the id names no object, the unit has no database or the index is negative; the writers
// then leave the item out.
const MRVITEM* ItemProfile(const MRVUNIT& unit, const ZPUID& itemId)
{
    const MRVUNITITEM* item = static_cast<const MRVUNITITEM*>(itemId.GetObject());
    if (!item || !unit.items || item->profile < 0)
        return nullptr;
    return unit.items->ItemAt(uint32_t(item->profile));
}

// The next number of the line (an optional minus and a whole or decimal
// number); commas before it are skipped. False at anything else.
bool ReadNumber(ZP_PARSER& parser, double& out)
{
    int32_t token = NextSaveToken(parser);
    while (token == COMMA)
        token = NextSaveToken(parser);
    bool negative = false;
    // The parser delivers the minus as a token of its own, so the sign is remembered here and
    // applied after the conversion.
    if (token == MINUS)
    {
        negative = true;
        token = NextSaveToken(parser);
    }
    // The token that is no number goes back, so a caller that meets the closing semicolon leaves
    // it for the block loop. A minus read before it stays consumed.
    if (token != NUMBER && token != FLOAT_NUMBER)
    {
        parser.UngetToken();
        return false;
    }
    const char* text = parser.GetTokenText();
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (!end || end == text)
        return false;
    out = negative ? -value : value;
    return true;
}

bool ReadInt(ZP_PARSER& parser, int32_t& out)
{
    double value = 0;
    if (!ReadNumber(parser, value))
        return false;
    // Both limits are applied before the casts, because converting a double outside the target's
    // range is undefined. Decimals are cut toward zero, so 2.9 gives 2; on failure out keeps its
    // old value.
    if (value > 4294967295.0)
        value = 4294967295.0;
    if (value < -2147483648.0)
        value = -2147483648.0;
    // Unsigned values above the signed range keep their 32 bits.
    out = value > 2147483647.0 ? int32_t(uint32_t(value)) : int32_t(value);
    return true;
}

// The next token's text (quoted or not); commas before it are skipped.
bool ReadText(ZP_PARSER& parser, CString& out)
{
    int32_t token = NextSaveToken(parser);
    while (token == COMMA)
        token = NextSaveToken(parser);
    // The token that ends a statement or block goes back and out stays unchanged. Loops such as
    // ReadBattlePartners rely on this to stop at the semicolon without swallowing it.
    if (token == SEPARATOR || token == END_OF_DATA || token == TOKEN_END || token == BLOCK_OUT || token == BLOCK_IN)
    {
        parser.UngetToken();
        return false;
    }
    out = parser.GetTokenText();
    return true;
}

// Skips to the end of the statement; false at the end of the text.
bool SkipStatement(ZP_PARSER& parser)
{
    for (int32_t token = NextSaveToken(parser); token != SEPARATOR; token = NextSaveToken(parser))
    {
        if (token == END_OF_DATA || token <= 0)
            return false;
        // A brace means the semicolon is missing. It goes back so that the block loop sees it: a
        // closing brace swallowed here would make the enclosing block run on into the text after
        // it.
        if (token == BLOCK_OUT || token == BLOCK_IN)
        {
            parser.UngetToken();
            return true;
        }
    }
    return true;
}

// The result is false in every case, so that LoadUnitBlock can return it directly as its own
// failure.
bool RefuseDeepBlock(const ZP_PARSER& parser)
{
    LogError("MRVUNIT::LoadUnit : unit blocks nested deeper than %u in '%s'", kUnitBlockDepthLimit,
             parser.GetFileName().GetText());
    return false;
}

// The databases are set before any line is read, since the profile and item lines look their names
// up in them. Without a running game the unit gets neither here. The caller owns the unit.
MRVUNIT* NewLoadedUnit()
{
    auto* unit = new MRVUNIT();
    if (UnitGame* game = GetUnitGame())
    {
        unit->unitDescs = game->GetOwnUnitDescDatabase();
        unit->items = game->GetOwnItemDatabase();
    }
    return unit;
}

// The reading of one unit block: its depth in the block nesting, and whether
// a statement ended the block's reading early (the text ended or a member
// block was refused).
struct UnitBlockReading
{
    uint32_t depth = 0;
    bool ended = false;
};

// The skipped rest of a statement that could not be read; at the end of the
// text the block's reading ends.
void SkipBadStatement(ZP_PARSER& parser, UnitBlockReading& reading)
{
    if (!SkipStatement(parser))
        reading.ended = true;
}

void ReadMemberBlock(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading, bool reserveBlock)
{
    // A member one level too deep is refused before a unit is made for it.
    if (reading.depth >= kUnitBlockDepthLimit)
    {
        // RefuseDeepBlock returns false, so this sets ended and stops the enclosing blocks as
        // well.
        reading.ended = !RefuseDeepBlock(parser);
        return;
    }
    MRVUNIT* member = NewLoadedUnit();
    // The member is read whole, with its own nested members, before it joins. Even one whose text
    // broke off is offered to the party or reserve with what it has so far.
    const bool complete = member->LoadUnitBlock(parser, reading.depth + 1);
    const bool joined = reserveBlock ? unit.AddToReserve(member) : unit.AddPartyMember(member);
    if (!joined)
    {
        LogWarning("MRVUNIT::LoadUnit : unit '%s' could not join '%s'", member->unitId.GetText(),
                   unit.unitId.GetText());
        // No list took the unit, so it is still owned here.
        delete member;
    }
    // A member cut short means the parser is no longer at a known place, so the end is passed
    // outward level by level until LoadUnit returns false.
    if (!complete)
        reading.ended = true;
}

// The keyword table calls its functions with the parser, the unit and the reading alone, so this
// wrapper and the next one fix which list the member joins.
void ReadPartyBlock(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading)
{
    ReadMemberBlock(parser, unit, reading, false);
}

void ReadReserveBlock(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading)
{
    ReadMemberBlock(parser, unit, reading, true);
}

// The description's own items make way for the saved ones: a unique one
// among them may be named again by the block.
void ReleaseDescItems(MRVUNIT& unit)
{
    const auto release = [&unit](const ZPUID& itemId) {
        if (const MRVUNITITEM* carried = static_cast<const MRVUNITITEM*>(itemId.GetObject()))
            if (unit.items && carried->profile >= 0)
                unit.items->ClearCreated(uint32_t(carried->profile));
    };
    // The created marks are cleared before the lists are emptied, because the lists are what names
    // the items. With the marks gone, the item lines that follow can add the same unique items
    // again.
    for (const ZPUID& itemId : unit.inventory)
        release(itemId);
    for (const ZPUID& itemId : unit.equipment)
        release(itemId);
    unit.ClearInventory();
    unit.ClearEquipment();
}

void ReadProfileLine(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading)
{
    CString profile;
    CString sideName;
    double heading = 0;
    int32_t hexValue = -1, moves = 0, removedValue = 0;
    // The order is profile, side, hex, heading, moves, removed, as WriteUnit puts them out. All
    // six go into locals first, so a bad line changes nothing in the unit.
    if (!ReadText(parser, profile) || !ReadText(parser, sideName) || !ReadInt(parser, hexValue) ||
        !ReadNumber(parser, heading) || !ReadInt(parser, moves) || !ReadInt(parser, removedValue))
    {
        LogWarning("MRVUNIT::LoadUnit : bad profile line in '%s'", parser.GetFileName().GetText());
        SkipBadStatement(parser, reading);
        return;
    }
    // An unknown profile only warns: the side, the place and the remaining values are still taken
    // over, and the rest of the block is read.
    if (!unit.unitDescs || !unit.SetProfile(profile.GetText(), false))
        LogWarning("invalid unit id: %s", profile.GetText());
    // The items go after the profile is set and before any item line comes. A profile line placed
    // after the item lines would therefore throw the saved items away.
    ReleaseDescItems(unit);
    unit.rotation[1] = float(heading);
    unit.movesSpent[0] = moves;
    unit.removed = removedValue != 0;
    // The saved place is filled along with the current one, because WriteUnit takes the saved pair
    // while the unit is away in an arena.
    unit.savedHex = hexValue;
    unit.savedRotation[1] = unit.rotation[1];
    unit.side = sideName;
    unit.side.MakeLower();
    unit.hex = hexValue;
}

// The network form of the profile line: the unit already exists on this
// machine; its items come again after this line.
void ReadNetProfileLine(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading)
{
    CString profile;
    CString sideName;
    int32_t hexValue = -1, moves = 0, removedValue = 0;
    // This line has no heading, and the unit's rotation and saved hex stay as they are on this
    // machine.
    if (!ReadText(parser, profile) || !ReadText(parser, sideName) || !ReadInt(parser, hexValue) ||
        !ReadInt(parser, moves) || !ReadInt(parser, removedValue))
    {
        LogWarning("MRVUNIT::LoadUnit : bad net_profile line in '%s'", parser.GetFileName().GetText());
        SkipBadStatement(parser, reading);
        return;
    }
    // The profile is set again only when its name differs, ignoring case; a unit that already has
    // the right one keeps its description untouched.
    if (strcasecmp(ProfileName(unit), profile.GetText()) != 0 &&
        (!unit.unitDescs || !unit.SetProfile(profile.GetText(), false)))
        LogWarning("invalid unit id: %s", profile.GetText());
    ReleaseDescItems(unit);
    unit.movesSpent[0] = moves;
    unit.removed = removedValue != 0;
    unit.side = sideName;
    unit.side.MakeLower();
    unit.hex = hexValue;
}

void ReadNetSubunits(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading)
{
    // LoadNetSubunits returns false only when the text ran out. A malformed list is skipped there
    // and the block goes on.
    if (!unit.LoadNetSubunits(parser))
        reading.ended = true;
}

void ReadUnitIdLine(ZP_PARSER& parser, MRVUNIT& unit)
{
    CString text;
    if (ReadText(parser, text))
        unit.SetUnitId(text.GetText());
}

void ReadNetworkId(ZP_PARSER& parser, MRVUNIT& unit)
{
    int32_t value = 0;
    if (ReadInt(parser, value))
        unit.networkId = value;
}

void ReadRandomState(ZP_PARSER& parser, MRVUNIT& unit)
{
    CString text;
    RANDOM_STATE state;
    // Both the text and its conversion must succeed; otherwise the generator keeps the state it
    // has.
    if (ReadText(parser, text) && RANDOM::StateFromText(text.GetText(), state))
        unit.random.SetState(state);
}

// A text statement: the member changes only when the statement has its text.
void ReadTextIfGiven(ZP_PARSER& parser, CString& field)
{
    CString text;
    if (ReadText(parser, text))
        field = text;
}

// An item line holds an id, a count and an equip flag: "sword",1,1 adds one sword and puts it on,
// while "potion",3,0 only adds three potions.
void ReadItemLine(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading)
{
    CString text;
    int32_t count = 0, equip = 0;
    if (!ReadText(parser, text) || !ReadInt(parser, count) || !ReadInt(parser, equip))
    {
        SkipBadStatement(parser, reading);
        return;
    }
    // The item must be in the inventory before it can be equipped, since EquipItem gets nothing
    // but the id. An unknown item is reported and the block goes on.
    if (!unit.AddItem(text.GetText(), count, nullptr))
        LogWarning("MRVUNIT::LoadUnit : unknown item '%s' for unit '%s'", text.GetText(), unit.unitId.GetText());
    else if (equip != 0)
        unit.EquipItem(text.GetText(), false, nullptr);
}

void ReadHpLine(ZP_PARSER& parser, MRVUNIT& unit)
{
    int32_t value = 0;
    if (ReadInt(parser, value))
    {
        // The stats are marked stale before SetHp runs, not after it. WriteUnit puts the hp line
        // behind the level, items and effects, so those have been read by now.
        unit.statsDirty = true;
        unit.SetHp(value);
    }
}

void ReadStackPosition(ZP_PARSER& parser, MRVUNIT& unit)
{
    // Each number stands alone: if the second is missing, the first is still taken and the second
    // keeps its old value.
    ReadInt(parser, unit.stackPosition[0]);
    ReadInt(parser, unit.stackPosition[1]);
}

void ReadBattlePartners(ZP_PARSER& parser, MRVUNIT& unit)
{
    CString text;
    // The names are added to those the unit already has; the list is not emptied first.
    while (ReadText(parser, text))
        unit.battlePartners.push_back(text);
}

void SkipGuardianData(ZP_PARSER& parser, MRVUNIT&)
{
    // WriteUnit puts out a fixed 0 here. The number is read only to get past it and is then
    // dropped.
    int32_t value = 0;
    ReadInt(parser, value);
}

void ReadGridSkillCosts(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading)
{
    // The skill list must be current before it is counted, since the costs are matched to the
    // skills by position alone.
    unit.UpdateStats();
    int32_t n = 0;
    if (!ReadInt(parser, n))
        return;
    const uint32_t available = unit.GetGridSkillCount() < unit.skills.entries.GetCount()
                                   ? unit.GetGridSkillCount()
                                   : unit.skills.entries.GetCount();
    // A count outside the list is replaced by the number of skills there are. With 12 skills and a
    // line announcing 15, the first 12 costs are used and the other 3 are skipped below.
    if (n < 0 || uint32_t(n) > available)
    {
        LogWarning("MRVUNIT::LoadUnit : wrong skill number for unit '%s'", unit.unitId.GetText());
        n = int32_t(available);
    }
    int32_t value = 0;
    for (int32_t i = 0; i < n && ReadInt(parser, value); ++i)
        unit.skills.entries[uint32_t(i)].cost = value;
    // Skips surplus costs and the semicolon; here this is the normal end of the line and not only
    // the path for a bad one.
    SkipBadStatement(parser, reading);
}

void ReadSkillUses(ZP_PARSER& parser, MRVUNIT& unit)
{
    // The skills the equipped items and effects give are in the list once the
    // stats are up to date (a unit without a skill grid has no "skillgrid2"
    // line that would have done it).
    unit.UpdateStats();
    CString text;
    int32_t value = 0;
    // The line is a run of name and number pairs, ending at the semicolon. A name that matches no
    // skill is passed over silently, so its number must still be read to stay in step.
    while (ReadText(parser, text) && ReadInt(parser, value))
    {
        // The writer names the skill by its profile id; a display name is
        // still taken when no id matches.
        int32_t at = -1;
        for (uint32_t i = 0; i < unit.skills.entries.GetCount() && at < 0; ++i)
            if (unit.skills.entries[i].skill && unit.skills.entries[i].skill->id.EqualNoCase(text.GetText()))
                at = int32_t(i);
        if (at < 0)
            at = MRVUNIT::FindSkill(unit.skills, text.GetText());
        if (at >= 0)
            unit.SetSkillUsesLeft(uint32_t(at), value);
    }
}

void ReadEffectLine(ZP_PARSER& parser, MRVUNIT& unit, UnitBlockReading& reading)
{
    CString text;
    int32_t value = 0;
    if (!ReadText(parser, text) || !ReadInt(parser, value))
    {
        SkipBadStatement(parser, reading);
        return;
    }
    // Adding the effect makes a fresh instance; its remaining value is then replaced by the saved
    // one.
    if (MRVSTATSEFFECT* effect = unit.AddEffectInstance(text.GetText()))
        effect->remaining = value;
    else
        LogWarning("MRVUNIT::LoadUnit : unknown effect '%s' for unit '%s'", text.GetText(), unit.unitId.GetText());
}

void ReadBattleParametersLine(ZP_PARSER& parser, MRVUNIT& unit)
{
    CString text;
    if (ReadText(parser, text))
        ParseBattleParameters(text.GetText(), &unit);
}

using UnitBlockRows = KeywordRows<MRVUNIT, UnitBlockReading>;

// The statements of the unit block in the order they are registered; the
// words of no row (the state line, the arena lines) are skipped to the end
// of their statement.
constexpr UnitBlockRows::Row kUnitBlockRows[] = {
    UnitBlockRows::Call<ReadPartyBlock>(SAVE_TOKEN_UNIT_DATA, "unit_data", "TOKEN_UNIT_DATA"),
    UnitBlockRows::Call<ReadReserveBlock>(SAVE_TOKEN_UNIT_RESERVE, "unit_reserve", "TOKEN_UNIT_RESERVE"),
    UnitBlockRows::Call<ReadProfileLine>(SAVE_TOKEN_PROFILE, "profile", "TOKEN_PROFILE"),
    UnitBlockRows::Call<ReadNetProfileLine>(SAVE_TOKEN_NET_PROFILE, "net_profile", "TOKEN_NET_PROFILE"),
    UnitBlockRows::Call<ReadUnitIdLine>(SAVE_TOKEN_UNIT_ID, "unit_id", "TOKEN_UNIT_ID"),
    UnitBlockRows::Call<ReadNetworkId>(SAVE_TOKEN_UNIT_NETWORK_ID, "unit_network_id", "TOKEN_UNIT_NETWORK_ID"),
    UnitBlockRows::Call<ReadRandomState>(SAVE_TOKEN_UNIT_RAND_STATE, "unit_rand_state", "TOKEN_UNIT_RAND_STATE"),
    UnitBlockRows::Value<&MRVUNIT::name, ReadTextIfGiven>(SAVE_TOKEN_NAME, "name", "TOKEN_NAME"),
    UnitBlockRows::Value<&MRVUNIT::dialog, ReadTextIfGiven>(SAVE_TOKEN_UNIT_DIALOG, "unit_dialog", "TOKEN_UNIT_DIALOG"),
    UnitBlockRows::Call<ReadItemLine>(SAVE_TOKEN_ITEM, "item", "TOKEN_ITEM"),
    UnitBlockRows::Value<&MRVUNIT::level, ReadInt>(SAVE_TOKEN_LEVEL, "level", "TOKEN_LEVEL"),
    UnitBlockRows::Value<&MRVUNIT::experience, ReadInt>(SAVE_TOKEN_EXP, "exp", "TOKEN_EXP"),
    UnitBlockRows::Value<&MRVUNIT::aggroRadius, ReadInt>(SAVE_TOKEN_AGGRO_RADIUS, "aggro_radius", "TOKEN_AGGRO_RADIUS"),
    UnitBlockRows::Value<&MRVUNIT::movwmLimit, ReadInt>(SAVE_TOKEN_MOVWM_LIMIT, "movwm_limit", "TOKEN_MOVWM_LIMIT"),
    UnitBlockRows::Value<&MRVUNIT::skillPoints, ReadInt>(SAVE_TOKEN_SKILLGRID_FREEPOINT, "skillgrid_freepoint",
                                                         "TOKEN_SKILLGRID_FREEPOINT"),
    UnitBlockRows::Value<&MRVUNIT::spentAp, ReadInt>(SAVE_TOKEN_ACTIONPOINTS, "actionpoints", "TOKEN_ACTIONPOINTS"),
    UnitBlockRows::Value<&MRVUNIT::hexmapFlag, ReadInt>(SAVE_TOKEN_UNIT_HEXMAP_FLAG, "unit_hexmap_flag",
                                                        "TOKEN_UNIT_HEXMAP_FLAG"),
    UnitBlockRows::Value<&MRVUNIT::prevHex, ReadInt>(SAVE_TOKEN_PREV_HEX, "prev_hex", "TOKEN_PREV_HEX"),
    UnitBlockRows::Call<ReadHpLine>(SAVE_TOKEN_HP, "hp", "TOKEN_HP"),
    UnitBlockRows::Flag<&MRVUNIT::summon>(SAVE_TOKEN_SUMMON, "summon", "TOKEN_SUMMON"),
    UnitBlockRows::Flag<&MRVUNIT::worldMapSummon>(SAVE_TOKEN_WMSUMMON, "wmsummon", "TOKEN_WMSUMMON"),
    UnitBlockRows::Flag<&MRVUNIT::immortal>(SAVE_TOKEN_IMMORTAL, "immortal", "TOKEN_IMMORTAL"),
    UnitBlockRows::Flag<&MRVUNIT::story>(SAVE_TOKEN_STORY, "story", "TOKEN_STORY"),
    UnitBlockRows::Flag<&MRVUNIT::leader>(SAVE_TOKEN_LEADER, "leader", "TOKEN_LEADER"),
    UnitBlockRows::Flag<&MRVUNIT::noLoot>(SAVE_TOKEN_NOLOOT, "noloot", "TOKEN_NOLOOT"),
    UnitBlockRows::Flag<&MRVUNIT::lockedProfile>(SAVE_TOKEN_LOCKED_PROFILE, "locked_profile", "TOKEN_LOCKED_PROFILE"),
    UnitBlockRows::Flag<&MRVUNIT::offOnArenaOut>(SAVE_TOKEN_OFF_ON_ARENA_OUT, "off_on_arena_out",
                                                 "TOKEN_OFF_ON_ARENA_OUT"),
    UnitBlockRows::Call<ReadStackPosition>(SAVE_TOKEN_STACKPOS, "stackpos", "TOKEN_STACKPOS"),
    UnitBlockRows::Call<ReadBattlePartners>(SAVE_TOKEN_WAS_BATTLE_WITH, "was_battle_with", "TOKEN_WAS_BATTLE_WITH"),
    UnitBlockRows::Call<SkipGuardianData>(SAVE_TOKEN_LANDGUARDIAN_DATA, "landguardian_data",
                                          "TOKEN_LANDGUARDIAN_DATA"),
    UnitBlockRows::Call<ReadGridSkillCosts>(SAVE_TOKEN_SKILLGRID2, "skillgrid2", "TOKEN_SKILLGRID2"),
    UnitBlockRows::Call<ReadSkillUses>(SAVE_TOKEN_SKILLS_USES, "skills_uses", "TOKEN_SKILLS_USES"),
    UnitBlockRows::Call<ReadEffectLine>(SAVE_TOKEN_EFFECT, "effect", "TOKEN_EFFECT"),
    UnitBlockRows::Call<ReadBattleParametersLine>(SAVE_TOKEN_UNIT_BATTLE_PARAMETERS, "unit_battle_parameters",
                                                  "TOKEN_UNIT_BATTLE_PARAMETERS"),
    UnitBlockRows::Call<ReadNetSubunits>(SAVE_TOKEN_UNIT_NET_SUBUNITS, "unit_net_subunits", "TOKEN_UNIT_NET_SUBUNITS"),
    UnitBlockRows::Word(SAVE_TOKEN_UNIT_STATE_INFO, "unit_state_info", "TOKEN_UNIT_STATE_INFO"),
    UnitBlockRows::Word(SAVE_TOKEN_ARENA_UNIT, "arena_unit", "TOKEN_ARENA_UNIT"),
    UnitBlockRows::Word(SAVE_TOKEN_ARENA_UNIT_EFFECT, "arena_unit_effect", "TOKEN_ARENA_UNIT_EFFECT"),
};

// The table is built on the first call and shared afterwards. The same rows register the words
// with a parser and later dispatch its tokens, so the two cannot drift apart.
const KeywordTable<MRVUNIT, UnitBlockReading>& UnitBlockKeywords()
{
    static const KeywordTable<MRVUNIT, UnitBlockReading> table(kUnitBlockRows);
    return table;
}

} // namespace

std::vector<KeywordWord> GetUnitBlockKeywords() { return UnitBlockKeywords().GetWords(); }

// Must run on a parser before LoadUnit uses it, or the words of the block will not arrive as the
// ids the table looks for.
void SFLoadGameParserInit(ZP_PARSER& parser)
{
    UnitBlockKeywords().Register(parser);
}

// Writes one block, nested member blocks included, and returns true in every case. The order of
// the lines matters to the reader: the profile line drops all items and so precedes them, and the
// skill lines follow the items that can grant skills. With network set, the name, heading and
// effects are left out and members are named by id only.
bool MRVUNIT::WriteUnit(std::string& out, bool network, bool withIds, bool reserveBlock)
{
    char line[256];
    out += "\n";
    out += reserveBlock ? "unit_reserve {" : "unit_data {";
    out += "\n";
    const bool removing = removed;
    if (!network)
    {
        // In mode 1 or in an arena game the current hex and heading are not the ones to keep, so
        // the saved pair is written in their place.
        const bool away = mode == 1 || (GetUnitGame() && GetUnitGame()->GetGameMode() == MRV_GAME_MODE_ARENA);
        out += "profile ";
        Quoted(out, ProfileName(*this));
        out += ",";
        Quoted(out, side.GetText());
        // Only numbers go through the fixed buffer. Profile and side, whose length is not bounded,
        // are appended to the string directly.
        std::snprintf(line, sizeof line, ",%d,%f,%d,%d;", away ? savedHex : hex,
                      double(away ? savedRotation[1] : rotation[1]), movesSpent[0], removing ? 1 : 0);
        out += line;
    }
    else
    {
        out += "net_profile ";
        Quoted(out, ProfileName(*this));
        out += ",";
        Quoted(out, side.GetText());
        std::snprintf(line, sizeof line, ",%d,%d,%d;", hex, movesSpent[0], removing ? 1 : 0);
        out += line;
    }
    out += "\n";
    // The comma operators keep the appends one statement under the if and run them from left to
    // right. Splitting the chain with a semicolon needs braces.
    if (!unitId.IsEmpty())
        out += "unit_id ", Quoted(out, unitId.GetText()), out += ";\n";
    if (!network && !name.IsEmpty())
        out += "name ", Quoted(out, name.GetText()), out += ";\n";
    if (!dialog.IsEmpty())
        out += "unit_dialog ", Quoted(out, dialog.GetText()), out += ";\n";
    // The random state is saved along with the id, so a restored unit continues the same sequence.
    // A network id of -1 means none and is not written.
    if (withIds)
    {
        if (networkId != -1)
            out += "unit_network_id ", Int(out, networkId), out += ";\n";
        RANDOM_STATE state;
        random.GetState(state);
        out += "unit_rand_state ", Quoted(out, RANDOM::StateToText(state).GetText()), out += ";\n";
    }
    if (items)
    {
        // The equip flag is 0 for inventory items and 1 for equipment, which always counts as one
        // piece. Items whose profile cannot be found are left out.
        for (const ZPUID& itemId : inventory)
            if (const MRVITEM* profile = ItemProfile(*this, itemId))
            {
                out += "item ", Quoted(out, profile->id.GetText());
                out += ",", Int(out, uint32_t(static_cast<const MRVUNITITEM*>(itemId.GetObject())->count));
                out += ",0;\n";
            }
        for (const ZPUID& itemId : equipment)
            if (const MRVITEM* profile = ItemProfile(*this, itemId))
                out += "item ", Quoted(out, profile->id.GetText()), out += ",1,1;\n";
    }
    out += " level ", Int(out, level), out += ";\n";
    out += " exp ", Int(out, experience), out += ";\n";
    // These flags are bare words, written only when set; an absent word stands for false.
    if (summon)
        out += "summon;";
    if (worldMapSummon)
        out += "wmsummon;";
    if (immortal)
        out += "immortal;";
    if (story)
        out += "story;";
    if (leader)
        out += "leader;";
    if (noLoot)
        out += "noloot;";
    if (IsLocked())
        out += "locked_profile;";
    out += "stackpos ", Int(out, stackPosition[0]), out += ",", Int(out, stackPosition[1]), out += ";\n";
    if (!battlePartners.empty())
    {
        out += "was_battle_with";
        for (const CString& partner : battlePartners)
            out += " ", Quoted(out, partner.GetText());
        out += ";";
    }
    if (desc)
    {
        if (desc->landguardian)
            out += "landguardian_data 0;\n";
        // The radius is written only when it differs from the description's, so an unchanged unit
        // keeps following the description. For the movement limit, -1 means there is none.
        if (aggroRadius != desc->aggro_radius)
            out += " aggro_radius ", Int(out, aggroRadius), out += ";\n";
        if (movwmLimit != -1)
            out += " movwm_limit ", Int(out, movwmLimit), out += ";\n";
    }
    out += "skillgrid_freepoint ", Int(out, skillPoints), out += ";\n";
    // Brings the skill list up to date before it is counted, as ReadGridSkillCosts does on the
    // other side.
    UpdateStats();
    const uint32_t gridCount = GetGridSkillCount();
    if (gridCount > 0)
    {
        out += "skillgrid2 ", Int(out, gridCount);
        for (uint32_t i = 0; i < gridCount && i < skills.entries.GetCount(); ++i)
            out += " ", Int(out, skills.entries[i].cost);
        out += ";\n";
    }
    bool usesWritten = false;
    for (const MRVUNITSKILL& entry : skills.entries)
        if (entry.skill && entry.usesLeft != -1 && entry.usesLeft != entry.uses)
        {
            if (!usesWritten)
                out += "skills_uses ";
            usesWritten = true;
            Quoted(out, entry.skill->id.GetText());
            out += " ", Int(out, entry.usesLeft), out += " ";
        }
    if (usesWritten)
        out += ";\n";
    out += "actionpoints ", Int(out, uint32_t(spentAp)), out += ";\n";
    if (!network)
        for (uint32_t i = 0; i < effects.GetCount(); ++i)
            if (const MRVSTATSEFFECT* effect = GetEffect(i))
                if (effect->profile)
                {
                    // The effect name goes out without quotes, unlike the other names; ReadText
                    // accepts both forms.
                    out += "effect ", out += effect->profile->name.GetText();
                    out += ",", Int(out, uint32_t(effect->remaining)), out += ";\n";
                }
    out += " hp  ", Int(out, hp), out += ";\n";
    out += " unit_hexmap_flag ", Int(out, hexmapFlag), out += "; \n";
    out += " unit_battle_parameters ", Quoted(out, GetBattleParametersText().GetText()), out += "; \n";
    if (offOnArenaOut)
        out += " off_on_arena_out;\n";
    if (prevHex != -1)
        out += " prev_hex ", Int(out, prevHex), out += ";\n";
    // A save nests the complete member blocks and passes withIds down. The unit itself is skipped
    // if it stands in its own list, which would otherwise recurse without end.
    if (!network)
    {
        for (const ZPUID& memberId : partyMembers)
            if (MRVUNIT* member = FromId(memberId))
                if (member != this)
                    member->WriteUnit(out, false, withIds, false);
        for (const ZPUID& memberId : reserve)
            if (MRVUNIT* member = FromId(memberId))
                if (member != this)
                    member->WriteUnit(out, false, withIds, true);
    }
    else
    {
        const UnitTown* town = UnitTown::FromId(holder);
        out += " unit_net_subunits ", Int(out, town ? town->networkId : -1);
        out += " ", Int(out, partyMembers.GetCount()), out += " ", Int(out, reserve.GetCount());
        // The ids follow the two counts as one run, party first: -1 2 1, 14, 15, 20 has 14 and 15
        // in the party and 20 in the reserve. A member that cannot be resolved is written as -1,
        // so the counts still match the ids.
        for (const CDynamicArray<ZPUID>* list : {&partyMembers, &reserve})
            for (const ZPUID& memberId : *list)
            {
                const MRVUNIT* member = FromId(memberId);
                out += ", ", Int(out, member ? member->networkId : -1);
            }
        out += ";\n";
    }
    WriteUnitDetails(out);
    out += "\n}\n";
    return true;
}

// Puts a readable summary of the unit's state into one quoted string: stats, time of day, effects,
// equipment and ready skills. The unit reader skips the whole statement, so nothing here is
// restored.
void MRVUNIT::WriteUnitDetails(std::string& out)
{
    out += " unit_state_info \"";
    UpdateStats();
    CString printed;
    MRVSTATS::Print(printed, stats);
    // Double quotes become apostrophes because the outer string is still open; for the same reason
    // the names below are set in apostrophes.
    for (const char* p = printed.GetText(); *p; ++p)
        out += *p == '"' ? '\'' : *p;
    UnitGame* game = GetUnitGame();
    const int32_t daytime = game ? game->GetTimeOfDay() : 0;
    out += "MakeBy:", out += " daytime ", Int(out, daytime), out += ";";
    for (uint32_t i = 0; i < effects.GetCount(); ++i)
        if (const MRVSTATSEFFECT* effect = GetEffect(i))
            if (effect->profile)
                out += " effect '", out += effect->profile->name.GetText(), out += "';";
    for (const ZPUID& itemId : equipment)
        if (const MRVITEM* profile = ItemProfile(*this, itemId))
            out += " equipment '", out += profile->id.GetText(), out += "';";
    // The stats are built into a scratch object and a copy of the skills, so listing them leaves
    // the unit's own values alone. Only skills with cost 0 and uses left above 0 are named.
    MRVSTATS scratch;
    MRVUNITSKILLS copy = skills;
    BuildStats(nullptr, scratch, copy);
    for (const MRVUNITSKILL& entry : copy.entries)
        if (entry.skill && entry.cost == 0 && entry.usesLeft > 0)
            out += " skill '", out += entry.skill->id.GetText(), out += "';";
    out += "\";";
}

// The order of the values must match ReadArenaUnitLine. That method starts at the spent moves, so
// its caller has to consume the unit id, hex and heading first.
void MRVUNIT::WriteArenaUnit(std::string& out) const
{
    auto textOf = [](const ZPUID& unitIdRef) {
        const MRVUNIT* unit = FromId(unitIdRef);
        // An empty name stands for no unit, and the reader accepts it as such.
        return unit ? unit->unitId.GetText() : "";
    };
    char number[64];
    out += "arena_unit ", Quoted(out, unitId.GetText()), out += " ";
    std::snprintf(number, sizeof number, "%u %.4f ", uint32_t(hex), double(rotation[1]));
    out += number;
    // Signed counters are printed as unsigned and get their sign back in ReadInt; the flags become
    // 0 or 1.
    const uint32_t values[] = {uint32_t(movesSpent[1]), uint32_t(spentAp), uint32_t(spentCover), arenaDone,
                               outOfBattle, deathStarted, defending, summon, arenaFlag};
    for (uint32_t value : values)
        out += std::to_string(value) + " ";
    Quoted(out, textOf(summoner));
    out += " " + std::to_string(arenaCounters[0]) + " " + std::to_string(uint32_t(arenaCounters[1])) + " " +
           std::to_string(uint32_t(iniPenalty)) + " ";
    Quoted(out, textOf(morphReplacement));
    out += " ";
    Quoted(out, textOf(morphedFrom));
    out += " " + std::to_string(uint32_t(arenaTurnDone)) + " " + std::to_string(uint32_t(spentUp)) + " ;\n";
    // The number is the effect's place in the unit's list. Empty places are skipped without
    // renumbering, so the numbers written can have gaps.
    for (uint32_t i = 0; i < effects.GetCount(); ++i)
        if (const MRVSTATSEFFECT* effect = GetEffect(i))
        {
            const MRVUNIT* caster = FromId(effect->caster);
            out += "arena_unit_effect " + std::to_string(i) + " ";
            Quoted(out, caster ? caster->unitId.GetText() : "");
            out += " ";
            Quoted(out, caster ? caster->side.GetText() : "");
            out += ";\n";
        }
}

// Returns false at the first value that cannot be read. Values before it have already been stored,
// so a failed line leaves the unit partly updated.
bool MRVUNIT::ReadArenaUnitLine(ZP_PARSER& parser)
{
    int32_t v = 0;
    auto flag = [&](bool& target) {
        if (!ReadInt(parser, v))
            return false;
        target = v != 0;
        return true;
    };
    // An empty name succeeds and leaves the target alone, but a name that finds no unit fails the
    // line. The units referred to must therefore exist before the arena lines are read.
    auto unitRef = [&](ZPUID& target) {
        CString text;
        const int32_t token = NextSaveToken(parser);
        if (token != STRING)
            return false;
        text = parser.GetTokenText();
        if (text.IsEmpty())
            return true;
        UnitGame* game = GetUnitGame();
        const ZPUID found = game ? game->FindUnitByName(text.GetText()) : ZPUID();
        if (found.IsNull())
            return false;
        target = found;
        return true;
    };
    // The || chain evaluates from left to right and stops at the first failure, which keeps the
    // reads in the order of the text.
    if (!ReadInt(parser, movesSpent[1]) || !ReadInt(parser, spentAp) || !ReadInt(parser, spentCover) ||
        !flag(arenaDone) || !flag(outOfBattle) || !flag(deathStarted) || !flag(defending) || !flag(summon) ||
        !flag(arenaFlag) || !unitRef(summoner) || !ReadInt(parser, arenaCounters[0]) ||
        !ReadInt(parser, arenaCounters[1]) || !ReadInt(parser, iniPenalty) || !unitRef(morphReplacement) ||
        !unitRef(morphedFrom) || !flag(arenaTurnDone) || !ReadInt(parser, spentUp))
        return false;
    return true;
}

// Makes the party and reserve match the sender's lists, using units already present on this
// machine; it creates and deletes none. False means only that the text ended inside the statement.
bool MRVUNIT::LoadNetSubunits(ZP_PARSER& parser)
{
    // "unit_net_subunits <town id> <party count> <reserve count>, <id>...;":
    // the party and the reserve named by network ids, in their order.
    int32_t townId = -1, partyCount = 0, reserveCount = 0;
    // Counts outside 0 to 64 are refused before the loop, which bounds the work a damaged line can
    // cause.
    if (!ReadInt(parser, townId) || !ReadInt(parser, partyCount) || !ReadInt(parser, reserveCount) ||
        partyCount < 0 || reserveCount < 0 || partyCount > 64 || reserveCount > 64)
    {
        LogWarning("MRVUNIT::LoadUnit : bad unit_net_subunits in '%s'", parser.GetFileName().GetText());
        return SkipStatement(parser);
    }
    std::vector<MRVUNIT*> wanted[2];
    UnitGame* game = GetUnitGame();
    for (int32_t i = 0; i < partyCount + reserveCount; ++i)
    {
        int32_t id = -1;
        if (NextSaveToken(parser) != COMMA)
            parser.UngetToken();
        // The lists have not been touched yet, so a line that is too short leaves the party and
        // reserve as they were.
        if (!ReadInt(parser, id))
        {
            LogWarning("MRVUNIT::LoadUnit : short unit_net_subunits in '%s'", parser.GetFileName().GetText());
            return SkipStatement(parser);
        }
        // An id of -1 is not looked up, and the unit cannot become its own member. Such entries
        // are reported and dropped, and the others keep their order.
        MRVUNIT* member = game && id != -1 ? game->FindNetUnit(uint32_t(id)) : nullptr;
        if (!member || member == this)
        {
            LogWarning("MRVUNIT::LoadUnit : unknown party unit %d of '%s'", id, unitId.GetText());
            continue;
        }
        wanted[i < partyCount ? 0 : 1].push_back(member);
    }
    // The lists are rebuilt when they differ: members that left are let go
    // (not deleted; another unit or the map holds them now).
    const auto same = [](const CDynamicArray<ZPUID>& list, const std::vector<MRVUNIT*>& units) {
        // Order counts as well: the same members in another sequence are treated as different and
        // cause a rebuild.
        if (list.GetCount() != units.size())
            return false;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            if (list[i] != units[i]->id)
                return false;
        return true;
    };
    if (!same(partyMembers, wanted[0]) || !same(reserve, wanted[1]))
    {
        for (CDynamicArray<ZPUID>* list : {&partyMembers, &reserve})
            while (!list->IsEmpty())
            {
                // Members are taken off from the end. An id without a unit, or one
                // RemovePartyMember refuses, is struck off directly; without that the loop would
                // never finish.
                MRVUNIT* member = FromId((*list)[list->GetCount() - 1]);
                if (!member || !RemovePartyMember(member))
                    list->RemoveAt(list->GetCount() - 1);
            }
        // Joining starts only after both lists are empty, so a unit that moves between party and
        // reserve has left its old list by then.
        for (MRVUNIT* member : wanted[0])
            if (!AddPartyMember(member))
                LogWarning("MRVUNIT::LoadUnit : unit '%s' could not join '%s'", member->unitId.GetText(),
                           unitId.GetText());
        for (MRVUNIT* member : wanted[1])
            if (!AddToReserve(member))
                LogWarning("MRVUNIT::LoadUnit : unit '%s' could not join '%s'", member->unitId.GetText(),
                           unitId.GetText());
    }
    if (NextSaveToken(parser) != SEPARATOR)
        parser.UngetToken();
    return true;
}

bool MRVUNIT::LoadUnit(ZP_PARSER& parser)
{
    return LoadUnitBlock(parser, 1);
}

// Reads statements until the block's closing brace and returns true only there. At the end of the
// text it returns false, and the unit keeps everything read so far.
bool MRVUNIT::LoadUnitBlock(ZP_PARSER& parser, uint32_t depth)
{
    // Each member block is read one level further down the stack: a text
    // nesting beyond the limit is refused before it can exhaust it.
    if (depth > kUnitBlockDepthLimit)
        return RefuseDeepBlock(parser);
    // The opening brace is optional here: any other token goes back and is read as the first
    // statement.
    if (NextSaveToken(parser) != BLOCK_IN)
        parser.UngetToken();
    for (int32_t token = NextSaveToken(parser);; token = NextSaveToken(parser))
    {
        switch (token)
        {
        case TOKEN_END:
        case END_OF_DATA: return false;
        case BLOCK_OUT:
            // Items, effects and level may have changed in the block, so the stats are marked
            // stale once more when it closes.
            statsDirty = true;
            UpdateStoppedFlag();
            return true;
        // Most handlers leave their closing semicolon unread, and it turns up here as a token to
        // pass over.
        case SEPARATOR:
        case COMMA:
        case BLOCK_IN: continue;
        default: break;
        }
        // Each statement gets a new reading, so ended tells about this statement alone, while the
        // depth stays that of the block.
        UnitBlockReading reading{depth};
        if (UnitBlockKeywords().Read(parser, *this, token, reading))
        {
            if (reading.ended)
                return false;
            continue;
        }
        // unit_state_info, net blocks and everything unknown: to the end of
        // the statement.
        if (token <= 0 || !SkipStatement(parser))
            return false;
    }
}

// Returns the first unit block in the text as a new unit owned by the caller, or null if there is
// none, as for a null or empty text. Whatever stands before the block or follows it is ignored.
MRVUNIT* LoadUnitFromText(const char* text, const char* fileName)
{
    ZP_PARSER parser;
    SFLoadGameParserInit(parser);
    std::string copy = text ? text : "";
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString(fileName ? fileName : "unit"));
    for (int32_t token = NextSaveToken(parser); token != END_OF_DATA && token != TOKEN_END;
         token = NextSaveToken(parser))
        if (token == SAVE_TOKEN_UNIT_DATA || token == SAVE_TOKEN_UNIT_RESERVE)
        {
            MRVUNIT* unit = NewLoadedUnit();
            // A block that breaks off is reported, but the unit is still returned with what could
            // be read.
            if (!unit->LoadUnit(parser))
                LogWarning("MRVUNIT::LoadUnit : block of '%s' ends early", unit->unitId.GetText());
            // The copy is declared after the parser and so is destroyed first; both exits take the
            // text away from the parser before that happens.
            parser.SetText(nullptr, 0);
            return unit;
        }
    parser.SetText(nullptr, 0);
    return nullptr;
}
