// The network lobby screen ("NetMissionLobbyInterface"): the map list, the
// game options, one row per side, the chat and the ready, leave and invite
// buttons. Every change is a request to the lobby; the touched control waits
// for the acknowledgement and the screen redraws from the lobby's set-up.

#include "game/screens/gmMRVLobbyScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "gui/zp_wndchat.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_frame_timer.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "base/binary_io.h"
#include "game/screens/gmMRVLobbySession.h"
#include "game/units/zp_screen_notices.h"
#include "net/zp_net_message.h"
#include "net/zp_net_mod_exchange.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

constexpr const char* kLobbyLayout = "System\\MRVNetMissionLobbyInterface.rs";
constexpr const char* kLobbySlotLayout = "System\\MRVNetMissionLobbyInterfaceSlot.rs";
constexpr const char* kLobbyChatLine = "System\\MRVNetMissionLobbyChatLine.rs";
constexpr uint32_t kNmlChatTemplate = 142;
constexpr const char* kNmlPanelGold = "resources\\interface\\panels\\panel_mp_gold.t";
constexpr const char* kNmlPanelGray = "resources\\interface\\panels\\panel_mp_gray.t";

enum : int32_t
{
    kNmlMapPicture = 1000,
    kNmlMapList = 1001,
    kNmlMissionTitle = 1002,
    kNmlReadyButton = 1003,
    kNmlLeaveButton = 1004,
    kNmlLobbyChat = 1005,
    kNmlChatInput = 1006,
    kNmlWorldTurnTime = 1007,
    kNmlBattleTurnTime = 1008,
    kNmlPauseTime = 1009,
    kNmlNeutralsList = 1010,
    kNmlAccessList = 1011,
    kNmlInviteButton = 1012,
    kNmlRowScroll = 1013,
    kNmlRowContainer = 1014,
    kNmlLobbyOnly = 1015,
    kNmlSpectatorsList = 1016,
    kNmlBattleDuration = 1017,
    kNmlSavePanel = 1018,
    kNmlDifficultyList = 1020,
};

enum : int32_t
{
    kNmlRowAvatar = 10001,
    kNmlRowName = 10002,
    kNmlRowSide = 10003,
    kNmlRowLord = 10004,
    kNmlRowCash = 10005,
    kNmlRowExp = 10006,
    kNmlRowRes = 10007,
    kNmlRowSpare = 10008,
    kNmlRowKick = 10009,
    kNmlRowReady = 10011,
    kNmlRowBackground = 10012,
    kNmlRowKind = 10013,
};

constexpr uint32_t kNmlListAdd = 1000;
constexpr uint32_t kNmlListClear = 1008;
constexpr uint32_t kNmlListSelect = 1011;
constexpr uint32_t kNmlListUnselect = 1031;
constexpr uint32_t kNmlChatAddLine = 19000;
constexpr uint32_t kNmlScrollSetRange = 7000;
constexpr uint32_t kNmlScrollSetPosition = 7001;
constexpr int32_t kNmlDropChosen = 1028;
constexpr int32_t kNmlRowValueChanged = 18005;
constexpr int32_t kNmlEnterPressed = 15;
constexpr int32_t kNmlScrolled = 4008;
constexpr int32_t kNmlBoxAnswer = 7012;
constexpr uint32_t kNmlAckedTextColour = 0xFFB0B0B0u;
constexpr uint32_t kNmlTextColour = 21;

NetMissionLobbyInterface s_netMissionLobbyInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_netMissionLobbyInterfaceScreenName(s_netMissionLobbyInterfaceScreen,
                                                               "NetMissionLobbyInterface");
NetMissionLobbyInterface* s_currentLobbyScreen = nullptr;

const char* LobbyMacroText(const char* name)
{
    ZP_PARSER* parser = g_gui ? g_gui->GetParserData() : nullptr;
    return parser ? parser->GetMacros().GetValue(name, nullptr) : nullptr;
}

uint32_t LobbyMacroColour(const char* name, const char* fallback)
{
    uint32_t colour = 0;
    const char* text = LobbyMacroText(name);
    if (!text || !ParseChatColour(text, colour))
        ParseChatColour(fallback, colour);
    return colour;
}

const char* RowAttribute(int32_t id)
{
    switch (id)
    {
    case kNmlRowSide: return "playside";
    case kNmlRowLord: return "lord";
    case kNmlRowCash: return "cash";
    case kNmlRowExp: return "exp";
    case kNmlRowRes: return "res";
    default: return nullptr;
    }
}

const char* ScreenAttribute(int32_t id)
{
    switch (id)
    {
    case kNmlMapList: return "map";
    case kNmlWorldTurnTime: return "wturntime";
    case kNmlBattleTurnTime: return "aturntime";
    case kNmlPauseTime: return "pausetime";
    case kNmlBattleDuration: return "battleduration";
    case kNmlSpectatorsList: return "allowbeholders";
    case kNmlNeutralsList: return "neutralscontrol";
    case kNmlDifficultyList: return "difficultylevel";
    case kNmlAccessList: return "access";
    default: return nullptr;
    }
}

uint64_t LobbyLocalId(LobbyInterface* lobby)
{
    const uint64_t linked = GetLobbyScreensLink().LocalId();
    return linked ? linked : lobby->GetRoom().LocalId();
}

// Forwards a row's window events to the current lobby screen.
template <int32_t Row>
intptr_t LobbyRowCallback(int32_t window, uint32_t message, intptr_t control, intptr_t value)
{
    if (s_currentLobbyScreen)
        s_currentLobbyScreen->OnRowEvent(Row, window, int32_t(message), value);
    (void)control;
    return 0;
}

