#pragma once
// MRVUNIT: the game's central record, one leader, party member, garrison unit
// or summoned creature, on the world map or in a battle arena. It carries its
// description, effective stats, hit points and spent points, items and
// equipment, skills, experience and its action-state stack, and is referred to
// everywhere by its own id (kind 77). Log texts begin with "MRVUNIT::".

#include "game/units/gmMRVBodyParts.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnitPathCurve.h"
#include "game/units/gmMRVUnitSkills.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_array.h"
#include "kernel/zp_random.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "scene/zp_message_receiver.h"

#include <cstdint>
#include <string>
#include <vector>

class GENERAL_TEXTURE;
class HexGraph;
class WaterTraceSource;
class ZP_PARSER;
struct KeywordWord;
class gmMRVItemDatabase;
class gmMRVUnitDescDatabase;
class MRVUNITITEM;
struct MRVEFFECT;
struct MRVITEM;
class MRVFXOBJECT;
struct MRVSKILL;
struct MRVSKILLGRID;
struct MRVUNITDESC;
struct MRVUNITSCENE;
struct MRV_PLAYSIDE;

constexpr uint32_t MRV_UNIT_KIND = 77;
constexpr uint32_t MRV_TOWN_KIND = 78;
// Bits of the unit's flag word.
constexpr uint32_t MRV_UNIT_FLAG_NO_SUMMON_ATTACK = 0x10;
constexpr uint32_t MRV_UNIT_FLAG_SHOWN_IN_FOG = 0x80;
constexpr uint32_t MRV_EQUIP_SLOT_COUNT = 9;

// The description's portrait files (normal, small, node) and its two size
// values (1 to 3), as the unit screens draw them.
struct MRVUNITDESCPORTRAITS
{
    CString portrait;
    CString portraitSmall;
    CString portraitNode;
    int32_t size[2] = {1, 1};
};

// An entry of the level-up list the portrait reads; it tests the first two.
struct MRVLEVELUP
{
    int32_t values[8] = {};
};

// An entry of the action-state stack.
struct MRVACTIONSTATE
{
    int32_t type = 0;
    uint32_t flags = 0;
    uint32_t serial = 0;
    int32_t parameter = -1;
};

// One battle event of the unit that its triggered skills may answer: the
// other unit, the trigger bit, the hit-point percent before the change (for
// on_health) and both hexes when it was written.
struct MRVATTACKERRECORD
{
    ZPUID other;
    int32_t type = 0;
    int32_t value = 0;
    int32_t ownHex = -1;
    int32_t otherHex = -1;
};

// Skills fired by these events do not write further damage or effect events.
constexpr int32_t MRV_SKILL_SELF_TRIGGER_MASK = 0x870;

// The outcome of one attack of an element on one target (CalcDamage).
struct MRVDAMAGERESULT
{
    int32_t reserved = 0;
    int32_t damage = 0;
    int32_t critChance = 0;
    int32_t fleeChance = 0;
    int32_t topDamage = 0;
    bool crit = false;
    bool flee = false;
    bool immune = false;
    bool defended = false;
    bool powerNode = false;
};

class MRVSTATSEFFECT;
class MRVEFFECTOBJECT;

bool IsPhysicalElement(int32_t element);
// The strength of an army against another: hit points plus damage times the
// enemies each unit reaches; healers and the dead add nothing.
uint32_t CalcArmyStrength(const CDynamicArray<ZPUID>& own, const CDynamicArray<ZPUID>& opposing);
// Positive when A is stronger (the ratio), negative when B is, 0 when equal,
// +-100 against a powerless side.
float CompareArmyStrength(const CDynamicArray<ZPUID>& a, const CDynamicArray<ZPUID>& b);

// The state the unit would reach with some experience (GetUpgradeInfo).
struct MRVUPGRADEINFO
{
    int32_t experience = 0;
    int32_t level = 0;
    int32_t freePoints = 0;
    int32_t used = 0;
    int32_t levelsGained = 0;
    int32_t upgrades = 0;
    const MRVUNITDESC* desc = nullptr;
};

// The experience needed to leave level L with the description's base B.
int32_t CalcLevelExp(int32_t level, int32_t base);

// The number of ids that resolve to units with hit points above 0.
uint32_t CountAliveUnits(const CDynamicArray<ZPUID>& ids);
// Sets the unit's eight battle parameters from a text of exactly eight
// blank-separated numbers; false (nothing changed) otherwise.
class MRVUNIT;
bool ParseBattleParameters(const char* text, MRVUNIT* unit);
// Registers the keywords of unit blocks and battle lines.
void SFLoadGameParserInit(ZP_PARSER& parser);
// The unit block's keywords as its reader's table gives them.
std::vector<KeywordWord> GetUnitBlockKeywords();
// Reads one unit block from a text (its "unit_data {" included) into a new
// unit the caller owns; null when the text holds none.
MRVUNIT* LoadUnitFromText(const char* text, const char* fileName);

