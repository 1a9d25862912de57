/*
 * Runs named lists of object handles, giving each resolved member one Process call per pass. A
 * chain is a doubly linked list with a single cursor, which First, Next and the handle versions
 * share, so one chain supports one visit at a time. The manager holds up to 32 chains in slots and
 * gives each a bit that its members carry in their chain masks. While ProcessChains works on a
 * chain it is busy; destroying it then only marks it, and the pass frees it afterwards.
 */
#include "kernel/zp_chains.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_string.h"

#include <cstring>
#include <new>

ZP_CHAIN::ZP_CHAIN(ZP_CPU_INTERFACE& kernel, const char* name, uint32_t bit, uint32_t group)
    : m_kernel(kernel), m_bit(bit), m_name(StrDup(name ? name : "")), m_group(group)
{
}

ZP_CHAIN::~ZP_CHAIN()
{
    Clear();
}

uint32_t ZP_CHAIN::GetMemberCount() const
{
    // Counts nodes, so members whose instance is gone are included until a visit drops them.
    uint32_t count = 0;
    for (const Node* node = m_first; node; node = node->next)
        ++count;
    return count;
}

bool ZP_CHAIN::Add(const MelHandle& handle)
{
    ZP_MEL_OBJECT* instance = m_kernel.GetObject(handle);
    if (!instance)
        return false;
    // The instance's mask answers whether it is a member, without a walk. An empty chain has no
    // members, so there a set bit is ignored; a chain with bit 0 cannot tell and appends a second
    // node.
    if (m_first && m_bit && (instance->GetChainMask() & m_bit))
        return true;
    instance->SetChainMask(instance->GetChainMask() | m_bit);
    Node* node = static_cast<Node*>(MemAlloc(sizeof(Node)));
    // MemAlloc gives raw storage, so the node is constructed in place; Unlink pairs this with an
    // explicit destructor call and MemFree.
    new (node) Node{m_last, nullptr, instance->GetHandle()};
    if (m_last)
        m_last->next = node;
    else
        m_first = node;
    m_last = node;
    return true;
}

void ZP_CHAIN::Unlink(Node* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        m_first = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        m_last = node->previous;
    // A visit may be about to go on from this node; left alone, the cursor would point at freed
    // memory.
    if (m_cursor == node)
        m_cursor = node->next;
    node->~Node();
    MemFree(node);
}

void ZP_CHAIN::Remove(const MelHandle& handle)
{
    if (!m_first)
        return;
    ZP_MEL_OBJECT* instance = m_kernel.GetObject(handle);
    // A live instance without the bit is no member, which saves the walk. A handle that no longer
    // resolves has no mask to ask, so the list is searched for it.
    if (instance && m_bit && !(instance->GetChainMask() & m_bit))
        return;
    for (Node* node = m_first; node; node = node->next)
    {
        // Takes out the first match only; an instance added twice to a chain with bit 0 keeps its
        // second node.
        if (node->handle != handle)
            continue;
        Unlink(node);
        // The instance may have gone while it was resolved above.
        instance = m_kernel.GetObject(handle);
        if (instance)
            instance->SetChainMask(instance->GetChainMask() & ~m_bit);
        return;
    }
}

void ZP_CHAIN::FirstHandle(MelHandle& out)
{
    m_cursor = m_first;
    NextHandle(out);
}

void ZP_CHAIN::NextHandle(MelHandle& out)
{
    if (m_stopped || !m_cursor)
    {
        out = MelHandle();
        return;
    }
    // The handle is given out unresolved, so it may belong to an instance that is gone.
    out = m_cursor->handle;
    m_cursor = m_cursor->next;
}

ZP_MEL_OBJECT* ZP_CHAIN::ResolveFrom(Node* node)
{
    m_cursor = node;
    while (!m_stopped && m_cursor)
    {
        Node* current = m_cursor;
        // The cursor moves on before the member is returned, so a member may remove itself while
        // it runs. With members A and B, one added while A runs is still visited in this pass; one
        // added while B runs waits for the next, because the cursor is already null.
        m_cursor = current->next;
        ZP_MEL_OBJECT* instance = m_kernel.GetObject(current->handle);
        if (instance)
            return instance;
        // Released without leaving the chain: nothing to call, nothing to
        // keep.
        Unlink(current);
    }
    return nullptr;
}

