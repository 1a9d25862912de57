// A running battle in the save text: the arena block's writer, its reader
// (LoadArenaGame) and the statements deferred until the arena is loaded.
#include "game/core/saves/gmMRVCoreSaves.h"

#include "game/core/gmMRVCore.h"
#include "game/core/saves/gmMRVSaveTokens.h"
#include "game/units/zp_unit_states.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaBanner.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_time.h"
#include "game/units/gmMRVItemDatabase.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>

namespace {

// A double quote inside the text would end the quoted string early when it is read back, so it is
// written as an apostrophe: a"b comes out as "a'b". The reader does not turn it back. A null text
// is written as an empty pair of quotes, which keeps the statement's argument count intact.
void ArenaQuoted(std::string& out, const char* text)
{
    out += '"';
    for (const char* p = text ? text : ""; *p; ++p)
        out += *p == '"' ? '\'' : *p;
    out += '"';
}

// The returned pointer belongs to the unit, so use it before the unit can change or go. An id that
// no longer resolves gives an empty name; ReadArenaBlock accepts that for the active unit and the
// garrison leader, but refuses the battle when either of the two leaders has one.
const char* UniqueIdOf(const ZPUID& id)
{
    const MRVUNIT* unit = MRVUNIT::FromId(id);
    return unit ? unit->unitId.GetText() : "";
}




// A closing or structural token is put back, so the caller's loop still sees the ";" or "}" that
// stands where a text was expected, and out keeps its old value. Whatever other token comes is
// taken as text, so a quoted empty string counts as success with an empty result.
bool ArenaText(ZP_PARSER& parser, CString& out)
{
    const int32_t token = NextSaveToken(parser);
    if (token == TOKEN_END || token == END_OF_DATA || token == SEPARATOR || token == BLOCK_IN || token == BLOCK_OUT)
    {
        parser.UngetToken();
        return false;
    }
    out = parser.GetTokenText();
    return true;
}

// Keywords are compared in lower case, so their case in the save does not matter. The cast to
// unsigned char is needed because tolower is undefined for negative char values, which letters
// above 127 can have.
std::string LowerWord(const char* text)
{
    std::string word = text ? text : "";
    for (char& c : word)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

} // namespace

// The order of the statements is part of the format. ReadArenaBlock resolves unit names as soon as
// it meets them, so the units that exist only in the battle come first, then the arena lines of
// the units, then the leaders and the active unit that refer to them by name.
void CoreSaves::WriteArenaBattle(std::string& out, bool network)
{
    char line[512];
    out += "arena_battle { \n";
    for (const ZPUID& id : core.arenaScene.Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        // A unit held by another gets no entry of its own here; on reading, FindUnitByName also
        // searches below each of the battle's own units.
        if (!unit || !unit->holder.IsNull())
            continue;
        ZPUID found;
        // A unit that the world map can find under its unique name is not written a second time.
        // The reader looks on the world map first, so the arena line written below is enough to
        // reach it.
        if (core.worldScene.FindUnitByUnicName(unit->unitId.GetText(), true, found))
            continue;
        unit->WriteUnit(out, false, network, false);
    }
    // This pass takes in the units skipped above as well: the world-map units and the held ones
    // also need their arena line.
    for (const ZPUID& id : core.arenaScene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
        {
            unit->WriteArenaUnit(out);
            out += "\r\n";
        }
    // The comma operator fixes the order of the three appends and keeps them one statement. The
    // same form is used below, where it also lets a whole write hang on an if without braces.
    out += "arena_name ", ArenaQuoted(out, core.Battle().arenaFile.GetText()), out += " 1;";
    std::snprintf(line, sizeof line,
                  "arena_map_node %d;arena_time_scale %f;arena_story_battle %d;arena_duel_battle %d;",
                  core.Battle().battle.node, double(core.arenaTimeScale),
                  core.Battle().battle.flags[BATTLE_FLAG_SCRIPTED] ? 1 : 0, core.Battle().battle.IsDuel() ? 1 : 0);
    out += line;
    std::snprintf(line, sizeof line, "arena_battle_mode %d;", arenaSave.battleMode);
    out += line;
    if (core.Battle().battle.town)
        out += "arena_town ", ArenaQuoted(out, core.Battle().battle.town->uniqueName.GetText()), out += ";";
    out += "arena_retreat ", ArenaQuoted(out, arenaSave.retreatText.GetText());
    out += ", " + std::to_string(arenaSave.retreatNumber) + ";";
    if (core.neutralsController)
        out += "ai_neutrals_control_side ", ArenaQuoted(out, core.neutralsController->raceName.GetText()), out += ";\r\n";
    // The target is saved by its hex, and the reader finds the object again with
    // FindMapObjectAtHex. The town above is saved by its unique name instead.
    if (core.Battle().battle.target)
        out += "arena_action_class " + std::to_string(core.Battle().battle.target->hex) + ",",
            ArenaQuoted(out, arenaSave.actionClassText.GetText()), out += ";";
    std::snprintf(line, sizeof line, "arena_banners_turn %d,%d;", arenaSave.bannersTurn, arenaSave.bannersFlag ? 1 : 0);
    out += line;
    out += "arena_banner_player_side ", ArenaQuoted(out, core.arenaScene.PlayerBannerSide.GetText()), out += ";";
    out += "arena_banner_enemy_side ", ArenaQuoted(out, core.arenaScene.EnemyBannerSide.GetText()), out += ";";
    out += "leader_unit ", ArenaQuoted(out, UniqueIdOf(core.Battle().battleAttacker)), out += ";";
    out += "enemy_leader_unit ", ArenaQuoted(out, UniqueIdOf(core.Battle().battleDefender)), out += ";";
    out += "active_unit ", ArenaQuoted(out, UniqueIdOf(core.arenaScene.ActiveUnitId)), out += ";\r\n";
    // Without a garrison leader the statement is left out, and the reader's record keeps its empty
    // id.
    if (MRVUNIT::FromId(core.Battle().garrisonLeaderId))
        out += "leader_garrison ", ArenaQuoted(out, UniqueIdOf(core.Battle().garrisonLeaderId)), out += ";\r\n";
    // One line is written for the attacker and one for the defender, even when a leader or its
    // side is not found. A missing leader gives an empty side name and the value 8, and the reader
    // passes over a name that matches no side.
    for (const ZPUID& leaderId : {core.Battle().battleAttacker, core.Battle().battleDefender})
    {
        const MRVUNIT* leader = MRVUNIT::FromId(leaderId);
        const MRV_PLAYSIDE* side = leader ? core.FindPlaysideByName(leader->side.GetText()) : nullptr;
        out += "arena_strategy_target ", ArenaQuoted(out, leader ? leader->side.GetText() : "");
        out += " " + std::to_string(side ? side->arenaStrategyTarget : 8) + ";";
    }
    // The banner block ends with "}": the ";" after it closes the statement
    // for the deferred reading.
    for (const ArenaBanner* banner : {core.arenaScene.PlayerBanner.get(), core.arenaScene.EnemyBanner.get()})
        if (banner)
        {
            banner->Write(out);
            out += ";\r\n";
        }
    // The objects the field generator placed, and the experience the
    // battle has earned so far.
    for (const HexArenaPlacement& object : core.Battle().arenaFieldObjects)
    {
        // The order cell, type, angle, paint set must match the indices 0 to 3 that LoadArena uses
        // when it unpacks the saved object.
        std::snprintf(line, sizeof line, "arena_object %d %d %d %d;", object.cell, object.type, object.angle,
                      object.paintSet);
        out += line;
    }
    for (const CoreBattle::BattleExpEntry& entry : core.Battle().battleExp)
    {
        out += "arena_battle_exp ", ArenaQuoted(out, entry.side.GetText());
        out += " " + std::to_string(entry.experience) + ";\r\n";
    }
    out += " }\r\n";
}

// The result is cleared first, so a failed search leaves an empty id and not one from an earlier
// call. The world map has precedence: if a name is both there and among the extra units, the
// world-map unit is returned.
bool CoreSaves::FindUnitByName(const char* uniqueId, const std::vector<ZPUID>& extra, ZPUID& out) const
{
    out = ZPUID();
    if (!uniqueId || !*uniqueId)
        return false;
    if (core.worldScene.FindUnitByUnicName(uniqueId, true, out))
        return true;
    for (const ZPUID& id : extra)
        if (GMMRV_ARENA_SCENE::FindUnitByUnicNameRec(uniqueId, id, out, true))
            return true;
    return false;
}

// The statement is rebuilt from its tokens, not copied byte by byte: line ends are dropped, one
// space follows each token, and strings get their quotes back so that the second parse sees
// strings again. The text is added to the deferred statements only once the closing ";" is found,
// so a cut-off statement leaves them as they were.
bool CoreSaves::CollectDeferredStatement(ZP_PARSER& parser)
{
    std::string text = std::string(parser.GetTokenText()) + " ";
    int32_t depth = 0;
    for (;;)
    {
        const int32_t token = parser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            return false;
        if (token == LINEFEED)
            continue;
        if (token == STRING)
        {
            text += "\"";
            text += parser.GetTokenText();
            text += "\" ";
            continue;
        }
        if (token == BLOCK_IN)
            ++depth;
        else if (token == BLOCK_OUT)
            --depth;
        text += parser.GetTokenText();
        text += " ";
        // A ";" inside braces belongs to the inner block. For a banner line such as: arena_banner
        // ... { a 1; } ; the first ";" is met at depth 1 and copied, and the second, at depth 0,
        // ends the statement. That is why the writer adds a ";" after the banner's "}".
        if (token == SEPARATOR && depth <= 0)
            break;
    }
    deferredArenaStatements += text.c_str();
    return true;
}

// The list holds ids, not pointers, so a unit that has gone in the meantime resolves to null and
// the delete does nothing. Once an arena has taken the units, the list must be emptied without
// this call, as LoadArena does, or units in play would be deleted.
void CoreSaves::ReleaseArenaSaveUnits()
{
    for (const ZPUID& id : arenaSave.extraUnits)
        delete MRVUNIT::FromId(id);
    arenaSave.extraUnits.clear();
}

bool CoreSaves::LoadArenaGame(ZP_PARSER& parser)
{
    // A battle that cannot be restored leaves none of its own units behind.
    const bool restored = ReadArenaBlock(parser);
    // ReadArenaBlock returns false from many places; releasing the units here covers them all, so
    // a new failing branch there needs no clean-up of its own.
    if (!restored)
        ReleaseArenaSaveUnits();
    return restored;
}

// Each keyword fills the arenaSave record, and the arena itself is not touched until LoadArena.
// The lines for effects and skills carry no unit name: they belong to the unit of the last
// "arena_unit" line, kept in current. Reading ends with true at the block's "}" or at the end of
// the text.
bool CoreSaves::ReadArenaBlock(ZP_PARSER& parser)
{
    // 1: the battle record starts empty.
    ReleaseArenaSaveUnits();
    // The old units are released before this line because the new record drops their ids, and
    // nothing else here could find them afterwards.
    arenaSave = ArenaSaveRecord();
    std::vector<ZPUID>& extra = arenaSave.extraUnits;
    MRVUNIT* current = nullptr;
    for (;;)
    {
        const int32_t token = NextSaveToken(parser);
        if (token == TOKEN_END || token == END_OF_DATA || token == BLOCK_OUT)
            return true;
        // Keyword ids start at 50. Lower tokens are separators or arguments that a branch left
        // unread, so skipping them brings the loop to the next statement.
        if (token < 50)
            continue;
        const std::string word = LowerWord(parser.GetTokenText());
        CString text;
        int32_t value = 0;
        double real = 0;
        ZPUID found;
        if (word == "unit_data")
        {
            auto* unit = new MRVUNIT();
            unit->unitDescs = core.unitDescDatabase;
            unit->items = core.itemDatabase;
            // The id is recorded before the unit reads its data, so a unit whose reading fails
            // halfway is still deleted by ReleaseArenaSaveUnits.
            extra.push_back(unit->id);
            if (!unit->LoadUnit(parser))
                return false;
        }
        else if (word == "arena_unit")
        {
            int32_t hex = -1;
            // The line starts with the unit's name, hex and facing, which go into the record for
            // LoadBattleground; the unit then reads the rest of the line itself. A name that
            // cannot be resolved refuses the whole battle.
            if (!ArenaText(parser, text) || !ReadSaveInt(parser, hex) || !ReadSaveNumber(parser, real) ||
                !FindUnitByName(text.GetText(), extra, found))
                return false;
            arenaSave.units.push_back({found, hex, float(real)});
            current = MRVUNIT::FromId(found);
            if (!current || !current->ReadArenaUnitLine(parser))
                return false;
        }
        else if (word == "arena_unit_effect")
        {
            if (!current)
                continue;
            CString caster, side;
            if (!ReadSaveInt(parser, value) || !ArenaText(parser, caster) || !ArenaText(parser, side))
                return false;
            if (!caster.IsEmpty() && !FindUnitByName(caster.GetText(), extra, found))
                return false;
        }
        else if (word == "arena_unit_skills")
        {
            if (!current)
                continue;
            int32_t count = 0;
            if (!ReadSaveInt(parser, count))
                continue;
            // The stats are updated before the skills are counted, because the saved numbers carry
            // no skill names: they are matched by position to the list as it stands after this
            // call.
            current->UpdateStats();
            const uint32_t have = current->skills.entries.GetCount();
            // A negative or too large count is replaced by the number of skills the unit has. With
            // 7 saved and 5 present, 5 numbers are applied and the main loop skips the other 2.
            // With 3 saved and 5 present there is no warning, and the last 2 skills keep their
            // uses.
            if (count < 0 || uint32_t(count) > have)
            {
                LogWarning("GMMRVCORE::LoadArenaGame : wrong skills number for '%s'", current->unitId.GetText());
                count = int32_t(have);
            }
            for (uint32_t i = 0; i < uint32_t(count) && ReadSaveInt(parser, value); ++i)
                if (current->skills.entries[i].usesLeft != value)
                {
                    current->skills.entries[i].usesLeft = value;
                    current->statsDirty = true;
                }
        }
        else if (word == "arena_name")
        {
            if (ArenaText(parser, text))
                arenaSave.arenaFile = text;
            // The number after the name, which the writer sets to 1, is read past and not kept.
            ReadSaveInt(parser, value);
        }
        else if (word == "arena_map_node")
            ReadSaveInt(parser, arenaSave.mapNode);
        else if (word == "arena_time_scale")
        {
            if (ReadSaveNumber(parser, real))
                arenaSave.timeScale = float(real);
        }
        else if (word == "arena_story_battle" || word == "arena_duel_battle")
        {
            if (ReadSaveInt(parser, value))
                (word == "arena_story_battle" ? arenaSave.storyBattle : arenaSave.duelBattle) = value != 0;
        }
        else if (word == "leader_unit" || word == "enemy_leader_unit" || word == "leader_garrison" ||
                 word == "active_unit")
        {
            // Between two turns no unit acts, and a battle without a garrison
            // names none: an empty name there is no unit.
            const bool mayBeNone = word == "active_unit" || word == "leader_garrison";
            found = ZPUID();
            // The lookup is skipped only for an empty name where none is allowed, and found then
            // stays the empty id. In the other cases the name must resolve, so an empty
            // "leader_unit" fails while an empty "active_unit" passes.
            if (!ArenaText(parser, text) ||
                (!(mayBeNone && text.IsEmpty()) && !FindUnitByName(text.GetText(), extra, found)))
            {
                LogError("GMMRVCORE::LoadArenaGame : unknown unit '%s' for %s", text.GetText(), word.c_str());
                return false;
            }
            (word == "leader_unit"         ? arenaSave.leader
             : word == "enemy_leader_unit" ? arenaSave.enemyLeader
             : word == "leader_garrison"   ? arenaSave.garrisonLeader
                                           : arenaSave.activeUnit) = found;
        }
        else if (word == "arena_battle_exp")
        {
            if (ArenaText(parser, text) && ReadSaveInt(parser, value))
                arenaSave.battleExp.emplace_back(text, value);
        }
        else if (word == "arena_strategy_target")
        {
            // Unlike most values here, this one goes straight into the side and not into the
            // record, so the sides must already be loaded when the arena block is read.
            if (ArenaText(parser, text) && ReadSaveInt(parser, value))
                if (MRV_PLAYSIDE* side = core.FindPlaysideByName(text.GetText()))
                    side->arenaStrategyTarget = value;
        }
        else if (word == "arena_object")
        {
            std::array<int32_t, 4> object{};
            // An object is kept only when all four numbers are read; a shorter line is dropped
            // without failing the battle.
            if (ReadSaveInt(parser, object[0]) && ReadSaveInt(parser, object[1]) && ReadSaveInt(parser, object[2]) &&
                ReadSaveInt(parser, object[3]))
                arenaSave.objects.push_back(object);
        }
        else if (word == "arena_banner_player_side" || word == "arena_banner_enemy_side")
        {
            if (ArenaText(parser, text))
                (word == "arena_banner_player_side" ? arenaSave.playerBannerSide : arenaSave.enemyBannerSide) = text;
        }
        else if (word == "arena_action_class")
        {
            if (ReadSaveInt(parser, value) && ArenaText(parser, text))
                if (GMMRVActionClass* object = core.worldScene.FindMapObjectAtHex(value))
                {
                    arenaSave.actionClass = object->GetId();
                    arenaSave.actionClassText = text;
                }
        }
        else if (word == "arena_town")
        {
            if (ArenaText(parser, text))
                if (GMMRVActionClass* object = core.worldScene.FindMapObjectByName(text.GetText()))
                    if (object->GetKind() == MRV_ACTION_KIND_TOWN)
                        arenaSave.town = object->GetId();
        }
        else if (word == "arena_retreat")
        {
            if (ArenaText(parser, text))
                arenaSave.retreatText = text;
            ReadSaveInt(parser, arenaSave.retreatNumber);
        }
        else if (word == "ai_neutrals_control_side" || word == "arena_battle_mode" || word == "arena_banners_turn" ||
                 word == "arena_banner")
        {
            // These statements change the arena scene or the battle's control, so their text is
            // only collected here. LoadArena has LoadGameFromBuffer apply it after the
            // battleground is loaded.
            if (!CollectDeferredStatement(parser))
                return false;
        }
    }
}

bool CoreSaves::LoadGameFromBuffer()
{
    if (deferredArenaStatements.IsEmpty())
        return true;
    const std::string text = deferredArenaStatements.GetText();
    // The stored text is emptied before it is parsed, so a second call, even after a failure, does
    // not apply the same statements again.
    deferredArenaStatements = "";
    ZP_PARSER parser;
    // This parser is separate from the one that read the save, so it needs the keywords registered
    // too; without their ids of 50 and up, the loop below would skip the statements.
    SFLoadGameParserInit(parser);
    LoadGameParserInit(parser);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("buffer"));
    bool ok = true;
    for (int32_t token = NextSaveToken(parser); ok && token != TOKEN_END && token != END_OF_DATA;
         token = NextSaveToken(parser))
    {
        if (token < 50)
            continue;
        const std::string word = LowerWord(parser.GetTokenText());
        CString name;
        int32_t value = 0;
        if (word == "arena_battle_mode")
            ReadSaveInt(parser, arenaSave.battleMode);
        else if (word == "ai_neutrals_control_side")
        {
            if (ArenaText(parser, name))
                core.neutralsController = core.FindPlaysideByName(name.GetText());
        }
        else if (word == "arena_banners_turn")
        {
            ReadSaveInt(parser, arenaSave.bannersTurn);
            if (ReadSaveInt(parser, value))
                arenaSave.bannersFlag = value != 0;
        }
        else if (word == "arena_banner")
        {
            CString item;
            double x = 0, y = 0, z = 0;
            // The head of the line is side, item, hex and the three coordinates. If one is
            // missing, the banner's own data could not be located either, so the whole pass fails.
            if (!ArenaText(parser, name) || !ArenaText(parser, item) || !ReadSaveInt(parser, value) ||
                !ReadSaveNumber(parser, x) || !ReadSaveNumber(parser, y) || !ReadSaveNumber(parser, z))
            {
                ok = false;
                break;
            }
            // A banner the arena has not made yet is made from its saved
            // line (side, item, hex, place); then it reads its own data.
            const bool first = name.EqualNoCase(arenaSave.playerBannerSide.GetText());
            const bool second = name.EqualNoCase(arenaSave.enemyBannerSide.GetText());
            // When both sides bear the same name, the player's slot is chosen. When neither
            // matches, slot refers to the enemy banner, but it is not used: both uses below check
            // first and second.
            std::unique_ptr<ArenaBanner>& slot = first ? core.arenaScene.PlayerBanner : core.arenaScene.EnemyBanner;
            if ((first || second) && !slot && core.itemDatabase)
            {
                (first ? core.arenaScene.PlayerBannerSide : core.arenaScene.EnemyBannerSide) = name;
                MRVARENASTART place;
                place.position[0] = float(x);
                place.position[1] = float(y);
                place.position[2] = float(z);
                place.hex = value;
                core.arenaScene.CreateBanner(g_scene, first, core.itemDatabase->FindItem(item.GetText()), place, value);
            }
            // A line whose side matches neither banner, or whose banner could not be made, ends
            // here with null and fails the pass, since no object is there to read the data that
            // follows.
            ArenaBanner* banner = first || second ? slot.get() : nullptr;
            ok = banner && banner->Read(parser);
        }
    }
    parser.SetText(nullptr, 0);
    return ok;
}

void CoreSaves::PrepareRestoredArenaUnits()
{
    // The units come out of the save in world-map mode: a unit without
    // world-map movement left would be set waiting by its own step every
    // frame and never act (its turn ends at once), so the battle could not
    // end. A battle's start puts them in arena mode with no action or
    // pending blow left over; a restored battle does the same.
    for (const ZPUID& id : core.Battle().battleUnits)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        unit->SetArenaMode(1);
        unit->target = ZPUID();
        unit->ResetStates(false);
        unit->ClearPath();
        // Setting the saved hit points left a change record as a blow
        // would; nothing struck the unit, and an unanswered record keeps
        // the field busy.
        unit->attackerRecords.clear();
        // A unit that had fallen before the save lies dead, off the field,
        // as it was left when it died.
        if (unit->hp <= 0)
        {
            unit->hex = -1;
            // The dead state goes on after ResetStates, which clears the unit's action states and
            // would otherwise remove it. Exactly 0 hit points counts as fallen.
            unit->PushState(MRV_STATE_DEAD, -1);
        }
    }
}

