#include "zp_mesh_manager.h"
#include "mesh/zp_rc_mesh_offset.h"
#include "zp_xmesh_manager.h"

#include "base/binary_io.h"
#include "files/zp_io_service.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

void LogLine(int32_t line)
{
    LogError("ERROR: %s, %d", "zp_mesh_manager", line);
}

std::string Lower(const char* text)
{
    std::string key = text ? text : "";
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

std::string FolderOf(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool HasObjExtension(const char* fileName)
{
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    return dot && strcasecmp(dot + 1, "obj") == 0;
}

// The chunk bodies are read from a span of exactly the chunk's size: a count
// that asks for more than the chunk holds fails the load.
bool ReadAttributeBlock(BinaryReader& chunk, uint32_t count, ZP_ATTRIBUTES& out)
{
    const size_t start = chunk.GetPosition();
    const uint8_t* at = chunk.ReadSpan(0);
    if (!at)
        return false;
    AttributeMemoryStream stream(at, uint32_t(chunk.GetRemaining()));
    const uint64_t before = stream.GetRemaining();
    if (!out.Load(count, stream))
        return false;
    return chunk.Seek(start + size_t(before - stream.GetRemaining()));
}

bool ReadF32(BinaryReader& chunk, float& out)
{
    uint32_t word = 0;
    if (!chunk.ReadU32(word))
        return false;
    std::memcpy(&out, &word, 4);
    return true;
}

bool ReadVector(BinaryReader& chunk, Vector3& out)
{
    return ReadF32(chunk, out.x) && ReadF32(chunk, out.y) && ReadF32(chunk, out.z);
}

bool ReadNamed(BinaryReader& chunk, MeshEntry& entry)
{
    auto named = std::make_unique<MeshNamedRecord>();
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!chunk.ReadBytes(named->block, 104) || !chunk.ReadU32(length) || !(bytes = chunk.ReadSpan(length)))
        return false;
    named->name = std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), length)).c_str();
    if (!chunk.ReadU32(length) || !chunk.ReadSpan(length))
        return false;
    entry.namedRecords.push_back(std::move(named));
    return true;
}

bool ReadNode(BinaryReader& chunk, MeshEntry& entry)
{
    auto node = std::make_unique<MeshNode>();
    uint32_t count = 0;
    if (!ReadVector(chunk, node->position) || !ReadVector(chunk, node->rotation) || !chunk.ReadU32(count) ||
        !ReadAttributeBlock(chunk, count, node->attributes))
        return false;
    if (node->attributes.Find("name") >= 0)
        node->name = node->attributes.GetString("name");
    if (node->attributes.Find("parent") >= 0)
    {
        node->parentName = node->attributes.GetString("parent");
        for (float& f : node->matrix.m)
            if (!ReadF32(chunk, f))
                return false;
    }
    entry.nodes.push_back(std::move(node));
    return true;
}

bool ReadHull(BinaryReader& chunk, MeshEntry& entry)
{
    auto hull = std::make_unique<MeshHull>();
    uint32_t points = 0, count = 0;
    Vector3 maximum, minimum;
    if (!chunk.ReadU32(points) || !ReadF32(chunk, hull->value) || !chunk.ReadU32(count) || !ReadVector(chunk, maximum) ||
        !ReadVector(chunk, minimum) || !ReadAttributeBlock(chunk, count, hull->attributes) ||
        chunk.GetRemaining() < uint64_t(points) * 12)
        return false;
    hull->box.SetMinMax(minimum, maximum);
    hull->points.resize(points);
    for (Vector3& p : hull->points)
        if (!ReadVector(chunk, p))
            return false;
    entry.hulls.push_back(std::move(hull));
    return true;
}

