// The lobby screens over a mission lobby of three users on the hub: option
// rows, row order and scroll range, kick buttons, waiting marks that survive
// a refresh, row edits sent one second after the last change, the switch
// away, the hot-seat lobby's kinds and lists, and the wait boxes.

#include "screens_test_support.h"

#include "base/binary_io.h"

#include "game/screens/gmMRVLobbyScreens.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kit/net_lobby_session.h"
#include "net/zp_net_lobby.h"

#include <gtest/gtest.h>

#include <functional>

using namespace screens_test;

namespace {

// Tests the lobby's rules as plain functions over tables, and its screens against a scripted
// session or, for the hot-seat lobby, with no session at all. WithSessionLobby plays this script
// and, through inspectFirst, lends the first user's lobby to the test body; the screens can reach
// that lobby only during the body. The script's order matters: maps are listed before one is
// created, and users join before they ask for a side. The map vale has three races, which gives
// the three sides that the row checks count on.
const std::vector<std::string> kLobbyScript = {
    "user Aldric",
    "user Brenna",
    "user Corwin",
    "catalogue vale empire,elves,undead",
    "catalogue ridge legions",
    "create Aldric vale",
    "join Brenna",
    "join Corwin",
    "request Aldric playside empire",
    "request Brenna playside elves",
    "ready Brenna",
};

// Runs body with the first user's lobby installed for the screens.
void WithSessionLobby(const std::function<void(MissionLobby&)>& body)
{
    LobbySessionOptions options;
    bool ran = false;
    // The callback runs inside RunLobbySession, so its captured references stay valid. The lobby
    // is taken from the screens again right after the body, because it belongs to the session and
    // must not be used once that ends.
    options.inspectFirst = [&](MissionLobby& lobby) {
        SetScreensLobby(&lobby);
        body(lobby);
        SetScreensLobby(nullptr);
        ran = true;
    };
    std::string error;
    ASSERT_TRUE(RunLobbySession(kLobbyScript, options, [](const std::string&) {}, error)) << error;
    // Without this check a session that did not call the callback would pass with none of the
    // body's expectations run.
    ASSERT_TRUE(ran);
}

// Stands in for the network behind the wait box: the test sets what the box will read, and stops
// counts the requests to end the waiting.
class WaitLink final : public LobbyScreensLink
{
public:
    float timer = -1.f;
    std::string names;
    bool localTurn = false;
    int stops = 0;
    float GetWaitTimer() override { return timer; }
    std::string GetWaitingPlayerNames() override { return names; }
    bool IsLocalTurn() override { return localTurn; }
    void SendEndWaitPlayers() override { ++stops; }
};

class LobbyScreens : public ScreensTest
{
protected:
    // The cast is unchecked, so the name and the type must belong together. Callers test the
    // result before using it.
    NetMissionLobbyInterface* Lobby()
    {
        return static_cast<NetMissionLobbyInterface*>(core->Screens().GetInterfaceByName("NetMissionLobbyInterface"));
    }
    // Asks a list window for its selected row, counted from 0.
    int32_t Selected(int32_t window) { return int32_t(g_gui->SendMessageByIndex(window, 1049, 0, 0)); }
};

} // namespace