// What the model plays, as the level-of-detail choice reads it.
enum class MRVMODELPLAY
{
    NoModel,
    Stopped,
    Idle,
    Other,
};
// The level of detail for a camera distance: the first entry whose distance
// is at least d (the count when none is); 0 for a hidden unit; one finer
// while the model plays "Idle", 0 while it plays anything else or without a
// model.
int32_t ChooseLevelOfDetail(const CDynamicArray<MRVUNITSCENE>& list, float distance, bool hidden, MRVMODELPLAY play);
// The 7 body-part scenes of a description with the profiles worn in the 9
// slots (null for an empty slot): own scenes of items lock their part;
// variants raise a part's level but never replace a locked part.
void ComposeBodySet(const MRVUNITDESC& desc, const MRVITEM* const (&worn)[MRV_EQUIP_SLOT_COUNT],
                    CString (&parts)[MRV_BODY_PART_COUNT]);

// Loads one body-part file into a new group (named after the part) under
// the parent, its objects bound to the parent's first skeleton at process
// level 2000; the group's id, the null id for an empty name.
ZPUID LoadSceneIntoGroup(const char* file, const ZPUID& parent, int32_t partIndex);

// Whether a comes before b in the network order (ascending network ids).
bool CompareUnitsByNetworkId(const ZPUID& a, const ZPUID& b);
// The unit id of the unit, empty for an id that does not resolve.
CString GetUnitIdText(const ZPUID& unit);

class MRVUNIT : public CMessageReceiver
{
public:
    MRVUNIT();
    ~MRVUNIT() override;
    MRVUNIT(const MRVUNIT&) = delete;
    MRVUNIT& operator=(const MRVUNIT&) = delete;

    int32_t OnMessage(const char* eventName, const ZPUID* sender, MESSAGE& message) override;
    const ZPUID* GetReceiverRecord() override { return &id; }
    const ZPUID* GetUid() { return &id; }
    // Composes the 7 body-part scenes from the description and the worn
    // items; false without a description.
    virtual bool BuildBodySet(CString (&parts)[MRV_BODY_PART_COUNT]);

    // The unit behind an id of kind 77, else null.
    static MRVUNIT* FromId(const ZPUID& unitId);

    // Holders, side and mode.
    MRVUNIT* GetLeaderUnit() const;
    void* GetHolderTown() const;
    bool IsInTown() const { return GetHolderTown() != nullptr; }
    // Hit points above 0 and neither disabled nor removed.
    bool IsAliveAndActive() const { return hp > 0 && !disabled && !removed; }
    MRV_PLAYSIDE* GetPlayside() const;
    void SetSide(const char* sideName);
    void SetArenaMode(int32_t newMode);
    const ZPUID& GetEquipSlot(uint32_t slot) const;
    void ReplaceAttackerRecord(const ZPUID& oldId, const ZPUID& newId);
    // The unit that killed this one: its recorded killer (null when that
    // unit is gone), else, when none was recorded, the last unit of its
    // battle records that still exists.
    MRVUNIT* FindKiller() const;
    static bool CompareItems(const MRVUNITITEM* a, const MRVUNITITEM* b, const gmMRVItemDatabase* items);
    const MRVUNITDESC& Desc() const;
    bool IsInside() const;
    // The object behind the inside-object id, else null.
    void* GetInsideObject() const { return insideObject.IsNull() ? nullptr : insideObject.GetObject(); }
    // The id of the visible scene object (the ship scene in ship mode).
    ZPUID GetCurrentSceneId() const { return shipMode && !shipScene.IsNull() ? shipScene : visibleScene; }
    bool IsLocked() const;
    bool IsMorph() const;
    bool HasHitPointsOrAliveMembers() const;

    // The global registry of unique text ids.
    static bool IsUnitIdFree(const char* text);
    void RegisterUnitId();
    void UnregisterUnitId();
    void SetUnitId(const char* text);
    static CString MakeUniqueUnitId(const char* base);
    void AssignUnitId(bool withParty);
    // The unit registered under a text id (any case), else null.
    static MRVUNIT* FindByUnitId(const char* text);

    // The action-state stack: types in the low 16 bits of a pushed value,
    // flags in the high ones (0x10000 ordered).
    uint32_t PushState(uint32_t value, int32_t parameter);
    void PopState();
    bool PopStateIfTop(int32_t type, uint32_t count);
    void ResetStates(bool fire);
    int32_t GetState() const;
    int32_t GetStateParam() const;
    uint32_t GetStateFlags() const;
    bool IsOrderedState() const { return (GetStateFlags() & MRV_STATE_ORDERED) != 0; }
    bool FindState(int32_t type) const;
    bool HasStateParam(uint32_t serial) const;
    void RemoveStatesOfType(int32_t type);
    void FireUnitStop();
    bool IsAttacking() const;
    void ReportSpentSkill();
    // The flag word of the top entry as the screens read it (0 without one).
    uint32_t TopActionFlags() const { return GetStateFlags(); }
    static void SetStateSerial(uint32_t serial);

