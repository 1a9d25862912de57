// The item tooltip screen ("ItemInfo") and the item description lines.

#include "game/screens/gmMRVItemInfo.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVInfoPanel.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitSettings.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr const char* kItemInfoLayout = "system\\MRVItemInfo.rs";
constexpr int32_t kItemInfoTitle = 1000004;
constexpr int32_t kRightButtonKey = 2;
constexpr int32_t kItemInfoOpenSound = 27;

// Must stay above the registration, which receives it by reference: objects in one source file are
// constructed in order. The ShowItemInfo functions also use this instance directly.
GMMRV_ITEM_INFO_INTERFACE s_itemInfoScreen;
GMMRV_SCREEN_REGISTRATION s_itemInfoScreenName(s_itemInfoScreen, "ItemInfo");

// The template of that id expanded with one named text.
CString TemplateWith(const char* templateId, const char* name, const CString& value)
{
    CString out;
    TEXT_PARAM_STRING param(name, value);
    ExpandTextTemplate(out, CString(TranslateText(templateId, "")), &param);
    return out;
}

} // namespace

void BuildItemDescription(const MRVITEM& item, ItemDescription& out)
{
    // Starts from empty texts, so a reused struct keeps no line of the previous item.
    out = ItemDescription();
    const char* typeName = item.GetTypeName();
    if (typeName && *typeName)
        out.type = TemplateWith("str_item_type", "type", CString(TranslateText(typeName, "")));
    out.effect = item.effect_desc;
    if (item.require_skill)
        out.require = TemplateWith("str_item_require", "require_skill",
                                   CString(TranslateText(item.require_skill->name.GetText(), "")));
    const char* targetName = item.GetTargetName();
    if (targetName && *targetName)
        out.target = TemplateWith("str_item_target", "target", CString(TranslateText(targetName, "")));
    // A duration of 0 gives no line. This template takes its values from a resolver bound to the
    // item, not from one named text as the others do.
    if (item.game_effect && item.game_effect->durationValue != 0)
    {
        MRV_ITEM_DESC_RESOLVER resolver(&item);
        ExpandTextTemplate(out.duration, CString(TranslateText("str_item_duration", "")), &resolver);
    }
}

int32_t ItemSellPrice(int32_t goldCost)
{
    // With a coefficient of 25, a cost of 90 gives 2250 / 100 = 22.
    const int64_t price = int64_t(goldCost) * int64_t(UnitRules::SellPriceCoef) / 100;
    return price < 0 || price > INT32_MAX ? 0 : int32_t(price);
}

