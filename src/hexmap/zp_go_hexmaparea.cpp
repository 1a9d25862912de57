// The move-area overlay: its device objects, node meshes and the bracket of
// its technique in the map's opaque pass.

#include "hexmap/zp_go_hexmaparea.h"

#include "hexmap/zp_go_hexmap.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_globals.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_log.h"
#include "geometry/zp_light_manager.h"
#include "mesh/zp_rc_mesh.h"
#include "platform/d3d9/d3d9.h"

#include <cmath>
#include <cstring>

namespace {

// Draws a tinted node model on the cells listed in a hex map's areas, plus one on the hovered
// cell. Init gathers the device objects and mesh handles, skipping what is already held, so it can
// run again after a partial failure. Render sets the shared state once and calls DrawNode per
// cell, which picks a model by area name and takes its triangles from a cache that GetNodeGeometry
// fills on first use. Those triangles are submitted from system memory, not from the areas' own
// buffers, which ZPHexmap::ReleaseAreas frees together with the areas.
const char* const kNodeMeshes[HEX_AREA_NODE_MODELS] = {
    "resources\\hexagons\\models\\arena\\arena_nodes\\arena_node.g",
    "resources\\hexagons\\models\\arena\\arena_nodes\\arena_node2.g",
    "resources\\hexagons\\models\\arena\\arena_nodes\\arena_healingnode.g",
    "resources\\hexagons\\models\\arena\\arena_nodes\\arena_gridnode.g",
    "resources\\Hexagons\\Models\\arena\\Arena_Nodes\\arena_covernode.g",
};

// One stream of 36 bytes: position, normal, colour, texture coordinate.
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Takes the pointer by reference so the caller's copy is cleared too; a second call then finds
// null and does nothing.
void ReleaseTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

void ReleaseProgram(ShaderProgram*& program)
{
    if (program)
        program->Release();
    program = nullptr;
}

// NodeModelFor compares against this same constant, so the hover area keeps its grid node if the
// text changes.
const char* const kHoverAreaName = "Hover";
// The grid node's own grey, apart from the green of the move range.
constexpr uint32_t kHoverColour = 0xffffffffu;

}  // namespace

// An index of 5 or more yields an empty string instead of reading past the table. The result
// points at static data, so the caller must not free it.
const char* HexmapAreaOverlay::NodeMeshFile(uint32_t model)
{
    return model < HEX_AREA_NODE_MODELS ? kNodeMeshes[model] : "";
}

// The result of Init is not checked here: without a device the object still exists, with its
// device members unset, and a later Init can complete it.
HexmapAreaOverlay::HexmapAreaOverlay(ZP_GEOMETRY* service) : geometry(service)
{
    hoverArea.name = kHoverAreaName;
    hoverArea.colour = kHoverColour;
    // This handle is separate from nodeMeshes[4], which Init loads from the same file, so the
    // destructor releases each of them once.
    if (geometry)
        reserveMesh = geometry->LoadMeshFile(kNodeMeshes[4]);
    Init();
}

HexmapAreaOverlay::~HexmapAreaOverlay()
{
    ReleaseProgram(vertexShader);
    ReleaseProgram(pixelShader);
    ReleaseTexture(nodeTexture);
    ReleaseTexture(ornamentTexture);
    // Mesh handles can only be given back through the geometry service; -1 marks a slot that holds
    // none.
    if (geometry)
    {
        for (int32_t& mesh : nodeMeshes)
        {
            if (mesh != -1)
                geometry->ReleaseMesh(mesh);
            mesh = -1;
        }
        if (reserveMesh != -1)
            geometry->ReleaseMesh(reserveMesh);
    }
    reserveMesh = -1;
}

