// Respawn points: their description, the turn's delays, the respawn roll,
// the party at the entrance and the save block and header.

#include "game/scene/gmMRVAcResp.h"

#include "base/crt_rand.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <string>

namespace {

// Runs respawn points, which create parties on a timer and put them on the world map. TurnUpdate
// counts turns and calls Respawn when a delay has run out; Respawn rolls the chance, picks a
// pattern, creates the party and hands its leader to SpawnParty. The three values waitingForFirst,
// turnCounter and respawnCount carry the progress between turns, so they go into both the header
// and the save block. The random draws are shared with saved games and network peers, so their
// number and order must not change. The helpers for party patterns and random indexes are open to
// other map objects too.
GMMRVActionClass* CreateResp() { return new MRVAC_RESP(); }
const char* RespTypeName() { return "resp"; }
const ActionClassRegistrar::Functions kRespFunctions = {&CreateResp, &RespTypeName};
ActionClassRegistrar s_respRegistrar(kRespFunctions);

// A database set from outside, which wins over the game's own while it is not null. Only the
// pointer is kept and nothing here frees it, so it must outlive its use.
gmMRVPartyPatternDatabase* s_partyPatterns = nullptr;

struct RespKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// Each id here has its case in ParseDescToken; a new row needs one there as well.
const RespKeyword kRespKeywords[] = {
    {TRESP_PLAYSIDE, "playside", "TRESP_PLAYSIDE"},
    {TRESP_FIRST_RESP, "first_resp", "TRESP_FIRST_RESP"},
    {TRESP_NEXT_RESP, "next_resp", "TRESP_NEXT_RESP"},
    {TRESP_RESP_IF_DIE, "next_resp_if_die", "TRESP_RESP_IF_DIE"},
    {TRESP_PARTY, "party", "TRESP_PARTY"},
    {TRESP_MAXRESP, "max_resp", "TRESP_MAXRESP"},
};

bool IsRespSaveEnd(int32_t token)
{
    // The two end-of-text tokens stop the reading loop too, so a block cut off before its closing
    // brace cannot keep it running.
    return token == BLOCK_OUT || token == TOKEN_END || token == END_OF_DATA;
}

// A save word by its registered id or, for a parser that does not know
// the save keywords, by its text.
bool IsRespSaveWord(const ZP_PARSER& parser, int32_t token, int32_t id, const char* word)
{
    return token == id || TextEqualNoCase(parser.GetTokenText(), word);
}

} // namespace

gmMRVPartyPatternDatabase* GetMapObjectPartyPatterns()
{
    if (s_partyPatterns)
        return s_partyPatterns;
    const SceneGame* game = GetSceneGame();
    return game && game->GetDatabases() ? &game->GetDatabases()->PartyPatterns() : nullptr;
}

void SetMapObjectPartyPatterns(gmMRVPartyPatternDatabase* database)
{
    s_partyPatterns = database;
}

uint32_t RandomRecordIndex(uint32_t count)
{
    // With count 3, a roll of 16384 gives 49152 / 32768 = 1 and the top roll 32767 gives 98301 /
    // 32768 = 2. A count of 0 gives 0, which is no valid index, so callers must rule out an empty
    // list first.
    return uint32_t(uint64_t(uint32_t(crt_rand())) * count / 32768u);
}

bool ReadDescParty(ZP_PARSER& parser, std::vector<MRVPARTYPATTERN>& out, bool keepName)
{
    // A string is a pattern's name. Whatever else comes is put back, because SkipBlock has to read
    // the opening brace itself.
    if (parser.GetToken() == STRING)
    {
        const char* name = parser.GetTokenText();
        const gmMRVPartyPatternDatabase* database = GetMapObjectPartyPatterns();
        const MRVPARTYPATTERN* found = database ? database->Find(name) : nullptr;
        if (!found)
        {
            parser.Warning("unknown party id : '%s'", name);
            return false;
        }
        if (keepName)
        {
            MRVPARTYPATTERN named;
            named.id = found->id;
            out.push_back(named);
        }
        else
            out.push_back(*found);
        return true;
    }
    parser.UngetToken();
    const char* start = nullptr;
    const char* end = nullptr;
    if (!parser.SkipBlock(start, end))
        return false;
    // The block is a slice of the parser's text with no terminator of its own, so it is copied
    // before it goes to a function that takes a C string.
    const std::string text(start, size_t(end - start));
    MRVPARTYPATTERN inlinePattern;
    if (!ParseInlinePartyPattern(text.c_str(), parser.GetFileName().GetText(), inlinePattern))
        return false;
    out.push_back(inlinePattern);
    return true;
}

