// The game core's construction, initialisation and destruction, the cursor reset,
// the event parser and the small lookups; the trace.

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVCoreEffectGame.h"
#include "net/zp_net_lobby_manager.h"
#include "game/scene/gmMRVPathArrows.h"

#include "game/core/profiles/gmMRVAchievements.h"
#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/profiles/gmMRVSteamStats.h"
#include "game/core/profiles/gmMRVUserProfile.h"
#include "game/core/gmMRVInterface.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVFXManager.h"
#include "game/scene/gmMRVAcCore.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_chains.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include <Headers/igui.h>
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_script_events.h"
#include "kernel/zp_translate.h"
#include "scene/zp_arena_camera.h"
#include "platform/win32/win_time.h"
#include "sound/zp_sound_service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the game core, starts it, takes it down and answers small questions about settings,
// levels and event parameters. The first core constructed becomes the global instance and
// registers itself with the scene, the GUI, the widgets and the kernel; a later one leaves those
// registrations alone. Init comes after construction, needs the kernel's services and makes the
// game databases only if the program supplied none. The destructor undoes the shared registrations
// only for the core that made them. The callbacks handed out are plain functions, so they find the
// core through Get and must cope with there being none.
ZP_MEL_REGISTER_CLASS(GMMRVCORE, "GMMRVCORE");

// Does not own the core. The first constructor sets it and the same core's destructor clears it.
GMMRVCORE* s_gameCore = nullptr;

void ForwardScriptEvent(const char* first, const char* second, const char* eventName, int32_t value)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->SendScriptEvent(first, second, eventName, value);
}

// The kernel's process hook: every broadcast event reaches the core's
// handler while a core exists.
void CoreProcessHook(const char* eventName, MESSAGE& message)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->OnEvent(eventName, message);
}

// A setting of the kernel's variables, or the default when it does not
// exist (or no kernel runs).
bool ReadBoolSetting(const char* name, bool fallback)
{
    // Stays false without a kernel, which selects the default. An existing variable of value 0 is
    // a real "off" and does not fall back.
    bool found = false;
    const int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    return found ? value != 0 : fallback;
}

float ReadFloatSetting(const char* name, float fallback)
{
    bool found = false;
    const float value = g_kernel ? g_kernel->GetFloatVar(name, &found) : 0.0f;
    return found ? value : fallback;
}

int32_t ReadIntSetting(const char* name, int32_t fallback)
{
    bool found = false;
    const int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    return found ? value : fallback;
}

} // namespace

// ---------------------------------------------------------------------------
// The listener

namespace {
// Shared by all cores and read at the end of the constructor, so it has to be set before the core
// is built.
GMMRVCORE::ListenerMaker s_listenerMaker = nullptr;

// The running mission's scene file, which the map objects read (a camp's
// offers for this map).
const char* RunningMissionFile()
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    return core ? core->missionFile.GetText() : "";
}

// The arena loading splash: a panel across the screen with a text line in it.
constexpr uint32_t kWindowLoadBackImage = 7;
constexpr uint32_t kWindowHide = 2;
const char kArenaLoadingBack[] = "resources\\Interface\\panels\\panel_loadingarena_textback.t";
const char kArenaLoadingFont[] = "Linotype_30_border";

// Both ids are cleared first, so after any early return they are null and the destructor has
// nothing to destroy. The text is a child of the panel and is not attempted when the panel fails.
void CreateArenaLoadingWindows(ZPUID& panel, ZPUID& text)
{
    panel = ZPUID();
    text = ZPUID();
    if (!g_gui)
        return;
    g_gui->CreateWindowByUid(&panel, "zpwndstd", "", 0, 0, 80, 800, 40, nullptr);
    if (panel.IsNull())
        return;
    // The message carries the address of the path as an integer, hence the static array.
    g_gui->SendMessage(&panel, kWindowLoadBackImage, reinterpret_cast<intptr_t>(kArenaLoadingBack), 0);
    g_gui->CreateWindowByUid(&text, "text", "", 0, 100, 0, 600, 40, &panel);
    if (!text.IsNull())
    {
        g_gui->SetFont(&text, kArenaLoadingFont);
        g_gui->ShowWindow(&text, kWindowHide);
    }
    g_gui->ShowWindow(&panel, kWindowHide);
}
} // namespace

