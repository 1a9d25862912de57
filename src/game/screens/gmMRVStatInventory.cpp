// The unit stats and inventory screen ("StatInventory").

#include "game/screens/gmMRVInventoryScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVItemInfo.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVStatInfo.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace {

// Lets the player dress the core's active unit: it shows the unit's model, stats, worn items and
// inventory, and turns clicks and drags into equip and unequip calls. Open caches the window ids
// the rest works from, fills the views and publishes the instance, through which the static
// ForwardWindowEvent reaches OnGuiEvent and, for grid records, OnFieldEvent. Equip and Unequip
// change the unit and rebuild slots and grid at once, but only set statsChanged; Update then
// rewrites the stat texts, with a preview for the dragged or hovered item. Close releases the
// windows, scene groups and lighting hold and restores the render parameters.
constexpr const char* kStatStatInventoryLayout = "system\\MRVStatInventoryInterface.rs";

// Control ids of the layout, looked up through Control. kStatFilterFirst starts a run of
// ITEM_FILTER_BUTTONS consecutive ids: Open adds the button's index to it, so button 2 is control
// 1008.
enum : int32_t
{
    kStatItemGrid = 1000,
    kStatPartyInventory = 1002,
    kStatItemScrollbar = 1003,
    kStatEquipDropArea = 1004,
    kStatEquipmentPanel = 1005,
    kStatFilterFirst = 1006,
    kStatLevelText = 1101,
    kStatUnitInfo = 1500,
    kStatBackToMap = 4305,
    kStatLeaderIcon = 4338,
    kStatUnitName = 4359,
    kStatGoldText = 4374,
    kStatRaceSign = 4382,
    kStatHelp = 90310,
};

// The layout window of each equipment slot, in slot order.
constexpr int32_t kStatSlotWindows[MRV_EQUIP_SLOT_COUNT] = {1200, 1201, 1204, 1202, 1203, 1207, 1209, 1208, 1210};

// The layout window of each stat, 0 for the stats the screen does not show.
constexpr int32_t kStatStatWindows[MRV_STAT_COUNT] = {
    1011, 1013, 1015, 1016, 1020, 1021, 1022, 1102, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 0, 1030, 1031,
    1032, 1033, 1057, 1034, 0,    0,    1056, 0,    1037, 1038, 1039, 1040, 1041, 1042, 0,    1043, 1044, 1045,
};

// Stats below it have a tooltip; the five primary stats show details.
constexpr int32_t kStatFirstResistance = 26;
// Both limits are compared with a stat's index and so depend on the order of the stats: a press on
// index 4 asks ShowStat for details, index 5 does not, and index 26 gets no reaction.
constexpr int32_t kStatPrimaryStats = 5;

// The kStatNotify values arrive as the code of OnGuiEvent, the kStatCell values as the kind of a
// grid record in OnFieldEvent, and the kStatMsg values are sent to windows.
constexpr int32_t kStatNotifyDragEnd = 110;
constexpr int32_t kStatNotifyPress = 2000;
constexpr int32_t kStatNotifyInfo = 2001;
constexpr int32_t kStatNotifyDoubleClick = 2005;
constexpr int32_t kStatCellActivated = 0;
constexpr int32_t kStatCellInfo = 2;
constexpr int32_t kStatCellHover = 10;
constexpr int32_t kStatCellLeft = 12;
constexpr int32_t kStatCellDragEnded = 14;
constexpr uint32_t kStatMsgPicture = 7;
constexpr uint32_t kStatMsgPressedSet = 10500;
constexpr uint32_t kStatMsgPressedGet = 10501;

GMMRV_STAT_INVENTORY_INTERFACE s_statInventoryScreen;
GMMRV_SCREEN_REGISTRATION s_statInventoryScreenName(s_statInventoryScreen, "StatInventory");
// The open screen, or null. Open sets it as its last step and Close clears it before destroying
// the windows, so messages that arrive while the screen is being set up or torn down are dropped
// by ForwardWindowEvent.
GMMRV_STAT_INVENTORY_INTERFACE* s_openStatInventory = nullptr;

