// Dungeons: their description, the guard made inside on the turn, the
// battle against it and the reward; quest objects.

#include "game/scene/gmMRVAcDungeon.h"

#include "game/scene/gmMRVAcResp.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVUnit.h"
#include "script/zp_parser.h"

#include <string>
#include <strings.h>

namespace {

// Creates dungeon and quest objects for the action class registrars and runs a dungeon from its
// description to its reward. LoadDesc collects the arena scene, guard parties and rewards;
// TurnUpdate makes a guard from one of those parties; StartGuardBattle hands the arriving unit and
// the guard to the game; GenerateReward rolls the payout. The guard's id links these steps: while
// it finds a unit the dungeon is usable and no second guard is made.
GMMRVActionClass* CreateDungeon() { return new MRVAC_DUNGEON(); }
const char* DungeonTypeName() { return "dungeon"; }
const ActionClassRegistrar::Functions kDungeonFunctions = {&CreateDungeon, &DungeonTypeName};
ActionClassRegistrar s_dungeonRegistrar(kDungeonFunctions);

GMMRVActionClass* CreateQuest() { return new MRVAC_QUEST(); }
const char* QuestTypeName() { return "quest"; }
const ActionClassRegistrar::Functions kQuestFunctions = {&CreateQuest, &QuestTypeName};
ActionClassRegistrar s_questRegistrar(kQuestFunctions);

gmMRVRewardDatabase* s_rewards = nullptr;

struct DungeonKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

const DungeonKeyword kDungeonKeywords[] = {
    {MRVDANGEON_ID, "id", "MRVDANGEON_ID"},
    {MRVDANGEON_SCENE, "scene", "MRVDANGEON_SCENE"},
    {MRVDANGEON_PARTY, "party", "MRVDANGEON_PARTY"},
    {MRVDANGEON_REWARDS, "rewards", "MRVDANGEON_REWARDS"},
};

bool IsDungeonTextEnd(int32_t token)
{
    // The end of the data stops the loop as well as the end word, so a description without its end
    // word cannot keep LoadDesc reading.
    return token == TOKEN_END || token == END_OF_DATA;
}

} // namespace

gmMRVRewardDatabase* GetMapObjectRewards()
{
    if (s_rewards)
        return s_rewards;
    const SceneGame* game = GetSceneGame();
    return game && game->GetDatabases() ? &game->GetDatabases()->Rewards() : nullptr;
}

void SetMapObjectRewards(gmMRVRewardDatabase* database)
{
    // Null hands the choice back to the game's databases. Only the pointer is kept, so the
    // database must live as long as it is set here.
    s_rewards = database;
}

MRVAC_DUNGEON::MRVAC_DUNGEON() : GMMRVActionClass(MRV_ACTION_KIND_DUNGEON) {}

