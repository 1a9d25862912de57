// "zptool screens turntimer": the turn-timer panel stepped over falling
// remaining times, printing what it shows and each warning tick; and
// "zptool screens chat".
#include "zptool_screens_net.h"

#include "core/zptool_core_game.h"
#include "zptool_png.h"
#include "zptool_script_line.h"

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/core/gmMRVMapSources.h"
#include "game/core/view/gmMRVTurnTimerHud.h"
#include "game/screens/gmMRVChatView.h"
#include "game/screens/gmMRVLobbySession.h"
#include "game/units/gmMRVPlaySide.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndchat.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kit/net_lobby_session.h"
#include "net/zp_net_lobby.h"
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

// "zptool screens chat": the chat panels of a mission lobby's members in a
// headless game: the users of a scripted session on the hub, each with its
// panel, whose lines are the lobby's chat entries as the game hands them on.
namespace {

// One member: its panel and its lobby as the game screens ask it (the
// member's mission lobby of the moment, none before it enters one).
struct ChatToolUser
{
    ChatToolUser(LobbySessionDriver& session, const std::string& name)
        : name(name), lobby([&session, name] { return static_cast<LobbyInterface*>(session.LobbyOf(name)); },
                            [&session, name] { return session.IdOf(name); })
    {
    }
    std::string name;
    LobbyInterfaceSession lobby;
    CDynamicArray<ZPUID> windows;
    std::unique_ptr<ChatView> view;
};

std::string ChatLineColour(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", colour);
    return text;
}

// The text of a "VERB NAME TEXT" line: the rest of the line after the name,
// or, when that is one quoted word, its value (which keeps its blanks).
std::string ChatLineText(std::string line, const std::vector<std::string>& words)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    size_t at = line.find_first_not_of(" \t");
    for (int skipped = 0; skipped < 2 && at != std::string::npos; ++skipped)
    {
        at = line.find_first_of(" \t", at);
        if (at != std::string::npos)
            at = line.find_first_not_of(" \t", at);
    }
    const std::string rest = at == std::string::npos ? std::string() : line.substr(at);
    if (words.size() == 3 && !rest.empty() && rest[0] == '"')
        return words[2];
    return rest;
}

class ChatToolRun
{
public:
    explicit ChatToolRun(CoreGame& session);
    ~ChatToolRun()
    {
        for (auto& user : m_users)
            GMMRV_INTERFACE::DestroyWindows(user->windows);
        SetLobbySession(nullptr);
        // The users leave while their panels are still there.
        m_session.reset();
    }
    std::string Line(const std::vector<std::string>& words, const std::string& line);
    void Frames(int32_t count);
    // Hides every panel but the first member's (the one drawn).
    void ShowFirstOnly();

private:
    ChatToolUser* Find(const std::string& name);
    std::string User(const std::string& line, const std::string& name);
    // A message the member's lobby has taken: a chat entry goes to its panel
    // with its session current, the lobby's sides being the game's.
    void Deliver(const std::string& name, const uint8_t* message);
    void Print(ChatToolUser& user);
    CoreGame& m_core;
    std::unique_ptr<LobbySessionDriver> m_session;
    std::vector<std::unique_ptr<ChatToolUser>> m_users;
};

ChatToolRun::ChatToolRun(CoreGame& session) : m_core(session)
{
    LobbySessionOptions options;
    // The maps the game's lobby finds: the program folder's, through the
    // modification manager and the scene reader.
    options.gameMaps = [](MapCatalogueList& maps) {
        CString accepted;
        GetModifications().Load(true, accepted, false, "", "", "", "Resources\\", "System\\");
        InstallMapCatalogueSources();
        const bool loaded = MapCatalogue::Load(maps);
        MapCatalogue::SetSources(nullptr, nullptr);
        MapCatalogue::SetDigester(nullptr);
        return loaded;
    };
    options.onMessage = [this](const std::string& name, const uint8_t* message) { Deliver(name, message); };
    m_session = MakeLobbySession(options, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
}

ChatToolUser* ChatToolRun::Find(const std::string& name)
{
    for (auto& user : m_users)
        if (user->name == name)
            return user.get();
    return nullptr;
}

void ChatToolRun::Deliver(const std::string& name, const uint8_t* message)
{
    ChatToolUser* user = Find(name);
    LobbyChatMessage chat;
    if (!user || LoadU32LE(message) != uint32_t(kLobbyChatMessage) || !ReadLobbyChatMessage(message, chat))
        return;
    if (MissionLobby* lobby = m_session->LobbyOf(name))
        for (const LobbySide& side : lobby->GetGameSetup().sides)
            if (!side.side.empty() && side.kind != 0)
                if (MRV_PLAYSIDE* playside = m_core.Core().worldScene.GetOrAddPlaySide(side.side.c_str()))
                    playside->playerType = 1;
    SetLobbySession(&user->lobby);
    user->view->OnLobbyChatMessage(chat);
    SetLobbySession(nullptr);
}

void ChatToolRun::Frames(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        m_core.Frame(20);
        for (auto& user : m_users)
        {
            SetLobbySession(&user->lobby);
            user->view->Update(0.02f);
        }
        SetLobbySession(nullptr);
    }
}

