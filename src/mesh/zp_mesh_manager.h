#pragma once
// The registry of loaded mesh files (ZP_MESH_MANAGER): every file is loaded
// once, shared by name, counted by references and released by the last
// holder. A loaded file is a mesh entry: its mesh resources (the parts) and
// the scene records the same file carries. Also the mesh-file and OBJ
// readers that fill an entry.

#include "zp_rc_mesh.h"
#include "Headers/zp_model_source.h"
#include "mesh/zp_grass_obstacle.h"
#include "kernel/zp_string.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BuiltInMeshPart;
class ZP_CPU;
class ZP_GEOMETRY;
class ZPMeshPart;
struct XMeshModel;

struct MeshNode
{
    Vector3 position;
    Vector3 rotation;
    CString name;
    CString parentName;
    ZP_ATTRIBUTES attributes;
    Matrix4 matrix;
};

struct MeshHull
{
    ZP_ATTRIBUTES attributes;
    OrientedBox box;
    std::vector<Vector3> points;
    float value = 0.0f;
};

struct CameraTrackKey
{
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 position;
    float fov = 0.0f;
};

struct MeshCameraTrack
{
    std::vector<CameraTrackKey> keys;
    ZP_ATTRIBUTES attributes;
    // Key i, or a default key past the end.
    CameraTrackKey GetKey(uint32_t i) const { return i < keys.size() ? keys[i] : CameraTrackKey(); }
};

struct MeshParticleFlow
{
    ZP_ATTRIBUTES attributes;
    // Each list: n records of 40 bytes.
    std::vector<std::vector<uint8_t>> lists;
};

struct MeshNamedRecord
{
    uint8_t block[104] = {};
    CString name;
};

struct MeshEntry
{
    // Registered with the kernel's id table (kind -1) while it lives.
    MeshEntry();
    ~MeshEntry();
    MeshEntry(const MeshEntry&) = delete;
    MeshEntry& operator=(const MeshEntry&) = delete;

    ZPUID uid;
    ZP_CPU* registeredWith = nullptr;
    uint8_t offsetMode = 0;
    int32_t references = 1;
    std::vector<std::unique_ptr<ZPMeshResource>> parts;
    float radius = 0.0f;
    std::vector<std::unique_ptr<MeshHull>> hulls;
    std::vector<std::unique_ptr<MeshNode>> nodes;
    std::vector<std::unique_ptr<MeshCameraTrack>> cameraTracks;
    std::vector<std::unique_ptr<MeshParticleFlow>> particleFlows;
    std::vector<std::unique_ptr<MeshNamedRecord>> namedRecords;
    // The model objects of chunk 17, stamped with this entry's id and their
    // index; a restored device keeps them as they are.
    std::vector<std::unique_ptr<XMeshModel>> models;
    CString fileName;
    int32_t meshId = -1;
    bool unique = false;
    bool isVirtual = false;
    // What the geometry service makes scene objects from, built on request.
    std::unique_ptr<ModelRecord> model;
    // The model's own copies of the attributes its items point to, so that
    // they outlive a device loss that rebuilds the parts and records.
    std::vector<std::unique_ptr<ZP_ATTRIBUTES>> modelAttributes;
    int32_t modelHolders = 0;
    // What the grass-obstacle table made for this file (null when none).
    std::unique_ptr<GrassObstacle> meshGrass;
    std::unique_ptr<GrassObstacle> groupGrass;

    // Node n, or a shared default node past the end.
    const MeshNode& GetNode(uint32_t n) const;
    // Drops everything read from the file (parts and records).
    void ClearRecords();
};

// Fills an entry from the bytes of a mesh file (an OBJ file by its name);
// keep is on when a restored device reads the file again.
bool ReadMeshFile(MeshEntry& entry, const uint8_t* data, uint32_t size, const char* fileName, bool keep,
                  bool offsetSwitch);
// Chunk 17 of a mesh file: one model object appended to the entry.
bool ReadMeshFileModel(MeshEntry& entry, const uint8_t* body, uint32_t size);
bool ReadObjFile(MeshEntry& entry, const uint8_t* data, uint32_t size, const char* fileName);

class ZP_MESH_MANAGER : public ModelSource
{
public:
    ZP_MESH_MANAGER();
    ~ZP_MESH_MANAGER() override;
    ZP_MESH_MANAGER(const ZP_MESH_MANAGER&) = delete;
    ZP_MESH_MANAGER& operator=(const ZP_MESH_MANAGER&) = delete;

