// The start modes of the program, the mission's start (the pending start,
// the opening video, the map and the scene), the reset of a running game
// and the mission's end.

#include "game/core/gmMRVCore.h"
#include "game/core/saves/gmMRVSaveInfo.h"

#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/gmMRVInterface.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "files/zp_io_service.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_time.h"
#include "scene/zp_scene.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int32_t kVideoFinished = 2;
constexpr int32_t kWaitCursor = 7;

const char* StartStringSetting(const char* name)
{
    bool found = false;
    const char* text = g_kernel ? g_kernel->GetStringVar(name, &found) : nullptr;
    return found && text ? text : "";
}

int32_t StartIntSetting(const char* name, int32_t fallback, bool* exists = nullptr)
{
    bool found = false;
    const int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    if (exists)
        *exists = found;
    return found ? value : fallback;
}

float StartFloatSetting(const char* name, float fallback)
{
    bool found = false;
    const float value = g_kernel ? g_kernel->GetFloatVar(name, &found) : 0.0f;
    return found ? value : fallback;
}

bool StartNameHasFolder(const char* name)
{
    return std::strchr(name, '\\') || std::strchr(name, '/');
}

// A lobby id of the "Connect" start: the whole text as an unsigned decimal
// number; anything else reads as 0.
uint64_t StartLobbyIdOf(const char* text)
{
    if (!text || !std::isdigit(static_cast<unsigned char>(*text)))
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return errno == 0 && end && *end == '\0' ? uint64_t(value) : 0;
}

void QuitOnAnswer(int32_t)
{
    if (g_kernel)
        g_kernel->Quit();
}

} // namespace

CoreMissions::CoreMissions(GMMRVCORE& owner) : core(owner) {}

// ---------------------------------------------------------------------------
// Start modes

void CoreMissions::RunStartMode()
{
    const char* mode = StartStringSetting("sMRVStartMode");
    const char* arg = StartStringSetting("sMRVStartModeArg");
    core.Listener().OnRunStartMode(mode, arg);
    if (strcasecmp(mode, "Single") == 0 || strcasecmp(mode, "Campaign") == 0)
    {
        const CString scene = MapFileToScenePath(arg);
        core.CloseAllInterfaces(nullptr);
        StartMap(scene.GetText(), 0, strcasecmp(mode, "Single") == 0 ? 1 : 0, false);
        return;
    }
    if (strcasecmp(mode, "Hotseat") == 0)
    {
        StartHotseat(arg);
        return;
    }
    if (strcasecmp(mode, "Multiplayer") == 0 || strcasecmp(mode, "Connect") == 0)
    {
        const bool multiplayer = strcasecmp(mode, "Multiplayer") == 0;
        core.Listener().OnLobbyChooser(multiplayer, arg, multiplayer || !arg[0] ? 0 : StartLobbyIdOf(arg));
        core.netJoined = false;
        core.net.Net_StartChooser(strcasecmp(mode, "Multiplayer") == 0, arg);
        core.SetGameMode(MRV_GAME_MODE_NET_LOBBY);
        return;
    }
    if (strcasecmp(mode, "JoinInvite") == 0 || strcasecmp(mode, "JoinRestart") == 0)
    {
        core.Listener().OnNetTryJoin(arg, strcasecmp(mode, "JoinInvite") == 0);
        core.net.Net_TryJoin(StartLobbyIdOf(arg), strcasecmp(mode, "JoinInvite") == 0);
        return;
    }
    if (strcasecmp(mode, "Loadgame") == 0)
    {
        CString path;
        if (StartNameHasFolder(arg))
        {
            std::string text = arg;
            const size_t slash = text.find_last_of("\\/");
            const size_t dot = text.rfind('.');
            if (dot != std::string::npos && dot > slash)
                text.erase(dot);
            path = (text + ".dat").c_str();
        }
        else
            MakeSaveFilePath(path, arg);
        if (!core.Saves().StartLoadGame(path.GetText()))
            core.screenStack.ShowMessageBoxEx("str_error", "msg_GameLoadFailed", 0, QuitOnAnswer, false, true);
        return;
    }
    if (strcasecmp(mode, "Replay") == 0)
        return;
    if (StartIntSetting("bSkipLogoAndIntro", 0) != 0)
    {
        core.SetGameMode(MRV_GAME_MODE_INTRO_VIDEO);
        core.worldScene.SetVisible(false);
        core.Sound().StopMusic();
        core.CloseAllInterfaces(nullptr);
        return;
    }
    core.SetGameMode(MRV_GAME_MODE_LOGO_VIDEO);
    // A logo that cannot play counts as played.
    if (!core.view.PlayVideo("$(Video)/Logo.wmv", StartVideoCallback, &core))
        StartVideoCallback(&core, kVideoFinished, nullptr);
}

