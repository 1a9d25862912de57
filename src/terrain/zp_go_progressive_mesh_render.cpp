// Drawing the sculpted terrain: the owner sets the lighting constants and
// the world matrix, then every block draws its batches, each with the pixel
// shader of its layer count and the textures of its paint values on the
// first stages, the lightmap after them.
#include "zp_go_progressive_mesh.h"
#include "zp_pms_draw.h"
#include "zp_pmsblock_subdivision.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_light.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"

#include <cmath>
#include <strings.h>

namespace {

const D3DVERTEXELEMENT9 kPmsBlockElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

const char* const kVertexShaderFiles[4] = {"system\\shaders\\PMSculpt.fx", "system\\shaders\\PMSculptLM.fx",
                                           "system\\shaders\\PMSculptSM.fx", "system\\shaders\\PMSculptLMSM.fx"};

// The main light as the terrain lights itself with it: direction (w = 1),
// ambient and diffuse colours. Without a main light, (1, -1, 1) and white.
struct PmsLight
{
    float direction[4] = {1.0f, -1.0f, 1.0f, 1.0f};
    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool found = false;
};

PmsLight MainLight(ZP_GEOMETRY* geometry)
{
    PmsLight out;
    if (ZPLight* light = geometry ? geometry->GetMainLight() : nullptr)
    {
        const D3DLIGHT9& l = light->light;
        out.direction[0] = l.Direction.x;
        out.direction[1] = l.Direction.y;
        out.direction[2] = l.Direction.z;
        out.ambient[0] = l.Ambient.r;
        out.ambient[1] = l.Ambient.g;
        out.ambient[2] = l.Ambient.b;
        out.colour[0] = l.Diffuse.r;
        out.colour[1] = l.Diffuse.g;
        out.colour[2] = l.Diffuse.b;
        out.found = true;
    }
    const float length = std::sqrt(out.direction[0] * out.direction[0] + out.direction[1] * out.direction[1] +
                                   out.direction[2] * out.direction[2]);
    if (length > 0.0f)
        for (int k = 0; k < 3; ++k)
            out.direction[k] /= length;
    return out;
}

void ReleaseTexture(GENERAL_TEXTURE*& texture)
{
    if (texture && g_graphics)
        texture->Release();
    texture = nullptr;
}

} // namespace

PmsDrawResources::~PmsDrawResources()
{
    if (!g_graphics)
    {
        // The service went first and took its programs and textures with it.
        declaration.Forget();
        return;
    }
    for (ShaderProgram*& program : vertexShaders)
        if (program)
            program->Release();
    if (maskShader)
        maskShader->Release();
    ReleaseTexture(checker);
    for (LayerTexture& layer : textures)
        ReleaseTexture(layer.texture);
    for (GENERAL_TEXTURE*& texture : lightmaps)
        ReleaseTexture(texture);
}

PmsBatch::~PmsBatch()
{
    if (program && g_graphics)
        program->Release();
}

PmsDrawResources* ZPProgressiveMesh::DrawResources()
{
    if (m_draw)
        return m_draw.get();
    if (!g_graphics || !g_graphics->GetDevice())
        return nullptr;
    m_draw = std::make_unique<PmsDrawResources>();
    m_draw->declaration.Create(kPmsBlockElements);
    for (int k = 0; k < 4; ++k)
        m_draw->vertexShaders[k] = g_graphics->LoadVertexShader(kVertexShaderFiles[k], "");
    m_draw->maskShader = g_graphics->LoadPixelShader("system\\shaders\\PMSculptPSMask.fx", "");
    m_draw->maskTechnique = g_graphics->FindTechnique("pmmask");
    return m_draw.get();
}

void ZPProgressiveMesh::ReleaseDrawResources()
{
    for (auto& block : blocks)
        for (auto& batch : block->batches)
            if (batch->program)
            {
                if (g_graphics)
                    batch->program->Release();
                batch->program = nullptr;
            }
    m_draw.reset();
}

void ZPProgressiveMesh::RefreshAllBlocks()
{
    for (auto& block : blocks)
    {
        block->RefillBatchVertices();
        block->FillMaskVertices();
    }
}