// An id can outlive its object, so a non-null id counts only while the kernel still knows it.
bool StatResolves(const ZPUID& id)
{
    return !id.IsNull() && g_kernel && g_kernel->IsObjectValid(id);
}

// Goes from an inventory id to its item object and from there, by the stored profile index, to the
// database entry. Null means the id did not resolve or the index was unusable; SortInventory puts
// such entries last and RefillItems leaves them out.
const MRVITEM* StatProfileOfEntry(const ZPUID& entry, const gmMRVItemDatabase& items)
{
    const MRVUNITITEM* item = MRVUNITITEM::FromId(entry);
    // A negative index has to be stopped before the cast, which would turn -1 into 4294967295.
    return item && item->profile >= 0 ? items.ItemAt(uint32_t(item->profile)) : nullptr;
}

} // namespace

GMMRV_STAT_INVENTORY_INTERFACE* GetOpenStatInventory()
{
    return s_openStatInventory;
}

GMMRV_STAT_INVENTORY_INTERFACE::~GMMRV_STAT_INVENTORY_INTERFACE()
{
    // Only the published instance may clear the pointer; destroying another one must not cut the
    // open screen off from its messages.
    if (s_openStatInventory == this)
        s_openStatInventory = nullptr;
}

// Searches only the windows this screen loaded. Without a GUI the id stays null, so a caller that
// needs the window tests for null first.
ZPUID GMMRV_STAT_INVENTORY_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, controlId);
    return out;
}

// --- The rules ---

CString GMMRV_STAT_INVENTORY_INTERFACE::FormatStatValue(int32_t now, int32_t with)
{
    // 31 characters at most; the difference of two 32-bit values needs 64.
    char text[32];
    // The first number is the value with the item, the bracket the signed change: 12 now and 15
    // with the item give "15 (+3)", 15 and 12 give "12 (-3)", and two equal values of 15 give just
    // "15".
    if (with == now)
        std::snprintf(text, sizeof text, "%d", with);
    else
        std::snprintf(text, sizeof text, "%d (%+lld)", with, static_cast<long long>(int64_t(with) - int64_t(now)));
    return CString(text);
}

int32_t GMMRV_STAT_INVENTORY_INTERFACE::StatWindowId(int32_t stat)
{
    // An index outside the table and a stat without a window both give 0, so one test covers both.
    return stat >= 0 && stat < MRV_STAT_COUNT ? kStatStatWindows[stat] : 0;
}

// Reorders the ids in place by item type, then by name without regard to case, with entries
// lacking a profile at the end. The profiles are looked up once beforehand, because the sort
// compares each entry several times and every lookup resolves an object.
void GMMRV_STAT_INVENTORY_INTERFACE::SortInventory(CDynamicArray<ZPUID>& inventory, const gmMRVItemDatabase& items)
{
    struct Entry
    {
        ZPUID id;
        const MRVITEM* profile;
    };
    std::vector<Entry> entries;
    entries.reserve(inventory.GetCount());
    for (const ZPUID& id : inventory)
        entries.push_back(Entry{id, StatProfileOfEntry(id, items)});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // An entry without a profile is never less than another, and two of them count as equal.
        // std::sort needs such a strict ordering; answering true in both directions would be
        // undefined behaviour.
        if (!a.profile || !b.profile)
            return a.profile && !b.profile;
        if (a.profile->type != b.profile->type)
            return a.profile->type < b.profile->type;
        return strcasecmp(a.profile->name.GetText(), b.profile->name.GetText()) < 0;
    });
    // There is exactly one entry per inventory id, so writing back by index neither adds nor loses
    // an item.
    for (uint32_t i = 0; i < entries.size(); ++i)
        inventory[i] = entries[i].id;
}

// --- Opening and closing ---

