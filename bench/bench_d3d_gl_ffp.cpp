// The gl back end's fixed-function pipeline on a headless context: writing,
// compiling and linking the programs of a new state key, and draw calls when
// the key changes from one draw to the next.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_gl_probe.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

class FfpBenchDevice
{
public:
    FfpBenchDevice()
    {
        d3d = Direct3DCreate9Backend("gl");
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                              &device) != D3D_OK)
            return;
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        device->SetTexture(0, texture);
        device->SetTexture(1, texture);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    }
    ~FfpBenchDevice()
    {
        for (IUnknown* object : std::initializer_list<IUnknown*>{texture, device, d3d})
            if (object)
                object->Release();
    }

    // Two stages whose operations follow from a number: a key of its own
    // for each of 22 x 22 x 22 numbers.
    void UseKey(unsigned number)
    {
        static const DWORD kOps[] = {
            D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X, D3DTOP_ADD,
            D3DTOP_ADDSIGNED, D3DTOP_ADDSIGNED2X, D3DTOP_SUBTRACT, D3DTOP_ADDSMOOTH, D3DTOP_BLENDDIFFUSEALPHA,
            D3DTOP_BLENDTEXTUREALPHA, D3DTOP_BLENDFACTORALPHA, D3DTOP_BLENDTEXTUREALPHAPM, D3DTOP_BLENDCURRENTALPHA,
            D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTOP_MODULATECOLOR_ADDALPHA, D3DTOP_MODULATEINVALPHA_ADDCOLOR,
            D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTOP_DOTPRODUCT3, D3DTOP_MULTIPLYADD, D3DTOP_LERP};
        constexpr unsigned kCount = sizeof kOps / sizeof kOps[0];
        device->SetTextureStageState(0, D3DTSS_COLOROP, kOps[number % kCount]);
        device->SetTextureStageState(1, D3DTSS_COLOROP, kOps[(number / kCount) % kCount]);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, kOps[(number / kCount / kCount) % kCount]);
    }

    void DrawQuad()
    {
        const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                      {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                      {8, 8, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
};

// Each iteration draws with a key never seen before: the pixel side is
// written, compiled and linked with the vertex side.
void FfpNewKeyGenerateAndLink(benchmark::State& state)
{
    FfpBenchDevice bench;
    if (!bench.device)
    {
        state.SkipWithError("no gl device");
        return;
    }
    bench.device->BeginScene();
    unsigned number = 0;
    for (auto _ : state)
    {
        bench.UseKey(number++);
        bench.DrawQuad();
    }
    bench.device->EndScene();
    GlDeviceCounts counts;
    GetGlDeviceCounts(bench.device, counts);
    state.counters["generated"] = double(counts.generatedPrograms);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(FfpNewKeyGenerateAndLink)->Iterations(300)->Unit(benchmark::kMillisecond);

// Draw calls when the key changes between draws among keys already made.
void FfpDrawsWithChangingKey(benchmark::State& state)
{
    FfpBenchDevice bench;
    if (!bench.device)
    {
        state.SkipWithError("no gl device");
        return;
    }
    const unsigned keys = unsigned(state.range(0));
    bench.device->BeginScene();
    for (unsigned i = 0; i < keys; ++i)
    {
        bench.UseKey(i * 7);
        bench.DrawQuad();
    }
    unsigned number = 0;
    for (auto _ : state)
    {
        bench.UseKey((number++ % keys) * 7);
        bench.DrawQuad();
    }
    bench.device->EndScene();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(FfpDrawsWithChangingKey)->Arg(1)->Arg(2)->Arg(16);

} // namespace

// Draw calls of one key without (0) and with (1) cylindrical wrapping of the
// first coordinate set, which puts a geometry stage in the program.
void FfpDrawsWithWrapping(benchmark::State& state)
{
    FfpBenchDevice bench;
    if (!bench.device)
    {
        state.SkipWithError("no gl device");
        return;
    }
    bench.UseKey(2);
    bench.device->SetRenderState(D3DRS_WRAP0, state.range(0) ? D3DWRAPCOORD_0 | D3DWRAPCOORD_1 : 0);
    bench.device->BeginScene();
    bench.DrawQuad();
    for (auto _ : state)
        bench.DrawQuad();
    bench.device->EndScene();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(FfpDrawsWithWrapping)->Arg(0)->Arg(1);
