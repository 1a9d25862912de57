// zptool net record, net apply and the running session: two cores in two
// processes stay in step through the numbered game messages, a divergence
// ends the game with "Fatal for net game", and three users of a session
// elect one main machine after the main one dropped out.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

ToolResult Record(const TempDir& dir, const std::string& script, const std::string& extra = "")
{
    return RunZptool("net", "record --mission sample --script " + ShellQuote(dir.Write("script.txt", script)) +
                                " --out " + ShellQuote(dir.Path() + "/game.bin") + " --data " + SampleProgram() +
                                extra);
}

ToolResult Apply(const TempDir& dir, const std::string& extra = "")
{
    return RunZptool("net", "apply --mission sample " + ShellQuote(dir.Path() + "/game.bin") + " --data " +
                                SampleProgram() + extra);
}

std::string DigestOf(const std::string& out)
{
    for (const std::string& line : OutputLines(out))
        if (line.rfind("digest ", 0) == 0)
            return line.substr(7);
    return "";
}

std::vector<std::string> Starting(const std::string& out, const std::string& prefix)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        if (line.rfind(prefix, 0) == 0)
            kept.push_back(line);
    return kept;
}

bool Has(const std::string& out, const std::string& line)
{
    for (const std::string& one : OutputLines(out))
        if (one == line)
            return true;
    return false;
}

// Three turns of the sample mission: moves, a unit made and one deleted,
// marks and syncs, every turn change.
const char* const kThreeTurns = "move aldric 65\n"
                                "endturn\n"
                                "move #1 203\n"
                                "make demons_melee 190\n"
                                "endturn\n"
                                "mark aldric\nmarktree aldric\nsync\n"
                                "delete grey_wolf\n"
                                "endturn\n"
                                "move morgath 202\n"
                                "endturn\n"
                                "move aldric 64\n"
                                "endturn\n";

TEST(ZptoolNetLockstep, AnotherProcessApplyingTheStreamEndsWithTheSameDigest)
{
    TempDir dir;
    const ToolResult recorded = Record(dir, kThreeTurns);
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    const ToolResult applied = Apply(dir);
    ASSERT_EQ(applied.code, 0) << applied.err << applied.out;
    ASSERT_EQ(DigestOf(recorded.out).size(), 16u) << recorded.out;
    EXPECT_EQ(DigestOf(applied.out), DigestOf(recorded.out)) << applied.out;
    // Every sent message is applied once, in the same order, by the same
    // number.
    const std::vector<std::string> sent = Starting(recorded.out, "sent @");
    const std::vector<std::string> processed = Starting(applied.out, "process @");
    ASSERT_EQ(processed.size(), sent.size()) << applied.out;
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(processed[i].substr(9, 5), sent[i].substr(6, 5)) << processed[i] << " / " << sent[i];
    EXPECT_TRUE(Has(applied.out, "process @00009 GMMRV_NM_DELETE_UNIT for 'grey_wolf'")) << applied.out;
    EXPECT_FALSE(Has(applied.out, "Fatal for net game"));
    // Without the stream's changes the second machine's game is another one.
    TempDir empty;
    ASSERT_EQ(Record(empty, "endturn\n").code, 0);
    EXPECT_NE(DigestOf(Apply(empty).out), DigestOf(recorded.out));
}

TEST(ZptoolNetLockstep, ThreeTurnsOfTheComputerOpponentOnEverySideApplyToTheSameGame)
{
    TempDir dir;
    const ToolResult recorded = Record(dir, "play 3\n");
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    const ToolResult applied = Apply(dir);
    ASSERT_EQ(applied.code, 0) << applied.err << applied.out;
    EXPECT_EQ(DigestOf(applied.out), DigestOf(recorded.out));
    // Each side's turn ends with the turn change: three turns of every side.
    size_t turns = 0;
    for (const std::string& line : Starting(recorded.out, "sent @"))
        turns += line.find("GMMRV_NM_MISSION_NEXT_TURN") != std::string::npos ? 1 : 0;
    EXPECT_EQ(turns % 3, 0u);
    EXPECT_GE(turns, 6u);
    // The sides did play: the game is not the one of turns passed idly.
    TempDir idle;
    std::string endTurns;
    for (size_t i = 0; i < turns; ++i)
        endTurns += "endturn\n";
    ASSERT_EQ(Record(idle, endTurns).code, 0);
    EXPECT_NE(DigestOf(Apply(idle).out), DigestOf(recorded.out));
}