const WindowCallback kLobbyRowCallbacks[kLobbyRowCount] = {
    LobbyRowCallback<0>, LobbyRowCallback<1>, LobbyRowCallback<2>, LobbyRowCallback<3>, LobbyRowCallback<4>,
    LobbyRowCallback<5>, LobbyRowCallback<6>, LobbyRowCallback<7>, LobbyRowCallback<8>, LobbyRowCallback<9>,
};

const char* LobbyNoticeText(const char* id) { return TranslateText(id, id); }

// A map's shown name: its translated title, else its id.
std::string MapTitle(const LobbyMapEntry& entry)
{
    if (!entry.title.empty())
        return TranslateText(entry.title.c_str(), entry.title.c_str());
    return entry.id;
}

void OnLeaveLobbyAnswer(int32_t answer)
{
    NetMissionLobbyInterface* screen = NetMissionLobbyInterface::Current();
    if (answer == 1)
    {
        LogTrace("Leave lobby on disconnect");
        if (screen)
            screen->LeaveLobbyToMainMenu();
    }
    else if (LobbyInterface* lobby = GetScreensLobby())
        lobby->SetModQuestionsHeld(false);
}

} // namespace

NetMissionLobbyInterface::NetMissionLobbyInterface() { windowList = &windows; }

NetMissionLobbyInterface::~NetMissionLobbyInterface() = default;

NetMissionLobbyInterface* NetMissionLobbyInterface::Current() { return s_currentLobbyScreen; }

int32_t NetMissionLobbyInterface::Control(int32_t id) const
{
    return id >= 1000 && id <= 1020 ? controls[id - 1000] : 0;
}

int32_t NetMissionLobbyInterface::RowControl(const LobbyPlayerRow& row, int32_t id) const
{
    return id >= 10000 && id <= 10013 ? row.controls[id - 10000] : 0;
}

bool NetMissionLobbyInterface::Open()
{
    if (isOpen || !g_gui)
        return false;
    isOpen = true;
    s_currentLobbyScreen = this;
    scroll = 0.f;
    // Lobby notices in the chat are text ids.
    SetNetTextTranslator(&LobbyNoticeText);
    if (!g_gui->LoadLayout(&windows, kLobbyLayout, ScreenWindowCallback(*this), nullptr, 0))
        LogError("cannot load %s", kLobbyLayout);
    const char* ai = LobbyMacroText("NML_AI_AVATAR");
    const char* none = LobbyMacroText("NML_NO_AVATAR");
    aiAvatar = ai ? ai : "";
    noAvatar = none ? none : "";
    changedColour = LobbyMacroColour("NML_CHANGED_BUTTON_COLOR", "0x80808080");
    chatSystemColour = LobbyMacroColour("NML_CHAT_SYSTEM_COLOR", "0x80000000");
    for (int32_t id = 1000; id <= 1020; ++id)
    {
        ZPUID found;
        g_gui->FindById(&found, &windows, id);
        controls[id - 1000] = found.IsNull() ? 0 : g_gui->GetWindowIndex(&found);
    }
    ZPUID container;
    if (Control(kNmlRowContainer))
        g_gui->GetWindowUid(&container, Control(kNmlRowContainer));
    for (int32_t i = 0; i < kLobbyRowCount; ++i)
    {
        LobbyPlayerRow& row = rows[i];
        row = LobbyPlayerRow();
        if (container.IsNull() ||
            !g_gui->LoadLayout(&row.windows, kLobbySlotLayout, kLobbyRowCallbacks[i], &container, 0))
        {
            DestroyWindows(row.windows);
            continue;
        }
        ZPUID moved;
        g_gui->SetParent(&moved, &row.windows[0], &container);
        g_gui->ShowWindow(&row.windows[0], kHideWindow);
        for (int32_t id = 10001; id <= 10013; ++id)
        {
            ZPUID found;
            g_gui->FindById(&found, &row.windows, id);
            row.controls[id - 10000] = found.IsNull() ? 0 : g_gui->GetWindowIndex(&found);
        }
    }
    LayoutPlayerRows();
    FillOptionLists();
    if (Control(kNmlLobbyChat))
    {
        // The chat builds its lines from this layout text.
        if (char* line = g_gui->OpenLayoutFile(kLobbyChatLine))
        {
            g_gui->SendMessageByIndex(Control(kNmlLobbyChat), kNmlChatTemplate, reinterpret_cast<intptr_t>(line), 0);
            MemFree(line);
        }
    }
    if (LobbyInterface* lobby = GetScreensLobby())
    {
        const NetMessageQueue& history = lobby->GetChatHistory();
        for (uint32_t at = 0; at < history.GetUsedBytes(); at = history.NextRecord(at))
            AddChatLine(history.MessageAt(at));
    }
    FillMapList();
    Refresh();
    return true;
}

void NetMissionLobbyInterface::Close()
{
    if (!isOpen)
        return;
    if (s_currentLobbyScreen == this)
        s_currentLobbyScreen = nullptr;
    for (LobbyPlayerRow& row : rows)
    {
        DestroyWindows(row.windows);
        row = LobbyPlayerRow();
    }
    DestroyWindows(windows);
    for (int32_t& c : controls)
        c = 0;
    marks.clear();
    edits.clear();
    rowOrder.clear();
    isOpen = false;
}

