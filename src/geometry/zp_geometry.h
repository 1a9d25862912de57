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
#include "mesh/zp_animation.h"
#include "mesh/zp_xmesh_manager.h"
#include "geometry/zp_beam.h"
#include "geometry/zp_camera_track_base.h"
#include "geometry/zp_light_manager.h"
#include "geometry/zp_mesh_standin.h"
#include "geometry/zp_movie_object.h"
#include "geometry/zp_node_record.h"
#include "geometry/zp_octree_builder.h"
#include "geometry/zp_postprocess.h"
#include "geometry/zp_visibility.h"
#include "graphics/zp_vertex_decls.h"
#include "platform/win32/win_types.h"
#include "Headers/zp_igobject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ModelSource;
class ShaderProgram;
class ZP_GRAPHICS;
class ZPBeam;
class GENERAL_TEXTURE;
class ZPProjectedShadow;
class ZPIGMesh;
struct GLOBALSETTINGS;
// A height-field render: distances seen from eye towards target over an
// orthographic area, into a w x h float target.
struct HeightFieldRequest
{
    Vector3 eye;
    Vector3 target;
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;
    float depthOffset = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
};

// One queued contour: the object and its colour with the cut alpha.
struct ContourEntry
{
    ZPUID object;
    uint32_t colour = 0;
};

// A scene model to outline and the colour (ARGB) of its outline.
struct HighlightRecord
{
    ZPUID object;
    uint32_t colour = 0;
};
struct ModelRecord;


// Frame switches.
constexpr uint8_t FRAME_SCENE_DRAWING = 0x01;
constexpr uint8_t FRAME_SHADOW_CAMERA = 0x02;
constexpr uint8_t FRAME_SHADOW_DIRTY = 0x04;
constexpr uint8_t FRAME_SHADOW_PERSPECTIVE = 0x08;

// Builds the object of one row of the numeric type table; null when the
// object cannot be made.
using GoTypeConstructor = ZPIGObject* (*)(ZP_GEOMETRY* owner);

// Parameter ids of the values an FX hands to its effect objects.
constexpr uint32_t FX_PARAM_SOURCE = 1500000;
constexpr uint32_t FX_PARAM_TARGET = 1500001;
constexpr uint32_t FX_PARAM_MOVIE = 1500002;
constexpr uint32_t FX_PARAM_OWN_OBJECT = 1500003;
constexpr uint32_t FX_PARAM_OTHER_OBJECT = 1500004;

class ZP_GEOMETRY : public ZP_MEL_SERVICE
{
public:
    ZP_GEOMETRY();
    ~ZP_GEOMETRY() override;

    uint32_t GetFlags() override { return 25; }
    int32_t Process(int32_t phase) override;
    bool Init() override { return true; }
    const char* GetKind() override { return "service"; }