// Returns false only when the device or the vertex declaration is missing. A shader, mesh or
// texture that fails to load still gives true, and Render and DrawNode check for shaders and
// meshes before drawing. Each load is guarded by its null or -1 test, so repeated calls retry what
// failed without loading the rest twice.
bool HexmapAreaOverlay::Init()
{
    device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device)
        return false;
    if (!declaration.GetDeclaration())
        declaration.Create(kElements);
    if (!declaration.GetDeclaration())
    {
        LogError("ERROR: %s, %d", "zp_go_hexmaparea", 58);
        return false;
    }
    if (!vertexShader)
        vertexShader = g_graphics->LoadVertexShader("system\\shaders\\HexmapArea.fx", "");
    if (!pixelShader)
        pixelShader = g_graphics->LoadPixelShader("system\\shaders\\HexmapAreaPS.fx", "");
    if (geometry)
    {
        for (uint32_t i = 0; i < HEX_AREA_NODE_MODELS; ++i)
            if (nodeMeshes[i] == -1)
                nodeMeshes[i] = geometry->LoadMeshFile(kNodeMeshes[i]);
    }
    // Once the lookup succeeds the id is no longer -1, so the empty begin and end pair runs a
    // single time.
    if (technique == -1)
    {
        technique = g_graphics->FindTechnique("hexmap_border");
        if (technique != -1)
        {
            g_graphics->BeginTechnique("hexmap_border", technique);
            g_graphics->EndTechnique("hexmap_border", technique);
        }
    }
    if (!nodeTexture)
        nodeTexture = g_graphics->LoadTexture("resources\\hexagons\\models\\arena\\arena_nodes\\arena_node_diffuse.t",
                                              nullptr, false, false);
    if (!ornamentTexture)
        ornamentTexture = g_graphics->LoadTexture("resources\\hexagons\\maps\\ornament.t", nullptr, false, false);
    return true;
}

// The fields add up to 12 + 12 + 4 + 8 bytes. The struct's size is also the stride passed to the
// draw call, so a change to NodeVertex needs a matching change in kElements.
static_assert(sizeof(HexmapAreaOverlay::NodeVertex) == 36, "the overlay's vertex declaration reads 36 bytes");

// The area name decides first: an enemy area on an arena cell still gets model 1. The arena flag
// matters only for "Move Area", which gives 4 on an arena cell and 0 elsewhere. A null or unknown
// name also falls back to 0.
uint32_t HexmapAreaOverlay::NodeModelFor(const char* areaName, bool arenaNode)
{
    const char* name = areaName ? areaName : "";
    if (std::strcmp(name, "Enemies") == 0)
        return 1;
    if (std::strcmp(name, "Friends") == 0)
        return 2;
    // The grid node is grey, so the hovered cell shows its own colour.
    if (std::strcmp(name, "NoBlocked") == 0 || std::strcmp(name, kHoverAreaName) == 0)
        return 3;
    if (arenaNode && std::strcmp(name, "Move Area") == 0)
        return 4;
    return 0;
}

// Returns a reference into the cache, or to a shared empty geometry for an index out of range. A
// model whose mesh is not loaded is returned empty but not marked as gathered, so it can still be
// filled once Init has loaded it.
const HexmapAreaOverlay::NodeGeometry& HexmapAreaOverlay::GetNodeGeometry(uint32_t model)
{
    static const NodeGeometry none;
    if (model >= HEX_AREA_NODE_MODELS)
        return none;
    NodeGeometry& node = nodeGeometry[model];
    if (node.gathered || !geometry || nodeMeshes[model] == -1)
        return node;
    // Set before the mesh is read, so a model that turns out to have no usable parts is not walked
    // again for each cell in each frame.
    node.gathered = true;
    // Every part of the mesh and every piece of each part, as one list.
    const int32_t parts = geometry->GetMeshPartCount(nodeMeshes[model]);
    for (int32_t p = 0; p < parts; ++p)
    {
        const int32_t ref[2] = {nodeMeshes[model], p};
        ZPMeshResource* mesh = geometry->GetMeshResource(ref);
        if (!mesh)
            continue;
        for (int32_t piece = 0; piece < mesh->GetPartCount(); ++piece)
        {
            // Piece indexes start at zero, so they are shifted by the vertices already collected.
            // If the first piece has 24 vertices, index 3 of the second becomes 27.
            const uint32_t base = uint32_t(node.vertices.size());
            const int32_t vertexCount = mesh->GetPartVertexCount(piece);
            for (int32_t v = 0; v < vertexCount; ++v)
            {
                Vector3 position, normal;
                mesh->GetVertex(piece, v, position, normal);
                NodeVertex out{{position.x, position.y, position.z}, {normal.x, normal.y, normal.z},
                               mesh->GetVertexColor(piece, v), {0.0f, 0.0f}};
                mesh->GetVertexUv(piece, v, 0, out.uv[0], out.uv[1]);
                node.vertices.push_back(out);
            }
            const int32_t indexCount = mesh->GetPartIndexCount(piece);
            // Only whole triangles are taken: 7 indexes give two triangles and the last index is
            // ignored.
            for (int32_t i = 0; i + 2 < indexCount; i += 3)
            {
                const int32_t a = mesh->GetPartIndex(piece, i), b = mesh->GetPartIndex(piece, i + 1),
                              c = mesh->GetPartIndex(piece, i + 2);
                // A broken index drops its triangle, never reads past the model.
                if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount)
                    continue;
                node.indexes.push_back(base + uint32_t(a));
                node.indexes.push_back(base + uint32_t(b));
                node.indexes.push_back(base + uint32_t(c));
            }
        }
    }
    return node;
}

