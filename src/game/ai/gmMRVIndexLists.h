#pragma once
// Hex lists of the walking tasks and the battle nodes.

#include "kernel/zp_array.h"

#include <cstdint>

// out := the values of a that also occur in b, in a's order (out emptied
// first); true when out is not empty.
bool IntersectIndexLists(const CDynamicArray<uint32_t>& a, const CDynamicArray<uint32_t>& b,
                         CDynamicArray<uint32_t>& out);
// Removes from list, in place and keeping the order of the rest, every value
// that occurs in other.
void RemoveIndexesIn(CDynamicArray<uint32_t>& list, const CDynamicArray<uint32_t>& other);