    // --- The service's interface, in slot order (after the kernel-facing
    // operations of the base). Operations of passes and managers that come
    // later answer neutrally: 0, false, null, -1, -1.0 or the empty text. ---
    virtual bool IsShowStatsEnabled() { return showStats != 0; }
    // Draws the current visibility set; false when the render-to-texture
    // picture is shown or scene drawing is off.
    virtual bool RenderScene();
    virtual ZPBeam* CreateBeam(int32_t /*ignored*/) { return beams.CreateBeam(); }
    virtual void NoOperation0() {}
    // Creation by registered class name and by numeric type.
    virtual bool CreateObject(const char* className, ZPUID& out, const char* objectName);
    // A text many objects carry (a class name, a tag) as one string they
    // share, rather than a copy each; a fresh one when its share count runs
    // out. Valid until the next call with another text.
    const CString& SharedText(const char* text);
    virtual bool CreateObjectByType(ZPUID& out, int32_t type, const char* objectName, ZPIGObject* object);
    // Models, through the mesh manager's model records.
    virtual bool InstantiateModel(const char* fileName, CDynamicArray<ZPUID>& out, int32_t flag);
    // The array comes from the engine heap (MemFree); an array passed in is
    // freed first.
    virtual bool LoadSceneFile(const char* fileName, int32_t& count, ZPUID*& array, int32_t flag);
    virtual void DeleteObject(const ZPUID& id);
    virtual bool FindObject(ZPUID& out, uint32_t kind, const char* objectName);
    virtual bool FindNextObjectOfKind(ZPUID& out, const ZPUID& after);
    virtual bool SetObjectMeshPart(int32_t slot, const ZPUID& id, const char* fileName, int32_t partIndex,
                                   int32_t flag);
    virtual float GetObjectRayDistance(const ZPUID& id, const Vector3& start, const Vector3& end, Vector3* hit);
    virtual void NoOperation8(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
    // Draws the objects with a camera of its own into the texture (orthoSize
    // null: a perspective view). False when the texture has no device
    // texture, or when its depth surface or the target cannot be set; the
    // scene, targets, camera and viewport are then as they were.
    virtual bool RenderObjectToTarget(const CDynamicArray<ZPUID>& ids, GENERAL_TEXTURE* target, const Vector3& eye,
                                      const Vector3& at, int32_t technique, const Vector3* orthoSize,
                                      int32_t ignored, uint32_t clearColour);
    // One mesh part, turned by angles, seen from eye towards at; false as
    // above.
    virtual bool RenderMeshToTarget(const int32_t pair[2], GENERAL_TEXTURE* target, const Vector3& eye,
                                    int32_t ignored, const Vector3& at, const Vector3& angles);
    // The mesh manager's operations as the service offers them.
    bool LoadMeshPart(const char* fileName, int32_t ref[2], bool unique) { return meshes.LoadMeshPart(ref, fileName, unique); }
    ZPMeshResource* GetMeshResource(const int32_t ref[2]) { return meshes.GetMeshPart(ref); }
    void ReleaseMeshRef(int32_t ref[2])
    {
        meshes.ReleaseMeshRef(ref);
        ref[0] = -1;
    }
    const char* GetPartName(const int32_t ref[2]) { return meshes.GetPartName(ref); }
    // Model objects of mesh files.
    bool LoadModelUid(const char* fileName, bool unique, int32_t index, ZPUID& out)
    {
        return meshes.LoadModelUid(fileName, unique, index, out);
    }
    void ReleaseModelMesh(const ZPUID& model) { meshes.ReleaseModelMesh(model); }
    int32_t GetSiblingModelCount(const ZPUID& model) { return meshes.GetSiblingModelCount(model); }
    ZPUID GetModelUid(int32_t meshId, int32_t index) { return meshes.GetModelUid(meshId, index); }
    ZPUID GetSiblingModelUid(const ZPUID& model, int32_t index) { return meshes.GetSiblingModelUid(model, index); }
    // The model name of a model object, empty otherwise, and its index in
    // its file (0 when invalid).
    const char* GetModelName(const ZPUID& model);
    int32_t GetModelIndex(const ZPUID& model);
    // The model library's operations.
    ZPUID LoadModel(const char* fileName, bool unique) { return modelLibrary.LoadModel(fileName, unique); }
    void ReleaseModel(const ZPUID& id) { modelLibrary.ReleaseModel(id); }
    uint32_t GetModelGroupCount(const ZPUID& id) { return modelLibrary.GetModelGroupCount(id); }
    void GetModelGroup(const ZPUID& id, const char* groupName, std::vector<ZPUID>& out)
    {
        modelLibrary.GetModelGroup(id, groupName, out);
    }
    void GetModelGroupAt(const ZPUID& id, uint32_t index, std::vector<ZPUID>& out, CString* name)
    {
        modelLibrary.GetModelGroupAt(id, index, out, name);
    }
    ZPUID LoadVertexFrames(const char* fileName) { return modelLibrary.LoadVertexFrames(fileName); }
    void ReleaseVertexFrames(const ZPUID& id) { modelLibrary.ReleaseVertexFrames(id); }
    bool GetVertexFrameSets(const ZPUID& id, std::vector<ZPUID>& out) { return modelLibrary.GetVertexFrameSets(id, out); }
    ZPUID LoadEffectDescription(const char* fileName) { return modelLibrary.LoadEffectDescription(fileName); }
    void ReleaseEffectDescription(const ZPUID& id) { modelLibrary.ReleaseEffectDescription(id); }
    bool MakeModelMeshes(const ZPUID& model, const ZPUID& description, std::vector<ZPUID>& out)
    {
        return modelLibrary.MakeModelMeshes(model, description, out);
    }
    bool AttachVertexFrames(const ZPUID& mesh, uint32_t target, const ZPUID& frames)
    {
        return modelLibrary.AttachVertexFrames(mesh, target, frames);
    }
    bool UpdateMorphFrames(const ZPUID& mesh) { return modelLibrary.UpdateMorphFrames(mesh); }
    bool RenderModelMesh(const ZPUID& mesh, const Matrix4& world, const ModelSkeletonRecord* skeleton)
    {
        return modelLibrary.RenderModelMesh(mesh, world, skeleton);
    }
    bool SetModelMeshFrames(const ZPUID& mesh, uint32_t target, uint32_t frameA, uint32_t frameB, float weight)
    {
        return modelLibrary.SetModelMeshFrames(mesh, target, frameA, frameB, weight);
    }
    // Movie objects, made by the movie class's maker and steered by id.
    static void SetMovieObjectMaker(MovieObjectMaker maker);
    bool CreateMovieObject(const char* fileName, ZPUID& out, bool start);
    bool StartMovieObject(const ZPUID& id, int32_t argument);
    bool SetMovieObjectMatrix(const ZPUID& id, const Matrix4& matrix);
    bool SetMovieObjectFlags(const ZPUID& id, uint32_t flags);
    void ProcessMovieObjects();
    // Loads a file's part as a level of the mesh object named by target
    // (through its "mesh" interface); false when it has none or it fails.
    bool LoadMeshLevel(int32_t level, const ZPUID& target, const char* fileName, int32_t part, int32_t flag);
    // While on, mesh objects keep their level names and load them at the
    // next ShowTree.
    static bool& DeferredLoadingSwitch();
    // The dwflags of the mesh object whose level is being loaded.
    static uint32_t& LoadingObjectFlags();
    // Mesh objects drawn in the main pass since the caller last cleared it.
    uint32_t meshObjectsDrawn = 0;
    bool SetMeshAnimationFile(int32_t meshId, const char* fileName) { return meshes.SetMeshAnimationFile(meshId, fileName); }
    int32_t CreateVirtualMesh() { return meshes.CreateVirtualMesh(); }
    int32_t AddMeshResource(int32_t meshId, const uint32_t header[2], IAttributeStream& stream)
    {
        return meshes.AddMeshResource(meshId, header, stream);
    }
    const char* GetMeshFileName(const int32_t ref[2]) { return meshes.GetMeshName(ref[0]); }
    int32_t GetMeshTechnique(const int32_t ref[2])
    {
        ZPMeshResource* mesh = meshes.GetMeshPart(ref);
        return mesh ? mesh->techniqueId : -1;
    }
    int32_t GetMeshTextureCount(const int32_t ref[2])
    {
        ZPMeshResource* mesh = meshes.GetMeshPart(ref);
        return mesh ? mesh->GetTextureCount() : 0;
    }
    IDirect3DTexture9* GetMeshTexture(const int32_t ref[2], int32_t i)
    {
        ZPMeshResource* mesh = meshes.GetMeshPart(ref);
        return mesh ? mesh->GetTexture(i) : nullptr;
    }
    bool ReleaseMeshDevice(const int32_t ref[2])
    {
        ZPMeshResource* mesh = meshes.GetMeshPart(ref);
        return mesh && mesh->Process_DeviceLost();
    }
    bool RestoreMeshDevice(const int32_t ref[2])
    {
        ZPMeshResource* mesh = meshes.GetMeshPart(ref);
        return mesh && mesh->Process_DeviceRestored();
    }
    // Node n of the file (ref = mesh id, node index), null past the end.
    const MeshNode* GetMeshPartPlacement(const int32_t ref[2])
    {
        const MeshEntry* entry = meshes.GetEntry(ref[0]);
        return entry && ref[1] >= 0 && size_t(ref[1]) < entry->nodes.size() ? entry->nodes[size_t(ref[1])].get() : nullptr;
    }
    const MeshCameraTrack* GetMeshCameraTrack(int32_t meshId, int32_t index)
    {
        const MeshEntry* entry = meshes.GetEntry(meshId);
        return entry && index >= 0 && size_t(index) < entry->cameraTracks.size() ? entry->cameraTracks[size_t(index)].get()
                                                                                  : nullptr;
    }
    void SetOffsetMeshSwitch(bool on) { meshes.offsetMeshSwitch = on ? 1 : 0; }

    // Meshes, through the mesh manager; unknown ids answer neutrally.
    virtual int32_t LoadMesh(const char* fileName) { return meshes.LoadAndAcquire(fileName); }
    virtual bool GetMeshPart(const char* fileName, int32_t part, int32_t out[2])
    {
        return meshes.FindMeshPart(fileName, part, out);
    }
    // The mesh a model object (id kind 71) belongs to gets one more
    // reference, released with ReleaseMesh like a loaded one.
    virtual void AcquireObjectMesh(const ZPUID& id);
    virtual void ReleaseMesh(int32_t meshId) { meshes.ReleaseMesh(meshId); }
    virtual void ReleaseMeshId(int32_t& meshId);
    virtual bool GetMeshPartFlags(const int32_t /*pair*/[2]) { return false; }
    virtual bool SetMeshPartFlags(const int32_t /*pair*/[2], uint32_t /*flags*/) { return false; }
    virtual bool ApplyToMeshParts(int32_t meshId, void* /*arg*/) { return meshes.GetPartCount(meshId) > 0; }
    virtual int32_t GetMeshPartMaterial(const int32_t /*pair*/[2]) { return -1; }
    virtual int32_t GetMeshPartCount(int32_t meshId) { return meshes.GetPartCount(meshId); }
    // The name of a model object (id kind 71); the empty text otherwise.
    virtual const char* GetMeshObjectName(const ZPUID& id);
    virtual const char* GetMeshName(int32_t meshId) { return meshes.GetMeshName(meshId); }
    virtual int32_t BuildLinkedMesh(void*, void*, void*, void*) { return -1; }
    virtual int32_t GetMeshValue(int32_t /*meshId*/) { return 0; }
    // The part count of the mesh a model object (id kind 71) belongs to.
    virtual int32_t GetObjectMeshPartCount(const ZPUID& id);
    virtual ZPUID GetMeshPartUid(ZPUID& out, int32_t /*meshId*/, int32_t /*part*/)
    {
        out = ZPUID();
        return out;
    }
    virtual ZPUID GetObjectMeshPartUid(ZPUID& out, const ZPUID& /*id*/, int32_t /*part*/)
    {
        out = ZPUID();
        return out;
    }
    virtual int32_t GetObjectMeshValue(const ZPUID& /*id*/) { return 0; }
    virtual const char* GetMeshPartName(const int32_t pair[2]) { return meshes.GetPartName(pair); }
    virtual const char* GetMeshObjectText(const ZPUID& /*id*/) { return ""; }
    virtual int32_t GetMeshGrassData(int32_t /*meshId*/) { return 0; }
    virtual void AttachGrassObstacleToMesh(void* /*arg*/) {}
    virtual int32_t GetGroupGrassData(int32_t /*meshId*/) { return 0; }
    virtual void AttachGrassObstacleToGroup(void* /*arg*/) {}
    virtual void NoOperation0b() {}
    virtual void ClearLights() { lights.Clear(); }
    // Animation files and state definitions, through the animation library.
    // The states of an animation object are the tracks of an animation (id
    // kind 0x41) or the states of a state definition (kind 0x42); only an
    // animation's tracks carry keys to sample. Every id is checked first.
    virtual bool LoadAnimation(const char* name, ZPUID& out) { return animations.LoadAnimationFile(name, out); }
    // Takes the object out of the library whatever its reference count.
    virtual void ReleaseAnimationObject(const ZPUID& id);
    virtual void ReleaseAnimation(const char* name) { animations.ReleaseAnimationByName(name); }
    // The rotation of the state's key at the time (a time past the end wraps
    // to 0), without its translation.
    virtual bool SampleStateRotation(const ZPUID& id, int32_t state, float time, Matrix4& out);
    // The state's index by name (-1 when none has it); 0 for an id that
    // names no animation object.
    virtual int32_t FindAnimationState(const ZPUID& id, const char* name);
    virtual int32_t GetAnimationStateCount(const ZPUID& id);
    virtual const char* GetAnimationStateName(const ZPUID& id, int32_t index);
    virtual bool SetAnimationStateName(const ZPUID& id, int32_t index, const CString& name);
    // rotationAndTranslation receives the key's whole matrix at the time,
    // rotationOnly (when given) the same without the translation.
    virtual bool SampleStateTransform(const ZPUID& id, int32_t state, Matrix4* rotationAndTranslation, float time,
                                      Matrix4* rotationOnly);
    // A state definition shared by name (one more reference), else loaded
    // and registered; false with the library's log line when it cannot be.
    virtual bool LoadTrack(const char* name, ZPUID& out);
    virtual void ReleaseTrack(const ZPUID& id) { ReleaseStateDefinition(id); }
    virtual bool ObjectIntersectsObb(const ZPUID& id, const OrientedBox& box);
    virtual bool GetObjectObb(const ZPUID& id, OrientedBox& out);
    // Octrees and the scene's collision come with their own work.
    // The collision triangles of the scene objects (kind 3, flag bit 12)
    // among objects sorted into an octree, written to fileName and loaded
    // back; false with a message for limits that cannot build.
    virtual bool BuildOctree(const char* fileName, const CDynamicArray<ZPUID>& objects, int32_t ignored,
                             uint32_t conditions, uint32_t triangleLimit, uint32_t depthLimit);
    virtual bool LoadOctree(const char* fileName, int32_t ignored);
    virtual void ReleaseCollisionBuffers(int32_t ignored);
    // The scene's octree (a ZPOctreeBuilder) after a build or load.
    virtual void* GetOctreeData() { return &sceneOctree; }
    // The first shown octree's triangles in the box; 0 without one.
    virtual int32_t CollectOctreeTriangles(const OrientedBox& box, void* out, int32_t capacity, bool clip,
                                           bool faceTest, const Vector3* direction);
    // The nearest hit over every octree, -1.0 for none; normal gets the
    // nearest hit's normal, or zero.
    virtual float RayTestOctrees(const Vector3& start, const Vector3& end, Vector3* normal, bool faceTest);
    // The scene list.
    virtual bool AddObjectToScene(ZPIGObject* object, int32_t group);
    virtual void RemoveObjectFromScene(ZPIGObject* object, int32_t ignored);
    // Part pair[1] of mesh pair[0] once, with the techniques the dwflags
    // bits ask for.
    virtual void DrawMeshPartWithFlags(const int32_t pair[2], const Matrix4& world, uint32_t flags,
                                       int32_t technique, float value);
    // Part pair[1] of mesh pair[0] once with the world matrix, by the
    // technique or (-1) the part's own.
    virtual void DrawMeshPart(const int32_t pair[2], const Matrix4& world, int32_t ignored, int32_t technique,
                              void* arg);
    // Static batches: mesh parts placed by their matrices merged into one new
    // mesh of the mesh manager, drawn at once. With bit 15 of flag the world
    // positions stay with the batch for draping. out gets the batch's mesh id
    // (-1 for an empty list or a failed build); false then.
    virtual bool BuildStaticBatch(int32_t& out, const std::vector<std::array<int32_t, 2>>& parts,
                                  const std::vector<Matrix4>& matrices, uint32_t flag);
    // The batch with the techniques the object flags select, by the
    // technique or (-1) the batch's own; flag reaches the part as its value.
    virtual void DrawStaticBatch(int32_t batch, const Matrix4& world, uint32_t flags, int32_t technique,
                                 int32_t flag);
    // The batch through a fresh node record without the flag techniques (the
    // shadow map); flag 1 draws it waving.
    virtual void DrawStaticBatchPlain(int32_t batch, const Matrix4& world, uint32_t flags, int32_t technique,
                                      int32_t flag);
    // A new projected shadow with its depth bias (count x -0.00001, the new
    // one counted), kept in the service's list; its owner initialises it.
    virtual void* AddProjectedShadow(const ZPUID& object);
    virtual uint8_t* DebugGridShownFlag() { return &debugGridShown; }
    virtual ParticleTemplateManager* GetParticleTemplates() { return &particleTemplates; }
    IParticleTemplateManager* GetParticleTemplateManager() { return particleTemplates.Get(); }
    virtual void SetLightOverride(const D3DLIGHT9* /*light*/) {}
    virtual uint8_t* PostProcessBlurFlag() { return &postProcessBlur; }
    virtual bool IsPostProcessGlowEnabled() { return postProcessGlow != 0; }
    virtual uint8_t* PostProcessExtraFlag() { return &postProcessExtra; }
    virtual uint8_t* PostProcessFlag() { return &postProcess; }
    // The transform gizmo's records; its drawing and picking come later.
    virtual void SetGizmoLocal(bool on) { gizmoLocal = on; }
    virtual bool IsGizmoLocal() { return gizmoLocal != 0; }
    virtual void SetGizmoObject(const ZPUID& id) { gizmoObject = id; }
    virtual uint8_t* GizmoShownFlag() { return &gizmoShown; }
    virtual void SetGizmoTool(int32_t tool) { gizmoTool = tool; }
    // The handle code under the mouse, 0 for none.
    virtual int32_t PickGizmoAxis();
    virtual void SetGizmoHighlight(int32_t axis)
    {
        gizmoHighlight = axis;
        gizmoHighlightSet = 1;
    }
    virtual void ClearGizmoHighlight() { gizmoHighlightSet = 0; }
    virtual int32_t GetGizmoHighlight() { return gizmoHighlight; }
    virtual ZPLight* GetMainLight() { return lights.GetMainLight(); }
    virtual ZPLight* FindLight(const char* lightName) { return lights.FindLight(lightName); }
    virtual void SetShadowCamera(const Vector3& position, const Vector3& target);
    virtual void GetShadowCamera(Vector3& position, Vector3& target)
    {
        position = shadowCameraPosition;
        target = shadowCameraTarget;
    }
    // Null: the screen rectangle, and the screen is used from then on.
    virtual void SetViewportRect(const RECT* rect);
    virtual IDirect3DTexture9* GetShadowMapTexture0() { return nullptr; }
    virtual void ProcessLights() { lights.ProcessLights(); }
    // The viewport and the projection's aspect from viewportRect, or from the
    // screen when useScreenViewport is set or the rectangle is empty.
    virtual void ApplyViewport();
    // Movies of the movie list, made by the movie class's maker: the new
    // movie (null when the file cannot be played), and commands, matrices and
    // values by id (false for an id the list does not hold).
    virtual void* CreateMovie(const char* file, const ZPUID& /*object*/)
    {
        ZPUID made;
        return CreateMovieObject(file, made, false) ? ZPIGObject::FromUid(made) : nullptr;
    }
    virtual bool MovieCommand(const ZPUID& movie, int32_t command) { return StartMovieObject(movie, command); }
    virtual void NoOperation1(int32_t) {}
    virtual bool SetMovieMatrix(const ZPUID& movie, const Matrix4& matrix) { return SetMovieObjectMatrix(movie, matrix); }
    virtual bool SetMovieValue(const ZPUID& movie, int32_t value) { return SetMovieObjectFlags(movie, uint32_t(value)); }
    virtual int32_t CreateMeshResource(const ZPUID& /*object*/) { return -1; }
    virtual int32_t CreateMeshResourceFor(int32_t /*meshId*/, int32_t, int32_t, int32_t, int32_t) { return -1; }
    virtual void* GetMeshPartLinkedResource(const int32_t /*pair*/[2]) { return nullptr; }
    virtual void* SetMeshPartLinkedResource(const int32_t /*pair*/[2], void* /*arg*/) { return nullptr; }
    virtual void SetObjectXShaderClass(const ZPUID& id, ZPXShaderClass* material, bool recursive);
    virtual const char* FirstRegistrar(int32_t& index);
    virtual const char* RegistrarAt(int32_t& index);
    // Device light slots from the list of light ids (their colours all zero
    // with black).
    virtual void SelectLights(const CDynamicArray<ZPUID>* ids, bool black) { lights.SelectLights(ids, black); }
    virtual int32_t ObjectCommand(const ZPUID& id, int32_t command, int32_t a, int32_t b);
    // The object's GetCommandValue for a command record.
    virtual int32_t ObjectCommandValue(const ZPUID& id, int32_t code, MESSAGE& message);
    virtual bool MergeRegistrarList(ZPGoClassRegistrar* chain);
    // Animation tracks: none until the animation library comes.
    virtual bool GenerateTrack(const char* /*name*/, ZPUID& out)
    {
        out = ZPUID();
        return false;
    }
    virtual bool ApplyTrackTo(const ZPUID& /*track*/, void* /*target*/) { return false; }
    virtual bool InterpolateTrackKeys(const ZPUID& /*id*/, float /*time*/, Matrix4& /*out*/) { return false; }
    virtual bool ReadTrackValue(const ZPUID& /*id*/, int32_t& /*out*/) { return false; }
    virtual bool ReadTrackValueAt(const ZPUID& /*id*/, int32_t& /*out*/, uint32_t /*index*/) { return false; }
    virtual void SetTrackScalar(const ZPUID& /*id*/, float /*value*/) {}
    virtual bool Reserved1(int32_t) { return true; }
    virtual int32_t Reserved0() { return 0; }
    virtual void NextFrame() { ++frameCounter; }
    virtual void QueueObjectRender(const ZPUID& id, bool useTechnique, int32_t technique, bool force,
                                   bool ignoreVisibility, bool withChildren)
    {
        RenderObject(id, useTechnique, technique, force, ignoreVisibility, withChildren, false);
    }
    virtual void SetGlobalRenderFlag(bool on) { globalRenderFlag = on; }
    // The lights nearest the position appended to out, nearest first, at
    // most maximum; the caller's own id is not used.
    virtual void CollectNearestLights(CDynamicArray<ZPUID>& out, const ZPUID& caller, const Vector3& position,
                                      int32_t maximum)
    {
        lights.CollectNearestLights(out, caller, position, maximum);
    }
    virtual void FreeAllRenderData();
    // The pass over the service's objects after a scene load: every object
    // drops its render data, so that what it keeps of its surroundings (a
    // mesh's lights) is taken again from the scene as the file left it.
    void AfterLoad() { FreeAllRenderData(); }
    // The summed light of the scene's lights at a point with a normal, as
    // 0xAARRGGBB (0 without lights).
    virtual uint32_t ComputeLightColor(const Vector3& point, const Vector3& normal, int32_t /*unused*/)
    {
        return lights.ComputeLightColor(point, normal);
    }
    // The screen while the screen viewport is used, else viewportRect.
    virtual RECT& GetViewportRect(RECT& out);
    // transpose(view x projection) of the shadow camera, rebuilt when dirty.
    virtual Matrix4 GetShadowViewProjection();
    // {w, h, 1/h, 1/w, 0.5/w, 0.5/h, 0.5/h, 1.5/w, 0.5/w, 1.5/h, 1.5/h, 1.5/w}
    // of the shadow-map texture; zeros without one (or while it is drawn).
    virtual void GetShadowMapTexelOffsets(float out[12]);
    virtual void SetGlowPass(bool on) { glowPass = on; }
    // The screen-size colour target and its depth surface (null when absent).
    virtual void GetFrameTarget(IDirect3DTexture9*& colour, IDirect3DSurface9*& depth);
    // Every light's intensity, and the device ambient colour scaled by it.
    virtual void SetLightsIntensity(float x) { lights.SetLightsIntensity(x); }
    virtual bool IsGlowPass() { return glowPass != 0; }
    virtual void GetShadowDepthRange(float& offset, float& range)
    {
        offset = shadowDepthOffset;
        range = shadowDepthRange;
    }
    // Distances from the request's camera, w x h floats from the engine
    // heap (the caller frees them with MemFree); null when the target cannot
    // be made or bound.
    virtual float* RenderHeightField(const HeightFieldRequest* request);
    virtual bool IsRenderingShadowMap() { return renderingShadowMap != 0; }
    virtual ShaderProgram* GetShadowCreateShader(bool alphaTested)
    {
        return alphaTested ? shadowCreateAlphaShader : shadowCreateShader;
    }
    // Null while the map is being drawn, so that nothing samples its target.
    virtual IDirect3DTexture9* GetShadowMapTexture();
    // Also resets the depth range to (0, 100).
    virtual void SetShadowFrustumSize(float w, float h, float d);
    virtual void GetShadowFrustumSize(Vector3& out) { out = shadowFrustumSize; }
    virtual bool IsShadowMapEnabled() { return shadowMapEnabled != 0; }
    virtual void SetShadowMapEnabled(bool on) { shadowMapEnabled = on; }
    virtual int32_t Reserved0b() { return 0; }
    virtual bool RenderShadowMap();
    virtual void CollectGlowObjects(CDynamicArray<ZPUID>& out);
    // A new node record, named by its id from now on.
    virtual void CreateNodeRecord(ZPUID& out);
    // The id appended to, or its first equal entry removed from, a node
    // record's list; nothing for an id that names no node record.
    virtual void AppendObjectUid(const ZPUID& owner, const ZPUID& id);
    virtual void RemoveObjectUid(const ZPUID& owner, const ZPUID& id);
    // The model library's operations are below, with the mesh manager's.
    virtual void NoOperation4(int32_t, int32_t, int32_t, int32_t) {}
    virtual void NoOperation6(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
    virtual int32_t Reserved0c() { return 0; }
    // Moves a mesh object's four texture-coordinate channels by the frame's
    // time (once per frame) and writes what they give into the record's
    // texture stages: a channel that is off gives zero offsets.
    void AdvanceMeshChannels(ZPIGMesh& mesh, GeometryNodeRecord& record);
    virtual bool ObjectObbOperation(ZPIGObject* object, OrientedBox& out)
    {
        return object && object->GetObb(out);
    }
    // The reflection target while the reflection is active, else null.
    virtual IDirect3DTexture9* GetReflectionTexture();
    virtual float GetReflectionHeight() { return waterHeight; }
    virtual bool IsRenderingReflection() { return renderingReflection != 0; }
    // The render-to-texture picture (the scene frozen by SetRenderToTexture),
    // which windows that show the scene behind them bind; null while there
    // is none.
    GENERAL_TEXTURE* GetBackTexture() const { return rttTexture; }
    virtual Matrix4 GetReflectionMatrix() { return reflectionTextureMatrix; }
    virtual bool MeshPartRequest(const int32_t pair[2]) { return meshes.GetDrawPart(pair) != nullptr; }
    virtual bool Reserved1b(int32_t) { return false; }
    virtual void Process_DeviceLost();
    virtual void Process_DeviceRestored();
    virtual ZPMeshPart* GetMeshPartObject(const int32_t pair[2]) { return meshes.GetDrawPart(pair); }
    virtual void SuspendObject(const ZPUID& id, bool suspend);
    virtual bool GetSceneColorScale(Vector3& out)
    {
        out = sceneColorScale;
        return true;
    }
    virtual bool GetSceneColorOffset(Vector3& out)
    {
        out = sceneColorOffset;
        return true;
    }
    virtual void SetSceneColorScale(const Vector3& v) { sceneColorScale = v; }
    virtual void SetSceneColorOffset(const Vector3& v) { sceneColorOffset = v; }
    virtual void RenderObjectNow(const ZPUID& id) { RenderObject(id, false, -1, true, false, true, true); }
    virtual void InvalidateVisibility(int32_t frames);
    virtual uint8_t* UpdateAllObjectsFlag() { return &updateAllObjects; }
    // Marks the objects for retesting by every visibility set.
    virtual void MarkObjectsChanged(const CDynamicArray<ZPUID>& ids);
    // Freezes the scene into the 256 x 256 picture (enable) and shows it in
    // place of the scene while show is set.
    virtual void SetRenderToTexture(bool enable, bool show);
    virtual void ReadPostProcessSettings();
    // The device fill mode by wireframeMode.
    virtual void SetFillMode(bool solid);
    // The shadow-lookup constants, and the map on a stage below 8.
    virtual void ApplyShadowMap(uint32_t stage);
    // Takes a reference to the texture (null allowed) and drops the old one.
    virtual void SetCloudShadow(GENERAL_TEXTURE* texture, const float* plane0, const float* plane1);
    virtual void GetCloudShadowPlanes(float p0[4], float p1[4]);
    // The held cloud texture, else the no-clouds texture.
    virtual IDirect3DTexture9* GetCloudShadowTexture();
    // The planes' constants, and the texture on a stage below 8.
    virtual void ApplyCloudShadow(uint32_t stage);
    virtual void AddUpdateHook(ZPIGObject* object);
    virtual void RemoveUpdateHook(ZPIGObject* object);
    // Queues the object for this frame's contour pass with the colour's alpha
    // cut by "ContourAlpha" and the object's alpha; dropped at 16 or below.
    virtual void AddContour(const ZPUID& object, uint32_t colour);
    // The model outlined in the next rendered frame only: whoever wants it
    // outlined asks again every frame.
    void HighlightObject(const HighlightRecord& record) { AddContour(record.object, record.colour); }
    virtual void SetSceneDrawing(bool on);
    bool IsSceneDrawing() const { return (frameSwitches & FRAME_SCENE_DRAWING) != 0; }
    virtual const char* GetMeshNameAt(int32_t meshId) { return meshes.GetMeshName(meshId); }
    virtual int32_t LoadMeshFile(const char* fileName);
    virtual int32_t GetMeshEntryA(int32_t /*meshId*/, int32_t /*index*/) { return 0; }
    virtual int32_t GetMeshEntryB(int32_t /*meshId*/, int32_t /*index*/) { return 0; }
    virtual void* GetMeshRecordEntry(int32_t /*meshId*/, int32_t /*index*/) { return nullptr; }
    virtual int32_t GetMeshRecordEntryCount(int32_t /*meshId*/) { return 0; }

    // --- Further operations of the service (outside the interface). ---
    // Frame targets and auxiliary passes.
    void CreateRenderTargets();
    void ReleaseRenderTargets();
    // Forgets the targets, textures and programs without releasing them (the
    // graphics service that made them has ended).
    void DropDeviceResources();
    void BuildReflectionView(Matrix4& out);
    void RenderWaterReflection();
    void DrawContour(const ContourEntry& entry);
    void ClearContours() { contourList.SetSize(0); }
    bool GetObjectScreenRect(const ZPUID& object, RECT& out);
    float ContourScale();
    void ContourBlur(const RECT& rect, int32_t margin);
    void ContourDraw(uint32_t colour, const RECT& rect);
    // The shadow-map pass.
    void ReadShadowMapSettings();
    void BuildShadowView(Matrix4& out);
    void BuildShadowProjection(Matrix4& out);
    // The service's programs, techniques, declaration and contour xshaders.
    void LoadServiceShaders();
    void LoadWaterReflectionDebugShader();
    // Frame step: the objects' Process by the update policy, movies,
    // locators, finished particle systems and sound emitters.
    void UpdateObjects();
    // The ground grid when it is shown (not in the glow pass), and the shadow
    // camera's position, target and the line between them.
    void DrawDebugGrid();
    void DrawShadowCameraMarkers();
    // The gizmo handle the mouse ray meets first (handle codes: 1 to 3 axes,
    // 4 XY, 5 YZ, 6 ZX planes, 7 to 9 rings), 0 for none; the segment form
    // takes the ray from eye to far instead of the cursor's.
    int32_t HitTestGizmo(const Vector3& position, const Vector3& angles, const Matrix4* world);
    int32_t HitTestGizmoSegment(const Vector3& position, Vector3 angles, const Matrix4* world, const Vector3& eye,
                                const Vector3& far);
    // The gizmo of the current tool with the handle under the mouse (or the
    // fixed highlight) in yellow.
    void DrawGizmo(const Vector3& position, const Vector3& angles, const Matrix4* world);
    // DrawGizmo on the gizmo object while the gizmo is shown.
    void DrawSelectedGizmo();
    // The position and angles the gizmo takes from its object.
    static void GizmoPlacement(ZPIGObject& object, Vector3& position, Vector3& angles);
    bool CreateGameObjectByType(ZPUID& out, int32_t type, const char* objectName, ZPIGObject* object)
    {
        return CreateObjectByType(out, type, objectName, object);
    }
    // The class of a row of the numeric type table, given by the subsystem
    // that brings it; a row without one is refused like an unknown type.
    static void SetTypeConstructor(int32_t type, GoTypeConstructor constructor);
    static GoTypeConstructor GetTypeConstructor(int32_t type);
    void SetModelSource(ModelSource* source) { m_models = source; }
    ModelSource* GetModelSource() const { return m_models; }
    // ObjectCommandValue with a message of the further arguments (one type
    // letter of the signature per argument).
    template <class... A>
    int32_t ObjectCommandValue(const ZPUID& id, int32_t code, const char* signature, const A&... args)
    {
        if (!ZPIGObject::FromUid(id))
            return 0;
        auto pack = PackMessage(signature, args...);
        MESSAGE message(pack.Args());
        return ObjectCommandValue(id, code, message);
    }
    void MarkSubtreeChanged(const ZPUID& root);
    // The scene switch of a group: off takes the group and everything under
    // it out of the drawn scene (main view, shadow map and reflection), on
    // puts it back; the objects' own flags stay as they are.
    void SetGroupInScene(const ZPUID& group, bool on);
    bool IsGroupInScene(const ZPUID& group) const;
    // Whether the object or a group above it is switched out of the scene.
    bool IsSwitchedOut(const ZPIGObject& object) const;
    int32_t GetFrameCounter() const { return frameCounter; }
    // The node record of an id, or null.
    NodeRecord* FindNodeRecord(const ZPUID& id);
    // The scene's point light, which the lighting shaders read as
    // "vPointLightPos" and "vPointLightColor": the same two vectors as the
    // scene colour offset and scale.
    void GetPointLight(Vector3& position, Vector3& colour) const
    {
        position = sceneColorOffset;
        colour = sceneColorScale;
    }
    void SetPointLightPosition(const Vector3& position) { sceneColorOffset = position; }
    void SetPointLightColour(const Vector3& colour) { sceneColorScale = colour; }
    // Values kept for the effect objects of a playing FX, by parameter id
    // (FX_PARAM_SOURCE ... FX_PARAM_OTHER_OBJECT): a point or an object id, kept
    // until set again or cleared. A get of an id never set, or set with
    // the other kind of value, answers false and leaves out untouched.
    void SetFxParameter(uint32_t id, const Vector3& point);
    void SetFxParameter(uint32_t id, const ZPUID& object);
    bool GetFxParameter(uint32_t id, Vector3& out) const;
    bool GetFxParameter(uint32_t id, ZPUID& out) const;
    void ClearFxParameters() { fxParameters.clear(); }
    // The light manager's device state reset (the scene's Clear).
    void ResetLights() { lights.DisableDeviceLights(); }
    // The grass obstacles of a file's table entry for a mesh and for a group
    // at a world matrix; null while there is no grass-obstacle table.
    GrassObstacle* CreateMeshGrassObstacle(const char* fileName, const Matrix4& /*world*/)
    {
        return meshes.GetGrassObstacles()->CreateMeshObstacle(fileName).release();
    }
    GrassObstacle* CreateGroupGrassObstacle(const char* fileName, const Matrix4& /*world*/)
    {
        return meshes.GetGrassObstacles()->CreateGroupObstacle(fileName).release();
    }

    // Visibility sets and buckets.
    void CullVisibilitySet(VisibilitySet& set, const Frustum& frustum, ::RenderBuckets& out);
    void CollectVisible(::RenderBuckets& frame, CDynamicArray<ZPUID>& visible);
    void RenderVisibilitySet(VisibilitySet& set, const Vector3& camera, bool splitAtReflection);
    void RenderBuckets(::RenderBuckets& b, bool splitAtReflection);

    // Drawing one object.
    void RenderObject(const ZPUID& id, bool useTechnique, int32_t technique, bool force, bool ignoreVisibility,
                      bool withChildren, bool isChild);
    void SetDrawWorldMatrix(ZPIGObject* object);

    // The animation library's operations; an id is checked before the library
    // sees it.
    bool LoadAnimationFile(const char* fileName, ZPUID& out) { return animations.LoadAnimationFile(fileName, out); }
    void ReleaseAnimation(const ZPUID& uid);
    void ReleaseAnimationByName(const char* fileName) { animations.ReleaseAnimationByName(fileName); }
    uint32_t GetTrackCount(const ZPUID& uid);
    int32_t FindTrack(const ZPUID& uid, const char* boneName);
    // The bone index of the name in a skeleton (a valid id of kind 9), else -1.
    int32_t FindBone(const ZPUID& skeleton, const char* boneName);
    using SkeletonBoneFinder = int32_t (*)(const ZPUID& skeleton, const char* boneName);
    // Set by the model objects, which know skeletons.
    static void SetSkeletonBoneFinder(SkeletonBoneFinder finder) { s_skeletonBoneFinder = finder; }
    const char* GetTrackName(const ZPUID& uid, int32_t index);
    bool GetTrackName(const ZPUID& uid, int32_t index, CString& out);
    bool GetTrackMatrix(Matrix4& out, const ZPUID& uid, int32_t track, int32_t keyA, float fraction, int32_t keyB);
    bool SlerpKeys(const ZPUID& uid, int32_t track, Quaternion& rotation, Vector3& position, const void* ignored,
                   int32_t keyA, float fraction, int32_t keyB);
    bool GetTrackMatrixAtTime(const ZPUID& uid, int32_t track, float& time, Matrix4& out);
    bool GenerateTrack(const void* poseDescription, uint32_t size, ZPUID& out)
    {
        return animations.GenerateTrack(poseDescription, size, out);
    }
    bool SetGeneratedPose(const ZPUID& uid, const TrackKey* pose);
    bool GetVertexAnimationCount(uint32_t& count, const ZPUID& uid);
    bool GetVertexAnimation(VertexAnimation*& out, int32_t index, const ZPUID& uid);
    bool SetAnimationFps(float fps, const ZPUID& uid);
    bool LoadStateDefinition(const char* fileName, ZPUID& out) { return animations.LoadStateDefinition(fileName, out); }
    void ReleaseStateDefinition(const ZPUID& uid);

    // Owned managers, in construction order.
    ZP_PROSTPROCESS_MANAGER postProcessManager;
    CDynamicArray<ZPProjectedShadow*> projectedShadows;
    ParticleTemplateManager particleTemplates;
    AnimationLibrary animations;
    ZP_LIGHT_MANAGER lights;
    MovieList movies;
    ZP_MESH_MANAGER meshes;
    // Model files, vertex frames, effect descriptions and model meshes.
    ModelLibrary modelLibrary;
    ZPBeamManager beams;
    // The scene's collision soup and its octree (BuildOctree, LoadOctree).
    ZPOctreeBuilder sceneOctree;

    // The object lists.
    HandleList allObjects;
    HandleList suspended;
    HandleList locators;
    HandleList skeletons;
    static inline SkeletonBoneFinder s_skeletonBoneFinder = nullptr;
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
    // Fills the depth buffer only: the first pass of a fading group.
    int32_t techNoDraw = -1;
    // The service's programs, kept from their first load to the service's end.
    ShaderProgram* hexmapShadowShader = nullptr;
    ShaderProgram* shadowCreateShader = nullptr;
    ShaderProgram* shadowCreateAlphaShader = nullptr;
    ShaderProgram* shadowPostShader = nullptr;
    ShaderProgram* shadowProjPostShader = nullptr;
    ShaderProgram* reflectEnvVertexShader = nullptr;
    ShaderProgram* reflectEnvPixelShader = nullptr;
    ShaderProgram* contourBlurShader = nullptr;
    ShaderProgram* contourDrawShader = nullptr;
    ShaderProgram* contourMaskShader = nullptr;
    ShaderProgram* waterReflectionDebugShader = nullptr;
    int32_t contourOffsetsConstant = -1;
    int32_t techReflectEnvironment = -1;
    int32_t techSeparateAlpha = -1;
    int32_t techHexmapBlending = -1;
    int32_t techContour = -1;
    int32_t techContourBlur = -1;
    int32_t techContourDraw = -1;
    int32_t techContourFillStencil = -1;
    int32_t techContourCheckStencil = -1;
    ZPUID contourXShader;
    ZPUID contourAlphaXShader;
    ZPUID contourAddXShader;
    ZPUID contourMinXShader;
    // The one of those four that ChooseContourXShader names for the flags.
    const ZPUID& ContourXShader(bool contourMinMode, bool additive, bool alphaTest, bool transparent) const;
    ZPVertexDecl envVertexDecl;

    // Render targets and textures (released on device loss).
    GENERAL_TEXTURE* frameTexture = nullptr;
    IDirect3DSurface9* frameDepth = nullptr;
    GENERAL_TEXTURE* reflectionTexture = nullptr;
    GENERAL_TEXTURE* shadowMapTexture = nullptr;
    IDirect3DSurface9* shadowMapDepth = nullptr;
    GENERAL_TEXTURE* rttTexture = nullptr;
    IDirect3DSurface9* rttDepth = nullptr;
    GENERAL_TEXTURE* noClouds = nullptr;
    GENERAL_TEXTURE* noiseGradientBits = nullptr;
    GENERAL_TEXTURE* noisePermutation = nullptr;
    GENERAL_TEXTURE* cloudShadowTexture = nullptr;
    float cloudPlane0[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float cloudPlane1[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Matrix4 reflectionTextureMatrix;

    // The shadow map.
    RECT shadowMapRect = {0, 0, 128, 128};
    uint8_t shadowMapSupported = 0;
    float shadowDepthOffset = 0.0f;
    float shadowDepthRange = 0.0f;
    Matrix4 shadowViewProjection;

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
    struct FxParameter
    {
        uint32_t id = 0;
        bool isObject = false;
        Vector3 point;
        ZPUID object;
    };
    std::vector<FxParameter> fxParameters;
    Vector3 sceneColorOffset;
    Vector3 shadowCameraPosition{0.0f, 16.0f, 0.0f};
    Vector3 shadowCameraTarget;
    Vector3 shadowFrustumSize{20.0f, 20.0f, 20.0f};

    // Released with the service.
    std::vector<std::unique_ptr<NodeRecord>> nodeRecords;
    CDynamicArray<ZPIGObject*> updateHooks;
    CDynamicArray<ContourEntry> contourList;
    CDynamicArray<ZPUID> deferredObjects;
    uint8_t drawingDeferred = 0;

    ::RenderBuckets frameBuckets;
    // The render parameters as the frame began, applied again when it ends;
    // copied only when they differ from the last frame's.
    std::unique_ptr<GLOBALSETTINGS> frameParams;
    CDynamicArray<ZPUID> visibleObjects;
    // The objects still to measure in GetObjectScreenRect, kept between
    // calls so that a contour drawn every frame allocates nothing.
    CDynamicArray<ZPUID> screenRectPending;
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
    uint8_t shadowMapEnabled = 1;
    uint8_t globalRenderFlag = 0;
    // The render-to-texture picture is shown in place of the scene.
    uint8_t renderPictureShown = 0;

    int32_t frameCounter = 0;
    // The groups switched out of the drawn scene (SetGroupInScene).
    CDynamicArray<ZPUID> switchedOutGroups;
    // Counts the service's frames (not its scene draws): what moves with
    // time moves once per frame however many passes draw it.
    uint32_t frameSerial = 0;
    float noiseTime = 0.0f;

    ::RenderBuckets groupBuckets;
    // The members of the group being drawn: groupBuckets' storage handed over
    // for the walk, so that neither is copied or given back per draw.
    ::RenderBuckets groupMembers;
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
    // frameParams brought up to the graphics service's render parameters.
    const GLOBALSETTINGS& KeepFrameRenderParams();
    void DrawRenderPicture();
    void AddGroupMember(ZPIGObject* object, bool withChildren, const Vector3& eye, int32_t depth);
    void RenderMesh(ZPIGMesh& mesh, int32_t technique);
    // The block draw of a mesh while the block render is on.
    void RenderMeshBlock(ZPIGMesh& mesh, ZPMeshResource& resource, ZPMeshPart* part, GeometryNodeRecord& record);
    // A compiled mesh drawn part by part through an object's material.
    void DrawPartsThroughMaterial(ZPMeshResource& resource, ZPXShaderClass& material, GeometryNodeRecord& record);
    void BeginTechnique(int32_t id);
    void EndTechnique(int32_t id);

    ModelSource* m_models = nullptr;
    CString m_sharedTexts[4];
    uint32_t m_nextSharedText = 0;
};

// The contour program of an object by the flags of its current xshader and
// whether the part or the object is transparent.
const char* ChooseContourXShader(bool contourMinMode, bool additive, bool alphaTest, bool transparent);

// The alpha a contour of that colour gets on an object of that alpha: the
// colour's alpha byte x "ContourAlpha" x the object's alpha (cut to 0..1),
// rounded to the nearest integer (ties to even). At most 16 is not drawn.
int32_t ContourAlphaCut(uint32_t colour, float objectAlpha);

// MatrixFromEuler of the angles with the translation.
void MatrixFromEulerAt(const Vector3& angles, const Vector3& translation, Matrix4& out);

// Builds the widened frustum of a rebuild and its world planes (exposed for
// the tests and the benchmark).
void WidenCullFrustum(VisibilitySet& set, const Frustum& frustum);

// Lends the service's lights, mesh resources and mesh objects to the
// batching meshes (on), or takes them back when this service lent them.
void LinkGeometryToMeshes(ZP_GEOMETRY* geometry, bool on);

// One static registration per scene-object class that the numeric type table
// also makes: the class by its name and its type's row.
#define ZP_GO_REGISTER_TYPE(Type, name, kind)                                                                \
    ZP_GO_REGISTER_CLASS(Type, name);                                                                      \
    [[maybe_unused]] static const bool ZP_GO_JOIN(s_goType_, __COUNTER__) = [] {                           \
        ZP_GEOMETRY::SetTypeConstructor(int32_t(kind),                                                     \
                                        [](ZP_GEOMETRY* owner) -> ZPIGObject* { return new Type(owner); }); \
        return true;                                                                                       \
    }()

