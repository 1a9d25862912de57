// The nodes grid: ground heights per node from an octree of the scene's
// "nodereceive" objects, the ground under every quarter-node cell, border
// codes and overlays, and its block with the node map and the cell geometry.

#include "geometry/zp_go_nodes.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "geometry/zp_go_fields.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The row of type 44 builds a node grid.
ZP_GO_REGISTER_TYPE(ZPGoNodes, "ZPGoNodes", 44);

namespace {

constexpr const char* kNodesSourceName = "zp_go_nodes";
// Rays and collection boxes run from +kFar to -kFar in height, so the ground must lie between
// 10000 and -10000 to be found.
constexpr float kFar = 10000.0f;
// Added to the height of collected ground triangles so the overlay lies just above the surface it
// copies and does not flicker against it.
constexpr float kLift = 0.05f;
// The most triangles one cell can collect; BuildNodeGeometry sizes its shared buffer from it,
// three points each.
constexpr int32_t kCellCapacity = 10000;
// Three points of three 4-byte floats: the stored size of a triangle in the "nodegeometry" run.
constexpr uint32_t kTriangleBytes = 36;

ZPGoNodes& AsNodes(ZPIGObject& object)
{
    return static_cast<ZPGoNodes&>(object);
}

// A raw data run: its marker, its byte count, the bytes.
void WriteNodesRun(ZPIGObject& object, const void* bytes, uint32_t count, char*& buffer, uint32_t& length)
{
    // The count goes out low byte first, the order ReadU32 takes. With count 300 (0x12C) the head
    // is 40 20 2C 01 00 00. An empty run is the head alone.
    const uint8_t head[6] = {0x40, 0x20, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                             uint8_t(count >> 24)};
    object.WriteData(head, buffer, length, 6);
    if (count)
        object.WriteData(bytes, buffer, length, count);
}

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The raw block after a keyword's values, past a ";" if there is one.
bool ReadRawAfterValues(ZP_PARSER& parser, CDynamicArray<uint8_t>& bytes)
{
    // The first try covers values followed directly by the run. If it fails, one token is taken as
    // the separator and the run is tried once more; a second failure is the caller's to report.
    if (GoReadRawBlock(parser, bytes))
        return true;
    parser.GetToken();
    return GoReadRawBlock(parser, bytes);
}

// The four quarter-node cells of a node; none for a node outside the grid.
template <class F>
void ForEachCellOfNode(ZPGoNodes& grid, int32_t node, F&& f)
{
    // The node count is tested against the node grid, which is held apart from the cell grid. A
    // negative node or an empty grid ends here, before the division by nodeColumns.
    if (node < 0 || grid.nodeColumns == 0 || uint32_t(node) >= grid.nodeColumns * grid.nodeRows)
        return;
    const uint32_t r = uint32_t(node) / grid.nodeColumns, c = uint32_t(node) % grid.nodeColumns;
    for (uint32_t k = 0; k < 4; ++k)
    {
        // Cells are half a node wide, so node (r, c) covers cell rows 2r and 2r+1 and columns 2c
        // and 2c+1. In a grid 3 nodes wide (6 cells), node 4 is r=1, c=1 and gives cells 14, 15,
        // 20 and 21.
        const size_t i = size_t(2 * r + k / 2) * grid.cellColumns + 2 * c + k % 2;
        // The cell grid is read from the block by other keywords than the node map, so the two
        // sizes may disagree; an index past the cells is skipped.
        if (i < grid.cells.size())
            f(grid.cells[i]);
    }
}

} // namespace

// Picks the border tile of a cell by comparing its value with its eight neighbours. The result, 0
// to 15, is a tile number in a 4 by 4 texture, which FillOverlay turns into coordinates; 0 means
// that no neighbour differs.
uint8_t NodesBorderCode(uint8_t v, uint8_t w, uint8_t e, uint8_t n, uint8_t s, uint8_t nw, uint8_t ne, uint8_t sw,
                        uint8_t se)
{
    const bool dw = w != v, de = e != v, dn = n != v, ds = s != v;
    const int sides = int(dw) + int(de) + int(dn) + int(ds);
    // Corners count only when all four sides match. The first differing corner wins, in the order
    // nw, ne, sw, se, so a cell with several differing corners still gets one tile.
    if (sides == 0)
        return nw != v ? 11 : ne != v ? 12 : sw != v ? 10 : se != v ? 9 : 0;
    if (sides == 1)
        return ds ? 6 : dn ? 2 : de ? 4 : 8;
    // Two differing sides that meet form a corner: east and south give 5. Two opposite sides match
    // none of these tests and fall through to 15, as do three or four differing sides.
    if (sides == 2)
    {
        if (de && ds)
            return 5;
        if (de && dn)
            return 3;
        if (dw && ds)
            return 7;
        if (dw && dn)
            return 1;
    }
    return 15;
}

