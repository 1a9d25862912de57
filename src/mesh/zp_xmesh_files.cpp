// Model files, their model objects and vertex-frame files: the readers and
// the model library's operations on them. Every count is checked against
// the bytes that are really there before anything is sized by it.

#include "mesh/zp_xmesh_manager.h"
#include "mesh/zp_mesh_manager.h"

#include "base/binary_io.h"
#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_resource_reader.h"

#include <cstdio>
#include <cstring>

// Turns chunked binary data into model files and vertex-frame files, and keeps the loaded ones in
// lists shared by name. ReadModelFileData and ReadVertexFrameData walk the outer chunks;
// ReadModelObject parses one model and also serves mesh files. The loaders read a resource, parse
// it into a new object and add it to the library only when parsing succeeded. Callers receive
// registry ids instead of pointers, and each later call resolves its id again. A load that
// returned an id is paired with one release, and the last release destroys the file with all it
// owns.
ModelRegistered::ModelRegistered(void* address, uint32_t kind)
{
    if (g_objectRegistry)
        uid = g_objectRegistry->Add(address, kind);
}

ModelRegistered::~ModelRegistered()
{
    // A null uid means that the constructor found no registry, so there is no entry to take back.
    if (g_objectRegistry && !uid.IsNull())
        g_objectRegistry->Remove(uid);
}

namespace {

// Returning false lets a reader report and leave in one statement. The error pointer may be null,
// as it is when ReadMeshFileModel calls.
bool Fail(std::string* error, const char* what)
{
    if (error)
        *error = what;
    return false;
}

bool ReadXMeshF32(BinaryReader& reader, float& out)
{
    uint32_t word = 0;
    if (!reader.ReadU32(word))
        return false;
    // The bits are copied unchanged, so the word 0x3F800000 becomes 1.0f. On a short read the
    // function has already left and out keeps its old value.
    std::memcpy(&out, &word, 4);
    return true;
}

bool ReadXMeshVector(BinaryReader& reader, Vector3& out)
{
    // The && chain fixes the file order x, y, z and stops at the first short read, which can leave
    // out partly written.
    return ReadXMeshF32(reader, out.x) && ReadXMeshF32(reader, out.y) && ReadXMeshF32(reader, out.z);
}

// A u32 length and that many bytes, taken up to the first zero byte.
bool ReadText(BinaryReader& reader, CString& out)
{
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    // The length is compared with the remaining bytes before the span is taken, so an oversized
    // length fails here.
    if (!reader.ReadU32(length) || length > reader.GetRemaining() || !(bytes = reader.ReadSpan(length)))
        return false;
    const char* text = reinterpret_cast<const char*>(bytes);
    // strnlen never looks past the stored length, so the text needs no terminator in the file; the
    // std::string supplies the one c_str needs. Eight bytes holding "bone", a zero and three more
    // bytes give "bone".
    out = std::string(text, strnlen(text, length)).c_str();
    return true;
}

bool ReadAttributes(BinaryReader& reader, uint32_t count, ZP_ATTRIBUTES& out)
{
    // Each pair takes at least its two lengths.
    if (uint64_t(count) * 8 > reader.GetRemaining())
        return false;
    const size_t start = reader.GetPosition();
    // A span of zero bytes gives the address of the current position without moving the reader.
    const uint8_t* at = reader.ReadSpan(0);
    if (!at)
        return false;
    AttributeMemoryStream stream(at, uint32_t(reader.GetRemaining()));
    const uint64_t before = stream.GetRemaining();
    if (!out.Load(count, stream))
        return false;
    // The attribute loader consumed bytes through its own stream, so the reader still stands at
    // start and must be moved by the same amount. With 100 bytes before and 60 left after, it
    // lands on start + 40.
    return reader.Seek(start + size_t(before - stream.GetRemaining()));
}

int32_t AttributeInt(ZP_ATTRIBUTES& attributes, const char* name)
{
    // A missing attribute counts as 0, so a count that the file leaves out becomes an empty count
    // and not an error.
    return attributes.Find(name) >= 0 ? attributes.GetInt(name) : 0;
}

bool ReadVectors(BinaryReader& reader, uint32_t count, std::vector<Vector3>& out)
{
    // The product is formed in 64 bits because a large count times 12 would wrap in 32. 1000
    // vectors need 12000 bytes, and the list is sized only after that test.
    if (uint64_t(count) * 12 > reader.GetRemaining())
        return false;
    out.assign(count, Vector3());
    for (Vector3& v : out)
        if (!ReadXMeshVector(reader, v))
            return false;
    return true;
}

// The count is 64 bits wide so that callers can pass products such as two floats a vertex without
// wrapping.
bool ReadFloats(BinaryReader& reader, uint64_t count, std::vector<float>& out)
{
    if (count * 4 > reader.GetRemaining())
        return false;
    out.assign(size_t(count), 0.0f);
    for (float& f : out)
        if (!ReadXMeshF32(reader, f))
            return false;
    return true;
}

bool ReadMatrix(BinaryReader& reader, Matrix4& out)
{
    // The elements are filled in the order they are stored. A short read leaves the matrix half
    // filled, so the caller has to drop it.
    for (float& f : out.m)
        if (!ReadXMeshF32(reader, f))
            return false;
    return true;
}

uint32_t Limited(int32_t value)
{
    // A plain cast would turn -1 into 4294967295; negative counts become 0 instead.
    return value < 0 ? 0u : uint32_t(value);
}

} // namespace

