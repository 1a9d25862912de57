// hex obstacles: the grass-obstacle file of the hex map, built from a listing
// and read back through the obstacle table:
//   mesh "NAME" W H CELL OX OZ, then (for W and H above 0) "matrix" with 16
//   numbers, "point X Y Z" and H lines "row B..." of W bytes each;
//   group "NAME", then "point X Z H" lines.
// A name given to a mesh and a group points at both records. Blank lines and
// lines starting with '#' are skipped; dump prints the same listing back.
// The wake lines of hex run live here too.
#include "zptool_hex_map.h"

#include "base/binary_io.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_obstacles.h"
#include "hexmap/zp_hexmap_wake.h"
#include "Headers/zp_igobject.h"
#include "scene/zp_scene.h"
#include "zptool.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds grass-obstacle files from text listings, queries them, and feeds wake sources to a map.
// For a build, ParseListing fills a Listing whose names refer to mesh and group records by index,
// and WriteObstacleFile lays it out as bytes; nothing is written unless the whole listing parses.
// The other obstacle verbs go through OpenTable and read the records from the table. The wake
// lines share their named sources through the run state, so a source fed by one line continues in
// the next, while FeedShotWake uses one source of its own and releases it.
struct ListingMesh
{
    uint32_t width = 0;
    uint32_t height = 0;
    float cell = 0.0f, originX = 0.0f, originZ = 0.0f;
    float matrix[16] = {};
    float point[3] = {};
    bool hasMatrix = false, hasPoint = false;
    std::vector<uint8_t> raster;
    uint32_t rows = 0;
};

// One outline; the points lie flat, three floats each, so the point count is the size divided by
// 3.
struct ListingGroup
{
    std::vector<float> points;  // x, z, h
};

// Records and names are kept apart: each name carries indices into meshes and groups, so the order
// of the two vectors must not change once a name refers to them.
struct Listing
{
    std::vector<ListingMesh> meshes;
    std::vector<ListingGroup> groups;
    std::vector<std::pair<std::string, GrassObstacleIndex>> names;
};

// Words of a line; a word in double quotes keeps its spaces.
bool Tokenize(const std::string& line, std::vector<std::string>& out, std::vector<bool>& quoted)
{
    out.clear();
    quoted.clear();
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        // A quote only counts at the start of a word, and there is no escape for a quote inside
        // one. "" gives an empty word, and text right after a closing quote starts a new word.
        if (line[i] == '"')
        {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                return false;
            out.push_back(line.substr(i + 1, end - i - 1));
            quoted.push_back(true);
            i = end + 1;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        out.push_back(line.substr(start, i - start));
        quoted.push_back(false);
    }
    return true;
}

// Finds the name's slot or appends one, so a mesh and a group of the same name share it. The
// reference points into a vector and is good only until the next name is added.
GrassObstacleIndex& NameSlot(Listing& listing, const std::string& name)
{
    for (auto& entry : listing.names)
        if (entry.first == name)
            return entry.second;
    listing.names.emplace_back(name, GrassObstacleIndex());
    return listing.names.back().second;
}

// The word count must match exactly, so extra words on a line are an error too. A mesh line has
// its floats from word 4, hence 4 + 3 = 7 words. On failure some of out may already be filled.
bool ParseFloats(const std::vector<std::string>& w, size_t from, float* out, size_t count)
{
    if (w.size() != from + count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!ToolParseFloat(w[from + i], out[i]))
            return false;
    return true;
}

// An empty mesh needs no body. For others, rows equal to height also means the raster holds width
// * height bytes, because each accepted row adds exactly width of them; WriteObstacleFile relies
// on that.
bool MeshComplete(const ListingMesh& m)
{
    return m.width == 0 || m.height == 0 || (m.hasMatrix && m.hasPoint && m.rows == m.height);
}

