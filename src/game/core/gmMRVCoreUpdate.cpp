// The core's frame update and its handler of the kernel's broadcast events.

#include "game/core/gmMRVCore.h"

#include "game/core/gmMRVInterface.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "files/zp_io_service.h"
#include "files/zp_modifications.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "platform/win32/win_time.h"
#include "scene/zp_arena_camera.h"
#include "scene/zp_camera_controller.h"

#include <algorithm>

namespace {

// The fade back in after a screen that waited for the fade-out.
constexpr float kScreenFadeInSeconds = 0.3f;

bool Pressed(int32_t action)
{
    if (!g_input || action <= 0)
        return false;
    InputActionState state{};
    return g_input->GetActionState(action, state) && state.state == 2;
}

RestartRequestHook s_restartRequestHook;

// The answer to the box of a broken game data or mod set, whichever button.
void RequestRestartAfterModError(int32_t)
{
    if (s_restartRequestHook)
        s_restartRequestHook();
}

} // namespace

void SetRestartRequestHook(RestartRequestHook hook)
{
    s_restartRequestHook = std::move(hook);
}

float GMMRVCORE::AdvanceClock()
{
    const uint32_t now = GetTickCount();
    // Read unsigned, the difference survives the clock's wrap; a clock that
    // went back (a restored machine) would give weeks: one second at most.
    float step = float(uint32_t(now - lastFrameTime)) * 0.001f;
    if (step > kCoreMaxFrameStep)
        step = kCoreMaxFrameStep;
    lastFrameTime = now;
    frameStep = step;
    audio.voiceClock += step;
    return step;
}

void GMMRVCORE::DestroyQueuedUnits()
{
    for (const ZPUID& id : deleteQueue)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
        {
            // Its network id leaves the network's units with it.
            Listener().OnNetRmNetUnit(*unit);
            net.Net_RmNetUnit(id);
            arenaScene.RemoveUnit(id);
            worldScene.RemoveUnit(id);
            delete unit;
        }
    deleteQueue.RemoveAll();
}

void GMMRVCORE::ShakeCamera(bool arena)
{
    Listener().OnCameraShake(arena);
    const Vector3 amplitude(lastShake[0], lastShake[1], lastShake[2]);
    if (!arena)
    {
        if (CameraController* camera = world.GetMapCamera())
            camera->StartShake(amplitude, lastShakeTime);
    }
    else if (combat.ownArenaCamera)
        combat.ownArenaCamera->StartShake(amplitude, lastShakeTime);
}

void GMMRVCORE::CameraShake(const Vector3& amplitude, float seconds)
{
    if (gameMode == MRV_GAME_MODE_WORLD_MAP)
    {
        if (CameraController* camera = world.GetMapCamera())
            camera->StartShake(amplitude, seconds);
    }
    else if (gameMode == MRV_GAME_MODE_ARENA && combat.ownArenaCamera)
        combat.ownArenaCamera->StartShake(amplitude, seconds);
}

void GMMRVCORE::UpdateMapSpots()
{
    bool spots = false;
    if (gameMode == MRV_GAME_MODE_WORLD_MAP && screenStack.IsInterfaceOpen("WorldMapInterface") && g_input)
    {
        const InputActionState state = g_input->GetState(screenStack.keys.alt);
        if (state.state == 1)
            spots = true;
        else if (state.state != 0)
            return;
    }
    if (spots == mapSpots)
        return;
    mapSpots = spots;
    if (ZPHexmap* map = worldScene.GetHexmap())
        map->CreateSpotGroups(spots, worldScene.Units, nullptr);
}

void GMMRVCORE::ShowTestKeyMessage(const char* text)
{
    combat.ShowArenaScreenMessage(text, "Antiqua_32", 0xFFF0F0F0u, 16, 64);
}

