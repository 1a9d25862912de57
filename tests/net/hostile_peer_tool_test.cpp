// Hostile peers: two headless games of zptool net play on a lobby server
// started on 127.0.0.1 play one round of the sample network map while the
// tests' own hostile program (tests/net/hostile) attacks them through the
// lobby's room or over ENet, each attack in a game of its own. Whatever it
// sends, both honest machines play to the end and agree on the state, and
// while the game runs neither gives up the network game, leaves the lobby or
// loses its link to the other. The refusal shows, too, as the lines each
// attack must bring: an honest machine's log line that it refused or dropped
// what came (a peer connection that does not prove itself, a lobby message
// of a visitor), or the lobby server's own refusal or removal, which the
// hostile program reports.
#include "support/net_play_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace net_play_support;

// When the hostile program attacks.
enum class Moment
{
    // As soon as it has seen both players in the room (before the start).
    BeforeTheStart,
    // Once both machines play the first round: the test writes the go file
    // then, with the owner's highest game sequence.
    InTheGame,
    // It stays in the room until both games ended (the go file comes then).
    AfterTheGame,
};

// Where a line the attack must bring shows.
enum class Shows
{
    OwnersLog,
    JoinedLog,
    BothLogs,
    Hostile,
};

// A line that must show, a regular expression in which {hostile} stands for
// the hostile program's account, {enet} for the address its ENet host sends
// from, {owner} and {joined} for the players' ids.
struct Expected
{
    Shows where;
    const char* pattern;
};

struct Attack
{
    // The hostile program's command and its further arguments.
    const char* command;
    Moment moment = Moment::InTheGame;
    // The program enters the room only once the game runs (else before the
    // joining player does).
    bool entersLate = false;
    const char* args = "";
    // The lines that show the refusal.
    std::vector<Expected> expected;
    // The program is in the room at the start, where the owner has the
    // server remove it: the attack waits for that removal.
    bool removedAtStart = false;
    // The honest games' settings beside the common ones: the battle's
    // animations run four times as fast unless the attack needs the time.
    const char* settings = " --set fArenaTimeScale=4.0";
};

// The refused ENet hellos as the honest machine logs them.
constexpr const char* kOldHelloRefused = "lobby server: peer connection {enet} refused: a hello of 17 bytes";
constexpr const char* kRemovedAtStart = "removed by the server \\(307";
constexpr const char* kEntryRefused = "server refused the entry: registration-required";
constexpr const char* kChatRefused = "server refused a groupchat message: ";

const std::string& HostilePath()
{
    static const std::string s_path = BinaryDir() + "/tests/zp_hostile_peer";
    return s_path;
}

// The lines of text round offset `at`.
std::string Around(const std::string& text, size_t at)
{
    if (at == std::string::npos)
        return "";
    const size_t from = at > 600 ? text.rfind('\n', at - 600) : 0;
    return "\n---\n" + text.substr(from == std::string::npos ? 0 : from, 1200);
}

// The highest game sequence a machine's log shows as sent or applied.
unsigned HighestSequence(const std::string& log)
{
    unsigned highest = 0;
    const std::regex number("(Send message|process) @([0-9]{5})");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), number); it != std::sregex_iterator(); ++it)
        highest = std::max(highest, unsigned(std::stoul((*it)[2].str())));
    return highest;
}

// The log up to the line that prints the final state (the whole log when
// there is none): what happened while the game ran.
std::string GamePart(const std::string& log)
{
    const size_t state = log.find("[net play] state turn ");
    return state == std::string::npos ? log : log.substr(0, state);
}

// The id the machine logged on with, as it appears in the logs' brackets.
std::string LoggedId(const std::string& log)
{
    std::smatch found;
    if (std::regex_search(log, found, std::regex("Steam : logged as .* \\[([0-9]+)\\]")))
        return found[1].str();
    return "";
}

