// The scenery classes' block lines as their field tables read and write them:
// a block with every field away from its default, read into a new object of
// its class, is written back as it stands (the uid aside, which the scene
// hands out anew). The sample scenes hold no grass grid, no probe render list
// and few of these values. The tree and cloud pages show and take their
// block fields through the same tables, as the leaves page its sizes.
#include "geometry/render_test_support.h"

#include "geometry/zp_go_fields.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_go_clouds.h"
#include "objects/scenery/zp_go_cubemap.h"
#include "objects/scenery/zp_go_forest.h"
#include "objects/scenery/zp_go_grass.h"
#include "objects/scenery/zp_go_leaves.h"
#include "objects/scenery/zp_go_tree.h"
#include "objects/scenery/zp_go_tree2.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace geometry_test;

// Named apart from the other scenery tests, which share a unity batch.
namespace scenery_fields {

// The text without its "uid" lines.
std::string WithoutUid(const std::string& text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find("\tuid ") != 0)
            out += line;
        at = end;
    }
    return out;
}

struct BlockCase
{
    const char* className;
    const char* opening; // the header's words before the object's name
    const char* lines;   // every line after the uid, in written order
};

// Each block as its class writes it, every field set away from its default.
const BlockCase kBlocks[] = {
    {"ZPGoGrass", "\tgoclass \"ZPGoGrass\"",
     "\tdwflags 3\r\n"
     "\tcoords 1.000000,2.000000,3.000000,0.000000,0.500000,0.000000\r\n"
     "\tgrasstype 1\r\n"
     "\tsorted 0\r\n"
     "\trenderbox 0\r\n"
     "\tmaxdist 40.500000\r\n"
     "\tpolysize 2.250000\r\n"
     "\tsortedlevel 3\r\n"
     "\tspriteintexture 4.000000\r\n"
     "\tbrushradius 2.500000\r\n"
     "\tbrushmin 4\r\n"
     "\tbrushmax 8\r\n"
     "\tgrassmodel \"(null)\"\r\n"
     "\tgrasstex \"(null)\"\r\n"
     "\tgridstep 0.500000\r\n"
     "\tgridsizex 3\r\n"
     "\tgridsizez 2\r\n"
     "\tgridmin 0.000000 0.000000 0.000000\r\n"
     "\tgridmax 1.000000 0.000000 0.500000\r\n"
     "\trendergrid 1\r\n"
     "\tgridcreate\r\n"
     "\tgriddata\r\n"
     "\t\r\n0 \r\n0 \r\n"
     "\t\r\n0 \r\n0 \r\n"
     "\t\r\n0 \r\n0 \r\n"
     "\tgr 0.250000 0.000000 0.250000 1.000000 1.000000 0.000000\r\n"
     "\tgr 0.750000 0.000000 0.250000 2.000000 0.000000 1.000000\r\n"
     "\tgr_create\r\n"},
    {"ZPGoCubeMap", "\tgoclass \"ZPGoCubeMap\"",
     "\tdwflags 5\r\n"
     "\tcoords 4.000000,0.500000,-2.000000,0.000000,0.000000,0.000000\r\n"
     "\ttexturesize 256\r\n"
     "\tcubetexture \"\"\r\n"
     "\trenderobject 3 17\r\n"
     "\trenderobject 4 18\r\n"
     "\tattr \"probe\" \"near\"\r\n"},
    {"ZPGoClouds", "\tgoclass \"ZPGoClouds\"",
     "\tdwflags 9\r\n"
     "\tspeed 1.500000\r\n"
     "\tdirection 45.000000\r\n"
     "\ttexture \"resources\\clouds_small.t\"\r\n"
     "\tscale 2.000000\r\n"
     "\tradius 300.000000\r\n"
     "\tfade_part 0.250000\r\n"
     "\theight 80.000000\r\n"},
    {"ZPGoLeaves", "goclass \"ZPGoLeaves\"",
     "\tcoords 1.000000,0.000000,1.000000,0.000000,0.250000,0.000000\r\n"
     "\tdwflags 3\r\n"
     "\tplvl -1\r\n"
     "\tboneslink \"trunk\"\r\n"
     "\ttex \"resources\\leaves_small.t\";\r\n"
     "\turand 4321;\r\n"
     "\tuvframes 4;\r\n"
     "\tsizemin 0.500000;\r\n"
     "\tsizemax 0.750000;\r\n"},
    {"ZPTree", "goclass \"ZPTree\"",
     "\tcoords 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\r\n"
     "\tdwflags 1\r\n"
     "\tplvl 77\r\n"
     "\tbase_params 99 2 3 1.500000 0.250000 1 4 2 1 5 2 0.500000 0.750000 0.250000 0.200000 0.050000 0.100000 "
     "0.020000\r\n"
     "\tleaves_texture \"resources\\trees\\leaves.t\"\r\n"
     "\ttrunk_texture \"resources\\trees\\branch.t\"\r\n"},
    {"ZPForest", "goclass \"ZPForest\"",
     "\tcoords 2.000000,0.000000,2.000000,0.000000,0.000000,0.000000\r\n"
     "\tdwflags 3\r\n"
     "\tplvl -1\r\n"
     "\tboneslink \"grove\"\r\n"},
};