// Reads a 56-byte header, then the attributes, then sub-chunks up to the one with id 9. The counts
// from the attributes size the sub-chunks, so the attributes must come first. On failure the model
// stays partly filled and the callers discard it. Bytes after the end marker are left for the
// caller to judge.
bool ReadModelObject(XMeshModel& model, BinaryReader& chunk, std::string* error)
{
    if (!chunk.ReadBytes(model.header, 56))
        return Fail(error, "model header");
    // A second reader decodes the copy just taken. It uses 28 of the 56 bytes: the attribute count
    // and two vectors. The results need no test because the 56 bytes are known to be there.
    BinaryReader header(model.header, 56);
    uint32_t attributeCount = 0;
    header.ReadU32(attributeCount);
    // The maximum is stored before the minimum, the reverse of the order SetMinMax takes below.
    ReadXMeshVector(header, model.maximum);
    ReadXMeshVector(header, model.minimum);
    if (!ReadAttributes(chunk, attributeCount, model.attributes))
        return Fail(error, "model attributes");
    ZP_ATTRIBUTES& attributes = model.attributes;
    model.trianglesnum = Limited(AttributeInt(attributes, "trianglesnum"));
    model.vertexnum = Limited(AttributeInt(attributes, "vertexnum"));
    model.bonesnum = Limited(AttributeInt(attributes, "bonesnum"));
    model.bonespervertex = Limited(AttributeInt(attributes, "bonespervertex"));
    model.radius = attributes.Find("radius") >= 0 ? attributes.GetFloat("radius") : 0.0f;
    if (attributes.Find("name") >= 0)
        model.name = attributes.GetString("name");
    if (attributes.Find("uniquename") >= 0)
        model.uniqueName = attributes.GetString("uniquename");
    if (attributes.Find("parent") >= 0)
        model.parentName = attributes.GetString("parent");
    model.bounds.SetMinMax(model.minimum, model.maximum);
    const uint32_t texnum = Limited(AttributeInt(attributes, "texnum"));
    // Every entry needs its two attributes, which the block holds.
    if (uint64_t(texnum) * 2 > uint64_t(attributes.GetCount()))
        return Fail(error, "model texture count");
    // Entry i takes its strings from the attributes "texname" and "tex" followed by i. A missing
    // one leaves its text empty and the entry in place, so texture indices do not shift.
    model.textures.resize(texnum);
    for (uint32_t i = 0; i < texnum; ++i)
    {
        char key[32];
        std::snprintf(key, sizeof key, "texname%u", i);
        model.textures[i].name = attributes.Find(key) >= 0 ? attributes.GetString(key) : "";
        std::snprintf(key, sizeof key, "tex%u", i);
        // The attribute holds only the middle of the path: "wood" becomes "Resources\wood.t".
        const std::string path = std::string("Resources\\") + (attributes.Find(key) >= 0 ? attributes.GetString(key) : "") + ".t";
        model.textures[i].path = path.c_str();
    }
    // Widened once here so that the per-vertex byte counts below are computed in 64 bits.
    const uint64_t vertices = model.vertexnum;
    // Only id 9 ends the list. Running out of bytes before it is an error, so a truncated model is
    // rejected.
    for (;;)
    {
        uint32_t id = 0, size = 0;
        // The end marker carries a size field too, which is read before the id is tested.
        if (!chunk.ReadU32(id) || !chunk.ReadU32(size))
            return Fail(error, "model sub-chunk header");
        if (id == 9)
            break;
        bool ok = true;
        switch (id)
        {
        case 0:
            // Read as trianglesnum x 12 bytes whatever the size field says.
            ok = uint64_t(model.trianglesnum) * 12 <= chunk.GetRemaining();
            if (ok)
            {
                // Assigning replaces the list, so a repeated triangle sub-chunk overrides the
                // earlier one. The same holds for positions, normals and bones, while texture
                // coordinates, colours, bone indices and weights add another set each time.
                model.triangles.assign(model.trianglesnum, {0, 0, 0});
                for (auto& t : model.triangles)
                    ok = ok && chunk.ReadU32(t[0]) && chunk.ReadU32(t[1]) && chunk.ReadU32(t[2]);
            }
            break;
        case 1: ok = ReadVectors(chunk, model.vertexnum, model.positions); break;
        case 2: ok = ReadVectors(chunk, model.vertexnum, model.normals); break;
        case 3:
        {
            CString name;
            std::vector<float> uv;
            // The name comes first, then two floats a vertex; 100 vertices take 800 bytes after
            // the name.
            ok = ReadText(chunk, name) && ReadFloats(chunk, vertices * 2, uv);
            if (ok)
                model.uvSets.emplace_back(name, std::move(uv));
            break;
        }
        case 4:
        {
            CString name;
            // The remaining bytes are compared after the name has been read, because the name uses
            // up part of them.
            ok = ReadText(chunk, name) && vertices * 4 <= chunk.GetRemaining();
            if (ok)
            {
                std::vector<uint32_t> colours(model.vertexnum);
                for (uint32_t& c : colours)
                    ok = ok && chunk.ReadU32(c);
                model.colorSets.emplace_back(name, std::move(colours));
            }
            break;
        }
        case 5:
            // Each bone takes at least its length and its matrix.
            ok = uint64_t(model.bonesnum) * 68 <= chunk.GetRemaining();
            if (ok)
            {
                model.boneNames.assign(model.bonesnum, CString());
                model.boneMatrices.assign(model.bonesnum, Matrix4());
                model.inverseBoneMatrices.assign(model.bonesnum, Matrix4());
                for (uint32_t b = 0; ok && b < model.bonesnum; ++b)
                {
                    ok = ReadText(chunk, model.boneNames[b]) && ReadMatrix(chunk, model.boneMatrices[b]);
                    // The matrix is copied first because the inversion works in place, and the
                    // model keeps both forms at the same bone index.
                    model.inverseBoneMatrices[b] = model.boneMatrices[b];
                    model.inverseBoneMatrices[b].InvertOrthonormal();
                }
            }
            break;
        case 6:
        {
            // One byte a vertex. A null span is accepted only for a model without vertices, where
            // it yields an empty set and keeps the number of sets in step with the file.
            const uint8_t* bytes = vertices <= chunk.GetRemaining() ? chunk.ReadSpan(size_t(vertices)) : nullptr;
            ok = bytes || vertices == 0;
            if (ok)
                model.boneIndices.emplace_back(bytes, bytes + vertices);
            break;
        }
        case 7:
        {
            // One float a vertex, so several weights a vertex arrive as several of these
            // sub-chunks, in file order.
            std::vector<float> weights;
            ok = ReadFloats(chunk, vertices, weights);
            if (ok)
                model.weights.push_back(std::move(weights));
            break;
        }
        // Unknown ids are stepped over by their size field. This is the one case that relies on
        // it; the others derive their length from the counts.
        default: ok = size <= chunk.GetRemaining() && chunk.ReadSpan(size) != nullptr; break;
        }
        if (!ok)
        {
            // The id goes into the message, for example "model sub-chunk 5", so that the failing
            // block can be told from the others.
            char what[48];
            std::snprintf(what, sizeof what, "model sub-chunk %u", id);
            return Fail(error, what);
        }
    }
    // The soup takes the positions there are: a vertex count that no stream
    // backs sizes nothing.
    model.collisionVertices = model.positions;
    model.collisionTriangles.resize(model.triangles.size());
    for (size_t i = 0; i < model.triangles.size(); ++i)
    {
        const auto& t = model.triangles[i];
        auto& c = model.collisionTriangles[i];
        // The second and third corners are swapped, which reverses the winding: (0, 1, 2) becomes
        // (0, 2, 1). model.triangles keeps the order of the file.
        c = {t[0], t[2], t[1]};
        for (uint32_t& index : c)
            if (index >= model.vertexnum)
                index = 0;
    }
    return true;
}

