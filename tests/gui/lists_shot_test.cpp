// The sample lists drawn by zptool gui shot on llvmpipe: plain, with the
// drop list's popup open, and with a table cell being edited, each compared
// with its reference image.

#include "gui_shot_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

PngImage Shot(TempDir& dir, const std::string& name, const std::string& extraEvents)
{
    const std::string settings = SampleGuiEvents("lists_events.txt");
    EXPECT_FALSE(settings.empty());
    const std::string events = dir.Write(name + ".txt", settings + extraEvents);
    const std::string out = dir.File(name + ".png");
    ToolResult result = RunGuiShot("lists.rs", "640x512", events, out);
    EXPECT_EQ(result.code, 0) << result.err;
    PngImage shot;
    std::string error;
    EXPECT_TRUE(ReadPngFile(out, shot, error)) << error;
    return shot;
}

PngImage Reference(const std::string& file)
{
    PngImage reference;
    std::string error;
    EXPECT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gui/" + file, reference, error)) << error;
    return reference;
}

} // namespace

// The table with its columns, grid, selected and coloured rows; the drop
// list showing its chosen item; the tree with an expanded branch, a check
// and a selected label. Opening the popup and editing a cell change the
// image, each as its own reference shows.
TEST(ListsShot, SampleListsMatchTheirReferences)
{
    TempDir dir;
    const struct
    {
        const char* name;
        const char* events;
        const char* reference;
    } cases[] = {
        {"plain", "", "lists_640x512.png"},
        {"popup", "frame\ncursor 185 180\nframe\nclick\nframe\n", "lists_popup_640x512.png"},
        {"edit", "frame\ncursor 240 60\nframe\nclick\nframe\nframe 20\ndblclick\nframe\nchar 55\nkey 37\nchar 46\n",
         "lists_edit_640x512.png"},
    };
    PngImage plain;
    for (const auto& c : cases)
    {
        const PngImage shot = Shot(dir, c.name, c.events);
        const PngImage reference = Reference(c.reference);
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
        if (std::string(c.name) == "plain")
            plain = shot;
        else
            EXPECT_GT(MaxChannelDifference(plain, reference), 8) << c.name;
    }
}
