#pragma once
// Mesh resources: the interface every drawable part of a loaded mesh file
// offers (ZPMeshResource), the compiled mesh built from a mesh-file record or
// an OBJ group (RcMesh), and the OBJ reader's source object (MeshCollector).

#include "zp_rc_mesh_splitter.h"
#include "mesh/zp_collision_object.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDirect3DPixelShader9;
class IDirect3DTexture9;
class IDirect3DVertexShader9;
class SkeletonInterface;
struct HeightGrid;
class ZPMeshPart;
struct GeometryNodeRecord;

// What the geometry service tells the meshes it draws about the current
// frame (g_meshDraw); it keeps these up to date before its passes.
struct MeshDrawState
{
    bool glowPostProcess = false;
    // 1 while the normal scene renders, 8 while the glow effect renders.
    uint32_t glowPassMask = 1;
    bool shadowMapPass = false;
    // 2 adds a wireframe overlay to every part.
    int32_t wireframeMode = 0;
    // Set while frustum culling is off (the minimap).
    bool noCull = false;
    // The main light's direction when there is one.
    bool hasMainLight = false;
    Vector3 mainLightDirection;
    // The service's fill mode of a mesh draw; null leaves the device alone.
    void (*setFillMode)(bool solid) = nullptr;
};

// What SubmitParts hands the parts to: a renderer that collects them.
class MeshPartQueue
{
public:
    virtual void Add(RcMeshSplitter* part, GeometryNodeRecord* record) = 0;

protected:
    ~MeshPartQueue() = default;
};

// The mesh file's bare texture names that name a texture beside it, made
// relative to the resource folder (while the file is read).
void FindTexturesBesideMeshFile(ZP_ATTRIBUTES& attributes);

// The light direction as a colour: A = 255 w, R G B = 127 x + 128.
uint32_t PackNormalToColor(const Vector3& direction, float w);

// The collector an OBJ group is built from.
struct MeshFace
{
    uint32_t corner[3][3] = {}; // position, texture coordinate, normal
};

class MeshCollector
{
public:
    void Init(const char* newName, uint32_t step, uint32_t faceCapacity);
    void AddPosition(const Vector3& v) { positions.push_back(v); }
    void AddNormal(const Vector3& v) { normals.push_back(v); }
    void AddUv(const Vector3& v) { uvs.push_back(v); }
    void AddFace(const MeshFace& face) { faces.push_back(face); }
    // Element i, or a zero vector past the end.
    static const Vector3& At(const std::vector<Vector3>& list, uint32_t i);

    CString name;
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector3> uvs;
    std::vector<MeshFace> faces;
    Vector3 minimum;
    Vector3 maximum;
    float radius = 0.0f;
};

// The 80-byte record of a mesh chunk, kept byte for byte.
struct MeshFileRecord
{
    uint8_t bytes[80] = {};
    uint32_t Word(uint32_t offset) const;
    void SetWord(uint32_t offset, uint32_t value);
    float Float(uint32_t offset) const;
    uint32_t VertexCount() const { return Word(4); }
    uint32_t TriangleCount() const { return Word(8); }
    Vector3 Pivot() const { return Vector3(Float(20), Float(24), Float(28)); }
    Vector3 Maximum() const { return Vector3(Float(44), Float(48), Float(52)); }
    Vector3 Minimum() const { return Vector3(Float(56), Float(60), Float(64)); }
    float Radius() const { return Float(68); }
    uint32_t AttributeCount() const { return Word(76); }
};

class ZPMeshResource
{
public:
    ZPMeshResource() = default;
    ZPMeshResource(const ZPMeshResource&) = delete;
    ZPMeshResource& operator=(const ZPMeshResource&) = delete;
    virtual ~ZPMeshResource();