void GMMRVCORE::SetListenerMaker(ListenerMaker maker)
{
    s_listenerMaker = maker;
}

// The listener is not owned here: the caller has to keep it alive while it is attached.
void GMMRVCORE::AttachListener(GameListener* listener)
{
    m_listener = listener;
}

// Both members end up pointing at the same object. Init uses that equality to tell an owned
// listener from an attached one.
void GMMRVCORE::AdoptListener(std::unique_ptr<GameListener> listener)
{
    m_ownListener = std::move(listener);
    m_listener = m_ownListener.get();
}

// With no listener set, a shared silent one is returned, so callers can report events without a
// null test.
GameListener& GMMRVCORE::Listener() const
{
    static GameListener s_silent;
    return m_listener ? *m_listener : s_silent;
}

// ---------------------------------------------------------------------------
// Construction

GMMRVCORE::GMMRVCORE()
{
    gameMode = MRV_GAME_MODE_NONE;
    lastFrameTime = GetTickCount();
    turns.daytimeBlend = ReadFloatSetting("DaytimeChangePeriod", 0.0f);

    // The minimap's blend technique, the cursors and the minimap signs.
    view.LookUpMinimapBlend();
    view.LoadCursors();
    view.LoadMapSigns();

    // Settings and the language.
    audio.unitsSound = ReadBoolSetting("bUnitsSound", true);
    allowOpponentLeaderTrack = ReadBoolSetting("bAllowOpponentLeaderTrack", true);
    allowPlayerLeaderTrack = ReadBoolSetting("bAllowPlayerLeaderTrack", true);
    soundEnabled = !ReadBoolSetting("bNoSound", false);
    world.spellShortFx = ReadBoolSetting("bSpellShortFX", false);
    coreFlags = 0x86;
    if (g_kernel)
    {
        bool found = false;
        const char* language = g_kernel->GetStringVar("sLanguage", &found);
        // Falls back to English both when the variable does not exist and when it has no text.
        if (!found || !language)
            language = "English";
        g_kernel->CreateScriptVariable("MRVBattleArenaLoading", "int", 1, 0);
        g_kernel->SetIntVar("MRVBattleArenaLoading", 0);
        // The text service is made here when nothing asked for it before:
        // without it the player sees text ids and no question by id opens.
        if (auto* translate = static_cast<TRANSLATE*>(g_kernel->GetService("TRANSLATE")))
            translate->SetLanguage(language);
    }
    view.InitDeviceResources();
    view.CreateProjector(projectorUid);
    coreFlags &= ~1u;
    net.Net_Init();

    // Targeting and battle bookkeeping.
    mapScreenDelay = -1.0f;
    missions.startCountdown = -1;

    // The global instance and the kernel's process hook.
    if (!s_gameCore)
    {
        // Set before the registrations below, because the callbacks they install look the core up
        // through Get.
        s_gameCore = this;
        SetScriptEventHandler(ForwardScriptEvent);
        SetSceneGame(this);
        MapObjectCore::SetMissionFileQuery(&RunningMissionFile);
        SetGuiGame(this);
        SetWidgetGame(this);
        SetWorldMapHudServices(&worldMapHud);
        if (g_kernel)
            g_kernel->AddProcessHook(CoreProcessHook);
        InstallCoreEffectGame();
    }

    // ParseEventParams knows exactly these four words; any other one makes it reject the whole
    // text.
    eventParser.AddKeyword(MRVEVENTPARSER_AMP, "amp", "MRVEVENTPARSER_AMP");
    eventParser.AddKeyword(MRVEVENTPARSER_TIME, "time", "MRVEVENTPARSER_TIME");
    eventParser.AddKeyword(MRVEVENTPARSER_RADIUS, "radius", "MRVEVENTPARSER_RADIUS");
    eventParser.AddKeyword(MRVEVENTPARSER_SPEED, "speed", "MRVEVENTPARSER_SPEED");

    if (g_gui)
        g_gui->LoadStyles("system\\styles.wss");
    if (!cursorHeld)
        SetCursor(0);
    view.SetMinimapMode(2);

    arenaTimeScale = ReadFloatSetting("fArenaTimeScale", 1.0f);
    // Values of 0.1 or less are replaced by normal speed, not raised to the limit: 0.05 becomes 1,
    // while 0.5 stays.
    if (arenaTimeScale <= 0.1f)
        arenaTimeScale = 1.0f;

    // Slot i reads the variable numbered i + 1, so slot 1 takes "NeutralTownUpgradeTurnCounter2"
    // and slot 4 the one ending in 5. Slot 0 has no setting. A missing or zero variable leaves the
    // slot as it was.
    for (uint32_t i = 1; i <= 4; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "NeutralTownUpgradeTurnCounter%u", i + 1);
        const int32_t turns = ReadIntSetting(name, 0);
        if (turns != 0)
            m_neutralTownUpgrade[i] = turns;
    }
    useGEUS = ReadBoolSetting("bUseGEUS", false);

    worldmapRunSpeed = ReadFloatSetting("fWorldmapRunSpeed", 1.0f);
    // Zero or a negative speed would stop or reverse movement, so both become 1.
    if (worldmapRunSpeed <= 0.0f)
        worldmapRunSpeed = 1.0f;
    CreateArenaLoadingWindows(arenaBackPanel, arenaLoadingText);
    kept.CreateKeptState();
    kept.SyncProfileCampaigns();
    // Adopted last, so nothing the constructor does above is reported to this listener.
    if (s_listenerMaker)
        AdoptListener(s_listenerMaker());
}

