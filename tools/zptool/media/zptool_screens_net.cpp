// "zptool screens turntimer": the turn-timer panel stepped over falling
// remaining times, printing what it shows and each warning tick; and
// "zptool screens chat".
#include "zptool_screens_net.h"

#include "zptool_core_session.h"
#include "zptool_png.h"
#include "zptool_script_line.h"

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/core/gmMRVTurnTimerHud.h"
#include "game/screens/gmMRVChatView.h"
#include "game/screens/gmMRVLobbySession.h"
#include "game/units/gmMRVPlaySide.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndchat.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "net/zp_net_settings.h"

#include <Headers/igui.h>

#include <memory>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

std::vector<float> s_timerTicks;

void KeepTimerTick(float volume)
{
    s_timerTicks.push_back(volume);
}

// NAME=VALUE for one of the network settings.
bool SetNetSetting(const std::string& assignment)
{
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    uint32_t count = 0;
    const NetSettingView* settings = GetNetSettings(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (strcasecmp(settings[i].name, name.c_str()) != 0)
            continue;
        if (settings[i].number)
            return ToolParseFloat(value, *settings[i].number);
        if (settings[i].integer)
            return ToolParseInt(value, INT32_MIN, INT32_MAX, *settings[i].integer);
    }
    return false;
}

} // namespace

int ScreensTurntimerCommand(const ZpToolArgs& args)
{
    float from = 0.0f;
    float dt = 0.0f;
    int32_t frames = -1;
    bool remote = false;
    bool hasFrom = false;
    bool hasDt = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--from" && hasValue)
            hasFrom = ToolParseFloat(args[++i], from);
        else if (args[i] == "--dt" && hasValue)
            hasDt = ToolParseFloat(args[++i], dt);
        else if (args[i] == "--frames" && hasValue)
        {
            if (!ToolParseInt(args[++i], 0, 1000000, frames))
                return ToolUsage("screens");
        }
        else if (args[i] == "--remote")
            remote = true;
        else if (args[i] == "--set" && hasValue)
        {
            if (!SetNetSetting(args[++i]))
                return ToolFail("--set: no network setting '%s'", args[i].c_str());
        }
        else
            return ToolUsage("screens");
    }
    if (!hasFrom || !hasDt || frames < 0)
        return ToolUsage("screens");
    TurnTimerHud hud;
    hud.tickHook = &KeepTimerTick;
    std::string shown;
    for (int32_t frame = 0; frame < frames; ++frame)
    {
        s_timerTicks.clear();
        hud.Update(from - dt * float(frame), !remote, dt);
        const std::string text = hud.GetText().GetText() ? hud.GetText().GetText() : "";
        if (frame == 0 || text != shown)
            std::printf("show %s\n", text.empty() ? "-" : text.c_str());
        shown = text;
        for (float volume : s_timerTicks)
            std::printf("tick %.4f\n", double(volume));
    }
    std::fflush(stdout);
    return 0;
}

// "zptool screens chat": the chat panels of the members of one lobby room in
// a headless game, driven by a script.
namespace {

struct ChatToolRoom;

// One member: its lobby session (its own id as the local one), its side's
// race and its chat panel.
class ChatToolUser final : public LobbySessionInterface
{
public:
    ChatToolUser(ChatToolRoom& room, std::string name, int32_t slot) : m_room(room), name(std::move(name)), slot(slot)
    {
    }
    uint64_t GetLobbyId() override { return 1; }
    uint64_t GetPlayerIdBySlot(int32_t s) override { return 3001 + uint64_t(s); }
    int32_t GetSlotByPlayerId(uint64_t player) override;
    CString GetPlayerNameBySlot(int32_t s) override;
    bool IsOwner() override { return slot == 0; }
    void KickMember(uint64_t) override {}
    void SendChat(const char* text) override;
    std::vector<LobbyChatMessage> GetChatHistory() override;
    uint64_t GetLocalUserId() override { return 3001 + uint64_t(slot); }
    int32_t GetSideSlot(const char* side) override;
    bool IsSlotPresent(int32_t) override { return true; }