class SceneryFields : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (ZPIGObject::FromUid(*it))
                geometry->DeleteObject(*it);
        made.clear();
    }
    ZPIGObject* Make(const char* className)
    {
        ZPUID id;
        if (!geometry->CreateObject(className, id, "t"))
            return nullptr;
        made.push_back(id);
        return ZPIGObject::FromUid(id);
    }
    // The block body (after the class name) read into the object.
    static void Read(ZPIGObject& object, const std::string& body)
    {
        ZP_PARSER parser(true);
        RegisterSceneKeywords(parser);
        AddGoKeywords(parser);
        object.RegisterKeywords(parser);
        parser.SetLineMode(true);
        parser.SetText(body.c_str(), int32_t(body.size()), CString("t.scene"));
        CDynamicArray<GoLinkRecord> links;
        object.ReadFromScript(object.uid, parser, links, nullptr);
    }
    static std::string Written(ZPIGObject& object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(object.WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    std::vector<ZPUID> made;
};

TEST_F(SceneryFields, EveryFieldAwayFromItsDefaultIsWrittenBackAsRead)
{
    for (const BlockCase& block : kBlocks)
    {
        SCOPED_TRACE(block.className);
        ZPIGObject* object = Make(block.className);
        ASSERT_NE(object, nullptr);
        const std::string before = Written(*object);
        Read(*object, std::string("\"t\" \n{\r\n") + block.lines + "}\r\n");
        const std::string expected = std::string(block.opening) + " \"t\" \n{\r\n" + block.lines + "}\r\n\r\n";
        const std::string written = Written(*object);
        EXPECT_EQ(WithoutUid(written), expected);
        EXPECT_NE(WithoutUid(before), expected) << "the block holds the defaults only";
        // A second object of the class reads the written text alike.
        ZPIGObject* again = Make(block.className);
        ASSERT_NE(again, nullptr);
        const size_t name = written.find("\"t\" ");
        ASSERT_NE(name, std::string::npos);
        Read(*again, written.substr(name));
        EXPECT_EQ(WithoutUid(Written(*again)), expected);
    }
}

// Each class's table reads its own words as its rows' tokens once the class
// has registered its keywords.
TEST_F(SceneryFields, EveryTableWordIsTheClassKeywordOfItsRow)
{
    const char* const classes[] = {"ZPGoGrass", "ZPGoSound",  "ZPGoTree2", "ZPGoLeaves", "ZPTree",
                                   "ZPGoClouds", "ZPGoXMesh", "ZPForest", "ZPGoCubeMap", "ZPGeobrush",
                                   "ZPGoWater"};
    for (const char* className : classes)
    {
        SCOPED_TRACE(className);
        ZPGoClassRegistrar* registrar = nullptr;
        for (ZPGoClassRegistrar* r = GoClassListHead(); r; r = r->GetNext())
            if (std::string(r->GetClassName()) == className)
                registrar = r;
        ASSERT_NE(registrar, nullptr);
        const GoFieldTable table = registrar->GetFieldTable();
        ASSERT_FALSE(table.empty());
        ZPIGObject* object = Make(className);
        ASSERT_NE(object, nullptr);
        ZP_PARSER parser;
        object->RegisterKeywords(parser);
        std::set<int32_t> tokens;
        for (const GoField& row : table)
        {
            if (row.token == 0 || !row.word)
                continue;
            EXPECT_TRUE(tokens.insert(row.token).second) << row.word << " twice";
            const int32_t index = parser.FindKeyword(row.word);
            ASSERT_GE(index, 0) << row.word << " is not registered";
            EXPECT_EQ(parser.GetKeyword(uint32_t(index)).id, row.token) << row.word;
        }
    }
}

// An editor page that records what an object shows; its controls answer by
// their own ids.
class FieldPageGui final : public GuiManager
{
public:
    std::map<int32_t, int32_t> checks;
    std::map<int32_t, std::string> texts;

    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t) override
    {
        if (index == kPagePanel && message == kGoPanelFindControl)
            return wparam;
        if (message == kGoPanelSetCheck)
            checks[index] = int32_t(wparam);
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
        const int32_t n = std::min<int32_t>(length - 1, int32_t(text.size()));
        text.copy(buffer, size_t(n));
        buffer[n] = 0;
        return n;
    }
    intptr_t SetMessageHookTarget(void*, int32_t) override { return 0; }

    static constexpr int32_t kPagePanel = 1;
};

