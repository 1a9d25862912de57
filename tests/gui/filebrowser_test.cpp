// The file browser over the platform's directory search on the sample
// folder: folders first, filters and icons, the way up from row 0, entering
// a folder, remembered folders per kind, and folders that vanish.

#include "gui/zp_wndfilebrowser.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <string>

using namespace gui_test;

namespace
{

// Filled by RecordBrowse, a plain function with no object to keep state in, and emptied by SetUp
// so that one test never sees another's notices.
std::vector<Delivery> g_browse;
std::vector<std::string> g_paths;

intptr_t RecordBrowse(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == 3007 || message == 1009)
    {
        // For 3007 lparam points to text, so the record keeps 0 and the text itself is copied into
        // g_paths. For 1009 lparam is kept as it came.
        g_browse.push_back(Delivery{window, message, wparam, message == 3007 ? 0 : lparam});
        if (message == 3007)
            g_paths.emplace_back(reinterpret_cast<const char*>(lparam));
    }
    return 0;
}

class Browser : public GuiTest
{
  protected:
    int32_t b = 0;
    const std::string root = SourceDir() + "/data/System/Gui/Browse";
    // The cast is unchecked, so b must hold the index of a file browser window.
    ZPWNDFILEBROWSER* B() { return static_cast<ZPWNDFILEBROWSER*>(gui.GetWindowPtrByIndex(b)); }
    void SetUp() override
    {
        GuiTest::SetUp();
        g_browse.clear();
        g_paths.clear();
        // The remembered folders are static and outlive the window. Without this, a folder
        // remembered in one test would still be there in the next.
        ZPWNDFILEBROWSER::s_remembered.clear();
        b = gui.CreateWindow("filebrowser", "Files", 0, 100, 100, 300, 300, 0);
        B()->SetCallback(RecordBrowse, 0);
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        for (const auto& r : B()->rows)
            out.emplace_back(r->text.GetText());
        return out;
    }
    void Open(const std::string& folder)
    {
        gui.SendMessageByIndex(b, 3000, reinterpret_cast<intptr_t>(folder.c_str()), 0);
    }
    // The click point is the same for every row, 10 right of and 5 below the client corner. The
    // row is therefore settled beforehand, by message 1011 and by setting current, and not by the
    // coordinates. The result is the window's answer to the double click.
    intptr_t DoubleClickRow(int32_t row)
    {
        gui.SendMessageByIndex(b, 1011, row, 0);
        B()->current = row;
        const RECT c = B()->clientRect;
        return gui.SendMessageByIndex(b, WNDMSG_LBUTTONDBLCLK, c.left + 10, c.top + 5);
    }
};

} // namespace

TEST_F(Browser, ListsFoldersFirstThenFilesWithFilters)
{
    const struct
    {
        std::vector<const char*> extensions;
        std::vector<std::string> rows;
    } cases[] = {
        {{}, {"..", "Maps", "Notes", "arena.map", "castle.map", "readme.txt"}},
        {{"map"}, {"..", "Maps", "Notes", "arena.map", "castle.map"}},
        {{"txt", "map"}, {"..", "Maps", "Notes", "readme.txt", "arena.map", "castle.map"}},
    };
    for (const auto& c : cases)
    {
        // A null filter empties the list left by the previous case; each 3012 then adds one
        // extension. Files follow the order of the filters: with txt before map, readme.txt comes
        // ahead of arena.map.
        gui.SendMessageByIndex(b, 3002, 0, 0);
        for (const char* e : c.extensions)
            gui.SendMessageByIndex(b, 3012, reinterpret_cast<intptr_t>(e), 0);
        gui.SendMessageByIndex(b, 3004, 0, 0);
        Open(root);
        // Listing the same folder a second time must replace the rows, not append to them.
        gui.SendMessageByIndex(b, 3004, 0, 0);
        EXPECT_EQ(Rows(), c.rows) << c.extensions.size();
        // The three are "..", Maps and Notes. Filters leave folders alone, so the count is the
        // same in each case.
        EXPECT_EQ(B()->folderCount, 3);
        EXPECT_EQ(B()->indentedRows, 3);
    }
    EXPECT_EQ(B()->caption, "Files - " + root + "\\");
    // An icon cell with the filter marks every file row.
    const float cell[4] = {0.0f, 0.0f, 0.25f, 0.25f};
    gui.SendMessageByIndex(b, 3002, reinterpret_cast<intptr_t>("map"), reinterpret_cast<intptr_t>(cell));
    gui.SendMessageByIndex(b, 3004, 0, 0);
    // Three folder rows and two maps. Rows 1 and 3 below are Maps and arena.map, one on each side
    // of the folder and file border.
    ASSERT_EQ(B()->RowCount(), 5);
    EXPECT_EQ(B()->rows[1]->hasIcon, 0);
    EXPECT_EQ(B()->rows[3]->hasIcon, 1);
    EXPECT_FLOAT_EQ(B()->rows[4]->iconUV[2], 0.25f);
}