    // Movement points of a mode (0 world map, 1 arena; -1 the current one).
    int32_t GetModeMovePoints(int32_t moveMode);
    int32_t GetRemainingMovePoints(int32_t moveMode = -1);
    int32_t ClampMoveSpend(int32_t moveMode, int32_t amount);
    int32_t SpendMovePoints(int32_t moveMode, int32_t amount);
    void SpendBattleMoveCost();

    // Skills.
    static int32_t FindSkill(const MRVUNITSKILLS& list, const char* name);
    bool HasLearnedSkill(const MRVSKILL* skill);
    void SetSkillCost(uint32_t index, int32_t cost);
    void SetSkillUsesLeft(uint32_t index, int32_t uses);
    void SpentBattleSkill(uint32_t index);
    bool HasApFor(const MRVSKILL* skill);
    bool LearnRandomSkill(RANDOM& stream);
    bool AutoSpendSkillPoints(bool ownStream);
    // Grid-cell queries of the skill grid screen.
    void SetSkillGrid(const MRVSKILLGRID* grid);
    uint32_t GetGridSkillCount() const;
    int32_t GetGridColumn(uint32_t i) const;
    int32_t GetGridRow(uint32_t i) const;
    int32_t GetGridStartColumn() const;
    int32_t GetGridStartRow() const;

    // Stats.
    void UpdateStats();
    static void UpdateStats(MRVUNIT* unit)
    {
        if (unit)
            unit->UpdateStats();
    }
    void BuildStats(const MRVEFFECT* preview, MRVSTATS& out, MRVUNITSKILLS& skillList);
    void CalcStatsPreview(const MRVEFFECT* preview, MRVSTATS& out);
    static void ApplyEffectBonus(const MRVEFFECT& profile, MRVSTATS& block);
    struct PercentBases
    {
        int32_t def = 0, dmg = 0, crit = 0, flee = 0, ini = 0, hp = 0;
    };
    static PercentBases GetPercentBases(const MRVSTATS& block);
    static void ApplyEffectPercents(const MRVEFFECT& profile, MRVSTATS& block, const PercentBases& bases);
    int32_t GetMaxHp();
    // The screens' value for a unit (its display maximum).
    static int32_t GetMaxHp(const MRVUNIT* unit) { return unit ? unit->maxHp : 0; }
    int32_t GetHpPercent();
    int32_t SetHp(int32_t value);
    int32_t SetHpScaled(int32_t value, int32_t ofMaximum);
    int32_t ApplyRecovery();
    void RecordHpChange(int32_t oldPercent);
    int32_t GetMaxActionPoints();
    int32_t GetActionPoints();
    void SetActionPointsLeft(int32_t n);
    int32_t ClampApChange(int32_t n);
    int32_t SpendActionPoints(int32_t n);
    int32_t GetUsePoints();
    int32_t ClampUsePoints(int32_t n);
    int32_t GetMaxCoverPoints();
    int32_t GetCoverPoints();
    int32_t ClampCoverPoints(int32_t n);
    int32_t GetMaxInitiative();
    int32_t GetInitiative();
    void SetInitiative(int32_t n);
    int32_t ClampIniChange(int32_t n);
    int32_t GetLeadership();
    int32_t GetPartyLeadershipCost() const;
    // The screens' values for a unit: initiative between 10 and 100, cover.
    static int32_t GetInitiative(const MRVUNIT* unit, int32_t);
    static uint32_t GetCoverPoints(const MRVUNIT* unit) { return unit ? unit->coverPoints : 0; }
    static bool HasBuff(const MRVUNIT* unit);
    static bool HasDebuff(const MRVUNIT* unit);
    bool SetProfile(const char* profileName, bool loadScene);

    // Items.
    int32_t FindItemIndex(const char* itemName) const;
    MRVUNITITEM* GetItem(uint32_t index) const;
    MRVUNITITEM* FindItemByName(const char* itemName) const;
    int32_t CountItem(const char* itemName) const;
    bool HasItem(const char* itemName) const;
    MRVUNITITEM* NewItem(const char* itemName, int32_t count);
    bool AddItem(const char* itemName, int32_t count, MRVUNITITEM** out);
    bool RemoveItemAt(uint32_t index, bool wholeStack);
    bool RemoveItem(const char* itemName, int32_t count);
    void ClearInventory();
    void ClearEquipment();
    bool CheckEquipRequirement(const MRVITEM* profile, CString* message);
    bool EquipItem(const char* itemName, bool rebuildScene, CString* message);
    bool EquipInventoryItem(uint32_t index, bool rebuildScene, CString* message);
    bool UnequipSlot(uint32_t slot, bool rebuildScene);
    bool CalcEquipPreview(const char* itemName, MRVSTATS& out);
    static void CopyEquipmentSlots(ZPUID (&destination)[MRV_EQUIP_SLOT_COUNT],
                                   const ZPUID (&source)[MRV_EQUIP_SLOT_COUNT]);

