/*
 * Finds class descriptors by name and keeps the instances they make in a growing table of slots,
 * reached through handles that are checked on use. Descriptors link themselves into one global
 * list; Create looks a name up there, takes a free slot, registers the instance with the kernel
 * and then runs its Init. Release, ReleaseUnflagged and Teardown end in Destroy, which undoes the
 * registration and the counts. Queued releases wait until ProcessQueuedReleases runs.
 */
#include "kernel/zp_mel.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <cstring>
#include <utility>

// Without a carry the ids still rise: after {0xFFFFFFFF, 0, 0} comes {0xFFFFFFFF, 1, 0}, which
// IsAbove ranks higher because it compares word 1 before word 0.
void MelId::Increment()
{
    for (uint32_t& word : words)
    {
        if (word != 0xFFFFFFFFu)
        {
            ++word;
            return;
        }
    }
}

bool MelId::IsAbove(const MelId& other) const
{
    for (int i = 2; i >= 0; --i)
        if (words[i] != other.words[i])
            return words[i] > other.words[i];
    return false;
}

ZP_MEL_CLASS*& ZP_MEL_CLASS::ListHead()
{
    static ZP_MEL_CLASS* s_head = nullptr;
    return s_head;
}

ZP_MEL_CLASS::~ZP_MEL_CLASS()
{
    for (ZP_MEL_CLASS** link = &ListHead(); *link; link = &(*link)->m_next)
    {
        if (*link == this)
        {
            *link = m_next;
            break;
        }
    }
}

void ZP_MEL_CLASS::Register()
{
    m_next = nullptr;
    m_hash = 0;
    ZP_MEL_CLASS*& head = ListHead();
    m_next = head;
    head = this;
    m_hash = ElfHash(GetName());
}

// Of two descriptors with the same name the later registered is found, as Register links in front.
ZP_MEL_CLASS* ZP_MEL_CLASS::Find(const char* name)
{
    if (!name)
        return nullptr;
    uint32_t hash = ElfHash(name);
    for (ZP_MEL_CLASS* c = ListHead(); c; c = c->m_next)
    {
        const char* own = c->GetName();
        if (c->m_hash == hash && own && std::strcmp(own, name) == 0)
            return c;
    }
    return nullptr;
}

int32_t ZP_MEL_OBJECT::Process(int32_t)
{
    return 0;
}

int32_t ZP_MEL_OBJECT::OnMessage(MESSAGE&)
{
    return 0;
}

uint32_t ZP_MEL_OBJECT::GetFlags()
{
    return 0;
}

void ZP_MEL_OBJECT::Notify(uint32_t, uint32_t) {}

bool ZP_MEL_OBJECT::Init()
{
    return true;
}

const char* ZP_MEL_OBJECT::GetKind()
{
    return "entity";
}

void ZP_MEL_OBJECT::OnWindowMessage(uint32_t, uintptr_t, intptr_t) {}

const char* ZP_MEL_SERVICE::GetKind()
{
    return "service";
}

ZP_MEL::~ZP_MEL()
{
    // The kernel tears down before it goes; whatever a failed teardown left
    // is destroyed without touching the kernel again.
    for (uint32_t i = 0; i < m_capacity; ++i)
        delete m_slots[i];
    MemFree(m_slots);
}

MelHandle ZP_MEL::Create(const char* className)
{
    if (!className)
        return MelHandle();
    ZP_MEL_CLASS* descriptor = ZP_MEL_CLASS::Find(className);
    if (!descriptor)
    {
        LogError("MEL(): Class not found: %s", className);
        return MelHandle();
    }
    ZP_MEL_OBJECT* instance = descriptor->CreateInstance();
    if (!instance)
        return MelHandle();
    m_lastId.Increment();
    uint32_t slot = GetFindIndex();
    m_slots[slot] = instance;
    instance->m_handle = MelHandle(m_lastId, slot, descriptor, 0);
    m_kernel.RegisterObjectTo(instance, MEL_UID_KIND, instance->m_uid);
    ++m_live;
    if (slot > m_highest)
        m_highest = slot;

    // Built before Init, since an Init that creates further instances moves m_lastId on.
    MelHandle handle(m_lastId, slot, descriptor, 0);
    if (!instance->Init())
    {
        LogError("MEL(): Class initialization error: %s", className);
        // Forced, because an instance with non-zero flags would otherwise stay in the table.
        Release(handle, true);
        return MelHandle();
    }
    return handle;
}

