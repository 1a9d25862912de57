// Headless gl pieces shared by zptool's d3d scenes, the device tests and the
// benchmarks (gl_kit.h).
#include "kit/gl_kit.h"

#include "kit/png_image.h"

#include <cstring>
#include <utility>

namespace GlKit {

// On a 200 x 100 target vs_c[0] is (0.01, -0.02, -1, 1), so pixel (50, 25) lands at (-0.5, 0.5).
// The negative y factor turns rows counted downwards into clip space, which counts upwards. The
// vertex's own w is not used; 1.0 is written.
const char kScreenVertexGlsl[] = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform vec4 vs_c[1];
ZP_SHADE out vec4 v_color;
out vec2 v_uv;
void main()
{
    gl_Position = vec4(a_position.x * vs_c[0].x + vs_c[0].z, a_position.y * vs_c[0].y + vs_c[0].w, a_position.z, 1.0);
    v_color = a_color;
    v_uv = a_uv;
}
)";

// The coordinates are read as a vec4 though Vertex holds two floats; OpenGL fills the missing z
// with 0 and w with 1.
const char kSemanticScreenVertexGlsl[] = R"(
layout(location = 0) in vec4 a_POSITION0;
layout(location = 1) in vec4 a_COLOR0;
layout(location = 2) in vec4 a_TEXCOORD0;
uniform vec4 vs_c[1];
ZP_SHADE out vec4 v_COLOR0;
out vec4 v_TEXCOORD0;
void main()
{
    gl_Position = vec4(a_POSITION0.x * vs_c[0].x + vs_c[0].z, a_POSITION0.y * vs_c[0].y + vs_c[0].w, a_POSITION0.z,
                       1.0);
    v_COLOR0 = a_COLOR0;
    v_TEXCOORD0 = a_TEXCOORD0;
}
)";

// The inputs carry the names that kScreenVertexGlsl writes, as the two stages meet by name. The
// coordinates have no effect on the colour.
const char kColourPixelGlsl[] = R"(
ZP_SHADE in vec4 v_color;
in vec2 v_uv;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = v_color; }
)";

// The position stands left of the matrix as a row vector, so the offsets that Translation puts in
// the fourth row are added to it.
const char kTransformVertexHlsl[] = R"(float4x4 mFixedTransform;
float4 vColor;
struct VS_OUTPUT { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
VS_OUTPUT vs_main(float4 pos : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0)
{
    VS_OUTPUT o;
    o.pos = mul(pos, mFixedTransform);
    o.color = color * vColor;
    o.uv = uv;
    return o;
}
)";

// The pieces meet through their semantics: what one writes to COLOR0 or TEXCOORD0 is what the next
// reads there. fsh_tint changes COLOR0 in place, so it has to follow a piece that wrote it.
const char kQuadFragmentsHlsl[] = R"(float4x4 mFixedTransform;
float4 vColor;
float4 vTint;
sampler2D sTex : register(s0);
void fsh_transform(float4 pos : POSITION, out float4 opos : POSITION) { opos = mul(pos, mFixedTransform); }
void fsh_color(float4 color : COLOR0, out float4 ocolor : COLOR0) { ocolor = color * vColor; }
void fsh_uv(float2 uv : TEXCOORD0, out float2 ouv : TEXCOORD0) { ouv = uv; }
void fsh_texture(float2 uv : TEXCOORD0, float4 color : COLOR0, out float4 c : COLOR0) { c = tex2D(sTex, uv) * color; }
void fsh_tint(inout float4 c : COLOR0) { c *= vTint; }
)";

// m4x4 takes the dot product of the position with each of c0 to c3, so these registers must hold
// the matrix's columns to give what vs_main gives.
const char kTransformVertexAssembly[] = R"(vs_1_1
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
m4x4 oPos, v0, c0
mul oD0, v1, c4
mov oT0.xy, v2
)";

// The offsets follow Vertex's fields: 16 bytes of position, 4 of colour, then two floats, 28 in
// all. A change to Vertex must be made here and in VertexInputs too. The table is static, so the
// pointer stays good and is not to be freed.
const D3DVERTEXELEMENT9* VertexElements()
{
    static const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    return elements;
}

std::vector<ProgramInput> VertexInputs()
{
    return {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_COLOR, 0, 1}, {D3DDECLUSAGE_TEXCOORD, 0, 2}};
}