    // Experience and levels.
    int32_t GetLevelCap() const;
    int32_t GetUpgradeInfo(int32_t experienceGain, MRVUPGRADEINFO& info);
    int32_t AddExperience(int32_t experienceGain, bool show, bool loadScene, bool autoSpend);
    bool CanUpgrade(int32_t atLevel) const;
    bool Upgrade(bool show, bool loadScene);
    bool RaiseLevel(int32_t target, int32_t from, bool show, bool loadScene, bool autoSpend);
    uint32_t GetBattleExpValue() const;
    void CountLeaderExperience(int32_t amount);
    int32_t GetGoldCost(MRVUNIT* buyer, bool byLevel) const;

    // Battle: damage, healing, death and the army comparison.
    bool CalcDamage(int32_t element, MRVDAMAGERESULT& out, MRVUNIT* attacker, bool powerNode, RANDOM* stream,
                    bool noDefence);
    bool ApplyDamage(MRVUNIT* attacker, RANDOM* stream, bool powerNode, int32_t percent, int32_t element,
                     int32_t* dealt);
    bool ApplyCurseDamage(MRVUNIT* attacker, int32_t percent, int32_t element, const MRVSKILL* skill);
    void Heal(int32_t amount, MRVUNIT* healer, bool twice);
    void HealByDamagePercent(const ZPUID& other, int32_t percent);
    void HealByCasterPower(const ZPUID& caster, int32_t power);
    void Kill();
    void PlayHitReaction();
    void PlayDeathFx();
    void SetOverrideShader(const char* shaderName);
    float GetBattleBalance(const ZPUID& enemy, bool alone);
    float GetBattleBalanceVs(const CDynamicArray<ZPUID>& list);
    static int32_t ScaleByDamage(const MRVUNIT* unit, int32_t value);

    // Battle events and the skills they trigger.
    void AddAttackerRecord(const MRVUNIT* other, int32_t type, int32_t otherHex);
    void ProcessEventSkills();
    bool RunKillSkills(MRVUNIT* victim);
    bool IsLearnedActiveSkill(uint32_t index) const;

    // Effects: instances by id in the effects array.
    bool EffectAdd(const char* effectName, bool fx, bool party, MRVUNIT* caster, int32_t value,
                   const MRV_PLAYSIDE* casterSide, const MRVSKILL* skill);
    bool EffectAddImpl(MRVUNIT* anchor, const MRVEFFECT* profile, bool fx, bool party, MRVUNIT* caster,
                       int32_t value, const MRV_PLAYSIDE* casterSide, const MRVSKILL* skill, bool* changed);
    bool CanReceiveEffect(const MRVEFFECT* profile) const;
    MRVSTATSEFFECT* CreateEffectInstance(const char* effectName);
    MRVSTATSEFFECT* AddEffectInstance(const char* effectName);
    bool EffectDel(uint32_t index, bool party);
    bool EffectDelByName(const char* effectName, bool party);
    void EffectDelAll(bool all);
    void RemoveExpiredEffects();
    void RemoveTurnEffects();
    MRVSTATSEFFECT* GetEffect(uint32_t index) const;
    bool HasEffectProfile(const MRVEFFECT* profile) const;
    void TickArenaEffects();
    void EndArenaTurnEffects();
    void StartSideTurnEffects();
    void EndSideTurnEffects();
    void UpdateStoppedFlag();
    bool IsParalysed();
    bool HasBuffWithIcon() const { return HasBuff(this); }
    bool HasDebuff() const { return HasDebuff(this); }
    bool RollResist(const MRVEFFECT* profile, const MRVSKILL* skill, RANDOM& stream);
    bool ApplyEffectOrResist(const MRVEFFECT* profile, bool fx, const MRVSKILL* skill, MRVUNIT* caster,
                             int32_t value, const MRV_PLAYSIDE* casterSide, bool resisted);
    void ShowResisted(const MRVEFFECT* profile);
    void PlayEffectStartFx(const MRVEFFECT* profile);
    bool LeaveBattle(const MRVEFFECT* profile);
    // After a tick: a unit carrying an end_out_battle effect leaves the
    // battle (true then).
    bool CheckEndOutBattle();
    // After a battle: the turn effects and the expired ones go.
    void RemoveFinishedEffects();
    void EndOutBattle();
    void Pass();
    void Defend();
    void ApplyTurnOrderRule(int32_t ini0, const ZPUID& notedMorph);
    // The effect profiles of the live instances, in order.
    CDynamicArray<const MRVEFFECT*> GetEffectProfiles() const;

