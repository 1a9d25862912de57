#pragma once
// MRVTOWN: a town on the world map (type name "town"). It holds its
// description (names, scenes, hire lists, build trees, income), its owner,
// its level and upgrade counter (neutral towns), its leader and garrison,
// its loot, its own shop and the shield that shows its owner. A unit that
// reaches a town visits it, leads it, attacks its defenders, captures it or,
// for a capital, destroys it.
//
// The town is also the units' UnitTown: its own id is registered under the
// town kind with its UnitTown part, so that the units and the scene's side
// queries resolve it; GMMRVActionClass::FromId resolves it too.

#include "game/scene/gmMRVActionClass.h"
#include "game/units/zp_unit_town.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <string>
#include <vector>

class GMMRV_ARENA_SCENE;
class MRVUNIT;
class ZP_PARSER;
struct KeywordWord;
struct TownDescReading;
class gmMRVItemDatabase;
struct MRV_PLAYSIDE;

// The town description's keywords (token ids of its parser).
enum MRVTOWN_TOKEN : int32_t
{
    MRVTOWN_PLAYSIDE = 50,
    MRVTOWN_ICON = 51,
    MRVTOWN_TOWN_NAME = 52,
    MRVTOWN_NAME_ID = 53,
    MRVTOWN_SCENE = 54,
    MRVTOWN_START_CAMERA_TRACK = 55,
    MRVTOWN_CHARACTER_BACK_SCENE = 56,
    MRVTOWN_SOUND_TRACK = 57,
    MRVTOWN_LEADER = 59,
    MRVTOWN_BUILDING_UNIT = 60,
    MRVTOWN_BULDING = 61,
    MRVTOWN_BUILDING_DEFAULT_STATE = 62,
    MRVTOWN_BUILDING_UPGRADE = 63,
    MRVTOWN_BUILDING_SCENE_GROUP = 64,
    MRVTOWN_BUILDING_CAMERA_TRACK = 65,
    MRVTOWN_BUILDING_REQUIREMENTS = 66,
    MRVTOWN_BUILDING_DISABLEDMISSION = 67,
    MRVTOWN_BUILDING_DESC = 68,
    MRVTOWN_BUILDING_NAME = 69,
    MRVTOWN_BUILDING_NAME_ID = 70,
    MRVTOWN_BUILDING_DESC_ID = 71,
    MRVTOWN_BUILDING_UNIT_UPGRADE_FROM = 72,
    MRVTOWN_BUILDING_COST_GOLD = 73,
    MRVTOWN_BUILDING_COST_STONE = 74,
    MRVTOWN_BUILDING_GUIID = 75,
    MRVTOWN_BUILDTREE = 76,
    MRVTOWN_BUILDTREE_ID = 77,
    MRVTOWN_BUILDING_ICONBIG = 78,
    MRVTOWN_SPELL = 79,
    MRVTOWN_SHOP = 80,
    NEUTRAL_TOWN = 81,
    MRVTOWN_NO_LOKC_TREE = 82,
    MRVTOWN_BUILDING_LEVEL = 83,
    CAPITAL = 85,
    MRVTOWN_DESTROY_OBJECT = 86,
    MRVTOWN_ALLSPELLS = 87,
    MRVTOWN_AMBIENT = 88,
    MRVTOWN_INCOME = 89,
};

// One building of a build tree.
struct TownBuilding
{
    CString treeName;
    CString name;
    CString displayName;
    CString description;
    // The buildings that can be built from this one.
    CDynamicArray<CString> upgrades;
    CDynamicArray<CString> requirements;
    CDynamicArray<CString> furtherList;
    // The unit descriptions it lets the town hire.
    CDynamicArray<CString> units;
    CString icon;
    CString iconBig;
    CString sceneGroup;
    CString cameraTrack;
    CString unitUpgradeFrom;
    bool built = false;
    bool spareFlag = false;
    bool isDefault = false;
    bool disabled = false;
    // Another branch of its tree was chosen.
    bool locked = false;
    bool noLock = false;
    int32_t guiId = 0;
    int32_t costGold = 0;
    int32_t costStone = 0;
    int32_t level = 0;
};

struct TownBuildTree
{
    CString name;
    CDynamicArray<TownBuilding> buildings;
};

// The world map's scene (null without a game), an integer setting of the
// kernel (fallback when missing) and the game's request record, for the
// town's sources.
GMMRV_ARENA_SCENE* TownWorldScene();
// The keywords of the town description as its reader's table gives them.
std::vector<KeywordWord> GetTownDescKeywords();
int32_t TownIntSetting(const char* name, int32_t fallback);
void TownMarkChanged(const ZPUID& id);

class MRVTOWN final : public GMMRVActionClass, public UnitTown
{
public:
    MRVTOWN();
    ~MRVTOWN() override;
    MRVTOWN(const MRVTOWN&) = delete;
    MRVTOWN& operator=(const MRVTOWN&) = delete;

    // The town registered under the id (the town kind), else null.
    static MRVTOWN* FromId(const ZPUID& townId);