// The lines from offset `from` on that match `pattern`.
std::vector<std::string> LinesMatching(const std::string& text, size_t from, const std::regex& pattern)
{
    std::vector<std::string> lines;
    std::istringstream in(from < text.size() ? text.substr(from) : std::string());
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, pattern))
            lines.push_back(line);
    return lines;
}

// The lines from offset `from` on that say something was refused, dropped or
// removed; a machine's own attribute echoes are no refusal.
std::vector<std::string> RefusalLines(const std::string& text, size_t from)
{
    std::vector<std::string> lines;
    for (const std::string& line :
         LinesMatching(text, from, std::regex("refus|drop|reject|removed by the server", std::regex::icase)))
        if (line.find("Ignore self send") == std::string::npos)
            lines.push_back(line);
    return lines;
}

// pattern with its names filled in.
std::string Filled(std::string pattern, const std::vector<std::pair<std::string, std::string>>& names)
{
    for (const auto& [name, value] : names)
        for (size_t at = pattern.find(name); at != std::string::npos; at = pattern.find(name, at + value.size()))
            pattern.replace(at, name.size(), value);
    return pattern;
}

// The first word after `start` on the line of text that starts with it.
std::string WordAfter(const std::string& text, const std::string& start)
{
    const std::string line = LineStarting(text, start);
    return line.empty() ? "" : line.substr(start.size(), line.find(' ', start.size()) - start.size());
}

void WriteGoFile(const std::string& path, unsigned sequence)
{
    const std::string part = path + ".part";
    if (FILE* file = std::fopen(part.c_str(), "w"))
    {
        std::fprintf(file, "%u\n", sequence);
        std::fclose(file);
    }
    std::filesystem::rename(part, path);
}