    // Item use and the item queries of the screens and the AI.
    bool CanUseItem(MRVUNIT* user, MRVUNIT* payer, const MRVITEM* item, MRVUNIT* target, CString* message);
    bool UseItem(const MRVITEM* item, MRVUNIT* target, MRVUNIT* payer, MRVUNIT* user, bool showAndSend);
    bool UseItemByName(const char* itemName, MRVUNIT* target, MRVUNIT* payer, MRVUNIT* user, bool showAndSend);
    int32_t CountInventoryItems(bool (*test)(const MRVEFFECT*));
    int32_t CountHealingItems();
    void FindBestHealingItem(MRVUNIT* target, CString& out);
    int32_t CountResurrectItems();
    void FindResurrectItem(MRVUNIT* target, CString& out);

    // Party and reserve: the leader is index 0, then the party members, then
    // the reserve in list order.
    MRVUNIT* GetPartyMember(uint32_t index) const;
    bool AddPartyMember(MRVUNIT* unit);
    bool AddToReserve(MRVUNIT* unit);
    MRVUNIT* NewPartyMember(const char* profile);
    bool CanHireUnit(const char* profile);
    bool IsInParty(const ZPUID& unitId) const;
    bool IsInReserve(const ZPUID& unitId) const;
    bool RemovePartyMember(MRVUNIT* unit);
    bool RemovePartyMemberAt(uint32_t index);
    void DisbandParty(bool deleteMembers);
    bool LeaveHolder();
    void SetBattleRef(const ZPUID& battle);
    void ClearArenaCounters();
    static bool CanMoveInParty(const ZPUID& unitId, const MRVUNIT* partyLeader, CString& message);
    static bool GetDismissMessage(const ZPUID& unitId, CString& message);
    static void FixupPartyUnitsStackPos(MRVUNIT* partyLeader);
    bool ReviveAll(bool withParty);
    void AddPendingExperience(int32_t amount, bool withParty);
    void ApplyPendingExperience(bool withParty);
    int32_t GetPartyHpTotal() const;
    int32_t GetPartyHpPercent(bool average, int32_t* dead, ZPUID* weakest);
    float GetLevelProgress() const;
    void CopyStateTo(MRVUNIT& other);

    // Savegame and sync blocks. Quoted values never hold a double quote (it
    // is written as an apostrophe).
    bool WriteUnit(std::string& out, bool network, bool withIds, bool reserveBlock);
    void WriteUnitDetails(std::string& out);
    void WriteArenaUnit(std::string& out) const;
    // Reads one unit block ("unit_data {" or "unit_reserve {" already read)
    // into this unit, its members created and joined; false when the block
    // is cut short or its member blocks nest deeper than
    // kUnitBlockDepthLimit (gmMRVSaveLimits.h) with this one.
    bool LoadUnit(ZP_PARSER& parser);
    // The same for a block at that nesting depth (1 for the outermost).
    bool LoadUnitBlock(ZP_PARSER& parser, uint32_t depth);
    // The party and reserve of a unit's network save text, by network ids.
    bool LoadNetSubunits(ZP_PARSER& parser);
    // The rest of an "arena_unit" line after its text id, hex and heading.
    bool ReadArenaUnitLine(ZP_PARSER& parser);

    // The battle parameters as eight decimal numbers separated by blanks.
    CString GetBattleParametersText() const;

    // Scenes and visibility: the visible group at the unit's position with
    // one group per level of detail, the skeleton playing the animations,
    // body parts, the arena bar, the character light, fades.
    void LoadScene(const ZPUID& parent, bool computeHex, bool force);
    bool LoadCharacterScene(const ZPUID& parent);
    void ReleaseScene();
    void UnloadScene();
    void UpdateScenePosition();
    void PlayAnimation(const char* animation, int32_t loop, float speed);
    bool SwitchLevelOfDetail(int32_t index);
    void UpdateLevelOfDetail();
    void UpdateCharBar(bool show);
    // The arena bar ("bar", hidden) under the visible scene, when its class
    // is registered.
    void CreateCharBar();
    bool AttachCharacterLight();
    void SetTransparency(float value);
    void FadeTo(bool fadeOut, int32_t tag, float duration, bool hideRequest);
    void UpdateFade(float dt);
    void UpdateAliveAlpha();
    float GetDeathProgress() const;
    void ShowCover();
    void ShowInSceneGroup(ZPUID& out);
    void RefreshSceneInGeometry();
    void UpdateInScreen(float dt);
    // Loads the scene again under the visible scene's parent (so that worn
    // items show), keeping the animation the model plays.
    void ReloadSceneKeepingAnimation();
    // The world-map or arena group of the core for the current mode.
    ZPUID GetSceneParentGroup() const;
    // The lod list of the current mode (the arena list in the arena when it
    // is not empty); null without a description.
    const CDynamicArray<MRVUNITSCENE>* GetLodList() const;