// Computes the codes of the inner cells. The outermost rows and columns lack some neighbours, so
// their entries keep what the caller put in codes; RebuildOverlays fills it with the old codes
// first for this reason.
void NodesBorderCodes(const std::vector<uint8_t>& values, uint32_t columns, uint32_t rows,
                      std::vector<uint8_t>& codes)
{
    codes.resize(values.size());
    if (values.size() != size_t(columns) * rows)
        return;
    auto at = [&](uint32_t r, uint32_t c) { return values[size_t(r) * columns + c]; };
    // Written as r + 1 < rows because the counts are unsigned: rows - 1 would wrap round for an
    // empty grid.
    for (uint32_t r = 1; r + 1 < rows; ++r)
        for (uint32_t c = 1; c + 1 < columns; ++c)
            codes[size_t(r) * columns + c] =
                NodesBorderCode(at(r, c), at(r, c - 1), at(r, c + 1), at(r - 1, c), at(r + 1, c), at(r - 1, c - 1),
                                at(r - 1, c + 1), at(r + 1, c - 1), at(r + 1, c + 1));
}

ZPGoNodes::ZPGoNodes(ZP_GEOMETRY* owner) : geometry(owner)
{
    SetSceneList(owner, 1);
    // The same number as in the type registration above; the two must stay equal.
    uid.kind = 44;
    name = "";
    // The border texture and the shader are loaded once here, while the three overlay textures
    // wait for LoadOverlayTextures. Without graphics or input the object can still be built, and
    // the later methods test for both.
    if (g_graphics)
    {
        borderTexture = g_graphics->LoadTexture("resources\\maps\\nodes_border.t", nullptr, false, false);
        pixelShader = g_graphics->LoadPixelShader("system\\shaders\\nodesPS.fx", "");
    }
    if (g_input)
    {
        clickAction = g_input->FindOrAddAction("lclick", nullptr, false);
        g_input->BindKey(clickAction, 1);
    }
}

// Loads the textures the two overlays are drawn with. It runs on each build, on reading the
// geometry and when the panel's box is checked, so the texture held from an earlier call is
// released before its slot is overwritten.
void ZPGoNodes::LoadOverlayTextures()
{
    if (!g_graphics)
        return;
    struct Slot
    {
        GENERAL_TEXTURE** texture;
        const char* name;
    } slots[] = {{&stateTexture, "Resources\\Maps\\nodes.t"},
                 {&greenTexture, "Resources\\Maps\\nodes_green.t"},
                 {&redTexture, "Resources\\Maps\\nodes_red.t"}};
    for (const Slot& slot : slots)
    {
        if (*slot.texture)
            (*slot.texture)->Release();
        *slot.texture = g_graphics->LoadTexture(slot.name, nullptr, false, false);
    }
}

ZPGoNodes::~ZPGoNodes()
{
    ReleaseBuffers();
    for (GENERAL_TEXTURE* texture : {borderTexture, stateTexture, greenTexture, redTexture})
        if (texture)
            texture->Release();
    if (pixelShader)
        pixelShader->Release();
    RemoveFromScene();
}

void ZPGoNodes::ReleaseBuffers()
{
    for (IDirect3DVertexBuffer9** buffer : {&stateBuffer, &highlightBuffer})
    {
        // The graphics object releases the buffer, and the pointer is then cleared so that a later
        // release or Render does not use it again.
        if (*buffer && g_graphics)
            g_graphics->ReleaseVertexBuffer(*buffer);
        *buffer = nullptr;
    }
}

