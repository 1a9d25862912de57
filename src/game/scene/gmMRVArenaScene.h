#pragma once
// GMMRV_ARENA_SCENE: one playing field of the game, in one of two roles, the
// world map ("Worldmap") or the battle arena ("Battle Arena"). It holds the
// sides, the placed units, the towns and map objects, the land per race, the
// queue of script events, the trigger zones and the arena's cells and
// banners. Everything it shows lives in the scene graph under its root group
// and is referred to by id, resolved at each use.
//
// A scene that lives outside a scene graph (tests, tools) may be given its
// hex map, movement graph, cell flags and hidden cells by hand; what is set
// by hand takes the place of what the scene would look up.

#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/units/zp_unit_map.h"
#include "game/units/zp_unit_sides.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct BannerDesc;
class GMMRVActionClass;
class HexGraph;
class MRVUNIT;
struct MRVEFFECT;
class RANDOM;
class SceneGame;
class ZPHexmap;
class ZP_SCENE;
struct HexArenaPlacement;
struct HexArenaReport;
struct HexmapUnitEntry;
class UnitTown;
class MRVTOWN;
class ZPIGObject;
class ZP_PARSER;
class ZP_ATTRIBUTES;
struct MRVITEM;
struct HexmapQuest;

// What a hex holds: whether its graph node is blocked or occupied, whether a
// unit's footprint covers it, the unit (or banner) and the map object found
// there and the cell's world centre.
struct MRVHEXINFO
{
    bool blocked = true;
    bool occupied = false;
    int32_t hex = -1;
    ZPUID unitId;
    ZPUID objectId;
    float centre[3] = {0.0f, 0.0f, 0.0f};
};

// A posted script event: its name, two texts and a number, its further
// named values (none when null; shared by copies, never changed once
// posted), and the serial number the scene gave it.
struct MRVSCRIPTEVENT
{
    CString name;
    CString param1;
    CString param2;
    int32_t param3 = 0;
    std::shared_ptr<ZP_ATTRIBUTES> attributes;
    int32_t serial = 0;
    // The quests before this index have seen the event: one held over by
    // the frame's bound on quest runs goes on from there.
    uint32_t firstQuest = 0;
};

// A trigger zone copied from the map: its name, kind, parameter, cells and
// the race ids it applies to.
struct MRVTRIGGERZONE
{
    CString name;
    int32_t kind = 0;
    int32_t parameter = 0;
    CDynamicArray<int32_t> hexes;
    CDynamicArray<int32_t> races;

    // The shared empty zone an index past the zone list yields.
    static const MRVTRIGGERZONE& GetEmpty();
};

// The marker slots of an arena cell: slot 0 is the cell group itself, the
// others its named children. Bit i of a cell's masks belongs to slot i.
enum : uint32_t
{
    ARENA_CELL_SLOT_COUNT = 28,
    ARENA_MARK_BASE = 1,
    ARENA_MARK_SIDE = 2,    // 2..7: the active unit's move-area edges
    ARENA_MARK_ASIDE = 8,   // 8..13: a highlighted unit of the side played here
    ARENA_MARK_ESIDE = 14,  // 14..19: any other highlighted unit
    ARENA_MARK_MOVE = 20,
    ARENA_MARK_AMOVE = 21,
    ARENA_MARK_EMOVE = 22,
    ARENA_MARK_AHILIGHT = 23,
    ARENA_MARK_EHILIGHT = 24,
    ARENA_MARK_BANNER = 25,
    ARENA_MARK_ATARGET = 26,
    ARENA_MARK_ETARGET = 27,
};
// The names of the children of slots 1..27, in slot order ("Base" first).
extern const char* const kArenaCellMarkerNames[ARENA_CELL_SLOT_COUNT - 1];

// One arena cell record: which markers show and which are wanted, the six
// neighbours (-1 outside the field), the marker objects and the two banner
// bytes (0 the player's banner, 1 the enemy's).
struct MRVARENACELL
{
    uint32_t shownMask = 0;
    uint32_t markerMask = 0;
    // Nothing in the scene sets it; the wanted set is the union of both.
    uint32_t secondMask = 0;
    int32_t neighbours[6] = {-1, -1, -1, -1, -1, -1};
    ZPIGObject* slots[ARENA_CELL_SLOT_COUNT] = {};
    uint8_t banner[2] = {0, 0};

    void Reset() { *this = MRVARENACELL(); }
    // The shared record an index outside the list yields; kept in its new
    // form.
    static MRVARENACELL& GetEmpty();
    // The six neighbours of the cell of a W x H field, in the cell records'
    // order: even columns (+1,0) (0,+1) (-1,0) (-1,-1) (0,-1) (+1,-1), odd
    // columns (+1,+1) (0,+1) (-1,+1) (-1,0) (0,-1) (+1,0).
    static void ComputeNeighbours(int32_t cell, int32_t width, int32_t height, int32_t (&out)[6]);
};

