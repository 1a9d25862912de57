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

// The result is never null: a missing kernel, variable or text gives an empty string. RunStartMode
// relies on this when it compares the mode and reads the first character of the argument.
const char* StartStringSetting(const char* name)
{
    bool found = false;
    const char* text = g_kernel ? g_kernel->GetStringVar(name, &found) : nullptr;
    return found && text ? text : "";
}

// The optional exists flag tells a stored value from the fallback when both are the same number.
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
    // strtoull by itself would accept leading blanks and a sign, and would turn "-1" into a huge
    // number; asking for a digit first rules that out. The cast is needed because isdigit is
    // undefined for negative char values.
    if (!text || !std::isdigit(static_cast<unsigned char>(*text)))
        return 0;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // spoil the test below.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // The end pointer must stand on the closing zero: "12" gives 12, while "12a" gives 0.
    return errno == 0 && end && *end == '\0' ? uint64_t(value) : 0;
}

// The answer is ignored, so closing the message in whichever way ends the program.
void QuitOnAnswer(int32_t)
{
    if (g_kernel)
        g_kernel->Quit();
}

} // namespace

// ---------------------------------------------------------------------------
// Start modes

void GMMRVCORE::RunStartMode()
{
    // The mode is compared without regard to case and each known mode returns from its own branch.
    // An empty or unknown mode falls through to the logo and intro videos at the end.
    const char* mode = StartStringSetting("sMRVStartMode");
    const char* arg = StartStringSetting("sMRVStartModeArg");
    Listener().OnRunStartMode(mode, arg);
    if (strcasecmp(mode, "Single") == 0 || strcasecmp(mode, "Campaign") == 0)
    {
        const CString scene = MapFileToScenePath(arg);
        CloseAllInterfaces(nullptr);
        // A "Single" start passes game type 1 and a "Campaign" start 0; both use lord 0.
        // EndMission later reads this type to decide what is reported.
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
        // Only "Connect" with an argument yields a lobby id; in the other cases 0 is passed.
        Listener().OnLobbyChooser(multiplayer, arg, multiplayer || !arg[0] ? 0 : StartLobbyIdOf(arg));
        netJoined = false;
        net.Net_StartChooser(strcasecmp(mode, "Multiplayer") == 0, arg);
        SetGameMode(MRV_GAME_MODE_NET_LOBBY);
        return;
    }
    if (strcasecmp(mode, "JoinInvite") == 0 || strcasecmp(mode, "JoinRestart") == 0)
    {
        Listener().OnNetTryJoin(arg, strcasecmp(mode, "JoinInvite") == 0);
        net.Net_TryJoin(StartLobbyIdOf(arg), strcasecmp(mode, "JoinInvite") == 0);
        return;
    }
    if (strcasecmp(mode, "Loadgame") == 0)
    {
        CString path;
        // A name with a folder is used as a path, with its extension swapped for ".dat"; a bare
        // name is looked for in the save folder.
        if (StartNameHasFolder(arg))
        {
            std::string text = arg;
            const size_t slash = text.find_last_of("\\/");
            const size_t dot = text.rfind('.');
            // A dot counts as the start of an extension only after the last slash: "saves/one.old"
            // becomes "saves/one.dat", while "a.b/one" becomes "a.b/one.dat".
            if (dot != std::string::npos && dot > slash)
                text.erase(dot);
            path = (text + ".dat").c_str();
        }
        else
            MakeSaveFilePath(path, arg);
        // This start has no menu behind it to return to, so the answer to the error message quits
        // the program.
        if (!saves.StartLoadGame(path.GetText()))
            screenStack.ShowMessageBoxEx("str_error", "msg_GameLoadFailed", 0, QuitOnAnswer, false, true);
        return;
    }
    if (strcasecmp(mode, "Replay") == 0)
        return;
    if (StartIntSetting("bSkipLogoAndIntro", 0) != 0)
    {
        // The intro mode is set without starting a video. The frame update takes the absence of a
        // video as the intro's end and goes on from there.
        SetGameMode(MRV_GAME_MODE_INTRO_VIDEO);
        worldScene.SetVisible(false);
        audio.StopMusic();
        CloseAllInterfaces(nullptr);
        return;
    }
    SetGameMode(MRV_GAME_MODE_LOGO_VIDEO);
    // A logo that cannot play counts as played.
    if (!view.PlayVideo("$(Video)/Logo.wmv", StartVideoCallback, this))
        StartVideoCallback(this, kVideoFinished, nullptr);
}

