#pragma once
// ZP_GEOMETRY: the scene-geometry service. Created once by class name at
// start-up (phases 4 and 8), it owns every scene object through its object
// lists by ZPUID: creation by class name or numeric type, deletion, lookup by
// name and kind, suspension of subtrees, model instancing, the scene list
// entry points and the per-frame scene-list upkeep. Rendering joins it with
// the render passes.

#include "kernel/zp_mel.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "geometry/zp_light_standin.h"
#include "geometry/zp_mesh_standin.h"
#include "geometry/zp_postprocess.h"
#include "geometry/zp_visibility.h"
#include "platform/win32/win_types.h"
#include "zp_igobject.h"

#include <cstdint>

class ModelSource;
class ZP_GRAPHICS;
struct ModelRecord;

// What a camera-track object (kind 17) offers the frame: GetInterface
// ("ZPCameraTrack") answers it.
class ZPCameraTrack
{
public:
    virtual ~ZPCameraTrack() = default;
    // Moves the camera along the track by the frame time.
    virtual void ApplyToView(float timeStep) = 0;
};

// Frame switches.
constexpr uint8_t FRAME_SCENE_DRAWING = 0x01;
constexpr uint8_t FRAME_SHADOW_CAMERA = 0x02;
constexpr uint8_t FRAME_SHADOW_DIRTY = 0x04;
constexpr uint8_t FRAME_SHADOW_PERSPECTIVE = 0x08;

// Builds the object of one row of the numeric type table; null when the
// object cannot be made.
using GoTypeConstructor = ZPIGObject* (*)(ZP_GEOMETRY* owner);

class ZP_GEOMETRY : public ZP_MEL_SERVICE
{
public:
    ZP_GEOMETRY();
    ~ZP_GEOMETRY() override;

    uint32_t GetFlags() override { return 25; }
    int32_t Process(int32_t phase) override;
    bool Init() override { return true; }
    const char* GetKind() override { return "service"; }

    bool IsShowStatsEnabled() const { return showStats != 0; }
    void ReadPostProcessSettings();
    void InvalidateVisibility(int32_t frames);
    void SetSceneDrawing(bool on);
    void AddUpdateHook(ZPIGObject* object);
    void RemoveUpdateHook(ZPIGObject* object);
    int32_t LoadMeshFile(const char* fileName);
    void SetGlowPass(bool on) { glowPass = on; }
    bool IsGlowPass() const { return glowPass != 0; }
    uint8_t* PostProcessFlag() { return &postProcess; }
    uint8_t* PostProcessBlurFlag() { return &postProcessBlur; }
    uint8_t* PostProcessExtraFlag() { return &postProcessExtra; }
    bool IsPostProcessGlowEnabled() const { return postProcessGlow != 0; }
    uint8_t* UpdateAllObjectsFlag() { return &updateAllObjects; }
    ZPLight* GetMainLight() { return lights.GetMainLight(); }
    ZPLight* FindLight(const char* lightName) { return lights.FindLight(lightName); }
    void ClearLights() { lights.Clear(); }
    void ProcessLights() { lights.ProcessLights(); }
    void SetLightScale(float factor) { lights.SetLightScale(factor); }
    ParticleTemplateManager* GetParticleTemplates() { return &particleTemplates; }
    // The frame target: none until the render targets are made.
    void GetFrameTarget(IDirect3DTexture9*& colour, IDirect3DSurface9*& depth);
    void Process_DeviceLost();
    void Process_DeviceRestored();

    // Queries on objects by id; a stale id answers neutrally.
    float GetObjectRayDistance(const ZPUID& id, const Vector3& start, const Vector3& end, Vector3* hit);
    bool ObjectIntersectsObb(const ZPUID& id, const OrientedBox& box);
    bool GetObjectObb(const ZPUID& id, OrientedBox& out);
    void CollectGlowObjects(CDynamicArray<ZPUID>& out);
    // Marks the objects for retesting by every visibility set.
    void MarkObjectsChanged(const CDynamicArray<ZPUID>& ids);

