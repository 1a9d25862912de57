/*
 * Keeps the tree of logic nodes and the registry that makes them by name. Static records link the
 * node classes into one list; CreateLogicNodeByName searches it and sets the owner, and AddChild
 * then hands the node to a parent. A node keeps two parallel arrays, child ids for lookup and
 * child pointers for deletion, and a change to one must be made to the other at the same index.
 * Removal is either immediate or a dead mark, which Process skips until the parent's PurgeDead
 * deletes the node.
 */
#include "game/ai/gmMRVLogicNode.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"


namespace {

// Constant-initialised, so it is already null when the first static record in any file links
// itself in.
LogicNodeClassRecord* s_logicClassHead = nullptr;

// Live here means registered: a node marked dead is still returned, so callers that care test
// IsAlive as well.
MRVLOGICNODE* LiveChild(const ZPUID& childId)
{
    return IsLogicObjectValid(childId) ? static_cast<MRVLOGICNODE*>(childId.GetObject()) : nullptr;
}

void DeleteChildNode(MRVLOGICNODE* child)
{
    // DeleteChildren is virtual and runs here while the child is still its full class; from the
    // base destructor only the base version would run.
    if (child)
    {
        child->DeleteChildren();
        delete child;
    }
}

} // namespace

// The kernel's id table is the process registry while the kernel runs; ids
// are made, checked and resolved through that one table.
bool IsLogicObjectValid(const ZPUID& objectId)
{
    return !objectId.IsNull() && g_objectRegistry && g_objectRegistry->IsValid(objectId);
}

bool LogicNamesEqual(const char* a, const char* b)
{
    return TextEqualNoCase(a, b);
}

void LogicDebugPrint(int32_t x, int32_t y, uint32_t colour, const char* text)
{
    // A sink takes precedence over the graphics service. Passing the text through "%s" keeps a
    // percent sign in it from being read as a format.
    if (g_logicDebugText)
        g_logicDebugText->Print(x, y, colour, text);
    else if (g_graphics)
        g_graphics->DebugPrint(x, y, colour, "%s", text);
}

MRVLOGICNODE::MRVLOGICNODE()
{
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, kLogicNodeKindTag);
}

MRVLOGICNODE::~MRVLOGICNODE()
{
    // Children go first, while this node's id still resolves.
    DeleteChildren();
    if (g_objectRegistry)
        g_objectRegistry->Remove(id);
}

MRVLOGICNODE* MRVLOGICNODE::FromId(const ZPUID& nodeId)
{
    return nodeId.kind == kLogicNodeKindTag ? LiveChild(nodeId) : nullptr;
}

int32_t MRVLOGICNODE::Process()
{
    // A child's step may add children to this node: walk by index.
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        MRVLOGICNODE* child = LiveChild(children[i]);
        if (child && child->IsAlive())
            child->Process();
    }
    // The node's own state, not a summary of what the children returned.
    return state;
}

void MRVLOGICNODE::PurgeDead()
{
    uint32_t i = 0;
    while (i < children.GetCount())
    {
        MRVLOGICNODE* child = LiveChild(children[i]);
        if (child)
            child->PurgeDead();
        if (child && !child->IsAlive())
        {
            // i stays put after a removal because the next entry slides into its place: with B
            // dead in A, B, C, C moves to index 1 and is tested next. Entries whose id no longer
            // resolves are stepped over and kept.
            delete m_childNodes[i];
            children.RemoveAt(i);
            m_childNodes.RemoveAt(i);
        }
        else
            ++i;
    }
}

void MRVLOGICNODE::DeleteChildren()
{
    // Taken out first: a child's destructor must not see this list half gone.
    CDynamicArray<MRVLOGICNODE*> nodes = std::move(m_childNodes);
    children.RemoveAll();
    for (MRVLOGICNODE* child : nodes)
        DeleteChildNode(child);
}

void MRVLOGICNODE::Reset()
{
    // Only passes the call down; this node's own state is left as it is.
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        if (MRVLOGICNODE* child = LiveChild(children[i]); child && child->IsAlive())
            child->Reset();
}

bool MRVLOGICNODE::AreChildrenFinished() const
{
    uint32_t finished = 0;
    for (const ZPUID& childId : children)
        if (MRVLOGICNODE* child = LiveChild(childId); child && child->IsAlive() && child->IsFinished())
            ++finished;
    // Dead or unresolvable entries count in the total but not as finished: two finished children
    // and one dead give 2 against 3, so false until the purge. No children gives true.
    return finished == children.GetCount();
}

bool MRVLOGICNODE::HasState(int32_t s) const
{
    if (state == s)
        return true;
    for (const ZPUID& childId : children)
        if (MRVLOGICNODE* child = LiveChild(childId); child && child->IsAlive() && child->HasState(s))
            return true;
    return false;
}

