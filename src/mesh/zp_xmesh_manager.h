#pragma once
// The model library: model files and their model objects, vertex-frame files,
// mesh-effect descriptions and the model meshes made from a model under a
// description. Every record is known by an id of its own kind in the kernel's
// object-id table and is looked up through it on each use.

#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "graphics/zp_vertex_decls.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BinaryReader;
class GENERAL_TEXTURE;
class ID3DXEffect;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;

constexpr uint32_t MODEL_FILE_KIND = 70;
constexpr uint32_t MODEL_OBJECT_KIND = 71;
constexpr uint32_t MODEL_MESH_KIND = 72;
constexpr uint32_t EFFECT_DESCRIPTION_KIND = 73;
constexpr uint32_t VERTEX_FRAME_FILE_KIND = 74;
constexpr uint32_t FRAME_SET_KIND = 75;

// The most palette slots one skinned model mesh takes.
constexpr uint32_t MODEL_MESH_MAX_BONES = 20;

// A record of the kind table: registered at construction, unregistered when
// destroyed.
struct ModelRegistered
{
    explicit ModelRegistered(void* address, uint32_t kind);
    ~ModelRegistered();
    ModelRegistered(const ModelRegistered&) = delete;
    ModelRegistered& operator=(const ModelRegistered&) = delete;
    ZPUID uid;
};

struct ModelTexture
{
    CString name;
    CString path;
};

struct ModelStream
{
    CString name;
    std::vector<uint8_t> bytes;
};

// A model object (chunk 17 of a model or mesh file).
struct XMeshModel
{
    XMeshModel() : id(this, MODEL_OBJECT_KIND) {}

    std::vector<std::array<uint32_t, 3>> triangles;
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    // Pairs of floats per vertex.
    std::vector<std::pair<CString, std::vector<float>>> uvSets;
    std::vector<std::pair<CString, std::vector<uint32_t>>> colorSets;
    std::vector<std::vector<uint8_t>> boneIndices;
    std::vector<std::vector<float>> weights;
    std::vector<CString> boneNames;
    std::vector<Matrix4> boneMatrices;
    std::vector<Matrix4> inverseBoneMatrices;
    std::vector<ModelTexture> textures;
    // The collision soup: every position read, and each triangle as first,
    // third, second corner (a corner past the vertex count becomes 0).
    std::vector<Vector3> collisionVertices;
    std::vector<std::array<uint32_t, 3>> collisionTriangles;
    OrientedBox bounds;
    Vector3 maximum;
    Vector3 minimum;
    uint32_t vertexnum = 0;
    uint32_t trianglesnum = 0;
    uint32_t bonesnum = 0;
    uint32_t bonespervertex = 0;
    float radius = 0.0f;
    CString uniqueName;
    CString name;
    CString fileName;
    CString parentName;
    ZP_ATTRIBUTES attributes;
    // The mesh entry that holds it and its place there; -1 for model files.
    int32_t meshId = -1;
    int32_t meshIndex = -1;
    uint8_t header[56] = {};
    ModelRegistered id;
};

// Reads one chunk-17 body from the reader (which spans the chunk); false,
// with the reason in error, when a count or sub-chunk does not fit.
bool ReadModelObject(XMeshModel& model, BinaryReader& chunk, std::string* error);

struct ModelGroup
{
    CString name;
    ZP_ATTRIBUTES attributes;
    std::vector<ZPUID> models;
    std::vector<std::unique_ptr<XMeshModel>> owned;
};

struct ModelFile
{
    ModelFile() : id(this, MODEL_FILE_KIND) {}
    uint32_t nameHash = 0;
    CString name;
    int32_t references = 1;
    uint8_t unique = 0;
    std::vector<std::unique_ptr<ModelGroup>> groups;
    ModelRegistered id;
};

// Fills a model file's groups from its bytes; false with the reason.
bool ReadModelFileData(ModelFile& file, const uint8_t* data, size_t size, std::string* error);

struct VertexFrameSet
{
    VertexFrameSet() : id(this, FRAME_SET_KIND) {}
    ZP_ATTRIBUTES attributes;
    CString uniqueName;
    uint32_t vertexnum = 0;
    uint32_t frames = 0;
    std::vector<std::vector<Vector3>> positions;
    std::vector<std::vector<Vector3>> normals;
    std::vector<std::array<uint8_t, 24>> records;
    ModelRegistered id;
};

struct VertexFrameFile
{
    VertexFrameFile() : id(this, VERTEX_FRAME_FILE_KIND) {}
    uint32_t nameHash = 0;
    CString name;
    int32_t references = 1;
    std::vector<std::unique_ptr<VertexFrameSet>> sets;
    ModelRegistered id;
};

bool ReadVertexFrameData(VertexFrameFile& file, const uint8_t* data, size_t size, std::string* error);

