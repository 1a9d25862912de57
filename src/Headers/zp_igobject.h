#pragma once
// The scene-object base shared by every subsystem that defines scene objects:
//
// - ZPRenderable: the render-queue interface (its 12 operations open every
//   scene object's table) with identity, flags and scene-list membership;
// - ZPIGObject: the scene-object base class with placement, children by id,
//   attributes, material and the built-in fluctuation/rotation animation,
//   146 virtual operations in a fixed order (subclasses override by slot);
// - the text-block keywords, GoLinkRecord and the scene reader interface;
// - ZPGoClassRegistrar: one static registrar per scene-object class, through
//   which the geometry service creates objects by class name.
//
// Objects never hold pointers to each other: parent and children are ZPUIDs
// that are resolved (and so validated) through the kernel's id table before
// every use; a deleted object is simply skipped. Everything here runs on the
// main thread.

#include "kernel/math/zp_matrix.h"
#include "kernel/zp_array.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <initializer_list>
#include <span>

class Frustum;
class MESSAGE;
class OrientedBox;
class ZP_GEOMETRY;
class ZP_PARSER;
class ZPCameraTrackBase;
class ZPCollisionObject;
class ZPIGObject;
class ZPXShaderClass;
struct GoField;
struct Quaternion;

// Token ids of the keywords every scene-object block shares.
enum GoKeywordId : int32_t
{
    GOKEY_SECTOR = 52,
    GOKEY_PROCESS_LEVEL = 53,
    GOKEY_DWORDFLAGS = 54,
    GOKEY_GOATTRIBUTE = 55,
    GOKEY_UID = 56,
    GOKEY_BONESUID = 57,
    GOKEY_COORDINATES = 58,
    GOKEY_RESOURCEFILE = 59,
    GOKEY_CHILD = 60,
    GOKEY_OBBDATA = 61,
    GOKEY_LODGROUP = 62,
    GOKEY_LODGROUP_RANGE = 63,
    GOKEY_BONESLINK = 64,
    GOKEY_GOCLASS = 65,
    GOKEY_ISROTATE = 482,
    GOKEY_ROTATE = 483,
    GOKEY_TRASFORMAPPLYTOCHILDREN = 484,
    GOKEY_ISFLUCTUATION = 485,
    GOKEY_FLUCTUATION = 486,
    GOKEY_FLUCTUATION_AMPLITUDE = 487,
    GOKEY_FLUCTUATIONAPPLYTOCHILDREN = 488,
    GOKEY_TRANSPARENT_FINAL = 489,
};

struct GoKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};
// The shared keywords above with their words and token names, in id order.
const GoKeyword* GetGoKeywords(uint32_t& count);
// Registers them with a parser (the scene reader's keyword table).
void AddGoKeywords(ZP_PARSER& parser);
// Registers only those of them with the given ids, in id order.
void AddGoKeywords(ZP_PARSER& parser, std::initializer_list<int32_t> ids);
// Registers the keywords of every object block: bonesuid, coords, uid, child,
// attr, dwflags, sector, plvl and boneslink.
void AddGoBlockKeywords(ZP_PARSER& parser);

// Reads a raw block ("@", blank, 32-bit count, bytes) that follows a
// keyword into out: exactly the bytes the text really holds, however many the
// count claims. False, with the token put back, when no raw block follows.
bool GoReadRawBlock(ZP_PARSER& parser, CDynamicArray<uint8_t>& out);

// One per "uid" line read: the object made from the block and the save id
// of the line (kind and slot -1, object word and serial from the line).
struct GoLinkRecord
{
    ZPUID object;
    ZPUID saved;
};

// The first record whose saved object word and serial equal the given ones,
// or null.
const GoLinkRecord* FindLinkRecord(const CDynamicArray<GoLinkRecord>& links, uint32_t savedObject,
                                   uint32_t savedSerial);

