#pragma once
// What the readers of saves and network texts accept: how deep unit blocks
// nest. A text beyond the nesting limit is refused.

#include <cstdint>

// Unit blocks inside unit blocks. The game nests two (a leader and its party
// or reserve), inside a town's or a battle's block; no text the game writes
// comes near the limit, and a reader one level a block stays far from the
// end of its stack.
constexpr uint32_t kUnitBlockDepthLimit = 16;
