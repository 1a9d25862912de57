// zptool net record and net apply with --battle: the sample battle fought
// by the battle opponent on one machine, its unit-state checks (one at every
// change of the active unit) applied by a second process fighting the same
// battle; equal machines log no "missmatch unit data", a poked checksum logs
// exactly one, broken check messages are refused with a line.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace battle_check {

const char* const kSampleBattle = "arena sample\nside empire computer\nside raiders computer\n";

// A check message: the header (40 bytes), the active unit's id, the change
// code, the record count and the records' offset, then 28-byte records of
// id, five values and the checksum.
constexpr int kRecordCountAt = 48;
constexpr int kFirstRecordIdAt = 56;
constexpr int kFirstRecordChecksumAt = 56 + 24;

struct Battle
{
    TempDir dir;
    std::string scenario = dir.Write("s.battle", kSampleBattle);
    std::string stream = dir.Path() + "/battle.bin";

    ToolResult Record(const std::string& script, int seed = 5)
    {
        return RunZptool("net", "record --battle " + ShellQuote(scenario) + " --script " +
                                    ShellQuote(dir.Write("script.txt", script)) + " --out " + ShellQuote(stream) +
                                    " --seed " + std::to_string(seed) + " --data " + SampleProgram());
    }
    ToolResult Apply(const std::string& extra = "", int seed = 5)
    {
        return RunZptool("net", "apply --battle " + ShellQuote(scenario) + " " + ShellQuote(stream) + " --seed " +
                                    std::to_string(seed) + " --data " + SampleProgram() + extra);
    }
};

std::vector<std::string> Starting(const std::string& out, const std::string& prefix)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        if (line.rfind(prefix, 0) == 0)
            kept.push_back(line);
    return kept;
}

std::string DigestOf(const std::string& out)
{
    const std::vector<std::string> lines = Starting(out, "digest ");
    return lines.empty() ? "" : lines.back().substr(7);
}

// The sequence numbers of the recorded unit checks.
std::vector<std::string> CheckSequences(const std::string& out, const std::string& prefix)
{
    std::vector<std::string> sequences;
    for (const std::string& line : Starting(out, prefix))
        if (line.find("GMMRV_NM_ARENA_NEXT_UNIT") != std::string::npos)
            sequences.push_back(line.substr(prefix.size(), 5));
    return sequences;
}

TEST(ZptoolNetBattleCheck, ARecordedBattleAppliesInAnotherProcessWithoutAMismatch)
{
    Battle battle;
    const ToolResult recorded = battle.Record("# the whole battle\nfight\n");
    ASSERT_EQ(recorded.code, 0) << recorded.err << recorded.out;
    const std::vector<std::string> sent = CheckSequences(recorded.out, "sent @");
    // The round's start and at least one unit's turn after another.
    ASSERT_GE(sent.size(), 3u) << recorded.out;
    ASSERT_EQ(DigestOf(recorded.out).size(), 16u) << recorded.out;

    const ToolResult applied = battle.Apply();
    ASSERT_EQ(applied.code, 0) << applied.err << applied.out;
    EXPECT_EQ(CheckSequences(applied.out, "process @"), sent) << applied.out;
    EXPECT_TRUE(Starting(applied.out, "missmatch unit data").empty()) << applied.out;
    EXPECT_TRUE(Starting(applied.out, "diverged").empty()) << applied.out;
    EXPECT_EQ(DigestOf(applied.out), DigestOf(recorded.out)) << applied.out;
}

TEST(ZptoolNetBattleCheck, PokedCheckMessagesAreLoggedOrRefusedNeverCrash)
{
    Battle battle;
    const ToolResult recorded = battle.Record("fight\n");
    ASSERT_EQ(recorded.code, 0) << recorded.err << recorded.out;
    const std::vector<std::string> sent = CheckSequences(recorded.out, "sent @");
    ASSERT_GE(sent.size(), 3u) << recorded.out;
    const std::string second = std::to_string(std::stoi(sent[1]));

    struct Case
    {
        const char* what;
        int offset;
        const char* value;
        int mismatches;
        const char* line; // a line the apply prints, or empty
    };
    const Case cases[] = {
        {"a checksum", kFirstRecordChecksumAt, "0xDEADBEEF", 1, ""},
        {"a record count leaving the message", kRecordCountAt, "0x10000000", 0, "leave the message"},
        {"an id matching no unit", kFirstRecordIdAt, "999999", 0, "names unit 999999"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ToolResult applied =
            battle.Apply(" --poke " + second + ":" + std::to_string(c.offset) + ":" + c.value);
        ASSERT_TRUE(applied.code == 0 || applied.code == 1) << applied.err << applied.out;
        const std::vector<std::string> mismatches = Starting(applied.out, "missmatch unit data:");
        EXPECT_EQ(int(mismatches.size()), c.mismatches) << applied.out;
        if (c.mismatches > 0)
        {
            // The line is followed by the unit's save text in brackets.
            const std::vector<std::string> lines = OutputLines(applied.out);
            for (size_t i = 0; i + 1 < lines.size(); ++i)
                if (lines[i] == "missmatch unit data:")
                {
                    EXPECT_EQ(lines[i + 1].substr(0, 1), "[") << lines[i + 1];
                }
            // Only the check's checksum changed: the battle is the same.
            EXPECT_EQ(applied.code, 0);
            EXPECT_EQ(DigestOf(applied.out), DigestOf(recorded.out));
        }
        if (*c.line)
        {
            EXPECT_NE(applied.out.find(c.line), std::string::npos) << applied.out;
        }
    }
}

TEST(ZptoolNetBattleCheck, RefusedBattleScripts)
{
    Battle battle;
    const struct
    {
        const char* script;
        const char* message;
    } cases[] = {
        {"move aldric 65\n", "a battle script holds only 'fight'"},
        {"fight\nfight\n", "the battle is over"},
    };
    for (const auto& c : cases)
    {
        const ToolResult recorded = battle.Record(c.script);
        EXPECT_EQ(recorded.code, 1) << c.script;
        EXPECT_NE(recorded.err.find(c.message), std::string::npos) << recorded.err;
    }
    // fight needs the battle.
    TempDir dir;
    const ToolResult world =
        RunZptool("net", "record --mission sample --script " + ShellQuote(dir.Write("s.txt", "fight\n")) + " --out " +
                             ShellQuote(dir.Path() + "/g.bin") + " --data " + SampleProgram());
    EXPECT_EQ(world.code, 1);
    EXPECT_NE(world.err.find("'fight' needs --battle"), std::string::npos) << world.err;
}

} // namespace battle_check
