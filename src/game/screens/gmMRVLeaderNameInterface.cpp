// The leader name dialog ("LeaderNameInterface"): one edit box prefilled
// with a random name for a newly hired leader; OK names the leader, Cancel
// keeps the name it was made with. Without a unit it edits a caller's text.

#include "game/screens/gmMRVTownScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kLeaderNameLayout = "system\\MRVLeaderNameInterface.rs";
constexpr int32_t kLeaderNameOk = 1090;
constexpr int32_t kLeaderNameCancel = 1091;
constexpr int32_t kLeaderNameEdit = 1092;
constexpr uint32_t kEditSetLimit = 9008;
constexpr int32_t kLeaderNameLimit = 14;

GMMRV_LEADER_NAME_INTERFACE s_leaderNameInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_leaderNameInterfaceScreenName(s_leaderNameInterfaceScreen, "LeaderNameInterface");

} // namespace

GMMRV_LEADER_NAME_INTERFACE::~GMMRV_LEADER_NAME_INTERFACE() = default;

CString GMMRV_LEADER_NAME_INTERFACE::ProposedName(const MRVUNIT& unit)
{
    CString name;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core && core->databases)
        name = gmMRVUnitDescDatabase::GetRandomName(core->databases->NameLists(), unit.profileName.GetText());
    return name.IsEmpty() ? unit.name : name;
}

void GMMRV_LEADER_NAME_INTERFACE::SetTextBuffer(char* buffer, int32_t capacity)
{
    textBuffer = buffer;
    textCapacity = capacity;
    offeredText = buffer ? buffer : "";
}

int32_t GMMRV_LEADER_NAME_INTERFACE::OnMessage(MESSAGE& message)
{
    if (LeaderNameSetUnit given; ReadNotice(message, given))
        unit = given.unit;
    // The core hands over a copy of the text, never the caller's buffer:
    // it is what the box offers, not where OK writes.
    if (message.PeekType() == 's')
        offeredText = message.GetString();
    if (message.PeekType() == 'l')
        textCapacity = message.GetLong();
    return 0;
}

bool GMMRV_LEADER_NAME_INTERFACE::Open()
{
    MRVUNIT* named = unit;
    char* buffer = textBuffer;
    const int32_t capacity = textCapacity;
    const CString offered = offeredText;
    Close();
    unit = named;
    textBuffer = buffer;
    textCapacity = capacity;
    offeredText = offered;
    if (!g_gui || !g_gui->LoadLayout(&layoutWindows, kLeaderNameLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(layoutWindows);
        unit = nullptr;
        textBuffer = nullptr;
        return false;
    }
    windowList = &layoutWindows;
    ZPUID edit;
    g_gui->FindById(&edit, &layoutWindows, kLeaderNameEdit);
    if (!edit.IsNull())
    {
        if (unit)
            g_gui->SetText(&edit, ProposedName(*unit).GetText());
        else
            g_gui->SetText(&edit, offeredText.GetText());
        g_gui->SendMessage(&edit, kEditSetLimit, kLeaderNameLimit, 0);
    }
    isOpen = true;
    return true;
}

int32_t GMMRV_LEADER_NAME_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    if (!isOpen || code != kWindowClicked)
        return 0;
    if (control == kLeaderNameOk)
    {
        CString text;
        ZPUID edit;
        if (g_gui)
        {
            g_gui->FindById(&edit, &layoutWindows, kLeaderNameEdit);
            if (!edit.IsNull())
                g_gui->GetText(&edit, &text);
        }
        if (unit && MRVUNIT::FromId(unit->id) == unit)
        {
            if (!text.IsEmpty())
                unit->name = text;
        }
        else if (!unit && textBuffer && textCapacity > 0)
        {
            // Cut to the buffer and always terminated inside it.
            const size_t room = size_t(textCapacity) - 1;
            const size_t length = std::min<size_t>(std::strlen(text.GetText()), room);
            std::memcpy(textBuffer, text.GetText(), length);
            textBuffer[length] = '\0';
        }
        Close();
    }
    else if (control == kLeaderNameCancel)
        Close();
    return 0;
}

void GMMRV_LEADER_NAME_INTERFACE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(layoutWindows);
    textBuffer = nullptr;
    offeredText = CString();
    unit = nullptr;
    isOpen = false;
}
