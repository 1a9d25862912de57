/*
 * Keeps one mesh's drawing state in a render record and lets the scene, the editor and the
 * geometry service reach it through the same object. Several getters hand out that record or parts
 * of it directly, so a change made through one is seen by the others at once. Levels of detail sit
 * in an array beside it, while m_current and m_chosenLevel carry the present choice between calls.
 * Lightmaps follow their own path: a bake fills m_texels, turns them into m_lightmapTexture, and
 * makes that the active lightmap only if the flags ask for it; saving needs a finished bake first.
 */
#pragma once
// ZPMesh: the scene object that shows one compiled mesh, with levels of
// detail chosen by camera distance, its shading (technique, fragment shader,
// three xshaders, alpha, lights, UV animation, shadow texture, lightmap),
// culling, picking and its "gobj" block. The geometry service draws it from
// its render record through ZPIGMesh (geometry/zp_igmesh.h).

#include "geometry/zp_go_fields.h"
#include "geometry/zp_igmesh.h"
#include "Headers/zp_model_source.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "objects/model/zp_lightmap_bake.h"
#include "objects/model/zp_model_flag_block.h"
#include "Headers/zp_geometry_node_record.h"

#include <memory>
#include <string>
#include <vector>

class ZP_GEOMETRY;
class ZPMeshResource;
class ZPCollisionObject;
class GENERAL_TEXTURE;

// With three bases, a pointer to one of them can differ in address from the ZPMesh pointer. Code
// that passes the object through a void pointer must cast back to the same type it started from,
// or calls go to the wrong table.
class ZPMesh : public ZPIGMesh, public ModelFlagBlock, public MeshPartBinding
{
public:
    explicit ZPMesh(ZP_GEOMETRY* owner);
    // Defined out of line because m_collision holds a type that this header only forward-declares,
    // and destroying it needs the full definition.
    ~ZPMesh() override;

