// The skill tooltip screen ("SkillInfo") and what it shares with the second
// skill tooltip.

#include "game/screens/gmMRVSkillInfo.h"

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

// Turns a skill into a tooltip panel for both tooltip screens. A message names the skill and the
// unit, BuildSkillInfoTexts expands the texts, and Build puts them into the rows, fits the panel's
// height and places it. Build needs the windows that Open loaded. A skill that grants another one
// can bring up the second panel from there, and Update closes the panel once the button is let go.
constexpr const char* kSkillInfoLayout = "system\\MRVSkillInfo.rs";
constexpr int32_t kSkillInfoName = 345345345;
constexpr int32_t kSkillInfoSound = 28;

GMMRV_SKILL_INFO_INTERFACE s_skillInfoScreen;
GMMRV_SCREEN_REGISTRATION s_skillInfoScreenName(s_skillInfoScreen, "SkillInfo");

CString ExpandId(const char* templateId, TEXT_PARAM& params)
{
    CString out;
    ExpandTextTemplate(out, CString(TranslateText(templateId, "")), &params);
    return out;
}

} // namespace

const MRVSKILL* GetGrantedSkill(const MRVSKILL& skill)
{
    // The second effect counts only when there is no first one. A first effect that grants nothing
    // gives null, even if the second effect has a skill.
    const MRVEFFECT* effect = skill.game_effect ? skill.game_effect : skill.self_effect;
    return effect ? effect->skill : nullptr;
}

SkillInfoTexts BuildSkillInfoTexts(const MRVSKILL& skill, const MRVUNIT* unit)
{
    SkillInfoTexts texts;
    MRV_SKILL_DESC_RESOLVER values(&skill, unit);
    texts.name = skill.name;
    // The first match decides: triggers, then globalskill, then battle. A skill without triggers
    // that has both globalskill and battle set is shown with str_wmskill.
    if (skill.triggers != 0)
        texts.kind = ExpandId("str_skill_activation", values);
    else
        texts.kind = TranslateText(skill.globalskill ? "str_wmskill" : skill.battle ? "str_activeskill" : "str_passiveskill",
                                   "");
    if (skill.cast_target != MRV_SKILL_TARGET_NONE && skill.cast_type != MRV_SKILL_CAST_NONE)
        texts.target = ExpandId("str_skill_target", values);
    const MRVEFFECT* first = skill.game_effect;
    if (first && first->durationValue != 0)
    {
        MRVEFFECT_DESC_PARAM effectValues(first, unit);
        texts.duration = ExpandId("str_skill_duration", effectValues);
    }
    if (skill.self_effect)
    {
        MRVEFFECT_DESC_PARAM effectValues(skill.self_effect, unit);
        ExpandTextTemplate(texts.effect, skill.self_effect->descText, &effectValues);
    }
    if (skill.activity_cycle != -1)
        texts.activity = ExpandId("str_skill_activity", values);
    if (skill.element != -1)
        texts.element = ExpandId("str_skill_element", values);
    // The effect's element is added only if it differs from the skill's. Skill 2 and effect 4 give
    // both, the second through str_skill_element2; skill -1 and effect 4 give one line through the
    // plain template; 4 and 4 name it once.
    if (first && first->element != -1 && first->element != skill.element)
    {
        MRVEFFECT_DESC_PARAM effectValues(first, unit);
        texts.element += ExpandId(texts.element.IsEmpty() ? "str_skill_element" : "str_skill_element2", effectValues);
    }
    if (skill.skill_range > 0 && skill.battle && skill.cast_type != MRV_SKILL_CAST_AROUND)
        texts.range = ExpandId("str_skill_range", values);
    skill.BuildDescription(texts.description, unit);
    return texts;
}

