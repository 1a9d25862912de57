// The nodes grid: node centres and ground heights, border codes, node states
// and overlays, the block written and read back, and damaged blocks.
#include "kit/empty_scene_graph.h"
#include "geometry/zp_go_nodes.h"
#include "geometry/zp_mesh_standin.h"
#include "geometry_test_support.h"
#include "render_test_support.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_input.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using geometry_test::GeometryTest;
using geometry_test::Near;

// The plane (10 x 10) at y = 3 receives nodes; a crate without the attribute
// stands on it.
const char* const kGround = "\tgoclass \"ZPMesh\" \"ground\"\n{\n\tfile \"plane\" 0\n\tcoords 0,3,0,0,0,0\n"
                            "\tattr \"nodereceive\" \"1\"\n\tdwflags 4097\n}\n"
                            "\tgoclass \"ZPMesh\" \"crate\"\n{\n\tfile \"box\" 0\n\tcoords 0,3,0,0,0,0\n"
                            "\tdwflags 4097\n}\n";

class NodesGrid : public GeometryTest
{
protected:
    // The grid is attached under the root so that it is written with the scene and can be found by
    // FindNodes. The returned reference is good only as long as the scene lives.
    ZPGoNodes& MakeNodes()
    {
        EXPECT_TRUE(Scene().ParseSceneBuffer(kGround, int32_t(std::strlen(kGround)), "ground.scene"));
        ZPUID id = Make("grid", "ZPGoNodes");
        ZPUID root;
        Scene().GetRoot(root);
        Scene().AttachObject(root, id);
        return static_cast<ZPGoNodes&>(Obj(id));
    }
    ZPUID Root()
    {
        ZPUID root;
        Scene().GetRoot(root);
        return root;
    }
    // The writer hands over a heap buffer, which is copied and then freed here. The string is
    // built with an explicit length because the block holds raw bytes, and a zero among them would
    // otherwise end the text early.
    std::string Written()
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        Scene().WriteSceneText(buffer, length);
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    // Looks only at the direct children of the root and returns the first grid, or null when there
    // is none.
    ZPGoNodes* FindNodes()
    {
        for (const ZPUID& id : Obj(Root()).children)
            if (auto* nodes = dynamic_cast<ZPGoNodes*>(ZPIGObject::FromUid(id)))
                return nodes;
        return nullptr;
    }
};

TEST_F(NodesGrid, ThreeByTwoCentresAndHeights)
{
    ZPGoNodes& nodes = MakeNodes();
    // Three by two nodes of size 1 centred on the origin cover x from -1.5 to 1.5 and z from -1 to
    // 1. Each node is split into 2 x 2 cells of 0.5, which gives 6 x 4 = 24 cells, the first with
    // its low corner at (-1.5, -1).
    nodes.RebuildFromScene(3, 2, 1.0f, Root());
    ASSERT_EQ(nodes.nodeMap.size(), 6u);
    for (const NodeMapEntry& e : nodes.nodeMap)
    {
        EXPECT_EQ(e.noGround, 0u);
        EXPECT_TRUE(Near(e.height, 3.0f));
    }
    EXPECT_EQ(nodes.cellColumns, 6u);
    EXPECT_EQ(nodes.cellRows, 4u);
    EXPECT_FLOAT_EQ(nodes.cellSize, 0.5f);
    ASSERT_EQ(nodes.cells.size(), 24u);
    EXPECT_FLOAT_EQ(nodes.cells[0].minX, -1.5f);
    EXPECT_FLOAT_EQ(nodes.cells[0].minZ, -1.0f);
    // Every cell holds the ground under it (the crate has no attribute),
    // lifted by 0.05.
    for (const NodeCell& cell : nodes.cells)
    {
        // An empty cell would let the loop below pass without checking anything, so emptiness is
        // ruled out first.
        ASSERT_FALSE(cell.triangles.empty());
        for (const Vector3& p : cell.triangles)
            EXPECT_TRUE(Near(p.y, 3.05f));
    }
    // A grid wider than the ground: the outer nodes have none.
    nodes.RebuildFromScene(12, 1, 1.0f, Root());
    // The rebuild replaces the old map instead of adding to it. Node centres now run from -5.5 to
    // 5.5 while the ground ends at -5 and 5, so nodes 0 and 11 miss it and node 1 at -4.5 still
    // hits.
    ASSERT_EQ(nodes.nodeMap.size(), 12u);
    EXPECT_EQ(nodes.nodeMap[0].noGround, 1u);
    EXPECT_EQ(nodes.nodeMap[0].height, 0.0f);
    EXPECT_EQ(nodes.nodeMap[1].noGround, 0u);
    EXPECT_EQ(nodes.nodeMap[11].noGround, 1u);
}