    ChatToolRoom& m_room;
    std::string name;
    int32_t slot = 0;
    std::string race;
    CDynamicArray<ZPUID> windows;
    std::unique_ptr<ChatView> view;
};

struct ChatToolRoom
{
    std::vector<std::unique_ptr<ChatToolUser>> users;
    std::vector<LobbyChatMessage> history;

    ChatToolUser* Find(const std::string& name)
    {
        for (auto& user : users)
            if (strcasecmp(user->name.c_str(), name.c_str()) == 0)
                return user.get();
        return nullptr;
    }
    // Every member's panel gets the message with its own session current.
    void Deliver(const LobbyChatMessage& message)
    {
        history.push_back(message);
        for (auto& user : users)
        {
            SetLobbySession(user.get());
            user->view->OnLobbyChatMessage(message);
        }
        SetLobbySession(nullptr);
    }
};

int32_t ChatToolUser::GetSlotByPlayerId(uint64_t player)
{
    return player >= 3001 && player < 3001 + m_room.users.size() ? int32_t(player - 3001) : -1;
}

CString ChatToolUser::GetPlayerNameBySlot(int32_t s)
{
    return s >= 0 && size_t(s) < m_room.users.size() ? CString(m_room.users[size_t(s)]->name.c_str()) : CString("");
}

void ChatToolUser::SendChat(const char* text)
{
    LobbyChatMessage message;
    message.lobbyId = 1;
    message.senderId = GetLocalUserId();
    message.text = text;
    m_room.Deliver(message);
}

std::vector<LobbyChatMessage> ChatToolUser::GetChatHistory()
{
    return m_room.history;
}

int32_t ChatToolUser::GetSideSlot(const char* side)
{
    for (auto& user : m_room.users)
        if (!user->race.empty() && side && strcasecmp(user->race.c_str(), side) == 0)
            return user->slot;
    return -1;
}

std::string ChatLineColour(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", colour);
    return text;
}

class ChatToolRun
{
public:
    ChatToolRun(CoreSession& session) : m_session(session) {}
    ~ChatToolRun()
    {
        for (auto& user : m_room.users)
            GMMRV_INTERFACE::DestroyWindows(user->windows);
        SetLobbySession(nullptr);
    }
    std::string Line(const std::vector<std::string>& words);
    void Frames(int32_t count);
    ChatToolRoom m_room;

private:
    std::string User(const std::vector<std::string>& words);
    void Print(ChatToolUser& user);
    CoreSession& m_session;
};

void ChatToolRun::Frames(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        m_session.Frame(20);
        for (auto& user : m_room.users)
        {
            SetLobbySession(user.get());
            user->view->Update(0.02f);
        }
        SetLobbySession(nullptr);
    }
}

std::string ChatToolRun::User(const std::vector<std::string>& words)
{
    if (words.size() < 2 || words.size() > 3)
        return "user NAME [RACE]";
    if (m_room.Find(words[1]))
        return "user " + words[1] + " twice";
    auto user = std::make_unique<ChatToolUser>(m_room, words[1], int32_t(m_room.users.size()));
    if (words.size() == 3 && words[2] != "-")
    {
        if (GetRaceIdByName(words[2].c_str()) == MRV_RACE_NONE)
            return "no race " + words[2];
        user->race = words[2];
        if (MRV_PLAYSIDE* side = m_session.Core().worldScene.GetOrAddPlaySide(words[2].c_str()))
            side->playerType = 1;
    }
    if (!g_gui || !g_gui->LoadLayout(&user->windows, "system\\MRVChatPanel.rs", nullptr, nullptr, 0) ||
        user->windows.GetCount() == 0)
        return "the chat panel layout did not load";
    user->view = std::make_unique<ChatView>();
    ChatToolUser& added = *user;
    m_room.users.push_back(std::move(user));
    SetLobbySession(&added);
    added.view->Init(added.windows[0]);
    SetLobbySession(nullptr);
    return "";
}