TEST(ZptoolNetLockstep, ObjectChangesTravelAsOneSyncPerObject)
{
    struct Case
    {
        const char* script;
        size_t syncs;
    };
    const Case cases[] = {
        {"sync\n", 0},                                  // nothing changed: nothing sent
        {"mark aldric\nmark aldric\nmark aldric\nsync\n", 1}, // the same unit marked thrice
        {"mark aldric\nmark morgath\nsync\nsync\n", 2},
        {"marktree aldric\nsync\n", 3}, // the leader and the two members the map gives him
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const ToolResult recorded = Record(dir, c.script);
        ASSERT_EQ(recorded.code, 0) << c.script << recorded.err;
        size_t syncs = 0;
        for (const std::string& line : Starting(recorded.out, "sent @"))
            syncs += line.find("GMMRV_NM_OBJECTS_SYNC") != std::string::npos ? 1 : 0;
        EXPECT_EQ(syncs, c.syncs) << c.script << recorded.out;
        const ToolResult applied = Apply(dir);
        EXPECT_EQ(applied.code, 0) << c.script << applied.out;
        EXPECT_EQ(DigestOf(applied.out), DigestOf(recorded.out)) << c.script;
    }
}

TEST(ZptoolNetLockstep, APokedMessageEndsTheGameOrIsRefusedNeverCrashes)
{
    TempDir dir;
    // @1 move of aldric, @2 turn change, @3 the made unit, @4 a unit sync.
    const ToolResult recorded = Record(dir, "move aldric 65\nendturn\nmake demons_melee 190\nmark aldric\nsync\n");
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    ASSERT_EQ(Starting(recorded.out, "sent @").size(), 4u) << recorded.out;
    struct Case
    {
        const char* poke;
        bool fatal;
        const char* last; // the last process line before the end
    };
    const Case cases[] = {
        {"1:44:999", true, ""},                                        // an unknown unit commanded
        {"3:40:43", true, "process @00003 GMMRV_NM_MAKE_UNIT"},        // made one ahead of the counter
        {"3:60:7", true, "process @00003 GMMRV_NM_MAKE_UNIT"},         // an invalid placement
        {"2:44:6", true, "process @00002 GMMRV_NM_MISSION_NEXT_TURN"}, // a turn of race 6
        {"4:40:9", true, "process @00004 GMMRV_NM_OBJECTS_SYNC"},      // an unknown kind
        {"4:48:4000", false, "process @00004 GMMRV_NM_OBJECTS_SYNC"},  // a save text outside: refused
        {"1:40:6", false, ""},                                         // sub-command 6: nothing
        {"1:4:20", false, ""},                                         // a size that lies
    };
    for (const Case& c : cases)
    {
        const ToolResult applied = Apply(dir, std::string(" --poke ") + c.poke);
        EXPECT_EQ(Has(applied.out, "Fatal for net game"), c.fatal) << c.poke << "\n" << applied.out << applied.err;
        EXPECT_EQ(applied.code, c.fatal ? 1 : 0) << c.poke << applied.err;
        EXPECT_EQ(DigestOf(applied.out).size(), 16u) << c.poke << applied.out;
        if (*c.last)
        {
            EXPECT_TRUE(Has(applied.out, c.last)) << c.poke << applied.out;
        }
        if (c.fatal)
        {
            // Nothing behind the divergence is applied.
            const std::vector<std::string> processed = Starting(applied.out, "process @");
            const int lastNumber = processed.empty() ? 0 : std::atoi(processed.back().c_str() + 9);
            EXPECT_LE(lastNumber, std::atoi(c.poke)) << c.poke << applied.out;
        }
    }
    // A side sync (kind 3) names its side by race id: race 6 names none.
    const ToolResult race6 = Apply(dir, " --poke 4:40:3 --poke 4:44:6");
    EXPECT_TRUE(Has(race6.out, "Fatal for net game")) << race6.out;
    // A poke outside its message is refused by the tool.
    EXPECT_NE(Apply(dir, " --poke 1:200:0").code, 0);
    EXPECT_NE(Apply(dir, " --poke 1:x").code, 0);
}

