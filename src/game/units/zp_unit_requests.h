#pragma once
// What the units tell the game or ask it to do: selection, floating battle
// messages, voices, notifications, script events, screen messages, network
// notices, battle services (turn queue, morphs, summons, kills, skills, the
// battle log, resources), the world-map path display, targeting and cover.
// What only the scene asks is the scene's own (game/scene/zp_scene_game.h).

#include "game/units/zp_screen_notice.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

// The message box with one button (the type the units' boxes ask for).
constexpr int32_t kOkBoxType = 1;

class MESSAGE;
class MRVUNIT;
struct MRVITEM;
struct MRVSKILL;
struct MRV_PLAYSIDE;

class UnitRequests
{
public:
    virtual ~UnitRequests() = default;

    virtual void SelectUnit(const ZPUID& unit, bool flag) = 0;
    virtual bool CanShowBattleMessage() const = 0;
    virtual void ShowBattleMessage(const char* font, uint32_t colour, const float* position, const char* text) = 0;
    virtual void ShowActionHint(const char* text) = 0;
    virtual void ShowMessageBox(const char* caption, const char* text, int32_t type) = 0;
    virtual void PlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume) = 0;
    virtual void OnNotify(const char* name) = 0;
    // The mission-script event of that name (first and second may be null).
    virtual void SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value) = 0;
    // A notice to the game screen it names (zp_screen_notices.h); the
    // screen's answer, 0 when no screen takes it.
    template <ScreenNotice Notice>
    intptr_t Tell(const Notice& notice)
    {
        return TellScreen(PackedNotice<Notice>(notice).Call());
    }
    // The notice as Tell hands it to the game.
    virtual intptr_t TellScreen(const ScreenNoticeCall& call) = 0;

    // Network notices.
    virtual void Net_SendSpentSkill(const MRVUNIT* unit, int32_t skill, int32_t flag) = 0;
    virtual void Net_SendUnitPath(const MRVUNIT* unit, const CDynamicArray<uint32_t>& cells) = 0;
    // A unit's attack on a hex that the other machines carry out in turn.
    virtual void Net_SendUnitAttack(const MRVUNIT* unit, int32_t hex) { (void)unit, (void)hex; }
    // A unit that leaves the battle on the acting machine leaves it on the
    // others too.
    virtual void Net_SendUnitRetreat(const MRVUNIT* unit) { (void)unit; }
    virtual void Net_MarkObjectChanged(const ZPUID& id) = 0;
    virtual void Net_SendObjectsSync() = 0;
    virtual void Net_SendUseItem(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                                 bool flag) = 0;
    virtual void Net_SendOnEventSkills(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                                       bool removeMode, const MRVUNIT* other) = 0;

    // Battle services.
    virtual void UpdateTurnQueueForUnit(const ZPUID& unit, int32_t initiativeChange) = 0;
    virtual void RevertMorph(const ZPUID& replaced) = 0;
    // A morph of the profile takes the unit's place (the game keeps it);
    // null when the profile is unknown.
    virtual MRVUNIT* ReplaceByMorph(MRVUNIT& replaced, const char* profile) = 0;
    virtual void KillSummonedUnits(const ZPUID& summoner) = 0;
    // A unit of the profile summoned for the side at the hex; false for a
    // hex outside the map or taken.
    virtual bool SummonUnit(const char* profile, const char* sideName, int32_t hex) = 0;
    virtual void CountKillStatistics(const char* sideName, const MRVUNIT* victim) = 0;
    virtual bool UseSkill(const MRVSKILL* skill, MRVUNIT* user, int32_t hex, MRVUNIT* other, int32_t otherHex) = 0;
    // The selected unit's world-map skill cast on the unit it walked to.
    virtual bool CastSpellOnUnit(MRVUNIT* target, const MRVSKILL* skill) = 0;
    virtual void LogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit) = 0;
    virtual void LogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount) = 0;
    virtual void ArenaPrintf(const char* text) = 0;
    virtual void AddResource(MRV_PLAYSIDE* playside, int32_t resource, int32_t amount) = 0;
    // The trigger zones are checked for a unit that entered a cell.
    virtual void CheckTriggers(const ZPUID& unit) = 0;
    // The local player's fog opened around the hex for a while.
    virtual void OpenFog(int32_t hex, int32_t radius) = 0;

    // World-map walking: the move-range display and the path arrows.
    virtual void ShowMoveRange(const MRVUNIT& unit, int32_t points) = 0;
    virtual void ShowPathArrows(const MRVUNIT& unit, const CDynamicArray<uint32_t>& path, int32_t points) = 0;
    virtual void ClearPathArrows() = 0;
    // A grass trail drawn on the scene's hex map.
    virtual void AddGrassTrail(const float (&end)[3], const float (&start)[3], float halfWidth, float strength,
                               float speed) = 0;

    // The arena's cover reaction, item use, targeting and cursor.
    virtual bool RequestCover(MRVUNIT& attacker, int32_t hex) = 0;
    virtual void ChooseCoverUnit(MRVUNIT& attacker, int32_t hex) = 0;
    virtual const MRVITEM* GetUsedItem() const = 0;
    // In a battle the leader of the acting unit's side (whose items and use
    // points an item use spends), elsewhere the selected unit; null for none.
    virtual MRVUNIT* GetArenaActiveUnit() const = 0;
    virtual void SetUsedItem(const MRVITEM* item) = 0;
    virtual void ResetTargeting() = 0;
    virtual void ClearTargeting() = 0;
    virtual void SetCursor(int32_t cursor) = 0;
    // Whether sides take turns at one machine.
    virtual bool IsHotSeatGame() const = 0;

    // An arena summon whose place the acting side chooses (the unit profile
    // and the effect's FX).
    virtual void ChooseSummonArea(const char* profile, const char* effect) = 0;

    // An animation event the unit does not handle itself.
    virtual void OnUnitEvent(const MRVUNIT& unit, const char* eventName, MESSAGE& message) = 0;

    // --- What the units ask of the game or tell it: the game carries out
    // what it can and tells whoever watches it of each; a Report... call
    // only tells what was done here. ---

    // An effect's choice of a hex: where the fallen unit rises (with the
    // effect that raises it) or where the unit is teleported (with its FX).
    virtual void ChooseResurrectHex(const MRVUNIT& unit, const char* effect, const MRVSKILL* skill) = 0;
    virtual void ChooseTeleportHex(const MRVUNIT& unit, const char* fx, const MRVSKILL* skill) = 0;
    // An effect's order on the world map: the actor's action towards the
    // target (by which the target attacks it), the attacker's attack on the
    // target at the hex; the values are the target's two attack flags.
    virtual void OrderUnitActionOn(MRVUNIT& actor, MRVUNIT& target, bool value1, bool value2) = 0;
    virtual void OrderUnitAttackOn(MRVUNIT& attacker, MRVUNIT& target, int32_t hex, bool value1, bool value2) = 0;
    // The item-received box for one item the unit got.
    virtual void ShowReceivedItem(const MRVUNIT& unit, const char* item) = 0;
    // The unit's attack on the hex goes to the other machines (reported
    // before Net_SendUnitAttack, with the draws of the unit's stream so far).
    virtual void ReportUnitAttackSent(const MRVUNIT& unit, int32_t hex) = 0;
    // The blow lands: the units it reaches, in the order they take it
    // (reach "zone", "all" or "one").
    virtual void ReportAttackHits(const MRVUNIT& attacker, bool heals, const char* reach,
                                  const CDynamicArray<ZPUID>& targets) = 0;
    // A sound event of the unit's animation at the volume.
    virtual void PlayUnitActionSound(const MRVUNIT& unit, const char* soundEvent, float volume) = 0;
    // The unit that left the battle fades out over the time.
    virtual void ReportUnitFadeOut(const MRVUNIT& unit, float seconds) = 0;
    // The unit's pass of its turn goes to the other machines.
    virtual void Net_SendUnitPass(const MRVUNIT& unit) = 0;

    // The units have no scene objects yet: the animation (looped or once, at
    // the speed), the sound event and the override shader (null: none) a
    // unit asks for are only told.
    virtual void PlayUnitAnimation(const MRVUNIT& unit, const char* animation, bool loop, float speed) = 0;
    virtual void PlayUnitSoundEvent(const MRVUNIT& unit, const char* soundEvent) = 0;
    virtual void SetUnitOverrideShader(const MRVUNIT& unit, const char* shader) = 0;
    // The FX manager played an FX: its call ("PlayFx", "PlayFxOnUnit",
    // "PlayFxAttached", "PlayFxForObject"), the scene, the FX's name and the
    // unit it plays on (null: none).
    virtual void ReportFxPlay(const char* call, const char* sceneFile, const char* fxName, const MRVUNIT* target) = 0;
};
