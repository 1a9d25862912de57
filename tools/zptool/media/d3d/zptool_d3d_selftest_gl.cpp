// zptool d3d selftest --backend gl: the checks only the gl back end makes: its
// programs in the layer's compiled form, Direct3D 9's pixel centres and its
// culling winding, drawn and read back.
#include "zptool_d3d.h"
#include "zptool_d3d_held.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_program_record.h"

#include "kit/gl_kit.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Vertex = GlKit::Vertex;

// Draws with a small pair of GLSL programs, packed in the layer's own record form, and compares
// the pixels read back with colours worked out on the CPU. Each check opens its own Rig, which
// makes the device, the declaration and both programs and binds them, so no device state passes
// from one check to the next. After that a check sets only what it varies: the pixel program's
// switch, a texture or the cull mode. A check gives false with a reason, and the table at the end
// lists the checks under the gl back end.
const char kVertexGlsl[] = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform vec4 vs_c[1];
out vec4 v_color;
out vec2 v_uv;
void main()
{
    gl_Position = vec4(a_position.x * vs_c[0].x - 1.0, 1.0 - a_position.y * vs_c[0].y, a_position.z, 1.0);
    v_color = a_color;
    v_uv = a_uv;
}
)";

// The switch ps_b[0] chooses between the texture and the vertex colour, so one program serves both
// the texel check and the winding check.
const char kPixelGlsl[] = R"(
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D ps_s0;
uniform bool ps_b[1];
layout(location = 0) out vec4 ps_color;
void main() { ps_color = ps_b[0] ? texture(ps_s0, v_uv) : v_color; }
)";

// A 64 x 48 device with the check's programs bound.
struct Rig
{
    // Declared first and so destroyed last, after the declaration and programs made from it.
    Held<IDirect3DDevice9> device;
    Held<IDirect3DVertexDeclaration9> declaration;
    Held<IDirect3DVertexShader9> vertex;
    Held<IDirect3DPixelShader9> pixel;

    bool Open(D3DSelftestContext& context, std::string& reason)
    {
        SELFTEST_TRUE(GlKit::CreateDevice(context.d3d, 64, 48, device.Out()) == D3D_OK, "no device");
        ProgramRecord ps;
        ps.stage = ProgramStage::Pixel;
        ps.glsl = kPixelGlsl;
        ps.bools = {0, 1};
        // Has to match the GLSL above: sampler 0 is the 2D sampler ps_s0.
        ps.samplers = {{0, SamplerKind::Texture2D}};
        vertexBytes = GlKit::ProgramBytes(ProgramStage::Vertex, kVertexGlsl, true, GlKit::VertexInputs());
        pixelBytes = WriteProgramRecord(ps);
        SELFTEST_TRUE(device->CreateVertexDeclaration(GlKit::VertexElements(), declaration.Out()) == D3D_OK,
                      "no declaration");
        // The call takes no byte count, so the layer must find the record's extent from the bytes
        // themselves.
        SELFTEST_TRUE(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vertexBytes.data()), vertex.Out()) ==
                          D3D_OK,
                      "the vertex program in the compiled form was refused");
        SELFTEST_TRUE(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pixelBytes.data()), pixel.Out()) ==
                          D3D_OK,
                      "the pixel program in the compiled form was refused");
        device->SetVertexDeclaration(declaration.p);
        device->SetVertexShader(vertex.p);
        device->SetPixelShader(pixel.p);
        // Factors from pixels to clip space. With 2/64, x = 0 gives -1, x = 32 gives 0 and x = 64
        // gives 1; y runs the other way, so row 0 is at the top.
        const float screen[4] = {2.0f / 64.0f, 2.0f / 48.0f, 0.0f, 0.0f};
        device->SetVertexShaderConstantF(0, screen, 1);
        return true;
    }

    // Reads the whole back buffer again on every call. A failed read or a point outside gives 0,
    // which cannot pass for a drawn pixel, as the colours the checks draw have alpha 0xff.
    DWORD Pixel(UINT x, UINT y)
    {
        std::vector<uint32_t> pixels;
        UINT width = 0;
        UINT height = 0;
        if (!GlKit::ReadBackBuffer(device.p, pixels, width, height) || x >= width || y >= height)
            return 0;
        return pixels[size_t(y) * width + x];
    }

    // Kept after Open because the program check compares the record's size and offers the same
    // bytes as a pixel program.
    std::vector<uint8_t> vertexBytes;
    std::vector<uint8_t> pixelBytes;
};

