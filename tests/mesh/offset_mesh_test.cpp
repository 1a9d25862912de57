// The offset mesh: building its parts from a mesh record, drawing them, and
// draping, lighting, saving and extending their vertices.
#include "mesh_part_test_support.h"
#include "mesh/zp_height_grid.h"
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_rc_mesh_offset.h"
#include "graphics/zp_vertex_decls.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace mesh_test;

namespace {

// The texture coordinates repeat x and z. The normal points straight up with length 3, so it is
// not a unit vector, and the default colour is opaque mid grey.
StreamVertex VertexAt(float x, float y, float z, uint32_t colour = 0xFF808080u)
{
    StreamVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[0] = 0.0f;
    v.normal[1] = 3.0f;
    v.normal[2] = 0.0f;
    v.colour = colour;
    v.uv[0] = x;
    v.uv[1] = z;
    return v;
}

// A flat n x n grid of quads over [0, size] in x and z, at height 0.
void FlatGrid(MeshStream& s, uint32_t n, float size)
{
    // Vertices run along x first, then z: (n + 1) * (n + 1) of them, with 2 * n * n triangles. For
    // n = 2 that is 9 vertices and 8 triangles.
    for (uint32_t k = 0; k <= n; ++k)
        for (uint32_t i = 0; i <= n; ++i)
            s.Vertex(VertexAt(size * float(i) / float(n), 0.0f, size * float(k) / float(n)));
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t i = 0; i < n; ++i)
        {
            // The quad's corner nearest the origin; the next row starts n + 1 further on. For n =
            // 2, i = 1, k = 1 this is 4, and the triangles are (4, 7, 5) and (5, 7, 8), sharing
            // the diagonal 5 to 7.
            const uint32_t a = i + k * (n + 1);
            s.Triangle(a, a + n + 1, a + 1).Triangle(a + 1, a + n + 1, a + n + 2);
        }
}