const char* ZPGoNodes::GetEditorScrollName(int32_t index)
{
    switch (index)
    {
    case 0: return "system\\tools\\scrollcommon.rs";
    case 1: return "system\\tools\\scrollattr.rs";
    case 2: return "system\\tools\\scrolllink.rs";
    case 3: return "system\\tools\\scrollGoNodes.rs";
    default: return nullptr;
    }
}

// Casts one vertical ray through the centre of each node and stores the height it meets. Without a
// builder it returns false and the old map and its sizes stay as they were.
bool ZPGoNodes::UpdateNodesMap(uint32_t columns, uint32_t rows, float size, ZPOctreeBuilder* builder)
{
    if (!builder)
        return false;
    nodeColumns = columns;
    nodeRows = rows;
    nodeSize = size;
    nodeMap.assign(size_t(columns) * rows, NodeMapEntry());
    // The grid is centred on the origin, and these offsets give the centre of the first node. With
    // 4 columns of size 1, ox is 0.5 - 2 = -1.5, so the rays fall at x = -1.5, -0.5, 0.5 and 1.5.
    const float ox = size / 2 - float(columns) * size / 2, oz = size / 2 - float(rows) * size / 2;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
        {
            const float x = float(c) * size + ox, z = float(r) * size + oz;
            const float d = builder->RayTestCached({x, kFar, z}, {x, -kFar, z}, nullptr, false);
            NodeMapEntry& entry = nodeMap[size_t(r) * columns + c];
            // A negative distance means the ray met nothing: the entry is marked 1 with height 0.
            // Otherwise the height is the ray's start less the distance, so d = 9990 gives 10.
            entry = d < 0.0f ? NodeMapEntry{1, 0.0f} : NodeMapEntry{0, kFar - d};
        }
    return true;
}

// Replaces all cells with new ones that hold their minimum corner and nothing else, so states,
// marks and triangles are lost. cellColumns, cellRows and cellSize must be set first. Eight
// columns of 0.5 start at x = -2 and end with a cell at 1.5.
void ZPGoNodes::MakeCells()
{
    cells.assign(size_t(cellColumns) * cellRows, NodeCell());
    for (uint32_t r = 0; r < cellRows; ++r)
        for (uint32_t c = 0; c < cellColumns; ++c)
        {
            NodeCell& cell = cells[size_t(r) * cellColumns + c];
            cell.minX = float(c) * cellSize - float(cellColumns) * cellSize / 2;
            cell.minZ = float(r) * cellSize - float(cellRows) * cellSize / 2;
        }
}

// Builds the node map, then the cells at twice its resolution with the ground triangles in each.
// States and marks from before are dropped with the old cells. With no columns or no builder the
// old grid stays, though the highlight goes back to green.
void ZPGoNodes::BuildNodeGeometry(uint32_t columns, uint32_t rows, float size, ZPOctreeBuilder* builder)
{
    highlightRed = false;
    if (columns == 0 || !builder)
        return;
    UpdateNodesMap(columns, rows, size, builder);
    cellColumns = 2 * columns;
    cellRows = 2 * rows;
    cellSize = size * 0.5f;
    MakeCells();
    // One buffer serves every cell; each cell copies out just the points it received.
    std::vector<Vector3> found(size_t(kCellCapacity) * 3);
    for (NodeCell& cell : cells)
    {
        OrientedBox box;
        // The box is as wide as the cell and spans the full height range, so ground at any level
        // in it is collected.
        box.SetMinMax({cell.minX, -kFar, cell.minZ}, {cell.minX + cellSize, kFar, cell.minZ + cellSize});
        const int32_t n = builder->CollectTriangles(box, found.data(), kCellCapacity, nullptr, true, false);
        cell.triangles.assign(found.begin(), found.begin() + size_t(n) * 3);
        for (Vector3& p : cell.triangles)
            p.y += kLift;
    }
    LoadOverlayTextures();
    RebuildOverlays();
}

// Gathers the objects under parent that carry the "nodereceive" attribute, builds an octree of
// them and makes the grid from it. The octree lives for this call alone; the grid keeps copies of
// the points. An unknown parent leaves the grid unchanged.
void ZPGoNodes::RebuildFromScene(uint32_t columns, uint32_t rows, float size, const ZPUID& parent)
{
    if (!ZPIGObject::FromUid(parent) || !g_sceneGraph)
        return;
    CDynamicArray<ZPUID> receivers;
    g_sceneGraph->CollectObjectsWithAttribute(receivers, parent, "nodereceive");
    ZPOctreeBuilder builder;
    builder.Build(receivers, OCTREE_STOP_AT_DEPTH, 1000000, 3);
    BuildNodeGeometry(columns, rows, size, &builder);
}

