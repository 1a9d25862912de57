#pragma once
// The body-part names of the unit descriptions; items name the parts they
// replace by them.

#include <cstdint>

constexpr int32_t MRV_BODY_PART_COUNT = 7;

// Index by name (whole name, any case); -1 for an empty or unknown name.
int32_t FindBodyPart(const char* name);
// The name of an index below 7, else "".
const char* GetBodyPartName(int32_t index);
