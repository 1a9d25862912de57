// The grass-obstacle table: its index, name lookup, mesh rasters and group
// outlines, the distance query, broken files, and what the mesh manager and
// scene groups keep of it.
#include "hex_scene_world.h"
#include "hexmap/zp_hexmap_obstacles.h"

#include "base/binary_io.h"
#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_mesh_manager.h"
#include "objects/model/zp_go_group.h"
#include "scene/zp_scene.h"
#include "Headers/zp_igobject.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds obstacle files record by record.
class ObstacleFile
{
public:
    // Input for one mesh record. The raster is stored row by row, so cell (row, column) is byte
    // row * width + column, and the caller must supply width * height bytes because AddMesh does
    // not check.
    struct Mesh
    {
        uint32_t width = 0;
        uint32_t height = 0;
        float cell = 1.0f;
        float originX = 0.0f;
        float originZ = 0.0f;
        std::vector<uint8_t> raster;
    };
    // Writes a record at the current end, remembers its offset from the start of the file and
    // returns its index for AddName. A full record has 96 bytes before its raster: two sizes, cell
    // and origin, sixteen matrix floats and a point. A 2 by 2 mesh therefore takes 100 bytes.
    uint32_t AddMesh(const Mesh& m)
    {
        m_meshOffsets.push_back(uint32_t(m_bytes.size()));
        U32(m.width);
        U32(m.height);
        // A mesh with a zero side ends after its two sizes, 8 bytes in all.
        if (m.width && m.height)
        {
            for (float f : {m.cell, m.originX, m.originZ})
                F32(f);
            // Entries 0, 5, 10 and 15 are 1, which makes the identity matrix.
            for (int i = 0; i < 16; ++i)
                F32(i % 5 == 0 ? 1.0f : 0.0f);
            for (float f : {0.5f, 1.5f, 2.5f})
                F32(f);
            m_bytes.insert(m_bytes.end(), m.raster.begin(), m.raster.end());
        }
        return uint32_t(m_meshOffsets.size() - 1);
    }
    // A group is a point count followed by 12 bytes per point, so an empty one is just the 4-byte
    // count. Returns the index to hand to AddName.
    uint32_t AddGroup(const std::vector<Vector3>& points)
    {
        m_groupOffsets.push_back(uint32_t(m_bytes.size()));
        U32(uint32_t(points.size()));
        for (const Vector3& p : points)
            for (float f : {p.x, p.y, p.z})
                F32(f);
        return uint32_t(m_groupOffsets.size() - 1);
    }
    // Ties a name to record indices; -1 means the name has no record of that kind.
    void AddName(const std::string& name, int32_t mesh, int32_t group)
    {
        m_names.push_back({name, mesh, group});
    }
    // Puts the file together: records, mesh offsets, group offsets, names, then a trailer of five
    // numbers (start of the tables, three counts, magic). It appends to a copy, so the builder
    // stays unchanged and can be extended or written again.
    std::vector<uint8_t> Bytes(uint32_t magic = GRASS_OBSTACLE_MAGIC) const
    {
        ObstacleFile out = *this;
        // Taken before anything is appended, as this is where the records end and the offset
        // tables begin.
        const uint32_t tables = uint32_t(out.m_bytes.size());
        for (uint32_t o : m_meshOffsets)
            out.U32(o);
        for (uint32_t o : m_groupOffsets)
            out.U32(o);
        for (const Name& n : m_names)
        {
            // Names carry their length and have no terminating zero. The indices after them are
            // stored unsigned, so -1 becomes 0xFFFFFFFF.
            out.U32(uint32_t(n.name.size()));
            out.m_bytes.insert(out.m_bytes.end(), n.name.begin(), n.name.end());
            out.U32(uint32_t(n.mesh));
            out.U32(uint32_t(n.group));
        }
        for (uint32_t v : {tables, uint32_t(m_meshOffsets.size()), uint32_t(m_groupOffsets.size()),
                           uint32_t(m_names.size()), magic})
            out.U32(v);
        return out.m_bytes;
    }

private:
    struct Name
    {
        std::string name;
        int32_t mesh;
        int32_t group;
    };
    void U32(uint32_t v)
    {
        unsigned char b[4];
        StoreU32LE(b, v);
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    void F32(float f)
    {
        // Copies the bits of the float, so it goes through the same little-endian path as the
        // integers.
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_meshOffsets;
    std::vector<uint32_t> m_groupOffsets;
    std::vector<Name> m_names;
};

// A house (3 x 2 raster of half-unit cells from (-1, -0.5)) with an outline,
// an empty mesh, a group without points and a fence that is only a group.
std::vector<uint8_t> SampleFile()
{
    // The order of the calls fixes the indices the tests expect: house is mesh 0, the empty mesh
    // 1, the outline group 0 and the bare group 1.
    ObstacleFile f;
    const uint32_t house = f.AddMesh({3, 2, 0.5f, -1.0f, -0.5f, {255, 0, 128, 10, 20, 30}});
    const uint32_t empty = f.AddMesh({0, 4, 1.0f, 0.0f, 0.0f, {}});
    const uint32_t outline = f.AddGroup({{1.0f, 2.0f, 3.0f}, {-1.0f, 0.5f, 2.25f}});
    const uint32_t bare = f.AddGroup({});
    f.AddName("resources\\hexagons\\models\\house.g", int32_t(house), int32_t(outline));
    f.AddName("empty.g", int32_t(empty), -1);
    f.AddName("bare.scene", -1, int32_t(bare));
    return f.Bytes();
}

TEST(GrassObstacles, NamesAreFoundInAnyCaseWithDoubledSeparators)
{
    GrassObstacleTable table;
    LogCapture log;
    ASSERT_TRUE(table.LoadGrassObstacles(SampleFile())) << log.Text();
    // A mesh of -2 marks a name that must not be found, since -1 is a real answer meaning no
    // record of that kind.
    struct Case
    {
        const char* name;
        int32_t mesh;
        int32_t group;
    };
    const Case cases[] = {
        {"resources\\hexagons\\models\\house.g", 0, 0},
        {"RESOURCES\\\\Hexagons\\\\Models\\HOUSE.G", 0, 0},
        {"resources\\hexagons\\\\\\models\\house.g", 0, 0},
        {"resources/hexagons/models/house.g", -2, -2},  // the separators stay as they are
        {"resources\\hexagons\\models\\house", -2, -2},
        {"EMPTY.g", 1, -1},
        {"bare.SCENE", -1, 1},
        {"", -2, -2},
    };
    for (const Case& c : cases)
    {
        const GrassObstacleIndex* found = table.Find(c.name);
        if (c.mesh == -2)
        {
            EXPECT_EQ(found, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->mesh, c.mesh) << c.name;
        EXPECT_EQ(found->group, c.group) << c.name;
    }
    // Letters become lower case and a run of separators shrinks to its first one: // gives /, a
    // doubled backslash gives one, and a slash followed by a backslash keeps the slash.
    EXPECT_EQ(GrassObstacleKey("A//b\\\\C/\\d"), "a/b\\c/d");
}

TEST(GrassObstacles, MeshRecordsGiveTheirRasterAndDistances)
{
    GrassObstacleTable table;
    ASSERT_TRUE(table.LoadGrassObstacles(SampleFile()));
    auto entry = table.AttachToMesh("Resources\\Hexagons\\Models\\House.g");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->HasData());
    // The lookup ignores case, but the entry keeps the name as the caller spelled it.
    EXPECT_STREQ(entry->name.GetText(), "Resources\\Hexagons\\Models\\House.g");
    EXPECT_EQ(entry->width, 3u);
    EXPECT_EQ(entry->height, 2u);
    // Stored as the inverse of the file's cell size: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(entry->inverseCellSize, 2.0f);
    EXPECT_FLOAT_EQ(entry->matrix[5], 1.0f);
    EXPECT_FLOAT_EQ(entry->matrix[1], 0.0f);
    EXPECT_FLOAT_EQ(entry->point[2], 2.5f);
    // Cells are half a unit wide and centred on the origin plus whole steps.
    struct Case
    {
        float x, z, distance;
    };
    // The point is taken relative to the origin, scaled by 2 and rounded to the nearest cell. (0,
    // 0) gives column 2 and row 1, so byte 1 * 3 + 2 = 5, which is 30. At x = -1.24 the column is
    // -0.48 and still 0; at -1.26 it is -0.52 and falls outside. Outside the raster the distance
    // is 1, the same as a byte of 255, and this must also hold for NaN and for values too large
    // for an integer.
    const Case cases[] = {
        {-1.0f, -0.5f, 1.0f},                 // row 0, column 0: 255
        {-0.5f, -0.5f, 0.0f},                 // column 1: byte 0
        {0.0f, -0.5f, 128.0f / 255.0f},       // column 2
        {0.0f, 0.0f, 30.0f / 255.0f},         // row 1, column 2
        {-1.24f, -0.5f, 1.0f},                // just inside column 0
        {-1.26f, -0.5f, 1.0f},                // left of the raster
        {0.26f, 0.0f, 1.0f},                  // right of the raster
        {-0.5f, -0.76f, 1.0f},                // before the first row
        {-0.5f, 0.26f, 1.0f},                 // after the last row
        {-0.5f, 0.24f, 20.0f / 255.0f},       // inside the last row
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f},
        {1e30f, -1e30f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(entry->GetDistance(c.x, c.z), c.distance) << c.x << " " << c.z;
}

TEST(GrassObstacles, EmptyRecordsClearNothingAndKeepNoName)
{
    GrassObstacleTable table;
    ASSERT_TRUE(table.LoadGrassObstacles(SampleFile()));
    auto empty = table.AttachToMesh("empty.g");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->HasData());
    // The sizes are kept as read, 0 by 4, although there is no raster behind them. HasData is what
    // tells such an entry from a usable one, and its distance is 1 everywhere.
    EXPECT_EQ(empty->width, 0u);
    EXPECT_EQ(empty->height, 4u);
    EXPECT_FLOAT_EQ(empty->GetDistance(0.0f, 0.0f), 1.0f);

    auto bare = table.AttachToGroup("bare.scene");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->points.IsEmpty());
    EXPECT_EQ(bare->name.GetLength(), 0u);

    // A name without a record of the asked kind gives none.
    EXPECT_EQ(table.AttachToGroup("empty.g"), nullptr);
    // The name is in the index but its mesh number is -1, while the next name is not in the index
    // at all. The caller gets null in both cases.
    EXPECT_EQ(table.AttachToMesh("bare.scene"), nullptr);
    EXPECT_EQ(table.AttachToMesh("unknown.g"), nullptr);
}

TEST(GrassObstacles, EveryRequestReadsANewIndependentObject)
{
    GrassObstacleTable table;
    ASSERT_TRUE(table.LoadGrassObstacles(SampleFile()));
    auto a = table.AttachToMesh("resources\\hexagons\\models\\house.g");
    auto b = table.AttachToMesh("resources\\hexagons\\models\\house.g");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get());
    // Equal in content but held separately: the change to one raster below must not show in the
    // other.
    EXPECT_EQ(a->raster, b->raster);
    a->raster[1] = 200;
    EXPECT_EQ(b->raster[1], 0u);
    // This point lies in column 1 of row 0, the very byte that was changed in the other entry.
    EXPECT_FLOAT_EQ(b->GetDistance(-0.5f, -0.5f), 0.0f);

