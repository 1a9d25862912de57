// The sculpted terrain drawn on the gl back end (Mesa llvmpipe headless):
// 4 x 4 blocks of 16 x 16 cells painted with four textures, drawn in its
// batches (one draw a distinct corner-value set of a block), beside the same
// triangles drawn as one plain indexed mesh with one texture and the
// one-layer programs.
#include "bench_graphics_service.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

BenchServiceOptions PmsFrameOptions()
{
    BenchServiceOptions options;
    options.width = 512;
    options.height = 384;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    return options;
}

// Three ground textures besides the checker, painted in overlapping circles
// so that blocks hold cells of one to four layers.
void PaintPmsTerrain(ZPProgressiveMesh& mesh)
{
    mesh.AddTexture("Resources\\Textures\\Terrain\\grass.tga");
    mesh.AddTexture("Resources\\Textures\\Terrain\\flowers.tga");
    mesh.AddTexture("Resources\\Textures\\Terrain\\rock.tga");
    mesh.PaintTexture(1, 20.0f, 20.0f, 14.0f);
    mesh.PaintTexture(2, 40.0f, 28.0f, 12.0f);
    mesh.PaintTexture(3, 30.0f, 44.0f, 10.0f);
    mesh.RebuildAllBlocks();
}

// finish lets go of what draw made while the service still runs.
template <class Draw, class Finish>
void RunPmsFrames(benchmark::State& state, const Draw& draw, const Finish& finish)
{
    WithGraphicsService(state, PmsFrameOptions(), [&](ZP_GRAPHICS& graphics) {
        ZPProgressiveMesh mesh(nullptr);
        mesh.SetBlocksLightmapped(false);
        PaintPmsTerrain(mesh);
        graphics.SetCameraLookAt(Vector3(0.0f, 40.0f, -45.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0, 1, 0));
        IDirect3DDevice9* device = graphics.GetDevice();
        uint32_t batches = 0;
        for (auto& block : mesh.blocks)
            batches += uint32_t(block->batches.size());
        state.counters["batches"] = double(batches);
        auto frame = [&] {
            graphics.BeginScene();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0096FFu, 1.0f, 0);
            draw(graphics, mesh);
            graphics.EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
            FinishGlDevice(device);
        };
        // The first frame compiles the programs and loads the textures.
        frame();
        for (auto _ : state)
            frame();
        finish();
    });
}

void BM_PmsDrawBatched(benchmark::State& state)
{
    RunPmsFrames(state, [](ZP_GRAPHICS&, ZPProgressiveMesh& mesh) { mesh.Render(); }, [] {});
}
BENCHMARK(BM_PmsDrawBatched)->Unit(benchmark::kMillisecond);

// The floor: every cell's quad of every block in one vertex array and one
// index array, one draw with the one-layer programs and the first texture.
void BM_PmsDrawOneMesh(benchmark::State& state)
{
    std::vector<PmsBlockVertex> vertices;
    std::vector<uint32_t> indexes;
    ShaderProgram* vs = nullptr;
    ShaderProgram* ps = nullptr;
    std::unique_ptr<ZPVertexDecl> decl;
    RunPmsFrames(state, [&](ZP_GRAPHICS& graphics, ZPProgressiveMesh& mesh) {
        if (!decl)
        {
            for (auto& block : mesh.blocks)
                for (auto& batch : block->batches)
                {
                    const uint32_t base = uint32_t(vertices.size());
                    vertices.insert(vertices.end(), batch->vertices.begin(), batch->vertices.end());
                    for (uint32_t i : batch->indexes)
                        indexes.push_back(base + i);
                }
            static const D3DVERTEXELEMENT9 elements[] = {
                {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                D3DDECL_END(),
            };
            decl = std::make_unique<ZPVertexDecl>();
            decl->Create(elements);
            vs = graphics.LoadVertexShader("system\\shaders\\PMSculpt.fx", "");
            ps = graphics.LoadPixelShader("system\\shaders\\PMSculptPS1.fx", "");
        }
        Matrix4 wvp = MatrixMultiply(graphics.GetViewMatrix(), graphics.GetProjectionMatrix());
        MatrixTranspose(wvp);
        IDirect3DDevice9* device = graphics.GetDevice();
        device->SetVertexShaderConstantF(9, wvp.m, 4);
        decl->Apply();
        graphics.SetVertexShader(vs);
        graphics.SetPixelShader(ps);
        mesh.BindTextureLayer(0, 1);
        graphics.DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(vertices.size()), uint32_t(indexes.size() / 3),
                                        indexes.data(), true, vertices.data(), uint32_t(sizeof(PmsBlockVertex)));
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
    }, [&] {
        if (vs)
            vs->Release();
        if (ps)
            ps->Release();
        decl.reset();
    });
}
BENCHMARK(BM_PmsDrawOneMesh)->Unit(benchmark::kMillisecond);

} // namespace
