// The game state a running network game serves to a returning player: the
// sample mission played a few turns, written as that state and applied to a
// fresh game of the mission, gives the same game and the same random stream.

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
    for (const char* turns : {"1", "2"})
    {
        const ToolResult run = RunZptool("ai", std::string("play --mission sample --turns ") + turns +
                                                   " --seed 4 --state-round-trip --data " + SampleProgram());
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string digest = Value(run.out, "digest");
        const std::string random = Value(run.out, "random");
        ASSERT_EQ(digest.size(), 16u) << run.out;
        ASSERT_FALSE(random.empty()) << run.out;
        EXPECT_FALSE(Value(run.out, "state bytes").empty());
        EXPECT_EQ(Value(run.out, "applied digest"), digest) << turns << " turns";
        EXPECT_EQ(Value(run.out, "applied random"), random) << turns << " turns";
    }
    // Only a mission can be played again from its state.
    EXPECT_NE(RunZptool("ai", "play x.txt --turns 1 --state-round-trip").code, 0);
}

} // namespace game_state_tool_test