bool ProgramsTakeTheCompiledForm(D3DSelftestContext& context, std::string& reason)
{
    Rig rig;
    if (!rig.Open(context, reason))
        return false;
    // A null buffer asks Direct3D 9 for the size alone.
    UINT size = 0;
    SELFTEST_TRUE(rig.vertex->GetFunction(nullptr, &size) == D3D_OK && size == rig.vertexBytes.size(),
                  "GetFunction does not give the record's size");
    // The record carries its stage, so a vertex record must be refused here although it is well
    // formed.
    Held<IDirect3DPixelShader9> wrongKind;
    SELFTEST_TRUE(rig.device->CreatePixelShader(reinterpret_cast<const DWORD*>(rig.vertexBytes.data()),
                                                wrongKind.Out()) == D3DERR_INVALIDCALL,
                  "a vertex record was taken as a pixel program");
    const DWORD tokens[] = {0xFFFE0200, 0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
    Held<IDirect3DVertexShader9> fromTokens;
    SELFTEST_TRUE(rig.device->CreateVertexShader(tokens, fromTokens.Out()) == D3DERR_INVALIDCALL,
                  "token bytes were taken for a compiled record");
    // GetVertexShader adds a reference to the program it gives, hence the Release below.
    IDirect3DVertexShader9* bound = nullptr;
    SELFTEST_TRUE(rig.device->GetVertexShader(&bound) == D3D_OK && bound == rig.vertex.p,
                  "GetVertexShader did not give the bound program");
    bound->Release();
    return true;
}

bool TexelsLandOnTheirPixels(D3DSelftestContext& context, std::string& reason)
{
    Rig rig;
    if (!rig.Open(context, reason))
        return false;
    Held<IDirect3DTexture9> texture;
    SELFTEST_TRUE(rig.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr) ==
                      D3D_OK,
                  "no texture");
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
        {
            // Red tells the column and green the row, so each texel is distinct: texel (2, 3) is
            // 0xff80c011.
            DWORD texel = 0xff000000u | (x * 0x40) << 16 | (y * 0x40) << 8 | 0x11;
            // Rows are stepped by Pitch, which may be wider than the 16 bytes of four texels.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
        }
    texture->UnlockRect(0);
    const BOOL textured = TRUE;
    rig.device->SetPixelShaderConstantB(0, &textured, 1);
    rig.device->SetTexture(0, texture.p);
    // With linear filtering a sample off the texel's centre mixes in its neighbours, so even a
    // half-pixel shift breaks the exact comparison below.
    rig.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    rig.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    rig.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Corners half a pixel up and left, as Direct3D 9 maps a texture 1:1.
    Vertex a{9.5f, 9.5f, 0.5f, 1, 0, 0, 0};
    Vertex b{13.5f, 9.5f, 0.5f, 1, 0, 1, 0};
    Vertex c{9.5f, 13.5f, 0.5f, 1, 0, 0, 1};
    Vertex d{13.5f, 13.5f, 0.5f, 1, 0, 1, 1};
    // Both triangles run clockwise on the screen, which the default cull mode keeps. Direct3D 9
    // has pixel centres on whole coordinates, so 9.5 to 13.5 covers pixels 10 to 13, and pixel 10
    // samples u = 0.5 / 4 = 0.125, the middle of texel 0.
    Vertex quad[6] = {a, b, c, c, b, d};
    rig.device->BeginScene();
    SELFTEST_TRUE(rig.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex)) == D3D_OK,
                  "the draw failed");
    rig.device->EndScene();
    rig.device->SetTexture(0, nullptr);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
        {
            DWORD wanted = 0xff000000u | (x * 0x40) << 16 | (y * 0x40) << 8 | 0x11;
            SELFTEST_TRUE(rig.Pixel(10 + x, 10 + y) == wanted,
                          "texel " + std::to_string(x) + "," + std::to_string(y) + " is not on its pixel");
        }
    // Columns 9 and 14 lie just beside the quad and must still hold the clear colour 0.
    SELFTEST_TRUE(rig.Pixel(9, 10) == 0 && rig.Pixel(14, 10) == 0, "the quad spills out of its pixels");
    return true;
}

bool CullingFollowsDirect3DWinding(D3DSelftestContext& context, std::string& reason)
{
    Rig rig;
    if (!rig.Open(context, reason))
        return false;
    const BOOL plain = FALSE;
    rig.device->SetPixelShaderConstantB(0, &plain, 1);
    Vertex a{4, 4, 0.5f, 1, 0xff00ff00, 0, 0};
    Vertex b{40, 4, 0.5f, 1, 0xff00ff00, 0, 0};
    Vertex c{4, 40, 0.5f, 1, 0xff00ff00, 0, 0};
    struct Row
    {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    // The cull mode names the winding that is dropped: D3DCULL_CCW keeps clockwise triangles and
    // D3DCULL_CW keeps the others.
    const Row rows[] = {{D3DCULL_CCW, true, true}, {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},
                        {D3DCULL_CW, false, true}, {D3DCULL_NONE, false, true}};
    for (const Row& row : rows)
    {
        rig.device->SetRenderState(D3DRS_CULLMODE, row.cull);
        rig.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        // With y pointing down, a, b, c goes right and then down to the left, which is clockwise;
        // swapping b and c reverses it.
        Vertex triangle[3] = {a, row.clockwise ? b : c, row.clockwise ? c : b};
        rig.device->BeginScene();
        rig.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex));
        rig.device->EndScene();
        // Pixel (10, 10) is well inside: the long edge runs where x + y = 44, and here the sum is
        // 20.
        bool drawn = rig.Pixel(10, 10) == 0xff00ff00;
        SELFTEST_TRUE(drawn == row.drawn, "cull mode " + std::to_string(row.cull) +
                                              (row.clockwise ? " on a clockwise" : " on a counter-clockwise") +
                                              " triangle " + (drawn ? "drew it" : "dropped it"));
    }
    return true;
}

D3DSelftestCheck g_glChecks[] = {
    {"gl-programs", "gl", &ProgramsTakeTheCompiledForm},
    {"gl-pixel-centres", "gl", &TexelsLandOnTheirPixels},
    {"gl-winding", "gl", &CullingFollowsDirect3DWinding},
};

} // namespace