// Resets the drawn count before the first early return, so the count never carries over from an
// earlier call. A cell that is both listed in an area and hovered is drawn twice, the hover node
// last.
void HexmapAreaOverlay::Render(ZPHexmap& map, const CDynamicArray<HexArea*>& areas, int32_t hoverCell)
{
    lastDrawnCells = 0;
    if (!g_graphics)
        return;
    hoverArea.cells.RemoveAll();
    // The sign is tested before the cast, because -1 would turn into 4294967295. The list was
    // emptied just above, so it holds one cell at most.
    if (hoverCell >= 0 && map.IsInside(uint32_t(hoverCell)))
        hoverArea.cells.Add(uint32_t(hoverCell));
    // From here on there is no early return, so the begin is matched by the end at the bottom even
    // when nothing is drawn.
    g_graphics->BeginTechnique("hexmap_border", technique);
    // The shadow samplers are set up only for an area that is drawn, so an
    // empty list leaves every other render state alone.
    bool anyCell = false;
    for (const HexArea* area : areas)
        anyCell = anyCell || (area && !area->cells.IsEmpty());
    anyCell = anyCell || !hoverArea.cells.IsEmpty();
    IDirect3DDevice9* dev = g_graphics->GetDevice();
    if (anyCell && geometry)
        geometry->ApplyShadowMap(0);
    // Without its shaders or declaration the overlay would draw with
    // whatever is set; it draws nothing instead.
    if (anyCell && dev && vertexShader && pixelShader && declaration.GetDeclaration())
    {
        const Matrix4 viewProjection = MatrixMultiply(g_graphics->GetViewMatrix(), g_graphics->GetProjectionMatrix());
        // Straight up is the fallback when there is no main light or its direction has zero
        // length, which also avoids a division by zero. Otherwise the direction is normalised: (0,
        // 3, 4) has length 5 and becomes (0, 0.6, 0.8).
        float light[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        if (ZPLight* main = geometry ? geometry->GetMainLight() : nullptr)
        {
            const Vector3 d = main->GetDirection();
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (length > 0.0f)
            {
                light[0] = d.x / length;
                light[1] = d.y / length;
                light[2] = d.z / length;
            }
        }
        Vector3 eye, target, up;
        g_graphics->GetCameraPosition(&eye, &target, &up);
        const float camera[4] = {eye.x, eye.y, eye.z, 1.0f};
        if (geometry)
            geometry->ApplyShadowMap(3);
        g_graphics->SetTexture(nodeTexture, 1);
        g_graphics->SetTexture(ornamentTexture, 2);
        declaration.Apply();
        g_graphics->SetVertexShader(vertexShader);
        g_graphics->SetPixelShader(pixelShader);
        for (const HexArea* area : areas)
            if (area)
                for (uint32_t cell : area->cells)
                    DrawNode(map, *area, cell, viewProjection, light, camera);
        for (uint32_t cell : hoverArea.cells)
            DrawNode(map, hoverArea, cell, viewProjection, light, camera);
        // Unbinds stages 1 and 2 so the overlay's textures do not stay set for whatever draws
        // next.
        g_graphics->SetTexture(nullptr, 1);
        g_graphics->SetTexture(nullptr, 2);
    }
    g_graphics->SetPixelShader(nullptr);
    g_graphics->SetVertexShader(nullptr);
    g_graphics->EndTechnique("hexmap_border", technique);
}

// Relies on Render having checked the device and bound the shaders, textures and declaration. The
// turn about the vertical axis is 60 degrees times the cell index, so cell 7 turns 420 degrees and
// looks like cell 1; an arena node has a fixed 120 degrees whatever its index.
void HexmapAreaOverlay::DrawNode(const ZPHexmap& map, const HexArea& area, uint32_t cell,
                                 const Matrix4& viewProjection, const float (&light)[4], const float (&camera)[4])
{
    bool arenaNode = false;
    for (const HexArenaNode& node : map.arenaNodes)
        arenaNode = arenaNode || node.cell == int32_t(cell);
    const NodeGeometry& node = GetNodeGeometry(NodeModelFor(area.name.GetText(), arenaNode));
    // A missing node mesh skips the cell.
    if (node.indexes.empty())
        return;
    Vector3 centre;
    if (!map.GetCellCenter(cell, centre))
        centre = Vector3();
    // Neighbouring cells turn one direction step apart; arena nodes a third.
    const float angle = arenaNode ? 2.0943952f : float(cell) * 1.0471976f;
    Matrix4 world;
    MatrixFromEuler(world, 0.0f, angle, 0.0f, centre.x, centre.y, centre.z);
    // World comes first in the product, then view and projection; the result is transposed only
    // afterwards, for upload as four shader constants.
    Matrix4 wvp = MatrixMultiply(world, viewProjection);
    MatrixTranspose(wvp);
    // Transposes a copy, leaving world itself as it was built.
    Matrix4 worldT = world;
    MatrixTranspose(worldT);
    IDirect3DDevice9* dev = g_graphics->GetDevice();
    dev->SetVertexShaderConstantF(9, wvp.m, 4);
    dev->SetVertexShaderConstantF(2, worldT.m, 4);
    dev->SetVertexShaderConstantF(57, light, 1);
    dev->SetVertexShaderConstantF(61, camera, 1);
    // Unpacks ARGB bytes into red, green, blue, alpha order from 0 to 1: 0x80FF0000 becomes (1, 0,
    // 0, 0.502).
    const uint32_t argb = area.colour;
    const float colour[4] = {float((argb >> 16) & 0xFFu) / 255.0f, float((argb >> 8) & 0xFFu) / 255.0f,
                             float(argb & 0xFFu) / 255.0f, float(argb >> 24) / 255.0f};
    dev->SetVertexShaderConstantF(91, colour, 1);
    g_graphics->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(node.vertices.size()),
                                       uint32_t(node.indexes.size() / 3), node.indexes.data(), true,
                                       node.vertices.data(), uint32_t(sizeof(NodeVertex)));
    // Reached only after a draw was submitted, so cells skipped for a missing mesh are not
    // counted.
    ++lastDrawnCells;
}

// The map owns its areas through raw pointers, so each one is deleted before the list is emptied;
// null entries are skipped. The arena node list is cleared as well, after which no cell counts as
// an arena node until it is filled again.
void ZPHexmap::ReleaseAreas()
{
    for (HexArea* area : areas)
    {
        if (!area)
            continue;
        for (HexAreaBuffers& b : area->buffers)
        {
            if (b.vertexBuffer)
            {
                // A buffer still flagged as locked is unlocked before its reference is dropped.
                if (b.vertexLocked)
                    b.vertexBuffer->Unlock();
                b.vertexBuffer->Release();
            }
            if (b.indexBuffer)
            {
                if (b.indexLocked)
                    b.indexBuffer->Unlock();
                b.indexBuffer->Release();
            }
            b = HexAreaBuffers();
        }
        delete area;
    }
    areas.RemoveAll();
    arenaNodes.RemoveAll();
}
