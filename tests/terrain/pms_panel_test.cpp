// The sculpted terrain's editor panel through a GUI that records what the
// terrain sets, answers the find-control message with the control's id and
// can echo check boxes back as events the way the real panel does.
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "support/temp_dir.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPmsPanel = 1;

class PmsRecordingGui : public GuiManager
{
public:
    struct Window
    {
        std::string className, title;
        int32_t x = 0, y = 0, width = 0, height = 0;
        std::vector<std::pair<int32_t, std::string>> items;
        bool closed = false;
    };
    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override
    {
        if (index >= 1000000)
        {
            Window& w = windows[size_t(index - 1000000)];
            if (message == 10001)
                w.items.emplace_back(int32_t(lparam), reinterpret_cast<const char*>(wparam));
            if (message == 3)
                w.closed = true;
            return 2000000;
        }
        if (index == kPmsPanel && message == 9402)
            return wparam;
        switch (message)
        {
        case 4001: return checks[index];
        case 4002:
            checks[index] = int32_t(wparam);
            // The real check box reports its new state as a click.
            if (echo)
                echo->OnEditorEvent(2, index, index, int32_t(wparam));
            break;
        case 1008: lists[index].clear(); break;
        case 1000: lists[index].push_back(reinterpret_cast<const char*>(wparam)); break;
        case 1011: selected[index] = int32_t(wparam); break;
        default: break;
        }
        return 0;
    }
    bool SetTextByIndex(int32_t index, const char* text) override
    {
        texts[index] = text ? text : "";
        return true;
    }
    int32_t GetTextBufferByIndex(int32_t index, char* buffer, int32_t length) override
    {
        const std::string& text = texts[index];
        const int32_t n = std::min<int32_t>(length, int32_t(text.size()));
        text.copy(buffer, size_t(n));
        if (n < length)
            buffer[n] = 0;
        return n;
    }
    int32_t CreateWindow(const char* className, const char* title, uint32_t, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t) override
    {
        windows.push_back({className, title, x, y, width, height, {}, false});
        return 1000000 + int32_t(windows.size() - 1);
    }
    bool GetWindowRectByIndex(int32_t index, RECT* out) override
    {
        *out = {LONG(500 + index % 10), 80, LONG(532 + index % 10), 112};
        return true;
    }
    void MoveWindowByIndex(int32_t index, int32_t x, int32_t y) override
    {
        windows[size_t(index - 1000000)].x = x;
        windows[size_t(index - 1000000)].y = y;
    }
    void SetCallbackByIndex(int32_t, WindowCallback, uint8_t) override {}
    WindowCallback GetCallbackByIndex(int32_t) override { return nullptr; }
    void SetTooltipByIndex(int32_t, const char*) override {}
    intptr_t SetMessageHookTarget(void*, int32_t commandId) override
    {
        requests.push_back(commandId);
        return 0;
    }

    std::map<int32_t, std::string> texts;
    std::map<int32_t, int32_t> checks, selected;
    std::map<int32_t, std::vector<std::string>> lists;
    std::vector<Window> windows;
    std::vector<int32_t> requests;
    ZPIGObject* echo = nullptr;
};

class PmsPanel : public ::testing::Test
{
protected:
    PmsPanel() : saved(g_gui) { g_gui = &gui; }
    ~PmsPanel() override { g_gui = saved; }
    PmsRecordingGui gui;
    IGUI* saved;
    ZPProgressiveMesh mesh{nullptr};
};

} // namespace

