#pragma once
// ZPGoWater: the tile terrain's water. A flat grid at height -level cut to
// the wet cells of the terrain's cell map, kept as one tile per quadrant so
// each is culled on its own; drawn with an animated surface that samples a
// reflection of the listed objects, foam strips along the shores and black
// walls hanging below the map's border. The terrain creates it by class name
// ("TerrainWater") and reaches it through its water link; the geometry
// factory's type 19 makes one named "water".

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_uid.h"
#include "objects/scenery/zp_water_geometry.h"
#include "platform/d3d9/d3d9.h"
#include "terrain/zp_terrain_water_link.h"

#include <memory>
#include <vector>

class GENERAL_TEXTURE;
class ShaderProgram;
class ZPVertexDecl;

struct WaterTile
{
    IDirect3DVertexBuffer9* surfaceVertices = nullptr;
    IDirect3DIndexBuffer9* surfaceIndices = nullptr;
    uint32_t surfaceVertexCount = 0;
    uint32_t surfaceTriangleCount = 0;
    OrientedBox box;
    IDirect3DVertexBuffer9* foamVertices = nullptr;
    IDirect3DIndexBuffer9* foamIndices = nullptr;
    uint32_t foamVertexCount = 0;
    uint32_t foamTriangleCount = 0;
    IDirect3DVertexBuffer9* wallVertices = nullptr;
    IDirect3DIndexBuffer9* wallIndices = nullptr;
    uint32_t wallVertexCount = 0;
    uint32_t wallTriangleCount = 0;
};

class ZPGoWater : public PlainSceneObject, public TerrainWaterLink
{
public:
    explicit ZPGoWater(ZP_GEOMETRY* owner);
    ~ZPGoWater() override;

    // ZPIGObject
    const char* GetClassName() override { return "ZPGoWater"; }
    void* GetInterface(const char* interfaceName) override;
    bool IsInFrustum(const Frustum& frustum) override;
    void Process() override;
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();

    // The water's own operations.
    GENERAL_TEXTURE* GetReflectionTexture() { return m_reflection; }
    // Rebuilds every tile from the cell map (w x h bytes, null: all water);
    // false for an empty grid or one too large for 32-bit indices, which
    // leaves no tiles.
    bool Build(uint32_t width, uint32_t height, const uint8_t* map, float cellSize);
    void SetReflectedObjects(const CDynamicArray<ZPUID>& ids);
    float GetLevel() const { return m_level; }
    void SetLevel(float level) { m_level = level; }
    float GetUvScale0() const { return m_uvScale0; }
    float GetUvScale1() const { return m_uvScale1; }
    void SetUvScale0(float scale) { m_uvScale0 = scale; }
    void SetUvScale1(float scale) { m_uvScale1 = scale; }
    void SetZoneRect(float minX, float minZ, float maxX, float maxZ);

    // TerrainWaterLink
    void SetCliffMap(uint32_t w, uint32_t h, const uint8_t* map, float cellSize) override;
    void SetCliffMapArea(const float rect[4]) override;
    void SetLinkedObjects(const std::vector<ZPUID>& ids) override;

    const std::vector<WaterTile>& GetTiles() const { return m_tiles; }
    const CDynamicArray<ZPUID>& GetReflectedObjects() const { return m_reflected; }
    float GetTime() const { return m_time; }
    uint32_t GetGridWidth() const { return m_gridWidth; }
    uint32_t GetGridHeight() const { return m_gridHeight; }
    bool HasReflectionTarget() const { return m_reflection && m_reflectionDepth; }

private:
    bool BuildQuadrant(const WaterQuadrantGeometry& geometry);
    void ReleaseTiles();
    void LoadDeviceResources();
    void ReleaseDeviceResources();
    void CreateReflectionTarget();
    void DrawTiles(bool (*has)(const WaterTile&), int part);

    float m_zone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ZP_GEOMETRY* m_owner;
    GENERAL_TEXTURE* m_reflection = nullptr;
    IDirect3DSurface9* m_reflectionDepth = nullptr;
    std::vector<WaterTile> m_tiles;
    std::unique_ptr<ZPVertexDecl> m_decl;
    ShaderProgram* m_waterVertexShader = nullptr;
    ShaderProgram* m_waterPixelShader = nullptr;
    ShaderProgram* m_foamVertexShader = nullptr;
    ShaderProgram* m_foamPixelShader = nullptr;
    GENERAL_TEXTURE* m_waterTexture = nullptr;
    GENERAL_TEXTURE* m_waterNormalTexture = nullptr;
    GENERAL_TEXTURE* m_foamTexture = nullptr;
    GENERAL_TEXTURE* m_foamAlphaTexture = nullptr;
    float m_time = 0.0f;
    float m_level = 4.0f;
    float m_uvScale0 = 0.15f;
    float m_uvScale1 = 0.35f;
    CDynamicArray<ZPUID> m_reflected;
    uint32_t m_gridWidth = 0;
    uint32_t m_gridHeight = 0;
};
