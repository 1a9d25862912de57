#pragma once
// CDynamicArray: the engine's array template. A growable array (made so by
// Reserve, or by copying a growable array) grows by capacity + requested count
// and keeps its storage when it shrinks. Any other array grows by half its
// storage at least, so that appending stays cheap, but its new elements always
// hold the default value, and it shrinks to the exact size. Reserve allocates
// exactly what it is asked for. Reading past the end yields the element type's
// shared default element.
//
// Element types without construction (numbers, pointers, plain records) live
// as raw memory; the others have every allocated slot constructed with the
// default value, are copied by assignment and destroyed together.

#include "kernel/zp_heap.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace zparray_detail {
// Storage for count elements of the given size; ends the run when the byte
// size does not fit the heap's 32-bit sizes.
void* AllocateElements(uint32_t count, uint32_t elementSize);
// The same for storage that keeps its bytes (MemRealloc).
void* ReallocateElements(void* data, uint32_t count, uint32_t elementSize);
[[noreturn]] void TooManyElements();
} // namespace zparray_detail

template <class T>
class CDynamicArray
{
    static_assert(alignof(T) <= 16, "engine heap blocks are 16-byte aligned");
    static constexpr bool kRaw = std::is_trivially_default_constructible_v<T> &&
                                 std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;
    // Constructed with a value of their own (ids), but moved and dropped as
    // plain bytes: growing copies the kept elements whole and constructs only
    // the new slots.
    static constexpr bool kRelocatable =
        !kRaw && std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

public:
    CDynamicArray() = default;
    CDynamicArray(const CDynamicArray& other) { *this = other; }
    CDynamicArray(CDynamicArray&& other) noexcept { TakeFrom(other); }
    ~CDynamicArray() { RemoveAll(); }

    CDynamicArray& operator=(const CDynamicArray& other);
    CDynamicArray& operator=(CDynamicArray&& other) noexcept
    {
        if (this != &other)
        {
            RemoveAll();
            TakeFrom(other);
        }
        return *this;
    }

    // One per element type, shared by every array of it; read-only.
    static const T& DefaultElement()
    {
        static const T s_default{};
        return s_default;
    }

    const T& operator[](uint32_t i) const { return i < m_count ? m_data[i] : DefaultElement(); }
    // Out of range gives a per-thread stand-in reset to the default value, so a
    // stray write can never change the shared default element.
    T& operator[](uint32_t i)
    {
        if (i < m_count)
            return m_data[i];
        static thread_local T s_standIn{};
        s_standIn = DefaultElement();
        return s_standIn;
    }

    uint32_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    bool IsGrowable() const { return m_growable != 0; }
    // Slots allocated (constructed); the growth capacity of a growable array.
    uint32_t GetCapacity() const { return m_capacity; }
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    void SetSize(uint32_t n);
    void Reserve(uint32_t n);
    T& AddNew()
    {
        SetSize(m_count + 1);
        return m_data[m_count - 1];
    }
    void Add(const T& value);
    void Append(const CDynamicArray& other);
    void RemoveAt(uint32_t i);
    void RemoveAll();
    void AssignRange(const T* first, const T* last);
    int Find(const T& value) const;
    void RemoveValue(const T& value);
    void RemoveDuplicates();
    // Arrays of ids only: keeps, in order, the ids the kernel still knows.
    void RemoveInvalid();

private:
    bool Holds(const T* p) const
    {
        auto a = reinterpret_cast<uintptr_t>(p);
        auto b = reinterpret_cast<uintptr_t>(m_data);
        return m_data && a >= b && a < b + uintptr_t(m_capacity) * sizeof(T);
    }
    // New storage of `slots` elements holding the first `keep` old ones; the old
    // storage is destroyed and freed. Of plain elements only the `cleared`
    // slots after the kept ones are set to the default value: a non-growable
    // array clears the rest when a size shows them (ResetSlots), so growing by
    // appends writes each slot once.
    void Reallocate(uint32_t slots, uint32_t keep, uint32_t cleared);
    // Slots [from, to) back to the default value, as fresh storage holds it.
    void ResetSlots(uint32_t from, uint32_t to);
    static void Destroy(T* data, uint32_t slots);
    // Lowers the count after removals; a non-growable array left empty frees
    // its storage.
    void ShrinkTo(uint32_t n);
    // Moves the elements for which drop(element, keptSoFar) is false to the
    // front, in order, and returns how many they are; the count stays.
    template <class Drop>
    uint32_t Compact(Drop drop);
    void TakeFrom(CDynamicArray& other)
    {
        m_data = other.m_data;
        m_count = other.m_count;
        m_growable = other.m_growable;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_count = 0;
        other.m_growable = 0;
        other.m_capacity = 0;
    }