// Network, mission, saves and profiles are finished first, while the scenes, windows and databases
// still exist. The shared registrations go next, the databases and the effect manager near the
// end.
GMMRVCORE::~GMMRVCORE()
{
    net.Net_Shutdown();
    view.DeletePathArrows();
    missions.ResetGame();
    saves.ReleaseArenaSaveUnits();
    kept.WriteAndReleaseProfiles();
    kept.ClearVeteranUnits();
    kept.DestroyKeptState();
    // Has to happen while the camera owned by combat still exists; the plain pointer is dropped
    // right after.
    if (combat.ownArenaCamera)
        combat.ownArenaCamera->SaveSettings();
    arenaCamera = nullptr;
    if (s_gameCore == this)
        ReleaseGameData();
    // The hook goes only after ReleaseGameData, so events broadcast during that release still
    // reach this core.
    if (g_kernel && s_gameCore == this)
        g_kernel->RemoveProcessHook(CoreProcessHook);
    if (s_gameCore == this)
        RemoveCoreEffectGame();
    if (g_kernel)
    {
        // Written back as 0 or 1, the form in which the constructor reads them. This is done by
        // any core, not just the global one.
        g_kernel->SetIntVar("bAllowOpponentLeaderTrack", allowOpponentLeaderTrack ? 1 : 0);
        g_kernel->SetIntVar("bAllowPlayerLeaderTrack", allowPlayerLeaderTrack ? 1 : 0);
    }
    if (s_gameCore == this)
    {
        CloseAllInterfaces(nullptr);
        screenStack.ShutdownInterfaces();
        // Cleared only after the interfaces are closed, so code run by their closing can still
        // find the core. The tests against this above depend on it too, and would fail if it were
        // cleared earlier.
        s_gameCore = nullptr;
        SetScriptEventHandler(nullptr);
        SetSceneGame(nullptr);
        MapObjectCore::SetMissionFileQuery(nullptr);
        SetGuiGame(nullptr);
        SetWidgetGame(nullptr);
    }
    // Compared by address, so HUD services that belong to another object stay registered.
    if (GetWorldMapHudServices() == &worldMapHud)
        SetWorldMapHudServices(nullptr);
    // The splash's text first: a parent's children wait for the GUI's next
    // frame step to go, which may never come.
    if (g_gui && !arenaLoadingText.IsNull())
        g_gui->DestroyWindow(&arenaLoadingText);
    if (g_gui && !arenaBackPanel.IsNull())
        g_gui->DestroyWindow(&arenaBackPanel);
    // ReleaseGameData has already done this for the global core; for any other core this is the
    // only call.
    view.DeleteProjector(projectorUid);
    // The plain pointers are cleared only when they refer to the databases made by Init. Databases
    // handed in by the program remain with their owner.
    if (databases == ownDatabases.get())
    {
        databases = nullptr;
        unitDescDatabase = nullptr;
        itemDatabase = nullptr;
        shipDatabase = nullptr;
    }
    // The databases were constructed on the effect manager, so they are destroyed before it.
    ownDatabases.reset();
    // A global manager that came from elsewhere is left in place.
    if (g_effectManager == ownEffects.get())
        g_effectManager = nullptr;
    ownEffects.reset();
    // The core owns these units but keeps only their ids. One that is already gone resolves to
    // null, and deleting null does nothing.
    for (const ZPUID& id : m_morphs)
        delete MRVUNIT::FromId(id);
}