bool MRVAC_DUNGEON::RegisterDescKeywords(ZP_PARSER& parser)
{
    GMMRVActionClass::RegisterDescKeywords(parser);
    for (const DungeonKeyword& k : kDungeonKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
    return true;
}

bool MRVAC_DUNGEON::ParseDescToken(ZP_PARSER& parser, int32_t token)
{
    // The base class sees each token first; only those it does not take reach the dungeon's own
    // words.
    if (GMMRVActionClass::ParseDescToken(parser, token))
        return true;
    switch (token)
    {
    case MRVDANGEON_ID: profileName = parser.GetString(); return true;
    case MRVDANGEON_SCENE: arenaScene = parser.GetString(); return true;
    case MRVDANGEON_PARTY: ReadDescParty(parser, guardParties, true); return true;
    case MRVDANGEON_REWARDS:
    {
        // Rewards come in two forms: a string names a list in the database, anything else is read
        // as an inline block.
        if (parser.GetToken() == STRING)
        {
            const gmMRVRewardDatabase* database = GetMapObjectRewards();
            // Only the name is stored, and GenerateReward looks it up again at each roll. An
            // unknown name leaves rewards.id as it was.
            if (database && database->Find(parser.GetTokenText()))
                rewards.id = parser.GetTokenText();
            else
                parser.Warning("unknown rewards list id : '%s'", parser.GetTokenText());
            return true;
        }
        // The token was read only to test for a string; it is handed back so that SkipBlock meets
        // the block from its start.
        parser.UngetToken();
        const char* start = nullptr;
        const char* end = nullptr;
        // The block is a range inside the parser's text with no terminator at its end, so it is
        // copied into a string before it is parsed.
        if (parser.SkipBlock(start, end))
            ParseInlineReward(std::string(start, size_t(end - start)).c_str(), rewards);
        return true;
    }
    default: WarnUnrecognizedDescToken(parser, token); return false;
    }
}

bool MRVAC_DUNGEON::LoadDesc(ZP_PARSER& parser)
{
    // The result of ParseDescToken is ignored: an unknown word gives a warning and reading goes on
    // with the next token.
    for (int32_t token = parser.GetToken(); !IsDungeonTextEnd(token); token = parser.GetToken())
        ParseDescToken(parser, token);
    return true;
}

const char* MRVAC_DUNGEON::GetArenaScene() { return arenaScene.GetText(); }

bool MRVAC_DUNGEON::IsUsable(const char*) { return MRVUNIT::FromId(guard) != nullptr; }

void MRVAC_DUNGEON::TurnUpdate()
{
    SceneGame* game = GetSceneGame();
    if (game && !game->Net_IsLocalTurnOrOffline())
        return;
    // An empty party list must leave here, since the pick below indexes into it.
    if (GetUseState(nullptr) != 1 || MRVUNIT::FromId(guard) || guardParties.empty())
        return;
    const MRVPARTYPATTERN& record = guardParties[RandomRecordIndex(uint32_t(guardParties.size()))];
    const gmMRVPartyPatternDatabase* database = GetMapObjectPartyPatterns();
    const MRVPARTYPATTERN* pattern = &record;
    // A record with an id but no slots only refers to a pattern in the database. One with slots of
    // its own is used directly, even if it also has an id.
    if (!record.id.IsEmpty() && record.slots.IsEmpty())
        pattern = database ? database->Find(record.id.GetText()) : nullptr;
    // The guard is not replaced when the named pattern is missing, so a later turn update tries
    // again.
    if (!pattern)
        return;
    guard = gmMRVPartyPatternDatabase::CreateParty(*pattern);
    MRVUNIT* unit = MRVUNIT::FromId(guard);
    if (!unit)
        return;
    unit->AssignUnitId(false);
    unit->insideFlag = true;
    if (game)
        if (auto* scene = dynamic_cast<GMMRV_ARENA_SCENE*>(&game->WorldMap()))
            scene->AddUnit(guard, 0, "neutral", entranceHex, false);
    unit->SavePrevPosition();
    // Sent last, when the guard already has its unit id, its inside flag and its saved position.
    if (game)
        game->Net_SendMapObjectParty(*unit, *this, 5);
}

bool MRVAC_DUNGEON::StartGuardBattle(MRVUNIT* unit)
{
    MRVUNIT* guardUnit = MRVUNIT::FromId(guard);
    SceneGame* game = GetSceneGame();
    // The null tests come first because the side comparison reads both units. Sides are compared
    // without regard to case.
    if (!unit || !guardUnit || (game && !game->Net_IsLocalTurnOrOffline()) ||
        guardUnit->side.EqualNoCase(unit->side.GetText()))
        return false;
    unit->ResetStates(false);
    guardUnit->offOnArenaOut = true;
    // Without a game both units are still prepared and the answer is true, though no battle is
    // reported or begun.
    if (!game)
        return true;
    // The battle record: attacker, defender, node, arena and target.
    game->ReportDungeonBattle(*unit, *guardUnit, hex, arenaScene.GetText(), *this);
    // The order of the units differs from the report above: here the guard comes first and the
    // arriving unit second.
    game->AttackGuard(*guardUnit, *unit, this);
    return true;
}

bool MRVAC_DUNGEON::GenerateReward(CString& item) const
{
    MRVREWARDRESULT result;
    // The whole payout is rolled but only its first item is handed out, so a roll that yields
    // resources and no item counts as false.
    if (!GenerateReward(result) || result.item_ids.IsEmpty())
        return false;
    item = result.item_ids[0];
    return true;
}

bool MRVAC_DUNGEON::GenerateReward(MRVREWARDRESULT& result) const
{
    const MRVREWARD* list = &rewards;
    // A named list replaces the inline one entirely: if the name is not found, list becomes null
    // and the inline rewards are not tried.
    if (!rewards.id.IsEmpty())
    {
        const gmMRVRewardDatabase* database = GetMapObjectRewards();
        list = database ? database->Find(rewards.id.GetText()) : nullptr;
    }
    // Cleared before the list is tested, so a caller that reuses its result finds no earlier
    // payout in it after a false.
    result = MRVREWARDRESULT();
    return list && list->Roll(result);
}

MRVAC_QUEST::MRVAC_QUEST() : GMMRVActionClass(MRV_ACTION_KIND_QUEST) {}

bool MRVAC_QUEST::Use(MRVUNIT* unit)
{
    return unit && Interact(unit);
}
