/*
 * Turns the seven body-part names into indices and back through one shared table, answering -1 or
 * an empty string for whatever lies outside it.
 */
#include "game/units/gmMRVBodyParts.h"

#include <strings.h>

namespace {
constexpr const char* kBodyParts[MRV_BODY_PART_COUNT] = {"body", "head", "hands", "arms", "legs", "feet", "weapon"};
}

int32_t FindBodyPart(const char* name)
{
    if (!name || !*name)
        return -1;
    for (int32_t i = 0; i < MRV_BODY_PART_COUNT; ++i)
        if (strcasecmp(name, kBodyParts[i]) == 0)
            return i;
    return -1;
}

const char* GetBodyPartName(int32_t index)
{
    return index >= 0 && index < MRV_BODY_PART_COUNT ? kBodyParts[index] : "";
}
