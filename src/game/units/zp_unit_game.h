#pragma once
// The game as the units see it. UnitGameState is what they read (game mode,
// time of day, difficulty, network and play flags, the databases, the two
// scenes and the map's zones); UnitSides and UnitRequests (their own headers)
// are the sides they look up and what they tell the game. The game core
// implements UnitGame through the scene's interface (SceneGame, which adds
// what only the scene asks) and registers itself with SetSceneGame, which
// sets it here too. Without a registered game the units play alone: nothing
// is asked or told.

#include "game/units/zp_unit_requests.h"
#include "game/units/zp_unit_sides.h"
#include "kernel/zp_array.h"
#include "kernel/zp_random.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class ArenaCamera;
class GameDatabases;
class UnitMap;
class ZP_MEL_OBJECT;
class gmMRVItemDatabase;
class gmMRVMapObjectDatabase;
class gmMRVShipDatabase;
class gmMRVUnitDescDatabase;
class MRVUNIT;

// The game core's modes, by which most per-frame behaviour is chosen.
enum MRV_GAME_MODE : int32_t
{
    MRV_GAME_MODE_NONE = 0,
    MRV_GAME_MODE_MAIN_MENU = 1,
    MRV_GAME_MODE_WORLD_MAP = 2,
    MRV_GAME_MODE_ARENA = 3,
    MRV_GAME_MODE_MAP_COMPLETE = 4,
    MRV_GAME_MODE_MISSION_END = 5,
    MRV_GAME_MODE_TOWN_VIEW = 6,
    MRV_GAME_MODE_TOWN_UNITS = 7,
    MRV_GAME_MODE_PARTY_INVENTORY = 8,
    MRV_GAME_MODE_START_BATTLE = 9,
    // The stat inventory.
    MRV_GAME_MODE_INVENTORY = 10,
    // A script or mission video, then the world map.
    MRV_GAME_MODE_VIDEO = 11,
    // The mission video before the map starts.
    MRV_GAME_MODE_MISSION_VIDEO = 12,
    MRV_GAME_MODE_LOGO_VIDEO = 13,
    MRV_GAME_MODE_INTRO_VIDEO = 14,
    // Never entered; the frame update treats it like the intro video.
    MRV_GAME_MODE_LIKE_INTRO_VIDEO = 15,
    MRV_GAME_MODE_CREDITS = 16,
    MRV_GAME_MODE_NET_LOBBY = 17,
    // Joining a network game.
    MRV_GAME_MODE_NET_JOINING = 18,
};

class UnitGameState
{
public:
    virtual ~UnitGameState() = default;

    MRV_GAME_MODE GetGameMode() const { return MRV_GAME_MODE(gameMode); }
    bool InArena() const { return gameMode == MRV_GAME_MODE_ARENA; }
    bool OnWorldMap() const { return gameMode == MRV_GAME_MODE_WORLD_MAP; }

    // The two scenes: the world map and the battle arena.
    virtual UnitMap& WorldMap() = 0;
    virtual UnitMap& ArenaMap() = 0;
    // The scene of the current battle steps: the arena in the arena and
    // while a battle starts, else the world map.
    UnitMap& BattleMap();
    // Named zones of the arena map ("sn_melee" and the like).
    virtual bool IsHexInZone(const char* name, int32_t hex) const = 0;
    // The index of the first of the world-map hexes that a visible unit
    // hostile to the unit's side controls (the computer opponent's zone map),
    // -1 when none does.
    virtual int32_t FindFirstHexInHostileZone(const CDynamicArray<uint32_t>& hexes, const MRVUNIT& unit) = 0;
    // The unit of a network game's unit id, or null (no network game: null).
    virtual MRVUNIT* FindNetUnit(uint32_t) { return nullptr; }
    // Whether a human side sees the world-map hex.
    bool IsHexSeenByHumanSide(int32_t hex);

    // The databases: those set on their own (tests, tools) take the place of
    // those of the game databases.
    gmMRVUnitDescDatabase* GetUnitDescs() const;
    gmMRVItemDatabase* GetItems() const;
    const gmMRVShipDatabase* GetShips() const;
    // The map-object profiles: the one set on its own, else the game
    // databases', else the process-wide database.
    gmMRVMapObjectDatabase* GetMapObjects() const;

    // The acting unit: the selected one here; the game core answers by its
    // game mode (in a battle the arena's active unit, which every machine of
    // a network game agrees on).
    virtual ZPUID GetActiveUnitId() const { return activeUnit; }
    int32_t GetUnitsLevelCap() const { return unitsLevelCap; }
    // The run speed, 1 when 0 or less.
    float GetWorldmapRunSpeed() const { return worldmapRunSpeed > 0.0f ? worldmapRunSpeed : 1.0f; }
    bool Net_IsLocalTurn() const { return networkGame != 0 && localTurn; }
    bool Net_IsLocalTurnOrOffline() const { return networkGame == 0 || localTurn; }