TEST(NodesBorder, CodesOfThePatterns)
{
    // The values follow the order of the fields, and a case name such as "only S" tells which side
    // is 0. A missing corner counts by itself only when all four sides are present (codes 9 to
    // 12). Two neighbouring missing sides have codes of their own, while two opposite ones give
    // 15, the same as an isolated cell.
    struct Case
    {
        const char* name;
        uint8_t v, w, e, n, s, nw, ne, sw, se;
        uint8_t code;
    } cases[] = {
        {"isolated", 1, 0, 0, 0, 0, 0, 0, 0, 0, 15},
        {"inside a solid block", 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
        {"NW corner missing", 1, 1, 1, 1, 1, 0, 1, 1, 1, 11},
        {"NE missing", 1, 1, 1, 1, 1, 1, 0, 1, 1, 12},
        {"SW missing", 1, 1, 1, 1, 1, 1, 1, 0, 1, 10},
        {"SE missing", 1, 1, 1, 1, 1, 1, 1, 1, 0, 9},
        {"only S", 1, 1, 1, 1, 0, 1, 1, 1, 1, 6},
        {"only N", 1, 1, 1, 0, 1, 1, 1, 1, 1, 2},
        {"only E", 1, 1, 0, 1, 1, 1, 1, 1, 1, 4},
        {"only W", 1, 0, 1, 1, 1, 1, 1, 1, 1, 8},
        {"E and S", 1, 1, 0, 1, 0, 1, 1, 1, 1, 5},
        {"E and N", 1, 1, 0, 0, 1, 1, 1, 1, 1, 3},
        {"W and S", 1, 0, 1, 1, 0, 1, 1, 1, 1, 7},
        {"W and N", 1, 0, 1, 0, 1, 1, 1, 1, 1, 1},
        {"W and E", 1, 0, 0, 1, 1, 1, 1, 1, 1, 15},
        {"three sides", 0, 1, 1, 1, 0, 0, 0, 0, 0, 15},
    };
    for (const Case& k : cases)
        EXPECT_EQ(NodesBorderCode(k.v, k.w, k.e, k.n, k.s, k.nw, k.ne, k.sw, k.se), k.code) << k.name;
    // The outer ring keeps its codes.
    std::vector<uint8_t> codes(9, 7);
    // In a 3 x 3 map only index 4 has neighbours on every side, so it alone is computed and
    // becomes 15. The other eight keep the 7 they were filled with.
    NodesBorderCodes({0, 0, 0, 0, 1, 0, 0, 0, 0}, 3, 3, codes);
    EXPECT_EQ(codes, (std::vector<uint8_t>{7, 7, 7, 7, 15, 7, 7, 7, 7}));
}

TEST_F(NodesGrid, StatesAndHighlightsFillTheOverlays)
{
    ZPGoNodes& nodes = MakeNodes();
    nodes.RebuildFromScene(3, 3, 1.0f, Root());
    EXPECT_TRUE(nodes.stateVertices.empty());
    CDynamicArray<int32_t> centre;
    centre.Add(4);
    // The grid has nodes 0 to 8, so 99 is out of range and must be passed over without marking a
    // cell.
    centre.Add(99);
    nodes.SetNodesState(centre, 1);
    size_t set = 0;
    for (const NodeCell& cell : nodes.cells)
        set += cell.overlay;
    // Node 4 is the middle of the 3 x 3 grid and owns columns 2 and 3 of rows 2 and 3 in the
    // six-column cell grid, hence four marked cells.
    EXPECT_EQ(set, 4u);
    // The four cells of the centre node: each a corner of a 2 x 2 block.
    EXPECT_EQ(nodes.cells[2 * 6 + 2].stateCode, 1);
    // The codes agree with the border table: this cell has no marked neighbour to the east or
    // north, which is 3. The one to its left lacks west and north (1), and the two in the row
    // below lack west and south (7) and east and south (5).
    EXPECT_EQ(nodes.cells[2 * 6 + 3].stateCode, 3);
    EXPECT_EQ(nodes.cells[3 * 6 + 2].stateCode, 7);
    EXPECT_EQ(nodes.cells[3 * 6 + 3].stateCode, 5);
    EXPECT_FALSE(nodes.stateVertices.empty());
    // The overlay is a plain list of triangles, so the vertex count must divide by three.
    EXPECT_EQ(nodes.stateVertices.size() % 3, 0u);
    for (const NodeOverlayVertex& v : nodes.stateVertices)
    {
        EXPECT_GE(v.u, 0.0f);
        EXPECT_LE(v.u, 1.0f);
        EXPECT_GE(v.v, 0.0f);
        EXPECT_LE(v.v, 1.0f);
    }
    nodes.HighlightNodes(centre);
    // Highlights are kept in a list apart from the states, but the same nodes produce the same
    // number of vertices.
    EXPECT_EQ(nodes.highlightVertices.size(), nodes.stateVertices.size());
    nodes.ClearNodes();
    EXPECT_TRUE(nodes.stateVertices.empty());
    EXPECT_TRUE(nodes.highlightVertices.empty());
}

TEST_F(NodesGrid, SavedAndReloadedEqual)
{
    ZPGoNodes& nodes = MakeNodes();
    // Twelve columns reach past the ground on both sides, so the saved map holds nodes with ground
    // and nodes without.
    nodes.RebuildFromScene(12, 2, 1.0f, Root());
    nodes.startNode = 3;
    nodes.endNode = 17;
    // The map and the triangles are copied because the grid itself is destroyed when the scene is
    // reset below.
    const std::vector<NodeMapEntry> map = nodes.nodeMap;
    std::vector<std::vector<Vector3>> triangles;
    for (const NodeCell& cell : nodes.cells)
        triangles.push_back(cell.triangles);
    ASSERT_FALSE(nodes.cells.empty());
    const float minX = nodes.cells[0].minX;
    const std::string text = Written();
    EXPECT_NE(text.find("\tnodesmap 12,2,1.000000;@ "), std::string::npos);
    // From here on the reference to the first grid is dead. The old scene must be gone before the
    // text is parsed, so that whatever FindNodes returns can only come from the reloaded text.
    scene.reset();
    ClearSceneLists();
    ASSERT_TRUE(Scene().ParseSceneBuffer(text.c_str(), int32_t(text.size()), "again.scene"));
    ZPGoNodes* again = FindNodes();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->nodeColumns, 12u);
    EXPECT_EQ(again->nodeRows, 2u);
    EXPECT_EQ(again->startNode, 3);
    EXPECT_EQ(again->endNode, 17);
    ASSERT_EQ(again->nodeMap.size(), map.size());
    // The entries are saved as raw bytes, so they must come back bit for bit, not merely close.
    EXPECT_EQ(std::memcmp(again->nodeMap.data(), map.data(), map.size() * sizeof(NodeMapEntry)), 0);
    ASSERT_EQ(again->cells.size(), triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
    {
        // The sizes are asserted before the triangles are compared, so that the index stays inside
        // both lists.
        ASSERT_EQ(again->cells[i].triangles.size(), triangles[i].size()) << i;
        for (size_t k = 0; k < triangles[i].size(); ++k)
            EXPECT_TRUE(again->cells[i].triangles[k] == triangles[i][k]);
    }
    // (the first grid went with its scene)
    EXPECT_FLOAT_EQ(again->cells[0].minX, minX);
    // Written again: the same block from its sizes on (the uid lines name
    // the new objects).
    const std::string again2 = Written();
    // If the key were not found, substr would be given npos and throw, so its presence is asserted
    // first.
    ASSERT_NE(again2.find("\tsizex"), std::string::npos);
    EXPECT_TRUE(again2.substr(again2.find("\tsizex")) == text.substr(text.find("\tsizex")));
}

// Builds a raw block: the mark "@ ", a four-byte length in the machine's own byte order, then the
// bytes. The length is a separate argument so that it can disagree with the bytes, as in
// Raw(eight, 16), which claims twice what is there.
std::string Raw(const std::string& bytes, uint32_t claimed)
{
    std::string out = "@ ";
    out.append(reinterpret_cast<const char*>(&claimed), 4);
    return out + bytes;
}

TEST_F(NodesGrid, DamagedBlocksAreRefusedWithALogLine)
{
    // Eight bytes are exactly one map entry, and four zero bytes are one cell that holds no
    // triangles.
    const std::string eight(8, '\x01'), cell(4, '\0');
    // The first map needs a million entries and brings one; the second claims 16 bytes for its two
    // entries but has 8. The cell that claims 5 triangles carries 36 bytes, which is one triangle
    // of three points of 12 bytes. A geometry block that comes before any size is read as 16 x 16,
    // so 256 empty cells of 4 bytes fill its 1024 bytes.
    struct Case
    {
        const char* name;
        std::string body;
        // Null means that the block is accepted, and then the log is not looked at.
        const char* logged;
        size_t mapSize, cells;
    } cases[] = {
        {"map shorter than its grid", "\tnodesmap 1000,1000,1.0;" + Raw(eight, 8) + "\r\n", "nodesmap of 1000 x 1000",
         0, 0},
        {"map count past the text", "\tnodesmap 2,1,1.0;" + Raw(eight, 16), "nodesmap of 2 x 1", 0, 0},
        {"more cells than the bytes", "\tsizex 100000\r\n\tsizez 100000\r\n\tnodegeometry;" + Raw(cell, 4) + "\r\n",
         "cells needs more", 0, 0},
        {"cell count past the bytes",
         "\tsizex 1\r\n\tsizez 1\r\n\tnodegeometry;" + Raw(std::string("\x05\0\0\0", 4) + std::string(36, 'a'), 40) +
             "\r\n",
         "claims 5 triangles", 0, 0},
        {"cells before sizex: 16 x 16", "\tnodegeometry;" + Raw(std::string(256 * 4, '\0'), 1024) + "\r\n", nullptr,
         0, 256},
        {"a good map", "\tnodesmap 1,1,2.0;" + Raw(std::string("\0\0\0\0\0\0\x40\x40", 8), 8) + "\r\n", nullptr, 1,
         0},
    };
    for (const Case& k : cases)
    {
        // Each case starts with a new scene and an empty log; otherwise FindNodes or the log check
        // could be answered by the case before.
        scene.reset();
        ClearSceneLists();
        log.Clear();
        const std::string text = "\tgoclass \"ZPGoNodes\" \"n\" \n{\r\n" + k.body + "}\r\n";
        // The result is not checked here: what matters is that the grid object still exists after
        // a bad block.
        Scene().ParseSceneBuffer(text.c_str(), int32_t(text.size()), "bad.scene");
        ZPGoNodes* nodes = FindNodes();
        ASSERT_NE(nodes, nullptr) << k.name;
        if (k.logged)
        {
            EXPECT_TRUE(log.Contains(k.logged)) << k.name << ": " << log.Text();
        }
        EXPECT_EQ(nodes->nodeMap.size(), k.mapSize) << k.name;
        EXPECT_EQ(nodes->cells.size(), k.cells) << k.name;
        // Map size and grid size must agree even after a refusal. A refused 1000 x 1000 map may
        // not leave its columns and rows behind with an empty map, since indexes computed from
        // them would run past it.
        EXPECT_EQ(nodes->nodeMap.size(), size_t(nodes->nodeColumns) * nodes->nodeRows) << k.name;
    }
}

} // namespace

