// The taking a veteran unit back screen ("FetchVeteranInterface").

#include "game/screens/gmMRVFetchVeteran.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kVeteranTakeButton = 1000;
constexpr int32_t kVeteranScrollBar = 1015;
constexpr int32_t kVeteranName = 1110;
constexpr int32_t kVeteranPicture = 1111;
constexpr int32_t kVeteranPortraits = 2100;
constexpr int32_t kVeteranNames = 2300;
constexpr int32_t kVeteranFrames = 2400;
constexpr int32_t kVeteranRows = 5;
constexpr int32_t kVeteranHidden[] = {1001, 1002, 1003, 1004, 1012, 1013, 1014, 1041, 2200};
constexpr uint32_t kWindowColour = 115;
constexpr int32_t kRowPressed = 2000;
constexpr int32_t kRowInfo = 2001;
constexpr int32_t kScrollMoved = 4008;

const char* ActingRace()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = core ? core->GetActivePlayside() : nullptr;
    return side ? side->raceName.GetText() : "";
}

// The row a window stands for (portrait or frame), -1 for none.
int32_t RowOf(int32_t control)
{
    for (int32_t base : {kVeteranPortraits, kVeteranFrames})
        if (control >= base && control < base + kVeteranRows)
            return control - base;
    return -1;
}

} // namespace

GMMRV_FETCH_VETERAN_INTERFACE::GMMRV_FETCH_VETERAN_INTERFACE()
{
    windowList = &windows;
}

int32_t GMMRV_FETCH_VETERAN_INTERFACE::OnMessage(MESSAGE& message)
{
    if (message.PeekType() == 'l')
        hex = message.GetLong();
    return 0;
}

void GMMRV_FETCH_VETERAN_INTERFACE::Collect()
{
    veterans.RemoveAll();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    CDynamicArray<ZPUID> kept;
    core->Kept().GetVeteranUnits(kept);
    for (const ZPUID& id : kept)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
        {
            unit->race = ActingRace();
            veterans.Add(id);
        }
    selected = 0;
}

bool GMMRV_FETCH_VETERAN_INTERFACE::Open()
{
    Close();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || core->networkGame != 0)
        return false;
    Collect();
    if (veterans.IsEmpty() || !g_gui)
        return false;
    if (!g_gui->LoadLayout(&windows, "system\\MRVTownUnitsHireInterface.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        veterans.RemoveAll();
        return false;
    }
    g_gui->FindById(&scrollBar, &windows, kVeteranScrollBar);
    for (int32_t id : kVeteranHidden)
    {
        ZPUID window;
        g_gui->FindById(&window, &windows, id);
        if (!window.IsNull())
            g_gui->ShowWindow(&window, kHideWindow);
    }
    FillRows();
    FillScrollBar();
    core->Screens().LockCameraControl();
    cameraHeld = true;
    core->SetCursor(0);
    core->Sound().PlayGEISSound(15, 1.0f);
    isOpen = true;
    return true;
}

void GMMRV_FETCH_VETERAN_INTERFACE::FillRows()
{
    refreshList = false;
    const int32_t count = int32_t(veterans.GetCount());
    firstShown = count < kVeteranRows ? 0 : std::clamp(firstShown, 0, count - kVeteranRows);
    if (!g_gui || windows.IsEmpty())
        return;
    for (int32_t i = 0; i < kVeteranRows; ++i)
    {
        ZPUID portrait;
        g_gui->FindById(&portrait, &windows, kVeteranPortraits + i);
        const int32_t index = firstShown + i;
        MRVUNIT* unit = index < count ? MRVUNIT::FromId(veterans[uint32_t(index)]) : nullptr;
        if (!unit)
        {
            g_gui->ShowWindow(&portrait, kHideWindow);
            continue;
        }
        const bool chosen = index == selected;
        const char* picture = unit->desc ? unit->desc->icon.GetText() : "";
        g_gui->ShowWindow(&portrait, kShowWindow);
        g_gui->SendMessage(&portrait, kWindowPicture, reinterpret_cast<intptr_t>(picture), 0);
        g_gui->SendMessage(&portrait, kWindowColour, intptr_t(chosen ? 0xFFFFFFFFu : 0xFFC0C0C0u), 0);
        g_gui->SendMessageById(&windows, kVeteranFrames + i, kWindowColour,
                               intptr_t(chosen ? 0xFFFFFFFFu : 0xFF808080u), 0);
        g_gui->SetTextById(&windows, kVeteranNames + i, unit->name.GetText());
        if (chosen)
        {
            const char* large = unit->desc ? unit->desc->portrait_icon.GetText() : "";
            g_gui->SendMessageById(&windows, kVeteranPicture, kWindowPicture, reinterpret_cast<intptr_t>(large), 0);
            g_gui->SetTextById(&windows, kVeteranName, unit->name.GetText());
        }
    }
}

