#pragma once
// The grass obstacles of meshes and groups: "resources\Hexagons\Grass_Obstacles.res"
// holds per mesh name a raster of distances to the object's footprint and per
// group name an outline of points with heights. The table reads the index
// once; every request decodes its record again and hands over a new object.
//
// File layout (little endian): a 20-byte trailer {tables offset, mesh record
// count M, group record count G, name count N, magic}; at the tables offset M
// mesh record offsets, G group record offsets and N names {length, bytes,
// mesh index i32, group index i32}. A mesh record is {W, H} and, when both are
// non-zero, {cell size, origin x, origin z, 16 matrix floats, 3 point floats,
// W x H raster bytes}; a group record is a point count and {x, z, h} points.

#include "hexmap/zp_hexgrid.h"
#include "kernel/zp_string.h"
#include "mesh/zp_grass_obstacle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t GRASS_OBSTACLE_MAGIC = 0x20110902u;
constexpr uint32_t GRASS_OBSTACLE_TRAILER = 20;
inline constexpr const char* kGrassObstacleFile = "resources\\Hexagons\\Grass_Obstacles.res";

// A mesh's obstacle: how far each point of the ground is from its footprint.
struct GrassObstacleEntry : GrassObstacle
{
    std::vector<uint8_t> raster;
    uint32_t width = 0;
    uint32_t height = 0;
    float cellSize = 0.0f;
    float inverseCellSize = 0.0f;
    float originX = 0.0f;
    float originZ = 0.0f;
    float matrix[16] = {};
    float point[3] = {};
    CString name;

    bool HasData() const { return !raster.empty(); }
    // The raster value at a plane point, 0 (on the footprint) to 1; 1 outside
    // the raster and for an entry without data.
    float GetDistance(float x, float z) const;
};

struct GrassObstacleIndex
{
    int32_t mesh = -1;
    int32_t group = -1;
};

class GrassObstacleTable : public GrassObstacleSource
{
public:
    // Reads the index of the obstacle file through the file service; false
    // (and no table) when it is missing, short or foreign.
    bool LoadGrassObstacles();
    // The same from a file's bytes (the tool and tests).
    bool LoadGrassObstacles(std::vector<uint8_t> bytes);
    // The record indexes of a name (doubled path separators collapsed, any
    // letter case), or null; null too while no file is open.
    const GrassObstacleIndex* Find(const char* name) const;
    std::unique_ptr<GrassObstacleEntry> AttachToMesh(const char* name) const;
    std::unique_ptr<GrassObstacleOutline> AttachToGroup(const char* name) const;

    bool IsOpen() const { return m_open; }
    uint32_t GetMeshRecordCount() const { return uint32_t(m_meshOffsets.size()); }
    uint32_t GetGroupRecordCount() const { return uint32_t(m_groupOffsets.size()); }
    // The names in file order, with their indexes (the tool's listing).
    const std::vector<std::pair<std::string, GrassObstacleIndex>>& GetNames() const { return m_order; }
    // A mesh or group record by its index, read like the attach calls.
    std::unique_ptr<GrassObstacleEntry> ReadMeshRecord(uint32_t index) const;
    std::unique_ptr<GrassObstacleOutline> ReadGroupRecord(uint32_t index) const;

    // GrassObstacleSource
    bool Load() override { return LoadGrassObstacles(); }
    std::unique_ptr<GrassObstacle> CreateMeshObstacle(const char* name) override;
    std::unique_ptr<GrassObstacle> CreateGroupObstacle(const char* name) override;

private:
    void Clear();

    std::vector<uint32_t> m_meshOffsets;
    std::vector<uint32_t> m_groupOffsets;
    std::map<std::string, GrassObstacleIndex> m_names;  // keys in lower case
    std::vector<std::pair<std::string, GrassObstacleIndex>> m_order;
    std::vector<uint8_t> m_file;
    bool m_open = false;
};

// The key a name is stored and looked up under: doubled path separators
// collapsed, letters in lower case.
std::string GrassObstacleKey(const char* name);

class ZP_GEOMETRY;
class ZP_MESH_MANAGER;
class ZPIGObject;
class HexHeightPointSource;

// The raster the mesh manager keeps with a mesh file, or null (an unknown
// mesh, or one without an obstacle).
const GrassObstacleEntry* GetMeshGrassObstacle(const ZP_MESH_MANAGER& meshes, int32_t meshId);
// The raster a scene group keeps of the scene file loaded into it, or null.
const GrassObstacleEntry* GetObjectGrassObstacle(ZPIGObject* object);

// The height points the map's cell heights are raised by: the outline a
// cell's scene group keeps of the scene file loaded into it, and the outline
// the mesh manager keeps with a hex object type's mesh. Null without a
// geometry service.
std::unique_ptr<HexHeightPointSource> MakeObstacleHeightPoints(ZP_GEOMETRY* geometry);

class GrassShapeSource;
struct ZPHexObjectType;

// The shapes the grass clears its blades around: the raster a cell's scene
// group keeps and the raster the mesh manager keeps with an object type's
// mesh for the cell's paint set. Null without a geometry service.
std::unique_ptr<GrassShapeSource> MakeGrassShapes(ZP_GEOMETRY* geometry, const CDynamicArray<ZPHexObjectType>& types);