// Sets the state of the listed nodes and leaves the others, so calls add up until ClearNodes. Of
// the values, RebuildOverlays shows just 1; any other hides the cell. Nodes outside the grid are
// skipped and repeated ones do no harm.
void ZPGoNodes::SetNodesState(const CDynamicArray<int32_t>& nodes, int32_t value)
{
    for (int32_t node : nodes)
        ForEachCellOfNode(*this, node, [value](NodeCell& cell) { cell.state = value; });
    RebuildOverlays();
}

// Unlike SetNodesState, this replaces the earlier selection: the marks are cleared before the
// listed nodes are marked.
void ZPGoNodes::HighlightNodes(const CDynamicArray<int32_t>& nodes)
{
    for (NodeCell& cell : cells)
        cell.mark = 0;
    for (int32_t node : nodes)
        ForEachCellOfNode(*this, node, [](NodeCell& cell) { cell.mark = 1; });
    RebuildOverlays();
}

void ZPGoNodes::ClearNodes()
{
    for (NodeCell& cell : cells)
        cell.state = cell.mark = 0;
    RebuildOverlays();
}

// Brings codes, vertices and buffers in line with the cells' state and mark. Any change to those
// two must be followed by this call, as Render draws from the buffers and does not look at the
// cells.
void ZPGoNodes::RebuildOverlays()
{
    // Reading "sizex" or "sizez" changes the grid's size before its cells exist. The neighbour
    // lookup needs both to agree, so nothing is rebuilt until they do.
    if (cells.size() != size_t(cellColumns) * cellRows)
        return;
    std::vector<uint8_t> flags(cells.size()), marks(cells.size()), codes;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        cells[i].overlay = cells[i].state == 1 ? 1 : 0;
        flags[i] = uint8_t(cells[i].overlay);
        marks[i] = cells[i].mark;
    }
    codes.resize(cells.size());
    // The old codes are loaded first because NodesBorderCodes leaves the rim cells' entries
    // untouched. The same is done for the highlight below.
    for (size_t i = 0; i < cells.size(); ++i)
        codes[i] = cells[i].stateCode;
    NodesBorderCodes(flags, cellColumns, cellRows, codes);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].stateCode = codes[i];
    for (size_t i = 0; i < cells.size(); ++i)
        codes[i] = cells[i].highlightCode;
    NodesBorderCodes(marks, cellColumns, cellRows, codes);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].highlightCode = codes[i];
    FillOverlay(false, stateVertices, stateBuffer);
    FillOverlay(true, highlightVertices, highlightBuffer);
}

// Collects the triangles of the cells that belong to one overlay into out and makes a new vertex
// buffer of them. Out is kept because Render takes its vertex count from it.
void ZPGoNodes::FillOverlay(bool highlight, std::vector<NodeOverlayVertex>& out, IDirect3DVertexBuffer9*& buffer)
{
    out.clear();
    for (const NodeCell& cell : cells)
    {
        if (highlight ? !cell.mark : !cell.overlay)
            continue;
        const uint8_t code = highlight ? cell.highlightCode : cell.stateCode;
        for (const Vector3& p : cell.triangles)
            out.push_back({p.x, p.y, p.z, (p.x - cell.minX) / cellSize * 0.25f + float(code % 4) * 0.25f,
                           (p.z - cell.minZ) / cellSize * 0.25f + float(code / 4) * 0.25f, cellSize * p.x * 2.0f,
                           cellSize * p.z * 2.0f});
    }
    if (buffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(buffer);
    // Cleared before the early returns, so an overlay with no cells, or one whose buffer could not
    // be made, has a null buffer and Render passes over it.
    buffer = nullptr;
    if (out.empty() || !g_graphics)
        return;
    const uint32_t bytes = uint32_t(out.size() * sizeof(NodeOverlayVertex));
    if (FAILED(g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer, kNodesSourceName,
                                              1279)) ||
        !buffer)
    {
        buffer = nullptr;
        return;
    }
    void* locked = nullptr;
    if (SUCCEEDED(buffer->Lock(0, bytes, &locked, 0)) && locked)
    {
        std::memcpy(locked, out.data(), bytes);
        buffer->Unlock();
    }
}