    virtual bool CreateFromObject(MeshCollector& /*source*/) { return false; }
    virtual bool Load(IAttributeStream& /*stream*/, const uint32_t* /*header*/, const MeshFileRecord* /*record*/,
                      ZP_ATTRIBUTES* /*attributes*/)
    {
        return false;
    }
    virtual void Render(const Matrix4& /*world*/, OrientedBox* /*box*/, int32_t /*technique*/, bool /*bindTextures*/,
                        GeometryNodeRecord* /*record*/, const char* /*userText*/)
    {
    }
    virtual void RenderGeometry(const Matrix4& world, OrientedBox* box) { Render(world, box, -1, true, nullptr, nullptr); }
    virtual void UpdateBounds(const Matrix4& /*world*/, SkeletonInterface* /*owner*/, OrientedBox& /*out*/) {}
    virtual void SkinCollision(void* /*ignored*/, const ZPUID* /*skeleton*/) {}
    virtual bool SetAnimationFile(const char* /*fileName*/) { return false; }
    virtual void SetVertexShaderOverride(IDirect3DVertexShader9* /*shader*/) {}
    virtual void SetPixelShaderOverride(IDirect3DPixelShader9* /*shader*/) {}
    virtual void SetPartData(int32_t /*kind*/, const void* /*data*/, int32_t /*ignored*/) {}
    virtual void AttachMorphFrames(const void* /*record*/, int32_t /*first*/, int32_t /*last*/) {}
    virtual void SetExternalMorph(bool /*on*/) {}
    virtual bool ConformToHeightGrid(const HeightGrid* /*grid*/, float /*dx*/, float /*dy*/, float /*dz*/,
                                     Vector3& /*minimum*/, Vector3& /*maximum*/)
    {
        return false;
    }
    virtual void CommitVertices() {}
    // Every vertex's alpha byte from its height: 255 x clamp((y - low) /
    // (high - low), 0, 1), the weight of the waving shader; with high equal
    // to low, 255 at or above that height and 0 below. Committed at once.
    void SetVertexAlphaByHeight(float low, float high);
    // The vertices moved onto the grid's surface at the offsets; the buffers
    // take the change with CommitChanges.
    bool FitToTerrain(const HeightGrid* grid, float dx, float dy, float dz, Vector3& minimum, Vector3& maximum)
    {
        return ConformToHeightGrid(grid, dx, dy, dz, minimum, maximum);
    }
    void CommitChanges() { CommitVertices(); }
    virtual void ReleaseGeometry() {}
    virtual int32_t GetKind() const { return -1; }
    virtual int32_t GetTextureCount() { return 0; }
    virtual IDirect3DTexture9* GetTexture(int32_t /*index*/) { return nullptr; }
    virtual void SetBrightness(uint8_t /*level*/) {}
    virtual void ApplyLightCircle(const Vector3& /*centre*/, float /*inner*/, float /*outer*/, uint8_t /*innerLevel*/,
                                  uint8_t /*outerLevel*/, const Vector3& /*offset*/, const OrientedBox* /*box*/)
    {
    }
    virtual void ResetBrightness() {}
    virtual void RefreshVertexColors() {}
    virtual int32_t GetPartCount() const { return 0; }
    virtual int32_t GetPartVertexCount(int32_t /*part*/) const { return 0; }
    virtual void GetVertex(int32_t /*part*/, int32_t /*vertex*/, Vector3& /*position*/, Vector3& /*normal*/) {}
    virtual void SetVertexColor(int32_t /*part*/, int32_t /*vertex*/, uint32_t /*colour*/) {}
    virtual bool GetVertexUv(int32_t, int32_t, int32_t, float& /*u*/, float& /*v*/) { return false; }
    virtual uint32_t GetVertexColor(int32_t /*part*/, int32_t /*vertex*/) { return 0xFFFFFFFFu; }
    virtual int32_t GetPartIndexCount(int32_t /*part*/) const { return 0; }
    virtual int32_t GetPartIndex(int32_t /*part*/, int32_t /*i*/) const { return 0; }
    virtual void ComputeVertexLighting(Matrix4 /*world*/) {}
    virtual void ExportVertexState(void** /*buffer*/, uint32_t* /*size*/) {}
    virtual void ImportVertexState(const void* /*buffer*/, uint32_t /*size*/) {}
    virtual int32_t AddUvChannel() { return -1; }
    virtual void ProjectUvChannel(int32_t /*index*/, const Matrix4& /*matrix*/, const OrientedBox& /*box*/) {}
    virtual void SubmitParts(MeshPartQueue* /*queue*/, GeometryNodeRecord* /*record*/) {}
    virtual void RenderWithFragment(void*, GeometryNodeRecord* /*record*/, void*, OrientedBox* /*box*/) {}
    virtual void RenderShadowMap(void*, GeometryNodeRecord* /*record*/, void*, OrientedBox* /*box*/, bool /*wave*/) {}
    virtual void RenderWithXShader(const ZPUID& /*xshader*/, GeometryNodeRecord* /*record*/, OrientedBox* /*box*/,
                                   bool /*bindTextures*/)
    {
    }
    virtual void* GetFirstTextureSet() { return nullptr; }
    virtual bool Reserved() { return false; }
    virtual void RecolourOutsideRect(const float /*rect*/[4], uint32_t /*colour*/) {}
    virtual bool SetHeightFade(float /*top*/, float /*bottom*/) { return false; }
    virtual bool CreateBuffers() { return false; }
    virtual bool Process_DeviceLost() { return true; }
    virtual bool Process_DeviceRestored() { return true; }
    virtual bool IsAnimated() { return false; }
    virtual void SetAlphaShadow(bool /*on*/) {}
    virtual bool SortTrianglesByHeight() { return false; }
    virtual void LoadExtensionTextures() {}