void PlayUnderAttack(const Attack& attack)
{
    if (!LobbyServerAvailable())
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    TestLobbyServer server("zp-lobby-hostile");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const std::string address = server.Address();
    TempDir home;
    const std::string go = home.Path() + "/go";
    const std::string turns = std::string(" --turns 1 --timeout 240 --set fWorldmapRunSpeed=10.0 --set "
                                          "NetworkStartDelay=2 --set MinNumberPlayers=2") +
                              attack.settings;

    PlayProcess owner(address, home.Path() + "/anna", "--create mp_sample" + turns);
    ASSERT_TRUE(WaitFor([&] { return owner.Log().find("ID=ready VALUE=1") != std::string::npos; }, 120))
        << owner.Out() << owner.Err();
    const std::string lobbyLine = LineStarting(owner.Out(), "lobby ");
    ASSERT_FALSE(lobbyLine.empty()) << owner.Out();
    const std::string lobby = lobbyLine.substr(6);

    std::string command = ShellQuote(HostilePath()) + " " + attack.command + " --server " + address + " --lobby " +
                          lobby + " --timeout 120 --enter " + (attack.entersLate ? "late" : "first") + " " +
                          attack.args;
    if (attack.moment != Moment::BeforeTheStart)
        command += " --go " + ShellQuote(go);
    ShellProcess hostile(command, home.Path() + "/hostile");
    if (!attack.entersLate)
    {
        ASSERT_TRUE(WaitFor([&] { return hostile.Out().find("joined ") != std::string::npos; }, 60))
            << hostile.Out() << hostile.Err();
    }
    PlayProcess joiner(address, home.Path() + "/bert", "--join " + lobby + turns);
    PlayProcess* games[] = {&owner, &joiner};

    const bool running = WaitFor(
        [&] {
            return !LineStarting(owner.Out(), "round 1").empty() && !LineStarting(joiner.Out(), "round 1").empty();
        },
        90);
    EXPECT_TRUE(running) << "the game did not start\n"
                         << hostile.Out() << owner.Out() << joiner.Out() << LogTail(owner, 4000);
    // The visitor is out before it attacks.
    if (running && attack.removedAtStart)
    {
        EXPECT_TRUE(WaitFor([&] { return hostile.Out().find("removed by the server") != std::string::npos; }, 30))
            << "the visitor was not removed at the start\n"
            << hostile.Out();
    }
    // Where each log stood when the attack began.
    size_t attackedAt[2] = {0, 0};
    if (attack.moment == Moment::InTheGame)
    {
        for (size_t i = 0; i < 2; ++i)
            attackedAt[i] = games[i]->Log().size();
        WriteGoFile(go, HighestSequence(owner.Log()));
    }
    if (!running)
    {
        for (PlayProcess* game : games)
            game->Kill();
        hostile.Kill();
    }

    std::vector<std::string> states;
    std::vector<std::string> refusals;
    std::string logs[2];
    const std::string ids[2] = {LoggedId(owner.Log()), LoggedId(joiner.Log())};
    for (size_t i = 0; i < 2; ++i)
    {
        PlayProcess& game = *games[i];
        SCOPED_TRACE(i == 0 ? "the lobby's owner" : "the joined player");
        EXPECT_EQ(game.Wait(), 0) << game.Out() << game.Err() << LogTail(game, 4000);
        const std::string out = game.Out();
        EXPECT_EQ(out.find("error "), std::string::npos) << out;
        const std::string state = LineStarting(out, "state ");
        EXPECT_TRUE(std::regex_match(state, std::regex("state turn 2 last [0-9]+ digest [0-9a-f]{16}"))) << out;
        states.push_back(state);
        const std::string log = game.Log();
        logs[i] = log.substr(std::min(attackedAt[i], log.size()));
        const std::string played = GamePart(log);
        for (const char* gaveUp : {"Fatal for net game", "Delete mission lobby", "Steam : leave lobby", "Try join"})
        {
            const size_t at = played.find(gaveUp);
            EXPECT_EQ(at, std::string::npos) << Around(played, at);
        }
        // The link to the other honest machine held.
        const std::string other = ids[1 - i];
        ASSERT_FALSE(other.empty());
        const size_t lost = played.find("[" + other + "] failed");
        EXPECT_EQ(lost, std::string::npos) << Around(played, lost);
        for (const std::string& line : RefusalLines(log, attackedAt[i]))
            refusals.push_back(line);
    }
    EXPECT_EQ(states[1], states[0]);

    // The program stays in the room till the games are over.
    if (attack.moment == Moment::AfterTheGame)
        WriteGoFile(go, HighestSequence(owner.Log()));
    ASSERT_EQ(hostile.Wait(), 0) << hostile.Out() << hostile.Err();
    const std::string said = hostile.Out();
    EXPECT_NE(said.find("\ndone\n"), std::string::npos) << said;
    for (const std::string& line : RefusalLines(said, 0))
        refusals.push_back("hostile: " + line);

    const std::vector<std::pair<std::string, std::string>> names = {
        {"{hostile}", WordAfter(said, "account ")},
        {"{enet}", std::regex_replace(WordAfter(said, "enet from "), std::regex("\\."), "\\.")},
        {"{owner}", ids[0]},
        {"{joined}", ids[1]},
    };
    for (const Expected& expected : attack.expected)
    {
        const std::string pattern = Filled(expected.pattern, names);
        SCOPED_TRACE(pattern);
        const std::regex line(pattern);
        const bool inOwners = !LinesMatching(logs[0], 0, line).empty();
        const bool inJoined = !LinesMatching(logs[1], 0, line).empty();
        switch (expected.where)
        {
        case Shows::OwnersLog: EXPECT_TRUE(inOwners) << LogTail(owner, 4000); break;
        case Shows::JoinedLog: EXPECT_TRUE(inJoined) << LogTail(joiner, 4000); break;
        case Shows::BothLogs:
            EXPECT_TRUE(inOwners) << LogTail(owner, 4000);
            EXPECT_TRUE(inJoined) << LogTail(joiner, 4000);
            break;
        case Shows::Hostile: EXPECT_FALSE(LinesMatching(said, 0, line).empty()) << said; break;
        }
    }
    std::string seen;
    for (const std::string& line : refusals)
        seen += line + "\n";
    testing::Test::RecordProperty("refusals", seen);
    std::printf("refusals:\n%s", seen.c_str());
}