void ChatToolRun::ShowFirstOnly()
{
    for (size_t i = 1; i < m_users.size(); ++i)
    {
        for (const ZPUID& window : m_users[i]->windows)
            g_gui->ShowWindow(&window, 2);
        m_users[i]->view->state = 0;
    }
}

std::string ChatToolRun::User(const std::string& line, const std::string& name)
{
    if (Find(name))
        return "user " + name + " twice";
    std::string error;
    if (!m_session->Line(line, error))
        return error;
    auto user = std::make_unique<ChatToolUser>(*m_session, name);
    if (!g_gui || !g_gui->LoadLayout(&user->windows, "system\\MRVChatPanel.rs", nullptr, nullptr, 0) ||
        user->windows.GetCount() == 0)
        return "the chat panel layout did not load";
    user->view = std::make_unique<ChatView>();
    ChatToolUser& added = *user;
    m_users.push_back(std::move(user));
    SetLobbySession(&added.lobby);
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

std::string ChatToolRun::Line(const std::vector<std::string>& words, const std::string& line)
{
    const std::string& verb = words[0];
    if (verb == "user")
        return words.size() == 2 ? User(line, words[1]) : "user NAME";
    if (verb == "frames")
    {
        int32_t count = 0;
        if (words.size() != 2 || !ToolParseInt(words[1], 0, 100000, count))
            return "frames N";
        Frames(count);
        return "";
    }
    const bool panelLine = verb == "show" || verb == "hide" || verb == "type" || verb == "enter" || verb == "view";
    if (!panelLine && verb != "chat")
    {
        // The session's own lines.
        std::string error;
        return m_session->Line(line, error) ? "" : error;
    }
    if (words.size() < 2)
        return "no user";
    ChatToolUser* user = Find(words[1]);
    if (!user)
        return "no user " + words[1];
    if (verb == "chat")
    {
        // As the session's chat line, the tool's quoting understood.
        MissionLobby* lobby = m_session->LobbyOf(user->name);
        if (!lobby)
            return user->name + " is in no lobby";
        if (words.size() < 3)
            return "chat NAME TEXT";
        lobby->SendChat(ChatLineText(line, words));
        m_session->Settle();
        return "";
    }
    SetLobbySession(&user->lobby);
    std::string error;
    if (verb == "show" && (words.size() == 2 || (words.size() == 3 && words[2] == "one")))
        user->view->Show(words.size() == 3);
    else if (verb == "hide" && words.size() == 2)
        user->view->Hide();
    else if (verb == "type" && words.size() >= 3)
        g_gui->SetText(&user->view->input, ChatLineText(line, words).c_str());
    else if (verb == "enter" && words.size() == 2)
        ChatView::OnPanelEvent(g_gui->GetWindowIndex(&user->view->input), 15, kChatViewInput, 0);
    else if (verb == "view" && words.size() == 2)
        Print(*user);
    else
        error = "unknown line " + verb;
    SetLobbySession(nullptr);
    // What Enter sent reaches every member.
    if (error.empty() && verb == "enter")
        m_session->Settle();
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
    CoreGame session;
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
            [&run](const std::vector<std::string>& words, const std::string& line) { return run.Line(words, line); },
            "error line ");
        if (rc == 0 && !out.empty())
        {
            // The first member's panel is the one drawn.
            run.ShowFirstOnly();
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