// Null before the first core is built and again once that core is being torn down.
GMMRVCORE* GMMRVCORE::Get()
{
    return s_gameCore;
}

// ---------------------------------------------------------------------------
// Initialisation

bool GMMRVCORE::Init()
{
    // Drops a listener the core owns but keeps one attached from outside. The pointer is cleared
    // before the object is destroyed, or Listener would hand out a dangling reference.
    if (m_listener == m_ownListener.get())
        m_listener = nullptr;
    m_ownListener.reset();
    turns.SetDaytimeFrozen(false);
    combat.ReadArenaList();
    screenStack.InitInterfaces();
    missions.missionStartPending = false;
    missions.sceneStarted = false;

    // Graphics, geometry, sound and the chains manager have to be there already. The first one
    // missing ends Init with false; the steps before it are not undone, and the status line,
    // databases and start mode are never reached.
    if (!g_kernel || !g_kernel->FindService("ZP_GRAPHICS"))
    {
        // The number is a fixed literal that tells the failing checks apart in the log.
        LogError("ERROR: %s, %d", "gmMRVCore", 2633);
        return false;
    }
    if (!g_kernel->FindService("ZP_GEOMETRY"))
    {
        LogError("ERROR: %s, %d", "gmMRVCore", 2638);
        return false;
    }
    auto* sound = static_cast<SoundService*>(g_kernel->FindService("SoundService"));
    if (!sound)
    {
        LogError("ERROR: %s, %d", "gmMRVCore", 2644);
        return false;
    }
    audio.soundAvailable = sound->IsSoundOn();
    ZP_CHAINS_MANAGER* chains = g_kernel->GetChainsManager();
    if (!chains)
    {
        LogError("ERROR: %s, %d", "gmMRVCore", 2649);
        return false;
    }
    ZP_CHAIN* chain = chains->CreateChain("MRV_MainChain", 0);
    if (!chain)
    {
        LogError("ERROR: %s, %d", "gmMRVCore", 2652);
        return false;
    }
    chain->SetEnabled(true);
    // The chain takes the core by handle, so the handle is fetched before it is added.
    handle = GetHandle();
    chain->Add(handle);

    // The result is ignored on purpose: the request is made so that the manager exists from here
    // on.
    if (!GMMRVFXMANAGER::Get())
        g_kernel->GetService("GMMRVFXMANAGER");
    view.CreatePathArrows();

    // The status line: hidden and empty until a status text is shown.
    if (g_gui)
    {
        const int32_t height = view.GetScreenHeight(600);
        // Placed 40 above the bottom edge: with a height of 600 it sits at y 560.
        statusWindow = g_gui->CreateWindow("text", "", 8, 16, height - 40, 640, 16, -1);
        // A negative index means the window was not made. ReleaseGameData makes the same test
        // before destroying it.
        if (statusWindow >= 0)
        {
            g_gui->SendMessageByIndex(statusWindow, 98, 1, 0);
            g_gui->SendMessageByIndex(statusWindow, 18, 0, 0);
            g_gui->ShowWindowByIndex(statusWindow, 0);
        }
    }

    screenStack.ReadKeyBindings();
    if (startWindows.GetCount() > 0 && g_gui)
        g_gui->SendMessageByIndex(startWindows[0], 3, 0, 0);

    // The game databases, unless the program handed the core its own.
    if (!databases)
    {
        // Made before the databases, which take it in Construct.
        ownEffects = std::make_unique<gmMRVEffectManager>();
        // A global manager that is already set is not replaced.
        if (!g_effectManager)
            g_effectManager = ownEffects.get();
        ownDatabases = std::make_unique<GameDatabases>();
        ownDatabases->Construct(*ownEffects);
        ownDatabases->Init();
        databases = ownDatabases.get();
        unitDescDatabase = &ownDatabases->UnitDescs();
        itemDatabase = &ownDatabases->Items();
        shipDatabase = &ownDatabases->Ships();
        // InitInterfaces ran before these databases existed, so the screens receive them now.
        for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        {
            screen->SetUnitDatabase(unitDescDatabase);
            screen->SetItemDatabase(itemDatabase);
        }
    }
    LoadResourceStrings("system\\resources.ini");
    kept.Campaigns().Load();

    // Runs once the screens, databases, resource strings and campaigns are loaded, so the start
    // mode can rely on them.
    missions.RunStartMode();
    gameplayTestKeys = ReadBoolSetting("bGameplayTestKeys", false);
    return true;
}