void CoreMissions::StartVideoCallback(void* user, int32_t code, const VideoNotification*)
{
    GMMRVCORE* core = static_cast<GMMRVCORE*>(user);
    if (!core || code != kVideoFinished)
        return;
    if (core->gameMode == MRV_GAME_MODE_LOGO_VIDEO)
    {
        core->view.SetVideoSkipDelay(1000);
        core->SetGameMode(MRV_GAME_MODE_INTRO_VIDEO);
        // The intro's end is seen by the frame update (no video plays).
        core->view.PlayVideo("$(Video)/Intro.bik", StartVideoCallback, core);
        return;
    }
    core->Missions().PaintSplash();
}

void CoreMissions::StartHotseat(const char* arg)
{
    core.Listener().OnStartHotseat(arg);
}

void CoreMissions::PaintSplash()
{
    core.Listener().OnPaintSplash();
    core.view.PaintSplash();
}

void CoreMissions::StopSounds()
{
    core.Listener().OnStopSounds();
    if (SoundService* sound = g_kernel ? static_cast<SoundService*>(g_kernel->FindService("SoundService")) : nullptr)
        sound->PauseAll();
}

void CoreMissions::DropLoadingScreen()
{
    core.Listener().OnDropLoadingScreen();
    if (g_ioService)
        g_ioService->SetLoadingScreen(nullptr);
}

void CoreMissions::MarkMapStart()
{
    if (!g_kernel)
        return;
    bool found = false;
    g_kernel->GetIntVar("MRVGameMapStart", &found);
    if (!found)
        g_kernel->CreateScriptVariable("MRVGameMapStart", "int", 1, 0);
    g_kernel->SetIntVar("MRVGameMapStart", 1);
}

void CoreMissions::MakeSaveFilePath(CString& out, const char* name)
{
    const char* folder = g_kernel ? g_kernel->GetSaveFolder() : "";
    out = (std::string(folder ? folder : "") + "\\" + FileBareName(name) + ".dat").c_str();
}

CString CoreMissions::MapFileToScenePath(const char* name)
{
    std::string text = name ? name : "";
    const size_t slash = text.find_last_of("\\/");
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
    if (slash == std::string::npos)
        text = "resources\\" + text;
    return CString((text + ".scene").c_str());
}

// ---------------------------------------------------------------------------
// The mission's start

void CoreMissions::RequestStartMission(const char* sceneFile, int32_t lord, int32_t gameType)
{
    pendingMissionFile = sceneFile ? sceneFile : "";
    pendingLord = lord;
    pendingGameType = gameType;
    missionStartPending = true;
}

bool CoreMissions::PlayMissionVideo(const char* sceneFile, int32_t lord, int32_t gameType)
{
    core.kept.KeepVeteransFor(sceneFile);

    SaveInfo info;
    if (ReadSaveInfo(sceneFile, info) && !info.openVideo.IsEmpty())
    {
        const std::string video = std::string("$(Video)\\") + info.openVideo.GetText() + ".wmv";
        core.SetGameMode(MRV_GAME_MODE_VIDEO);
        if (core.view.PlayVideo(video.c_str(), nullptr, nullptr))
        {
            // The frame update starts the map once the video has ended.
            RequestStartMission(sceneFile, lord, gameType);
            core.SetGameMode(MRV_GAME_MODE_MISSION_VIDEO);
            missionStartPending = false;
            return true;
        }
    }
    if (!StartMap(sceneFile, lord, gameType, false))
        core.SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    core.Listener().OnAchievementsMissionStart();
    core.kept.StartMissionAchievements();
    return true;
}