// What the arena's markers take from the game around the scene each frame;
// the game core fills it. Without a hook the answer is the plain one (no
// skill targets, no covering units, every side controlled here).
struct MRVARENAMARKERINPUTS
{
    // 0 base plates everywhere, 1 the move areas only, 2 no move markers.
    int32_t gridDisplayMode = 1;
    // Bit 0 the automatic game, bit 7 path arrows on.
    uint32_t coreFlags = 0x86;
    bool debugToggle = false;
    // The core is choosing a covering unit.
    bool choosingCover = false;
    // 2 while a skill is being aimed.
    int32_t targetingMode = 0;
    // The aimed skill's target kind (2 and 4 are friendly).
    int32_t skillTargetKind = 0;
    bool mouseOverInterface = false;
    bool cameraRotating = false;
    // A cursor hex given by hand (tools, tests) instead of the mouse's.
    bool cursorByHand = false;
    int32_t cursorHex = -1;
    class PathArrows* pathArrows = nullptr;
    std::function<bool(const MRVUNIT& unit)> isControlledSide;
    std::function<void(int32_t hex, CDynamicArray<ZPUID>& out)> collectSkillTargets;
    std::function<bool(const MRVUNIT& unit)> canUseSkillOn;
    std::function<void(MRVUNIT& mover, int32_t hex, CDynamicArray<ZPUID>& out)> collectCoveringUnits;
};

// One start place of an arena ("hexinfo" locator): its position, order and
// hex (-1 for start places, the locator's hex for banner places).
struct MRVARENASTART
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t order = 0;
    int32_t hex = -1;
};

// A field object of a saved battle, and a unit of one.
struct MRVARENAOBJECTRECORD
{
    int32_t hex = -1;
    int32_t type = -1;
    int32_t angle = 0;
    int32_t paintSet = 0;
};
struct MRVARENAUNITRECORD
{
    ZPUID unit;
    int32_t hex = -1;
    float facing = 0.0f;
};

// The inputs of the last arena marker updates.
struct MRVMARKERCACHE
{
    bool moveShown = false;
    int32_t gridMode = 0;
    const void* moveActive = nullptr;
    const void* moveHighlighted = nullptr;
    bool selectKeyHeld = false;
    bool pathShown = false;
    const void* targetActive = nullptr;
    const void* targetHighlighted = nullptr;
    int32_t cursorHex = -1;
    // Where the units stood and what the active one had spent: a unit that
    // walked or acted needs its markers again.
    int32_t moveActiveHex = -1;
    int32_t moveActiveSpent = -1;
    int32_t moveHighlightedHex = -1;
    int32_t targetActiveHex = -1;
};

// The scene's sides: an owning list whose only virtual operation is its
// destructor.
class MRVPLAYSIDELIST
{
public:
    MRVPLAYSIDELIST() = default;
    virtual ~MRVPLAYSIDELIST();
    MRVPLAYSIDELIST(const MRVPLAYSIDELIST&) = delete;
    MRVPLAYSIDELIST& operator=(const MRVPLAYSIDELIST&) = delete;

    uint32_t GetCount() const { return uint32_t(m_sides.size()); }
    // Null for an index outside the list.
    MRV_PLAYSIDE* Get(uint32_t index) const { return index < m_sides.size() ? m_sides[index].get() : nullptr; }
    MRV_PLAYSIDE* Add(std::unique_ptr<MRV_PLAYSIDE> side);
    // Deletes the first side and moves the last into its place until the
    // list is empty.
    void DeleteAll();
    // The sides named come first, in the order of the names.
    void Reorder(const char* const* names, uint32_t count);

private:
    std::vector<std::unique_ptr<MRV_PLAYSIDE>> m_sides;
};

class GMMRV_ARENA_SCENE final : public UnitMap
{
public:
    // The battle arena.
    GMMRV_ARENA_SCENE() : GMMRV_ARENA_SCENE(false, "Battle Arena") {}
    GMMRV_ARENA_SCENE(bool isWorldMap, const char* sceneName);
    ~GMMRV_ARENA_SCENE() override;
    GMMRV_ARENA_SCENE(const GMMRV_ARENA_SCENE&) = delete;
    GMMRV_ARENA_SCENE& operator=(const GMMRV_ARENA_SCENE&) = delete;

    // --- Lifecycle (gmMRVArenaScene.cpp) ---
    // The scene file as the scene's contents: a new root group, the file's
    // digest, the file in the background group. False for a null name or
    // when the root group cannot be made.
    bool LoadScene(const char* fileName);
    void LoadBackgroundScene(const char* fileName);
    // The six race sides and the logic map for the loaded map.
    void InitPlaySides();
    // Unloads everything of one map or battle.
    void Clear();
    // The scene's hex map: the one set by hand, else the cached id, else
    // the first hex map under the root group; null when none.
    ZPHexmap* GetHexmap() const override;
    int32_t GetHexUnderCursor() const;
    MRV_PLAYSIDE* FindPlaySide(const char* raceName) const;
    MRV_PLAYSIDE* GetOrAddPlaySide(const char* raceName);
    void DeleteSides();
    // Sets one side up for the mission (gmMRVArenaSceneTurns.cpp).
    void InitPlaySide(const char* raceName, uint32_t defaultTeam);
    bool AddTown(const ZPUID& townId);
    // A capital razed by a side: the script events, the town off the town
    // list and the map (it is freed), the cell's destroy object in its place
    // and "LastCapital" when one capital is left (gmMRVTownUse.cpp).
    void DestroyTown(MRVTOWN& town, const char* destroyingSide);
    // The map's units inside a town at mission start: those with the
    // town-leader flag (8) lead it, the others with their parties leave the
    // unit list for its garrison (gmMRVTownUse.cpp).
    void TakeTownUnits(MRVTOWN& town, const CDynamicArray<ZPUID>& cellUnits);
    // Deletes every listed unit object and empties the list.
    void DeleteUnits();
    // Destroys every listed map object (without RemoveLinkedObject and
    // without touching the hex map) and empties both lists.
    void DeleteMapObjects();
    // The per-frame steps: with grant each unit may take its next step
    // (unless the scene is busy); with mark its redraw mark is set.
    void UpdateUnits(float t, bool grant, bool mark = false);
    void AnimateUnits();
    // The arena's step: a press of the save action saves the scheme; then
    // the units' update.
    void UpdateArena(float t);
    // Hides the whole scene (the units keep their places and release their
    // scenes) or shows it again (the units the current side sees reload
    // theirs and fade in; one on water with a ship boards it).
    void SetVisible(bool hide);
    void HideUnitScene(MRVUNIT& unit);
    void ShowUnitScene(MRVUNIT& unit);
    void LinkUnitsToHexmap();

