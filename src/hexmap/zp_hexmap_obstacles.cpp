// The grass-obstacle table: the index of the obstacle file, read once, and the
// mesh and group records decoded on every request. The whole file is kept in
// memory in place of an open stream, so a record is read by offset without a
// file position shared between requests; every count, length and offset is
// checked against the file size before anything is allocated for it.

#include "hexmap/zp_hexmap_obstacles.h"
#include "hexmap/zp_hexmap_grass.h"

#include "base/binary_io.h"
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_groups.h"
#include "mesh/zp_mesh_manager.h"
#include "objects/model/zp_go_group.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"

#include <cmath>
#include <cstring>

namespace {

// Copies the bit pattern through memcpy, which reinterprets it without breaking the aliasing
// rules. On a failed read out keeps its old value.
bool ReadFloat(BinaryReader& r, float& out)
{
    uint32_t bits = 0;
    if (!r.ReadU32(bits))
        return false;
    std::memcpy(&out, &bits, 4);
    return true;
}

// Changes A to Z and nothing else, so keys do not depend on the locale and other bytes pass
// through as they are.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Changes letter case only; separators stay as the file has them.
std::string LowerName(const std::string& name)
{
    std::string key(name);
    for (char& c : key)
        c = LowerAscii(c);
    return key;
}

// The table is handed out empty; its index is read when Load is called.
std::unique_ptr<GrassObstacleSource> MakeTable()
{
    auto table = std::make_unique<GrassObstacleTable>();
    return table;
}

// Every mesh manager reads the obstacle file once the hex map is linked in.
const bool s_registered = RegisterGrassObstacleSource(&MakeTable);

// Leaves out untouched when the obstacle is null or not an outline. Callers judge success by out
// being non-empty, so they must be given an empty vector.
void CopyPoints(const GrassObstacle* obstacle, std::vector<Vector3>& out)
{
    if (const auto* outline = dynamic_cast<const GrassObstacleOutline*>(obstacle))
        out.assign(outline->points.begin(), outline->points.end());
}

// Gives the outlines of cell groups and of meshes as height points. It keeps a reference to the
// geometry service, which must outlive it.
class ObstacleHeightPoints final : public HexHeightPointSource
{
public:
    explicit ObstacleHeightPoints(ZP_GEOMETRY& geometry) : m_geometry(geometry) {}

    bool ObjectPoints(ZPHexmap& map, uint32_t cell, Matrix4& world, std::vector<Vector3>& out) const override
    {
        ZPIGObject* object = ZPIGObject::FromUid(map.GetCell(cell).modelObject);
        if (!object || object->uid.kind != 5)
            return false;
        // The cast has no type check of its own: it relies on the interface name matching the
        // class, after the kind check has sorted out other objects.
        auto* group = static_cast<ZPGroup*>(object->GetInterface("group"));
        if (!group)
            return false;
        CopyPoints(group->GetGroupGrassObstacle(), out);
        world = object->worldMatrix;
        return !out.empty();
    }
    bool MeshPoints(int32_t meshId, std::vector<Vector3>& out) const override
    {
        const MeshEntry* entry = m_geometry.meshes.GetEntry(meshId);
        if (!entry)
            return false;
        CopyPoints(entry->groupGrass.get(), out);
        return !out.empty();
    }

private:
    ZP_GEOMETRY& m_geometry;
};

} // namespace

// A separator is dropped when the last kept character is one too, so a run shrinks to its first:
// "A//B\c" becomes "a/b\c". The two kinds of slash are not unified, and a null name gives an empty
// key.
std::string GrassObstacleKey(const char* name)
{
    std::string key;
    for (const char* p = name; p && *p; ++p)
    {
        if (IsSeparator(*p) && !key.empty() && IsSeparator(key.back()))
            continue;
        key.push_back(LowerAscii(*p));
    }
    return key;
}

