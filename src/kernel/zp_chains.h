#pragma once
// Chains: named, ordered lists of ZP_MEL instances that the kernel steps
// every frame. Members are held by MelHandle and resolved on every visit, so
// a destroyed member is never called. Each instance keeps a mask of the
// chains it belongs to in the flags word of its own handle.

#include "kernel/zp_mel.h"

#include <cstdint>

class ZP_CPU_INTERFACE;

class ZP_CHAIN
{
public:
    // The name is copied. Bit 0 (the kernel's system chain) skips the
    // duplicate test of Add.
    ZP_CHAIN(ZP_CPU_INTERFACE& kernel, const char* name, uint32_t bit, uint32_t group);
    virtual ~ZP_CHAIN();
    ZP_CHAIN(const ZP_CHAIN&) = delete;
    ZP_CHAIN& operator=(const ZP_CHAIN&) = delete;

    // False for a handle that does not resolve; a member already in the
    // chain is not added twice.
    virtual bool Add(const MelHandle& handle);
    virtual void Remove(const MelHandle& handle);
    // The first member's handle (cursor on the second), then each next one;
    // the null handle when stopped or at the end.
    virtual void FirstHandle(MelHandle& out);
    virtual void NextHandle(MelHandle& out);
    // As above, resolved. A member whose instance is gone is dropped from the
    // chain and the visit goes on with the one after it; null only when
    // stopped or at the end.
    virtual ZP_MEL_OBJECT* First();
    virtual ZP_MEL_OBJECT* Next();
    virtual void RemoveAll();
    // Removes every member and destroys its instance.
    virtual void DestroyAll();
    virtual void SetStopped(bool stopped) { m_stopped = stopped; }
    virtual bool IsStopped() { return m_stopped; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool IsEnabled() { return m_enabled; }
    virtual void SetBusy(bool busy) { m_busy = busy; }
    // Stopped and disabled; the manager frees it once it is not busy.
    virtual void MarkDestroyed();
    // RemoveAll and the name freed.
    virtual void Clear();

    const char* GetName() const { return m_name ? m_name : ""; }
    uint32_t GetBit() const { return m_bit; }
    uint32_t GetGroup() const { return m_group; }
    bool IsBusy() const { return m_busy; }
    bool IsDestroyed() const { return m_destroyed; }
    uint32_t GetMemberCount() const;

private:
    struct Node
    {
        Node* previous;
        Node* next;
        MelHandle handle;
    };

    // Unlinks and frees the node, moving the cursor past it.
    void Unlink(Node* node);
    // Takes the first member out of the chain (a non-empty one) and gives
    // its handle.
    MelHandle RemoveFirst();
    // The instance of the node at the cursor's place, dropping stale nodes.
    ZP_MEL_OBJECT* ResolveFrom(Node* node);

    ZP_CPU_INTERFACE& m_kernel;
    uint32_t m_bit;
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    Node* m_cursor = nullptr;
    char* m_name = nullptr;
    bool m_stopped = false;
    bool m_enabled = false;
    bool m_busy = false;
    bool m_destroyed = false;
    uint32_t m_group;
};

class ZP_CHAINS_MANAGER
{
public:
    static constexpr uint32_t kSlotCount = 32;

    explicit ZP_CHAINS_MANAGER(ZP_CPU_INTERFACE& kernel) : m_kernel(kernel) {}
    virtual ~ZP_CHAINS_MANAGER();
    ZP_CHAINS_MANAGER(const ZP_CHAINS_MANAGER&) = delete;
    ZP_CHAINS_MANAGER& operator=(const ZP_CHAINS_MANAGER&) = delete;

    // The chain of that name (the group is then ignored), else a new one in
    // the first empty slot with a membership bit no other chain holds,
    // disabled. Null when all slots are taken.
    virtual ZP_CHAIN* CreateChain(const char* name, uint32_t group);
    // Returns the chain count. A chain being processed is only marked and goes
    // when its processing ends.
    virtual uint32_t DestroyChain(const char* name);
    // Chains marked destroyed have no name any more.
    virtual ZP_CHAIN* FindChain(const char* name);
    virtual ZP_CHAIN* GetChain(int32_t index);
    // where 1: to slot 31, the others packed to the front in their order;
    // where 0: to slot 0, the others packed to the back.
    virtual ZP_CHAIN* MoveChain(const char* name, int32_t where);
    virtual void DestroyAll();
    virtual void PushState();
    virtual void PopState();
    virtual void StopAll();

    uint32_t GetCount() const { return m_count; }
    uint32_t GetStateDepth() const { return m_depth; }

    // One pass of the frame step: every enabled, running chain of group 0
    // (groupZero) or of the other groups, in slot order, each member getting
    // Process(phase).
    void ProcessChains(bool groupZero, int32_t phase);

private:
    void Free(uint32_t slot);
    int32_t SlotOf(const ZP_CHAIN* chain) const;
    int32_t SlotOf(const char* name) const;

    ZP_CPU_INTERFACE& m_kernel;
    uint32_t m_count = 0;
    ZP_CHAIN* m_slots[kSlotCount] = {};
    uint32_t m_depth = 0;
    uint32_t m_states[kSlotCount] = {};
};
