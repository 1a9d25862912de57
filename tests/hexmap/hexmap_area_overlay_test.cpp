// The move-area overlay: what it loads, its technique bracket with an empty
// area list, the missing-mesh log, the release of the areas and the hovered
// cell drawn over them.

#include "hex_graphics_fixture.h"

#include "hexmap/zp_go_hexmaparea.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_shader_library.h"

#include <filesystem>

using hexmap_test::HexGraphicsTest;

namespace {

// Adds a ZP_GEOMETRY to the graphics fixture. Each test passes geometry.get() to an overlay held
// in a local of the test body, so that overlay is destroyed when the body ends, before TearDown
// frees the geometry behind the raw pointer.
class HexAreaOverlayTest : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        geometry = std::make_unique<ZP_GEOMETRY>();
    }
    void TearDown() override { geometry.reset(); }
    std::unique_ptr<ZP_GEOMETRY> geometry;
};

}  // namespace

TEST_F(HexAreaOverlayTest, InitLoadsShadersMeshesTechniqueAndTextures)
{
    // The overlay finds its files relative to the working folder, so the switch to the data folder
    // has to come before its construction.
    WorkingFolder program(SourceDir() + "/data");
    ASSERT_TRUE(program.Ok());
    auto overlay = std::make_unique<HexmapAreaOverlay>(geometry.get());
    EXPECT_NE(overlay->device, nullptr);
    EXPECT_NE(overlay->declaration.GetDeclaration(), nullptr);
    // The two shader pointers are asserted, not just expected, because the line after each one
    // dereferences it.
    ASSERT_NE(overlay->vertexShader, nullptr);
    EXPECT_TRUE(overlay->vertexShader->HasShader());
    ASSERT_NE(overlay->pixelShader, nullptr);
    EXPECT_TRUE(overlay->pixelShader->HasShader());
    EXPECT_EQ(overlay->technique, graphics->FindTechnique("hexmap_border"));
    // The comparison above would also pass if both sides held the same negative index, so the
    // index is checked on its own too.
    EXPECT_GE(overlay->technique, 0);
    EXPECT_NE(overlay->nodeTexture, nullptr);
    EXPECT_NE(overlay->ornamentTexture, nullptr);
    for (uint32_t i = 0; i < HEX_AREA_NODE_MODELS; ++i)
        EXPECT_GE(overlay->nodeMeshes[i], 0) << HexmapAreaOverlay::NodeMeshFile(i);
    // The reserve is a second handle of the cover node.
    EXPECT_EQ(overlay->reserveMesh, overlay->nodeMeshes[4]);
    EXPECT_FALSE(log.Contains("file not found"));

    // An empty list sets both shaders to none and leaves the technique ended.
    ZPHexmap map;
    CDynamicArray<HexArea*> none;
    // Two real shaders are set first; without them the null checks after Render would prove
    // nothing about what Render resets.
    graphics->SetVertexShader(overlay->vertexShader);
    graphics->SetPixelShader(overlay->pixelShader);
    overlay->Render(map, none);
    IDirect3DDevice9* device = graphics->GetDevice();
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    // Both Get calls add a reference to the shader they return. The null checks are therefore
    // EXPECTs, so that a failure still reaches the Release calls below.
    device->GetVertexShader(&vs);
    device->GetPixelShader(&ps);
    EXPECT_EQ(vs, nullptr);
    EXPECT_EQ(ps, nullptr);
    if (vs)
        vs->Release();
    if (ps)
        ps->Release();
    // The overlay is destroyed before the log is read, so that messages from its destructor count
    // as well.
    overlay.reset();
    EXPECT_FALSE(log.Contains("zp_go_hexmaparea")) << log.Text();
}

