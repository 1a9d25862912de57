// The world-map HUD's network panel: the chat page (lines coloured by the
// sender's race, the scroll bar, the edit box that sends to the lobby) and
// the player-list page (one row per present player with the kick button for
// the lobby's owner).

#include "game/screens/gmMRVLobbySession.h"
#include "game/screens/gmMRVWorldMapInterface.h"

#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVPlaySide.h"
#include "gui/zp_wndchat.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_message.h"
#include "script/zp_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Null until SetLobbySession installs a session, so the code below tests it before use. It is a
// plain pointer and nothing here deletes it.
LobbySessionInterface* s_lobbySession = nullptr;

// The row ids are bases: row r uses base + r, so row 2's kick button is 2232. The bases lie 10
// apart, so a row count above 10 would make neighbouring groups overlap.
enum : int32_t
{
    kNetSwitch = 2100,
    kNetChat = 2008,
    kNetPlayers = 2101,
    kNetUnused = 2009,
    kNetChatList = 2010,
    kNetChatEdit = 2011,
    kNetChatScroll = 2012,
    kNetRowIcon = 2200,
    kNetRowName = 2210,
    kNetRowSecond = 2220,
    kNetRowKick = 2230,
    kNetRowCount = 5,
};

constexpr int32_t kChatTextSubmitted = 15;
constexpr int32_t kChatScrolled = 4008;
constexpr int32_t kChatListChanged = 19100;
constexpr int32_t kPageSwitched = 18005;

// Indexed by a side's race, in step with chatColours and chatIcons. Keep the names to the letters
// a to z, because SetUpNetworkPanel upper-cases them by arithmetic.
constexpr const char* kChatRaceNames[6] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};

// Returns the fallback itself when there is no GUI or no parser, so a null fallback can come back
// as null.
const char* ChatMacroText(const char* name, const char* fallback)
{
    ZP_PARSER* parser = g_gui ? g_gui->GetParserData() : nullptr;
    return parser ? parser->GetMacros().GetValue(name, fallback) : fallback;
}

uint32_t ChatMacroColour(const char* name, uint32_t fallback)
{
    uint32_t colour = fallback;
    // The null fallback makes an absent macro fail in the parser just as a malformed one does, and
    // both end in the caller's colour.
    if (!ParseChatColour(ChatMacroText(name, nullptr), colour))
        colour = fallback;
    return colour;
}

// Null or all-blank text gives an empty string, and blanks inside the text stay.
std::string TrimmedChatText(const char* text)
{
    std::string s = text ? text : "";
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = s.find_last_not_of(blanks);
    // Both positions are inclusive, hence the + 1: in "  hi " first is 2 and last is 3, which
    // gives two characters.
    return s.substr(first, last - first + 1);
}

} // namespace

LobbySessionInterface* GetLobbySession()
{
    return s_lobbySession;
}

void SetLobbySession(LobbySessionInterface* lobby)
{
    s_lobbySession = lobby;
}

// Decodes the little-endian record by fixed byte offsets. The text is fetched before anything is
// stored, so a failed read leaves out untouched.
bool ReadLobbyChatMessage(const uint8_t* message, LobbyChatMessage& out)
{
    if (!message)
        return false;
    std::string text;
    if (!GetChatMessageText(message, LoadU32LE(message + 4), text))
        return false;
    out.lobbyId = LoadU64LE(message + 12);
    out.senderId = LoadU64LE(message + 20);
    out.notice = message[40] != 0;
    out.text = text.c_str();
    return true;
}

// Takes decimal, "#" hex and "0x" hex, and writes out only on success. No alpha is added:
// "#FF00FF" and "16711935" both give 0x00FF00FF.
bool ParseChatColour(const char* text, uint32_t& out)
{
    if (!text || !*text)
        return false;
    int base = 10;
    const char* digits = text;
    if (text[0] == '#')
    {
        base = 16;
        digits = text + 1;
    }
    else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        base = 16;
        digits = text + 2;
    }
    // A bare "#" or "0x" has no digits. Signs are refused here because strtoull accepts them and
    // wraps a negative number round to an unrelated large value.
    if (!*digits || *digits == '-' || *digits == '+' || *digits == ' ')
        return false;
    // strtoull sets errno only on an error, so an older value has to be cleared for the test below
    // to mean anything.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, base);
    if (errno != 0 || *end != 0 || value > 0xFFFFFFFFull)
        return false;
    out = uint32_t(value);
    return true;
}