bool GMMRV_ITEM_INFO_INTERFACE::LoadPanel()
{
    // Destroying first lets this run on an open panel. After a failed load the list is cleared
    // again, so no half-built panel stays behind.
    DestroyWindows(windows);
    if (!g_gui || !g_gui->LoadLayout(&windows, kItemInfoLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    // The first two windows of the layout are left out of the text fitting.
    for (uint32_t i = 2; i < windows.GetCount(); ++i)
        g_gui->SendMessage(&windows[i], kWindowFitText, 1, 0);
    return true;
}

bool GMMRV_ITEM_INFO_INTERFACE::Open()
{
    // The return value is false on success too, so look at isOpen to learn whether the panel is
    // up.
    if (isOpen)
        return false;
    if (!LoadPanel())
        return false;
    // The action is looked up and bound once; its index survives Close and serves later openings.
    if (rightButtonAction < 0 && g_input)
    {
        rightButtonAction = g_input->FindOrAddAction("dwMouseRight", nullptr, false);
        g_input->BindKey(rightButtonAction, kRightButtonKey);
    }
    if (windows.GetCount() > 0)
        g_gui->SetActiveWindow(&windows[0], 0);
    g_gui->GetVirtualScreenRect(&screenRect);
    // Two calls here match the two in Close. Keep the numbers equal when changing either side.
    g_gui->EnableTooltips(0);
    g_gui->EnableTooltips(0);
    isOpen = true;
    // Every opening forgets the price mode, so a caller has to set it after Open, as ShowItemInfo
    // does.
    priceMode = ITEM_PRICE_NONE;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Sound().PlayGEISSound(kItemInfoOpenSound, 1.0f);
    // The tooltip keeps its own open flag: the core does not stack it.
    return false;
}

void GMMRV_ITEM_INFO_INTERFACE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(windows);
    if (g_gui)
    {
        g_gui->EnableTooltips(1);
        g_gui->EnableTooltips(1);
    }
    // Forgetting the item matters: otherwise Fill would take the same item, opened again, for one
    // already shown and leave the fresh panel empty.
    shownItem = ZPUID();
    isOpen = false;
    unitId = ZPUID();
    ClearInfoLines(GetName().GetText());
}

void GMMRV_ITEM_INFO_INTERFACE::Update()
{
    // Without input or a bound action no release could ever be seen, so the panel then closes at
    // once instead of staying up.
    if (isOpen && (!g_input || rightButtonAction < 0 || g_input->GetState(rightButtonAction).state == INPUT_STATE_UP))
        Close();
}

int32_t GMMRV_ITEM_INFO_INTERFACE::OnMessage(MESSAGE& message)
{
    int32_t result = 1;
    // Parameters take effect in message order. The item letter 's' fills the panel immediately, so
    // the price mode 'u' and the unit 'n' must come before it to affect that fill.
    for (char letter = message.PeekType(); letter != 0; letter = message.PeekType())
    {
        switch (letter)
        {
        // Zero means the buy price and any other number the sell price; a message cannot ask for
        // no price.
        case 'u': priceMode = message.GetUnsigned() == 0 ? ITEM_PRICE_BUY : ITEM_PRICE_SELL; break;
        case 's':
        {
            const char* name = message.GetString();
            const MRVITEM* item = itemDatabase && name ? itemDatabase->FindItem(name) : nullptr;
            // A failed fill makes the result 0, but the remaining parameters are still read.
            if (!Fill(item))
                result = 0;
            break;
        }
        case 'p':
        {
            const auto* rect = static_cast<const int32_t*>(message.GetPointer());
            if (rect)
                screenRect = RECT{rect[0], rect[1], rect[2], rect[3]};
            break;
        }
        case 'n': message.GetUid(unitId); break;
        default: message.CheckType(letter); break;
        }
    }
    return result;
}

bool GMMRV_ITEM_INFO_INTERFACE::Fill(const MRVITEM* item)
{
    if (!item)
        return false;
    // The shown item is not laid out twice. A changed price mode or unit alone therefore does not
    // redraw the panel.
    if (item->uid == shownItem && !shownItem.IsNull())
        return true;
    // The lines are laid out from their designed places: a panel filled
    // before is loaded afresh.
    if (!shownItem.IsNull() && isOpen && !LoadPanel())
        return false;
    shownItem = item->uid;
    // An id that no longer resolves acts like no unit: no discount, and a required skill counts as
    // not met.
    MRVUNIT* unit = unitId.IsNull() ? nullptr : MRVUNIT::FromId(unitId);
    if (!g_gui)
        return true;

    ZPUID title;
    g_gui->FindById(&title, &windows, kItemInfoTitle);
    if (!title.IsNull())
        g_gui->SetText(&title, item->name.GetText());

    int32_t requireState = 0;
    if (item->require_skill && unit)
    {
        // The skill list is searched right afterwards, so the unit is brought up to date first.
        // FindSkill gives an index, negative when the unit lacks the skill.
        unit->UpdateStats();
        requireState = MRVUNIT::FindSkill(unit->skills, item->require_skill->name.GetText()) >= 0 ? 1 : 0;
    }

    ItemDescription lines;
    BuildItemDescription(*item, lines);
    CString price;
    // Story items show no price in either mode.
    if (priceMode != ITEM_PRICE_NONE && !item->story)
    {
        int32_t value = 0;
        if (priceMode == ITEM_PRICE_SELL)
            value = ItemSellPrice(item->gold_cost);
        else
            value = item->gold_cost < 0 ? 0 : item->GetBuyPrice(unit ? MRVSTATS::GetDiscount(unit->stats) : 0);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", int(value < 0 ? 0 : value));
        price = buffer;
    }
    CString usage;
    if (item->type == MRV_ITEM_POTION || item->type == MRV_ITEM_RUNE)
        CountText(usage, item->usage_cost, "strUsageCost");

    InfoLine info[8];
    // Each row holds the window ids of a line's caption, text and state mark, 0 for none. Rows
    // pair by index with the texts below, so a new line needs the same place in both arrays and a
    // larger count in the calls.
    const int32_t ids[8][3] = {{3000003, 1000003, 0}, {3000005, 1000005, 0}, {3000008, 1000008, 2000008},
                               {3000009, 1000009, 0}, {3000007, 1000007, 0}, {3000006, 1000006, 0},
                               {3000010, 3000011, 0}, {3000012, 3000013, 0}};
    const CString* texts[8] = {&lines.type, &lines.effect, &lines.require, &lines.target,
                               &lines.duration, &item->desc, &price, &usage};
    for (int32_t i = 0; i < 8; ++i)
    {
        info[i].captionId = ids[i][0];
        info[i].textId = ids[i][1];
        info[i].stateId = ids[i][2];
        info[i].text = *texts[i];
    }
    // Index 2 is the requirement line, the only row with a state window; 1 marks a skill the unit
    // has.
    info[2].value = requireState;
    // The order matters: the layout gives the change that PlaceInfoPanel needs, and the effect
    // line's final place is read from info[1].out further down.
    const int32_t change = LayoutInfoLines(windows, info, 8);
    RecordInfoLines(GetName().GetText(), info, 8);
    const RECT panel = PlaceInfoPanel(windows, change);
    // The skill the item gives (its game effect's, else its added skill)
    // opens its tooltip beside this panel at the effect line's top.
    const MRVSKILL* skill = item->game_effect && item->game_effect->skill ? item->game_effect->skill : item->add_skill;
    if (skill)
    {
        // Turns the line's place inside the panel into a screen position: a panel at 100 with the
        // line at 40 gives 140. The rectangle passed on has no height, only that top edge and the
        // panel's sides.
        const LONG top = panel.top + info[1].out.top;
        ShowSecondSkillTooltip(skill, unit ? unit->id : ZPUID(), RECT{panel.left, top, panel.right, top});
    }
    return true;
}

void ShowItemInfo(const ZPUID& itemId, int32_t priceMode, const ZPUID& unitId)
{
    const MRVITEM* item =
        g_objectRegistry && !itemId.IsNull() ? static_cast<const MRVITEM*>(g_objectRegistry->Resolve(itemId)) : nullptr;
    if (!item)
        return;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core && !core->screensClosing)
    {
        if (core->Screens().OpenInterface("ItemInfo", core->Screens().IsPopupOnly()))
            core->Sound().PlayModeMusic();
    }
    else if (!core)
        s_itemInfoScreen.Open();
    // Set after opening, because Open resets the price mode, and before Fill, which reads both
    // values.
    s_itemInfoScreen.priceMode = priceMode;
    s_itemInfoScreen.unitId = unitId;
    s_itemInfoScreen.Fill(item);
}

void ShowItemInfoByName(const char* itemName, int32_t priceMode, const ZPUID& unitId)
{
    const gmMRVItemDatabase* items = s_itemInfoScreen.itemDatabase;
    // The core's database stands in while the screen has none of its own. An unknown or null name
    // shows nothing.
    if (!items && GMMRVCORE::Get())
        items = GMMRVCORE::Get()->itemDatabase;
    const MRVITEM* item = items && itemName ? items->FindItem(itemName) : nullptr;
    if (item)
        ShowItemInfo(item->uid, priceMode, unitId);
}