// A visitor of the lobby's room from before the start would ask both
// machines, in the room's chat, to leave the game for another lobby: it is
// removed at the start, the room does not let it in again, and the server
// refuses its message.
TEST(ZptoolNetHostile, JoinRequestOfAVisitorFromBeforeTheStartIsRefused)
{
    PlayUnderAttack({.command = "chat-join-request",
                     .expected = {{Shows::Hostile, kRemovedAtStart},
                                  {Shows::Hostile, kEntryRefused},
                                  {Shows::Hostile, kChatRefused}},
                     .removedAtStart = true});
}

// The same from a visitor who comes to the room of the running game.
TEST(ZptoolNetHostile, JoinRequestOfAVisitorOfTheRunningGameIsRefused)
{
    PlayUnderAttack({.command = "chat-join-request",
                     .entersLate = true,
                     .expected = {{Shows::Hostile, kEntryRefused}, {Shows::Hostile, kChatRefused}}});
}

// An unknown host connects to the owner's packet host, says hello as the
// other player (in that player's run) and sends the join request there.
TEST(ZptoolNetHostile, HelloClaimingAPlayerLeavesTheRealLink)
{
    PlayUnderAttack({.command = "enet-join-request",
                     .expected = {{Shows::OwnersLog, kOldHelloRefused},
                                  {Shows::OwnersLog,
                                   "lobby server: peer connection {enet} refused: its hello names {joined} with a "
                                   "wrong secret"},
                                  {Shows::Hostile, "closed by the other side 2 of 2"}}});
}

// An unknown host sends each machine twenty numbered unit creations, with
// numbers the game reaches soon, as if from the other player: over the old
// hello and over a hello claiming the other player.
TEST(ZptoolNetHostile, NumberedMessagesOfAnUnknownPeerAreNotApplied)
{
    PlayUnderAttack({.command = "enet-make-unit",
                     .expected = {{Shows::BothLogs, kOldHelloRefused},
                                  {Shows::OwnersLog,
                                   "lobby server: peer connection {enet} refused: its hello names {joined} with a "
                                   "wrong secret"},
                                  {Shows::JoinedLog,
                                   "lobby server: peer connection {enet} refused: its hello names {owner} with a "
                                   "wrong secret"},
                                  {Shows::Hostile, "closed by the other side 4 of 4"}}});
}

// A visitor stays in the room with a packet address nobody serves: the game
// starts without it, and it is removed at the start.
TEST(ZptoolNetHostile, OutsiderWithADeadAddressDoesNotHoldTheStart)
{
    PlayUnderAttack({.command = "dead-address",
                     .moment = Moment::AfterTheGame,
                     .expected = {{Shows::Hostile, kRemovedAtStart}, {Shows::Hostile, "was not in the room"}},
                     .removedAtStart = true});
}

// A visitor tells the joined player, in the room's chat, that the owner
// removed it, and leaves.
TEST(ZptoolNetHostile, KickOfAVisitorIsRefused)
{
    PlayUnderAttack({.command = "chat-kick",
                     .moment = Moment::BeforeTheStart,
                     .args = "--linger 2",
                     .expected = {{Shows::JoinedLog, "refused lobby message 131 from \\[{hostile}\\]"}}});
}

// An unknown host floods the owner: messages behind a gap of the transport's
// numbers, game messages far ahead of the game, one message of ENet's largest
// size; the battle runs at its own pace, so that the flood arrives while the
// game runs. Every connection is refused before any of it reaches the game.
TEST(ZptoolNetHostile, FloodAndHugeMessagesOfAnUnknownPeerAreRefused)
{
    PlayUnderAttack({.command = "enet-flood",
                     .expected = {{Shows::OwnersLog, kOldHelloRefused},
                                  {Shows::OwnersLog,
                                   "lobby server: peer connection {enet} refused: more data than is held for a "
                                   "connection not proven yet"},
                                  {Shows::Hostile, "closed by the other side 6 of 6"}},
                     .settings = ""});
}

} // namespace