// What scene objects use of the scene reader and writer while a scene file is
// read or written.
class ZPSceneReader
{
public:
    virtual ~ZPSceneReader() = default;
    // The new id of a saved bones id.
    virtual bool FindBonesUid(ZPUID& out, const ZPUID& saved) = 0;
    // Reads the remaining nested blocks as children of the parent, up to the
    // "}" that closes the parent.
    virtual bool ReadSceneObjects(const ZPUID& parent, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                  int32_t mode) = 0;
    // Appends a valid child's block.
    virtual void WriteChild(const ZPUID& child, char*& buffer, uint32_t& length) = 0;
    // The keyword id of a word, registered at the next free id when new.
    virtual int32_t GetKeywordId(const char* word, const char* tokenName) = 0;
    virtual int32_t GetMode() = 0;
};

// What the geometry service and the scene objects use of the scene's object
// tree. The scene sets g_sceneGraph (zp_globals.h) while it lives.
class ZPSceneGraph
{
public:
    virtual ~ZPSceneGraph() = default;
    virtual void GetRoot(ZPUID& out) = 0;
    virtual void AttachObject(const ZPUID& parent, const ZPUID& child) = 0;
    // The ids of the subtree of root (the root included), or of the whole
    // scene when root is not valid.
    virtual void CollectSubtree(CDynamicArray<ZPUID>& out, const ZPUID& root, int32_t a, int32_t b, int32_t c) = 0;
    virtual void DeleteObject(const ZPUID& id) = 0;
    virtual void FindObject(ZPUID& out, const char* name, const ZPUID& parent) = 0;
    virtual int32_t GetKeywordId(const char* word, const char* tokenName) = 0;
    // Keeps the bones name with the object and links it to the named bones.
    virtual void LinkBones(const ZPUID& object, const char* bonesName) = 0;
    // The objects of root's subtree that carry the named attribute.
    virtual void CollectObjectsWithAttribute(CDynamicArray<ZPUID>& /*out*/, const ZPUID& /*root*/,
                                             const char* /*attribute*/)
    {
    }
    // The world point under the mouse cursor; false when nothing is hit.
    virtual bool PickPoint(Vector3& /*out*/) { return false; }
    // The editor's selection and its change notices; nothing without one.
    virtual bool GetFirstSelected(ZPUID& /*out*/) { return false; }
    virtual void NotifyObjectChanged(const ZPUID* /*id*/, int32_t /*flag*/) {}
    virtual void RefreshEditor() {}
    // A copy of the source of the same type with its settings, attached
    // under the source's parent (its children too when asked); false when
    // none could be made.
    virtual bool CloneSceneObject(const ZPUID& /*source*/, ZPUID& /*out*/, bool /*children*/) { return false; }
};

// Render bits of ZPRenderable.
constexpr uint8_t RENDER_IN_REFLECTION = 0x01;
constexpr uint8_t RENDER_ALWAYS_VISIBLE = 0x02;
constexpr uint8_t RENDER_TRANSPARENT_TREE = 0x04;
constexpr uint8_t RENDER_GATHER_CHILDREN = 0x08;
constexpr uint8_t RENDER_KEEP_IN_SETS = 0x10;
constexpr uint8_t RENDER_ACTIVE = 0x20;
// List bits.
constexpr uint8_t LIST_CHANGED = 0x01;
constexpr uint8_t LIST_QUEUED = 0x02;
constexpr uint8_t LIST_REFLECTIVE = 0x04;
// Transparency bits of ZPIGObject.
constexpr uint8_t TRANSPARENCY_DEFERRED = 0x01;
constexpr uint8_t TRANSPARENCY_EFFECTIVE = 0x02;
constexpr uint8_t TRANSPARENCY_FORCED = 0x04;
constexpr uint8_t TRANSPARENCY_OPACITY = 0x08;
constexpr uint8_t TRANSPARENCY_FINAL = 0x10;
// dwflags bits with a meaning of their own.
constexpr uint32_t GOFLAG_VISIBLE = 0x1;
constexpr uint32_t GOFLAG_SELECTED = 0x200;
constexpr uint32_t GOFLAG_NO_PICK = 0x40000;
constexpr uint32_t GOFLAG_NOT_SAVED = 0x400000;

class ZPRenderable
{
public:
    ZPRenderable() = default;
    ZPRenderable(const ZPRenderable&) = delete;
    ZPRenderable& operator=(const ZPRenderable&) = delete;