// Reads line by line, with kind telling which record the body lines belong to, the last one of
// that vector. The first error ends the parse with its line number and leaves the listing half
// filled, so a caller must not use it then.
bool ParseListing(const std::string& text, Listing& listing)
{
    enum class Kind { None, Mesh, Group } kind = Kind::None;
    std::vector<std::string> w;
    std::vector<bool> quoted;
    size_t at = 0;
    int line = 0;
    auto fail = [&](const char* why) {
        ToolFail("line %d: %s", line, why);
        return false;
    };
    // The <= lets a last line without a newline through; the step to end + 1 then passes the size
    // and ends the loop.
    while (at <= text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string one = text.substr(at, end - at);
        at = end + 1;
        ++line;
        if (!Tokenize(one, w, quoted))
            return fail("unclosed quote");
        // Testing the quote flag first also protects the character access, since only a quoted
        // word can be empty.
        if (w.empty() || (!quoted[0] && w[0][0] == '#'))
            continue;
        const std::string& op = w[0];
        if (op == "mesh" || op == "group")
        {
            // A mesh has no closing line, so it is checked when the next header arrives; the check
            // after the loop covers the last one.
            if (kind == Kind::Mesh && !MeshComplete(listing.meshes.back()))
                return fail("the mesh before is incomplete");
            if (w.size() < 2 || !quoted[1])
                return fail("a quoted name is needed");
            GrassObstacleIndex& slot = NameSlot(listing, w[1]);
            if (op == "group")
            {
                if (w.size() != 2)
                    return fail("group takes only its name");
                // The index is the size before the record is added. If a name gets a second group,
                // the slot moves to the newer one and the older record stays in the file without
                // that name. Meshes work the same way below.
                slot.group = int32_t(listing.groups.size());
                listing.groups.emplace_back();
                kind = Kind::Group;
                continue;
            }
            ListingMesh m;
            float values[3];
            if (w.size() != 7 || !ToolParseDecimal(w[2], 0, 0xFFFFu, m.width) ||
                !ToolParseDecimal(w[3], 0, 0xFFFFu, m.height) || !ParseFloats(w, 4, values, 3))
                return fail("mesh \"NAME\" W H CELL OX OZ");
            m.cell = values[0];
            m.originX = values[1];
            m.originZ = values[2];
            slot.mesh = int32_t(listing.meshes.size());
            listing.meshes.push_back(std::move(m));
            kind = Kind::Mesh;
            continue;
        }
        if (kind == Kind::None)
            return fail("a mesh or group line comes first");
        if (kind == Kind::Group)
        {
            float p[3];
            if (op != "point" || !ParseFloats(w, 1, p, 3))
                return fail("point X Z H");
            listing.groups.back().points.insert(listing.groups.back().points.end(), p, p + 3);
            continue;
        }
        ListingMesh& m = listing.meshes.back();
        // The writer stores only the two sizes for such a mesh, so a body would be lost.
        if (m.width == 0 || m.height == 0)
            return fail("an empty mesh has no body");
        if (op == "matrix")
        {
            if (!ParseFloats(w, 1, m.matrix, 16))
                return fail("matrix takes 16 numbers");
            m.hasMatrix = true;
        }
        else if (op == "point")
        {
            if (!ParseFloats(w, 1, m.point, 3))
                return fail("point X Y Z");
            m.hasPoint = true;
        }
        else if (op == "row")
        {
            // The extra word is "row" itself: a width of 3 takes four words, as in "row 1 0 1".
            if (m.rows >= m.height || w.size() != size_t(m.width) + 1)
                return fail("row takes W bytes, H rows in all");
            for (size_t i = 1; i < w.size(); ++i)
            {
                uint32_t b = 0;
                if (!ToolParseDecimal(w[i], 0, 255, b))
                    return fail("a row byte is 0 to 255");
                m.raster.push_back(uint8_t(b));
            }
            ++m.rows;
        }
        else
            return fail("matrix, point or row");
    }
    if (kind == Kind::Mesh && !MeshComplete(listing.meshes.back()))
    {
        ToolFail("the last mesh is incomplete");
        return false;
    }
    return true;
}

void PutObstacleU32(std::vector<unsigned char>& out, uint32_t v)
{
    unsigned char b[4];
    StoreU32LE(b, v);
    out.insert(out.end(), b, b + 4);
}

// Stores the bit pattern of the float unchanged; memcpy avoids reading it through a pointer of
// another type.
void PutObstacleFloat(std::vector<unsigned char>& out, float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    PutObstacleU32(out, bits);
}