void ZPGoNodes::Render()
{
    if (!g_graphics || (geometry && geometry->IsRenderingShadowMap()))
        return;
    // Picking runs before the show test, so a node can be picked while the overlays are hidden.
    // The frame whose click ends the picking draws no overlay.
    if (picking && !PickFrame())
        return;
    if (!show)
        return;
    g_graphics->SetTexture(borderTexture, 1);
    g_graphics->BeginTechnique("nodes", -1);
    g_graphics->SetPixelShader(pixelShader);
    // The highlight comes second and so is drawn over the state overlay. Both use the border
    // texture set in slot 1 and differ in the texture of slot 0.
    for (auto* overlay : {&stateVertices, &highlightVertices})
    {
        IDirect3DVertexBuffer9* buffer = overlay == &stateVertices ? stateBuffer : highlightBuffer;
        g_graphics->SetTexture(overlay == &stateVertices ? stateTexture : (highlightRed ? redTexture : greenTexture),
                               0);
        if (!buffer)
            continue;
        if (IDirect3DDevice9* device = g_graphics->GetDevice())
            device->SetStreamSource(0, buffer, 0, sizeof(NodeOverlayVertex));
        g_graphics->SetObjectTransform(Matrix4());
        g_graphics->SetVertexDeclById(7);
        g_graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(overlay->size() / 3));
    }
    g_graphics->SetPixelShader(nullptr);
    g_graphics->EndTechnique("nodes", -1);
}

// Gives the index of the node under a point, counted row by row, or -1 outside the grid. With 4 by
// 4 nodes of size 1, the point (0.5, -1.5) is in column 2 of row 0: node 2.
int32_t ZPGoNodes::NodeAt(float x, float z) const
{
    const float s = nodeSize, x0 = -float(nodeColumns) * s / 2, z0 = -float(nodeRows) * s / 2;
    // The limits themselves count as outside. An empty grid or a zero node size leaves no room
    // between them, so the divisions below are not reached; the negated form also turns away a
    // NaN.
    if (!(x > x0 && x < x0 + float(nodeColumns) * s && z > z0 && z < z0 + float(nodeRows) * s))
        return -1;
    const uint32_t node = uint32_t((z - z0) / s) * nodeColumns + uint32_t((x - x0) / s);
    // Rounding close to the far edge could give an index past the last node, hence this second
    // test.
    return node < nodeColumns * nodeRows ? int32_t(node) : -1;
}

// ---------------------------------------------------------------------------
// The editor panel

namespace {

constexpr int32_t kFieldColumns = 2323232;
constexpr int32_t kFieldRows = 2323233;
constexpr int32_t kButtonBuild = 2323234;
constexpr int32_t kCheckShow = 2323235;
constexpr int32_t kButtonPickStart = 2323236;
constexpr int32_t kButtonPickEnd = 2323237;
constexpr int32_t kFieldStart = 2323238;
constexpr int32_t kFieldEnd = 2323239;
constexpr int32_t kButtonBuildToo = 2323240;
// The find, set-check, text and press numbers repeat the kGoPanel constants of the fields header
// and must agree with them.
constexpr uint32_t kGetCheck = 4001;
constexpr uint32_t kSetCheck = 4002;
constexpr uint32_t kFindControl = 9402;
constexpr int32_t kEventText = 15;
constexpr int32_t kEventPressed = 2;

// A missing control, an empty box or text that is no number gives 0. One byte of the zeroed array
// is held back so the text stays terminated.
int32_t ReadNumber(int32_t control)
{
    char text[64] = {};
    if (control >= 0)
        g_gui->GetTextBufferByIndex(control, text, 63);
    return int32_t(std::strtol(text, nullptr, 10));
}

// Takes 64 bits so that the unsigned grid sizes and the signed node numbers both arrive unchanged.
void WriteNumber(int32_t control, int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    if (control >= 0)
        g_gui->SetTextByIndex(control, text);
}

} // namespace