ZP_MEL_OBJECT* ZP_CHAIN::First()
{
    return ResolveFrom(m_first);
}

ZP_MEL_OBJECT* ZP_CHAIN::Next()
{
    return ResolveFrom(m_cursor);
}

MelHandle ZP_CHAIN::RemoveFirst()
{
    Node* first = m_first;
    // A copy is needed: Remove still uses the handle after Unlink has freed the node that held it.
    MelHandle handle = first->handle;
    Remove(handle);
    // A stale member whose slot now holds an instance of another chain set
    // is not matched through the mask test: drop the node itself.
    if (m_first == first)
        Unlink(first);
    return handle;
}

void ZP_CHAIN::RemoveAll()
{
    while (m_first)
        RemoveFirst();
}

void ZP_CHAIN::DestroyAll()
{
    // The member has left this chain before it is destroyed, and m_first is read anew each turn,
    // so the destruction may itself change the chain.
    while (m_first)
        m_kernel.DestroyObject(RemoveFirst());
}

void ZP_CHAIN::MarkDestroyed()
{
    m_destroyed = true;
    // Ends a visit under way at its next step. From now on lookups by name pass the chain over,
    // though it keeps its slot and bit until it is freed.
    m_stopped = true;
    m_enabled = false;
}

void ZP_CHAIN::Clear()
{
    RemoveAll();
    MemFree(m_name);
    // Free calls Clear and the destructor calls it again; the null keeps the name from being freed
    // twice.
    m_name = nullptr;
}

ZP_CHAINS_MANAGER::~ZP_CHAINS_MANAGER()
{
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (m_slots[i])
            Free(i);
}

int32_t ZP_CHAINS_MANAGER::SlotOf(const ZP_CHAIN* chain) const
{
    // Compares pointers, so unlike the lookup by name it also finds a chain marked destroyed.
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (m_slots[i] == chain)
            return int32_t(i);
    return -1;
}

int32_t ZP_CHAINS_MANAGER::SlotOf(const char* name) const
{
    if (!name)
        return -1;
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        const ZP_CHAIN* chain = m_slots[i];
        if (chain && !chain->IsDestroyed() && std::strcmp(chain->GetName(), name) == 0)
            return int32_t(i);
    }
    return -1;
}

ZP_CHAIN* ZP_CHAINS_MANAGER::CreateChain(const char* name, uint32_t group)
{
    if (ZP_CHAIN* existing = FindChain(name))
        return existing;
    // Moves leave bits and slots unmatched, so the bit is chosen among those
    // no chain holds, not from the slot.
    uint32_t usedBits = 0;
    int32_t freeSlot = -1;
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        if (m_slots[i])
            usedBits |= m_slots[i]->GetBit();
        else if (freeSlot < 0)
            freeSlot = int32_t(i);
    }
    if (freeSlot < 0)
        return nullptr;
    // Takes the lowest unused bit: chains holding 1 and 4 make usedBits 5, and the new chain gets
    // 2. A free slot means at most 31 bits are taken, so the search finds one.
    uint32_t bit = 1;
    while (usedBits & bit)
        bit <<= 1;
    m_slots[freeSlot] = new ZP_CHAIN(m_kernel, name, bit, group);
    ++m_count;
    return m_slots[freeSlot];
}

void ZP_CHAINS_MANAGER::Free(uint32_t slot)
{
    ZP_CHAIN* chain = m_slots[slot];
    // Emptied first, so that no lookup can reach the chain while it is torn down.
    m_slots[slot] = nullptr;
    --m_count;
    chain->Clear();
    delete chain;
}

