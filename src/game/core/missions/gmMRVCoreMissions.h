#pragma once
// The start modes of the program and the mission life cycle: the start
// mode's choice (sMRVStartMode, sMRVStartModeArg), the logo and intro
// videos, the pending start of a mission, its opening video, the map and
// its scene, the reset of a running game and the mission's end. The core
// owns one (GMMRVCORE::Missions()).
//
// Files: gmMRVCoreStart.cpp.

#include "kernel/zp_string.h"

#include <cstdint>

class GMMRVCORE;
struct VideoNotification;

class CoreMissions
{
public:
    explicit CoreMissions(GMMRVCORE& core);
    CoreMissions(const CoreMissions&) = delete;
    CoreMissions& operator=(const CoreMissions&) = delete;

    // Acts on the string settings sMRVStartMode and sMRVStartModeArg.
    void RunStartMode();
    // The logo and intro videos' callback (user: the core).
    static void StartVideoCallback(void* user, int32_t code, const VideoNotification* record);
    // The pending start: one slot, acted on by the next frame update.
    void RequestStartMission(const char* sceneFile, int32_t lord, int32_t gameType);
    bool PlayMissionVideo(const char* sceneFile, int32_t lord, int32_t gameType);
    bool StartMap(const char* sceneFile, int32_t lord, int32_t gameType, bool loadingSave);
    bool StartScene(const char* sceneFile, int32_t lord, int32_t gameType, bool loadingSave);
    void ResetGame();
    void EndMission();
    // "<save folder>\<name without folder and extension>.dat".
    static void MakeSaveFilePath(CString& out, const char* name);
    // The script variable "MRVGameMapStart" set to 1 (made when missing): a
    // map is starting.
    static void MarkMapStart();
    // A map name as a scene path: "resources\" in front of a name without
    // folder, the last extension replaced by ".scene".
    static CString MapFileToScenePath(const char* name);

    // Steps of the start that are not built yet: each tells the listener
    // what it was asked. A hot-seat game from the start mode; the splash
    // after the start videos; the sound stop and the loading screen's drop
    // as a map starts.
    void StartHotseat(const char* arg);
    void PaintSplash();
    void StopSounds();
    void DropLoadingScreen();

    // The pending start: the scene, the lord and the game type.
    bool missionStartPending = false;
    CString pendingMissionFile;
    int32_t pendingLord = 0;
    int32_t pendingGameType = 0;
    // The map's scene has started; the frames counted down after its start
    // (-1: none).
    bool sceneStarted = false;
    int32_t startCountdown = -1;

private:
    GMMRVCORE& core;
};
