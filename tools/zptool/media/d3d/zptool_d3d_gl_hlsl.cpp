// zptool d3d draw hlsl: quads drawn on the gl back end by compiled, linked and
// assembled programs (`zptool d3d draw` hands the "hlsl" scene to this file).
#include "zptool_d3d_draw.h"
#include "zptool_d3d_held.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_shader.h"

#include "kit/gl_kit.h"
#include "kit/png_image.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Draws four textured quads with shader programs made in three ways and writes the resulting
// frame. RunDrawHlsl reads the options and creates the device, DrawHlslScene builds the programs
// and draws, and the frame is then read back and written out. Compiled, linked and assembled bytes
// all go through MakeProgram, which turns them into device shaders. A DrawKit keeps the objects
// alive until the frame has been written. The programs are built before BeginScene, so a failed
// build leaves no open scene.
const char kScenePixel[] = R"(float4 vGrayscaleFactors;
sampler2D sTex : register(s0);
float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    float4 c = tex2D(sTex, uv) * color;
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(lerp(c.rgb, g.xxx, vGrayscaleFactors.x), c.a);
}
)";

// The scene's device objects, released at the end.
struct DrawKit
{
    Held<IDirect3D9> d3d;
    Held<IDirect3DDevice9> device;
    Held<IDirect3DVertexDeclaration9> declaration;
    Held<IDirect3DTexture9> texture;
    std::vector<IUnknown*> held;
    // The body runs before the members are destroyed, so shaders and constant tables are released
    // while the device still exists.
    ~DrawKit()
    {
        for (IUnknown* object : held)
            object->Release();
    }
    template <class T>
    T* Hold(T* object)
    {
        // Takes over the caller's reference without adding one. Null passes through unrecorded, so
        // a failed creation can be handed on directly.
        if (object != nullptr)
            held.push_back(object);
        return object;
    }
};

std::string BufferText(ID3DXBuffer* buffer)
{
    // A failing call may leave no message buffer; the error text is then empty.
    return buffer != nullptr ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
}

// A device program from compiled bytes, with its constant table.
template <class Shader>
Shader* MakeProgram(DrawKit& kit, ID3DXBuffer* bytes, ID3DXConstantTable** table, std::string& error)
{
    Shader* shader = nullptr;
    const DWORD* words = static_cast<const DWORD*>(bytes->GetBufferPointer());
    HRESULT hr;
    if constexpr (std::is_same_v<Shader, IDirect3DVertexShader9>)
        hr = kit.device.p->CreateVertexShader(words, &shader);
    else
        hr = kit.device.p->CreatePixelShader(words, &shader);
    if (FAILED(hr))
        error = "the device refuses a program";
    else if (table != nullptr && FAILED(D3DXGetShaderConstantTable(words, table)))
        error = "a program without a constant table";
    else if (table != nullptr)
        kit.Hold(*table);
    // MakeProgram owns bytes and releases them on success and on failure. This has to come last,
    // since words points into the buffer and the constant table is read from it.
    bytes->Release();
    return kit.Hold(shader);
}

// The shader type alone selects the entry point and profile: vs_main with vs_2_0, or ps_main with
// ps_2_0. The source has to name its function accordingly. On a compile failure the compiler's
// message becomes the error.
template <class Shader>
Shader* CompileProgram(DrawKit& kit, const char* source, ID3DXConstantTable** table, std::string& error)
{
    const bool vertex = std::is_same_v<Shader, IDirect3DVertexShader9>;
    Held<ID3DXBuffer> bytes;
    Held<ID3DXBuffer> errors;
    if (FAILED(D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, vertex ? "vs_main" : "ps_main",
                                 vertex ? "vs_2_0" : "ps_2_0", 0, &bytes.p, &errors.p, nullptr)))
    {
        error = BufferText(errors.p);
        return nullptr;
    }
    // Hands the reference to MakeProgram. If bytes kept the pointer, the buffer would be released
    // twice.
    ID3DXBuffer* taken = bytes.p;
    bytes.p = nullptr;
    return MakeProgram<Shader>(kit, taken, table, error);
}

// Resolves the fragment names to handles and links them into one program for the profile. The
// fragments must have been added to the linker before. bytes is a plain pointer here because
// MakeProgram releases it.
template <class Shader>
Shader* LinkProgram(DrawKit& kit, ID3DXFragmentLinker* linker, const char* profile,
                    std::initializer_list<const char*> names, ID3DXConstantTable** table, std::string& error)
{
    std::vector<D3DXHANDLE> handles;
    for (const char* name : names)
        handles.push_back(linker->GetFragmentHandleByName(name));
    ID3DXBuffer* bytes = nullptr;
    Held<ID3DXBuffer> errors;
    if (FAILED(linker->LinkShader(profile, 0, handles.data(), UINT(handles.size()), &bytes, &errors.p)))
    {
        error = BufferText(errors.p);
        return nullptr;
    }
    return MakeProgram<Shader>(kit, bytes, table, error);
}

