// The in-game chat panel against a lobby session double: the slide states,
// show while shown, lines by sender (race colour, unknown member, notice,
// another lobby), the unread flag, the history at binding, and Enter with a
// one-message panel and an empty line.
#include "game/screens/gmMRVChatView.h"
#include "game/screens/gmMRVLobbySession.h"
#include "game/units/gmMRVPlaySide.h"
#include "gui/zp_wndchat.h"
#include "screens/front_end_support.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Slots 0-5 are the races' players 2001-2006; the local user is slot 1.
class ChatViewLobby final : public LobbySessionInterface
{
public:
    std::vector<LobbyChatMessage> history;
    std::vector<std::string> sent;
    uint64_t GetLobbyId() override { return 55; }
    uint64_t GetPlayerIdBySlot(int32_t slot) override { return 2001 + uint64_t(slot); }
    int32_t GetSlotByPlayerId(uint64_t player) override
    {
        return player >= 2001 && player < 2007 ? int32_t(player - 2001) : -1;
    }
    CString GetPlayerNameBySlot(int32_t slot) override { return CString(("Member" + std::to_string(slot)).c_str()); }
    bool IsOwner() override { return false; }
    void KickMember(uint64_t) override {}
    void SendChat(const char* text) override { sent.emplace_back(text); }
    std::vector<LobbyChatMessage> GetChatHistory() override { return history; }
    uint64_t GetLocalUserId() override { return 2002; }
    int32_t GetSideSlot(const char* side) override
    {
        const std::map<std::string, int32_t> slots = {{"empire", 1}, {"elves", 2}};
        const auto it = slots.find(side ? side : "");
        return it == slots.end() ? -1 : it->second;
    }
    bool IsSlotPresent(int32_t) override { return true; }
};

LobbyChatMessage ChatLine(uint64_t lobby, uint64_t sender, const char* text, bool notice = false)
{
    LobbyChatMessage message;
    message.lobbyId = lobby;
    message.senderId = sender;
    message.text = text;
    message.notice = notice;
    return message;
}

class ChatViewPanel : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        SetLobbySession(&lobby);
        core->networkGame = 1;
        for (const char* race : {"empire", "elves"})
            core->worldScene.GetOrAddPlaySide(race)->playerType = 1;
        lobby.history = {ChatLine(55, 2003, "from history")};
        ASSERT_TRUE(gui.LoadLayout(&windows, "system\\MRVChatPanel.rs", nullptr, nullptr, 0));
        view.Init(windows[0]);
    }
    void TearDown() override
    {
        GMMRV_INTERFACE::DestroyWindows(windows);
        SetLobbySession(nullptr);
        FrontEndTest::TearDown();
    }
    std::vector<zpwndchat::Entry> Entries()
    {
        auto* chat = dynamic_cast<zpwndchat*>(gui.GetWindowPtr(&view.lines));
        EXPECT_NE(chat, nullptr);
        return chat ? chat->entries : std::vector<zpwndchat::Entry>{};
    }
    void Enter(const char* text)
    {
        gui.SetText(&view.input, text);
        ChatView::OnPanelEvent(gui.GetWindowIndex(&view.input), 15, kChatViewInput, 0);
    }

    ChatViewLobby lobby;
    CDynamicArray<ZPUID> windows;
    ChatView view;
};

