// The world-map HUD's network panel against a lobby session double: chat
// lines of this lobby and another, their names and colours, trimmed sending,
// the player rows of present players only, the kick for the lobby's owner,
// and chat colour macros that do not parse.

#include "game/screens/gmMRVLobbySession.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/screens/gmMRVWorldMapInterface.h"
#include "game/units/gmMRVPlaySide.h"
#include "base/binary_io.h"
#include "gui/zp_wndchat.h"
#include "kernel/zp_random.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_message.h"
#include "screens/front_end_support.h"

#include <map>
#include <string>
#include <vector>

namespace {

// A lobby of six slots whose answers the test sets; it keeps what it was
// asked to send and whom to kick.
class FakeLobby final : public LobbySessionInterface
{
public:
    uint64_t lobby = 777;
    bool owner = true;
    uint64_t localUser = 1002; // slot 1, the empire
    std::map<std::string, int32_t> sideSlots;
    std::map<int32_t, bool> present;
    std::vector<LobbyChatMessage> history;
    std::vector<std::string> sent;
    std::vector<uint64_t> kicked;

    uint64_t GetLobbyId() override { return lobby; }
    // Slots 0 to 4 give 1001 to 1005, while slot 5 gives 3, an id too small to be a usable network
    // id. The kick test relies on that odd slot.
    uint64_t GetPlayerIdBySlot(int32_t slot) override { return slot == 5 ? 3 : 1001 + uint64_t(slot); }
    int32_t GetSlotByPlayerId(uint64_t player) override
    {
        // The inverse of the lookup above for slots 0 to 4 only: 1003 gives slot 2, but 3 gives -1
        // like any stranger.
        return player >= 1001 && player < 1007 ? int32_t(player - 1001) : -1;
    }
    CString GetPlayerNameBySlot(int32_t slot) override { return CString(("Player" + std::to_string(slot)).c_str()); }
    bool IsOwner() override { return owner; }
    void KickMember(uint64_t player) override { kicked.push_back(player); }
    void SendChat(const char* text) override { sent.emplace_back(text); }
    std::vector<LobbyChatMessage> GetChatHistory() override { return history; }
    uint64_t GetLocalUserId() override { return localUser; }
    int32_t GetSideSlot(const char* side) override
    {
        // find() keeps the lookup from adding sides, so a side the test never registered answers
        // -1 instead of slot 0.
        auto it = sideSlots.find(side);
        return it == sideSlots.end() ? -1 : it->second;
    }
    // operator[] enters an unknown slot as false, so a slot counts as absent until a test marks it
    // present.
    bool IsSlotPresent(int32_t slot) override { return present[slot]; }
};

class QuietHudServices final : public WorldMapHudServices
{
public:
    intptr_t GetMinimap() override { return 0; }
    int32_t GetFogSetting() override { return 0; }
    void SetFogSetting(int32_t) override {}
    int32_t GetFogMode() override { return 3; }
    void SetFogMode(int32_t) override {}
    void UpdateFog() override {}
    bool IsCameraLocked() override { return false; }
    void SetCameraTarget(float, float, float) override {}
    void CentreOnTown(const ZPUID&) override {}
};

// A chat line in the form GetChatHistory() returns, for lines that are already there when the
// panel opens; RawChat makes the form that arrives later.
LobbyChatMessage Chat(uint64_t lobby, uint64_t sender, const char* text, bool notice = false)
{
    LobbyChatMessage message;
    message.lobbyId = lobby;
    message.senderId = sender;
    message.text = text;
    message.notice = notice;
    return message;
}

// The same line as the network delivers it (type 120), with the lobby id
// the receiving transport fills in.
std::vector<uint8_t> RawChat(uint64_t lobby, uint64_t sender, const char* text, bool notice = false)
{
    std::vector<uint8_t> message = BuildLobbyChatMessage(sender, text, nullptr, nullptr, notice ? 1 : 0);
    // The builder takes no lobby id, so it is written afterwards as eight little-endian bytes at
    // offset 12. Without it the screen could not tell this lobby's lines from another's.
    StoreU64LE(message.data() + 12, lobby);
    return message;
}

class WorldMapNetworkPanel : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Both doubles are installed before the screen is fetched, so whatever it asks of them
        // from then on reaches the test's objects.
        SetWorldMapHudServices(&services);
        SetLobbySession(&lobby);
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        core->networkGame = 1;
        const char* races[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};
        for (int32_t i = 0; i < 6; ++i)
        {
            MRV_PLAYSIDE* side = core->worldScene.GetOrAddPlaySide(races[i]);
            side->playerType = i == 1 ? 1 : 2;
            // Side, slot and player share one index: "elves" is slot 2, which is player 1003 and
            // "Player2". The colour and name checks below follow this chain.
            lobby.sideSlots[races[i]] = i;
            lobby.present[i] = true;
        }
        core->worldScene.CurrentSide = "empire";
        hud = Screen<GMMRV_WORLD_MAP_INTERFACE>("WorldMapInterface");
    }
    void TearDown() override
    {
        // The screens close while the doubles are still installed; only then are the pointers
        // cleared, because the doubles are members of the fixture and die with it.
        core->CloseAllInterfaces(nullptr);
        if (hud)
            hud->Close();
        SetLobbySession(nullptr);
        SetWorldMapHudServices(nullptr);
        FrontEndTest::TearDown();
    }
    // Returns a copy of the entries, so a result stays valid when later messages change the chat
    // window. A missing window is reported with EXPECT, since gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    std::vector<zpwndchat::Entry> ChatEntries()
    {
        const ZPUID list = Window(hud->windows, 2010);
        auto* chat = dynamic_cast<zpwndchat*>(gui.GetWindowPtr(&list));
        EXPECT_NE(chat, nullptr);
        return chat ? chat->entries : std::vector<zpwndchat::Entry>{};
    }
    // Puts the text into the edit box first and then hands the event straight to the screen, whose
    // handler takes what the box holds at that moment.
    void Submit(const std::string& text)
    {
        const ZPUID edit = Window(hud->windows, 2011);
        gui.SetText(&edit, text.c_str());
        hud->OnGuiEvent(gui.GetWindowIndex(&edit), 15, 2011, 0);
    }

    QuietHudServices services;
    FakeLobby lobby;
    GMMRV_WORLD_MAP_INTERFACE* hud = nullptr;
};