TEST_F(PmsPanel, FillShowsTheValuesAndIgnoresItsOwnEchoes)
{
    mesh.sculptTool = 0;
    mesh.stampTool = 1;
    mesh.heightScale = 2.5f;
    mesh.pendingGrid.blocksX = 3;
    gui.echo = &mesh;
    mesh.FillEditorPanel(kPmsPanel);
    // The echoed clicks came while the panel was being filled.
    EXPECT_EQ(mesh.stampTool, 1);
    EXPECT_EQ(mesh.autoStitch, 1);
    EXPECT_EQ(gui.texts[7033], "3");
    EXPECT_EQ(gui.texts[7039], "2.50000");
    EXPECT_EQ(gui.texts[7001], "1");
    EXPECT_EQ(gui.checks[7050], 1);
    EXPECT_EQ(gui.checks[7005], 0);
    EXPECT_EQ(gui.lists[7063], (std::vector<std::string>{"max", "min", "add", "sub", "set"}));
    // After the fill, a click does change the terrain.
    mesh.OnEditorEvent(2, 7005, 7005, 1);
    EXPECT_EQ(mesh.sculptTool, 1);
    EXPECT_EQ(mesh.selectionMarker, 0);
}

TEST_F(PmsPanel, TextsSetThePendingGridUnlessEmpty)
{
    mesh.FillEditorPanel(kPmsPanel);
    const struct
    {
        int32_t id;
        const char* text;
        uint32_t cellsX;
        float cellSize;
    } cases[] = {{7029, "8", 8, 1.0f}, {7029, "", 8, 1.0f}, {7029, "x", 8, 1.0f}, {7031, "0.25", 8, 0.25f},
                 {7031, "", 8, 0.25f}};
    for (const auto& c : cases)
    {
        gui.texts[c.id] = c.text;
        mesh.OnEditorEvent(15, c.id, c.id, 0);
        EXPECT_EQ(mesh.pendingGrid.blockCellsX, c.cellsX) << c.id << " \"" << c.text << "\"";
        EXPECT_EQ(mesh.pendingGrid.cellSize, c.cellSize) << c.id << " \"" << c.text << "\"";
    }
}

TEST_F(PmsPanel, TheTextureShelfListsEveryTextureBesideItsButton)
{
    mesh.textures.clear();
    for (const char* file : {"a.tga", "b.tga", "c.tga"})
        ASSERT_TRUE(mesh.AddTexture(file));
    mesh.FillEditorPanel(kPmsPanel);
    mesh.OnEditorEvent(61, 7012, 7012, 0);
    ASSERT_EQ(gui.windows.size(), 1u);
    const auto& shelf = gui.windows[0];
    EXPECT_EQ(shelf.className, "shelf");
    EXPECT_EQ(shelf.title, "Brushes");
    EXPECT_EQ(shelf.width, 132);
    EXPECT_EQ(shelf.height, 36);
    EXPECT_EQ(shelf.x, 500 + 7012 % 10 - 3 * 32 - 4);
    EXPECT_EQ(shelf.y, 80);
    const std::vector<std::pair<int32_t, std::string>> items = {{70000, "a.tga"}, {70001, "b.tga"}, {70002, "c.tga"}};
    EXPECT_EQ(shelf.items, items);
    // Choosing an item makes its texture current and closes the shelf.
    mesh.OnEditorEvent(2, 70002, 70002, 0);
    EXPECT_EQ(mesh.GetCurrentTexture(), 2);
    EXPECT_TRUE(gui.windows[0].closed);
    EXPECT_EQ(gui.texts[7012], "c.tga");
}

