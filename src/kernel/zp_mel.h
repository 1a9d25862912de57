#pragma once
// ZP_MEL: the class registry and instance table behind the kernel's services
// and entities. Each class registers a static descriptor under its name before
// main runs; the kernel creates instances by that name, gives each a creation
// id, a slot and an object id, and refers to them by MelHandle, which the
// registry resolves on every use and which turns stale once the instance is
// gone (a reused slot carries another creation id).
//
// A class registers itself in its source file:
//
//     class MyService : public ZP_MEL_SERVICE { ... };
//     ZP_MEL_REGISTER_CLASS(MyService, "MyService");

#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MESSAGE;
class ZP_CPU_INTERFACE;
class ZP_MEL_CLASS;
class ZP_MEL_OBJECT;

// The 96-bit creation id; word 0 is the least significant.
struct MelId
{
    uint32_t words[3] = {0, 0, 0};

    // Advances the lowest word that is below its maximum (no carry, lower
    // words keep their value); at the very end nothing changes.
    void Increment();
    bool operator==(const MelId& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2];
    }
    // Compared from the most significant word down.
    bool IsAbove(const MelId& other) const;
};

struct MelHandle
{
    MelId id = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    uint32_t slot = 0xFFFFFFFFu;
    ZP_MEL_CLASS* melClass = nullptr;
    // In an instance's own handle: its chain membership mask. 0 in handles
    // that Create returns.
    uint32_t flags = 0;

    MelHandle() = default;
    MelHandle(const MelId& creationId, uint32_t slotIndex, ZP_MEL_CLASS* descriptor, uint32_t flagsWord)
        : id(creationId), slot(slotIndex), melClass(descriptor), flags(flagsWord)
    {
    }

    bool IsNull() const { return *this == MelHandle(); }
    // The flags word is not compared.
    bool operator==(const MelHandle& other) const
    {
        return slot == other.slot && melClass == other.melClass && id == other.id;
    }
    bool operator!=(const MelHandle& other) const { return !(*this == other); }
};

// Class descriptor: one static object per class, linked into one list in
// reverse order of registration.
class ZP_MEL_CLASS
{
public:
    ZP_MEL_CLASS() = default;
    ZP_MEL_CLASS(const ZP_MEL_CLASS&) = delete;
    ZP_MEL_CLASS& operator=(const ZP_MEL_CLASS&) = delete;

    ZP_MEL_CLASS* GetNext() const { return m_next; }
    // Leaves the list, so a descriptor that is not static cannot dangle.
    virtual ~ZP_MEL_CLASS();
    uint32_t GetHash() const { return m_hash; }
    void SetHash(uint32_t hash) { m_hash = hash; }
    void SetNext(ZP_MEL_CLASS* next) { m_next = next; }
    virtual const char* GetName() const { return nullptr; }
    // A new instance, or null.
    virtual ZP_MEL_OBJECT* CreateInstance() const { return nullptr; }

    // The head of the list (built on first use: registrars run before main
    // in any order).
    static ZP_MEL_CLASS*& ListHead();
    // The descriptor of that name (hash, then exact name), or null.
    static ZP_MEL_CLASS* Find(const char* name);

protected:
    // Links the descriptor in front of the list and hashes its name; run by
    // the registrar once GetName answers.
    void Register();

private:
    ZP_MEL_CLASS* m_next = nullptr;
    uint32_t m_hash = 0;
};

// Base of every instance. The registry fills the handle and the object id.
class ZP_MEL_OBJECT
{
public:
    ZP_MEL_OBJECT() = default;
    ZP_MEL_OBJECT(const ZP_MEL_OBJECT&) = delete;
    ZP_MEL_OBJECT& operator=(const ZP_MEL_OBJECT&) = delete;