    // The per-frame update: fades, the ship morph, the face hex, move orders,
    // the top state's step and the walk (t seconds).
    void Update(float t);

    // Position on the hex graph of the current mode.
    void SetMap(HexGraph* newGraph);
    void SetHex(int32_t newHex);
    void SetPosition(const float (&newPosition)[3], const float (&newRotation)[3], int32_t newHex);
    void SetDirection(const float (&newRotation)[3]);
    int32_t GetHexIndex();
    bool IsNextTo(const MRVUNIT* other) const;
    void SavePrevPosition();
    void RestorePrevPosition();
    uint32_t GetCellsAt(int32_t at, CDynamicArray<uint32_t>& out) const;
    bool CoversHex(int32_t at) const;
    void MoveToHex(int32_t target);
    // The cells an attack on the target hex reaches and the living units on
    // them (enemies, or the own side for a healer).
    uint32_t GetAttackCells(int32_t from, int32_t targetHex, CDynamicArray<uint32_t>& out);
    uint32_t GetTargetsAt(int32_t targetHex, CDynamicArray<ZPUID>& out);
    // The nearest cell from which the target can be attacked, its path in
    // out; -1 when none.
    int32_t FindApproachPath(int32_t targetHex, CDynamicArray<uint32_t>& out);
    // Whether a target on the hex can be reached and attacked.
    bool FindPath(int32_t targetHex, CDynamicArray<uint32_t>& pathOut, CDynamicArray<uint32_t>& cells,
                  CDynamicArray<ZPUID>& unitsOut);
    void TrimPathToFreeEnd();
    void ShowPathArrows(bool force);

    // Paths and walking.
    void ClearPath();
    void SetPath(const CDynamicArray<uint32_t>& cells);
    bool FindGraphPath(CDynamicArray<uint32_t>& out, int32_t target, int32_t stopShort, uint32_t extraFlags);
    bool BuildPathTo(int32_t target, int32_t stopShort, uint32_t extraFlags);
    int32_t GetPathLength(int32_t target);
    int32_t GetPathLengthTo(int32_t target);
    void StepMovement(float t);
    bool StepAlongPath(float t, int32_t expectedType);
    bool CanTakeNextStep();
    bool TurnTowards(const Vector3& point, float rate, float time);
    int32_t GetMoveTarget();
    bool IsWalking() const { return path.GetCount() && GetState() == 9; }
    void SetPendingSpell(const char* spell, const ZPUID& spellTarget);
    void ClearPendingSpell();
    void CastPendingSpell();

    // Ship mode.
    void SetShip(bool on);
    void SwitchShip(bool on);
    void UpdateShipMorph(float t);
    // The cross-fade progress m: 0 figure, 1 ship.
    float GetShipMorph() const;
    void ApplyShipMorph();
    void UpdateWaterWake();
    void UpdateShipState();
    bool HasNoShip() const;
    // Loads the unit's ship scene in place of an old one; true when it
    // resolves.
    bool LoadShipScene();

    // The portrait texture of the description's icon.
    void LoadIcon();
    // Revokes the own id (the unit is gone for everyone who holds it).
    void Unregister();

    // Attacks: plain attacks on a hex (state 5), skill attacks (state 6),
    // the animation events that show their FX and land their hits, and the
    // queries about roles, targets and hostility.
    uint32_t StartAttack(int32_t hexTarget, bool send);
    uint32_t BeginAttack(MRVUNIT* targetUnit, const MRVSKILL* skill, int32_t hexTarget);
    void StrikeSkill();
    void ResolveAttackHits();
    void PlayAttackFx();
    void PlayCastFx();
    void PlayActionSound(const char* soundEvent, const char* volumeText);
    void SetTarget(MRVUNIT* targetUnit, bool flag1, bool flag2);
    bool IsHealer() const;
    bool HasAreaAttack() const;
    bool IsPartyAllHealers() const;
    CString GetUnitClassString() const;
    bool IsValidTarget(const MRVUNIT* caster, const MRVUNIT* targetUnit, const MRVSKILL* skill) const;
    bool IsHostileTo(const char* sideName) const;
    bool WasBattleWith(const char* sideName) const;
    void AddWasBattleWith(const char* sideName);
    bool IsInZoneOfControl(MRVUNIT* other, int32_t otherHex);
    bool SideAllowsRetreat() const;
    static bool IsOnPowerNode(int32_t unitClass, int32_t at);
    // The update's steps of the attack states: attack at a hex (3), item
    // use (4), the attack (5) and skill attack (6) animations and cover (23).
    void StepAttackAtHex();
    void StepUseItem();
    void StepAttack(float t);
    void StepSkillAttack();
    void StepCover(float t);
    // The grass trail of an attack from the unit to the point.
    void DrawGrassTrail(const float (&point)[3]);
    // The FX objects the unit plays: kept by id, running ones asked for.
    void AddFx(MRVFXOBJECT* fx);
    bool HasRunningFx(bool skipMovies);
    CDynamicArray<ZPUID> fxList;
    // The world position of the description's centre bone, else the unit's.
    Vector3 GetCenterBonePosition();
    // The footprint from the "hexinfo" markers of the visible scene.
    void CollectHexInfoMarkers();
    // The first path index where the walk must stop on the world map (a
    // hostile zone of control or a unit of another side), -1 for none; the
    // units standing on the path in out.
    int32_t FindPathStop(CDynamicArray<ZPUID>& out);
    bool struck = false;
    const MRVSKILL* attackSkill = nullptr;