    T* m_data = nullptr;
    uint32_t m_count = 0;
    uint8_t m_growable = 0;
    // Slots allocated. A non-growable array has as many as its last
    // reallocation gave it (removals keep the vacated slots alive).
    uint32_t m_capacity = 0;
};

template <class T>
void CDynamicArray<T>::Destroy(T* data, uint32_t slots)
{
    if (!data)
        return;
    if constexpr (!kRaw)
        for (uint32_t i = 0; i < slots; ++i)
            data[i].~T();
    MemFree(data);
}

template <class T>
void CDynamicArray<T>::Reallocate(uint32_t slots, uint32_t keep, uint32_t cleared)
{
    if constexpr (kRaw || kRelocatable)
    {
        if (slots > m_capacity && keep == m_count)
        {
            // Growing storage of plain bytes: the heap may extend the block
            // where it is.
            m_data = static_cast<T*>(zparray_detail::ReallocateElements(m_data, slots, sizeof(T)));
            if constexpr (kRaw)
                std::memset(static_cast<void*>(m_data + keep), 0, size_t(cleared) * sizeof(T));
            else
                for (uint32_t i = keep; i < slots; ++i)
                    new (m_data + i) T();
            m_capacity = slots;
            return;
        }
    }
    T* fresh = static_cast<T*>(zparray_detail::AllocateElements(slots, sizeof(T)));
    if constexpr (kRaw)
    {
        if (keep)
            std::memcpy(static_cast<void*>(fresh), m_data, size_t(keep) * sizeof(T));
        // New slots read as the default (zero) value, as constructed ones do.
        std::memset(static_cast<void*>(fresh + keep), 0, size_t(cleared) * sizeof(T));
    }
    else if constexpr (kRelocatable)
    {
        if (keep)
            std::memcpy(static_cast<void*>(fresh), m_data, size_t(keep) * sizeof(T));
        for (uint32_t i = keep; i < slots; ++i)
            new (fresh + i) T();
    }
    else
    {
        for (uint32_t i = 0; i < slots; ++i)
            new (fresh + i) T();
        for (uint32_t i = 0; i < keep; ++i)
            fresh[i] = m_data[i];
    }
    Destroy(m_data, m_capacity);
    m_data = fresh;
    m_capacity = slots;
}

template <class T>
void CDynamicArray<T>::ResetSlots(uint32_t from, uint32_t to)
{
    if constexpr (kRaw)
        std::memset(static_cast<void*>(m_data + from), 0, size_t(to - from) * sizeof(T));
    else
        for (uint32_t i = from; i < to; ++i)
            m_data[i] = T();
}

