#pragma once
// The scene: the root group "Scene Root" below which every scene object
// hangs, scene text files (read through the scene keyword table and written
// back), creation and deletion of objects, and the hierarchy, search and
// editing operations. While it lives it is the scene graph (g_sceneGraph) of
// the geometry service and the scene objects; start-up keeps it in g_scene.

#include "kernel/zp_array.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_string.h"
#include "zp_igobject.h"

#include <memory>

class ZPGroup;
class ZP_PARSER;
struct GLOBALSETTINGS;
struct OrientedBox;

class ZP_SCENE : public ZPSceneGraph, public ZPSceneReader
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
    // Releases the root and its tree and the default light.
    virtual void Shutdown();
    virtual bool IsModified() { return m_modified; }
    virtual void SetModified() { m_modified = true; }
    // Clear, then the file read through the file service into the root; a
    // default light when the scene has none.
    virtual bool LoadScene(const char* fileName);
    // The file read into the group (the root for an invalid id) without
    // clearing anything.
    virtual bool LoadIntoGroup(const char* fileName, const ZPUID& group, bool keepSettings);
    // The group's (or the root's) block written as text to the file, which
    // gets ".scene" unless its extension is "scene". Written to a temporary
    // file and renamed.
    virtual bool SaveScene(const char* fileName, const ZPUID* group);
    // An empty started scene.
    virtual void Clear(int32_t ignored = 0);
    virtual const char* GetSceneName() { return m_name.GetText(); }
    virtual void SetSceneName(const char* text) { m_name = text ? text : ""; }

    // Creation below the root.
    virtual bool CreateObject(const char* className, ZPUID& out, const char* objectName);
    virtual bool CreateObjectByType(ZPUID& out, int32_t type, const char* objectName);
    virtual ZPUID CreateReferenceCopy(const ZPUID& source, const char* objectName);

    // Hierarchy.
    virtual bool AttachObject(const ZPUID& parent, const ZPUID& child, bool link, bool keep);
    virtual bool AttachToObject(const ZPUID& parent, const ZPUID& child);
    virtual void DetachObject(const ZPUID& id, bool moveUp);
    virtual bool LinkToBones(const ZPUID& bones, const ZPUID& object);
    virtual void UnlinkFromBonesOf(const ZPUID& bones, const ZPUID& object);
    virtual void UnlinkFromBones(const ZPUID& object);
    virtual bool Ungroup(const ZPUID& group);
    // A new group "New group" below the root holding the objects, in order.
    bool GroupObjects(const CDynamicArray<ZPUID>& objects, ZPUID& out);
    virtual bool CloneObject(ZPUID source, ZPUID* out, bool extra);

    // Searches, depth-first in pre-order from the parent (the root for null),
    // the parent itself included.
    bool FindObjectByName(ZPUID& out, const char* objectName, const ZPUID* parent);
    virtual bool FindObjectByType(ZPUID& out, uint32_t kind, const ZPUID* parent, const ZPUID* startAfter);
    virtual ZPIGObject* GetObjectByType(uint32_t kind, const ZPUID* parent, const ZPUID* startAfter);
    virtual bool CollectObjectsByAttribute(CDynamicArray<ZPUID>& out, const char* attribute, const char* value,
                                           const ZPUID* parent);
    virtual bool FindObjectByAttribute(ZPUID& out, const char* attribute, const char* value,
                                       const ZPUID* parent);
    virtual void CollectObjects(CDynamicArray<ZPUID>& out, const ZPUID* parent, int32_t kind,
                                const char* attribute, const char* value);
    virtual void SetObjectFlags(const ZPUID& id, uint32_t mask, bool clear, bool recursive);
    virtual ZPIGObject* GetHexmap() { return GetObjectByType(53, nullptr, nullptr); }
    virtual void EnableLighting(const ZPUID* id);
    virtual void UpdateLighting(const ZPUID* id);
    virtual ZPUID GetNullUid() { return ZPUID(); }

    // Parses zero-terminated scene text (text[length] must be 0) into the
    // parent (the root when invalid). With a parent object, a top-level
    // "group" block is read by that object and ends the read.
    bool ParseSceneBuffer(const char* text, int32_t length, const char* sourceName, const ZPUID& parent,
                          ZPIGObject* parentObject);
    // The text into the root, read as LoadScene reads it but without
    // clearing the scene first; false when it held no object.
    bool ParseSceneBuffer(const char* text, int32_t length, const char* sourceName);
    // Only the first globalsettings block of the file (the file must begin
    // with it), reported into the header without being applied.
    virtual bool ReadSceneText(const char* fileName, GLOBALSETTINGS& header);
    // The same over zero-terminated text (text[length] must be 0).
    bool ReadSceneHeader(const char* text, int32_t length, const char* sourceName, GLOBALSETTINGS& header);
    // Clear, then the text into the root as LoadScene reads a file.
    bool LoadSceneText(const char* text, int32_t length, const char* sourceName);
    // Appends the blocks of the root's children.
    void WriteSceneText(char*& buffer, uint32_t& length);
    // Appends the group's (the root's for null) own block, its children
    // inside it.
    void WriteSceneBlock(char*& buffer, uint32_t& length, const ZPUID* group);

    // The scene graph.
    void GetRoot(ZPUID& out) override { out = m_root; }
    void AttachObject(const ZPUID& parent, const ZPUID& child) override { AttachToObject(parent, child); }
    void CollectSubtree(CDynamicArray<ZPUID>& out, const ZPUID& root, int32_t a, int32_t b, int32_t c) override;
    void DeleteObject(const ZPUID& id) override;
    void FindObject(ZPUID& out, const char* objectName, const ZPUID& parent) override;
    int32_t GetKeywordId(const char* word, const char* tokenName) override;
    void LinkBones(const ZPUID& object, const char* bonesName) override;
    void CollectObjectsWithAttribute(CDynamicArray<ZPUID>& out, const ZPUID& root, const char* attribute) override;

    // The scene reader and writer.
    bool FindBonesUid(ZPUID& out, const ZPUID& saved) override;
    bool ReadSceneObjects(const ZPUID& parent, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                          int32_t mode) override;
    void WriteChild(const ZPUID& child, char*& buffer, uint32_t& length) override;
    int32_t GetMode() override { return 0; }

    // After a load: every loaded octree's "ochild" ids become the live
    // objects of the matching "uid" lines, in order; the rest are dropped.
    void ResolveOctreeChildren(const CDynamicArray<GoLinkRecord>& links);