void ZPProgressiveMesh::RebuildAllBlocks()
{
    for (auto& block : blocks)
    {
        block->RebuildBatches();
        block->BuildAllBatchGeometry();
        if (block->showCellMask)
            block->BuildMaskGeometry();
    }
}

void ZPProgressiveMesh::GetBlockTextureTransform(uint32_t index, float out[4]) const
{
    const uint32_t bx = blocksX ? index % blocksX : 0, bz = blocksX ? index / blocksX : 0;
    out[0] = (float(bx * blockCellsX) - float(blocksX * blockCellsX) * 0.5f) * cellSize;
    out[1] = (float(bz * blockCellsZ) - float(blocksZ * blockCellsZ) * 0.5f) * cellSize;
    out[2] = float(blockCellsX) * cellSize;
    out[3] = float(blockCellsZ) * cellSize;
}

void ZPProgressiveMesh::BindTextureLayer(uint32_t stage, uint8_t value)
{
    PmsDrawResources* draw = DrawResources();
    if (!draw || value >= textures.size())
        return;
    if (draw->textures.size() < textures.size())
        draw->textures.resize(textures.size());
    PmsDrawResources::LayerTexture& layer = draw->textures[value];
    const CString& file = textures[value]->file;
    if (layer.texture && strcasecmp(layer.file.GetText(), file.GetText()) != 0)
        ReleaseTexture(layer.texture);
    GENERAL_TEXTURE*& texture = layer.texture;
    if (!texture)
    {
        layer.file = file;
        const int32_t category = g_graphics->GetTextureCategory();
        g_graphics->SetTextureCategory(3);
        texture = g_graphics->LoadTexture(file.GetText(), nullptr, false, true);
        g_graphics->SetTextureCategory(category);
        // A texture that cannot be loaded draws white rather than whatever
        // the stage held.
        if (!texture)
        {
            texture = g_graphics->GetDefaultTexture();
            if (texture)
                texture->AddRef();
        }
    }
    if (texture)
        g_graphics->SetTexture(texture, stage);
}

bool ZPProgressiveMesh::IsInFrustum(const Frustum& frustum)
{
    return !blocks.empty() && frustum.TestBox(bounds, false);
}

void ZPProgressiveMesh::Render()
{
    PmsDrawResources* draw = DrawResources();
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!draw || !device)
        return;
    ZP_GEOMETRY* g = geometry ? geometry : g_geometry;
    const PmsLight light = MainLight(g);
    device->SetVertexShaderConstantF(57, light.direction, 1);
    device->SetVertexShaderConstantF(21, light.ambient, 1);
    device->SetVertexShaderConstantF(22, light.colour, 1);
    g_graphics->SetWorldMatrix(worldMatrix);
    const bool fog = dwflags & (1u << 10);
    if (fog)
        g_graphics->BeginTechnique("fog", -1);
    for (auto& block : blocks)
    {
        if (block->batches.empty() && block->Active())
        {
            block->RebuildBatches();
            block->BuildAllBatchGeometry();
        }
        if (block->showCellMask && block->maskVertices.empty())
            block->BuildMaskGeometry();
        block->Render();
    }
    if (fog)
        g_graphics->EndTechnique("fog", -1);
    // The editing tools act while the terrain is drawn.
    const PmsToolInput input = ReadToolInput();
    UpdateCellReadout(input.overGui);
    ApplyToolInput(input);
}