    // --- UnitMap ---
    HexGraph* GetGraph() const override;
    bool HasGrass() const override { return hasGrass; }
    const CDynamicArray<ZPUID>& GetUnits() const override { return Units; }
    uint32_t GetCellFlags(int32_t hex) const override;
    bool IsHexHidden(int32_t hex) const override;
    // The move order: clears the animation request, pushes an ordered path
    // build, stores the target and the request and selects the unit.
    void MoveUnitToHex(MRVUNIT& unit, int32_t hex) override;
    MRVUNIT* GetUnitCoveringHex(int32_t hex) const override;
    uint32_t CountUnitsAtHex(int32_t hex) const override;
    void GetUnitsOnHexes(const CDynamicArray<uint32_t>& cells, const char* sideName, bool ownSide,
                         CDynamicArray<ZPUID>& out) const override;
    // Marks the hexes of the living units occupied (and clears the mark
    // elsewhere).
    void PlaceUnitsOnHexes() override;
    bool GetHexesInRadius(int32_t hex, int32_t limit, CDynamicArray<uint32_t>& out) const override;

    // --- Units (gmMRVArenaSceneUnits.cpp) ---
    void AddUnit(const ZPUID& unit) { Units.Add(unit); }
    bool RemoveUnit(const ZPUID& unit);
    // Places a unit: a network id, the list, the scene's graph, the ship
    // state of its hex, the mode, its side (when given) and its hex; then
    // the occupied marks. False for an id without a unit.
    bool AddUnit(const ZPUID& id, int32_t mode, const char* sideName, int32_t hex, bool loadScene);
    // The scripts' move order: true at once when the unit stands on the
    // hex; else an ordered path build (0x10002) to it. False for an id
    // without a unit.
    bool MoveUnitToHex(bool createPath, const ZPUID& id, int32_t hex);
    // The unit leaves its list or party and is placed again as a leader (a
    // dead one with 1 hit point).
    bool UnlinkUnit(MRVUNIT& unit, const char* sideName, int32_t hex, int32_t mode);
    // Takes the unit off the list; with searchParties also out of the party
    // or reserve of a listed leader.
    bool RemoveUnit(MRVUNIT& unit, bool searchParties);
    // The occupied mark of the mission's placement: on the world map units
    // inside objects or towns stand nowhere, and with aliveOnly a party
    // without hit points is left out; elsewhere a unit without hit points.
    // Each unit marked is also put onto its hex (the position of its own
    // hex graph's cell, else the map cell's centre), unless it is still
    // walking its path.
    void PlaceUnitsOnHexes(bool aliveOnly);
    void PutUnitOnItsHex(MRVUNIT& unit) const;
    // The first listed unit of the side (any unit for null), and the next
    // living one after previous; null id when none. An invalid entry logs
    // an error and is passed over.
    ZPUID FindFirstSideUnit(const char* sideName, bool skipWalls) const;
    ZPUID FindNextSideUnit(const ZPUID& previous, const char* sideName, bool skipWalls) const;
    // The active unit: a null id clears it (true); an id not placed here
    // clears it and answers false.
    bool SetActiveUnit(const ZPUID& id, bool resetStates = false);
    // SetActiveUnit's parts: in a battle the active unit ends its activation
    // (next follows a morph that took its place) and the new one begins
    // its own; on the world map the new one's walk stops short of the hexes
    // other units hold.
    void EndActivation(ZPUID& next);
    void BeginActivation(MRVUNIT& unit);
    void TrimPlannedPath(MRVUNIT& unit);
    void SetActiveUnitId(const ZPUID& id) { ActiveUnitId = id; }
    const ZPUID& GetActiveUnit() const { return ActiveUnitId; }