// The slot is not reserved: until the caller stores an instance in it, a second call returns the
// same one.
uint32_t ZP_MEL::GetFindIndex()
{
    if (m_live < m_capacity)
    {
        for (uint32_t i = 0; i < m_capacity; ++i)
            if (!m_slots[i])
                return i;
    }
    // A full table grows by MEL_TABLE_STEP, from 0 to 1024 and then to 2048, and the first new
    // slot is the old capacity. The added tail must be cleared, as a null entry is what marks a
    // slot free.
    uint32_t first = m_capacity;
    uint32_t grown = m_capacity + MEL_TABLE_STEP;
    m_slots = static_cast<ZP_MEL_OBJECT**>(MemRealloc(uint32_t(sizeof(ZP_MEL_OBJECT*) * grown), m_slots));
    std::memset(m_slots + first, 0, sizeof(ZP_MEL_OBJECT*) * MEL_TABLE_STEP);
    m_capacity = grown;
    return first;
}

ZP_MEL_OBJECT* ZP_MEL::GetInstance(const MelHandle& handle) const
{
    // The null handle's slot, 0xFFFFFFFF, is turned away here.
    if (handle.slot >= m_capacity)
        return nullptr;
    ZP_MEL_OBJECT* instance = m_slots[handle.slot];
    if (!instance || instance->m_handle != handle)
        return nullptr;
    return instance;
}

// One cursor serves the whole registry, so a FindFirst inside a running search replaces it.
// Running off the end clears the class, and FindNext then yields the null handle until a new
// FindFirst.
MelHandle ZP_MEL::ScanFrom(uint32_t slot)
{
    for (uint32_t i = slot; m_findClass && i < m_capacity; ++i)
    {
        ZP_MEL_OBJECT* instance = m_slots[i];
        if (instance && instance->m_handle.melClass == m_findClass)
        {
            m_findSlot = i + 1;
            return instance->m_handle;
        }
    }
    m_findClass = nullptr;
    m_findSlot = 0;
    return MelHandle();
}

MelHandle ZP_MEL::FindFirst(const char* className)
{
    m_findClass = ZP_MEL_CLASS::Find(className);
    return ScanFrom(0);
}

MelHandle ZP_MEL::FindNext()
{
    return ScanFrom(m_findSlot);
}

void ZP_MEL::Destroy(uint32_t slot)
{
    ZP_MEL_OBJECT* instance = m_slots[slot];
    m_kernel.UnregisterObject(instance->m_uid);
    // The slot is emptied first: the destructor may call back into the
    // kernel, and must not find itself half destroyed.
    m_slots[slot] = nullptr;
    --m_live;
    if (slot == m_highest)
    {
        // Only the loss of the top slot needs a search: with 0, 3 and 7 in use, destroying 7 walks
        // down to 3.
        m_highest = 0;
        for (uint32_t i = slot; i-- > 0;)
        {
            if (m_slots[i])
            {
                m_highest = i;
                break;
            }
        }
    }
    delete instance;
}

// A stale handle is ignored, so one queued twice does no harm.
void ZP_MEL::Release(const MelHandle& handle, bool force)
{
    ZP_MEL_OBJECT* instance = GetInstance(handle);
    if (!instance)
        return;
    if (!force && instance->GetFlags() != 0)
        return;
    Destroy(handle.slot);
}

void ZP_MEL::QueueRelease(const MelHandle& handle)
{
    m_queue.Add(handle);
}

void ZP_MEL::ProcessQueuedReleases()
{
    // Releases may queue more; those wait for the next frame.
    CDynamicArray<MelHandle> queued(std::move(m_queue));
    for (const MelHandle& handle : queued)
        Release(handle, false);
}

void ZP_MEL::ReleaseUnflagged()
{
    for (uint32_t i = 0; i < m_capacity; ++i)
        if (m_slots[i] && m_slots[i]->GetFlags() == 0)
            Destroy(i);
}

void ZP_MEL::Teardown()
{
    if (m_live == 0)
    {
        m_queue.RemoveAll();
        return;
    }
    ReleaseUnflagged();
    while (m_live > 0)
    {
        // Searched afresh each round, as a destructor may have released others meanwhile. -1 means
        // none found yet; the 64-bit type keeps it apart from slot numbers.
        int64_t newest = -1;
        for (uint32_t i = 0; i < m_capacity; ++i)
        {
            if (m_slots[i] && (newest < 0 || m_slots[i]->m_handle.id.IsAbove(m_slots[uint32_t(newest)]->m_handle.id)))
                newest = i;
        }
        if (newest < 0)
        {
            LogError("ERROR: %s, %d", "zp_mel", 227);
            LogError("Service reference error");
            return;
        }
        Destroy(uint32_t(newest));
    }
    MemFree(m_slots);
    m_slots = nullptr;
    m_capacity = 0;
    m_highest = 0;
    m_findClass = nullptr;
    m_findSlot = 0;
    m_queue.RemoveAll();
}