void NetMissionLobbyInterface::FillOptionLists()
{
    if (!g_gui)
        return;
    const int32_t lists[] = {kNmlWorldTurnTime, kNmlBattleTurnTime, kNmlPauseTime, kNmlBattleDuration};
    for (int32_t id : lists)
    {
        const int32_t window = Control(id);
        if (!window)
            continue;
        g_gui->SendMessageByIndex(window, kNmlListClear, 0, 0);
        for (const LobbyOption& option : LobbyOptionTable(id))
            g_gui->SendMessageByIndex(window, kNmlListAdd,
                                      reinterpret_cast<intptr_t>(TranslateText(option.textId, option.textId)), 0);
        if (AllowsUnlimitedTimes() && (id == kNmlWorldTurnTime || id == kNmlPauseTime))
            g_gui->SendMessageByIndex(
                window, kNmlListAdd,
                reinterpret_cast<intptr_t>(TranslateText("str_unlimited_rounds", "str_unlimited_rounds")), 0);
    }
    const struct
    {
        int32_t id;
        const char* on;
        const char* off;
    } toggles[] = {{kNmlSpectatorsList, "str_yes", "str_no"}, {kNmlNeutralsList, "str_yes", "str_no"}};
    for (const auto& t : toggles)
    {
        if (!Control(t.id))
            continue;
        g_gui->SendMessageByIndex(Control(t.id), kNmlListClear, 0, 0);
        g_gui->SendMessageByIndex(Control(t.id), kNmlListAdd, reinterpret_cast<intptr_t>(TranslateText(t.on, t.on)), 0);
        g_gui->SendMessageByIndex(Control(t.id), kNmlListAdd, reinterpret_cast<intptr_t>(TranslateText(t.off, t.off)),
                                  0);
    }
    if (Control(kNmlDifficultyList))
    {
        static const char* const levels[] = {"opt_difficulty_0", "opt_difficulty_1", "opt_difficulty_2"};
        g_gui->SendMessageByIndex(Control(kNmlDifficultyList), kNmlListClear, 0, 0);
        for (const char* level : levels)
            g_gui->SendMessageByIndex(Control(kNmlDifficultyList), kNmlListAdd,
                                      reinterpret_cast<intptr_t>(TranslateText(level, level)), 0);
    }
    if (GetScreensLobby() && Control(kNmlAccessList))
    {
        g_gui->SendMessageByIndex(Control(kNmlAccessList), kNmlListClear, 0, 0);
        for (const LobbyOption& option : LobbyOptionTable(kNmlAccessList))
            g_gui->SendMessageByIndex(Control(kNmlAccessList), kNmlListAdd,
                                      reinterpret_cast<intptr_t>(TranslateText(option.textId, option.textId)), 0);
    }
    // The row lists: sides, the four start choices, player or computer.
    for (LobbyPlayerRow& row : rows)
    {
        if (const int32_t side = RowControl(row, kNmlRowSide))
        {
            g_gui->SendMessageByIndex(side, kNmlListClear, 0, 0);
            for (const char* key : RaceKeys)
                g_gui->SendMessageByIndex(side, kNmlListAdd, reinterpret_cast<intptr_t>(TranslateText(key, key)), 0);
        }
        for (int32_t id = kNmlRowLord; id <= kNmlRowRes; ++id)
        {
            const int32_t list = RowControl(row, id);
            if (!list)
                continue;
            g_gui->SendMessageByIndex(list, kNmlListClear, 0, 0);
            for (int32_t v = 0; v < 4; ++v)
            {
                char key[32];
                std::snprintf(key, sizeof(key), "net_%s_%d", RowAttribute(id), v);
                g_gui->SendMessageByIndex(list, kNmlListAdd, reinterpret_cast<intptr_t>(TranslateText(key, key)), 0);
            }
        }
        if (const int32_t kind = RowControl(row, kNmlRowKind))
        {
            g_gui->SendMessageByIndex(kind, kNmlListClear, 0, 0);
            g_gui->SendMessageByIndex(kind, kNmlListAdd, reinterpret_cast<intptr_t>("player"), 0);
            g_gui->SendMessageByIndex(kind, kNmlListAdd, reinterpret_cast<intptr_t>("ai"), 0);
        }
    }
}

const MapCatalogueList& NetMissionLobbyInterface::GetMapList()
{
    static const MapCatalogueList empty;
    MissionLobby* lobby = GetScreensMissionLobby();
    const MapCatalogueList* list = lobby ? lobby->GetRoom().catalogue : nullptr;
    return list ? *list : empty;
}

void NetMissionLobbyInterface::FillMapList()
{
    const int32_t list = Control(kNmlMapList);
    if (!g_gui || !list)
        return;
    g_gui->SendMessageByIndex(list, kNmlListClear, 0, 0);
    for (const LobbyMapEntry& entry : GetMapList())
    {
        char text[300];
        std::snprintf(text, sizeof(text), "%s [%d]", MapTitle(entry).c_str(), int(entry.races.size()));
        g_gui->SendMessageByIndex(list, kNmlListAdd, reinterpret_cast<intptr_t>(text), 0);
    }
}

LobbyGameSetup& NetMissionLobbyInterface::GetGameSetup()
{
    static LobbyGameSetup empty;
    LobbyInterface* lobby = GetScreensLobby();
    return lobby ? lobby->GetGameSetup() : empty;
}

bool NetMissionLobbyInterface::CanEditControl(int32_t controlId, const LobbyPlayerRow* row)
{
    MissionLobby* lobby = GetScreensMissionLobby();
    if (!lobby)
        return false;
    const uint64_t local = LobbyLocalId(lobby);
    if (row)
    {
        if (controlId == kNmlRowKick)
            return MayKickRow(lobby->IsOwner(), row->member, local);
        if (lobby->IsOutsider(row->member))
            return false;
        const char* attribute = RowAttribute(controlId);
        return !attribute || lobby->MayChangeAttribute(local, attribute, row->member, false);
    }
    const char* attribute = ScreenAttribute(controlId);
    return !attribute || lobby->MayChangeAttribute(local, attribute, 0, false);
}

void NetMissionLobbyInterface::MarkControl(int32_t controlId, const NetGuid& guid)
{
    const int32_t window = Control(controlId);
    if (!window)
        return;
    bool found = false;
    for (PendingControlMark& mark : marks)
    {
        if (mark.window == window)
        {
            mark.guid = guid;
            found = true;
        }
    }
    if (!found)
        marks.push_back({guid, window});
    if (!IsNilGuid(guid) && g_gui)
        g_gui->SendMessageByIndex(window, kWindowSetBusy, 1, 0);
}

