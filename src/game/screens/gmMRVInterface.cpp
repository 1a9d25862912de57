// The screen base: the global list and the name.

#include "game/screens/gmMRVInterface.h"

#include "kernel/zp_hash.h"

namespace {
GMMRV_INTERFACE* s_firstScreen = nullptr;
} // namespace

GMMRV_INTERFACE::GMMRV_INTERFACE() : next(s_firstScreen)
{
    s_firstScreen = this;
}

GMMRV_INTERFACE::~GMMRV_INTERFACE()
{
    GMMRV_INTERFACE** link = &s_firstScreen;
    while (*link && *link != this)
        link = &(*link)->next;
    if (*link)
        *link = next;
}

void GMMRV_INTERFACE::SetName(const char* text)
{
    name = text ? text : "";
    nameHash = ElfHashNoCase(name.GetText());
}

GMMRV_INTERFACE* GMMRV_INTERFACE::GetFirst()
{
    return s_firstScreen;
}

void GMMRV_INTERFACE::SetFirst(GMMRV_INTERFACE* first)
{
    s_firstScreen = first;
}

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
