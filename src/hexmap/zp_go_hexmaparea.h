#pragma once
// The move-area overlay of an arena map: node models drawn on the cells of
// the map's hex areas (cells a unit can reach, friends, enemies, free
// cells), from the map's opaque pass.

#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <vector>

class ZP_GEOMETRY;
class Matrix4;
class ZPHexmap;
class ShaderProgram;
class GENERAL_TEXTURE;
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;

// A device buffer pair of an area, as the terrain keeps its own.
struct HexAreaBuffers
{
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint8_t vertexLocked = 0;
    uint8_t indexLocked = 0;
};

// A named set of cells with a colour (ARGB).
struct HexArea
{
    CString name;
    uint32_t colour = 0;
    HexAreaBuffers buffers[2];
    CDynamicArray<uint32_t> cells;
};

constexpr uint32_t HEX_AREA_NODE_MODELS = 5;

class HexmapAreaOverlay
{
public:
    // Takes the reserve handle of the cover node and initialises.
    explicit HexmapAreaOverlay(ZP_GEOMETRY* geometry);
    ~HexmapAreaOverlay();
    HexmapAreaOverlay(const HexmapAreaOverlay&) = delete;
    HexmapAreaOverlay& operator=(const HexmapAreaOverlay&) = delete;

    // Device, declaration, shaders, node meshes, technique and textures;
    // false without a device or a declaration.
    bool Init();
    // Brackets the overlay's technique around the areas of the list and,
    // last so that it lies over them, the hovered cell (-1 none).
    void Render(ZPHexmap& map, const CDynamicArray<HexArea*>& areas, int32_t hoverCell = -1);

    static const char* NodeMeshFile(uint32_t model);
    // The node model an area's cell is drawn with: by the area's name
    // ("Enemies" 1, "Friends" 2, "NoBlocked" and "Hover" 3, "Move Area" on
    // an arena node 4), else 0.
    static uint32_t NodeModelFor(const char* areaName, bool arenaNode);

    // One vertex of a node model as the overlay's declaration reads it.
    struct NodeVertex
    {
        float position[3];
        float normal[3];
        uint32_t colour;
        float uv[2];
    };
    // A node model's triangles gathered from its mesh once.
    struct NodeGeometry
    {
        bool gathered = false;
        std::vector<NodeVertex> vertices;
        std::vector<uint32_t> indexes;
    };
    const NodeGeometry& GetNodeGeometry(uint32_t model);
    // The cells drawn by the last Render, the hovered one among them.
    uint32_t lastDrawnCells = 0;
    // The hovered cell as an area of one cell, in a colour apart from the
    // move range's green.
    HexArea hoverArea;

    ZP_GEOMETRY* geometry = nullptr;
    IDirect3DDevice9* device = nullptr;
    ZPVertexDecl declaration;
    ShaderProgram* vertexShader = nullptr;
    ShaderProgram* pixelShader = nullptr;
    GENERAL_TEXTURE* nodeTexture = nullptr;
    GENERAL_TEXTURE* ornamentTexture = nullptr;
    int32_t technique = -1;
    int32_t nodeMeshes[HEX_AREA_NODE_MODELS] = {-1, -1, -1, -1, -1};
    int32_t reserveMesh = -1;
    NodeGeometry nodeGeometry[HEX_AREA_NODE_MODELS];

private:
    void DrawNode(const ZPHexmap& map, const HexArea& area, uint32_t cell, const Matrix4& viewProjection,
                  const float (&light)[4], const float (&camera)[4]);
};