bool NetMissionLobbyInterface::IsMarked(int32_t controlId) const
{
    const int32_t window = Control(controlId);
    for (const PendingControlMark& mark : marks)
    {
        if (window && mark.window == window)
            return true;
    }
    return false;
}

void NetMissionLobbyInterface::ClearMarks(const NetGuid& guid)
{
    for (size_t i = marks.size(); i-- > 0;)
    {
        if (marks[i].guid != guid)
            continue;
        const int32_t window = marks[i].window;
        marks.erase(marks.begin() + long(i));
        if (g_gui)
        {
            g_gui->SendMessageByIndex(window, kWindowSetBusy, 0, 0);
            g_gui->SendMessageByIndex(window, kNmlTextColour, intptr_t(kNmlAckedTextColour), 0);
            g_gui->SendMessageByIndex(window, kWindowSetFade, 0, 0);
        }
    }
}

void NetMissionLobbyInterface::SelectListRow(int32_t controlId, int32_t row)
{
    const int32_t window = Control(controlId);
    if (!g_gui || !window)
        return;
    g_gui->EnableWindowByIndex(window, CanEditControl(controlId, nullptr) ? 1 : 0);
    g_gui->SendMessageByIndex(window, kNmlListSelect, row, 0);
}

void NetMissionLobbyInterface::UpdateMapPicture()
{
    const int32_t picture = Control(kNmlMapPicture);
    if (!g_gui || !picture)
        return;
    const std::string& minimap = GetGameSetup().map.minimap;
    CString shown;
    g_gui->GetTextByIndex(picture, &shown);
    if (strcasecmp(shown.GetText(), minimap.c_str()) != 0)
    {
        g_gui->SetTextByIndex(picture, minimap.c_str());
        g_gui->SendMessageByIndex(picture, kWindowPicture, reinterpret_cast<intptr_t>(minimap.c_str()), 0);
    }
    g_gui->ShowWindowByIndex(picture, kShowWindow);
    if (Control(kNmlSavePanel))
        g_gui->ShowWindowByIndex(Control(kNmlSavePanel), kHideWindow);
}

void NetMissionLobbyInterface::Refresh()
{
    if (!g_gui || !isOpen)
        return;
    LobbyGameSetup& setup = GetGameSetup();
    LobbyInterface* lobby = GetScreensLobby();
    if (!IsMarked(kNmlMapList) && Control(kNmlMapList))
    {
        const MapCatalogueList& maps = GetMapList();
        int32_t chosen = GetForcedMapIndex();
        if (chosen < 0 || chosen >= int32_t(maps.size()))
        {
            chosen = -1;
            for (size_t i = 0; i < maps.size() && chosen < 0; ++i)
            {
                if (!setup.map.id.empty() && strcasecmp(maps[i].id.c_str(), setup.map.id.c_str()) == 0)
                    chosen = int32_t(i);
            }
        }
        g_gui->SendMessageByIndex(Control(kNmlMapList), kNmlListUnselect, 0, 0);
        g_gui->EnableWindowByIndex(Control(kNmlMapList), CanEditControl(kNmlMapList, nullptr) ? 1 : 0);
        if (chosen >= 0)
            g_gui->SendMessageByIndex(Control(kNmlMapList), kNmlListSelect, chosen, 0);
    }
    if (!IsMarked(kNmlMissionTitle) && Control(kNmlMissionTitle))
        g_gui->SetTextByIndex(Control(kNmlMissionTitle), MapTitle(setup.map).c_str());
    if (!IsMarked(kNmlMapPicture))
        UpdateMapPicture();
    const bool unlimited = AllowsUnlimitedTimes();
    const struct
    {
        int32_t id;
        float value;
    } times[] = {{kNmlWorldTurnTime, setup.wturntime}, {kNmlBattleTurnTime, setup.aturntime}, {kNmlPauseTime, setup.pausetime}};
    for (const auto& t : times)
    {
        if (!IsMarked(t.id))
            SelectListRow(t.id, FindNearestOption(LobbyOptionTable(t.id), t.value,
                                                  unlimited && t.id != kNmlBattleTurnTime));
    }
    if (!IsMarked(kNmlBattleDuration))
        SelectListRow(kNmlBattleDuration, FindBattleDurationRow(setup.battleduration));
    if (!IsMarked(kNmlSpectatorsList))
        SelectListRow(kNmlSpectatorsList, setup.allowbeholders ? 0 : 1);
    if (!IsMarked(kNmlNeutralsList))
        SelectListRow(kNmlNeutralsList, setup.neutralscontrol ? 0 : 1);
    if (!IsMarked(kNmlDifficultyList))
        SelectListRow(kNmlDifficultyList, int32_t(setup.difficultylevel));
    if (lobby && !IsMarked(kNmlAccessList))
        SelectListRow(kNmlAccessList, lobby->IsPrivate() ? 1 : 0);
    const int32_t lobbyOnly[] = {kNmlAccessList, kNmlChatInput, kNmlLobbyOnly, kNmlInviteButton, kNmlLobbyChat};
    for (int32_t id : lobbyOnly)
    {
        if (Control(id))
            g_gui->ShowWindowByIndex(Control(id), lobby ? kShowWindow : kHideWindow);
    }
    if (!IsMarked(kNmlReadyButton))
        UpdateReadyButton();
    rowOrder = OrderLobbyRows(setup.sides, lobby ? lobby->GetOwnerId() : 0);
    for (int32_t k = 0; k < kLobbyRowCount; ++k)
        FillPlayerRow(k, k < int32_t(rowOrder.size()) ? &setup.sides[size_t(rowOrder[size_t(k)])] : nullptr);
    const int32_t range = LobbyScrollRange(int32_t(setup.sides.size()));
    if (scroll > float(range))
        scroll = float(range);
    if (scroll < 0.f)
        scroll = 0.f;
    if (Control(kNmlRowScroll))
    {
        g_gui->SendMessageByIndex(Control(kNmlRowScroll), kNmlScrollSetRange, range, 0);
        g_gui->SendMessageByIndex(Control(kNmlRowScroll), kNmlScrollSetPosition, intptr_t(scroll), 0);
    }
    LayoutPlayerRows();
}

