#pragma once
// The sculpted terrain's shared drawing resources: the block vertex
// declaration, the four vertex shaders (plain, lightmap, shadow, both), the
// mask pixel shader and the textures of its texture list, loaded on use.
#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_string.h"

#include <vector>

class GENERAL_TEXTURE;
class ShaderProgram;

struct PmsDrawResources
{
    ZPVertexDecl declaration;
    ShaderProgram* vertexShaders[4] = {}; // plain, lightmap, shadow, lightmap and shadow
    ShaderProgram* maskShader = nullptr;
    GENERAL_TEXTURE* checker = nullptr;
    // By texture index, with the file each was loaded from: an entry whose
    // file no longer matches the texture list is loaded again.
    struct LayerTexture
    {
        CString file;
        GENERAL_TEXTURE* texture = nullptr;
    };
    std::vector<LayerTexture> textures;
    std::vector<GENERAL_TEXTURE*> lightmaps; // by block index
    int32_t maskTechnique = -1;
    ~PmsDrawResources();
};
