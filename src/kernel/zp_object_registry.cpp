#include "kernel/zp_object_registry.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
const ZPUID kFreeEntry{};
} // namespace

void* ZPUID::GetObject() const
{
    const ObjectRegistry* registry = g_objectRegistry;
    return registry ? registry->Resolve(*this) : nullptr;
}

ObjectRegistry::~ObjectRegistry()
{
    MemFree(m_entries);
}

void ObjectRegistry::Fill(uint32_t slot, void* address, uint32_t kindTag)
{
    m_entries[slot].id = ZPUID(kindTag, slot, m_nextSerial, slot);
    m_entries[slot].address = address;
    ++m_nextSerial;
    m_freeHint = slot;
}

void ObjectRegistry::Grow()
{
    uint32_t oldCapacity = m_capacity;
    uint32_t newCapacity = oldCapacity ? oldCapacity * 2 : kInitialCapacity;
    // Slots are 32-bit words and the free id marks one slot value as unused.
    if (newCapacity <= oldCapacity || uint64_t(newCapacity) * sizeof(Entry) > 0xFFFFFF00u)
    {
        std::fputs("Object id table overflow\n", stderr);
        std::abort();
    }
    auto* entries = static_cast<Entry*>(MemAlloc(uint32_t(newCapacity * sizeof(Entry))));
    for (uint32_t i = 0; i < newCapacity; ++i)
        new (entries + i) Entry{i < oldCapacity ? m_entries[i].id : kFreeEntry,
                                i < oldCapacity ? m_entries[i].address : nullptr};
    MemFree(m_entries);
    m_entries = entries;
    m_capacity = newCapacity;
}

ZPUID ObjectRegistry::Add(void* address, uint32_t kindTag)
{
    if (m_capacity == 0)
    {
        Grow();
        Fill(0, address, kindTag);
        // The first issue leaves the hint past its slot; later ones leave it on theirs.
        m_freeHint = 1;
        return m_entries[0].id;
    }
    for (uint32_t i = m_freeHint; i < m_capacity; ++i)
    {
        if (m_entries[i].id.slot != 0xFFFFFFFFu)
            continue;
        Fill(i, address, kindTag);
        return m_entries[i].id;
    }
    uint32_t slot = m_capacity;
    Grow();
    Fill(slot, address, kindTag);
    return m_entries[slot].id;
}

void ObjectRegistry::Remove(const ZPUID& id)
{
    uint32_t slot = id.slot;
    if (slot >= m_capacity || m_entries[slot].id != id)
        return;
    m_entries[slot].id = kFreeEntry;
    m_entries[slot].address = nullptr;
    m_freeHint = slot;
}

bool ObjectRegistry::IsValid(const ZPUID& id) const
{
    return id.slot < m_capacity && m_entries[id.slot].id == id;
}

void* ObjectRegistry::Resolve(const ZPUID& id) const
{
    return IsValid(id) ? m_entries[id.slot].address : nullptr;
}

// --- HandleList ---

HandleList::Node* HandleList::Unlink(Node* node)
{
    Node* next = node->next;
    (node->previous ? node->previous->next : m_first) = next;
    (next ? next->previous : m_last) = node->previous;
    if (m_cursor == node)
        m_cursor = next;
    node->~Node();
    MemFree(node);
    return next;
}

bool HandleList::Add(const ZPUID& id, bool unique)
{
    if (unique && Contains(id))
        return false;
    auto* node = new (MemAlloc(sizeof(Node))) Node{m_last, nullptr, id};
    (m_last ? m_last->next : m_first) = node;
    m_last = node;
    return true;
}

void HandleList::Remove(const ZPUID& id, bool all)
{
    // The id may live in one of the nodes about to be freed.
    const ZPUID wanted = id;
    Node* node = m_first;
    while (node)
    {
        if (node->id != wanted)
        {
            node = node->next;
            continue;
        }
        node = Unlink(node);
        if (!all)
            return;
    }
}

bool HandleList::Contains(const ZPUID& id) const
{
    for (const Node* node = m_first; node; node = node->next)
        if (node->id == id)
            return true;
    return false;
}

bool HandleList::First(ZPUID& idOut)
{
    if (!m_first)
    {
        m_cursor = nullptr;
        return false;
    }
    idOut = m_first->id;
    m_cursor = m_first->next;
    return true;
}

bool HandleList::Next(ZPUID& idOut)
{
    if (!m_cursor)
        return false;
    idOut = m_cursor->id;
    m_cursor = m_cursor->next;
    return true;
}

void HandleList::Clear()
{
    while (m_first)
        Unlink(m_first);
    m_cursor = nullptr;
}

uint32_t HandleList::GetCount() const
{
    uint32_t count = 0;
    for (const Node* node = m_first; node; node = node->next)
        ++count;
    return count;
}

// --- UUIDs ---

bool IsNilUuid(const UUID& uuid)
{
    static const UUID kNil{};
    return std::memcmp(&uuid, &kNil, sizeof(UUID)) == 0;
}

CString UuidToText(const UUID& uuid)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(uuid.Data1),
                  unsigned(uuid.Data2), unsigned(uuid.Data3), uuid.Data4[0], uuid.Data4[1], uuid.Data4[2],
                  uuid.Data4[3], uuid.Data4[4], uuid.Data4[5], uuid.Data4[6], uuid.Data4[7]);
    return CString(text);
}