void GMMRV_FETCH_VETERAN_INTERFACE::FillScrollBar()
{
    refreshScroll = false;
    const int32_t count = int32_t(veterans.GetCount());
    scrollMaximum = count > kVeteranRows ? count - kVeteranRows : 0;
    if (!g_gui || scrollBar.IsNull())
        return;
    const float one = 1.0f;
    const float first = float(firstShown);
    g_gui->SendMessage(&scrollBar, 4009, reinterpret_cast<intptr_t>(&one), 0);
    g_gui->SendMessage(&scrollBar, 5000, 0, intptr_t(scrollMaximum));
    g_gui->SendMessage(&scrollBar, 5012, 1, 0);
    g_gui->SendMessage(&scrollBar, 4006, reinterpret_cast<intptr_t>(&first), 0);
}

void GMMRV_FETCH_VETERAN_INTERFACE::Update()
{
    if (refreshList)
        FillRows();
    if (refreshScroll)
        FillScrollBar();
}

bool GMMRV_FETCH_VETERAN_INTERFACE::TakeSelected()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || selected < 0 || uint32_t(selected) >= veterans.GetCount())
        return false;
    const ZPUID id = veterans[uint32_t(selected)];
    MRVUNIT* unit = MRVUNIT::FromId(id);
    if (!unit || !core->worldScene.AddUnit(id, 0, nullptr, hex, true))
        return false;
    unit->hidden = false;
    unit->SetSide(ActingRace());
    MRVUNIT::FixupPartyUnitsStackPos(unit);
    core->TakeVeteranUnit(id);
    veterans.RemoveAt(uint32_t(selected));
    selected = std::min(selected, int32_t(veterans.GetCount()) - 1);
    if (selected < 0)
        selected = 0;
    refreshList = refreshScroll = true;
    return true;
}

int32_t GMMRV_FETCH_VETERAN_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t value)
{
    const int32_t row = RowOf(control);
    const int32_t index = row >= 0 ? row + firstShown : -1;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (code == kRowPressed && index >= 0 && index < int32_t(veterans.GetCount()) && index != selected)
    {
        if (core)
            core->Sound().PlayGEISSound(29, 1.0f);
        selected = index;
        refreshList = true;
    }
    else if (code == kRowInfo && index >= 0 && index < int32_t(veterans.GetCount()) && core)
    {
        const ZPUID id = veterans[uint32_t(index)];
        core->Tell(UnitInfoShowUnit{id});
        core->ShowInterface("UnitInfoInterface", false);
    }
    else if (code == kWindowClicked && control == kVeteranTakeButton)
    {
        TakeSelected();
        Close();
    }
    else if (code == kScrollMoved && control == kVeteranScrollBar)
    {
        float position = 0.0f;
        if (value)
            position = *reinterpret_cast<const float*>(value);
        firstShown = int32_t(std::lround(position));
        refreshList = true;
    }
    return 0;
}

void GMMRV_FETCH_VETERAN_INTERFACE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(windows);
    scrollBar = ZPUID();
    veterans.RemoveAll();
    isOpen = false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (!core->screensClosing && !core->Screens().IsInterfaceOpen("WorldMapInterface") &&
        core->ShowInterface("WorldMapInterface", false))
        core->Sound().PlayModeMusic();
    if (cameraHeld)
        core->Screens().UnlockCameraControl();
    cameraHeld = false;
}

namespace {

GMMRV_FETCH_VETERAN_INTERFACE s_fetchVeteranInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_fetchVeteranInterfaceScreenName(s_fetchVeteranInterfaceScreen, "FetchVeteranInterface");

} // namespace
