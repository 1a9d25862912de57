#pragma once
// The script variables the graphics service reads when it starts, made in a
// test's own kernel for a 64 x 64 screen with the far plane at 1000.

#include "kernel/zp_cpu.h"

inline void CreateSmallScreenVariables(ZP_CPU& kernel)
{
    const char* ints[] = {"gScreenSizeX", "gScreenSizeY", "gFullScreen", "gVSync", "AntialiasingMode",
                          "gHardwareCursor", "gAutoConfig", "gGlobalQuality", "bPostProcessGlow", "bPostProcess",
                          "bPostProcessBlur", "TXShadowMapFrame_X", "TXShadowMapFrame_Y", "dwStartMip",
                          "MRVTextureMipUnits", "MRVTextureMipTerrain", "gFogType"};
    for (const char* name : ints)
        kernel.CreateScriptVariable(name, "int", 1, 0);
    kernel.CreateScriptVariable("gFarPlane", "float", 1, 0);
    kernel.CreateScriptVariable("gCameraFOV", "float", 1, 0);
    kernel.CreateScriptVariable("MipMapLodBias", "float", 1, 0);
    kernel.SetIntVar("gScreenSizeX", 64);
    kernel.SetIntVar("gScreenSizeY", 64);
    kernel.SetFloatVar("gFarPlane", 1000.0f);
    kernel.SetFloatVar("gCameraFOV", 1.0f);
}
