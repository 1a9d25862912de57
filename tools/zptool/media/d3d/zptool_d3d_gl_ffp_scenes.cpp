// zptool d3d draw ffp-stages|ffp-light|ffp-texgen|ffp-blend|ffp-fog|clip|mixed:
// the gl back end's fixed-function pipeline drawn headless, alone and mixed
// with compiled programs.
#include "zptool_d3d.h"
#include "zptool_d3d_held.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_program_record.h"

#include "kit/gl_kit.h"
#include "kit/png_image.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Draws one named test scene on a Direct3D 9 device and hands back its back buffer as an image.
// DrawFfpScene looks the name up in kScenes, opens a new Kit, runs the scene's function on it and
// reads the frame back. A scene function builds its resources, calls Kit::Begin to clear and open
// the scene, then sets states and draws. Kit::ReadBack closes that scene, so a function that
// returns true must have called Begin. The device serves a single scene, so states left set at the
// end of one do not reach another.
extern const char kFfpSceneNames[] = "ffp-stages, ffp-light, ffp-texgen, ffp-blend, ffp-fog, clip, mixed";

namespace {

using GlKit::ColorValue;

constexpr float kScenePi = 3.14159265f;

using GlKit::Identity;
using GlKit::Multiply;
using GlKit::Translation;

// Scales about the origin, so it goes before a translation in Multiply; the other way round the
// offset would be scaled too.
D3DMATRIX Scaling(float x, float y, float z)
{
    D3DMATRIX m = Identity();
    m._11 = x;
    m._22 = y;
    m._33 = z;
    return m;
}

// Laid out for row vectors: the first row is where the x axis lands, (cos, sin). A quarter turn
// takes (1, 0) to (0, 1), counterclockwise with y up.
D3DMATRIX RotationZ(float angle)
{
    D3DMATRIX m = Identity();
    m._11 = std::cos(angle);
    m._12 = std::sin(angle);
    m._21 = -std::sin(angle);
    m._22 = std::cos(angle);
    return m;
}

// Same convention about x: the second row sends the y axis to (0, cos, sin), so a small positive
// angle tips the top of a mesh towards +z, away from the camera.
D3DMATRIX RotationX(float angle)
{
    D3DMATRIX m = Identity();
    m._22 = std::cos(angle);
    m._23 = std::sin(angle);
    m._32 = -std::sin(angle);
    m._33 = std::cos(angle);
    return m;
}

// Left-handed perspective as Direct3D 9's samples build it.
D3DMATRIX Perspective(float fovY, float aspect, float zn, float zf)
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    float y = 1.0f / std::tan(fovY / 2);
    m._11 = y / aspect;
    m._22 = y;
    // With _34 = 1 the output w is the view z, and the divided depth runs from 0 at zn to 1 at zf.
    // For zn = 1 and zf = 50, z = 1 gives 50/49 - 50/49 = 0, while z = 50 gives (2500 - 50)/49 =
    // 50, which w = 50 divides to 1. zn and zf must differ.
    m._33 = zf / (zf - zn);
    m._34 = 1.0f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

// The members stand in the order an FVF prescribes: position, diffuse, specular, texture
// coordinates. kScreenFvf describes this layout and DrawQuad passes the struct's size as the
// stride, so the struct and the FVF have to change together.
struct SceneScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Matches kMeshFvf member for member. DrawFog's FloorVertex repeats this layout and is drawn with
// the same FVF, so a change here has to be made there as well.
struct MeshVertex
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
    float u, v;
};
constexpr DWORD kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A triangle list. The 16-bit indices limit a mesh to 65536 vertices.
struct Mesh
{
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

// Builds a unit sphere about the origin, so a vertex's position is also its normal. The loops run
// to rings and segments inclusive: the last column lies on the first but carries u = 1, which
// keeps the texture from running backwards across the seam. 16 rings and 24 segments give 17 * 25
// = 425 vertices and 16 * 24 * 6 = 2304 indices.
Mesh Sphere(unsigned rings, unsigned segments, D3DCOLOR colour)
{
    Mesh mesh;
    for (unsigned r = 0; r <= rings; ++r)
    {
        float theta = kScenePi * float(r) / float(rings);
        for (unsigned s = 0; s <= segments; ++s)
        {
            float phi = 2 * kScenePi * float(s) / float(segments);
            float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            mesh.vertices.push_back({x, y, z, x, y, z, colour, float(s) / float(segments), float(r) / float(rings)});
        }
    }
    for (unsigned r = 0; r < rings; ++r)
        for (unsigned s = 0; s < segments; ++s)
        {
            // a is a vertex of the upper ring and b the one straight below it, one row of segments
            // + 1 further on. With 24 segments the first cell has a = 0 and b = 25 and gives the
            // triangles 0, 1, 25 and 25, 1, 26. At the poles one triangle of the cell collapses to
            // no area, which draws nothing.
            uint16_t a = uint16_t(r * (segments + 1) + s), b = uint16_t(a + segments + 1);
            // Clockwise as seen from outside.
            mesh.indices.insert(mesh.indices.end(), {a, uint16_t(a + 1), b, b, uint16_t(a + 1), uint16_t(b + 1)});
        }
    return mesh;
}

// A pixel program that tints its texture by the colour and a constant.
constexpr char kTintProgram[] = R"(
ZP_SHADE in vec4 v_COLOR0;
in vec4 v_TEXCOORD0;
uniform vec4 ps_c[1];
uniform sampler2D ps_s0;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = texture(ps_s0, v_TEXCOORD0.xy) * v_COLOR0 * ps_c[0]; }
)";