bool ReadCameraTrack(BinaryReader& chunk, MeshEntry& entry)
{
    auto track = std::make_unique<MeshCameraTrack>();
    uint32_t count = 0, keys = 0;
    if (!chunk.ReadU32(count) || !chunk.ReadU32(keys) || !ReadAttributeBlock(chunk, count, track->attributes) ||
        chunk.GetRemaining() < uint64_t(keys) * 32)
        return false;
    track->keys.resize(keys);
    for (CameraTrackKey& key : track->keys)
        if (!ReadF32(chunk, key.rotation[0]) || !ReadF32(chunk, key.rotation[1]) || !ReadF32(chunk, key.rotation[2]) ||
            !ReadF32(chunk, key.rotation[3]) || !ReadVector(chunk, key.position) || !ReadF32(chunk, key.fov))
            return false;
    entry.cameraTracks.push_back(std::move(track));
    return true;
}

bool ReadParticleFlow(BinaryReader& chunk, MeshEntry& entry)
{
    auto flow = std::make_unique<MeshParticleFlow>();
    uint32_t count = 0, lists = 0;
    if (!chunk.ReadU32(count) || !chunk.ReadU32(lists) || !ReadAttributeBlock(chunk, count, flow->attributes) ||
        chunk.GetRemaining() < uint64_t(lists) * 4)
        return false;
    for (uint32_t i = 0; i < lists; ++i)
    {
        uint32_t n = 0;
        const uint8_t* bytes = nullptr;
        if (!chunk.ReadU32(n) || uint64_t(n) * 40 > chunk.GetRemaining() || !(bytes = chunk.ReadSpan(size_t(n) * 40)))
            return false;
        flow->lists.emplace_back(bytes, bytes + size_t(n) * 40);
    }
    entry.particleFlows.push_back(std::move(flow));
    return true;
}

// Chunk 1: the mesh objects, each built from the stream by a compiled mesh,
// or by an offset mesh while the switch is on and the record does not say
// "not_offset_mesh".
bool ReadMeshObjects(MeshEntry& entry, const uint8_t* data, size_t size, const char* fileName, bool offsetSwitch)
{
    AttributeMemoryStream stream(data, uint32_t(size));
    uint8_t word[4];
    if (!stream.Read(word, 4))
        return false;
    const uint32_t count = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    // Each record takes at least its header and its 80 bytes.
    if (uint64_t(count) * 88 > stream.GetRemaining())
    {
        LogError("file format error: %s", fileName);
        return false;
    }
    std::vector<std::unique_ptr<ZPMeshResource>> parts;
    float radius = entry.radius;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t head[8];
        MeshFileRecord record;
        if (!stream.Read(head, 8))
        {
            LogLine(1363);
            return false;
        }
        const uint32_t header[2] = {uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                                        uint32_t(head[3]) << 24,
                                    0};
        if (header[0] != 2)
        {
            LogLine(1371);
            return false;
        }
        if (!stream.Read(record.bytes, 80))
        {
            LogLine(1379);
            return false;
        }
        ZP_ATTRIBUTES attributes;
        if (!attributes.Load(record.AttributeCount(), stream))
        {
            LogError("file format error: %s", fileName);
            return false;
        }
        std::unique_ptr<ZPMeshResource> mesh;
        if (offsetSwitch && attributes.Find("not_offset_mesh") < 0)
            mesh = std::make_unique<RcMeshOffset>();
        else
            mesh = std::make_unique<RcMesh>();
        mesh->usePivotTransform = attributes.Find("use_pivot_transform") >= 0;
        if (!mesh->Load(stream, header, &record, &attributes))
        {
            LogError("file format error: %s", fileName);
            return false;
        }
        radius = std::max(radius, mesh->record.Radius());
        parts.push_back(std::move(mesh));
    }
    entry.parts = std::move(parts);
    entry.radius = radius;
    return true;
}

} // namespace

MeshEntry::MeshEntry()
{
    if (g_kernel)
    {
        uid = g_kernel->RegisterObject(this, 0xFFFFFFFFu);
        registeredWith = g_kernel;
    }
}

