#pragma once
// What the graphics service keeps for shaders, buffers, declarations and
// materials: one member of ZP_GRAPHICS.

#include "graphics/zp_materials.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_uid.h"

class GENERAL_TEXTURE;

struct GraphicsShaderState
{
    ZP_SHADER_LIBRARY library;
    GraphicsBufferState buffers;
    // The shared program of "system\shaders\grayscale.fx", or null.
    ShaderProgram* grayscale = nullptr;
    ZPUID terrainTexture;
    float terrainParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // 1 x 1 white, bound in place of a missing terrain-data texture.
    GENERAL_TEXTURE* whiteTexture = nullptr;
    MaterialList materials;
    int32_t lastMaterial = -1;
};