void NetMissionLobbyInterface::FillPlayerRow(int32_t index, const LobbySide* side)
{
    LobbyPlayerRow& row = rows[index];
    if (row.windows.GetCount() == 0)
        return;
    LobbyInterface* lobby = GetScreensLobby();
    // The row first, so that showing it leaves its controls as set below.
    g_gui->ShowWindow(&row.windows[0], side ? kShowWindow : kHideWindow);
    for (int32_t id = 10001; id <= 10013; ++id)
    {
        const int32_t window = RowControl(row, id);
        if (!window || id == 10010)
            continue;
        bool shown = side != nullptr;
        if (id == kNmlRowAvatar)
            shown = shown && lobby;
        if (id == kNmlRowKind)
            shown = shown && !lobby;
        if (id == kNmlRowReady)
            shown = shown && IsRowReady(*side);
        g_gui->ShowWindowByIndex(window, shown ? kShowWindow : kHideWindow);
    }
    if (!side)
    {
        row.member = 0;
        return;
    }
    row.member = side->playerId;
    auto markedRow = [&](int32_t id) {
        const int32_t window = RowControl(row, id);
        for (const PendingControlMark& mark : marks)
        {
            if (window && mark.window == window)
                return true;
        }
        return false;
    };
    auto enable = [&](int32_t id) {
        if (const int32_t window = RowControl(row, id))
            g_gui->EnableWindowByIndex(window, CanEditControl(id, &row) ? 1 : 0);
    };
    if (lobby && RowControl(row, kNmlRowAvatar))
    {
        const char* avatar = side->kind == 0 ? aiAvatar.GetText() : noAvatar.GetText();
        if (avatar && *avatar)
            g_gui->SendMessageByIndex(RowControl(row, kNmlRowAvatar), kWindowPicture, reinterpret_cast<intptr_t>(avatar),
                                      0);
    }
    if (!lobby && RowControl(row, kNmlRowKind) && !markedRow(kNmlRowKind))
    {
        enable(kNmlRowKind);
        g_gui->SendMessageByIndex(RowControl(row, kNmlRowKind), kNmlListSelect, side->kind == 0 ? 1 : 0, 0);
    }
    const bool ready = IsRowReady(*side);
    if (RowControl(row, kNmlRowBackground))
        g_gui->SendMessageByIndex(RowControl(row, kNmlRowBackground), kWindowPicture,
                                  reinterpret_cast<intptr_t>(ready ? kNmlPanelGold : kNmlPanelGray), 0);
    if (RowControl(row, kNmlRowName))
        g_gui->SetTextByIndex(RowControl(row, kNmlRowName), side->playerName.c_str());
    if (RowControl(row, kNmlRowSide) && !markedRow(kNmlRowSide))
    {
        enable(kNmlRowSide);
        // The toolkit's drop list has no per-item enable: a side that is not
        // selectable is refused when chosen (OnRowValueChanged).
        g_gui->SendMessageByIndex(RowControl(row, kNmlRowSide), kNmlListSelect, RaceIndexOfKey(side->side), 0);
    }
    const int32_t values[4] = {side->lord, side->cash, side->exp, side->res};
    for (int32_t id = kNmlRowLord; id <= kNmlRowRes; ++id)
    {
        if (!RowControl(row, id) || markedRow(id))
            continue;
        enable(id);
        g_gui->SendMessageByIndex(RowControl(row, id), kNmlListSelect, values[id - kNmlRowLord], 0);
    }
    enable(kNmlRowKick);
}

void NetMissionLobbyInterface::LayoutPlayerRows()
{
    if (!g_gui)
        return;
    for (int32_t i = 0; i < kLobbyRowCount; ++i)
    {
        LobbyPlayerRow& row = rows[i];
        if (row.windows.GetCount() == 0)
            continue;
        RECT r{};
        RECT box{};
        g_gui->GetClientRect(&row.windows[0], &r);
        g_gui->GetWindowRectByIndex(Control(kNmlRowContainer), &box);
        const int32_t height = int32_t(r.bottom - r.top);
        const float place = float(i) - scroll;
        g_gui->MoveWindow(&row.windows[0], int32_t(box.left), int32_t(box.top) + int32_t(place * float(height)));
        // A row outside the container's five places is not shown (Refresh
        // shows the filled rows again before it lays them out).
        if (place < 0.f || place >= 5.f)
            g_gui->ShowWindow(&row.windows[0], kHideWindow);
    }
}

void NetMissionLobbyInterface::UpdateReadyButton()
{
    const int32_t button = Control(kNmlReadyButton);
    if (!g_gui || !button)
        return;
    MissionLobby* lobby = GetScreensMissionLobby();
    bool enabled = false;
    const char* text = "net_btn_start";
    if (lobby)
    {
        const uint64_t local = LobbyLocalId(lobby);
        if (lobby->IsOutsider(local) || !lobby->IsModExchangeIdle())
            text = "net_btn_ready";
        else if (lobby->IsStarted())
            text = "str_cancel";
        else if (lobby->IsStarting())
        {
            enabled = true;
            text = "str_cancel";
        }
        else if (lobby->IsOwner())
            enabled = lobby->AreAllPlayersReady();
        else
        {
            enabled = true;
            text = lobby->IsMemberReady(local) ? "net_btn_not_ready" : "net_btn_ready";
        }
    }
    g_gui->EnableWindowByIndex(button, enabled ? 1 : 0);
    g_gui->SetTextByIndex(button, TranslateText(text, text));
}