    // --- Orders by unique name (gmMRVArenaSceneOrders.cpp) ---
    // A placed unit or a member of a placed unit's party (any case).
    MRVUNIT* FindUnitByUnicName(const char* name) const;
    bool WalkUnit(const char* name, int32_t hex, bool createPath);
    // The ordered attack (24) or action (25) with the approach pushed on
    // top; a unit already next to its target stops the approach at once.
    bool OrderUnitAttack(const ZPUID& targetId, const ZPUID& attackerId, int32_t hex, bool value1, bool value2);
    bool OrderUnitAction(const ZPUID& actorId, const ZPUID& targetId, bool value1, bool value2);
    // The target by name (its hex then counts) or the unit on the hex.
    bool UnitAttackByName(const char* targetName, const char* attackerName, int32_t hex, bool value1, bool value2);
    // Sets the unit onto a hex of the map at once; false outside it.
    bool MoveUnitToPoint(const char* name, int32_t hex);
    // The unit enters the map object on the hex (a town takes it into its
    // garrison); false without one.
    bool MoveUnitIntoObject(const char* name, int32_t hex);
    bool SetUnitOnOff(const char* name, bool off);
    bool UnlinkUnit(const char* name, const char* sideName, int32_t hex, int32_t mode);
    // The dialog name, kept only when "resources/Dialogs/<name>.dlg" opens.
    bool SetUnitDialog(const char* name, const char* dialog);
    MRVUNIT* CreateUnitFromProfile(const char* profile, bool loadScene, bool noVeteran, bool storyVeteransOnly);
    // Takes the unit off the list (or its party) and destroys it.
    void DeleteUnit(MRVUNIT* unit, bool searchParties);
    void RemoveSummonedUnits(bool keepWorldMapSummons);
    // A world-map summon's loot, town and knock-out effect as it goes.
    void LeaveWorldMapAsSummon(MRVUNIT& unit, SceneGame& game);
    // The side of exactly that name takes the player type.
    bool SetSidePlayerType(const char* name, int32_t playerType);
    void UpgradeSideUnits(const char* sideName);
    // The first unit inside the hex's object, else a living unit on it.
    bool GetObjectIdAtHex(int32_t hex, ZPUID& out) const;
    void SetMainUnitId(const ZPUID& id) { SelectedTownId = id; }

    // --- Script events and trigger zones (gmMRVArenaSceneEvents.cpp) ---
    // Appends the event (null texts empty, a copy of the named values) with
    // the next serial; logged as "event [serial] ...".
    void PostEvent(const char* name, const char* param1, const char* param2, int32_t param3,
                   const ZP_ATTRIBUTES* attributes = nullptr);
    // Whether an active, unfinished quest would react to such an event now:
    // an idle one through its trigger, one waiting for an event through that.
    bool HasEventListener(const char* name, const char* param1, const char* param2, int32_t param3,
                          bool wildcards) const;

    // --- Quests and their scripts (gmMRVQuest.cpp, gmMRVQuestScript.cpp,
    // gmMRVQuestCommands*.cpp) ---
    // Drains the queue in batches; a batch that leaves world-map mode puts
    // its rest back behind what was posted meanwhile. A quest runs at most
    // kQuestRunsPerFrame times a drain: the event that would run it once
    // more, and those after it, wait in the queue for the next drain.
    void ProcessEvents();
    // Offers the event to every quest from its first unseen one on; true
    // when a run it made returned true.
    bool DispatchEvent(const MRVSCRIPTEVENT& event);
    // DispatchEvent's work; bounded, it stops before a quest that has had its
    // runs of this drain and gives that quest's index in heldAt (else -1).
    bool OfferEvent(const MRVSCRIPTEVENT& event, bool bounded, int32_t& heldAt);
    // Some active, unfinished, blocking quest is suspended.
    bool IsScriptSuspended() const;
    // The frame's step of timed waits: only the waiting quest with the
    // greatest hold index advances by the time step.
    void ResumeQuestAfterDialog(float timeStep);
    // Starts or resumes the quest's script; false off the local turn or on a
    // script error.
    bool RunQuestScript(HexmapQuest& quest, bool resume);
    HexmapQuest* FindQuest(const char* name) const;
    bool SetQuestActiveLink(const char* questName, const char* linkName);
    // Raises a script error for an unknown quest.
    void SetQuestCycle(const char* questName, const char* endQuest, int32_t count);
    // Runs a script text for the quest; true at its end, a suspension or an
    // ending command, false for no text or quest, or a script error.
    bool ExecuteQuestScript(const char* text, HexmapQuest* quest);
    // The mission ends, won when the status is "victory".
    void MapComplete(const char* status);
    // The caption of the map object on the hex; false when none is there.
    bool SetUnicName(int32_t hex, const char* nameId);

    // --- Trigger zones (gmMRVTriggerZone.cpp) ---
    // Every zone of the name becomes an AI zone (its graph nodes marked
    // 0x1000, kept when switched off) or a plain one; false without a map.
    bool SetAIZoneActive(const char* zoneName, bool active);
    // Adds the race to (or removes it from) every zone; false for a name
    // outside the zones' race table.
    bool ChangeAIZoneRace(const char* raceName, bool add);
    // The names of the zones holding the unit's hex, in zone order (none for
    // a summoned unit); an active AI zone stops the listed races' walkers.
    bool FindTriggersAtUnit(const MRVUNIT* unit, CDynamicArray<CString>& out);

    // --- The map's units (gmMRVArenaSceneMapUnits.cpp) ---
    // Begins the map's player side's turn (not in a network game nor for
    // start kind 2), creates the units of the map's records unless
    // restoring (or a saved game loads), then copies the trigger zones.
    void CreateMapUnits(bool restoring);
    // One record's leader with its party, items and equipment, listed in
    // the scene; null when its profile cannot be made.
    MRVUNIT* CreateMapUnit(ZPHexmap& map, const HexmapUnitEntry& entry);
    // The description's level, raised to the map level; a computer unit of
    // a new mission that is no story unit gains by difficulty (1..12).
    void SetStartLevel(MRVUNIT& unit, int32_t mapLevel);
    void CopyTriggerZones(const ZPHexmap& map);

