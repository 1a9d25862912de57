#pragma once
// The parameter block an xshader's Begin reads: skinning, light and vertex
// weight choices, transparency, UV scrolls and the light to use.

#include "kernel/zp_uid.h"

#include <cstdint>

struct ZPXShaderParams
{
    uint8_t Skinned = 1;
    uint8_t Flag1 = 0;
    int32_t Ld = 0;
    int32_t Lp = 0;
    int32_t Wov = 0;
    int32_t BoneCount = 50;
    float Param0 = 0.0f;
    float Transparency = 1.0f;
    float ScrollU[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float ScrollV[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ZPUID LightId;
};
