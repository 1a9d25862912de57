#pragma once
// GLOBALSETTINGS: the scene-wide render parameters that the graphics service
// holds and scene files carry. Other code reads the service's record, changes
// a copy and applies it with ZP_GRAPHICS::SetRenderParams.

#include "kernel/zp_globals.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_string.h"

#include <cstdint>

struct GLOBALSETTINGS
{
    float shadowIntensity = 0.75f;
    float fov = 1.0f;
    float farPlane = 1000.0f;
    float nearPlane = 1.0f;
    float fogStart = 10.0f;
    float fogEnd = 1000.0f;
    float fogDensity = 0.6f;
    float toolsScale = 1.0f;
    uint32_t fogColor = 0xffffffffu;
    int32_t fogKind = 0; // 0 none, 1 linear, 2 exponential, 3 squared exponential
    uint32_t ambientColor = 0x8f8f8f8fu;
    uint32_t shadowColor = 0xff000000u;
    uint8_t postProcess = 0;
    uint8_t postProcessGlow = 0;
    uint8_t postProcessBlur = 0;
    uint8_t extraFlags[2] = {0, 0};
    uint8_t guiScaling = 0;
    float guiScaleX = 1.0f;
    float guiScaleY = 1.0f;
    float waterLevel = 0.0f;
    CString environmentMap;
    CString timeOfDayMaps[4]; // morning, noon, evening, night
    CString fallbackEnvironmentMap;
    int32_t timeOfDay = 5;
    float timeOfDayBlend = 0.0f;
    float blurBurn = 1.0f;
    float glowPower = 1.0f;
    float glowOffset = 1.0f;
    float glowColor[3] = {1.0f, 1.0f, 1.0f};
    int32_t loadCounter = 0;
    ZP_ATTRIBUTES attributes;

    GLOBALSETTINGS() = default;
    GLOBALSETTINGS(const GLOBALSETTINGS& other) { *this = other; }
    // Field by field: texts share their buffer, the attribute list is copied
    // item by item unless source and target are the same record.
    GLOBALSETTINGS& operator=(const GLOBALSETTINGS& other);
};