    // --- The map's objects at mission start (gmMRVArenaSceneMapObjects.cpp) ---
    // Deletes the map objects and creates those of every hex anew.
    void InitMapObjects();
    // The map object of one hex: an item pile, or the action class of the
    // profile of the cell's object type with its owner, description, items
    // and guard.
    void CreateMapObjects(int32_t hex);
    // An action class of the registered type, listed (kind 3 also among the
    // resource objects); null for an unknown type.
    GMMRVActionClass* CreateMapObject(const char* typeName);
    // A saved game's placed object: the cell's object type and, for a known
    // profile, its action class.
    void LoadMapObject(int32_t typeIndex, int32_t hex);
    // A container of the profile's hex object on a free hex, with the item.
    bool AddContainer(const char* profileName, int32_t hex, const char* itemName);
    // The hex object of the type on the hex (replacing any) and its map
    // object.
    bool AddMapObjectAt(int32_t hex, const char* typeName, int32_t angle);
    void ClearNodeObject(int32_t hex);

    // --- The map-object registry (gmMRVArenaSceneObjects.cpp) ---
    // The id registered on the hex's cell (or its owner cell); false
    // without one, and logged for a hex outside the map.
    bool GetMapObjectIdAtHex(int32_t hex, ZPUID& out) const;
    GMMRVActionClass* GetMapObjectAtHex(int32_t hex) const;
    // The first listed object whose hex or entrance is the hex.
    GMMRVActionClass* FindMapObjectAtHex(int32_t hex) const;
    // By unique name, any case.
    GMMRVActionClass* FindMapObjectByName(const char* name) const;
    GMMRVActionClass* FindMapObjectByGuard(const ZPUID& unitId) const;
    // Unlists the id and destroys its object (after RemoveLinkedObject).
    void DeleteMapObject(const ZPUID& id);
    // Takes the object off the network game and the hex map, then deletes it.
    void RemoveMapObject(const ZPUID& id);
    // Deletes the hex's object and its hex object outright.
    void ClearHexObject(int32_t hex);
    // The objects whose step with the unit removes them go, in walk order.
    void RemoveMapObjectsTouchedBy(const ZPUID& unitId);
    // Owners from the land, each object's turn (unless restoring) and the
    // sides' income counters rebuilt.
    void UpdateMapObjectsTurn(bool restoring);
    void NotifyMapObjectsSideTurn(const char* firstSide, const char* secondSide);
    void RefreshMapObjectViews();
    bool AllMapObjectsAllow(const ZPUID& unitId, int32_t hex) const;
    // The object's income into its owner side's counters.
    void CollectMapObjectIncome(GMMRVActionClass* object);

    // --- Side turns (gmMRVArenaSceneTurns.cpp) ---
    // Makes the side current; the result is that of selecting its first
    // unit. False for an unknown side.
    bool BeginSideTurn(const char* sideName, int32_t turn, bool skip);
    void EndSideTurn();
    void ProcessSideUnitsTurn(const char* ending, const char* starting);
    // The side's selected town at the start of its turn: its capital, else
    // its first town; unchanged when it holds none.
    void SelectSideTown(const char* sideName);
    // The first side but neutral that has not played the turn (nor is the
    // player's with skipPlayer) and still has units or towns; empty when
    // none.
    CString FindLivingRivalSide(int32_t turn, bool skipPlayer) const;
    // The ordered attack (state 24) and ordered action (state 25).
    void OrderUnitAttack(MRVUNIT& unit);
    void OrderUnitAction(MRVUNIT& unit);

    // --- The battle field (gmMRVArenaSceneField.cpp) ---
    // Looks up or adds the save action (Delete, debug keys only); false
    // without an input service.
    bool BindArenaActions();
    bool StartBattleField(const char* arenaFile, RANDOM& battleRandom, CDynamicArray<HexArenaPlacement>& out,
                          const CDynamicArray<uint32_t>& keyCells, const CDynamicArray<uint32_t>& keptCells,
                          int32_t paintSet, HexArenaReport* report = nullptr);
    bool SaveArenaScheme();

    // --- The unit list and side queries (gmMRVArenaSceneSides.cpp) ---
    // Lists the unit and stands it on the hex of the scene's graph.
    void PlaceUnitAtHex(MRVUNIT& unit, int32_t hex);
    void SetUnitsArenaMode(int32_t mode);
    // The first placed unit of that unic name (any case); with recursive
    // also the members of parties and reserves, depth first.
    bool FindUnitByUnicName(const char* name, bool recursive, ZPUID& out) const;
    static bool FindUnitByUnicNameRec(const char* name, const ZPUID& unitId, ZPUID& out, bool recursive);
    // The placed units on the field, of the side (any case) when given.
    bool GetUnits(CDynamicArray<ZPUID>& out, const char* sideName, bool aliveOnly, bool exploredOnly) const;
    // Whether the side (exact case) still has units, and with garrisons
    // units in its towns.
    bool SideHasUnits(const char* sideName, bool aliveTest, bool garrisons, bool noGuardians) const;
    bool SideHasLandGuardian(const char* sideName) const;
    bool GetSideTowns(CDynamicArray<ZPUID>& out, const char* sideName, bool allTowns) const;
    // The first town of the side with a property of the mask: 1 capital,
    // 2 without a leader, 4 with an empty garrison.
    UnitTown* FindSideTown(const char* sideName, uint32_t mask) const;
    void GetOpponentSide(const char* sideName, CString& out) const;
    MRVUNIT* GetBattleUnitOfSide(const char* sideName) const;
    // 0 while both battle sides stand, 1 when it is decided, 2 when it is
    // decided in a network battle this machine only watches.
    int32_t GetBattleResult(CString& winner) const;
    bool SelectNextUnmarkedUnit(const char* sideName, int32_t mark, ZPUID& out);
    bool OpenUnitInfo(const ZPUID& unitId) const;

