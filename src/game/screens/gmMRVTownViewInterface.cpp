// The 3-D town view screen ("TownViewInterface", game mode 6): the town's
// buildings as a scene, its name, icon and owner sign, the side's eight
// resources, the build-tree tabs, and the ways to the town's units, its shop,
// the help and back to the map. The build panels are in
// gmMRVTownBuildPanel.cpp.

#include "game/screens/gmMRVTownScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVShop.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "geometry/zp_camera_track_base.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "platform/win32/win_time.h"
#include "scene/zp_scene.h"

#include <Headers/igui.h>
#include <Headers/zp_igobject.h>

#include <cstdio>
#include <strings.h>

namespace {

// Shows one town at a time as a 3-D scene with its panels around it. Open asks the core for the
// open town's id, hides the map's scene, has the scene group and window layouts loaded, then fills
// in the town's texts and pictures. From then on Update redraws changed resources and steps fades
// and camera, while OnGuiEvent turns clicks into panels or a move to another screen. SwitchTo
// closes this screen before it opens the next. Close destroys the windows but only switches the
// scene group off, so a later town of the same owner reuses it.
constexpr const char* kTownViewLayout = "system\\MRVTownView.rs";
constexpr const char* kTownLeftPanelLayout = "system\\BuildPanel_Left.rs";
constexpr const char* kTownRightPanelLayout = "system\\BuildPanel_RightNew.rs";
constexpr const char* kTownSceneGroupName = "Town Scene Group";
constexpr int32_t kTownGroupType = 5;

enum : int32_t
{
    kTownUnitsButton = 4301,
    kTownLeaveButton = 4305,
    kTownNameText = 4333,
    kTownReleaseButton = 4334,
    // Tab ids run without gaps, and OnGuiEvent subtracts this one to get the tree page: 4344 gives
    // page 2.
    kTownFirstTab = 4342,
    kTownLastClickableTab = 4346,
    kTownIcon = 4371,
    kTownFirstResource = 4374,
    kTownRaceSign = 4382,
    kTownShopButton = 4383,
    kTownBuildButton = 5005,
    kTownTreeTitle = 90308,
    kTownPanelClosed = 90309,
    kTownHelpButton = 90310,
    kTownFirstBuildingButton = 510000,
    kTownLastBuildingButton = 510015,
};

// The resource of each text 4374..4381 (grove before infernal).
constexpr int32_t kTownResourceOfText[8] = {
    MRV_RESOURCE_GOLD,         MRV_RESOURCE_STONE,         MRV_RESOURCE_MIRA,         MRV_RESOURCE_LIFE_MANA,
    MRV_RESOURCE_GROVE_MANA,   MRV_RESOURCE_INFERNAL_MANA, MRV_RESOURCE_RUNSTONE_MANA, MRV_RESOURCE_DEATH_MANA,
};

constexpr int32_t kViewRightPressed = 2001;
constexpr int32_t kViewDoublePressed = 2005;

// Must stay above the registration, which takes a reference to it; statics in one source file are
// constructed from top to bottom.
GMMRV_TOWN_VIEW_INTERFACE s_townViewInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_townViewInterfaceScreenName(s_townViewInterfaceScreen, "TownViewInterface");

// The screen keeps ids and not pointers, so an object may be gone by the time it is needed. A null
// or stale id gives nullptr here, and the callers test for that.
ZPIGObject* TownObject(const ZPUID& id)
{
    if (id.IsNull() || !g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    return ZPIGObject::FromUid(id);
}

ZPUID TownSceneRoot()
{
    ZPUID root;
    if (g_scene)
        g_scene->GetRoot(root);
    return root;
}

// An empty name or one not in the unit database shows nothing. Callers lean on this and pass names
// without checking them.
void TownShowUnitCard(GMMRVCORE& core, const char* descName, int32_t mode)
{
    if (!descName || !*descName || !core.GetUnitDescs() || !core.GetUnitDescs()->Find(descName))
        return;
    // The profile is told before the card is shown. A mode of -1 travels as 4294967295 because of
    // the unsigned cast.
    core.Tell(UnitInfoShowProfile{uint32_t(mode), descName});
    core.ShowInterface("UnitInfoInterface", false);
}

} // namespace

GMMRV_TOWN_VIEW_INTERFACE::~GMMRV_TOWN_VIEW_INTERFACE() = default;

// Looked up afresh on each call, so a town that no longer exists comes back as null; test the
// result before use.
MRVTOWN* GMMRV_TOWN_VIEW_INTERFACE::Town() const
{
    return MRVTOWN::FromId(town);
}

// Searches the town, right panel, left panel and tree page lists in that order, and the first live
// window with the id wins. An id whose window is already destroyed is passed over, so callers need
// only test for null.
ZPUID GMMRV_TOWN_VIEW_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (!g_gui)
        return out;
    for (const CDynamicArray<ZPUID>* list : {&townWindows, &rightPanelWindows, &leftPanelWindows, &treePageWindows})
    {
        g_gui->FindById(&out, list, controlId);
        if (!out.IsNull() && g_gui->IsWindow(&out))
            return out;
    }
    return ZPUID();
}

