#include "hexmap/zp_hexmap_settings.h"

#include "script/zp_global_variables.h"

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

ZP_SETTING(DwarvesGroundLiftUp);
ZP_SETTING(DwarvesGroundSlopeFactor);
ZP_SETTING(DwarvesObjectsLiftUp);
ZP_SETTING(HexmapParallaxEnable);
ZP_SETTING(ForceSelfShadows);
ZP_SETTING(HexmapWaterLevel);
ZP_SETTING(FogOfWarInitValue);
ZP_SETTING(ArenaCameraAreaBorderX);
ZP_SETTING(ArenaCameraAreaBorderY);
ZP_SETTING(LogMapObjects);
ZP_SETTING(NoDynamicMapFogRender);
ZP_SETTING(bNoMapFog);
ZP_SETTING(DynamicFogAlphaMin);
ZP_SETTING(DynamicFogAlphaMax);
ZP_SETTING(DynamicFogDarkeningTime);
ZP_SETTING(EnableWaterFoam);
ZP_SETTING(WaterFoamParam1Min);
ZP_SETTING(WaterFoamParam1Max);
ZP_SETTING(WaterFoamParam2Min);
ZP_SETTING(WaterFoamParam2Max);
ZP_SETTING(WaterFoamParam3);
ZP_SETTING(WaterFoamParam4);
ZP_SETTING(WaterFoamHgh);

const CString g_hexRaceNames[kHexRaceNameCount] = {"active", "dwarves", "elves", "empire",
                                                   "legions", "neutrals", "undead"};
const CString g_hexStatNames[kHexStatNameCount] = {"vit", "str", "int", "agi", "dex", "exp"};