// Lays out mesh records, group records, the two offset tables, the names, and a 20-byte tail that
// says where the tables start. A 2 by 2 mesh takes 8 + 12 + 64 + 12 + 4 = 100 bytes, so a
// following one-point group starts at 100 and takes 16, and the tables start at 116.
std::vector<unsigned char> WriteObstacleFile(const Listing& listing)
{
    std::vector<unsigned char> out;
    std::vector<uint32_t> meshOffsets, groupOffsets;
    for (const ListingMesh& m : listing.meshes)
    {
        // Offsets are taken just before each record is written and count from the start of the
        // file. Nothing is padded: a 3 by 1 raster leaves the next record at an odd offset.
        meshOffsets.push_back(uint32_t(out.size()));
        PutObstacleU32(out, m.width);
        PutObstacleU32(out, m.height);
        if (m.width == 0 || m.height == 0)
            continue;
        PutObstacleFloat(out, m.cell);
        PutObstacleFloat(out, m.originX);
        PutObstacleFloat(out, m.originZ);
        for (float f : m.matrix)
            PutObstacleFloat(out, f);
        for (float f : m.point)
            PutObstacleFloat(out, f);
        out.insert(out.end(), m.raster.begin(), m.raster.end());
    }
    for (const ListingGroup& g : listing.groups)
    {
        groupOffsets.push_back(uint32_t(out.size()));
        PutObstacleU32(out, uint32_t(g.points.size() / 3));
        for (float f : g.points)
            PutObstacleFloat(out, f);
    }
    const uint32_t tables = uint32_t(out.size());
    // Offsets go out in record order, because the indices stored with the names select an entry by
    // position.
    for (uint32_t o : meshOffsets)
        PutObstacleU32(out, o);
    for (uint32_t o : groupOffsets)
        PutObstacleU32(out, o);
    for (const auto& [name, index] : listing.names)
    {
        PutObstacleU32(out, uint32_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        // A negative index goes out as its two's complement bits, so -1 becomes 0xFFFFFFFF.
        PutObstacleU32(out, uint32_t(index.mesh));
        PutObstacleU32(out, uint32_t(index.group));
    }
    // The tail is written last and has a fixed size, so its place follows from the file size
    // alone.
    PutObstacleU32(out, tables);
    PutObstacleU32(out, uint32_t(meshOffsets.size()));
    PutObstacleU32(out, uint32_t(groupOffsets.size()));
    PutObstacleU32(out, uint32_t(listing.names.size()));
    PutObstacleU32(out, GRASS_OBSTACLE_MAGIC);
    return out;
}

bool OpenTable(const std::string& path, GrassObstacleTable& table)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(path, bytes))
        return false;
    if (!table.LoadGrassObstacles(std::vector<uint8_t>(bytes.begin(), bytes.end())))
    {
        ToolFail("%s: not a readable grass obstacle file", path.c_str());
        return false;
    }
    return true;
}

// Nine significant digits bring a float back exactly, so a dumped listing can be built again
// without drift; 0.1 prints as 0.100000001.
void PrintMesh(const std::string& name, const GrassObstacleEntry& e)
{
    std::printf("mesh \"%s\" %u %u %.9g %.9g %.9g\n", name.c_str(), e.width, e.height, double(e.cellSize),
                double(e.originX), double(e.originZ));
    // Stops after the header line, since ParseListing refuses a body for an empty mesh.
    if (!e.HasData())
        return;
    std::printf("matrix");
    for (float f : e.matrix)
        std::printf(" %.9g", double(f));
    std::printf("\npoint %.9g %.9g %.9g\n", double(e.point[0]), double(e.point[1]), double(e.point[2]));
    for (uint32_t row = 0; row < e.height; ++row)
    {
        std::printf("row");
        // The raster is stored row by row: with a width of 4, row 2 column 1 is byte 9.
        for (uint32_t column = 0; column < e.width; ++column)
            std::printf(" %u", unsigned(e.raster[size_t(row) * e.width + column]));
        std::printf("\n");
    }
}

// The three components follow the listing's X Z H order, so the vector's y is printed in the Z
// place and its z in the H place.
void PrintGroup(const std::string& name, const GrassObstacleOutline& g)
{
    std::printf("group \"%s\"\n", name.c_str());
    for (const Vector3& p : g.points)
        std::printf("point %.9g %.9g %.9g\n", double(p.x), double(p.y), double(p.z));
}

