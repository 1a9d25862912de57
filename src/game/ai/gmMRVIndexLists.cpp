/*
 * Order-preserving intersection and difference of index lists; a value repeated in the edited list
 * stays repeated if kept.
 */
#include "game/ai/gmMRVIndexLists.h"

bool IntersectIndexLists(const CDynamicArray<uint32_t>& a, const CDynamicArray<uint32_t>& b,
                         CDynamicArray<uint32_t>& out)
{
    out.RemoveAll();
    out.Reserve(32);
    for (uint32_t value : a)
        if (b.Find(value) >= 0)
            out.Add(value);
    return !out.IsEmpty();
}

void RemoveIndexesIn(CDynamicArray<uint32_t>& list, const CDynamicArray<uint32_t>& other)
{
    // kept never passes i, so writes land only on slots already read.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (other.Find(list[i]) < 0)
            list[kept++] = list[i];
    list.SetSize(kept);
}