// Loads the colours and icons first, because replaying the chat history through AddChatLine
// already uses the colours. It ends on the chat page, mode 0.
void GMMRV_WORLD_MAP_INTERFACE::SetUpNetworkPanel()
{
    systemChatColour = ChatMacroColour("CHAT_COLOR_SYSTEM", 0xFFFF00FF);
    for (int32_t race = 0; race < 6; ++race)
    {
        std::string upper = kChatRaceNames[race];
        // Turns "empire" into "EMPIRE", so the macros looked up are CHAT_COLOR_EMPIRE and
        // CHAT_ICON_EMPIRE.
        for (char& c : upper)
            c = char(c - 'a' + 'A');
        chatColours[race] = ChatMacroColour(("CHAT_COLOR_" + upper).c_str(), 0xFFFFFFFF);
        chatIcons[race] = ChatMacroText(("CHAT_ICON_" + upper).c_str(), "");
    }
    Send(kNetChatScroll, 5000, 0, 0);
    Send(kNetChatScroll, 5012, 10, 0);
    const float step = -14.0f;
    // The message argument is an integer, so the float travels as its bit pattern, 0xC1600000 for
    // -14.0f. A plain cast would send the integer -14 instead.
    uint32_t bits = 0;
    std::memcpy(&bits, &step, sizeof bits);
    Send(kNetChatScroll, 4009, intptr_t(bits), 0);
    if (s_lobbySession)
        for (const LobbyChatMessage& message : s_lobbySession->GetChatHistory())
            AddChatLine(message);
    Send(kNetSwitch, 18006, 0, 0);
    networkPanelMode = 0;
    Show(kNetChat, true);
    Show(kNetPlayers, false);
}

// A notice gets the system colour and no name. For other lines the sender's id leads to a lobby
// slot, the slot to the side that holds it, and the side's race to the colour. If that chain
// breaks, the line is white and named "net_unknown".
void GMMRV_WORLD_MAP_INTERFACE::AddChatLine(const LobbyChatMessage& message)
{
    CString name;
    uint32_t colour = 0xFFFFFFFF;
    if (message.notice)
        colour = systemChatColour;
    else
    {
        const int32_t slot = s_lobbySession ? s_lobbySession->GetSlotByPlayerId(message.senderId) : -1;
        const MRV_PLAYSIDE* side = nullptr;
        // The slot must be 0 or more before comparing: a side without a slot also yields -1 and
        // would match an unknown sender. The loop stops at the first match.
        if (GMMRVCORE* core = GMMRVCORE::Get(); core && slot >= 0 && s_lobbySession)
            for (uint32_t i = 0; i < core->worldScene.Sides.GetCount() && !side; ++i)
                if (const MRV_PLAYSIDE* candidate = core->worldScene.Sides.Get(i);
                    candidate && s_lobbySession->GetSideSlot(candidate->raceName.GetText()) == slot)
                    side = candidate;
        // A side is found only with a session present, so the session needs no new test here.
        if (side)
        {
            name = s_lobbySession->GetPlayerNameBySlot(slot);
            const int32_t race = int32_t(side->race);
            colour = race >= 0 && race < 6 ? chatColours[race] : 0xFFFFFFFF;
        }
        else
            name = "net_unknown";
    }
    ChatMessage line;
    line.name = name.GetText();
    line.text = message.text.GetText();
    line.nameColour = colour;
    line.textColour = colour;
    // The list receives the address of a local, which is valid only until this function returns.
    Send(kNetChatList, 19000, reinterpret_cast<intptr_t>(&line), 0);
    RefreshChatScroll();
}

// Passes the list's two counts on to the scroll bar. It has to run after each change of the list,
// or the bar keeps the old range.
void GMMRV_WORLD_MAP_INTERFACE::RefreshChatScroll()
{
    const ZPUID list = Control(kNetChatList);
    if (list.IsNull())
        return;
    const intptr_t lines = g_gui->SendMessage(&list, 19002, 0, 0);
    const intptr_t visible = g_gui->SendMessage(&list, 19003, 0, 0);
    Send(kNetChatScroll, 5000, 0, lines);
    Send(kNetChatScroll, 4015, visible, 0);
}

// Returns 0 whether or not the record was used, and ignores records while the screen is closed.
int32_t GMMRV_WORLD_MAP_INTERFACE::OnNetworkMessage(int32_t type, intptr_t record)
{
    if (!isOpen)
        return 0;
    if (type == kLobbyChatMessage)
    {
        LobbyChatMessage message;
        // The record is decoded before its lobby id is compared, and chat from another lobby is
        // dropped.
        if (s_lobbySession && ReadLobbyChatMessage(reinterpret_cast<const uint8_t*>(record), message) &&
            message.lobbyId == s_lobbySession->GetLobbyId())
            AddChatLine(message);
        return 0;
    }
    // The rows are refilled only while the player page shows. Skipping it otherwise loses nothing,
    // since SetPlayerListMode(1) refills them on switching.
    if ((type == 98 || type == 99 || type == 103 || type == 127 || type == 128 || type == 131) &&
        networkPanelMode == 1)
        RefreshPlayerList();
    return 0;
}

void GMMRV_WORLD_MAP_INTERFACE::SendChatLine()
{
    const ZPUID edit = Control(kNetChatEdit);
    if (edit.IsNull())
        return;
    CString text;
    g_gui->GetText(&edit, &text);
    const std::string line = TrimmedChatText(text.GetText());
    // A blank line is not sent, but the box is still emptied and keeps the focus for the next
    // line.
    if (!line.empty() && s_lobbySession)
        s_lobbySession->SendChat(line.c_str());
    g_gui->SetText(&edit, "");
    g_gui->SetFocus(&edit);
}