// The file is a flat list of chunks: id 18 opens a group, and id 17 adds a model to the group
// opened last, so their order decides membership. Other ids are passed over, since their bodies
// have already been taken from the reader. A failure leaves the file partly filled for the caller
// to drop.
bool ReadModelFileData(ModelFile& file, const uint8_t* data, size_t size, std::string* error)
{
    BinaryReader reader(data, size);
    uint32_t id = 0, chunkSize = 0;
    // The size test stops the loop before a partial chunk header. One to seven leftover bytes are
    // then reported as trailing bytes after the loop.
    while (reader.GetRemaining() >= 8 && reader.ReadU32(id) && reader.ReadU32(chunkSize))
    {
        const uint8_t* body = chunkSize <= reader.GetRemaining() ? reader.ReadSpan(chunkSize) : nullptr;
        // A missing body is an error only when the chunk claims to have one; a chunk of size 0 may
        // go on without it.
        if (!body && chunkSize)
            return Fail(error, "chunk size");
        // A reader of its own confines the parsing to this chunk, so a wrong count inside cannot
        // run into the next one.
        BinaryReader chunk(body, chunkSize);
        if (id == 18)
        {
            auto group = std::make_unique<ModelGroup>();
            uint32_t count = 0;
            if (!chunk.ReadU32(count) || !ReadAttributes(chunk, count, group->attributes))
                return Fail(error, "group attributes");
            if (group->attributes.Find("name") >= 0)
                group->name = group->attributes.GetString("name");
            file.groups.push_back(std::move(group));
        }
        else if (id == 17)
        {
            auto model = std::make_unique<XMeshModel>();
            // The error text is already set by the callee. A malformed model fails the whole file,
            // even one that has no group to join.
            if (!ReadModelObject(*model, chunk, error))
                return false;
            // A model before the first group has none to join.
            if (file.groups.empty())
                continue;
            ModelGroup& group = *file.groups.back();
            // The id is copied before the pointer is moved away. models and owned grow together,
            // so the same position in both means the same model.
            group.models.push_back(model->id.uid);
            group.owned.push_back(std::move(model));
        }
    }
    if (reader.GetRemaining() != 0)
        return Fail(error, "trailing bytes");
    return true;
}

