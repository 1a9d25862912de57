#pragma once
// Mesh parts: the triangles of one material in one vertex format with one
// bone palette, their memory images and device buffers (RcMeshSplitter), the
// builders that read a mesh's geometry stream into parts (static, rigid,
// skinned with two to four weights, and split by bone palette), and the morph
// playback of a part.

#include "Headers/zp_mesh_part.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IAttributeStream;
class ZP_ATTRIBUTES;
class ZP_GRAPHICS;
class ZPVertexDecl;
class ZPCollisionObject;
class Frustum;
class SkeletonInterface;
struct D3DVERTEXELEMENT9;

// Stream-0 vertex formats of a part.
constexpr uint32_t MESH_FORMAT_STATIC = 1; // 36 bytes, also one weight on one bone
constexpr uint32_t MESH_FORMAT_WEIGHTS2 = 2; // 44 bytes
constexpr uint32_t MESH_FORMAT_WEIGHTS3 = 3; // 48 bytes
constexpr uint32_t MESH_FORMAT_WEIGHTS4 = 4; // 52 bytes

// Byte offsets of one stream-0 format.
struct MeshVertexLayout
{
    uint32_t stride;
    uint32_t weights;  // offset of the blend weights (0: none)
    uint32_t indices;  // offset of the blend indices (0: none)
    uint32_t normal;
    uint32_t colour;
    uint32_t uv;
};
// The layout of a format code (1 to 4); the static one for anything else.
const MeshVertexLayout& GetMeshVertexLayout(uint32_t format);

// The fields of a mesh header that the builders read.
struct MeshRecord
{
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
};

// What a material draws with. Texture sets are not built yet: the kept names
// stand for the set, and the handle is what the graphics service answers.
struct MeshTextureSet
{
    std::vector<std::string> names;
    void* handle = nullptr;
};

// One vertex of a skinned mesh as read, kept by the compiled mesh.
struct MeshSkinVertex
{
    float position[3] = {};
    float weights[3] = {};
    uint8_t bones[4] = {};
};

struct MeshBuildContext
{
    IDirect3DDevice9* device = nullptr;
    ZP_GRAPHICS* graphics = nullptr;
    Frustum* frustum = nullptr;
};

// One texture-coordinate stream record: a device buffer of 8 bytes a vertex.
struct MeshUvStream
{
    IDirect3DVertexBuffer9* buffer = nullptr;
};

class RcMeshSplitter : public ZPMeshPart
{
public:
    RcMeshSplitter();
    ~RcMeshSplitter() override;
    RcMeshSplitter(const RcMeshSplitter&) = delete;
    RcMeshSplitter& operator=(const RcMeshSplitter&) = delete;

    // ZPMeshPart
    IDirect3DVertexBuffer9* GetVertexBuffer(uint32_t& count) override;
    IDirect3DIndexBuffer9* GetIndexBuffer(uint32_t& count) override;
    ZPTextureSet* GetTextureSet() override { return static_cast<ZPTextureSet*>(textureSet); }
    IDirect3DVertexDeclaration9* GetVertexDeclaration() override;
    uint32_t GetVertexStride() override { return stride; }
    void BindExtraStreams(IDirect3DDevice9* device) override;
    uint32_t GetBonesPerVertex() override { return weightsPerVertex; }
    uint32_t GetBonePaletteSize() override { return uint32_t(palette.size()); }
    uint32_t PoseBonePalette(const ZPUID& skeletonId, Matrix4* out, uint32_t capacity) override;
    int32_t GetDefaultTechnique() override { return -1; }
    void Draw(ZPXShaderClass* material, GeometryNodeRecord* record) override;