TEST_F(Browser, DoubleClicksEnterFoldersGoUpAndReportFiles)
{
    Open(root);
    EXPECT_EQ(DoubleClickRow(1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gui.SendMessageByIndex(b, 3003, 0, 0))), root + "\\Maps");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"..", "isle.map"}));
    // Row 0 is the way up: the folder cut at its last separator.
    DoubleClickRow(0);
    EXPECT_EQ(B()->currentFolder, root);
    // Two paths, not three: each double click on a folder row notifies 3007, while the Open at the
    // start does not.
    ASSERT_EQ(g_paths.size(), 2u);
    EXPECT_EQ(g_paths[0], root + "\\Maps");
    EXPECT_EQ(g_paths[1], root);
    // A file row notifies 1009 and answers its row.
    EXPECT_EQ(DoubleClickRow(4), 4);
    EXPECT_EQ(g_browse.back().message, 1009u);
    // 3006 answers for the row it is given, here 5, and not for the row 4 just clicked.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gui.SendMessageByIndex(b, 3006, 5, 0))), root + "\\readme.txt");
    // A name without a separator is its own parent. Both kinds of slash count as separators, so a
    // trailing one is all that gets cut.
    EXPECT_EQ(ZPWNDFILEBROWSER::ParentFolder("plain"), "plain");
    EXPECT_EQ(ZPWNDFILEBROWSER::ParentFolder("a\\b/"), "a\\b");
}

TEST_F(Browser, RememberedFoldersPerKind)
{
    gui.SendMessageByIndex(b, 3002, reinterpret_cast<intptr_t>("map"), 0);
    Open(root);
    DoubleClickRow(1); // remembers root for "map", then enters Maps
    gui.SendMessageByIndex(b, 3002, reinterpret_cast<intptr_t>("txt"), 0);
    DoubleClickRow(1); // remembers Maps for "txt" (row 1 is a file there: isle.map is filtered out)
    gui.SendMessageByIndex(b, 3002, reinterpret_cast<intptr_t>("map"), 0);
    // 3010 goes to the folder remembered for the filter set just before it, so the order of these
    // two messages matters.
    gui.SendMessageByIndex(b, 3010, 0, 0);
    EXPECT_EQ(B()->currentFolder, root);
    gui.SendMessageByIndex(b, 3002, reinterpret_cast<intptr_t>("txt"), 0);
    gui.SendMessageByIndex(b, 3010, 0, 0);
    EXPECT_EQ(B()->currentFolder, root + "\\Maps");
}

TEST_F(Browser, VanishedAndUnreadableFoldersListNothingWithoutFailing)
{
    TempDir dir;
    dir.Write("Gone/a.txt", "a");
    const std::string gone = dir.Path() + "/Gone";
    Open(gone);
    EXPECT_EQ(B()->RowCount(), 2);
    // The file has to go first, since a directory can be removed only when it is empty.
    std::remove((gone + "/a.txt").c_str());
    std::remove(gone.c_str());
    // Listing again reads the vanished folder anew. Even the ".." row goes, so the count falls
    // from 2 to 0.
    gui.SendMessageByIndex(b, 3004, 0, 0);
    EXPECT_EQ(B()->RowCount(), 0);
    EXPECT_EQ(B()->folderCount, 0);
    Open(dir.Path() + "/never/there");
    EXPECT_EQ(B()->RowCount(), 0);
    // A double click on the empty listing does nothing.
    EXPECT_EQ(DoubleClickRow(0), 0);
}