// Holds the device for one scene along with the steps the scene functions share. Open has to
// succeed first, because the other members use device, w and h without checking them. device is
// declared after d3d and is therefore destroyed before it.
class Kit
{
public:
    bool Open(UINT width, UINT height, std::string& error)
    {
        w = width;
        h = height;
        return GlKit::OpenDevice(&d3d.p, width, height, &device, error);
    }

    // A managed texture filled texel by texel.
    template <class Fill>
    IDirect3DTexture9* Texture(UINT side, Fill fill)
    {
        IDirect3DTexture9* texture = nullptr;
        // A failed creation returns null. Otherwise the caller owns the one reference; the scenes
        // put it straight into a Held.
        if (device->CreateTexture(side, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
            return nullptr;
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < side; ++y)
            for (UINT x = 0; x < side; ++x)
            {
                D3DCOLOR c = fill(x, y);
                // Rows advance by Pitch, which may be larger than side * 4. A D3DCOLOR copied as
                // one 32-bit value already has the layout of D3DFMT_A8R8G8B8.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &c, 4);
            }
        texture->UnlockRect(0);
        return texture;
    }

    // Odd texels are near white; even ones take red from x and green from y, so a picture shows
    // which part of the texture landed where and whether it is mirrored. The largest step is 7 *
    // 30 = 210, which stays inside its byte.
    IDirect3DTexture9* Checker()
    {
        return Texture(8, [](UINT x, UINT y) {
            return ((x + y) & 1) ? D3DCOLOR(0xFFF0F0F0) : D3DCOLOR(0xFF000000u | (x * 30 << 16) | (y * 30 << 8) | 0x60);
        });
    }

    bool Program(const char* glsl, ProgramStage stage, std::vector<ProgramInput> inputs, bool sampler,
                 IUnknown** out)
    {
        // function points into this vector, so the bytes have to stay alive until the create call
        // returns. The new shader's reference goes to the caller through out.
        std::vector<uint8_t> bytes = GlKit::ProgramBytes(stage, glsl, true, std::move(inputs), sampler);
        const DWORD* function = reinterpret_cast<const DWORD*>(bytes.data());
        if (stage == ProgramStage::Vertex)
            return device->CreateVertexShader(function, reinterpret_cast<IDirect3DVertexShader9**>(out)) == D3D_OK;
        return device->CreatePixelShader(function, reinterpret_cast<IDirect3DPixelShader9**>(out)) == D3D_OK;
    }

    // Corners come in strip order: top left, top right, bottom left, bottom right, and the colours
    // in corners follow it. Direct3D 9 puts pixel centres at whole coordinates, so the shift by
    // half a pixel makes the edges fall between pixels: a quad from 8 to 24 becomes 7.5 to 23.5
    // and covers exactly pixels 8 to 23.
    static std::vector<SceneScreenVertex> Quad(float left, float top, float right, float bottom, const D3DCOLOR corners[4])
    {
        left -= 0.5f;
        top -= 0.5f;
        right -= 0.5f;
        bottom -= 0.5f;
        return {{left, top, 0.5f, 1.0f, corners[0], 0, 0.0f, 0.0f},
                {right, top, 0.5f, 1.0f, corners[1], 0, 1.0f, 0.0f},
                {left, bottom, 0.5f, 1.0f, corners[2], 0, 0.0f, 1.0f},
                {right, bottom, 0.5f, 1.0f, corners[3], 0, 1.0f, 1.0f}};
    }

    // Two strip triangles take exactly the four vertices Quad returns. The FVF is set on each call
    // because DrawMesh selects another one.
    void DrawQuad(const std::vector<SceneScreenVertex>& quad)
    {
        device->SetFVF(kScreenFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(SceneScreenVertex));
    }

    // Uses whatever view, projection, lights and stage states are current; only the world matrix
    // and the FVF are set here. The primitive count is a third of the indices, so these must come
    // in threes.
    void DrawMesh(const Mesh& mesh, const D3DMATRIX& world)
    {
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetFVF(kMeshFvf);
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(mesh.vertices.size()),
                                       UINT(mesh.indices.size() / 3), mesh.indices.data(), D3DFMT_INDEX16,
                                       mesh.vertices.data(), sizeof(MeshVertex));
    }