// ---------------------------------------------------------------------------
// Cursors

void GMMRVCORE::ResetCursor()
{
    if (!cursorHeld)
        SetCursor(0);
}

// ---------------------------------------------------------------------------
// FX preloading, the item-found panel

void GMMRVCORE::PreloadUnitFx(const CDynamicArray<ZPUID>& units, bool preload)
{
    GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get();
    if (!fx)
        return;
    // Without preload the list of units is ignored and the whole manager is cleared.
    if (!preload)
    {
        fx->Clear();
        return;
    }
    std::vector<MRVFXPRELOAD> list;
    for (const ZPUID& id : units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || !unit->desc)
            continue;
        // Each unit adds two entries: its own procedure with its scene, and "lighting" with the
        // second scene. Units sharing a description add the same pair again, as no duplicates are
        // removed here.
        list.push_back({unit->desc->fxproc, unit->desc->fxscene});
        list.push_back({CString("lighting"), unit->desc->fxscene_ko});
    }
    fx->Preload(list);
}

void GMMRVCORE::CloseWindows(CDynamicArray<int32_t>& windows)
{
    // Only the first window gets the message, but the whole list is emptied, even when there is no
    // GUI.
    if (windows.GetCount() > 0 && g_gui)
        g_gui->SendMessageByIndex(windows[0], 3, 0, 0);
    windows.RemoveAll();
}

// ---------------------------------------------------------------------------
// Release of the game data

void GMMRVCORE::ReleaseGameData()
{
    DestroyQueuedUnits();
    view.DeleteProjector(projectorUid);
    view.ReleaseMapSigns();
    view.ReleaseMinimapTextures(true);
    if (statusWindow >= 0 && g_gui)
        g_gui->DestroyWindowByIndex(statusWindow);
    // Marks the window as gone, so a second call does not destroy it again.
    statusWindow = -1;
    arenaScene.Clear();
    worldScene.Clear();
    view.ReleaseCursorTextures();
}

void GMMRVCORE::PlayCreditsVideo()
{
    static const char* const kCreditsVideo = "$(Video)\\credits.wmv";
    Listener().OnPlayVideo(kCreditsVideo);
    view.PlayVideo(kCreditsVideo, nullptr, nullptr);
}

