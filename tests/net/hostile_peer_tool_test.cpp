// Hostile peers: two headless games of zptool net play on a lobby server
// started on 127.0.0.1 play one round of the sample network map while the
// tests' own hostile program (tests/net/hostile) attacks them through the
// lobby's room or over ENet, each attack in a game of its own. Whatever it
// sends, both honest machines play to the end and agree on the state, and
// while the game runs neither gives up the network game, leaves the lobby or
// loses its link to the other. The refusal shows, too: a line of an honest
// machine's log that says it refused, rejected, dropped or ignored what came,
// or the lobby server's own refusal or removal, which the hostile program
// reports.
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

struct Attack
{
    // The hostile program's command and its further arguments.
    const char* command;
    Moment moment = Moment::InTheGame;
    // The program enters the room only once the game runs (else before the
    // joining player does).
    bool entersLate = false;
    const char* args = "";
    // Whether a refusal must show: a mere presence in the room is refused by
    // not counting it, with no message to refuse.
    bool refusalShows = true;
    // The honest games' settings beside the common ones: the battle's
    // animations run four times as fast unless the attack needs the time.
    const char* settings = " --set fArenaTimeScale=4.0";
};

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

// The lines from offset `from` on that say something was refused, dropped or
// ignored; a machine's own attribute echoes are no refusal.
std::vector<std::string> RefusalLines(const std::string& text, size_t from)
{
    std::vector<std::string> lines;
    std::istringstream in(from < text.size() ? text.substr(from) : std::string());
    const std::regex refusal("refus|drop|ignor|reject", std::regex::icase);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, refusal) && line.find("Ignore self send") == std::string::npos)
            lines.push_back(line);
    return lines;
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
                          lobby + " --timeout 360 --enter " + (attack.entersLate ? "late" : "first") + " " +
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
    // Where each log stood when the attack began.
    size_t attackedAt[2] = {0, 0};
    if (attack.moment == Moment::InTheGame)
    {
        for (size_t i = 0; i < 2; ++i)
            attackedAt[i] = games[i]->Log().size();
        WriteGoFile(go, HighestSequence(owner.Log()));
    }
    if (!running)
        for (PlayProcess* game : games)
            game->Kill();

    std::vector<std::string> states;
    std::vector<std::string> refusals;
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
    const bool serverRefused = said.find("server refused") != std::string::npos ||
                               said.find("removed by the server") != std::string::npos;
    for (const std::string& line : RefusalLines(said, 0))
        refusals.push_back("hostile: " + line);
    if (attack.refusalShows)
    {
        EXPECT_TRUE(!refusals.empty() || serverRefused)
            << "no honest machine says it refused the attack\n"
            << said;
    }
    std::string seen;
    for (const std::string& line : refusals)
        seen += line + "\n";
    testing::Test::RecordProperty("refusals", seen);
    std::printf("refusals:\n%s", seen.c_str());
}

// A visitor of the lobby's room from before the start asks both machines,
// in the room's chat, to leave the game for another lobby.
TEST(ZptoolNetHostile, JoinRequestOfAVisitorFromBeforeTheStartIsRefused)
{
    PlayUnderAttack({.command = "chat-join-request"});
}

// The same from a visitor who enters the room of the running game.
TEST(ZptoolNetHostile, JoinRequestOfAVisitorOfTheRunningGameIsRefused)
{
    PlayUnderAttack({.command = "chat-join-request", .entersLate = true});
}

// An unknown host connects to the owner's packet host, says hello as the
// other player and sends the join request there.
TEST(ZptoolNetHostile, HelloClaimingAPlayerLeavesTheRealLink)
{
    PlayUnderAttack({.command = "enet-join-request"});
}

// An unknown host sends each machine twenty numbered unit creations, with
// numbers the game reaches soon, as if from the other player.
TEST(ZptoolNetHostile, NumberedMessagesOfAnUnknownPeerAreNotApplied)
{
    PlayUnderAttack({.command = "enet-make-unit"});
}

// A visitor stays in the room with a packet address nobody serves.
TEST(ZptoolNetHostile, OutsiderWithADeadAddressDoesNotHoldTheStart)
{
    PlayUnderAttack({.command = "dead-address", .moment = Moment::AfterTheGame, .refusalShows = false});
}

// A visitor tells the joined player, in the room's chat, that the owner
// removed it, and leaves.
TEST(ZptoolNetHostile, KickOfAVisitorIsRefused)
{
    PlayUnderAttack({.command = "chat-kick", .moment = Moment::BeforeTheStart, .args = "--linger 2"});
}

// An unknown host floods the owner: messages behind a gap of the transport's
// numbers, game messages far ahead of the game, one message of ENet's largest
// size; the battle runs at its own pace, so that the flood arrives while the
// game runs.
TEST(ZptoolNetHostile, FloodAndHugeMessagesOfAnUnknownPeerAreRefused)
{
    PlayUnderAttack({.command = "enet-flood", .settings = ""});
}

} // namespace