bool GMMRV_STAT_INVENTORY_INTERFACE::Init()
{
    // Registers the action that Update polls to close the item info. Without input, or when the
    // action gets a negative index, the screen still opens and Update skips the poll.
    if (g_input)
    {
        rightButtonAction = g_input->FindOrAddAction("gmMRV_RButton", nullptr, false);
        if (rightButtonAction >= 0)
            g_input->BindKey(rightButtonAction, 2);
    }
    return true;
}

intptr_t GMMRV_STAT_INVENTORY_INTERFACE::ForwardWindowEvent(int32_t window, uint32_t code, intptr_t control,
                                                          intptr_t value)
{
    // The callback is static and has no instance, so the message goes to the published screen;
    // with none open it is answered with 0.
    GMMRV_STAT_INVENTORY_INTERFACE* screen = s_openStatInventory;
    if (!screen)
        return 0;
    // A grid's records come where a control id would stand: the value
    // carries them, the control the grid's id.
    if ((code == FIELDMSG_EVENT || code == FIELDMSG_DROPQUERY) && control != 0)
        return screen->OnGuiEvent(window, int32_t(code), g_gui ? g_gui->GetWindowIdByIndex(window) : 0, control);
    return screen->OnGuiEvent(window, int32_t(code), int32_t(control), value);
}

// Remembers the slot window's index, rectangle and tooltip as the layout made them. The rectangle
// puts the window back after a drag and the tooltip returns when the slot is emptied, so Open has
// to call this before RefreshEquipment replaces the tooltip.
void GMMRV_STAT_INVENTORY_INTERFACE::BindEquipSlot(const ZPUID& window, EquipSlotView& view)
{
    if (!g_gui || window.IsNull() || !g_gui->IsWindow(&window))
    {
        view.window = -1;
        return;
    }
    view.window = g_gui->GetWindowIndex(&window);
    g_gui->GetWindowRect(&window, &view.rect);
    g_gui->GetTooltipByIndex(view.window, &view.tooltip);
}

int32_t GMMRV_STAT_INVENTORY_INTERFACE::FindEquipSlot(int32_t window) const
{
    // Slots without a window hold -1, so a negative argument would otherwise match the first of
    // them.
    if (window < 0)
        return -1;
    for (int32_t i = 0; i < int32_t(MRV_EQUIP_SLOT_COUNT); ++i)
        if (slots[i].window == window)
            return i;
    return -1;
}