void WarnUnrecognizedDescToken(ZP_PARSER& parser, int32_t token)
{
    if (token == UNKNOWN || token >= 50)
        parser.Warning("unrecognized token '%s'", parser.GetTokenText());
}

MRVAC_RESP::MRVAC_RESP() : GMMRVActionClass(MRV_ACTION_KIND_RESP) {}

bool MRVAC_RESP::Init(const char* name, const Vector3& where)
{
    GMMRVActionClass::Init(name, where);
    return LoadMapObjectDesc(*this, name);
}

// Returns false without calling the common Use, so the turn stamps do not move.
bool MRVAC_RESP::Use(MRVUNIT*) { return false; }

// Replaces the common check, which would hide the window on a cell with a respawn marker.
bool MRVAC_RESP::HidesInfo() { return false; }

bool MRVAC_RESP::SpawnedPartyLives() const
{
    // When the leader's id no longer leads to a unit, the whole party counts as dead.
    const MRVUNIT* leader = MRVUNIT::FromId(spawnedUnit);
    if (!leader)
        return false;
    if (leader->hp > 0)
        return true;
    // Starts at 1 because the leader has just been checked; the first missing member ends the
    // party.
    for (uint32_t i = 1;; ++i)
    {
        const MRVUNIT* member = leader->GetPartyMember(i);
        if (!member)
            return false;
        if (member->hp > 0)
            return true;
    }
}

void MRVAC_RESP::TurnUpdate()
{
    if (waitingForFirst)
    {
        ++turnCounter;
        // With firstDelay 3 the attempt comes on the third update; 0 and 1 both give the first.
        if (turnCounter >= firstDelay)
        {
            Respawn();
            // Cleared whatever Respawn did: a failed roll is not repeated next turn but waits for
            // nextDelay.
            waitingForFirst = false;
            turnCounter = 0;
        }
        return;
    }
    // The counter stands still while the party lives, so the delay starts counting only once the
    // party is found dead.
    if (onlyAfterDeath && SpawnedPartyLives())
        return;
    ++turnCounter;
    // The comparison is strict here, unlike the first delay: nextDelay 3 respawns on the fourth
    // update, and 0 on every update.
    if (turnCounter > nextDelay)
    {
        Respawn();
        turnCounter = 0;
    }
}

void MRVAC_RESP::Respawn()
{
    if (respawnCount >= maximum)
        return;
    SceneGame* game = GetSceneGame();
    // Without a game the chance is 100, which no roll exceeds.
    const int32_t chance = game ? game->GetRespawnPercent() : 100;
    // The chance rolls over 32767 (so 100 can come up) and the pattern over
    // 32768: saved games and network peers repeat these draws exactly.
    m_lastRoll = int32_t(int64_t(crt_rand()) * 100 / 32767);
    // A chance of 50 lets a roll of 50 through and stops 51. The roll is drawn before the empty
    // list is tested, so a point without patterns still uses up one random number; moving the test
    // up would shift later draws.
    if (m_lastRoll > chance || patterns.empty())
        return;
    const uint32_t index = RandomRecordIndex(uint32_t(patterns.size()));
    const ZPUID leader = gmMRVPartyPatternDatabase::CreateParty(patterns[index]);
    // The party is sent with this point before SpawnParty adds it to the scene.
    if (const MRVUNIT* made = MRVUNIT::FromId(leader); made && game)
        game->Net_SendMapObjectParty(*made, *this, 6);
    SpawnParty(leader);
    ++respawnCount;
}

void MRVAC_RESP::SpawnParty(const ZPUID& leader)
{
    // Stored before the early returns, so SpawnedPartyLives can follow the party even when there
    // is no scene to put it on.
    spawnedUnit = leader;
    SceneGame* game = GetSceneGame();
    if (!MRVUNIT::FromId(leader) || !game)
        return;
    // If the world map is not an arena scene the party exists but is not placed.
    auto* scene = dynamic_cast<GMMRV_ARENA_SCENE*>(&game->WorldMap());
    if (!scene)
        return;
    scene->AddUnit(leader, 0, sideName.GetText(), entranceHex, !scene->IsHexHidden(entranceHex));
}