    // The eye sits at the origin looking along +z. At z = 8, where the scenes place their spheres,
    // half the visible height is 8 * tan(22.5 degrees) = 3.3, and at an aspect of 4:3 half the
    // width is 4.4. That holds a row of four unit spheres from x = -3 to 3.
    void Camera()
    {
        D3DMATRIX view = Identity();
        D3DMATRIX projection = Perspective(kScenePi / 4, float(w) / float(h), 1.0f, 50.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    // Opens the scene that ReadBack closes. The scene functions call it after their programs are
    // built, so a failed build returns with no scene open.
    void Begin(D3DCOLOR clear)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        device->BeginScene();
    }

    bool ReadBack(PngImage& image, std::string& error)
    {
        // Drawing has to be finished with EndScene before the back buffer is read.
        device->EndScene();
        if (!GlKit::ReadBackBufferPng(device, image))
        {
            error = "the back buffer cannot be read";
            return false;
        }
        return true;
    }

    Held<IDirect3D9> d3d;
    Held<IDirect3DDevice9> device;
    UINT w = 0;
    UINT h = 0;
};

// A quad per stage operation: texture (arg 1) against the vertex colours
// (arg 2), the texture factor as arg 0.
bool DrawStages(Kit& kit, std::string&)
{
    IDirect3DDevice9* d = kit.device;
    Held<IDirect3DTexture9> texture;
    texture.p = kit.Texture(8, [](UINT x, UINT y) {
        // Alpha rises down the texture from 32 to 0x20 + 7 * 28 = 228, red rises to the right up
        // to 224, and green falls from 224 to 56. The four channels stay within a byte, so none
        // spills into its neighbour.
        return D3DCOLOR((DWORD(0x20 + y * 28) << 24) | (DWORD(x * 32) << 16) | (DWORD(0xE0 - y * 24) << 8) | 0x50);
    });
    kit.Begin(0xFF101010);
    d->SetTexture(0, texture);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xA0C06030);
    std::vector<DWORD> ops;
    // The range holds 25 operations and three are left out, which leaves 22. They fill cells 0 to
    // 21 of the 6 by 4 grid, so cell 22 stays empty and cell 23 is free for the two-stage case
    // below.
    for (DWORD op = D3DTOP_SELECTARG1; op <= D3DTOP_LERP; ++op)
        if (op != D3DTOP_BUMPENVMAP && op != D3DTOP_BUMPENVMAPLUMINANCE && op != D3DTOP_PREMODULATE)
            ops.push_back(op);
    const D3DCOLOR corners[4] = {0xFFFF4020, 0x8020FF40, 0xC02040FF, 0x40FFFFFF};
    float cellW = float(kit.w) / 6.0f, cellH = float(kit.h) / 4.0f;
    for (size_t i = 0; i < ops.size(); ++i)
    {
        DWORD op = ops[i];
        // These operations are defined for colour only, so alpha falls back to the texture's own
        // alpha in their cells. The others run on both channels.
        bool colourOnly = op >= D3DTOP_MODULATEALPHA_ADDCOLOR && op <= D3DTOP_DOTPRODUCT3;
        d->SetTextureStageState(0, D3DTSS_COLOROP, op);
        d->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, colourOnly ? DWORD(D3DTOP_SELECTARG1) : op);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_TFACTOR);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        float x = float(i % 6) * cellW, y = float(i / 6) * cellH;
        kit.DrawQuad(Kit::Quad(std::round(x + 2), std::round(y + 2), std::round(x + cellW - 2),
                               std::round(y + cellH - 2), corners));
    }
    // The last cell: two stages through the temporary register.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    // Stage 0 now writes to the temporary register, so stage 1 has to read D3DTA_TEMP to see its
    // result. Stage 1 is off by default and is switched on only here, after the grid, since it
    // would otherwise alter the cells before it. The arguments of stage 0 are still those set in
    // the loop.
    d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADDSIGNED);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEMP);
    // The complement inverts the factor: the colour C06030 is read as 3F9FCF. ADDSIGNED then adds
    // it to the temporary value and subtracts one half.
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR | D3DTA_COMPLEMENT);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    kit.DrawQuad(Kit::Quad(std::round(5 * cellW + 2), std::round(3 * cellH + 2), float(kit.w) - 2, float(kit.h) - 2,
                           corners));
    d->SetTexture(0, nullptr);
    return true;
}