// How a model object is drawn.
struct MeshEffectDescription
{
    MeshEffectDescription() : id(this, EFFECT_DESCRIPTION_KIND) {}
    ~MeshEffectDescription();
    MeshEffectDescription(const MeshEffectDescription&) = delete;
    MeshEffectDescription& operator=(const MeshEffectDescription&) = delete;

    int32_t references = 1;
    int32_t meshType = 0;
    uint8_t normal = 1;
    uint8_t tangentAndBinormal = 0;
    std::vector<CString> colorNames;
    std::vector<CString> uvNames;
    std::vector<CString> textureNames;
    std::vector<GENERAL_TEXTURE*> textures;
    int32_t bonesPerVertex = 0;
    ID3DXEffect* effect = nullptr;
    Matrix4 world;
    Matrix4 view;
    Matrix4 projection;
    CString fileName;
    // The name of the effect file as the text gave it.
    CString effectFile;
    ModelRegistered id;
};

// Applies the keywords of a description text; without loadEffect the
// effect file is only named, not loaded.
void ApplyMeshEffectText(MeshEffectDescription& description, const char* text, int32_t length,
                         bool loadEffect = true);
bool ReadMeshEffectDescription(const char* fileName, MeshEffectDescription& description);
bool LoadEffectFile(MeshEffectDescription& description, const char* fileName);
// Sets the parameters and begins the effect: the number of passes.
uint32_t BindEffect(MeshEffectDescription& description);
void SetBoneMatrices(MeshEffectDescription& description, const Matrix4* matrices, uint32_t count);
// The animation phase every binding shares.
float GetAnimationPhase();
void SetAnimationPhase(float phase);
// The triangles and draws of model meshes drawn since the last reset.
void GetModelMeshDrawCounts(uint32_t& triangles, uint32_t& draws, bool reset);
// The stride of stream 0 under a description; 0 when it has no layout.
uint32_t ModelVertexStride(const MeshEffectDescription& description);

// What a skinned model mesh asks of the skeleton it follows.
class ModelSkeleton
{
public:
    virtual ~ModelSkeleton() = default;
    virtual int32_t FindBone(const char* boneName) = 0;
    virtual bool GetBoneMatrix(int32_t bone, Matrix4& out) = 0;
};

// The caller's record of its skeleton: the id and the object.
struct ModelSkeletonRecord
{
    ZPUID id;
    ModelSkeleton* skeleton = nullptr;
};

struct MorphTarget
{
    ZPUID frameSet;
    uint32_t frameA = 0;
    uint32_t frameB = 0;
    float weight = 0.0f;
    float value = 0.0f;
};

// A drawable model mesh.
class XMeshPart
{
public:
    XMeshPart() : id(this, MODEL_MESH_KIND) {}
    virtual ~XMeshPart();
    XMeshPart(const XMeshPart&) = delete;
    XMeshPart& operator=(const XMeshPart&) = delete;

    virtual int32_t GetKind() const { return 3; }
    virtual void ReleaseDeviceObjects();
    virtual void Render(const Matrix4& world, const ModelSkeletonRecord* skeleton);
    virtual void UpdateBounds(const Matrix4& world, const ModelSkeletonRecord* skeleton);
    virtual void SetBoneCount(uint32_t) {}
    virtual void SetBone(uint32_t, const char*, const Matrix4&) {}
    virtual void SetMorphStream(IDirect3DVertexBuffer9*, uint32_t) {}
    virtual void SetMorphTarget(uint32_t, const ZPUID&) {}
    virtual void SetMorphFrames(uint32_t, uint32_t, uint32_t, float) {}
    virtual void SetMorphValue(uint32_t, float) {}

    CString uniqueName;
    ModelRegistered id;
    ZPUID model;
    ZPUID description;
    int32_t references = 1;
    std::vector<uint32_t> sourceVertices;
    // The batch the mesh was made of: its index list (batch vertex numbers)
    // and the model bone of each palette slot, kept to make its device
    // objects again after a device loss.
    std::vector<uint32_t> batchIndices;
    std::vector<uint32_t> paletteBones;
    OrientedBox localBounds;
    OrientedBox worldBounds;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    bool index32 = false;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::vector<GENERAL_TEXTURE*> textures;
    ZPVertexDecl declaration;
    // The offset of the normal in stream 0, or -1.
    int32_t normalOffset = -1;

protected:
    virtual bool HasDeviceObjects() const { return vertexBuffer && indexBuffer && declaration.GetDeclaration(); }
    virtual bool IsStatic() const { return false; }
    virtual void BeforeBind(MeshEffectDescription&) {}
    virtual void SetExtraStreams() {}
};

class XMeshPartStatic : public XMeshPart
{
protected:
    bool IsStatic() const override { return true; }
};

