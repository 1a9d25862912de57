/*
 * Builds a scene from text, keeps its object tree and writes it back, while g_geometry creates and
 * deletes the objects. Start has to make the root first; without it ReadSceneText and
 * WriteSceneText do nothing. While reading, an object is created, attached to its parent and then
 * filled from its block, and its id is noted in m_loaded. Links and octree children are resolved
 * from that list once the whole text is read. The tree is held as ids that are looked up at each
 * use, so a missing object is skipped.
 */
#include "scene/zp_scene_standin.h"

#include "geometry/zp_ioctree.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstring>
#include <strings.h>

namespace {

// The tokenizer has two end tokens; a reading loop that tested only one could run on past the
// other.
bool IsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// After a "{" was read: steps to just past its matching "}" (or the end).
void SkipToClose(ZP_PARSER& parser)
{
    // Starts at 1 for the brace already read: in "a { b } }" the depth goes 1, 2, 1, 0 and the
    // last brace ends the skip.
    int32_t depth = 1;
    for (int32_t token = parser.GetToken(); !IsEnd(token); token = parser.GetToken())
    {
        if (token == BLOCK_IN)
            ++depth;
        else if (token == BLOCK_OUT && --depth == 0)
            return;
    }
}

} // namespace

ZP_SCENE::ZP_SCENE() : m_previous(g_sceneGraph)
{
    g_sceneGraph = this;
    // Words missing from the shared table get ids in call order, so the order of these three calls
    // decides their ids.
    GetKeywordId("gobj", "GOBJ");
    m_portalKeyword = GetKeywordId("portal", "PORTAL");
    m_octreeKeyword = GetKeywordId("octree", "OCTREE");
}

ZP_SCENE::~ZP_SCENE()
{
    ReleaseContents();
    // A scene made later may have taken the global over; it is then left alone.
    if (g_sceneGraph == this)
        g_sceneGraph = m_previous;
}

void ZP_SCENE::Start()
{
    // A second call changes nothing, and a call made before g_geometry exists can be repeated
    // later.
    if (m_rootObject || !g_geometry)
        return;
    auto root = std::make_unique<PlainSceneObject>(g_geometry);
    ZPUID id;
    if (!g_geometry->CreateObjectByType(id, 54, "Scene Root", root.get()))
        return;
    // Stored only after the creation succeeded; on failure the local pointer frees the object and
    // both members stay empty.
    m_rootObject = std::move(root);
    m_root = id;
}

void ZP_SCENE::ReleaseContents()
{
    // The ids are gathered before anything is deleted, because deleting while walking could change
    // the child lists being walked.
    CDynamicArray<ZPUID> ids;
    if (ZPIGObject* root = ZPIGObject::FromUid(m_root))
        for (const ZPUID& child : root->children)
            Collect(ids, child, 0);
    if (g_geometry)
    {
        for (const ZPUID& id : ids)
            g_geometry->DeleteObject(id);
        // Goes straight to g_geometry, since the scene's own DeleteObject refuses the root.
        g_geometry->DeleteObject(m_root);
    }
    if (m_rootObject)
        ZPRenderable::RemoveFromSceneList(m_rootObject.get());
    m_rootObject.reset();
    m_root = ZPUID();
}

// ---------------------------------------------------------------------------
// The tree

void ZP_SCENE::AttachObject(const ZPUID& parentId, const ZPUID& childId)
{
    ZPIGObject* parent = ZPIGObject::FromUid(parentId);
    ZPIGObject* child = ZPIGObject::FromUid(childId);
    if (!parent || !child || parent == child)
        return;
    // Neither a second entry nor a loop: a parent may not hang below its child.
    if (parent->ContainsObject(childId) || child->ContainsObject(parentId))
        return;
    // Leaves the former parent first, so that the child is never listed under two parents.
    if (ZPIGObject* former = ZPIGObject::FromUid(child->parentUid))
        former->DetachChild(childId);
    parent->AttachChild(childId, false, 0);
}

void ZP_SCENE::Collect(CDynamicArray<ZPUID>& out, const ZPUID& id, int32_t depth)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    // An unknown id drops out together with what hangs below it. The depth limit ends the
    // recursion even if the child lists form a loop.
    if (!object || depth > 4 * kMaxDepth)
        return;
    out.Add(id);
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
        Collect(out, object->children[i], depth + 1);
}