bool CoreMissions::StartMap(const char* sceneFile, int32_t lord, int32_t gameType, bool loadingSave)
{
    core.cameraControlEnabled = true;
    core.ClearPathArrows();
    StopSounds();
    if (!sceneFile)
        return false;
    core.kept.SaveVeteransToText();
    if (!loadingSave)
    {
        bool exists = false;
        const int32_t level = StartIntSetting("iDifficultyLevel", 0, &exists);
        core.difficulty = exists && level >= 0 && level <= 2 ? level : 0;
    }
    MarkMapStart();
    const bool started = StartScene(sceneFile, lord, gameType, loadingSave);
    if (g_kernel)
        g_kernel->SetIntVar("MRVGameMapStart", 0);
    if (!started)
        return false;
    if (!loadingSave)
        core.kept.PlaceVeteransOnMap();
    core.screenStack.CloseInterface("WorldMapInterface");
    DropLoadingScreen();
    core.gameLoading = true;
    if (!loadingSave)
        core.Tell(LoadingClose{});
    return true;
}

bool CoreMissions::StartScene(const char* sceneFile, int32_t lord, int32_t gameType, bool loadingSave)
{
    LogTrace("Start scene '%s'", sceneFile ? sceneFile : "");
    core.gameType = gameType;
    core.gameKind = gameType;
    core.cameraControlEnabled = true;
    core.loading = true;
    core.combat.coverCandidates.RemoveAll();
    core.combat.coveredThisTurn.RemoveAll();
    core.mapScreenDelay = -1.0f;
    if (!GMMRVFXMANAGER::Get() && g_kernel)
        g_kernel->GetService("GMMRVFXMANAGER");
    core.coreFlags &= ~(1u << 5);

    // The files the scene loads are counted from here; the count set to 0
    // only while counting is on, so nothing during the load resets it.
    const std::string counterName = "lResCounter_" + FileBareName(sceneFile);
    uint32_t loadCountAtStart = 0;
    if (g_ioService)
    {
        g_ioService->EnableLoadCounter(true);
        g_ioService->SetLoadCounter(0);
        g_ioService->EnableLoadCounter(false);
        loadCountAtStart = g_ioService->GetLoadCounter();
    }
    core.Tell(JournalClear{});
    core.view.Objectives().Clear();
    if (GMMRV_INTERFACE* progress = core.Screens().GetInterfaceByName("MRVProgressLoading"))
    {
        progress->Tick();
        bool found = false;
        const int32_t expected = g_kernel ? g_kernel->GetIntVar(counterName.c_str(), &found) : 0;
        // The expected count is the load's total: the first total locks the
        // bar's maximum.
        if (found && expected > 0)
        {
            core.Listener().OnExpectedLoadCount(expected);
            if (progress->isOpen)
                core.Tell(LoadingSetTotal{expected});
        }
    }

    core.missionFile = sceneFile ? sceneFile : "";
    core.loadingTransition = true;
    core.selectionParked = false;
    core.turnNumber = 0;
    core.missionVictory = false;
    if (!sceneFile)
    {
        core.loading = false;
        return false;
    }

    core.worldScene.Clear();
    ReadSaveInfo(sceneFile, core.saveInfo);
    core.SetCursor(kWaitCursor);
    if (g_scene)
        g_scene->Clear();
    if (core.worldScene.LoadScene(sceneFile))
    {
        // Units back in world-map mode load their map scenes into the
        // world map's group (MRVUNIT::SetArenaMode).
        core.worldMapGroup = core.worldScene.SceneGroupId;
        core.worldScene.InitPlaySides();
        for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
            core.worldScene.Sides.Get(i)->RunUnitScript();
        core.worldScene.CreateMapUnits(loadingSave);
        core.worldScene.InitMapObjects();
        core.worldScene.UpdateMapObjectsTurn(loadingSave);
    }

    // The local player's side: the first human side of the world map.
    MRV_PLAYSIDE* player = nullptr;
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount() && !player; ++i)
        if (MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i); side && side->playerType == 1)
            player = side;
    const CString playerRace = player ? player->raceName : core.worldScene.PlayerSide;
    if (gameType != 2 && player)
        player->lordType = lord;
    // The scene keeps the local player's side for the turn order: the
    // mission's first human side.
    if (!loadingSave && player)
        core.worldScene.PlayerSide = player->raceName;
    missionStartPending = false;
    core.lastFrameTime = GetTickCount();

    if (!loadingSave)
    {
        core.timeOfDay = 1;
        core.Turns().daytimeBlend = StartFloatSetting("DaytimeChangePeriod", core.Turns().daytimeBlend);
        core.Turns().ApplyDaytimeLighting(MRV_DAYTIME_NOON, 1.0f);
        // The first turn of the mission.
        core.Turns().StartTurn(true);
    }
    core.View().InitDeviceResources();

    if (gameType != 2)
    {
        core.worldScene.SelectedTownId = ZPUID();
        for (const ZPUID& id : core.worldScene.Towns)
            if (const MRVTOWN* town = MRVTOWN::FromId(id))
                if (town->side.EqualNoCase(playerRace.GetText()))
                {
                    core.worldScene.SelectedTownId = id;
                    break;
                }
        if (core.worldScene.SelectedTownId.IsNull() && core.worldScene.Towns.GetCount() > 0)
            core.worldScene.SelectedTownId = core.worldScene.Towns[0];
    }
    core.playerRaceName = playerRace;
    if (gameType != 2 && core.worldScene.Units.GetCount() > 0)
    {
        const ZPUID first = core.worldScene.FindFirstSideUnit(core.playerRaceName.GetText(), false);
        if (!first.IsNull())
            core.worldScene.SetActiveUnit(first);
    }

    sceneStarted = true;
    startCountdown = 0;
    core.view.ForgetMinimapTurn();
    core.world.sightHexes.clear();
    core.world.visibilityUpdateCount = -1;
    if (!loadingSave)
        core.AssignNeutralTownsByLand();
    core.view.RefreshMinimapBackground();
    core.View().UpdateMinimap(true);
    core.worldScene.LinkUnitsToHexmap();
    core.worldScene.PlaceUnitsOnHexes(true);
    core.gameLoading = true;
    core.world.UpdateSideVisibility(core.GetActiveSideName(), true);
    core.loading = false;
    // The files this scene needed: the loading bar's full mark next time.
    if (g_ioService && g_kernel)
        if (const uint32_t loaded = g_ioService->GetLoadCounter(); loaded != loadCountAtStart)
        {
            bool found = false;
            g_kernel->GetIntVar(counterName.c_str(), &found);
            if (!found)
                g_kernel->CreateScriptVariable(counterName.c_str(), "int", 1, 0);
            g_kernel->SetIntVar(counterName.c_str(), int32_t(loaded - loadCountAtStart));
        }
    LogTrace("Scene: loaded '%s'.", sceneFile);
    return true;
}

