#pragma once
// What the readers of saves and network texts accept: how deep unit blocks
// nest and the range of turn numbers and turn counters. A text beyond the
// nesting limit is refused; numbers beyond the range are clamped into it, so
// the increments at the end of a turn can never overflow.

#include <cstdint>

// Unit blocks inside unit blocks. The game nests two (a leader and its party
// or reserve), inside a town's or a battle's block; no text the game writes
// comes near the limit, and a reader that takes one stack frame a level
// stays far from the end of its stack.
constexpr uint32_t kUnitBlockDepthLimit = 16;

// Turn numbers and turn counters lie in 0..kTurnNumberLimit (turn stamps of a
// side may also be -1, "never"). A game of a million turns is not played, and
// a stamp plus any delay the rules add stays far below the int32 limit.
constexpr int32_t kTurnNumberLimit = 1000000;

// A turn number or counter read from a save or a message, in 0..limit.
constexpr int32_t ClampTurnNumber(int32_t value)
{
    return value < 0 ? 0 : value > kTurnNumberLimit ? kTurnNumberLimit : value;
}

// A turn stamp (the turn something last happened, or -1 for never), in
// -1..limit.
constexpr int32_t ClampTurnStamp(int32_t value)
{
    return value < -1 ? -1 : value > kTurnNumberLimit ? kTurnNumberLimit : value;
}

// The next turn number or counter: one more, but never past the limit.
constexpr int32_t NextTurnNumber(int32_t value)
{
    return value >= kTurnNumberLimit ? kTurnNumberLimit : value + 1;
}
