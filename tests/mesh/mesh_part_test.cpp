// Mesh parts: building by vertex format, bone-palette splitting, refused
// inputs, upload and release, sorted drawing, vertex levels, hex points and
// morph playback, on the null device.
#include "mesh/mesh_part_test_support.h"

#include "graphics/zp_vertex_decls.h"

#include <cstring>
#include <functional>

using namespace mesh_test;

namespace {

// The normal and any field not set here keep the StreamVertex defaults.
// EachWeightCountBuildsItsFormat reads a normal z of -1 from vertices made this way, so the
// default normal points down z, and tests that check normals rely on it.
StreamVertex At(float x, float y, float z, uint8_t b0 = 0, uint8_t b1 = 0, float w0 = 1.0f)
{
    StreamVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.bones[0] = b0;
    v.bones[1] = b1;
    v.weights[0] = w0;
    return v;
}

// A quad strip of `quads` quads, quad i weighted to bones i and (i + 1) mod
// bones, in records of the given weights.
void Ribbon(MeshStream& s, uint32_t quads, uint32_t bones, uint32_t weights)
{
    // One material claims every triangle, two to a quad. A smaller count would leave the material
    // covering part of the strip, and the triangle totals checked by the palette test would no
    // longer hold.
    s.Attribute("materials_num", "1")
        .Attribute("material0_triangles_num", std::to_string(2 * quads))
        .Attribute("weights_on_vertex", std::to_string(weights))
        .Attribute("bones_num", std::to_string(bones));
    // Corner k of quad i lies at x = i + 1 for k of 1 or 2 and at y = 1 for k of 2 or 3. Quad 0
    // thus runs (0,0), (1,0), (1,1), (0,1), and neighbouring quads repeat their common corners
    // instead of sharing vertices.
    for (uint32_t i = 0; i < quads; ++i)
        for (int k = 0; k < 4; ++k)
        {
            StreamVertex v = At(float(i + (k == 1 || k == 2)), float(k >= 2), 0.0f, uint8_t(i % bones),
                                uint8_t((i + 1) % bones), 0.5f);
            v.weights[1] = 0.25f;
            // The last two bone bytes repeat the second bone, so a quad names just two bones even
            // in four-weight records. Quad 29 of 30 bones names 29 and 0.
            v.bones[2] = v.bones[3] = uint8_t((i + 1) % bones);
            s.Vertex(v);
        }
    // Both triangles of a quad are added one after the other and name the same two bones, so a
    // palette split can fall between quads without ever parting the two halves of one.
    for (uint32_t i = 0; i < quads; ++i)
        s.Triangle(4 * i, 4 * i + 1, 4 * i + 2).Triangle(4 * i, 4 * i + 2, 4 * i + 3);
    // Each bone's offset value is its own number, so a test can tell from a part's boneOffsets
    // which bone a palette entry came from.
    for (uint32_t b = 0; b < bones; ++b)
        s.Bone("bone" + std::to_string(b), float(b));
}

// The corners are (0,0,0), (1,0,0) and (0,1,0), and bone bytes stay 0, which is valid for any mesh
// with at least one bone. Vertices and triangles go in before whatever bones, texture sets or
// frames the caller appends.
void OneTriangle(MeshStream& s)
{
    s.Vertex(At(0, 0, 0)).Vertex(At(1, 0, 0)).Vertex(At(0, 1, 0)).Triangle(0, 1, 2);
}

// Tests share the null device, the log and the bone budget through the base fixture. A test that
// depends on the budget or checks for the absence of a log line sets or clears it first.
class MeshParts : public MeshPartTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

} // namespace

// Format 1 has a 36-byte vertex: position 12, normal 12, colour 4, texture coordinates 8. Blended
// formats add four index bytes and one float for each weight but the last, so two weights give 36
// + 4 + 4 = 44, three give 48 and four give 52. One weight over several bones also takes format 2,
// while one weight on a single bone stays rigid in format 1.
TEST_F(MeshParts, EachWeightCountBuildsItsFormat)
{
    struct Case
    {
        int weights;
        int bones;
        uint32_t format, stride, weightsPerVertex, palette;
    };
    const Case cases[] = {
        {0, -1, 1, 36, 0, 0}, {1, 1, 1, 36, 1, 1}, {1, 3, 2, 44, 1, 3},
        {2, 2, 2, 44, 2, 2},  {3, 2, 3, 48, 3, 2}, {4, 2, 4, 52, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "weights " << c.weights << " bones " << c.bones);
        // A rigid mesh, one weight and one bone, has no weights in its vertex records even though
        // its attribute says 1. The record size must match that here or the vertices would be read
        // out of step.
        MeshStream s(c.weights == 1 && c.bones == 1 ? 0 : uint32_t(c.weights));
        s.Attribute("weights_on_vertex", std::to_string(c.weights));
        OneTriangle(s);
        // A bone count of -1 stands for a mesh that has no bones_num attribute at all, which
        // differs from a count of 0.
        if (c.bones >= 0)
        {
            s.Attribute("bones_num", std::to_string(c.bones));
            for (int b = 0; b < c.bones; ++b)
                s.Bone("b" + std::to_string(b));
        }
        BuiltParts built;
        Build(s, built);
        ASSERT_TRUE(built.ok) << log.Text();
        ASSERT_EQ(built.parts.size(), 1u);
        RcMeshSplitter& part = built.Part(0);
        EXPECT_EQ(part.format, c.format);
        EXPECT_EQ(part.stride, c.stride);
        EXPECT_EQ(part.GetVertexStride(), c.stride);
        EXPECT_EQ(part.weightsPerVertex, c.weightsPerVertex);
        EXPECT_EQ(part.palette.size(), c.palette);
        EXPECT_EQ(part.vertices.size(), 3u * c.stride);
        // The normal is stored unit length at the format's offset.
        EXPECT_FLOAT_EQ(VertexFloat(part, 0, GetMeshVertexLayout(part.format).normal + 8), -1.0f);
        // Building already uploads, so the buffers exist without a separate Upload call.
        EXPECT_FALSE(part.needsUpload);
        EXPECT_NE(part.vertexBuffer, nullptr);
        uint32_t count = 0;
        EXPECT_EQ(part.GetIndexBuffer(count), part.indexBuffer);
        // The count handed back with the index buffer is in triangles, 1 here, not in its three
        // indices.
        EXPECT_EQ(count, 1u);
    }
}

