// File moves carried out after the run.

#include "kernel/zp_start_params.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// Queues five file moves, three of which cannot succeed, runs them in one call and reads the files
// afterwards to see which took effect.
TEST(PendingMoves, RunInOrderAndAFailureDoesNotStopTheRest)
{
    TempDir dir;
    dir.Write("a.pak", "A");
    dir.Write("b.pak", "B");
    dir.Write("taken.pak", "kept");
    StartParams params;
    auto add = [&](const std::string& from, const std::string& to) {
        PendingMove move;
        move.from = from.c_str();
        move.to = to.c_str();
        params.pendingMoves.Add(move);
    };
    add(dir.File("a.pak"), dir.File("a2.pak"));
    // This source does not exist. The move of a2.pak queued after it must still run.
    add(dir.File("missing.pak"), dir.File("x.pak"));
    add(dir.File("b.pak"), dir.File("taken.pak"));
    add(dir.File("a2.pak"), dir.File("a3.pak"));
    // An empty source name must not stop the run either.
    add("", dir.File("empty.pak"));
    params.ExecutePendingMoves();

    EXPECT_EQ(ReadWholeFile(dir.File("a3.pak")), "A") << "the second move of a file sees the first";
    EXPECT_EQ(ReadWholeFile(dir.File("taken.pak")), "kept") << "an existing target is not overwritten";
    EXPECT_EQ(ReadWholeFile(dir.File("b.pak")), "B");
    // An empty text shows that the failed move left no content at its target.
    EXPECT_EQ(ReadWholeFile(dir.File("x.pak")), "");
}

} // namespace
