#pragma once
// MRV_PLAYSIDE: one player side of a map (one per race on the world map).
// Who plays it, its eight resources and their income, its percentages, spell
// book and per-turn spell limits, the turn counters of its computer opponent,
// 45 statistics, the history of the map areas it revealed, its view sources
// for the fog of war and the unit profiles it may hire. The game scene makes
// and owns the sides; the core finds them by race name.
//
// The record lives beside the units because the units, the scene and the
// core all read and change it; what it asks of the game (the difficulty's
// computer income, script events, the unit descriptions) it asks through
// the units' game interface, so it needs nothing above this folder.

#include "game/units/gmMRVResources.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct HexGrid;
class MRVUNIT;
class ZP_PARSER;

enum MRV_RACE_ID : int32_t
{
    MRV_RACE_NONE = -1,
    MRV_RACE_NEUTRAL = 0,
    MRV_RACE_EMPIRE = 1,
    MRV_RACE_ELVES = 2,
    MRV_RACE_LEGIONS = 3,
    MRV_RACE_DWARVES = 4,
    MRV_RACE_UNDEAD = 5,
    MRV_RACE_COUNT = 6,
};

// The kernel's class tag of a side's id.
constexpr uint32_t MRV_PLAYSIDE_KIND = 79;
constexpr uint32_t MRV_PLAYSIDE_STAT_COUNT = 45;

// The race of a whole name (any case): "neutral" 0, "empire" 1, "elves" 2,
// "legions" 3, "dwarves" 4, "undead" 5, then "demons" 3 and "neutrals" 0;
// -1 for anything else (and for null).
MRV_RACE_ID GetRaceIdByNameRef(const char* text, uint32_t length);
MRV_RACE_ID GetRaceIdByName(const char* text);
// The race's name ("neutral" .. "undead"); "" outside 0..5.
const char* GetRaceName(int32_t race);
// "resources\interface\signs\sign_common_sign<race name>.t"; races of 6 and
// above add no name; -1 (or below) gives "".
CString GetRaceSignTexture(int32_t race);

// A named statistics slot.
struct MRVSIDESTATNAME
{
    const char* name;
    int32_t slot;
};
// The 23 named slots, "game_turns" first, "buildings_built" last.
const MRVSIDESTATNAME* GetSideStatisticNames(uint32_t& count);
// The slot of a name (exact case), -1 when none.
int32_t FindSideStatistic(const char* name);

// A place a side sees from.
struct MRVVIEWSOURCE
{
    ZPUID source;
    int32_t hex = -1;
    int32_t radius = 0;
    int32_t previousRadius = 0;
    // A source built by hand is in view; AddViewSource starts its own at
    // visibility 0 and lets them fade in.
    uint8_t active = 1;
    float visibility = 1.0f;
};

// One revealed circle of the map.
struct MRVREVEALEDAREA
{
    int32_t radius = 0;
    uint32_t stamp = 0;
    uint8_t replacing = 0;
    uint8_t superseded = 0;
};

struct MRVSIDESPELL
{
    CString id;
    uint8_t learned = 0;
};

struct MRVSIDERESOURCE
{
    CString name;
    int32_t amount = 0;
};

// What a side block read into the side; the keywords are those of the saved
// game's table.
enum MRV_PLAYSIDE_TOKEN : int32_t
{
    PLAYSIDE_IN_MISSION = 100,
    PLAYSIDE_RES_NUM = 110,
    PLAYSIDE_SPELL_STUDENT = 112,
    PLAYSIDE_LORD = 123,
    PLAYSIDE_DATA_END = 124,
    PLAYSIDE_PLAYER_TYPE = 125,
    PLAYSIDE_BUILD_TURN = 126,
    PLAYSIDE_NEXT_TEAM_TURN = 127,
    PLAYSIDE_NEXT_SPELL_TURN = 128,
    PLAYSIDE_SPELLS_STATE = 141,
};
// Registers the side block's keywords with a parser.
void AddPlaySideKeywords(ZP_PARSER& parser);

struct MRV_PLAYSIDE
{
    // The name (lower-cased) and its race; the eight resources named from
    // the resource table; the side's id registered with the kernel.
    explicit MRV_PLAYSIDE(const char* sideName = "");
    ~MRV_PLAYSIDE();
    MRV_PLAYSIDE(const MRV_PLAYSIDE&) = delete;
    MRV_PLAYSIDE& operator=(const MRV_PLAYSIDE&) = delete;

    // Renames the side (lower-cased) and derives its race again.
    void SetName(const char* sideName);