TEST_F(ChatViewPanel, SlidesThroughItsStatesAndShowWhileShownKeepsTheState)
{
    // The layout's place is the shown one; hidden, the panel lies below it.
    const RECT shown = view.shownRect;
    EXPECT_EQ(shown.bottom - shown.top, 220);
    EXPECT_EQ(view.hiddenRect.top, shown.bottom);
    EXPECT_FALSE(gui.IsVisible(&windows[0])) << "bound hidden";
    view.Show(false);
    EXPECT_EQ(view.state, 3);
    view.Update(0.1f);
    EXPECT_NEAR(view.slide, 0.2f, 1e-6f);
    EXPECT_TRUE(gui.IsVisible(&windows[0]));
    view.Hide();
    EXPECT_EQ(view.state, 1) << "hide during showing turns back";
    view.Show(false);
    EXPECT_EQ(view.state, 3) << "show during hiding turns back";
    for (int i = 0; i < 5; ++i)
        view.Update(0.1f);
    EXPECT_EQ(view.state, 2);
    EXPECT_FLOAT_EQ(view.slide, 1.0f);
    RECT now{};
    gui.GetWindowRect(&windows[0], &now);
    EXPECT_EQ(now.top, shown.top);
    EXPECT_EQ(now.bottom, shown.bottom);
    view.Show(true);
    EXPECT_EQ(view.state, 2) << "show while shown only takes the flag";
    EXPECT_TRUE(view.oneMessage);
    view.Hide();
    EXPECT_FALSE(view.oneMessage);
    for (int i = 0; i < 6; ++i)
        view.Update(0.1f);
    EXPECT_EQ(view.state, 0);
    EXPECT_FALSE(gui.IsVisible(&windows[0]));
}

TEST_F(ChatViewPanel, LinesTakeTheSendersRaceColourOrUnknownAndOnlyOthersAreUnread)
{
    view.raceColours[1] = 0xFF3060F0u; // the empire
    view.raceColours[2] = 0xFF30F060u; // the elves
    const struct
    {
        LobbyChatMessage message;
        const char* name;
        uint32_t colour;
        bool unread;
    } cases[] = {
        {ChatLine(55, 2002, "mine"), "Member1", 0xFF3060F0u, false},
        {ChatLine(55, 2003, "theirs"), "Member2", 0xFF30F060u, true},
        {ChatLine(55, 2005, "no side"), "net_unknown", 0xFFFFFFFFu, true},
        {ChatLine(55, 9, "stranger"), "net_unknown", 0xFFFFFFFFu, true},
        {ChatLine(55, 2003, "joined", true), "", 0xFFFF00FFu, true},
    };
    for (const auto& c : cases)
    {
        view.unread = false;
        const size_t before = Entries().size();
        view.OnLobbyChatMessage(c.message);
        const std::vector<zpwndchat::Entry> entries = Entries();
        ASSERT_EQ(entries.size(), before + 1) << c.message.text.GetText();
        EXPECT_STREQ(entries.back().name.GetText(), c.name) << c.message.text.GetText();
        EXPECT_EQ(entries.back().nameColour, c.colour) << c.message.text.GetText();
        EXPECT_EQ(entries.back().textColour, c.colour) << c.message.text.GetText();
        EXPECT_EQ(view.unread, c.unread) << c.message.text.GetText();
    }
    const size_t before = Entries().size();
    view.OnLobbyChatMessage(ChatLine(56, 2003, "another lobby"));
    EXPECT_EQ(Entries().size(), before);
    EXPECT_STREQ(Entries().front().text.GetText(), "from history");
    // Fully shown, the unread flag clears every frame.
    view.unread = true;
    view.Show(false);
    for (int i = 0; i < 6; ++i)
        view.Update(0.1f);
    EXPECT_FALSE(view.unread);
}

TEST_F(ChatViewPanel, EnterSendsTrimmedTextAndHidesAOneMessagePanel)
{
    const struct
    {
        bool one;
        const char* typed;
        std::vector<std::string> sent;
        int32_t state;
        const char* left;
    } cases[] = {
        {true, "  hello \t", {"hello"}, 1, ""},
        {true, " \r\n ", {}, 1, " \r\n "},
        {false, "again", {"again"}, 2, ""},
        {false, "", {}, 2, ""},
    };
    for (const auto& c : cases)
    {
        lobby.sent.clear();
        view.Show(c.one);
        for (int i = 0; i < 6; ++i)
            view.Update(0.1f);
        ASSERT_EQ(view.state, 2);
        Enter(c.typed);
        EXPECT_EQ(lobby.sent, c.sent) << c.typed;
        EXPECT_EQ(view.state, c.state) << c.typed;
        CString left;
        gui.GetText(&view.input, &left);
        EXPECT_STREQ(left.GetText() ? left.GetText() : "", c.left) << c.typed;
        view.Hide();
        for (int i = 0; i < 6; ++i)
            view.Update(0.1f);
    }
}

} // namespace