bool NetMissionLobbyInterface::IsSideSelectable(const std::string& key, const LobbySide& side)
{
    MissionLobby* lobby = GetScreensMissionLobby();
    return !lobby || lobby->IsRaceAvailable(side.playerId, key);
}

bool NetMissionLobbyInterface::IsRowReady(const LobbySide& side)
{
    LobbyInterface* lobby = GetScreensLobby();
    return !lobby || lobby->IsMemberReady(side.playerId);
}

void NetMissionLobbyInterface::SelectMap(int32_t index)
{
    MissionLobby* lobby = GetScreensMissionLobby();
    if (!lobby || !lobby->IsOwner())
        return;
    const MapCatalogueList& maps = GetMapList();
    const LobbyMapEntry& entry =
        index >= 0 && index < int32_t(maps.size()) ? maps[size_t(index)] : MapCatalogue::EmptyEntry();
    mapRequest = lobby->RequestMap(entry);
    mapRequestIndex = index;
    if (IsNilGuid(mapRequest))
        return;
    for (int32_t id : std::initializer_list<int32_t>{kNmlMapPicture, kNmlMapList, kNmlMissionTitle, kNmlReadyButton})
        MarkControl(id, mapRequest);
}

void NetMissionLobbyInterface::SetTimeOption(int32_t control, float seconds)
{
    MissionLobby* lobby = GetScreensMissionLobby();
    if (!lobby)
        return;
    const char* key = control == kNmlWorldTurnTime    ? "wturntime"
                      : control == kNmlBattleTurnTime ? "aturntime"
                      : control == kNmlPauseTime      ? "pausetime"
                                                   : nullptr;
    if (!key)
        return;
    const NetGuid guid = lobby->RequestTime(key, seconds);
    if (IsNilGuid(guid))
        return;
    MarkControl(control, guid);
    MarkControl(kNmlReadyButton, guid);
}

void NetMissionLobbyInterface::SetBattleDuration(int32_t rounds)
{
    if (MissionLobby* lobby = GetScreensMissionLobby())
    {
        const NetGuid guid = lobby->RequestSetting("battleduration", uint32_t(rounds));
        if (!IsNilGuid(guid))
        {
            MarkControl(kNmlBattleDuration, guid);
            MarkControl(kNmlReadyButton, guid);
        }
    }
}

void NetMissionLobbyInterface::SetDifficulty(int32_t level)
{
    if (MissionLobby* lobby = GetScreensMissionLobby())
    {
        const NetGuid guid = lobby->RequestSetting("difficultylevel", uint32_t(level));
        if (!IsNilGuid(guid))
        {
            MarkControl(kNmlDifficultyList, guid);
            MarkControl(kNmlReadyButton, guid);
        }
    }
}

void NetMissionLobbyInterface::SetNeutralsControl(bool on)
{
    if (MissionLobby* lobby = GetScreensMissionLobby())
    {
        const NetGuid guid = lobby->RequestSetting("neutralscontrol", on ? 1 : 0);
        if (!IsNilGuid(guid))
        {
            MarkControl(kNmlNeutralsList, guid);
            MarkControl(kNmlReadyButton, guid);
        }
    }
}

void NetMissionLobbyInterface::OnRowValueChanged(int32_t row, int32_t control, int32_t value, int32_t value2)
{
    if (row < 0 || row >= kLobbyRowCount)
        return;
    const int32_t window = RowControl(rows[row], control);
    if (!window)
        return;
    if (control == kNmlRowSide)
    {
        const LobbyGameSetup& setup = GetGameSetup();
        const LobbySide* shown = nullptr;
        for (const LobbySide& s : setup.sides)
        {
            if (s.playerId == rows[row].member)
                shown = &s;
        }
        if (!shown || value < 0 || value >= 6 || !IsSideSelectable(RaceKeys[value], *shown))
        {
            refreshNeeded = true;
            return;
        }
    }
    for (size_t i = 0; i < edits.size(); ++i)
    {
        if (edits[i].window == window)
        {
            edits.erase(edits.begin() + long(i));
            break;
        }
    }
    edits.push_back({window, row, control, value, value2, 1.f});
    bool found = false;
    for (PendingControlMark& mark : marks)
    {
        if (mark.window == window)
        {
            mark.guid = NetGuid{};
            found = true;
        }
    }
    if (!found)
        marks.push_back({NetGuid{}, window});
    if (g_gui)
    {
        g_gui->SendMessageByIndex(window, kNmlTextColour, intptr_t(changedColour | 0xFF000000u), 0);
        g_gui->SendMessageByIndex(window, kWindowSetFade, 1, intptr_t(changedColour >> 24));
    }
    MarkControl(kNmlReadyButton, NetGuid{});
    if (g_gui && Control(kNmlReadyButton))
        g_gui->SendMessageByIndex(Control(kNmlReadyButton), kWindowSetBusy, 1, 0);
}

void NetMissionLobbyInterface::StepDelayedEdits(float seconds)
{
    for (size_t i = 0; i < edits.size();)
    {
        edits[i].countdown -= seconds;
        if (edits[i].countdown > 0.f)
        {
            ++i;
            continue;
        }
        const DelayedRowEdit edit = edits[i];
        edits.erase(edits.begin() + long(i));
        MissionLobby* lobby = GetScreensMissionLobby();
        if (!lobby)
            continue;
        const uint64_t member = rows[edit.row].member;
        NetGuid guid{};
        if (edit.control == kNmlRowSide)
            guid = lobby->RequestPlayside(member, edit.value >= 0 && edit.value < 6 ? RaceKeys[edit.value] : "");
        else if (const char* key = RowAttribute(edit.control))
            guid = lobby->RequestMemberValue(member, key, uint32_t(edit.value));
        if (IsNilGuid(guid))
            continue;
        for (PendingControlMark& mark : marks)
        {
            if (mark.window == edit.window || (mark.window == Control(kNmlReadyButton) && IsNilGuid(mark.guid)))
                mark.guid = guid;
        }
    }
}