// Pixels of the target to clip space as a row-vector matrix.
D3DMATRIX ScreenMatrix(UINT width, UINT height)
{
    // The offsets stand in the last row, as row vectors need. On a 640 by 480 target, pixel (320,
    // 240) gives 320 * 2 / 640 - 1 = 0 and -240 * 2 / 480 + 1 = 0, the centre of the frame.
    D3DMATRIX m{};
    m.m[0][0] = 2.0f / float(width);
    m.m[1][1] = -2.0f / float(height);
    m.m[2][2] = 1.0f;
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    m.m[3][3] = 1.0f;
    return m;
}

// Draws with the programs, texture and constants that are current. The vertices must match the
// declaration set in DrawHlslScene, and two list triangles read six of them.
void DrawQuad(IDirect3DDevice9* device, float left, float top, float right, float bottom, D3DCOLOR color)
{
    std::vector<GlKit::Vertex> quad = GlKit::Quad(left, top, right, bottom, color);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(GlKit::Vertex));
}

bool DrawHlslScene(DrawKit& kit, UINT width, UINT height, std::string& error)
{
    IDirect3DDevice9* device = kit.device.p;
    if (FAILED(device->CreateVertexDeclaration(GlKit::VertexElements(), &kit.declaration.p)) ||
        FAILED(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &kit.texture.p, nullptr)))
    {
        error = "the scene's declaration or texture cannot be made";
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(kit.texture.p->LockRect(0, &locked, nullptr, 0)))
    {
        error = "the scene's texture cannot be filled";
        return false;
    }
    // Red rises to the right from 20 to 200, green rises downwards over the same range, and blue
    // falls from 200 to 80, so each of the 16 texels has its own colour. Rows are found by Pitch,
    // which may exceed 16 bytes.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                0xff000000u | uint32_t(60 * x + 20) << 16 | uint32_t(60 * y + 20) << 8 | uint32_t(200 - 40 * x);
    kit.texture.p->UnlockRect(0);

    ID3DXConstantTable* vsTable = nullptr;
    ID3DXConstantTable* psTable = nullptr;
    ID3DXConstantTable* linkedVsTable = nullptr;
    ID3DXConstantTable* linkedPsTable = nullptr;
    auto* vs = CompileProgram<IDirect3DVertexShader9>(kit, GlKit::kTransformVertexHlsl, &vsTable, error);
    // Compiled only if the vertex program exists, so error keeps the message of the first failure.
    auto* ps = vs ? CompileProgram<IDirect3DPixelShader9>(kit, kScenePixel, &psTable, error) : nullptr;
    if (!vs || !ps)
        return false;
    Held<ID3DXFragmentLinker> linker;
    Held<ID3DXBuffer> gathered;
    D3DXCreateFragmentLinker(device, 0, &linker.p);
    if (FAILED(D3DXGatherFragments(GlKit::kQuadFragmentsHlsl, UINT(std::strlen(GlKit::kQuadFragmentsHlsl)), nullptr, nullptr, 0,
                                   &gathered.p, nullptr)) ||
        FAILED(linker.p->AddFragments(static_cast<const DWORD*>(gathered.p->GetBufferPointer()))))
    {
        error = "the scene's fragments do not gather";
        return false;
    }
    auto* linkedVs = LinkProgram<IDirect3DVertexShader9>(kit, linker.p, "vs_2_0",
                                                         {"fsh_transform", "fsh_color", "fsh_uv"}, &linkedVsTable, error);
    auto* linkedPs = linkedVs ? LinkProgram<IDirect3DPixelShader9>(kit, linker.p, "ps_2_0", {"fsh_texture", "fsh_tint"},
                                                                   &linkedPsTable, error)
                              : nullptr;
    if (!linkedVs || !linkedPs)
        return false;
    ID3DXBuffer* assembled = nullptr;
    Held<ID3DXBuffer> asmErrors;
    if (FAILED(D3DXAssembleShader(GlKit::kTransformVertexAssembly, UINT(std::strlen(GlKit::kTransformVertexAssembly)), nullptr, nullptr, 0, &assembled,
                                  &asmErrors.p)))
    {
        error = BufferText(asmErrors.p);
        return false;
    }
    // No constant table is asked for, so this program's constants are set by register number
    // further down.
    auto* asmVs = MakeProgram<IDirect3DVertexShader9>(kit, assembled, nullptr, error);
    if (!asmVs)
        return false;

    const D3DMATRIX screen = ScreenMatrix(width, height);
    const D3DXVECTOR4 white{1, 1, 1, 1};
    const float w = float(width);
    const float h = float(height);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff183048, 1.0f, 0);
    device->BeginScene();
    device->SetVertexDeclaration(kit.declaration.p);
    device->SetTexture(0, kit.texture.p);
    // Point filtering keeps the 16 texels as flat blocks with hard edges.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);

    // Compiled: grey, then in colour.
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    // Constants are set by name through the table of the program that uses them, and the table
    // writes them to the device's registers. screen is passed as a row-vector matrix, and
    // SetMatrix arranges it as the compiled program expects.
    vsTable->SetMatrix(device, "mFixedTransform", &screen);
    vsTable->SetVector(device, "vColor", &white);
    // The pixel program reads only the x component as the blend between colour and grey: 1 gives
    // pure grey, 0 the untouched colour. The grey weights add up to 1, so white stays white.
    psTable->SetFloat(device, "vGrayscaleFactors", 1.0f);
    // Positions are fractions of the frame, so the layout follows its size: at a width of 640 the
    // left column runs from 40 to about 301 and the right one from about 339 to 600.
    DrawQuad(device, w * 0.0625f, h * 0.083f, w * 0.47f, h * 0.46f, 0xffffffff);
    psTable->SetFloat(device, "vGrayscaleFactors", 0.0f);
    DrawQuad(device, w * 0.53f, h * 0.083f, w * 0.9375f, h * 0.46f, 0xffffffff);

    // Linked, tinted.
    const D3DXVECTOR4 tint{1.0f, 0.6f, 0.3f, 1.0f};
    device->SetVertexShader(linkedVs);
    device->SetPixelShader(linkedPs);
    linkedVsTable->SetMatrix(device, "mFixedTransform", &screen);
    linkedVsTable->SetVector(device, "vColor", &white);
    linkedPsTable->SetVector(device, "vTint", &tint);
    DrawQuad(device, w * 0.0625f, h * 0.54f, w * 0.47f, h * 0.917f, 0xffffffff);

    // Assembled: the matrix in c0-c3 raw and transposed, the colour in c4.
    D3DMATRIX raw{};
    // SetVertexShaderConstantF copies registers as they are, so the transposition is done by hand.
    // c0 becomes (2 / width, 0, 0, -1), and its dot product with (x, y, z, 1) is the clip-space x.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            raw.m[r][c] = screen.m[c][r];
    const float green[4] = {0.5f, 1.0f, 0.5f, 1.0f};
    device->SetVertexShader(asmVs);
    device->SetPixelShader(ps);
    device->SetVertexShaderConstantF(0, &raw.m[0][0], 4);
    device->SetVertexShaderConstantF(4, green, 1);
    // Set anew because the linked pixel program's constants may have used the same register. At
    // 0.5 the result lies halfway between colour and grey.
    psTable->SetFloat(device, "vGrayscaleFactors", 0.5f);
    DrawQuad(device, w * 0.53f, h * 0.54f, w * 0.9375f, h * 0.917f, 0xffffffff);
    device->EndScene();
    device->SetTexture(0, nullptr);
    return true;
}

} // namespace

int RunDrawHlsl(const ZpToolArgs& args)
{
    DrawOptions options;
    // A nonzero status ends the run and is passed on as the tool's result.
    if (int status = ReadDrawOptions(args, options))
        return status;
    const UINT width = options.width;
    const UINT height = options.height;
    // Declared before the device is made, so that the early returns below also release whatever
    // was created by then.
    DrawKit kit;
    if ((kit.d3d.p = GlKit::CreateDirect3D()) == nullptr)
        return ToolFail("the gl back end cannot start");
    if (FAILED(GlKit::CreateDevice(kit.d3d.p, width, height, &kit.device.p)))
        return ToolFail("the gl back end gives no device");
    std::string error;
    if (!DrawHlslScene(kit, width, height, error))
        return ToolFail("scene hlsl: %s", error.c_str());
    PngImage frame;
    if (!GlKit::ReadBackBufferPng(kit.device.p, frame))
        return ToolFail("the back buffer cannot be read");
    return WriteDrawnFrame("hlsl", frame, options.out, options.probes);
}