// The unit text of a made unit is read as far as the unit reader goes: one
// cut short or nested far deeper than any party (deep enough to overflow a
// reader that went on down) ends the game, never the process.
TEST(ZptoolNetLockstep, AMadeUnitWhoseTextDoesNotReadEndsTheGame)
{
    TempDir dir;
    ASSERT_EQ(Record(dir, "make demons_melee 190\nendturn\n").code, 0);
    std::ifstream in(dir.Path() + "/game.bin", std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(stream.size(), 56u);
    const auto u32 = [](const std::string& bytes, size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | uint8_t(bytes[at + size_t(i)]);
        return value;
    };
    const auto put32 = [](std::string& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char(value >> (8 * i) & 0xFFu);
    };
    // @1 the made unit: its unit text (a string field at 52) is put at the
    // message's end.
    const size_t size = u32(stream, 4);
    const std::string message = stream.substr(0, size);
    const size_t textAt = 52 + u32(message, 52);
    const std::string text = message.substr(textAt, message.find('\0', textAt) - textAt);
    ASSERT_NE(text.find("unit_data {"), std::string::npos) << text;
    const auto withText = [&](const std::string& unitText) {
        std::string changed = message + unitText + '\0';
        put32(changed, 52, uint32_t(message.size() - 52));
        put32(changed, 4, uint32_t(changed.size()));
        return changed + stream.substr(size);
    };
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "unit_data {\n";
    deep += std::string(60000, '}');
    struct Case
    {
        const char* name;
        std::string text;
        bool fatal;
    };
    const std::vector<Case> cases{
        {"as sent", text, false},
        {"cut short", text.substr(0, text.rfind('}')), true},
        {"nested deep", deep, true},
    };
    for (const Case& c : cases)
    {
        dir.Write("game.bin", withText(c.text));
        const ToolResult applied = Apply(dir);
        EXPECT_EQ(applied.code, c.fatal ? 1 : 0) << c.name << applied.err;
        EXPECT_EQ(Has(applied.out, "Fatal for net game"), c.fatal) << c.name << "\n" << applied.out;
        EXPECT_TRUE(Has(applied.out, "process @00001 GMMRV_NM_MAKE_UNIT")) << c.name << applied.out;
        EXPECT_EQ(Has(applied.out, "process @00002 GMMRV_NM_MISSION_NEXT_TURN"), !c.fatal) << c.name << applied.out;
        EXPECT_EQ(DigestOf(applied.out).size(), 16u) << c.name << applied.out;
    }
}

TEST(ZptoolNetLockstep, RefusedScriptsAndStreams)
{
    TempDir dir;
    for (const char* script : {"move nobody 3\n", "jump aldric\n", "make no_such_profile 5\n", "move aldric x\n"})
        EXPECT_NE(Record(dir, script).code, 0) << script;
    // A stream cut inside a message.
    ASSERT_EQ(Record(dir, "move aldric 65\n").code, 0);
    const std::string cut = dir.Write("game.bin", std::string(30, '\x01'));
    (void)cut;
    const ToolResult applied = Apply(dir);
    EXPECT_NE(applied.code, 0);
    EXPECT_EQ(applied.out, "");
}

std::string Status(const std::string& out, const std::string& user)
{
    std::string last;
    for (const std::string& line : OutputLines(out))
        if (line.rfind("status " + user + " state", 0) == 0)
            last = line;
    return last;
}

TEST(ZptoolNetLockstep, ThreeUsersElectTheSameMainMachineAfterTheMainDrops)
{
    TempDir dir;
    const std::string text = std::string("user anna\nuser bob\nuser carl\n"
                                                     "catalogue duel empire,legions,elves\n"
                                                     "create anna duel\njoin bob\njoin carl\n"
                                                     "request anna playside empire\n"
                                                     "request bob playside legions\n"
                                                     "request carl playside elves\n"
                                                     "ready bob\nready carl\nstart anna\nwait 20\n"
                                                     "status anna\nstatus bob\nstatus carl\n"
                                                     "drop MAIN\nwait 20\n"
                                                     "status anna\nstatus bob\nstatus carl\n");
    const std::string script = dir.Write("drop.txt", text);
    // The first run finds the main machine: the player of priority 0.
    ToolResult first = RunZptool("net session", ShellQuote(script));
    ASSERT_NE(first.code, -1);
    std::string main;
    std::vector<int> priorities;
    for (const char* user : {"anna", "bob", "carl"})
    {
        const std::string line = Status(first.out, user);
        ASSERT_FALSE(line.empty()) << first.out << first.err;
        const size_t at = line.find(" priority ");
        priorities.push_back(std::atoi(line.c_str() + at + 10));
        if (priorities.back() == 0)
            main = user;
        EXPECT_NE(line.find("state 5 "), std::string::npos) << line;
    }
    // The priorities are a permutation of 0..2.
    std::vector<int> sorted = priorities;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2}));
    ASSERT_FALSE(main.empty());
    std::string next;
    const char* names[] = {"anna", "bob", "carl"};
    for (size_t i = 0; i < 3; ++i)
        if (priorities[i] == 1)
            next = names[i];

    std::string second = text;
    second.replace(second.find("MAIN"), 4, main);
    const ToolResult run = RunZptool("net session", ShellQuote(dir.Write("drop2.txt", second)));
    ASSERT_EQ(run.code, 0) << run.err;
    // The two that stayed agree on the player of the next priority, back in
    // normal mode after one roll call.
    for (const std::string& user : {std::string("anna"), std::string("bob"), std::string("carl")})
    {
        if (user == main)
            continue;
        const std::string line = Status(run.out, user);
        EXPECT_NE(line.find("state 5 main " + next + " "), std::string::npos) << line << "\n" << run.out;
        EXPECT_NE(line.find(" roll 1"), std::string::npos) << line;
    }
}

} // namespace