bool ZPPmsBlock::Render()
{
    PmsDrawResources* draw = owner ? owner->DrawResources() : nullptr;
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!draw || !device || !draw->declaration.GetDeclaration() || !Active())
        return false;
    OrientedBox box = bounds;
    box.SetTransform(owner->worldMatrix);
    if (!g_graphics->GetFrustum().TestBox(box, false))
        return false;
    Matrix4 wvp = MatrixMultiply(MatrixMultiply(owner->worldMatrix, g_graphics->GetViewMatrix()),
                                 g_graphics->GetProjectionMatrix());
    MatrixTranspose(wvp);
    device->SetVertexShaderConstantF(9, wvp.m, 4);
    float transform[4];
    owner->GetBlockTextureTransform(index, transform);
    device->SetVertexShaderConstantF(77, transform, 1);
    const PmsLight light = MainLight(owner->geometry ? owner->geometry : g_geometry);
    const uint32_t packed = g_graphics->GetRenderParamsRef().ambientColor;
    const float ambient[4] = {light.found ? float((packed >> 16) & 0xFFu) / 255.0f : 0.1f,
                              light.found ? float((packed >> 8) & 0xFFu) / 255.0f : 0.1f,
                              light.found ? float(packed & 0xFFu) / 255.0f : 0.1f, 1.0f};
    device->SetVertexShaderConstantF(57, light.direction, 1);
    device->SetVertexShaderConstantF(21, ambient, 1);
    device->SetVertexShaderConstantF(22, light.colour, 1);
    // Shadows need the geometry service's shadow texture matrix, which it
    // does not offer: blocks draw unshadowed.
    const int vs = lightmapEnabled ? 1 : 0;
    if (!draw->vertexShaders[vs])
        return false;
    draw->declaration.Apply();
    g_graphics->SetVertexShader(draw->vertexShaders[vs]);
    GENERAL_TEXTURE* lightmap = nullptr;
    if (lightmapEnabled && lightmapTexture)
        lightmap = lightmapTexture;
    else if (lightmapEnabled)
    {
        if (draw->lightmaps.size() <= index)
            draw->lightmaps.resize(size_t(index) + 1, nullptr);
        GENERAL_TEXTURE*& slot = draw->lightmaps[index];
        if (!slot)
        {
            if (!lightmapName.IsEmpty())
                slot = g_graphics->LoadTexture(lightmapName.GetText(), nullptr, true, true);
            if (!slot && (slot = g_graphics->GetDefaultTexture()) != nullptr)
                slot->AddRef();
        }
        lightmap = slot;
    }
    ZP_GEOMETRY* g = owner->geometry ? owner->geometry : g_geometry;
    if (g)
        g->SetFillMode(false); // the terrain is never the selected object here
    for (auto& batch : batches)
    {
        if (batch->vertices.empty() || batch->indexes.empty())
            continue;
        if (!batch->program)
        {
            batch->program = g_graphics->LoadPixelShader(batch->pixelShader.GetText(), "");
        }
        if (!batch->program || !batch->program->HasShader())
            continue;
        g_graphics->SetPixelShader(batch->program);
        const uint32_t n = uint32_t(batch->layers.size());
        for (uint32_t k = 0; k < n; ++k)
        {
            if (useChecker && k == 0)
            {
                if (!draw->checker)
                    draw->checker = g_graphics->LoadTexture("checker", nullptr, false, true);
                if (draw->checker)
                    g_graphics->SetTexture(draw->checker, 0);
                continue;
            }
            owner->BindTextureLayer(k, batch->layers[k]);
        }
        if (lightmap)
        {
            g_graphics->SetSamplerState(n, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            g_graphics->SetSamplerState(n, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            g_graphics->SetTexture(lightmap, n);
        }
        g_graphics->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, batch->vertexCount, batch->triangleCount,
                                           batch->indexes.data(), true, batch->vertices.data(),
                                           uint32_t(sizeof(PmsBlockVertex)));
        if (lightmap)
        {
            g_graphics->SetSamplerState(n, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            g_graphics->SetSamplerState(n, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        }
    }
    if (g)
        g->SetFillMode(true);
    if (showCellMask && draw->maskShader && !maskVertices.empty())
    {
        g_graphics->BeginTechnique("pmmask", draw->maskTechnique);
        g_graphics->SetVertexShader(draw->vertexShaders[0]);
        g_graphics->SetTexture(nullptr, 0);
        g_graphics->SetPixelShader(draw->maskShader);
        g_graphics->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(maskVertices.size()),
                                           uint32_t(maskIndexes.size() / 3), maskIndexes.data(), true,
                                           maskVertices.data(), uint32_t(sizeof(PmsBlockVertex)));
        g_graphics->EndTechnique("pmmask", draw->maskTechnique);
    }
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
    return true;
}