void NetMissionLobbyInterface::OnReadyClicked()
{
    LobbyInterface* lobby = GetScreensLobby();
    if (!lobby)
        return;
    NetGuid guid{};
    const uint64_t local = LobbyLocalId(lobby);
    if (lobby->IsStarting())
    {
        guid = lobby->AbortStart(2);
        if (!lobby->IsOwner())
            guid = lobby->SetReady(false);
    }
    else if (lobby->IsOwner())
        guid = lobby->CanStart();
    else
        guid = lobby->SetReady(!lobby->IsMemberReady(local));
    if (!IsNilGuid(guid))
        MarkControl(kNmlReadyButton, guid);
}

void NetMissionLobbyInterface::OnLeaveClicked()
{
    if (LobbyInterface* lobby = GetScreensLobby())
        lobby->SetModQuestionsHeld(true);
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Tell(MessageBoxAskClosable{"str_query", "net_ask_leave_lobby", 2u, 0u, &OnLeaveLobbyAnswer, true});
        core->ShowInterface("MessageBoxInterface", true);
    }
}

void NetMissionLobbyInterface::LeaveLobbyToMainMenu()
{
    if (GetScreensLobby())
        GetLobbyScreensLink().LeaveLobby();
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().SwitchInterfaceFaded("MainMenu", id);
}

int32_t NetMissionLobbyInterface::RowOfWindow(int32_t window, int32_t& controlId) const
{
    for (int32_t r = 0; r < kLobbyRowCount; ++r)
    {
        for (int32_t id = 10001; id <= 10013; ++id)
        {
            if (window && rows[r].controls[id - 10000] == window)
            {
                controlId = id;
                return r;
            }
        }
    }
    return -1;
}

void NetMissionLobbyInterface::OnRowEvent(int32_t row, int32_t window, int32_t message, intptr_t value)
{
    if (row < 0 || row >= kLobbyRowCount)
        return;
    int32_t controlId = 0;
    if (RowOfWindow(window, controlId) != row)
        return;
    if (controlId == kNmlRowKick)
    {
        if (message == kWindowClicked)
        {
            if (GMMRVCORE* core = GMMRVCORE::Get())
            {
                ZPUID kick;
                g_gui->GetWindowUid(&kick, window);
                core->Screens().ShowMessageBoxFor("str_query", "net_ask_to_kick", 2, kick);
            }
        }
        else if (message == kNmlBoxAnswer && value == 1)
        {
            if (LobbyInterface* lobby = GetScreensLobby())
                lobby->KickMember(rows[row].member);
        }
        return;
    }
    if (message == kNmlRowValueChanged || message == kNmlDropChosen)
        OnRowValueChanged(row, controlId, int32_t(value), 0);
}

void NetMissionLobbyInterface::OnListChanged(int32_t controlId, int32_t row)
{
    const std::vector<LobbyOption> table = LobbyOptionTable(controlId);
    const bool unlimitedRow = row == int32_t(table.size());
    switch (controlId)
    {
    case kNmlMapList: SelectMap(row); break;
    case kNmlWorldTurnTime:
    case kNmlPauseTime:
        if (row >= 0 && (row < int32_t(table.size()) || (unlimitedRow && AllowsUnlimitedTimes())))
            SetTimeOption(controlId, unlimitedRow ? -1.f : table[size_t(row)].value);
        break;
    case kNmlBattleTurnTime:
        if (row >= 0 && row < int32_t(table.size()))
            SetTimeOption(controlId, table[size_t(row)].value);
        break;
    case kNmlBattleDuration:
        if (row >= 0 && row < int32_t(table.size()))
            SetBattleDuration(int32_t(table[size_t(row)].value));
        break;
    case kNmlSpectatorsList:
        if (MissionLobby* lobby = GetScreensMissionLobby())
        {
            const NetGuid guid = lobby->RequestSetting("allowbeholders", row == 0 ? 1 : 0);
            if (!IsNilGuid(guid))
            {
                MarkControl(kNmlSpectatorsList, guid);
                MarkControl(kNmlReadyButton, guid);
            }
        }
        break;
    case kNmlNeutralsList: SetNeutralsControl(row == 0); break;
    case kNmlDifficultyList: SetDifficulty(row); break;
    case kNmlAccessList:
        if (LobbyInterface* lobby = GetScreensLobby(); lobby && lobby->IsOwner() && (row == 0 || row == 1))
        {
            const NetGuid guid = lobby->RequestAccess(uint32_t(row));
            if (!IsNilGuid(guid))
                MarkControl(kNmlAccessList, guid);
        }
        break;
    default: break;
    }
}

