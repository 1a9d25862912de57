// The in-game chat panel.
#include "game/screens/gmMRVChatView.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "gui/zp_wnd.h"
#include "gui/zp_wndchat.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <Headers/igui.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChatShow = 0;
constexpr uint32_t kChatHide = 2;
constexpr uint32_t kChatActivate = 13;
constexpr uint32_t kChatAddLine = 19000;
constexpr uint32_t kChatEnter = 15;
constexpr const char* kChatViewRaces[6] = {"NEUTRAL", "EMPIRE", "ELVES", "LEGIONS", "DWARVES", "UNDEAD"};

// The views bound to panels, for the windows' callback.
std::vector<ChatView*>& BoundViews()
{
    static std::vector<ChatView*> views;
    return views;
}

uint32_t ChatViewMacroColour(const char* name, uint32_t fallback)
{
    ZP_PARSER* parser = g_gui ? g_gui->GetParserData() : nullptr;
    const char* text = parser ? parser->GetMacros().GetValue(name, nullptr) : nullptr;
    uint32_t colour = fallback;
    if (!text || !ParseChatColour(text, colour))
        colour = fallback;
    return colour;
}

std::string ChatViewTrim(const char* text)
{
    const std::string s = text ? text : "";
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Rounded to the nearest whole number, halves away from zero.
LONG ChatViewRound(float value)
{
    return LONG(std::lround(value));
}

LONG ChatViewMix(LONG hidden, LONG shown, float fraction)
{
    return ChatViewRound(float(hidden) + float(shown - hidden) * fraction);
}

ZPUID ChatChild(const ZPUID& panel, int32_t id)
{
    ZPUID child;
    if (g_gui && !panel.IsNull())
        g_gui->GetChildUidById(&child, &panel, id);
    return child;
}

} // namespace

ChatView::~ChatView()
{
    std::vector<ChatView*>& views = BoundViews();
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i] == this)
        {
            views.erase(views.begin() + std::ptrdiff_t(i));
            break;
        }
}

void ChatView::Init(const ZPUID& panelId)
{
    panel = panelId;
    systemColour = ChatViewMacroColour("CHAT_COLOR_SYSTEM", 0xFFFF00FFu);
    for (int32_t race = 0; race < 6; ++race)
        raceColours[race] = ChatViewMacroColour((std::string("CHAT_COLOR_") + kChatViewRaces[race]).c_str(), 0xFFFFFFFFu);
    lines = ChatChild(panel, kChatViewLines);
    input = ChatChild(panel, kChatViewInput);
    focusMark = ChatChild(panel, kChatViewFocusMark);
    bool bound = false;
    for (ChatView* view : BoundViews())
        bound = bound || view == this;
    if (!bound)
        BoundViews().push_back(this);
    if (g_gui && !panel.IsNull())
    {
        g_gui->SetCallback(&panel, &ChatView::OnPanelEvent, 1);
        RECT rect{};
        g_gui->GetWindowRect(&panel, &rect);
        shownRect = rect;
        const LONG height = rect.bottom - rect.top;
        hiddenRect = RECT{rect.left, rect.bottom, rect.right, rect.bottom + height};
    }
    state = 0;
    if (focus)
    {
        if (GMMRVCORE* core = GMMRVCORE::Get(); core && m_cameraHeld)
            core->Screens().UnlockCameraControl();
        m_cameraHeld = false;
        focus = false;
    }
    if (g_gui && !focusMark.IsNull())
        g_gui->ShowWindow(&focusMark, kChatHide);
    slide = 0.0f;
    Place();
    if (LobbySessionInterface* lobby = GetLobbySession())
        for (const LobbyChatMessage& message : lobby->GetChatHistory())
            AddLine(message);
}

void ChatView::Activate(bool on)
{
    if (g_gui && !panel.IsNull())
        g_gui->SendMessage(&panel, kChatActivate, on ? 1 : 0, 0);
}

void ChatView::Show(bool one)
{
    if (state == 0 || state == 1)
        state = 3;
    oneMessage = one;
    Activate(true);
}

void ChatView::Hide()
{
    if (state == 2 || state == 3)
        state = 1;
    Activate(false);
    oneMessage = false;
}

void ChatView::Place()
{
    if (!g_gui || panel.IsNull())
        return;
    const RECT rect{ChatViewMix(hiddenRect.left, shownRect.left, slide), ChatViewMix(hiddenRect.top, shownRect.top, slide),
                    ChatViewMix(hiddenRect.right, shownRect.right, slide),
                    ChatViewMix(hiddenRect.bottom, shownRect.bottom, slide)};
    g_gui->SetWindowRect(&panel, &rect, 1);
    g_gui->ShowWindow(&panel, slide > 0.0f ? kChatShow : kChatHide);
    if (!focusMark.IsNull())
        g_gui->ShowWindow(&focusMark, focus ? kChatShow : kChatHide);
}