void ZP_SCENE::CollectSubtree(CDynamicArray<ZPUID>& out, const ZPUID& root, int32_t, int32_t, int32_t)
{
    // An id that names no object selects the whole scene, so an empty id works as "from the root".
    // The three numbers are not used.
    Collect(out, ZPIGObject::FromUid(root) ? root : m_root, 0);
}

void ZP_SCENE::CollectObjectsWithAttribute(CDynamicArray<ZPUID>& out, const ZPUID& root, const char* attribute)
{
    CDynamicArray<ZPUID> all;
    CollectSubtree(all, root, 0, 0, 0);
    for (const ZPUID& id : all)
        if (ZPIGObject* object = ZPIGObject::FromUid(id); object && attribute && object->attributes.Find(attribute) >= 0)
            out.Add(id);
}

void ZP_SCENE::DeleteObject(const ZPUID& id)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    // The root stays, because m_rootObject owns it and the rest of the tree hangs from it;
    // ReleaseContents removes it.
    if (!object || id == m_root)
        return;
    // Detached while the object still exists, so the parent's child list keeps no id of a deleted
    // object.
    if (ZPIGObject* parent = ZPIGObject::FromUid(object->parentUid))
        parent->DetachChild(id);
    if (g_geometry)
        g_geometry->DeleteObject(id);
}

void ZP_SCENE::FindObject(ZPUID& out, const char* objectName, const ZPUID& parent)
{
    // Reset first, so that an empty id tells the caller that nothing was found.
    out = ZPUID();
    if (!objectName)
        return;
    CDynamicArray<ZPUID> ids;
    CollectSubtree(ids, parent, -1, 0, 0);
    // The first id is the parent itself.
    for (uint32_t i = 1; i < ids.GetCount(); ++i)
    {
        ZPIGObject* object = ZPIGObject::FromUid(ids[i]);
        if (object && object->name == objectName)
        {
            out = ids[i];
            return;
        }
    }
}

int32_t ZP_SCENE::GetKeywordId(const char* word, const char* tokenName)
{
    if (!word || !word[0])
        return -1;
    // The shared table is searched before the scene's words, both without regard to case: "Portal"
    // and "PORTAL" get one id, and a shared word is not given a second.
    uint32_t count = 0;
    const GoKeyword* shared = GetGoKeywords(count);
    for (uint32_t i = 0; i < count; ++i)
        if (strcasecmp(shared[i].word, word) == 0)
            return shared[i].id;
    for (const Keyword& keyword : m_keywords)
        if (keyword.word.EqualNoCase(word))
            return keyword.id;
    Keyword& added = m_keywords.AddNew();
    added.id = m_nextKeywordId++;
    added.word = word;
    added.tokenName = tokenName ? tokenName : word;
    return added.id;
}

void ZP_SCENE::LinkBones(const ZPUID& id, const char* bonesName)
{
    if (ZPIGObject* object = ZPIGObject::FromUid(id))
        object->SetUserString(bonesName);
}

// ---------------------------------------------------------------------------
// Reading and writing

bool ZP_SCENE::FindBonesUid(ZPUID& /*out*/, const ZPUID& /*saved*/)
{
    // Bones objects are resolved by their classes through the links.
    return true;
}

void ZP_SCENE::SkipObjectBlock(ZP_PARSER& parser)
{
    // The object's name is optional, so both "{ ... }" and a string followed by "{ ... }" are
    // skipped. Any other token is put back for the caller's loop.
    int32_t token = parser.GetToken();
    if (token == STRING)
        token = parser.GetToken();
    if (token == BLOCK_IN)
        SkipToClose(parser);
    else
        parser.UngetToken();
}

void ZP_SCENE::ReadObjectBlock(const char* className, const ZPUID& parent, ZP_PARSER& parser,
                               CDynamicArray<GoLinkRecord>& links)
{
    ZPUID id;
    if (!g_geometry || !g_geometry->CreateObject(className, id, nullptr))
    {
        parser.Warning("unknown scene-object class \"%s\"", EscapeForLog(className).GetText());
        // Without this skip, objects nested in the unknown block would be read as children of the
        // outer parent.
        SkipObjectBlock(parser);
        return;
    }
    m_loaded.Add(id);
    // Attached first, so that the block's coordinates are its local place.
    AttachObject(parent, id);
    if (ZPIGObject* object = ZPIGObject::FromUid(id))
        object->ReadFromScript(id, parser, links, this);
}

