// zptool objects on a scene-reference block: its round trip and how it
// shows.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ZptoolObjectsReference, TheSceneRefBlockRoundTripsAndShows)
{
    const std::string fixture = SourceDir() + "/tests/data/geometry/reference.scene";
    ToolResult r = RunZptool("objects", "roundtrip " + ShellQuote(fixture));
    ASSERT_EQ(r.code, 0) << r.err;
    // The comparison covers the whole text, so spacing, order and line ends must survive too.
    EXPECT_EQ(r.out, ReadWholeFile(fixture));
    EXPECT_NE(r.out.find("\tsceneref \"spot.scene\"\r\n"), std::string::npos) << r.out;
    r = RunZptool("objects", "show " + ShellQuote(fixture));
    ASSERT_EQ(r.code, 0) << r.err;
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // output begins with the object's line.
    EXPECT_EQ(r.out.rfind("ZPGoReference \"storm\" kind=40 ", 0), 0u) << r.out;
}

} // namespace