// Element offsets are checked as running sums within stream 0, since a wrong one would make the
// device read one attribute as another. The returned count includes the closing end marker.
TEST_F(MeshParts, DeclarationsFollowTheFormatAndStreams)
{
    D3DVERTEXELEMENT9 e[16];
    // Two weights, tangents, hex float, two extra sets.
    uint32_t n = BuildVertexElements(2, 3, true, 1, 3, e);
    // Position, weights, indices, normal, colour and the first texture set make six elements; two
    // extra sets, tangent, binormal and the hex float make eleven, and the end marker is the
    // twelfth.
    ASSERT_EQ(n, 12u);
    EXPECT_EQ(e[1].Usage, D3DDECLUSAGE_BLENDWEIGHT);
    EXPECT_EQ(e[1].Type, D3DDECLTYPE_FLOAT1);
    EXPECT_EQ(e[2].Usage, D3DDECLUSAGE_BLENDINDICES);
    // 16 is the 12-byte position plus one 4-byte weight. The second weight is not stored, because
    // the two sum to 1.
    EXPECT_EQ(e[2].Offset, 16);
    EXPECT_EQ(e[3].Offset, 20); // normal
    EXPECT_EQ(e[4].Offset, 32); // colour
    EXPECT_EQ(e[5].Offset, 36); // texture coordinates 0
    EXPECT_EQ(e[6].Stream, 1);
    EXPECT_EQ(e[7].Stream, 2);
    EXPECT_EQ(e[7].UsageIndex, 2);
    EXPECT_EQ(e[8].Stream, 3); // the tangent frame follows the last set
    EXPECT_EQ(e[8].Usage, D3DDECLUSAGE_TANGENT);
    EXPECT_EQ(e[9].Usage, D3DDECLUSAGE_BINORMAL);
    EXPECT_EQ(e[9].Offset, 12);
    EXPECT_EQ(e[10].Stream, 7);
    EXPECT_EQ(e[10].UsageIndex, 15);
    n = BuildVertexElements(4, 1, false, 1, 1, e);
    ASSERT_EQ(n, 7u);
    // Four weights store three floats, which moves the indices to 24, the normal to 28, the colour
    // to 40 and the texture coordinates to 44. With no extra streams the seventh element is the
    // end marker, whose stream is 0xFF.
    EXPECT_EQ(e[1].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(e[4].Offset, 40);
    EXPECT_EQ(e[5].Offset, 44);
    EXPECT_EQ(e[6].Stream, 0xFF);
}

TEST_F(MeshParts, ExtraSetsBindInListOrderAndTheTangentStreamFollows)
{
    MeshStream s;
    s.Attribute("lmuvdata", "3").Attribute("detailuvdata", "3").Attribute("tangent", "");
    OneTriangle(s);
    // The stream is read in sequence, so the two sets, the eight bytes and the tangent floats must
    // be appended in this order. Each set has two floats for each of the three vertices; the
    // tangent data has six, a tangent and a binormal.
    s.Floats({0, 0, 1, 0, 0, 1}).Floats({5, 5, 6, 6, 7, 7});
    s.Bytes(std::vector<uint8_t>(8, 0)).Floats(std::vector<float>(18, 0.5f));
    BuiltParts built;
    Build(s, built);
    ASSERT_TRUE(built.ok) << log.Text();
    RcMeshSplitter& part = built.Part(0);
    ASSERT_EQ(part.uvStreams.size(), 2u);
    // Entry 4 is the u of vertex 2, taken from the second group of floats, 5, 5, 6, 6, 7, 7.
    EXPECT_EQ(part.uvSets[1][4], 7.0f); // the detail set sits in the second place
    ASSERT_NE(part.tangentBuffer, nullptr);
    EXPECT_EQ(part.tangents.size(), 18u);
    D3DVERTEXELEMENT9 elements[16];
    uint32_t count = 16;
    ASSERT_TRUE(part.declaration->GetElements(elements, count));
    // The declaration ends with tangent, binormal and end marker, so the third element from the
    // end is the tangent.
    EXPECT_EQ(elements[count - 3].Stream, 3u); // tangent after streams 1 and 2
}

TEST_F(MeshParts, MaterialsAndTextureNames)
{
    struct Case
    {
        const char* diffuse;
        std::vector<std::string> names;
        bool warned;
    };
    // A .DDS name is kept as it stands, .tga is replaced by .t, and a name without an extension
    // gains .t. Where nothing is left before the extension, no texture name is stored and a
    // warning is logged, but the build still succeeds.
    const Case cases[] = {
        {"stone.DDS", {"stone.DDS"}, false},
        {"stone.tga", {"stone.t"}, false},
        {"stone", {"stone.t"}, false},
        {".tga", {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.diffuse);
        // The log outlives one case, so without clearing it a warning from an earlier case would
        // count for a later one.
        log.Clear();
        MeshStream s;
        s.Attribute("materials_num", "1").Attribute("material0_triangles_num", "1");
        s.Attribute("material0_diffuse", c.diffuse);
        OneTriangle(s);
        BuiltParts built;
        Build(s, built);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(built.Part(0).textureNames, c.names);
        EXPECT_EQ(log.Contains("material0_diffuse has empty texture"), c.warned);
    }
    // No materials: the checker with all triangles.
    MeshStream s;
    s.Attribute("name", "plain");
    OneTriangle(s);
    BuiltParts built;
    Build(s, built);
    ASSERT_TRUE(built.ok);
    EXPECT_TRUE(log.Contains("Object 'plain' have no material - checker assigned"));
    ASSERT_EQ(built.parts.size(), 1u);
    EXPECT_EQ(built.Part(0).textureNames, std::vector<std::string>{"checker.t"});
    EXPECT_EQ(built.Part(0).triangleCount, 1u);
}

// Each part gets its own vertex array, numbered as its triangles first name the vertices. The
// second triangle 3, 2, 1 copies mesh vertex 3 to slot 0, 2 to slot 1 and 1 to slot 2, so its
// indices become 0, 1, 2 although vertices 1 and 2 also belong to the first part.
TEST_F(MeshParts, TwoMaterialsCopySharedVerticesInOrderOfFirstUse)
{
    MeshStream s;
    s.Attribute("materials_num", "2").Attribute("material0_triangles_num", "1");
    s.Attribute("material1_triangles_num", "1");
    s.Vertex(At(0, 0, 0)).Vertex(At(1, 0, 0)).Vertex(At(0, 1, 0)).Vertex(At(5, 5, 5));
    s.Triangle(0, 1, 2).Triangle(3, 2, 1);
    BuiltParts built;
    Build(s, built);
    ASSERT_TRUE(built.ok);
    ASSERT_EQ(built.parts.size(), 2u);
    RcMeshSplitter& second = built.Part(1);
    EXPECT_EQ(second.materialIndex, 1u);
    EXPECT_EQ(second.vertexCount, 3u);
    EXPECT_EQ(VertexFloat(second, 0, 0), 5.0f);
    // Byte offset 4 is y. Slot 1 holds mesh vertex 2 at (0, 1, 0), hence 1.
    EXPECT_EQ(VertexFloat(second, 1, 4), 1.0f);
    EXPECT_EQ(second.indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(second.ownFrames.empty());
}

// The index width follows the part's vertex count, not the indices in use: with 65535 vertices the
// largest index, 65534, would still fit 16 bits, yet 32-bit indices are expected. One triangle
// takes 3 x 2 = 6 or 3 x 4 = 12 bytes.
TEST_F(MeshParts, IndexBuffersAre16BitBelow65535Vertices)
{
    for (uint32_t vertices : {65534u, 65535u, 70000u})
    {
        SCOPED_TRACE(vertices);
        MeshStream s;
        for (uint32_t v = 0; v < vertices; ++v)
            s.Vertex(At(float(v), 0, 0));
        s.Triangle(0, 1, vertices - 1);
        BuiltParts built;
        Build(s, built);
        ASSERT_TRUE(built.ok);
        D3DINDEXBUFFER_DESC desc;
        ASSERT_NE(built.Part(0).indexBuffer, nullptr);
        ASSERT_EQ(built.Part(0).indexBuffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Format, vertices < 65535 ? D3DFMT_INDEX16 : D3DFMT_INDEX32);
        EXPECT_EQ(desc.Size, vertices < 65535 ? 6u : 12u);
    }
}

// A part keeps its vertices in memory after uploading, so releasing the device buffers loses
// nothing and Upload can fill new ones. Upload on a part that is already uploaded succeeds and
// keeps the same buffer.
TEST_F(MeshParts, UploadTwiceDoesNothingAndReleaseRestores)
{
    MeshStream s;
    OneTriangle(s);
    BuiltParts built;
    Build(s, built);
    RcMeshSplitter& part = built.Part(0);
    IDirect3DVertexBuffer9* buffer = part.vertexBuffer;
    EXPECT_TRUE(part.Upload());
    EXPECT_EQ(part.vertexBuffer, buffer);
    // Release nulls both pointers and sets needsUpload again, which is what lets the next Upload
    // do its work.
    EXPECT_TRUE(part.ReleaseDeviceBuffers());
    EXPECT_TRUE(part.needsUpload);
    EXPECT_EQ(part.vertexBuffer, nullptr);
    EXPECT_EQ(part.indexBuffer, nullptr);
    ASSERT_TRUE(part.Upload());
    void* data = nullptr;
    ASSERT_EQ(part.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, part.vertices.data(), part.vertices.size()), 0);
    part.vertexBuffer->Unlock();
    RcMeshSplitter empty;
    // A part with no geometry cannot be uploaded and stays marked as needing it.
    EXPECT_FALSE(empty.Upload());
    EXPECT_TRUE(empty.needsUpload);
}

// The last argument of Draw asks for sorting. The graphics object of the fixture records each
// sorted chunk's indices, so the order can be compared directly, and DrawCalls keeps a running
// total, so only its growth is checked.
TEST_F(MeshParts, SortedDrawGoesFarToNearInChunks)
{
    // Triangles at depths 1, 3, 2 along the view axis (z).
    MeshStream s;
    for (float z : {1.0f, 3.0f, 2.0f})
        s.Vertex(At(0, 0, z)).Vertex(At(1, 0, z)).Vertex(At(0, 1, z));
    s.Triangle(0, 1, 2).Triangle(3, 4, 5).Triangle(6, 7, 8);
    BuiltParts built;
    Build(s, built);
    graphics->chunks.clear();
    IDirect3DDevice9* device = graphics->GetDevice();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    unsigned draws = DrawCalls();
    built.Part(0).Draw(Matrix4(), nullptr, 0, true);
    ASSERT_EQ(graphics->chunks.size(), 1u);
    // Depth 3 belongs to the second triangle, depth 2 to the third and depth 1 to the first,
    // giving 3-4-5, 6-7-8, 0-1-2 from far to near.
    EXPECT_EQ(graphics->chunks[0], (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 0, 1, 2}));
    EXPECT_EQ(DrawCalls(), draws + 1);
    built.Part(0).Draw(Matrix4(), nullptr, 0, false);
    EXPECT_EQ(DrawCalls(), draws + 2);
    device->EndScene();

    // 16385 triangles make a chunk of 16384 and one of 1.
    MeshStream big;
    big.Vertex(At(0, 0, 0)).Vertex(At(1, 0, 0)).Vertex(At(0, 1, 0));
    for (int t = 0; t < 16385; ++t)
        big.Triangle(0, 1, 2);
    BuiltParts many;
    Build(big, many);
    graphics->chunks.clear();
    many.Part(0).Draw(Matrix4(), nullptr, 0, true);
    ASSERT_EQ(graphics->chunks.size(), 2u);
    // A chunk is measured here in indices, so 16384 triangles are 49152 entries and the one left
    // over is 3.
    EXPECT_EQ(graphics->chunks[0].size(), 3u * 16384);
    EXPECT_EQ(graphics->chunks[1].size(), 3u);
}

// A bone byte must lie below the number of matrices passed. With one matrix, the vertices naming
// bone 1 make SkinPositions return false instead of reading beyond the array.
TEST_F(MeshParts, SkinningStopsAtABlendIndexPastTheMatrices)
{
    MeshStream s(2);
    s.Attribute("weights_on_vertex", "2").Attribute("bones_num", "2");
    s.Vertex(At(1, 0, 0, 0, 1, 0.25f)).Vertex(At(0, 1, 0, 1, 0, 1.0f)).Vertex(At(0, 0, 1, 0, 1, 0.5f));
    s.Triangle(0, 1, 2).Bone("a").Bone("b");
    BuiltParts built;
    Build(s, built);
    ASSERT_TRUE(built.ok) << log.Text();
    Matrix4 matrices[2];
    matrices[1](0, 3) = 4.0f; // bone 1 moves x by 4
    float out[9];
    ASSERT_TRUE(built.Part(0).SkinPositions(out, matrices, 2, true));
    // Vertex 0 starts at x = 1 with 0.25 on bone 0; the remaining 0.75 goes to bone 1, so x = 1 +
    // 0.75 x 4 = 4. Vertex 2 has half on bone 1 and gets 0 + 0.5 x 4 = 2.
    EXPECT_FLOAT_EQ(out[0], 1.0f + 0.75f * 4.0f);
    EXPECT_FLOAT_EQ(out[3], 4.0f); // all on bone 1
    EXPECT_FLOAT_EQ(out[6], 2.0f);
    EXPECT_FALSE(built.Part(0).SkinPositions(out, matrices, 1, true));
}

// A level from 0 to 255 scales red, green and blue and leaves alpha alone: level 0 turns
// 0x80FF8040 into 0x80000000. Scaling starts from a kept copy of the colours, so level 255 brings
// back the original even after level 0 has blackened the vertices.
TEST_F(MeshParts, VertexLevelsScaleTheCopiedColours)
{
    MeshStream s;
    StreamVertex a = At(0, 0, 0), b = At(3, 0, 0), c = At(10, 0, 0);
    a.colour = b.colour = c.colour = 0x80FF8040u;
    s.Vertex(a).Vertex(b).Vertex(c).Triangle(0, 1, 2);
    BuiltParts built;
    Build(s, built);
    RcMeshSplitter& part = built.Part(0);
    // The test supplies one level for each vertex itself before calling the level methods.
    part.vertexLevels.assign(3, 0);
    auto colour = [&](uint32_t v) {
        uint32_t value;
        // In the 36-byte format the colour sits at byte 24, after position and normal.
        std::memcpy(&value, part.vertices.data() + v * 36 + 24, 4);
        return value;
    };
    part.SetVertexLevel(0);
    EXPECT_EQ(colour(0), 0x80000000u);
    part.SetVertexLevel(255);
    EXPECT_EQ(colour(0), 0x80FF8040u);
    part.SetVertexLevel(0);
    const float centre[3] = {0, 0, 0};
    // With an inner radius of 1 and an outer one of 5, the vertex at distance 0 gets the inner
    // level 255 and the one at distance 10 the outer level 51.
    part.RaiseVertexLevels(centre, 1.0f, 5.0f, 255, 51, nullptr, nullptr);
    std::vector<uint32_t> once = {colour(0), colour(1), colour(2)};
    EXPECT_EQ(once[0], 0x80FF8040u);
    EXPECT_EQ(part.vertexLevels[2], 51);
    part.RaiseVertexLevels(centre, 1.0f, 5.0f, 255, 51, nullptr, nullptr);
    // Repeating the call must change nothing. If it scaled the current colours, level 51 would
    // shrink them to a fifth on each call.
    EXPECT_EQ((std::vector<uint32_t>{colour(0), colour(1), colour(2)}), once);
    // A lower inner level never darkens.
    part.RaiseVertexLevels(centre, 1.0f, 5.0f, 10, 0, nullptr, nullptr);
    EXPECT_EQ(colour(0), 0x80FF8040u);
    // The box rule: outside the box, the outer level whatever it had.
    const float box[6] = {0, 0, 0, 0.5f, 0, 0.5f};
    // Vertex 1 at x = 3 lies past the box's 0.5 and drops to the outer level 0, although its level
    // was higher before. Vertex 0 at the origin is inside and keeps 255. Only with a box can this
    // call lower a level.
    part.RaiseVertexLevels(centre, 1.0f, 5.0f, 255, 0, nullptr, box);
    EXPECT_EQ(part.vertexLevels[1], 0);
    EXPECT_EQ(part.vertexLevels[0], 255);
}

TEST_F(MeshParts, HexPointsAreFlagged)
{
    // Points 1.5 from the origin are flagged along x and also at 60 degrees, since 0.75² + 1.299²
    // = 2.25 = 1.5². The origin and the point halfway out are not. A miss of 0.05 is still
    // accepted, while 0.15 along x or 0.2 in height is too much.
    const std::pair<StreamVertex, float> cases[] = {
        {At(1.5f, 0, 0), 1.0f},      {At(1.55f, 0, 0), 1.0f}, {At(3, 0, 0), 1.0f},
        {At(0.75f, 0, 1.299038f), 1.0f}, {At(0, 0, 0), 0.0f},     {At(0.75f, 0, 0), 0.0f},
        {At(1.65f, 0, 0), 0.0f},     {At(1.5f, 0.2f, 0), 0.0f},
    };
    MeshStream s;
    s.Attribute("hex", "");
    for (const auto& c : cases)
        s.Vertex(c.first);
    s.Triangle(0, 1, 2);
    BuiltParts built;
    Build(s, built);
    ASSERT_TRUE(built.ok);
    // There is one flag for each vertex, including the five that no triangle uses.
    ASSERT_EQ(built.Part(0).hexFlags.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(built.Part(0).hexFlags[i], cases[i].second) << "vertex " << i;
    EXPECT_NE(built.Part(0).floatBuffer, nullptr);
}

// A palette holds one bone fewer than the budget, so 22 allows 21. Quads 0 to 19 use bones 0 to 20
// and fill it; quad 20 would add bone 21 and so opens a new part, where bone 20 appears again at
// position 0.
TEST_F(MeshParts, SplitPalettesStayBelowTheBudget)
{
    SetBudget(22);
    MeshStream s(4);
    Ribbon(s, 30, 30, 4);
    BuiltParts built;
    Build(s, built);
    ASSERT_TRUE(built.ok) << log.Text();
    ASSERT_EQ(built.parts.size(), 2u);
    uint32_t triangles = 0;
    for (auto& part : built.parts)
    {
        EXPECT_LE(part->palette.size(), 21u);
        EXPECT_EQ(part->format, 4u);
        triangles += part->triangleCount;
        // Blend indices are palette positions of the bones they name.
        for (uint32_t v = 0; v < part->vertexCount; ++v)
            for (int k = 0; k < 4; ++k)
                EXPECT_LT(part->vertices[size_t(v) * 52 + 24 + k], part->palette.size());
    }
    // No triangle is lost or doubled by the split: 40 in the first part and 20 in the second make
    // 60.
    EXPECT_EQ(triangles, 60u);
    // Quad 20 overflows the first palette: it starts the second part.
    EXPECT_EQ(built.Part(0).triangleCount, 40u);
    EXPECT_EQ(built.Part(1).palette[0], 20);
    EXPECT_EQ(built.Part(1).boneNames[0], CString("bone20"));
    EXPECT_EQ(built.Part(1).boneOffsets[0](3, 0), 20.0f);
}

// The mesh has 30 bones, more than a palette of 21, yet each material uses only two of them and so
// stays whole. Palette entries follow the order in which vertices name the bones, 27 before 12,
// not their numeric order.
TEST_F(MeshParts, SplitWithTwoBonesKeepsOnePartPerMaterial)
{
    SetBudget(22);
    MeshStream s(2);
    s.Attribute("materials_num", "2").Attribute("material0_triangles_num", "1");
    s.Attribute("material1_triangles_num", "1").Attribute("material1_diffuse", "two.tga");
    s.Attribute("weights_on_vertex", "2").Attribute("bones_num", "30");
    for (int i = 0; i < 4; ++i)
        s.Vertex(At(float(i), 0, 0, 27, 12, 0.5f));
    s.Triangle(0, 1, 2).Triangle(1, 2, 3);
    for (int b = 0; b < 30; ++b)
        s.Bone("b" + std::to_string(b));
    BuiltParts built;
    Build(s, built);
    ASSERT_TRUE(built.ok) << log.Text();
    ASSERT_EQ(built.parts.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(built.Part(i).palette, (std::vector<int32_t>{27, 12}));
        EXPECT_EQ(built.Part(i).materialIndex, i);
        // Byte 16 follows the position and the single stored weight. It holds the palette position
        // 0, not the mesh's bone number 27.
        EXPECT_EQ(built.Part(i).vertices[16], 0); // blend index of bone 27
        EXPECT_EQ(built.Part(i).vertices[17], 1);
    }
    EXPECT_EQ(built.Part(1).textureNames, std::vector<std::string>{"two.t"});
}

// Each case fills a stream with one thing wrong, then expects a failed build, no parts and a log
// line containing the given text. The budget belongs to the case because two of them are refused
// for it alone.
TEST_F(MeshParts, BadInputIsRefusedWithALogLine)
{
    struct Case
    {
        const char* what;
        int budget;
        uint32_t recordWeights;
        std::function<void(MeshStream&)> make;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"triangle index one past the vertices", 22, 0,
         [](MeshStream& s) { s.Vertex(At(0, 0, 0)).Vertex(At(1, 0, 0)).Vertex(At(0, 1, 0)).Triangle(0, 1, 3); },
         "triangle vertex index 3 is not below the vertex count 3"},
        {"material triangles past the mesh's", 22, 0,
         [](MeshStream& s) {
             // Two materials of one triangle each ask for two triangles where the mesh has one.
             s.Attribute("materials_num", "2").Attribute("material0_triangles_num", "1");
             s.Attribute("material1_triangles_num", "1");
             OneTriangle(s);
         },
         "the triangles of material 1 run past the 1 triangles of the mesh"},
        {"material triangle count missing", 22, 0,
         [](MeshStream& s) {
             s.Attribute("materials_num", "2").Attribute("material0_triangles_num", "1");
             OneTriangle(s);
         },
         "ERROR: zp_rc_mesh_splitter"},
        {"bone byte equal to bones_num", 22, 2,
         [](MeshStream& s) {
             s.Attribute("weights_on_vertex", "2").Attribute("bones_num", "2");
             // With two bones the valid bytes are 0 and 1, so a byte equal to the count is the
             // first one out of range.
             s.Vertex(At(0, 0, 0, 0, 2)).Vertex(At(1, 0, 0)).Vertex(At(0, 1, 0)).Triangle(0, 1, 2);
             s.Bone("a").Bone("b");
         },
         "vertex 0 names bone 2 of 2"},
        {"bone record of 0 bytes", 22, 2,
         [](MeshStream& s) {
             s.Attribute("weights_on_vertex", "2").Attribute("bones_num", "1");
             OneTriangle(s);
             s.BoneRecord(0, "").Floats(std::vector<float>(16, 0.0f));
         },
         "bone 0 has a name record of 0 bytes"},
        {"bone record above 512 bytes", 22, 2,
         [](MeshStream& s) {
             s.Attribute("weights_on_vertex", "2").Attribute("bones_num", "1");
             OneTriangle(s);
             // The length of 513 counts the closing zero: 512 letters and the terminator, one byte
             // over the limit.
             s.BoneRecord(513, std::string(512, 'x') + std::string(1, '\0')).Floats(std::vector<float>(16, 0.0f));
         },
         "bone 0 has a name record of 513 bytes"},
        {"a triangle needing more bones than a palette holds", 3, 2,
         [](MeshStream& s) {
             s.Attribute("weights_on_vertex", "2").Attribute("bones_num", "4");
             // A budget of 3 leaves a palette of two, but this triangle names bones 0, 1, 2 and 3.
             // Triangles are never divided, so no split can help.
             s.Vertex(At(0, 0, 0, 0, 1)).Vertex(At(1, 0, 0, 2, 1)).Vertex(At(0, 1, 0, 3, 1)).Triangle(0, 1, 2);
             s.Bone("a").Bone("b").Bone("c").Bone("d");
         },
         "triangle 0 needs more than 2 bones"},
        {"a budget of 1", 1, 2,
         [](MeshStream& s) {
             s.Attribute("weights_on_vertex", "2").Attribute("bones_num", "2");
             s.Vertex(At(0, 0, 0)).Vertex(At(1, 0, 0)).Vertex(At(0, 1, 0)).Triangle(0, 1, 2);
             s.Bone("a").Bone("b");
         },
         "ERROR: zp_rc_mesh_splitter"},
        {"vertices cut short", 22, 0,
         [](MeshStream& s) {
             OneTriangle(s);
             s.headerGiven = true;
             // The header given here replaces the true counts and promises 1000 vertices where
             // three follow, so reading runs out of data.
             s.header.vertexCount = 1000;
             s.header.triangleCount = 1;
         },
         "ERROR: zp_rc_mesh_splitter"},
        {"more materials than attributes", 22, 0,
         [](MeshStream& s) {
             s.Attribute("materials_num", "1000000");
             OneTriangle(s);
         },
         "1000000 materials but 1 attributes"},
        {"five weights", 22, 0, [](MeshStream& s) { s.Attribute("weights_on_vertex", "5"); OneTriangle(s); }, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetBudget(c.budget);
        log.Clear();
        MeshStream s(c.recordWeights);
        c.make(s);
        BuiltParts built;
        Build(s, built);
        EXPECT_FALSE(built.ok);
        // Failure leaves no parts behind, even where only the second material is at fault.
        EXPECT_TRUE(built.parts.empty());
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
}

// ---- morph frames ---------------------------------------------------------------

namespace {

// One static triangle whose vertex 0 lies at (k, 0, 0) in frame k.
void MorphTriangle(MeshStream& s, int frames, int cyclic)
{
    // At 10 frames a second a frame lasts 0.1, the period the expected clocks are worked out from.
    // Frames come after the triangle, nine floats each, and vertices 1 and 2 never move, so x of
    // vertex 0 shows directly which frames were blended.
    s.Attribute("morph", "").Attribute("morph_frames", std::to_string(frames)).Attribute("fps", "10");
    s.Attribute("morph_cyclic_blend", std::to_string(cyclic));
    OneTriangle(s);
    for (int k = 0; k < frames; ++k)
        s.Floats({float(k), 0, 0, 1, 0, 0, 0, 1, 0});
}

} // namespace

TEST_F(MeshParts, MorphStepsOneFrameAtMostAndLoopsThroughTheZone)
{
    kernel.fixedStepEnabled = true;
    MeshStream s;
    MorphTriangle(s, 8, 5);
    BuiltParts built;
    Build(s, built);
    ASSERT_TRUE(built.ok) << log.Text();
    RcMeshSplitter& part = built.Part(0);
    EXPECT_TRUE(part.dynamic);
    EXPECT_EQ(part.cyclicBlend, 3u); // 5 reduced for 8 frames
    struct Case
    {
        int32_t start;
        float clock, step;
        int32_t frame;
        float clockAfter, x;
    };
    // The last three frames of the eight fade into the start. Frame 6 mixes in a third of frame 1
    // and frame 7 two thirds of frame 2, so going on from 7 to 3 shows no jump; x = 6 x 2/3 + 1/3
    // = 13/3 at frame 6.
    const Case cases[] = {
        {0, 0.0f, 0.25f, 1, 0.05f, 1.5f},   // one frame however many periods passed
        {4, 0.0f, 0.1f, 5, 0.0f, 5.0f},     // e = 0: frame 5 itself
        {5, 0.0f, 0.1f, 6, 0.0f, 13.0f / 3}, // frame 6 x 2/3 + frame 1 x 1/3
        {6, 0.0f, 0.1f, 7, 0.0f, 11.0f / 3}, // frame 7 x 1/3 + frame 2 x 2/3
        {7, 0.0f, 0.1f, 3, 0.0f, 3.0f},     // frame 7 is followed by frame 3
        {40, 0.0f, 0.0f, 3, 0.0f, 3.0f},    // never past the frames
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " step " << c.step);
        // With the fixed step enabled, playback takes its elapsed time from this value, which
        // makes the results exact and repeatable.
        kernel.fixedStep = c.step;
        int32_t frame = c.start;
        float clock = c.clock;
        ASSERT_TRUE(AdvancePartMorph(part, frame, clock));
        EXPECT_EQ(frame, c.frame);
        EXPECT_NEAR(clock, c.clockAfter, 1e-5f);
        EXPECT_NEAR(VertexFloat(part, 0, 0), c.x, 1e-4f);
        // The bounding box follows the blended positions. Vertex 1 stays at x = 1, so the box
        // never ends below that.
        EXPECT_NEAR(part.boxMax[0], std::max(c.x, 1.0f), 1e-4f);
    }
    // Frame -1 starts at a random frame below F.
    kernel.fixedStep = 0.0f;
    // The start frame is random, so the range is tried several times; a zero step keeps time from
    // moving the frame on.
    for (int i = 0; i < 20; ++i)
    {
        int32_t frame = -1;
        float clock = 0.0f;
        ASSERT_TRUE(AdvancePartMorph(part, frame, clock));
        EXPECT_GE(frame, 0);
        EXPECT_LT(frame, 8);
    }
    // A part without frames does nothing.
    MeshStream plain;
    OneTriangle(plain);
    BuiltParts still;
    Build(plain, still);
    int32_t frame = 0;
    float clock = 0.0f;
    EXPECT_FALSE(AdvancePartMorph(still.Part(0), frame, clock));
}

// An externally driven part takes its frame number from outside and does not wrap it. Of four
// frames, number 3 is the last and is written without blending, as there is no frame 4; 4 and 9
// are refused and nothing is written.
TEST_F(MeshParts, ExternallyDrivenPartsNeverReadPastTheirOwnFrames)
{
    MeshStream s;
    MorphTriangle(s, 4, 0);
    BuiltParts built;
    Build(s, built);
    RcMeshSplitter& part = built.Part(0);
    part.externallyDriven = true;
    ZPUID none;
    for (int32_t start : {3, 4, 9})
    {
        int32_t frame = start;
        float clock = 0.0f;
        bool written = UpdatePartMorph(frame, none, part, clock, nullptr);
        EXPECT_EQ(written, start == 3) << start;
        if (written)
        {
            EXPECT_EQ(VertexFloat(part, 0, 0), 3.0f); // the last frame alone
        }
    }
}

// Kind 3 gives the part a new target shape instead of stored frames. The clock then counts the
// share of the blend done, from 0 to 1, not seconds: a step of 0.05 at 10 a second adds 0.5, so x
// goes from 0 halfway to 2.
TEST_F(MeshParts, TargetsBlendFromPreviousToCurrent)
{
    kernel.fixedStepEnabled = true;
    kernel.fixedStep = 0.05f;
    MeshStream s;
    s.Attribute("fps", "10");
    OneTriangle(s);
    BuiltParts built;
    Build(s, built);
    RcMeshSplitter& part = built.Part(0);
    part.framesPerSecond = 10;
    const float first[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float second[9] = {2, 0, 0, 1, 0, 0, 0, 1, 0};
    part.SetData(3, first);
    int32_t frame = 0;
    float clock = 0.7f;
    ASSERT_TRUE(AdvancePartMorph(part, frame, clock));
    EXPECT_FLOAT_EQ(VertexFloat(part, 0, 0), 0.0f); // the same target twice changes nothing
    part.SetData(3, second);
    ASSERT_TRUE(AdvancePartMorph(part, frame, clock));
    EXPECT_FLOAT_EQ(clock, 0.5f); // restarted at 0, then half of 1 / fps
    EXPECT_FLOAT_EQ(VertexFloat(part, 0, 0), 1.0f);
    ASSERT_TRUE(AdvancePartMorph(part, frame, clock));
    ASSERT_TRUE(AdvancePartMorph(part, frame, clock));
    // Two more steps would take the clock to 1.5; it stops at 1, where the target is reached
    // exactly.
    EXPECT_FLOAT_EQ(clock, 1.0f);
    EXPECT_FLOAT_EQ(VertexFloat(part, 0, 0), 2.0f);
}

// The skin copy belongs to the whole mesh and has one entry for each mesh vertex, apart from the
// parts' own vertex data.
TEST_F(MeshParts, RigidPartsFollowBoneZeroAndSkinnedMeshesKeepASkinCopy)
{
    MeshStream rigid;
    rigid.Attribute("weights_on_vertex", "1").Attribute("bones_num", "1");
    OneTriangle(rigid);
    rigid.Bone("root", 2.0f);
    BuiltParts built;
    Build(rigid, built);
    ASSERT_TRUE(built.ok) << log.Text();
    RcMeshSplitter& part = built.Part(0);
    EXPECT_EQ(part.format, 1u);
    EXPECT_EQ(part.palette, std::vector<int32_t>{0});
    EXPECT_EQ(part.boneNames[0], CString("root"));
    EXPECT_EQ(part.boneOffsets[0](3, 0), 2.0f);
    ASSERT_EQ(built.skinCopy.size(), 3u);
    EXPECT_EQ(built.skinCopy[1].position[0], 1.0f);
    EXPECT_EQ(built.skinCopy[1].weights[0], 0.0f); // the rigid build keeps positions only
    // Skinned: weights and bone bytes as read, the rest 0.
    MeshStream skinned(3);
    skinned.Attribute("weights_on_vertex", "3").Attribute("bones_num", "3");
    StreamVertex v = At(4, 5, 6, 2, 1, 0.25f);
    v.weights[1] = 0.5f;
    v.bones[2] = 1;
    skinned.Vertex(v).Vertex(v).Vertex(v).Triangle(0, 1, 2).Bone("a").Bone("b").Bone("c");
    BuiltParts three;
    Build(skinned, three);
    ASSERT_TRUE(three.ok) << log.Text();
    const MeshSkinVertex& skin = three.skinCopy[2];
    EXPECT_EQ(skin.position[2], 6.0f);
    EXPECT_EQ(skin.weights[1], 0.5f);
    // The third weight stays 0 in the copy and is not filled up from the 0.25 and 0.5 before it.
    EXPECT_EQ(skin.weights[2], 0.0f);
    EXPECT_EQ(skin.bones[0], 2);
    EXPECT_EQ(skin.bones[3], 0);
    // Two line vertices per mesh vertex: the position, then 0.03 along the unit normal.
    ASSERT_NE(three.normalLines, nullptr);
    void* data = nullptr;
    ASSERT_EQ(three.normalLines->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    // A line vertex takes four floats, so the second one begins at index 4 and index 6 is its z.
    // The default normal points down z, so 0.03 is subtracted from 6.
    float line[8];
    std::memcpy(line, data, sizeof line);
    three.normalLines->Unlock();
    EXPECT_EQ(line[0], 4.0f);
    EXPECT_FLOAT_EQ(line[6], 6.0f - 0.03f);
}

// Source arrays may be shorter than the positions: what is missing becomes zeros instead of being
// read past the end. The third float of a texture entry, 9 here, is dropped, leaving two floats
// for each of three vertices in uvCopy.
TEST_F(MeshParts, PartFromSourceAndReplacedGeometry)
{
    MeshSource source;
    source.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    source.normals = {0, 0, 3, 0, 0, 3};          // one normal short
    source.uvs = {0.5f, 0.25f, 9, 1, 1, 9};       // three floats an entry, one entry short
    source.triangles = {0, 1, 2};
    MeshBuildContext context;
    std::vector<std::unique_ptr<RcMeshSplitter>> parts;
    ASSERT_TRUE(BuildPartFromSource(context, source, parts));
    ASSERT_EQ(parts.size(), 1u);
    RcMeshSplitter& part = *parts[0];
    EXPECT_EQ(part.stride, 36u);
    EXPECT_FLOAT_EQ(VertexFloat(part, 0, 20), 1.0f);  // unit normal
    EXPECT_FLOAT_EQ(VertexFloat(part, 2, 20), 0.0f);  // beyond the normals: zeros
    EXPECT_FLOAT_EQ(VertexFloat(part, 0, 28), 0.5f);
    EXPECT_FLOAT_EQ(VertexFloat(part, 2, 28), 0.0f);  // beyond the texture coordinates: zeros
    EXPECT_EQ(part.uvCopy.size(), 6u);
    EXPECT_FALSE(part.needsUpload);

    // Kind 33: a packed static mesh of one triangle over four vertices.
    std::vector<uint8_t> packed;
    auto put = [&](const void* p, size_t n) { packed.insert(packed.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    // One triangle, four vertices, then the indices 3, 2, 1. SetData is passed no length, so these
    // counts must agree with the bytes that follow.
    uint32_t head[5] = {1, 4, 3, 2, 1};
    put(head, sizeof head);
    for (int v = 0; v < 4; ++v)
    {
        // Packed vertices are 32 bytes, position, normal and texture coordinates, while the part
        // stores 36 with a colour. Setting x = v and y = -v makes the box reach 3 in x and -3 in
        // y.
        float vertex[8] = {float(v), -float(v), 0, 0, 1, 0, 0.5f, 0.5f};
        put(vertex, sizeof vertex);
    }
    part.SetData(33, packed.data());
    EXPECT_EQ(part.vertexCount, 4u);
    EXPECT_EQ(part.indices, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(part.boxMax[0], 3.0f);
    EXPECT_EQ(part.boxMin[1], -3.0f);
    D3DINDEXBUFFER_DESC desc;
    ASSERT_EQ(part.indexBuffer->GetDesc(&desc), D3D_OK);
    // Replaced geometry gets 32-bit indices even for four vertices, unlike a built part, which
    // would use 16-bit ones.
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    // A device loss restores the new geometry from the memory image.
    part.ReleaseDeviceBuffers();
    ASSERT_TRUE(part.Upload());
    void* data = nullptr;
    ASSERT_EQ(part.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    float x = 0;
    // Vertex 3 is read at the part's own stride of 36, not at the packed 32.
    std::memcpy(&x, static_cast<uint8_t*>(data) + 3 * 36, 4);
    part.vertexBuffer->Unlock();
    EXPECT_EQ(x, 3.0f);
}