// Fails when the screen is already open, when core or GUI is missing, when the active unit does
// not resolve or when the layout does not load. The layout comes before everything that looks up
// windows, and the inventory is sorted before the grid is filled.
bool GMMRV_STAT_INVENTORY_INTERFACE::Open()
{
    if (isOpen)
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    core->GetActiveUnitId(unit);
    MRVUNIT* shown = MRVUNIT::FromId(unit);
    if (!shown)
        return false;
    // Taken before the screen touches the view, so that Close can put back what was in force.
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetRenderParams(renderParams);
    // The hold is taken before the layout loads, so the failure branch below has to release it
    // just as Close does.
    core->Screens().HoldDaytimeLighting(true);
    if (!g_gui->LoadLayout(&windows, kStatStatInventoryLayout, ForwardWindowEvent, nullptr, 0))
    {
        DestroyWindows(windows);
        core->Screens().HoldDaytimeLighting(false);
        return false;
    }
    core->SetCursor(0);
    isOpen = true;
    previewItem = hoveredItem = draggedItem = ZPUID();
    statsChanged = false;
    ShowUnitOnFoot(*shown);
    shown->UpdateStats();

    // Ids from an earlier opening name windows that Close destroyed. The later loop assigns only
    // stats with a table entry, so the others must be null here for ShowStatValues to skip them.
    for (ZPUID& window : statWindows)
        window = ZPUID();
    for (EquipSlotView& view : slots)
        view = EquipSlotView{};
    items.Init(Control(kStatItemGrid));
    items.SetScrollbar(Control(kStatItemScrollbar));
    for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
        filter.SetButton(i, Control(kStatFilterFirst + i));
    dropArea = Control(kStatEquipDropArea);
    equipmentPanel = Control(kStatEquipmentPanel);
    goldText = Control(kStatGoldText);
    for (int32_t stat = 0; stat < MRV_STAT_COUNT; ++stat)
        if (kStatStatWindows[stat] != 0)
            statWindows[stat] = Control(kStatStatWindows[stat]);
    for (uint32_t slot = 0; slot < MRV_EQUIP_SLOT_COUNT; ++slot)
        BindEquipSlot(Control(kStatSlotWindows[slot]), slots[slot]);
    if (const ZPUID level = Control(kStatLevelText); !level.IsNull())
    {
        char text[16];
        std::snprintf(text, sizeof text, "%d", shown->level);
        g_gui->SetText(&level, text);
    }
    // The conditional operator binds weaker than ||, so either flag leads to 2, the state
    // RefreshEquipment also gives an empty slot; other units get 0.
    if (const ZPUID info = Control(kStatUnitInfo); !info.IsNull() && shown->desc)
        g_gui->ShowWindow(&info, shown->desc->landguardian || shown->summon ? 2 : 0);
    if (const ZPUID icon = Control(kStatLeaderIcon); !icon.IsNull() && shown->desc)
        g_gui->SendMessage(&icon, kStatMsgPicture, reinterpret_cast<intptr_t>(shown->desc->leader_icon.GetText()), 0);
    if (const ZPUID name = Control(kStatUnitName); !name.IsNull())
        g_gui->SetText(&name, shown->name.GetText());
    if (!goldText.IsNull())
    {
        const MRV_PLAYSIDE* side = core->GetPlayerPlayside();
        char text[16];
        std::snprintf(text, sizeof text, "%d", side ? int(side->GetResourceAmount(MRV_RESOURCE_GOLD)) : 0);
        g_gui->SetText(&goldText, text);
    }
    if (const ZPUID sign = Control(kStatRaceSign); !sign.IsNull())
    {
        const MRV_PLAYSIDE* side = shown->GetPlayside();
        const CString texture = GetRaceSignTexture(GetRaceIdByName(side ? side->raceName.GetText() : ""));
        g_gui->SendMessage(&sign, kStatMsgPicture, reinterpret_cast<intptr_t>(texture.GetText()), 0);
    }
    if (windows.GetCount() > 0)
        g_gui->SetActiveWindow(&windows[0], 0);

    // A mask of -1 has every bit set. It must be in place before RefillItems, which asks the
    // filter about each item.
    filter.mask = -1;
    filter.Refresh();
    // The grid is filled in inventory order, so the sort has to come before RefillItems.
    if (shown->items)
        SortInventory(shown->inventory, *shown->items);
    ShowUnit(shown, shown->desc);
    // Update shows this unit again when reshow is set, and reads its skill points for the unit
    // info button.
    reshowUnit = shown->id;
    RefreshEquipment();
    shown->UpdateStats();
    ShowStatValues(shown->stats, nullptr);
    RefillItems();
    camera.Init(windows.GetCount() > 0 ? g_gui->GetWindowIndex(&windows[0]) : -1);
    s_openStatInventory = this;
    return true;
}

void GMMRV_STAT_INVENTORY_INTERFACE::Close()
{
    if (!isOpen)
        return;
    // Cleared before the windows go, so that messages sent during their destruction no longer
    // reach this screen.
    s_openStatInventory = nullptr;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->Screens().HoldDaytimeLighting(false);
    DeleteSceneGroup(backgroundGroup);
    if (MRVUNIT* shown = MRVUNIT::FromId(unit))
        shown->UpdateShipState();
    DeleteSceneGroup(unitGroup);
    DestroyWindows(windows);
    isOpen = false;
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetRenderParams(renderParams, true);
    hoveredItem = draggedItem = previewItem = ZPUID();
}