D3DLIGHT9 Light(D3DLIGHTTYPE type, D3DCOLORVALUE diffuse)
{
    D3DLIGHT9 l;
    l.Type = type;
    l.Diffuse = diffuse;
    l.Range = 100.0f;
    l.Attenuation0 = 1.0f;
    return l;
}

// Four lit spheres: directional, point, spot, directional with specular.
bool DrawLight(Kit& kit, std::string&)
{
    IDirect3DDevice9* d = kit.device;
    Mesh sphere = Sphere(16, 24, 0xFFFFFFFF);
    kit.Camera();
    kit.Begin(0xFF000020);
    D3DMATERIAL9 material;
    material.Diffuse = ColorValue(0.9f, 0.85f, 0.8f);
    material.Ambient = ColorValue(0.3f, 0.3f, 0.4f);
    material.Specular = ColorValue(1.0f, 1.0f, 1.0f);
    material.Power = 24.0f;
    d->SetMaterial(&material);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    // Without this the white vertex colour would stand in for the material's diffuse colour, as
    // the vertex colour is the default source.
    d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    D3DLIGHT9 lights[4] = {Light(D3DLIGHT_DIRECTIONAL, ColorValue(1.0f, 0.9f, 0.7f)),
                           Light(D3DLIGHT_POINT, ColorValue(1.0f, 0.3f, 0.2f)),
                           Light(D3DLIGHT_SPOT, ColorValue(0.3f, 1.0f, 0.4f)),
                           Light(D3DLIGHT_DIRECTIONAL, ColorValue(0.4f, 0.5f, 1.0f))};
    lights[0].Direction = D3DVECTOR{1.0f, -1.0f, 1.0f};
    lights[1].Position = D3DVECTOR{-0.5f, 1.5f, 6.0f};
    lights[1].Attenuation1 = 0.3f;
    // The lights are placed in world space around the sphere they are meant for; this one faces
    // the sphere at x = 1, z = 8. Theta and Phi are full cone angles, so Phi = 0.5 spreads 0.25
    // radians to each side: 2.2 units ahead, near the sphere's front, the spot has a radius of
    // about 0.56 and lies left of its centre.
    lights[2].Position = D3DVECTOR{0.6f, 0.0f, 5.0f};
    lights[2].Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    lights[2].Theta = 0.2f;
    lights[2].Phi = 0.5f;
    lights[2].Falloff = 1.0f;
    lights[3].Direction = D3DVECTOR{-0.5f, -0.5f, 1.0f};
    lights[3].Specular = ColorValue(1.0f, 1.0f, 1.0f);
    for (DWORD i = 0; i < 4; ++i)
    {
        d->SetLight(i, &lights[i]);
        // Switches off the other lights, so sphere i is lit by light i alone, plus the ambient
        // term. Only the last sphere gets the specular term.
        for (DWORD j = 0; j < 4; ++j)
            d->LightEnable(j, i == j);
        d->SetRenderState(D3DRS_SPECULARENABLE, i == 3);
        kit.DrawMesh(sphere, Multiply(Scaling(0.9f, 0.9f, 0.9f), Translation(-3.0f + 2.0f * float(i), 0.0f, 8.0f)));
    }
    return true;
}