// A time takes the row nearest to it: for control 1007, 240 lies midway between rows 1 and 2 and
// goes to row 1. The value -1 takes the extra last row if unlimited times are allowed, otherwise
// the nearest, row 0. A large limited value such as 1801 stays on the last limited row.
TEST(LobbyRules, OptionRowsOfSetUpValues)
{
    const struct
    {
        int32_t control;
        float value;
        bool unlimited;
        int32_t row;
    } cases[] = {
        {1007, 60.f, false, 0},   {1007, 200.f, false, 1},  {1007, 240.f, false, 1}, // a tie takes the earlier
        {1007, 9999.f, false, 4}, {1007, -1.f, true, 5},    {1007, -1.f, false, 0},
        {1008, 34.f, false, 2},   {1008, 36.f, false, 3},   {1009, 1000.f, false, 2},
        {1009, -1.f, true, 4},    {1009, 1801.f, true, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindNearestOption(LobbyOptionTable(c.control), c.value, c.unlimited), c.row)
            << c.control << " " << c.value;
    // Durations are matched exactly, unlike the times: 25 lies between known values but goes to
    // row 5, the row for whatever is not in the table.
    const struct
    {
        uint32_t rounds;
        int32_t row;
    } durations[] = {{10, 0}, {50, 4}, {25, 5}, {4294967295u, 5}, {0, 5}};
    for (const auto& d : durations)
        EXPECT_EQ(FindBattleDurationRow(d.rounds), d.row) << d.rounds;
    // Five rows fit without scrolling, so the range is the count less five and not below 0: 6 rows
    // give 1, 10 rows give 5.
    const int32_t ranges[][2] = {{0, 0}, {5, 0}, {6, 1}, {10, 5}};
    for (const auto& r : ranges)
        EXPECT_EQ(LobbyScrollRange(r[0]), r[1]) << r[0];
}

TEST(LobbyRules, TheOwnerFirstThenTheInvited)
{
    std::vector<LobbySide> sides(5);
    const uint64_t ids[5] = {3, 0x0110000100000021ull, 0x0110000100000022ull, 0, 0x0110000100000023ull};
    for (size_t i = 0; i < sides.size(); ++i)
        sides[i].playerId = ids[i];
    sides[4].invited = 1;
    sides[2].invited = 1;
    // The owner is side 1; sides 2 and 4 are invited and keep their order, then 0 and 3 follow in
    // theirs.
    EXPECT_EQ(OrderLobbyRows(sides, ids[1]), (std::vector<int32_t>{1, 2, 4, 0, 3}));
    // An owner id of 0 means no owner. Side 3 also has the id 0 but must not be moved to the front
    // for it.
    EXPECT_EQ(OrderLobbyRows(sides, 0), (std::vector<int32_t>{2, 4, 0, 1, 3}));

    const uint64_t me = 0x0110000100000021ull;
    // Only the owner may kick, not himself, and only rows whose id is 16 or more; 15 and 3 fall
    // below that bound and belong to no player who could be removed.
    const struct
    {
        bool owner;
        uint64_t row;
        bool kick;
    } kicks[] = {{true, 0x0110000100000022ull, true}, {true, me, false}, {true, 3, false},
                 {true, 15, false},                   {true, 16, true},  {false, 0x0110000100000022ull, false}};
    for (const auto& k : kicks)
        EXPECT_EQ(MayKickRow(k.owner, k.row, me), k.kick) << k.row;
}

TEST_F(LobbyScreens, RowsKickButtonsAndTheScrollRangeFollowTheLobby)
{
    WithSessionLobby([&](MissionLobby& lobby) {
        ASSERT_TRUE(core->ShowInterface("NetMissionLobbyInterface", true));
        NetMissionLobbyInterface* screen = Lobby();
        ASSERT_TRUE(screen && screen->isOpen);
        const LobbyGameSetup& setup = lobby.GetGameSetup();
        ASSERT_EQ(setup.sides.size(), 3u);
        // The owner's own row comes first; its kick button is off, the
        // other players' are on.
        EXPECT_EQ(screen->rows[0].member, lobby.GetOwnerId());
        for (int32_t r = 0; r < 3; ++r)
        {
            const int32_t kick = screen->RowControlWindow(r, 10009);
            ASSERT_NE(kick, 0);
            // The expected state is worked out from the row's member, so a row without a valid
            // player id must have its button off as well.
            const bool otherPlayer = IsValidNetId(screen->rows[r].member) && screen->rows[r].member != lobby.GetOwnerId();
            EXPECT_EQ(g_gui->IsWindowEnabledByIndex(kick), otherPlayer) << r;
        }
        // Three sides fill rows 0 to 2, so the first window of the fourth row must be hidden.
        EXPECT_FALSE(g_gui->IsVisible(&screen->rows[3].windows[0]));
        // The map list offers both maps and selects the lobby's.
        EXPECT_EQ(Selected(screen->ControlWindow(1007)), FindNearestOption(LobbyOptionTable(1007), setup.wturntime, false));
        // Switching to the world map leaves the lobby screen open, while switching to the main
        // menu closes it and clears Current.
        screen->SwitchTo("WorldMapInterface");
        EXPECT_TRUE(screen->isOpen);
        screen->SwitchTo("mainmenu");
        EXPECT_FALSE(screen->isOpen);
        EXPECT_EQ(NetMissionLobbyInterface::Current(), nullptr);
    });
}

// A mark ties a control to the request it waits for. Refresh skips marked controls, so the user's
// row 2 stays although the lobby still holds 60, which is row 0. Once the right id clears the
// mark, the lobby's value is shown again.
TEST_F(LobbyScreens, AWaitingControlKeepsTheUsersChoiceOverARefresh)
{
    WithSessionLobby([&](MissionLobby& lobby) {
        ASSERT_TRUE(core->ShowInterface("NetMissionLobbyInterface", true));
        NetMissionLobbyInterface* screen = Lobby();
        const int32_t list = screen->ControlWindow(1007);
        // A reference to the lobby's own setup, so the change below is what Refresh will read.
        LobbyGameSetup& setup = lobby.GetGameSetup();
        setup.wturntime = 60.f;
        screen->Refresh();
        ASSERT_EQ(Selected(list), 0);
        // The user picks 5 minutes; the request waits for its acknowledgement.
        g_gui->SendMessageByIndex(list, 1011, 2, 0);
        const NetGuid guid = MakeNetGuid();
        screen->MarkControl(1007, guid);
        screen->Refresh();
        EXPECT_EQ(Selected(list), 2);
        screen->ClearMarks(MakeNetGuid());
        screen->Refresh();
        EXPECT_EQ(Selected(list), 2) << "another request's acknowledgement changes nothing";
        screen->ClearMarks(guid);
        screen->Refresh();
        EXPECT_EQ(Selected(list), 0);
    });
}

// Each change restarts the one-second wait. After 0.6, a new change and another 0.6, the edit is
// 1.2 s old counted from the first change but 0.6 s from the last, so it is held; 0.5 more makes
// 1.1 and it goes out.
TEST_F(LobbyScreens, ARowEditIsSentOneSecondAfterItsLastChange)
{
    WithSessionLobby([&](MissionLobby&) {
        ASSERT_TRUE(core->ShowInterface("NetMissionLobbyInterface", true));
        NetMissionLobbyInterface* screen = Lobby();
        const int32_t lord = screen->RowControlWindow(0, 10004);
        // Gives the id of the request that a window waits for, or the nil id if it has no mark.
        auto markOf = [&](int32_t window) {
            for (const PendingControlMark& m : screen->marks)
                if (m.window == window)
                    return m.guid;
            return NetGuid{};
        };
        screen->OnRowValueChanged(0, 10004, 1, 0);
        screen->StepDelayedEdits(0.6f);
        screen->OnRowValueChanged(0, 10004, 2, 0);
        // A second change of the same control in the same row replaces the waiting edit, so a
        // single request carries the final value 2.
        ASSERT_EQ(screen->edits.size(), 1u);
        EXPECT_EQ(screen->edits[0].value, 2);
        screen->StepDelayedEdits(0.6f);
        EXPECT_EQ(screen->edits.size(), 1u) << "0.6 s after the last change nothing is sent";
        EXPECT_TRUE(IsNilGuid(markOf(lord)));
        screen->StepDelayedEdits(0.5f);
        EXPECT_TRUE(screen->edits.empty());
        EXPECT_FALSE(IsNilGuid(markOf(lord))) << "the request's id now waits on the control";
        // Control 1003 is marked with the same id, so one acknowledgement releases both.
        EXPECT_EQ(markOf(lord), markOf(screen->ControlWindow(1003)));
    });
}

TEST_F(LobbyScreens, HotseatMapsMakeSidesAndLockTheOptionsOfOneSide)
{
    HotseatLobbyInterface& hotseat =
        *static_cast<HotseatLobbyInterface*>(core->Screens().GetInterfaceByName("HotseatLobbyInterface"));
    // The test puts in its own two maps, so the sides below follow from these races and not from
    // the maps on disk.
    hotseat.maps.clear();
    LobbyMapEntry vale;
    vale.id = "vale";
    vale.races = {1, 2, 5};
    LobbyMapEntry ridge;
    ridge.id = "ridge";
    ridge.races = {3};
    hotseat.maps = {vale, ridge};

    hotseat.SelectMap(0);
    ASSERT_EQ(hotseat.setup.sides.size(), 3u);
    EXPECT_EQ(hotseat.setup.sides[2].side, "undead");
    // Hot-seat players get made-up ids counted from 0x10000 by side, so the third side has
    // 0x10002.
    EXPECT_EQ(hotseat.setup.sides[2].playerId, 0x10002u);
    EXPECT_EQ(hotseat.HumanSides(), 0);
    EXPECT_TRUE(hotseat.CanEditControl(1007, nullptr));
    EXPECT_FALSE(hotseat.CanEditControl(1010, nullptr)) << "fewer than two human sides";
    EXPECT_FALSE(hotseat.CanEditControl(1016, nullptr));
    // The side name is compared without regard to case, and a side that another row holds cannot
    // be chosen.
    EXPECT_TRUE(hotseat.IsSideSelectable("UNDEAD", hotseat.setup.sides[2]));
    EXPECT_FALSE(hotseat.IsSideSelectable("elves", hotseat.setup.sides[2]));
    // Two rows made human through the player-or-computer list.
    hotseat.rows[0].member = 0x10000u;
    // The rows were not filled by an open screen, so their members are set by hand; they tie rows
    // 0 and 1 to sides 0 and 1 before the changes are sent.
    hotseat.rows[1].member = 0x10001u;
    hotseat.OnRowValueChanged(0, 10013, 0, 0);
    hotseat.OnRowValueChanged(1, 10013, 0, 0);
    EXPECT_EQ(hotseat.HumanSides(), 2);
    EXPECT_TRUE(hotseat.CanEditControl(1010, nullptr));
    // In list 10013 row 0 makes the side human and row 1 gives it to the computer, so the count
    // drops from two to one.
    hotseat.OnRowValueChanged(1, 10013, 1, 0);
    EXPECT_EQ(hotseat.HumanSides(), 1);
    EXPECT_EQ(hotseat.setup.neutralscontrol, 1);

    hotseat.SelectMap(1);
    ASSERT_EQ(hotseat.setup.sides.size(), 1u);
    EXPECT_EQ(hotseat.setup.sides[0].kind, 1) << "the only side of a one-side map is human";
    for (int32_t id : {1007, 1008, 1009, 1017})
        EXPECT_FALSE(hotseat.CanEditControl(id, nullptr)) << id;
    // An index past the two maps empties the setup instead of keeping the sides of the map chosen
    // before.
    hotseat.SelectMap(7);
    EXPECT_TRUE(hotseat.setup.sides.empty());
    EXPECT_TRUE(hotseat.setup.map.id.empty());

    // The unlimited rows store -1 and select again.
    hotseat.SetTimeOption(1009, -1.f);
    EXPECT_EQ(hotseat.setup.pausetime, -1.f);
    EXPECT_EQ(FindNearestOption(LobbyOptionTable(1009), hotseat.setup.pausetime, hotseat.AllowsUnlimitedTimes()), 4);

    // A difficulty setting of 3 or more is taken as 0.
    kernel.CreateScriptVariable("iDifficultyLevel", "int", 1, 0);
    const struct
    {
        // The stored setting is signed and the lobby's value is not, so -1 must be caught before
        // the conversion would turn it into a huge level.
        int32_t stored;
        uint32_t taken;
    } levels[] = {{2, 2}, {3, 0}, {-1, 0}};
    for (const auto& l : levels)
    {
        ASSERT_TRUE(WriteIntSetting("iDifficultyLevel", l.stored));
        hotseat.FillMapList();
        EXPECT_EQ(hotseat.setup.difficultylevel, l.taken) << l.stored;
    }
}

TEST_F(LobbyScreens, TheWaitBoxOpensOnlyForWholeSecondsAndNamesAndShowsStopOnTheLocalTurn)
{
    WaitLink link;
    // The link is a local object, so it is taken out again at the end of the test.
    SetLobbyScreensLink(&link);
    WithSessionLobby([&](MissionLobby&) {
        auto& box = *static_cast<WaitPlayerBoxInterface*>(core->Screens().GetInterfaceByName("WaitPlayerBoxInterface"));
        // The text is shown only with at least one whole second left and at least one name: 12.9
        // with a name shows, 0.5 does not, nor does 12 with no name.
        const struct
        {
            float timer;
            const char* names;
            bool shows;
        } cases[] = {{0.5f, "Brenna", false}, {12.f, "", false}, {-1.f, "Brenna", false}, {12.9f, "Brenna", true}};
        for (const auto& c : cases)
        {
            link.timer = c.timer;
            link.names = c.names;
            EXPECT_EQ(box.RefreshText(), c.shows) << c.timer << " " << c.names;
        }
        link.timer = 12.f;
        link.names = "Brenna";
        // The turn that is not local comes first, so the running count of stops must still be 0
        // after its press and 1 after the next.
        for (bool turn : {false, true})
        {
            link.localTurn = turn;
            ASSERT_TRUE(box.Open());
            EXPECT_STREQ(box.shownText.GetText(), "Waiting for Brenna (12 s).");
            EXPECT_EQ(box.buttonShown, turn);
            box.OnButton();
            EXPECT_EQ(link.stops, turn ? 1 : 0);
            // Under one second the open box closes at its next frame.
            link.timer = 0.9f;
            box.Update();
            EXPECT_FALSE(box.isOpen);
            // Set back above one second, as the box would not open for the second pass with 0.9.
            link.timer = 12.f;
        }
    });
    SetLobbyScreensLink(nullptr);
}

TEST_F(LobbyScreens, TheAcknowledgementOfTheCurrentLobbyClearsItsMarks)
{
    WithSessionLobby([&](MissionLobby& lobby) {
        ASSERT_TRUE(core->ShowInterface("NetMissionLobbyInterface", true));
        NetMissionLobbyInterface* screen = Lobby();
        // The owner picks the second map: four controls wait for one request.
        screen->SelectMap(1);
        ASSERT_FALSE(IsNilGuid(screen->mapRequest));
        for (int32_t id : {1000, 1001, 1002, 1003})
            EXPECT_TRUE(screen->IsMarked(id)) << id;
        // Builds the acknowledgement byte by byte in little-endian order: type at 0, size at 4,
        // lobby id at 12 and request id at 20. The buffer lasts only for the call, so the screen
        // has to read it at once.
        auto ack = [&](uint64_t lobbyId, const NetGuid& guid) {
            std::vector<uint8_t> message(NM_ATTR_CHNG_ACK_SIZE, 0);
            StoreU32LE(message.data(), ZP_NM_LOBBY_ATTR_CHNG_ACK);
            StoreU32LE(message.data() + 4, NM_ATTR_CHNG_ACK_SIZE);
            StoreU64LE(message.data() + 12, lobbyId);
            std::copy(guid.begin(), guid.end(), message.begin() + 20);
            message[36] = 1;
            screen->OnNetworkMessage(int32_t(ZP_NM_LOBBY_ATTR_CHNG_ACK), reinterpret_cast<intptr_t>(message.data()));
        };
        // The request id is right but the lobby is not. Both must match before the marks are
        // cleared, and the next call tests the opposite mix.
        ack(lobby.GetLobbyId() + 1, screen->mapRequest);
        EXPECT_TRUE(screen->IsMarked(1001)) << "another lobby's acknowledgement";
        ack(lobby.GetLobbyId(), MakeNetGuid());
        EXPECT_TRUE(screen->IsMarked(1001)) << "another request's acknowledgement";
        ack(lobby.GetLobbyId(), screen->mapRequest);
        for (int32_t id : {1000, 1001, 1002, 1003})
            EXPECT_FALSE(screen->IsMarked(id)) << id;
    });
}