class SceneryFieldPages : public SceneryFields
{
protected:
    void SetUp() override
    {
        SceneryFields::SetUp();
        saved = g_gui;
        g_gui = &gui;
    }
    void TearDown() override
    {
        g_gui = saved;
        SceneryFields::TearDown();
    }
    void Type(ZPIGObject& object, int32_t id, const char* text)
    {
        gui.texts[id] = text;
        object.OnEditorEvent(kGoPanelTextEdited, id, id, 0);
    }
    FieldPageGui gui;
    IGUI* saved = nullptr;
};

// The procedural tree's page shows its block sizes and switch in their page
// forms and takes typed sizes and clicks through its table.
TEST_F(SceneryFieldPages, TreePageShowsAndTakesTheBlockFields)
{
    auto* tree = dynamic_cast<ZPGoTree2*>(Make("ZPGoTree2"));
    ASSERT_NE(tree, nullptr);
    tree->branchSizeMin = 0.125f;
    tree->leavesRadius = 2.5f;
    tree->parentRadiusCheck = true;
    tree->FillEditorPanel(FieldPageGui::kPagePanel);
    EXPECT_EQ(gui.texts[1012], "0.125");
    EXPECT_EQ(gui.texts[1017], "2.500");
    EXPECT_EQ(gui.checks[1006], 1);
    Type(*tree, 1013, "1.75");
    EXPECT_FLOAT_EQ(tree->branchSizeMax, 1.75f);
    Type(*tree, 1015, "0.5");
    EXPECT_FLOAT_EQ(tree->leavesSizeMax, 0.5f);
    tree->OnEditorEvent(kGoPanelClicked, 1006, 1006, 0);
    EXPECT_FALSE(tree->parentRadiusCheck);
    // A typed size on a click, or a click on a size, changes nothing.
    tree->OnEditorEvent(kGoPanelClicked, 1013, 1013, 1);
    EXPECT_FLOAT_EQ(tree->branchSizeMax, 1.75f);
    EXPECT_TRUE(Written(*tree).find("\tbranchsizemax 1.750000\r\n") != std::string::npos);
}

// The cloud page shows the layer's values in one or two decimals and its
// texture as it stands; typed values and names go back into the block.
TEST_F(SceneryFieldPages, CloudPageShowsAndTakesTheBlockFields)
{
    auto* clouds = dynamic_cast<ZPGoClouds*>(Make("ZPGoClouds"));
    ASSERT_NE(clouds, nullptr);
    clouds->speed = 2.3f;
    clouds->fadePart = 0.4f;
    clouds->texture = "resources\\sky.t";
    clouds->FillEditorPanel(FieldPageGui::kPagePanel);
    EXPECT_EQ(gui.texts[1000], "2.3");
    EXPECT_EQ(gui.texts[1004], "0.40");
    EXPECT_EQ(gui.texts[1005], "resources\\sky.t");
    Type(*clouds, 1006, "120.5");
    EXPECT_FLOAT_EQ(clouds->height, 120.5f);
    Type(*clouds, 1005, "resources\\storm.t");
    EXPECT_STREQ(clouds->texture.GetText(), "resources\\storm.t");
    const std::string written = Written(*clouds);
    EXPECT_NE(written.find("\theight 120.500000\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\ttexture \"resources\\storm.t\"\r\n"), std::string::npos) << written;
}

// The leaves page shows the leaf sizes in three decimals and takes typed
// sizes through the table; the frame count stays a whole number as typed.
TEST_F(SceneryFieldPages, LeavesPageShowsAndTakesTheLeafSizes)
{
    auto* leaves = dynamic_cast<ZPGoLeaves*>(Make("ZPGoLeaves"));
    ASSERT_NE(leaves, nullptr);
    leaves->sizeMin = 0.75f;
    leaves->FillEditorPanel(FieldPageGui::kPagePanel);
    EXPECT_EQ(gui.texts[1003], "0.750");
    EXPECT_EQ(gui.texts[1004], "2.500");
    Type(*leaves, 1004, "3.25");
    EXPECT_FLOAT_EQ(leaves->sizeMax, 3.25f);
    Type(*leaves, 1002, "6");
    EXPECT_EQ(leaves->uvFrames, 6);
    const std::string written = Written(*leaves);
    EXPECT_NE(written.find("\tsizemax 3.250000;\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\tuvframes 6;\r\n"), std::string::npos) << written;
}

} // namespace scenery_fields