// A click ends picking; until then the point under the cursor gets a red
// cross, and the node under it becomes the start or the end node, shown in
// its panel field.
bool ZPGoNodes::PickFrame()
{
    // Returning false means the click was released and picking is over; the node chosen in an
    // earlier frame then stands. All other paths return true and picking goes on, even with no
    // ground or no node under the cursor.
    InputActionState click;
    if (g_input && clickAction >= 0 && g_input->GetActionState(clickAction, click) &&
        click.state == INPUT_STATE_RELEASED)
    {
        picking = false;
        return false;
    }
    Vector3 point;
    if (!g_sceneGraph || !g_sceneGraph->PickPoint(point))
        return true;
    g_graphics->DrawCross3D(point.x, point.y, point.z, 0xFFFF0000u, 2.0f);
    const int32_t node = NodeAt(point.x, point.z);
    if (node < 0)
        return true;
    hoveredNode = node;
    (pickTarget == 0 ? startNode : endNode) = node;
    // The panel index comes from FillEditorPanel. Before that has run the node is still set, and
    // just the field's text is left out.
    if (g_gui && panel >= 0)
    {
        const int32_t field = int32_t(g_gui->SendMessageByIndex(panel, kFindControl, pickTarget == 0 ? kFieldStart : kFieldEnd, 0));
        WriteNumber(field, node);
    }
    return true;
}

void ZPGoNodes::FillEditorPanel(int32_t window)
{
    if (!g_gui)
        return;
    // The window and its two size fields are remembered, since PickFrame and the build buttons use
    // them later without being given them.
    panel = window;
    columnsField = g_gui->FindChildByIdByIndex(window, kFieldColumns);
    rowsField = g_gui->FindChildByIdByIndex(window, kFieldRows);
    WriteNumber(columnsField, nodeColumns);
    WriteNumber(rowsField, nodeRows);
    const int32_t check = g_gui->FindChildByIdByIndex(window, kCheckShow);
    // The box decides here: show is taken from the control, while the other fields are filled from
    // the object.
    if (check >= 0)
        show = g_gui->SendMessageByIndex(check, kGetCheck, 0, 0) != 0;
    WriteNumber(g_gui->FindChildByIdByIndex(window, kFieldStart), startNode);
    WriteNumber(g_gui->FindChildByIdByIndex(window, kFieldEnd), endNode);
}

