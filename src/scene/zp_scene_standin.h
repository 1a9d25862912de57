#pragma once
// Stand-in for the scene until its subsystem is built: constructed, started
// and released by start-up and shutdown. It keeps the object tree under a
// plain root "Scene Root", reads scene text (blocks opened by "goclass",
// "portal" and "octree") creating each object by class name through the
// geometry service, resolves the links of a load, and writes the tree back.
// While it lives it is the scene graph (g_sceneGraph) of the geometry service
// and the scene objects.

#include "kernel/zp_array.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_string.h"
#include "zp_igobject.h"

#include <memory>

class PlainSceneObject;

class ZP_SCENE : public ZPSceneGraph, public ZPSceneReader
{
public:
    // Nested blocks deeper than this are skipped with a log line.
    static constexpr int32_t kMaxDepth = 64;

    ZP_SCENE();
    ~ZP_SCENE() override;
    ZP_SCENE(const ZP_SCENE&) = delete;
    ZP_SCENE& operator=(const ZP_SCENE&) = delete;

    // Makes the root once the geometry service exists.
    virtual void Start();
    // Deletes every object of the tree, then the root.
    virtual void ReleaseContents();

    // Reads scene text (text[length] must be 0) under the root. False when
    // the text held no block that could be read.
    bool ReadSceneText(const char* text, int32_t length, const char* sourceName);
    // Appends the blocks of the root's children.
    void WriteSceneText(char*& buffer, uint32_t& length);
    // After a load: every loaded octree's "ochild" ids become the live
    // objects of the matching "uid" lines, in order; the rest are dropped.
    void ResolveOctreeChildren(const CDynamicArray<GoLinkRecord>& links);

    // The scene graph.
    void GetRoot(ZPUID& out) override { out = m_root; }
    void AttachObject(const ZPUID& parent, const ZPUID& child) override;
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

private:
    struct Keyword
    {
        int32_t id;
        CString word;
        CString tokenName;
    };

    void ReadObjectBlock(const char* className, const ZPUID& parent, ZP_PARSER& parser,
                         CDynamicArray<GoLinkRecord>& links);
    // Steps over an optional name and the block after it.
    void SkipObjectBlock(ZP_PARSER& parser);
    void Collect(CDynamicArray<ZPUID>& out, const ZPUID& id, int32_t depth);

    ZPSceneGraph* m_previous;
    std::unique_ptr<PlainSceneObject> m_rootObject;
    ZPUID m_root;
    CDynamicArray<Keyword> m_keywords;
    int32_t m_nextKeywordId = 1000;
    int32_t m_portalKeyword;
    int32_t m_octreeKeyword;
    int32_t m_depth = 0;
    // The objects made by the current read, for the links.
    CDynamicArray<ZPUID> m_loaded;
};

// The process scene is g_scene (kernel/zp_globals.h).