// --- The frame ---

void GMMRV_STAT_INVENTORY_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return;
    InputActionState state;
    // The item info stays up only while the right button is held; in either of the two states
    // tested here it is asked to close.
    if (g_input && rightButtonAction >= 0 && g_input->GetActionState(rightButtonAction, state) &&
        (state.state == INPUT_STATE_UP || state.state == INPUT_STATE_RELEASED))
        core->Screens().CloseInterface("ItemInfo");
    const float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    camera.Update(step);
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetCameraLookAt(camera.eye, camera.lookAt, Vector3(0.0f, 1.0f, 0.0f));
    // The request is dropped even when the unit no longer resolves, so it is not tried again on
    // each frame.
    if (reshow)
    {
        if (MRVUNIT* again = MRVUNIT::FromId(reshowUnit))
            ShowUnit(again, again->desc);
        reshow = false;
    }
    // A dragged item takes precedence over a hovered one, but only while its object exists.
    // Comparing with previewItem keeps the stats from being recalculated on frames where nothing
    // changed.
    const ZPUID preview = StatResolves(draggedItem) ? draggedItem : hoveredItem;
    if (!(preview == previewItem))
    {
        previewItem = preview;
        statsChanged = true;
    }
    MRVUNIT* shown = MRVUNIT::FromId(unit);
    // Several changes within one frame lead to a single recalculation here.
    if (statsChanged)
    {
        statsChanged = false;
        if (shown)
        {
            const MRVITEM* profile = ItemProfileFromId(previewItem);
            MRVSTATS wearing;
            // The preview needs a profile, met requirements and a successful calculation, in this
            // order; wearing is used only if all three hold, otherwise the values appear without a
            // bracket.
            const bool previewed = profile && shown->CheckEquipRequirement(profile, nullptr) &&
                                   shown->CalcEquipPreview(profile->id.GetText(), wearing);
            shown->UpdateStats();
            ShowStatValues(shown->stats, previewed ? &wearing : nullptr);
        }
    }
    if (shown)
        shown->UpdateInScreen(step);
    if (const ZPUID info = Control(kStatUnitInfo); !info.IsNull())
    {
        // Stays false for a unit without skill points. Otherwise one entry with a skill and a
        // non-zero cost is enough to have the unit info button marked.
        bool pressed = false;
        if (MRVUNIT* again = MRVUNIT::FromId(reshowUnit); again && again->skillPoints != 0)
        {
            again->UpdateStats();
            for (const MRVUNITSKILL& entry : again->skills.entries)
                pressed = pressed || (entry.skill && entry.cost != 0);
        }
        // The button is asked for its state first, so the set message goes out only on a change
        // and not on every frame.
        if ((g_gui->SendMessage(&info, kStatMsgPressedGet, 0, 0) != 0) != pressed)
            g_gui->SendMessage(&info, kStatMsgPressedSet, pressed ? 1 : 0, 0);
    }
}

int32_t GMMRV_STAT_INVENTORY_INTERFACE::OnMessage(MESSAGE& message)
{
    // Only the refresh notice is acted on: the stats are recalculated and written without a
    // preview. Other messages pass by, and the answer is 0 in either case.
    if (StatInventoryRefresh refresh; ReadNotice(message, refresh))
        if (MRVUNIT* shown = MRVUNIT::FromId(unit))
        {
            shown->UpdateStats();
            ShowStatValues(shown->stats, nullptr);
        }
    return 0;
}

// --- Showing ---

void GMMRV_STAT_INVENTORY_INTERFACE::ShowStatValues(const MRVSTATS& stats, const MRVSTATS* preview)
{
    // Without a preview both references name the same stats, so FormatStatValue sees equal values
    // and writes no bracket.
    const MRVSTATS& with = preview ? *preview : stats;
    for (int32_t stat = 0; stat < MRV_STAT_COUNT; ++stat)
        if (g_gui && !statWindows[stat].IsNull())
            g_gui->SetText(&statWindows[stat],
                           FormatStatValue(stats.GetDerived(stat), with.GetDerived(stat)).GetText());
}

