/*
 * Lets other subsystems drive the scene without including its class. The operations are pure
 * virtual, so a class must override them all, reserved ones included, before it can be
 * instantiated. Objects are mostly named by ZPUID; a lookup usually fills a reference parameter
 * and tells through its bool result whether that value may be used. Virtual calls go by position,
 * so code built against this header has to be rebuilt together whenever a method is inserted,
 * removed or moved.
 */
#pragma once
// The scene's interface: every operation other subsystems reach the one scene
// through, in its fixed order. A parent argument given as a pointer accepts
// null for the root; the operations marked reserved keep their place with a
// trivial body.

#include "kernel/zp_array.h"
#include "Headers/zp_igobject.h"

#include <cstdint>

// Used here only by reference or pointer, so declarations are enough; a caller that builds or
// reads one of these needs its full header.
class OrientedBox;
class ZP_PARSER;
struct GLOBALSETTINGS;
struct Vector3;

class SceneInterface
{
public:
    // Virtual, so that deleting a scene through this interface runs the destructor of the
    // implementing class.
    virtual ~SceneInterface() = default;
    virtual void Shutdown() = 0;
    virtual bool IsModified() = 0;
    virtual void SetModified() = 0;
    virtual bool LoadScene(const char* fileName) = 0;
    virtual bool LoadIntoGroup(const char* fileName, const ZPUID& group, bool keepSettings) = 0;
    // ZP_SCENE clears the scene before it checks the name, so a failed call, even one with null,
    // leaves the old content gone. A name without a BINARY resource is tried as a file.
    virtual bool LoadSceneFromResource(const char* resourceName) = 0;
    virtual bool ExportScene(const char* fileName, bool flag) = 0;
    virtual bool SaveScene(const char* fileName, const ZPUID* group) = 0;
    virtual void Clear(int32_t ignored) = 0;
    // The number in a reserved name is its place counted from 1 with the destructor first:
    // Shutdown is 2, Clear is 10 and this one 11. A mismatch further down shows that a method was
    // added or lost.
    virtual int32_t Reserved11() = 0;
    virtual void RefreshEditor() = 0;
    virtual void NotifyObjectChanged(const ZPUID* id, int32_t flag) = 0;
    virtual void GetRoot(ZPUID& out) = 0;
    virtual bool GetSelectedObjects(CDynamicArray<ZPUID>& out) = 0;
    virtual bool GetFirstSelected(ZPUID& out) = 0;
    virtual bool PickAndNotify(int32_t flag) = 0;
    virtual void DeleteObject(const ZPUID& id) = 0;
    virtual bool Reserved19() = 0;
    virtual void SetAuxiliaryFlag(bool on) = 0;
    virtual char* GetSceneName() = 0;
    virtual void SetSceneName(const char* text) = 0;
    virtual bool PickObject(ZPUID& out, Vector3* point, int32_t mode) = 0;
    virtual bool CreateObject(const char* className, ZPUID& out, const char* objectName) = 0;
    virtual bool CreateObjectByType(ZPUID& out, int32_t type, const char* objectName) = 0;
    virtual bool ReadAnimParams(const char* fileName) = 0;
    virtual bool ReadAnimParamsInto(const char* fileName, CDynamicArray<ZPUID>& out, int32_t option) = 0;
    virtual void Reserved28(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
    virtual void SetGuiCameraParams(const Vector3* a, const Vector3* b, const Vector3* c, const float* d) = 0;
    // The source is passed by value, so writing the new id to out cannot change it, even when out
    // points to the caller's source variable.
    virtual bool CloneObject(ZPUID source, ZPUID* out, bool extra) = 0;
    virtual bool GroupSelected(ZPUID& out) = 0;
    virtual bool Ungroup(const ZPUID& group) = 0;
    virtual bool AttachObject(const ZPUID& parent, const ZPUID& child, bool link, bool keep) = 0;
    virtual void Reserved34(int32_t a) = 0;
    virtual bool LinkToBones(const ZPUID& bones, const ZPUID& object) = 0;
    virtual void UnlinkFromBones(const ZPUID& object) = 0;
    virtual void UnlinkFromBonesOf(const ZPUID& bones, const ZPUID& object) = 0;
    virtual bool FindObjectByType(ZPUID& out, uint32_t kind, const ZPUID* parent, const ZPUID* startAfter) = 0;
    // Takes the same search arguments as FindObjectByType but returns the object itself; an id can
    // be looked up again later, a pointer must not be kept past the object's deletion.
    virtual ZPIGObject* GetObjectByType(uint32_t kind, const ZPUID* parent, const ZPUID* startAfter) = 0;
    virtual bool CollectObjectsByAttribute(CDynamicArray<ZPUID>& out, const char* attribute, const char* value,
                                           const ZPUID* parent) = 0;
    virtual bool FindObjectByAttribute(ZPUID& out, const char* attribute, const char* value,
                                       const ZPUID* parent) = 0;
    virtual bool Reserved42(int32_t a) = 0;
    virtual bool FindObject(ZPUID& out, const char* objectName, const ZPUID* parent) = 0;
    virtual int32_t Reserved44(int32_t a) = 0;
    virtual int32_t Reserved45(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
    virtual void Reserved46(int32_t a, int32_t b, int32_t c) = 0;
    virtual void SetObjectFlags(const ZPUID& id, uint32_t mask, bool clear, bool recursive) = 0;
    virtual bool AttachToObject(const ZPUID& parent, const ZPUID& child) = 0;
    virtual void DetachObject(const ZPUID& id, bool moveUp) = 0;
    virtual void CollectObjects(CDynamicArray<ZPUID>& out, const ZPUID* parent, int32_t kind, const char* attribute,
                                const char* value) = 0;
    virtual void OrientTowards(const ZPUID& id, const Vector3& direction) = 0;
    virtual void* GetSharedRecord() = 0;
    virtual void Reserved53() = 0;
    virtual void SetBoneByName(const ZPUID& id, const char* boneName) = 0;
    virtual void SetBoneByIndex(const ZPUID& id, int32_t boneIndex) = 0;
    virtual int32_t GetKeywordId(const char* word, const char* tokenName) = 0;
    virtual void DeselectAll() = 0;
    virtual ZPUID GetAnimEventListener() = 0;
    virtual void EnableLighting(const ZPUID* id) = 0;
    virtual void UpdateLighting(const ZPUID* id) = 0;
    virtual int32_t Reserved61() = 0;
    virtual bool CreateModelPartObjects(const char* fileName, CDynamicArray<ZPUID>* out, int32_t option) = 0;
    virtual void ExtendBoundsByMeshes(const ZPUID& id, OrientedBox& box) = 0;
    virtual bool SetBrowserEntity(const char* className) = 0;
    virtual void Reserved65(int32_t a) = 0;
    virtual bool DumpObjectInfo(const ZPUID& id, Vector3& minimum, Vector3& maximum) = 0;
    virtual void SetSaveBinary(bool on) = 0;
    virtual bool GetSaveBinary() = 0;
    // ZP_SCENE walks the resource folder and returns true when the walk ends, so the result does
    // not tell whether single files were converted.
    virtual bool ConvertScenes() = 0;
    // Gives out the scene's own tokenizer, not a copy, so mode changes outlast the caller.
    // ConvertSceneToBinary therefore saves the line mode and puts it back.
    virtual ZP_PARSER& GetParser() = 0;
    virtual bool ReadSceneText(const char* fileName, GLOBALSETTINGS& header) = 0;
    virtual int32_t Reserved72() = 0;
    virtual ZPUID GetNullUid() = 0;
    virtual ZPUID CreateReferenceCopy(const ZPUID& source, const char* objectName) = 0;
    virtual ZPIGObject* GetHexmap() = 0;
};