void GMMRVCORE::TestKeys()
{
    if (!gameplayTestKeys || networkGame)
        return;
    if (Pressed(screenStack.keys.godMode))
    {
        godMode = !godMode;
        ShowTestKeyMessage(godMode ? "God Mode On" : "God Mode Off");
    }
    if (Pressed(screenStack.keys.unbound))
        debugToggle = !debugToggle;
    if (Pressed(screenStack.keys.autoGameMode))
    {
        SetAutoGameMode(!autoGameMode);
        ShowTestKeyMessage(autoGameMode ? "Auto Game Mode On" : "Auto Game Mode Off");
    }
    if (Pressed(screenStack.keys.aiDebugView))
    {
        aiDebugView = !aiDebugView;
        ShowTestKeyMessage(aiDebugView ? "AI Debug View On" : "AI Debug View Off");
    }
    if (g_input && g_input->IsKeyDown(0x72, false, true)) // F3
        if (MRV_PLAYSIDE* side = GetPlaysideByRaceName(playerRaceName.GetText()))
        {
            side->ChangeResource("gold", 1000, true);
            side->ChangeResource("stone", 1000, true);
        }
}

void GMMRVCORE::ShowModErrorBox()
{
    // While a box is open, the error's or another question, nothing is
    // asked; a box closed without its answer (a switch of screens) is
    // asked again, so the error stays in sight until it is answered.
    if (modErrorBoxMissing || screenStack.IsInterfaceOpen("MessageBoxInterface"))
        return;
    CString text;
    if (!GetModifications().GetErrorText(text))
        return;
    const CString caption(g_translate ? g_translate->GetText("Msg_HLError", nullptr) : CString("Msg_HLError"));
    if (!Tell(MessageBoxAskClosable{caption.GetText(), text.GetText(), 1u, 0u, &RequestRestartAfterModError, true}))
    {
        LogError("The error box cannot be shown: %s", text.GetText());
        modErrorBoxMissing = true;
        return;
    }
    if (!screensClosing && screenStack.OpenInterface("MessageBoxInterface", screenStack.IsPopupOnly()))
        Sound().PlayModeMusic();
}

void GMMRVCORE::WorldMapTail()
{
    worldScene.CheckPendingMoves();
    worldScene.UpdateUnits(frameStep, true);
    screenStack.UpdateInterfaces();
    ClearFloatingTexts();
    view.MinimapUpkeep();
}