    auto p = table.AttachToGroup("resources\\hexagons\\models\\house.g");
    auto q = table.AttachToGroup("RESOURCES\\HEXAGONS\\MODELS\\HOUSE.G");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(p->points.GetCount(), 2u);
    ASSERT_EQ(q->points.GetCount(), 2u);
    EXPECT_TRUE(p->points[1] == Vector3(-1.0f, 0.5f, 2.25f));
    EXPECT_TRUE(q->points[1] == p->points[1]);
    EXPECT_STREQ(q->name.GetText(), "RESOURCES\\HEXAGONS\\MODELS\\HOUSE.G");
}

TEST(GrassObstacles, ShortOrForeignFilesLeaveNoTable)
{
    const std::vector<uint8_t> good = SampleFile();
    std::vector<uint8_t> foreign = good;
    // Flips one bit in the last byte of the magic and leaves everything else good.
    foreign.back() ^= 0x01;
    // Dropping 8 bytes from the front keeps the trailer whole, but the tables now start 8 bytes
    // before the place it names.
    std::vector<uint8_t> cut(good.begin() + 8, good.end());  // every offset now points wrong
    // Replaces the 20-byte trailer and keeps the right magic, so each case fails on the one number
    // it changes.
    auto withTrailer = [&](uint32_t tables, uint32_t meshes, uint32_t groups, uint32_t names) {
        std::vector<uint8_t> bytes(good.begin(), good.end() - 20);
        for (uint32_t v : {tables, meshes, groups, names, GRASS_OBSTACLE_MAGIC})
        {
            unsigned char b[4];
            StoreU32LE(b, v);
            bytes.insert(bytes.end(), b, b + 4);
        }
        return bytes;
    };
    // The start of the tables is the first of the trailer's five numbers.
    const uint32_t tables = LoadU32LE(&good[good.size() - 20]);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The true counts are 2, 2 and 3. 19 bytes is one short of a trailer. The huge name count
    // times 4 wraps to 0 in 32 bits, so a size check in that width would let it pass. With one
    // name too many, the fourth would begin at the trailer, whose first number, 142, is a length
    // greater than what is left of the file.
    const Case cases[] = {
        {"empty", {}},
        {"19 bytes", std::vector<uint8_t>(good.end() - 19, good.end())},
        {"foreign magic", foreign},
        {"tables beyond the end", withTrailer(uint32_t(good.size()), 2, 2, 3)},
        {"huge mesh count", withTrailer(tables, 0xFFFFFFFFu, 2, 3)},
        {"huge name count", withTrailer(tables, 2, 2, 0x40000000u)},
        {"one name too many", withTrailer(tables, 2, 2, 4)},
        {"tables cut short", cut},
    };
    for (const Case& c : cases)
    {
        GrassObstacleTable table;
        LogCapture log;
        EXPECT_FALSE(table.LoadGrassObstacles(c.bytes)) << c.what;
        EXPECT_FALSE(table.IsOpen()) << c.what;
        EXPECT_EQ(table.Find("empty.g"), nullptr) << c.what;
        EXPECT_EQ(table.AttachToMesh("resources\\hexagons\\models\\house.g"), nullptr) << c.what;
        // Nothing read before the failure may remain: no names, no records and no open state.
        EXPECT_EQ(table.GetMeshRecordCount(), 0u) << c.what;
        // A rejected file must be reported by name. Empty input is left out of this check.
        if (!c.bytes.empty())
        {
            EXPECT_TRUE(log.Contains("Grass_Obstacles.res")) << c.what << ": " << log.Text();
        }
    }
    // A good file loaded after a bad one is read whole.
    GrassObstacleTable table;
    // The same table object takes both files, so the failed load must not leave anything behind
    // that spoils the next one.
    LogCapture log;
    EXPECT_FALSE(table.LoadGrassObstacles(foreign));
    EXPECT_TRUE(table.LoadGrassObstacles(good));
    EXPECT_NE(table.Find("empty.g"), nullptr);
}