template <class T>
void CDynamicArray<T>::SetSize(uint32_t n)
{
    if (n == m_count)
        return;
    if (m_growable)
    {
        if (n > m_capacity)
        {
            uint64_t grown = uint64_t(m_capacity) + n;
            const uint32_t slots = grown > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(grown);
            // A growable array shows its slots up to its capacity as they
            // are, so every new one is cleared.
            Reallocate(slots, m_count, slots - m_count);
        }
        m_count = n;
        return;
    }
    if (n == 0)
    {
        RemoveAll();
        return;
    }
    if (n < m_count)
        Reallocate(n, n, 0);
    else if (n > m_capacity)
    {
        uint64_t grown = uint64_t(m_capacity) + m_capacity / 2;
        grown = grown < n ? n : grown > 0xFFFFFFFFu ? 0xFFFFFFFFu : grown;
        Reallocate(uint32_t(grown), m_count, n - m_count);
    }
    else
        ResetSlots(m_count, n);
    m_count = n;
}

template <class T>
void CDynamicArray<T>::Reserve(uint32_t n)
{
    // A non-growable array has no growth capacity, whatever it holds.
    uint32_t capacity = m_growable ? m_capacity : 0;
    if (n == 0 || n <= capacity)
        return;
    if (n < m_count)
        n = m_count > 0x7FFFFFFFu ? 0xFFFFFFFFu : m_count * 2;
    Reallocate(n, m_count, n - m_count);
    m_growable = 1;
}

template <class T>
void CDynamicArray<T>::Add(const T& value)
{
    const uint32_t count = m_count;
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 16)
    {
        // A small plain value is copied before the storage may move, so it
        // stays in registers and the caller's argument never needs memory.
        const T copy(value);
        if (count >= m_capacity)
            SetSize(count + 1);
        m_data[count] = copy;
    }
    else if (count >= m_capacity && Holds(&value))
    {
        // The value lives in the storage that is about to move.
        const T copy(value);
        SetSize(count + 1);
        m_data[count] = copy;
    }
    else
    {
        // A constructed slot that is free needs no reset first: the value
        // replaces whatever it holds.
        if (count >= m_capacity)
            SetSize(count + 1);
        m_data[count] = value;
    }
    // The count is written last, after the element (whose store may alias
    // it: int and uint32_t), so a loop of adds keeps it in a register instead
    // of reading it back from memory every time.
    m_count = count + 1;
}

template <class T>
void CDynamicArray<T>::Append(const CDynamicArray& other)
{
    uint32_t oldCount = m_count;
    uint32_t added = other.m_count;
    if (added == 0)
        return;
    if (uint64_t(oldCount) + added > 0xFFFFFFFFu)
        zparray_detail::TooManyElements();
    SetSize(oldCount + added);
    // Read other's storage only now: appending an array to itself.
    for (uint32_t i = 0; i < added; ++i)
        m_data[oldCount + i] = other.m_data[i];
}

template <class T>
void CDynamicArray<T>::ShrinkTo(uint32_t n)
{
    m_count = n;
    if (n == 0 && !m_growable)
        RemoveAll();
}

template <class T>
void CDynamicArray<T>::RemoveAt(uint32_t i)
{
    if (i >= m_count)
        return;
    if constexpr (kRaw)
        std::memmove(static_cast<void*>(m_data + i), m_data + i + 1, size_t(m_count - i - 1) * sizeof(T));
    else
        for (uint32_t k = i; k + 1 < m_count; ++k)
            m_data[k] = m_data[k + 1];
    ShrinkTo(m_count - 1);
}

template <class T>
void CDynamicArray<T>::RemoveAll()
{
    T* data = m_data;
    uint32_t slots = m_capacity;
    m_data = nullptr;
    m_count = 0;
    m_growable = 0;
    m_capacity = 0;
    Destroy(data, slots);
}

template <class T>
CDynamicArray<T>& CDynamicArray<T>::operator=(const CDynamicArray& other)
{
    if (this == &other)
        return *this;
    RemoveAll();
    if (other.m_growable)
        Reserve(other.m_capacity);
    SetSize(other.m_count);
    if constexpr (kRaw)
    {
        if (other.m_count)
            std::memcpy(static_cast<void*>(m_data), other.m_data, size_t(other.m_count) * sizeof(T));
    }
    else
        for (uint32_t i = 0; i < other.m_count; ++i)
            m_data[i] = other.m_data[i];
    return *this;
}