bool ZP_SCENE::ReadSceneObjects(const ZPUID& parent, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                int32_t /*mode*/)
{
    // Text at the root has no enclosing brace, so a "}" there is stepped over; below the root it
    // ends the parent's block.
    bool topLevel = parent == m_root;
    if (m_depth >= kMaxDepth)
    {
        parser.Error("scene blocks nested deeper than %d levels are skipped", kMaxDepth);
        // Below the root the block's "{" has been read already, so the rest is consumed up to its
        // "}" and the caller goes on behind it.
        if (!topLevel)
            SkipToClose(parser);
        return false;
    }
    ++m_depth;
    for (int32_t token = parser.GetToken(); !IsEnd(token); token = parser.GetToken())
    {
        if (token == BLOCK_OUT)
        {
            if (!topLevel)
                break;
        }
        else if (token == BLOCK_IN)
            SkipToClose(parser);
        else if (token == GOKEY_GOCLASS)
        {
            if (parser.GetToken() != STRING)
            {
                // A class word without a quoted name is dropped, but the token after it may be a
                // brace that the loop has to see.
                parser.UngetToken();
                continue;
            }
            // Copied, because reading the block moves the tokenizer on to other tokens.
            CString className(parser.GetTokenText());
            ReadObjectBlock(className.GetText(), parent, parser, links);
        }
        else if (token == m_portalKeyword)
            ReadObjectBlock("ZPPortal", parent, parser, links);
        else if (token == m_octreeKeyword)
            ReadObjectBlock("ZPOctree", parent, parser, links);
        // Anything else ("child" markers included) is stepped over.
    }
    --m_depth;
    return true;
}

bool ZP_SCENE::ReadSceneText(const char* text, int32_t length, const char* sourceName)
{
    if (!text || !ZPIGObject::FromUid(m_root))
        return false;
    ZP_PARSER parser(true);
    AddGoKeywords(parser);
    // The tokenizer must return the same ids that GetKeywordId gave out, or the comparisons with
    // m_portalKeyword and m_octreeKeyword would not match.
    for (const Keyword& keyword : m_keywords)
        parser.AddKeyword(keyword.id, keyword.word.GetText(), keyword.tokenName.GetText());
    parser.SetLineMode(true);
    parser.SetText(text, length, CString(sourceName ? sourceName : ""));
    CDynamicArray<GoLinkRecord> links;
    m_loaded.SetSize(0);
    m_depth = 0;
    ReadSceneObjects(m_root, parser, links, 0);
    // Done after the whole text, since a block can refer to an object that is created further
    // down.
    for (const ZPUID& id : m_loaded)
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            object->ResolveLinks(links);
    ResolveOctreeChildren(links);
    // Taken before the list is emptied: true means that at least one object was created, so a text
    // without objects gives false.
    bool any = !m_loaded.IsEmpty();
    m_loaded.SetSize(0);
    return any;
}

void ZP_SCENE::ResolveOctreeChildren(const CDynamicArray<GoLinkRecord>& links)
{
    for (const ZPUID& id : m_loaded)
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        auto* octree = object ? static_cast<IOCTREE*>(object->GetInterface("octree")) : nullptr;
        if (!octree)
            continue;
        octree->ClearObjects();
        ZPUID pending;
        // Pending ids are those saved in the text; the link records lead from them to the objects
        // created now. An id without a record is left out, and the loop ends at the first index
        // with no entry.
        for (uint32_t i = 0; octree->GetPendingChild(i, pending); ++i)
            if (const GoLinkRecord* record = FindLinkRecord(links, pending.object, pending.serial))
                octree->AddObject(record->object);
        octree->ClearPendingChildren();
    }
}

void ZP_SCENE::WriteChild(const ZPUID& child, char*& buffer, uint32_t& length)
{
    if (ZPIGObject* object = ZPIGObject::FromUid(child))
        object->WriteToScript(buffer, length, this);
}

void ZP_SCENE::WriteSceneText(char*& buffer, uint32_t& length)
{
    ZPIGObject* root = ZPIGObject::FromUid(m_root);
    if (!root)
        return;
    // Writes the root's children but not the root, which Start creates anew and under which
    // ReadSceneText puts the objects again.
    for (uint32_t i = 0; i < root->children.GetCount(); ++i)
        WriteChild(root->children[i], buffer, length);
}