// Serves both start videos, with the game mode telling which one has ended: after the logo it
// starts the intro, after the intro it paints the splash. Codes other than the finished one are
// ignored.
void GMMRVCORE::StartVideoCallback(void* user, int32_t code, const VideoNotification*)
{
    GMMRVCORE* core = static_cast<GMMRVCORE*>(user);
    if (!core || code != kVideoFinished)
        return;
    if (core->gameMode == MRV_GAME_MODE_LOGO_VIDEO)
    {
        core->view.SetVideoSkipDelay(1000);
        // The mode must change before the intro starts, because the intro's own end comes back to
        // this callback; still in logo mode, it would start the intro again.
        core->SetGameMode(MRV_GAME_MODE_INTRO_VIDEO);
        // The intro's end is seen by the frame update (no video plays).
        core->view.PlayVideo("$(Video)/Intro.bik", StartVideoCallback, core);
        return;
    }
    core->PaintSplash();
}

void GMMRVCORE::StartHotseat(const char* arg)
{
    Listener().OnStartHotseat(arg);
}

void GMMRVCORE::PaintSplash()
{
    Listener().OnPaintSplash();
}

void GMMRVCORE::StopSounds()
{
    Listener().OnStopSounds();
}

void GMMRVCORE::DropLoadingScreen()
{
    Listener().OnDropLoadingScreen();
}

void GMMRVCORE::MakeSaveFilePath(CString& out, const char* name)
{
    const char* folder = g_kernel ? g_kernel->GetSaveFolder() : "";
    // The folder is added here, so the name goes through FileBareName first. Without a kernel or a
    // folder the path begins with the backslash.
    out = (std::string(folder ? folder : "") + "\\" + FileBareName(name) + ".dat").c_str();
}

// Turns a map name into the path of its scene: "one.map" becomes "resources\one.scene", and
// "maps\one.map" becomes "maps\one.scene". The resources folder is added only when the name has
// none.
CString GMMRVCORE::MapFileToScenePath(const char* name)
{
    std::string text = name ? name : "";
    const size_t slash = text.find_last_of("\\/");
    const size_t dot = text.rfind('.');
    // A dot before the last slash belongs to a folder name and must stay, as in "a.b\one".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
    if (slash == std::string::npos)
        text = "resources\\" + text;
    return CString((text + ".scene").c_str());
}

// ---------------------------------------------------------------------------
// The mission's start

void GMMRVCORE::RequestStartMission(const char* sceneFile, int32_t lord, int32_t gameType)
{
    // Only stores the request; nothing is loaded here. The text is kept in the core's own member,
    // and a null file is stored as an empty name.
    pendingMissionFile = sceneFile ? sceneFile : "";
    pendingLord = lord;
    pendingGameType = gameType;
    missionStartPending = true;
}