    static void CreateVertexDeclaration(RcMeshSplitter& part, uint32_t tangentVectorsPlusOne, uint32_t weights);
    void SetupBones(const int32_t* paletteBones, uint32_t vertexStride, uint32_t triangles, uint32_t material,
                    void* textureSetHandle, uint32_t weights, uint32_t paletteSize,
                    const std::vector<CString>& meshBoneNames, const std::vector<Matrix4>& meshBoneOffsets);
    bool Upload();
    bool ReleaseDeviceBuffers();
    // Draws the part; sorted draws its triangles far to near.
    void Draw(const Matrix4& world, const Matrix4* skinning, uint32_t matrixCount, bool sorted);
    // The current positions (3 floats a vertex); false when a blend index is
    // not below matrixCount.
    bool SkinPositions(float* out, const Matrix4* matrices, uint32_t matrixCount, bool apply) const;
    void SetVertexLevel(uint8_t level);
    void ApplyVertexLevels();
    void RaiseVertexLevels(const float* centre, float innerRadius, float outerRadius, uint8_t innerLevel,
                           uint8_t outerLevel, const float* offset, const float* box);
    void SetAlphaByHeight(float top, float base);
    // Kinds 3, 4, 5: position, normal and texture-coordinate targets of the
    // morph blend; 33: a packed static mesh that replaces the geometry.
    void SetData(int32_t kind, const void* data);
    // Each palette bone's index in the part's skeleton, through the geometry
    // service.
    void ResolveBones();
    // Looks the palette up again in a skeleton object when its state
    // definition is not the one the part was resolved against.
    void CheckResetup(const ZPUID& reference);

    bool dynamic = false;
    bool externallyDriven = false;
    float boxMin[3] = {};
    float boxMax[3] = {};
    void* textureSet = nullptr;
    std::vector<std::string> textureNames; // stand-in for the material's texture set
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    IDirect3DVertexBuffer9* tangentBuffer = nullptr;
    IDirect3DVertexBuffer9* floatBuffer = nullptr;
    std::vector<MeshUvStream> uvStreams;
    bool needsUpload = true;
    std::vector<uint8_t> vertexCopy; // 28 bytes a vertex
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;
    std::vector<float> tangents;   // 6 a vertex
    std::vector<float> uvCopy;     // 2 a vertex
    std::vector<float> uvSets[3];  // lightmap, bump, detail: 2 a vertex
    std::vector<uint8_t> vertexLevels;
    std::vector<float> hexFlags;
    uint32_t morphFrameCount = 0;
    uint32_t externalLoopFrame = 0;
    uint32_t framesPerSecond = 0;
    uint32_t cyclicBlend = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t stride = 0;
    uint32_t materialIndex = 0;
    uint32_t weightsPerVertex = 0;
    const float* previousTarget[3] = {};
    const float* currentTarget[3] = {};
    bool blendRunning = true;
    bool blendUv = false;
    std::vector<CString> boneNames;
    std::vector<Matrix4> boneOffsets;
    std::vector<Matrix4> skinningMatrices;
    std::vector<int32_t> resolvedBones;
    ZPUID skeleton;
    CString skeletonName;
    std::vector<float> ownFrames; // morphFrameCount x V x 3
    const float* externalFrames = nullptr;
    bool externalFramesHaveNormals = false;
    std::vector<int32_t> palette;
    std::unique_ptr<ZPVertexDecl> declaration;
    uint32_t format = 0;

private:
    void WriteLevels(const uint8_t* perVertex, uint8_t level);
    void ReplaceGeometry(const uint8_t* packed);
    std::vector<float> m_sortPositions;
    std::vector<std::pair<float, uint32_t>> m_sortKeys;
};

// The declaration elements (end marker included) of a part's streams;
// weights 0, 2, 3 or 4.
uint32_t BuildVertexElements(uint32_t weights, uint32_t tangentVectorsPlusOne, bool floatStream,
                             uint32_t colours, uint32_t uvSets, D3DVERTEXELEMENT9* out);
void BuildVertexDeclaration(uint32_t weights, uint32_t tangentVectorsPlusOne, bool floatStream, uint32_t colours,
                            uint32_t uvSets, ZPVertexDecl& out);