// Handles the panel's fields and buttons. It returns false on every path, also for events it has
// acted on, so the result does not tell whether something changed.
bool ZPGoNodes::OnEditorEvent(int32_t event, int32_t control, int32_t id, int32_t /*unused*/)
{
    if (!g_gui)
        return false;
    if (event == kEventText && (id == kFieldStart || id == kFieldEnd))
    {
        (id == kFieldStart ? startNode : endNode) = ReadNumber(control);
        return false;
    }
    if (event != kEventPressed)
        return false;
    switch (id)
    {
    case kButtonBuild:
    case kButtonBuildToo:
        if (g_sceneGraph)
        {
            ZPUID root;
            g_sceneGraph->GetRoot(root);
            const int32_t c = ReadNumber(columnsField), r = ReadNumber(rowsField);
            // Blank or wrong text reads as 0 and is refused. The upper limit holds the cell grid
            // to 8192 by 8192, whose count fits 32 bits. Nodes built from the panel have size 1.
            if (c > 0 && r > 0 && c <= 4096 && r <= 4096)
                RebuildFromScene(uint32_t(c), uint32_t(r), 1.0f, root);
        }
        break;
    case kCheckShow:
        // Without cells there is nothing to mark. Checking the box highlights every cell of the
        // grid; unchecking it clears the states as well as the marks.
        if (!cells.empty())
        {
            const intptr_t checked = g_gui->SendMessageByIndex(control, kGetCheck, 0, 0);
            g_gui->SendMessageByIndex(control, kSetCheck, checked, 0);
            if (!checked)
                ClearNodes();
            else
            {
                LoadOverlayTextures();
                for (NodeCell& cell : cells)
                    cell.mark = 1;
                RebuildOverlays();
            }
        }
        break;
    case kButtonPickStart:
    case kButtonPickEnd:
    {
        const int32_t target = id == kButtonPickStart ? 0 : 1;
        // Pressing the active button again stops picking, while pressing the other one moves the
        // target and keeps picking on. If the start node is being picked and the end button is
        // pressed, the test is false and picking stays true with target 1.
        picking = !(picking && pickTarget == target);
        pickTarget = target;
        g_gui->SendMessageByIndex(control, kSetCheck, picking ? 1 : 0, 0);
        // The other button is unchecked so that the panel shows at most one of the two as active.
        const int32_t other = int32_t(
            g_gui->SendMessageByIndex(panel, kFindControl, target == 0 ? kButtonPickEnd : kButtonPickStart, 0));
        g_gui->SendMessageByIndex(other, kSetCheck, 0, 0);
        break;
    }
    default: break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The block

bool ZPGoNodes::ReadNodesMap(ZP_PARSER& parser)
{
    // The values stand as columns, rows and size with a separator token between them, as the
    // "nodesmap" row writes them.
    const int32_t c = parser.GetInt();
    parser.GetToken();
    const int32_t r = parser.GetInt();
    parser.GetToken();
    const float s = parser.GetFloat();
    CDynamicArray<uint8_t> bytes;
    if (!ReadRawAfterValues(parser, bytes))
    {
        LogError("ZPGoNodes \"%s\": nodesmap without its data", name.GetText());
        // True here, as on each failure below, means the keyword was taken; the map is left out
        // and reading of the block can go on.
        return true;
    }
    // The run must hold exactly one entry per node. The product is made in 64 bits so that large
    // sizes cannot wrap to a small number that happens to match, and negative sizes are refused by
    // their own test.
    const uint64_t need = uint64_t(uint32_t(c)) * uint32_t(r) * sizeof(NodeMapEntry);
    if (c < 0 || r < 0 || need != bytes.GetCount())
    {
        LogError("ZPGoNodes \"%s\": nodesmap of %d x %d nodes needs %llu bytes, the block holds %u; map not read",
                 name.GetText(), c, r, static_cast<unsigned long long>(need), bytes.GetCount());
        return true;
    }
    // The members change after all checks have passed, so a bad line leaves the earlier map with
    // its own sizes.
    nodeColumns = uint32_t(c);
    nodeRows = uint32_t(r);
    nodeSize = s;
    nodeMap.resize(size_t(c) * uint32_t(r));
    if (!nodeMap.empty())
        std::memcpy(nodeMap.data(), bytes.GetData(), bytes.GetCount());
    return true;
}

// Reads the triangles of each cell in row order. The cell sizes must have been read already, which
// holds because the table writes "sizex", "sizez" and "nodesize" ahead of this line.
bool ZPGoNodes::ReadNodeGeometry(ZP_PARSER& parser)
{
    CDynamicArray<uint8_t> bytes;
    if (!ReadRawAfterValues(parser, bytes))
    {
        LogError("ZPGoNodes \"%s\": nodegeometry without its data", name.GetText());
        return true;
    }
    if (cellColumns == 0)
        return true;
    const uint64_t cellCount = uint64_t(cellColumns) * cellRows;
    // Every cell needs its 4-byte count: more cells than the bytes hold
    // cannot be in the block.
    if (cellCount * 4 > bytes.GetCount())
    {
        LogError("ZPGoNodes \"%s\": nodegeometry of %u x %u cells needs more than the %u bytes there",
                 name.GetText(), cellColumns, cellRows, bytes.GetCount());
        return true;
    }
    std::vector<NodeCell> read;
    // The old cells are set aside while the new ones are filled, so a run that proves too short
    // can put them back.
    std::swap(read, cells);
    MakeCells();
    const uint8_t* p = bytes.GetData();
    size_t at = 0, left = bytes.GetCount();
    for (NodeCell& cell : cells)
    {
        const uint32_t n = left >= 4 ? ReadU32(p + at) : 0;
        // The count comes from the data, so it is compared in 64 bits with what is left after its
        // own 4 bytes. A cell of 2 triangles takes 4 + 72 = 76 bytes; this test must stay ahead of
        // the resize and the copy.
        if (left < 4 || uint64_t(n) * kTriangleBytes > left - 4)
        {
            LogError("ZPGoNodes \"%s\": nodegeometry cell claims %u triangles, the block holds fewer",
                     name.GetText(), n);
            std::swap(read, cells);
            return true;
        }
        at += 4;
        left -= 4;
        cell.triangles.resize(size_t(n) * 3);
        if (n)
            std::memcpy(cell.triangles.data(), p + at, size_t(n) * kTriangleBytes);
        at += size_t(n) * kTriangleBytes;
        left -= size_t(n) * kTriangleBytes;
    }
    // The textures are made ready here, but the overlays are not rebuilt; that happens with the
    // next change of state or highlight.
    LoadOverlayTextures();
    return true;
}

GoFieldTable ZPGoNodes::Fields()
{
    using N = ZPGoNodes;
    // Made once, on the first call, and shared by all objects of the class. The order matters: the
    // cell sizes must be written before "nodegeometry", whose reader needs them to know how many
    // cells follow.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoMemberField<&N::cellColumns>(GOKEY_SIZEX, "sizex", GoFieldKind::Int)
            .Reads([](ZPIGObject& o, const GoValue& v) { AsNodes(o).cellColumns = uint32_t(std::max(0, v.i[0])); }),
        GoMemberField<&N::cellRows>(GOKEY_SIZEZ, "sizez", GoFieldKind::Int)
            .Reads([](ZPIGObject& o, const GoValue& v) { AsNodes(o).cellRows = uint32_t(std::max(0, v.i[0])); }),
        GoMemberField<&N::cellSize>(GOKEY_NODESIZE, "nodesize"),
        GoCustomField(
            GOKEY_STACK, "stack",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                // Start and end node go out as one unquoted word, such as "3,7"; the reader takes
                // the first number, the comma and the second.
                char text[64];
                std::snprintf(text, sizeof text, "%d,%d", AsNodes(o).startNode, AsNodes(o).endNode);
                GoValue value;
                value.text = text;
                WriteGoLine(o, "stack", GoFieldKind::Word, value, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                AsNodes(o).startNode = parser.GetInt();
                parser.GetToken();
                AsNodes(o).endNode = parser.GetInt();
                return true;
            }),
        GoCustomField(
            GOKEY_NODESMAP, "nodesmap",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                const ZPGoNodes& nodes = AsNodes(o);
                // A grid without a map writes no line at all, so on reading the map keeps its
                // present value.
                if (nodes.nodeMap.empty())
                    return;
                char line[128];
                // The line ends with ";" and the raw run follows it directly; ReadRawAfterValues
                // steps over that character.
                std::snprintf(line, sizeof line, "\tnodesmap %d,%d,%f;", int32_t(nodes.nodeColumns),
                              int32_t(nodes.nodeRows), double(nodes.nodeSize));
                o.WriteText(line, buffer, length, 0);
                WriteNodesRun(o, nodes.nodeMap.data(), uint32_t(nodes.nodeMap.size() * sizeof(NodeMapEntry)), buffer,
                              length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) { return AsNodes(o).ReadNodesMap(parser); }),
        // Each cell's triangle count and triangles, in one run.
        GoCustomField(
            GOKEY_NODEGEOMETRY, "nodegeometry",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                std::string geometryBytes;
                for (const NodeCell& cell : AsNodes(o).cells)
                {
                    // Points are kept three to a triangle, so the stored count is a third of them.
                    // ReadNodeGeometry multiplies it back.
                    const uint32_t n = uint32_t(cell.triangles.size() / 3);
                    geometryBytes.append(reinterpret_cast<const char*>(&n), 4);
                    geometryBytes.append(reinterpret_cast<const char*>(cell.triangles.data()),
                                         size_t(n) * kTriangleBytes);
                }
                o.WriteText("\tnodegeometry;", buffer, length, 0);
                WriteNodesRun(o, geometryBytes.data(), uint32_t(geometryBytes.size()), buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) { return AsNodes(o).ReadNodeGeometry(parser); }),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoNodes::ReadNodesKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    // False hands the token on to the shared reader, which takes the lines such as "uid" that have
    // no setter in the table.
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoNodes::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    // The keywords must be known to the parser before the block is read, or its words would not
    // arrive as the tokens the table looks for.
    RegisterKeywords(parser);
    return ReadBlock(newUid, parser, links, reader, false, &ZPGoNodes::ReadNodesKey);
}

bool ZPGoNodes::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object flagged as not saved writes nothing, and this counts as success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoNodes\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPGoNodes::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser);
    RegisterGoFields(Fields(), parser);
}
