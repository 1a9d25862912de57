#pragma once
// The core as the target of the mission scripts' commands: units moved,
// placed, changed, given items and deleted, map objects, the scripted
// camera, effects, objectives, the dialog screen, towns, shops and camps,
// units added to parties, screen fades, the help video, the time of day and
// the status and objective lines. The core owns one (GMMRVCORE::Script()).
// Script errors are thrown as GMMRV_SCRIPT_EXCEPTION for the quest
// interpreter; angles come in degrees (-1 keeps the angle).
//
// Files: gmMRVCoreScript.cpp (units, map objects, items, the scripted
// camera, effects, objectives, deleting and killing units),
// gmMRVCoreServices.cpp (towns, shops, camps, parties, fades, the help
// video, the time of day, status and objective lines).

#include "kernel/math/zp_vector.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRVCORE;
class MRVUNIT;

class CoreScript
{
public:
    explicit CoreScript(GMMRVCORE& core);
    CoreScript(const CoreScript&) = delete;
    CoreScript& operator=(const CoreScript&) = delete;

    // --- Units, map objects, items, camera, effects (gmMRVCoreScript.cpp) ---
    bool MoveUnit(const char* name, int32_t hex);
    bool MoveUnitAt(int32_t from, int32_t to);
    bool AddMapObject(const char* profile, int32_t hex, int32_t angle);
    bool ClearNodeObject(int32_t hex);
    void StopActiveUnit();
    void SetCamera(int32_t hex, float lockTime, float height, float angle);
    void MoveCamera(int32_t hex, float moveTime, float lockTime, float height, float angle);
    void Camera(const char* cameraId, const char* lockCameraId, float lockTime, const char* targetName,
                int32_t targetHex, float height, float angle, float moveTime);
    void MoveCameraBack(float moveTime);
    void SetCameraOnUnit(const char* name, float lockTime, float height, float angle);
    void MoveCameraOnUnit(const char* name, float moveTime, float lockTime, float height, float angle);
    // Ends the hold of the last queued move.
    void ReleaseCamera();
    // The named script camera holding the world-map view, "" for none.
    CString GetScriptCameraId() const;
    bool PlayFX(const char* file, int32_t hex);
    bool PlayFXOnUnit(const char* file, const char* unitName);
    bool AddObjectiveID(const char* id, const char* textId, int32_t secondary, int32_t fourth);
    bool CompleteObjective(const char* id, bool completed, bool quiet);
    bool AddItem(const char* unitName, const char* item);
    bool AddItemToUnitAt(int32_t hex, const char* item);
    bool RemoveItem(const char* unitName, const char* item);
    bool PlayAnimation(const char* unitName, const char* animation);
    bool SetPartyHP(const char* unitName, int32_t percentage);
    bool FadeUnit(const char* unitName, int32_t milliseconds, bool hide, bool fourth);
    bool RotateUnit(const char* unitName, int32_t hex);
    bool AddObjectItem(int32_t hex, const char* item);
    bool RemoveObjectItem(int32_t hex, const char* item);
    // The unit and its party and reserve destroyed; one "Kill Unit" for the
    // unit itself.
    void DeleteUnit(MRVUNIT* unit, MRVUNIT* leader, bool network);
    // Drops the party and reserve ids that no longer resolve.
    static void CleanPartyIds(MRVUNIT& unit);
    void SetUnitSide(const char* unitName, const char* sideName);
    void KillUnitByName(const char* unitName);
    bool KillSummon();
    bool OpenDialog(const char* file);
    // The placed world-map unit of that unique name (party members
    // excluded); the null id when there is none.
    ZPUID FindMapUnitId(const char* unitName) const;
    // The world-map unit's story and immortal flags and its flag of not
    // attacking summoned units; an unknown unit is ignored.
    void UnitStory(const char* unitName, bool story);
    void UnitImmortal(const char* unitName, bool immortal);
    void UnitDontAttakSummon(const char* unitName, bool dontAttack);
    // The veteran screen opened for the hex the veterans come onto.
    void FetchVeteran(int32_t hex);

    // --- Towns, shops, parties, fades, daytime, lines (gmMRVCoreServices.cpp) ---
    int32_t TownLock(int32_t hex, bool lock);
    bool TownName(int32_t hex, const char* name);
    bool ShopAddItem(int32_t hex, const char* item);
    bool AddShopItem(int32_t hex, const char* item);
    bool ShopAddLevelItem(int32_t hex, int32_t level, const char* className);
    bool MoveToGarrison(const char* unitName, int32_t hex);
    bool MoveToGuest(int32_t hex, const char* unitName);
    bool AddUnit(const char* leaderName, const char* unitName, int32_t level);
    bool AddUnitToMercenary(int32_t hex, const char* unitName, int32_t value, int32_t level);
    void PlayHelpVideo(const char* video);
    void ScreenFade(bool fadeOut, float seconds);
    // The time of day (the low two bits of the value); with blend the
    // lighting blends over DaytimeChangePeriod, else it changes at once.
    int32_t SetDaytime(int32_t daytime, bool blend);
    CString GetDaytimeName() const;
    // A main notice line for the acting side when it is a local human
    // (neutrals in battle: their controller).
    bool ShowStatusLine(const char* text);
    bool AddObjectiveLine(const char* text, const char* tag);

    // The view the script camera came from (MoveCameraBack, "return").
    bool scriptViewSaved = false;
    Vector3 scriptViewTarget;
    float scriptViewAngle = 0.0f;
    float scriptViewDistance = 0.0f;

    // The quest scripts' JoinUnit and StartBattle, by unique names; false
    // (logged) for a missing or unknown name (gmMRVCoreServices.cpp).
    bool JoinUnit(const char* leaderName, const char* unitName);
    bool StartBattle(const char* attackerName, const char* defenderName, const char* arenaName);

private:
    GMMRVCORE& core;
};