void ChatView::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    Update(core ? core->frameStep : 0.0f);
}

void ChatView::Update(float frameTime)
{
    if (state == 3 || state == 1)
    {
        if (state == 3)
        {
            slide += 2.0f * frameTime;
            if (slide >= 1.0f)
            {
                slide = 1.0f;
                state = 2;
            }
        }
        else
        {
            slide -= 2.0f * frameTime;
            if (slide <= 0.0f)
            {
                slide = 0.0f;
                state = 0;
            }
        }
        Place();
    }
    if (state == 2)
        unread = false;
    if (!g_gui || input.IsNull())
        return;
    const ZPWND* edit = g_gui->GetWindowPtr(&input);
    const bool editActive = edit && edit->active != 0;
    ZPUID active;
    g_gui->GetActiveWindow(&active);
    const bool focused = editActive && active == input;
    if (focused == focus)
        return;
    focus = editActive;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (focus && !m_cameraHeld && core)
    {
        core->Screens().LockCameraControl();
        m_cameraHeld = true;
    }
    else if (!focus && m_cameraHeld)
    {
        if (core)
            core->Screens().UnlockCameraControl();
        m_cameraHeld = false;
    }
    if (!focusMark.IsNull())
        g_gui->ShowWindow(&focusMark, focus ? kChatShow : kChatHide);
}

void ChatView::OnLobbyChatMessage(const LobbyChatMessage& message)
{
    LobbySessionInterface* lobby = GetLobbySession();
    if (!lobby || message.lobbyId != lobby->GetLobbyId())
        return;
    AddLine(message);
    if (message.senderId != lobby->GetLocalUserId())
        unread = true;
}

void ChatView::AddLine(const LobbyChatMessage& message)
{
    CString name;
    uint32_t colour = 0xFFFFFFFFu;
    LobbySessionInterface* lobby = GetLobbySession();
    if (message.notice)
        colour = systemColour;
    else
    {
        const int32_t slot = lobby ? lobby->GetSlotByPlayerId(message.senderId) : -1;
        const MRV_PLAYSIDE* side = nullptr;
        if (GMMRVCORE* core = GMMRVCORE::Get(); core && lobby && slot >= 0)
            for (uint32_t i = 0; i < core->worldScene.Sides.GetCount() && !side; ++i)
                if (const MRV_PLAYSIDE* candidate = core->worldScene.Sides.Get(i);
                    candidate && lobby->GetSideSlot(candidate->raceName.GetText()) == slot)
                    side = candidate;
        if (side)
        {
            name = lobby->GetPlayerNameBySlot(slot);
            const int32_t race = int32_t(side->race);
            colour = race >= 0 && race < 6 ? raceColours[race] : 0xFFFFFFFFu;
        }
        else
            name = "net_unknown";
    }
    if (!g_gui || lines.IsNull())
        return;
    ChatMessage line;
    line.name = name.GetText() ? name.GetText() : "";
    line.text = message.text.GetText() ? message.text.GetText() : "";
    line.nameColour = colour;
    line.textColour = colour;
    g_gui->SendMessage(&lines, kChatAddLine, reinterpret_cast<intptr_t>(&line), 0);
}

void ChatView::SendInput()
{
    if (!g_gui || input.IsNull())
        return;
    CString text;
    g_gui->GetText(&input, &text);
    const std::string line = ChatViewTrim(text.GetText());
    LobbySessionInterface* lobby = GetLobbySession();
    if (!line.empty() && lobby)
    {
        lobby->SendChat(line.c_str());
        g_gui->SetText(&input, "");
    }
}

intptr_t ChatView::OnPanelEvent(int32_t windowIndex, uint32_t message, intptr_t, intptr_t)
{
    // Hiding takes the focus from the input, whose focus loss notifies 15
    // again: that one is part of this Enter.
    static bool s_entering = false;
    if (message != kChatEnter || !g_gui || s_entering)
        return 0;
    ZPUID window;
    g_gui->GetWindowUid(&window, windowIndex);
    for (ChatView* view : BoundViews())
    {
        if (view->input.IsNull() || !(view->input == window))
            continue;
        s_entering = true;
        view->SendInput();
        if (view->oneMessage)
            view->Hide();
        else
            view->Activate(true);
        s_entering = false;
        return 0;
    }
    return 0;
}