int32_t GMMRVCORE::Update(int32_t phase)
{
    // 1-3: the clock, the quick-save keys, the platform's callbacks.
    AdvanceClock();
    kept.UpdateSteam();
    if (Pressed(screenStack.keys.quickSave))
    {
        Listener().OnQuickSave();
        saves.QuickSave();
    }
    if (Pressed(screenStack.keys.quickLoad))
    {
        Listener().OnAskQuickLoad();
        saves.AskQuickLoad();
    }

    // 4-5: nothing while the device is lost; the screens' tick.
    if (view.IsDeviceLost())
        return 0;
    screenStack.TickInterfaces();

    // 6: a screen waiting for the fade-out, once the device has faded out;
    // then the fade back in.
    if (screenStack.fadeWindowPending && view.IsLoadingScreenShown())
    {
        screenStack.NotifyFadeTarget();
        screenStack.fadeWindowPending = false;
        view.HideLoadingScreen(kScreenFadeInSeconds);
    }
    // 7: a faded screen switch whose fade-out has ended; the error box of a
    // broken game data or mod set, whose answer restarts the program.
    screenStack.UpdateFadedSwitch();
    ShowModErrorBox();

    // 8: the mission's end and the video back to the map.
    if (gameMode == MRV_GAME_MODE_MAP_COMPLETE)
        missions.EndMission();
    if (gameMode == MRV_GAME_MODE_VIDEO)
    {
        if (!view.IsVideoActive())
        {
            SetGameMode(MRV_GAME_MODE_WORLD_MAP);
            missions.PaintSplash();
        }
    }

    // 9: the network frame; a nonzero phase ends here.
    net.Net_Update();
    if (phase != 0)
        return 0;

    // 10: loading.
    if (gameLoading)
    {
        if (!screenStack.IsInterfaceOpen("MRVProgressLoading"))
        {
            gameLoading = false;
            SetGameMode(MRV_GAME_MODE_WORLD_MAP);
            // A restored running battle: the arena's loading (which then
            // applies the deferred statements, LoadGameFromBuffer) is asked
            // for here.
            if (pendingLoad == 1)
            {
                Listener().OnLoadArena(combat.arenaFile.GetText());
                saves.LoadArena();
            }
            else if (pendingLoad == 2 && combat.battle.attacker && combat.battle.defender)
                SetGameMode(MRV_GAME_MODE_START_BATTLE);
            pendingLoad = 0;
        }
        else if (GMMRV_INTERFACE* progress = screenStack.GetInterfaceByName("MRVProgressLoading"))
            progress->Update();
        return 0;
    }

    // 11: the world map's path arrows follow its screen.
    if (gameMode != MRV_GAME_MODE_ARENA)
        view.SetPathArrowsVisible(screenStack.IsInterfaceOpen("WorldMapInterface"));

    // 12-13: the mission logic.
    // The blend stands still while a screen with its own view holds it.
    if (gameRunning && !turns.daytimeFrozen && !screenStack.IsDaytimeLightingHeld())
    {
        // The lighting follows the blend until it is whole, then stays.
        const bool blending = turns.GetDaytimeBlendFactor() < 1.0f;
        turns.daytimeBlend += frameStep;
        if (blending)
            turns.ApplyDaytimeLighting(timeOfDay, turns.GetDaytimeBlendFactor());
    }
    if (gameRunning && gameMode == MRV_GAME_MODE_START_BATTLE)
        world.UpdateSideVisibility(GetActiveSideName(), false);
    if (gameRunning && gameMode == MRV_GAME_MODE_WORLD_MAP)
    {
        // The quests: their timed waits, then the events posted since.
        worldScene.ResumeQuestAfterDialog(frameStep);
        worldScene.ProcessEvents();
    }
    if (gameRunning && gameMode == MRV_GAME_MODE_WORLD_MAP)
    {
        world.UpdateSideVisibility(GetActiveSideName(), false);
        if (IsWorldScriptBusy())
        {
            if (mapScreenDelay <= 0.0f)
                screenStack.CloseNonPopupInterfaces();
            mapScreenDelay = 0.5f;
            WorldMapTail();
            return 0;
        }
        if (mapScreenDelay > 0.0f)
        {
            mapScreenDelay -= frameStep;
            if (mapScreenDelay > 0.0f)
            {
                WorldMapTail();
                return 0;
            }
            mapScreenDelay = -1.0f;
            ShowInterface("WorldMapInterface", false);
        }
    }

    // 14: test keys.
    TestKeys();

    // 15: a pending mission start.
    if (missions.missionStartPending)
    {
        missions.missionStartPending = false;
        const CString file = missions.pendingMissionFile;
        missions.PlayMissionVideo(file.GetText(), missions.pendingLord, missions.pendingGameType);
        return 0;
    }

    // 16-18: the start countdown, the minimap checks, the map spots.
    if (missions.startCountdown >= 0)
        --missions.startCountdown;
    if (missions.sceneStarted)
        view.CheckMinimapResources(false);
    UpdateMapSpots();
    // 19: the music follows a change of its volume.
    audio.FollowMusicVolume();

    // 21: units waiting for deletion; the screens' update.
    DestroyQueuedUnits();
    screenStack.UpdateInterfaces();

    // 22: the mode's own step.
    ModeStep();
    return 0;
}