void GMMRV_STAT_INVENTORY_INTERFACE::RefreshEquipment()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const MRVUNIT* shown = MRVUNIT::FromId(unit);
    for (uint32_t slot = 0; slot < MRV_EQUIP_SLOT_COUNT; ++slot)
    {
        const int32_t window = slots[slot].window;
        if (window < 0 || !g_gui)
            continue;
        const MRVUNITITEM* worn = shown ? MRVUNITITEM::FromId(shown->GetEquipSlot(slot)) : nullptr;
        // A worn item finds its profile by name, whereas StatProfileOfEntry goes by the stored
        // index. A slot whose item has no profile is drawn like an empty one.
        const MRVITEM* profile =
            worn && core && core->itemDatabase ? core->itemDatabase->FindItem(worn->name.GetText()) : nullptr;
        if (profile)
        {
            g_gui->ShowWindowByIndex(window, 0);
            g_gui->SetTooltipTextIdByIndex(window, profile->name.GetText());
            g_gui->SendMessageByIndex(window, kStatMsgPicture, reinterpret_cast<intptr_t>(profile->icon.GetText()), 0);
        }
        else
        {
            // The layout's own tooltip, saved by BindEquipSlot, replaces that of an item taken
            // off.
            g_gui->ShowWindowByIndex(window, 2);
            g_gui->SetTooltipByIndex(window, slots[slot].tooltip.GetText());
        }
    }
}

// Rebuilds the grid from nothing, so it has to run after every change of the inventory or the
// filter. Entries without an object or profile, or refused by the filter, are missing from the
// grid but stay in the inventory.
void GMMRV_STAT_INVENTORY_INTERFACE::RefillItems()
{
    items.Clear();
    GMMRVCORE* core = GMMRVCORE::Get();
    const MRVUNIT* shown = MRVUNIT::FromId(unit);
    if (shown && core && core->itemDatabase)
        for (const ZPUID& entry : shown->inventory)
        {
            const MRVUNITITEM* item = MRVUNITITEM::FromId(entry);
            const MRVITEM* profile = StatProfileOfEntry(entry, *core->itemDatabase);
            if (item && profile && filter.Accepts(profile->type))
                items.AddItem(profile, item->count, false);
        }
    items.UpdateScrollbar();
}

void GMMRV_STAT_INVENTORY_INTERFACE::ShowUnit(MRVUNIT* shown, const MRVUNITDESC* desc)
{
    if (!shown)
        return;
    ShowCapitalBackground(backgroundGroup, UnitRaceName(*shown));
    // Without a description there is no centre bone to aim the camera at, so only the background
    // changes and the model already on show stays.
    if (!desc)
        return;
    // The previous model has to go before the group is filled again, or both would stand in the
    // scene.
    DeleteSceneGroup(unitGroup);
    shown->ShowInSceneGroup(unitGroup);
    camera.Focus(unitGroup, desc->centerbone.GetText(), true);
}

// --- Equipping ---

bool GMMRV_STAT_INVENTORY_INTERFACE::Equip(const MRVITEM* item, bool markForSync)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* shown = MRVUNIT::FromId(unit);
    if (!core || !shown || !item)
        return false;
    CString reason;
    // EquipItem decides whether the unit may wear the item. On a refusal its reason goes into a
    // message box and the slots and grid are left as they are.
    if (!shown->EquipItem(item->id.GetText(), true, &reason))
    {
        core->Screens().ShowMessageBox(TranslateText("str_error", "Error"), reason.GetText(), 1,
                                       windows.GetCount() > 0 && g_gui ? g_gui->GetWindowIndex(&windows[0]) : -1);
        return false;
    }
    // The item has moved between inventory and slot, so both views are rebuilt at once; the
    // numbers wait for Update.
    RefreshEquipment();
    RefillItems();
    statsChanged = true;
    // A caller that passes false marks the unit itself, as the drop in OnFieldEvent does.
    if (markForSync)
        core->Net_MarkObjectChanged(unit);
    return true;
}

