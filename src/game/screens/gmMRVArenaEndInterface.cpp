// The summary after a battle ("ArenaEndInterface") and the rules of the end
// screens free of windows: the side totals and the detail cells.

#include "game/screens/gmMRVArenaEndScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Shows both leaders and six totals per side after a battle, and supplies the window-free rules
// that the details screen also uses for its cells and row order. Open fills the windows once
// through FillLeader; after that Update rewrites just the network countdown. Clicks leave the
// arena, open the details or show a leader's unit information. Open switches camera control on and
// remembers the earlier state, which Close restores.
constexpr const char* kEndLayout = "system\\MRVArenaEnd.rs";
constexpr int32_t kEndLeave = 1000;
constexpr int32_t kEndDetailsButton = 1001;
// FillLeader reaches the portrait and level by offset from the name, so the ids must stay
// consecutive: 1004, 1005 and 1006 for the attacker, 1007, 1008 and 1009 for the defender.
constexpr int32_t kEndAttackerName = 1004;
constexpr int32_t kEndAttackerPortrait = 1005;
constexpr int32_t kEndDefenderName = 1007;
constexpr int32_t kEndDefenderPortrait = 1008;
// First of six consecutive windows, 1011 to 1016. The defender's run from 1021 to 1026, right up
// to the countdown at 1027.
constexpr int32_t kEndAttackerTotals = 1011;
constexpr int32_t kEndDefenderTotals = 1021;
constexpr int32_t kEndCountdown = 1027;
// Compared with the event code in OnGuiEvent, not with a control id, unlike the constants above.
constexpr int32_t kEndRightButton = 2001;
constexpr const char* kDefaultDamageTemplate = "%d (%d killed)";

GMMRV_ARENA_END_INTERFACE s_arenaEndInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaEndInterfaceScreenName(s_arenaEndInterfaceScreen, "ArenaEndInterface");

void ShowEndWindow(CDynamicArray<ZPUID>& windows, int32_t id, bool show)
{
    ZPUID window;
    if (g_gui)
        g_gui->FindById(&window, &windows, id);
    // Without a GUI the id is never looked up and stays null, so this test also prevents a call
    // through a null g_gui.
    if (!window.IsNull())
        g_gui->ShowWindow(&window, show ? kShowWindow : kHideWindow);
}

} // namespace

// --- Rules ---

void ArenaEndRules::SideTotals(const GMMRVCORE& core, const char* ownerSide, int32_t (&out)[6])
{
    // Filled first, so that every early return below leaves -1 in all six places.
    std::fill(std::begin(out), std::end(out), -1);
    // The totals are read only while this flag is false; when it is set, the -1 values stand.
    if (core.Battle().battleStatisticsReady || !ownerSide)
        return;
    const CoreBattle::BattleStatisticsParty* record = nullptr;
    // The first party whose side matches, ignoring case, is kept even if a later one matches too.
    for (const CoreBattle::BattleStatisticsParty& party : core.Battle().battleStatistics)
        if (!record && party.side.EqualNoCase(ownerSide))
            record = &party;
    if (!record)
        return;
    // The record's totals: counters 0..5, counters 6 and 7 together (the
    // experience received), losses, average damage dealt.
    const int32_t* t = record->totals;
    // Arranged in display order, not counter order: the second window gets the kills from t[5] and
    // the last one the experience gained from t[3]. Since t[6] already includes the bonus, nothing
    // is added to it here.
    const int32_t values[6] = {t[0], t[kKills], t[8], t[kDamageDealt], t[6], t[kExperienceGained]};
    std::copy(std::begin(values), std::end(values), std::begin(out));
}