    // Meshes, through the mesh manager; unknown ids answer neutrally.
    int32_t LoadMesh(const char* fileName) { return meshes.LoadAndAcquire(fileName); }
    bool GetMeshPart(const char* fileName, int32_t part, int32_t out[2])
    {
        return meshes.FindMeshPart(fileName, part, out);
    }
    void ReleaseMesh(int32_t meshId) { meshes.ReleaseMesh(meshId); }
    void ReleaseMeshId(int32_t& meshId);
    int32_t GetMeshPartCount(int32_t meshId) { return meshes.GetPartCount(meshId); }
    const char* GetMeshName(int32_t meshId) { return meshes.GetMeshName(meshId); }
    const char* GetMeshNameAt(int32_t meshId) { return meshes.GetMeshName(meshId); }
    ZPMeshPart* GetMeshPartObject(const int32_t pair[2]) { return meshes.GetMeshPart(pair); }

    // Gizmo, shadow camera, scene colour and viewport records.
    void SetGizmoLocal(bool on) { gizmoLocal = on; }
    bool IsGizmoLocal() const { return gizmoLocal != 0; }
    void SetGizmoObject(const ZPUID& id) { gizmoObject = id; }
    uint8_t* GizmoShownFlag() { return &gizmoShown; }
    void SetGizmoTool(int32_t tool) { gizmoTool = tool; }
    void SetGizmoHighlight(int32_t axis)
    {
        gizmoHighlight = axis;
        gizmoHighlightSet = 1;
    }
    void ClearGizmoHighlight() { gizmoHighlightSet = 0; }
    int32_t GetGizmoHighlight() const { return gizmoHighlight; }
    void SetShadowCamera(const Vector3& position, const Vector3& target);
    void GetShadowCamera(Vector3& position, Vector3& target) const
    {
        position = shadowCameraPosition;
        target = shadowCameraTarget;
    }
    void SetShadowFrustumSize(float w, float h, float d) { shadowFrustumSize = Vector3(w, h, d); }
    void GetShadowFrustumSize(Vector3& out) const { out = shadowFrustumSize; }
    bool GetSceneColorScale(Vector3& out) const
    {
        out = sceneColorScale;
        return true;
    }
    bool GetSceneColorOffset(Vector3& out) const
    {
        out = sceneColorOffset;
        return true;
    }
    void SetSceneColorScale(const Vector3& v) { sceneColorScale = v; }
    void SetSceneColorOffset(const Vector3& v) { sceneColorOffset = v; }
    // Null: the screen rectangle, and the screen is used from then on.
    void SetViewportRect(const RECT* rect);
    // The viewport and the projection's aspect from viewportRect, or from the
    // screen when useScreenViewport is set or the rectangle is empty.
    void ApplyViewport();
    RECT& GetViewportRect(RECT& out) const
    {
        out = viewportRect;
        return out;
    }
    uint8_t* DebugGridShownFlag() { return &debugGridShown; }

    // The passes of later work answer neutrally until they come.
    bool IsRenderingReflection() const { return renderingReflection != 0; }
    bool IsRenderingShadowMap() const { return renderingShadowMap != 0; }
    float GetReflectionHeight() const { return waterHeight; }
    IDirect3DTexture9* GetReflectionTexture() { return nullptr; }
    IDirect3DTexture9* GetShadowMapTexture() { return nullptr; }
    bool IsShadowMapEnabled() const { return shadowMapEnabled != 0; }
    void SetShadowMapEnabled(bool on) { shadowMapEnabled = on; }
    bool RenderShadowMap() { return false; }
    int32_t PickGizmoAxis() { return 0; }
    void* GetOctreeData() { return nullptr; }
    float RayTestOctrees(const Vector3& /*start*/, const Vector3& /*end*/, Vector3* /*normal*/, bool /*faceTest*/)
    {
        return -1.0f;
    }

    // Visibility sets and buckets.
    void CullVisibilitySet(VisibilitySet& set, const Frustum& frustum, ::RenderBuckets& out);
    void CollectVisible(::RenderBuckets& frame, CDynamicArray<ZPUID>& visible);
    void RenderVisibilitySet(VisibilitySet& set, const Vector3& camera, bool splitAtReflection);
    void RenderBuckets(::RenderBuckets& b, bool splitAtReflection);
    bool RenderScene();