    // --- Operations of the map objects ---
    // Reads the profile's town description, the land source and default
    // unit of the profile, the level from the profile name; the town joins
    // the world map's town list. True.
    bool Init(const char* profileName, const Vector3& where) override;
    bool Use(MRVUNIT* unit) override;
    // The attack on the town by a unit that reached it, asked of the game.
    bool StartAttackBy(MRVUNIT& unit);
    void RefreshView() override;
    // Into the loot, count times (0 adds nothing).
    bool AddItem(const char* itemName, int32_t count) override;
    // These two go to the town's shop (false without one).
    bool AddItems(const char* itemName, int32_t count) override;
    bool RemoveItem(const char* itemName) override;
    bool LoadDesc(ZP_PARSER& parser) override;
    int32_t GetIncome(int32_t resource) override;
    // A town changes hands only through SetSide.
    void SetOwner(const char* sideName) override;
    bool WriteData(std::string& out, bool withoutUnits, bool network) override;
    bool SaveIn(ZP_PARSER& parser) override;
    // The save block; keepGarrison leaves the present garrison in place.
    bool SaveIn(ZP_PARSER& parser, bool keepGarrison);
    void RemoveLinkedObject(GMMRV_ARENA_SCENE& scene) override;
    bool RegisterDescKeywords(ZP_PARSER& parser) override;

    // --- UnitTown ---
    int32_t GetGarrisonSize() const override;
    bool CanMoveUnit(const ZPUID& unitId, CString& message) const override;
    bool AddToGarrison(const ZPUID& unitId) override;
    bool RemoveFromGarrison(const ZPUID& unitId) override;
    bool IsFriendlyTo(const char* sideName) const override;

    // --- Owner, level and leadership ---
    // The town changes hands and reloads its hire lists from the side's
    // unit script; false for a locked town or a missing script.
    bool SetSide(const char* sideName);
    void SetLevel(uint32_t newLevel, bool resetCounter);
    // One counted turn of a neutral town; true when its level rose.
    // thresholds[1..4] are the counters of levels 2..5.
    bool AdvanceUpgradeCounter(const CDynamicArray<uint32_t>& thresholds);
    void UpdateLeadership();
    // The hex object of the level on the town's hex, and the town placed
    // again under its profile.
    void RefreshNeutralTownLook();

    // --- Leader ---
    MRVUNIT* GetLeader() const;
    bool SetLeader(const ZPUID& unitId, bool network);
    bool ReleaseLeader(MRVUNIT* unit, bool show);
    bool HasLivingLeader() const;
    bool HasHostileLeader(const char* sideName) const;
    bool IsDefendedAgainst(const char* sideName) const;
    bool IsLeaderName(const char* name) const;

    // --- Garrison ---
    void MoveUnitToGarrison(MRVUNIT& unit);
    bool ReplaceGarrisonWith(const ZPUID& unitId);
    // Empties the garrison: the units' items into the loot (unless no-loot),
    // the units removed through the game (deleteUnits) or destroyed at once.
    void ClearGarrison(bool deleteUnits);
    void ClearTown();
    void ForgetGarrison();
    bool IsInGarrison(const ZPUID& unitId) const;
    bool HasLivingGarrisonUnit() const;
    bool CanGarrisonAccept(const char* descName);
    // The first garrison leader leaves with the rest as its party.
    MRVUNIT* TakeGarrisonLeader();
    void SetGarrisonSide(const char* sideName);
    bool CanDismissUnit(const ZPUID& unitId, CString& message) const;
    bool AddDefaultUnit(const char* descName);

    // --- Buildings ---
    TownBuilding* FindBuilding(const char* name, bool builtOnly);
    // The building of that name after skipping the first `occurrence`.
    TownBuilding* FindBuildingOccurrence(const char* name, uint32_t occurrence);
    TownBuilding* FindBuildingProviding(const char* unitName, bool builtOnly);
    TownBuildTree* FindBuildTree(const char* name);
    TownBuilding* GetTopBuilding(const char* treeName, bool builtOnly);
    TownBuilding* FindUpgradeParent(const char* name);
    bool CanBuild(const char* name);
    TownBuilding* Build(const char* name);
    bool SetBuildingState(const char* name, bool isBuilt, bool isDisabled, bool isLocked);
    void PropagateBuildLocks(TownBuildTree& tree);

    // The network id is the map object's (UnitTown's copy follows it).
    using GMMRVActionClass::networkId;

    // --- Fields, in order ---
    uint32_t level = 1;
    int32_t upgradeCounter = 0;
    bool neutral = false;
    int32_t income[8] = {};
    CString destroyObject;
    ZPUID shop;
    CDynamicArray<TownBuildTree> buildTrees;
    CDynamicArray<CString> leaderNames;
    CDynamicArray<CString> unitNames;
    CDynamicArray<CString> scenes;
    CString startCameraTrack;
    CString sceneGroup;
    CString cameraTrack;
    CString name;
    CString characterBackScene;
    CString soundTrack;
    CString ambient;
    CString iconName;
    ZPUID iconTexture;
    ZPUID secondTexture;
    ZPUID shield;
    int32_t shieldRace = -1;
    CDynamicArray<CString> loot;
    // Kept for what the town screens may carry; the town never reads them.
    CString spareTexts[2];
    CDynamicArray<CString> spareLists[2];
    int32_t spareValues[2] = {250, 1000};

private:
    // The reader of the description's statements.
    friend struct TownDescReading;

    void ReadBuildTree(ZP_PARSER& parser);
    void ReadBuilding(ZP_PARSER& parser, TownBuildTree& tree);
    void ReadIncome(ZP_PARSER& parser);
    void ReadShop(ZP_PARSER& parser);
    void ReadGarrisonUnit(ZP_PARSER& parser);
    void ReadLoot(ZP_PARSER& parser, const gmMRVItemDatabase* items);
    void ReleaseIcon();
    void DeleteShield();
};
