// Magic on the world map: what a side pays for a spell.

#include "game/core/gmMRVCore.h"

int32_t GetWorldSpellCharge(int32_t lordType, int32_t cost)
{
    if (lordType != 0)
        return cost;
    // 70 % rounded to a multiple of 5.
    const int64_t c = cost;
    return int32_t((c - c * 30 / 100 + 4) / 5 * 5);
}