// Uses the same outer chunk walk as ReadModelFileData, but keeps only chunks with id 19, each of
// which becomes one frame set.
bool ReadVertexFrameData(VertexFrameFile& file, const uint8_t* data, size_t size, std::string* error)
{
    BinaryReader reader(data, size);
    uint32_t id = 0, chunkSize = 0;
    while (reader.GetRemaining() >= 8 && reader.ReadU32(id) && reader.ReadU32(chunkSize))
    {
        const uint8_t* body = chunkSize <= reader.GetRemaining() ? reader.ReadSpan(chunkSize) : nullptr;
        if (!body && chunkSize)
            return Fail(error, "chunk size");
        if (id != 19)
            continue;
        BinaryReader chunk(body, chunkSize);
        auto set = std::make_unique<VertexFrameSet>();
        uint32_t count = 0;
        if (!chunk.ReadU32(count) || !ReadAttributes(chunk, count, set->attributes))
            return Fail(error, "frame set attributes");
        set->vertexnum = Limited(AttributeInt(set->attributes, "vertexnum"));
        set->frames = Limited(AttributeInt(set->attributes, "frame"));
        if (set->attributes.Find("uniquename") >= 0)
            set->uniqueName = set->attributes.GetString("uniquename");
        // The bytes of one position or normal block: 10 frames of 100 vertices make 12000. Both
        // kinds share this size.
        const uint64_t frameBytes = uint64_t(set->frames) * set->vertexnum * 12;
        for (;;)
        {
            uint32_t sub = 0, subSize = 0;
            if (!chunk.ReadU32(sub) || !chunk.ReadU32(subSize))
                return Fail(error, "frame set sub-chunk header");
            if (sub == 9)
                break;
            bool ok = true;
            if (sub == 1 || sub == 2)
            {
                // The two blocks have the same layout, frame after frame with one vector a vertex,
                // so only the target list differs.
                auto& frames = sub == 1 ? set->positions : set->normals;
                ok = frameBytes <= chunk.GetRemaining();
                if (ok)
                {
                    frames.assign(set->frames, {});
                    for (auto& frame : frames)
                        ok = ok && ReadVectors(chunk, set->vertexnum, frame);
                }
            }
            else if (sub == 8)
            {
                // One record of 24 bytes a frame, kept as raw bytes.
                ok = uint64_t(set->frames) * 24 <= chunk.GetRemaining();
                if (ok)
                {
                    set->records.assign(set->frames, {});
                    for (auto& record : set->records)
                        ok = ok && chunk.ReadBytes(record.data(), 24);
                }
            }
            else
                ok = subSize <= chunk.GetRemaining() && chunk.ReadSpan(subSize) != nullptr;
            if (!ok)
                return Fail(error, "frame set sub-chunk");
        }
        file.sets.push_back(std::move(set));
    }
    if (reader.GetRemaining() != 0)
        return Fail(error, "trailing bytes");
    return true;
}

