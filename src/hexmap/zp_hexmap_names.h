#pragma once
// The name tables the map's files use: races (sides) by number and unit stats
// by number.

#include <array>
#include <cstdint>

constexpr uint32_t kHexRaceNameCount = 7;
constexpr uint32_t kHexStatNameCount = 6;

inline constexpr std::array<const char*, kHexRaceNameCount> kHexRaceNames = {
    "active", "dwarves", "elves", "empire", "legions", "neutrals", "undead"};
inline constexpr std::array<const char*, kHexStatNameCount> kHexStatNames = {"vit", "str", "int",
                                                                             "agi", "dex", "exp"};
