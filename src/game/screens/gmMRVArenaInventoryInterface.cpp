// The item use in battle screen ("ArenaInventoryInterface").

#include "game/screens/gmMRVArenaInventory.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVArenaActionLink.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/zp_screen_notices.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

namespace {

// Fills a grid with the acting leader's potions and runes and turns a picked cell into the core's
// used item. Open drops earlier targeting, loads the windows and has Fill build the list and the
// points text. A grid event merely stores the cell's id in chosen; the next Update resolves it,
// runs UseItem and closes the screen, so a pick does not destroy the windows from inside their own
// event.
constexpr const char* kInventoryLayout = "system\\MRVArenaInventoryInterface.rs";
constexpr int32_t kInventoryGrid = 1000;
constexpr int32_t kInventoryClose = 1001;
constexpr int32_t kInventoryScroll = 1002;
constexpr int32_t kInventoryPoints = 1016;
constexpr int32_t kInventoryCellChosen = 1;
constexpr int32_t kInventoryCellInfo = 2;
constexpr int32_t kInventoryCellDropped = 14;
constexpr int32_t kPotionType = 9;
constexpr int32_t kRuneType = 10;
constexpr int32_t kUseItemCursor = 9;
constexpr int32_t kRefusalVoice = 13;

GMMRV_ARENA_INVENTORY_INTERFACE s_arenaInventoryInterfaceScreen;
// Must stay below the screen it refers to, since statics in one file are built in order. The name
// is the one Update and OnGuiEvent close the screen by.
GMMRV_SCREEN_REGISTRATION s_arenaInventoryInterfaceScreenName(s_arenaInventoryInterfaceScreen,
                                                              "ArenaInventoryInterface");

ZPUID InventoryControl(CDynamicArray<ZPUID>& windows, int32_t id)
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, id);
    return out;
}

} // namespace

// Splits the items into two lists and joins them, which keeps inventory order inside both groups.
// With 3 points left, costs 2, 5, 3, 4 come out as 2, 3 and then 5, 4 greyed.
std::vector<ArenaInventoryEntry> GMMRV_ARENA_INVENTORY_INTERFACE::ListItems(const MRVUNIT& leader, int32_t pointsLeft)
{
    std::vector<ArenaInventoryEntry> affordable, dear;
    const GMMRVCORE* core = GMMRVCORE::Get();
    const gmMRVItemDatabase* items = core ? core->itemDatabase : nullptr;
    if (!items)
        return affordable;
    for (const ZPUID& id : leader.inventory)
    {
        const MRVUNITITEM* owned = MRVUNITITEM::FromId(id);
        // The sign test must precede the cast: a profile of -1 would turn into a huge unsigned
        // index.
        const MRVITEM* profile = owned && owned->profile >= 0 ? items->ItemAt(uint32_t(owned->profile)) : nullptr;
        if (!profile || (profile->type != kPotionType && profile->type != kRuneType))
            continue;
        const bool greyed = profile->usage_cost > pointsLeft;
        (greyed ? dear : affordable).push_back({profile, owned->count, greyed});
    }
    affordable.insert(affordable.end(), dear.begin(), dear.end());
    return affordable;
}

MRVUNIT* GMMRV_ARENA_INVENTORY_INTERFACE::FindLeader()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const MRVUNIT* active = core ? MRVUNIT::FromId(core->arenaScene.GetActiveUnit()) : nullptr;
    return active ? core->arenaScene.GetBattleUnitOfSide(active->side.GetText()) : nullptr;
}

void GMMRV_ARENA_INVENTORY_INTERFACE::Fill()
{
    entries.clear();
    MRVUNIT* leader = FindLeader();
    if (!leader)
        return;
    const int32_t left = leader->GetUsePoints();
    grid.Clear();
    entries = ListItems(*leader, left);
    for (const ArenaInventoryEntry& entry : entries)
        grid.AddItem(entry.item, entry.count, entry.greyed);
    grid.UpdateScrollbar();
    TEXT_PARAMS params;
    params.AddInt("use_points", left);
    params.AddInt("use_points_max", leader->stats.GetUp());
    CString text;
    ExpandTextTemplate(text, CString(TranslateText("str_arena_inventory_use_points", "$(use_points)")), &params);
    const ZPUID points = InventoryControl(windows, kInventoryPoints);
    // Without a GUI the lookup gives a null id, so this test also guards the use of g_gui.
    if (!points.IsNull())
        g_gui->SetText(&points, text.GetText());
}