// Starts a mission, with its opening video first if the map names one and it can play. Both paths
// return true, so a map that failed to start shows in the game mode, not in the result.
bool GMMRVCORE::PlayMissionVideo(const char* sceneFile, int32_t lord, int32_t gameType)
{
    // Must come before the map starts, since StartMap saves the veterans and later places them.
    kept.KeepVeteransFor(sceneFile);

    SaveInfo info;
    if (ReadSaveInfo(sceneFile, info) && !info.openVideo.IsEmpty())
    {
        const std::string video = std::string("$(Video)\\") + info.openVideo.GetText() + ".wmv";
        // If the video cannot play, this mode is only passing: control falls through to StartMap
        // as if the map had no video.
        SetGameMode(MRV_GAME_MODE_VIDEO);
        if (view.PlayVideo(video.c_str(), nullptr, nullptr))
        {
            // The frame update starts the map once the video has ended.
            RequestStartMission(sceneFile, lord, gameType);
            SetGameMode(MRV_GAME_MODE_MISSION_VIDEO);
            // RequestStartMission has just raised this flag. It is lowered again so that the
            // stored mission waits for the video's end instead of starting at once.
            missionStartPending = false;
            return true;
        }
    }
    if (!StartMap(sceneFile, lord, gameType, false))
        SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    Listener().OnAchievementsMissionStart();
    kept.StartMissionAchievements();
    return true;
}

// Prepares the settings, has StartScene load the map, then closes the screens of the load.
// loadingSave marks a saved game, for which the difficulty setting, the veterans and the
// LoadingClose message are skipped.
bool GMMRVCORE::StartMap(const char* sceneFile, int32_t lord, int32_t gameType, bool loadingSave)
{
    cameraControlEnabled = true;
    ClearPathArrows();
    StopSounds();
    if (!sceneFile)
        return false;
    // Done before StartScene, which clears the world scene.
    kept.SaveVeteransToText();
    if (!loadingSave)
    {
        bool exists = false;
        const int32_t level = StartIntSetting("iDifficultyLevel", 0, &exists);
        // A missing or out-of-range setting gives 0, so a stored 3 plays as 0 and not as 2. A
        // loaded save does not read the setting at all.
        difficulty = exists && level >= 0 && level <= 2 ? level : 0;
    }
    if (g_kernel)
    {
        bool found = false;
        g_kernel->GetIntVar("MRVGameMapStart", &found);
        // The variable is created on first use and then set to 1 in either case, as it may still
        // hold 0 from an earlier start.
        if (!found)
            g_kernel->CreateScriptVariable("MRVGameMapStart", "int", 1, 0);
        g_kernel->SetIntVar("MRVGameMapStart", 1);
    }
    const bool started = StartScene(sceneFile, lord, gameType, loadingSave);
    // Lowered before the result is tested, so a failed start does not leave the variable at 1.
    if (g_kernel)
        g_kernel->SetIntVar("MRVGameMapStart", 0);
    if (!started)
        return false;
    // The veterans need the loaded map, so they come after StartScene. A save skips this step.
    if (!loadingSave)
        kept.PlaceVeteransOnMap();
    screenStack.CloseInterface("WorldMapInterface");
    DropLoadingScreen();
    gameLoading = true;
    if (!loadingSave)
        Tell(LoadingClose{});
    return true;
}