// Four spheres with generated coordinates: camera-space normal, position,
// reflection vector (through a texture matrix) and sphere map.
bool DrawTexgen(Kit& kit, std::string&)
{
    IDirect3DDevice9* d = kit.device;
    Held<IDirect3DTexture9> checker;
    checker.p = kit.Checker();
    Mesh sphere = Sphere(16, 24, 0xFFFFFFFF);
    kit.Camera();
    kit.Begin(0xFF202020);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetTexture(0, checker);
    // The texture alone is shown, so the picture depends on the generated coordinates and not on
    // the vertex colour.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    const DWORD modes[4] = {D3DTSS_TCI_CAMERASPACENORMAL, D3DTSS_TCI_CAMERASPACEPOSITION,
                            D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTSS_TCI_SPHEREMAP};
    // Maps a range of -1 to 1 onto 0 to 1 with y flipped, because v grows downwards: a normal with
    // x = -1, y = 1 reaches u = 0, v = 0.
    D3DMATRIX half = Multiply(Scaling(0.5f, -0.5f, 1.0f), Translation(0.5f, 0.5f, 0.0f));
    for (int i = 0; i < 4; ++i)
    {
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, modes[i]);
        // Sphere-map coordinates are used as generated, so the matrix set for the last sphere has
        // no effect while the transform flag is off.
        bool transformed = i < 3;
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, transformed ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE);
        D3DMATRIX m = i == 1 ? Multiply(Scaling(1.5f, 1.5f, 1.0f), RotationZ(0.4f)) : half;
        d->SetTransform(D3DTS_TEXTURE0, &m);
        kit.DrawMesh(sphere, Multiply(RotationX(0.3f), Translation(-3.0f + 2.0f * float(i), 0.0f, 8.0f)));
    }
    d->SetTexture(0, nullptr);
    return true;
}

// A bar bent by indexed blending: each column of the bar blends two of the
// world matrices 100 to 132, each turned a little further.
bool DrawBlend(Kit& kit, std::string&)
{
    IDirect3DDevice9* d = kit.device;
    struct BlendVertex
    {
        float x, y, z;
        float weight;
        BYTE indices[4];
        D3DCOLOR diffuse;
    };
    kit.Camera();
    kit.Begin(0xFF181818);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    // One weight means two matrices: the second gets what remains, 1 - 0.6 = 0.4. In the vertex
    // format XYZB2 with LASTBETA_UBYTE4, the last of the two beta slots holds the four index
    // bytes, which leaves one float for the weight.
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    constexpr int kColumns = 32;
    for (int j = 0; j <= kColumns; ++j)
    {
        // Matrix 100 + j turns the bar about its left end.
        D3DMATRIX m = Multiply(RotationZ(0.02f * float(j)), Translation(-3.5f, -1.6f, 8.0f));
        // The whole palette has to be in place before the single draw call below, which reads
        // matrices 100 to 132 together.
        d->SetTransform(D3DTS_WORLDMATRIX(100 + j), &m);
    }
    std::vector<BlendVertex> strip;
    for (int j = 0; j <= kColumns; ++j)
    {
        float x = 7.0f * float(j) / kColumns;
        // Column 10 takes matrix 110 at 0.6 and 109 at 0.4, that is turns of 0.20 and 0.18
        // radians. Column 0 has no predecessor, so the maximum makes it use matrix 100 twice. The
        // highest index, 132, fits in a byte.
        BYTE first = BYTE(100 + j), second = BYTE(100 + std::max(j - 1, 0));
        // At the last column red is 255 - 224 = 31 and green 224, so neither leaves its byte. More
        // columns would need a smaller step.
        D3DCOLOR colour = 0xFF000000u | (DWORD(255 - j * 7) << 16) | (DWORD(j * 7) << 8) | 0x80;
        strip.push_back({x, 0.3f, 0.0f, 0.6f, {first, second, 0, 0}, colour});
        strip.push_back({x, -0.3f, 0.0f, 0.6f, {first, second, 0, 0}, colour});
    }
    d->SetFVF(D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(strip.size() - 2), strip.data(), sizeof(BlendVertex));
    return true;
}

