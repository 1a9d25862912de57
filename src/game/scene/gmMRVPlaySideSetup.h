#pragma once
// PlaySideSetup: what the game states for a side before a mission starts
// (who plays it, the player's network identity and name, team, lord type,
// the start-condition levels and the pause time left), kept in one
// process-wide table keyed by race name. The network lobby keeps its player
// list in records of the same type; the saved game writes that list as
// "network_player" blocks.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <string>
#include <vector>

class ZP_PARSER;

struct PlaySideSetup
{
    CString race;
    int32_t playerType = 0;
    uint64_t net_id = 0;
    CString name;
    int32_t team = -1;
    int32_t lord_type = 1;
    int32_t start_bonus = 0;
    int32_t res_grow = 0;
    int32_t exp_grow = 0;
    int32_t lobbyNumber = -1;
    bool connected = false;
    bool lobbyFlags[9] = {};
    CDynamicArray<uint64_t> firstLobbyList;
    uint32_t lobbyProgress = 0;
    float pause_left = 0.0f;
    CDynamicArray<uint64_t> secondLobbyList;

    // Every field of the source into the target, in field order.
    static PlaySideSetup& Copy(const PlaySideSetup& source, PlaySideSetup& target);
    // Whether the network identity is one: its upper half is not 0 or its
    // lower half is 16 or more.
    bool HasValidNetId() const { return (net_id >> 32) != 0 || (net_id & 0xFFFFFFFFu) >= 16; }
};

// The percentage a start-condition level selects: 100, 150, 300, 1000,
// 1500, 2000 for levels 0 to 5, 100 for any other.
int32_t PlaySideSetupPercent(int32_t level);

// The table's index of the record of the race (same text, both empty, or
// equal without regard to case), made at the end with create; -1 when none.
// An index stays valid while the table lives: hold one rather than the
// record, whose place moves when the table grows.
int32_t FindPlaySideSetupIndex(const char* race, bool create);
// The record at that index; the static empty record for any other index.
PlaySideSetup& GetPlaySideSetup(int32_t index);
uint32_t GetPlaySideSetupCount();
// The record of the race, or null; made with create. The record itself
// lives in stable storage and stays valid until the table is emptied.
PlaySideSetup* FindPlaySideSetup(const char* race, bool create);
// Empties the table.
void ClearPlaySideSetups();

// A network id written as plain decimal digits that fit 64 bits; false
// (out unchanged) for anything else: a sign, a blank, other characters, too
// large a value.
bool ParsePlaySideNetId(const char* text, uint64_t& out);

// The keywords of the "network_player" block, with the ids the saved game's
// header gives them.
enum NETWORK_PLAYER_TOKEN : int32_t
{
    NETWORK_PLAYER_NAME = 58,
    NETWORK_PLAYER_BLOCK = 170,
    NETWORK_PLAYER_RACE = 171,
    NETWORK_PLAYER_NET_ID = 172,
    NETWORK_PLAYER_LORD_TYPE = 173,
    NETWORK_PLAYER_START_BONUS = 174,
    NETWORK_PLAYER_RES_GROW = 175,
    NETWORK_PLAYER_EXP_GROW = 176,
    NETWORK_PLAYER_PAUSE_LEFT = 177,
};
void AddNetworkPlayerKeywords(ZP_PARSER& parser);

// The record as a "network_player" block.
void WriteNetworkPlayer(const PlaySideSetup& record, std::string& out);
// One block, the parser (holding the keywords above) standing after
// "network_player": the record gets every field it can read (the others
// keep their initial values; a bad net_id reads as 0). True when the whole
// block was well formed; false with a log line when it was not, and when no
// "{" follows (the token is left to the caller) or the text ends first.
bool ReadNetworkPlayer(ZP_PARSER& parser, PlaySideSetup& out);
// Reads the "network_player" blocks of a text into records. False, with a
// log line, at the first malformed block; the records read before it are
// kept.
bool ReadNetworkPlayers(const char* text, size_t length, std::vector<PlaySideSetup>& out);
