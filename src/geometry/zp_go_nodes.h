#pragma once
// ZPGoNodes (kind 44): a square-celled grid of nodes over the scene's ground.
// Each node knows whether ground lies below it and at which height; each
// quarter-node cell keeps the ground triangles under it, drawn as two
// overlays (nodes in a state, highlighted nodes) with auto-tiled borders.

#include "geometry/zp_octree_builder.h"
#include "Headers/zp_igobject.h"

#include <cstdint>
#include <vector>

class ZP_GEOMETRY;
class IDirect3DVertexBuffer9;
class GENERAL_TEXTURE;
class ShaderProgram;

struct NodeMapEntry
{
    uint32_t noGround = 0;
    float height = 0.0f;
};
static_assert(sizeof(NodeMapEntry) == 8, "a node map entry is 8 bytes");

struct NodeCell
{
    int32_t state = 0;
    int32_t overlay = 0;
    uint8_t stateCode = 0;
    uint8_t highlightCode = 0;
    uint8_t mark = 0;
    float minX = 0.0f;
    float minZ = 0.0f;
    std::vector<Vector3> triangles;  // 3 corners each
};

// One overlay vertex: position, atlas coordinates, second coordinates.
struct NodeOverlayVertex
{
    float x, y, z;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(NodeOverlayVertex) == 28, "an overlay vertex is 28 bytes");

// The border code (0..15) of a cell from its value and its neighbours'.
uint8_t NodesBorderCode(uint8_t v, uint8_t w, uint8_t e, uint8_t n, uint8_t s, uint8_t nw, uint8_t ne, uint8_t sw,
                        uint8_t se);
// Codes of a grid of values (row by row); the outer ring keeps codes[] as given.
void NodesBorderCodes(const std::vector<uint8_t>& values, uint32_t columns, uint32_t rows,
                      std::vector<uint8_t>& codes);

constexpr int32_t GOKEY_NODEGEOMETRY = 243;
constexpr int32_t GOKEY_SIZEX = 244;
constexpr int32_t GOKEY_SIZEZ = 245;
constexpr int32_t GOKEY_NODESIZE = 246;
constexpr int32_t GOKEY_STACK = 247;
constexpr int32_t GOKEY_NODESMAP = 248;

class ZPGoNodes : public ZPIGObject
{
public:
    explicit ZPGoNodes(ZP_GEOMETRY* owner);
    ~ZPGoNodes() override;

    const char* GetClassName() override { return "ZPGoNodes"; }
    void Render() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's fields, in the order it writes them.
    static std::span<const GoField> Fields();
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t event, int32_t control, int32_t id, int32_t unused) override;

    virtual void RebuildFromScene(uint32_t columns, uint32_t rows, float size, const ZPUID& parent);
    virtual void BuildNodeGeometry(uint32_t columns, uint32_t rows, float size, ZPOctreeBuilder* builder);
    virtual void SetNodesState(const CDynamicArray<int32_t>& nodes, int32_t value);
    virtual void HighlightNodes(const CDynamicArray<int32_t>& nodes);
    virtual void ClearNodes();
    virtual bool Unnamed(int32_t /*value*/) { return true; }
    virtual void SetHighlightRed(bool on) { highlightRed = on; }

    // The node under a world point strictly inside the grid, else -1.
    int32_t NodeAt(float x, float z) const;
    bool UpdateNodesMap(uint32_t columns, uint32_t rows, float size, ZPOctreeBuilder* builder);
    // Recomputes the overlay flags, both border codes and both overlays.
    void RebuildOverlays();
    // Creates the cells for the current cell columns, rows and size.
    void MakeCells();

    uint32_t nodeColumns = 0, nodeRows = 0;
    int32_t startNode = -1, endNode = -1;
    std::vector<NodeMapEntry> nodeMap;
    float nodeSize = 1.0f;
    bool show = true;
    ZP_GEOMETRY* geometry;
    std::vector<NodeCell> cells;
    uint32_t cellColumns = 16, cellRows = 16;
    float cellSize = 0.5f;
    // The overlays' vertices (three per triangle) and their buffers.
    std::vector<NodeOverlayVertex> stateVertices, highlightVertices;
    IDirect3DVertexBuffer9* stateBuffer = nullptr;
    IDirect3DVertexBuffer9* highlightBuffer = nullptr;
    bool highlightRed = false;
    // The border atlas (loaded at construction) and the overlay textures
    // (loaded by a build or a read of the cell geometry).
    GENERAL_TEXTURE* borderTexture = nullptr;
    GENERAL_TEXTURE* stateTexture = nullptr;
    GENERAL_TEXTURE* greenTexture = nullptr;
    GENERAL_TEXTURE* redTexture = nullptr;
    // Samples the overlay by the second coordinates and the border atlas by
    // the first; bound only while the overlays draw.
    ShaderProgram* pixelShader = nullptr;

    // The editor panel and its column and row fields; picking of the start
    // (target 0) or end node (target 1).
    int32_t panel = -1;
    int32_t columnsField = -1, rowsField = -1;
    bool picking = false;
    int32_t pickTarget = 0;
    // The node last under the cursor while picking (-1 none) and the input
    // action that ends picking ("lclick").
    int32_t hoveredNode = -1;
    int32_t clickAction = -1;

private:
    void LoadOverlayTextures();
    // One frame of picking; false when it ended it (nothing is drawn then).
    bool PickFrame();
    static bool ReadNodesKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    bool ReadNodesMap(ZP_PARSER& parser);
    bool ReadNodeGeometry(ZP_PARSER& parser);
    void FillOverlay(bool highlight, std::vector<NodeOverlayVertex>& out, IDirect3DVertexBuffer9*& buffer);
    void ReleaseBuffers();
};