uint32_t ZP_CHAINS_MANAGER::DestroyChain(const char* name)
{
    int32_t slot = SlotOf(name);
    if (slot < 0)
        return m_count;
    ZP_CHAIN* chain = m_slots[slot];
    // ProcessChains still uses a busy chain, so it is not freed here and the returned count still
    // includes it.
    if (chain->IsBusy())
        chain->MarkDestroyed();
    else
        Free(uint32_t(slot));
    return m_count;
}

ZP_CHAIN* ZP_CHAINS_MANAGER::FindChain(const char* name)
{
    int32_t slot = SlotOf(name);
    return slot < 0 ? nullptr : m_slots[slot];
}

ZP_CHAIN* ZP_CHAINS_MANAGER::GetChain(int32_t index)
{
    if (index < 0 || uint32_t(index) >= kSlotCount)
        return nullptr;
    // Chains marked destroyed are given too; the kernel relies on that to take an object out of
    // every chain.
    return m_slots[index];
}

ZP_CHAIN* ZP_CHAINS_MANAGER::MoveChain(const char* name, int32_t where)
{
    int32_t from = SlotOf(name);
    if (from < 0)
        return nullptr;
    ZP_CHAIN* moved = m_slots[from];
    m_slots[from] = nullptr;
    // With A, B and C in slots 0 to 2, moving B to the front puts it in slot 0, A in 30 and C in
    // 31. Moving it to the back gives A 0, C 1 and B 31. At most 31 others remain, so the moved
    // chain's slot is free.
    ZP_CHAIN* packed[kSlotCount] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (m_slots[i])
            packed[n++] = m_slots[i];
    for (uint32_t i = 0; i < kSlotCount; ++i)
        m_slots[i] = nullptr;
    if (where == 0)
    {
        // The others keep their order at the back, the chain goes first.
        for (uint32_t i = 0; i < n; ++i)
            m_slots[kSlotCount - n + i] = packed[i];
        m_slots[0] = moved;
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
            m_slots[i] = packed[i];
        m_slots[kSlotCount - 1] = moved;
    }
    return moved;
}

void ZP_CHAINS_MANAGER::DestroyAll()
{
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        ZP_CHAIN* chain = m_slots[i];
        if (!chain)
            continue;
        // A chain being processed goes when its processing ends.
        if (chain->IsBusy())
            chain->MarkDestroyed();
        else
            Free(i);
    }
}

void ZP_CHAINS_MANAGER::PushState()
{
    if (m_depth >= kSlotCount)
    {
        LogError("ZP_CHAINS_MANAGER::PushState() : overflow");
        return;
    }
    // Bit i stands for the chain in slot i: with only slots 0 and 2 running the mask is 5.
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (m_slots[i] && !m_slots[i]->IsStopped())
            mask |= 1u << i;
    m_states[m_depth++] = mask;
}

void ZP_CHAINS_MANAGER::PopState()
{
    if (m_depth == 0)
    {
        LogError("ZP_CHAINS_MANAGER::PopState() : no data");
        return;
    }
    uint32_t mask = m_states[--m_depth];
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (m_slots[i])
            m_slots[i]->SetStopped((mask & (1u << i)) == 0);
}

void ZP_CHAINS_MANAGER::StopAll()
{
    for (ZP_CHAIN* chain : m_slots)
        if (chain)
            chain->SetStopped(true);
}

void ZP_CHAINS_MANAGER::ProcessChains(bool groupZero, int32_t phase)
{
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        ZP_CHAIN* chain = m_slots[i];
        if (!chain || (chain->GetGroup() == 0) != groupZero || !chain->IsEnabled() || chain->IsStopped())
            continue;
        chain->SetBusy(true);
        for (ZP_MEL_OBJECT* member = chain->First(); member; member = chain->Next())
            member->Process(phase);
        chain->SetBusy(false);
        // Destroyed by one of its members: it goes now, and its name is free.
        if (chain->IsDestroyed())
        {
            // Looked up again because a member may have moved the chain to another slot.
            int32_t slot = SlotOf(chain);
            if (slot >= 0)
                Free(uint32_t(slot));
        }
    }
}