    // --- Record ---
    bool sceneReleased = true;
    bool targetFlags[2] = {false, false};
    bool idRegistered = false;
    bool stopped = false;
    bool arenaFlag = false;
    bool lockedProfile = false;
    bool removed = false;
    // A disabled unit stays listed but takes no part: it is not picked,
    // counted on its hex, marked occupied in the arena nor chosen next.
    bool disabled = false;
    bool leader = false;
    ZPUID holder;
    ZPUID equipment[MRV_EQUIP_SLOT_COUNT];
    CDynamicArray<ZPUID> inventory;
    // The ids of the effect instances on the unit, in the order added.
    CDynamicArray<ZPUID> effects;
    int32_t pendingExperience = 0;
    int32_t mode = 0; // 0 world map, 1 arena
    ZPUID insideObject;
    int32_t stackPosition[2] = {-1, -1};
    float moveSpeedScale = 1.0f;
    uint32_t battleParameters[8] = {};
    float transparency = 0.0f;
    CDynamicArray<MRVACTIONSTATE> actionStates;
    CDynamicArray<ZPUID> partyMembers;
    ZPUID target;
    int32_t targetHex = -1;
    CString iconName = "resources\\character_default_icon.t";
    GENERAL_TEXTURE* iconTexture = nullptr;
    std::vector<CString> battlePartners;
    int32_t hex = -1;
    int32_t moveTargetHex = -1;
    // The mark the world map's next-unit key leaves on the units it visited.
    int32_t sideCycleMark = 0;
    int32_t nextHex = -1;
    bool stepGranted = false;
    ZPUID id;
    CString name;
    CString side = "neutral";
    int32_t networkId = -1;
    RANDOM random{"unit"};
    float clock = 0.0f;
    int32_t hexmapFlag = 0;
    // The unit stands inside a map object (a town, a dungeon).
    bool insideFlag = false;
    bool deathStarted = false;
    bool outOfBattle = false;
    // The unit stays out of the next battle (the party's choice of fighters).
    bool battleReserve = false;
    bool story = false;
    bool immortal = false;
    bool attackAnimationStarted = false;
    bool mapRefresh = true;
    gmMRVItemDatabase* items = nullptr;
    gmMRVUnitDescDatabase* unitDescs = nullptr;
    int32_t raceIndex = 0;
    CString profileName;
    int32_t soundProfile = -1;
    // The game clock of the unit's last voice and the least time between
    // two of its voices (seconds).
    float lastVoiceTime = -1.0e9f;
    float voiceInterval = 2.0f;
    const MRVUNITDESC* desc = nullptr;
    bool summon = false;
    ZPUID summoner;
    ZPUID morphedFrom;
    bool worldMapSummon = false;
    CString unitId;
    std::vector<MRVATTACKERRECORD> attackerRecords;
    // The unit whose blow or curse took the last hit points, or that beat the
    // party; forgotten when the unit lives again.
    ZPUID killer;
    int32_t pendingSkillReport = 0;
    // Heals not yet shown by the unit's frame step: a world map that saves
    // meanwhile would lose their bubble.
    int32_t pendingHeals = 0;
    // The unit's flag word: 0x10 does not attack summoned units, 0x80 stays
    // shown in the fog.
    uint32_t flagWord = 0;
    CDynamicArray<ZPUID> reserve;
    int32_t hp = 0;
    // Spent world-map and arena move points, then cover, action and use
    // points and the initiative penalty.
    int32_t movesSpent[2] = {};
    int32_t spentCover = 0;
    int32_t spentAp = 0;
    int32_t spentUp = 0;
    int32_t iniPenalty = 0;
    MRVSTATS stats;
    MRVUNITSKILLS skills;
    bool statsDirty = false;
    int32_t statsDaytime = -1;
    int32_t experience = 0;
    int32_t level = 1;
    int32_t aggroRadius = 1;
    int32_t movwmLimit = -1;
    // Free skill-grid points.
    int32_t skillPoints = 0;
    bool statsBuilt = false;
    bool viewRefresh = false;
    // The side turns the unit has started on the world map.
    uint32_t turnCounter = 0;
    int32_t statsUpdates = 0;
    // Battle state: the defence stance, an effect being applied and a death
    // waiting for its end, the arena turn flags, the unit a morph replaced it
    // with and its position.
    bool defending = false;
    bool applyingEffect = false;
    bool killPending = false;
    bool arenaTurnDone = false;
    bool arenaDone = false;
    // The unit put off its arena turn (it waits).
    bool turnDeferred = false;
    ZPUID morphReplacement;
    ZPUID battleRef;
    CString dialog;
    int32_t prevHex = -1;
    bool offOnArenaOut = false;
    bool noLoot = false;
    // The heading is the second rotation component; the world-map place is
    // kept while the unit fights in the arena.
    float rotation[3] = {};
    int32_t savedHex = -1;
    float savedRotation[3] = {};
    int32_t arenaCounters[2] = {};
    // How often the unit ended an activation in a battle, and its action
    // delay: the seconds its turn lasts at least after it became active.
    uint32_t activationCounter = 0;
    float actionDelay = 0.0f;
    float position[3] = {};