namespace {

class NodesDrawn : public geometry_test::RenderTest
{
};

TEST_F(NodesDrawn, OverlaysDrawWithTheSampleTexturesAndTechnique)
{
    ASSERT_TRUE(Start());
    log.Clear();
    ZPUID ground = MakeMesh("plane", "ground");
    ZPIGObject::FromUid(ground)->dwflags |= 0x1000u;
    CDynamicArray<ZPUID> ids;
    ids.Add(ground);
    ZPOctreeBuilder builder;
    ASSERT_TRUE(builder.Build(ids, OCTREE_STOP_AT_DEPTH, 0, 2));
    // The border texture is there as soon as the object is constructed, so the renderer must be
    // started first. The other three textures are checked only after the geometry has been built.
    ZPGoNodes nodes(geometry.get());
    EXPECT_NE(nodes.borderTexture, nullptr);
    nodes.BuildNodeGeometry(2, 2, 1.0f, &builder);
    EXPECT_NE(nodes.stateTexture, nullptr);
    EXPECT_NE(nodes.greenTexture, nullptr);
    EXPECT_NE(nodes.redTexture, nullptr);
    // Building the grid makes no state buffer; it appears once SetNodesState has something to
    // draw.
    EXPECT_EQ(nodes.stateBuffer, nullptr);
    CDynamicArray<int32_t> all;
    for (int32_t i = 0; i < 4; ++i)
        all.Add(i);
    nodes.SetNodesState(all, 1);
    EXPECT_NE(nodes.stateBuffer, nullptr);
    EXPECT_EQ(nodes.highlightBuffer, nullptr);
    graphics->traceTechniques = true;
    // The trace is emptied just before drawing, so that it holds this one call of Render. State
    // overlays without highlights take a single pass of the technique.
    geometry_test::RenderTrace().clear();
    nodes.Render();
    EXPECT_EQ(geometry_test::RenderTrace(), (std::vector<std::string>{"begin nodes", "end nodes"}));
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
}

// A scene graph whose cursor lies over one world point, or over nothing.
class PointingGraph : public EmptySceneGraph
{
public:
    // The point is written even when the answer is false. A caller that ignored the answer would
    // get a believable point, and the last picking case depends on that.
    bool PickPoint(Vector3& out) override
    {
        out = point;
        return hit;
    }
    Vector3 point;
    bool hit = true;
};

bool g_nodesButtonDown = false;
// Only key 1 can be down, and a held key is reported by the high bit of the 16-bit value.
int16_t NodesKeyState(int32_t key) { return key == 1 && g_nodesButtonDown ? int16_t(0x8000) : int16_t(0); }
bool NodesButtonsSwapped() { return false; }
void NodesCursorAtOrigin(int32_t& x, int32_t& y) { x = y = 0; }

// While picking, a cross marks the point under the cursor and the node under
// it becomes the start or the end node (a point off the grid or no point
// changes nothing) and the overlays still draw; the click ends picking and
// that frame draws nothing.
TEST_F(NodesDrawn, PickingTakesTheNodeUnderTheCursorUntilAClick)
{
    ASSERT_TRUE(Start());
    const InputDevice keys{&NodesKeyState, &NodesButtonsSwapped, &NodesCursorAtOrigin, &NodesCursorAtOrigin};
    SetInputDevice(&keys);
    g_nodesButtonDown = false;
    ScopedValue<bool> active{g_processFlags.windowActive, true};
    ZP_INPUT input;
    // The input object is put in place before the grid is constructed, because the constructor
    // registers the click action and binds key 1 to it, as checked below.
    ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
    PointingGraph graph;
    ScopedGlobal<ZPSceneGraph> useGraph{g_sceneGraph, &graph};
    ZPUID ground = MakeMesh("plane", "ground");
    ZPIGObject::FromUid(ground)->dwflags |= 0x1000u;
    CDynamicArray<ZPUID> ids;
    ids.Add(ground);
    ZPOctreeBuilder builder;
    ASSERT_TRUE(builder.Build(ids, OCTREE_STOP_AT_DEPTH, 0, 2));
    ZPGoNodes nodes(geometry.get());
    ASSERT_GE(nodes.clickAction, 0);
    EXPECT_TRUE(input.IsKeyBound(nodes.clickAction, 1));
    nodes.BuildNodeGeometry(2, 2, 1.0f, &builder);
    graphics->traceTechniques = true;
    struct Case
    {
        int32_t target;
        Vector3 point;
        bool hit;
        int32_t start, end;
    };
    // The 2 x 2 grid covers -1 to 1 on both axes, so (0.5, -0.5) is column 1 of row 0, node 1, and
    // (-0.5, 0.5) is column 0 of row 1, node 2. The expected values carry over from case to case:
    // the third point lies off the grid and the fourth is on node 3 but not hit, so both leave 1
    // and 2 in place.
    const Case cases[] = {
        {0, Vector3(0.5f, 0.0f, -0.5f), true, 1, -1},
        {1, Vector3(-0.5f, 0.0f, 0.5f), true, 1, 2},
        {1, Vector3(3.0f, 0.0f, 0.5f), true, 1, 2},
        {0, Vector3(0.5f, 0.0f, 0.5f), false, 1, 2},
    };
    nodes.picking = true;
    for (const Case& c : cases)
    {
        // Target 0 sends the picked node to startNode and target 1 to endNode; the other one must
        // stay as it was.
        nodes.pickTarget = c.target;
        graph.point = c.point;
        graph.hit = c.hit;
        input.Poll();
        geometry_test::RenderTrace().clear();
        nodes.Render();
        EXPECT_TRUE(nodes.picking);
        EXPECT_EQ(nodes.startNode, c.start) << c.point.x;
        EXPECT_EQ(nodes.endNode, c.end) << c.point.x;
        // The marker: a cross of three lines where the cursor points.
        std::vector<std::string> drawn;
        // The marker depends on the hit alone. The third case is off the grid and picks no node,
        // yet it still draws the cross, each line in its own begin and end, before the overlays.
        for (int line = 0; c.hit && line < 3; ++line)
            drawn.insert(drawn.end(), {"begin line", "end line"});
        drawn.insert(drawn.end(), {"begin nodes", "end nodes"});
        EXPECT_EQ(geometry_test::RenderTrace(), drawn) << c.point.x;
    }
    // The click is played as one poll with the button down and one with it up, both before the
    // frame that has to notice it.
    g_nodesButtonDown = true;
    input.Poll();
    g_nodesButtonDown = false;
    input.Poll();
    geometry_test::RenderTrace().clear();
    nodes.Render();
    EXPECT_FALSE(nodes.picking);
    EXPECT_TRUE(geometry_test::RenderTrace().empty());
    // The device description is a local of this test, so the input code must let go of it before
    // the test returns.
    SetInputDevice(nullptr);
}

} // namespace

