// Shader compile time without and with the compiled-shader cache: HLSL to a
// program, against taking the program from its stored bytes (what the cache
// keeps: the constant table and the record the device creates the shader
// from); and linking a fragment list.
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_shader.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// bones.x picks one of 20 matrices at run time, so the compile has to handle indexed constants
// besides plain transforms and lighting.
const char kVertex[] = R"(
float4x4 mFixedTransform;
float4x3 mWorldArrayTranspose[20];
float4 vLightDir;
float4 vColor;
struct VS_OUTPUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VS_OUTPUT vs_main(float4 pos : POSITION, float3 normal : NORMAL, float4 bones : BLENDINDICES,
                  float2 uv : TEXCOORD0)
{
    VS_OUTPUT o;
    float3 p = mul(pos, mWorldArrayTranspose[bones.x]);
    float3 n = mul(normal, (float3x3)mWorldArrayTranspose[bones.x]);
    o.pos = mul(float4(p, 1), mFixedTransform);
    o.uv = uv;
    o.color = vColor * saturate(dot(n, vLightDir.xyz));
    return o;
}
)";

// sScene is tied to register s0. vGrayscaleFactors.x blends from the coloured result at 0 to its
// grey at 1.
const char kPixel[] = R"(
float4 vGrayscaleFactors;
sampler2D sScene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0, float4 color : COLOR0) : COLOR
{
    float4 c = tex2D(sScene, uv) * color;
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(lerp(c.rgb, g.xxx, vGrayscaleFactors.x), c.a);
}
)";

// The r_normal semantic joins two fragments: what fsh_transform writes to n is what fsh_light
// reads. fsh_uv stands apart and only passes the coordinates through.
const char kFragments[] = R"(
float4x4 mFixedTransform;
float4 vLightDir;
float4 vLightColor;
void fsh_transform(float4 pos : POSITION, float3 normal : NORMAL, out float4 opos : POSITION,
                   out float3 n : r_normal)
{
    opos = mul(pos, mFixedTransform);
    n = normal;
}
void fsh_light(float3 n : r_normal, out float4 color : COLOR0)
{
    color = vLightColor * saturate(dot(n, vLightDir.xyz));
}
void fsh_uv(float2 uv : TEXCOORD0, out float2 ouv : TEXCOORD0) { ouv = uv; }
)";

// Compiles once and copies the program into DWORDs, the form in which FromStoredBytes reads it. A
// compile that leaves shader null yields an empty vector, which the caller takes as failure.
std::vector<DWORD> Compiled(const char* source, const char* entry, const char* profile)
{
    ID3DXBuffer* shader = nullptr;
    D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, entry, profile, 0, &shader, nullptr,
                      nullptr);
    std::vector<DWORD> words;
    if (shader != nullptr)
    {
        // Rounds up to whole words: 10 bytes need 3 words, and resize has zeroed the 2 bytes left
        // over.
        words.resize((shader->GetBufferSize() + 3) / 4);
        std::memcpy(words.data(), shader->GetBufferPointer(), shader->GetBufferSize());
        shader->Release();
    }
    return words;
}

// Asks for the constant table too, so that a pass yields the same two things FromStoredBytes reads
// back, the program and its table.
void Compile(benchmark::State& state, const char* source, const char* entry, const char* profile)
{
    for (auto _ : state)
    {
        ID3DXBuffer* shader = nullptr;
        ID3DXConstantTable* table = nullptr;
        HRESULT hr = D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, entry, profile, 0,
                                       &shader, nullptr, &table);
        if (FAILED(hr))
        {
            state.SkipWithError("compile failed");
            return;
        }
        // Both are released inside the loop, so their release is part of the time and they do not
        // pile up over the iterations.
        shader->Release();
        table->Release();
    }
}

// The one compile happens before the loop and is not timed. Each pass then does both halves of
// reading stored bytes: it gets the constant table, and parses the record into a fresh
// ProgramRecord.
void FromStoredBytes(benchmark::State& state, const char* source, const char* entry, const char* profile)
{
    std::vector<DWORD> stored = Compiled(source, entry, profile);
    if (stored.empty())
    {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state)
    {
        ID3DXConstantTable* table = nullptr;
        D3DXGetShaderConstantTable(stored.data(), &table);
        ProgramRecord record;
        std::string error;
        bool ok = ReadProgramRecord(stored.data(), ProgramRecordSize(stored.data()), record, error);
        // Using ok keeps the compiler from dropping the read as unused work.
        benchmark::DoNotOptimize(ok);
        table->Release();
    }
}

void CompileVertexHlsl(benchmark::State& state)
{
    Compile(state, kVertex, "vs_main", "vs_2_0");
}

void CompilePixelHlsl(benchmark::State& state)
{
    Compile(state, kPixel, "ps_main", "ps_2_0");
}

void VertexFromStoredBytes(benchmark::State& state)
{
    FromStoredBytes(state, kVertex, "vs_main", "vs_2_0");
}

void PixelFromStoredBytes(benchmark::State& state)
{
    FromStoredBytes(state, kPixel, "ps_main", "ps_2_0");
}

void LinkFragmentList(benchmark::State& state)
{
    ID3DXFragmentLinker* linker = nullptr;
    ID3DXBuffer* fragments = nullptr;
    D3DXCreateFragmentLinker(nullptr, 0, &linker);
    // AddFragments runs only when gathering succeeded, as || stops at the first failure, so the
    // buffer is not touched when there may be none.
    if (FAILED(D3DXGatherFragments(kFragments, UINT(std::strlen(kFragments)), nullptr, nullptr, 0, &fragments,
                                   nullptr)) ||
        FAILED(linker->AddFragments(static_cast<const DWORD*>(fragments->GetBufferPointer()))))
    {
        state.SkipWithError("gathering failed");
        linker->Release();
        return;
    }
    // From here on the code works through the linker alone, which also supplies the handles.
    fragments->Release();
    // The names must match the functions in kFragments, and the 3 passed to LinkShader must match
    // the length of this array.
    const D3DXHANDLE handles[] = {linker->GetFragmentHandleByName("fsh_transform"),
                                  linker->GetFragmentHandleByName("fsh_light"),
                                  linker->GetFragmentHandleByName("fsh_uv")};
    for (auto _ : state)
    {
        ID3DXBuffer* program = nullptr;
        if (FAILED(linker->LinkShader("vs_2_0", 0, handles, 3, &program, nullptr)))
        {
            state.SkipWithError("link failed");
            // Leaves by break and not by return, so the linker is still released below.
            break;
        }
        program->Release();
    }
    linker->Release();
}

} // namespace

BENCHMARK(CompileVertexHlsl)->Name("D3DXShader/CompileHlsl/Vertex")->Unit(benchmark::kMicrosecond);
BENCHMARK(CompilePixelHlsl)->Name("D3DXShader/CompileHlsl/Pixel")->Unit(benchmark::kMicrosecond);
BENCHMARK(VertexFromStoredBytes)->Name("D3DXShader/FromCache/Vertex")->Unit(benchmark::kMicrosecond);
BENCHMARK(PixelFromStoredBytes)->Name("D3DXShader/FromCache/Pixel")->Unit(benchmark::kMicrosecond);
BENCHMARK(LinkFragmentList)->Name("D3DXShader/LinkFragments/3")->Unit(benchmark::kMicrosecond);