TEST_F(WorldMapNetworkPanel, ChatLinesOfThisLobbyCarryTheSendersNameAndRaceColour)
{
    // Has to be in the history before the screen is shown, as it is expected to be the first
    // entry.
    lobby.history.push_back(Chat(777, 0, "welcome", true));
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    EXPECT_EQ(hud->networkPanelMode, 0);
    EXPECT_TRUE(Shown(hud->windows, 2008));
    EXPECT_FALSE(Shown(hud->windows, 2101));

    // The lines come as the network delivers them: through the core's
    // notice handler, which hands every notice to the open screens.
    std::vector<uint8_t> mine = RawChat(777, 1001 + 2, "hello");
    std::vector<uint8_t> other = RawChat(778, 1001 + 2, "not here");
    std::vector<uint8_t> stranger = RawChat(777, 99, "who am I");
    std::vector<uint8_t> cut = RawChat(777, 1001 + 2, "cut short");
    StoreU32LE(cut.data() + 28, 4000); // its text lies outside the message
    for (std::vector<uint8_t>* message : {&mine, &other, &stranger, &cut})
        core->Net().Net_HandleMessage(ZP_NM_LOBBY_CHAT_MSG, message->data());
    // A chat notice without a message must be survived and must add no line.
    hud->OnNetworkMessage(kLobbyChatMessage, 0);

    const std::vector<zpwndchat::Entry> entries = ChatEntries();
    // One history line and five deliveries leave three entries: the line of lobby 778, the cut one
    // and the null one drop out. The check is an ASSERT because the entries are indexed right
    // after it.
    ASSERT_EQ(entries.size(), 3u) << "the history, this lobby's line and the stranger's; not the other lobby's";
    EXPECT_EQ(std::string(entries[0].text.GetText()), "welcome");
    EXPECT_EQ(entries[0].nameColour, 0xFFFF00FFu) << "a notice in the system colour";
    EXPECT_EQ(std::string(entries[1].name.GetText()), "Player2");
    EXPECT_EQ(entries[1].nameColour, 0xFF60FF80u) << "the elves' colour of the layout";
    EXPECT_EQ(entries[1].textColour, entries[1].nameColour);
    // Sender 99 has no slot, so there is neither a player name nor a race colour to take; the line
    // still appears, under a fallback name and in white.
    EXPECT_EQ(std::string(entries[2].name.GetText()), "net_unknown");
    EXPECT_EQ(entries[2].nameColour, 0xFFFFFFFFu);
}

TEST_F(WorldMapNetworkPanel, ChatTextIsTrimmedAndBlankTextIsNotSent)
{
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    const struct
    {
        std::string typed;
        std::vector<std::string> sent;
    } cases[] = {
        {"  hello there \t", {"hello there"}},
        {" \t\r\n ", {}},
        {"", {}},
        {"\r\nx\r\n", {"x"}},
    };
    for (const auto& c : cases)
    {
        lobby.sent.clear();
        Submit(c.typed);
        EXPECT_EQ(lobby.sent, c.sent) << "[" << c.typed << "]";
        EXPECT_EQ(Text(hud->windows, 2011), "") << "the box is emptied all the same";
    }
    // Any bytes of any length go through without harm.
    RANDOM random{"chat_fuzz"};
    random.Sync(11);
    for (int32_t round = 0; round < 40; ++round)
    {
        // Lengths stay below 3000, and the bytes run from 1 to 255: a zero is left out because
        // c_str() would end the text there.
        std::string bytes(size_t(random.Next() % 3000), '\0');
        for (char& c : bytes)
            c = char(1 + random.Next() % 255);
        lobby.sent.clear();
        Submit(bytes);
        // One submit sends at most one line; none is right too, when the bytes are all blanks or
        // there are none.
        ASSERT_LE(lobby.sent.size(), 1u);
        // The same bytes then come back as a received line, so the display path meets them as well
        // as the sending path. The buffer must outlive the call, which gets only its address.
        const std::vector<uint8_t> back = RawChat(777, 1001, bytes.c_str());
        hud->OnNetworkMessage(kLobbyChatMessage, reinterpret_cast<intptr_t>(back.data()));
    }
    EXPECT_FALSE(ChatEntries().empty());
}