    // What the units, the scene and the computer opponent read of the state
    // (the fields below say what each is).
    int32_t GetTimeOfDay() const { return timeOfDay; }
    int32_t GetDifficulty() const { return difficulty; }
    int32_t GetSceneStartKind() const { return sceneStartKind; }
    int32_t GetTurnNumber() const { return turnNumber; }
    int32_t GetGameKind() const { return gameKind; }
    int32_t GetBattleFinishState() const { return battleFinishState; }
    bool IsApplyingReceivedCommand() const { return applyingReceivedCommand; }
    bool IsReplay() const { return replay; }
    bool IsAutoGameMode() const { return autoGameMode; }
    GameDatabases* GetDatabases() const { return databases; }
    // The unit and item databases set on their own, null when none is.
    gmMRVUnitDescDatabase* GetOwnUnitDescDatabase() const { return unitDescDatabase; }
    gmMRVItemDatabase* GetOwnItemDatabase() const { return itemDatabase; }
    // The game's random stream, which the units draw from.
    RANDOM& GameRandom() { return gameRandom; }
    const ZPUID& GetWorldMapGroup() const { return worldMapGroup; }
    const ZPUID& GetArenaGroup() const { return arenaGroup; }
    bool IsInstantMove() const { return instantMove; }
    int32_t GetCursorHex() const { return cursorHex; }
    bool IsGodMode() const { return godMode; }
    bool AreBubblesSuppressed() const { return suppressBubbles; }
    bool IsNetworkGame() const { return networkGame != 0; }
    // The selected unit as it is set, whatever the game mode (null id for
    // none); GetActiveUnitId is the acting one.
    const ZPUID& GetSelectedUnitId() const { return activeUnit; }
    bool IsSideHuman() const { return sideHuman; }
    bool IsAttackWithoutMove() const { return attackWithoutMove; }
    const ZPUID& GetCoverUnit() const { return coverUnit; }
    ArenaCamera* GetArenaCamera() const { return arenaCamera; }

    // What the scene sets: the scene group of the arena's units; the unit
    // that takes another's place (a morph, or the base unit again) is
    // selected, or covers, where that one was; a right click's information
    // screen of a map object is up or gone.
    void SetArenaGroup(const ZPUID& group) { arenaGroup = group; }
    void ReplaceMarkedUnit(const ZPUID& from, const ZPUID& to)
    {
        if (activeUnit == from)
            activeUnit = to;
        if (coverUnit == from)
            coverUnit = to;
    }
    void SetRightClickInfoShown(bool shown) { rightClickInfo = shown; }

protected:
    // The state itself: the game core sets it and keeps it open to its
    // owners, the tools and the tests.
    // An MRV_GAME_MODE; an int so that it is set and read like the other
    // numbers of the state.
    int32_t gameMode = MRV_GAME_MODE_WORLD_MAP;
    // 0..3, morning first.
    int32_t timeOfDay = 0;
    int32_t difficulty = 0;
    // How the mission scene was started (0 a new mission) and the world
    // map's turn number.
    int32_t sceneStartKind = 0;
    int32_t turnNumber = 0;
    int32_t gameKind = 0;
    // 0 while a battle runs.
    int32_t battleFinishState = 0;
    bool applyingReceivedCommand = false;
    bool replay = false;
    bool autoGameMode = false;
    // The world map's "UnitsLevelCap", -1 when unset.
    int32_t unitsLevelCap = -1;
    GameDatabases* databases = nullptr;
    gmMRVUnitDescDatabase* unitDescDatabase = nullptr;
    gmMRVItemDatabase* itemDatabase = nullptr;
    gmMRVShipDatabase* shipDatabase = nullptr;
    gmMRVMapObjectDatabase* mapObjectDatabase = nullptr;
    RANDOM gameRandom{"game"};
    // The scene groups that hold the units' scenes on the world map and in
    // the arena.
    ZPUID worldMapGroup;
    ZPUID arenaGroup;
    // World-map walking: the run speed ("fWorldmapRunSpeed") and the
    // instant-move flag.
    float worldmapRunSpeed = 1.0f;
    bool instantMove = false;
    // The world map's hex under the cursor, -1 for none.
    int32_t cursorHex = -1;
    bool godMode = false;
    bool suppressBubbles = false;
    // Network game: the flag and whether the acting side plays here.
    uint8_t networkGame = 0;
    bool localTurn = true;
    // The selected unit (null id for none) and whether the side playing now
    // is human.
    ZPUID activeUnit;
    bool sideHuman = true;
    // Whether arena units attack without walking first, and the unit that
    // covers the attacked one.
    bool attackWithoutMove = false;
    // Set while a right click's information screen of a map object is up.
    bool rightClickInfo = false;
    ZPUID coverUnit;
    // The battle camera the game runs, null without one; a blow aimed at a
    // living unit asks it to refresh its view.
    ArenaCamera* arenaCamera = nullptr;
};

class UnitGame : public UnitGameState, public UnitSides, public UnitRequests
{
};

// The game the units play in, or null.
UnitGame* GetUnitGame();
// Registers the game (null clears it).
void SetUnitGame(UnitGame* game);

// Joins "MRV_MainChain" (group 0), enabling it, so the entity is stepped each
// frame; false without a kernel.
bool JoinMainChain(ZP_MEL_OBJECT& entity);

// The battle-message settings ("ArenaBattleMessageFont", the colours) the
// units' floating texts use.
namespace BattleMessageSettings {
extern CString ArenaBattleMessageFont;
extern CString WorldmapBattleMessageFont;
extern int32_t DefaultBattleMessageColor;
extern int32_t ErrorBattleMessageColor;
extern int32_t HealBattleMessageColor;
extern int32_t DamageBattleMessageColor;
extern int32_t BuffBattleMessageColor;
extern int32_t DebuffBattleMessageColor;
// An effect that failed on its target, and one that took hold.
extern int32_t SkillFailedBattleMessageColor;
extern int32_t SkillSucceededBattleMessageColor;
// The font of the game mode: the arena's in the arena, else the world map's.
const CString& MessageFont(const UnitGameState* game);
} // namespace BattleMessageSettings
