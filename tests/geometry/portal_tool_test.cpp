// zptool objects on a portal block: its round trip and how it shows.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs the command-line tool on a stored portal scene, first expecting the same bytes back, then a
// listing with the portal on its first line.
TEST(ZptoolObjectsPortal, TheBlockRoundTripsAndShows)
{
    const std::string fixture = SourceDir() + "/tests/data/geometry/portal.scene";
    ToolResult r = RunZptool("objects", "roundtrip " + ShellQuote(fixture));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ReadWholeFile(fixture));
    r = RunZptool("objects", "show " + ShellQuote(fixture));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("ZPPortal \"door\" kind=12 dwflags=0x00000001 plvl=-16 pos=1.000000,0.000000,2.000000 ", 0),
              0u)
        << r.out;
    // The two leading spaces matter: the hinge is listed beneath the portal.
    EXPECT_NE(r.out.find("  ZPToolObject \"hinge\" kind=-1"), std::string::npos) << r.out;
}

} // namespace