bool GMMRV_STAT_INVENTORY_INTERFACE::Unequip(int32_t slot)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* shown = MRVUNIT::FromId(unit);
    // slot may be the -1 that FindEquipSlot returns for a window that is no slot, so it is refused
    // before the cast to unsigned.
    if (!core || !shown || slot < 0 || !shown->UnequipSlot(uint32_t(slot), true))
        return false;
    RefreshEquipment();
    RefillItems();
    statsChanged = true;
    core->Net_MarkObjectChanged(unit);
    return true;
}

// --- Events ---

void GMMRV_STAT_INVENTORY_INTERFACE::OnFieldEvent(intptr_t record)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // The record is an address passed as an integer. OnGuiEvent forwards only non-zero values and
    // has already checked g_gui, which is used here directly.
    const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(record);
    POINT cursor{0, 0};
    g_gui->GetCursorPos(&cursor);
    switch (event.kind)
    {
    case kStatCellActivated:
        if (const MRVITEM* item = InventoryGrid::FindItemByCell(items.grid, event.window))
        {
            // Equip rebuilds the grid, so the ids taken from its cells are forgotten first and
            // Update drops the preview.
            hoveredItem = draggedItem = ZPUID();
            Equip(item, true);
        }
        break;
    case kStatCellInfo:
        if (ItemProfileFromId(event.uid))
            ShowItemInfo(event.uid, 2, unit);
        break;
    case kStatCellHover:
        // A cell being dragged reports hovering too, and this is where draggedItem gets its value.
        // If the same item was hovered before, that id is cleared so that its preview does not
        // linger once the drag ends.
        if (event.window >= 0 && g_gui->GetDraggedWindowIndex() == event.window)
        {
            draggedItem = event.uid;
            if (draggedItem == hoveredItem)
                hoveredItem = ZPUID();
        }
        else
            hoveredItem = event.window >= 0 && g_gui->IsPointInWindowPtByIndex(event.window, cursor) ? event.uid
                                                                                                   : ZPUID();
        break;
    case kStatCellLeft: hoveredItem = ZPUID(); break;
    case kStatCellDragEnded:
        // The dragged id is dropped whatever the outcome; the item is put on only if the cursor is
        // over dropArea at this moment.
        draggedItem = ZPUID();
        if (!dropArea.IsNull() && g_gui->IsPointInWindowPt(&dropArea, cursor))
            if (const MRVITEM* item = ItemProfileFromId(event.uid))
            {
                // Equip is told not to mark the unit, because the call below does so whether or
                // not the item was accepted.
                if (Equip(item, false) && core)
                    core->Sound().PlayGEISSound(10, 1.0f);
                if (core)
                    core->Net_MarkObjectChanged(unit);
            }
        break;
    default: break;
    }
}