    // Drawing one object.
    void RenderObject(const ZPUID& id, bool useTechnique, int32_t technique, bool force, bool ignoreVisibility,
                      bool withChildren, bool isChild);
    void RenderObjectNow(const ZPUID& id) { RenderObject(id, false, -1, true, false, true, true); }
    void SetDrawWorldMatrix(ZPIGObject* object);

    // Creation (by registered class name, by numeric type) and the registrars.
    bool CreateObject(const char* className, ZPUID& out, const char* objectName);
    bool CreateObjectByType(ZPUID& out, int32_t type, const char* objectName, ZPIGObject* object);
    bool CreateGameObjectByType(ZPUID& out, int32_t type, const char* objectName, ZPIGObject* object)
    {
        return CreateObjectByType(out, type, objectName, object);
    }
    const char* FirstRegistrar(int32_t& index);
    const char* RegistrarAt(int32_t& index);
    bool MergeRegistrarList(ZPGoClassRegistrar* chain);

    // The class of a row of the numeric type table, given by the subsystem
    // that brings it; a row without one is refused like an unknown type.
    static void SetTypeConstructor(int32_t type, GoTypeConstructor constructor);
    static GoTypeConstructor GetTypeConstructor(int32_t type);

    // Models, through the mesh manager's model records.
    void SetModelSource(ModelSource* source) { m_models = source; }
    ModelSource* GetModelSource() const { return m_models; }
    bool InstantiateModel(const char* fileName, CDynamicArray<ZPUID>& out, int32_t flag);
    // The array comes from the engine heap (MemFree); an array passed in is
    // freed first.
    bool LoadSceneFile(const char* fileName, int32_t& count, ZPUID*& array, int32_t flag);