    // Scene-object operations.
    void Process() override;
    OrientedBox* GetBoundingBox() override;
    bool IsInFrustum(const Frustum& frustum) override;
    bool CollectReflectionItems(CDynamicArray<ZPUID>& list) override;
    bool CollectShadowItems(CDynamicArray<ZPUID>& list) override;
    const char* GetClassName() override { return "ZPMesh"; }
    // The pointer leads into this object, as does the one from GetRenderResource. It lasts as long
    // as the mesh does, and the caller must not free it.
    void* GetLinkedResource() override { return &m_record; }
    void SetLinkedResource(void* resource, bool recursive) override;
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void SyncFromMatrix(const Matrix4& m) override;
    void UpdateWorldMatrix() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool IntersectsObb(const OrientedBox& box) override;
    bool GetObb(OrientedBox& out) override;
    float GetBoundingRadius() override;
    void SetAlpha(float value, bool recursive) override;
    // Reads the record directly, so the value reported here is the one held for drawing, with no
    // second copy to keep in step.
    float GetAlpha() override { return m_record.alpha; }
    void OnAttributesChanged() override;
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 10; }
    const char* GetEditorScrollName(int32_t index) override;
    ZPCollisionObject* BuildCollisionData(int32_t index) override;
    int32_t GetCollisionCount() override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines after the animation lines, in the order they are
    // written.
    static GoFieldTable Fields();
    void SetShaderParam(int32_t kind, int32_t value, int32_t extra) override;
    void SetTechnique(const char* techniqueName, bool recursive) override;
    const char* GetTechnique() override;
    void FreeRenderData() override;
    void* GetRenderResource() override { return &m_record; }
    // Play and Pause touch a single bit of dwflags and leave the animation clocks and frames below
    // as they are.
    void Play() override { dwflags |= GOFLAG_VISIBLE; }
    void Pause() override { dwflags &= ~GOFLAG_VISIBLE; }
    void Stop() override;
    void HidePlayback() override;
    bool HandleEditorKey(int32_t key, int32_t value) override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t b) override;
    bool IsLoaded() override;
    // Gives the name of the transparent technique, not a shader file. The xshader file names are
    // in m_record.xshaderNames, read by GetMainXShader and GetTransparentXShader.
    const char* GetXShaderName() override { return m_transparentTechnique.GetText(); }
    const char* GetAlphaPassTechnique() override { return m_alphaTechnique.GetText(); }
    // The first call after a name change does the lookup and stores the id in the field, so a
    // getter here can write to the object.
    int32_t GetAlphaPassTechniqueId() override { return ResolvedTechnique(m_alphaTechnique, m_alphaTechniqueId); }
    int32_t GetTransparentTechniqueId() override
    {
        return ResolvedTechnique(m_transparentTechnique, m_transparentTechniqueId);
    }
    void PrepareResourceDraw(ZPMeshResource& resource) override;
    ZP_ATTRIBUTES* GetXShaderAttributes() override { return &m_record.attributes; }
    void ShowTree(bool recursive) override;
    void HideTree(bool recursive) override;
    bool ResetPosition() override;
    void RebuildShaders(bool recursive) override;
    void PropagateValue(int32_t value, bool recursive) override;

    // ZPIGMesh.
    const char* GetLodFileName(int32_t lod) override;
    int32_t GetLodPart(int32_t lod) override;
    void SetAnimateUV(bool on, float du, float dv, int32_t channel) override;
    void SetRotateUV(bool on, int32_t channel) override;
    void GetAnimateUV(float& du, float& dv, int32_t channel) override;
    void GetMeshRef(int32_t out[2]) override;
    void GetLinkedObjectUid(ZPUID& out) override { out = m_currentLinked; }
    void SetLodLinkedObject(int32_t lod, const ZPUID& model, int32_t number) override;
    float GetRotateUVCentreU(int32_t channel) override;
    float GetRotateUVCentreV(int32_t channel) override;
    float GetRotateUVSpeed(int32_t channel) override;
    void SetRotateUVCentreU(float value, int32_t channel) override;
    void SetRotateUVCentreV(float value, int32_t channel) override;
    void SetRotateUVSpeed(float value, int32_t channel) override;
    bool IsAnimateUV(int32_t channel) override;
    bool IsRotateUV(int32_t channel) override;
    void SetUVWaveA(int32_t channel, float x, float y, float z) override;
    void SetUVWaveB(int32_t channel, float x, float y, float z) override;
    void GetUVWaveA(int32_t channel, float& x, float& y, float& z) override;
    void GetUVWaveB(int32_t channel, float& x, float& y, float& z) override;
    // The switch and the colour are stored apart: setting a colour does not turn the override on,
    // and turning it off keeps the colour for later.
    void SetTextureFactorOverride(uint8_t on) override { m_textureFactorOverride = on; }
    void SetTextureFactor(int32_t colour) override { m_textureFactor = colour; }
    void SetLodMesh(int32_t lod, const int32_t mesh[2]) override;
    void SetParallelProjection(bool on, float width, float height, float depth) override;
    void SetCameraSpace(uint8_t on) override { m_cameraSpace = on; }
    // Stores the bare pointer without taking a reference. Whoever sets a texture here must keep it
    // alive, or set another one or null before releasing it.
    void SetActiveLightmap(GENERAL_TEXTURE* texture) override { m_activeLightmap = texture; }
    GENERAL_TEXTURE* GetActiveLightmap() { return m_activeLightmap; }
    void SetShadowTexture(GENERAL_TEXTURE* texture) override;
    void LoadShadowTexture(const char* textureName) override;
    GENERAL_TEXTURE* GetShadowTexture() override { return m_shadowTexture; }
    void EnableShadowTexture(bool on) override;
    bool IsShadowTextureEnabled() override { return m_shadowEnabled; }
    void SetShadowTextureName(const char* textureName) override;
    const char* GetShadowTextureName() override { return m_shadowTextureName.GetText(); }
    float GetShadowTextureParamA() override { return m_shadowParams[0]; }
    void SetShadowTextureParamA(float value) override { m_shadowParams[0] = value; }
    float GetShadowTextureParamB() override { return m_shadowParams[1]; }
    void SetShadowTextureParamB(float value) override { m_shadowParams[1] = value; }
    void SetLodCount(int32_t count) override;
    void SetLodDistance(int32_t lod, float distance) override;
    int32_t GetLodCount() override { return int32_t(m_lods.GetCount()); }
    float GetLodDistance(int32_t lod) override;
    void GetLodMesh(int32_t out[2], int32_t lod) override;
    MeshLodRecord* InsertLod(float distance) override;
    void RemoveLod(int32_t lod) override;
    void SortLods() override;
    bool LoadLod(int32_t lod, const char* fileName, int32_t part, uint8_t flag) override;
    bool LoadLightmap(const char* lightmapName) override;
    // Bakes one directional light's level over the mesh's lightmap
    // coordinates into a new lightmap texture (flag bit 1: shadows by rays
    // instead of a depth image); SaveLightmap writes it under the given name
    // or its own.
    bool BakeLightmap(uint32_t width, uint32_t height, const Vector3& light);
    bool SaveLightmap(const char* lightmapName);
    // Refers to the live array, not a copy. The next bake clears and refills it, so references to
    // its elements must not be kept across a call to BakeLightmap.
    const std::vector<LightmapTexel>& GetLightmapTexels() const { return m_texels; }
    // Null until a bake has made a depth image. A later bake that uses rays leaves this texture
    // untouched, so it can show an earlier light.
    GENERAL_TEXTURE* GetLightDepthTexture() const { return m_lightDepthTexture; }
    GENERAL_TEXTURE* GetLightmapTexture() const { return m_lightmapTexture; }
    bool GetLightmapSize(uint32_t& width, uint32_t& height) override;
    const char* GetLightmapName() override;
    // Gives write access to the field itself, as GetLightmapValue does. A write through the
    // pointer takes effect without the mesh being told.
    float* GetLightmapOffset() override { return &m_lightmapOffset; }
    int32_t* GetLightmapValue() override { return &m_lightmapValue; }
    bool GetLightmapTextureUid(ZPUID& out) override;
    uint32_t GetLightmapFlags() override { return m_lightmapFlags; }
    // Adds bits to those already set rather than replacing them. From flags 1, setting 2 gives 3,
    // and clearing 1 then leaves 2; to force an exact value, clear the unwanted bits as well.
    void SetLightmapFlags(uint32_t bits) override { m_lightmapFlags |= bits; }
    void ClearLightmapFlags(uint32_t bits) override { m_lightmapFlags &= ~bits; }
    void SetLightsNum(int32_t count) override;
    int32_t GetLightsNum() override { return m_record.lightCount; }
    void SetAlphaInShadowMap(bool on) override { m_alphaInShadowMap = on; }
    bool GetAlphaInShadowMap() override { return m_alphaInShadowMap; }
    void SetSingleLight(const ZPUID& light) override;
    MeshLodRecord* GetLodRecord(int32_t lod) override;
    bool IsLodLinked(const MeshLodRecord& record) const;
    bool IsTransparent() override;
    int32_t GetTechniqueId() override { return m_record.technique; }
    MeshRenderRecord& GetMeshRecord() override { return m_record; }
    OrientedBox& GetObjectBox() override { return m_box; }
    // The colour is written even when the override is off, so the caller must test the returned
    // switch before using it.
    uint8_t GetTextureFactorOverride(int32_t& colour) override
    {
        colour = m_textureFactor;
        return m_textureFactorOverride;
    }
    // Returns null for a channel outside 0 to 3, which the caller has to check.
    MeshUvChannel* GetUvChannel(int32_t channel) override { return Channel(channel); }
    void TellMaterialFlags(uint8_t second) override;

    // Appended operations.
    virtual void ReleaseRenderData();
    virtual ZPCollisionObject* GetMeshCollisionObject();
    virtual void SetBoneData(const void* record, int32_t first, int32_t last);
    virtual void SetSkinParams(float clock, int32_t frame);
    virtual void SetAttachment(float weight, const float* vectors, uint8_t second, int32_t frame,
                               const ZPUID& animation);
    virtual void SetResourcePartsFlag(uint8_t on);
    virtual void UpdateSkeleton();

    // Called directly by other code.
    void SetMainXShader(const char* fileName);
    void SetXShader(const char* fileName);
    void SetAuxXShader(const char* fileName);
    void SetFragmentShader(const char* fileName);
    // Whether the active xshader is loaded and blends with alpha.
    bool ActiveXShaderBlends();
    void SetForceTransparent(bool on);
    void ParseMaterialFlags(ZP_ATTRIBUTES& resourceAttributes);
    void UpdateResource(ZPMeshResource& resource);
    void UpdateWorldBox();
    const char* GetMainXShader() { return m_record.xshaderNames[0].GetText(); }
    const char* GetTransparentXShader() { return m_record.xshaderNames[1].GetText(); }
    float GetClipDistance() const { return m_clipDistance; }
    const Vector3& GetPivot() const { return m_pivot; }
    bool LodNamesPending() const { return m_lodNamesPending; }
    // The level the last step chose.
    int32_t GetChosenLevel() const { return m_chosenLevel; }

    // Gives the target this mesh's levels, technique and main xshader.
    void CopyTo(ZPMesh& target);

    // MeshPartBinding: the level's file and part through LoadLod.
    bool SetMeshPart(int32_t slot, const char* fileName, int32_t partIndex, int32_t flag) override;

    // Level 0 shows the file's part (LoadLod), for code that builds a mesh
    // object by hand.
    bool SetMesh(const char* fileName, int32_t part) { return LoadLod(0, fileName, part, 0); }

