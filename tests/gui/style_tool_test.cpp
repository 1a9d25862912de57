// zptool gui style: the sample styles' records, by name and by index, and a
// style that is not there.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Runs the tool once for each selector on the sample style file and looks for the expected lines
// anywhere in its output, then checks the error for an unknown name.
TEST(ZptoolGui, StylePrintsTheSampleRecords)
{
    const struct
    {
        const char* select;
        std::vector<std::string> lines;   // lines that must be present
    } cases[] = {
        {"framed_panel",
         {"window_style \"framed_panel\"", "tex_close \"Resources\\Interface\\Gui\\close.t\"", "caption_height 24",
          "border_width 6", "backcolor 0xFF203040", "font_color 0xFFF0E0C0", "shadow 1 4 5 0x60000000",
          "click_offset 1 1"}},
        {"--index 1", {"window_style \"button\"", "calign 1", "backcolor 0xFF405060"}},
        {"TOOLTIP", {"window_style \"tooltip\"", "caption_height 0", "shadow 1 2 2 0x40000000", "winrect_text 1"}},
        {"--index 9", {"window_style \"\"", "caption_height 22", "border_width 4", "font_color 0xFFFFFFFF"}},
    };
    for (const auto& c : cases)
    {
        // The selector is not quoted, so "--index 1" reaches the tool as an option and its value.
        ToolResult r = RunZptool("gui", std::string("style 'System\\Gui\\styles.txt' ") + c.select + " --program " +
                                            SampleProgram());
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> lines = OutputLines(r.out);
        // The number of lines is the same for every record, even for index 9, which prints an
        // unnamed record with default values.
        EXPECT_EQ(lines.size(), 37u) << c.select;
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.select << ": " << line;
    }
    // An unknown name ends with code 1, whereas the index past the end above succeeds.
    ToolResult missing = RunZptool("gui", "style 'System\\Gui\\styles.txt' nothing --program " + SampleProgram());
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no style 'nothing'"), std::string::npos) << missing.err;
}
