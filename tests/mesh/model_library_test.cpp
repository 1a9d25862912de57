// The model library: model and vertex-frame files read and checked, shared
// and released by id, mesh-effect descriptions with their defaults and the
// shared phase, model meshes split into bone batches and laid out as the
// description asks, morph frames, the skeleton palette, and the model objects
// that mesh files hold.
#include "mesh_part_test_support.h"

#include "base/binary_io.h"
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_xmesh_manager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_effect.h"
#include "support/animation_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace mesh_test;

namespace {

// Appends a length-prefixed string. The length counts the terminating zero, so "uv0" goes out as
// the number 4 followed by four bytes. The buffer is returned so that calls can be chained.
AnimationBytes& Text(AnimationBytes& out, const std::string& text)
{
    out.U32(uint32_t(text.size() + 1)).data += text;
    out.data.push_back('\0');
    return out;
}

// Writes the pairs one after another without a count in front. The caller has to write that number
// itself, as ModelBody and ModelFileBytes both do, and it must match the pairs passed here.
AnimationBytes Attributes(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    AnimationBytes out;
    for (const auto& [name, value] : pairs)
    {
        Text(out, name);
        Text(out, value);
    }
    return out;
}

// What a small model object is made of; the tests change one field at a time.
struct ModelShape
{
    // The order matters: the broken-file test replaces vertexnum as entry 2 and trianglesnum as
    // entry 3. Tests that need more attributes append them at the end.
    std::vector<std::pair<std::string, std::string>> attributes = {
        {"name", "tri"}, {"uniquename", "tri"}, {"vertexnum", "3"}, {"trianglesnum", "1"}};
    std::vector<uint32_t> triangles = {0, 1, 2};
    int64_t triangleSize = -1; // the size field of sub-chunk 0, -1: the true one
    // Three corners of a right triangle, x y z for each vertex. They must agree with vertexnum,
    // because the counts in the attributes are not derived from these lists.
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<std::pair<std::string, std::vector<float>>> uvSets = {{"uv0", {0.25f, 0.75f, 1, 0, 0, 1}}};
    std::vector<std::pair<std::string, std::vector<uint32_t>>> colorSets;
    // One stream for each bone a vertex can have, with one byte per vertex. The first byte of
    // every stream belongs to vertex 0.
    std::vector<std::vector<uint8_t>> boneStreams;
    std::vector<std::string> bones;
    // Whether the closing sub-chunk, number 9 with size 0, is written.
    bool end = true;
};

// Builds the bytes of one model object: the attribute count, six floats and seven marker words,
// the attribute strings, and then the sub-chunks 0 (triangles), 1 (positions), 3 (uv sets), 4
// (colours), 5 (bones), 6 (bone streams) and 9 (end). Counts and data come from separate fields of
// the shape, so a test can make them disagree on purpose.
AnimationBytes ModelBody(const ModelShape& shape)
{
    AnimationBytes body;
    body.U32(uint32_t(shape.attributes.size()));
    for (float f : {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        body.F32(f);
    // Marker values that a test can recognise in the stored header. All four bytes of the first
    // word are 0xA0, and the following words differ in their low byte.
    for (int i = 0; i < 7; ++i)
        body.U32(0xA0A0A0A0u + uint32_t(i));
    body.data += Attributes(shape.attributes).data;
    // Written by hand instead of through Chunk so that the size field can be given a false value.
    // By default it is four bytes per index, which makes 12 for the single triangle.
    body.U32(0).U32(shape.triangleSize < 0 ? uint32_t(shape.triangles.size() * 4) : uint32_t(shape.triangleSize));
    for (uint32_t index : shape.triangles)
        body.U32(index);
    body.U32(1).U32(uint32_t(shape.positions.size() * 4));
    for (float f : shape.positions)
        body.F32(f);
    for (const auto& [name, uv] : shape.uvSets)
    {
        AnimationBytes set;
        Text(set, name);
        for (float f : uv)
            set.F32(f);
        body.Chunk(3, set);
    }
    for (const auto& [name, colours] : shape.colorSets)
    {
        AnimationBytes set;
        Text(set, name);
        for (uint32_t c : colours)
            set.U32(c);
        body.Chunk(4, set);
    }
    if (!shape.bones.empty())
    {
        AnimationBytes bones;
        for (size_t b = 0; b < shape.bones.size(); ++b)
        {
            Text(bones, shape.bones[b]);
            // An identity matrix (elements 0, 5, 10 and 15 are 1) with element 12, the x
            // translation, set to the bone number plus one. Bone 0 gets 1 and bone 1 gets 2, so
            // the matrices can be told apart.
            for (int i = 0; i < 16; ++i)
                bones.F32(i == 12 ? float(b + 1) : (i % 5 == 0 ? 1.0f : 0.0f));
        }
        body.Chunk(5, bones);
    }
    for (const auto& stream : shape.boneStreams)
    {
        // The stream is raw bytes with no name and no length of its own; the sub-chunk's size is
        // the only measure of it.
        AnimationBytes bytes;
        bytes.data.assign(stream.begin(), stream.end());
        body.Chunk(6, bytes);
    }
    if (shape.end)
        body.U32(9).U32(0);
    return body;
}

// Wraps model bodies into a whole file: a group chunk (18) with its name as the one attribute,
// then a chunk 17 for each model. The group has to come first, since the tests expect the models
// that follow it to be found in groups[0].
std::vector<uint8_t> ModelFileBytes(const std::vector<AnimationBytes>& models, const char* group = "g")
{
    AnimationBytes file, groupBody;
    groupBody.U32(1).data += Attributes({{"name", group}}).data;
    file.Chunk(18, groupBody);
    for (const AnimationBytes& model : models)
        file.Chunk(17, model);
    return std::vector<uint8_t>(file.data.begin(), file.data.end());
}

// The fixture holds one file read from memory and one library. Members are destroyed in reverse
// order, so the library goes before the file whose models its meshes may have been made from.
class ModelLibraryTest : public MeshPartTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    // The first model of a file read from bytes; null when the read fails.
    const XMeshModel* Read(const std::vector<uint8_t>& bytes)
    {
        std::string error;
        if (!ReadModelFileData(file, bytes.data(), bytes.size(), &error) || file.groups.empty() ||
            file.groups[0]->owned.empty())
            return nullptr;
        // The file keeps ownership. The pointer is good only while the fixture's file member still
        // holds the model, so callers must not delete or outlive it.
        return file.groups[0]->owned[0].get();
    }

    // Copies the vertex buffer out through a read-only lock. With no buffer, or when the lock
    // fails, the result still has vertexCount x stride bytes but they are all zero, so callers can
    // index it and see wrong values instead of a crash.
    std::vector<uint8_t> VertexBytes(const XMeshPart& mesh)
    {
        std::vector<uint8_t> out(size_t(mesh.vertexCount) * mesh.stride);
        void* data = nullptr;
        if (mesh.vertexBuffer && SUCCEEDED(mesh.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
        {
            std::memcpy(out.data(), data, out.size());
            mesh.vertexBuffer->Unlock();
        }
        return out;
    }

    // Looks for the text anywhere within a captured log line, so a test can give just part of a
    // message.
    bool Logged(const std::string& text)
    {
        for (const std::string& line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    ModelFile file;
    ModelLibrary library;
};

// Copies the four bytes instead of casting the pointer, because an offset into packed vertex data
// need not be aligned. There is no range check: offset + 4 must not pass the end of the bytes.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float f = 0.0f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

} // namespace

// Reads a model with one texture added and checks the fields against the bytes written by
// ModelBody, including the places where the reader changes the values it was given.
TEST_F(ModelLibraryTest, AModelObjectKeepsWhatItsChunkSays)
{
    ModelShape shape;
    shape.attributes.push_back({"texnum", "1"});
    shape.attributes.push_back({"texname0", "diffuse"});
    shape.attributes.push_back({"tex0", "Models\\Flag\\cloth"});
    shape.triangleSize = 999; // not used: trianglesnum x 12 bytes are read
    const XMeshModel* model = Read(ModelFileBytes({ModelBody(shape)}));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name, CString("tri"));
    ASSERT_EQ(model->triangles.size(), 1u);
    EXPECT_EQ(model->triangles[0], (std::array<uint32_t, 3>{0, 1, 2}));
    // The collision soup turns each triangle to first, third, second.
    EXPECT_EQ(model->collisionTriangles[0], (std::array<uint32_t, 3>{0, 2, 1}));
    ASSERT_EQ(model->positions.size(), 3u);
    EXPECT_EQ(model->positions[1].x, 1.0f);
    EXPECT_TRUE(model->normals.empty());
    ASSERT_EQ(model->uvSets.size(), 1u);
    // No flip: (u, v) as given.
    EXPECT_EQ(model->uvSets[0].second[0], 0.25f);
    EXPECT_EQ(model->uvSets[0].second[1], 0.75f);
    ASSERT_EQ(model->textures.size(), 1u);
    EXPECT_EQ(model->textures[0].name, CString("diffuse"));
    // The stored path is the attribute's value with "Resources\" put in front and ".t" behind.
    EXPECT_EQ(model->textures[0].path, CString("Resources\\Models\\Flag\\cloth.t"));
    // The attribute count takes 4 bytes and the six floats 24, so byte 28 of the body is the first
    // byte of the marker words.
    EXPECT_EQ(model->header[28], 0xA0);
    // Half of the x range of the positions, which run from 0 to 1. None of the six floats in the
    // header is 0.5, so the value cannot have been copied from there.
    EXPECT_EQ(model->bounds.extents.x, 0.5f);
    EXPECT_EQ(model->id.uid.kind, MODEL_OBJECT_KIND);
}

// Each case damages one thing in a file that is otherwise well formed. The read has to return
// false and also fill in the error text. The huge counts check that sizes are compared with the
// bytes present before they are used.
TEST_F(ModelLibraryTest, BrokenModelFilesFailWithoutReadingPastTheirBytes)
{
    // Takes the bytes by value, so the shortened copy leaves the source as it was. The drop must
    // not exceed the size.
    const auto cut = [](std::vector<uint8_t> bytes, size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    ModelShape many;
    // At 12 bytes a triangle this asks for 1200000000 bytes, while the chunk holds one triangle.
    many.attributes[3] = {"trianglesnum", "100000000"};
    ModelShape wideVertices;
    // Twelve bytes for each position make 48000000000, which does not fit in 32 bits. A size
    // computed in 32 bits would wrap to a smaller number before it was compared.
    wideVertices.attributes[2] = {"vertexnum", "4000000000"};
    ModelShape noEnd;
    noEnd.end = false;
    ModelShape manyTextures;
    manyTextures.attributes.push_back({"texnum", "500000000"});
    ModelShape manyBones;
    // At 64 bytes a matrix this is 4480000000 bytes, again more than 32 bits can hold. One real
    // bone is supplied below so that the bone sub-chunk exists and the count has something to be
    // checked against.
    manyBones.attributes.push_back({"bonesnum", "70000000"});
    manyBones.bones = {"b"};
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"triangle count past the chunk", ModelFileBytes({ModelBody(many)})},
        {"vertex count past the chunk", ModelFileBytes({ModelBody(wideVertices)})},
        {"no end sub-chunk", ModelFileBytes({ModelBody(noEnd)})},
        {"texture count past the attributes", ModelFileBytes({ModelBody(manyTextures)})},
        {"bone count past the chunk", ModelFileBytes({ModelBody(manyBones)})},
        {"chunk cut short", cut(ModelFileBytes({ModelBody(ModelShape())}), 5)},
        {"trailing bytes", [] {
             auto bytes = ModelFileBytes({ModelBody(ModelShape())});
             // One byte is too short for another chunk header, so it can be neither a further
             // chunk nor ignored padding.
             bytes.push_back(1);
             return bytes;
         }()},
    };
    for (const auto& c : cases)
    {
        // A fresh file for each case, so nothing left by an earlier failed read can affect the
        // next one.
        ModelFile broken;
        std::string error;
        EXPECT_FALSE(ReadModelFileData(broken, c.bytes.data(), c.bytes.size(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// A shared load finds an earlier shared load of the same name and adds a reference, while a unique
// load makes a new file each time and is not handed out to later callers.
TEST_F(ModelLibraryTest, ModelFilesAreSharedByNameUnlessUnique)
{
    const ZPUID shared = library.LoadModel("Resources\\Test\\bones45.mdl", false);
    ASSERT_FALSE(shared.IsNull());
    EXPECT_EQ(shared.kind, MODEL_FILE_KIND);
    EXPECT_EQ(library.LoadModel("Resources\\Test\\bones45.mdl", false), shared);
    const ZPUID unique1 = library.LoadModel("Resources\\Test\\bones45.mdl", true);
    const ZPUID unique2 = library.LoadModel("Resources\\Test\\bones45.mdl", true);
    EXPECT_FALSE(unique1 == unique2);
    EXPECT_FALSE(unique1 == shared);
    // Two unique files of the same name now exist as well, and the lookup must still return the
    // shared one.
    EXPECT_EQ(library.LoadModel("Resources\\Test\\bones45.mdl", false), shared);
    // Three shared loads on one file give 3 references. The file count below is also 3, but for
    // another reason: one shared file and two unique ones.
    EXPECT_EQ(ModelLibrary::ResolveFile(shared)->references, 3);
    EXPECT_EQ(library.GetModelFileCount(), 3u);
    // Released three times, the shared file goes; the unique ones stay.
    for (int i = 0; i < 3; ++i)
        library.ReleaseModel(shared);
    EXPECT_EQ(ModelLibrary::ResolveFile(shared), nullptr);
    EXPECT_EQ(library.GetModelGroupCount(shared), 0u);
    EXPECT_EQ(library.GetModelGroupCount(unique1), 1u);
    // An id of another kind is ignored.
    library.ReleaseModel(ZPUID(MODEL_OBJECT_KIND, unique1.object, unique1.serial, unique1.slot));
    EXPECT_NE(ModelLibrary::ResolveFile(unique1), nullptr);
    EXPECT_TRUE(library.LoadModel("Resources\\Test\\missing.mdl", false).IsNull());
    EXPECT_TRUE(Logged("cant open file: Resources\\Test\\missing.mdl"));
}

// A group lookup that succeeds replaces the contents of the caller's list, and one that fails
// leaves the list alone. Callers therefore cannot tell failure by an empty list unless they
// emptied it themselves.
TEST_F(ModelLibraryTest, GroupsAreFoundByExactNameOrIndex)
{
    const ZPUID id = library.LoadModel("Resources\\Test\\bones45.mdl", false);
    // A made-up id that serves as a marker: if it is still there after a call, the call did not
    // write to the list.
    std::vector<ZPUID> models = {ZPUID(1, 2, 3, 4)};
    library.GetModelGroup(id, "BONES45", models);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0], ZPUID(1, 2, 3, 4)); // untouched
    library.GetModelGroup(id, "bones45", models);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(ModelLibrary::ResolveModel(models[0])->name, CString("bones45"));
    std::vector<ZPUID> at;
    CString name;
    library.GetModelGroupAt(id, 0, at, &name);
    EXPECT_EQ(at, models);
    EXPECT_EQ(name, CString("bones45"));
    std::vector<ZPUID> past = {ZPUID()};
    // The file has one group, so index 1 equals the count and is already out of range.
    library.GetModelGroupAt(id, 1, past, nullptr);
    EXPECT_EQ(past.size(), 1u);
}

// Checks the parsed fields together with the vertex stride that follows from them. Position takes
// 12 bytes, a normal 12, each uv set 8 and each colour 4; textures add nothing. With "vertex_uv 2"
// the list grows to three sets, giving 12 + 12 + 3 x 8 = 48. Three bones take three weights and
// four slot bytes, 12 + 4, but a single bone has no weight, so the last case is 12 + 4 + 12 = 28.
TEST_F(ModelLibraryTest, DescriptionKeywordsAndDefaults)
{
    const struct
    {
        const char* text;
        int32_t type;
        uint8_t normal;
        int32_t bones;
        size_t uvs, colours, textures;
        uint32_t stride;
    } cases[] = {
        {"", 0, 1, 0, 0, 0, 0, 24},
        {"vertex_uv 2 = second", 0, 1, 0, 3, 0, 0, 48},
        {"meshtype = bones\nbonespervertex = 3\nnormal = 0", 1, 0, 3, 0, 0, 0, 12 + 12 + 4},
        {"meshtype = morph\nvertex_color 0 = diffuse\ntexture 1 = detail", 2, 1, 0, 0, 1, 2, 28},
        {"unknown words = 5 meshtype = bones bonespervertex = 1", 1, 1, 1, 0, 0, 0, 28},
    };
    for (const auto& c : cases)
    {
        MeshEffectDescription description;
        // The text is passed with its length, without the terminating zero. Settings may share a
        // line and unknown words are skipped, as the last case shows.
        ApplyMeshEffectText(description, c.text, int32_t(std::strlen(c.text)));
        EXPECT_EQ(description.meshType, c.type) << c.text;
        EXPECT_EQ(description.normal, c.normal) << c.text;
        EXPECT_EQ(description.bonesPerVertex, c.bones) << c.text;
        EXPECT_EQ(description.uvNames.size(), c.uvs) << c.text;
        EXPECT_EQ(description.colorNames.size(), c.colours) << c.text;
        EXPECT_EQ(description.textureNames.size(), c.textures) << c.text;
        EXPECT_EQ(description.textures.size(), c.textures) << c.text;
        EXPECT_EQ(ModelVertexStride(description), c.stride) << c.text;
    }
    MeshEffectDescription second;
    const char* text = "vertex_uv 2 = second";
    ApplyMeshEffectText(second, text, int32_t(std::strlen(text)));
    // Setting index 2 alone creates the entries below it with empty names.
    EXPECT_EQ(second.uvNames[0], CString(""));
    EXPECT_EQ(second.uvNames[1], CString(""));
    EXPECT_EQ(second.uvNames[2], CString("second"));
}

// Loading by name counts references in the same way as model files do, but a file that cannot be
// found behaves differently: the caller still gets a valid id.
TEST_F(ModelLibraryTest, DescriptionsAreSharedByExactNameAndDestroyedByTheLastRelease)
{
    const ZPUID id = library.LoadEffectDescription("Resources\\Test\\skinned1.mfx");
    EXPECT_EQ(library.LoadEffectDescription("Resources\\Test\\skinned1.mfx"), id);
    MeshEffectDescription* description = ModelLibrary::ResolveDescription(id);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->references, 2);
    EXPECT_EQ(description->meshType, 1);
    EXPECT_NE(description->effect, nullptr);
    // Another letter case is another description.
    const ZPUID other = library.LoadEffectDescription("Resources\\Test\\SKINNED1.mfx");
    EXPECT_FALSE(other == id);
    library.ReleaseEffectDescription(id);
    EXPECT_NE(ModelLibrary::ResolveDescription(id), nullptr);
    library.ReleaseEffectDescription(id);
    EXPECT_EQ(ModelLibrary::ResolveDescription(id), nullptr);
    // A missing file still gives a description with the defaults.
    const ZPUID missing = library.LoadEffectDescription("Resources\\Test\\none.mfx");
    ASSERT_NE(ModelLibrary::ResolveDescription(missing), nullptr);
    EXPECT_EQ(ModelLibrary::ResolveDescription(missing)->meshType, 0);
}

// The phase is shared state outside any description. BindEffect first adds 0.005 to it, wraps the
// result and then sends it to the effect. From 0.99 it goes to 0.995, but from 0.998 the sum is
// 1.003, so zero is sent and the excess of 0.003 is dropped.
TEST_F(ModelLibraryTest, ThePhaseSteppedPastOneGoesBackToZero)
{
    const ZPUID id = library.LoadEffectDescription("Resources\\Models\\Flag\\flag.mfx");
    MeshEffectDescription* description = ModelLibrary::ResolveDescription(id);
    ASSERT_NE(description, nullptr);
    ASSERT_NE(description->effect, nullptr);
    D3DXHANDLE parameter = description->effect->GetParameterBySemantic(nullptr, "ANIMPARAM");
    ASSERT_NE(parameter, nullptr);
    const struct
    {
        float before;
        float sent;
    } cases[] = {{0.0f, 0.005f}, {0.5f, 0.505f}, {0.99f, 0.995f}, {0.998f, 0.0f}};
    for (const auto& c : cases)
    {
        SetAnimationPhase(c.before);
        EXPECT_EQ(BindEffect(*description), 1u);
        // BindEffect leaves the effect begun and returns its pass count. The caller has to end it,
        // otherwise the next round would begin an effect that is still open.
        description->effect->End();
        D3DXVECTOR4 value = {};
        description->effect->GetVector(parameter, &value);
        EXPECT_NEAR(value.x, c.sent, 1e-6f) << c.before;
        EXPECT_NEAR(GetAnimationPhase(), c.sent, 1e-6f) << c.before;
        EXPECT_LE(GetAnimationPhase(), 1.0f);
    }
    // A description without an effect binds no pass.
    MeshEffectDescription none;
    EXPECT_EQ(BindEffect(none), 0u);
}

// The model has 45 triangles, each tied to a bone of its own, so the number of bones in a batch is
// also its number of triangles.
TEST_F(ModelLibraryTest, SkinnedModelsAreCutIntoBatchesOfAtMostTwentyBones)
{
    const ZPUID file = library.LoadModel("Resources\\Test\\bones45.mdl", false);
    std::vector<ZPUID> models;
    library.GetModelGroupAt(file, 0, models, nullptr);
    ASSERT_EQ(models.size(), 1u);
    const ZPUID skinned = library.LoadEffectDescription("Resources\\Test\\skinned1.mfx");
    std::vector<ZPUID> meshes;
    ASSERT_TRUE(library.MakeModelMeshes(models[0], skinned, meshes));
    // The limit is 20, yet the batches stop at 18: with 18 slots taken, a triangle that brought
    // three new bones would need 21.
    const std::vector<size_t> bones = {18, 18, 9};
    ASSERT_EQ(meshes.size(), bones.size());
    for (size_t i = 0; i < meshes.size(); ++i)
    {
        auto* mesh = dynamic_cast<XMeshPartSkinned*>(ModelLibrary::ResolveMesh(meshes[i]));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->boneNames.size(), bones[i]);
        EXPECT_EQ(mesh->vertexCount, 3 * bones[i]);
        EXPECT_EQ(mesh->stride, 36u);
        // Each vertex names its triangle's bone by its palette slot.
        const std::vector<uint8_t> bytes = VertexBytes(*mesh);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        {
            // The slots directly follow the 12 bytes of position here, as there are no weights in
            // between.
            const uint8_t* slots = bytes.data() + v * mesh->stride + 12;
            // Slot numbers start again at 0 in every mesh, while the bone name comes from the
            // whole model. In mesh 1, vertex 7 has slot 7 / 3 = 2 and its bone is 18 + 2,
            // "bone20". Numbers below ten are padded to two digits.
            EXPECT_EQ(slots[0], v / 3) << "mesh " << i << " vertex " << v;
            EXPECT_EQ(mesh->boneNames[slots[0]], CString(("bone" + std::string(i * 18 + v / 3 < 10 ? "0" : "") +
                                                          std::to_string(i * 18 + v / 3))
                                                             .c_str()));
        }
    }
    // The same model under the same description shares the meshes.
    std::vector<ZPUID> again;
    ASSERT_TRUE(library.MakeModelMeshes(models[0], skinned, again));
    EXPECT_EQ(again, meshes);
    // Asking again returned the same ids and added a reference to the mesh, so each successful
    // request needs its own release.
    EXPECT_EQ(ModelLibrary::ResolveMesh(meshes[0])->references, 2);
    EXPECT_EQ(library.GetModelMeshCount(), 3u);
    // A static description gives one mesh with every triangle.
    MeshEffectDescription plain;
    std::vector<ZPUID> one;
    ASSERT_TRUE(library.MakeModelMeshes(models[0], plain.id.uid, one));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(ModelLibrary::ResolveMesh(one[0])->triangleCount, 45u);
    EXPECT_EQ(ModelLibrary::ResolveMesh(one[0])->GetKind(), 3);
    // Ids of other kinds make nothing.
    EXPECT_FALSE(library.MakeModelMeshes(skinned, models[0], one));
}

// Follows unusual bone numbers through the two places where they are used: first when palette
// slots are given out, then when the slot bytes of a vertex are written. The two treat a number
// past the model's bones differently.
TEST_F(ModelLibraryTest, BoneNumbersOutsideTheModelOrThePaletteAndNoBone)
{
    ModelShape shape;
    shape.attributes.push_back({"bonesnum", "2"});
    // Matches the two streams below. The numbers in them refer to the model's own bones, here 0
    // for "a" and 1 for "b".
    shape.attributes.push_back({"bonespervertex", "2"});
    shape.bones = {"a", "b"};
    // Vertex 0: bone 1 and no bone; vertex 1: bone 0 and bone 7 (past the
    // model's bones); vertex 2: no bone at all.
    shape.boneStreams = {{1, 0, 255}, {255, 7, 255}};
    const XMeshModel* model = Read(ModelFileBytes({ModelBody(shape)}));
    ASSERT_NE(model, nullptr);
    MeshEffectDescription description;
    const char* text = "meshtype = bones\nbonespervertex = 2\nnormal = 0";
    ApplyMeshEffectText(description, text, int32_t(std::strlen(text)));
    std::vector<ZPUID> meshes;
    ASSERT_TRUE(library.MakeModelMeshes(model->id.uid, description.id.uid, meshes));
    ASSERT_EQ(meshes.size(), 1u);
    auto* mesh = dynamic_cast<XMeshPartSkinned*>(ModelLibrary::ResolveMesh(meshes[0]));
    ASSERT_NE(mesh, nullptr);
    // Bones 1, 0 and 7 take slots in the order met; 255 takes none.
    ASSERT_EQ(mesh->boneNames.size(), 3u);
    EXPECT_EQ(mesh->boneNames[0], CString("b"));
    EXPECT_EQ(mesh->boneNames[1], CString("a"));
    // Bone 7 still takes a slot although the model has no such bone; its name stays empty.
    EXPECT_EQ(mesh->boneNames[2], CString(""));
    // Position, two weights, four slots.
    ASSERT_EQ(mesh->stride, 12u + 8u + 4u);
    const std::vector<uint8_t> bytes = VertexBytes(*mesh);
    // The model supplies no weights, and the expected result is full weight on the first bone and
    // none on the second. The slot bytes start at 12 + 8 = 20. Vertex 1 names bone 0, which sits
    // at slot 1, and then bone 7, which is past the bone count and is written as 0.
    const struct
    {
        uint32_t vertex;
        uint8_t slots[4];
        float weights[2];
    } cases[] = {
        // Stream 1 entry 255 is past the bone count: 0; streams 2 and 3 are
        // all 0, and bone 0 sits at slot 1.
        {0, {0, 0, 1, 1}, {1.0f, 0.0f}},
        {1, {1, 0, 1, 1}, {1.0f, 0.0f}},
        {2, {0, 0, 1, 1}, {1.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        const uint8_t* vertex = bytes.data() + c.vertex * mesh->stride;
        EXPECT_EQ(FloatAt(bytes, c.vertex * mesh->stride + 12), c.weights[0]);
        EXPECT_EQ(FloatAt(bytes, c.vertex * mesh->stride + 16), c.weights[1]);
        EXPECT_EQ(vertex[20], c.slots[0]) << c.vertex;
        EXPECT_EQ(vertex[21], c.slots[1]) << c.vertex;
    }
}

// Five bones do not fit the four slot bytes of a vertex, so the request fails as a whole, adds
// nothing to the caller's list and leaves a message in the log.
TEST_F(ModelLibraryTest, MoreThanFourBonesPerVertexAreRefused)
{
    const XMeshModel* model = Read(ModelFileBytes({ModelBody(ModelShape())}));
    ASSERT_NE(model, nullptr);
    MeshEffectDescription description;
    const char* text = "meshtype = bones\nbonespervertex = 5";
    ApplyMeshEffectText(description, text, int32_t(std::strlen(text)));
    std::vector<ZPUID> meshes;
    EXPECT_FALSE(library.MakeModelMeshes(model->id.uid, description.id.uid, meshes));
    EXPECT_TRUE(meshes.empty());
    EXPECT_TRUE(Logged("bones per vertex"));
}

// Each triangle has three vertices of its own and all the counts are multiples of three, so every
// vertex ends up in the mesh. The change from 16-bit to 32-bit indices lies between 65532 and
// 65535 vertices: the mesh with exactly 65535 already uses the wide ones.
TEST_F(ModelLibraryTest, IndexSizeFollowsTheVertexCount)
{
    const struct
    {
        uint32_t vertices;
        bool index32;
    } cases[] = {{1002, false}, {65532, false}, {65535, true}, {70002, true}};
    for (const auto& c : cases)
    {
        XMeshModel model;
        model.vertexnum = c.vertices;
        model.positions.assign(c.vertices, Vector3());
        for (uint32_t v = 0; v + 2 < c.vertices; v += 3)
            model.triangles.push_back({v, v + 1, v + 2});
        MeshEffectDescription description;
        std::vector<ZPUID> meshes;
        ASSERT_TRUE(library.MakeModelMeshes(model.id.uid, description.id.uid, meshes));
        ASSERT_EQ(meshes.size(), 1u) << c.vertices;
        const XMeshPart* mesh = ModelLibrary::ResolveMesh(meshes[0]);
        EXPECT_EQ(mesh->vertexCount, c.vertices - c.vertices % 3);
        EXPECT_EQ(mesh->index32, c.index32) << c.vertices;
        D3DINDEXBUFFER_DESC desc = {};
        ASSERT_TRUE(mesh->indexBuffer);
        mesh->indexBuffer->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16);
        // For example, 65532 vertices give 131064 bytes of 16-bit indices, and 65535 give 262140
        // bytes of 32-bit ones.
        EXPECT_EQ(desc.Size, mesh->triangleCount * 3 * (c.index32 ? 4u : 2u));
        // This was the only reference, so the mesh is destroyed and its id no longer resolves. The
        // model and description of this round can then go without leaving it behind.
        library.ReleaseModelMeshPart(meshes[0]);
        EXPECT_EQ(ModelLibrary::ResolveMesh(meshes[0]), nullptr);
    }
}

// A set name that the model lacks does not make the mesh fail. If the model has other sets of that
// sort, its first one is used; without any colour set the vertices become opaque white. A message
// is logged in these cases.
TEST_F(ModelLibraryTest, MissingColourAndUvSetsFallBackWithAMessage)
{
    ModelShape withColour;
    withColour.colorSets = {{"first", {0x11223344u, 0x55667788u, 0x99AABBCCu}}};
    const struct
    {
        ModelShape shape;
        const char* text;
        uint32_t colour0;
        float u0;
        const char* message;
    } cases[] = {
        {withColour, "vertex_color 0 = diffuse\nvertex_uv 0 = uv0\nnormal = 0", 0x11223344u, 0.25f,
         "error MakeMesh, not found color \"diffuse\" in model \" : tri\" for material \"\""},
        {ModelShape(), "vertex_color 0 = diffuse\nvertex_uv 0 = uv0\nnormal = 0", 0xFFFFFFFFu, 0.25f,
         "not found color \"diffuse\""},
        {withColour, "vertex_color 0 = first\nvertex_uv 0 = other\nnormal = 0", 0x11223344u, 0.25f,
         "error MakeMesh, not found uv set \"other\" in model \" : tri\" for material \"\""},
    };
    for (const auto& c : cases)
    {
        // The second case looks for text that is also part of the first case's message, so without
        // clearing the log it could pass on the old line.
        log.Clear();
        ModelFile one;
        std::string error;
        const std::vector<uint8_t> bytes = ModelFileBytes({ModelBody(c.shape)});
        ASSERT_TRUE(ReadModelFileData(one, bytes.data(), bytes.size(), &error)) << error;
        const XMeshModel& model = *one.groups[0]->owned[0];
        MeshEffectDescription description;
        ApplyMeshEffectText(description, c.text, int32_t(std::strlen(c.text)));
        std::vector<ZPUID> meshes;
        ASSERT_TRUE(library.MakeModelMeshes(model.id.uid, description.id.uid, meshes)) << c.text;
        const XMeshPart& mesh = *ModelLibrary::ResolveMesh(meshes[0]);
        // Position, colour and one uv pair in this order, which puts the colour at byte 12 and u
        // at byte 16.
        ASSERT_EQ(mesh.stride, 12u + 4u + 8u);
        const std::vector<uint8_t> vertices = VertexBytes(mesh);
        EXPECT_EQ(U32At(vertices, 12), c.colour0) << c.text;
        EXPECT_EQ(FloatAt(vertices, 16), c.u0) << c.text;
        EXPECT_TRUE(Logged(c.message)) << c.text;
    }
}

// The steps build on each other and must run in this order. A new frame set or a different frame
// number marks the mesh as changed; a new weight or value does not, as neither alters which frames
// belong in the buffers.
TEST_F(ModelLibraryTest, MorphFramesSetTheChangedFlagOnlyWhenTheyChange)
{
    XMeshPartMorph mesh;
    const ZPUID a(FRAME_SET_KIND, 1, 2, 3), b(FRAME_SET_KIND, 1, 5, 6);
    const struct
    {
        const char* step;
        std::function<void()> apply;
        bool changed;
    } steps[] = {
        {"new frame set", [&] { mesh.SetMorphTarget(0, a); }, true},
        {"same frame set", [&] { mesh.SetMorphTarget(0, a); }, false},
        {"same frames as the target set", [&] { mesh.SetMorphFrames(0, 0, 1, 0.5f); }, false},
        {"new frame A", [&] { mesh.SetMorphFrames(0, 2, 1, 0.5f); }, true},
        {"new frame B", [&] { mesh.SetMorphFrames(0, 2, 3, 0.5f); }, true},
        {"only the weight", [&] { mesh.SetMorphFrames(0, 2, 3, 0.9f); }, false},
        {"a value", [&] { mesh.SetMorphValue(0, 4.0f); }, false},
        {"another frame set", [&] { mesh.SetMorphTarget(0, b); }, true},
    };
    for (const auto& s : steps)
    {
        // Cleared before each step, so the check sees only what that step did.
        mesh.changed = 0;
        s.apply();
        EXPECT_EQ(mesh.changed != 0, s.changed) << s.step;
    }
    // Attaching set b moved the frames back from 2 and 3 to 0 and 1, the same pair that attaching
    // set a had chosen. The value set in the step before survives.
    EXPECT_EQ(mesh.targets[0].frameA, 0u);
    EXPECT_EQ(mesh.targets[0].frameB, 1u);
    EXPECT_EQ(mesh.targets[0].value, 4.0f);
    EXPECT_EQ(mesh.GetKind(), 2);
}

// The two frames being blended live in separate buffers: frame A is written over the positions and
// normals in the mesh's own vertex buffer, frame B goes to the morph buffer. An update writes only
// when the changed flag is set and the frame set can still be found, and it clears the flag
// afterwards.
TEST_F(ModelLibraryTest, MorphUpdatesWriteFramesAIntoTheMeshAndBIntoTheMorphStream)
{
    const ZPUID file = library.LoadModel("Resources\\Models\\Flag\\flag.mdl", false);
    std::vector<ZPUID> models;
    library.GetModelGroup(file, "flag", models);
    ASSERT_EQ(models.size(), 1u);
    const ZPUID description = library.LoadEffectDescription("Resources\\Models\\Flag\\flag.mfx");
    std::vector<ZPUID> meshes;
    ASSERT_TRUE(library.MakeModelMeshes(models[0], description, meshes));
    ASSERT_EQ(meshes.size(), 1u);
    auto* mesh = dynamic_cast<XMeshPartMorph*>(ModelLibrary::ResolveMesh(meshes[0]));
    ASSERT_NE(mesh, nullptr);
    const ZPUID frames = library.LoadVertexFrames("Resources\\Models\\Flag\\flag.vfr");
    ASSERT_FALSE(frames.IsNull());
    // This second load adds a reference, which is why two releases are needed further down.
    EXPECT_EQ(library.LoadVertexFrames("Resources\\Models\\Flag\\flag.vfr"), frames);
    std::vector<ZPUID> sets;
    ASSERT_TRUE(library.GetVertexFrameSets(frames, sets));
    ASSERT_EQ(sets.size(), 1u);
    const VertexFrameSet* set = ModelLibrary::ResolveFrameSet(sets[0]);
    ASSERT_EQ(set->frames, 10u);
    // Nothing is attached yet: no update.
    EXPECT_FALSE(library.UpdateMorphFrames(meshes[0]));
    ASSERT_TRUE(library.AttachVertexFrames(meshes[0], 0, frames));
    // The first argument is a model id, not a mesh id, and is refused.
    EXPECT_FALSE(library.AttachVertexFrames(models[0], 0, frames));
    ASSERT_TRUE(library.SetModelMeshFrames(meshes[0], 0, 3, 7, 0.25f));
    ASSERT_TRUE(library.UpdateMorphFrames(meshes[0]));
    EXPECT_EQ(mesh->changed, 0);
    // Unchanged: nothing more to write.
    EXPECT_FALSE(library.UpdateMorphFrames(meshes[0]));
    const std::vector<uint8_t> vertices = VertexBytes(*mesh);
    std::vector<uint8_t> morph(size_t(mesh->vertexCount) * mesh->morphStride);
    void* data = nullptr;
    ASSERT_TRUE(SUCCEEDED(mesh->morphBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)));
    std::memcpy(morph.data(), data, morph.size());
    mesh->morphBuffer->Unlock();
    for (uint32_t i = 0; i < mesh->vertexCount; i += 7)
    {
        // Mesh vertices need not be in the model's order. The frames are stored by model vertex,
        // so the mesh index has to be translated before comparing. Every seventh vertex is taken
        // as a sample.
        const uint32_t v = mesh->sourceVertices[i];
        EXPECT_EQ(FloatAt(vertices, i * mesh->stride + 8), set->positions[3][v].z) << i;
        EXPECT_EQ(FloatAt(vertices, i * mesh->stride + uint32_t(mesh->normalOffset)), set->normals[3][v].x) << i;
        // The morph stream has its own stride and layout: the position at 0 and the normal at 12,
        // so z is at byte 8 and the normal's x at byte 12.
        EXPECT_EQ(FloatAt(morph, i * mesh->morphStride + 8), set->positions[7][v].z) << i;
        EXPECT_EQ(FloatAt(morph, i * mesh->morphStride + 12), set->normals[7][v].x) << i;
    }
    library.ReleaseVertexFrames(frames);
    library.ReleaseVertexFrames(frames);
    EXPECT_EQ(ModelLibrary::ResolveFrames(frames), nullptr);
    // The frame set went with its file: the mesh no longer updates.
    library.SetModelMeshFrames(meshes[0], 0, 1, 2, 0.0f);
    EXPECT_FALSE(library.UpdateMorphFrames(meshes[0]));
}

namespace {

// A skeleton with one known name, "bone01" at index 1; other names give -1. Its matrix is a pure
// translation of 10 times the index along y, so bone 1 moves by 10.
class TwoBones : public ModelSkeleton
{
public:
    int32_t FindBone(const char* boneName) override { return std::strcmp(boneName, "bone01") == 0 ? 1 : -1; }
    bool GetBoneMatrix(int32_t bone, Matrix4& out) override
    {
        out.SetIdentity();
        out(3, 1) = float(10 * bone);
        return true;
    }
};

} // namespace

// Each palette entry combines the inverse bind matrix with the skeleton's current bone matrix. The
// inverse moves x by -2 and the bone moves y by 10, so the two parts can be read separately in the
// last row of the result.
TEST_F(ModelLibraryTest, ThePaletteFollowsALiveSkeletonAndIsIdentityOtherwise)
{
    XMeshPartSkinned mesh;
    mesh.SetBoneCount(2);
    Matrix4 inverse;
    inverse(3, 0) = -2.0f;
    mesh.SetBone(0, "bone01", inverse);
    mesh.SetBone(1, "missing", inverse);
    TwoBones bones;
    int alive = 0;
    ModelSkeletonRecord record;
    // The record's id tells whether the skeleton is still alive. The address registered is just a
    // local variable standing for the owner.
    record.id = g_objectRegistry->Add(&alive, 9);
    record.skeleton = &bones;
    const Matrix4 world;
    mesh.UpdateBounds(world, &record);
    EXPECT_EQ(mesh.palette[0](3, 0), -2.0f);
    EXPECT_EQ(mesh.palette[0](3, 1), 10.0f);
    // A bone the skeleton does not have stays at its inverse bind.
    EXPECT_EQ(mesh.palette[1](3, 0), -2.0f);
    EXPECT_EQ(mesh.palette[1](3, 1), 0.0f);
    // The skeleton object itself still exists and its pointer is still in the record. Removing the
    // id alone must be enough to stop its use and reset both entries, including the one that had
    // kept its inverse bind.
    g_objectRegistry->Remove(record.id);
    mesh.UpdateBounds(world, &record);
    EXPECT_EQ(mesh.palette[0], Matrix4());
    EXPECT_EQ(mesh.palette[1], Matrix4());
}

// Models inside a mesh file belong to the manager's entry for that file. The entry is counted as a
// whole: a load through a model index adds a reference to it, and releasing by a model's id takes
// one away.
TEST_F(ModelLibraryTest, MeshFilesHoldTheirModelObjects)
{
    ZP_MESH_MANAGER meshes;
    ZPUID model;
    ASSERT_TRUE(meshes.LoadModelUid("Resources\\Test\\with_model.g", false, 0, model));
    // The model carries the number of its entry, which gives the way back from a model id to the
    // file and its sibling models.
    const int32_t meshId = ModelLibrary::ResolveModel(model)->meshId;
    ASSERT_GE(meshId, 0);
    EXPECT_EQ(meshes.GetModelUid(meshId, 0), model);
    const XMeshModel* found = ModelLibrary::ResolveModel(meshes.GetModelUid(meshId, 0));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, CString("marker"));
    EXPECT_EQ(found->fileName, CString("Resources\\Test\\with_model.g"));
    EXPECT_EQ(found->meshIndex, 0);
    ASSERT_EQ(found->colorSets.size(), 1u);
    EXPECT_EQ(meshes.GetSiblingModelCount(model), 1);
    EXPECT_EQ(meshes.GetSiblingModelUid(model, 0), model);
    // A device loss and restore read the file again and keep the same model.
    meshes.Process_DeviceLost();
    meshes.Process_DeviceRestored();
    EXPECT_EQ(meshes.GetEntry(meshId)->models.size(), 1u);
    EXPECT_EQ(meshes.GetModelUid(meshId, 0), model);
    // An index equal to the count is invalid.
    EXPECT_TRUE(meshes.GetModelUid(meshId, 1).IsNull());
    EXPECT_TRUE(meshes.GetSiblingModelUid(model, 1).IsNull());
    EXPECT_TRUE(meshes.GetModelUid(meshId + 5, 0).IsNull());
    // A second load shares the entry; a bad index releases it again.
    ZPUID none;
    EXPECT_FALSE(meshes.LoadModelUid("Resources\\Test\\with_model.g", false, 1, none));
    EXPECT_TRUE(none.IsNull());
    // The failed load must not leave a reference behind, or the entry would outlive the two
    // releases at the end.
    EXPECT_EQ(meshes.GetEntry(meshId)->references, 1);
    ZPUID again;
    ASSERT_TRUE(meshes.LoadModelUid("Resources\\Test\\with_model.g", false, 0, again));
    EXPECT_EQ(again, model);
    EXPECT_EQ(meshes.GetEntry(meshId)->references, 2);
    meshes.ReleaseModelMesh(model);
    EXPECT_EQ(meshes.GetEntry(meshId)->references, 1);
    meshes.ReleaseModelMesh(model);
    EXPECT_EQ(meshes.GetEntry(meshId), nullptr);
    // The model goes together with the last reference to its entry, and queries with the stale id
    // give zero instead of failing.
    EXPECT_EQ(ModelLibrary::ResolveModel(model), nullptr);
    EXPECT_EQ(meshes.GetSiblingModelCount(model), 0);
    EXPECT_FALSE(meshes.LoadModelUid("Resources\\Test\\missing.g", false, 0, none));
    EXPECT_TRUE(Logged("file not found: Resources\\Test\\missing.g"));
}

// The mesh objects and their ids live through a device loss; just the Direct3D resources are
// dropped and later built again from the model. That is why the model must still exist at the time
// of the restore.
TEST_F(ModelLibraryTest, ADeviceLossReleasesTheBuffersAndARestoreMakesThemAgain)
{
    const ZPUID file = library.LoadModel("Resources\\Test\\bones45.mdl", false);
    std::vector<ZPUID> models;
    library.GetModelGroupAt(file, 0, models, nullptr);
    ASSERT_EQ(models.size(), 1u);
    const ZPUID skinned = library.LoadEffectDescription("Resources\\Test\\skinned1.mfx");
    std::vector<ZPUID> meshes;
    ASSERT_TRUE(library.MakeModelMeshes(models[0], skinned, meshes));
    ASSERT_EQ(meshes.size(), 3u);
    // The reference stays valid during the loss and restore because the mesh object is not
    // replaced. This is the third batch, with 9 bones and 27 vertices.
    const XMeshPart& last = *ModelLibrary::ResolveMesh(meshes[2]);
    const std::vector<uint8_t> before = VertexBytes(last);
    library.Process_DeviceLost();
    for (const ZPUID& id : meshes)
    {
        const XMeshPart* mesh = ModelLibrary::ResolveMesh(id);
        EXPECT_EQ(mesh->vertexBuffer, nullptr);
        EXPECT_EQ(mesh->indexBuffer, nullptr);
        EXPECT_EQ(mesh->declaration.GetDeclaration(), nullptr);
    }
    library.Process_DeviceRestored();
    for (const ZPUID& id : meshes)
    {
        const XMeshPart* mesh = ModelLibrary::ResolveMesh(id);
        EXPECT_NE(mesh->vertexBuffer, nullptr);
        EXPECT_NE(mesh->indexBuffer, nullptr);
        EXPECT_NE(mesh->declaration.GetDeclaration(), nullptr);
    }
    // Rebuilding has to give the same bytes, so the split into batches and the slot numbers must
    // come out the same as the first time.
    EXPECT_EQ(VertexBytes(last), before);
    // A mesh whose model is gone stays without buffers.
    library.Process_DeviceLost();
    // Released between loss and restore, so the mesh still resolves but has no source to be
    // rebuilt from.
    library.ReleaseModel(file);
    library.Process_DeviceRestored();
    EXPECT_EQ(ModelLibrary::ResolveMesh(meshes[0])->vertexBuffer, nullptr);
}