MeshEntry::~MeshEntry()
{
    if (registeredWith && registeredWith == g_kernel && !uid.IsNull())
        g_kernel->UnregisterObject(uid);
}

const MeshNode& MeshEntry::GetNode(uint32_t n) const
{
    static const MeshNode none;
    return n < nodes.size() ? *nodes[n] : none;
}

void MeshEntry::ClearRecords()
{
    parts.clear();
    hulls.clear();
    nodes.clear();
    cameraTracks.clear();
    particleFlows.clear();
    namedRecords.clear();
    radius = 0.0f;
}

bool ReadMeshFile(MeshEntry& entry, const uint8_t* data, uint32_t size, const char* fileName, bool keep,
                  bool offsetSwitch)
{
    if (HasObjExtension(fileName))
        return ReadObjFile(entry, data, size, fileName);
    // A restored device reads the whole file again: the records it carries
    // are read anew instead of kept twice.
    if (keep)
        entry.ClearRecords();
    BinaryReader reader(data, size);
    uint32_t id = 0, chunkSize = 0;
    while (reader.ReadU32(id) && reader.ReadU32(chunkSize))
    {
        const uint8_t* body = reader.ReadSpan(chunkSize);
        if (!body)
        {
            LogError("file format error: %s", fileName);
            entry.ClearRecords();
            return false;
        }
        BinaryReader chunk(body, chunkSize);
        bool ok = true;
        switch (id)
        {
        case 1:
            if (!entry.parts.empty())
            {
                LogError("multiply object declaration in file: %s", fileName);
                LogError("loaded first");
                return true;
            }
            g_meshFileFolder = FolderOf(fileName);
            ok = ReadMeshObjects(entry, body, chunkSize, fileName, offsetSwitch);
            g_meshFileFolder.clear();
            if (!ok)
            {
                entry.parts.clear();
                return false;
            }
            continue;
        case 5: ok = ReadNamed(chunk, entry); break;
        case 6: ok = ReadNode(chunk, entry); break;
        case 8: ok = ReadHull(chunk, entry); break;
        case 10: ok = ReadCameraTrack(chunk, entry); break;
        case 13: ok = ReadParticleFlow(chunk, entry); break;
        case 17:
            // A restored device keeps the model objects it had.
            if (keep)
                continue;
            if (!ReadMeshFileModel(entry, body, chunkSize))
            {
                LogError("file format error: %s", fileName);
                entry.ClearRecords();
                entry.models.clear();
                return false;
            }
            continue;
        default: continue;
        }
        // A record must fill its chunk exactly.
        if (!ok || chunk.GetRemaining() != 0)
        {
            LogError("file format error: %s", fileName);
            entry.ClearRecords();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The manager

bool ZP_MESH_MANAGER::NameLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

ZP_MESH_MANAGER::ZP_MESH_MANAGER() : m_grass(MakeGrassObstacleSource())
{
    m_grass->Load();
}

ZP_MESH_MANAGER::~ZP_MESH_MANAGER()
{
    m_entries.clear();
    m_names.clear();
    m_grass.reset();
}

MeshEntry* ZP_MESH_MANAGER::GetEntry(int32_t meshId)
{
    return meshId >= 0 && size_t(meshId) < m_entries.size() ? m_entries[size_t(meshId)].get() : nullptr;
}

const MeshEntry* ZP_MESH_MANAGER::GetEntry(int32_t meshId) const
{
    return const_cast<ZP_MESH_MANAGER*>(this)->GetEntry(meshId);
}

int32_t ZP_MESH_MANAGER::Store(std::unique_ptr<MeshEntry> entry)
{
    int32_t id;
    if (!m_freeIds.empty())
    {
        id = m_freeIds.back();
        m_freeIds.pop_back();
        m_entries[size_t(id)] = std::move(entry);
    }
    else
    {
        id = int32_t(m_entries.size());
        m_entries.push_back(std::move(entry));
    }
    m_entries[size_t(id)]->meshId = id;
    return id;
}

bool ZP_MESH_MANAGER::ReadEntryFile(MeshEntry& entry, bool keep, bool offsetSwitch)
{
    CDynamicArray<unsigned char> bytes;
    CString resourceName;
    const ResourceReadResult read =
        g_ioService ? GetResourceReader()->ReadWholeResource(entry.fileName.GetText(), bytes, resourceName)
                    : ResourceReadResult::NotFound;
    if (read == ResourceReadResult::NotFound)
    {
        LogError("cant open file: %s", entry.fileName.GetText());
        return false;
    }
    if (read != ResourceReadResult::Ok)
    {
        LogError("file format error: %s", resourceName.GetText());
        return false;
    }
    return ReadMeshFile(entry, bytes.GetData(), bytes.GetCount(), entry.fileName.GetText(), keep, offsetSwitch);
}

int32_t ZP_MESH_MANAGER::LoadMeshFile(const char* fileName, int32_t* references, bool unique)
{
    if (!fileName)
    {
        LogLine(169);
        LogError("invalid file name");
        return -1;
    }
    if (strcasecmp(fileName, "virtual.file") == 0)
    {
        LogLine(174);
        LogError("reserved file name use: 'virtual.file'");
        return -1;
    }
    if (g_ioService)
        g_ioService->AddLoadCounter(1);
    const std::string key = Lower(fileName);
    if (!unique)
        if (auto found = m_names.find(key); found != m_names.end())
        {
            MeshEntry* entry = GetEntry(found->second);
            ++entry->references;
            if (references)
                *references = entry->references;
            return found->second;
        }
    auto entry = std::make_unique<MeshEntry>();
    entry->fileName = fileName;
    if (!ReadEntryFile(*entry, false, offsetMeshSwitch != 0))
        return -1;
    entry->offsetMode = offsetMeshSwitch;
    entry->unique = unique;
    entry->references = 1;
    entry->meshGrass = m_grass->CreateMeshObstacle(key.c_str());
    entry->groupGrass = m_grass->CreateGroupObstacle(key.c_str());
    const int32_t id = Store(std::move(entry));
    if (!unique)
        m_names[key] = id;
    MeshEntry& stored = *m_entries[size_t(id)];
    for (size_t i = 0; i < stored.models.size(); ++i)
    {
        stored.models[i]->meshId = id;
        stored.models[i]->meshIndex = int32_t(i);
    }
    if (references)
        *references = 1;
    return id;
}

void ZP_MESH_MANAGER::ReleaseMesh(int32_t meshId)
{
    MeshEntry* entry = GetEntry(meshId);
    if (!entry)
        return;
    if (entry->references >= 2)
    {
        --entry->references;
        return;
    }
    if (auto found = m_names.find(Lower(entry->fileName.GetText())); found != m_names.end() && found->second == meshId)
        m_names.erase(found);
    m_entries[size_t(meshId)].reset();
    m_freeIds.push_back(meshId);
}

bool ZP_MESH_MANAGER::LoadMeshPart(int32_t ref[2], const char* fileName, bool unique)
{
    const int32_t id = LoadMeshFile(fileName, nullptr, unique);
    ref[0] = id;
    if (id < 0)
    {
        LogError("file not found: %s", fileName ? fileName : "");
        return false;
    }
    if (ref[1] < 0 || ref[1] >= GetPartCount(id))
    {
        LogError("%s%d%s", "Error dwObjectCode ", ref[1], ">= MeshResource_GetNum(meshid)");
        ReleaseMesh(id);
        ref[0] = -1;
        return false;
    }
    return true;
}

ZPMeshResource* ZP_MESH_MANAGER::GetMeshPart(const int32_t ref[2])
{
    MeshEntry* entry = GetEntry(ref[0]);
    if (!entry || ref[1] < 0 || size_t(ref[1]) >= entry->parts.size())
        return nullptr;
    return entry->parts[size_t(ref[1])].get();
}

ZPMeshPart* ZP_MESH_MANAGER::GetDrawPart(const int32_t ref[2])
{
    ZPMeshResource* resource = GetMeshPart(ref);
    return resource ? resource->GetDrawPart() : nullptr;
}

float ZP_MESH_MANAGER::GetMeshRadius(const int32_t ref[2]) const
{
    const MeshEntry* entry = GetEntry(ref[0]);
    return entry ? entry->radius : 0.0f;
}

const char* ZP_MESH_MANAGER::GetPartName(const int32_t ref[2]) const
{
    const ZPMeshResource* part = const_cast<ZP_MESH_MANAGER*>(this)->GetMeshPart(ref);
    return part ? part->name.GetText() : "";
}

int32_t ZP_MESH_MANAGER::CreateVirtualMesh()
{
    auto entry = std::make_unique<MeshEntry>();
    entry->fileName = "virtual.file";
    entry->isVirtual = true;
    return Store(std::move(entry));
}

int32_t ZP_MESH_MANAGER::CreateNamedVirtualMesh(const char* name)
{
    const int32_t id = CreateVirtualMesh();
    if (MeshEntry* entry = GetEntry(id); entry && name)
    {
        entry->fileName = name;
        m_names[Lower(name)] = id;
    }
    return id;
}

int32_t ZP_MESH_MANAGER::AddNamedVirtualMesh(const char* name, std::unique_ptr<ZPMeshResource> resource)
{
    const int32_t id = CreateVirtualMesh();
    MeshEntry* entry = GetEntry(id);
    entry->fileName = name;
    entry->radius = resource->record.Radius();
    entry->parts.push_back(std::move(resource));
    m_names[Lower(name)] = id;
    return id;
}

int32_t ZP_MESH_MANAGER::AddMeshResource(int32_t meshId, const uint32_t header[2], IAttributeStream& stream)
{
    MeshEntry* entry = GetEntry(meshId);
    if (!entry)
        return -1;
    if (header[0] != 2)
    {
        std::vector<uint8_t> skip(std::min<uint64_t>(header[1], stream.GetRemaining()));
        stream.Read(skip.data(), uint32_t(skip.size()));
        return -1;
    }
    auto mesh = std::make_unique<RcMesh>();
    if (!mesh->Load(stream, header, nullptr, nullptr))
    {
        LogLine(696);
        return -1;
    }
    entry->radius = std::max(entry->radius, mesh->record.Radius());
    entry->parts.push_back(std::move(mesh));
    return int32_t(entry->parts.size() - 1);
}

int32_t ZP_MESH_MANAGER::AddResource(int32_t meshId, std::unique_ptr<ZPMeshResource> resource)
{
    MeshEntry* entry = GetEntry(meshId);
    if (!entry || !resource)
        return -1;
    entry->radius = std::max(entry->radius, resource->record.Radius());
    entry->parts.push_back(std::move(resource));
    return int32_t(entry->parts.size() - 1);
}

bool ZP_MESH_MANAGER::SetMeshAnimationFile(int32_t meshId, const char* fileName)
{
    MeshEntry* entry = GetEntry(meshId);
    if (!entry)
        return false;
    for (auto& part : entry->parts)
        part->SetAnimationFile(fileName);
    return true;
}

int32_t ZP_MESH_MANAGER::CountLiveMeshes() const
{
    return int32_t(m_entries.size() - m_freeIds.size());
}

void ZP_MESH_MANAGER::Process_DeviceLost()
{
    if (m_deviceLost)
        return;
    m_deviceLost = true;
    LogWarning("%s%s", "ZP_MESH_MANAGER::Process_DeviceLost", "...");
    for (auto& entry : m_entries)
        if (entry)
        {
            for (auto& part : entry->parts)
                part->Process_DeviceLost();
            // The built-in meshes live in memory only and keep their parts.
            if (entry->isVirtual && entry->fileName != "virtual.file")
                continue;
            entry->parts.clear();
        }
    LogWarning("Mesh Manager Device Lost Ok");
}

void ZP_MESH_MANAGER::Process_DeviceRestored()
{
    if (!m_deviceLost)
        return;
    m_deviceLost = false;
    LogWarning("%s%s", "ZP_MESH_MANAGER::Process_DeviceRestored", "...");
    for (auto& entry : m_entries)
    {
        if (!entry)
            continue;
        if (entry->isVirtual)
        {
            if (entry->fileName == "virtual.file")
                LogError("cant open file: %s", "virtual.file");
            for (auto& part : entry->parts)
                part->Process_DeviceRestored();
            continue;
        }
        if (!ReadEntryFile(*entry, true, entry->offsetMode != 0))
            continue;
        for (auto& part : entry->parts)
            part->Process_DeviceRestored();
    }
    LogWarning("Mesh Manager Device Restored Ok");
}

int32_t ZP_MESH_MANAGER::GetPartCount(int32_t meshId) const
{
    const MeshEntry* entry = GetEntry(meshId);
    return entry ? int32_t(entry->parts.size()) : 0;
}

float ZP_MESH_MANAGER::GetMeshSize(int32_t meshId) const
{
    const MeshEntry* entry = GetEntry(meshId);
    float size = 0.0f;
    if (entry)
        for (const auto& part : entry->parts)
            for (float e : {part->box.extents.x, part->box.extents.y, part->box.extents.z})
                size = std::max(size, 2.0f * e);
    return size;
}

const char* ZP_MESH_MANAGER::GetMeshName(int32_t meshId) const
{
    const MeshEntry* entry = GetEntry(meshId);
    return entry ? entry->fileName.GetText() : "";
}

int32_t ZP_MESH_MANAGER::FindByName(const char* fileName) const
{
    auto found = m_names.find(Lower(fileName));
    return found == m_names.end() ? -1 : found->second;
}

const ModelRecord* ZP_MESH_MANAGER::AcquireModel(const char* fileName, int32_t)
{
    const int32_t id = LoadMeshFile(fileName, nullptr, false);
    MeshEntry* entry = GetEntry(id);
    if (!entry)
        return nullptr;
    if (!entry->model)
    {
        auto model = std::make_unique<ModelRecord>();
        auto keep = [entry](const ZP_ATTRIBUTES& attributes) {
            entry->modelAttributes.push_back(std::make_unique<ZP_ATTRIBUTES>());
            entry->modelAttributes.back()->Copy(&attributes);
            return entry->modelAttributes.back().get();
        };
        for (const auto& part : entry->parts)
        {
            ModelItem item;
            item.name = part->name;
            item.position = part->record.Pivot();
            item.attributes = keep(part->attributes);
            model->meshParts.Add(item);
        }
        for (const auto& node : entry->nodes)
        {
            ModelItem item;
            item.name = node->name;
            item.position = node->position;
            item.rotation = node->rotation;
            item.matrix = node->matrix;
            item.attributes = keep(node->attributes);
            model->nodes.Add(item);
        }
        for (const auto& track : entry->cameraTracks)
        {
            ModelItem item;
            item.attributes = keep(track->attributes);
            model->cameraTracks.Add(item);
        }
        for (const auto& flow : entry->particleFlows)
        {
            ModelItem item;
            item.attributes = keep(flow->attributes);
            model->particleFlows.Add(item);
        }
        entry->model = std::move(model);
    }
    ++entry->modelHolders;
    return entry->model.get();
}

void ZP_MESH_MANAGER::ReleaseModel(const ModelRecord* model)
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i] && m_entries[i]->model.get() == model)
        {
            --m_entries[i]->modelHolders;
            ReleaseMesh(int32_t(i));
            return;
        }
}