    // --- Walking (gmMRVUnitMovement) ---
    HexGraph* graph = nullptr;
    CDynamicArray<uint32_t> path;
    int32_t pathTarget = -1;
    MRVUNITPATHCURVE curve;
    MRVPATHPOS curvePos;
    bool enteredNewCell = false;
    bool arrived = false;
    bool keepPath = false;
    bool cameraFollow = false;
    int32_t faceHex = -1;
    // The scene's move order: kind 2 asks for a walk to moveRequestHex.
    int32_t moveRequest = -1;
    int32_t moveRequestHex = -1;
    bool passThrough = false;
    float savedPosition[3] = {};
    CString pendingSpell;
    ZPUID pendingSpellTarget;
    // Ship morph timer in seconds and the ship profile, -1 until looked up.
    float shipTimer = 0.0f;
    int32_t shipProfile = -1;
    ZPUID shipModel;
    bool shipFlag = false;
    bool hasWake = false;
    // The unit's reference to its wake on the scene's hex map while it
    // sails; null on land or without a map.
    WaterTraceSource* waterWake = nullptr;
    // Cells a big unit covers, as offsets in unit space from its hex.
    CDynamicArray<Vector3> footprint;
    // The hex of the player's last click for the unit (a second click on it
    // confirms the order), and the trigger zones it stands in.
    int32_t lastClickedHex = -1;
    CDynamicArray<CString> currentTriggers;
    // The object the unit goes to interact with (a town's, or a map
    // object).
    ZPUID interaction;
    // The computer opponent's walks: the logic node leading the unit, the
    // map object it walks to and the flag of a walk the computer ordered.
    ZPUID aiTaskId;
    ZPUID targetObjectId;
    uint8_t computerWalk = 0;
    // The computer opponent's role of the unit: 2 (none) until the
    // turn-start planning or team building gives it 0 or 1.
    int32_t aiRole = 2;

    // --- Scenes (gmMRVUnitScene) ---
    ZPUID visibleScene;
    ZPUID model;
    CDynamicArray<ZPUID> lodScenes;
    int32_t currentLod = 0;
    CString bodyParts[MRV_BODY_PART_COUNT];
    ZPUID charBar;
    ZPUID shipScene;
    bool shipMode = false;
    float shipHeightOffset = 0.0f;
    bool shownInGui = false;
    bool lodSwitching = true;
    bool hidden = false;
    // Fade: mode 0 none, 1 visible after a fade-in, 2 fading out, 3 fading in.
    int32_t fadeMode = 0;
    int32_t fadeTag = 0;
    bool fadeHide = false;
    float fadeElapsed = 0.0f;
    float fadeDuration = 0.0f;
    // A pending animation request of the reduced screen update.
    CString animationRequest;

    // --- What the unit screens read until the screens read the values above:
    // display maximum, portraits, level-up marks, initiative and cover. ---
    CString race;
    MRVUNITDESCPORTRAITS description;
    int32_t maxHp = 0;
    uint8_t imageRefresh = 0;
    uint8_t stateFlag = 0;
    uint8_t moveEnded = 0;
    int32_t levelUps = 0;
    CDynamicArray<MRVLEVELUP> levelUpList;
    int32_t initiative = 10;
    uint32_t coverPoints = 0;
};
