// The world-map camera of the running game through "zptool screens run" on
// the sample mission: the screen's edges scroll it only once the mouse has
// come over the window (a cursor nobody moved rests at 0, 0, the top-left
// edge zone), and after a battle the player has the camera back, at the view
// the battle started from.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Target
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The "camera target X Y Z" lines in their order.
std::vector<Target> CameraTargets(const std::string& out)
{
    std::vector<Target> targets;
    for (const std::string& line : OutputLinesStartingWith(out, {"camera target "}))
    {
        Target t;
        if (std::sscanf(line.c_str(), "camera target %f %f %f", &t.x, &t.y, &t.z) == 3)
            targets.push_back(t);
    }
    return targets;
}

ToolResult RunMapScript(const std::string& script, const std::string& extra = "")
{
    TempDir dir;
    const std::string file = dir.Write("camera.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission" + extra);
}

TEST(ZptoolMapCamera, TheEdgesScrollOnlyACursorThatCameOverTheWindow)
{
    const ToolResult r = RunMapScript("frames 10\ncamera\nframes 40\ncamera\n"
                                      // The left edge, then the middle of the screen.
                                      "mouseat 2 500\nframes 40\ncamera\nmouseat 640 500\nframes 5\ncamera\n"
                                      "frames 20\ncamera\n"
                                      // The bottom-right corner.
                                      "mouseat 1279 1023\nframes 40\ncamera\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<Target> t = CameraTargets(r.out);
    ASSERT_EQ(t.size(), 6u) << r.out;
    // The resting cursor at 0, 0 is no edge.
    EXPECT_EQ(t[1].x, t[0].x) << r.out;
    EXPECT_EQ(t[1].z, t[0].z) << r.out;
    // Left: the target goes to smaller x.
    EXPECT_LT(t[2].x, t[1].x - 0.3f) << r.out;
    // Away from the edges the camera stands still.
    EXPECT_EQ(t[4].x, t[3].x) << r.out;
    EXPECT_EQ(t[4].z, t[3].z) << r.out;
    // Right and backward (toward the viewer, smaller z at the start yaw).
    EXPECT_GT(t[5].x, t[4].x + 0.3f) << r.out;
    EXPECT_LT(t[5].z, t[4].z - 0.3f) << r.out;
}

TEST(ZptoolMapCamera, AfterABattleTheMapViewComesBackAndTheKeysMoveItAgain)
{
    // D held for half a second scrolls right; before the battle and after it.
    const std::string scroll = "hold 68\nframes 25\nrelease 68\nframes 2\ncamera\n";
    const ToolResult r = RunMapScript("frames 30\ncamera\n" + scroll +
                                      "attack vale_raiders\nwait-open StartBattleInterface\ncamera\nframes 10\n"
                                      "click 4000\nwait-open ArenaInterface\nframes 30\nendbattle win\nleave\n"
                                      "frames 2\ncamera\nframes 60\ncamera\n" +
                                          scroll,
                                      // Longer frames: the battle's end plays out sooner.
                                      " --step 50");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<Target> t = CameraTargets(r.out);
    ASSERT_EQ(t.size(), 6u) << r.out;
    EXPECT_GT(t[1].x, t[0].x + 0.3f) << "the keys scroll the map\n" << r.out;
    // Back on the map the view is the one the battle started from, and no
    // fly-over of the battle's start plays again.
    EXPECT_NEAR(t[3].x, t[2].x, 0.01f) << r.out;
    EXPECT_NEAR(t[3].z, t[2].z, 0.01f) << r.out;
    EXPECT_EQ(t[4].x, t[3].x) << r.out;
    EXPECT_EQ(t[4].z, t[3].z) << r.out;
    // The player has the camera again.
    EXPECT_GT(t[5].x, t[4].x + 0.3f) << "no control of the camera after the battle\n" << r.out;
}

} // namespace