// Offsets inside the tables are not checked while loading. Each request checks its own record, so
// a bad one gives null and the table stays open.
TEST(GrassObstacles, BrokenRecordsGiveNoneAndTheRestStillReads)
{
    ObstacleFile f;
    f.AddMesh({2, 2, 1.0f, 0.0f, 0.0f, {1, 2, 3, 4}});
    f.AddGroup({{1.0f, 1.0f, 1.0f}});
    std::vector<uint8_t> bytes = f.Bytes();
    // Records the index points at, written over the good ones' offsets.
    const uint32_t tables = LoadU32LE(&bytes[bytes.size() - 20]);
    // Builds a file with extra bytes in front of the good records and with chosen offsets in the
    // tables. The records move back by the size of those bytes, and so does the start of the
    // tables: 116 becomes 132 with a head of 16. Both names point at mesh 0 and group 0.
    auto table = [&](uint32_t meshOffset, uint32_t groupOffset, const std::vector<uint8_t>& head) {
        std::vector<uint8_t> out = head;
        out.insert(out.end(), bytes.begin(), bytes.begin() + tables);
        auto u32 = [&out](uint32_t v) {
            unsigned char b[4];
            StoreU32LE(b, v);
            out.insert(out.end(), b, b + 4);
        };
        u32(meshOffset);
        u32(groupOffset);
        for (const char* name : {"m", "n"})
        {
            u32(1);
            out.push_back(uint8_t(name[0]));
            u32(0);
            u32(0);
        }
        for (uint32_t v : {tables + uint32_t(head.size()), 1u, 1u, 2u, GRASS_OBSTACLE_MAGIC})
            u32(v);
        return out;
    };
    // A raster and a point list larger than the file, and offsets past its end.
    std::vector<uint8_t> huge(16, 0);
    // 0x10000 times 0x10000 is 2^32, which wraps to 0 in 32 bits, so the raster size has to be
    // worked out in a wider type to be refused.
    StoreU32LE(&huge[0], 0x10000u);  // W
    StoreU32LE(&huge[4], 0x10000u);  // H
    StoreU32LE(&huge[8], 0x7FFFFFFFu);  // a point count
    struct Case
    {
        const char* what;
        uint32_t meshOffset;
        uint32_t groupOffset;
        bool meshReads;
        bool groupReads;
    };
    // Offsets 0 and 8 land in the head, on the two raster sizes and on the point count. Offsets 16
    // and 116 reach the good records that follow it.
    const Case cases[] = {
        {"good records", 16, 16 + 100, true, true},  // the mesh record is 100 bytes
        {"huge raster and point count", 0, 8, false, false},
        {"offsets past the end", 0xFFFFFF00u, 0xFFFFFFF0u, false, false},
    };
    for (const Case& c : cases)
    {
        GrassObstacleTable t;
        LogCapture log;
        // Loading succeeds in every case, including those whose offsets lie far past the end.
        ASSERT_TRUE(t.LoadGrassObstacles(table(c.meshOffset, c.groupOffset, huge))) << c.what;
        EXPECT_EQ(t.AttachToMesh("M") != nullptr, c.meshReads) << c.what;
        EXPECT_EQ(t.AttachToGroup("N") != nullptr, c.groupReads) << c.what;
        // A failed request leaves the table as it was.
        EXPECT_NE(t.Find("m"), nullptr) << c.what;
    }
}

