#pragma once
// The logic nodes of the computer opponent: the node base class, the class
// registry through which nodes are made by name, and the owner interface
// through which nodes reach the tree that holds them.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <new>

class MRVLOGICNODE;

// Kind tag under which every node id is registered.
inline constexpr uint32_t kLogicNodeKindTag = 0xFFFF;

// Node states.
enum MRV_LOGIC_STATE : int32_t
{
    MRV_LOGIC_NEW = 0,
    MRV_LOGIC_WORKING = 1,
    MRV_LOGIC_FINISHED = 2,
    MRV_LOGIC_FAILED = 3,
};

class MRVLOGICOWNER
{
public:
    virtual ~MRVLOGICOWNER() = default;
    virtual bool AddNode(const ZPUID& parentId, ZPUID& outId, const char* className) = 0;
    virtual bool RemoveNode(const ZPUID& targetId, bool deferred) = 0;
    virtual void ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId) = 0;
};

// A position of the debug view: the tree is drawn one line per node.
struct LogicDebugPos
{
    int32_t x = 0;
    int32_t y = 0;
};

class MRVLOGICNODE
{
public:
    MRVLOGICNODE();
    virtual ~MRVLOGICNODE();
    MRVLOGICNODE(const MRVLOGICNODE&) = delete;
    MRVLOGICNODE& operator=(const MRVLOGICNODE&) = delete;

    // The operations in slot order (the destructor is the first).
    virtual int32_t Process();
    virtual void PurgeDead();
    virtual int32_t GetState() const { return state; }
    virtual void Finish() { state = MRV_LOGIC_FINISHED; }
    virtual bool IsFinished() const { return state == MRV_LOGIC_FINISHED; }
    virtual void DeleteChildren();
    virtual void Reset();
    virtual bool IsAlive() const { return dead == 0; }
    virtual bool AreChildrenFinished() const;
    virtual bool HasState(int32_t s) const;
    virtual bool FindNode(const char* text, ZPUID* outId, const ZPUID* unitId) const;
    virtual bool AddChild(const ZPUID& childId);
    virtual bool RemoveNode(const ZPUID& targetId, bool deferred);
    virtual void DebugRender(LogicDebugPos& pos);
    virtual bool GetUnit(ZPUID& outId) const;
    virtual void ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId);

    void RemoveAllChildren();

    // The live node an id names, or null.
    static MRVLOGICNODE* FromId(const ZPUID& nodeId);

    ZPUID id;
    CString name = "default";
    CString typeText = "base node";
    MRVLOGICOWNER* owner = nullptr;
    uint8_t dead = 0;
    int32_t state = MRV_LOGIC_NEW;
    CDynamicArray<ZPUID> children;

private:
    // The nodes the entries of children name, index for index: a node owns
    // its children, so deleting the tree frees them even when the kernel's
    // id table is already gone.
    CDynamicArray<MRVLOGICNODE*> m_childNodes;
};

// Whether an id names a registered object (the kernel's check).
bool IsLogicObjectValid(const ZPUID& objectId);

// Names compare without regard to case; a null and an empty text equal each
// other and nothing else.
bool LogicNamesEqual(const char* a, const char* b);

// Prints one line of the debug view: through the graphics service, or into
// the sink a tool or test sets.
class LogicDebugTextSink
{
public:
    virtual ~LogicDebugTextSink() = default;
    virtual void Print(int32_t x, int32_t y, uint32_t colour, const char* text) = 0;
};
void LogicDebugPrint(int32_t x, int32_t y, uint32_t colour, const char* text);

// One record per node class, registered at static start-up.
class LogicNodeClassRecord
{
public:
    // rank: the class's place in the registration order, which fixes the
    // registry list's order whatever order the static initialisers run in.
    LogicNodeClassRecord(const char* className, int32_t rank);
    virtual ~LogicNodeClassRecord();
    LogicNodeClassRecord(const LogicNodeClassRecord&) = delete;
    LogicNodeClassRecord& operator=(const LogicNodeClassRecord&) = delete;

    // A new node of the class carrying the class name, or null.
    virtual MRVLOGICNODE* Create() const { return nullptr; }
    const char* GetName() const { return name.GetText(); }

    LogicNodeClassRecord* next = nullptr;
    CString name;
    int32_t rank = 0;
};

template <class Node>
class LogicNodeClassRecordOf final : public LogicNodeClassRecord
{
public:
    using LogicNodeClassRecord::LogicNodeClassRecord;
    MRVLOGICNODE* Create() const override
    {
        auto* node = new (std::nothrow) Node();
        if (node)
            node->name = name;
        return node;
    }
};

// The head of the registry list (the class registered last).
LogicNodeClassRecord* GetLogicNodeClassList();
// The registered class names in registration order.
void GetLogicNodeClassNames(CDynamicArray<CString>& out);
const LogicNodeClassRecord* FindLogicNodeClass(const char* className);
MRVLOGICNODE* CreateLogicNodeByName(const char* className, MRVLOGICOWNER* owner);
