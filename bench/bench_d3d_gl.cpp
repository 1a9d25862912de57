// The gl back end on a headless context: draw calls, texture uploads and
// read-back.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// One corner as the device reads it: 16 bytes of position, then the colour at offset 16, 20 bytes
// in all. The vertex declaration in BenchDevice depends on this layout, so a changed field has to
// be matched there.
struct Vertex
{
    float x, y, z, w;
    D3DCOLOR color;
};

// Turns pixel positions into clip space, with 2 / width and 2 / height in vs_c[0]. On a 256-wide
// target x = 64 becomes 64 * 2 / 256 - 1 = -0.5; y is flipped, so row 0 lands at the top.
const char kVertexGlsl[] = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_color;
uniform vec4 vs_c[1];
out vec4 v_color;
void main()
{
    gl_Position = vec4(a_position.x * vs_c[0].x - 1.0, 1.0 - a_position.y * vs_c[0].y, a_position.z, 1.0);
    v_color = a_color;
}
)";

const char kPixelGlsl[] = R"(
in vec4 v_color;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = v_color; }
)";

// A device of the given size with a colour program bound.
class BenchDevice
{
public:
    BenchDevice(UINT width, UINT height)
    {
        d3d = Direct3DCreate9Backend("gl");
        // An early return leaves the remaining pointers null, which Ok() reports and the
        // destructor skips.
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                              &device) != D3D_OK)
            return;
        static const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END(),
        };
        ProgramRecord vertex;
        vertex.stage = ProgramStage::Vertex;
        vertex.glsl = kVertexGlsl;
        // The float range and the last number of each input have to agree with kVertexGlsl: one
        // vs_c entry, a_position at location 0, a_color at location 1.
        vertex.floats = {0, 1};
        vertex.inputs = {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_COLOR, 0, 1}};
        ProgramRecord pixel;
        pixel.stage = ProgramStage::Pixel;
        pixel.glsl = kPixelGlsl;
        std::vector<uint8_t> vs = WriteProgramRecord(vertex);
        std::vector<uint8_t> ps = WriteProgramRecord(pixel);
        device->CreateVertexDeclaration(elements, &declaration);
        device->CreateVertexShader(reinterpret_cast<const DWORD*>(vs.data()), &vertexShader);
        device->CreatePixelShader(reinterpret_cast<const DWORD*>(ps.data()), &pixelShader);
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixelShader);
        const float screen[4] = {2.0f / float(width), 2.0f / float(height), 0.0f, 0.0f};
        device->SetVertexShaderConstantF(0, screen, 1);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }
    ~BenchDevice()
    {
        // Objects made by the device go first, then the device, then the d3d that created it.
        for (IUnknown* object : std::initializer_list<IUnknown*>{pixelShader, vertexShader, declaration, device, d3d})
            if (object)
                object->Release();
    }
    bool Ok() const { return device && pixelShader && vertexShader; }

    // A small quad somewhere on a 64-wide grid, as a triangle list.
    static void Quad(Vertex* out, int index)
    {
        // Cells are 4 pixels wide and quads 3, so neighbours do not touch. Index 130 gives column
        // 2 and row 2, hence x = 8 and y = 8; after 4096 quads the grid starts over. The last cell
        // ends at 63 * 4 + 3 = 255, inside a 256 x 256 target.
        float x = float(index % 64) * 4.0f;
        float y = float((index / 64) % 64) * 4.0f;
        // The unsigned product wraps at 32 bits and its top 24 bits become the colour under full
        // alpha: index 1 gives 0xff9e3779.
        D3DCOLOR color = 0xff000000u | uint32_t(index * 2654435761u >> 8);
        Vertex a{x, y, 0.5f, 1, color};
        Vertex b{x + 3, y, 0.5f, 1, color};
        Vertex c{x, y + 3, 0.5f, 1, color};
        Vertex d{x + 3, y + 3, 0.5f, 1, color};
        // Both triangles share the edge from b to c and wind the same way, so culling treats them
        // alike.
        Vertex quad[6] = {a, b, c, c, b, d};
        // One copy writes all 120 bytes and reads nothing from out, which may be locked write-only
        // buffer memory.
        std::memcpy(out, quad, sizeof quad);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

// Each iteration one DrawPrimitiveUP of one quad; the frame is finished (and
// waited for) every 1000 draws so GL's queue stays bounded.
void DrawPrimitiveUpQuads(benchmark::State& state)
{
    BenchDevice bench(256, 256);
    if (!bench.Ok())
    {
        state.SkipWithError("no gl device");
        return;
    }
    Vertex quad[6];
    int index = 0;
    bench.device->BeginScene();
    for (auto _ : state)
    {
        BenchDevice::Quad(quad, index++);
        bench.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
        if (index % 1000 == 0)
        {
            bench.device->EndScene();
            bench.device->Present(nullptr, nullptr, nullptr, nullptr);
            bench.device->BeginScene();
        }
    }
    // A scene is open here whatever the iteration count, since each Present in the loop is
    // followed by a BeginScene.
    bench.device->EndScene();
    state.counters["draws_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DrawPrimitiveUpQuads);

// Each iteration fills one quad of a dynamic buffer (DISCARD when it wraps,
// NOOVERWRITE otherwise) and draws it.
void DrawDiscardBufferQuads(benchmark::State& state)
{
    BenchDevice bench(256, 256);
    if (!bench.Ok())
    {
        state.SkipWithError("no gl device");
        return;
    }
    constexpr UINT kQuads = 1024;
    IDirect3DVertexBuffer9* buffer = nullptr;
    bench.device->CreateVertexBuffer(kQuads * 6 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                     D3DPOOL_DEFAULT, &buffer, nullptr);
    bench.device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    UINT slot = 0;
    int index = 0;
    bench.device->BeginScene();
    for (auto _ : state)
    {
        void* data = nullptr;
        // DISCARD asks for fresh memory when slot 0 comes round, since earlier draws may still
        // read the old contents. NOOVERWRITE promises that no pending draw uses the locked range,
        // which holds because slots only move forward between discards. Slot 3 locks 120 bytes at
        // offset 360 and draws from vertex 18.
        buffer->Lock(slot * 6 * sizeof(Vertex), 6 * sizeof(Vertex), &data,
                     slot == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
        BenchDevice::Quad(static_cast<Vertex*>(data), index++);
        buffer->Unlock();
        bench.device->DrawPrimitive(D3DPT_TRIANGLELIST, slot * 6, 2);
        slot = (slot + 1) % kQuads;
        // The frame ends where the buffer wraps, so a full one covers 1024 draws and the next lock
        // is a DISCARD.
        if (slot == 0)
        {
            bench.device->EndScene();
            bench.device->Present(nullptr, nullptr, nullptr, nullptr);
            bench.device->BeginScene();
        }
    }
    bench.device->EndScene();
    bench.device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
    state.counters["draws_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DrawDiscardBufferQuads);

// Spreads the texture once over the 16 x 16 target. gl_FragCoord holds pixel centres, so the first
// column samples at 0.5 / 16 = 0.03125.
const char kTexturedPixelGlsl[] = R"(
in vec4 v_color;
uniform sampler2D ps_s0;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = v_color * texture(ps_s0, gl_FragCoord.xy / 16.0); }
)";

// Lock, fill and unlock level 0 of a managed texture, then draw a quad that
// samples it and wait until the draw is done: the time of getting new texels
// to where a draw reads them, whether the back end sends them at the unlock
// or at the draw.
void TextureUpload(benchmark::State& state, D3DFORMAT format)
{
    BenchDevice bench(16, 16);
    if (!bench.Ok())
    {
        state.SkipWithError("no gl device");
        return;
    }
    ProgramRecord pixel;
    pixel.stage = ProgramStage::Pixel;
    pixel.glsl = kTexturedPixelGlsl;
    pixel.samplers = {{0, SamplerKind::Texture2D}};
    std::vector<uint8_t> ps = WriteProgramRecord(pixel);
    IDirect3DPixelShader9* textured = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DQuery9* done = nullptr;
    bench.device->CreatePixelShader(reinterpret_cast<const DWORD*>(ps.data()), &textured);
    bench.device->CreateQuery(D3DQUERYTYPE_EVENT, &done);
    // The texture is created last, so on failure only the shader and the query may need releasing.
    if (!textured || !done ||
        bench.device->CreateTexture(256, 256, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
    {
        state.SkipWithError("no textured program, event query or texture");
        for (IUnknown* object : std::initializer_list<IUnknown*>{textured, done})
            if (object)
                object->Release();
        return;
    }
    bench.device->SetPixelShader(textured);
    bench.device->SetTexture(0, texture);
    const Vertex a{0, 0, 0.5f, 1, 0xffffffffu};
    const Vertex b{16, 0, 0.5f, 1, 0xffffffffu};
    const Vertex c{0, 16, 0.5f, 1, 0xffffffffu};
    const Vertex d{16, 16, 0.5f, 1, 0xffffffffu};
    const Vertex quad[6] = {a, b, c, c, b, d};
    // DXT1 packs a 4 x 4 block into 8 bytes, half a byte per texel: 32,768 bytes against 262,144
    // for A8R8G8B8. The single memset needs the rows to lie end to end.
    size_t bytes = format == D3DFMT_DXT1 ? 256 * 256 / 2 : 256 * 256 * 4;
    uint8_t value = 0;
    int64_t unfinished = 0;
    for (auto _ : state)
    {
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // A new fill value each pass makes the texels differ from the last upload; it returns to 0
        // after 255.
        std::memset(locked.pBits, value++, bytes);
        texture->UnlockRect(0);
        bench.device->BeginScene();
        bench.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
        bench.device->EndScene();
        // The event completes after the commands issued before it, so S_OK from GetData means the
        // draw is finished. The FLUSH flag pushes queued commands out; without it the loop could
        // spin on work not yet submitted.
        done->Issue(D3DISSUE_END);
        HRESULT result;
        while ((result = done->GetData(nullptr, 0, D3DGETDATA_FLUSH)) == S_FALSE)
        {
        }
        // The wait ends on success or on an error; errors are counted here and reported after the
        // loop.
        unfinished += result != S_OK;
    }
    if (unfinished)
        state.SkipWithError("the event query failed");
    bench.device->SetTexture(0, nullptr);
    bench.device->SetPixelShader(bench.pixelShader);
    for (IUnknown* object : std::initializer_list<IUnknown*>{texture, done, textured})
        object->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
// Beside their floors in bench_texture_upload_floor.cpp.
BENCHMARK_CAPTURE(TextureUpload, A8R8G8B8_256, D3DFMT_A8R8G8B8)->Name("TextureUpload/A8R8G8B8_256/engine");
BENCHMARK_CAPTURE(TextureUpload, DXT1_256, D3DFMT_DXT1)->Name("TextureUpload/DXT1_256/engine");

// GetRenderTargetData of a 1280 x 720 back buffer into system memory.
void ReadBack720p(benchmark::State& state)
{
    BenchDevice bench(1280, 720);
    if (!bench.Ok())
    {
        state.SkipWithError("no gl device");
        return;
    }
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    bench.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // GetRenderTargetData needs a system-memory surface of the same size and format as its source.
    bench.device->CreateOffscreenPlainSurface(1280, 720, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    DWORD colour = 0xff000000;
    for (auto _ : state)
    {
        // The changing colour gives the back buffer new contents, so each copy depends on
        // rendering from its own iteration.
        bench.device->Clear(0, nullptr, D3DCLEAR_TARGET, colour++, 1.0f, 0);
        bench.device->GetRenderTargetData(back, copy);
    }
    copy->Release();
    back->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * 1280 * 720 * 4);
}
BENCHMARK(ReadBack720p);

} // namespace
