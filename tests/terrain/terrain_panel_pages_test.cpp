// The editor pages of both terrains built by the GUI from the layout files
// under data/System/tools: the three shared pages first, every page found
// and built without a complaint, and no control id on two pages of one
// object (the object finds its controls by id).
#include "tile_terrain_world.h"

#include "gui/gui_test_support.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct BuiltPage
{
    std::string name;
    bool built = false;
    size_t windows = 0;
    std::vector<std::string> unknownClasses;
    std::vector<int32_t> ids;
};

// Builds every page the object names into a fresh GUI.
std::vector<BuiltPage> BuildPages(ZPIGObject& object)
{
    gui_test::TestDisplay display;
    GuiManager gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    gui.SetDisplay(&display);
    std::vector<BuiltPage> pages;
    for (int32_t page = 0; page < object.GetEditorScrollCount(); ++page)
    {
        BuiltPage built;
        const char* name = object.GetEditorScrollName(page);
        built.name = name ? name : "";
        const std::string prefix = "system\\tools\\";
        if (built.name.rfind(prefix, 0) == 0)
        {
            const std::string path = SourceDir() + "/data/System/tools/" + built.name.substr(prefix.size());
            GuiIndexes out;
            built.built = gui.LoadLayoutFile(path.c_str(), &out, nullptr, 0, 0);
            built.windows = out.GetCount();
            for (int32_t index : out)
            {
                ZPWND* w = gui.GetWindowPtrByIndex(index);
                if (!w)
                    continue;
                if (w->className.GetText()[0] == 0)
                    built.unknownClasses.push_back(w->text.GetText());
                if (w->id != 0)
                    built.ids.push_back(w->id);
            }
        }
        pages.push_back(built);
    }
    gui.Shutdown();
    return pages;
}

void ExpectPagesBuild(ZPIGObject& object, size_t count)
{
    LogCapture log;
    const std::vector<BuiltPage> pages = BuildPages(object);
    ASSERT_EQ(pages.size(), count);
    const char* shared[] = {"system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",
                            "system\\tools\\scrolllink.rs"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(pages[i].name, shared[i]);
    // The shared pages hold controls found by id.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GE(pages[i].ids.size(), 4u) << pages[i].name;
    std::map<int32_t, std::string> owner;
    for (const BuiltPage& p : pages)
    {
        EXPECT_TRUE(p.built) << p.name;
        // The page window and what it shows.
        EXPECT_GE(p.windows, 2u) << p.name;
        EXPECT_TRUE(p.unknownClasses.empty()) << p.name << ": " << p.unknownClasses.front();
        for (int32_t id : p.ids)
        {
            const auto [at, fresh] = owner.emplace(id, p.name);
            EXPECT_TRUE(fresh) << "id " << id << " on " << at->second << " and " << p.name;
        }
    }
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
}

} // namespace

TEST(TerrainPanelPages, TheTileTerrainBuildsItsNinePages)
{
    TileTerrainWorld world;
    ASSERT_NE(world.terrain, nullptr);
    ExpectPagesBuild(*world.terrain, 9);
}

TEST(TerrainPanelPages, TheSculptedTerrainBuildsItsSixPages)
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZPProgressiveMesh mesh{nullptr};
    ExpectPagesBuild(mesh, 6);
}
