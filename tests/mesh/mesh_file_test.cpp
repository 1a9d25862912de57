// Mesh files and OBJ files read into mesh entries, the mesh manager's ids,
// sharing and release, and the compiled mesh's drawing on the null device.
#include "mesh_part_test_support.h"

#include "kernel/zp_globals.h"
#include "mesh/zp_animation.h"
#include "mesh/zp_mesh_manager.h"
#include "zp_geometry_node_record.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "shaders/zp_texture_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace mesh_test;

namespace {

// Writes the lowest byte first whatever the host's own order: 0x12345678 becomes 78 56 34 12.
void U32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Copies the bits instead of casting the pointer, which keeps to the language's aliasing rules,
// then writes them like any other 32-bit value.
void F32(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    U32(out, bits);
}

// The length counts the closing zero: "n1" is written as 3, then the two letters, then 0.
void Text(std::vector<uint8_t>& out, const std::string& text)
{
    U32(out, uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Writes names and values one after another with no count in front. The caller has to write the
// count itself, since its place differs from record to record.
void Attributes(std::vector<uint8_t>& out, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    for (const auto& [name, value] : pairs)
    {
        Text(out, name);
        Text(out, value);
    }
}

// A whole chunk: id, size, body (the size may be given to lie).
std::vector<uint8_t> Chunk(uint32_t id, const std::vector<uint8_t>& body, int64_t size = -1)
{
    // A size of -1 means the body's true length. The parameter is 64 bits wide, so that marker
    // cannot clash with a 32-bit size.
    std::vector<uint8_t> out;
    U32(out, id);
    U32(out, size < 0 ? uint32_t(body.size()) : uint32_t(size));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Six floats, the number of attributes, then the attributes. A matrix follows for a node with a
// parent; withMatrix = false leaves it off to make a body that ends too early.
std::vector<uint8_t> NodeBody(bool parent, bool withMatrix = true)
{
    std::vector<uint8_t> body;
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.5f, 0.0f})
        F32(body, f);
    // Must match the pairs written next: name and parent for a child, name alone for a root.
    U32(body, parent ? 2 : 1);
    Attributes(body, parent ? std::vector<std::pair<std::string, std::string>>{{"name", "n1"}, {"parent", "root"}}
                            : std::vector<std::pair<std::string, std::string>>{{"name", "n0"}});
    // Every fifth value is 1, which gives the diagonal of an identity matrix, and value 12 is 7.
    // Stored by rows, that is row 3, column 0, which a later test reads back as 7.
    if (parent && withMatrix)
        for (int i = 0; i < 16; ++i)
            F32(body, i == 12 ? 7.0f : (i % 5 == 0 ? 1.0f : 0.0f));
    return body;
}

// The count announced and the number of points written are separate, so a body can claim a million
// points and hold two.
std::vector<uint8_t> HullBody(uint32_t points, uint32_t written)
{
    std::vector<uint8_t> body;
    U32(body, points);
    F32(body, 0.25f);
    U32(body, 0);
    for (float f : {1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f})
        F32(body, f);
    // The coordinates simply count up, so point 1 holds 3, 4 and 5 and a wrong stride would show.
    for (uint32_t i = 0; i < 3 * written; ++i)
        F32(body, float(i));
    return body;
}

// Eight floats per key, counting up from 0, so the last float of key 0 is 7 and key 1 starts at 8.
std::vector<uint8_t> TrackBody(uint32_t keys)
{
    std::vector<uint8_t> body;
    U32(body, 1);
    U32(body, keys);
    Attributes(body, {{"name", "fly"}});
    for (uint32_t i = 0; i < 8 * keys; ++i)
        F32(body, float(i));
    return body;
}

// Each record is 40 bytes of filler, as the tests look at sizes and counts here, not at contents.
// Passing counted makes the list claim another length than it has.
std::vector<uint8_t> FlowBody(uint32_t records, uint32_t counted = 0)
{
    std::vector<uint8_t> body;
    U32(body, 0);
    U32(body, 1);
    U32(body, counted ? counted : records);
    body.resize(body.size() + 40 * size_t(records), 0xAB);
    return body;
}

std::vector<uint8_t> NamedBody()
{
    // A fixed block of 104 bytes comes before the strings. Its first byte is set to 9 so that a
    // test can see that the block was kept.
    std::vector<uint8_t> body(104, 0);
    body[0] = 9;
    Text(body, "marker");
    body.back() = 0;
    // A second string follows the name; the name read back must still be "marker".
    Text(body, "dropped");
    return body;
}

// Chunk 1 with one static triangle mesh; with a diffuse texture, one
// material of it (else none, and the checker).
std::vector<uint8_t> MeshesBody(uint32_t headerId = 2, uint32_t count = 1, const char* diffuse = nullptr)
{
    MeshStream stream;
    StreamVertex a, b, c;
    b.position[0] = 1.0f;
    c.position[1] = 1.0f;
    // One triangle on the corners (0,0,0), (1,0,0) and (0,1,0). The counts of 3 and 1 put into the
    // record below must agree with this stream.
    stream.Vertex(a).Vertex(b).Vertex(c).Triangle(0, 1, 2);
    std::vector<uint8_t> body;
    U32(body, count);
    for (uint32_t m = 0; m < count; ++m)
    {
        // The 80-byte record starts as zeros and has just the fields filled in that these tests
        // need, each at its own byte offset.
        std::vector<uint8_t> record(80, 0);
        std::vector<uint8_t> words;
        U32(words, 3);
        U32(words, 1);
        // Three vertices and one triangle, placed together from offset 4.
        std::memcpy(record.data() + 4, words.data(), 8);
        std::vector<uint8_t> corners;
        for (float f : {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f})
            F32(corners, f);
        // Seven floats from offset 44: the two corners of the box and then the radius, 1.5, which
        // a later test finds in the entry.
        std::memcpy(record.data() + 44, corners.data(), corners.size());
        // The number of attributes that follow.
        record[76] = diffuse ? 4 : 2;
        // The id in front of each mesh must be 2; another value makes the whole load fail.
        U32(body, headerId);
        U32(body, 0);
        body.insert(body.end(), record.begin(), record.end());
        if (diffuse)
            Attributes(body, {{"name", "tri"},
                              {"materials_num", "1"},
                              {"material0_diffuse", diffuse},
                              {"material0_triangles_num", "1"}});
        else
            Attributes(body, {{"name", "tri"}, {"materials_num", "0"}});
        // The vertex and index data come last, after the attributes, so a wrong attribute count in
        // the record would make the reader start them in the wrong place.
        body.insert(body.end(), stream.bytes.begin(), stream.bytes.end());
    }
    return body;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> chunks)
{
    std::vector<uint8_t> out;
    for (const auto& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// Looks for a part of a line and not a whole one, so a test need not know what the log puts before
// or after the message.
bool HasLine(const LogCapture& log, const std::string& line)
{
    for (const std::string& l : log.Lines())
        if (l.find(line) != std::string::npos)
            return true;
    return false;
}

class MeshFileTest : public MeshPartTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

} // namespace

// Each case is a whole file in memory. The rule tested throughout is that a count or size is
// checked against the bytes at hand, and that one bad chunk fails the load.
TEST_F(MeshFileTest, ChunksAreReadIntoTheirRecordsAndBadSizesFailTheLoad)
{
    // The short camera track has a true body of 8 + 17 + 64 = 89 bytes: two counts, one attribute
    // and two keys. Its chunk claims 60, so the keys do not fit.
    const struct
    {
        const char* what;
        std::vector<uint8_t> file;
        bool ok;
        // How many records of each kind the entry must hold afterwards; a failed load must leave
        // all of them at zero.
        size_t parts, nodes, hulls, tracks, flows, named;
    } cases[] = {
        {"no chunks", {}, true, 0, 0, 0, 0, 0, 0},
        {"unknown chunk skipped", Join({Chunk(99, {1, 2, 3}), Chunk(6, NodeBody(false))}), true, 0, 1, 0, 0, 0, 0},
        {"node with parent", Chunk(6, NodeBody(true)), true, 0, 1, 0, 0, 0, 0},
        {"node missing its matrix", Chunk(6, NodeBody(true, false)), false, 0, 0, 0, 0, 0, 0},
        {"node chunk longer than the node", Chunk(6, Join({NodeBody(false), {0, 0, 0, 0}})), false, 0, 0, 0, 0, 0, 0},
        {"hull", Chunk(8, HullBody(2, 2)), true, 0, 0, 1, 0, 0, 0},
        {"hull counting more points than it holds", Chunk(8, HullBody(1000000, 2)), false, 0, 0, 0, 0, 0, 0},
        {"camera track", Chunk(10, TrackBody(2)), true, 0, 0, 0, 1, 0, 0},
        {"camera track short of its keys", Chunk(10, TrackBody(2), 8 + 12 + 40), false, 0, 0, 0, 0, 0, 0},
        {"particle flow", Chunk(13, FlowBody(2)), true, 0, 0, 0, 0, 1, 0},
        {"particle flow list past the chunk", Chunk(13, FlowBody(2, 1000)), false, 0, 0, 0, 0, 0, 0},
        {"named record", Chunk(5, NamedBody()), true, 0, 0, 0, 0, 0, 1},
        {"named record cut short", Chunk(5, std::vector<uint8_t>(50, 0)), false, 0, 0, 0, 0, 0, 0},
        {"chunk size past the end", Chunk(6, NodeBody(false), 4000), false, 0, 0, 0, 0, 0, 0},
        {"mesh objects", Chunk(1, MeshesBody()), true, 1, 0, 0, 0, 0, 0},
        {"mesh then a chunk past the end", Join({Chunk(1, MeshesBody()), Chunk(6, NodeBody(false), 4000)}), false, 0,
         0, 0, 0, 0, 0},
        {"mesh header id not 2", Chunk(1, MeshesBody(3)), false, 0, 0, 0, 0, 0, 0},
        {"mesh count past the chunk", Chunk(1, MeshesBody(2, 1), -1), true, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // A fresh entry for every case, so the sizes compared below come from this file alone.
        MeshEntry entry;
        log.Clear();
        const bool ok = ReadMeshFile(entry, c.file.data(), uint32_t(c.file.size()), "Resources\\t.g", false, false);
        EXPECT_EQ(ok, c.ok) << c.what << "\n" << log.Text();
        // In the case of a good mesh followed by a bad chunk, the mesh had been read already, so
        // zero here shows that a failure drops what came before it.
        EXPECT_EQ(entry.parts.size(), c.parts) << c.what;
        EXPECT_EQ(entry.nodes.size(), c.nodes) << c.what;
        EXPECT_EQ(entry.hulls.size(), c.hulls) << c.what;
        EXPECT_EQ(entry.cameraTracks.size(), c.tracks) << c.what;
        EXPECT_EQ(entry.particleFlows.size(), c.flows) << c.what;
        EXPECT_EQ(entry.namedRecords.size(), c.named) << c.what;
        // A wrong mesh header id is left out because this message is not asked of it; the other
        // failures must all report a format error.
        if (!c.ok && c.parts == 0 && std::string(c.what) != "mesh header id not 2")
        {
            EXPECT_TRUE(HasLine(log, "file format error: ")) << c.what << "\n" << log.Text();
        }
    }
}

// Meshes of the same texture share one set, each holding it while it
// lives; the frame after the last one went deletes the set.
TEST_F(MeshFileTest, TextureSetsAreSharedByMeshesAndDeletedTheFrameAfterTheLastGoes)
{
    ZPTextureSetCache* sets = ZPTextureSetCache::GetInstance();
    ASSERT_NE(sets, nullptr);
    const std::vector<uint8_t> file = Chunk(1, MeshesBody(2, 1, "character_default_icon.tga"));
    // Both Process steps stand for one frame. Sets no longer in use are deleted in a frame, not at
    // the moment the last mesh lets go.
    auto frame = [&] {
        graphics->Process(1);
        graphics->Process(2);
    };
    // Run once before counting, so that sets left waiting for deletion do not upset the starting
    // number.
    frame();
    const int32_t before = sets->GetCount();
    // The second round loads the same texture after its set has been deleted, so a stale cache
    // entry would show up there.
    for (int round = 0; round < 2; ++round)
    {
        // Held by pointer so that each mesh can be destroyed at a chosen point between the frames.
        auto first = std::make_unique<MeshEntry>();
        auto second = std::make_unique<MeshEntry>();
        ASSERT_TRUE(ReadMeshFile(*first, file.data(), uint32_t(file.size()), "Resources\\a.g", false, false))
            << log.Text();
        ASSERT_TRUE(ReadMeshFile(*second, file.data(), uint32_t(file.size()), "Resources\\b.g", false, false));
        ASSERT_EQ(first->parts.size(), 1u);
        void* set = first->parts[0]->GetFirstTextureSet();
        ASSERT_NE(set, nullptr);
        // The two meshes come from differently named files, so it is the texture that decides the
        // sharing.
        EXPECT_EQ(second->parts[0]->GetFirstTextureSet(), set);
        EXPECT_EQ(sets->GetCount(), before + 1) << round;
        first.reset();
        frame();
        EXPECT_EQ(sets->GetCount(), before + 1) << "the second mesh still draws with it, round " << round;
        second.reset();
        // The count drops a frame later, not here: the release alone does not delete the set.
        EXPECT_EQ(sets->GetCount(), before + 1) << "kept until the next frame, round " << round;
        frame();
        EXPECT_EQ(sets->GetCount(), before) << round;
    }
}

TEST_F(MeshFileTest, RecordsKeepWhatTheFileSays)
{
    const std::vector<uint8_t> file = Join({Chunk(6, NodeBody(false)), Chunk(6, NodeBody(true)),
                                            Chunk(10, TrackBody(1)), Chunk(5, NamedBody()), Chunk(8, HullBody(2, 2))});
    MeshEntry entry;
    ASSERT_TRUE(ReadMeshFile(entry, file.data(), uint32_t(file.size()), "t.g", false, false)) << log.Text();
    // The root node's body carries no matrix, so the node must have an identity one.
    EXPECT_EQ(entry.nodes[0]->matrix, Matrix4());
    EXPECT_STREQ(entry.nodes[0]->name.GetText(), "n0");
    EXPECT_STREQ(entry.nodes[1]->parentName.GetText(), "root");
    EXPECT_EQ(entry.nodes[1]->matrix(3, 0), 7.0f);
    // There are just two nodes; an index past them must answer with an identity node instead of
    // failing.
    EXPECT_EQ(entry.GetNode(5).matrix, Matrix4());
    // The field of view is the eighth float of a key, and the floats count up from 0, hence 7.
    EXPECT_EQ(entry.cameraTracks[0]->GetKey(0).fov, 7.0f);
    // The track holds one key, so key 1 is past the end and must come back as a default whose
    // rotation ends in 1, the identity quaternion.
    EXPECT_EQ(entry.cameraTracks[0]->GetKey(1).rotation[3], 1.0f);
    EXPECT_STREQ(entry.namedRecords[0]->name.GetText(), "marker");
    EXPECT_EQ(entry.namedRecords[0]->block[0], 9);
    // The two points are (0,1,2) and (3,4,5).
    EXPECT_EQ(entry.hulls[0]->points[1].x, 3.0f);
    EXPECT_EQ(entry.hulls[0]->box.extents.x, 1.0f);
}

// The load still succeeds, but reading stops at the second mesh chunk: the node chunk behind it is
// not read, which is why the node count is 0.
TEST_F(MeshFileTest, ASecondMeshChunkIsRefusedAndTheFirstKept)
{
    const std::vector<uint8_t> file = Join({Chunk(1, MeshesBody()), Chunk(1, MeshesBody(2, 1)), Chunk(6, NodeBody(false))});
    MeshEntry entry;
    EXPECT_TRUE(ReadMeshFile(entry, file.data(), uint32_t(file.size()), "two.g", false, false));
    EXPECT_EQ(entry.parts.size(), 1u);
    EXPECT_EQ(entry.nodes.size(), 0u);
    EXPECT_TRUE(HasLine(log, "multiply object declaration in file: two.g")) << log.Text();
    EXPECT_TRUE(HasLine(log, "loaded first")) << log.Text();
    // The radius comes from the first mesh's record, where it was the seventh float written at
    // offset 44.
    EXPECT_EQ(entry.radius, 1.5f);
}

// Every group becomes a part and faces are split into triangles, so the four-cornered face in
// "right" gives 2. Corners may be written 1/1/1 or 1//1, but need their slashes, and a face must
// follow a group.
TEST_F(MeshFileTest, ObjFilesGiveOnePartPerGroup)
{
    const struct
    {
        const char* what;
        const char* name;
        std::string text;
        bool ok;
        std::vector<std::string> parts;
        std::vector<uint32_t> triangles;
    } cases[] = {
        {"two groups", "a.obj",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.75 0.0\nvn 0 0 -1\n"
         "g left\nf 1/1/1 2/1/1 3/1/1\ng right\nf 1//1 2//1 3//1 4//1\n",
         true, {"left", "right"}, {1, 2}},
        {"extension in capitals", "A.OBJ", "v 0 0 0\ng one\nf 1/1/1 1/1/1 1/1/1\n", true, {"one"}, {1}},
        {"comment skipped with its keywords", "c.obj", "# g f v\ng one\nf 1/1/1 1/1/1 1/1/1 # f\n", true, {"one"}, {1}},
        {"face before any group", "b.obj", "v 0 0 0\nf 1/1/1 1/1/1 1/1/1\n", false, {}, {}},
        {"corner without its slashes", "d.obj", "g one\nf 1 2 3\n", false, {}, {}},
        {"other extension", "e.objx", "g one\nf 1//1 1//1 1//1\n", false, {}, {}},
    };
    for (const auto& c : cases)
    {
        MeshEntry entry;
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
        const bool ok = ReadObjFile(entry, bytes, uint32_t(c.text.size()), c.name);
        if (c.ok)
        {
            // The general reader must come to the same parts, since it sends a file here by its
            // extension, in capitals or not.
            MeshEntry again;
            EXPECT_TRUE(ReadMeshFile(again, bytes, uint32_t(c.text.size()), c.name, false, false)) << c.what;
            EXPECT_EQ(again.parts.size(), c.parts.size()) << c.what;
        }
        EXPECT_EQ(ok, c.ok) << c.what << "\n" << log.Text();
        // An assert, because the loop below indexes the entry by the expected number of parts.
        // Failed files must leave none.
        ASSERT_EQ(entry.parts.size(), c.parts.size()) << c.what;
        for (size_t i = 0; i < c.parts.size(); ++i)
        {
            EXPECT_STREQ(entry.parts[i]->name.GetText(), c.parts[i].c_str()) << c.what;
            EXPECT_EQ(entry.parts[i]->record.TriangleCount(), c.triangles[i]) << c.what;
            // Corners are not shared between triangles: a face of four corners becomes 2 triangles
            // and so 6 vertices, not 4.
            EXPECT_EQ(entry.parts[i]->record.VertexCount(), 3 * c.triangles[i]) << c.what;
            EXPECT_EQ(entry.parts[i]->GetKind(), 1) << c.what;
        }
    }
}

// Follows the ids through sharing, unique loads, release and reuse. Each load adds one reference,
// and the last release frees the id.
TEST_F(MeshFileTest, ManagerSharesByNameAndRecyclesIds)
{
    ZP_MESH_MANAGER meshes;
    int32_t refs = 0;
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", &refs, false);
    ASSERT_GE(crate, 0) << log.Text();
    EXPECT_EQ(refs, 1);
    // Names are compared without regard to case, so this is the same entry with a second
    // reference.
    EXPECT_EQ(meshes.LoadMeshFile("RESOURCES\\props\\Crate.G", &refs, false), crate);
    EXPECT_EQ(refs, 2);
    // The last argument asks for an entry of its own, so the same file gives a new id on each call
    // and the shared entry is left alone.
    const int32_t unique1 = meshes.LoadMeshFile("Resources\\Props\\crate.g", &refs, true);
    const int32_t unique2 = meshes.LoadMeshFile("Resources\\Props\\crate.g", &refs, true);
    EXPECT_NE(unique1, unique2);
    EXPECT_NE(unique1, crate);
    meshes.ReleaseMesh(unique1);
    // Releasing one unique copy must not touch the other copy of the same file.
    EXPECT_EQ(meshes.GetPartCount(unique2), 1);
    const int32_t obj = meshes.LoadMeshFile("Resources\\Test\\two_groups.obj", &refs, false);
    EXPECT_EQ(obj, unique1) << "a released id is used again first";
    EXPECT_EQ(meshes.GetPartCount(obj), 2);
    // The file has two parts, so index 2 is the first one past the end; asking for it must give
    // null or an empty name.
    const int32_t left[2] = {obj, 0}, right[2] = {obj, 1}, past[2] = {obj, 2};
    EXPECT_STREQ(meshes.GetPartName(left), "left");
    EXPECT_STREQ(meshes.GetPartName(right), "right");
    EXPECT_EQ(meshes.GetMeshPart(past), nullptr);
    EXPECT_STREQ(meshes.GetPartName(past), "");
    // The shared crate counts once however many references it has; with unique2 and the OBJ file
    // that makes three.
    EXPECT_EQ(meshes.CountLiveMeshes(), 3);
    // Two loads shared this entry, so it takes two releases before the id and the name are gone.
    meshes.ReleaseMesh(crate);
    meshes.ReleaseMesh(crate);
    EXPECT_EQ(meshes.GetEntry(crate), nullptr);
    EXPECT_EQ(meshes.FindByName("resources\\props\\crate.g"), -1);
    meshes.ReleaseMesh(unique2);
    meshes.ReleaseMesh(obj);
    // The OBJ file was loaded once, so this release meets an id already free. Like the negative
    // and the too large id below, it must change nothing.
    meshes.ReleaseMesh(obj);
    meshes.ReleaseMesh(-1);
    meshes.ReleaseMesh(1000);
    EXPECT_EQ(meshes.CountLiveMeshes(), 0);
}

// Every refusal returns -1 or false, says why in the log and leaves no mesh behind. The reserved
// name is caught in capitals too.
TEST_F(MeshFileTest, ManagerRefusesBadNamesAndBadParts)
{
    ZP_MESH_MANAGER meshes;
    const struct
    {
        const char* name;
        const char* line;
    } cases[] = {
        {nullptr, "invalid file name"},
        {"VIRTUAL.FILE", "reserved file name use: 'virtual.file'"},
        {"Resources\\missing.g", "cant open file: Resources\\missing.g"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        EXPECT_EQ(meshes.LoadMeshFile(c.name, nullptr, false), -1);
        EXPECT_TRUE(HasLine(log, c.line)) << log.Text();
    }
    log.Clear();
    // The id starts at -1 because no mesh is loaded yet. The crate has one part, so index 1 must
    // be refused, and the file opened for the question released again.
    int32_t ref[2] = {-1, 1};
    EXPECT_FALSE(meshes.LoadMeshPart(ref, "Resources\\Props\\crate.g", false));
    EXPECT_TRUE(HasLine(log, "Error dwObjectCode 1>= MeshResource_GetNum(meshid)")) << log.Text();
    EXPECT_EQ(meshes.CountLiveMeshes(), 0);
    // Virtual meshes carry the reserved name, but a search by that name must not find one; they
    // are reached by id alone.
    const int32_t virtualId = meshes.CreateVirtualMesh();
    EXPECT_STREQ(meshes.GetMeshName(virtualId), "virtual.file");
    EXPECT_EQ(meshes.FindByName("virtual.file"), -1);
    meshes.ReleaseMesh(virtualId);
}

TEST_F(MeshFileTest, DeviceLossReleasesThePartsOnceAndTheRestoreReadsTheFilesAgain)
{
    ZP_MESH_MANAGER meshes;
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    ASSERT_GE(crate, 0);
    // This node is not in the file. It serves as a marker: if it is gone after the restore, the
    // records were read anew and not kept.
    meshes.GetEntry(crate)->nodes.push_back(std::make_unique<MeshNode>());
    log.Clear();
    // A restore with no loss before it must do nothing, and so log nothing.
    meshes.Process_DeviceRestored();
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
    meshes.Process_DeviceLost();
    meshes.Process_DeviceLost();
    // The parts are gone but the entry and its id stay, so callers can keep the id across the
    // loss.
    EXPECT_EQ(meshes.GetPartCount(crate), 0);
    EXPECT_EQ(log.Lines().size(), 2u) << log.Text();
    meshes.Process_DeviceRestored();
    EXPECT_EQ(meshes.GetPartCount(crate), 1);
    // The file carries no nodes: the restore reads its records anew.
    EXPECT_EQ(meshes.GetEntry(crate)->nodes.size(), 0u);
    meshes.ReleaseMesh(crate);
}

// Each direction component c becomes the byte 128 + 127c, so -1, 0 and 1 give 01, 80 and FF. The w
// value goes on top as w × 255 rounded down: 0.5 gives 127, or 7F.
TEST(MeshResource, PackNormalToColorTable)
{
    const struct
    {
        Vector3 direction;
        float w;
        uint32_t colour;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, 1.0f, 0xFF808080u},
        {{1.0f, -1.0f, 0.0f}, 1.0f, 0xFFFF0180u},
        {{0.0f, 0.0f, 1.0f}, 0.5f, 0x7F8080FFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackNormalToColor(c.direction, c.w), c.colour);
}

// A resource with no mesh in it must still answer every call: kind -1, no parts, white vertices,
// and success for device loss and restore, as there is nothing to release.
TEST(MeshResource, TheBaseAnswersItsDefaults)
{
    ZPMeshResource base;
    EXPECT_EQ(base.GetKind(), -1);
    EXPECT_EQ(base.GetPartCount(), 0);
    EXPECT_EQ(base.GetVertexColor(0, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(base.Process_DeviceLost());
    EXPECT_TRUE(base.Process_DeviceRestored());
    EXPECT_FALSE(base.SortTrianglesByHeight());
    EXPECT_EQ(base.orthoWidth, 1280.0f);
}

// Draws the crate with one setting changed at a time and compares the device's draw count, the two
// counters and the states left behind.
TEST_F(MeshFileTest, CompiledMeshDrawsByItsPerDrawFields)
{
    ZP_MESH_MANAGER meshes;
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    const int32_t ref[2] = {crate, 0};
    auto* mesh = static_cast<RcMesh*>(meshes.GetMeshPart(ref));
    ASSERT_NE(mesh, nullptr);
    // These are the pieces the compiled mesh is split into for drawing. The manager counts the
    // same crate as one part, since there a part is a whole mesh object.
    EXPECT_EQ(mesh->GetPartCount(), 2);
    // The answers tell whether something was done: a restore with no loss before it and a second
    // loss in a row both return false.
    EXPECT_FALSE(mesh->Process_DeviceRestored());
    EXPECT_TRUE(mesh->Process_DeviceLost());
    EXPECT_FALSE(mesh->Process_DeviceLost());
    EXPECT_TRUE(mesh->Process_DeviceRestored());
    // Culling stays on in this test, so the crate must stand in view for the drawn cases to mean
    // anything.
    graphics->SetCameraLookAt(Vector3(0.0f, 2.0f, -4.0f), Vector3(0.0f, 0.5f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    const Matrix4 world;
    struct Case
    {
        const char* what;
        float transparency;
        // In this table -1 sets no limit, 0 hides the mesh wherever it stands, and 100 is farther
        // than the camera's distance, so it is drawn.
        float clip;
        bool glowOn;
        uint32_t glowMask;
        uint32_t passMask;
        bool drawn;
    };
    const Case cases[] = {
        {"plain", 0.0f, -1.0f, false, 1, 1, true},
        {"half transparent", 0.5f, -1.0f, false, 1, 1, true},
        {"clip distance 0", 0.0f, 0.0f, false, 1, 1, false},
        {"clip distance far", 0.0f, 100.0f, false, 1, 1, true},
        {"glow on, normal pass", 0.0f, -1.0f, true, 1, 1, true},
        {"glow on, glow pass, mask 1", 0.0f, -1.0f, true, 8, 1, false},
        {"glow on, glow pass, mask 8", 0.0f, -1.0f, true, 8, 8, true},
    };
    for (const Case& c : cases)
    {
        // A recognisable value is planted so that the checks can tell an untouched texture factor
        // from one the draw wrote.
        graphics->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678u);
        mesh->transparency = c.transparency;
        mesh->clipDistance = c.clip;
        g_meshDraw.glowPostProcess = c.glowOn;
        g_meshDraw.glowPassMask = c.glowMask;
        GeometryNodeRecord record;
        record.passMask = c.passMask;
        const unsigned before = DrawCalls();
        // Both counters keep adding across draws, so they start from zero in every case.
        g_drawCounters[0] = g_drawCounters[1] = 0;
        graphics->GetDevice()->BeginScene();
        mesh->Render(world, nullptr, -1, true, &record, nullptr);
        graphics->GetDevice()->EndScene();
        EXPECT_EQ(DrawCalls() > before, c.drawn) << c.what;
        // Counter 1 goes up once for the mesh and not once for each of its two parts, while
        // counter 0 grows by 12 over the whole crate. A held-back mesh changes neither.
        EXPECT_EQ(g_drawCounters[1], c.drawn ? 1u : 0u) << c.what;
        EXPECT_EQ(g_drawCounters[0], c.drawn ? 12u : 0u) << c.what;
        DWORD factor = 0, blend = 1, indexed = 1;
        graphics->GetDevice()->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
        graphics->GetDevice()->GetRenderState(D3DRS_VERTEXBLEND, &blend);
        graphics->GetDevice()->GetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, &indexed);
        if (c.transparency == 0.5f)
        {
            // Transparency is passed as the alpha byte of the texture factor: 0.5 × 255 is 127.5,
            // cut to 7F, with the colour left white.
            EXPECT_EQ(factor, 0x7FFFFFFFu) << c.what;
        }
        else if (c.clip != 0.0f && c.drawn)
        {
            // An opaque draw must leave the texture factor as it found it.
            EXPECT_EQ(factor, 0x12345678u) << c.what;
        }
        if (c.drawn)
        {
            EXPECT_EQ(blend, 0u) << c.what;
            EXPECT_EQ(indexed, 0u) << c.what;
        }
    }
    // The draw state is global and this fixture does not reset it, so the test puts the defaults
    // back itself.
    g_meshDraw = MeshDrawState();
    mesh->transparency = 0.0f;
    mesh->clipDistance = -1.0f;
    meshes.ReleaseMesh(crate);
}

// A parallel draw replaces the device's projection for its own duration. Two widths, one below and
// one above the default of 1280, must both leave the old matrix exactly in place.
TEST_F(MeshFileTest, ParallelProjectionPutsTheProjectionBack)
{
    ZP_MESH_MANAGER meshes;
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    const int32_t ref[2] = {crate, 0};
    ZPMeshResource* mesh = meshes.GetMeshPart(ref);
    ASSERT_NE(mesh, nullptr);
    mesh->parallelProjection = true;
    mesh->noCulling = true;
    const Matrix4 before = graphics->GetProjectionMatrix();
    for (float width : {640.0f, 2000.0f})
    {
        mesh->orthoWidth = width;
        const unsigned drawn = DrawCalls();
        graphics->GetDevice()->BeginScene();
        mesh->Render(Matrix4(), nullptr, -1, true, nullptr, nullptr);
        graphics->GetDevice()->EndScene();
        // Makes sure that something was drawn; a mesh that was skipped would leave the projection
        // alone as well.
        EXPECT_GT(DrawCalls(), drawn);
        EXPECT_EQ(graphics->GetProjectionMatrix(), before);
    }
    mesh->orthoWidth = 1280.0f;
    mesh->parallelProjection = false;
    meshes.ReleaseMesh(crate);
}

// Works through the ModelSource interface of the manager. The record's address must hold through
// loss and restore, because callers keep it, while the attributes it points to belong to the parts
// read again.
TEST_F(MeshFileTest, TheManagerIsTheModelSourceAndItsModelsOutliveADeviceLoss)
{
    ZP_MESH_MANAGER meshes;
    ModelSource& source = meshes;
    const ModelRecord* model = source.AcquireModel("Resources\\Props\\crate.g", 0);
    ASSERT_NE(model, nullptr) << log.Text();
    // A second acquire by another spelling gives the same record and adds a reference, so two
    // releases are needed below.
    EXPECT_EQ(source.AcquireModel("resources\\props\\crate.g", 0), model);
    ASSERT_EQ(model->meshParts.GetCount(), 1u);
    EXPECT_STREQ(model->meshParts[0].name.GetText(), "crate");
    meshes.Process_DeviceLost();
    meshes.Process_DeviceRestored();
    // Read after the restore: the record has to point at the attributes of the new part and not at
    // those released with the old one.
    ASSERT_NE(model->meshParts[0].attributes, nullptr);
    EXPECT_STREQ(const_cast<ZP_ATTRIBUTES*>(model->meshParts[0].attributes)->GetString("tech"), "default");
    EXPECT_EQ(meshes.CountLiveMeshes(), 1);
    source.ReleaseModel(model);
    source.ReleaseModel(model);
    EXPECT_EQ(meshes.CountLiveMeshes(), 0);
    EXPECT_EQ(source.AcquireModel("Resources\\missing.g", 0), nullptr);
}

TEST_F(MeshFileTest, ADrawStoppedByAMissingStreamStillLeavesTheDeviceAsAFinishedDraw)
{
    ZP_MESH_MANAGER meshes;
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    const int32_t ref[2] = {crate, 0};
    auto* mesh = static_cast<RcMesh*>(meshes.GetMeshPart(ref));
    ASSERT_NE(mesh, nullptr);
    // An empty stream on the first piece stops the draw before anything reaches the device.
    mesh->Parts()[0]->uvStreams.push_back(MeshUvStream());
    mesh->parallelProjection = true;
    mesh->noCulling = true;
    const Matrix4 projection = graphics->GetProjectionMatrix();
    // Planted so that a 0 afterwards must come from the draw's own closing steps.
    graphics->SetRenderState(D3DRS_VERTEXBLEND, 2);
    g_drawCounters[0] = g_drawCounters[1] = 0;
    const unsigned before = DrawCalls();
    log.Clear();
    // Taken before the draw, since each technique begun raises the depth and each one ended lowers
    // it; equal values mean that they are paired even when the draw stops early.
    const uint32_t depth = graphics->GetTechniqueDepth();
    graphics->GetDevice()->BeginScene();
    mesh->Render(Matrix4(), nullptr, -1, true, nullptr, nullptr);
    graphics->GetDevice()->EndScene();
    EXPECT_TRUE(HasLine(log, "ERROR: zp_rc_mesh, 1407")) << log.Text();
    EXPECT_EQ(DrawCalls(), before) << "no part after the missing stream is drawn";
    EXPECT_EQ(g_drawCounters[1], 0u);
    // The parallel projection had been asked for, so the early stop must also put back the matrix
    // it replaced.
    EXPECT_EQ(graphics->GetProjectionMatrix(), projection);
    DWORD blend = 1;
    graphics->GetDevice()->GetRenderState(D3DRS_VERTEXBLEND, &blend);
    EXPECT_EQ(blend, 0u);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth) << "the techniques it began are ended";
    // With the stream removed the same mesh draws again, so the stopped draw has left nothing
    // behind that blocks later ones.
    mesh->Parts()[0]->uvStreams.clear();
    graphics->GetDevice()->BeginScene();
    mesh->Render(Matrix4(), nullptr, -1, true, nullptr, nullptr);
    graphics->GetDevice()->EndScene();
    EXPECT_GT(DrawCalls(), before);
    EXPECT_EQ(g_drawCounters[1], 1u);
    meshes.ReleaseMesh(crate);
}

namespace {

// A queue that keeps the pointers it is handed and draws nothing. It owns neither the parts nor
// the record, so it must not outlive them.
struct CollectedParts : MeshPartQueue
{
    void Add(RcMeshSplitter* part, GeometryNodeRecord* record) override { added.push_back({part, record}); }
    std::vector<std::pair<RcMeshSplitter*, GeometryNodeRecord*>> added;
};

} // namespace

// With glow off the masks are not looked at. With it on, the parts pass when the masks share a
// bit: 8 & 1 is 0 and gives none, while 8 & 9 is 8 and gives both.
TEST_F(MeshFileTest, SubmitPartsHandsOverThePartsTheGlowFilterLetsThrough)
{
    ZP_MESH_MANAGER meshes;
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    const int32_t ref[2] = {crate, 0};
    ZPMeshResource* mesh = meshes.GetMeshPart(ref);
    ASSERT_NE(mesh, nullptr);
    const struct
    {
        bool glow;
        uint32_t glowMask;
        uint32_t passMask;
        size_t parts;
    } cases[] = {{false, 8, 1, 2}, {true, 1, 1, 2}, {true, 8, 1, 0}, {true, 8, 9, 2}};
    for (const auto& c : cases)
    {
        g_meshDraw.glowPostProcess = c.glow;
        g_meshDraw.glowPassMask = c.glowMask;
        GeometryNodeRecord record;
        record.passMask = c.passMask;
        CollectedParts queue;
        mesh->SubmitParts(&queue, &record);
        EXPECT_EQ(queue.added.size(), c.parts) << c.glow << " " << c.glowMask << " " << c.passMask;
        for (const auto& [part, given] : queue.added)
            EXPECT_EQ(given, &record);
    }
    g_meshDraw = MeshDrawState();
    // A null queue and a null record must simply be accepted.
    mesh->SubmitParts(nullptr, nullptr);
    meshes.ReleaseMesh(crate);
}

// The third argument says whether the frame and clock passed in belong to the mesh's own playing.
// When it is false the caller's two values must come back unchanged.
TEST_F(MeshFileTest, MorphFramesMoveTheCallersClockOnlyWhenItIsTheirOwn)
{
    ZP_MESH_MANAGER meshes;
    const int32_t id = meshes.LoadMeshFile("Resources\\Test\\morph_cycle.g", nullptr, false);
    const int32_t ref[2] = {id, 0};
    auto* mesh = static_cast<RcMesh*>(meshes.GetMeshPart(ref));
    ASSERT_NE(mesh, nullptr) << log.Text();
    // The fixed step gives the second call a known 0.3 of time to spend.
    kernel.fixedStepEnabled = true;
    kernel.fixedStep = 0.3f;
    int32_t frame = 0;
    float clock = 0.0f;
    mesh->ApplyMorphFrame(frame, clock, false, 1.0f, nullptr, false, -1, ZPUID());
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(clock, 0.0f);
    mesh->ApplyMorphFrame(frame, clock, true, 1.0f, nullptr, false, -1, ZPUID());
    // The time may have gone into a whole frame or be kept in the clock as a remainder, so a
    // change in either one counts.
    EXPECT_TRUE(frame != 0 || clock != 0.0f) << frame << " " << clock;
    meshes.ReleaseMesh(id);
}

// Checks both the order of the device calls and the matrix: transform set, stage switched on,
// draw, stage switched off.
TEST_F(MeshFileTest, StageAnimationTurnsAboutThePivotThenScrollsAndIsSwitchedOffAfterTheDraw)
{
    ZP_MESH_MANAGER meshes;
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    const int32_t ref[2] = {crate, 0};
    ZPMeshResource* mesh = meshes.GetMeshPart(ref);
    ASSERT_NE(mesh, nullptr);
    mesh->noCulling = true;
    NullD3DControls* controls = GetNullD3DControls(graphics->GetDevice());
    ASSERT_NE(controls, nullptr);
    const struct
    {
        uint8_t scroll, rotate;
        float angle;
    } cases[] = {{1, 0, 0.0f}, {0, 1, 1.0f}, {1, 1, 1.0f}, {1, 1, 2.5f}};
    for (const auto& c : cases)
    {
        // A fresh record for every case, so stages other than stage 1 keep their defaults and must
        // not be touched.
        GeometryNodeRecord record;
        StageAnimation& stage = record.stages[1];
        stage.scroll = c.scroll;
        stage.rotate = c.rotate;
        stage.uOffset = 0.25f;
        stage.vOffset = 0.5f;
        stage.pivotU = 0.5f;
        stage.pivotV = 0.75f;
        stage.angle = c.angle;
        controls->ClearTrace();
        controls->SetTraceEnabled(true);
        graphics->GetDevice()->BeginScene();
        mesh->Render(Matrix4(), nullptr, -1, true, &record, nullptr);
        graphics->GetDevice()->EndScene();
        controls->SetTraceEnabled(false);
        const std::vector<std::string> lines = controls->TraceLines();
        // Gives the index of the first line with the text, or the number of lines when there is
        // none, so a missing call sorts after everything else.
        auto at = [&](const std::string& text) {
            return std::find_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(text) != std::string::npos; }) -
                   lines.begin();
        };
        // State 24 is D3DTSS_TEXTURETRANSFORMFLAGS; 2 asks for two transformed coordinates and 0
        // switches the transform off.
        const auto on = at("SetTextureStageState(1, 24, 0x2)"), draw = at("DrawIndexedPrimitive("),
                   off = at("SetTextureStageState(1, 24, 0x0)");
        EXPECT_LT(on, draw) << ::testing::PrintToString(lines);
        // Transform 17 is D3DTS_TEXTURE1, the matrix of stage 1.
        EXPECT_LT(at("SetTransform(17)"), on);
        EXPECT_LT(draw, off);
        // The order on, draw, off is already asserted, so finding the last one inside the trace
        // proves that all three are there.
        EXPECT_LT(off, std::ptrdiff_t(lines.size()));
        EXPECT_EQ(at("SetTextureStageState(0, 24"), std::ptrdiff_t(lines.size())) << "stage 0 is not animated";
        D3DMATRIX m;
        ASSERT_EQ(graphics->GetDevice()->GetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 1), &m), D3D_OK);
        // The pivot is where the turn leaves it; the scroll then moves it.
        const float* f = &m._11;
        // Sends the pivot (0.5, 0.75) through the matrix. With two coordinates the third input is
        // 1, so the offset sits in the third row. A turn alone gives the pivot back; with scroll
        // it lands on (0.75, 1.25).
        const float u = 0.5f * f[0] + 0.75f * f[4] + f[8], v = 0.5f * f[1] + 0.75f * f[5] + f[9];
        EXPECT_NEAR(u, 0.5f + (c.scroll ? 0.25f : 0.0f), 1e-5f);
        EXPECT_NEAR(v, 0.75f + (c.scroll ? 0.5f : 0.0f), 1e-5f);
        EXPECT_EQ(f[12], 0.0f);
        EXPECT_EQ(f[15], 0.0f);
    }
    meshes.ReleaseMesh(crate);
}

// Binds tracks to bones by name. A change returns true; the same file again, a missing file or a
// mesh without bones returns false.
TEST_F(MeshFileTest, SetAnimationFileBindsTheBonesOnceByName)
{
    AnimationLibrary animations;
    // The library must be in the global while files are being bound, and the scope takes it out
    // again before the library itself is destroyed.
    ScopedGlobal<AnimationLibrary> useAnimations(g_meshAnimations, &animations);
    ZP_MESH_MANAGER meshes;
    const int32_t figure = meshes.LoadMeshFile("Resources\\Characters\\Figure\\figure.g", nullptr, false);
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    const int32_t figureRef[2] = {figure, 0}, crateRef[2] = {crate, 0};
    auto* skinned = static_cast<RcMesh*>(meshes.GetMeshPart(figureRef));
    ZPMeshResource* rigid = meshes.GetMeshPart(crateRef);
    ASSERT_NE(skinned, nullptr) << log.Text();
    ASSERT_NE(rigid, nullptr);
    EXPECT_FALSE(rigid->SetAnimationFile("Resources\\Characters\\Figure\\figure_idle.anm")) << "no bones";
    ASSERT_TRUE(skinned->SetAnimationFile("Resources\\Characters\\Figure\\figure_idle.anm")) << log.Text();
    // There is one entry per bone, holding its track's index; a negative value marks a bone the
    // file has no track for, so at least one must be zero or more.
    ASSERT_EQ(skinned->BoneTracks().size(), skinned->boneCount);
    EXPECT_TRUE(std::any_of(skinned->BoneTracks().begin(), skinned->BoneTracks().end(),
                            [](int32_t track) { return track >= 0; }));
    // The same file in other letter case counts as already set, so nothing is bound again and the
    // first spelling stays.
    EXPECT_FALSE(skinned->SetAnimationFile("RESOURCES\\characters\\figure\\FIGURE_IDLE.ANM"));
    EXPECT_STREQ(skinned->GetAnimationFile().GetText(), "Resources\\Characters\\Figure\\figure_idle.anm");
    log.Clear();
    EXPECT_FALSE(skinned->SetAnimationFile("Resources\\missing.anm"));
    EXPECT_TRUE(HasLine(log, "cant load animation file: Resources\\missing.anm")) << log.Text();
    // A failed load does not keep the former animation: the file name is emptied, so the next
    // request is not taken for a repeat.
    EXPECT_STREQ(skinned->GetAnimationFile().GetText(), "");
    // Goes through the manager by mesh id and must reach the same part. An id of -1 is refused.
    EXPECT_TRUE(meshes.SetMeshAnimationFile(figure, "Resources\\Characters\\Figure\\figure_walk.anm"));
    EXPECT_STREQ(skinned->GetAnimationFile().GetText(), "Resources\\Characters\\Figure\\figure_walk.anm");
    EXPECT_FALSE(meshes.SetMeshAnimationFile(-1, "Resources\\Characters\\Figure\\figure_walk.anm"));
    meshes.ReleaseMesh(figure);
    meshes.ReleaseMesh(crate);
}