// Loads the scene first, then the three layouts. A layout that fails ends the work there: the
// lists after it stay empty, Control finds nothing in them, and Open skips the texts and pictures
// that belong to them. Open does not read the result.
bool SFTownViewOpen(GMMRV_TOWN_VIEW_INTERFACE* screen, IGUI* gui)
{
    if (!screen)
        return false;
    screen->LoadTownScene();
    if (!gui)
        return false;
    const WindowCallback callback = ScreenWindowCallback(*screen);
    if (!gui->LoadLayout(&screen->leftPanelWindows, kTownLeftPanelLayout, callback, nullptr, 0))
        return false;
    if (!gui->LoadLayout(&screen->rightPanelWindows, kTownRightPanelLayout, callback, nullptr, 0))
        return false;
    if (!gui->LoadLayout(&screen->townWindows, kTownViewLayout, callback, nullptr, 0))
        return false;
    gui->FindById(&screen->treeTitleWindow, &screen->townWindows, kTownTreeTitle);
    gui->FindById(&screen->panelClosedWindow, &screen->townWindows, kTownPanelClosed);
    return false;
}

// A call on an open screen changes nothing and returns true. Otherwise the order matters: the
// town's id has to be known before the scene loads, and the layouts have to be loaded before a
// control can be filled.
bool GMMRV_TOWN_VIEW_INTERFACE::Open()
{
    if (isOpen)
        return true;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    core->CloseAllInterfaces(nullptr);
    // Set this early because LoadTownScene returns at once on a closed screen, and because Close
    // shows the map's scene again only if the screen was open.
    isOpen = true;
    windowList = &townWindows;
    core->SetSceneHidden(true);
    selectedBuilding = nullptr;
    if (!core->GetOpenTownId(town) || !Town())
    {
        // Without a town nothing stays half open: the map shows again and
        // the next opening starts afresh.
        town = ZPUID();
        Close();
        return false;
    }
    SFTownViewOpen(this, g_gui);
    MRVTOWN* shown = Town();
    if (g_gui && shown)
    {
        if (const ZPUID name = Control(kTownNameText); !name.IsNull())
            g_gui->SetText(&name, shown->name.GetText());
        if (const ZPUID icon = Control(kTownIcon); !icon.IsNull())
            g_gui->SendMessage(&icon, kWindowPicture, reinterpret_cast<intptr_t>(shown->iconName.GetText()), 0);
        if (const ZPUID sign = Control(kTownRaceSign); !sign.IsNull())
        {
            // The message carries a bare pointer to the text, so the local string keeps it alive
            // during the call.
            const CString texture = GetRaceSignTexture(GetRaceIdByName(shown->owner.GetText()));
            g_gui->SendMessage(&sign, kWindowPicture, reinterpret_cast<intptr_t>(texture.GetText()), 0);
        }
        if (const ZPUID units = Control(kTownUnitsButton); !units.IsNull())
            g_gui->SendMessage(&units, 4002, 0, 0);
    }
    // Needs the layouts in place, and also fills the cache that Update compares against.
    UpdatePlaysideResource();
    CloseBuildPanel();
    isOpen = true;
    // The list is empty when its layout failed to load, so the count is tested before the first
    // window is taken.
    if (g_gui && townWindows.GetCount() > 0)
        g_gui->SetActiveWindow(&townWindows[0], 0);
    return true;
}