// Resets the state of the last mission, loads the scene, then sets up the player's side, the first
// turn, the selection and the view. The order matters, since later steps read what earlier ones
// set.
bool GMMRVCORE::StartScene(const char* sceneFile, int32_t lord, int32_t gameType, bool loadingSave)
{
    LogTrace("Start scene '%s'", sceneFile ? sceneFile : "");
    this->gameType = gameType;
    gameKind = gameType;
    cameraControlEnabled = true;
    loading = true;
    combat.coverCandidates.RemoveAll();
    combat.coveredThisTurn.RemoveAll();
    mapScreenDelay = -1.0f;
    // The effects manager is asked for before the scene loads, and only if there is none yet.
    if (!GMMRVFXMANAGER::Get() && g_kernel)
        g_kernel->GetService("GMMRVFXMANAGER");
    coreFlags &= ~(1u << 5);

    // The expected count is kept per scene, under the scene's bare file name, so each map has its
    // own total for the progress bar.
    const std::string counterName = "lResCounter_" + FileBareName(sceneFile);
    Tell(JournalClear{});
    view.Objectives().Clear();
    if (GMMRV_INTERFACE* progress = GetInterfaceByName("MRVProgressLoading"))
    {
        progress->Tick();
        bool found = false;
        const int32_t expected = g_kernel ? g_kernel->GetIntVar(counterName.c_str(), &found) : 0;
        // The expected count is the load's total: the first total locks the
        // bar's maximum.
        if (found && expected > 0)
        {
            Listener().OnExpectedLoadCount(expected);
            if (progress->isOpen)
                Tell(LoadingSetTotal{expected});
        }
    }

    // The state is reset before the null test below, so a call without a scene file still drops
    // the old mission's name, turn number and victory mark.
    missionFile = sceneFile ? sceneFile : "";
    loadingTransition = true;
    selectionParked = false;
    turnNumber = 0;
    missionVictory = false;
    if (!sceneFile)
    {
        loading = false;
        return false;
    }

    // The old world goes before the new scene is read, so units and sides of two maps do not mix.
    worldScene.Clear();
    ReadSaveInfo(sceneFile, saveInfo);
    SetCursor(kWaitCursor);
    if (g_scene)
        g_scene->Clear();
    if (worldScene.LoadScene(sceneFile))
    {
        // Units back in world-map mode load their map scenes into the
        // world map's group (MRVUNIT::SetArenaMode).
        worldMapGroup = worldScene.SceneGroupId;
        // The sides are made ready first, then their unit scripts run, and only then are the map's
        // units and objects created.
        worldScene.InitPlaySides();
        for (uint32_t i = 0; i < worldScene.Sides.GetCount(); ++i)
            worldScene.Sides.Get(i)->RunUnitScript();
        worldScene.CreateMapUnits(loadingSave);
        worldScene.InitMapObjects();
        worldScene.UpdateMapObjectsTurn(loadingSave);
    }

    // The local player's side: the first human side of the world map.
    MRV_PLAYSIDE* player = nullptr;
    // The search stops at the first match: with player types 0, 1 and 1 the second side is taken.
    // With no human side player stays null, and the scene's own PlayerSide gives the name below.
    for (uint32_t i = 0; i < worldScene.Sides.GetCount() && !player; ++i)
        if (MRV_PLAYSIDE* side = worldScene.Sides.Get(i); side && side->playerType == 1)
            player = side;
    const CString playerRace = player ? player->raceName : worldScene.PlayerSide;
    // Game type 2 keeps the lord types that its sides already have.
    if (gameType != 2 && player)
        player->lordType = lord;
    // The scene keeps the local player's side for the turn order: the
    // mission's first human side.
    if (!loadingSave && player)
        worldScene.PlayerSide = player->raceName;
    missionStartPending = false;
    lastFrameTime = GetTickCount();

    // Only a new mission gets the fixed time of day and its first turn; a loaded save skips both.
    // StartTurn must come after PlayerSide is set above, because the turn order reads it.
    if (!loadingSave)
    {
        timeOfDay = 1;
        // The current value is passed as the fallback, so a missing setting leaves it unchanged.
        daytimeBlend = StartFloatSetting("DaytimeChangePeriod", daytimeBlend);
        ApplyDaytimeLighting(MRV_DAYTIME_NOON, 1.0f);
        // The first turn of the mission.
        turns.StartTurn(true);
    }
    view.InitDeviceResources();

    if (gameType != 2)
    {
        // The first town of the player's side is selected. If that side has none, the first town
        // of the map is taken, and on a map without towns the id stays null.
        worldScene.SelectedTownId = ZPUID();
        for (const ZPUID& id : worldScene.Towns)
            if (const MRVTOWN* town = MRVTOWN::FromId(id))
                if (town->side.EqualNoCase(playerRace.GetText()))
                {
                    worldScene.SelectedTownId = id;
                    break;
                }
        if (worldScene.SelectedTownId.IsNull() && worldScene.Towns.GetCount() > 0)
            worldScene.SelectedTownId = worldScene.Towns[0];
    }
    playerRaceName = playerRace;
    // The player's first unit becomes active, if there is one. The test for a null id keeps the
    // scene's choice when the side has no unit.
    if (gameType != 2 && worldScene.Units.GetCount() > 0)
    {
        const ZPUID first = worldScene.FindFirstSideUnit(playerRaceName.GetText(), false);
        if (!first.IsNull())
            worldScene.SetActiveUnit(first);
    }

    sceneStarted = true;
    startCountdown = 0;
    view.ForgetMinimapTurn();
    // Sight data belongs to the old map's hexes, so it is dropped before visibility is worked out
    // for the new one.
    world.sightHexes.clear();
    world.visibilityUpdateCount = -1;
    // Runs for a new mission only, so the town owners held in a save are not changed, and before
    // the minimap is drawn.
    if (!loadingSave)
        AssignNeutralTownsByLand();
    view.RefreshMinimapBackground();
    view.UpdateMinimap(true);
    // Units are linked to the hexmap and placed on their hexes before UpdateSideVisibility, which
    // closes the setup.
    worldScene.LinkUnitsToHexmap();
    worldScene.PlaceUnitsOnHexes(true);
    gameLoading = true;
    world.UpdateSideVisibility(GetActiveSideName(), true);
    loading = false;
    LogTrace("Scene: loaded '%s'.", sceneFile);
    return true;
}