// Protects DamageText, which passes exactly two integers to snprintf: a translated template asking
// for other types or more values would make it read arguments that are not there.
bool ArenaEndRules::IsTwoIntegerTemplate(const char* format)
{
    if (!format)
        return false;
    int32_t conversions = 0;
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        // The pointer rests on the second percent sign, which the loop's own step then skips.
        if (*p == '%')
            continue;
        // The test for the terminator is needed because strchr also finds the ending zero of its
        // string. A template ending in a lone "%" thus stops here and is rejected below.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '.')
        {
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
        // Anything but a plain integer conversion fails the whole template, including "%s", "%ld",
        // a "*" width and numbered forms such as "%1$d".
        if (*p != 'd' && *p != 'i')
            return false;
        ++conversions;
    }
    // "%d (%d killed)" counts two and passes; "%d%%" counts one and fails.
    return conversions == 2;
}

CString ArenaEndRules::DamageText(const char* format, int32_t dealt, int32_t kills)
{
    char text[256];
    if (kills == 0)
        std::snprintf(text, sizeof text, "%d", dealt);
    else
    {
        const char* chosen = IsTwoIntegerTemplate(format) ? format : kDefaultDamageTemplate;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // Text beyond 255 characters is cut off, still with its ending zero.
        std::snprintf(text, sizeof text, chosen, dealt, kills);
#pragma GCC diagnostic pop
    }
    return CString(text);
}

CString ArenaEndRules::ExperienceText(int32_t share, int32_t bonus, bool capped, const char* capText)
{
    // Both parts must be zero, not just their sum: a capped unit with share 12 and bonus -12 still
    // shows "12-12". A unit below its cap that received nothing shows "0".
    if (share == 0 && bonus == 0 && capped)
        return CString(capText ? capText : "");
    char text[64];
    if (bonus == 0)
        std::snprintf(text, sizeof text, "%d", share);
    else
        std::snprintf(text, sizeof text, "%d%+d", share, bonus);
    return CString(text);
}

const char* ArenaEndRules::DisplayName(const MRVUNIT& unit)
{
    if (!unit.name.IsEmpty())
        return unit.name.GetText();
    // The description's name serves as both the translation key and the fallback text.
    if (unit.desc && !unit.desc->name.IsEmpty())
        return TranslateText(unit.desc->name.GetText(), unit.desc->name.GetText());
    return unit.unitId.GetText();
}

int32_t ArenaEndRules::ReceivedExperience(const MRVUNIT& unit)
{
    return int32_t(unit.battleParameters[kExperienceShare]) + int32_t(unit.battleParameters[kBonusExperience]);
}

void ArenaEndRules::CollectDetailUnits(const MRVUNIT* leader, const CDynamicArray<ZPUID>& tookPart,
                                       std::vector<MRVUNIT*>& out)
{
    out.clear();
    if (!leader)
        return;
    // The extra one is for the leader, so the index passed to GetPartyMember covers the leader,
    // the members and the reserve.
    const uint32_t count = leader->reserve.GetCount() + 1 + leader->partyMembers.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        MRVUNIT* unit = leader->GetPartyMember(i);
        if (!unit)
            continue;
        bool took = false;
        for (const ZPUID& id : tookPart)
            took = took || id == unit->id;
        if (took)
            out.push_back(unit);
    }
    // The stable sort keeps units with equal experience in party order.
    std::stable_sort(out.begin(), out.end(), [](const MRVUNIT* a, const MRVUNIT* b) {
        return ReceivedExperience(*a) > ReceivedExperience(*b);
    });
}

// --- The screen ---