// The kind counts only when sampler is set; without it, or without floatConstant, that part of the
// record stays as ProgramRecord starts it.
std::vector<uint8_t> ProgramBytes(ProgramStage stage, const char* glsl, bool floatConstant,
                                  std::vector<ProgramInput> inputs, bool sampler, SamplerKind kind)
{
    ProgramRecord record;
    record.stage = stage;
    record.glsl = glsl;
    if (floatConstant)
        record.floats = {0, 1};
    record.inputs = std::move(inputs);
    if (sampler)
        record.samplers = {{0, kind}};
    return WriteProgramRecord(record);
}

std::vector<uint8_t> ScreenVertexBytes()
{
    return ProgramBytes(ProgramStage::Vertex, kScreenVertexGlsl, true, VertexInputs());
}

// Only positions move by the half pixel: corners 0 and 4 become -0.5 and 3.5, while the
// coordinates stay as given. Both triangles run the same way round, so culling treats them alike.
std::vector<Vertex> Quad(float left, float top, float right, float bottom, D3DCOLOR color, float u0, float v0,
                         float u1, float v1)
{
    left -= 0.5f;
    top -= 0.5f;
    right -= 0.5f;
    bottom -= 0.5f;
    Vertex a{left, top, 0.5f, 1.0f, color, u0, v0};
    Vertex b{right, top, 0.5f, 1.0f, color, u1, v0};
    Vertex c{left, bottom, 0.5f, 1.0f, color, u0, v1};
    Vertex d{right, bottom, 0.5f, 1.0f, color, u1, v1};
    return {a, b, c, c, b, d};
}

IDirect3D9* CreateDirect3D()
{
    if (!SetD3DBackend("gl"))
        return nullptr;
    return Direct3DCreate9(D3D_SDK_VERSION);
}

D3DPRESENT_PARAMETERS PresentParameters(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

HRESULT CreateDevice(IDirect3D9* d3d, UINT width, UINT height, IDirect3DDevice9** device)
{
    D3DPRESENT_PARAMETERS parameters = PresentParameters(width, height);
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device);
}

// The target is copied into a system memory surface of the same size and format, which can then be
// locked. A null target, or one that gives no description, leaves pixels, width and height as they
// were.
bool ReadTarget(IDirect3DDevice9* device, IDirect3DSurface9* target, std::vector<uint32_t>& pixels, UINT& width,
                UINT& height)
{
    D3DSURFACE_DESC desc;
    if (!target || target->GetDesc(&desc) != D3D_OK)
        return false;
    width = desc.Width;
    height = desc.Height;
    pixels.assign(size_t(width) * height, 0);
    IDirect3DSurface9* copy = nullptr;
    if (device->CreateOffscreenPlainSurface(width, height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) != D3D_OK)
        return false;
    D3DLOCKED_RECT locked;
    bool read = device->GetRenderTargetData(target, copy) == D3D_OK &&
                copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK;
    if (read)
    {
        // Rows are copied one at a time because the lock's pitch may be wider than width * 4
        // bytes.
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * width],
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, size_t(width) * 4);
        copy->UnlockRect();
    }
    copy->Release();
    return read;
}

// GetBackBuffer hands over a reference, so the surface is released whether or not the read worked.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT& width, UINT& height)
{
    IDirect3DSurface9* back = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK)
        return false;
    bool read = ReadTarget(device, back, pixels, width, height);
    back->Release();
    return read;
}

bool ReadBackBufferPng(IDirect3DDevice9* device, PngImage& image)
{
    std::vector<uint32_t> pixels;
    UINT width = 0;
    UINT height = 0;
    if (!ReadBackBuffer(device, pixels, width, height))
        return false;
    // 0xAARRGGBB words lie in memory as the B, G, R, A bytes a lock gives.
    image = PngFromBgra(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4);
    return true;
}

D3DMATRIX Identity()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DMATRIX Translation(float x, float y, float z)
{
    D3DMATRIX m = Identity();
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

// With row vectors a works first and b second. For Translation(1, 0, 0) and Translation(2, 0, 0)
// the fourth row's first sum is 1 * 1 + 1 * 2 = 3, the two offsets added.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    return out;
}

// Copies the bytes and converts nothing: 1.0f gives 0x3F800000, not 1.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool OpenDevice(IDirect3D9** d3d, UINT width, UINT height, IDirect3DDevice9** device, std::string& error)
{
    if (!(*d3d = CreateDirect3D()))
    {
        error = "the gl back end cannot start";
        return false;
    }
    HRESULT result = CreateDevice(*d3d, width, height, device);
    if (result != D3D_OK)
    {
        error = std::string("CreateDevice: ") + DXGetErrorString(result);
        return false;
    }
    return true;
}

D3DCOLORVALUE ColorValue(float r, float g, float b, float a)
{
    D3DCOLORVALUE v;
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = a;
    return v;
}

} // namespace GlKit
