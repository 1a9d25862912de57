#pragma once
// The core's world map: its step (the acting unit's arrival, contacts,
// interactions and orders, the local player's clicks and the cursor), the
// spells cast on it, the world-map camera with its focus on the acting
// unit, and the sides' view of the map (the explored ground, the sight of
// units and towns, the areas a script or a spell opens). The core owns one
// (GMMRVCORE::World()).
//
// Files: gmMRVCoreWorldMap.cpp (the step), gmMRVCoreWorldMapClick.cpp (the
// clicks, the way to a hex, the cursor, the spell's target), gmMRVCoreSpells.cpp
// (spells and their effects), gmMRVCoreMapCamera.cpp (the camera),
// gmMRVCoreVisibility.cpp (the sides' visibility, the fog opened and closed).

#include "kernel/math/zp_vector.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <unordered_map>

class CameraController;
class GMMRVActionClass;
class GMMRVCORE;
class MRVUNIT;
struct MRVEFFECT;
struct MRVHEXINFO;
struct MRVSKILL;
struct MRVSPELL;
struct MRV_PLAYSIDE;

class CoreWorldMap
{
public:
    explicit CoreWorldMap(GMMRVCORE& owner) : core(owner) {}
    CoreWorldMap(const CoreWorldMap&) = delete;
    CoreWorldMap& operator=(const CoreWorldMap&) = delete;

    // --- The world-map step (gmMRVCoreWorldMap.cpp, gmMRVCoreWorldMapClick.cpp) ---
    void UpdateWorldMap();
    // The click of the action key on the hex under the cursor: state 2 a
    // press, 4 a second press (a double click); 0 reads the input.
    void HandleWorldMapClick(MRVUNIT& unit, int32_t state);
    // The step of every frame while a side spell waits for its target: a
    // target the cast began with is taken at once, else the player picks a
    // unit or hex with the action key (the other key cancels).
    void ShowSpellTargetPrompt(const MRVSPELL* spell);
    // The step of every frame while a skill waits for its target unit: the
    // cursor says whether the unit under it fits, the action key hands the
    // skill to the acting unit for that target, the other key (or a second
    // target) cancels. True when the other key cancelled.
    bool UpdateSkillTargeting(const MRVSKILL* skill);
    // A screen or any GUI window under the mouse: the map takes no click.
    bool IsMouseOverGui() const;
    void UnitInteract(MRVUNIT& unit);
    void UpdateComputerUnitAction(MRVUNIT& unit);
    // True when the step must stop.
    bool ProcessUnitArrival();
    bool CheckZoneOfControlContact();
    bool IsSelectionLost(const ZPUID& unit) const;
    void UpdateRemoteTurn();
    bool CanReachHex(int32_t from, int32_t to) const;
    // The steps of the shortest walkable way between two hexes, -1 when none.
    int32_t GetWalkPathLength(int32_t from, int32_t to) const;
    // The hex a unit on unitHex walks to for a map object: for an object
    // entered through any covered hex the nearest of them, else its
    // entrance; -1 when none.
    int32_t FindObjectApproachHex(const GMMRVActionClass& object, int32_t unitHex) const;
    // The selected unit's click on a map object it can enter: true when
    // the click gave the order (or was refused) and nothing else is due.
    bool TryEnterMapObject(int32_t targetHex, const MRVHEXINFO& info);
    // The mouse cursor for what lies under it: 0 map, 3 talk, 4 help,
    // 5 attack, 6 no way, 8 city, 21 and 22 an open and a closed door.
    void UpdateWorldMapCursor();
    // The outline of this frame: the model of the scene's active unit (its
    // ship's while it sails) and the colour "WorldCurrentUnitColor" while a
    // human side acts; false for none.
    bool ChooseSelectedUnitHighlight(ZPUID& model, uint32_t& colour) const;
    bool UseMapObject(GMMRVActionClass& object, MRVUNIT& unit);
    // A refusal of an order for the selected unit: floating text and the
    // unit's voice event 13.
    void RefuseWorldMapOrder(MRVUNIT& unit, const char* textId);
    // A click handed over by a tool or test for the next step (0 none).
    int32_t clickState = 0;
    // The world map reads the hex under the mouse each step into the core's
    // cursorHex unless a tool or test places it by hand.
    bool cursorHexByHand = false;
    void ReadWorldMapCursorHex();

    // --- Spells on the world map (gmMRVCoreSpells.cpp) ---
    // The acting side's spell on the hex, or on the unit when given: the
    // effect, the summon, the charge by lord type, the count of casts; a
    // refusal is a status line and costs nothing.
    bool CastSpellOnMap(int32_t hex, const MRVSPELL* spell, MRVUNIT* target);
    // The selected unit's world-map skill cast on another unit.
    bool CastSpellOnUnit(MRVUNIT* target, const MRVSKILL* skill);
    void ShowSpellRefusal(const char* textId);
    // The effect of a cast the world map waits for: while the wait flag is
    // set and the effect still plays the world map takes no orders; the
    // "UpdateUnitsToMap" notification ends the wait.
    void SetSpellFx(const ZPUID& fx, bool wait);
    bool IsSpellFxPlaying() const;
    ZPUID spellFxUid;
    bool spellFxWait = false;
    // "bSpellShortFX": spells cast on the map play their short effect.
    bool spellShortFx = false;
    // The effect's hint over the target (expanded for it), coloured as a
    // harmful or a helpful effect.
    void ShowSpellHint(const MRVEFFECT& effect, const MRVUNIT* target, const float (&position)[3]);
    // The fog opened around a cast's hex for the local side.
    void RevealAroundCast(int32_t hex, int32_t radius);