// Searches direct children only, by name and not by typeText. With unitId given, a child whose
// GetUnit returns false cannot match. outId is written only on success.
bool MRVLOGICNODE::FindNode(const char* text, ZPUID* outId, const ZPUID* unitId) const
{
    for (const ZPUID& childId : children)
    {
        MRVLOGICNODE* child = LiveChild(childId);
        if (!child || !child->IsAlive() || !LogicNamesEqual(child->name.GetPointer(), text))
            continue;
        if (unitId)
        {
            ZPUID childUnit;
            if (!child->GetUnit(childUnit) || childUnit != *unitId)
                continue;
        }
        if (outId)
            *outId = childId;
        return true;
    }
    return false;
}

// The id must name a logic node, since the object is cast unchecked. Adding a child twice succeeds
// without a second entry, which would otherwise be deleted twice.
bool MRVLOGICNODE::AddChild(const ZPUID& childId)
{
    if (!IsLogicObjectValid(childId))
        return false;
    if (IndexOfUid(children, childId) >= 0)
        return true;
    children.Add(childId);
    m_childNodes.Add(static_cast<MRVLOGICNODE*>(childId.GetObject()));
    return true;
}

bool MRVLOGICNODE::RemoveNode(const ZPUID& targetId, bool deferred)
{
    // A node cannot delete itself, so its own id only sets the dead mark, even when deferred is
    // false. Immediate deletion is done by the parent, which compares child ids before descending.
    if (targetId == id)
    {
        dead = 1;
        return true;
    }
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        const ZPUID childId = children[i];
        if (!deferred && childId == targetId)
        {
            MRVLOGICNODE* child = m_childNodes[i];
            children.RemoveAt(i);
            m_childNodes.RemoveAt(i);
            DeleteChildNode(child);
            return true;
        }
        if (MRVLOGICNODE* child = LiveChild(childId); child && child->RemoveNode(targetId, deferred))
            return true;
    }
    return false;
}

void MRVLOGICNODE::DebugRender(LogicDebugPos& pos)
{
    // x is restored at the end but y is not, so siblings line up on separate lines. From (100,
    // 100), a root with two leaf children prints at (116, 120), (132, 140) and (132, 160).
    pos.x += 16;
    pos.y += 20;
    LogicDebugPrint(pos.x, pos.y, 0xFFFFFFFFu, typeText.GetText());
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        if (MRVLOGICNODE* child = LiveChild(children[i]))
            child->DebugRender(pos);
    pos.x -= 16;
}

bool MRVLOGICNODE::GetUnit(ZPUID&) const
{
    return false;
}

void MRVLOGICNODE::ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId)
{
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        if (MRVLOGICNODE* child = LiveChild(children[i]))
            child->ReplaceUnitId(oldId, newId);
}

void MRVLOGICNODE::RemoveAllChildren()
{
    while (!children.IsEmpty())
    {
        const uint32_t before = children.GetCount();
        RemoveNode(children[0], false);
        // An entry whose id the kernel no longer knows goes by its node.
        if (children.GetCount() == before)
        {
            MRVLOGICNODE* child = m_childNodes[0];
            children.RemoveAt(0);
            m_childNodes.RemoveAt(0);
            DeleteChildNode(child);
        }
    }
}

LogicNodeClassRecord::LogicNodeClassRecord(const char* className, int32_t rankInOrder)
    : name(className), rank(rankInOrder)
{
    // The list holds the classes in reverse registration order.
    LogicNodeClassRecord** link = &s_logicClassHead;
    // Inserts by descending rank: ranks 0, 16, 5 arriving in that order end as 16, 5, 0. Walking
    // the links themselves means an empty list or a new head needs no special case.
    while (*link && (*link)->rank > rank)
        link = &(*link)->next;
    next = *link;
    *link = this;
}

LogicNodeClassRecord::~LogicNodeClassRecord()
{
    for (LogicNodeClassRecord** link = &s_logicClassHead; *link; link = &(*link)->next)
        if (*link == this)
        {
            *link = next;
            break;
        }
}

LogicNodeClassRecord* GetLogicNodeClassList()
{
    return s_logicClassHead;
}

void GetLogicNodeClassNames(CDynamicArray<CString>& out)
{
    out.RemoveAll();
    uint32_t count = 0;
    for (const LogicNodeClassRecord* record = s_logicClassHead; record; record = record->next)
        ++count;
    out.SetSize(count);
    // Filled from the back, since the head has the highest rank: with three classes it lands at
    // index 2.
    for (const LogicNodeClassRecord* record = s_logicClassHead; record; record = record->next)
        out[--count] = record->name;
}

const LogicNodeClassRecord* FindLogicNodeClass(const char* className)
{
    for (const LogicNodeClassRecord* record = s_logicClassHead; record; record = record->next)
        if (LogicNamesEqual(record->name.GetPointer(), className))
            return record;
    return nullptr;
}

MRVLOGICNODE* CreateLogicNodeByName(const char* className, MRVLOGICOWNER* owner)
{
    const LogicNodeClassRecord* record = FindLogicNodeClass(className);
    // An unknown name falls back to a base node, so a misspelt class gives a node that only steps
    // its children. The owner is set after construction, so constructors still see null. The
    // caller must delete the node if no parent takes it.
    MRVLOGICNODE* node = record ? record->Create() : new (std::nothrow) MRVLOGICNODE();
    if (node)
        node->owner = owner;
    return node;
}