    virtual ~ZP_MEL_OBJECT() = default;
    virtual int32_t Process(int32_t phase);
    virtual int32_t OnMessage(MESSAGE& message);
    // 0 for entities; a service's bits 2, 8, 16 and 4 select the kernel's
    // phases 1, 4, 8 and 2.
    virtual uint32_t GetFlags();
    virtual void Notify(uint32_t a, uint32_t b);
    // False makes the creation fail.
    virtual bool Init();
    virtual const char* GetKind();
    // Called while the handle is among the kernel's object references.
    virtual void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // The own handle, its flags word holding the chain membership mask.
    const MelHandle& GetHandle() const { return m_handle; }
    const ZPUID& GetUid() const { return m_uid; }
    uint32_t GetChainMask() const { return m_handle.flags; }
    void SetChainMask(uint32_t mask) { m_handle.flags = mask; }

private:
    friend class ZP_MEL;

    MelHandle m_handle;
    ZPUID m_uid;
};

// Base of services: shared by class name, counted, released at teardown.
class ZP_MEL_SERVICE : public ZP_MEL_OBJECT
{
public:
    const char* GetKind() override;

    int32_t GetRefCount() const { return m_refCount; }
    void SetRefCount(int32_t count) { m_refCount = count; }

private:
    int32_t m_refCount = 0;
};

// The descriptor of one class, made by ZP_MEL_REGISTER_CLASS.
template <class T>
class ZP_MEL_CLASS_OF final : public ZP_MEL_CLASS
{
public:
    explicit ZP_MEL_CLASS_OF(const char* name) : m_name(name) { Register(); }
    const char* GetName() const override { return m_name; }
    ZP_MEL_OBJECT* CreateInstance() const override { return new T(); }

private:
    const char* m_name;
};

#define ZP_MEL_JOIN2(a, b) a##b
#define ZP_MEL_JOIN(a, b) ZP_MEL_JOIN2(a, b)
#define ZP_MEL_REGISTER_CLASS(Type, name) \
    static ZP_MEL_CLASS_OF<Type> ZP_MEL_JOIN(s_melClass_, __COUNTER__)(name)

// Object-id kind tag of every instance.
constexpr uint32_t MEL_UID_KIND = 0x4C;
// Slots are added this many at a time.
constexpr uint32_t MEL_TABLE_STEP = 1024;

class ZP_MEL
{
public:
    // Ids are issued and revoked through the kernel's object-id table.
    explicit ZP_MEL(ZP_CPU_INTERFACE& kernel) : m_kernel(kernel) {}
    ~ZP_MEL();
    ZP_MEL(const ZP_MEL&) = delete;
    ZP_MEL& operator=(const ZP_MEL&) = delete;

    // The null handle for an unknown class (with a log line), a class that
    // makes no instance, or an instance whose Init fails (with a log line).
    MelHandle Create(const char* className);
    // Null unless the handle names a live instance exactly.
    ZP_MEL_OBJECT* GetInstance(const MelHandle& handle) const;
    // The instance's own handle (chain mask included), or the null handle.
    MelHandle FindFirst(const char* className);
    MelHandle FindNext();
    // Services (non-zero flags) are released only with force.
    void Release(const MelHandle& handle, bool force);
    void QueueRelease(const MelHandle& handle);
    void ProcessQueuedReleases();
    // Releases every entity (flags 0) in slot order.
    void ReleaseUnflagged();
    // Entities first, then the rest newest first; frees the table.
    void Teardown();
    uint32_t GetFindIndex();

    uint32_t GetLiveCount() const { return m_live; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetHighestSlot() const { return m_highest; }
    const MelId& GetLastId() const { return m_lastId; }
    uint32_t GetQueuedCount() const { return m_queue.GetCount(); }
    // The instance in a slot, or null.
    ZP_MEL_OBJECT* GetSlot(uint32_t slot) const { return slot < m_capacity ? m_slots[slot] : nullptr; }

private:
    // Revokes the id, empties the slot and destroys the instance.
    void Destroy(uint32_t slot);
    MelHandle ScanFrom(uint32_t slot);

    ZP_CPU_INTERFACE& m_kernel;
    MelId m_lastId;
    ZP_MEL_OBJECT** m_slots = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_live = 0;
    uint32_t m_highest = 0;
    ZP_MEL_CLASS* m_findClass = nullptr;
    uint32_t m_findSlot = 0;
    CDynamicArray<MelHandle> m_queue;
};
