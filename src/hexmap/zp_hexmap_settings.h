#pragma once
// Tunable settings of the hex map and its placed objects, registered by name
// with their defaults.


#include <cstdint>

// One record for the process (g_hexmapSettings). Each member is bound to the
// setting of its own name, the name the settings files and zptool's --set use.
struct HexmapSettings
{
    float DwarvesGroundLiftUp = 0.2f;
    float DwarvesGroundSlopeFactor = 0.2f;
    int32_t DwarvesObjectsLiftUp = 1;
    int32_t HexmapParallaxEnable = 0;
    int32_t ForceSelfShadows = 0;
    float HexmapWaterLevel = -0.5f;
    int32_t FogOfWarInitValue = 80;
    float ArenaCameraAreaBorderX = 3.0f;
    float ArenaCameraAreaBorderY = 2.5f;
    int32_t LogMapObjects = 0;
    int32_t NoDynamicMapFogRender = 0;
    // Non-zero: every map loads with its fog of war off.
    int32_t bNoMapFog = 0;
    int32_t DynamicFogAlphaMin = 128;
    int32_t DynamicFogAlphaMax = 192;
    float DynamicFogDarkeningTime = 0.25f;
    int32_t EnableWaterFoam = 0;
    float WaterFoamParam1Min = 1.5f;
    float WaterFoamParam1Max = 2.5f;
    float WaterFoamParam2Min = 3.0f;
    float WaterFoamParam2Max = 5.0f;
    float WaterFoamParam3 = 4.0f;
    float WaterFoamParam4 = 1.5f;
    float WaterFoamHgh = 0.025f;
};