#include "text_gui_support.h"

#include <map>

namespace {

// Controls found by id are panel x 10000 + id; check boxes answer by state.
class NodesPanelGui : public geometry_test::TextKeepingGui
{
public:
    // For example, id 2323232 on panel 7 becomes control 70032, the number under which the tests
    // read and set its text.
    int32_t FindChildByIdByIndex(int32_t index, int32_t id) override { return index * 10000 + (id - 2323200); }
    // Message 4001 reads a check box and 4002 sets it; a box never mentioned before reads as 0.
    // Message 9402 maps an id to a control by the same rule as FindChildByIdByIndex, so both ways
    // of looking up a control agree. Other messages are recorded and answered with 0.
    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override
    {
        sent.push_back({index, message, int32_t(wparam), int32_t(lparam)});
        if (message == 4001)
            return checks[index];
        if (message == 4002)
            checks[index] = int32_t(wparam);
        if (message == 9402)
            return index * 10000 + (wparam - 2323200);
        return 0;
    }
    struct Sent
    {
        int32_t index;
        uint32_t message;
        int32_t w, l;
    };
    std::vector<Sent> sent;
    std::map<int32_t, int32_t> checks;
};

TEST_F(NodesGrid, PanelShowsTakesAndRebuilds)
{
    NodesPanelGui gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    ZPGoNodes& nodes = MakeNodes();
    nodes.startNode = 4;
    gui.checks[70035] = 0;
    nodes.FillEditorPanel(7);
    // No grid has been built yet, so the columns field shows 0, and -1 stands for an end node that
    // is not set.
    EXPECT_EQ(gui.texts[70032], "0");
    EXPECT_EQ(gui.texts[70038], "4");
    EXPECT_EQ(gui.texts[70039], "-1");
    EXPECT_FALSE(nodes.show);
    // Typed end node, then the build button with 3 x 2 in the fields.
    gui.texts[70039] = "5";
    // The event carries no text: the handler has to read the field back through the gui. The
    // number is accepted although there is no grid yet.
    nodes.OnEditorEvent(15, 70039, 2323239, 0);
    EXPECT_EQ(nodes.endNode, 5);
    gui.texts[70032] = "3";
    gui.texts[70033] = "2";
    nodes.OnEditorEvent(2, 70034, 2323234, 0);
    EXPECT_EQ(nodes.nodeMap.size(), 6u);
    EXPECT_EQ(nodes.cells.size(), 24u);
    // The check box checked: every cell marked; unchecked: cleared.
    gui.checks[70035] = 1;
    nodes.OnEditorEvent(2, 70035, 2323235, 0);
    EXPECT_FALSE(nodes.highlightVertices.empty());
    gui.checks[70035] = 0;
    nodes.OnEditorEvent(2, 70035, 2323235, 0);
    EXPECT_TRUE(nodes.highlightVertices.empty());
    // Picking the start node, then the end node: the other button goes off.
    nodes.OnEditorEvent(2, 70036, 2323236, 0);
    EXPECT_TRUE(nodes.picking);
    EXPECT_EQ(nodes.pickTarget, 0);
    EXPECT_EQ(gui.checks[70036], 1);
    // Pressing the other button changes the target and keeps picking on. Pressing the button that
    // is already active, as done next, ends it.
    nodes.OnEditorEvent(2, 70037, 2323237, 0);
    EXPECT_TRUE(nodes.picking);
    EXPECT_EQ(nodes.pickTarget, 1);
    EXPECT_EQ(gui.checks[70036], 0);
    EXPECT_EQ(gui.checks[70037], 1);
    nodes.OnEditorEvent(2, 70037, 2323237, 0);
    EXPECT_FALSE(nodes.picking);
}

TEST_F(NodesGrid, PickingOnTheEdgeSelectsNothing)
{
    ZPGoNodes& nodes = MakeNodes();
    nodes.RebuildFromScene(3, 2, 1.0f, Root());
    struct Case
    {
        // The grid covers x from -1.5 to 1.5 and z from -1 to 1, and a node is row x 3 + column:
        // (0.2, 0.9) lies in column 1 of row 1, node 4. A point exactly on any of the four borders
        // counts as outside, while (1.49, 0.99) still belongs to node 5.
        float x, z;
        int32_t node;
    } cases[] = {{-1.0f, -0.5f, 0}, {1.0f, 0.5f, 5}, {0.2f, 0.9f, 4}, {-1.5f, 0.0f, -1}, {1.5f, 0.0f, -1},
                 {0.0f, -1.0f, -1}, {0.0f, 1.0f, -1}, {1.49f, 0.99f, 5}, {2.0f, 0.0f, -1}};
    for (const Case& k : cases)
        EXPECT_EQ(nodes.NodeAt(k.x, k.z), k.node) << k.x << "," << k.z;
}

} // namespace