// ---------------------------------------------------------------------------
// Reset and the mission's end

void CoreMissions::ResetGame()
{
    // The pending battle points at units the scenes are about to delete.
    core.combat.battle.Reset();
    core.view.Objectives().Clear();
    core.combat.garrisonLeaderId = ZPUID();
    core.ResetTargeting();
    core.arenaScene.RevertAllMorphs();
    core.DeleteEndedMorphs();
    core.arenaScene.RemoveSummonedUnits(false);
    core.arenaScene.Clear();
    core.worldScene.Clear();
    if (SoundResource* music = SoundFromId(core.Sound().musicUid))
        music->Stop();
    StopSounds();
    core.Turns().worldTurnTimeLimit = 600.0f;
    core.Battle().battleStartTimeLimit = 60.0f;
    core.Battle().battleDurationLimit = -1;
    core.world.fogTimer = 0.0f;
    core.kept.ClearVeteranUnits();
    core.usedItem = nullptr;
    core.neutralsController = nullptr;
    core.gameRunning = true;
    core.saveBlocked = false;
    if (g_kernel)
        g_kernel->SetTimeScale(1.0f);
}

void CoreMissions::EndMission()
{
    if (core.gameMode == MRV_GAME_MODE_MISSION_END)
        return;
    core.Listener().OnEndMission(core.missionVictory);
    core.kept.TallyMissionAchievements();
    core.kept.StoreVeterans();
    core.kept.StoreAchievementLevels();
    core.CloseAllInterfaces(nullptr);
    const bool statistics = core.gameType != 2 && !core.netJoined;
    if (statistics && core.gameType != 1 && core.gameType != 3)
        core.kept.ReportAchievementsToSteam();
    core.Tell(MissionEndShow{core.missionVictory ? 1 : 0, statistics ? 1 : 0});
    core.worldScene.StopMapObjectAmbientSounds();
    if (g_scene)
        g_scene->Clear();
    core.ClearFloatingTexts();
    if (!core.cursorHeld)
        core.SetCursor(0);
    core.SetGameMode(MRV_GAME_MODE_MISSION_END);
    if (!core.screensClosing)
    {
        core.screenStack.OpenInterface("MissionEndInterface", core.IsWorldScriptBusy() || core.mapScreenDelay > 0.0f);
        core.Sound().PlayModeMusic();
    }
    core.cameraControlEnabled = true;
    core.selectionParked = false;
}
