// The effect tooltip screen ("BuffInfo").

#include "game/screens/gmMRVBuffInfo.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVInfoPanel.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

namespace {

constexpr const char* kBuffInfoLayout = "system\\MRVBuffInfo.rs";
constexpr int32_t kBuffPicture = 34234234;
constexpr int32_t kBuffName = 34234235;

GMMRV_BUFF_INFO_INTERFACE s_buffInfoScreen;
GMMRV_SCREEN_REGISTRATION s_buffInfoScreenName(s_buffInfoScreen, "BuffInfo");

} // namespace

EffectInfoTexts BuildEffectInfoTexts(const MRVEFFECT& effect, const MRVUNIT* unit, int32_t timeLeft, bool hasTimeLeft)
{
    EffectInfoTexts texts;
    const CString& nameId = effect.nameText.IsEmpty() ? effect.name : effect.nameText;
    texts.name = TranslateText(nameId.GetText(), "");
    MRVEFFECT_DESC_PARAM params(&effect, unit);
    ExpandTextTemplate(texts.description, effect.descText, &params);
    // Race bonuses last as long as the unit: they have no duration block.
    if (!effect.racebonus)
    {
        CString id;
        if (hasTimeLeft)
            id = FormatEffectTimeLeft(timeLeft, effect.durationUnit);
        else if (effect.durationValue != 0)
            id = FormatEffectDuration(effect.durationValue, effect.durationUnit);
        if (!id.IsEmpty())
        {
            TEXT_PARAM_STRING duration("duration", CString(TranslateText(id.GetText(), "")));
            ExpandTextTemplate(texts.duration, CString(TranslateText("str_effect_duration", "")), &duration);
        }
    }
    if (effect.element != MRV_ELEMENT_NONE)
        ExpandTextTemplate(texts.element, CString(TranslateText("str_effect_element", "")), &params);
    return texts;
}

bool GMMRV_BUFF_INFO_INTERFACE::Open()
{
    Close();
    if (!g_gui || !g_gui->LoadLayout(&windows, kBuffInfoLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    g_gui->EnableTooltips(0);
    isOpen = true;
    return true;
}

void GMMRV_BUFF_INFO_INTERFACE::Close()
{
    if (!isOpen)
        return;
    if (g_gui)
        g_gui->EnableTooltips(1);
    DestroyWindows(windows);
    ClearInfoLines(GetName().GetText());
    isOpen = false;
}

void GMMRV_BUFF_INFO_INTERFACE::Update()
{
    if (isOpen && !(g_input && (g_input->IsKeyDown(1, false, true) || g_input->IsKeyDown(2, false, true))))
        Close();
}

int32_t GMMRV_BUFF_INFO_INTERFACE::OnMessage(MESSAGE& message)
{
    const MRVEFFECT* effect = nullptr;
    int32_t timeLeft = 0;
    bool hasTimeLeft = false;
    const MRVUNIT* unit = nullptr;
    if (message.PeekType() == 'p')
        effect = static_cast<const MRVEFFECT*>(message.GetPointer());
    if (message.PeekType() == 'u')
    {
        timeLeft = int32_t(message.GetUnsigned());
        hasTimeLeft = true;
    }
    if (message.PeekType() == 'n')
    {
        ZPUID id;
        message.GetUid(id);
        unit = id.IsNull() ? nullptr : MRVUNIT::FromId(id);
    }
    return ShowEffect(effect, unit, timeLeft, hasTimeLeft) ? 1 : 0;
}

bool GMMRV_BUFF_INFO_INTERFACE::ShowEffect(const MRVEFFECT* effect, const MRVUNIT* unit, int32_t timeLeft,
                                           bool hasTimeLeft)
{
    if (!effect)
    {
        Close();
        return false;
    }
    if (!g_gui || windows.GetCount() == 0)
        return false;
    const EffectInfoTexts texts = BuildEffectInfoTexts(*effect, unit, timeLeft, hasTimeLeft);
    ZPUID name, picture;
    g_gui->FindById(&name, &windows, kBuffName);
    g_gui->FindById(&picture, &windows, kBuffPicture);
    if (!name.IsNull())
        g_gui->SetText(&name, texts.name.GetText());
    if (!picture.IsNull())
        g_gui->SendMessage(&picture, kWindowPicture, reinterpret_cast<intptr_t>(effect->icon.GetText()), 0);
    InfoLine lines[3];
    const int32_t ids[3][2] = {{34234239, 34234240}, {34234237, 34234238}, {34234241, 34234242}};
    const CString* values[3] = {&texts.description, &texts.duration, &texts.element};
    for (int32_t i = 0; i < 3; ++i)
    {
        lines[i].captionId = ids[i][0];
        lines[i].textId = ids[i][1];
        lines[i].text = *values[i];
    }
    const int32_t change = LayoutInfoLines(windows, lines, 3);
    RecordInfoLines(GetName().GetText(), lines, 3);
    const RECT panel = PlaceInfoPanel(windows, change);
    if (effect->skill)
    {
        // Along the lower edge of this panel: the skill's tooltip opens
        // below it.
        ZPUID unitId;
        if (unit)
            unitId = unit->id;
        ShowSecondSkillTooltip(effect->skill, unitId, RECT{panel.left, panel.bottom, panel.right, panel.bottom});
    }
    return true;
}
