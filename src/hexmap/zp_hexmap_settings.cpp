/*
 * Defines the process's one set of hex map settings and binds the members to settings by name. The
 * values start from the defaults in the struct, and code elsewhere reads g_hexmapSettings
 * directly, as the shader define lists do with HexmapParallaxEnable.
 */
#include "hexmap/zp_hexmap_settings.h"

#include "kernel/zp_globals.h"
#include "script/zp_global_variables.h"

HexmapSettings g_hexmapSettings;

// A member added to HexmapSettings needs its own line here; without one it simply keeps its
// default, as nothing ties it to a setting name.
ZP_SETTING_MEMBER(g_hexmapSettings, DwarvesGroundLiftUp);
ZP_SETTING_MEMBER(g_hexmapSettings, DwarvesGroundSlopeFactor);
ZP_SETTING_MEMBER(g_hexmapSettings, DwarvesObjectsLiftUp);
ZP_SETTING_MEMBER(g_hexmapSettings, HexmapParallaxEnable);
ZP_SETTING_MEMBER(g_hexmapSettings, ForceSelfShadows);
ZP_SETTING_MEMBER(g_hexmapSettings, HexmapWaterLevel);
ZP_SETTING_MEMBER(g_hexmapSettings, FogOfWarInitValue);
ZP_SETTING_MEMBER(g_hexmapSettings, ArenaCameraAreaBorderX);
ZP_SETTING_MEMBER(g_hexmapSettings, ArenaCameraAreaBorderY);
ZP_SETTING_MEMBER(g_hexmapSettings, LogMapObjects);
ZP_SETTING_MEMBER(g_hexmapSettings, NoDynamicMapFogRender);
ZP_SETTING_MEMBER(g_hexmapSettings, bNoMapFog);
ZP_SETTING_MEMBER(g_hexmapSettings, DynamicFogAlphaMin);
ZP_SETTING_MEMBER(g_hexmapSettings, DynamicFogAlphaMax);
ZP_SETTING_MEMBER(g_hexmapSettings, DynamicFogDarkeningTime);
ZP_SETTING_MEMBER(g_hexmapSettings, EnableWaterFoam);
ZP_SETTING_MEMBER(g_hexmapSettings, WaterFoamParam1Min);
ZP_SETTING_MEMBER(g_hexmapSettings, WaterFoamParam1Max);
ZP_SETTING_MEMBER(g_hexmapSettings, WaterFoamParam2Min);
ZP_SETTING_MEMBER(g_hexmapSettings, WaterFoamParam2Max);
ZP_SETTING_MEMBER(g_hexmapSettings, WaterFoamParam3);
ZP_SETTING_MEMBER(g_hexmapSettings, WaterFoamParam4);
ZP_SETTING_MEMBER(g_hexmapSettings, WaterFoamHgh);