void GMMRVCORE::ModeStep()
{
    // The floating battle texts rise and fade in every mode (the world map
    // shows refusals, the arena its hits).
    view.FloatingTexts().Update();
    view.Objectives().Update(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    switch (gameMode)
    {
    case MRV_GAME_MODE_WORLD_MAP:
        ClearFloatingTexts();
        if (gameRunning && !actionsSuspended)
        {
            // The move handling: each walking unit's next hex is checked
            // before the units' step.
            worldScene.CheckPendingMoves();
            worldScene.UpdateUnits(frameStep, true);
            world.UpdateWorldMap();
        }
        view.MinimapUpkeep();
        break;
    case MRV_GAME_MODE_ARENA:
        if (gameRunning && !actionsSuspended)
            combat.UpdateArenaBattle();
        combat.UpdateBattleCamera();
        break;
    case MRV_GAME_MODE_START_BATTLE:
        worldScene.CheckPendingMoves();
        worldScene.UpdateUnits(frameStep, true);
        view.MinimapUpkeep();
        if (gameRunning)
            StepAutoPlayStartBattle();
        break;
    case MRV_GAME_MODE_MISSION_VIDEO:
    {
        if (!view.IsVideoActive())
        {
            const CString file = missions.pendingMissionFile;
            if (!missions.StartMap(file.GetText(), missions.pendingLord, missions.pendingGameType, false))
                SetGameMode(MRV_GAME_MODE_MAIN_MENU);
            // The achievements count the mission once its video has played.
            kept.StartMissionAchievements();
        }
        break;
    }
    case MRV_GAME_MODE_INTRO_VIDEO:
    case MRV_GAME_MODE_LIKE_INTRO_VIDEO:
    {
        if (view.IsVideoActive())
            introFade = 0.3f;
        else
        {
            introFade -= frameStep;
            if (introFade <= 0.0f)
                SetGameMode(MRV_GAME_MODE_MAIN_MENU);
        }
        break;
    }
    default: break;
    }
}

float GMMRVCORE::IntroFadeOpacity() const
{
    if (introFade <= 0.0f)
        return 1.0f;
    const float opacity = (introFade - 0.3f) * -3.3333f;
    return opacity < 0.0f ? 0.0f : opacity;
}

// ---------------------------------------------------------------------------
// Kernel events

void GMMRVCORE::OnEvent(const char* eventName, MESSAGE& message)
{
    if (!eventName)
        return;
    if (TextEqualNoCase(eventName, "LoadCounter"))
    {
        if (screenStack.IsInterfaceOpen("MRVProgressLoading"))
            Tell(LoadingSetTotal{message.GetLong()});
        if (g_ioService)
            g_ioService->SetLoadCounter(0);
    }
    else if (TextEqualNoCase(eventName, "briefing"))
    {
        if (screenStack.IsInterfaceOpen("MRVProgressLoading"))
        {
            CString first;
            CString second;
            if (message.PeekType() == 's')
                first = message.GetString();
            if (message.PeekType() == 's')
                second = message.GetString();
            Tell(LoadingSetBriefingSpeech{first != briefingName});
            Tell(LoadingSetBriefing{first.GetText(), second.GetText()});
            briefingName = first;
        }
    }
    else if (TextEqualNoCase(eventName, "playerside"))
    {
        if (screenStack.IsInterfaceOpen("MRVProgressLoading"))
        {
            CString first;
            CString second;
            long value = 0;
            if (message.PeekType() == 's')
                first = message.GetString();
            if (message.PeekType() == 'l')
                value = message.GetLong();
            if (message.PeekType() == 's')
                second = message.GetString();
            Tell(LoadingPlayerSide{first.GetText(), int32_t(value), second.GetText()});
        }
    }
    else if (TextEqualNoCase(eventName, "D3D Device Lost"))
    {
        view.OnDeviceLost();
    }
    else if (TextEqualNoCase(eventName, "D3D Device Reset"))
    {
        view.OnDeviceReset();
    }
    else if (TextEqualNoCase(eventName, "cam_shake"))
    {
        CoreEventParams params;
        params.amplitude = 1.0f;
        params.time = 1.0f;
        const char* first = message.PeekType() == 's' ? message.GetString() : nullptr;
        const char* second = message.PeekType() == 's' ? message.GetString() : nullptr;
        (void)first;
        if (ParseEventParams(second, false, params))
        {
            lastShake[0] = 0.0625f * params.amplitude;
            lastShake[1] = 0.125f * params.amplitude;
            lastShake[2] = 0.0625f * params.amplitude;
            lastShakeTime = params.time;
            if (gameMode == MRV_GAME_MODE_WORLD_MAP || gameMode == MRV_GAME_MODE_ARENA)
                ShakeCamera(gameMode == MRV_GAME_MODE_ARENA);
        }
    }
    else if (TextEqualNoCase(eventName, "grasswave"))
    {
        Vector3 position{};
        if (message.PeekType() == 'v')
            message.GetVector(position);
        const char* text = message.PeekType() == 's' ? message.GetString() : nullptr;
        CoreEventParams params;
        if (ParseEventParams(text, true, params))
        {
            if (params.speed == -1.0f && params.time > 0.0f)
                params.speed = params.radius / params.time;
            lastGrassWave = params;
            GMMRV_ARENA_SCENE& scene = gameMode == MRV_GAME_MODE_ARENA ? arenaScene : worldScene;
            if (ZPHexmap* map = scene.GetHexmap())
                map->AddGrassWave(position, params.speed, params.radius, params.amplitude);
        }
    }
    screenStack.HandleNotification(eventName);
}

// ---------------------------------------------------------------------------
