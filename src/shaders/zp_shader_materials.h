#pragma once
// ShaderMaterials: what the graphics service owns of this library besides
// the xshader manager, the material registry, the texture-set cache and the
// fragment compositions,
// and the hooks of XShaderManagerLink that reach them.

#include "shaders/zp_fragment_manager.h"
#include "shaders/zp_texture_set.h"
#include "shaders/zpx_shaderclass_registry.h"

struct XShaderManagerLink;
class ZP_GRAPHICS;

struct ShaderMaterials
{
    explicit ShaderMaterials(ZP_GRAPHICS* graphics) : textureSets(graphics) {}

    // The classes go before the sets they may hold.
    ZPXShaderClassRegistry registry;
    ZPTextureSetCache textureSets;
    ZP_FRAGMENT_MANAGER fragments;
};

// The service's materials, or null when it has none.
ShaderMaterials* GetShaderMaterials(ZP_GRAPHICS& graphics);
// Fills the material hooks of the link.
void FillMaterialHooks(XShaderManagerLink& link);
