// Batching and baking meshes: merging 256 crate objects into one merged mesh
// and draping 100,000 offset-mesh vertices over a height grid on the null
// device (MeshBatching/Drape100000/engine), and shading and gap-filling the
// texels of a 256 x 256 lightmap. The drape beside its floor: the same grid
// of vertices lifted onto the same heights, its angle-weighted normals summed
// and normalised, and the vertices written into a vertex buffer of the
// device, in plain loops.

#include "bench_graphics_service.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "platform/d3d9/d3d9.h"
#include "mesh/zp_height_grid.h"
#include "objects/model/zp_rc_mesh_dlinker.h"
#include "mesh/zp_rc_mesh_offset.h"
#include "objects/model/zp_go_mesh.h"
#include "objects/model/zp_lightmap_bake.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Gives mesh objects the registry and geometry they reach through globals. Members are built in
// the order declared and destroyed in reverse, so moving them changes which globals are in place
// while ZP_GEOMETRY is constructed or destroyed.
struct SceneField
{
    // The two lists are static and outlive the field, so they are emptied here; otherwise entries
    // for this field's objects would remain for whatever runs next. A destructor's body runs
    // before its members are destroyed, so this happens while the geometry and the registry still
    // exist.
    ~SceneField()
    {
        ZPRenderable::GetSceneList().SetSize(0);
        ZPRenderable::GetChangedList().SetSize(0);
    }
    // A mesh object of the file at x, z; null when it cannot be made.
    ZPMesh* Place(const char* file, float x, float z)
    {
        ZPUID id;
        if (!geometry.CreateObjectByType(id, 3, nullptr, nullptr))
            return nullptr;
        // The unchecked cast relies on the type number 3 passed above producing a ZPMesh.
        auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
        if (!mesh->LoadLod(0, file, 0, 0))
            return nullptr;
        mesh->SetPosition(Vector3(x, 0.0f, z));
        return mesh;
    }

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
};

void BM_MergeCrates256(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        SceneField field;
        CDynamicArray<ZPUID> ids;
        // Lays the crates out 16 to a row, 1.5 units apart: crate 17 stands at x = 1.5, z = 1.5. A
        // crate that cannot be placed is left out of ids, which the count after the loop detects.
        for (int i = 0; i < 256; ++i)
            if (ZPMesh* crate = field.Place("Resources\\Props\\crate.g", float(i % 16) * 1.5f, float(i / 16) * 1.5f))
                ids.Add(crate->uid);
        if (ids.GetCount() != 256)
        {
            state.SkipWithError("the crates could not be placed");
            return;
        }
        for (auto _ : state)
        {
            // The merged mesh belongs to this iteration and is destroyed at its end, so the time
            // covers freeing it as well as building it.
            std::unique_ptr<RcMeshDLinker> merged = RcMeshDLinker::BuildMergedMesh(ids);
            benchmark::DoNotOptimize(merged.get());
            if (!merged || merged->Vertices().empty())
            {
                state.SkipWithError("nothing was merged");
                return;
            }
        }
        // Items are source crates, not merged meshes.
        state.SetItemsProcessed(int64_t(state.iterations()) * 256);
    });
}
BENCHMARK(BM_MergeCrates256)->Unit(benchmark::kMillisecond);

