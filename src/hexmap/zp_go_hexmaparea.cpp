// The move-area overlay: its device objects, node meshes and the bracket of
// its technique in the map's opaque pass.

#include "hexmap/zp_go_hexmaparea.h"

#include "hexmap/zp_go_hexmap.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"

namespace {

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

}  // namespace

const char* HexmapAreaOverlay::NodeMeshFile(uint32_t model)
{
    return model < HEX_AREA_NODE_MODELS ? kNodeMeshes[model] : "";
}

HexmapAreaOverlay::HexmapAreaOverlay(ZP_GEOMETRY* service) : geometry(service)
{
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

void HexmapAreaOverlay::Render(ZPHexmap& /*map*/, const CDynamicArray<HexArea*>& areas)
{
    if (!g_graphics)
        return;
    g_graphics->BeginTechnique("hexmap_border", technique);
    // The shadow samplers are set up only for an area that is drawn, so an
    // empty list leaves every other render state alone. No area of this
    // map is filled yet: cells are drawn once the areas are built.
    bool anyCell = false;
    for (const HexArea* area : areas)
        anyCell = anyCell || (area && !area->cells.IsEmpty());
    if (anyCell && geometry)
        geometry->ApplyShadowMap(0);
    g_graphics->SetPixelShader(nullptr);
    g_graphics->SetVertexShader(nullptr);
    g_graphics->EndTechnique("hexmap_border", technique);
}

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