template <class T>
void CDynamicArray<T>::AssignRange(const T* first, const T* last)
{
    if (Holds(first))
    {
        // The range is about to be freed: build the copy aside.
        CDynamicArray copy;
        copy.AssignRange(first, last);
        *this = static_cast<CDynamicArray&&>(copy);
        return;
    }
    RemoveAll();
    if (!first || !last || last <= first)
        return;
    auto n = uint64_t(last - first);
    SetSize(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n));
    for (uint32_t i = 0; i < m_count; ++i)
        m_data[i] = first[i];
}

template <class T>
int CDynamicArray<T>::Find(const T& value) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_data[i] == value)
            return int(i);
    return -1;
}

template <class T>
template <class Drop>
uint32_t CDynamicArray<T>::Compact(Drop drop)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_count; ++i)
    {
        if (drop(m_data[i], kept))
            continue;
        if (kept != i)
            m_data[kept] = m_data[i];
        ++kept;
    }
    return kept;
}

template <class T>
void CDynamicArray<T>::RemoveValue(const T& value)
{
    // The value may be one of the elements that the compaction overwrites.
    T wanted(value);
    uint32_t kept = Compact([&](const T& element, uint32_t) { return element == wanted; });
    if (kept != m_count)
        ShrinkTo(kept);
}

template <class T>
void CDynamicArray<T>::RemoveDuplicates()
{
    uint32_t kept = Compact([this](const T& element, uint32_t keptSoFar) {
        for (uint32_t k = 0; k < keptSoFar; ++k)
            if (m_data[k] == element)
                return true;
        return false;
    });
    if (kept != m_count)
        ShrinkTo(kept);
}

// A table of owned element pointers that grows by one entry per addition.
// Elements come from new and are destroyed with delete (for a polymorphic
// element type, through its virtual destructor).
template <class T>
class OwningPtrArray
{
public:
    OwningPtrArray() = default;
    OwningPtrArray(const OwningPtrArray&) = delete;
    OwningPtrArray& operator=(const OwningPtrArray&) = delete;
    ~OwningPtrArray() { RemoveAll(); }

    uint32_t GetCount() const { return m_count; }
    // Inline even in very large callers: the script machine's element reads
    // go through it.
    __attribute__((always_inline)) T* operator[](uint32_t i) const { return i < m_count ? m_items[i] : nullptr; }

    void AppendPtr(T* pointer)
    {
        m_items = static_cast<T**>(MemRealloc(uint32_t((uint64_t(m_count) + 1) * sizeof(T*)), m_items));
        m_items[m_count++] = pointer;
    }

    // Destroys the element and moves the last entry into its place. False (and
    // nothing changed) when the pointer is not in the table.
    bool PointerArrayRemove(T* pointer)
    {
        for (uint32_t i = 0; i < m_count; ++i)
        {
            if (m_items[i] != pointer)
                continue;
            m_items[i] = m_items[m_count - 1];
            --m_count;
            delete pointer;
            return true;
        }
        return false;
    }

    void RemoveAll()
    {
        // Detach first: an element's destructor may look at the table.
        T** items = m_items;
        uint32_t count = m_count;
        m_items = nullptr;
        m_count = 0;
        for (uint32_t i = 0; i < count; ++i)
            delete items[i];
        MemFree(items);
    }

private:
    uint32_t m_count = 0;
    T** m_items = nullptr;
};

// Objects shared by reference count: the count follows the virtual table, and
// the release that brings it from 1 to 0 destroys the object.
class RefCounted
{
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    void AddRef() { ++m_refCount; }
    uint32_t GetRefCount() const { return m_refCount; }
    // A count already at 0 (one release too many) is left alone.
    void Release();

private:
    uint32_t m_refCount = 1;
};