TEST_F(PmsPanel, TheStampToolPreparesAndStoresTheLightmaps)
{
    TempDir dir;
    ASSERT_TRUE(mesh.InitGrid(2, 1, 4, 4, 1.0f));
    mesh.SetLevel(0, false, false);
    mesh.lightmapSize = 2;
    mesh.FillEditorPanel(kPmsPanel);
    // Switched on without a buffer file: white images of the grid's size.
    mesh.OnEditorEvent(2, 7050, 7050, 1);
    EXPECT_EQ(mesh.stampTool, 1);
    ASSERT_EQ(mesh.Block(1)->lightmapWidth, 8u);
    EXPECT_EQ(mesh.Block(1)->lightmapPixels[63], 0xFFFFFFFFu);
    // Switched off without one: the editor is asked for a file, nothing is
    // written yet and the images stay.
    mesh.OnEditorEvent(2, 7050, 7050, 0);
    ASSERT_EQ(gui.requests, std::vector<int32_t>{7054});
    EXPECT_FALSE(mesh.Block(0)->lightmapPixels.empty());
    // The answer writes the file there and lets the images go.
    const std::string file = dir.File("store.lmb");
    gui.texts[7050] = file;
    mesh.OnEditorEvent(8000, 7050, 7050, 7054);
    EXPECT_EQ(std::string(mesh.lmBufferStore.GetText()), file);
    EXPECT_TRUE(mesh.Block(0)->lightmapPixels.empty());
    // Switched on again, the images come back from the file.
    mesh.OnEditorEvent(2, 7050, 7050, 1);
    EXPECT_EQ(mesh.Block(0)->lightmapPixels.size(), 64u);
}

TEST_F(PmsPanel, FileAnswersReachTheirCommandOnly)
{
    mesh.FillEditorPanel(kPmsPanel);
    const size_t textures = mesh.textures.size();
    mesh.OnEditorEvent(2, 7014, 7014, 0);
    mesh.OnEditorEvent(2, 7062, 7062, 0);
    EXPECT_EQ(gui.requests, (std::vector<int32_t>{7014, 7062}));
    gui.texts[7062] = "Resources\\Textures\\Terrain\\rock.tga";
    mesh.OnEditorEvent(8000, 7062, 7062, 7062);
    EXPECT_EQ(mesh.textures.size(), textures);
    mesh.OnEditorEvent(8000, 7062, 7062, 7014);
    ASSERT_EQ(mesh.textures.size(), textures + 1);
    EXPECT_EQ(std::string(mesh.textures.back()->file.GetText()), "Resources\\Textures\\Terrain\\rock.tga");
}

TEST_F(PmsPanel, LevelButtonsStopAtTheCoarsestLevel)
{
    ASSERT_TRUE(mesh.AddLevel());
    mesh.FillEditorPanel(kPmsPanel);
    mesh.OnEditorEvent(2, 7002, 7002, 0);
    EXPECT_EQ(mesh.currentLevel, 0u);
    EXPECT_EQ(mesh.levelCount, 2u);
    mesh.OnEditorEvent(2, 7016, 7016, 0);
    EXPECT_EQ(mesh.levelCount, 1u);
    mesh.OnEditorEvent(2, 7000, 7000, 0);
    EXPECT_EQ(mesh.levelCount, 2u);
}

TEST_F(PmsPanel, TheCellReadoutShowsTheCellUnderTheRayWhenItChanges)
{
    mesh.FillEditorPanel(kPmsPanel);
    // Straight down onto cell (5, 3) of the 64 x 64 cells (x -32 .. 32).
    mesh.SetCursorRay({-26.5f, 10.0f, -28.5f}, {-26.5f, 0.0f, -28.5f});
    mesh.UpdateCellReadout(false);
    EXPECT_EQ(gui.texts.count(7069), 0u) << "the readout is off";
    gui.texts[7068] = "";
    gui.checks[7068] = 1;
    mesh.OnEditorEvent(2, 7068, 7068, 1);
    ASSERT_EQ(mesh.debugPick, 1);
    mesh.UpdateCellReadout(true);
    EXPECT_EQ(gui.texts.count(7069), 0u) << "over a GUI window";
    mesh.UpdateCellReadout(false);
    EXPECT_EQ(gui.texts[7069], std::to_string(3 * 64 + 5));
    gui.texts[7069] = "kept";
    mesh.UpdateCellReadout(false);
    EXPECT_EQ(gui.texts[7069], "kept");
    mesh.SetCursorRay({-25.5f, 10.0f, -28.5f}, {-25.5f, 0.0f, -28.5f});
    mesh.UpdateCellReadout(false);
    EXPECT_EQ(gui.texts[7069], std::to_string(3 * 64 + 6));
}