    // The part the geometry service's mesh route draws (the built-in meshes);
    // null for the others.
    virtual ZPMeshPart* GetDrawPart() { return nullptr; }
    // The mesh's triangles in mesh space for picking and ray tests, posed by
    // SkinCollision; null while it holds no triangle.
    ZPCollisionObject* GetCollisionObject() { return collision.GetTriangleCount() > 0 ? &collision : nullptr; }

    // Base fields.
    OrientedBox box;
    ZPCollisionObject collision;
    MeshFileRecord record;
    ZP_ATTRIBUTES attributes;
    int32_t techniqueId = -1;
    CString name;
    CString groupName;
    CString techniqueName;
    bool usePivotTransform = false;
    bool glow = false;
    bool lighting = true;
    bool parallelProjection = false;
    bool cameraSpace = false;

    // Per-draw fields, written by the drawer before each Render.
    uint32_t objectFlags = 0;
    float transparency = 0.0f;
    // The value the caller of a single part draw hands to the part's shading.
    float drawValue = 0.0f;
    bool noCulling = false;
    bool showNormals = false;
    bool sortTriangles = false;
    float orthoWidth = 1280.0f;
    float orthoHeight = 1024.0f;
    float orthoDepth = 100.0f;
    IDirect3DTexture9* lightmap = nullptr;
    OrientedBox* drawBox = nullptr;
    ZPUID skeletonLink;
    int32_t skeletonValue = -1;
    float skeletonClock = 0.0f;
    bool alphaShadow = false;
};

class RcMesh : public ZPMeshResource
{
public:
    RcMesh();
    ~RcMesh() override;

    bool Load(IAttributeStream& stream, const uint32_t* header, const MeshFileRecord* record,
              ZP_ATTRIBUTES* attributes) override;
    bool CreateFromObject(MeshCollector& source) override;
    void Render(const Matrix4& world, OrientedBox* cullBox, int32_t technique, bool bindTextures,
                GeometryNodeRecord* record, const char* userText) override;
    void RenderGeometry(const Matrix4& world, OrientedBox* box) override;
    void UpdateBounds(const Matrix4& world, SkeletonInterface* owner, OrientedBox& out) override;
    void SkinCollision(void* ignored, const ZPUID* skeleton) override;
    void AttachMorphFrames(const void* record, int32_t first, int32_t last) override;
    void LoadExtensionTextures() override;
    void RenderWithFragment(void* ignored, GeometryNodeRecord* record, void* ignoredToo, OrientedBox* box) override;
    void RenderShadowMap(void* ignored, GeometryNodeRecord* record, void* ignoredToo, OrientedBox* box,
                         bool wave) override;
    void RenderWithXShader(const ZPUID& xshader, GeometryNodeRecord* record, OrientedBox* box,
                           bool bindTextures) override;
    void ReleaseGeometry() override;
    int32_t GetKind() const override { return 1; }
    int32_t GetTextureCount() override;
    void SetVertexShaderOverride(IDirect3DVertexShader9* shader) override { m_vertexOverride = shader; }
    void SetPixelShaderOverride(IDirect3DPixelShader9* shader) override { m_pixelOverride = shader; }
    void SetPartData(int32_t kind, const void* data, int32_t ignored) override;
    void SetExternalMorph(bool on) override;
    void SetBrightness(uint8_t level) override;
    void ResetBrightness() override;
    void RefreshVertexColors() override;
    int32_t GetPartCount() const override { return int32_t(m_parts.size()); }
    int32_t GetPartVertexCount(int32_t part) const override;
    void GetVertex(int32_t part, int32_t vertex, Vector3& position, Vector3& normal) override;
    void SetVertexColor(int32_t part, int32_t vertex, uint32_t colour) override;
    bool GetVertexUv(int32_t part, int32_t vertex, int32_t channel, float& u, float& v) override;
    uint32_t GetVertexColor(int32_t part, int32_t vertex) override;
    int32_t GetPartIndexCount(int32_t part) const override;
    int32_t GetPartIndex(int32_t part, int32_t i) const override;
    void* GetFirstTextureSet() override;
    bool SetHeightFade(float top, float bottom) override;
    bool Process_DeviceLost() override;
    bool Process_DeviceRestored() override;
    bool IsAnimated() override;
    void SetAlphaShadow(bool on) override { alphaShadow = on; }
    bool SortTrianglesByHeight() override;
    bool SetAnimationFile(const char* fileName) override;
    const std::vector<int32_t>& BoneTracks() const { return m_boneTracks; }
    const CString& GetAnimationFile() const { return m_animationFile; }
    const ZPUID& GetShadowXShader(bool alpha) const { return alpha ? m_shadowAlphaXShader : m_shadowXShader; }
    int32_t GetTransparentFragment() const { return m_transparentFragment; }
    // The collision vertices as SkinCollision last posed them.
    const std::vector<Vector3>& GetPosedVertices() const { return m_posedVertices; }

