// The battle as the player first sees it, through "zptool screens rect" on
// the sample mission: the leader attacks the raiders on the world map, Fight
// on the start-battle screen opens the arena, and every fighter of both
// parties stands on the screen of the game's window (1280x1024, the
// narrowest screen the options offer) under the arena camera's start view:
// Aldric's party on the left, the raiders on the right.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ScreenPoint
{
    int x = 0, y = 0;
};

std::vector<ScreenPoint> PrintedCentres(const std::string& out)
{
    std::vector<ScreenPoint> points;
    for (const std::string& line : OutputLines(out))
    {
        int l = 0, t = 0, r = 0, b = 0;
        if (std::sscanf(line.c_str(), "rect %d %d %d %d", &l, &t, &r, &b) == 4)
            points.push_back(ScreenPoint{(l + r) / 2, (t + b) / 2});
    }
    return points;
}

} // namespace

TEST(ZptoolArenaView, EveryFighterIsOnTheScreenWhenTheBattleHudOpens)
{
    TempDir dir;
    const std::string script = dir.Write("fight.txt", "frames 30\nattack vale_raiders\nwait-open StartBattleInterface\n"
                                                      "frames 10\nclick 4000\nwait-open ArenaInterface\n");
    const char* const fighters[] = {"aldric", "aldric_guard", "aldric_archer", "vale_raiders", "vale_raider_pup"};
    std::string ids;
    for (const char* name : fighters)
        ids += std::string(" unit:") + name;
    const ToolResult r = RunZptool("screens", "rect ArenaInterface" + ids + " --mission --script " +
                                                  ShellQuote(script) + " --program " + SampleProgram() +
                                                  " --size 1280x1024");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<ScreenPoint> points = PrintedCentres(r.out);
    ASSERT_EQ(points.size(), 5u) << r.out;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Inside the window, clear of its edges, where a click reaches it.
        EXPECT_GT(points[i].x, 16) << fighters[i];
        EXPECT_LT(points[i].x, 1280 - 16) << fighters[i];
        EXPECT_GT(points[i].y, 16) << fighters[i];
        EXPECT_LT(points[i].y, 1024 - 16) << fighters[i];
    }
    // The parties face each other across the screen.
    for (size_t own = 0; own < 3; ++own)
        for (size_t enemy = 3; enemy < 5; ++enemy)
            EXPECT_LT(points[own].x + 400, points[enemy].x) << fighters[own] << " " << fighters[enemy];
}
