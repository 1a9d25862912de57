// The stat tooltip screen ("StatInfo").

#include "game/screens/gmMRVStatInfo.h"

#include "game/screens/gmMRVInfoPanel.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVStats.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_translate.h"

namespace {

constexpr const char* kStatInfoLayout = "system\\MRVStatInfo.rs";
constexpr int32_t kStatInfoTitle = 34234235;
constexpr char kMarkupSmall[2] = {kTextMarkupSmall, 0};
constexpr char kMarkupEnd[2] = {kTextMarkupEnd, 0};

GMMRV_STAT_INFO_INTERFACE s_statInfoScreen;
GMMRV_SCREEN_REGISTRATION s_statInfoScreenName(s_statInfoScreen, "StatInfo");

CString StatText(const char* prefix, const CString& statName)
{
    const CString id = CString(prefix) + statName;
    return CString(TranslateText(id.GetText(), ""));
}

CString Expand(const CString& textTemplate, TEXT_PARAM& params)
{
    CString out;
    ExpandTextTemplate(out, textTemplate, &params);
    return out;
}

void AppendLine(CString& list, const CString& line)
{
    if (!list.IsEmpty())
        list += "\n";
    list += line;
}

} // namespace

void TEXT_PARAM_FLOAT::GetValue(CString& out, TextSlice name, int32_t flags)
{
    out = name.EqualNoCase(m_name.GetText()) ? FloatToText(m_value, flags) : CString("");
}

StatInfoTexts BuildStatInfoTexts(const MRVSTATS& stats, int32_t stat, bool details)
{
    StatInfoTexts texts;
    if (stat < 0 || stat >= MRV_STAT_COUNT)
        return texts;
    const CString& name = MRVSTATS::GetStatName(stat).name;
    texts.title = StatText("strUnitInfo", name);
    {
        CString points;
        CountText(points, stats.GetDerived(stat), "strPoints");
        TEXT_PARAMS params;
        params.AddString("points", points);
        params.AddString("name", StatText("strUnitInfoGen", name));
        texts.count = Expand(CString(TranslateText("str_stat_count", "")), params);
    }
    if (details)
    {
        for (int32_t j = 0; j < MRV_STAT_COUNT; ++j)
        {
            const MRVSTATFORMULA& formula = StatFormulaTable[j];
            for (uint32_t t = 0; t < formula.count && t < 2; ++t)
            {
                const MRVSTATFORMULA::PAIR& term = formula.pairs[t];
                if (term.stat != stat || term.mod < 0 || term.mod >= MRV_STAT_MOD_COUNT || stats.mods[term.mod] == 0)
                    continue;
                TEXT_PARAM_FLOAT value("value", float(stats.mods[term.mod]) * 0.01f);
                AppendLine(texts.details, Expand(StatText("strUnitInfoRef", MRVSTATS::GetStatName(j).name), value));
            }
        }
        return texts;
    }
    const MRVSTATFORMULA& own = StatFormulaTable[stat];
    for (uint32_t t = 0; t < own.count && t < 2; ++t)
    {
        const MRVSTATFORMULA::PAIR& term = own.pairs[t];
        if (term.mod < 0 || term.mod >= MRV_STAT_MOD_COUNT || term.stat < 0 || term.stat >= MRV_STAT_COUNT)
            continue;
        const int32_t c = stats.mods[term.mod];
        if (c == 0)
            continue;
        const int32_t a = stats.stats[term.stat];
        const CString& source = MRVSTATS::GetStatName(term.stat).name;
        TEXT_PARAM_FLOAT value("value", float(double(a) * double(c) * 0.01));
        CString line = Expand(StatText("strUnitInfoRef", source), value);
        CString points;
        CountText(points, a, "strPoints");
        TEXT_PARAMS mod;
        mod.Push(new TEXT_PARAMS_FLOAT_ITEM("mod", float(c) * 0.01f));
        mod.AddString("points", points);
        mod.AddString("name", StatText("strUnitInfoGen", source));
        line += "\n  ";
        line += kMarkupSmall;
        line += Expand(CString(TranslateText("strUnitInfoMod", "")), mod);
        line += kMarkupEnd;
        AppendLine(texts.composition, line);
    }
    if (const int32_t own_value = stats.stats[stat]; own_value != 0)
    {
        TEXT_PARAM_INT value("value", own_value);
        CString line = Expand(CString(TranslateText("strUnitInfoOther", "")), value);
        line += "\n  ";
        line += kMarkupSmall;
        line += TranslateText("strUnitInfoOtherExt", "");
        line += kMarkupEnd;
        AppendLine(texts.composition, line);
    }
    return texts;
}

bool GMMRV_STAT_INFO_INTERFACE::Open()
{
    Close();
    if (!g_gui || !g_gui->LoadLayout(&windows, kStatInfoLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    isOpen = true;
    g_gui->EnableTooltips(0);
    return true;
}

void GMMRV_STAT_INFO_INTERFACE::Close()
{
    if (!isOpen)
        return;
    if (g_gui)
        g_gui->EnableTooltips(1);
    DestroyWindows(windows);
    ClearInfoLines(GetName().GetText());
    isOpen = false;
}

void GMMRV_STAT_INFO_INTERFACE::Update()
{
    if (!isOpen)
        return;
    const bool held = g_input && (g_input->IsKeyDown(2, false, true) || g_input->IsKeyDown(1, false, true));
    if (!held)
        Close();
}

void GMMRV_STAT_INFO_INTERFACE::ShowStat(GMMRV_STAT_INFO_INTERFACE* screen, const MRVSTATS& stats, int32_t stat,
                                         bool details)
{
    if (!screen)
        screen = &s_statInfoScreen;
    if (!screen->isOpen || !g_gui)
        return;
    const StatInfoTexts texts = BuildStatInfoTexts(stats, stat, details);
    ZPUID title;
    g_gui->FindById(&title, &screen->windows, kStatInfoTitle);
    if (!title.IsNull())
        g_gui->SetText(&title, texts.title.GetText());
    InfoLine lines[3];
    const int32_t ids[3][2] = {{34234237, 34234238}, {34234239, 34234240}, {34234241, 34234242}};
    const CString* values[3] = {&texts.count, &texts.details, &texts.composition};
    for (int32_t i = 0; i < 3; ++i)
    {
        lines[i].captionId = ids[i][0];
        lines[i].textId = ids[i][1];
        lines[i].text = *values[i];
    }
    const int32_t change = LayoutInfoLines(screen->windows, lines, 3);
    RecordInfoLines(screen->GetName().GetText(), lines, 3);
    PlaceInfoPanel(screen->windows, change);
}