// The mesh manager reads the sample program's obstacle file when it is made
// and keeps both records with every mesh file it loads; a scene group keeps
// the records of the scene file loaded into it.
TEST(GrassObstacles, MeshManagerKeepsTheRecordsOfEveryMeshFile)
{
    TempDir dir;
    ObstacleFile f;
    const uint32_t mesh = f.AddMesh({1, 1, 1.0f, 0.0f, 0.0f, {0}});
    const uint32_t group = f.AddGroup({{0.0f, 0.0f, 4.0f}});
    f.AddName("crate.mesh", int32_t(mesh), int32_t(group));
    const std::vector<uint8_t> bytes = f.Bytes();
    dir.Write("resources/Hexagons/Grass_Obstacles.res", std::string(bytes.begin(), bytes.end()));
    // A mesh file of one locator record.
    std::string body(6 * 4 + 4, '\0');
    // The record starts with its kind, 6, and the length of its body, 28 zero bytes. Both mesh
    // files get the same content, so any difference between them below comes from the obstacle
    // table.
    std::string chunk(8, '\0');
    StoreU32LE(reinterpret_cast<unsigned char*>(&chunk[0]), 6);
    StoreU32LE(reinterpret_cast<unsigned char*>(&chunk[4]), uint32_t(body.size()));
    dir.Write("crate.mesh", chunk + body);
    dir.Write("plain.mesh", chunk + body);

    LogCapture log;
    ObjectRegistry registry;
    // The registry and the file service must be in place before the mesh manager, whose
    // constructor already reads the obstacle file. Declared first, they are also destroyed after
    // it.
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_IO_SERVICE files{dir.Path().c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    ZP_MESH_MANAGER meshes;
    auto* table = dynamic_cast<GrassObstacleTable*>(meshes.GetGrassObstacles());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsOpen()) << log.Text();

    // Asked for in other letters than the file on disk and the name in the table; both must still
    // be found.
    const int32_t crate = meshes.LoadMeshFile("CRATE.mesh", nullptr, false);
    const int32_t plain = meshes.LoadMeshFile("plain.mesh", nullptr, false);
    ASSERT_GE(crate, 0) << log.Text();
    ASSERT_GE(plain, 0) << log.Text();
    auto* raster = dynamic_cast<GrassObstacleEntry*>(meshes.GetEntry(crate)->meshGrass.get());
    auto* outline = dynamic_cast<GrassObstacleOutline*>(meshes.GetEntry(crate)->groupGrass.get());
    ASSERT_NE(raster, nullptr);
    ASSERT_NE(outline, nullptr);
    EXPECT_FLOAT_EQ(raster->GetDistance(0.0f, 0.0f), 0.0f);
    ASSERT_EQ(outline->points.GetCount(), 1u);
    EXPECT_FLOAT_EQ(outline->points[0].z, 4.0f);
    // A mesh file that the table does not name still loads; it just has no records.
    EXPECT_EQ(meshes.GetEntry(plain)->meshGrass, nullptr);
    EXPECT_EQ(meshes.GetEntry(plain)->groupGrass, nullptr);
    EXPECT_EQ(GetMeshGrassObstacle(meshes, crate), raster);
    EXPECT_EQ(GetMeshGrassObstacle(meshes, plain), nullptr);
    // An index with no mesh behind it, like a null object on the next line, gives null, so callers
    // need not check first.
    EXPECT_EQ(GetMeshGrassObstacle(meshes, 999), nullptr);
    EXPECT_EQ(GetObjectGrassObstacle(nullptr), nullptr);
    meshes.ReleaseMesh(crate);
    meshes.ReleaseMesh(plain);

    // Without the file the table stays closed and nothing is reported.
    TempDir bare;
    ZP_IO_SERVICE noFiles{bare.Path().c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useNoFiles{g_ioService, &noFiles};
    LogCapture quiet;
    ZP_MESH_MANAGER without;
    auto* closed = dynamic_cast<GrassObstacleTable*>(without.GetGrassObstacles());
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(closed->IsOpen());
    // A missing file is an ordinary state and stays silent, unlike a broken one, which is
    // reported.
    EXPECT_FALSE(quiet.Contains("Grass_Obstacles")) << quiet.Text();
}

// A scene group loaded from a file takes that file's records, and replaces
// them when another file is loaded into it.
TEST(GrassObstacles, SceneGroupsKeepTheRecordsOfTheirFile)
{
    TempDir dir;
    ObstacleFile f;
    const uint32_t mesh = f.AddMesh({2, 1, 0.5f, 0.0f, 0.0f, {0, 255}});
    const uint32_t group = f.AddGroup({{0.5f, 0.0f, 3.0f}});
    // Only the hall has records. The shed has none, which the second load below depends on.
    f.AddName("hall.scene", int32_t(mesh), int32_t(group));
    const std::vector<uint8_t> bytes = f.Bytes();
    dir.Write("resources/Hexagons/Grass_Obstacles.res", std::string(bytes.begin(), bytes.end()));
    dir.Write("hall.scene", "group \"hall\" { }");
    dir.Write("shed.scene", "group \"shed\" { }");

    LogCapture log;
    // Made after the files are written, because a mesh manager reads the obstacle table once, when
    // it is constructed.
    HexSceneWorld world{dir.Path()};
    ZP_SCENE& scene = world.scene;
    scene.Start();
    ZPUID id;
    ASSERT_TRUE(scene.CreateObject("ZPGroup", id, "holder"));
    ASSERT_TRUE(scene.LoadIntoGroup("HALL.scene", id, true)) << log.Text();
    ZPIGObject* object = ZPIGObject::FromUid(id);
    ASSERT_NE(object, nullptr);
    const GrassObstacleEntry* raster = GetObjectGrassObstacle(object);
    ASSERT_NE(raster, nullptr);
    // Cells are half a unit wide from 0, so x = 0.5 is column 1 with byte 255, and x = 0 is column
    // 0 with byte 0.
    EXPECT_FLOAT_EQ(raster->GetDistance(0.5f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(raster->GetDistance(0.0f, 0.0f), 0.0f);
    // The cast is not checked at run time: the name asked for has to match the type, and the null
    // check only covers a missing interface.
    auto* holder = static_cast<ZPGroup*>(object->GetInterface("group"));
    ASSERT_NE(holder, nullptr);
    auto* outline = dynamic_cast<GrassObstacleOutline*>(holder->GetGroupGrassObstacle());
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->points.GetCount(), 1u);
    EXPECT_FLOAT_EQ(outline->points[0].z, 3.0f);
    // A file without records takes the old ones away.
    ASSERT_TRUE(scene.LoadIntoGroup("shed.scene", id, true)) << log.Text();
    // The group object itself stays, so object and holder are still good here. The raster and
    // outline pointers taken earlier belong to the replaced records and must not be used after the
    // second load.
    EXPECT_EQ(GetObjectGrassObstacle(object), nullptr);
    EXPECT_EQ(holder->GetGroupGrassObstacle(), nullptr);
    scene.DeleteObject(id);
    scene.Shutdown();
}

} // namespace
