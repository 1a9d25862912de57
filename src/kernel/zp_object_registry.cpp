#include "kernel/zp_object_registry.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_string.h"

#include <bit>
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

struct HandleList::Block
{
    Block* next;
    uint32_t nodes;
};

namespace {
// The largest block of nodes a list takes at once.
constexpr uint32_t kMostBlockNodes = 4096;
} // namespace

HandleList::~HandleList()
{
    for (Block* block = m_blocks; block;)
    {
        Block* next = block->next;
        MemFree(block);
        block = next;
    }
    MemFree(m_index);
}

uint32_t HandleList::HashOf(const ZPUID& id)
{
    // The serial and the slot tell ids of one registry apart; the other
    // words are mixed in for ids from elsewhere.
    uint64_t h = (uint64_t(id.serial) << 32 | id.slot) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(id.kind) << 32 | id.object) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return uint32_t(h ^ (h >> 32));
}

uint32_t HandleList::HomeOf(const ZPUID& id) const
{
    const uint32_t mask = m_indexSize - 1;
    if (id.slot == 0xFFFFFFFFu)
        return HashOf(id) & mask;
    // An id of a registry goes by its slot, so that ids issued one after the
    // other sit near each other and a list filled or emptied in that order
    // walks its index in order, not all over it. Every other place: the index
    // is at most half full, so such ids leave free places between them and
    // runs stay short. The slot's bits above the index's size are folded in,
    // so that slots a multiple of the size apart do not share one place.
    const uint32_t shift = uint32_t(std::countr_zero(m_indexSize));
    const uint64_t slot = id.slot;
    return uint32_t((slot ^ (slot >> shift) ^ (slot >> (2 * shift))) << 1) & mask;
}

HandleList::Chain* HandleList::FindChain(const ZPUID& id, uint32_t& at) const
{
    if (m_indexUsed == 0)
        return nullptr;
    const uint32_t mask = m_indexSize - 1;
    for (uint32_t i = HomeOf(id);; i = (i + 1) & mask)
    {
        Chain& chain = m_index[i];
        if (!chain.first)
            return nullptr;
        if (chain.id == id)
        {
            at = i;
            return &chain;
        }
    }
}

void HandleList::GrowIndex()
{
    const uint32_t oldSize = m_indexSize;
    Chain* old = m_index;
    m_indexSize = oldSize ? oldSize * 2 : 16;
    m_index = static_cast<Chain*>(MemAlloc(uint32_t(m_indexSize * sizeof(Chain))));
    for (uint32_t i = 0; i < m_indexSize; ++i)
        new (m_index + i) Chain{ZPUID(), nullptr, nullptr};
    const uint32_t mask = m_indexSize - 1;
    for (uint32_t i = 0; i < oldSize; ++i)
    {
        if (!old[i].first)
            continue;
        uint32_t place = HomeOf(old[i].id);
        while (m_index[place].first)
            place = (place + 1) & mask;
        m_index[place] = old[i];
    }
    MemFree(old);
}

void HandleList::InsertChain(const ZPUID& id, Node* node)
{
    // At most half full, so runs stay short.
    if ((m_indexUsed + 1) * 2 > m_indexSize)
        GrowIndex();
    const uint32_t mask = m_indexSize - 1;
    uint32_t place = HomeOf(id);
    while (m_index[place].first)
        place = (place + 1) & mask;
    m_index[place] = Chain{id, node, node};
    ++m_indexUsed;
}

void HandleList::DropChain(uint32_t at)
{
    const uint32_t mask = m_indexSize - 1;
    uint32_t hole = at;
    for (uint32_t i = (at + 1) & mask; m_index[i].first; i = (i + 1) & mask)
    {
        // An entry moves back into the hole when the hole lies between its
        // home place and where it stands.
        const uint32_t home = HomeOf(m_index[i].id);
        if (((i - home) & mask) >= ((i - hole) & mask))
        {
            m_index[hole] = m_index[i];
            hole = i;
        }
    }
    m_index[hole].first = nullptr;
    m_index[hole].last = nullptr;
    --m_indexUsed;
}

HandleList::Node* HandleList::TakeNode()
{
    if (!m_kept)
    {
        const uint32_t nodes = m_nextBlockNodes;
        m_nextBlockNodes = nodes < kMostBlockNodes ? nodes * 2 : nodes;
        // The nodes follow the block header, aligned for a node.
        const uint32_t header = uint32_t((sizeof(Block) + alignof(Node) - 1) / alignof(Node) * alignof(Node));
        auto* block = static_cast<Block*>(MemAlloc(uint32_t(header + nodes * sizeof(Node))));
        block->next = m_blocks;
        block->nodes = nodes;
        m_blocks = block;
        auto* first = reinterpret_cast<Node*>(reinterpret_cast<char*>(block) + header);
        for (uint32_t i = nodes; i-- > 0;)
        {
            Node* node = new (first + i) Node{nullptr, m_kept, nullptr, ZPUID()};
            m_kept = node;
        }
        m_keptCount += nodes;
    }
    Node* node = m_kept;
    m_kept = node->next;
    --m_keptCount;
    return node;
}

HandleList::Node* HandleList::Unlink(Node* node)
{
    Node* next = node->next;
    (node->previous ? node->previous->next : m_first) = next;
    (next ? next->previous : m_last) = node->previous;
    if (m_cursor == node)
        m_cursor = next;
    node->previous = nullptr;
    node->sameNext = nullptr;
    node->next = m_kept;
    m_kept = node;
    ++m_keptCount;
    --m_count;
    return next;
}

bool HandleList::Add(const ZPUID& id, bool unique)
{
    uint32_t at = 0;
    Chain* chain = FindChain(id, at);
    if (chain && unique)
        return false;
    Node* node = TakeNode();
    node->previous = m_last;
    node->next = nullptr;
    node->sameNext = nullptr;
    node->id = id;
    (m_last ? m_last->next : m_first) = node;
    m_last = node;
    ++m_count;
    if (chain)
    {
        chain->last->sameNext = node;
        chain->last = node;
    }
    else
        InsertChain(node->id, node);
    return true;
}

void HandleList::Remove(const ZPUID& id, bool all)
{
    // The id may live in one of the nodes about to be kept.
    const ZPUID wanted = id;
    uint32_t at = 0;
    Chain* chain = FindChain(wanted, at);
    if (!chain)
        return;
    Node* node = chain->first;
    if (!all && node->sameNext)
    {
        chain->first = node->sameNext;
        Unlink(node);
        return;
    }
    DropChain(at);
    while (node)
    {
        Node* same = node->sameNext;
        Unlink(node);
        node = same;
    }
}

bool HandleList::Contains(const ZPUID& id) const
{
    uint32_t at = 0;
    return FindChain(id, at) != nullptr;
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
    if (m_indexUsed)
        for (uint32_t i = 0; i < m_indexSize; ++i)
            m_index[i].first = m_index[i].last = nullptr;
    m_indexUsed = 0;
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