float GrassObstacleEntry::GetDistance(float x, float z) const
{
    if (raster.empty())
        return 1.0f;
    // Adding 0.5 makes the origin the centre of the first sample. With origin 0 and cell size 2, x
    // = 2.9 gives 1.95 and so column 1, while x = -1.2 gives -0.1 and lies outside.
    const float gx = (x - originX) * inverseCellSize + 0.5f;
    // Written as a negated range test so that NaN, which zero times an infinite scale produces,
    // counts as outside and never reaches the integer conversion.
    if (!(gx >= 0.0f && gx < float(width)))
        return 1.0f;
    const float gz = (z - originZ) * inverseCellSize + 0.5f;
    if (!(gz >= 0.0f && gz < float(height)))
        return 1.0f;
    // For very large widths float(width) can round up past the real width; the clamp keeps the
    // index inside the row.
    const uint64_t column = std::min<uint64_t>(uint64_t(gx), width - 1u);
    const uint64_t row = std::min<uint64_t>(uint64_t(gz), height - 1u);
    // Samples lie row by row: with width 4, row 2 and column 1 is byte 9. A byte of 51 gives 0.2.
    return float(raster[size_t(row * width + column)]) / 255.0f;
}

void GrassObstacleTable::Clear()
{
    m_meshOffsets.clear();
    m_groupOffsets.clear();
    m_names.clear();
    m_order.clear();
    m_file.clear();
    // clear() alone keeps the capacity; this asks for the file's memory to be given back.
    m_file.shrink_to_fit();
    m_open = false;
}