    // --- Hex queries, fog and scene state (gmMRVArenaSceneHexes.cpp) ---
    // Living or dead, on the field and outside any object.
    MRVUNIT* GetUnitAtHex(int32_t hex) const;
    void GetLivingFieldUnits(CDynamicArray<MRVUNIT*>& out) const;
    bool GetAdjacentSideUnits(CDynamicArray<ZPUID>& out) const;
    // Units not of the side; with an attacker only those it can hurt.
    bool GetEnemyUnits(const char* sideName, CDynamicArray<ZPUID>& out, bool aliveOnly, bool skipWalls,
                       MRVUNIT* attacker) const;
    bool GetUnitsInRange(int32_t centre, const char* sideName, int32_t distance, CDynamicArray<ZPUID>& out,
                         bool includeCentre, bool otherSides, bool ownSide, bool skipWalls, MRVUNIT* attacker) const;
    void GetReachableHexes(int32_t hex, int32_t limit, CDynamicArray<uint32_t>& out) const;
    // The hexes the unit can still walk to, and those its full movement
    // reaches through occupied cells.
    void GetUnitMoveArea(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const;
    void GetUnitReachHexes(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const;

    // --- The world map's move range (gmMRVArenaSceneMoveRange.cpp) ---
    // The active unit's move area as the hex map's area "Move Area", drawn
    // by the map's move-area overlay: shown while a local human side acts
    // and its unit stands for orders or walks on its own points, redrawn
    // as the unit's points and hex change, cleared otherwise.
    void ShowMoveRange();
    void ClearMoveRange();
    // The cells shown now (none when cleared).
    void GetShownMoveRange(CDynamicArray<uint32_t>& out) const;
    bool GetEnemyReachHexes(const char* sideName, int32_t limit, MRVUNIT* attacker,
                            CDynamicArray<uint32_t>& out) const;
    void GetEnemyMeleeReachHexes(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const;
    // The hexes next to allies that can still give cover.
    void GetAllyCells(const MRVUNIT* excluded, const char* sideName, CDynamicArray<uint32_t>& out) const;
    // The hexes of both banners' field effects whose effect profile exists,
    // the player banner's first; with a unit only the fields whose effect
    // would change its hit points for the better (its healing fields).
    void GetBannerEffectHexes(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const;
    // The cells of the two banners' effect zones whose effect would take at
    // least 1 hit point from the unit, resistances applied (without a unit
    // every zone cell), each once, in banner and zone order.
    void GetHazardCells(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const;
    // The hit points one step of the effect takes from the unit: its damage
    // (or damage percentage of the maximum) and its curse, each less the
    // unit's resistance to the effect's element.
    static int32_t EffectHitPointLoss(const MRVEFFECT& effect, MRVUNIT& unit);
    // The hit-point change one step of the effect brings the unit: its heal,
    // heal percentage of the maximum and regeneration less its loss.
    static int32_t EffectHitPointChange(const MRVEFFECT& effect, MRVUNIT& unit);
    bool GetHexInfo(int32_t hex, bool shownOnly, MRVHEXINFO& out) const;
    bool GetHexInfoAtCursor(bool shownOnly, MRVHEXINFO& out) const;
    Vector3 GetHexCenter(int32_t hex) const;
    bool IsHexFree(int32_t hex) const;
    bool IsHexNearActiveUnit(int32_t hex) const;
    bool IsHexInAttackZone(int32_t hex, int32_t kind) const;
    // The cell beside the target farthest from the source, -1 when none.
    int32_t FindPushHex(const MRVUNIT* source, const MRVUNIT* target) const;
    bool IsHexSeenByHumanSide(int32_t hex) const;
    bool IsUnitOutOfSight(const ZPUID& unitId) const;
    bool IsUnitInUnexploredHex(const ZPUID& unitId) const;
    void UpdateUnitsInFog();
    bool IsAnyUnitBusy() const;
    bool IsSceneCalm(bool loose) const;
    bool AreActiveSkillsAllowed() const;
    // False when either battle side's banner blocks the inventory.
    bool IsInventoryAllowed() const;
    bool AreUnitVoicesAllowed() const;
    void SetBannerCellFlag(int32_t hex, const ArenaBanner* banner);
    void ClearBannerCellFlags();
    // Whether the side's view sources see the hex.
    bool SideSeesHex(const MRV_PLAYSIDE& side, int32_t hex) const;

    // --- Picking and the unit list of a battle (gmMRVArenaScenePicking.cpp) ---
    MRVUNIT* PickUnit(MRVUNIT* chooser, uint32_t mask) const;
    uint32_t CountSideUnitsTargeting(const MRVUNIT* unit) const;
    // The world map's right click: the card of the unit under the cursor,
    // or what the map object there answers (its click sound first).
    void HandleRightClick();
    void RightClickMapObject(SceneGame& game, GMMRVActionClass& object);
    void SetUnits(const CDynamicArray<ZPUID>& ids, bool skipDead);

    // --- The arena grid and its cell markers (gmMRVArenaGrid.cpp) ---
    // The "grid" group, one record per hex-map cell with its neighbours and,
    // unless the cell lies outside the playing field, its marker objects
    // from the ArenaGridCell scene; the marker cache reset.
    void BuildArenaGrid();
    // The move areas of the active and the highlighted unit.
    void UpdateMoveMarkers();
    // The targets and action area under the cursor, and the path arrows.
    void UpdateTargetMarkers();
    // Shows and hides exactly the marker objects whose bit changed; the
    // number of objects changed.
    uint32_t ApplyHexMarkers();
    // The record of a cell, the shared empty one outside the list.
    MRVARENACELL& GetArenaCell(int32_t hex);

    // --- Arena loading and start placement (gmMRVArenaSceneArena.cpp) ---
    // A new battle: the arena file loaded into the "Battleground" group,
    // its start places read, the field generated (landKind is the paint set
    // of the battle's land, -1 the arena's own; extraFlag is handed on to
    // the generator with it), both parties prepared and placed, the
    // banners created. The field objects the generator placed go to
    // fieldObjects. False (logged) when the arena cannot be used.
    bool CreateBattleArenaEx(const char* arenaFile, ZP_SCENE* engineScene, RANDOM& battleRandom, int32_t landKind,
                             MRVUNIT* firstLeader, MRVUNIT* secondLeader, bool extraFlag,
                             CDynamicArray<HexArenaPlacement>& fieldObjects);
    // A saved battle: the arena file, the saved field objects and every
    // saved unit back on its hex with its facing.
    bool LoadBattleground(ZP_SCENE* engineScene, const char* arenaFile,
                          const CDynamicArray<MRVARENAOBJECTRECORD>& objects,
                          const CDynamicArray<MRVARENAUNITRECORD>& units);
    // The "hexinfo" locators of the loaded arena: start places of both
    // sides, banner places and the centre (defaults first).
    void ReadArenaHexInfo(ZP_SCENE* engineScene, CDynamicArray<uint32_t>& locatorHexes,
                          CDynamicArray<MRVARENASTART>& secondStarts, CDynamicArray<MRVARENASTART>& firstStarts,
                          MRVARENASTART& secondBanner, MRVARENASTART& firstBanner, int32_t& centreHex) const;
    // Puts one side's party on its start places; the units that find none
    // are left off the field.
    void PlaceUnitsOnArena(ZP_SCENE* engineScene, bool secondSide, const CDynamicArray<MRVARENASTART>& starts,
                           const CDynamicArray<ZPUID>& unitIds);
    // The start record each of the 8 formation slots takes (-1 none): slot
    // k wants order (k / 2) + 4 * (k % 2) and takes the untaken record of
    // the nearest order at or above it, the first on a tie.
    static void AssignStartSlots(const CDynamicArray<MRVARENASTART>& starts, int32_t (&slotRecords)[8]);
    // One side's banner from the item profile's banner definition; nothing
    // without one.
    void CreateBanner(ZP_SCENE* engineScene, bool firstSide, const MRVITEM* item, const MRVARENASTART& record,
                      int32_t hex);

    // --- Scene services (gmMRVArenaSceneServices.cpp) ---
    // A list that is not a permutation of the unit positions is refused
    // (logged) and the list stays as it was.
    bool ReorderUnits(const CDynamicArray<int32_t>& indexes);
    // 0 none, 1 a wounded party member, 2 a dead one, 5 an enemy in sight.
    int32_t ChooseSideSpellTarget(ZPUID& out, const char* sideName) const;
    void PrepareUnitsForSave();
    void AutoSpendAllSkillPoints();
    // The queued world-map moves and arena covers are checked once each.
    void CheckPendingMoves();
    void CheckPendingCovers();
    // The select-target action is held.
    bool IsSelectTargetKeyDown() const;
    // The map objects' ambient loops follow the camera's look-at point: at
    // the sound service's ambient volume on the spot, fading linearly to
    // nothing 10 world units away, stopped beyond.
    void UpdateMapObjectAmbientSounds();
    void UpdateMapObjectAmbientSounds(const Vector3& lookAt, float ambientVolume);
    // Every ambient loop stops (a battle, the mission's end); the next
    // update starts those in range again.
    void StopMapObjectAmbientSounds();
    void SetHudUnitId(const ZPUID& id) { HudUnitId = id; }

    // --- The battle turn queue (gmMRVArenaSceneQueue.cpp) ---
    // The unit list is the queue: the current cycle by initiative, then the
    // next one. A unit takes turns while it lives, is on the field, is
    // inside no object and is no wall. Ids that no longer resolve log
    // "ERROR: %s, %d" and change nothing (the sort and the rebuild drop them).
    // Orders the list by initiative, high first; each run of equal
    // initiative takes one draw of the stream for the new unit's place.
    void SortUnitsByInitiative(RANDOM& stream);
    // The living units on the field first, then walls, then the others,
    // each group in its order.
    void RebuildTurnQueue();
    // After the unit's turn: an extra turn later in the cycle when its
    // initiative leaves enough over the decrement, else the end of its turn
    // (a bonus for the initiative it had over the cycle's slowest) and its
    // place in the next cycle.
    void AdvanceTurnQueue(const ZPUID& unitId, int32_t decrement);
    // The unit right after it resolves, can act, is no wall and belongs to
    // no later cycle.
    bool CanWaitInTurnQueue(const ZPUID& unitId) const;
    void WaitInTurnQueue(const ZPUID& unitId, int32_t decrement);
    // A unit joining the battle (a summon) waits for the next cycle, or
    // joins it by initiative when it has begun.
    void InsertIntoTurnQueue(const ZPUID& unitId);
    // The unit's initiative changed: its place in its cycle again; with
    // direction > 0 it only moves forward, < 0 only back. The acting unit
    // keeps its place.
    void UpdateTurnQueueForUnit(const ZPUID& unitId, int32_t direction);
    // -1 when absent.
    int32_t IndexOfUnit(const ZPUID& unitId) const;

    // --- Morphs (gmMRVArenaSceneMorph.cpp) ---
    // A unit of the profile takes the base unit's place, state and turn; the
    // base unit waits off the field at the end of the list. False and a null
    // id when the base unit or the profile is missing.
    bool MorphUnit(ZPUID& out, const ZPUID& baseId, const char* profile, bool lockProfile);
    // The base unit comes back in its morph's place with the state the morph
    // reached; false unless both resolve.
    bool RevertMorph(const ZPUID& baseId);
    void RevertAllMorphs();
    // The active unit and the units' attacker records name the new id.
    void ReplaceUnitReferences(const ZPUID& oldId, const ZPUID& newId);
    // The town whose cell holds the hex; false and a null id otherwise.
    bool GetTownIdAtHex(int32_t hex, ZPUID& out) const;

    // --- Fields, in the scene's order ---
    MRVPLAYSIDELIST Sides;
    CDynamicArray<ZPUID> Towns;
    GMMRV_LOGIC_MAP LogicMap;
    bool UseSideFog = true;
    bool ShowUnitsInFog = false;
    ZPUID BattleUnitA;
    ZPUID BattleUnitB;
    CString PlayerSide;
    CString Briefing;
    ZPUID ActiveUnitId;
    CDynamicArray<ZPUID> Units;
    CString CurrentSide;
    ZPUID SelectedTownId;
    CDynamicArray<ZPUID> MapObjects;
    CDynamicArray<ZPUID> ResourceObjects;
    bool Hidden = false;
    ZPUID HudUnitId;
    ZPUID HighlightUnitId;
    int32_t RightClickAction = -1;
    int32_t SaveArenaSchemeAction = -1;
    int32_t SelectTargetAction = -1;
    bool IsWorldMap = false;
    CString SceneName;
    CString SceneDigest;
    CString ArenaName;
    CString BackgroundFile;
    int32_t ArenaType = 0;
    mutable ZPUID HexmapId;
    int32_t ArenaCenterHex = -1;
    ZPUID BackgroundGroupId;
    ZPUID SceneGroupId;
    CDynamicArray<MRVSCRIPTEVENT> Events;
    int32_t EventSerial = 0;
    int32_t QuestHoldIndex = 0;
    // The runs of each quest (by index) in the drain under way, and the
    // quests that have met the bound, each named in the log once.
    std::vector<int32_t> questRunsThisDrain;
    std::vector<CString> questsOverRunBound;
    CDynamicArray<MRVTRIGGERZONE> TriggerZones;
    // The quest scripts' parser with the command keywords, made at its
    // first run.
    std::shared_ptr<ZP_PARSER> QuestParser;
    ZPUID GridGroupId;
    CDynamicArray<MRVARENACELL> ArenaCells;
    MRVMARKERCACHE MarkerCache;
    // Filled by the game core each frame of a battle.
    MRVARENAMARKERINPUTS MarkerInputs;
    // The banner hexes the arena loading kept free, and the arena octree.
    CDynamicArray<uint32_t> ArenaBannerHexes;
    ZPUID ArenaOctreeId;
    std::unique_ptr<ArenaBanner> PlayerBanner;
    CString PlayerBannerSide;
    std::unique_ptr<ArenaBanner> EnemyBanner;
    CString EnemyBannerSide;

    // --- Set by hand where no scene graph holds the map ---
    ZPHexmap* hexmap = nullptr;
    HexGraph* graph = nullptr;
    CDynamicArray<uint32_t> cellFlags;
    CDynamicArray<uint32_t> hiddenCells;
    // With a hex map or hidden cells set by hand the hidden cells are those
    // above, unless this asks for the sides' view sources as in the game.
    bool sideFogByHand = false;
    bool hasGrass = false;
    // The core's "core" stream, which the banners shuffle cells with.
    RANDOM* coreRandom = nullptr;
    // The names the units' code knew the lists by.
    CDynamicArray<ZPUID>& units = Units;
    CString& arenaName = ArenaName;
    int32_t& saveArenaSchemeAction = SaveArenaSchemeAction;
};

// The scene's own settings, registered before start-up.
namespace ArenaSceneSettings {
extern CString ArenaGridCell;
extern float ScreenFadeOutTime;
extern float ScreenFadeInTime;
extern float UnitFadeInFogTime;
} // namespace ArenaSceneSettings
// The computer units' start-level bonuses, "MobStartLevel1" and
// "MobStartLevel2", are the unit rules' settings (UnitRules).
