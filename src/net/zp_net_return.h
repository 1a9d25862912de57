#pragma once
// The messages that bring a player back into a running game: the return
// request and its reply, the reconnect request, the player list the main
// machine answers with, the game-state request, the game state itself, its
// ready message and the reconnect success. The player list and the game
// state are also the second and third record of the replay file. Every
// reader checks the size field, the fixed part, the counts and the string
// offsets against the message and says why it refused one.

#include "kernel/zp_random.h"

#include <cstdint>
#include <string>
#include <vector>

struct LobbySide;

constexpr uint32_t ZP_NM_RETURN_GAME_REQUEST = 121;
constexpr uint32_t ZP_NM_RETURN_GAME_REPLY = 122;
constexpr uint32_t ZP_NM_RECONNECT_REQUEST = 123;
constexpr uint32_t ZP_NM_PLAYERS_INFO = 124;
constexpr uint32_t ZP_NM_GAME_STATE_REQUEST = 125;
constexpr uint32_t ZP_NM_GAME_STATE = 126;
constexpr uint32_t ZP_NM_GAME_STATE_READY = 127;
constexpr uint32_t ZP_NM_RECONNECT_SUCCESS = 128;
// The state source cannot write an asked-for game state yet (a battle is
// under way, a unit is busy): sent peer to peer to the asking machine every
// few seconds while that lasts, each one starting its wait for the state
// again. A source that sends nothing is still given up after the wait.
constexpr uint32_t ZP_NM_GAME_STATE_HELD = 130;

constexpr uint32_t NM_RETURN_FLAG_SIZE = 29;  // 121, 122, 123
constexpr uint32_t NM_RETURN_PLAYER_SIZE = 28; // 125, 127, 128, 130
constexpr uint32_t NM_PLAYERS_INFO_SIZE = 42;
constexpr uint32_t NM_PLAYER_RECORD_SIZE = 49;
constexpr uint32_t NM_GAME_STATE_SIZE = 56;
// The roll-call number of a players info that answers no reconnect (the
// replay file's).
constexpr uint32_t NM_NO_ROLL_CALL = 4294967295u;

// 121, 122 and 123: a player id at +20 and one byte at +28 (return mode or
// permit).
bool BuildReturnFlagMessage(std::vector<uint8_t>& out, uint32_t type, uint64_t player, uint8_t flag);
bool ReadReturnFlagMessage(const uint8_t* message, uint32_t size, uint64_t& player, uint8_t& flag,
                           std::string& reason);
// 125, 127 and 128: a player id at +20.
bool BuildReturnPlayerMessage(std::vector<uint8_t>& out, uint32_t type, uint64_t player);
bool ReadReturnPlayerMessage(const uint8_t* message, uint32_t size, uint64_t& player, std::string& reason);

// One 49-byte player record of ZP_NM_PLAYERS_INFO.
struct NetPlayerRecord
{
    std::string side;
    std::string name;
    uint64_t playerId = 0;
    int32_t slot = -1;
    int32_t priority = -1;
    // 0 connected player, 1 not connected (every computer side), 2 connected
    // and returning.
    uint32_t kind = 1;
    int32_t lord = 0, cash = 0, res = 0, exp = 0;
    float pauseTime = 0.f;
    uint8_t waitingPlayer = 0;
};

struct NetPlayersInfo
{
    uint64_t player = 0; // the recording player, or the requester of a reconnect
    uint8_t tryAgain = 0;
    uint8_t rejected = 0;
    uint32_t rollCall = NM_NO_ROLL_CALL;
    std::vector<NetPlayerRecord> records;
};

bool BuildPlayersInfo(std::vector<uint8_t>& out, const NetPlayersInfo& info);
bool ReadPlayersInfo(const uint8_t* message, uint32_t size, NetPlayersInfo& out, std::string& reason);

// The kind of a side record in a player record.
uint32_t PlayerKindOf(const LobbySide& record);
// A side record as a player record (kind from connected and returning) and
// back (connected, returning and the waiting flag follow the kind; the state
// request is cleared).
NetPlayerRecord MakePlayerRecord(const LobbySide& record);
void FillFromPlayerRecord(LobbySide& record, const NetPlayerRecord& player);

// ZP_NM_GAME_STATE, the state a game began from or a running machine serves:
// the last game sequence in the state, the game clock, the game random
// stream (four words and the draw counter) and the saved game.
struct NetGameState
{
    uint32_t sequence = 0;
    float clock = 0.f;
    uint32_t random[4] = {};
    uint16_t draws = 0;
    std::vector<uint8_t> bytes;
};

// The game random stream's state into the game state, and out of it.
void SetGameStateRandom(NetGameState& state, const RANDOM_STATE& random);
RANDOM_STATE GameStateRandom(const NetGameState& state);

bool BuildGameStateMessage(std::vector<uint8_t>& out, const NetGameState& state);
bool ReadGameStateMessage(const uint8_t* message, uint32_t size, NetGameState& out, std::string& reason);
