#pragma once
// The scene: the root group "Scene Root" below which every scene object
// hangs, scene text files (read through the scene keyword table and written
// back), creation and deletion of objects, and the hierarchy, search and
// editing operations. While it lives it is the scene graph (g_sceneGraph) of
// the geometry service and the scene objects; start-up keeps it in g_scene.

#include "kernel/zp_array.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_string.h"
#include "scene/zp_scene_interface.h"
#include "Headers/zp_igobject.h"

#include <functional>
#include <memory>
#include <string>

class AnimEventListener;
class ZPGroup;
class ZP_PARSER;
class OrientedBox;
struct GLOBALSETTINGS;
class SceneReader;

class ZP_SCENE : public SceneInterface, public ZPSceneGraph, public ZPSceneReader
{
public:
    // Nested blocks deeper than this are skipped with a log line.
    static constexpr int32_t kMaxDepth = 64;
    // Ids of words added by GetKeywordId start here, above every table id.
    static constexpr int32_t kFirstAddedKeywordId = 1000;

    ZP_SCENE();
    ~ZP_SCENE() override;
    ZP_SCENE(const ZP_SCENE&) = delete;
    ZP_SCENE& operator=(const ZP_SCENE&) = delete;

    // Builds the root once the geometry service exists; false without it.
    bool Start();

