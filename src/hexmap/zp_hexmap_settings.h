#pragma once
// Tunable settings of the hex map and its placed objects, registered by name
// with their defaults, and the name tables the map's files use.

#include "kernel/zp_string.h"

#include <cstdint>

extern float DwarvesGroundLiftUp;
extern float DwarvesGroundSlopeFactor;
extern int32_t DwarvesObjectsLiftUp;
extern int32_t HexmapParallaxEnable;
extern int32_t ForceSelfShadows;
extern float HexmapWaterLevel;
extern int32_t FogOfWarInitValue;
extern float ArenaCameraAreaBorderX;
extern float ArenaCameraAreaBorderY;
extern int32_t LogMapObjects;
extern int32_t NoDynamicMapFogRender;
// Non-zero: every map loads with its fog of war off.
extern int32_t bNoMapFog;
extern int32_t DynamicFogAlphaMin;
extern int32_t DynamicFogAlphaMax;
extern float DynamicFogDarkeningTime;
extern int32_t EnableWaterFoam;
extern float WaterFoamParam1Min;
extern float WaterFoamParam1Max;
extern float WaterFoamParam2Min;
extern float WaterFoamParam2Max;
extern float WaterFoamParam3;
extern float WaterFoamParam4;
extern float WaterFoamHgh;

constexpr uint32_t kHexRaceNameCount = 7;
constexpr uint32_t kHexStatNameCount = 6;
// "active", "dwarves", "elves", "empire", "legions", "neutrals", "undead".
extern const CString g_hexRaceNames[kHexRaceNameCount];
// "vit", "str", "int", "agi", "dex", "exp".
extern const CString g_hexStatNames[kHexStatNameCount];