bool GMMRV_SKILL_INFO_BASE::Open()
{
    // An open panel is torn down first, so opening again starts from a fresh layout instead of
    // adding windows to the old list.
    Close();
    if (!g_gui || !g_gui->LoadLayout(&windows, kSkillInfoLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    // Ordinary tooltips stay off while this panel is up; Close turns them on again.
    g_gui->EnableTooltips(0);
    isOpen = true;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Sound().PlayGEISSound(kSkillInfoSound, 1.0f);
    return true;
}

void GMMRV_SKILL_INFO_BASE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(windows);
    ClearInfoLines(GetName().GetText());
    if (g_gui)
        g_gui->EnableTooltips(1);
    isOpen = false;
}

void GMMRV_SKILL_INFO_BASE::Update()
{
    if (!isOpen)
        return;
    // The panel lives only while key 1 or 2 is down, and without an input object it closes too.
    // While held, it is brought to the front at each update.
    if (!(g_input && (g_input->IsKeyDown(2, false, true) || g_input->IsKeyDown(1, false, true))))
        Close();
    else if (g_gui && windows.GetCount() > 0)
        g_gui->BringToFront(&windows[0]);
}

RECT GMMRV_SKILL_INFO_BASE::Build(const MRVSKILL* skill, const MRVUNIT* unit, POINT at, bool secondPanel)
{
    if (!skill)
    {
        Close();
        return RECT{};
    }
    if (!g_gui || windows.GetCount() == 0)
        return RECT{};
    const SkillInfoTexts texts = BuildSkillInfoTexts(*skill, unit);
    ZPUID name;
    g_gui->FindById(&name, &windows, kSkillInfoName);
    if (!name.IsNull())
        g_gui->SetText(&name, texts.name.GetText());
    InfoLine lines[8];
    // Caption and text ids per row, matched by index with the values below, so both tables must
    // change together. Row 1 has to stay the description, because the second panel is lined up
    // with it.
    const int32_t ids[8][2] = {{345345346, 345345347}, {345345350, 345340000}, {345345362, 345345363},
                               {345345348, 345345349}, {345345356, 345345357}, {345345358, 345345359},
                               {345345360, 345345361}, {345345364, 345345365}};
    const CString* values[8] = {&texts.kind,     &texts.description, &texts.effect, &texts.duration,
                                &texts.activity, &texts.element,     &texts.target, &texts.range};
    for (int32_t i = 0; i < 8; ++i)
    {
        lines[i].captionId = ids[i][0];
        lines[i].textId = ids[i][1];
        lines[i].text = *values[i];
    }
    const int32_t change = LayoutInfoLines(windows, lines, 8);
    RecordInfoLines(GetName().GetText(), lines, 8);
    RECT r{};
    g_gui->GetWindowRect(&windows[0], &r);
    // The new height must be known before PlaceRectAt sees the rectangle. A panel from 100 to 300
    // with a change of -40 ends at 260 and is placed as 160 high.
    r.bottom += change;
    r = PlaceRectAt(at, r);
    g_gui->SetWindowPos(&windows[0], r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
    g_gui->SetActiveWindow(&windows[0], 0);

    // The second screen passes false here, which ends the chain: a skill granted by the granted
    // skill opens no third panel.
    const MRVSKILL* granted = secondPanel ? GetGrantedSkill(*skill) : nullptr;
    if (granted)
    {
        // Beside this panel, at the height of its description row.
        ZPUID unitId;
        if (unit)
            unitId = unit->id;
        // The row's top is counted from the panel's top: a panel at 200 with the row at 60 gives
        // 260. The rectangle has no size, as only its left and top place the second panel.
        const LONG row = r.top + lines[1].out.top;
        ShowSecondSkillTooltip(granted, unitId, RECT{r.right, row, r.right, row});
    }
    return r;
}

int32_t GMMRV_SKILL_INFO_INTERFACE::OnMessage(MESSAGE& message)
{
    const MRVSKILL* skill = nullptr;
    const MRVUNIT* unit = nullptr;
    // The fields are read in order and each may be absent. Without a skill Build closes the
    // screen; without a unit the texts are built with a null one.
    if (message.PeekType() == 'p')
        skill = static_cast<const MRVSKILL*>(message.GetPointer());
    if (message.PeekType() == 'n')
    {
        ZPUID id;
        message.GetUid(id);
        unit = id.IsNull() ? nullptr : MRVUNIT::FromId(id);
    }
    Build(skill, unit, GetTooltipAnchor(), true);
    return 0;
}