    void SetOwner(ZP_GEOMETRY* owner) { m_owner = owner; }
    void Process() {}

    int32_t LoadMeshFile(const char* fileName, int32_t* references, bool unique);
    void ReleaseMesh(int32_t meshId);
    void ReleaseMeshRef(const int32_t ref[2]) { ReleaseMesh(ref[0]); }
    bool LoadMeshPart(int32_t ref[2], const char* fileName, bool unique);
    ZPMeshResource* GetMeshPart(const int32_t ref[2]);
    float GetMeshRadius(const int32_t ref[2]) const;
    const char* GetPartName(const int32_t ref[2]) const;
    int32_t CreateVirtualMesh();
    // An empty virtual entry that LoadAndAcquire finds by this name (a
    // movie's mesh set, whose mesh objects share it by name).
    int32_t CreateNamedVirtualMesh(const char* name);
    // Reads one resource from a stream positioned after its chunk header;
    // the part index or -1.
    int32_t AddMeshResource(int32_t meshId, const uint32_t header[2], IAttributeStream& stream);
    // Appends a resource made elsewhere to an entry; the part index or -1.
    int32_t AddResource(int32_t meshId, std::unique_ptr<ZPMeshResource> resource);
    // The meshes of the references placed by their matrices, baked into one
    // linked mesh that becomes the only part of a new virtual entry (with
    // keep, its world positions stay for collision and draping); the entry's
    // id, or -1 for an empty list or a failed build.
    int32_t BuildLinkedMesh(const std::vector<std::array<int32_t, 2>>& refs, const std::vector<Matrix4>& matrices,
                            bool keep);
    bool SetMeshAnimationFile(int32_t meshId, const char* fileName);
    // The model objects of mesh files.
    bool LoadModelUid(const char* fileName, bool unique, int32_t index, ZPUID& out);
    void ReleaseModelMesh(const ZPUID& model);
    int32_t GetSiblingModelCount(const ZPUID& model);
    ZPUID GetModelUid(int32_t meshId, int32_t index);
    ZPUID GetSiblingModelUid(const ZPUID& model, int32_t index);
    // The number of live entries.
    int32_t CountLiveMeshes() const;
    void Process_DeviceLost();
    void Process_DeviceRestored();

    // The geometry service's forms of the operations above. The built-in
    // meshes ("box", "plane", "sphere", "skin2") load as shared virtual
    // entries; LoadAndAcquire, FindMeshPart and GetBuiltInPart live with them.
    int32_t LoadAndAcquire(const char* fileName);
    bool FindMeshPart(const char* fileName, int32_t partIndex, int32_t out[2]);
    BuiltInMeshPart* GetBuiltInPart(int32_t meshId, int32_t part);
    ZPMeshPart* GetDrawPart(const int32_t ref[2]);
    int32_t GetMeshCount() const { return int32_t(m_entries.size()); }
    int32_t GetPartCount(int32_t meshId) const;
    // The largest extent of the parts' boxes; 0 for an unknown mesh.
    float GetMeshSize(int32_t meshId) const;
    const char* GetMeshName(int32_t meshId) const;
    MeshEntry* GetEntry(int32_t meshId);
    const MeshEntry* GetEntry(int32_t meshId) const;
    // The id of a shared entry of that name, or -1.
    int32_t FindByName(const char* fileName) const;
    // A virtual entry entered in the name map (the built-in meshes).
    int32_t AddNamedVirtualMesh(const char* name, std::unique_ptr<ZPMeshResource> resource);

    // ModelSource
    const ModelRecord* AcquireModel(const char* fileName, int32_t flag) override;
    void ReleaseModel(const ModelRecord* model) override;

    // The global offset-mesh switch as the geometry service keeps it.
    uint8_t offsetMeshSwitch = 0;
    // Live entries as CountLiveMeshes found them.
    int32_t liveMeshes = 0;
    GrassObstacleSource* GetGrassObstacles() { return m_grass.get(); }

private:
    struct NameLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    int32_t Store(std::unique_ptr<MeshEntry> entry);
    static bool ReadEntryFile(MeshEntry& entry, bool keep, bool offsetSwitch);

    ZP_GEOMETRY* m_owner = nullptr;
    bool m_deviceLost = false;
    std::map<std::string, int32_t, NameLess> m_names;
    std::vector<std::unique_ptr<MeshEntry>> m_entries;
    std::vector<int32_t> m_freeIds;
    std::unique_ptr<GrassObstacleSource> m_grass;
};