void GMMRV_ARENA_END_INTERFACE::FillLeader(const MRVUNIT* leader, int32_t firstWindow, int32_t firstTotal)
{
    // With no leader found, the name, portrait, level and totals keep what the layout gave them.
    if (!leader)
        return;
    g_gui->SetTextById(&windows, firstWindow, ArenaEndRules::DisplayName(*leader));
    ZPUID portrait;
    g_gui->FindById(&portrait, &windows, firstWindow + 1);
    // The description's picture, as the battle HUD and the start of the
    // battle show the leaders.
    if (leader->desc && !portrait.IsNull())
        g_gui->SendMessage(&portrait, kWindowPicture, reinterpret_cast<intptr_t>(leader->desc->icon.GetText()), 0);
    g_gui->SetTextByIdFormat(&windows, firstWindow + 2, "%d", int(leader->level));
    int32_t totals[6];
    ArenaEndRules::SideTotals(*GMMRVCORE::Get(), leader->side.GetText(), totals);
    for (int32_t k = 0; k < 6; ++k)
        g_gui->SetTextByIdFormat(&windows, firstTotal + k, "%d", int(totals[k]));
}

bool GMMRV_ARENA_END_INTERFACE::Open()
{
    // Opening twice must not run the steps below again: savedCameraLock would then record the
    // control this screen switched on itself.
    if (isOpen)
        return true;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    DestroyWindows(windows);
    // Without a GUI (a headless core) the screen opens with no windows.
    if (g_gui)
    {
        g_gui->LoadLayout(&windows, kEndLayout, ScreenWindowCallback(*this), nullptr, 0);
        // Success is judged by the windows created. Leaving here comes before the cursor, camera
        // and music are touched, so nothing needs undoing.
        if (windows.GetCount() == 0)
            return false;
    }
    core->SetCursor(0);
    leaders[0] = leaders[1] = ZPUID();
    core->Battle().GetBattleResultUnit(leaders[0], leaders[1]);
    if (g_gui)
    {
        FillLeader(MRVUNIT::FromId(leaders[0]), kEndAttackerName, kEndAttackerTotals);
        FillLeader(MRVUNIT::FromId(leaders[1]), kEndDefenderName, kEndDefenderTotals);
    }
    ShowEndWindow(windows, kEndCountdown, core->networkGame != 0);
    // Despite its name, this holds whether camera control was enabled. It has to be read before
    // the next line overwrites the setting.
    savedCameraLock = uint8_t(core->cameraControlEnabled ? 1 : 0);
    core->cameraControlEnabled = true;
    core->World().FreeMapCamera();
    core->World().RestoreSavedMapView();
    isOpen = true;
    core->Sound().PlayModeMusic();
    return true;
}

void GMMRV_ARENA_END_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || !g_gui || core->networkGame == 0)
        return;
    const float left = core->Battle().arenaExitCountdown > 0.0f ? core->Battle().arenaExitCountdown : 0.0f;
    g_gui->SetTextByIdFormat(&windows, kEndCountdown, "%d", int(left));
}

int32_t GMMRV_ARENA_END_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    if (code == kWindowClicked && control == kEndLeave)
        core->Battle().ExitArena();
    else if (code == kWindowClicked && control == kEndDetailsButton)
    {
        auto* details = dynamic_cast<GMMRV_ARENA_END_DETAILS_INTERFACE*>(
            core->Screens().GetInterfaceByName("ArenaEndDetailsInterface"));
        // The cast gives null when the registered screen is missing or of another type; the return
        // values are then simply not set.
        if (details)
        {
            details->returnName = "ArenaEndInterface";
            details->returnId = id;
        }
        // Opened through the core, so that the details' own button reaches
        // them as the topmost screen.
        core->ShowInterface("ArenaEndDetailsInterface", true);
    }
    else if (code == kEndRightButton && (control == kEndAttackerName || control == kEndAttackerPortrait))
        core->arenaScene.OpenUnitInfo(leaders[0]);
    else if (code == kEndRightButton && (control == kEndDefenderName || control == kEndDefenderPortrait))
        core->arenaScene.OpenUnitInfo(leaders[1]);
    return 0;
}

void GMMRV_ARENA_END_INTERFACE::Close()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // Only an opened screen has a saved value; without this test the initial 0 would switch camera
    // control off.
    if (isOpen && core)
        core->SetCameraControl(savedCameraLock != 0);
    DestroyWindows(windows);
    isOpen = false;
}