TEST_F(HexAreaOverlayTest, MissingNodeMeshesLogAndLeaveTheirHandles)
{
    // A program folder without the arena node meshes.
    TempDir dir;
    WorkingFolder program(dir.Path());
    ASSERT_TRUE(program.Ok());
    // Files are looked up through the global service as well as the working folder, so both point
    // at the empty folder. The service is declared before the scope that publishes it, and so the
    // global is restored before the service dies.
    ZP_IO_SERVICE empty(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useEmpty{g_ioService, &empty};
    auto overlay = std::make_unique<HexmapAreaOverlay>(geometry.get());
    for (uint32_t i = 0; i < HEX_AREA_NODE_MODELS; ++i)
    {
        EXPECT_EQ(overlay->nodeMeshes[i], -1);
        EXPECT_TRUE(log.Contains(std::string("file not found: ") + HexmapAreaOverlay::NodeMeshFile(i))) << i;
    }
    // The reserve shares the handle of node 4, so it is -1 when that mesh is missing.
    EXPECT_EQ(overlay->reserveMesh, -1);
    ZPHexmap map;
    CDynamicArray<HexArea*> none;
    overlay->Render(map, none);
}

TEST(HexAreas, ReleaseAreasEmptiesBothLists)
{
    ZPHexmap map;
    for (int i = 0; i < 3; ++i)
    {
        // The areas are made with new and not deleted here: the map releases what its list points
        // to.
        HexArea* area = new HexArea();
        area->name = "Move Area";
        area->cells.Add(uint32_t(i));
        area->buffers[0].vertexCount = 12;
        area->buffers[1].indexCount = 30;
        map.areas.Add(area);
    }
    map.arenaNodes.AddNew().cell = 4;
    map.ReleaseAreas();
    EXPECT_TRUE(map.areas.IsEmpty());
    EXPECT_TRUE(map.arenaNodes.IsEmpty());
    // Clearing the content releases them too (no leak under the sanitizer).
    map.areas.Add(new HexArea());
    map.ClearContent();
    EXPECT_TRUE(map.areas.IsEmpty());
}

TEST(HexAreas, TheNodeModelFollowsTheAreaNameAndTheArenaNodes)
{
    // Names must match exactly, case included, or the model is 0. In these rows the flag matters
    // for "Move Area" alone, which gives 4 on an arena node and 0 elsewhere. An empty or null name
    // also falls back to 0.
    const struct
    {
        const char* name;
        bool arenaNode;
        uint32_t model;
    } cases[] = {
        {"Enemies", false, 1},   {"Friends", true, 2},    {"NoBlocked", false, 3}, {"Hover", true, 3},
        {"Move Area", true, 4},
        {"Move Area", false, 0}, {"move area", true, 0},  {"enemies", false, 0},   {"", true, 0},
        {nullptr, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexmapAreaOverlay::NodeModelFor(c.name, c.arenaNode), c.model)
            << (c.name ? c.name : "null") << " " << c.arenaNode;
}

TEST_F(HexAreaOverlayTest, EachCellOfAnAreaGetsItsNodeModel)
{
    WorkingFolder program(SourceDir() + "/data");
    ASSERT_TRUE(program.Ok());
    auto overlay = std::make_unique<HexmapAreaOverlay>(geometry.get());
    const HexmapAreaOverlay::NodeGeometry& node = overlay->GetNodeGeometry(0);
    // With an empty index list the two checks below would pass without testing anything.
    ASSERT_FALSE(node.indexes.empty()) << "the plain node's triangles";
    EXPECT_EQ(node.indexes.size() % 3, 0u);
    for (uint32_t index : node.indexes)
        ASSERT_LT(index, node.vertices.size());
    // HEX_AREA_NODE_MODELS is one past the last model, and asking for it must give empty geometry.
    EXPECT_TRUE(overlay->GetNodeGeometry(HEX_AREA_NODE_MODELS).indexes.empty());

    ZPHexmap map;
    map.SetSize(4, 3);
    CDynamicArray<HexArea*> areas;
    // These areas live on the stack and go into a separate list, not into map.areas, so the map
    // does not try to release them.
    HexArea range;
    range.name = "Move Area";
    range.colour = 0xff00ff80u;
    for (uint32_t cell : {1u, 2u, 5u})
        range.cells.Add(cell);
    HexArea empty;
    empty.name = "Friends";
    areas.Add(&range);
    areas.Add(&empty);
    overlay->Render(map, areas);
    // Three cells from the range and none from the empty area: 3 + 0 = 3.
    EXPECT_EQ(overlay->lastDrawnCells, 3u);
    IDirect3DDevice9* device = graphics->GetDevice();
    IDirect3DVertexShader9* vs = nullptr;
    device->GetVertexShader(&vs);
    EXPECT_EQ(vs, nullptr) << "the shaders are reset after the areas";
    if (vs)
        vs->Release();
    range.cells.RemoveAll();
    // The counter covers the last Render only: it must fall from 3 to 0, not stay or add up.
    overlay->Render(map, areas);
    EXPECT_EQ(overlay->lastDrawnCells, 0u);
}

TEST_F(HexAreaOverlayTest, TheHoveredCellIsDrawnOnceInItsOwnColour)
{
    WorkingFolder program(SourceDir() + "/data");
    ASSERT_TRUE(program.Ok());
    auto overlay = std::make_unique<HexmapAreaOverlay>(geometry.get());
    ASSERT_FALSE(overlay->GetNodeGeometry(HexmapAreaOverlay::NodeModelFor("Hover", false)).indexes.empty());
    ZPHexmap map;
    map.SetSize(4, 3);
    HexArea range;
    range.name = "Move Area";
    range.colour = 0xff00ff80u;
    for (uint32_t cell : {1u, 2u, 5u})
        range.cells.Add(cell);
    CDynamicArray<HexArea*> areas;
    areas.Add(&range);
    CDynamicArray<HexArea*> none;
    // The hover adds one draw to the three of the range, even on a cell the range already covers,
    // so 3 + 1 = 4. A map of 4 x 3 has cells 0 to 11, so 12 is the first index outside it; like
    // -1, it adds nothing.
    const struct
    {
        const CDynamicArray<HexArea*>* list;
        int32_t hover;
        uint32_t drawn;
    } rows[] = {
        {&areas, 2, 4},   // over a cell of the range: drawn again over it
        {&areas, 7, 4},   // beside the range
        {&areas, -1, 3},  // none
        {&none, 7, 1},    // alone, without any area
        {&none, 12, 0},   // beyond the map of 4 x 3
        {&none, -1, 0},
    };
    for (const auto& row : rows)
    {
        // One overlay draws all the rows, so a hover kept from an earlier call would show up: the
        // third row must drop from 4 back to 3.
        overlay->Render(map, *row.list, row.hover);
        EXPECT_EQ(overlay->lastDrawnCells, row.drawn) << row.hover;
    }
    EXPECT_NE(overlay->hoverArea.colour, range.colour) << "the hover stands apart from the move range";
    EXPECT_EQ(HexmapAreaOverlay::NodeModelFor(overlay->hoverArea.name.GetText(), false), 3u);
}