void BM_Drape100000Vertices(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        // A 316 x 316 grid of vertices (99,856) over 64 x 64 cells.
        constexpr uint32_t side = 316;
        std::vector<uint8_t> bytes;
        auto put = [&](const void* p, size_t n) {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        };
        for (uint32_t k = 0; k < side; ++k)
            for (uint32_t i = 0; i < side; ++i)
            {
                // A vertex takes 40 bytes in the stream: a zero word, the position, an upward
                // normal, the colour and two more floats. The first put copies the seven floats up
                // to the normal (28 bytes) and the last copies record[8] and record[9]; record[7]
                // is not written. The farthest vertex lies at 0.2 * 315 = 63, inside the 64 cells
                // of the height grid.
                const float record[10] = {0.0f, 0.2f * float(i), 0.0f, 0.2f * float(k), 0.0f, 1.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f};
                put(record, 28);
                const uint32_t colour = 0xFFFFFFFFu;
                put(&colour, 4);
                put(&record[8], 8);
            }
        for (uint32_t k = 0; k + 1 < side; ++k)
            for (uint32_t i = 0; i + 1 < side; ++i)
            {
                const uint32_t a = i + k * side;
                // Splits a quad into two triangles that share the edge from a + 1 to a + side. For
                // a = 0 the indexes are 0, 316, 1 and 1, 316, 317, both wound so that the cross
                // product of their edges points up.
                const uint32_t t[6] = {a, a + side, a + 1, a + 1, a + side, a + side + 1};
                put(t, sizeof t);
            }
        MeshFileRecord record;
        // The counts must agree with the bytes written above: 99,856 vertices and 2 * 315 * 315 =
        // 198,450 triangles. The triangle count appears again in the attributes, where one
        // material covers them all.
        record.SetWord(4, side * side);
        record.SetWord(8, 2 * (side - 1) * (side - 1));
        ZP_ATTRIBUTES attributes;
        attributes.SetInt("materials_num", 1);
        attributes.SetInt("material0_triangles_num", int32_t(2 * (side - 1) * (side - 1)));
        const uint32_t header[2] = {2, 0};
        AttributeMemoryStream stream(bytes.data(), uint32_t(bytes.size()));
        RcMeshOffset mesh;
        if (!mesh.Load(stream, header, &record, &attributes))
        {
            state.SkipWithError("the offset mesh did not load");
            return;
        }
        // 64 cells need 65 points along each side, hence the inclusive bounds. Heights run from 0
        // to 1 in steps of 0.25; at i = 1, k = 0 the value is 7 % 5 = 2, which gives 0.5.
        std::vector<float> points;
        for (uint32_t k = 0; k <= 64; ++k)
            for (uint32_t i = 0; i <= 64; ++i)
                points.insert(points.end(), {float(i), float((i * 7 + k * 3) % 5) * 0.25f, float(k)});
        HeightGrid grid;
        // The grid holds a bare pointer into the vector, so points must neither grow nor go away
        // while the grid is in use.
        grid.points = points.data();
        grid.cell = 1.0f;
        grid.width = grid.height = 64;
        Vector3 minimum, maximum;
        for (auto _ : state)
        {
            // The drape and the commit are timed together, as the plain version times both its
            // lifting and its buffer write.
            mesh.ConformToHeightGrid(&grid, 0.0f, 0.0f, 0.0f, minimum, maximum);
            mesh.CommitVertices();
            benchmark::DoNotOptimize(maximum);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
    });
}
BENCHMARK(BM_Drape100000Vertices)->Name("MeshBatching/Drape100000/engine")->Unit(benchmark::kMillisecond);

// The angle at b between the edges to a and to c.
float DrapeCornerAngle(const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 u = a - b, v = c - b;
    // One square root of the product of the squared lengths replaces two separate ones.
    const float lengths = std::sqrt(Vec3Dot(u, u) * Vec3Dot(v, v));
    // An edge of no length yields an angle of 0 instead of a division by zero. The clamp is needed
    // because rounding can push the cosine slightly past 1, where acos returns NaN.
    return lengths > 0.0f ? std::acos(std::clamp(Vec3Dot(u, v) / lengths, -1.0f, 1.0f)) : 0.0f;
}