// Three receding floors: linear vertex fog, exponential table fog on w, and
// squared-exponential vertex fog over range.
bool DrawFog(Kit& kit, std::string&)
{
    IDirect3DDevice9* d = kit.device;
    Held<IDirect3DTexture9> checker;
    checker.p = kit.Checker();
    kit.Camera();
    kit.Begin(0xFF8090A0);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTexture(0, checker);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // The same colour as the clear, so fully fogged parts of a floor merge with the background.
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFF8090A0);
    // Render states take a DWORD, so floats are passed by their bit pattern; a plain conversion
    // would turn 0.08 into 0. Linear fog reads start and end, the exponential modes read only the
    // density. At depth 17 the linear floor keeps (30 - 17) / 26 = 0.5 of its colour, the
    // exponential one exp(-0.08 * 17) = 0.26.
    d->SetRenderState(D3DRS_FOGSTART, GlKit::FloatBits(4.0f));
    d->SetRenderState(D3DRS_FOGEND, GlKit::FloatBits(30.0f));
    d->SetRenderState(D3DRS_FOGDENSITY, GlKit::FloatBits(0.08f));
    struct FloorVertex
    {
        float x, y, z;
        float nx, ny, nz;
        D3DCOLOR diffuse;
        float u, v;
    };
    const struct
    {
        DWORD vertexMode, tableMode;
        BOOL range;
    } floors[3] = {{D3DFOG_LINEAR, D3DFOG_NONE, FALSE}, {D3DFOG_NONE, D3DFOG_EXP, FALSE},
                   {D3DFOG_EXP2, D3DFOG_NONE, TRUE}};
    for (int i = 0; i < 3; ++i)
    {
        d->SetRenderState(D3DRS_FOGVERTEXMODE, floors[i].vertexMode);
        d->SetRenderState(D3DRS_FOGTABLEMODE, floors[i].tableMode);
        d->SetRenderState(D3DRS_RANGEFOGENABLE, floors[i].range);
        float left = -4.5f + 3.2f * float(i), right = left + 2.4f;
        std::vector<FloorVertex> strip;
        for (int k = 0; k <= 12; ++k)
        {
            // Rows run from z = 2, beyond the near plane at 1, to z = 38, past the fog end at 30,
            // so the linear floor reaches full fog before it stops.
            float z = 2.0f + 3.0f * float(k);
            strip.push_back({left, -1.5f, z, 0, 1, 0, 0xFFFFFFFF, 0.0f, float(k)});
            strip.push_back({right, -1.5f, z, 0, 1, 0, 0xFFFFFFFF, 2.0f, float(k)});
        }
        D3DMATRIX world = Identity();
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetFVF(kMeshFvf);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(strip.size() - 2), strip.data(), sizeof(FloorVertex));
    }
    d->SetTexture(0, nullptr);
    return true;
}