bool MRVAC_RESP::RegisterDescKeywords(ZP_PARSER& parser)
{
    GMMRVActionClass::RegisterDescKeywords(parser);
    for (const RespKeyword& k : kRespKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
    return true;
}

bool MRVAC_RESP::ParseDescToken(ZP_PARSER& parser, int32_t token)
{
    if (GMMRVActionClass::ParseDescToken(parser, token))
        return true;
    switch (token)
    {
    case TRESP_PLAYSIDE:
        sideName = parser.GetString();
        sideName.MakeLower();
        return true;
    // A negative number wraps when it is made unsigned. The same happens to max_resp, where -1
    // becomes 4294967295, in practice no limit.
    case TRESP_FIRST_RESP: firstDelay = uint32_t(parser.GetInt()); return true;
    case TRESP_NEXT_RESP: nextDelay = uint32_t(parser.GetInt()); return true;
    case TRESP_RESP_IF_DIE: onlyAfterDeath = parser.GetInt() != 0; return true;
    // The result is ignored: a party that cannot be read is left out and the rest of the
    // description still loads. Repeated party lines add up in patterns.
    case TRESP_PARTY: ReadDescParty(parser, patterns, false); return true;
    case TRESP_MAXRESP: maximum = uint32_t(parser.GetInt()); return true;
    default: WarnUnrecognizedDescToken(parser, token); return false;
    }
}

bool MRVAC_RESP::WriteHeader(std::string& out)
{
    GMMRVActionClass::WriteHeader(out);
    // Count, waiting flag, counter: 2 respawns, past the first delay, at turn 4 gives "2,0,4;".
    // ReadHeader relies on this order.
    out += std::to_string(respawnCount) + "," + (waitingForFirst ? "1" : "0") + "," + std::to_string(turnCounter) +
           ";";
    return true;
}

bool MRVAC_RESP::ReadHeader(ZP_PARSER& parser)
{
    GMMRVActionClass::ReadHeader(parser);
    // Takes the semicolon left by the common header; the later GetToken calls take the commas.
    parser.GetToken();
    respawnCount = uint32_t(parser.GetInt());
    parser.GetToken();
    waitingForFirst = parser.GetInt() != 0;
    parser.GetToken();
    turnCounter = uint32_t(parser.GetInt());
    return true;
}

bool MRVAC_RESP::WriteData(std::string& out, bool withoutUnits, bool network)
{
    GMMRVActionClass::WriteData(out, withoutUnits, network);
    // The waiting flag comes first here and the count second, the reverse of the header, so the
    // two readers are not interchangeable.
    out += "ac_resp_param " + std::string(waitingForFirst ? "1" : "0") + " " + std::to_string(respawnCount) + " " +
           std::to_string(turnCounter) + "; ";
    return true;
}

bool MRVAC_RESP::SaveIn(ZP_PARSER& parser)
{
    // Without an opening brace there is nothing to read, and the point keeps its current state.
    if (parser.GetToken() != BLOCK_IN)
        return true;
    for (int32_t token = parser.GetToken(); !IsRespSaveEnd(token); token = parser.GetToken())
    {
        if (IsRespSaveWord(parser, token, MRVSAVE_AC_ENTRE_TURN, "ac_entre_turn"))
        {
            lastUseTurn = ClampTurnStamp(parser.GetInt());
            previousUseTurn = ClampTurnStamp(parser.GetInt());
        }
        else if (IsRespSaveWord(parser, token, MRVSAVE_AC_RESP_PARAM, "ac_resp_param"))
        {
            waitingForFirst = parser.GetInt() != 0;
            respawnCount = uint32_t(parser.GetInt());
            turnCounter = uint32_t(ClampTurnNumber(parser.GetInt()));
        }
        else if (IsRespSaveWord(parser, token, MRVSAVE_AC_NETWORK_ID, "ac_network_id"))
            networkId = parser.GetInt();
        else
            ReadCommonSaveItem(parser, token);
    }
    return true;
}

// The common items WriteData writes are read back too: a saved game keeps
// the point's name, owner and items.
void MRVAC_RESP::ReadCommonSaveItem(ZP_PARSER& parser, int32_t token)
{
    if (IsRespSaveWord(parser, token, MRVSAVE_AC_PLAYSIDE_MAP, "ac_playside_map"))
        SetOwner(parser.GetString());
    else if (IsRespSaveWord(parser, token, MRVSAVE_UNICNAME, "unicname"))
        caption = parser.GetString();
    else if (IsRespSaveWord(parser, token, MRVSAVE_AC_LOOT, "ac_loot"))
        SetTaken();
    else if (IsRespSaveWord(parser, token, MRVSAVE_AC_ITEMS, "ac_items"))
    {
        const SceneGame* game = GetSceneGame();
        const int32_t count = parser.GetInt();
        // The saved list replaces the items the point already holds instead of adding to them.
        items.RemoveAll();
        // With no game the database is null, and ReadSavedItemNames then reports each name as
        // unknown and adds none.
        ReadSavedItemNames(parser, count, game ? game->GetItems() : nullptr, items,
                           [](const char* name, const void*) {
                               LogWarning("MRVAC_RESP::SaveIn : unknown item '%s'", name);
                           },
                           nullptr);
    }
}
