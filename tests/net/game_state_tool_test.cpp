// The game state a running network game serves to a returning player: the
// sample mission played a few turns, written as that state and applied to a
// fresh game of the mission, gives the same game, the same explored ground
// and the same random stream.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace game_state_tool_test {

std::string Value(const std::string& out, const std::string& key)
{
    for (const std::string& line : OutputLines(out))
        if (line.rfind(key + " ", 0) == 0)
            return line.substr(key.size() + 1);
    return std::string();
}

TEST(ZptoolGameState, AFreshGameTakesThePlayedStateWhole)
{
    // Turns and seeds: games with units wounded and cursed, skills spent and
    // parties in towns at the moment the state is written.
    const struct
    {
        const char* turns;
        const char* seed;
    } cases[] = {{"1", "4"}, {"2", "4"}, {"3", "4"}, {"4", "2"}, {"5", "3"},
                 {"6", "1"}, {"6", "2"}, {"6", "3"}, {"6", "4"}};
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.turns) + " turns seed " + c.seed;
        const ToolResult run = RunZptool("ai", std::string("play --mission sample --turns ") + c.turns + " --seed " +
                                                   c.seed + " --state-round-trip --data " + SampleProgram());
        ASSERT_EQ(run.code, 0) << what << "\n" << run.err;
        const std::string digest = Value(run.out, "digest");
        const std::string random = Value(run.out, "random");
        const std::string units = Value(run.out, "units");
        ASSERT_EQ(digest.size(), 16u) << run.out;
        ASSERT_EQ(units.size(), 16u) << run.out;
        ASSERT_FALSE(random.empty()) << run.out;
        EXPECT_FALSE(Value(run.out, "state bytes").empty());
        EXPECT_EQ(Value(run.out, "applied digest"), digest) << what;
        EXPECT_EQ(Value(run.out, "applied random"), random) << what;
        // Every unit's saved block (effects, skill uses, stats) comes back.
        EXPECT_EQ(Value(run.out, "applied units"), units) << what;
        // So does every side's explored ground, nothing added by the load.
        const std::string history = Value(run.out, "history");
        ASSERT_EQ(history.size(), 16u) << run.out;
        EXPECT_EQ(Value(run.out, "applied history"), history) << what;
    }
    // Only a mission can be played again from its state.
    EXPECT_NE(RunZptool("ai", "play x.txt --turns 1 --state-round-trip").code, 0);
}

} // namespace game_state_tool_test
