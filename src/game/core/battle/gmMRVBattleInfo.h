#pragma once
// The battle record (BattleInfo): the pending or running battle of the game
// core, with its line in a saved game; and the tables the arena list
// "system\DEDOziziVi.ini" fills: the arenas, the battle music, the loading
// pictures of arenas by side and kind, and the difficulty rows.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <string>
#include <vector>

class GMMRV_ARENA_SCENE;
class GMMRVActionClass;
class MRVTOWN;
class MRVUNIT;

// The kinds of arena GetArenaParams answers: an open field ("plane" or
// "water"), a dungeon, a town.
enum MRV_ARENA_TYPE : int32_t
{
    MRV_ARENA_FIELD = 0,
    MRV_ARENA_DUNGEON = 1,
    MRV_ARENA_TOWN = 2,
};

// The flags of a battle: the attacker's two attack flags (both set make a
// duel; the second alone forbids retreat), a battle started by a mission
// script and the battle against a town's garrison leader.
enum BattleInfoFlag : uint32_t
{
    BATTLE_FLAG_DUEL_A = 0,
    BATTLE_FLAG_DUEL_B = 1,
    BATTLE_FLAG_SCRIPTED = 2,
    BATTLE_FLAG_GARRISON = 3,
};

struct BattleInfo
{
    MRVUNIT* attacker = nullptr;
    MRVUNIT* defender = nullptr;
    MRVTOWN* town = nullptr;
    // The defender's hex (a town's hex for a town battle).
    int32_t node = -1;
    // The hex the attacker came from: its previous hex when set, else its
    // hex; -1 for none.
    int32_t attackerHex = -1;
    // The arena file; empty until chosen (a mission script may preset it).
    CString arenaName;
    bool flags[4] = {false, false, false, false};
    // The map object whose guardian fights, when there is one.
    GMMRVActionClass* target = nullptr;
    // The race name of the side that commands the neutral party, empty for
    // none.
    CString neutralsSide;
    // The network seats of the battle: the seated sides' race names and
    // their confirmations.
    CDynamicArray<CString> netSides;
    CDynamicArray<uint8_t> netReady;

    // Frees both texts and both lists; the other fields stay.
    void Clear();
    // Copies every field, the lists element by element.
    void Assign(const BattleInfo& other);
    // Back to a freshly constructed record.
    void Reset();
    bool IsDuel() const { return flags[BATTLE_FLAG_DUEL_A] && flags[BATTLE_FLAG_DUEL_B]; }
    // The saved game's line "start_battle ...;" (map objects numbered by
    // their place in the world scene's list, -1 without).
    std::string FormatStartBattle(const GMMRV_ARENA_SCENE* world) const;
};

// One arena of the list: its name, scene file, race name (lower case, "*"
// for any), music, land type, time word and code.
struct MRVARENAENTRY
{
    CString name;
    CString scene;
    CString playside;
    CString music;
    CString type;
    CString time;
    int32_t code = 0;
};

// A loading picture of an arena: its kind (0 "plane", 2 "town", 3 any other
// word) and picture.
struct MRVARENASPLASH
{
    int32_t kind = 0;
    CString screen;
};

// The loading pictures of one side (its name in lower case).
struct MRVARENASPLASHSIDE
{
    CString side;
    std::vector<MRVARENASPLASH> screens;
};

// The kind of a loading picture's kind word, compared exactly.
int32_t ArenaSplashKind(const char* word);

// The index a draw of the run-time library's rand() picks among count
// candidates (value x count / 32768); count must not be 0.
uint32_t RandIndex(int32_t randValue, uint32_t count);