    virtual ~ZPRenderable();
    virtual void Process() {}
    virtual void QueueRender(int32_t /*technique*/, bool /*force*/, bool /*ignoreVisibility*/) {}
    virtual OrientedBox* GetBoundingBox() { return nullptr; }
    virtual Vector3& GetPosition(Vector3& out)
    {
        out = Vector3();
        return out;
    }
    virtual float GetSortValue() { return 0.0f; }
    virtual bool IsInFrustum(const Frustum& /*frustum*/) { return false; }
    virtual const Matrix4* GetWorldMatrix() { return &IdentityMatrixStatic(); }
    virtual bool CollectReflectionItems(CDynamicArray<ZPUID>& /*list*/) { return false; }
    virtual bool CollectShadowItems(CDynamicArray<ZPUID>& /*list*/) { return false; }
    virtual bool CompareForSort(ZPRenderable* other) { return other && uid.kind < other->uid.kind; }
    virtual void GatherObjects(const Frustum& /*frustum*/, CDynamicArray<ZPUID>& /*list*/) {}

    // The scene list and the changed list (shared by all objects).
    static void AddToSceneList(uint32_t group, ZPRenderable* object);
    static void RemoveFromSceneList(ZPRenderable* object);
    static void FlushSceneLists();
    static CDynamicArray<ZPUID>& GetSceneList();
    static CDynamicArray<ZPUID>& GetChangedList();

    // The renderable an id names, or null when the id is not valid. Scene
    // objects are registered under the address of their ZPRenderable part.
    static ZPRenderable* FromUid(const ZPUID& id);

    ZPUID uid;
    uint32_t dwflags = 1;
    int32_t plvl = 512;
    uint8_t renderBits = RENDER_IN_REFLECTION | RENDER_ACTIVE;
    uint32_t renderGroup = 0;
    uint32_t visibilityMask = 0;
    uint32_t retestMask = 0xFFFFFFFFu;
    uint8_t listBits = 0;
    int32_t sceneIndex = -1;
};

class ZPIGObject : public ZPRenderable
{
public:
    ZPIGObject() = default;

    // The scene object an id names, or null when the id is not valid.
    static ZPIGObject* FromUid(const ZPUID& id) { return static_cast<ZPIGObject*>(ZPRenderable::FromUid(id)); }

