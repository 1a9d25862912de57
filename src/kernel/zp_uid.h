#pragma once
// ZPUID: the 16-byte id the kernel issues for every registered object. Its
// layout is fixed (four little-endian u32 words) because ids travel in saved
// games and network messages; the object word is a table index on 64-bit
// builds, never an address.

#include "kernel/zp_array.h"

#include <cstdint>

struct ZPUID
{
    uint32_t kind = 0xFFFFFFFFu;   // class code chosen by the registering class
    uint32_t object = 0xFFFFFFFFu; // the object's word
    uint32_t serial = 0xFFFFFFFFu; // issue number, unique within the run
    uint32_t slot = 0xFFFFFFFFu;   // entry of the kernel's id table

    ZPUID() = default;
    ZPUID(uint32_t kindTag, uint32_t objectWord, uint32_t serialNumber, uint32_t slotIndex)
        : kind(kindTag), object(objectWord), serial(serialNumber), slot(slotIndex)
    {
    }

    bool IsNull() const
    {
        return kind == 0xFFFFFFFFu && object == 0xFFFFFFFFu && serial == 0xFFFFFFFFu && slot == 0xFFFFFFFFu;
    }
    bool operator==(const ZPUID& other) const
    {
        return serial == other.serial && object == other.object && slot == other.slot && kind == other.kind;
    }
    bool operator!=(const ZPUID& other) const { return !(*this == other); }

    // The object's address while the process's object registry accepts the
    // id, else null (zp_object_registry.h).
    void* GetObject() const;
};

static_assert(sizeof(ZPUID) == 16, "ZPUID is a 16-byte record");

// Index of the first id equal in all four words, or -1.
int IndexOfUid(const CDynamicArray<ZPUID>& array, const ZPUID& id);

// CDynamicArray<ZPUID>::RemoveInvalid is defined once, beside the id table's
// validity check (zp_array.cpp).
template <>
void CDynamicArray<ZPUID>::RemoveInvalid();

// The first element of [first, last) equal to id, or last.
inline const ZPUID* FindUid(const ZPUID* first, const ZPUID* last, const ZPUID& id)
{
    for (; first != last; ++first)
        if (*first == id)
            return first;
    return last;
}

inline void SwapUid(ZPUID& a, ZPUID& b)
{
    ZPUID t = a;
    a = b;
    b = t;
}