// Works in two ways: it builds the scene group from the town's files, or wakes the group left by
// an earlier visit. Either way the built buildings are shown afterwards, as they can differ from
// the last visit.
void GMMRV_TOWN_VIEW_INTERFACE::LoadTownScene()
{
    MRVTOWN* shown = Town();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !shown || !core)
        return;
    core->SetCursor(0);
    // Taken before the town's files can change the settings; Close puts these values back.
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetRenderParams(savedRenderParams);
    const ZPUID root = TownSceneRoot();
    // The owner decides whether the cached group fits, compared without regard to case. For
    // another owner the old group is deleted, the lookup below then finds nothing, and the new
    // town's files are loaded.
    if (!loadedSceneOwner.EqualNoCase(shown->owner.GetText()))
    {
        const ZPUID old = FindSceneObject(kTownSceneGroupName, root);
        if (!old.IsNull() && g_scene)
            g_scene->DeleteObject(old);
        sceneGroup = ZPUID();
        loadedSceneOwner = CString();
    }
    // Searched by name instead of relying on the stored id, so a group that was removed from the
    // scene meanwhile is simply loaded again.
    sceneGroup = FindSceneObject(kTownSceneGroupName, root);
    if (sceneGroup.IsNull())
    {
        if (g_scene && g_scene->CreateObjectByType(sceneGroup, kTownGroupType, kTownSceneGroupName))
        {
            for (const CString& file : shown->scenes)
            {
                // A file that fails is logged and the rest still load, so one missing file does
                // not cost the whole town.
                if (!g_scene->LoadIntoGroup(file.GetText(), sceneGroup, false))
                    LogWarning("the town scene '%s' could not be loaded", file.GetText());
                // Read again after each file, so the values left at the end are those after the
                // last one.
                if (ZP_GRAPHICS* graphics = CoreGraphics())
                    graphics->GetRenderParams(townRenderParams);
            }
            ++sceneLoads;
            loadedSceneOwner = shown->owner;
        }
        else
            sceneGroup = ZPUID();
    }
    else if (ZPIGObject* group = TownObject(sceneGroup))
    {
        // The cached group: only lit again and brought back.
        group->UpdateLighting(1);
        group->SetVisible(false, true);
        // The files are not read on this path, so the settings kept from the first load are
        // applied by hand.
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->SetRenderParams(townRenderParams, true);
        group->SetActive(true, true);
    }
    ShowBuiltBuildings();
    // The load's time does not enter the next frame's step.
    core->lastFrameTime = GetTickCount();
}

// Stops the running track, then prefers the selected building's own track, which repeats. Without
// one the town's start track plays once. If neither is found, cameraTrack becomes null and
// UpdateCamera has nothing to follow.
void GMMRV_TOWN_VIEW_INTERFACE::SelectCameraTrack()
{
    if (ZPCameraTrackBase* track = CameraTrackOf(cameraTrack))
        track->Play(false, false);
    ZPUID found;
    bool repeat = false;
    if (selectedBuilding && !selectedBuilding->cameraTrack.IsEmpty())
    {
        found = FindSceneObject(selectedBuilding->cameraTrack.GetText(), sceneGroup);
        repeat = true;
    }
    // Also reached when the building names a track that the scene lacks. The repeat flag is
    // cleared again so that the start track can end, which UpdateCamera waits for.
    if (found.IsNull())
    {
        repeat = false;
        if (MRVTOWN* shown = Town())
            found = FindSceneObject(shown->startCameraTrack.GetText(), sceneGroup);
    }
    if (ZPCameraTrackBase* track = CameraTrackOf(found))
        track->Play(true, repeat);
    cameraTrack = found;
}