protected:
    // Returns the word by reference, so flag edits made through a base class land in the same bits
    // that Play and Pause change.
    uint32_t& FlagWord() override { return dwflags; }

private:
    void AcquireXShader(int32_t which);
    void ReleaseXShaderHandle(int32_t which);
    ZPMeshResource* CurrentResource();
    const ZPMeshResource* ResourceOf(const int32_t ref[2]);
    bool LoadPart(const char* fileName, int32_t ref[2]);
    void ReleaseRef(int32_t ref[2]);
    void Reregister();
    bool SkeletonMatrix(Matrix4& out);
    // The one range check for UV channels: 0 to 3 give an address inside m_uv, while -1 or 4 give
    // null instead of reaching past the array.
    MeshUvChannel* Channel(int32_t channel) { return channel >= 0 && channel < 4 ? &m_uv[channel] : nullptr; }

    ZPCollisionObject* PlacedCollision();
    // Picks the current resource, or that of level 0 if there is none yet, so a bake does not
    // depend on the mesh having been drawn first. May return null.
    ZPMeshResource* LightmapResource();
    // The component runs from 0 to 5: 0 to 2 are position x, y, z and 3 to 5 are normal x, y, z.
    // m_texels must already hold width times height entries.
    bool CaptureSurface(int32_t component, uint32_t width, uint32_t height);
    std::string LightmapFileName();
    // Expects a square image of kLightmapDepthSize on a side and a live g_graphics, neither of
    // which it checks.
    void StoreLightDepthTexture(const std::vector<float>& depth);

    // May be null; the bake tests it and then falls back to rays for its shadows.
    ZP_GEOMETRY* m_geometry;
    int32_t m_current[2] = {-1, -1};
    ZPUID m_currentLinked;
    CDynamicArray<MeshLodRecord> m_lods;
    bool m_lodNamesPending = false;
    // The shader edit of the panel that the next chosen file applies to.
    int32_t m_pendingWindow = -1;
    int32_t m_pendingControl = -1;
    int32_t m_chosenLevel = 0;
    // The world centre and extents of this box place the light during a bake, so it must be up to
    // date before BakeLightmap runs.
    OrientedBox m_box;
    // Written by a bake: the object's box seen from the light, with a margin at the sides. Its
    // half sizes also set the area that the depth image covers.
    OrientedBox m_lightBox;
    Vector3 m_pivot;
    CString m_transparentTechnique;
    CString m_alphaTechnique;
    // Their technique ids, looked up on first use after the name was set.
    static constexpr int32_t kTechniqueUnresolved = -2;
    // Starts at -2 rather than -1 so that "not looked up yet" stays distinct from an id of -1.
    // Code that changes the name must put this value back, or the old id stays in use.
    int32_t m_transparentTechniqueId = kTechniqueUnresolved;
    int32_t m_alphaTechniqueId = kTechniqueUnresolved;
    // Takes the id by reference because it stores the result there for the next call.
    static int32_t ResolvedTechnique(const CString& name, int32_t& id);
    bool m_alphaInShadowMap = false;
    int32_t m_fogTechnique = -1;
    const void* m_vertexAnimation = nullptr;
    // Held by value while its address is given out by several getters, so those pointers depend on
    // the mesh staying at one address.
    MeshRenderRecord m_record;
    ZPUID m_bonesUid;
    int32_t m_textureFactor = -1;
    uint8_t m_textureFactorOverride = 0;
    float m_projection[3] = {1280.0f, 1024.0f, 100.0f};
    bool m_parallel = false;
    uint8_t m_cameraSpace = 0;
    int32_t m_skinFrame = 0;
    float m_skinClock = 0.04f;
    float m_animClock = 0.04f;
    int32_t m_animFrame = 0;
    float m_blendWeight = 0.0f;
    const float* m_blendVectors = nullptr;
    uint8_t m_blendSecond = 0;
    int32_t m_blendFrame = 0;
    ZPUID m_blendAnimation;
    bool m_forceTransparent = false;
    bool m_shadersDirty = false;
    float m_clipDistance = -1.0f;
    MeshUvChannel m_uv[4];
    bool m_shadowEnabled = false;
    GENERAL_TEXTURE* m_shadowTexture = nullptr;
    // Holds a reference that a new bake releases before it makes the replacement. It stays null if
    // that bake fails.
    GENERAL_TEXTURE* m_lightmapTexture = nullptr;
    // A borrowed pointer that may equal m_lightmapTexture. When it does, it has to be cleared
    // before that texture is released.
    GENERAL_TEXTURE* m_activeLightmap = nullptr;
    CString m_shadowTextureName;
    float m_shadowParams[2] = {1.0f, 0.0f};
    CString m_lightmapName;
    bool m_hasLightmap = false;
    float m_lightmapOffset = 0.05f;
    int32_t m_lightmapValue = 2;
    // Value 1 makes a finished bake the active lightmap, and value 2 asks for shadows by rays.
    // They are independent, so 3 asks for both.
    uint32_t m_lightmapFlags = 0;
    // One entry for each texel of the last bake, row by row: texel x, y is at y times width plus
    // x. With a width of 64, texel 3, 2 is entry 131.
    std::vector<LightmapTexel> m_texels;
    GENERAL_TEXTURE* m_lightDepthTexture = nullptr;
    std::unique_ptr<ZPCollisionObject> m_collision;
    int32_t m_collisionMesh[2] = {-1, -1};
};