bool GMMRVCORE::PlayVideo(int32_t mode, const char* name,
                          void (*callback)(void* user, int32_t code, const VideoNotification* record), void* user)
{
    // The mode stays switched, the music stopped and the interfaces closed even if the video then
    // fails to start; the result tells only about the video.
    SetGameMode(mode);
    worldScene.SetVisible(true);  // hidden: the units keep their places and release their models
    audio.StopMusic();
    CloseAllInterfaces(nullptr);
    return view.PlayVideo(name, callback, user);
}

// ---------------------------------------------------------------------------
// Lookups

bool GMMRVCORE::IsGodModeUnit(const MRVUNIT* unit) const
{
    // God mode covers only the local player's units, not those of other sides.
    return godMode && unit && IsLocalUnit(unit->id);
}

bool GMMRVCORE::IsWithinMapLevelLimit(const MRVBUILDINGLEVEL* profile) const
{
    if (!profile || profile->disabled || profile->locked)
        return false;
    // 100 applies without a map or when the map's cap is negative. A cap of 0 is a real limit;
    // with a cap of 3, level 3 passes and level 4 does not.
    int32_t limit = 100;
    if (const ZPHexmap* map = worldScene.GetHexmap())
        if (map->buildingsLevelCap >= 0)
            limit = map->buildingsLevelCap;
    return profile->level <= limit;
}

int32_t GMMRVCORE::GetNeutralTownUpgradeTurn(uint32_t index) const
{
    // The index is unsigned, so -1 arrives as a huge value and gives 0 like any other index past
    // the five slots.
    return index < 5 ? m_neutralTownUpgrade[index] : 0;
}

// Reads pairs of a word and a number, in any order and with optional separators. A null text is
// valid and changes nothing, so params keeps the caller's defaults, as do values the text does not
// mention.
bool GMMRVCORE::ParseEventParams(const char* text, bool grassWave, CoreEventParams& params)
{
    if (!text)
        return true;
    // Parsing fills a copy that is handed back only when the whole text is right: "amp = 2, foo =
    // 1" fails and leaves the caller's amplitude untouched.
    CoreEventParams read = params;
    eventParser.SetText(text, int32_t(std::strlen(text)));
    bool ok = true;
    for (;;)
    {
        const int32_t token = eventParser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        if (token == SEPARATOR || token == COMMA || token == LINEFEED || token == COMMENT)
            continue;
        float* target = nullptr;
        switch (token)
        {
        case MRVEVENTPARSER_AMP: target = &read.amplitude; break;
        case MRVEVENTPARSER_TIME: target = &read.time; break;
        // Radius and speed belong to the grass wave only. In a camera shake they leave target null
        // and fail like an unknown word.
        case MRVEVENTPARSER_RADIUS: target = grassWave ? &read.radius : nullptr; break;
        case MRVEVENTPARSER_SPEED: target = grassWave ? &read.speed : nullptr; break;
        default: break;
        }
        if (!target)
        {
            ok = false;
            break;
        }
        // "amp = 2", or "amp 2" as the game's own scenes write it.
        int32_t number = eventParser.GetToken();
        if (number == EQUAL)
            number = eventParser.GetToken();
        // The sign is a token of its own: "time = -1.5" arrives as the word, the equals sign, the
        // minus and 1.5. Only one minus is taken, so a second one is no number and fails the text.
        const bool negative = number == MINUS;
        if (negative)
            number = eventParser.GetToken();
        if (number != NUMBER && number != FLOAT_NUMBER)
        {
            ok = false;
            break;
        }
        // The whole token is the number: "2.5.1" is none.
        const char* digits = eventParser.GetTokenText();
        char* end = nullptr;
        const float value = std::strtof(digits, &end);
        if (end == digits || *end != '\0')
        {
            ok = false;
            break;
        }
        *target = negative ? -value : value;
    }
    if (!ok)
    {
        LogWarning(grassWave ? "wrong parameters for ZPGoEvent \"grasswave\""
                             : "wrong parameters for ZPGoEvent \"cam_shake\"");
        return false;
    }
    params = read;
    return true;
}
