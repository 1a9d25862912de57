// The screen base: the global list, names, windows and kept resources.

#include "game/core/gmMRVInterface.h"

#include "game/core/gmMRVCore.h"
#include "game/core/view/gmMRVScreenTextures.h"
#include "gui/zp_wnd.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_object_registry.h"

#include <Headers/igui.h>

#include <strings.h>

#include <vector>

namespace {
// Links screens into one intrusive list, headed here, and gives them naming, ordering, window and
// texture handling. Construction pushes a screen at the head, and destruction unlinks it.
// PlaceByLinkOrder later moves a named screen to the position its rank in g_screenLinkOrder asks
// for, so SetName has to come first. The list has no lock and does not own its screens.
GMMRV_INTERFACE* s_firstScreen = nullptr;
} // namespace

const char* const g_popupScreens[GMMRV_POPUP_SCREEN_COUNT] = {"DialogInterface", "GetItemInterface",
                                                              "FetchVeteranInterface", "HelpInterface"};

// A null name is compared as an empty string, which matches no entry; strcasecmp itself must not
// get a null.
bool IsPopupScreenName(const char* name)
{
    for (const char* popup : g_popupScreens)
        if (strcasecmp(popup, name ? name : "") == 0)
            return true;
    return false;
}

// The rank is the index of the first case-insensitive match in g_screenLinkOrder, e.g. 0 for
// "AdvSoundInterface"; null and unlisted names give -1.
int32_t GetScreenLinkRank(const char* name)
{
    if (!name)
        return -1;
    for (uint32_t i = 0; i < GMMRV_SCREEN_COUNT; ++i)
        if (strcasecmp(g_screenLinkOrder[i].name, name) == 0)
            return int32_t(i);
    return -1;
}

GMMRV_INTERFACE::GMMRV_INTERFACE() : next(s_firstScreen)
{
    s_firstScreen = this;
}

GMMRV_INTERFACE::~GMMRV_INTERFACE()
{
    isOpen = false;
    ReleaseKept();
    GMMRV_INTERFACE** link = &s_firstScreen;
    // Walking the links rather than the nodes lets the head be unlinked like any other node. The
    // walk may end at null, since SetFirst can leave this screen off the list.
    while (*link && *link != this)
        link = &(*link)->next;
    if (*link)
        *link = next;
}

void GMMRV_INTERFACE::SetName(const char* text)
{
    name = text ? text : "";
    // The hash ignores case, in keeping with the strcasecmp lookups; an empty name gets 0.
    nameHash = name.IsEmpty() ? 0 : ElfHashNoCase(name.GetText());
}

GMMRV_INTERFACE* GMMRV_INTERFACE::GetFirst()
{
    return s_firstScreen;
}

void GMMRV_INTERFACE::SetFirst(GMMRV_INTERFACE* first)
{
    // Only the head changes and no next pointer is touched, so screens not reachable from the new
    // head drop out of the list.
    s_firstScreen = first;
}

// Keeps listed screens in descending rank, as if constructed in table order with each pushed at
// the head. With Credits (10) before ArenaInterface (5), BuffInfo (9) passes Credits and lands
// before ArenaInterface. An unlisted screen stays where it is.
void GMMRV_INTERFACE::PlaceByLinkOrder()
{
    const int32_t rank = GetScreenLinkRank(name.GetText());
    if (rank < 0)
        return;
    // Off the list...
    GMMRV_INTERFACE** link = &s_firstScreen;
    while (*link && *link != this)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = next;
    next = nullptr;
    // ...and back in before the first screen of the table linked earlier
    // (a lower rank), else at the end.
    link = &s_firstScreen;
    while (*link)
    {
        const int32_t other = GetScreenLinkRank((*link)->name.GetText());
        // Unlisted screens (-1) are passed over and never decide the position.
        if (other >= 0 && other < rank && *link != this)
            break;
        link = &(*link)->next;
    }
    next = *link;
    *link = this;
}

void GMMRV_INTERFACE::SwitchTo(const char* target)
{
    // This screen closes even when the target is then not opened, for want of a core or because
    // screens are closing.
    Close();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || core->screensClosing)
        return;
    core->ShowInterface(target, false);
}

void GMMRV_INTERFACE::DestroyWindows(CDynamicArray<ZPUID>& windows)
{
    if (g_gui)
        for (const ZPUID& window : windows)
            g_gui->SendMessage(&window, 3, 0, 0);
    // The ids are dropped even without a GUI, so a repeated call sends nothing.
    windows.RemoveAll();
}

void GMMRV_INTERFACE::ReleaseKept()
{
    ReleaseScreenTextures(keptResources);
}

void GMMRV_INTERFACE::ReleaseResources()
{
    ReleaseKept();
}

void GMMRV_INTERFACE::PreloadTextures(const CDynamicArray<ZPUID>& windows, const CDynamicArray<CString>& names)
{
    ReleaseResources();
    KeepScreenTextures(windows, names, keptResources);
}

// An entry's position is its rank, so reordering entries changes the screen list's order.
const GMMRV_SCREEN_ENTRY g_screenLinkOrder[GMMRV_SCREEN_COUNT] = {
    {"AdvSoundInterface", 0},
    {"ArenaEndDetailsInterface", 0},
    {"ArenaVictoryInterface", 0},
    {"ArenaDefeatInterface", 0},
    {"ArenaEndInterface", 0},
    {"ArenaInterface", 0},
    {"ArenaInventoryInterface", 0},
    {"ArenaInvisibleInterface", 0},
    {"BriefingInterface", 0},
    {"BuffInfo", 0},
    {"Credits", 0},
    {"DialogInterface", 0},
    {"FetchVeteranInterface", 0},
    {"FullscreenMessageInterface", 0},
    {"GameMenuInterface", 0},
    {"GameMenuMplInterface", 0},
    {"GetItemInterface", 0},
    {"HelpInterface", 0},
    {"ItemInfo", 0},
    {"Journal", 0},
    {"LoadGameInterface", 0},
    {"MainMenu", 0},
    {"MapObjectInfo", 0},
    {"MessageBoxInterface", 0},
    {"MissionEndInterface", 0},
    {"OptionsInterface", 0},
    {"PartyInventory", 0},
    {"ProgressLoading", 0},
    {"MRVProgressLoading", 0},
    {"SaveGameInterface", 0},
    {"SelectCompany", 0},
    {"Shop2Interface", 0},
    {"SkillGridInterface", 0},
    {"SkillInfo", 1},
    {"SkillInfo2", 1},
    {"SkillInterface", 0},
    {"SpellCastInterface", 0},
    {"SplashScreen", 0},
    {"StartBattleInterface", 0},
    {"NeutralsControlInterface", 0},
    {"StatInfo", 0},
    {"StatInventory", 0},
    {"LeaderNameInterface", 0},
    {"TownHireUnitInterface", 0},
    {"TownUnitInterface", 0},
    {"TownViewInterface", 0},
    {"TradeItems", 0},
    {"TradeUnits", 0},
    {"UnitInfoInterface", 0},
    {"UnitUpgrade", 0},
    {"WorldMapInterface", 0},
    {"PauseBoxInterface", 0},
    {"NetMissionLobbyInterface", 0},
    {"NetLoadMissionLobbyInterface", 0},
    {"HotseatLobbyInterface", 0},
    {"StartingGameBoxInterface", 0},
    {"DownloadingModBoxInterface", 0},
    {"WaitPlayerBoxInterface", 0},
};