class XMeshPartSkinned : public XMeshPart
{
public:
    void UpdateBounds(const Matrix4& world, const ModelSkeletonRecord* skeleton) override;
    void SetBoneCount(uint32_t n) override;
    void SetBone(uint32_t slot, const char* boneName, const Matrix4& inverseBind) override;

    std::vector<CString> boneNames;
    std::vector<Matrix4> inverseBind;
    std::vector<Matrix4> palette;

protected:
    void BeforeBind(MeshEffectDescription& description) override;
};

class XMeshPartMorph : public XMeshPart
{
public:
    ~XMeshPartMorph() override;
    int32_t GetKind() const override { return 2; }
    void ReleaseDeviceObjects() override;
    void SetMorphStream(IDirect3DVertexBuffer9* buffer, uint32_t morphStride) override;
    void SetMorphTarget(uint32_t target, const ZPUID& frameSet) override;
    void SetMorphFrames(uint32_t target, uint32_t frameA, uint32_t frameB, float weight) override;
    void SetMorphValue(uint32_t target, float value) override;

    MorphTarget targets[2];
    uint8_t changed = 0;
    IDirect3DVertexBuffer9* morphBuffer = nullptr;
    uint32_t morphStride = 0;

protected:
    bool HasDeviceObjects() const override { return XMeshPart::HasDeviceObjects() && morphBuffer; }
    void SetExtraStreams() override;
};

// The library's lists and operations, owned by the geometry service.
class ModelLibrary
{
public:
    ModelLibrary() = default;
    ~ModelLibrary();
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    ZPUID LoadModel(const char* fileName, bool unique);
    void ReleaseModel(const ZPUID& id);
    uint32_t GetModelGroupCount(const ZPUID& id);
    void GetModelGroup(const ZPUID& id, const char* groupName, std::vector<ZPUID>& out);
    void GetModelGroupAt(const ZPUID& id, uint32_t index, std::vector<ZPUID>& out, CString* name);
    ZPUID LoadVertexFrames(const char* fileName);
    void ReleaseVertexFrames(const ZPUID& id);
    bool GetVertexFrameSets(const ZPUID& id, std::vector<ZPUID>& out);
    ZPUID LoadEffectDescription(const char* fileName);
    void ReleaseEffectDescription(const ZPUID& id);
    bool MakeModelMeshes(const ZPUID& model, const ZPUID& description, std::vector<ZPUID>& out);
    bool AttachVertexFrames(const ZPUID& mesh, uint32_t target, const ZPUID& vertexFrames);
    bool UpdateMorphFrames(const ZPUID& mesh);
    bool RenderModelMesh(const ZPUID& mesh, const Matrix4& world, const ModelSkeletonRecord* skeleton);
    bool SetModelMeshFrames(const ZPUID& mesh, uint32_t target, uint32_t frameA, uint32_t frameB, float weight);
    // Drops one reference of a model mesh; the last one destroys it.
    void ReleaseModelMeshPart(const ZPUID& mesh);
    void ReleaseDeviceObjects();
    // Device loss: every model mesh lets its device objects go; a restored
    // device gets them made again from the model and description that still
    // resolve (a morph mesh then writes its frames again).
    void Process_DeviceLost() { ReleaseDeviceObjects(); }
    void Process_DeviceRestored();

    // Lookups by id and kind; null when the id no longer resolves.
    static ModelFile* ResolveFile(const ZPUID& id);
    static XMeshModel* ResolveModel(const ZPUID& id);
    static XMeshPart* ResolveMesh(const ZPUID& id);
    static MeshEffectDescription* ResolveDescription(const ZPUID& id);
    static VertexFrameFile* ResolveFrames(const ZPUID& id);
    static VertexFrameSet* ResolveFrameSet(const ZPUID& id);

    uint32_t GetModelFileCount() const { return uint32_t(m_files.size()); }
    uint32_t GetModelMeshCount() const { return uint32_t(m_meshes.size()); }
    uint32_t GetDescriptionCount() const { return uint32_t(m_descriptions.size()); }
    uint32_t GetVertexFrameFileCount() const { return uint32_t(m_frames.size()); }

private:
    ZPUID MakeMesh(const XMeshModel& model, const MeshEffectDescription& description,
                   const std::vector<uint32_t>& vertices, const std::vector<uint32_t>& indices,
                   const std::vector<uint32_t>& palette);
    static void CreateDeviceObjects(XMeshPart* mesh, const XMeshModel& model,
                                    const MeshEffectDescription& description, bool report);

    std::vector<std::unique_ptr<ModelFile>> m_files;
    std::vector<std::unique_ptr<VertexFrameFile>> m_frames;
    std::vector<std::unique_ptr<MeshEffectDescription>> m_descriptions;
    std::vector<std::unique_ptr<XMeshPart>> m_meshes;
};

// Reads a whole resource through the file service; false when it cannot be
// opened or read ("cant open file: %s").
bool ReadModelResource(const char* fileName, CDynamicArray<unsigned char>& out);