bool ReadModelResource(const char* fileName, CDynamicArray<unsigned char>& out)
{
    CString reported;
    // A missing service or a null name is caught before the read is tried, and all three failures
    // end in the same message.
    if (!g_ioService || !fileName ||
        GetResourceReader()->ReadWholeResource(fileName, out, reported) != ResourceReadResult::Ok)
    {
        // A missing file and one that cannot be read are told alike.
        LogError("cant open file: %s", fileName ? fileName : "");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The library's files

ModelFile* ModelLibrary::ResolveFile(const ZPUID& id)
{
    // The cast checks nothing itself, so the id's kind has to match before the registered address
    // is taken as a ModelFile. An id that fails a test gives null, which the callers treat as an
    // unknown file.
    return g_objectRegistry && id.kind == MODEL_FILE_KIND && g_objectRegistry->IsValid(id)
               ? static_cast<ModelFile*>(g_objectRegistry->Resolve(id))
               : nullptr;
}

XMeshModel* ModelLibrary::ResolveModel(const ZPUID& id)
{
    // Finds models from model files and from mesh files alike, since both are XMeshModel objects;
    // HoldingEntry tells them apart.
    return g_objectRegistry && id.kind == MODEL_OBJECT_KIND && g_objectRegistry->IsValid(id)
               ? static_cast<XMeshModel*>(g_objectRegistry->Resolve(id))
               : nullptr;
}

VertexFrameFile* ModelLibrary::ResolveFrames(const ZPUID& id)
{
    return g_objectRegistry && id.kind == VERTEX_FRAME_FILE_KIND && g_objectRegistry->IsValid(id)
               ? static_cast<VertexFrameFile*>(g_objectRegistry->Resolve(id))
               : nullptr;
}

VertexFrameSet* ModelLibrary::ResolveFrameSet(const ZPUID& id)
{
    // A frame set belongs to its VertexFrameFile, so its id is of use only while a reference to
    // that file is held.
    return g_objectRegistry && id.kind == FRAME_SET_KIND && g_objectRegistry->IsValid(id)
               ? static_cast<VertexFrameSet*>(g_objectRegistry->Resolve(id))
               : nullptr;
}

// Returns the id of an already loaded file of the same name with one more reference, or reads the
// file anew. A unique load skips that search, and the file it makes is never handed to later
// callers. A null id means failure.
ZPUID ModelLibrary::LoadModel(const char* fileName, bool unique)
{
    if (!fileName)
        return ZPUID();
    // Counted before the search, so requests answered from the list and requests that fail are
    // included.
    if (g_ioService)
        g_ioService->AddLoadCounter(1);
    const uint32_t hash = ElfHashNoCase(fileName);
    if (!unique)
        for (auto& file : m_files)
            if (!file->unique && file->nameHash == hash && std::strcmp(file->name.GetText(), fileName) == 0)
            {
                ++file->references;
                return file->id.uid;
            }
    CDynamicArray<unsigned char> bytes;
    if (!ReadModelResource(fileName, bytes))
        return ZPUID();
    auto file = std::make_unique<ModelFile>();
    std::string error;
    if (!ReadModelFileData(*file, bytes.GetData(), bytes.GetCount(), &error))
    {
        LogError("file format error: %s", fileName);
        return ZPUID();
    }
    file->unique = unique ? 1 : 0;
    file->nameHash = hash;
    file->name = fileName;
    for (auto& group : file->groups)
        for (auto& model : group->owned)
            model->meshIndex = -1;
    m_files.push_back(std::move(file));
    // The local pointer is empty after the move, so the id is read through the list. The object
    // itself stays at its address, which is what the registry holds.
    return m_files.back()->id.uid;
}

void ModelLibrary::ReleaseModel(const ZPUID& id)
{
    ModelFile* file = ResolveFile(id);
    if (!file)
        return;
    // Other holders remain while the count is above zero, and the file and its ids stay usable for
    // them.
    if (--file->references > 0)
        return;
    for (auto it = m_files.begin(); it != m_files.end(); ++it)
        if (it->get() == file)
        {
            // Erasing destroys the file with its groups and models, and makes the iterator
            // invalid, so the loop must be left at once.
            m_files.erase(it);
            return;
        }
}

uint32_t ModelLibrary::GetModelGroupCount(const ZPUID& id)
{
    ModelFile* file = ResolveFile(id);
    return file ? uint32_t(file->groups.size()) : 0;
}

// The first group with exactly this name wins. Its ids replace the content of out; when the file
// or the group is not found, out keeps what it had.
void ModelLibrary::GetModelGroup(const ZPUID& id, const char* groupName, std::vector<ZPUID>& out)
{
    ModelFile* file = ResolveFile(id);
    if (!file || !groupName)
        return;
    for (auto& group : file->groups)
        if (std::strcmp(group->name.GetText(), groupName) == 0)
        {
            out = group->models;
            return;
        }
}

void ModelLibrary::GetModelGroupAt(const ZPUID& id, uint32_t index, std::vector<ZPUID>& out, CString* name)
{
    ModelFile* file = ResolveFile(id);
    // A bad id or index leaves both outputs unchanged, so the caller must not take old content for
    // a result.
    if (!file || index >= file->groups.size())
        return;
    out = file->groups[index]->models;
    if (name)
        *name = file->groups[index]->name;
}

// Works like LoadModel without the unique mode: every request for the same name shares one file.
ZPUID ModelLibrary::LoadVertexFrames(const char* fileName)
{
    if (!fileName)
        return ZPUID();
    if (g_ioService)
        g_ioService->AddLoadCounter(1);
    const uint32_t hash = ElfHashNoCase(fileName);
    for (auto& file : m_frames)
        if (file->nameHash == hash && std::strcmp(file->name.GetText(), fileName) == 0)
        {
            ++file->references;
            return file->id.uid;
        }
    CDynamicArray<unsigned char> bytes;
    if (!ReadModelResource(fileName, bytes))
        return ZPUID();
    auto file = std::make_unique<VertexFrameFile>();
    std::string error;
    if (!ReadVertexFrameData(*file, bytes.GetData(), bytes.GetCount(), &error))
    {
        LogError("file format error: %s", fileName);
        return ZPUID();
    }
    file->nameHash = hash;
    file->name = fileName;
    m_frames.push_back(std::move(file));
    return m_frames.back()->id.uid;
}

void ModelLibrary::ReleaseVertexFrames(const ZPUID& id)
{
    VertexFrameFile* file = ResolveFrames(id);
    // The order matters: the null test comes first, so the count is lowered only on a file that
    // was found.
    if (!file || --file->references > 0)
        return;
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it)
        if (it->get() == file)
        {
            m_frames.erase(it);
            return;
        }
}

bool ModelLibrary::GetVertexFrameSets(const ZPUID& id, std::vector<ZPUID>& out)
{
    VertexFrameFile* file = ResolveFrames(id);
    if (!file)
        return false;
    // Cleared only once the file is known, so a false result leaves out alone. A file without sets
    // gives true and an empty list.
    out.clear();
    for (auto& set : file->sets)
        out.push_back(set->id.uid);
    return true;
}

// ---------------------------------------------------------------------------
// Model objects of mesh files

bool ReadMeshFileModel(MeshEntry& entry, const uint8_t* body, uint32_t size)
{
    auto model = std::make_unique<XMeshModel>();
    BinaryReader chunk(body, size);
    // The model must use up its body exactly; bytes left after the end marker reject it. No error
    // text is asked for, so the caller learns only that it failed.
    if (!ReadModelObject(*model, chunk, nullptr) || chunk.GetRemaining() != 0)
        return false;
    model->fileName = entry.fileName;
    model->meshId = entry.meshId;
    // Taken before the model is added, so it equals the position the model gets: the third model
    // has index 2.
    model->meshIndex = int32_t(entry.models.size());
    entry.models.push_back(std::move(model));
    return true;
}

namespace {

// The entry that holds a live model object of a mesh file.
MeshEntry* HoldingEntry(ZP_MESH_MANAGER& manager, const ZPUID& model)
{
    XMeshModel* found = ModelLibrary::ResolveModel(model);
    MeshEntry* entry = found ? manager.GetEntry(found->meshId) : nullptr;
    if (!entry)
        return nullptr;
    // The mesh id stored in the model is not proof enough, so the entry must really own this very
    // object. Otherwise a model from a model file could be matched to an unrelated mesh.
    for (auto& held : entry->models)
        if (held.get() == found)
            return entry;
    return nullptr;
}

} // namespace

bool ZP_MESH_MANAGER::LoadModelUid(const char* fileName, bool unique, int32_t index, ZPUID& out)
{
    // Cleared first so that every failing path hands back a null id.
    out = ZPUID();
    const int32_t id = LoadMeshFile(fileName, nullptr, unique);
    if (id < 0)
    {
        LogError("file not found: %s", fileName ? fileName : "");
        return false;
    }
    MeshEntry* entry = GetEntry(id);
    if (index < 0 || size_t(index) >= entry->models.size())
    {
        // The load succeeded but no id goes out, so the mesh is released here; the caller would
        // have nothing to release it with.
        ReleaseMesh(id);
        return false;
    }
    out = entry->models[size_t(index)]->id.uid;
    return true;
}

void ZP_MESH_MANAGER::ReleaseModelMesh(const ZPUID& model)
{
    // Releases the mesh that holds the model, not the single model, and so undoes one successful
    // LoadModelUid. An id that no entry holds is ignored.
    if (MeshEntry* entry = HoldingEntry(*this, model))
        ReleaseMesh(entry->meshId);
}

int32_t ZP_MESH_MANAGER::GetSiblingModelCount(const ZPUID& model)
{
    MeshEntry* entry = HoldingEntry(*this, model);
    // The count includes the model itself, so 0 means that the id was not found in a mesh entry.
    return entry ? int32_t(entry->models.size()) : 0;
}

ZPUID ZP_MESH_MANAGER::GetModelUid(int32_t meshId, int32_t index)
{
    MeshEntry* entry = GetEntry(meshId);
    // The negative test comes before the cast to an unsigned type. A bad mesh id or index gives a
    // null id.
    if (!entry || index < 0 || size_t(index) >= entry->models.size())
        return ZPUID();
    return entry->models[size_t(index)]->id.uid;
}

ZPUID ZP_MESH_MANAGER::GetSiblingModelUid(const ZPUID& model, int32_t index)
{
    MeshEntry* entry = HoldingEntry(*this, model);
    // The index counts through the whole entry, so the model's own index gives back its own id.
    return entry ? GetModelUid(entry->meshId, index) : ZPUID();
}