// ---------------------------------------------------------------------------
// Reset and the mission's end

void GMMRVCORE::ResetGame()
{
    // The pending battle points at units the scenes are about to delete.
    combat.battle.Reset();
    view.Objectives().Clear();
    combat.garrisonLeaderId = ZPUID();
    ResetTargeting();
    // Summoned units are removed while the arena scene still holds its contents; Clear then
    // empties the rest.
    arenaScene.RemoveSummonedUnits(false);
    arenaScene.Clear();
    worldScene.Clear();
    // The music id may no longer belong to a sound, hence the null test.
    if (SoundResource* music = SoundFromId(audio.musicUid))
        music->Stop();
    // Limits, timers and flags return to fixed values, so nothing set during the last game carries
    // over into the next.
    worldTurnTimeLimit = 600.0f;
    battleStartTimeLimit = 60.0f;
    battleDurationLimit = -1;
    world.fogTimer = 0.0f;
    kept.ClearVeteranUnits();
    // Plain pointers are dropped along with the scenes, so that none is left pointing into the old
    // game.
    usedItem = nullptr;
    neutralsController = nullptr;
    gameRunning = true;
    saveBlocked = false;
    if (g_kernel)
        g_kernel->SetTimeScale(1.0f);
}

// Ends the mission once: the results are tallied and stored, the screens and the scene are
// cleared, then the end screen opens. A second call in the end mode returns at once, so nothing is
// tallied twice.
void GMMRVCORE::EndMission()
{
    if (gameMode == MRV_GAME_MODE_MISSION_END)
        return;
    Listener().OnEndMission(missionVictory);
    kept.TallyMissionAchievements();
    kept.StoreVeterans();
    kept.StoreAchievementLevels();
    CloseAllInterfaces(nullptr);
    // Type 0 gets statistics and the Steam report, types 1 and 3 get statistics without the
    // report, and type 2 gets neither. A joined network game has neither, whatever its type.
    const bool statistics = gameType != 2 && !netJoined;
    if (statistics && gameType != 1 && gameType != 3)
        kept.ReportAchievementsToSteam();
    Tell(MissionEndShow{missionVictory ? 1 : 0, statistics ? 1 : 0});
    if (g_scene)
        g_scene->Clear();
    ClearFloatingTexts();
    // A held cursor is left alone; otherwise the wait or targeting cursor would stay on the end
    // screen.
    if (!cursorHeld)
        SetCursor(0);
    SetGameMode(MRV_GAME_MODE_MISSION_END);
    // While the screens are closing, the mode still changes, but no new screen or music is
    // started.
    if (!screensClosing)
    {
        screenStack.OpenInterface("MissionEndInterface", IsWorldScriptBusy() || mapScreenDelay > 0.0f);
        audio.PlayModeMusic();
    }
    cameraControlEnabled = true;
    selectionParked = false;
}