    // --- The operations of the table, in slot order. ---
    ~ZPIGObject() override;
    void Process() override;
    void QueueRender(int32_t technique, bool force, bool ignoreVisibility) override;
    OrientedBox* GetBoundingBox() override { return nullptr; }
    Vector3& GetPosition(Vector3& out) override;
    float GetSortValue() override { return 0.0f; }
    bool IsInFrustum(const Frustum& /*frustum*/) override { return false; }
    const Matrix4* GetWorldMatrix() override { return &worldMatrix; }
    bool CollectReflectionItems(CDynamicArray<ZPUID>& /*list*/) override { return false; }
    bool CollectShadowItems(CDynamicArray<ZPUID>& /*list*/) override { return false; }
    bool CompareForSort(ZPRenderable* other) override { return ZPRenderable::CompareForSort(other); }
    void GatherObjects(const Frustum& /*frustum*/, CDynamicArray<ZPUID>& /*list*/) override {}
    virtual void SetCameraBlocking(bool on, bool recursive);
    virtual void SetRenderFlagB(bool on, bool recursive);
    virtual const char* GetClassName() { return ""; }
    virtual void SetXShaderClass(ZPXShaderClass* material, bool recursive);
    virtual ZPXShaderClass* GetXShaderClass() { return material; }
    virtual void* GetLinkedResource() { return nullptr; }
    virtual void SetLinkedResource(void* resource, bool recursive);
    virtual int32_t ProcessCommand(int32_t /*command*/, int32_t /*a*/, int32_t /*b*/) { return 0; }
    virtual int32_t GetCommandValue(int32_t /*code*/, MESSAGE& /*message*/) { return 0; }
    virtual void SetTargetUid(const ZPUID& /*target*/) {}
    virtual void Process_DeviceLost() {}
    virtual void Process_DeviceRestored() {}
    // This object for its own class name (case-sensitive), else null. Classes
    // answer further interface names with the matching interface.
    virtual void* GetInterface(const char* interfaceName);
    // The camera-track interface of a track (what GetInterface gives for
    // "cameratrack"), else null; the frame advances tracks through it.
    virtual ZPCameraTrackBase* GetCameraTrack() { return nullptr; }
    virtual void SetPosition(const Vector3& p);
    virtual Vector3& GetRotation(Vector3& out);
    virtual void SetRotation(const Vector3& r);
    virtual void SyncFromMatrix(const Matrix4& m);
    virtual void SetMatrix(const Matrix4& m, bool absolute);
    virtual void SetTransformEx(const Quaternion& q, bool absolute);
    virtual void SetVisible(bool on, bool recursive);
    virtual void Render() {}
    virtual void PrepareRenderPass(int32_t /*pass*/) {}
    // Into and out of the owner's scene list of the object's bucket (see
    // SetSceneList); nothing for an object without one.
    virtual void AddToScene();
    virtual void RemoveFromScene();
    virtual float RayHitDistance(const Vector3& /*start*/, const Vector3& /*end*/, Vector3* /*hit*/) { return -1.0f; }
    virtual bool IntersectsObb(const OrientedBox& /*box*/) { return false; }
    virtual void UpdateBounds() {}
    virtual bool GetObb(OrientedBox& /*out*/) { return false; }
    virtual bool HasBounds() { return true; }
    virtual void ExtendBounds(OrientedBox* box);
    virtual void ExtendBoundsByObb(OrientedBox* box);
    virtual void UpdateWorldMatrix();
    virtual float GetBoundingRadius() { return 1.0f; }
    virtual uint32_t GetFlags() { return dwflags; }
    virtual void SetFlags(uint32_t mask, bool recursive);
    virtual void ClearFlags(uint32_t mask, bool recursive);
    virtual void SetSaveable(bool on, bool recursive);
    virtual void SetSelectedFlag(bool on, bool recursive);
    virtual void SetDwFlagBit7(bool on, bool recursive);
    virtual void SetDwFlagBit1(bool on, bool recursive);
    virtual void SetDwFlagBit2(bool on, bool recursive);
    virtual void SetFollowCamera(bool on, int32_t ignored);
    virtual void SetDwFlagBit4(bool on, int32_t ignored);
    virtual void SetDwFlagBit6(bool on, bool recursive);
    virtual void SetDwFlagBit16(bool on, bool recursive);
    virtual void SetDwFlagBit10(bool on, bool recursive);
    virtual void SetDwFlagBit11(bool on, bool recursive);
    virtual void SetDwFlagBit12(bool on, bool recursive);
    virtual void SetDwFlagBit19(bool on, bool recursive);
    virtual void SetDwFlagBit8(bool on, bool recursive);
    virtual void SetDwFlagBit23(bool on, bool recursive);
    virtual void SetCastShadow(bool on, bool recursive);
    virtual void SetDwFlagBit25(bool on, bool recursive);
    virtual void SetDwFlagBit26(bool on, bool recursive);
    virtual void SetNoPick(bool on, bool recursive);
    virtual void PropagateValue(int32_t value, bool recursive);
    virtual void SetAlpha(float value, bool recursive);
    virtual float GetAlpha() { return alpha; }
    virtual bool GetPickFlags() { return (dwflags & GOFLAG_NO_PICK) != 0; }
    virtual bool ContainsObject(const ZPUID& id);
    virtual void SetUserString(const char* text);
    // The bones link text, unshared so that the caller may edit it; null when
    // empty.
    virtual char* GetUserString();
    virtual void SetUserValue(int32_t value) { boneIndex = value; }
    virtual int32_t GetUserValue() { return boneIndex; }
    virtual void SetBonesUid(const ZPUID& /*bones*/) {}
    virtual bool GetBonesUid(ZPUID& /*out*/) { return false; }
    virtual void OnAttributesChanged() {}
    virtual void SelectByUid(const ZPUID& id, bool additive);
    virtual bool CollectSelected(CDynamicArray<ZPUID>& out);
    virtual bool GetFirstSelected(ZPUID& out);
    virtual bool CollectHandles(CDynamicArray<ZPUID>& out);
    // The distance along the segment to the nearest object hit (this one or
    // below it) with that object's id in out and the hit point; -1 for none.
    virtual float PickByRay(ZPUID& /*out*/, const Vector3& /*start*/, const Vector3& /*end*/, Vector3* /*hit*/)
    {
        return -1.0f;
    }
    virtual int32_t GetEditorScrollCount() { return 3; }
    virtual const char* GetEditorScrollName(int32_t index);
    virtual int32_t GetRenderOrder() { return renderOrder; }
    virtual void SetRenderOrder(int32_t value) { renderOrder = value; }
    virtual void SetLodRange(float /*a*/, float /*b*/, float /*c*/, float /*d*/, float /*e*/, float /*f*/) {}
    virtual int32_t GetResourceCount() { return 0; }
    virtual void* GetResource(int32_t /*index*/) { return nullptr; }
    virtual bool AddResource(void* /*item*/) { return false; }
    virtual bool RemoveResource(void* /*item*/) { return false; }
    virtual int32_t FindResource(const char* /*name*/) { return -1; }
    virtual int32_t GetTagCount() { return int32_t(tags.GetCount()); }
    // The tag, unshared; null when the index is out of range.
    virtual char* GetTag(int32_t index);
    virtual int32_t FindTag(const char* tagName);
    virtual int32_t GetChildCount() { return int32_t(children.GetCount()); }
    virtual bool GetChild(int32_t index, ZPUID& out);
    virtual bool AttachChild(const ZPUID& child, bool keepLocal, int32_t ignored);
    virtual void DetachChild(const ZPUID& child);
    virtual ZPCollisionObject* BuildCollisionData(int32_t /*index*/) { return nullptr; }
    virtual int32_t GetCollisionCount() { return 0; }
    virtual void SetUserByteCount(uint32_t count);
    virtual void SetUserByte(int32_t index, uint8_t value);
    virtual uint8_t GetUserByte(int32_t index);
    virtual void ResolveLinks(const CDynamicArray<GoLinkRecord>& /*links*/) {}
    // The base reads the optional animation lines after the block's name.
    virtual bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                ZPSceneReader* reader);
    // The base writes the animation lines.
    virtual bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer);
    virtual void RegisterKeywords(ZP_PARSER& /*parser*/) {}
    // Appends count characters (the whole text when 0; never past its end).
    virtual void WriteText(const char* text, char*& buffer, uint32_t& length, uint32_t count);
    virtual bool WriteData(const void* bytes, char*& buffer, uint32_t& length, uint32_t count);
    virtual void SetShaderParam(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {}
    virtual void SetTechnique(const char* techniqueName, bool recursive);
    virtual const char* GetTechnique() { return nullptr; }
    virtual void FreeRenderData() {}
    virtual void* GetRenderResource() { return nullptr; }
    virtual void Play();
    virtual void Pause();
    virtual void Resume(int32_t /*value*/) {}
    virtual void Stop();
    virtual void HidePlayback();
    virtual void SetLoop(bool on);
    virtual bool IsPlaying() { return false; }
    virtual bool IsAnyPlaying() { return IsPlaying(); }
    virtual void FillEditorPanel(int32_t /*panel*/) {}
    virtual void UpdateEditorPanel() {}
    virtual bool OnEditorEvent(int32_t /*message*/, int32_t /*control*/, int32_t /*a*/, int32_t /*b*/) { return false; }
    virtual bool HandleEditorKey(int32_t /*key*/, int32_t /*value*/) { return false; }
    virtual bool IsLoaded() { return true; }
    virtual void SetAttribute(const char* attributeName, const char* value, bool recursive);
    virtual void RemoveAttribute(const char* attributeName, bool recursive);
    virtual void SetLightingMode(int32_t value);
    virtual void UpdateLighting(int32_t value);
    virtual void SetDetailLevel(int32_t /*value*/) {}
    virtual void Reserved135() {}
    virtual void Reserved136(int32_t /*value*/) {}
    virtual bool Reserved137() { return false; }
    virtual const char* GetXShaderName() { return nullptr; }
    virtual ZP_ATTRIBUTES* GetXShaderAttributes() { return nullptr; }
    virtual void ShowTree(bool recursive);
    virtual void HideTree(bool recursive);
    virtual bool ResetPosition();
    virtual void RebuildShaders(bool recursive);
    virtual void SetLocalTime(float seconds, bool recursive);
    virtual float GetDuration(bool recursive);

    // --- Non-virtual operations. ---
    void StepFluctuation();
    void UpdateChildTransforms();
    void InheritParentFlags(ZPIGObject* parent);
    void PropagateTransparency(bool on);
    void SetForceTransparent(bool on);
    void SetOpacity(float opacity);
    void SetProcessLevel(int32_t level, bool recursive);
    void AddProcessLevel(int32_t delta, bool recursive);
    void SetActive(bool on, bool recursive);
    void SetInReflectionSet(bool on, bool recursive);

    // The geometry service and the scene list (render bucket) AddToScene and
    // RemoveFromScene use; a class whose bucket never changes sets them once.
    void SetSceneList(ZP_GEOMETRY* owner, int32_t bucket)
    {
        sceneOwner = owner;
        sceneBucket = bucket;
    }

    // --- The shared block form, for classes that write and read it. ---
    // The whole block: header, the animation lines when asked (first, where
    // the base reader looks for them), the shared lines, the children, the
    // closing brace. Nothing when dwflags bit 22 is
    // set.
    bool WriteBlock(const char* className, char*& buffer, uint32_t& length, ZPSceneReader* writer, bool animation);
    // The shared lines: uid, bonesuid, boneslink, coords, dwflags, plvl, attr.
    void WriteSharedLines(char*& buffer, uint32_t& length);
    // "\tchild " and the block of every valid child.
    void WriteChildBlocks(char*& buffer, uint32_t& length, ZPSceneReader* writer);
    // An "\tattr" line per attribute.
    void WriteAttributeLines(char*& buffer, uint32_t& length);
    // The end of a class's own block: the children and the closing brace.
    void WriteBlockEnd(char*& buffer, uint32_t& length, ZPSceneReader* writer);
    // A formatted line, whole however long, followed by "\r\n".
    void WriteLine(char*& buffer, uint32_t& length, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Reads a block of the shared form after its class name: the name, the
    // new uid (then visible and AddToScene), "{", the animation lines when
    // asked (with transparent_final), the shared keywords, the children.
    // A class's own keywords go to the hook first (true: handled).
    using KeyHook = bool (*)(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    bool ReadBlock(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                   ZPSceneReader* reader, bool animation, KeyHook hook = nullptr);
    // One shared keyword whose token was just read; false for any other
    // token. "child" is left to the caller.
    bool ReadSharedKey(int32_t token, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links, ZPSceneReader* reader);
    // The six values of a "coords" line (position, then rotation), each
    // after the first behind a separator.
    static void ReadCoordinates(ZP_PARSER& parser, Vector3& p, Vector3& r);

    // --- Fields, after those of ZPRenderable. ---
    ZPUID parentUid;
    CString name;
    CString className;
    int32_t queueStamp = -1;
    Matrix4 worldMatrix;
    Matrix4 parentMatrix;
    Vector3 position;
    Vector3 rotation;
    Vector3 resetPosition;
    Vector3 resetRotation;
    ZP_ATTRIBUTES attributes;
    bool attached = false;
    bool selected = false;
    bool topLevel = true;
    bool drawnIntoShadowMap = false;
    CDynamicArray<CString> tags;
    CDynamicArray<uint8_t> userBytes;
    int32_t renderOrder = 0;
    CDynamicArray<ZPUID> children;
    CString bonesLink;
    int32_t boneIndex = -1;
    bool cameraBlocking = false;
    float localTime = 0.0f;
    float fluctuationFrequency[3] = {0.0f, 0.0f, 0.0f};
    float fluctuationAmplitude[3] = {0.0f, 0.0f, 0.0f};
    bool fluctuationOn[3] = {false, false, false};
    float rotationSpeed[3] = {0.0f, 0.0f, 0.0f};
    bool rotationOn[3] = {false, false, false};
    float fluctuationOffset[3] = {0.0f, 0.0f, 0.0f};
    float rotationAngle[3] = {0.0f, 0.0f, 0.0f};
    ZPXShaderClass* material = nullptr;
    uint8_t transparencyBits = 0;
    float alpha = 0.0f;
    ZP_GEOMETRY* sceneOwner = nullptr;
    int32_t sceneBucket = -1;

private:
    void SetFlagBit(uint32_t bit, bool on) { dwflags = on ? (dwflags | bit) : (dwflags & ~bit); }
    void SetFlagTree(uint32_t bit, bool on, bool recursive, void (ZPIGObject::*op)(bool, bool));
    bool ReadAnimationLines(ZP_PARSER& parser, bool finalKey);
};

// The registrar of one scene-object class. Registrars made with a list head
// put themselves in front of that list; the geometry service creates objects
// through the list (by ElfHash and exact name).
class ZPGoClassRegistrar
{
public:
    // With a list head, prepends itself (a null head leaves it unlinked, for
    // chains merged later with MergeRegistrarList).
    explicit ZPGoClassRegistrar(ZPGoClassRegistrar** listHead);
    ZPGoClassRegistrar(const ZPGoClassRegistrar&) = delete;
    ZPGoClassRegistrar& operator=(const ZPGoClassRegistrar&) = delete;

    virtual ZPGoClassRegistrar* GetNext() { return next; }
    virtual ~ZPGoClassRegistrar() = default;
    virtual uint32_t GetId() { return id; }
    virtual void SetId(uint32_t value) { id = value; }
    virtual void SetNext(ZPGoClassRegistrar* value) { next = value; }
    virtual const char* GetClassName() { return nullptr; }
    virtual ZPIGObject* Create(ZP_GEOMETRY* /*owner*/) { return nullptr; }
    // The class's field table (geometry/zp_go_fields.h); empty for a class
    // that has none.
    virtual std::span<const GoField> GetFieldTable() { return {}; }

    ZPGoClassRegistrar* next = nullptr;
    uint32_t id = 0;

protected:
    // Hashes the name and registers it as a scene keyword when a scene exists.
    void Announce();
};

// The head of the registrar list (null before the first registration).
ZPGoClassRegistrar*& GoClassListHead();

// The registrar of a class T constructed with its owner: T(ZP_GEOMETRY*).
template <class T>
class ZPGoClassRegistrarOf final : public ZPGoClassRegistrar
{
public:
    ZPGoClassRegistrarOf(const char* className, ZPGoClassRegistrar** listHead)
        : ZPGoClassRegistrar(nullptr), m_className(className)
    {
        if (listHead)
        {
            next = *listHead;
            *listHead = this;
        }
        Announce();
    }
    const char* GetClassName() override { return m_className; }
    ZPIGObject* Create(ZP_GEOMETRY* owner) override { return new T(owner); }
    std::span<const GoField> GetFieldTable() override
    {
        if constexpr (requires { T::Fields(); })
            return T::Fields();
        else
            return {};
    }

private:
    const char* m_className;
};

#define ZP_GO_JOIN2(a, b) a##b
#define ZP_GO_JOIN(a, b) ZP_GO_JOIN2(a, b)
// One static registrar per scene-object class, in the class's source file.
#define ZP_GO_REGISTER_CLASS(Type, name) \
    static ZPGoClassRegistrarOf<Type> ZP_GO_JOIN(s_goClass_, __COUNTER__)(name, &GoClassListHead())

// Prepends a chain of registrars (linked through SetNext) to the list; false
// for a null chain.
bool MergeRegistrarList(ZPGoClassRegistrar* chain);
// A new object of the named class (case-sensitive), or null.
ZPIGObject* CreateGameObjectByName(ZP_GEOMETRY* owner, const char* className);