    void SubmitParts(MeshPartQueue* queue, GeometryNodeRecord* record) override;
    // The mesh object's vertex-animation state played on every part; the
    // caller's frame and clock change only with ownClock.
    void ApplyMorphFrame(int32_t& frame, float& clock, bool ownClock, float blendWeight, const float* blendFrames,
                         bool blendNormals, int32_t blendFrame, const ZPUID& blendAnimation);
    void DrawNormals();
    // The texture transforms of the record's animated stages, set before and
    // switched off after a draw; the reset switches off those of stages 0 to 3.
    static void BeginStageAnimation(const GeometryNodeRecord* record);
    static void EndStageAnimation(const GeometryNodeRecord* record);
    static void ResetTextureTransforms();
    bool IsBuilt() const { return m_built; }
    bool WasVisible() const { return m_visible; }
    void ClearVisible() { m_visible = false; }
    const std::vector<std::unique_ptr<RcMeshSplitter>>& Parts() const { return m_parts; }

    // Flags read from the attributes.
    bool lookAtCamera = false;
    bool twoSided = false;
    float clipDistance = -1.0f;
    Vector3 rotationSpeed;
    Vector3 rotation;
    int32_t materialId = -1;
    uint32_t boneCount = 0;
    uint32_t weightsPerVertex = 0;

private:
    // The end every draw shares: the normals and counters of a complete draw,
    // the shader overrides dropped and the saved projection and view put back.
    void FinishDraw(bool complete, const Matrix4& savedProjection, const Matrix4& savedView);
    bool Prepare();
    void ReadAttributeFields();
    void FindTexturesBesideFile();
    bool Culled(const Matrix4& world, OrientedBox* cullBox);
    // The device's world matrices 0 to n-1 of a part before its draw.
    void UploadBonePalette(RcMeshSplitter& part, const char* userText);
    // The xshader manager's bone and object matrices of a part.
    void SetShaderMatrices(RcMeshSplitter& part, const GeometryNodeRecord* record);
    // The skeleton of the skeleton link, or null.
    SkeletonInterface* LinkedSkeleton() const;
    void BindXShaderTextures(RcMeshSplitter& part, GeometryNodeRecord* record);
    void DrawXShaderPart(RcMeshSplitter& part, const ZPUID& xshader, GeometryNodeRecord* record, bool sort);
    void SetBlendStates(const RcMeshSplitter& part);
    bool BindStreams(RcMeshSplitter& part, int32_t line);
    void DrawPart(RcMeshSplitter& part, const Matrix4& world, bool sort, bool draw);
    RcMeshSplitter* Part(int32_t part) const;

    std::vector<std::unique_ptr<RcMeshSplitter>> m_parts;
    std::vector<MeshTextureSet> m_textureSets;
    IDirect3DVertexBuffer9* m_normalLines = nullptr;
    std::vector<CString> m_boneNames;
    std::vector<Matrix4> m_boneOffsets;
    std::vector<MeshSkinVertex> m_skinCopy;
    std::vector<Vector3> m_posedVertices;
    std::vector<Matrix4> m_boneMatrices;
    std::vector<int32_t> m_boneTracks;
    CString m_animationFile;
    ZPUID m_animation;
    bool m_animationBound = false;
    IDirect3DVertexShader9* m_vertexOverride = nullptr;
    IDirect3DPixelShader9* m_pixelOverride = nullptr;
    int32_t m_nocullTechnique = -1;
    int32_t m_normalsTechnique = -1;
    int32_t m_shadowFragment = 0;
    int32_t m_transparentFragment = 0;
    ZPUID m_shadowXShader;
    ZPUID m_shadowAlphaXShader;
    Vector3 m_centreOffset;
    bool m_fixedBoxInUse = false;
    OrientedBox m_fixedBox;
    bool m_built = false;
    bool m_sorted = false;
    bool m_deviceLost = false;
    bool m_visible = false;
};