class OffsetMeshTest : public MeshPartTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    // Wraps the stream in a file record and loads it. The mesh is returned even when the load was
    // refused, so a caller that passes false should not go on to use its parts. EXPECT is used
    // because ASSERT macros need a function returning void.
    std::unique_ptr<RcMeshOffset> Load(MeshStream& s, bool expectOk = true)
    {
        MeshFileRecord record;
        // Both counts come from the stream itself, so the record always agrees with the bytes that
        // follow.
        record.SetWord(4, s.VertexCount());
        record.SetWord(8, s.TriangleCount());
        const uint32_t header[2] = {2, 0};
        AttributeMemoryStream bytes(s.bytes.data(), uint32_t(s.bytes.size()));
        auto mesh = std::make_unique<RcMeshOffset>();
        EXPECT_EQ(mesh->Load(bytes, header, &record, &s.attributes), expectOk);
        return mesh;
    }

    // Reads the colours back from the vertex buffer, not from the part's own arrays, so it shows
    // what a draw would use. A failed lock gives an empty list; check the size before indexing
    // where that could happen.
    static std::vector<uint32_t> MainColours(const RcMeshOffsetPart& part)
    {
        std::vector<uint32_t> out;
        void* data = nullptr;
        if (FAILED(part.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
            return out;
        for (uint32_t v = 0; v < part.vertexCount; ++v)
        {
            uint32_t c;
            // A main stream vertex is 36 bytes: position 12, normal 12, colour 4, texture
            // coordinates 8. The colour so starts at byte 24, and that of vertex 2 at 2 * 36 + 24
            // = 96.
            std::memcpy(&c, static_cast<const uint8_t*>(data) + size_t(v) * 36 + 24, 4);
            out.push_back(c);
        }
        part.vertexBuffer->Unlock();
        return out;
    }

    static D3DFORMAT IndexFormat(const RcMeshOffsetPart& part)
    {
        D3DINDEXBUFFER_DESC desc{};
        part.indexBuffer->GetDesc(&desc);
        return desc.Format;
    }

    // The count goes in as the array's capacity and comes out as the number of elements, the end
    // marker included. GetElements returns zero on success, so any other result is turned into 0.
    static uint32_t DeclarationElements(const RcMeshOffsetPart& part)
    {
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
        uint32_t count = MAXD3DDECLLENGTH + 1;
        return part.declaration->GetElements(elements, count) ? count : 0;
    }
};

TEST_F(OffsetMeshTest, ARecordWithoutMaterialsBuildsOnePartOfEveryTriangleWithTheChecker)
{
    MeshStream s;
    FlatGrid(s, 2, 2.0f);
    // No materials_num is given, so the eight triangles are not divided and the nine vertices stay
    // together.
    s.Attribute("name", "flat");
    auto mesh = Load(s);
    EXPECT_EQ(mesh->GetKind(), 2);
    ASSERT_EQ(mesh->Parts().size(), 1u);
    EXPECT_EQ(mesh->Parts()[0]->triangleCount, 8u);
    EXPECT_EQ(mesh->Parts()[0]->vertexCount, 9u);
    EXPECT_TRUE(log.Contains("Object 'flat' have no material - checker assigned"));
    // The fallback is also written into the mesh's attributes, where later readers find it like a
    // texture named by the file.
    EXPECT_STREQ(mesh->attributes.GetString("material0_diffuse"), "checker");
    EXPECT_NE(mesh->GetFirstTextureSet(), nullptr);
    EXPECT_EQ(IndexFormat(*mesh->Parts()[0]), D3DFMT_INDEX16);
    // The declaration of the main stream alone: four elements and the end.
    EXPECT_EQ(DeclarationElements(*mesh->Parts()[0]), 5u);
}

TEST_F(OffsetMeshTest, RecordsThatCannotBuildAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* what;
        // The second case promises two materials but gives a triangle count for the first alone.
        // Its 2 already covers both triangles, so it is the absent count itself that is refused.
        std::vector<std::pair<std::string, std::string>> attributes;
        bool badIndex;
        const char* line;
    };
    const Case cases[] = {
        {"weights on vertices", {{"name", "skin"}, {"weights_on_vertex", "1"}}, false, "invalid object: skin"},
        {"a material without its count", {{"name", "m"}, {"materials_num", "2"}, {"material0_triangles_num", "2"}},
         false, "ERROR: zp_rc_mesh_offset, 1051"},
        {"a corner past the vertices", {{"name", "far"}}, true, "ERROR: zp_rc_mesh_offset, 994"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this a line logged by an earlier case could satisfy a later one.
        log.Clear();
        MeshStream s;
        s.Vertex(VertexAt(0, 0, 0)).Vertex(VertexAt(1, 0, 0)).Vertex(VertexAt(0, 0, 1));
        // With three vertices the valid corners are 0 to 2, so 3 is the first index past the end.
        s.Triangle(0, 1, c.badIndex ? 3 : 2).Triangle(0, 2, 1);
        for (const auto& [name, value] : c.attributes)
            s.Attribute(name, value);
        Load(s, false);
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
}

TEST_F(OffsetMeshTest, SeveralMaterialsCompactTheirVerticesInFirstUseOrder)
{
    MeshStream s;
    // Each vertex has its own number as x, so a position in a compacted part tells which source
    // vertex it came from.
    for (int i = 0; i < 5; ++i)
        s.Vertex(VertexAt(float(i), 0.0f, float(i % 2)));
    // Material 0: vertices 3, 1, 2; material 1 (after a 0-triangle one): 2, 4, 0 and 4, 3, 0.
    s.Triangle(3, 1, 2).Triangle(2, 4, 0).Triangle(4, 3, 0);
    s.Attribute("name", "two")
        .Attribute("materials_num", "3")
        .Attribute("material0_triangles_num", "1")
        .Attribute("material1_triangles_num", "0")
        .Attribute("material2_triangles_num", "2");
    auto mesh = Load(s);
    EXPECT_TRUE(log.Contains("0 triangles in object: 'two' with material: 1"));
    // The material without triangles makes no part, yet keeps its number: the second part has
    // material index 2, not 1.
    ASSERT_EQ(mesh->Parts().size(), 2u);
    const RcMeshOffsetPart& first = *mesh->Parts()[0];
    const RcMeshOffsetPart& second = *mesh->Parts()[1];
    EXPECT_EQ(first.materialIndex, 0u);
    EXPECT_EQ(second.materialIndex, 2u);
    EXPECT_EQ(first.vertexCount, 3u);
    EXPECT_EQ(first.indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(first.positions[0].x, 3.0f);
    EXPECT_FLOAT_EQ(first.positions[1].x, 1.0f);
    EXPECT_EQ(second.vertexCount, 4u);
    // First use gives source 2 the index 0, 4 the index 1, 0 the index 2 and 3 the index 3. The
    // triangles (2, 4, 0) and (4, 3, 0) so become 0 1 2 and 1 3 2.
    EXPECT_EQ(second.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
    const float expected[4] = {2.0f, 4.0f, 0.0f, 3.0f};
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_FLOAT_EQ(second.positions[v].x, expected[v]);
    // 5 is past the two parts as well as past the vertices of either part, and the answer is 0,
    // not a read out of range.
    EXPECT_EQ(mesh->GetVertexColor(5, 0), 0u);
    EXPECT_EQ(mesh->GetVertexColor(1, 0), 0xFF808080u);
}

TEST_F(OffsetMeshTest, TheIndexWidthFollowsTheSourceVertexCount)
{
    struct Case
    {
        uint32_t vertices;
        D3DFORMAT format;
    };
    // The two counts sit on either side of the limit: 65534 source vertices still take 16-bit
    // indices, 65535 take 32-bit ones.
    for (const Case& c : {Case{65534, D3DFMT_INDEX16}, Case{65535, D3DFMT_INDEX32}})
    {
        SCOPED_TRACE(c.vertices);
        MeshStream s;
        // Laid out in rows of 256, so every vertex has its own place; vertex 65533 lands at x 253,
        // z 255.
        for (uint32_t v = 0; v < c.vertices; ++v)
            s.Vertex(VertexAt(float(v % 256), 0.0f, float(v / 256)));
        s.Triangle(0, 1, c.vertices - 1);
        // The second material is empty, so one part remains to look at.
        s.Attribute("materials_num", "2").Attribute("material0_triangles_num", "1").Attribute(
            "material1_triangles_num", "0");
        auto mesh = Load(s);
        ASSERT_EQ(mesh->Parts().size(), 1u);
        // Compacted to three vertices, the part still takes the source's width.
        EXPECT_EQ(mesh->Parts()[0]->vertexCount, 3u);
        EXPECT_EQ(IndexFormat(*mesh->Parts()[0]), c.format);
    }
}

TEST_F(OffsetMeshTest, TheFadeSetsTheTextureFactorAndAFullFadeDrawsNothing)
{
    struct Case
    {
        float fade;
        unsigned draws;
        uint32_t alpha;
    };
    // The alpha is (1 - fade) * 255 cut to a whole number: a fade of 0.25 gives 191.25, so 191. At
    // a fade of 1 no draw is expected and the alpha in the table is not looked at.
    const Case cases[] = {{0.0f, 1, 255}, {0.25f, 1, 191}, {1.0f, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fade);
        MeshStream s;
    FlatGrid(s, 1, 1.0f);
        auto mesh = Load(s);
        mesh->fade = c.fade;
        mesh->noCulling = true;
        // The draw counter is not reset between cases, so only the difference counts.
        const unsigned before = DrawCalls();
        // Cleared first, so a factor left by the case before cannot pass for one set by this
        // Render.
        graphics->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
        graphics->GetDevice()->BeginScene();
        mesh->Render(Matrix4(), nullptr, -1, true, nullptr, nullptr);
        graphics->GetDevice()->EndScene();
        EXPECT_EQ(DrawCalls() - before, c.draws);
        DWORD factor = 0;
        graphics->GetDevice()->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
        if (c.draws)
        {
            // The shift binds tighter than the or: 191 gives 0xBFFFFFFF, the fade in the alpha
            // byte and white in the colour.
            EXPECT_EQ(factor, c.alpha << 24 | 0xFFFFFFu);
        }
    }
}

TEST_F(OffsetMeshTest, LightCirclesCombineByTheirMaximumAndSetBrightnessOverridesThem)
{
    MeshStream s;
    // Distances 0, 1.5 and 5 from the centre; colour components 200, 100, 50.
    for (float x : {0.0f, 1.5f, 5.0f})
        s.Vertex(VertexAt(x, 0.0f, 0.0f, 0x80C86432u));
    s.Triangle(0, 1, 2);
    auto mesh = Load(s);
    RcMeshOffsetPart& part = *mesh->Parts()[0];
    // -1 lies below every level a circle can give, so the first circle always wins the maximum,
    // even with level 0.
    mesh->ResetBrightness();
    for (float b : part.brightness)
        EXPECT_EQ(b, -1.0f);
    // Full level up to radius 1, falling to the outer level at radius 2. Distance 1.5 is halfway
    // and gets 0.5. The centre is 9 above the vertices and the first still gets 1.0, so height
    // does not count.
    mesh->ApplyLightCircle(Vector3(0, 9, 0), 1.0f, 2.0f, 255, 0, Vector3(), nullptr);
    EXPECT_FLOAT_EQ(part.brightness[0], 1.0f);
    EXPECT_FLOAT_EQ(part.brightness[1], 0.5f);
    EXPECT_FLOAT_EQ(part.brightness[2], 0.0f);
    std::vector<uint32_t> colours = MainColours(part);
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0], 0x80C86432u);
    // Half brightness turns the components 200, 100, 50 into 100, 50, 25, which is 0x64, 0x32,
    // 0x19. The alpha of 0x80 is not scaled.
    EXPECT_EQ(colours[1], 0x80643219u);
    EXPECT_EQ(colours[2], 0x80000000u);
    // A dimmer circle changes nothing where the first was brighter.
    mesh->ApplyLightCircle(Vector3(), 1.0f, 2.0f, 100, 0, Vector3(), nullptr);
    EXPECT_FLOAT_EQ(part.brightness[0], 1.0f);
    EXPECT_FLOAT_EQ(part.brightness[1], 0.5f);
    // A vertex outside the limiting box takes the outer level whatever it had.
    OrientedBox limit;
    limit.SetMinMax(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    // All three vertices lie within radius 10 and would get 1.0. The one at x = 1.5 is outside the
    // box and drops from 0.5 to 51 / 255 = 0.2, so here the maximum is not taken.
    mesh->ApplyLightCircle(Vector3(), 10.0f, 20.0f, 255, 51, Vector3(), &limit);
    EXPECT_FLOAT_EQ(part.brightness[0], 1.0f);
    EXPECT_FLOAT_EQ(part.brightness[1], 0.2f);
    mesh->SetBrightness(128);
    for (float b : part.brightness)
        EXPECT_FLOAT_EQ(b, 128.0f / 255.0f);
    // SetBrightness rewrites the buffer as well: 200 * 128 / 255 is about 100.4, giving 0x64
    // again.
    EXPECT_EQ(MainColours(part)[0], 0x80643219u);
}

TEST_F(OffsetMeshTest, ExportedStateImportsBackAndAShorterBufferIsRefused)
{
    MeshStream s;
    FlatGrid(s, 2, 2.0f);
    s.Attribute("name", "state");
    auto mesh = Load(s);
    RcMeshOffsetPart& part = *mesh->Parts()[0];
    mesh->ResetBrightness();
    // The circle leaves different levels across the grid, so the comparison after the import would
    // notice values put back in the wrong order.
    mesh->ApplyLightCircle(Vector3(), 0.5f, 1.5f, 200, 40, Vector3(), nullptr);
    part.work[4].position[1] = 3.0f;
    part.alpha[2] = 7;
    void* buffer = nullptr;
    uint32_t size = 0;
    mesh->ExportVertexState(&buffer, &size);
    ASSERT_NE(buffer, nullptr);
    // The exported buffer passes to the caller, who frees it with delete[].
    std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(buffer));
    EXPECT_EQ(size, 44u * 9u);
    // The buffer is one byte longer than the size reported, and that byte is zero.
    EXPECT_EQ(owned[size], 0);
    const std::vector<float> brightness = part.brightness;
    // Each kind of saved value is overwritten, so the later checks can only pass if the import
    // puts it back.
    part.brightness.assign(9, 0.0f);
    part.work[4].position[1] = 0.0f;
    part.alpha[2] = 255;
    // 44 bytes for each of 9 vertices make 396, so 395 is one too few. The alpha checked below is
    // still 255, so the refused import has not restored it.
    EXPECT_FALSE(mesh->ImportState(owned.get(), size - 1));
    EXPECT_TRUE(log.Contains("shorter than the 396 of mesh \"state\""));
    EXPECT_EQ(part.alpha[2], 255);
    ASSERT_TRUE(mesh->ImportState(owned.get(), size));
    EXPECT_EQ(part.brightness, brightness);
    EXPECT_FLOAT_EQ(part.work[4].position[1], 3.0f);
    EXPECT_EQ(part.alpha[2], 7);
    // The import also measures the box again: heights from 0 to 3 give a half size of 1.5.
    EXPECT_FLOAT_EQ(mesh->box.extents.y, 1.5f);
    const std::vector<uint32_t> colours = MainColours(part);
    // The restored state has to reach the vertex buffer too, not just the part's arrays.
    for (uint32_t v = 0; v < 9; ++v)
        EXPECT_EQ(colours[v], part.LitColour(v)) << v;
}

TEST_F(OffsetMeshTest, AddedChannelsFollowTheStreamCountRule)
{
    MeshStream s;
    FlatGrid(s, 1, 1.0f);
    std::vector<float> lightmap;
    // Two floats for each of the four vertices, with u = 0.25 * v, so a u value tells which vertex
    // was read.
    for (int v = 0; v < 4; ++v)
        lightmap.insert(lightmap.end(), {0.25f * float(v), 0.5f});
    s.Floats(lightmap).Floats(lightmap).Floats(lightmap);
    s.Attribute("lmuvdata", "4").Attribute("bumpuvdata", "4").Attribute("detailuvdata", "4");
    auto mesh = Load(s);
    const RcMeshOffsetPart& part = *mesh->Parts()[0];
    ASSERT_EQ(part.uvStreams.size(), 3u);
    // Four elements of the main stream, one for each of the three added streams, and the end.
    EXPECT_EQ(DeclarationElements(part), 8u);
    float u = 0, v = 0;
    // The arguments are part, vertex and channel. Vertex 2 has u = 0.25 * 2 = 0.5, and channel 1
    // is the first added stream, because channel 0 is the main stream's own pair.
    ASSERT_TRUE(mesh->GetVertexUv(0, 2, 1, u, v));
    EXPECT_FLOAT_EQ(u, 0.5f);
    // The result is an index into uvStreams, counted from 0; GetVertexUv reaches the same stream
    // as channel 4.
    EXPECT_EQ(mesh->AddUvChannel(), 3);
    EXPECT_EQ(part.uvStreams.size(), 4u);
    // Four texture streams are past what a declaration carries: the main stream alone.
    EXPECT_EQ(DeclarationElements(part), 5u);
    // The new channel takes a projection over a 4 x 2 box around the origin.
    OrientedBox area;
    area.SetMinMax(Vector3(-2, 0, -1), Vector3(2, 1, 1));
    Matrix4 move;
    move.SetRow(3, Vector3(1.0f, 0.0f, 0.0f));
    mesh->ProjectUvChannel(3, move, area);
    // Vertex 3 stands at (1, 0, 1) and is moved to x = 2. Across the box that gives u = (2 + 2) /
    // 4 = 1 and v = (1 + 1) / 2 = 1.
    ASSERT_TRUE(mesh->GetVertexUv(0, 3, 4, u, v));
    EXPECT_FLOAT_EQ(u, 1.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    RcMeshOffset empty;
    // A mesh without parts has nowhere to put a channel and says so with -1.
    EXPECT_EQ(empty.AddUvChannel(), -1);
}

TEST_F(OffsetMeshTest, DrapingLiftsByTheCellPlaneInsideTheGridOnly)
{
    // A 3 x 3 grid of cells of size 2 whose heights rise by 1 per unit of x
    // and 2 per unit of z, and one corner raised to show the diagonal split.
    std::vector<float> points;
    for (int k = 0; k <= 3; ++k)
        for (int i = 0; i <= 3; ++i)
            points.insert(points.end(), {2.0f * float(i), 2.0f * float(i) + 4.0f * float(k), 2.0f * float(k)});
    // Point (1, 1) has number 1 + 1 * 4 = 5, so its height is float 16. It stands at x = 2, z = 2
    // and rises from 6 to 16.
    points[3 * (1 + 1 * 4) + 1] += 10.0f;
    HeightGrid grid;
    grid.points = points.data();
    grid.cell = 2.0f;
    grid.width = 3;
    grid.height = 3;
    struct Case
    {
        const char* what;
        float x, z;
        float y;
    };
    // Each sum is x + 2z plus the raised corner's share. At (1.5, 1.5) both fractions within the
    // cell are 0.75, so the far corner weighs 0.75 + 0.75 - 1 = 0.5 and adds 5. On the diagonal
    // its weight is 0. Of the three cells along x only the first two lift, so x = 4.0 already
    // stays at 0.
    const Case cases[] = {
        {"near half of cell (0, 0)", 0.5f, 0.5f, 0.5f + 1.0f},
        {"far half of cell (0, 0) meets the raised corner", 1.5f, 1.5f, 1.5f + 3.0f + 10.0f * 0.5f},
        {"on the diagonal", 1.0f, 1.0f, 3.0f},
        {"cell (1, 0) near half", 2.5f, 0.5f, 2.5f + 1.0f + 10.0f * 0.25f},
        {"the last cell is past the offset mesh's limit", 4.5f, 0.5f, 0.0f},
        {"the far edge of the inner cells", 4.0f, 1.0f, 0.0f},
        {"before the grid", -0.5f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MeshStream s;
        // The tested point is vertex 0 of a tiny triangle; the other two corners only make it a
        // valid mesh.
        s.Vertex(VertexAt(c.x, 0.0f, c.z))
            .Vertex(VertexAt(c.x + 0.01f, 0.0f, c.z))
            .Vertex(VertexAt(c.x, 0.0f, c.z + 0.01f));
        s.Triangle(0, 2, 1);
        auto mesh = Load(s);
        Vector3 minimum, maximum;
        // The three numbers are the mesh's position over the grid. The height of 5 does not show
        // in the result, and the call succeeds even where no vertex is lifted.
        ASSERT_TRUE(mesh->ConformToHeightGrid(&grid, 0.0f, 5.0f, 0.0f, minimum, maximum));
        Vector3 p, n;
        mesh->GetVertex(0, 0, p, n);
        EXPECT_NEAR(p.y, c.y, 1e-4f);
        // The collision copy must be lifted with the drawn vertices, or hits would be tested
        // against the old shape.
        EXPECT_NEAR(mesh->CollisionVertices()[0].y, c.y, 1e-4f);
        EXPECT_LE(minimum.y, p.y);
    }
    Vector3 minimum, maximum;
    // A null grid is refused, not read.
    EXPECT_FALSE(RcMeshOffset().ConformToHeightGrid(nullptr, 0, 0, 0, minimum, maximum));
}

TEST_F(OffsetMeshTest, DrapedNormalsAndTerrainCoordinatesAreCommitted)
{
    std::vector<float> points;
    for (int k = 0; k <= 3; ++k)
        for (int i = 0; i <= 3; ++i)
            points.insert(points.end(), {float(i), float(i), float(k)});
    HeightGrid grid;
    grid.points = points.data();
    grid.cell = 1.0f;
    grid.width = 3;
    grid.height = 3;
    grid.textureScaleU = 0.5f;
    grid.textureScaleV = 0.25f;
    grid.textureOrigin = Vector3(1.0f, 0.0f, 2.0f);
    MeshStream s;
    FlatGrid(s, 2, 1.5f);
    // The channel starts as zeros, so other values read from it later can only come from the
    // drape.
    s.Floats(std::vector<float>(18, 0.0f)).Attribute("lmuvdata", "9");
    auto mesh = Load(s);
    Vector3 minimum, maximum;
    // The mesh spans 0 to 1.5, so at offset 0.25 it covers 0.25 to 1.75 and stays within the two
    // inner cells, which end at 2.
    ASSERT_TRUE(mesh->ConformToHeightGrid(&grid, 0.25f, 0.0f, 0.25f, minimum, maximum));
    // Inside the two inner cells the ground is the plane y = x: the normal
    // leans against x at 45 degrees.
    Vector3 p, n;
    mesh->GetVertex(0, 0, p, n);
    // Vertex 0 is at x = 0 of the mesh, so at 0.25 of the grid, where the ground is 0.25 high.
    EXPECT_NEAR(p.y, 0.25f, 1e-5f);
    EXPECT_NEAR(n.x, -std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-4f);
    mesh->CommitVertices();
    float u = 0, v = 0;
    // Vertex 4 is the middle of the grid at (0.75, 0.75) in the mesh's own space. The texture
    // origin is added before scaling, and the offset of 0.25 plays no part: u = 0.875, v = 0.6875.
    ASSERT_TRUE(mesh->GetVertexUv(0, 4, 1, u, v));
    EXPECT_FLOAT_EQ(u, (0.75f + 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ(v, (0.75f + 2.0f) * 0.25f);
    const std::vector<uint32_t> colours = MainColours(*mesh->Parts()[0]);
    // The grey vertices have become opaque white after the drape and commit.
    EXPECT_EQ(colours[0], 0xFFFFFFFFu);
    // The limits along x are in the mesh's own space; the offset is not added.
    EXPECT_FLOAT_EQ(maximum.x, 1.5f);
    EXPECT_FLOAT_EQ(minimum.x, 0.0f);
}

TEST_F(OffsetMeshTest, TheManagerMakesOffsetMeshesWhileItsSwitchIsOn)
{
    struct Case
    {
        uint8_t switchOn;
        int32_t kind;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}})
    {
        ZP_MESH_MANAGER meshes;
        meshes.offsetMeshSwitch = c.switchOn;
        const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
        ASSERT_GE(crate, 0);
        // Names a part by its entry and its number within that entry.
        const int32_t ref[2] = {crate, 0};
        ASSERT_NE(meshes.GetMeshPart(ref), nullptr);
        EXPECT_EQ(meshes.GetMeshPart(ref)->GetKind(), c.kind);
        // The mode is kept in the entry when the file is loaded, and that copy is what the reload
        // below depends on.
        EXPECT_EQ(meshes.GetEntry(crate)->offsetMode, c.switchOn);
        // A restored device reads the file again in the entry's own mode,
        // whatever the switch says by then.
        meshes.offsetMeshSwitch = uint8_t(1 - c.switchOn);
        meshes.Process_DeviceLost();
        meshes.Process_DeviceRestored();
        ASSERT_NE(meshes.GetMeshPart(ref), nullptr);
        EXPECT_EQ(meshes.GetMeshPart(ref)->GetKind(), c.kind);
        meshes.ReleaseMesh(crate);
    }
}

TEST_F(OffsetMeshTest, TheCrateAsOffsetMeshesDrapesOverAGridAndDraws)
{
    ZP_MESH_MANAGER meshes;
    meshes.offsetMeshSwitch = 1;
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    ASSERT_GE(crate, 0);
    const int32_t ref[2] = {crate, 0};
    // Gives null if the manager made the other kind of mesh, so the switch must be set before the
    // file is loaded.
    auto* mesh = dynamic_cast<RcMeshOffset*>(meshes.GetMeshPart(ref));
    ASSERT_NE(mesh, nullptr);
    // Ground rising by 1 per unit of x, placed so that the crate stands in
    // its inner cells.
    std::vector<float> points;
    for (int k = 0; k <= 3; ++k)
        for (int i = 0; i <= 3; ++i)
            points.insert(points.end(), {float(i), float(i), float(k)});
    HeightGrid grid;
    grid.points = points.data();
    grid.cell = 1.0f;
    grid.width = 3;
    grid.height = 3;
    Vector3 minimum, maximum;
    // Offset by 1 in x and z, the crate covers 0.5 to 1.5 on the grid, inside the inner cells that
    // end at 2.
    ASSERT_TRUE(mesh->ConformToHeightGrid(&grid, 1.0f, 0.0f, 1.0f, minimum, maximum));
    mesh->CommitVertices();
    // The crate's corners at x -0.5 and 0.5 stand at ground heights 0.5 and 1.5.
    EXPECT_FLOAT_EQ(minimum.y, 0.5f);
    // The crate is 1 high, so its top over the higher ground is at 1.5 + 1 = 2.5. The box is
    // measured again from these limits: half of 2.5 - 0.5 is 1.
    EXPECT_FLOAT_EQ(maximum.y, 2.5f);
    EXPECT_FLOAT_EQ(mesh->box.extents.y, 1.0f);
    mesh->noCulling = true;
    const unsigned before = DrawCalls();
    graphics->GetDevice()->BeginScene();
    mesh->Render(Matrix4(), nullptr, -1, true, nullptr, nullptr);
    graphics->GetDevice()->EndScene();
    // One draw for each of the crate's two materials.
    EXPECT_EQ(DrawCalls() - before, 2u);
    meshes.ReleaseMesh(crate);
}

} // namespace

// "zpmtl" names a material of the graphics service's list: the mesh takes its
// index, and its specular flag from the material's flag byte.
TEST_F(OffsetMeshTest, TheNamedMaterialGivesItsIndexAndItsSpecularFlag)
{
    const int32_t shiny = graphics->AddMaterial("offset shiny");
    const int32_t dull = graphics->AddMaterial("offset dull");
    ASSERT_GE(shiny, 0);
    ASSERT_GE(dull, 0);
    const uint32_t specular[6] = {0x00FFFFFFu, 0x00FFFFFFu, 0, 0, 0x41200000u, 1};
    const uint32_t plain[6] = {0x00FFFFFFu, 0, 0, 0, 0, 0};
    ASSERT_TRUE(graphics->SetMaterial(shiny, specular));
    ASSERT_TRUE(graphics->SetMaterial(dull, plain));
    struct
    {
        const char* material;
        // The lookup ignores case, as "OFFSET DULL" shows. An unknown name gives -1 and no
        // specular flag, and the mesh still loads.
        int32_t index;
        bool specular;
    } cases[] = {{"offset shiny", shiny, true}, {"OFFSET DULL", dull, false}, {"offset none", -1, false}};
    for (const auto& c : cases)
    {
        MeshStream s;
        FlatGrid(s, 1, 1.0f);
        s.Attribute("name", "m");
        s.Attribute("zpmtl", c.material);
        auto mesh = Load(s);
        EXPECT_EQ(mesh->materialId, c.index) << c.material;
        EXPECT_EQ(mesh->hasSpecular, c.specular) << c.material;
    }
}