int32_t GMMRV_STAT_INVENTORY_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* shown = MRVUNIT::FromId(unit);
    // The handlers below, OnFieldEvent included, rely on these checks.
    if (!isOpen || !core || !g_gui || !shown)
        return 0;
    switch (code)
    {
    case kWindowClicked:
        // A click must not change screens while another interface lies on top. The break leaves
        // only the switch, so the filter and the grid still receive the message.
        if (!core->Screens().IsTopInterface(id))
            break;
        if (control == kStatPartyInventory)
            core->Screens().SwitchInterfaceFaded("PartyInventory", id);
        else if (control == kStatBackToMap)
            core->Screens().SwitchInterfaceFaded("WorldMapInterface", id);
        else if (control == kStatUnitInfo)
        {
            if (MRVUNIT* active = core->GetActiveUnit())
            {
                active->ResetStates(true);
                core->Tell(UnitInfoShowUnitPage{2, 100u, unit});
                core->ShowInterface("UnitInfoInterface", false);
            }
        }
        else if (control == kStatHelp)
        {
            core->Tell(HelpGoto{"goto=StatInventory"});
            core->ShowInterface("HelpInterface", false);
        }
        break;
    case kStatNotifyDragEnd:
    {
        POINT cursor{0, 0};
        g_gui->GetCursorPos(&cursor);
        // A worn item let go inside the equipment panel stays on; let go anywhere else it is taken
        // off.
        if (!equipmentPanel.IsNull() && g_gui->IsPointInWindowPt(&equipmentPanel, cursor))
            break;
        const int32_t slot = FindEquipSlot(window);
        if (slot >= 0 && Unequip(slot))
        {
            // The drag has moved the slot's window, so it returns to the rectangle saved by
            // BindEquipSlot. Returning here also skips the filter and the grid.
            g_gui->SetWindowRectByIndex(window, &slots[slot].rect, 1);
            return 1;
        }
        break;
    }
    case kStatNotifyDoubleClick:
        Unequip(FindEquipSlot(window));
        break;
    case kStatNotifyInfo:
    {
        const int32_t slot = FindEquipSlot(window);
        // The leader icon is recognised by the control id in the window's tag. An equipment slot
        // ends in this case even when it is empty; any other window falls through, so this code
        // opens the stat info for a stat just as a press does.
        if (g_gui->GetTagByIndex(window) == kStatLeaderIcon)
        {
            core->Tell(UnitInfoShowUnitWithHolder{uint32_t(core->gameMode), unit});
            core->ShowInterface("UnitInfoInterface", false);
            break;
        }
        if (slot >= 0)
        {
            if (const MRVUNITITEM* worn = MRVUNITITEM::FromId(shown->GetEquipSlot(uint32_t(slot))))
                ShowItemInfoByName(worn->name.GetText(), 2, unit);
            break;
        }
        [[fallthrough]];
    }
    case kStatNotifyPress:
        for (int32_t stat = 0; stat < kStatFirstResistance; ++stat)
            if (!statWindows[stat].IsNull() && g_gui->GetWindowIndex(&statWindows[stat]) == window)
            {
                g_gui->HideTooltip();
                // ShowStat is handed the unit's stats, so they are brought up to date first.
                shown->UpdateStats();
                if (auto* info = dynamic_cast<GMMRV_STAT_INFO_INTERFACE*>(
                        core->Screens().GetInterfaceByName("StatInfo")))
                {
                    info->Open();
                    GMMRV_STAT_INFO_INTERFACE::ShowStat(info, shown->stats, stat, stat < kStatPrimaryStats);
                }
                break;
            }
        break;
    case int32_t(FIELDMSG_EVENT):
        if (value != 0)
            OnFieldEvent(value);
        break;
    default: break;
    }
    // Every message that did not return above is offered to the filter, and the grid is rebuilt
    // when the filter answers true.
    if (filter.OnClick(code, control))
        RefillItems();
    items.OnNotify(window, code, control, value);
    return 0;
}

void GMMRV_STAT_INVENTORY_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    // Two targets are known, compared without regard to case; any other name leaves this screen
    // open. Both branches call Close first, so lighting and render parameters are restored before
    // the next screen opens.
    if (TextEqualNoCase(name, "WorldMapInterface"))
    {
        Close();
        core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
        // The map is not opened while the screens are closing, and the mode's music starts only if
        // it did open.
        if (!core->screensClosing &&
            core->Screens().OpenInterface("WorldMapInterface",
                                          core->worldScriptSuspended || core->mapScreenDelay > 0.0f))
            core->Sound().PlayModeMusic();
    }
    else if (TextEqualNoCase(name, "PartyInventory"))
    {
        Close();
        core->CloseAllInterfaces(nullptr);
        core->ShowInterface("PartyInventory", false);
        core->SetGameMode(MRV_GAME_MODE_PARTY_INVENTORY);
    }
}