// Each check box sets its own switch: from the click's state, or from the
// box as the panel holds it; the tools take the selection marker away.
TEST_F(PmsPanel, EachCheckBoxSetsItsOwnSwitch)
{
    const struct
    {
        int32_t id;
        bool fromBox; // read back from the box rather than the click
        uint8_t ZPProgressiveMesh::*value;
    } boxes[] = {{7005, false, &ZPProgressiveMesh::sculptTool}, {7011, false, &ZPProgressiveMesh::paintTool},
                 {7010, false, &ZPProgressiveMesh::useChecker},  {7036, true, &ZPProgressiveMesh::sculptExtraMode},
                 {7047, true, &ZPProgressiveMesh::sculptVertical}, {7068, true, &ZPProgressiveMesh::debugPick}};
    mesh.FillEditorPanel(kPmsPanel);
    for (const auto& box : boxes)
    {
        SCOPED_TRACE(box.id);
        gui.checks[box.id] = box.fromBox ? 1 : 0;
        mesh.OnEditorEvent(2, box.id, box.id, box.fromBox ? 0 : 1);
        EXPECT_EQ(mesh.*box.value, 1);
        gui.checks[box.id] = 0;
        mesh.OnEditorEvent(2, box.id, box.id, 0);
        EXPECT_EQ(mesh.*box.value, 0);
    }
    mesh.OnEditorEvent(2, 7011, 7011, 1);
    EXPECT_EQ(mesh.selectionMarker, 0);
    mesh.OnEditorEvent(2, 7011, 7011, 0);
    EXPECT_EQ(mesh.selectionMarker, 1);
    // A click on a control no switch belongs to changes none.
    mesh.OnEditorEvent(2, 7999, 7999, 1);
    EXPECT_EQ(mesh.sculptTool, 0);
    EXPECT_TRUE(gui.requests.empty());
}

// Each number box shows its value when the page fills and takes a typed
// number within its bounds; the level boxes only show theirs.
TEST_F(PmsPanel, EachNumberBoxShowsItsValueAndTakesItsText)
{
    mesh.stampImageWidth = 640;
    mesh.stampImageHeight = 480;
    mesh.pendingGrid.blockCellsX = 8;
    mesh.pendingGrid.blockCellsZ = 12;
    mesh.pendingGrid.cellSize = 0.25f;
    mesh.FillEditorPanel(kPmsPanel);
    EXPECT_EQ(gui.texts[7044], "640");
    EXPECT_EQ(gui.texts[7045], "480");
    EXPECT_EQ(gui.texts[7029], "8");
    EXPECT_EQ(gui.texts[7030], "12");
    EXPECT_EQ(gui.texts[7031], "0.25000");
    EXPECT_EQ(gui.texts[7004], "0");
    const struct
    {
        int32_t id;
        const char* text;
        std::function<bool()> took;
    } cases[] = {
        {7044, "1024", [&] { return mesh.stampImageWidth == 1024u; }},
        {7044, "5000", [&] { return mesh.stampImageWidth == 1024u; }},
        {7045, "64", [&] { return mesh.stampImageHeight == 64u; }},
        {7034, "0", [&] { return mesh.pendingGrid.blocksZ == 4u; }},
        {7031, "-2", [&] { return mesh.pendingGrid.cellSize == 0.25f; }},
        {7039, "-2", [&] { return mesh.heightScale == -2.0f; }},
        {7001, "5", [&] { return mesh.levelCount == 1u; }},
    };
    for (const auto& c : cases)
    {
        gui.texts[c.id] = c.text;
        mesh.OnEditorEvent(15, c.id, c.id, 0);
        EXPECT_TRUE(c.took()) << c.id << " \"" << c.text << "\"";
    }
}