// Goes by name rather than by record, so a record that no name refers to is not printed. A
// negative index means the name has no record of that kind. An unreadable record stops the dump
// after the earlier ones have been printed.
int Dump(const GrassObstacleTable& table)
{
    for (const auto& [name, index] : table.GetNames())
    {
        if (index.mesh >= 0)
        {
            auto entry = table.ReadMeshRecord(uint32_t(index.mesh));
            if (!entry)
                return ToolFail("mesh record %d of \"%s\" is unreadable", index.mesh, name.c_str());
            PrintMesh(name, *entry);
        }
        if (index.group >= 0)
        {
            auto outline = table.ReadGroupRecord(uint32_t(index.group));
            if (!outline)
                return ToolFail("group record %d of \"%s\" is unreadable", index.group, name.c_str());
            PrintGroup(name, *outline);
        }
    }
    return 0;
}

// The wake sources of a run by name; each holds the run's reference.
struct HexRunWakes
{
    std::map<std::string, WaterTraceSource*> sources;
    HexRunWakes() = default;
    // A copy would release the same references a second time.
    HexRunWakes(const HexRunWakes&) = delete;
    HexRunWakes& operator=(const HexRunWakes&) = delete;
    ~HexRunWakes()
    {
        for (auto& entry : sources)
            entry.second->Release();
    }
};

} // namespace

// Each verb is matched together with its exact word count, so a wrong count falls through to the
// usage text at the end. For build the output path comes before the listing.
int RunHexObstacles(const ZpToolArgs& args)
{
    if (args.size() < 3)
        return ToolUsage("hex");
    const std::string& verb = args[1];
    if (verb == "build" && args.size() == 4)
    {
        std::vector<unsigned char> text;
        if (!ToolReadFile(args[3], text))
            return 1;
        Listing listing;
        if (!ParseListing(std::string(text.begin(), text.end()), listing))
            return 1;
        if (!ToolWriteFile(args[2], WriteObstacleFile(listing)))
            return 1;
        std::printf("obstacles meshes %zu groups %zu names %zu\n", listing.meshes.size(), listing.groups.size(),
                    listing.names.size());
        return 0;
    }
    GrassObstacleTable table;
    if (verb == "dump" && args.size() == 3)
        return OpenTable(args[2], table) ? Dump(table) : 1;
    if (verb == "find" && args.size() == 4)
    {
        if (!OpenTable(args[2], table))
            return 1;
        const GrassObstacleIndex* found = table.Find(args[3].c_str());
        // A name that is not found is an answer, not an error: it prints "find none" and exits
        // with 0.
        if (found)
            std::printf("find mesh %d group %d\n", found->mesh, found->group);
        else
            std::printf("find none\n");
        return 0;
    }
    float x = 0.0f, z = 0.0f;
    if (verb == "distance" && args.size() == 6)
    {
        if (!ToolParseFloat(args[4], x) || !ToolParseFloat(args[5], z))
            return ToolUsage("hex");
        if (!OpenTable(args[2], table))
            return 1;
        std::unique_ptr<GrassObstacleEntry> entry = table.AttachToMesh(args[3].c_str());
        // No entry and an entry without raster data print the same line, because neither has a
        // distance to give.
        if (!entry || !entry->HasData())
            std::printf("distance empty\n");
        else
            std::printf("distance %.6f\n", double(entry->GetDistance(x, z)));
        return 0;
    }
    if (verb == "outline" && args.size() == 4)
    {
        if (!OpenTable(args[2], table))
            return 1;
        std::unique_ptr<GrassObstacleOutline> outline = table.AttachToGroup(args[3].c_str());
        const uint32_t count = outline ? outline->points.GetCount() : 0;
        std::printf("outline %u\n", count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const Vector3& p = outline->points[i];
            std::printf("point %.6f %.6f %.6f\n", double(p.x), double(p.y), double(p.z));
        }
        return 0;
    }
    return ToolUsage("hex");
}