    // --- Resources ---
    // False (index -1) for a name that is no resource. A gain is added (and,
    // unless silent, counted into the resource's gathered statistic); a loss
    // never takes the amount below 0; 0 changes nothing.
    bool ChangeResource(const char* resource, int32_t amount, bool silent, int32_t* index = nullptr);
    // ChangeResource counted, then the script event "GetResource" (side,
    // resource, new amount).
    bool AddResource(const char* resource, int32_t amount);
    // The amount, -1 for a name that is no resource.
    int32_t GetResource(const char* resource) const;
    int32_t GetResourceAmount(int32_t index) const;
    void SetResourceAmount(int32_t index, int32_t amount);
    // The income of a resource per turn (0 for an index of 8 or more): raw,
    // the base entry; otherwise with the difficulty's computer income for a
    // computer side outside hot-seat and network games, then the side's
    // income percent.
    int32_t GetIncome(uint32_t index, bool raw) const;

    // --- Statistics (every write checks the slot) ---
    bool SetStatistic(int32_t slot, int32_t value);
    bool AddStatistic(int32_t slot, int32_t delta);
    int32_t GetStatistic(int32_t slot) const;

    // --- Revealed areas and view sources ---
    // Records a revealed circle; false when it is covered already and
    // nothing was recorded.
    bool RevealArea(int32_t hex, int32_t radius, bool replacing, uint32_t gridWidth);
    void BeginViewUpdate();
    void AddViewSource(const MRVVIEWSOURCE& record);
    void ApplyRadiusChanges();
    // True while any visibility still changes.
    bool UpdateViewFade(float elapsed);
    bool IsHexInView(int32_t hex, const HexGrid& grid) const;

    // --- Hiring ---
    // Reads "resources\profiles\scripts\unit_<name>.s" into the leader and
    // town-unit lists (both emptied first; a missing file leaves them empty).
    void RunUnitScript();
    // False for an unknown profile or too little gold; the cost after the
    // hiring leader's discount (never below 0).
    bool CanHireUnit(MRVUNIT* leader, const char* profile, int32_t& cost) const;

    // --- The network side block ---
    void Save(CString& buffer, bool leaveOutLordAndType) const;
    // Reads statements up to "playside_data_end" or the end of the text.
    void Load(ZP_PARSER& parser);
    // The turn stamps and the cast counter put into the range the turns
    // keep (gmMRVSaveLimits.h), after a save or a message set them.
    void ClampTurnFields();

    // --- Fields, in the game's order ---
    int32_t playerType = 0;
    ZPUID objectId2;
    ZPUID id;
    MRVSIDERESOURCE resources[MRV_RESOURCE_COUNT];
    int32_t arenaStrategyTarget = 8;
    // The team; the scene sets it from the side's set-up.
    uint32_t team = 0;
    uint8_t setupFlag = 0;
    int32_t lordType = 0;
    int32_t firstTurnIncomePercent = 100;
    int32_t incomePercent = 100;
    int32_t experiencePercent = 100;
    float pauseTime = 0.0f;
    // The side's logic owner (the computer opponent's tree), made by the
    // game when the scene sets the side up; released with the side.
    std::shared_ptr<void> logicOwner;
    ZPUID objectId3;
    int32_t lastSpellLearnTurn = 0;
    int32_t lastSpellCastTurn = -1;
    int32_t castsInTurn = 0;
    int32_t buildTurn = 0;
    int32_t nextTeamTurn = 0;
    int32_t nextSpellTurn = 0;
    // The unit the computer opponent works with now (null when none).
    ZPUID aiUnitId;
    int32_t lastPlayedTurn = 0;
    CString displayText;
    CString secondText;
    CDynamicArray<MRVSIDESPELL> spells;
    std::multimap<uint32_t, MRVREVEALEDAREA> revealedAreas;
    uint32_t revealStamp = 0;
    // The income per turn of each resource before percentages; the towns
    // and map objects count into it each turn.
    int32_t turnCounters[MRV_RESOURCE_COUNT] = {};
    int32_t statistics[MRV_PLAYSIDE_STAT_COUNT] = {};
    std::vector<CString> townUnitProfiles;
    std::vector<CString> leaderProfiles;
    CDynamicArray<MRVVIEWSOURCE> viewSources;
    CString raceName;
    MRV_RACE_ID race = MRV_RACE_NONE;

    // What the scene and the units keep besides: the leaders' experience
    // gathered, whether the side's units may retreat, whether its player is
    // connected, the unit it last selected, the spells cast this turn, how
    // many turns it played and its icon.
    int32_t leaderExp = 0;
    int32_t storyLeaderExp = 0;
    bool allowRetreat = true;
    bool connected = false;
    ZPUID rememberedUnit;
    int32_t spellCounter = 0;
    int32_t playedTurns = 0;
    CString iconName = "checker";
};

// An integer token (a number, or a minus and a number) read as the parser
// reads numbers (saturated), or false with the parser left where it was, so
// a missing value never swallows the next statement's keyword.
bool ReadOptionalInt(ZP_PARSER& parser, int32_t& out);

// Adds the id to the list unless it holds it already (any case; two empty
// ids are equal) or the unit descriptions do not know it.
void AddUnitIdIfKnown(std::vector<CString>& list, const char* id);