int32_t NetMissionLobbyInterface::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    int32_t rowControl = 0;
    const int32_t row = RowOfWindow(window, rowControl);
    if (row >= 0)
    {
        OnRowEvent(row, window, code, value);
        return 0;
    }
    if (code == kWindowClicked)
    {
        if (control == kNmlReadyButton)
            OnReadyClicked();
        else if (control == kNmlLeaveButton)
            OnLeaveClicked();
        else if (control == kNmlInviteButton)
        {
            if (LobbyInterface* lobby = GetScreensLobby())
                GetLobbyScreensLink().OpenInviteDialog(lobby->GetLobbyId());
        }
        return 0;
    }
    if (control == kNmlMapList && (code == 1023 || code == 1041 || code == 1053) && value >= 0)
    {
        OnListChanged(kNmlMapList, int32_t(value));
        return 0;
    }
    if (code == kNmlDropChosen)
    {
        OnListChanged(control, int32_t(value));
        return 0;
    }
    if (control == kNmlChatInput && code == kNmlEnterPressed && g_gui)
    {
        CString text;
        g_gui->GetTextByIndex(Control(kNmlChatInput), &text);
        std::string trimmed = text.GetText();
        const char* blanks = " \t\r\n";
        trimmed.erase(0, trimmed.find_first_not_of(blanks) == std::string::npos ? trimmed.size()
                                                                                 : trimmed.find_first_not_of(blanks));
        trimmed.erase(trimmed.find_last_not_of(blanks) + 1);
        if (!trimmed.empty())
            if (LobbyInterface* lobby = GetScreensLobby())
                lobby->SendChat(trimmed);
        g_gui->SetTextByIndex(Control(kNmlChatInput), "");
        g_gui->FocusWindowByIndex(Control(kNmlChatInput));
        return 0;
    }
    if (control == kNmlRowScroll && code == kNmlScrolled)
    {
        scroll = float(value);
        Refresh();
    }
    return 0;
}

void NetMissionLobbyInterface::AddChatLine(const uint8_t* message)
{
    const int32_t chat = Control(kNmlLobbyChat);
    LobbyInterface* lobby = GetScreensLobby();
    if (!g_gui || !chat || !message || !lobby)
        return;
    const uint32_t size = LoadU32LE(message + 4);
    std::string text;
    if (!GetChatMessageText(message, size, text))
        return;
    uint64_t sender = 0;
    std::string first, second, reason;
    uint8_t notice = 0;
    if (!ReadChatEntry(message, size, sender, text, first, second, notice, reason))
        return;
    GetChatMessageText(message, size, text);
    std::string name;
    ChatMessage line;
    if (notice)
        line.textColour = chatSystemColour;
    else
    {
        const LobbyMember* member = lobby->FindMember(sender);
        name = member ? member->name : TranslateText("net_unknown", "net_unknown");
    }
    line.name = name.c_str();
    line.text = text.c_str();
    g_gui->SendMessageByIndex(chat, kNmlChatAddLine, reinterpret_cast<intptr_t>(&line), 0);
}

int32_t NetMissionLobbyInterface::OnNetworkMessage(int32_t type, intptr_t value)
{
    MissionLobby* lobby = GetScreensMissionLobby();
    const auto* message = reinterpret_cast<const uint8_t*>(value);
    if (!lobby || !message || !isOpen)
        return 0;
    const uint32_t size = LoadU32LE(message + 4);
    switch (uint32_t(type))
    {
    case ZP_NM_CLIENT_UPDATED:
        if (size >= NM_CLIENT_UPDATED_SIZE && lobby->FindMember(LoadU64LE(message + 12)))
            refreshNeeded = true;
        break;
    case ZP_NM_LOBBY_DATA_UPDATED:
    case ZP_NM_LOBBY_MEMBER_UPDATED:
        if (size >= 20 && LoadU64LE(message + 12) == lobby->GetLobbyId())
            refreshNeeded = true;
        break;
    case ZP_NM_LOBBY_ATTR_CHNG_ACK: {
        AttrAck ack;
        std::string reason;
        if (ReadAttrAck(message, size, ack, reason) && ack.lobbyId == lobby->GetLobbyId())
        {
            ClearMarks(ack.guid);
            if (!IsNilGuid(mapRequest) && ack.guid == mapRequest)
                OnMapRequestAcknowledged(mapRequestIndex);
            Refresh();
        }
        break;
    }
    case ZP_NM_LOBBY_CHAT_MSG:
        if (size >= NM_CHAT_MSG_MIN_SIZE && LoadU64LE(message + 12) == lobby->GetLobbyId())
            AddChatLine(message);
        break;
    default: break;
    }
    return 0;
}

void NetMissionLobbyInterface::Update()
{
    if (!isOpen)
        return;
    if (refreshNeeded)
    {
        refreshNeeded = false;
        Refresh();
    }
    GMMRVCORE* core = GMMRVCORE::Get();
    MissionLobby* lobby = GetScreensMissionLobby();
    if (core && lobby && GetLobbyScreensLink().IsLocalPlayerDisconnected())
    {
        core->Screens().CloseInterface("StartingGameBoxInterface");
        core->Screens().CloseInterface("DownloadingModBoxInterface");
        core->Tell(MessageBoxAskClosable{"Network",
                                         TranslateText("msg_LocalPlayerLeftGame", "Local player disconnected"), 1u,
                                         0u, &OnLeaveLobbyAnswer, true});
        core->ShowInterface("MessageBoxInterface", true);
    }
    else if (core)
    {
        auto show = [&](const char* name, bool wanted) {
            GMMRV_INTERFACE* box = core->Screens().GetInterfaceByName(name);
            if (wanted && box && !box->isOpen)
                core->ShowInterface(name, true);
            else if (!wanted && box && box->isOpen)
                core->Screens().CloseInterface(name);
        };
        ModExchange* exchange = lobby ? lobby->GetModExchange() : nullptr;
        show("StartingGameBoxInterface", lobby && lobby->IsStarting());
        show("DownloadingModBoxInterface",
             exchange && (exchange->state == MODX_REQUEST_SENT || exchange->state == MODX_RECEIVING));
    }
    StepDelayedEdits(g_kernel ? g_kernel->GetFrameTimer().GetStep() : 0.f);
}

void NetMissionLobbyInterface::SwitchTo(const char* name)
{
    if (!name || strcasecmp(name, "MainMenu") != 0)
        return;
    Close();
    GMMRVCORE* core = GMMRVCORE::Get();
    GMMRV_INTERFACE* menu = core ? core->Screens().GetInterfaceByName("MainMenu") : nullptr;
    if (menu && !menu->isOpen)
    {
        core->Tell(MainMenuShowPage{1u});
        core->ShowInterface("MainMenu", true);
    }
}