bool GrassObstacleTable::LoadGrassObstacles()
{
    // Emptying the table first means that each failed load leaves it closed, not holding the
    // previous file.
    Clear();
    if (!g_ioService)
        return false;
    CDynamicArray<unsigned char> bytes;
    CString reported;
    const ResourceReadResult read = GetResourceReader()->ReadWholeResource(kGrassObstacleFile, bytes, reported);
    // A missing file is an ordinary case and gets no warning, unlike one that could not be read
    // whole.
    if (read == ResourceReadResult::NotFound)
        return false;
    if (read != ResourceReadResult::Ok)
    {
        LogWarning("%s: short file, no grass obstacles", kGrassObstacleFile);
        return false;
    }
    // A file shorter than the trailer is told by the loader.
    return LoadGrassObstacles(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool GrassObstacleTable::LoadGrassObstacles(std::vector<uint8_t> bytes)
{
    Clear();
    const uint64_t size = bytes.size();
    // Must precede the subtraction below, which would wrap around for a smaller unsigned size.
    if (size < GRASS_OBSTACLE_TRAILER)
    {
        LogWarning("%s: short file, no grass obstacles", kGrassObstacleFile);
        return false;
    }
    BinaryReader r(bytes.data(), bytes.size());
    r.Seek(size_t(size - GRASS_OBSTACLE_TRAILER));
    uint32_t tables = 0, meshes = 0, groups = 0, names = 0, magic = 0;
    r.ReadU32(tables);
    r.ReadU32(meshes);
    r.ReadU32(groups);
    r.ReadU32(names);
    r.ReadU32(magic);
    // The five reads are not checked singly; a failure in any of them shows up here.
    if (r.Failed() || magic != GRASS_OBSTACLE_MAGIC)
    {
        LogWarning("%s: not a grass obstacle file", kGrassObstacleFile);
        return false;
    }
    // The tables must fit before the trailer: 4 bytes per offset and at least
    // 12 per name entry.
    const uint64_t body = size - GRASS_OBSTACLE_TRAILER;
    // The offset is tested first so that body - tables cannot wrap, and the sums are in 64 bits so
    // that huge counts cannot overflow. Two mesh offsets, one group offset and one name need at
    // least 3 x 4 + 12 = 24 bytes.
    if (uint64_t(tables) > body || (uint64_t(meshes) + groups) * 4 + uint64_t(names) * 12 > body - tables)
    {
        LogWarning("%s: tables beyond the end of the file", kGrassObstacleFile);
        return false;
    }
    // This reader ends where the trailer begins, so a damaged table cannot take trailer bytes for
    // entries.
    BinaryReader t(bytes.data(), size_t(body));
    t.Seek(tables);
    m_meshOffsets.resize(meshes);
    for (uint32_t& offset : m_meshOffsets)
        t.ReadU32(offset);
    m_groupOffsets.resize(groups);
    for (uint32_t& offset : m_groupOffsets)
        t.ReadU32(offset);
    m_order.reserve(names);
    for (uint32_t i = 0; i < names && !t.Failed(); ++i)
    {
        uint32_t length = 0;
        GrassObstacleIndex index;
        // The 8 covers the two indexes behind the text. Checking the length before the text is
        // read keeps a damaged value from causing a large allocation.
        if (!t.ReadU32(length) || uint64_t(length) + 8 > t.GetRemaining())
        {
            // Skipping one byte more than is left puts the reader into its failed state, so a bad
            // length ends in the same error branch as a short read.
            t.Skip(t.GetRemaining() + 1);
            break;
        }
        const unsigned char* text = t.ReadSpan(length);
        t.ReadI32(index.mesh);
        t.ReadI32(index.group);
        if (t.Failed())
            break;
        std::string name(reinterpret_cast<const char*>(text), length);
        // emplace keeps the first of two names that differ in letter case alone, while m_order
        // lists both. The key has to be made before the name is moved away on the next line.
        m_names.emplace(LowerName(name), index);
        m_order.emplace_back(std::move(name), index);
    }
    if (t.Failed())
    {
        LogWarning("%s: broken name table", kGrassObstacleFile);
        Clear();
        return false;
    }
    // The bytes are moved in once the whole index has proved readable; records are decoded from
    // them later by offset.
    m_file = std::move(bytes);
    m_open = true;
    return true;
}

// The result points into the table's own map and is valid until the table is loaded again or
// destroyed.
const GrassObstacleIndex* GrassObstacleTable::Find(const char* name) const
{
    if (!m_open || !name)
        return nullptr;
    const auto found = m_names.find(GrassObstacleKey(name));
    return found == m_names.end() ? nullptr : &found->second;
}

std::unique_ptr<GrassObstacleEntry> GrassObstacleTable::ReadMeshRecord(uint32_t index) const
{
    if (!m_open || index >= m_meshOffsets.size())
        return nullptr;
    BinaryReader r(m_file.data(), m_file.size());
    if (!r.Seek(m_meshOffsets[index]))
        return nullptr;
    auto entry = std::make_unique<GrassObstacleEntry>();
    if (!r.ReadU32(entry->width) || !r.ReadU32(entry->height))
        return nullptr;
    // A record of zero size is valid: the caller gets an entry without data, whose distance is 1
    // everywhere. Null is kept for records that cannot be read.
    if (entry->width == 0 || entry->height == 0)
        return entry;
    ReadFloat(r, entry->cellSize);
    ReadFloat(r, entry->originX);
    ReadFloat(r, entry->originZ);
    for (float& m : entry->matrix)
        ReadFloat(r, m);
    for (float& p : entry->point)
        ReadFloat(r, p);
    // Multiplied in 64 bits: 65536 x 65536 would be 0 in 32 bits and slip past the size check.
    const uint64_t cells = uint64_t(entry->width) * entry->height;
    if (r.Failed() || cells > r.GetRemaining())
    {
        LogWarning("%s: mesh record %u beyond the end of the file", kGrassObstacleFile, index);
        return nullptr;
    }
    // A cell size of 0 gives an infinite scale: every query but one at the
    // origin itself falls outside the raster.
    entry->inverseCellSize = entry->cellSize != 0.0f ? 1.0f / entry->cellSize : INFINITY;
    const unsigned char* raster = r.ReadSpan(size_t(cells));
    // The samples are copied, so the entry stays usable after the table drops its file.
    entry->raster.assign(raster, raster + cells);
    return entry;
}

std::unique_ptr<GrassObstacleOutline> GrassObstacleTable::ReadGroupRecord(uint32_t index) const
{
    if (!m_open || index >= m_groupOffsets.size())
        return nullptr;
    BinaryReader r(m_file.data(), m_file.size());
    if (!r.Seek(m_groupOffsets[index]))
        return nullptr;
    auto outline = std::make_unique<GrassObstacleOutline>();
    if (!ReadPointArray(r, *outline, ""))
    {
        LogWarning("%s: group record %u beyond the end of the file", kGrassObstacleFile, index);
        return nullptr;
    }
    return outline;
}

std::unique_ptr<GrassObstacleEntry> GrassObstacleTable::AttachToMesh(const char* name) const
{
    const GrassObstacleIndex* found = Find(name);
    // A negative index means that the name is listed but has no mesh record.
    if (!found || found->mesh < 0)
        return nullptr;
    std::unique_ptr<GrassObstacleEntry> entry = ReadMeshRecord(uint32_t(found->mesh));
    if (entry)
        entry->name = name;
    return entry;
}

std::unique_ptr<GrassObstacleOutline> GrassObstacleTable::AttachToGroup(const char* name) const
{
    const GrassObstacleIndex* found = Find(name);
    if (!found || found->group < 0)
        return nullptr;
    std::unique_ptr<GrassObstacleOutline> outline = ReadGroupRecord(uint32_t(found->group));
    // An outline without points keeps no name.
    if (outline && !outline->points.IsEmpty())
        outline->name = name;
    return outline;
}

std::unique_ptr<GrassObstacle> GrassObstacleTable::CreateMeshObstacle(const char* name)
{
    return AttachToMesh(name);
}

std::unique_ptr<GrassObstacle> GrassObstacleTable::CreateGroupObstacle(const char* name)
{
    return AttachToGroup(name);
}

std::unique_ptr<HexHeightPointSource> MakeObstacleHeightPoints(ZP_GEOMETRY* geometry)
{
    if (!geometry)
        return nullptr;
    return std::make_unique<ObstacleHeightPoints>(*geometry);
}

const GrassObstacleEntry* GetMeshGrassObstacle(const ZP_MESH_MANAGER& meshes, int32_t meshId)
{
    const MeshEntry* entry = meshes.GetEntry(meshId);
    // The cast gives null both for a missing obstacle and for one of another kind. The mesh entry
    // keeps ownership of the result.
    return entry ? dynamic_cast<const GrassObstacleEntry*>(entry->meshGrass.get()) : nullptr;
}

const GrassObstacleEntry* GetObjectGrassObstacle(ZPIGObject* object)
{
    if (!object || object->uid.kind != 5)
        return nullptr;
    auto* group = static_cast<ZPGroup*>(object->GetInterface("group"));
    return group ? dynamic_cast<const GrassObstacleEntry*>(group->GetMeshGrassObstacle()) : nullptr;
}

namespace
{

// Turns stored rasters into the shapes the grass asks for, by cell or by type and paint set. It
// refers to the geometry service and the type list without copying them, so both must outlive it.
class MapGrassShapes final : public GrassShapeSource
{
public:
    MapGrassShapes(ZP_GEOMETRY& geometry, const CDynamicArray<ZPHexObjectType>& types)
        : m_geometry(geometry), m_types(types)
    {
    }

    const GrassObstacleShape* PlacedShape(const ZPHexCell& cell, Matrix4& world) override
    {
        ZPIGObject* object = ZPIGObject::FromUid(cell.modelObject);
        const GrassObstacleEntry* entry = GetObjectGrassObstacle(object);
        // An entry without samples counts as no shape at all, and world is then left unchanged.
        if (!entry || !entry->HasData())
            return nullptr;
        world = object->worldMatrix;
        return Shape(*entry);
    }
    const GrassObstacleShape* TypeShape(int32_t type, int32_t paintSet) override
    {
        if (type < 0 || uint32_t(type) >= m_types.GetCount() || paintSet < 0 || uint32_t(paintSet) >= HEX_PAINT_SET_COUNT)
            return nullptr;
        const GrassObstacleEntry* entry =
            GetMeshGrassObstacle(m_geometry.meshes, m_types[uint32_t(type)].meshes[uint32_t(paintSet)].meshId);
        return entry && entry->HasData() ? Shape(*entry) : nullptr;
    }

private:
    // Static so that its address fits the plain function pointer in the shape; the entry comes
    // back through the data pointer.
    static float Distance(const void* data, float x, float z)
    {
        return static_cast<const GrassObstacleEntry*>(data)->GetDistance(x, z);
    }
    // One shape per record, at a fixed address (the grass compares them);
    // filled again on every request, so a record made anew at the address of
    // a released one is read as it is now.
    const GrassObstacleShape* Shape(const GrassObstacleEntry& entry)
    {
        // Map elements do not move when others are added, so pointers handed out earlier stay
        // valid for as long as this object lives.
        GrassObstacleShape& shape = m_shapes[&entry];
        shape.data = &entry;
        shape.distance = &Distance;
        std::copy(std::begin(entry.matrix), std::end(entry.matrix), shape.reference.m);
        shape.point = Vector3(entry.point[0], entry.point[1], entry.point[2]);
        return &shape;
    }

    ZP_GEOMETRY& m_geometry;
    const CDynamicArray<ZPHexObjectType>& m_types;
    std::map<const GrassObstacleEntry*, GrassObstacleShape> m_shapes;
};

} // namespace

std::unique_ptr<GrassShapeSource> MakeGrassShapes(ZP_GEOMETRY* geometry, const CDynamicArray<ZPHexObjectType>& types)
{
    if (!geometry)
        return nullptr;
    return std::make_unique<MapGrassShapes>(*geometry, types);
}