// Other lines return -1 before the map is touched, so they work without one. A wake line needs
// state.map to be set, and w must hold at least one word.
int RunHexWakeLine(HexRunState& state, const std::vector<std::string>& w, int line)
{
    if (w[0] != "wake")
        return -1;
    ZPHexmap& map = *state.map;
    auto bad = [&]() {
        ToolFail("line %d: wake feed SOURCE X Z | wake drop SOURCE | wake update DT | wake points", line);
        return 0;
    };
    if (!map.waterTrace)
        return bad();
    // Made by the first wake line. The shared_ptr<void> still remembers the real type's
    // destructor, so dropping it releases the sources; the cast below relies on nothing else being
    // stored there.
    if (!state.wakes)
        state.wakes = std::make_shared<HexRunWakes>();
    auto& sources = static_cast<HexRunWakes*>(state.wakes.get())->sources;
    float x = 0.0f, z = 0.0f;
    if (w.size() == 5 && w[1] == "feed" && ToolParseFloat(w[3], x) && ToolParseFloat(w[4], z))
    {
        // The first feed of a name makes its source, and later feeds extend the same trail. The
        // height is always passed as 0.
        WaterTraceSource*& source = sources[w[2]];
        if (!source)
            source = map.AddWaterTrace();
        if (!source)
            return bad();
        map.waterTrace->AddTrace(Vector3(x, 0.0f, z), source);
        return 1;
    }
    if (w.size() == 3 && w[1] == "drop")
    {
        const auto found = sources.find(w[2]);
        if (found == sources.end())
        {
            ToolFail("line %d: no wake source '%s'", line, w[2].c_str());
            return 0;
        }
        // The entry is erased along with the release, so the run's end does not release it again;
        // feeding the name later starts a new source.
        found->second->Release();
        sources.erase(found);
        return 1;
    }
    // Here x holds the time step. Negative, infinite and NaN steps get the usage message instead
    // of reaching the wake.
    if (w.size() == 3 && w[1] == "update" && ToolParseFloat(w[2], x) && std::isfinite(x) && x >= 0.0f)
    {
        map.waterTrace->Update(x);
        return 1;
    }
    if (w.size() == 2 && w[1] == "points")
    {
        const std::vector<WaterTracePoint>& points = map.waterTrace->GetPoints();
        std::printf("wake %zu\n", points.size());
        for (const WaterTracePoint& p : points)
            std::printf("point %.4f %.4f %.4f %.4f %.4f\n", double(p.x), double(p.z), double(p.dx), double(p.dz),
                        double(p.age));
        return 1;
    }
    return bad();
}

bool FeedShotWake(ZP_SCENE& scene, const std::string& text)
{
    float v[4] = {};
    int used = 0;
    // %n does not count towards the 4 but records how much was read, so trailing text such as
    // "1,2,3,4x" is refused. One NaN or infinity makes the whole sum non-finite, so a single test
    // covers the four values.
    if (std::sscanf(text.c_str(), "%f,%f,%f,%f%n", &v[0], &v[1], &v[2], &v[3], &used) != 4 ||
        used != int(text.size()) || !std::isfinite(v[0] + v[1] + v[2] + v[3]))
    {
        ToolFail("--wake takes X0,Z0,X1,Z1");
        return false;
    }
    ZPHexmap* map = FindSceneHexmap(scene);
    if (!map || !map->waterTrace)
    {
        ToolFail("--wake needs a scene with a hex map");
        return false;
    }
    WaterTraceSource* source = map->AddWaterTrace();
    const float length = std::hypot(v[2] - v[0], v[3] - v[1]);
    // A path 10 long gives 40 steps. One shorter than 0.25 still gets one step, which also avoids
    // dividing by zero below. Above 400 the count stays at 1600 and the spacing grows, so 800 is
    // walked in steps of 0.5.
    const int steps = std::max(1, int(std::min(length, 400.0f) / 0.25f));
    // Both ends are included, so 40 steps leave 41 traces. Ageing after each one makes the trail
    // oldest at the start: the first trace goes through 41 updates, 2.05 s, and the last through
    // one.
    for (int i = 0; i <= steps; ++i)
    {
        const float t = float(i) / float(steps);
        map->waterTrace->AddTrace(Vector3(v[0] + (v[2] - v[0]) * t, 0.0f, v[1] + (v[3] - v[1]) * t), source);
        map->waterTrace->Update(0.05f);
    }
    source->Release();
    return true;
}