void ChatToolRun::Print(ChatToolUser& user)
{
    auto* chat = dynamic_cast<zpwndchat*>(g_gui ? g_gui->GetWindowPtr(&user.view->lines) : nullptr);
    if (chat)
        for (const zpwndchat::Entry& entry : chat->entries)
            std::printf("line %s %s: %s\n", ChatLineColour(entry.nameColour).c_str(),
                        entry.name.GetText() ? entry.name.GetText() : "", entry.text.GetText() ? entry.text.GetText() : "");
    std::printf("unread %d\nstate %d\n", user.view->unread ? 1 : 0, int(user.view->state));
}

std::string ChatToolRun::Line(const std::vector<std::string>& words)
{
    const std::string& verb = words[0];
    if (verb == "user")
        return User(words);
    if (verb == "frames")
    {
        int32_t count = 0;
        if (words.size() != 2 || !ToolParseInt(words[1], 0, 100000, count))
            return "frames N";
        Frames(count);
        return "";
    }
    if (words.size() < 2)
        return "no user";
    ChatToolUser* user = m_room.Find(words[1]);
    if (!user)
        return "no user " + words[1];
    SetLobbySession(user);
    std::string error;
    if (verb == "show" && (words.size() == 2 || (words.size() == 3 && words[2] == "one")))
        user->view->Show(words.size() == 3);
    else if (verb == "hide" && words.size() == 2)
        user->view->Hide();
    else if (verb == "type" && words.size() == 3)
        g_gui->SetText(&user->view->input, words[2].c_str());
    else if (verb == "chat" && words.size() == 3)
        user->SendChat(words[2].c_str());
    else if (verb == "enter" && words.size() == 2)
        ChatView::OnPanelEvent(g_gui->GetWindowIndex(&user->view->input), 15, kChatViewInput, 0);
    else if (verb == "view" && words.size() == 2)
        Print(*user);
    else
        error = "unknown line " + verb;
    SetLobbySession(nullptr);
    return error;
}

} // namespace

int ScreensChatCommand(const ZpToolArgs& args)
{
    CoreOptions core;
    std::string out;
    std::string script;
    ZpToolArgs rest{args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--out" && i + 1 < args.size())
            out = args[++i];
        else
            rest.push_back(args[i]);
    }
    if (!ParseCoreOptions(rest, core) || core.words.size() != 1)
        return ToolUsage("screens");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(core.words[0], bytes))
        return 1;
    core.gui = true;
    core.backend = out.empty() ? "null" : "gl";
    core.width = 1280;
    core.height = 1024;
    CoreSession session;
    if (!session.Start(core))
        return 1;
    session.SetDrawScene(!out.empty());
    // The kernel's step is the frame's, as in screens run: the picture does not
    // depend on the machine's speed.
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = 0.02f;
    // The members chat in the main menu, as screens shot starts it: the
    // start-up videos would end, and the menu clear the sides, at a moment
    // that depends on the machine's speed.
    session.Core().SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    session.Frame(20);
    int rc = 0;
    {
        ChatToolRun run(session);
        session.Core().networkGame = 1;
        rc = ToolRunScriptLines(
            std::string(bytes.begin(), bytes.end()),
            [&run](const std::vector<std::string>& words) { return run.Line(words); }, "error line ");
        if (rc == 0 && !out.empty())
        {
            // The first member's panel is the one drawn.
            for (size_t i = 1; i < run.m_room.users.size(); ++i)
                for (const ZPUID& window : run.m_room.users[i]->windows)
                    g_gui->ShowWindow(&window, 2);
            for (size_t i = 1; i < run.m_room.users.size(); ++i)
                run.m_room.users[i]->view->state = 0;
            run.Frames(2);
            PngImage picture;
            ZP_GRAPHICS* graphics = session.Graphics();
            if (!graphics || !ReadBackBuffer(graphics->GetDevice(), picture) || !WriteToolPng(out, picture))
                rc = ToolFail("cannot write '%s'", out.c_str());
        }
    }
    session.Close();
    std::fflush(stdout);
    return rc;
}
