#pragma once
// The kernel's object-id table, id lists and system UUID helpers.
//
// ZP_CPU holds one ObjectRegistry and forwards to it:
//   ZP_CPU::RegisterObject    -> ObjectRegistry::Add (returns the id)
//   ZP_CPU::RegisterObjectTo  -> ObjectRegistry::Add (writes the id)
//   ZP_CPU::UnregisterObject  -> ObjectRegistry::Remove
//   ZP_CPU::IsObjectValid     -> ObjectRegistry::IsValid
// and makes it the process registry for its lifetime (g_objectRegistry
// in its constructor, null in its destructor), which ZPUID::GetObject uses.
//
// A 32-bit word cannot hold an address on 64-bit builds, so the table keeps each
// entry's address beside it; an id's object word is the entry's slot index, and
// the address is only ever obtained by resolving the whole id.

#include "kernel/zp_uid.h"

#include <cstdint>

class CString;

class ObjectRegistry
{
public:
    static constexpr uint32_t kInitialCapacity = 1024;

    ObjectRegistry() = default;
    ~ObjectRegistry();
    ObjectRegistry(const ObjectRegistry&) = delete;
    ObjectRegistry& operator=(const ObjectRegistry&) = delete;

    // Issues a new id for the address under the kind tag. The same address may
    // be registered any number of times; every issue gets its own serial.
    ZPUID Add(void* address, uint32_t kindTag);
    void Add(void* address, uint32_t kindTag, ZPUID& idOut) { idOut = Add(address, kindTag); }
    // Revokes the id; a stale, foreign or null id changes nothing.
    void Remove(const ZPUID& id);
    bool IsValid(const ZPUID& id) const;
    // The registered address, or null when the id is not valid.
    void* Resolve(const ZPUID& id) const;

    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetNextSerial() const { return m_nextSerial; }
    uint32_t GetFreeHint() const { return m_freeHint; }

private:
    struct Entry
    {
        ZPUID id;
        void* address;
    };

    void Fill(uint32_t slot, void* address, uint32_t kindTag);
    void Grow();

    Entry* m_entries = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_nextSerial = 1;
    uint32_t m_freeHint = 0;
};

// The registry ZPUID::GetObject resolves through is g_objectRegistry
// (zp_globals.h); tests replace it with ScopedGlobal.

// A doubly linked list of ids with one walking cursor. Removing the node under
// the cursor moves the cursor on, so a walk may remove the id it just got.
//
// An index from id to its nodes makes Add, Remove and Contains cost the same
// at any length, so emptying a list of n ids one by one is linear. Node memory
// comes from the engine heap in blocks and stays with the list: removed nodes
// are kept for the next adds and go back only when the list goes.
class HandleList
{
public:
    HandleList() = default;
    ~HandleList();
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;

    // Appends; with unique, fails (and adds nothing) when the id is present.
    bool Add(const ZPUID& id, bool unique);
    // Removes the first equal node, or every equal node with all.
    void Remove(const ZPUID& id, bool all);
    bool Contains(const ZPUID& id) const;
    // Starts a walk: the first id, the cursor on the second node. An empty
    // list fails and clears the cursor.
    bool First(ZPUID& idOut);
    // Continues a walk: the id under the cursor, the cursor on the next node.
    bool Next(ZPUID& idOut);
    // Empties the list; its node memory is kept.
    void Clear();

    bool IsEmpty() const { return m_first == nullptr; }
    uint32_t GetCount() const { return m_count; }
    // Nodes the list holds for its next adds.
    uint32_t GetKeptNodes() const { return m_keptCount; }

private:
    struct Node
    {
        Node* previous;
        Node* next;
        // The next node in list order that holds the same id.
        Node* sameNext;
        ZPUID id;
    };
    // One index entry: the nodes of one id, in list order. An entry without
    // a first node is free.
    struct Chain
    {
        ZPUID id;
        Node* first;
        Node* last;
    };
    struct Block;

    static uint32_t HashOf(const ZPUID& id);
    // The id's home place in the index (of m_indexSize places).
    uint32_t HomeOf(const ZPUID& id) const;
    // The entry of the id, or null; at is its place.
    Chain* FindChain(const ZPUID& id, uint32_t& at) const;
    void InsertChain(const ZPUID& id, Node* node);
    // Frees the entry at a place, moving later entries of its run back.
    void DropChain(uint32_t at);
    void GrowIndex();
    Node* TakeNode();
    // Unlinks the node from the list order and keeps it; returns the node
    // that followed it. Its index entry is the caller's business.
    Node* Unlink(Node* node);

    Node* m_first = nullptr;
    Node* m_last = nullptr;
    Node* m_cursor = nullptr;
    uint32_t m_count = 0;
    // Kept nodes, linked through next.
    Node* m_kept = nullptr;
    uint32_t m_keptCount = 0;
    Block* m_blocks = nullptr;
    uint32_t m_nextBlockNodes = 16;
    Chain* m_index = nullptr;
    uint32_t m_indexSize = 0; // a power of two, or 0
    uint32_t m_indexUsed = 0;
};

// A system UUID in its Windows layout (the text form reads Data1 to Data3 as
// numbers, Data4 as bytes in order).
struct UUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(UUID) == 16, "a UUID is 16 bytes");

// True for the nil UUID (all 16 bytes zero).
bool IsNilUuid(const UUID& uuid);
// Lower case, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
CString UuidToText(const UUID& uuid);