// Two clip planes: on the left a fixed-function sphere cut in world space, on
// the right a program's quad cut in its output space.
bool DrawClip(Kit& kit, std::string& error)
{
    IDirect3DDevice9* d = kit.device;
    Held<IDirect3DVertexShader9> program;
    if (!kit.Program(GlKit::kSemanticScreenVertexGlsl, ProgramStage::Vertex, GlKit::VertexInputs(), false,
                     reinterpret_cast<IUnknown**>(&program)))
    {
        error = "the program does not build";
        return false;
    }
    Mesh sphere = Sphere(16, 24, 0xFFFFFFFF);
    kit.Camera();
    kit.Begin(0xFF000000);
    D3DMATERIAL9 material;
    material.Diffuse = ColorValue(0.9f, 0.7f, 0.3f);
    material.Ambient = ColorValue(0.2f, 0.2f, 0.2f);
    d->SetMaterial(&material);
    d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    D3DLIGHT9 light = Light(D3DLIGHT_DIRECTIONAL, ColorValue(1.0f, 1.0f, 1.0f));
    light.Direction = D3DVECTOR{0.5f, -0.7f, 1.0f};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    // The planes open the sphere, so the inner faces have to be drawn too.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // World space: keep x <= -1.6 + 0.6 y and z >= 7.6 (the back half).
    const float slant[4] = {-1.0f, 0.6f, 0.0f, -1.6f};
    const float back[4] = {0.0f, 0.0f, 1.0f, -7.6f};
    // For fixed-function drawing a point is kept where a*x + b*y + c*z + d >= 0 in world
    // coordinates. Plane 0 gives -x + 0.6y - 1.6 >= 0.
    d->SetClipPlane(0, slant);
    d->SetClipPlane(3, back);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0 | D3DCLIPPLANE3);
    kit.DrawMesh(sphere, Multiply(Scaling(1.6f, 1.6f, 1.6f), Translation(-1.8f, 0.0f, 8.0f)));
    // Output space: a diagonal and a horizontal cut through a quad.
    const float diagonal[4] = {1.0f, 1.0f, 0.0f, -0.6f};
    const float lower[4] = {0.0f, -1.0f, 0.0f, 0.3f};
    // The same two slots are loaded again and stay enabled. With a vertex program the planes apply
    // to its output position, so at w = 1 they keep x + y >= 0.6 and y <= 0.3. The quad spans x
    // from 0.1 to 0.9, and what remains is a triangle near (0.3, 0.3), (0.9, 0.3) and (0.9, -0.3).
    d->SetClipPlane(0, diagonal);
    d->SetClipPlane(3, lower);
    d->SetVertexShader(program);
    // Scale and offset from pixels to clip space: x = 0 gives -1 and x = w gives 2 - 1 = 1, while
    // the negative y scale puts pixel row 0 at the top.
    const float screen[4] = {2.0f / float(kit.w), -2.0f / float(kit.h), -1.0f, 1.0f};
    d->SetVertexShaderConstantF(0, screen, 1);
    const D3DCOLOR corners[4] = {0xFF2060FF, 0xFF20FF60, 0xFFFF2060, 0xFFFFFF20};
    kit.DrawQuad(Kit::Quad(float(kit.w) * 0.55f, float(kit.h) * 0.1f, float(kit.w) * 0.95f, float(kit.h) * 0.9f,
                           corners));
    d->SetVertexShader(nullptr);
    return true;
}