private:
    struct Keyword
    {
        int32_t id;
        CString word;
        CString tokenName;
    };

    bool ReadObjects(const ZPUID& parent, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                     ZPIGObject* parentObject);
    void ReadObjectBlock(const char* className, const ZPUID& parent, ZP_PARSER& parser,
                         CDynamicArray<GoLinkRecord>& links);
    // Steps over an optional name and the block after it.
    void SkipObjectBlock(ZP_PARSER& parser);
    void Collect(CDynamicArray<ZPUID>& out, const ZPUID& id, int32_t depth);
    // The subtree of the parent (the root for null) in pre-order.
    void Walk(CDynamicArray<ZPUID>& out, const ZPUID* parent);
    void BuildRoot();
    void ReleaseRoot();
    void DeleteDefaultLight();
    void AddDefaultLight();
    void AddKeywords(ZP_PARSER& parser);
    bool ReadFileText(const char* fileName, CDynamicArray<unsigned char>& bytes);

    ZPSceneGraph* m_previous;
    std::unique_ptr<ZPGroup> m_rootObject;
    ZPUID m_root;
    CString m_name;
    bool m_modified = false;
    // A globalsettings block read by a load is not applied.
    bool m_keepSettings = false;
    ZPUID m_defaultLight;
    CDynamicArray<Keyword> m_keywords;
    int32_t m_nextKeywordId = kFirstAddedKeywordId;
    int32_t m_depth = 0;
    uint32_t m_loadedCount = 0;
    // The objects made by the current read, for the links.
    CDynamicArray<ZPUID> m_loaded;
};

// The process scene is g_scene (kernel/zp_globals.h).