    // --- The interface, in its order. ---
    // Releases the root and its tree and the default light.
    void Shutdown() override;
    bool IsModified() override { return m_modified; }
    void SetModified() override { m_modified = true; }
    // Clear, then the file read through the file service into the root; a
    // default light when the scene has none.
    bool LoadScene(const char* fileName) override;
    // The file read into the group (the root for an invalid id) without
    // clearing anything.
    bool LoadIntoGroup(const char* fileName, const ZPUID& group, bool keepSettings) override;
    // Clear, then the program's resource of type "BINARY" with that name
    // (else the file of that name) into the root; the scene name becomes
    // empty and no default light is added.
    bool LoadSceneFromResource(const char* resourceName) override;
    // Writes back, under its own name, the file LoadScene read last: the
    // settings block and the root's block as text, converted to the binary
    // form with binary or the save-as-binary flag. A file that is not the
    // loaded scene (the conversion pass skips the load when it converts)
    // only has its own text converted when binary is asked for; otherwise,
    // and when the loaded text did not read whole, it is left alone with a
    // log line and the result is false.
    bool ExportScene(const char* fileName, bool binary) override;
    // The settings block and the group's (or the root's) block written as
    // text to the file, which gets ".scene" unless its extension is
    // "scene". Written to a temporary file and renamed; with the
    // save-as-binary flag the written file is then converted in place.
    bool SaveScene(const char* fileName, const ZPUID* group) override;
    // An empty started scene.
    void Clear(int32_t ignored = 0) override;
    int32_t Reserved11() override { return 0; }
    void RefreshEditor() override {}
    void NotifyObjectChanged(const ZPUID* /*id*/, int32_t /*flag*/) override {}
    void GetRoot(ZPUID& out) override { out = m_root; }
    bool GetSelectedObjects(CDynamicArray<ZPUID>& out) override;
    bool GetFirstSelected(ZPUID& out) override;
    // Picks under the cursor with the root's no-pick and hidden bits off for
    // the moment; a hit is passed to NotifyObjectChanged. False when the
    // editor tool took the click or nothing was hit.
    bool PickAndNotify(int32_t flag) override;
    void DeleteObject(const ZPUID& id) override;
    bool Reserved19() override { return true; }
    void SetAuxiliaryFlag(bool on) override { m_auxiliary = on; }
    char* GetSceneName() override;
    void SetSceneName(const char* text) override { m_name = text ? text : ""; }
    // The object below the root nearest along the line from the camera
    // through the cursor's far point, and the point hit; false for none.
    bool PickObject(ZPUID& out, Vector3* point, int32_t mode) override;
    bool CreateObject(const char* className, ZPUID& out, const char* objectName) override;
    bool CreateObjectByType(ZPUID& out, int32_t type, const char* objectName) override;
    // The objects of a node-scene file through the geometry service, each
    // added to the scene lists with the motion its "am_" attributes ask for.
    bool ReadAnimParams(const char* fileName) override;
    // The same, the ids of the objects made left in out.
    bool ReadAnimParamsInto(const char* fileName, CDynamicArray<ZPUID>& out, int32_t option) override;
    void Reserved28(int32_t, int32_t, int32_t, int32_t) override {}
    void SetGuiCameraParams(const Vector3*, const Vector3*, const Vector3*, const float*) override {}
    bool CloneObject(ZPUID source, ZPUID* out, bool extra) override;
    bool CloneSceneObject(const ZPUID& source, ZPUID& out, bool children) override
    {
        return CloneObject(source, &out, children);
    }
    bool GroupSelected(ZPUID& out) override;
    bool Ungroup(const ZPUID& group) override;
    bool AttachObject(const ZPUID& parent, const ZPUID& child, bool link, bool keep) override;
    void Reserved34(int32_t) override {}
    bool LinkToBones(const ZPUID& bones, const ZPUID& object) override;
    void UnlinkFromBones(const ZPUID& object) override;
    void UnlinkFromBonesOf(const ZPUID& bones, const ZPUID& object) override;
    // Searches, depth-first in pre-order from the parent (the root for null),
    // the parent itself included.
    bool FindObjectByType(ZPUID& out, uint32_t kind, const ZPUID* parent, const ZPUID* startAfter) override;
    ZPIGObject* GetObjectByType(uint32_t kind, const ZPUID* parent, const ZPUID* startAfter) override;
    bool CollectObjectsByAttribute(CDynamicArray<ZPUID>& out, const char* attribute, const char* value,
                                   const ZPUID* parent) override;
    bool FindObjectByAttribute(ZPUID& out, const char* attribute, const char* value, const ZPUID* parent) override;
    bool Reserved42(int32_t) override { return false; }
    bool FindObject(ZPUID& out, const char* objectName, const ZPUID* parent) override;
    int32_t Reserved44(int32_t) override { return 0; }
    int32_t Reserved45(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    void Reserved46(int32_t, int32_t, int32_t) override {}
    void SetObjectFlags(const ZPUID& id, uint32_t mask, bool clear, bool recursive) override;
    bool AttachToObject(const ZPUID& parent, const ZPUID& child) override;
    void DetachObject(const ZPUID& id, bool moveUp) override;
    void CollectObjects(CDynamicArray<ZPUID>& out, const ZPUID* parent, int32_t kind, const char* attribute,
                        const char* value) override;
    void OrientTowards(const ZPUID& id, const Vector3& direction) override;
    void* GetSharedRecord() override { return m_sharedRecord; }
    void Reserved53() override {}
    void SetBoneByName(const ZPUID& id, const char* boneName) override;
    void SetBoneByIndex(const ZPUID& id, int32_t boneIndex) override;
    int32_t GetKeywordId(const char* word, const char* tokenName) override;
    void DeselectAll() override;
    // The id (kind 0) of the listener Start made; null before Start.
    ZPUID GetAnimEventListener() override;
    void EnableLighting(const ZPUID* id) override;
    void UpdateLighting(const ZPUID* id) override;
    int32_t Reserved61() override { return 0; }
    // One mesh-file object per group of the model file, each showing its
    // group, under the root (their ids in out, sized to the group count);
    // false when the file cannot be loaded. A non-zero option loads the file
    // unshared.
    bool CreateModelPartObjects(const char* fileName, CDynamicArray<ZPUID>* out, int32_t option) override;
    void ExtendBoundsByMeshes(const ZPUID& id, OrientedBox& box) override;
    // Destroys the current browser entity; with a class name, its first
    // instance (made when there is none) becomes the entity and is sent 40000.
    bool SetBrowserEntity(const char* className) override;
    void Reserved65(int32_t) override {}
    bool DumpObjectInfo(const ZPUID& id, Vector3& minimum, Vector3& maximum) override;
    void SetSaveBinary(bool on) override { m_saveBinary = on; }
    bool GetSaveBinary() override { return m_saveBinary; }
    // Every ".scene" file below "resources\" loaded (unless the
    // save-as-binary flag is set), exported and cleared; true.
    bool ConvertScenes() override;
    ZP_PARSER& GetParser() override;
    // Only the first globalsettings block of the file (the file must begin
    // with it), reported into the header without being applied.
    bool ReadSceneText(const char* fileName, GLOBALSETTINGS& header) override;
    int32_t Reserved72() override { return 0; }
    ZPUID GetNullUid() override { return ZPUID(); }
    ZPUID CreateReferenceCopy(const ZPUID& source, const char* objectName) override;
    ZPIGObject* GetHexmap() override { return GetObjectByType(53, nullptr, nullptr); }

    // --- Further operations. ---
    // A new group "New group" below the root holding the objects, in order.
    bool GroupObjects(const CDynamicArray<ZPUID>& objects, ZPUID& out);
    // The header read over zero-terminated text (text[length] must be 0).
    bool ReadSceneHeader(const char* text, int32_t length, const char* sourceName, GLOBALSETTINGS& header);
    // Parses zero-terminated scene text (text[length] must be 0) into the
    // parent (the root when invalid). With a parent object, a top-level
    // "group" block is read by that object and ends the read.
    bool ParseSceneBuffer(const char* text, int32_t length, const char* sourceName, const ZPUID& parent,
                          ZPIGObject* parentObject);
    // The text into the root, read as LoadScene reads it but without
    // clearing the scene first; false when it held no object.
    bool ParseSceneBuffer(const char* text, int32_t length, const char* sourceName);
    // Clear, then the text into the root as LoadScene reads a file.
    bool LoadSceneText(const char* text, int32_t length, const char* sourceName);
    // The reader's ReadSceneObjects: its keep-settings flag holds for the read.
    bool ReadObjectsWith(SceneReader& reader, const ZPUID& parent, ZP_PARSER& parser,
                         CDynamicArray<GoLinkRecord>& links, ZPIGObject* parentObject);
    SceneReader& GetSceneReader() { return *m_reader; }
    // Appends the blocks of the root's children.
    void WriteSceneText(char*& buffer, uint32_t& length);
    // Appends the group's (the root's for null) own block, its children
    // inside it.
    void WriteSceneBlock(char*& buffer, uint32_t& length, const ZPUID* group);

    // The scene graph.
    void AttachObject(const ZPUID& parent, const ZPUID& child) override { AttachToObject(parent, child); }
    void CollectSubtree(CDynamicArray<ZPUID>& out, const ZPUID& root, int32_t a, int32_t b, int32_t c) override;
    void FindObject(ZPUID& out, const char* objectName, const ZPUID& parent) override;
    void LinkBones(const ZPUID& object, const char* bonesName) override;
    void CollectObjectsWithAttribute(CDynamicArray<ZPUID>& out, const ZPUID& root, const char* attribute) override;
    bool PickPoint(Vector3& out) override;

    // The scene reader and writer.
    bool FindBonesUid(ZPUID& out, const ZPUID& saved) override;
    bool ReadSceneObjects(const ZPUID& parent, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                          int32_t mode) override;
    void WriteChild(const ZPUID& child, char*& buffer, uint32_t& length) override;
    int32_t GetMode() override { return 0; }

    // Told the path of every scene file the conversion pass meets.
    void SetConvertListener(std::function<void(const char*)> listener) { m_convertListener = std::move(listener); }
    AnimEventListener* GetListener() { return m_listener.get(); }

    // After a load: every loaded octree's "ochild" ids become the live
    // objects of the matching "uid" lines, in order; the rest are dropped.
    void ResolveOctreeChildren(const CDynamicArray<GoLinkRecord>& links);

private:
    bool ReadObjects(const ZPUID& parent, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                     ZPIGObject* parentObject);
    // parentObject is the parent already resolved (null when it is gone).
    void ReadObjectBlock(const char* className, const ZPUID& parent, ZPIGObject* parentObject, ZP_PARSER& parser,
                         CDynamicArray<GoLinkRecord>& links);
    // Steps over an optional name and the block after it.
    void SkipObjectBlock(ZP_PARSER& parser);
    void Collect(CDynamicArray<ZPUID>& out, const ZPUID& id, int32_t depth);
    // The subtree of the parent (the root for null) in pre-order.
    void Walk(CDynamicArray<ZPUID>& out, const ZPUID* parent);
    void BuildRoot();
    void ReleaseRoot();
    // Deletes the object's children, depth first in list order; a group's
    // children are let go all at once rather than detached one by one.
    void DeleteChildren(ZPIGObject& object);
    void DeleteDefaultLight();
    void AddDefaultLight();
    void AddKeywords(ZP_PARSER& parser);
    // The scene keywords and line mode over the text, read as binary when it
    // opens with "BIN".
    void OpenText(ZP_PARSER& parser, const char* text, int32_t length, const char* sourceName);
    bool ReadFileText(const char* fileName, CDynamicArray<unsigned char>& bytes);
    void ConvertFolder(const std::string& folder, int32_t depth);
    // The settings block and the group's (the root's for null) block as
    // text, written whole under that very name; with binary the file is
    // then converted in place.
    bool WriteScene(const std::string& name, const ZPUID* group, bool binary);
    void ReleaseListener();

    ZPSceneGraph* m_previous;
    std::unique_ptr<ZPGroup> m_rootObject;
    ZPUID m_root;
    CString m_name;
    bool m_saveBinary = false;
    bool m_modified = false;
    bool m_auxiliary = false;
    std::unique_ptr<ZP_PARSER> m_parser;
    // The record GetSharedRecord hands out; nothing reads it.
    uint32_t m_sharedRecord[16] = {};
    // A globalsettings block read by a load is not applied.
    bool m_keepSettings = false;
    ZPUID m_defaultLight;
    std::unique_ptr<SceneReader> m_reader;
    MelHandle m_browser;
    int32_t m_depth = 0;
    uint32_t m_loadedCount = 0;
    // Tokens cut off and NUL bytes met since the last whole-scene load began.
    uint32_t m_loadFaults = 0;
    // The objects made by the current read, for the links.
    CDynamicArray<ZPUID> m_loaded;
    std::unique_ptr<AnimEventListener> m_listener;
    ZPUID m_listenerId;
    std::function<void(const char*)> m_convertListener;
};

// The name a scene file is written under: the given name with ".scene"
// added unless its extension is exactly "scene".
std::string SceneOutputName(const char* given);
// The text scene file (read with the preprocessor) rewritten as its token
// stream after the marker "BIN", under the output name (the output-name rule
// of the given name when none is given); false when the file cannot be read
// or written.
bool ConvertSceneToBinary(ZP_SCENE& scene, const char* fileName, const char* outputName = nullptr);
// A scene file written whole, through a temporary file renamed over it:
// through the file service when there is one (a relative name lies in the
// program folder, where the loads read it), else at the name's own path.
// False with a log line when it cannot be written.
bool WriteSceneFile(const std::string& name, const void* bytes, size_t size);

// The process scene is g_scene (kernel/zp_globals.h).