// A program vertex stage with the fixed pixel stages drawing glyphs (as text
// is drawn), and the fixed vertex side feeding a pixel program.
bool DrawMixed(Kit& kit, std::string& error)
{
    IDirect3DDevice9* d = kit.device;
    Held<IDirect3DVertexShader9> vertex;
    Held<IDirect3DPixelShader9> pixel;
    if (!kit.Program(GlKit::kSemanticScreenVertexGlsl, ProgramStage::Vertex, GlKit::VertexInputs(), false,
                     reinterpret_cast<IUnknown**>(&vertex)) ||
        !kit.Program(kTintProgram, ProgramStage::Pixel, {}, true, reinterpret_cast<IUnknown**>(&pixel)))
    {
        error = "the programs do not build";
        return false;
    }
    // Glyph-like 8 x 8 shapes: opaque where the pattern is set.
    static const uint8_t kGlyphs[3][8] = {{0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00},
                                          {0x7C, 0x42, 0x42, 0x7C, 0x42, 0x42, 0x7C, 0x00},
                                          {0x3C, 0x42, 0x40, 0x40, 0x40, 0x42, 0x3C, 0x00}};
    Held<IDirect3DTexture9> glyphs[3];
    for (int g = 0; g < 3; ++g)
        glyphs[g].p = kit.Texture(8, [&](UINT x, UINT y) {
            // The highest bit is the leftmost texel: 0x18 sets x = 3 and x = 4. Clear texels are
            // white with zero alpha, so only alpha shapes the glyph and the colour comes from the
            // vertices.
            return (kGlyphs[g][y] >> (7 - x)) & 1 ? D3DCOLOR(0xFFFFFFFF) : D3DCOLOR(0x00FFFFFF);
        });
    kit.Begin(0xFF303040);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetVertexShader(vertex);
    const float screen[4] = {2.0f / float(kit.w), -2.0f / float(kit.h), -1.0f, 1.0f};
    d->SetVertexShaderConstantF(0, screen, 1);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // The third colour has alpha 0xC0, so that glyph covers the background by about three
    // quarters.
    const D3DCOLOR colours[3] = {0xFFFFE040, 0xFF40E0FF, 0xC0FF6080};
    for (int g = 0; g < 3; ++g)
    {
        const D3DCOLOR c[4] = {colours[g], colours[g], colours[g], colours[g]};
        d->SetTexture(0, glyphs[g]);
        float left = 8.0f + 18.0f * float(g);
        kit.DrawQuad(Kit::Quad(left, 8.0f, left + 16.0f, 24.0f, c));
    }
    // From here the roles swap: screen-space vertices pass through the fixed vertex side, and the
    // pixel program replaces the stage states set above. Blending stays on, so the glyph's alpha
    // still cuts out its shape.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(pixel);
    const float tint[4] = {1.0f, 0.8f, 0.6f, 1.0f};
    d->SetPixelShaderConstantF(0, tint, 1);
    for (int g = 0; g < 3; ++g)
    {
        const D3DCOLOR c[4] = {0xFFFFFFFF, 0xFF80FF80, 0xFF8080FF, 0xFFFF8080};
        d->SetTexture(0, glyphs[g]);
        // The second row ends at x = 8 + 2 * 26 + 24 = 84 and y = 64, so a smaller frame cuts it
        // off.
        float left = 8.0f + 26.0f * float(g);
        kit.DrawQuad(Kit::Quad(left, 40.0f, left + 24.0f, 64.0f, c));
    }
    d->SetPixelShader(nullptr);
    d->SetTexture(0, nullptr);
    return true;
}

// Pairs a scene name with its function. The function returns false with a message in the string
// when it cannot draw.
struct FfpScene
{
    const char* name;
    bool (*draw)(Kit&, std::string&);
};

// The names repeat those in kFfpSceneNames, which is written out separately, so a new scene needs
// an entry in both.
const FfpScene kScenes[] = {{"ffp-stages", DrawStages}, {"ffp-light", DrawLight}, {"ffp-texgen", DrawTexgen},
                            {"ffp-blend", DrawBlend},   {"ffp-fog", DrawFog},     {"clip", DrawClip},
                            {"mixed", DrawMixed}};

} // namespace

// Names are compared exactly, including case.
bool IsFfpScene(const std::string& name)
{
    for (const FfpScene& scene : kScenes)
        if (name == scene.name)
            return true;
    return false;
}

bool DrawFfpScene(const std::string& name, UINT width, UINT height, PngImage& frame, std::string& error)
{
    for (const FfpScene& scene : kScenes)
        if (name == scene.name)
        {
            // The Kit lives until the return, so the frame is read while the device still exists,
            // and the device is gone when the caller gets the image.
            Kit kit;
            if (!kit.Open(width, height, error) || !scene.draw(kit, error))
                return false;
            return kit.ReadBack(frame, error);
        }
    error = "unknown scene";
    return false;
}