TEST_F(WorldMapNetworkPanel, PlayerListShowsFiveRowsOfPresentPlayersAndKicksForTheOwner)
{
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    // Set before the panel switches to the player list, so the rows are first filled without slot
    // 0 and row 0 shows slot 1.
    lobby.present[0] = false;
    hud->OnGuiEvent(0, 18005, 1, 0);
    EXPECT_EQ(hud->networkPanelMode, 1);
    EXPECT_FALSE(Shown(hud->windows, 2008));
    for (int32_t row = 0; row < 5; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_TRUE(Shown(hud->windows, 2210 + row));
        EXPECT_EQ(Text(hud->windows, 2210 + row), "Player" + std::to_string(row + 1)) << "the absent slot 0 is skipped";
        // Row 0 is slot 1, id 1002, the local user. Row 4 holds the unusable id 3 and its button
        // is still enabled; that id is turned down only when the kick is confirmed.
        EXPECT_EQ(Enabled(hud->windows, 2230 + row), row != 0) << "no kick on the owner's own row (slot 1)";
    }

    lobby.present[0] = true;
    lobby.owner = false;
    // Changing the double tells the screen nothing; this message makes it read presence and
    // ownership again.
    hud->OnNetworkMessage(103, 0);
    for (int32_t row = 0; row < 5; ++row)
        EXPECT_FALSE(Enabled(hud->windows, 2230 + row)) << "others see no kick at all, row " << row;
    // With slot 0 back, rows 0 to 4 show slots 0 to 4, so the last row moves from Player5 to
    // Player4 and slot 5 gets no row.
    EXPECT_EQ(Text(hud->windows, 2214), "Player4") << "six players fill only five rows";
}

TEST_F(WorldMapNetworkPanel, KickAsksAndKicksOnlyAUsablePlayerOnYes)
{
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    hud->OnGuiEvent(0, 18005, 1, 0);
    const struct
    {
        int32_t row;
        int32_t answer;
        // With everyone present row 2 is slot 2, id 1003: answer 1 kicks it and answer 2 does not.
        // Row 4 is answered with 1 as well, yet nobody may be kicked.
        std::vector<uint64_t> kicked;
    } cases[] = {{2, 1, {1003}}, {2, 2, {}}, {4, 1, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.row) + " answer " + std::to_string(c.answer));
        lobby.kicked.clear();
        if (c.row == 4)
        {
            // Slot 5 holds a player id of 3: no usable network id.
            lobby.present[4] = false;
            // With slot 4 absent the rows are slots 0, 1, 2, 3 and 5, which brings slot 5 into row
            // 4.
            hud->RefreshPlayerList();
            EXPECT_EQ(Text(hud->windows, 2214), "Player5");
        }
        Click(hud->windows, 2230 + c.row);
        // The question appears for the unusable id too, so the refusal shows only in the empty
        // kick list after the answer.
        ASSERT_TRUE(BoxOpen());
        AnswerBox(GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(uint32_t(c.answer)));
        EXPECT_EQ(lobby.kicked, c.kicked);
    }
}

TEST(WorldMapChatColours, MacroTextsThatAreNoNumbersKeepTheDefault)
{
    const struct
    {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0xFFFF00FF", true, 0xFFFF00FFu}, {"#80ff80", true, 0x80FF80u}, {"4294967295", true, 0xFFFFFFFFu},
        {"0X10", true, 16u},               {"0x", false, 7u},            {"#", false, 7u},
        {"zz", false, 7u},                 {"0x1FFFFFFFF", false, 7u},   {"-1", false, 7u},
        {"12abc", false, 7u},              {"", false, 7u},              {nullptr, false, 7u},
        {"0x-5", false, 7u},               {"99999999999999999999", false, 7u},
    };
    for (const auto& c : cases)
    {
        // No accepted case yields 7, so finding it afterwards proves that a failed parse left the
        // caller's value alone. That covers numbers over 32 bits, signs, trailing letters and
        // null.
        uint32_t value = 7;
        EXPECT_EQ(ParseChatColour(c.text, value), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(value, c.value) << (c.text ? c.text : "(null)");
    }
}

TEST(WorldMapChatColours, UsableNetIds)
{
    // The bound lies between 15 and 16 and applies to the whole 64-bit id: the last case has 3 in
    // its low half, and a check cut to 32 bits would wrongly refuse it.
    const std::pair<uint64_t, bool> cases[] = {
        {0, false}, {15, false}, {16, true}, {uint64_t(1) << 32, true}, {(uint64_t(1) << 32) | 3, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidNetId(c.first), c.second) << c.first;
}

} // namespace