    // --- The world-map camera (gmMRVCoreMapCamera.cpp) ---
    // The controller of the world map's hex map, null without a map.
    CameraController* GetMapCamera() const;
    bool HasQueuedCameraMoves() const;
    // One step of the camera (input and queued moves); the cursor is held
    // while the camera moves.
    void UpdateMapCamera();
    // The camera follows the acting unit: a selection not yet in view is
    // centred once (the pending focus), a walking unit is kept in view, by
    // the leader-track settings and never into the fog; false when the
    // unit does not resolve.
    bool FocusOnUnit(const ZPUID& unit, bool arena);
    bool mapCameraPendingFocus = false;
    ZPUID mapCameraFocusUnit;
    struct SavedMapView
    {
        bool valid = false;
        Vector3 target;
        Vector3 angles;
        float distance = 0.0f;
    } savedMapView;

    // --- Side visibility (gmMRVCoreVisibility.cpp) ---
    // Every side's explored ground and sight sources from the world map's
    // units and towns; sideName is the side whose view is shown. Without
    // explore only the sight is rebuilt: the explored ground stays as it is
    // (a game state applied whole brings it).
    void UpdateSideVisibility(const char* sideName, bool force, bool explore = true);
    // The hex map shows the side's explored ground from its history, in the
    // order it was explored.
    void ShowExploredGround(const MRV_PLAYSIDE& side);
    // The scripted opening's timer and the fade of every side's sight; the
    // viewer's sight goes to the hex map's fog.
    void AdvanceFogAndSight();
    // The side explores (or, hiding, withdraws) the area; false when the hex
    // or radius lies outside the world map or nothing changed.
    bool RevealForSide(MRV_PLAYSIDE& side, int32_t hex, int32_t radius, bool hide);
    // The hex map shows the area as explored (or hides it): its minimap
    // cells and its fog mask.
    void ShowRevealedArea(int32_t hex, int32_t radius, bool hidden);
    void SendLightHistoryArea(const MRV_PLAYSIDE& side, int32_t hex, int32_t radius, bool hidden);
    void CopySightToHexmap(const MRV_PLAYSIDE& side);
    // The hex each unit stood on at the last visibility update, by id
    // serial: a unit elsewhere (or new) has moved.
    std::unordered_map<uint32_t, int32_t> sightHexes;
    // The updates since the minimap's blocks were last refreshed (-1 after
    // a map's start).
    int32_t visibilityUpdateCount = -1;

    // --- The fog opened by scripts and spells (gmMRVCoreVisibility.cpp) ---
    // Opens or closes an area of the world map for the local player's side;
    // an opened area stays seen while its timer runs.
    void OpenFog(int32_t hex, int32_t radius);
    void CloseFog(int32_t hex, int32_t radius);
    bool IsHexMinimapHidden(int32_t hex) const;
    float fogTimer = 0.0f;
    int32_t fogHex = -1;
    int32_t fogRadius = 0;

    // --- The spell cast begun and the trade (gmMRVCoreSpells.cpp, gmMRVCoreTrade.cpp) ---
    // The targeting state: a spell to cast on the map (on the caster when
    // given).
    bool BeginSpellCast(const char* spellName, const MRVUNIT* caster);
    // The prompt of a world-map spell of the target kind over the unit (null
    // when none): "" when the target is valid.
    const char* SpellTargetPrompt(int32_t targetKind, const MRVUNIT* unit) const;
    // The trade with an adjacent ally: whether the first unit of the acting
    // unit's side next to it is of the same side.
    bool CanTrade() const;
    // Opens the trade between the selected unit and its partner.
    bool StartTrade();
    // Both units must exist: every screen closes and "TradeItems" opens with
    // the two units.
    bool OpenTradeItems(const ZPUID& first, const ZPUID& second);

    // The camera put over the unit, which it follows from then on (null:
    // over the world map's selected town), after telling the listener.
    void MoveMapCameraTo(const MRVUNIT* unit);
    // Not built yet: tells the listener. The view saved before scripted
    // moves.
    // The map camera's view kept when a battle takes the screen, and put
    // back once, while the core's free-camera flag is set.
    void SaveMapView();
    void RestoreSavedMapView();
    // A battle screen takes the camera: without a scripted camera the
    // core's free-camera flag is set, with one the camera's unit to follow
    // is forgotten.
    void FreeMapCamera();

private:
    GMMRVCORE& core;
};
