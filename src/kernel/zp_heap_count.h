#pragma once
// How many blocks the engine heap has handed to the calling thread.

#include <cstdint>

// Blocks this thread has been handed so far: by MemAlloc, and by MemRealloc
// where it gave a block other than the one passed in (growing in place is not
// counted). Lets a test show that a piece of work allocates nothing.
uint64_t MemAllocCountOfThread();