    void DeleteObject(const ZPUID& id);
    bool FindObjectByName(ZPUID& out, uint32_t kind, const char* objectName);
    bool FindNextObjectOfKind(ZPUID& out, const ZPUID& after);
    bool SetObjectMeshPart(int32_t slot, const ZPUID& id, const char* fileName, int32_t partIndex, int32_t flag);
    int32_t ObjectCommand(const ZPUID& id, int32_t command, int32_t a, int32_t b);
    // The object's GetCommandValue with a message of the further arguments
    // (one type letter of the signature per argument).
    template <class... A>
    int32_t ObjectCommandValue(const ZPUID& id, int32_t code, const char* signature, const A&... args)
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        if (!object)
            return 0;
        auto pack = PackMessage(signature, args...);
        MESSAGE message(pack.Args());
        return object->GetCommandValue(code, message);
    }
    void SuspendObject(const ZPUID& id, bool suspend);

    // The scene list.
    bool AddObjectToScene(ZPIGObject* object, int32_t group);
    void RemoveObjectFromScene(ZPIGObject* object, int32_t ignored);
    void MarkSubtreeChanged(const ZPUID& root);
    void FreeAllRenderData();

    void QueueObjectRender(const ZPUID& id, bool useTechnique, int32_t technique, bool force, bool ignoreVisibility,
                           bool withChildren)
    {
        RenderObject(id, useTechnique, technique, force, ignoreVisibility, withChildren, false);
    }
    void NextFrame() { ++frameCounter; }
    int32_t GetFrameCounter() const { return frameCounter; }

    // Owned managers, in construction order.
    ZP_PROSTPROCESS_MANAGER postProcessManager;
    ParticleTemplateManager particleTemplates;
    AnimationLibrary animations;
    ZP_LIGHT_MANAGER lights;
    MovieList movies;
    ZP_MESH_MANAGER meshes;

    // The object lists.
    HandleList allObjects;
    HandleList suspended;
    HandleList locators;
    HandleList skeletons;
    HandleList particleSystems;
    HandleList sounds;
    HandleList portals;
    HandleList octrees;
    HandleList cameraTracks;
    HandleList cameras;

    VisibilitySet mainSet;
    VisibilitySet shadowSet;
    VisibilitySet reflectionSet;

    ZP_GRAPHICS* graphics = nullptr;
    IDirect3DDevice9* device = nullptr;

    int32_t techNoZ = -1;
    int32_t techNoZWrite = -1;
    int32_t techNoLighting = -1;
    int32_t techNoCull = -1;
    int32_t techDiffAlpha = -1;
    int32_t techLighting = -1;
    int32_t techFog = -1;
    int32_t techSpecular = -1;
    int32_t techTransparent = -1;
    int32_t techOverclamp = -1;
    int32_t techClockwise = -1;
    int32_t techInShadow = -1;

    uint8_t fragmentRender = 0;
    uint8_t blockRender = 0;
    uint8_t showStats = 0;
    uint8_t postProcess = 0;
    uint8_t postProcessBlur = 1;
    uint8_t postProcessGlow = 0;
    uint8_t postProcessExtra = 0;
    uint8_t deviceLost = 0;
    uint8_t glowPass = 0;
    uint8_t updateAllObjects = 0;
    uint8_t gizmoShown = 0;
    uint8_t gizmoLocal = 0;
    ZPUID gizmoObject;
    int32_t gizmoTool = 0;
    int32_t gizmoHighlight = 0;
    uint8_t gizmoHighlightSet = 0;
    float gizmoScale = 0.3f;
    uint8_t frameSwitches = 0;
    RECT viewportRect = {0, 0, 0, 0};
    uint8_t useScreenViewport = 1;
    Vector3 cameraPosition;
    Vector3 sceneColorScale{1.0f, 1.0f, 1.0f};
    Vector3 sceneColorOffset;
    Vector3 shadowCameraPosition{0.0f, 16.0f, 0.0f};
    Vector3 shadowCameraTarget;
    Vector3 shadowFrustumSize{20.0f, 20.0f, 20.0f};

    CDynamicArray<ZPIGObject*> updateHooks;
    CDynamicArray<ZPUID> contourList;
    CDynamicArray<ZPUID> deferredObjects;
    uint8_t drawingDeferred = 0;

    ::RenderBuckets frameBuckets;
    CDynamicArray<ZPUID> visibleObjects;
    VisibilitySet* currentVisibilitySet = nullptr;
    int32_t visibilityCountdown = 0;

    uint8_t reflectionWanted = 0;
    float waterHeightRequest = 0.0f;
    uint8_t reflectionActive = 0;
    float waterHeight = 0.0f;
    uint8_t renderingReflection = 0;
    uint8_t renderingShadowMap = 0;
    uint8_t drawingContour = 0;
    uint8_t debugGridShown = 0;
    uint8_t shadowMapEnabled = 0;
    // The render-to-texture picture is shown in place of the scene.
    uint8_t renderPictureShown = 0;

    int32_t frameCounter = 0;
    float noiseTime = 0.0f;

    ::RenderBuckets groupBuckets;
    uint8_t drawingGroup = 0;
    uint8_t fadeFirstPass = 0;
    uint8_t fadeOpacity = 0;
    uint8_t fadeGhost = 0;
    uint8_t fadeLaterPass = 0;

private:
    // The list kept for a kind beside the all-objects list, or null.
    HandleList* KindList(uint32_t kind);
    void DeleteCreated(const CDynamicArray<ZPUID>& created);
    bool MakeModelObject(ZPUID& out, int32_t type, const char* objectName, CDynamicArray<ZPUID>& created);
    bool MakeNodeObject(const ModelRecord& model, int32_t index, ZPUID& out, CDynamicArray<ZPUID>& created);

    void ProcessFrame();
    void DrawRenderPicture();
    void AddGroupMember(ZPIGObject* object, bool withChildren, const Vector3& eye, int32_t depth);
    void RenderMesh(ZPMesh& mesh, int32_t technique);
    void BeginTechnique(int32_t id);
    void EndTechnique(int32_t id);

    ModelSource* m_models = nullptr;
};

// The contour program of an object by the flags of its current xshader and
// whether the part or the object is transparent.
const char* ChooseContourXShader(bool contourMinMode, bool additive, bool alphaTest, bool transparent);

// Builds the widened frustum of a rebuild and its world planes (exposed for
// the tests and the benchmark).
void WidenCullFrustum(VisibilitySet& set, const Frustum& frustum);