// Hands over from the opening flight to the standing one: once Camera_01 has stopped playing,
// Camera_02 starts and repeats. As cameraTrack then no longer names Camera_01, the following
// frames return early.
void GMMRV_TOWN_VIEW_INTERFACE::UpdateCamera()
{
    ZPIGObject* object = TownObject(cameraTrack);
    ZPCameraTrackBase* track = object ? object->GetCameraTrack() : nullptr;
    if (!track || !object->name.EqualNoCase("Camera_01") || track->IsPlaying())
        return;
    track->Play(false, false);
    const ZPUID next = FindSceneObject("Camera_02", sceneGroup);
    if (ZPCameraTrackBase* second = CameraTrackOf(next))
        second->Play(true, true);
    cameraTrack = next;
}

// Leaves texts and cache alone unless the current side is human.
void GMMRV_TOWN_VIEW_INTERFACE::UpdatePlaysideResource()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !core->IsCurrentPlaySideHuman())
        return;
    const MRV_PLAYSIDE* side = core->GetActivePlayside();
    if (!side)
    {
        LogTrace("GMMRV_TOWN_VIEW_INTERFACE::UpdatePlaysideResource: Playside is NULL");
        return;
    }
    // The cache is indexed by resource number, not by text position, so Update can compare without
    // the table.
    for (int32_t i = 0; i < 8; ++i)
        resourceCache[i] = side->GetResourceAmount(i);
    if (!g_gui)
        return;
    for (int32_t i = 0; i < 8; ++i)
        if (const ZPUID text = Control(kTownFirstResource + i); !text.IsNull())
        {
            char number[64];
            // The table turns the text's position into a resource: text 4378 is position 4 and
            // shows grove mana.
            std::snprintf(number, sizeof number, "%d", side->GetResourceAmount(kTownResourceOfText[i]));
            g_gui->SetText(&text, number);
        }
}

// One changed amount is enough to redraw all eight, so the search stops at the first difference.
void GMMRV_TOWN_VIEW_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return;
    if (const MRV_PLAYSIDE* side = core->GetActivePlayside())
        for (int32_t i = 0; i < 8; ++i)
            if (side->GetResourceAmount(i) != resourceCache[i])
            {
                UpdatePlaysideResource();
                break;
            }
    StepFades(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    UpdateTabGlow();
    UpdateCamera();
}

// Goes through the leave button's path, so Escape obeys the same top-screen test and releases the
// leader in the same way.
void GMMRV_TOWN_VIEW_INTERFACE::OnEscape()
{
    OnGuiEvent(-1, kWindowClicked, kTownLeaveButton, 0);
}

// Leaves this screen open beneath the shop, unlike the shop branch of SwitchTo, which closes it
// first.
void GMMRV_TOWN_VIEW_INTERFACE::OpenShop()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const MRVTOWN* shown = Town();
    if (core && shown && core->CanOpenShop(0))
        OpenTownShop(*core, *shown, id);
}

int32_t GMMRV_TOWN_VIEW_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 1;
    if (code == kWindowClicked)
    {
        // A click counts only while this screen is on top, so one meant for a card or help page
        // above it does nothing here.
        if (!core->Screens().IsTopInterface(id))
            return 1;
        MRVTOWN* shown = Town();
        if (control == kTownUnitsButton)
            core->Screens().SwitchInterfaceFaded("TownUnitInterface", id);
        else if (control == kTownLeaveButton || control == kTownReleaseButton)
        {
            // Both buttons lead to the map and release the leader; the flag is true for leaving,
            // and for Escape, and false for the release button.
            if (shown)
                shown->ReleaseLeader(shown->GetLeader(), control == kTownLeaveButton);
            core->Screens().SwitchInterfaceFaded("WorldMapInterface", id);
        }
        else if (control >= kTownFirstTab && control <= kTownLastClickableTab)
        {
            // The tab of the open page closes it again. With no page open openTree is -1, which no
            // tab can match.
            if (openTree == control - kTownFirstTab)
                CloseBuildPanel();
            else
                OpenBuildTreePage(control - kTownFirstTab);
        }
        else if (control == kTownShopButton)
            OpenShop();
        else if (control == kTownBuildButton)
            BuildSelected();
        else if (control == kTownHelpButton)
        {
            core->Tell(HelpGoto{"goto=TownViewInterface"});
            core->ShowInterface("HelpInterface", false);
        }
        else if (control >= kTownFirstBuildingButton && control <= kTownLastBuildingButton)
            SelectBuilding(control);
        return 1;
    }
    if (code == kViewRightPressed && selectedBuilding)
    {
        // A building without units gives an empty name, for which TownShowUnitCard shows nothing.
        const CString firstUnit = selectedBuilding->units.GetCount() > 0 ? selectedBuilding->units[0] : CString();
        if (control == 5002 || control == 5011)
            TownShowUnitCard(*core, selectedBuilding->unitUpgradeFrom.GetText(), -1);
        else if (control == 5003 || control == 5012)
            TownShowUnitCard(*core, firstUnit.GetText(), core->GetGameMode());
        else if (control == 5004)
            TownShowUnitCard(*core, firstUnit.GetText(), -1);
        return 1;
    }
    if (code == kViewDoublePressed && control >= kTownFirstBuildingButton && control <= kTownLastBuildingButton)
    {
        // Selected first, because BuildSelected takes no argument and works on the current
        // selection.
        SelectBuilding(control);
        BuildSelected();
    }
    return 1;
}