// 0 is the chat page, 1 the player list, and -1 hides the page switch and the chat.
void GMMRV_WORLD_MAP_INTERFACE::SetPlayerListMode(int32_t mode)
{
    networkPanelMode = mode;
    if (mode == 0)
    {
        Show(kNetChat, true);
        Show(kNetPlayers, false);
    }
    else if (mode == 1)
    {
        Show(kNetChat, false);
        Show(kNetPlayers, true);
        RefreshPlayerList();
    }
    else if (mode == -1)
    {
        Show(kNetSwitch, false);
        Show(kNetChat, false);
    }
}

// Rows are packed from the top: a side without a present player makes FillPlayerRow return false
// and its row goes to the next side. The rows left over are cleared with a null side.
void GMMRV_WORLD_MAP_INTERFACE::RefreshPlayerList()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    int32_t row = 0;
    if (core)
        for (uint32_t i = 0; i < core->worldScene.Sides.GetCount() && row < kNetRowCount; ++i)
            if (FillPlayerRow(row, core->worldScene.Sides.Get(i)))
                ++row;
    for (; row < kNetRowCount; ++row)
        FillPlayerRow(row, nullptr);
}

bool GMMRV_WORLD_MAP_INTERFACE::FillPlayerRow(int32_t row, const MRV_PLAYSIDE* side)
{
    if (row < 0 || row >= kNetRowCount)
        return false;
    const int32_t slot = side && s_lobbySession ? s_lobbySession->GetSideSlot(side->raceName.GetText()) : -1;
    if (!s_lobbySession || !side || slot == -1 || !s_lobbySession->IsSlotPresent(slot))
    {
        for (int32_t id : {kNetRowIcon, kNetRowName, kNetRowSecond, kNetRowKick})
            Show(id + row, false);
        // AnswerKick tests for this -1, so a hidden row can kick nobody.
        kickSlots[row] = -1;
        return false;
    }
    for (int32_t id : {kNetRowIcon, kNetRowName, kNetRowSecond, kNetRowKick})
        Show(id + row, true);
    SetText(kNetRowName + row, s_lobbySession->GetPlayerNameBySlot(slot).GetText());
    const int32_t race = int32_t(side->race);
    const char* icon = race >= 0 && race < 6 ? chatIcons[race].GetText() : "";
    Send(kNetRowIcon + row, kWindowPicture, reinterpret_cast<intptr_t>(icon));
    if (const ZPUID iconWindow = Control(kNetRowIcon + row); !iconWindow.IsNull())
        g_gui->SetTooltip(&iconWindow, TranslateText(side->raceName.GetText(), side->raceName.GetText()));
    // The kick button works only for the lobby's owner and never on the owner's own row. The
    // second button works for anyone on the rows of others.
    const bool local = s_lobbySession->GetLocalUserId() == s_lobbySession->GetPlayerIdBySlot(slot);
    Enable(kNetRowKick + row, s_lobbySession->IsOwner() && !local);
    Enable(kNetRowSecond + row, !local);
    for (int32_t id : {kNetRowKick, kNetRowSecond})
        if (const ZPUID button = Control(id + row); !button.IsNull())
            g_gui->SetWindowField(&button, slot);
    kickSlots[row] = slot;
    return true;
}

// Returns true when the event belonged to the panel, even if nothing came of it.
bool GMMRV_WORLD_MAP_INTERFACE::HandleNetworkEvent(int32_t code, int32_t control, intptr_t value)
{
    if (code == kChatTextSubmitted && control == kNetChatEdit)
    {
        SendChatLine();
        return true;
    }
    // Here value holds the scroll bar's id and control holds the bits of a float position, the
    // reverse of the usual roles.
    if (code == kChatScrolled && value == kNetChatScroll)
    {
        float position = 0.0f;
        const uint32_t bits = uint32_t(control);
        std::memcpy(&position, &bits, sizeof position);
        if (std::isfinite(position))
            Send(kNetChatList, 19004, intptr_t(std::lround(position)), 0);
        return true;
    }
    if (code == kChatListChanged)
    {
        RefreshChatScroll();
        return true;
    }
    if (code == kPageSwitched)
    {
        // For this event control carries the page number, not a control id.
        SetPlayerListMode(control);
        return true;
    }
    return false;
}

// The window's id gives the row: 2232 - 2230 is row 2. False means the window is no kick button; a
// declined kick still returns true.
bool GMMRV_WORLD_MAP_INTERFACE::AnswerKick(int32_t window, int32_t answer)
{
    if (!g_gui || !s_lobbySession)
        return false;
    const int32_t row = g_gui->GetWindowIdByIndex(window) - kNetRowKick;
    if (row < 0 || row >= kNetRowCount)
        return false;
    if (answer == 1 && kickSlots[row] >= 0)
    {
        // The player id is looked up at the moment of the answer, and an invalid id, as for a slot
        // that has lost its player, ends without a kick.
        const uint64_t player = s_lobbySession->GetPlayerIdBySlot(kickSlots[row]);
        if (IsValidNetId(player))
            s_lobbySession->KickMember(player);
    }
    return true;
}