bool GMMRV_ARENA_INVENTORY_INTERFACE::Open()
{
    // Reopening an open screen first releases its windows; on a closed one this returns at once.
    Close();
    chosen = ZPUID();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    // Runs before the layout loads, so the used item is dropped even if opening then fails.
    ArenaActionLink::ClearTargetingAndItem(*core);
    // Without a GUI (a headless core) the screen opens with no windows.
    if (g_gui &&
        !g_gui->LoadLayout(&windows, kInventoryLayout, commandHandler ? InventoryWindowCallback : nullptr, nullptr, 0))
    {
        // isOpen is still false here, so a later Close would skip whatever was loaded; it has to
        // go now.
        DestroyWindows(windows);
        return false;
    }
    grid.Init(InventoryControl(windows, kInventoryGrid));
    grid.SetScrollbar(InventoryControl(windows, kInventoryScroll));
    Fill();
    isOpen = true;
    return true;
}

void GMMRV_ARENA_INVENTORY_INTERFACE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(windows);
    // The grid's ids refer to windows just destroyed and must not outlive them.
    grid.grid = grid.scrollbar = ZPUID();
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Tell(ArenaInventoryClosed{});
    if (g_gui)
        g_gui->HideTooltip();
    isOpen = false;
}

void GMMRV_ARENA_INVENTORY_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || chosen.IsNull())
        return;
    const MRVITEM* item = ItemProfileFromId(chosen);
    // Cleared before the lookup is tested, so a pick acts once even when it has no profile.
    chosen = ZPUID();
    if (!item)
        return;
    UseItem(true, item->id.GetText());
    // Reached after a refusal too, since UseItem reports no result.
    core->Screens().CloseInterface("ArenaInventoryInterface");
}

void GMMRV_ARENA_INVENTORY_INTERFACE::UseItem(bool use, const char* itemName)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (!use)
    {
        itemUse = false;
        core->SetUsedItem(nullptr);
        core->SetCursor(0);
        return;
    }
    MRVUNIT* active = MRVUNIT::FromId(core->arenaScene.GetActiveUnit());
    if (!active)
        return;
    // Marks that a use was asked for, not that it succeeded: the returns below leave it set until
    // a call with use false.
    itemUse = true;
    MRVUNIT* leader = FindLeader();
    // The item and the points belong to the leader, while the active unit is the one that uses it.
    if (!leader || !itemName || !leader->FindItemByName(itemName))
        return;
    const MRVITEM* profile = core->itemDatabase ? core->itemDatabase->FindItem(itemName) : nullptr;
    if (!profile)
        return;
    const char* refusal = nullptr;
    // The first failing test picks the message. A cost equal to the points left passes: 2 points
    // pay for a cost of 2, not of 3.
    if (!core->IsLocalUnit(active))
        refusal = "str_CannotUseItem";
    else if (leader->GetUsePoints() < profile->usage_cost)
        refusal = "str_NotEnoughUsePoints";
    if (refusal)
    {
        core->Screens().ShowMessageBoxById("str_Warning", refusal, 1, -1);
        core->PlayUnitVoice(active, kRefusalVoice, 1.0f);
        return;
    }
    core->SetUsedItem(profile);
    core->SetCursor(kUseItemCursor);
    ArenaActionLink::EnterTargetMode(*core, 1);
    // A summoning item needs a place on the field, so it goes on to pick a point on top of the
    // target mode entered above.
    const MRVEFFECT* effect = profile->game_effect;
    if (effect && !effect->summon.IsEmpty())
    {
        ArenaActionLink::ShowActionHint(*core, "Msg_SelectArea");
        ArenaActionLink::SelectSummonPoint(*core, active, effect->summon.GetText(), profile->id.GetText(), nullptr);
    }
}

int32_t GMMRV_ARENA_INVENTORY_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    if (code == kWindowClicked && control == kInventoryClose)
    {
        // Returns without passing the click to the grid, whose windows go with the screen.
        core->Screens().CloseInterface("ArenaInventoryInterface");
        return 0;
    }
    if (code == int32_t(FIELDMSG_EVENT) && value != 0 && control == kInventoryGrid)
    {
        // For a field event the value carries a pointer to the event, hence the test for zero
        // above.
        const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(value);
        // Item cells can be dragged: a click on one reaches the grid as the
        // end of a drag of that cell.
        if (event.kind == kInventoryCellChosen || event.kind == kInventoryCellDropped)
            chosen = event.uid;
        else if (event.kind == kInventoryCellInfo && ItemProfileFromId(event.uid))
            core->ShowItemInfo(event.uid, core->arenaScene.GetActiveUnit(), 2);
    }
    grid.OnNotify(window, code, control, value);
    return 0;
}