// Carries the arenaSave record over into the battle and the arena scene. The order matters: the
// battle flags and arena mode come first, then the battleground with its objects and units, then
// what needs those units, and last the deferred statements and the screen. It relies on
// LoadArenaGame having filled the record.
bool CoreSaves::LoadArena()
{
    MRVUNIT* a = MRVUNIT::FromId(arenaSave.leader);
    MRVUNIT* d = MRVUNIT::FromId(arenaSave.enemyLeader);
    // Every failure leaves through here, so the battle's own units are released and the battle is
    // told why. After the battleground has loaded, the list of units is already empty and the
    // release deletes nothing that the arena holds.
    const auto fail = [&](const char* why) {
        ReleaseArenaSaveUnits();
        core.Battle().FailArenaLoad(why);
        return false;
    };
    // The record holds ids, so the leaders are looked up again here; either may have gone since
    // the block was read.
    if (!a || !d)
        return fail("its leaders are not known");
    core.Battle().battleDuel = arenaSave.duelBattle;
    core.Battle().battleScripted = arenaSave.storyBattle;
    core.Battle().battleHidden = false;
    core.Battle().arenaInvisible = false;
    core.Battle().EnterArenaMode();
    for (MRVUNIT* leader : {a, d})
    {
        leader->target = ZPUID();
        leader->targetFlags[0] = leader->targetFlags[1] = false;
    }
    core.Battle().RememberArenaWorldPlaces(a, d);
    CDynamicArray<MRVARENAOBJECTRECORD> objects;
    // The objects are put into two lists: one for LoadBattleground, and this one, which
    // WriteArenaBattle writes out, so that a restored battle can be saved again with the same
    // field. It is emptied first so that an earlier battle's objects are not mixed in.
    core.Battle().arenaFieldObjects.RemoveAll();
    for (const auto& saved : arenaSave.objects)
    {
        MRVARENAOBJECTRECORD record;
        record.hex = saved[0];
        record.type = saved[1];
        record.angle = saved[2];
        record.paintSet = saved[3];
        objects.Add(record);
        HexArenaPlacement placed;
        placed.cell = saved[0];
        placed.type = saved[1];
        placed.angle = saved[2];
        placed.paintSet = saved[3];
        core.Battle().arenaFieldObjects.Add(placed);
    }
    CDynamicArray<MRVARENAUNITRECORD> units;
    for (const ArenaSaveUnit& saved : arenaSave.units)
    {
        MRVARENAUNITRECORD record;
        record.unit = saved.id;
        record.hex = saved.hex;
        record.facing = saved.facing;
        units.Add(record);
    }
    // The scene gets a pointer to the core's random generator, not a copy, so its draws advance
    // the same sequence.
    core.arenaScene.coreRandom = &core.random;
    core.arenaScene.PlayerSide = core.worldScene.PlayerSide;
    if (!core.arenaScene.LoadBattleground(g_scene, arenaSave.arenaFile.GetText(), objects, units))
        return fail("the battleground does not load");
    // The battle's own units belong to the arena now; the banners' sides are
    // the saved ones (a side may have none standing).
    arenaSave.extraUnits.clear();
    core.arenaScene.PlayerBannerSide = arenaSave.playerBannerSide;
    core.arenaScene.EnemyBannerSide = arenaSave.enemyBannerSide;
    core.Battle().arenaFile = arenaSave.arenaFile;
    core.Battle().battleAttacker = a->id;
    core.Battle().battleDefender = d->id;
    core.Battle().battleLeaders[0] = a->id;
    core.Battle().battleLeaders[1] = d->id;
    core.arenaScene.BattleUnitA = a->id;
    core.arenaScene.BattleUnitB = d->id;
    // The list is taken from the scene after loading and must be set before
    // PrepareRestoredArenaUnits, which walks battleUnits.
    core.Battle().battleUnits = core.arenaScene.Units;
    core.Battle().CenterArenaCamera(core.IsLocalUnit(d) && core.IsCurrentPlaySideHuman());
    PrepareRestoredArenaUnits();
    core.Battle().TellFxArenaEnter();
    // The saved id may be empty, because a battle can be saved between two turns when no unit is
    // acting.
    core.arenaScene.SetActiveUnitId(arenaSave.activeUnit);
    // The saved amounts are added one by one, so the totals must start from nothing; otherwise
    // experience left from an earlier battle would be counted in.
    core.Battle().ClearBattleExp();
    for (const auto& [side, experience] : arenaSave.battleExp)
        core.Battle().AddBattleExp(side.GetText(), experience);
    // This must follow both the loading of the scene, where a missing banner is created, and the
    // setting of the banner sides. It returns true when no statements were deferred.
    if (!LoadGameFromBuffer())
        return fail("the battle's statements do not apply");
    core.Battle().battleStatisticsReady = false;
    core.Battle().InitBattleStatistics(a, d);
    core.arenaTimeScale = arenaSave.timeScale;
    if (g_kernel)
        g_kernel->SetTimeScale(core.arenaTimeScale);
    core.Sound().PlayModeMusic();
    LogTrace("Arena: loaded '%s'.\r\n", core.Battle().arenaFile.GetText());
    core.Screens().CloseInterface("SplashScreen");
    core.Battle().OpenBattleScreen();
    // The start time is taken anew, since the arena block stores no elapsed time; the battle's
    // clock runs from the moment of loading.
    core.Battle().battleStartTime = GetTickCount();
    return true;
}