// Everything one build reads and fills.
struct MeshBuild
{
    MeshBuildContext context;
    ZP_ATTRIBUTES* attributes = nullptr;
    std::vector<std::unique_ptr<RcMeshSplitter>>* parts = nullptr;
    IAttributeStream* stream = nullptr;
    MeshRecord header;
    std::vector<MeshTextureSet>* textureSets = nullptr;
    std::vector<CString>* boneNames = nullptr;
    std::vector<Matrix4>* boneOffsets = nullptr;
    std::vector<MeshSkinVertex>* skinCopy = nullptr;
    IDirect3DVertexBuffer9** normalLines = nullptr;
    // Every position of the mesh in file order and every triangle at its
    // index in the whole mesh, for picking and ray tests (null: none kept).
    ZPCollisionObject* collision = nullptr;
};

// The bone budget of skinned drawing: "MaxVertexBlendMatrixIndex" of the
// kernel's attribute list, 22 without one.
int32_t GetBoneBudget();

bool BuildMeshParts(MeshBuild& build);
void AssignMaterials(const MeshRecord& header, ZP_ATTRIBUTES& attributes, std::vector<MeshTextureSet>& sets);
// Gives every set's reference back to the graphics service and empties the list.
void ReleaseTextureSets(std::vector<MeshTextureSet>& sets);
// n x 8 bytes for the attribute's count n, or empty.
std::vector<float> ReadUvData(ZP_ATTRIBUTES& attributes, const char* name, IAttributeStream& stream);
bool BuildStaticParts(MeshBuild& build);
bool BuildRigidParts(MeshBuild& build);
bool BuildSkinnedParts2(MeshBuild& build);
bool BuildSkinnedParts3(MeshBuild& build);
bool BuildSkinnedParts4(MeshBuild& build);
bool BuildSplitParts2(MeshBuild& build);
bool BuildSplitParts3(MeshBuild& build);
bool BuildSplitParts4(MeshBuild& build);
// Two line vertices (16 bytes each) per vertex record.
void BuildNormalLines(bool dynamic, const uint8_t* records, uint32_t recordSize, uint32_t count,
                      IDirect3DVertexBuffer9** out);
void MarkHexVertices(ZP_ATTRIBUTES& attributes, RcMeshSplitter& part);
// One static part from positions, normals and texture coordinates (3 floats each).
struct MeshSource
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<uint32_t> triangles;
};
bool BuildPartFromSource(MeshBuildContext& context, const MeshSource& source,
                         std::vector<std::unique_ptr<RcMeshSplitter>>& parts, ZPCollisionObject* collision = nullptr);

// How parts reach skeletons, set by the model objects: the geometry
// service's bone lookup, a skeleton's state-definition name and a bone
// looked up in a skeleton object (-1 when none).
struct MeshSkeletonHooks
{
    int32_t (*geometryFindBone)(const ZPUID& skeleton, const char* name) = nullptr;
    const char* (*stateDefinitionName)(const ZPUID& skeleton) = nullptr;
    int32_t (*skeletonFindBone)(const ZPUID& skeleton, const char* name) = nullptr;
    // The skeleton an id names (null when none), its id, its world matrix
    // and the current matrix of one of its bones.
    SkeletonInterface* (*findSkeleton)(const ZPUID& skeleton) = nullptr;
    ZPUID (*skeletonId)(SkeletonInterface* skeleton) = nullptr;
    bool (*worldMatrix)(SkeletonInterface* skeleton, Matrix4& out) = nullptr;
    bool (*boneMatrix)(SkeletonInterface* skeleton, int32_t bone, Matrix4& out) = nullptr;
};
void SetMeshSkeletonHooks(const MeshSkeletonHooks& hooks);
const MeshSkeletonHooks& GetMeshSkeletonHooks();

// Morph playback of one part; frame -1 starts at a random frame.
struct MorphSecond
{
    float weight = 1.0f;
    const float* frames = nullptr;
    bool normals = false;
    int32_t frame = -1;
};
bool UpdatePartMorph(int32_t& frame, const ZPUID& owner, RcMeshSplitter& part, float& clock,
                     const MorphSecond* second);
bool AdvancePartMorph(RcMeshSplitter& part, int32_t& frame, float& clock);