void BM_Drape100000VerticesPlain(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        constexpr uint32_t side = 316;
        std::vector<Vector3> rest;
        // Same spacing and row order as the vertices of the engine version, so both benchmarks
        // drape the same surface.
        for (uint32_t k = 0; k < side; ++k)
            for (uint32_t i = 0; i < side; ++i)
                rest.emplace_back(0.2f * float(i), 0.0f, 0.2f * float(k));
        std::vector<uint32_t> indices;
        for (uint32_t k = 0; k + 1 < side; ++k)
            for (uint32_t i = 0; i + 1 < side; ++i)
            {
                const uint32_t a = i + k * side;
                indices.insert(indices.end(), {a, a + side, a + 1, a + 1, a + side, a + side + 1});
            }
        std::vector<float> points;
        for (uint32_t k = 0; k <= 64; ++k)
            for (uint32_t i = 0; i <= 64; ++i)
                points.insert(points.end(), {float(i), float((i * 7 + k * 3) % 5) * 0.25f, float(k)});
        HeightGrid grid;
        grid.points = points.data();
        grid.cell = 1.0f;
        grid.width = grid.height = 64;
        IDirect3DVertexBuffer9* buffer = nullptr;
        // Reserves 36 bytes for each of the 99,856 vertices, 3,594,816 bytes in all. The pointer
        // is a plain COM reference, released by hand after the loop.
        if (FAILED(graphics.GetDevice()->CreateVertexBuffer(uint32_t(rest.size()) * 36, D3DUSAGE_WRITEONLY, 0,
                                                            D3DPOOL_MANAGED, &buffer, nullptr)))
        {
            state.SkipWithError("no vertex buffer");
            return;
        }
        // Allocated once and overwritten in each iteration, which keeps the allocator out of the
        // timing.
        std::vector<Vector3> draped(rest.size()), normals(rest.size());
        Vector3 minimum, maximum;
        for (auto _ : state)
        {
            // The bounds start inverted, so the first vertex replaces both; this holds as long as
            // coordinates stay within a million units.
            minimum = Vector3(1e6f, 1e6f, 1e6f);
            maximum = Vector3(-1e6f, -1e6f, -1e6f);
            for (size_t v = 0; v < rest.size(); ++v)
            {
                // Works on a copy of the flat position, so lifts do not add up from one iteration
                // to the next.
                Vector3 p = rest[v];
                float lift = 0.0f;
                // A vertex for which the lift fails keeps its flat height and still counts towards
                // the bounds.
                if (HeightGridLift(grid, p.x, p.z, grid.width - 1, grid.height - 1, lift))
                    p.y += lift;
                minimum = Vector3(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
                maximum = Vector3(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
                draped[v] = p;
                // The sums must return to zero here, because the triangle loop below adds to them.
                normals[v] = Vector3();
            }
            for (size_t t = 0; t + 2 < indices.size(); t += 3)
            {
                const Vector3& p0 = draped[indices[t]];
                const Vector3& p1 = draped[indices[t + 1]];
                const Vector3& p2 = draped[indices[t + 2]];
                Vector3 face = Vec3Cross(p1 - p0, p2 - p0);
                const float length = std::sqrt(Vec3Dot(face, face));
                // Bringing the face normal to unit length removes the influence of area, which
                // leaves the corner angle as the sole weight. A triangle of no area keeps its zero
                // vector and adds nothing.
                if (length > 0.0f)
                    face = face * (1.0f / length);
                // The corner being weighted is the middle argument. On a flat cell the first
                // corner of triangle a, a + side, a + 1 has a right angle and weighs pi / 2, while
                // the other two weigh pi / 4 each.
                normals[indices[t]] = normals[indices[t]] + face * DrapeCornerAngle(p2, p0, p1);
                normals[indices[t + 1]] = normals[indices[t + 1]] + face * DrapeCornerAngle(p0, p1, p2);
                normals[indices[t + 2]] = normals[indices[t + 2]] + face * DrapeCornerAngle(p1, p2, p0);
            }
            void* data = nullptr;
            if (FAILED(buffer->Lock(0, 0, &data, 0)))
                break;
            uint8_t* out = static_cast<uint8_t*>(data);
            const uint32_t colour = 0xFFFFFFFFu;
            const float uv[2] = {0.0f, 0.0f};
            for (size_t v = 0; v < draped.size(); ++v, out += 36)
            {
                Vector3 n = normals[v];
                const float length = std::sqrt(Vec3Dot(n, n));
                if (length > 0.0f)
                    n = n * (1.0f / length);
                // The four copies fill the 36 bytes of a vertex: position at 0, normal at 12,
                // colour at 24 and texture coordinates at 28. The sizes must go on adding up to
                // the step of the loop.
                std::memcpy(out, &draped[v].x, 12);
                std::memcpy(out + 12, &n.x, 12);
                std::memcpy(out + 24, &colour, 4);
                std::memcpy(out + 28, uv, 8);
            }
            buffer->Unlock();
            benchmark::DoNotOptimize(maximum);
        }
        buffer->Release();
        state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
    });
}
BENCHMARK(BM_Drape100000VerticesPlain)->Name("MeshBatching/Drape100000/floor")->Unit(benchmark::kMillisecond);

void BM_BakeLightmap256(benchmark::State& state)
{
    // The texels of a 256 x 256 lightmap as the surface passes leave them:
    // covered charts of a tilted surface with uncovered seams between them.
    constexpr uint32_t size = 256;
    std::vector<LightmapTexel> texels(size * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
        {
            LightmapTexel& t = texels[y * size + x];
            // Leaves the first three columns and rows of each 32 x 32 tile uncovered, so a tile
            // has a chart of 29 x 29 texels. Over the 64 tiles that makes 53,824 covered texels
            // out of 65,536.
            t.valid = (x % 32) > 2 && (y % 32) > 2;
            t.position[0] = float(x) * 0.01f;
            t.position[2] = float(y) * 0.01f;
            // The slope varies from 0 to 0.6 across seven columns, so neighbouring texels get
            // different normals to shade.
            t.normal[0] = float(x % 7) * 0.1f;
            t.normal[1] = 1.0f;
        }
    const Vector3 light(0.3f, -0.9f, 0.1f);
    std::vector<uint32_t> colours(size * size);
    std::vector<uint8_t> covered(size * size);
    for (auto _ : state)
    {
        // Both arrays are written afresh in each iteration, so the gap filling meets the same
        // seams again whatever the previous pass left in them.
        for (uint32_t i = 0; i < size * size; ++i)
        {
            const LightmapTexel& t = texels[i];
            covered[i] = t.valid;
            colours[i] = t.valid ? LightmapGrey(LightmapLevel(
                                       Vec3Normalized(Vector3(t.normal[0], t.normal[1], t.normal[2])), light, false))
                                 : 0u;
        }
        FillLightmapGaps(colours, covered, size, size, kLightmapGapPasses);
        benchmark::DoNotOptimize(colours.data());
    }
    // Counts all texels, the uncovered ones included.
    state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
}
BENCHMARK(BM_BakeLightmap256)->Unit(benchmark::kMillisecond);

} // namespace