// Other names are ignored and leave the screen open.
void GMMRV_TOWN_VIEW_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!name || !core)
        return;
    if (strcasecmp(name, "Shop2Interface") == 0)
    {
        Close();
        // Still finds the town after Close, which keeps the town's id.
        const MRVTOWN* shown = Town();
        if (shown && GMMRVActionClass::FromId(shown->shop))
            OpenTownShop(*core, *shown, id);
    }
    else if (strcasecmp(name, "TownUnitInterface") == 0)
    {
        Close();
        core->ShowInterface("TownUnitInterface", false);
    }
    else if (strcasecmp(name, "WorldMapInterface") == 0)
    {
        Close();
        // The mode changes before the map is shown, so the map opens in its own mode.
        core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
        core->ShowInterface("WorldMapInterface", false);
    }
}

// May be called on a screen that is not open, as Open does through its failure path or others may
// at any time. Ids are tested before use and cleared afterwards, so a second call finds nothing
// left to undo.
void GMMRV_TOWN_VIEW_INTERFACE::Close()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // Remembered before the flag falls, since the scene and render settings may be given back only
    // by a screen that took them.
    const bool wasOpen = isOpen;
    isOpen = false;
    if (core && wasOpen)
        core->SetSceneHidden(false);
    DestroyWindows(townWindows);
    DestroyWindows(rightPanelWindows);
    DestroyWindows(leftPanelWindows);
    DestroyWindows(treePageWindows);
    signWindows.RemoveAll();
    // This window has its own id and may already be gone, so it is tested before the close message
    // is sent.
    if (g_gui && !selectorWindow.IsNull() && g_gui->IsWindow(&selectorWindow))
        g_gui->SendMessage(&selectorWindow, kWindowClose, 0, 0);
    selectorWindow = ZPUID();
    treeTitleWindow = ZPUID();
    panelClosedWindow = ZPUID();
    openTree = -1;
    selectedBuilding = nullptr;
    if (ZPIGObject* group = TownObject(sceneGroup))
    {
        // The group stays in the scene for the next opening of this owner.
        group->SetLightingMode(1);
        group->SetVisible(false, true);
        group->SetAlpha(1.0f, true);
        group->SetActive(false, true);
    }
    if (ZPCameraTrackBase* track = CameraTrackOf(cameraTrack))
        track->Play(false, false);
    cameraTrack = ZPUID();
    FinishFades();
    // On a screen that was not open, this would overwrite the current settings with old ones.
    if (wasOpen)
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->SetRenderParams(savedRenderParams, true);
}

// Only forgets the ids and destroys no window; Close is the one that destroys them. The open flag
// and the scene stay as they are.
void GMMRV_TOWN_VIEW_INTERFACE::ReleaseWindows()
{
    townWindows.RemoveAll();
    rightPanelWindows.RemoveAll();
    leftPanelWindows.RemoveAll();
    treePageWindows.RemoveAll();
    signWindows.RemoveAll();
    selectorWindow = ZPUID();
}

GMMRV_INTERFACE* GetTownViewScreen()
{
    return &s_townViewInterfaceScreen;
}
