// zptool d3d info | draw: the gl back end's adapter and the layer's scenes
// drawn headless, with hand-written programs in the layer's compiled form.
#include "zptool_d3d.h"
#include "zptool_d3d_draw.h"
#include "zptool_d3d_held.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3d9/d3d9_program_record.h"

#include "kit/gl_kit.h"
#include "kit/png_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The fixed-function scenes (zptool_d3d_gl_ffp_scenes.cpp).
bool IsFfpScene(const std::string& name);
// These are declared outside the unnamed namespace below; inside it they would name other,
// internal functions and never link to the definitions.
bool DrawFfpScene(const std::string& name, UINT width, UINT height, PngImage& frame, std::string& error);
// The extern is needed because a const at namespace scope is otherwise private to its own file.
// The size is unknown here, so it can only be used as a string.
extern const char kFfpSceneNames[];

namespace {

int PrintInfo(const ZpToolArgs& args)
{
    // The arguments start with the subcommand's own name, so a size of 1 means that nothing
    // follows it.
    if (args.size() != 1)
        return ToolUsage("d3d");
    Held<IDirect3D9> d3d;
    d3d.p = GlKit::CreateDirect3D();
    if (!d3d)
        return ToolFail("the gl back end cannot start");
    D3DADAPTER_IDENTIFIER9 identifier;
    d3d->GetAdapterIdentifier(0, 0, &identifier);
    std::printf("renderer %s\n", identifier.Description);
    std::printf("driver %s\n", identifier.Driver);
    D3DCAPS9 caps;
    if (d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps) != D3D_OK)
        return ToolFail("no device caps");
    struct Cap
    {
        const char* name;
        DWORD value;
        // Chooses the notation when printed: versions and bit masks read best in hex, limits in
        // decimal.
        bool hex;
    };
    const Cap list[] = {
        {"VertexShaderVersion", caps.VertexShaderVersion, true},
        {"PixelShaderVersion", caps.PixelShaderVersion, true},
        {"MaxVertexShaderConst", caps.MaxVertexShaderConst, false},
        {"MaxActiveLights", caps.MaxActiveLights, false},
        {"MaxUserClipPlanes", caps.MaxUserClipPlanes, false},
        {"CursorCaps", caps.CursorCaps, true},
        {"StencilCaps", caps.StencilCaps, true},
        {"PrimitiveMiscCaps", caps.PrimitiveMiscCaps, true},
        {"RasterCaps", caps.RasterCaps, true},
        {"TextureCaps", caps.TextureCaps, true},
        {"TextureFilterCaps", caps.TextureFilterCaps, true},
        {"TextureAddressCaps", caps.TextureAddressCaps, true},
        {"MaxTextureWidth", caps.MaxTextureWidth, false},
        {"MaxTextureHeight", caps.MaxTextureHeight, false},
        {"MaxAnisotropy", caps.MaxAnisotropy, false},
        {"MaxSimultaneousTextures", caps.MaxSimultaneousTextures, false},
        {"NumSimultaneousRTs", caps.NumSimultaneousRTs, false},
        {"MaxStreams", caps.MaxStreams, false},
        {"MaxStreamStride", caps.MaxStreamStride, false},
        {"MaxPrimitiveCount", caps.MaxPrimitiveCount, false},
        {"MaxVertexIndex", caps.MaxVertexIndex, false},
        {"DeclTypes", caps.DeclTypes, true},
        {"StretchRectFilterCaps", caps.StretchRectFilterCaps, true},
    };
    // Both formats take one string and one unsigned value, which is why a single call with the
    // cast value serves either of them.
    for (const Cap& cap : list)
        std::printf(cap.hex ? "%s 0x%x\n" : "%s %u\n", cap.name, unsigned(cap.value));
    std::string samples;
    // Counting starts at 2 because 0 and 1 are not sample counts in Direct3D 9 but "none" and
    // "non-maskable". The test is for a windowed X8R8G8B8 target.
    for (DWORD n = 2; n <= 16; ++n)
        if (d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_TYPE(n),
                                            nullptr) == D3D_OK)
            samples += " " + std::to_string(n);
    // Every entry brings its own leading space, so the format has none: support for 2 and 4 prints
    // "MultiSampleTypes 2 4".
    std::printf("MultiSampleTypes%s\n", samples.empty() ? " none" : samples.c_str());
    D3DDISPLAYMODE desktop;
    d3d->GetAdapterDisplayMode(0, &desktop);
    std::printf("desktop %ux%u %u Hz\n", desktop.Width, desktop.Height, desktop.RefreshRate);
    // Modes are counted and listed for one format only, and both calls must name the same one for
    // the index to fit the count.
    UINT modes = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < modes; ++i)
    {
        D3DDISPLAYMODE mode;
        d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode);
        std::printf("mode %ux%u %u Hz\n", mode.Width, mode.Height, mode.RefreshRate);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Scenes

using Vertex = GlKit::Vertex;

// Texture times the colour, then times c0.
const char kTexturePixel[] = R"(
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D ps_s0;
uniform vec4 ps_c[1];
layout(location = 0) out vec4 ps_color;
void main() { ps_color = texture(ps_s0, v_uv) * v_color * ps_c[0]; }
)";

// A cube texture looked up along a direction that sweeps the faces with u, v.
const char kCubePixel[] = R"(
in vec4 v_color;
in vec2 v_uv;
uniform samplerCube ps_s0;
layout(location = 0) out vec4 ps_color;
void main()
{
    float a = v_uv.x * 6.2831853;
    float b = (v_uv.y - 0.5) * 3.1;
    ps_color = texture(ps_s0, vec3(cos(a) * cos(b), sin(b), sin(a) * cos(b)));
}
)";

// Holds the device and the programs the scenes below share. Open must succeed first; a scene then
// calls Use to bind a pixel program and Draw for its triangles. Render states are not reset
// between draws, so a scene must undo what its next step does not want.
class Scene
{
public:
    bool Open(UINT width, UINT height, std::string& error)
    {
        // Kept because Use falls back on this size and the scenes lay out their pictures by it.
        m_width = width;
        m_height = height;
        if (!GlKit::OpenDevice(&d3d.p, width, height, &device, error))
            return false;
        std::vector<uint8_t> vs = GlKit::ScreenVertexBytes();
        // The chain stops at the first failure, so one message stands for any of the five. The
        // vertex program's bytes live in the local vector, which must last until the call has read
        // them.
        if (device->CreateVertexDeclaration(GlKit::VertexElements(), &declaration) != D3D_OK ||
            device->CreateVertexShader(reinterpret_cast<const DWORD*>(vs.data()), &vertexShader) != D3D_OK ||
            !MakePixel(GlKit::kColourPixelGlsl, false, SamplerKind::Texture2D, &colourShader) ||
            !MakePixel(kTexturePixel, true, SamplerKind::Texture2D, &textureShader) ||
            !MakePixel(kCubePixel, true, SamplerKind::Cube, &cubeShader))
        {
            error = "the scene's programs do not build";
            return false;
        }
        return true;
    }

    // Programs and constants for quads on a target of the given size.
    void Use(IDirect3DPixelShader9* pixel, UINT width = 0, UINT height = 0)
    {
        // A size of 0 stands for the back buffer's own; a scene drawing into a texture passes that
        // level's size instead.
        width = width ? width : m_width;
        height = height ? height : m_height;
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixel);
        // Scale and offset that take pixels to clip space: at width 128, x = 64 gives 64 * 2 / 128
        // - 1 = 0, the middle. The y scale is negative because pixel rows count downwards while
        // clip space points up.
        const float screen[4] = {2.0f / float(width), -2.0f / float(height), -1.0f, 1.0f};
        device->SetVertexShaderConstantF(0, screen, 1);
        // The texture program multiplies by this constant, so white leaves its result unchanged.
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        device->SetPixelShaderConstantF(0, white, 1);
    }

    HRESULT Draw(const std::vector<Vertex>& vertices)
    {
        // The vertices are read from memory during the call, so a temporary vector will do. Three
        // make a triangle; a remainder of one or two is dropped by the division.
        return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(),
                                       sizeof(Vertex));
    }

    // A texture in the managed pool filled by a writer of each level's bytes.
    IDirect3DTexture9* Texture(UINT width, UINT height, D3DFORMAT format,
                               const std::function<void(uint8_t*, INT pitch)>& fill)
    {
        IDirect3DTexture9* texture = nullptr;
        // Only one level is made, so the writer is called once. Null means that creation failed;
        // otherwise the caller owns the reference returned.
        if (device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
            return nullptr;
        D3DLOCKED_RECT locked;
        if (texture->LockRect(0, &locked, nullptr, 0) == D3D_OK)
        {
            // The writer gets the pitch because a locked row may be longer than its texels; rows
            // must be stepped by it and not by the width.
            fill(static_cast<uint8_t*>(locked.pBits), locked.Pitch);
            texture->UnlockRect(0);
        }
        return texture;
    }

    bool ReadBack(PngImage& image, std::string& error)
    {
        if (!GlKit::ReadBackBufferPng(device, image))
        {
            error = "the back buffer cannot be read";
            return false;
        }
        return true;
    }

    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }

    // Members are destroyed in reverse order, so the programs and the declaration go before the
    // device and the device before the Direct3D object. Keep this order when adding more.
    Held<IDirect3D9> d3d;
    Held<IDirect3DDevice9> device;
    Held<IDirect3DVertexDeclaration9> declaration;
    Held<IDirect3DVertexShader9> vertexShader;
    Held<IDirect3DPixelShader9> colourShader;
    Held<IDirect3DPixelShader9> textureShader;
    Held<IDirect3DPixelShader9> cubeShader;

private:
    bool MakePixel(const char* glsl, bool sampler, SamplerKind kind, IDirect3DPixelShader9** shader)
    {
        // Wraps the GLSL text in the layer's compiled form. The flag and the kind describe the
        // sampler, so a program that reads a cube must be made with the cube kind.
        std::vector<uint8_t> bytes = GlKit::ProgramBytes(ProgramStage::Pixel, glsl, true, {}, sampler, kind);
        return device->CreatePixelShader(reinterpret_cast<const DWORD*>(bytes.data()), shader) == D3D_OK;
    }

    UINT m_width = 0;
    UINT m_height = 0;
};

void ClearAll(Scene& scene, D3DCOLOR color)
{
    // Depth is cleared to 1.0, so the quads at 0.5 lie in front of it, and stencil to 0, the value
    // that the marks in DrawStates count from.
    scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, 1.0f, 0);
}

bool DrawClear(Scene& scene, std::string&)
{
    // Nothing in this scene can report a failure, so the error parameter stays unnamed.
    ClearAll(scene, 0xff0096ff);
    return true;
}

// One 4 x 4 texel pattern per format: a gradient in the format's own bytes,
// or two blocks' worth of colours for the compressed ones.
void FillFormat(D3DFORMAT format, uint8_t* bits, INT pitch)
{
    // The entry is used without a test, so the format must be one the table knows. A nonzero block
    // size marks the compressed formats.
    const D3DFormatInfo* info = FindD3DFormat(format);
    if (info->blockBytes)
    {
        // One block: red to blue; indices run 0, 2, 3, 1 across each row.
        uint8_t block[16] = {};
        // In 16-byte blocks the first eight bytes hold the alpha and the last eight the colours; a
        // DXT1 block is the colour part alone.
        uint8_t* colour = info->blockBytes == 16 ? block + 8 : block;
        // The two end colours are little-endian 5:6:5 values, 0xF800 for red and 0x001F for blue.
        // The larger comes first, which in DXT1 selects four opaque colours instead of three and a
        // transparent one.
        colour[0] = 0x00;
        colour[1] = 0xF8;
        colour[2] = 0x1F;
        colour[3] = 0x00;
        colour[4] = colour[5] = colour[6] = colour[7] = 0x78;
        if (format == D3DFMT_DXT3)
            for (int i = 0; i < 8; ++i)
                block[i] = uint8_t(0x4F + i * 0x10);
        if (format == D3DFMT_DXT5)
        {
            // The first alpha end is greater than the second, which selects the mode with six
            // steps between them. Bytes 6 and 7 keep the zero from the initializer.
            block[0] = 0xFF;
            block[1] = 0x20;
            block[2] = 0x88;
            block[3] = 0x46;
            block[4] = 0x1A;
            block[5] = 0xD1;
        }
        // A block covers 4 x 4 texels, which is the whole texture, so the pitch plays no part
        // here.
        std::memcpy(bits, block, info->blockBytes);
        return;
    }
    UINT bytes = info->bitsPerPixel / 8;
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
        {
            uint8_t* p = bits + y * UINT(pitch) + x * bytes;
            // All four channels stay within a byte for x and y up to 3, so none spills into its
            // neighbour when packed: alpha ends at 0x40 + 3 * 0x3F = 0xFD, red and green at 0xFF,
            // and blue falls to 0x3F.
            uint32_t a = 0x40 + y * 0x3F;
            uint32_t r = x * 0x55;
            uint32_t g = y * 0x55;
            uint32_t b = 0xFF - x * 0x40;
            switch (format)
            {
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8:
            {
                // X8R8G8B8 gets the alpha bits as well; the format ignores that byte, so the two
                // textures differ only in how they blend.
                uint32_t v = a << 24 | r << 16 | g << 8 | b;
                std::memcpy(p, &v, 4);
                break;
            }
            case D3DFMT_R5G6B5:
            {
                // Narrower channels keep their top bits: red 0x55 becomes 0x55 >> 3 = 10 of 31.
                uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
                std::memcpy(p, &v, 2);
                break;
            }
            case D3DFMT_A1R5G5B5:
            {
                // % binds tighter than << and << tighter than |, so the single alpha bit is (x +
                // y) % 2: neighbouring texels alternate between clear and opaque.
                uint16_t v = uint16_t((x + y) % 2 << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                std::memcpy(p, &v, 2);
                break;
            }
            case D3DFMT_A4R4G4B4:
            {
                uint16_t v = uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
                std::memcpy(p, &v, 2);
                break;
            }
            case D3DFMT_A8:
                // Sixteen rising steps, from 0x20 to 0x20 + 15 * 0x0E = 0xF2, still within a byte.
                p[0] = uint8_t(0x20 + (y * 4 + x) * 0x0E);
                break;
            case D3DFMT_R16F:
            {
                // 0.0, 0.25, 0.5, 0.75 as half floats.
                static const uint16_t halves[4] = {0x0000, 0x3400, 0x3800, 0x3A00};
                std::memcpy(p, &halves[x], 2);
                break;
            }
            case D3DFMT_R32F:
            {
                // Alike across a row and rising down the rows: 0, 1/3, 2/3 and 1.
                float v = float(y) / 3.0f;
                std::memcpy(p, &v, 4);
                break;
            }
            default:
                break;
            }
        }
}

bool DrawFormats(Scene& scene, std::string& error)
{
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                                 D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_R16F,   D3DFMT_R32F,
                                 D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5};
    // A checker behind, so alpha shows through the blend.
    ClearAll(scene, 0xff202020);
    scene.device->BeginScene();
    scene.Use(scene.colourShader);
    for (UINT y = 0; y < scene.Height(); y += 8)
        for (UINT x = (y / 8) % 2 * 8; x < scene.Width(); x += 16)
            scene.Draw(GlKit::Quad(float(x), float(y), float(x + 8), float(y + 8), 0xff606060));
    // Turned on only after the checker is down; from here on the textures' alpha lets it show
    // through.
    scene.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    scene.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    scene.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    UINT column = 0;
    UINT row = 0;
    // Eleven formats fit a grid of four columns and three rows with one place left over. At 128 x
    // 96 the side is min(32, 32) = 32.
    UINT side = std::min(scene.Width() / 4, scene.Height() / 3);
    for (D3DFORMAT format : formats)
    {
        Held<IDirect3DTexture9> texture;
        // The lambda is called before Texture returns, so capturing the loop's format by reference
        // is sound.
        texture.p = scene.Texture(4, 4, format, [&](uint8_t* bits, INT pitch) { FillFormat(format, bits, pitch); });
        if (!texture)
        {
            error = std::string("cannot make a texture of ") + FindD3DFormat(format)->name;
            return false;
        }
        // Needed in each round or at least after the checker, which was drawn with the colour
        // program that samples no texture.
        scene.Use(scene.textureShader);
        scene.device->SetTexture(0, texture);
        // Two pixels are left free on each side of the square, hence the side less 4: a cell of 32
        // holds a quad of 28.
        float left = float(column * side + 2);
        float top = float(row * side + 2);
        scene.Draw(GlKit::Quad(left, top, left + float(side - 4), top + float(side - 4), 0xffffffff));
        // Unbound before the holder leaves scope at the end of this round, so the device does not
        // keep the texture in use.
        scene.device->SetTexture(0, nullptr);
        if (++column == 4)
        {
            column = 0;
            ++row;
        }
    }
    scene.device->EndScene();
    return true;
}

bool DrawTexel(Scene& scene, std::string& error)
{
    // A 32 x 32 texture of distinct texels drawn 1:1: every pixel must be its texel.
    constexpr UINT kSide = 32;
    std::vector<uint32_t> texels(kSide * kSide);
    // A fixed start value gives the same texels in every run. The steps are unsigned and may wrap.
    uint32_t state = 12345;
    for (uint32_t& texel : texels)
    {
        state = state * 214013u + 2531011u;
        // The shift leaves 24 bits for the colour, so the alpha is always 0xff.
        texel = 0xff000000u | (state >> 8);
    }
    Held<IDirect3DTexture9> texture;
    texture.p = scene.Texture(kSide, kSide, D3DFMT_A8R8G8B8, [&](uint8_t* bits, INT pitch) {
        // Rows are copied one at a time because the texture's pitch may exceed the 128 bytes of a
        // row.
        for (UINT y = 0; y < kSide; ++y)
            std::memcpy(bits + y * UINT(pitch), &texels[y * kSide], kSide * 4);
    });
    // The quad starts 4 pixels in and needs as much room behind it: 4 + 32 + 4 = 40. Smaller
    // pictures are valid for the tool's options, so the test has to be made here.
    if (!texture || scene.Width() < kSide + 8 || scene.Height() < kSide + 8)
    {
        error = "the texel scene needs at least 40 x 40";
        return false;
    }
    ClearAll(scene, 0xff000000);
    scene.device->BeginScene();
    scene.Use(scene.textureShader);
    scene.device->SetTexture(0, texture);
    // Linear filtering is what makes the test strict: at 1:1 a sample away from the texel's centre
    // would mix in its neighbours and show up as a difference, where point sampling could hide it.
    scene.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    scene.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    const float left = 4.0f;
    const float top = 4.0f;
    scene.Draw(GlKit::Quad(left, top, left + kSide, top + kSide, 0xffffffff));
    scene.device->SetTexture(0, nullptr);
    scene.device->EndScene();
    PngImage frame;
    // Read here as well as by the caller, since the comparison needs the pixels now.
    if (!scene.ReadBack(frame, error))
        return false;
    int most = 0;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            uint32_t pixel = PngPixel(frame, UINT(left) + x, UINT(top) + y);
            uint32_t texel = texels[y * kSide + x];
            // The four bytes are compared one by one and the largest gap is kept. A texel byte of
            // 0x40 drawn as 0x42 gives 2, and 0 means an exact copy.
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((pixel >> shift) & 0xFF) - int((texel >> shift) & 0xFF)));
        }
    // The difference is only reported; a large one does not make the scene fail.
    std::printf("texel maxdiff %d\n", most);
    return true;
}

bool DrawStates(Scene& scene, std::string&)
{
    IDirect3DDevice9* device = scene.device;
    ClearAll(scene, 0xff102030);
    device->BeginScene();
    scene.Use(scene.colourShader);
    // Eight cells, four across and two down, each showing one group of states. At 128 x 96 a cell
    // is 32 x 48.
    float w = float(scene.Width()) / 4.0f;
    float h = float(scene.Height()) / 2.0f;
    auto cell = [&](int i, float inset) {
        // Column from the remainder, row from the quotient: at 128 x 96 cell 6 starts at (64, 48),
        // and with an inset of 4 the result is left 68, top 52, right 92, bottom 92.
        float x = float(i % 4) * w;
        float y = float(i / 4) * h;
        return std::vector<float>{x + inset, y + inset, x + w - inset, y + h - inset};
    };
    auto quad = [&](int i, float inset, D3DCOLOR color) {
        std::vector<float> c = cell(i, inset);
        scene.Draw(GlKit::Quad(c[0], c[1], c[2], c[3], color));
    };
    // 0: alpha blending over a base.
    quad(0, 2, 0xffffffff);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Red at alpha 0x80 over white keeps red full and leaves about half of the green and blue. The
    // larger inset lets the white base stay visible as a frame.
    quad(0, 6, 0x80ff0000);
    // 1: additive, then reverse subtract with a separate alpha.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    quad(1, 2, 0xff004000);
    // Sums over the background 102030: the first quad makes it 106030 and this one 506070 where
    // they overlap.
    quad(1, 6, 0xff400040);
    // Reverse subtract takes the source from what is there, so the innermost area goes from 506070
    // to 306050. The separate alpha factors of zero and one keep the target's alpha, which would
    // otherwise be subtracted away.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    quad(1, 10, 0xff200020);
    // Put back before the next cell, which blends with the plain add and one set of factors.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    // 2: blend factor.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVBLENDFACTOR);
    // Each channel is mixed by its own factor. Yellow over 102030 gives about 4CC818: green, for
    // example, is 255 * 0xc0 / 255 + 32 * 63 / 255, about 200.
    device->SetRenderState(D3DRS_BLENDFACTOR, 0xff40c080);
    quad(2, 2, 0xffffff00);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // 3: colour mask and alpha test.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
    // Only red and alpha are written, so white turns the background 102030 into ff2030.
    quad(3, 2, 0xffffffff);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Alpha runs from 0 at the left edge to 0xff at the right, so with "greater than 0x80" about
    // the right half of the quad passes and the left half keeps what the masked quad drew.
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    std::vector<float> c3 = cell(3, 6);
    Vertex a{c3[0], c3[1], 0.5f, 1, 0x00ffffff, 0, 0};
    Vertex b{c3[2], c3[1], 0.5f, 1, 0xff00ffff, 0, 0};
    Vertex c{c3[0], c3[3], 0.5f, 1, 0x00ffffff, 0, 0};
    Vertex d{c3[2], c3[3], 0.5f, 1, 0xff00ffff, 0, 0};
    // Two triangles sharing the edge b to c, both clockwise on the screen, as the default culling
    // requires.
    scene.Draw({a, b, c, c, b, d});
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // 4: culling: the clockwise triangle stays under the default CCW cull.
    std::vector<float> c4 = cell(4, 4);
    Vertex t0{c4[0], c4[1], 0.5f, 1, 0xff00ff00, 0, 0};
    Vertex t1{c4[2], c4[1], 0.5f, 1, 0xff00ff00, 0, 0};
    Vertex t2{c4[0], c4[3], 0.5f, 1, 0xff00ff00, 0, 0};
    // Only the second triangle uses this red corner. Its order, top right, bottom left, bottom
    // right, is counter-clockwise, so it is culled and no red may appear in the cell.
    Vertex t3{c4[2], c4[3], 0.5f, 1, 0xffff0000, 0, 0};
    scene.Draw({t0, t1, t2});
    scene.Draw({t1, t2, t3});
    // 5: flat shading from the first vertex beside Gouraud.
    std::vector<float> c5 = cell(5, 4);
    float middle = (c5[0] + c5[2]) / 2.0f;
    Vertex g0{c5[0], c5[1], 0.5f, 1, 0xffff0000, 0, 0};
    Vertex g1{middle, c5[1], 0.5f, 1, 0xff00ff00, 0, 0};
    Vertex g2{c5[0], c5[3], 0.5f, 1, 0xff0000ff, 0, 0};
    scene.Draw({g0, g1, g2});
    // From here a triangle takes the colour of its first vertex, so the right one is plain yellow,
    // although its other corners are green and blue.
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    Vertex f0{middle, c5[1], 0.5f, 1, 0xffffff00, 0, 0};
    Vertex f1{c5[2], c5[1], 0.5f, 1, 0xff00ff00, 0, 0};
    Vertex f2{middle, c5[3], 0.5f, 1, 0xff0000ff, 0, 0};
    scene.Draw({f0, f1, f2});
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    // 6: two-sided stencil marks, then a quad where the stencil is 2.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
    // No colour is written while marking, so the marks only show through the quad drawn later.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    std::vector<float> c6 = cell(6, 4);
    Vertex s0{c6[0], c6[1], 0.5f, 1, 0, 0, 0};
    Vertex s1{c6[2], c6[1], 0.5f, 1, 0, 0, 0};
    Vertex s2{c6[0], c6[3], 0.5f, 1, 0, 0, 0};
    Vertex s3{c6[2], c6[3], 0.5f, 1, 0, 0, 0};
    scene.Draw({s0, s1, s2});
    // The second pass over the upper left half brings its stencil from 1 to 2, the value tested
    // for below.
    scene.Draw({s0, s1, s2});
    scene.Draw({s1, s2, s3});
    // The same lower right half as the line before, but wound the other way. That one took 0 down
    // to 255, as the operation wraps, and this one brings it back to 0, so this half fails the
    // test for 2.
    scene.Draw({s3, s2, s1});
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILREF, 2);
    // Keep leaves the marks alone while they are being tested.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // Drawn over the whole cell with no inset, so the stencil alone gives the visible shape: the
    // upper left triangle.
    quad(6, 0, 0xffff8000);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // 7: scissor and wireframe.
    std::vector<float> c7 = cell(7, 0);
    // The left half of the cell with a margin of 4: at 128 x 96 the cell starts at (96, 48), and
    // the rectangle runs from (100, 52) to (112, 92).
    RECT scissor{LONG(c7[0]) + 4, LONG(c7[1]) + 4, LONG((c7[0] + c7[2]) / 2), LONG(c7[3]) - 4};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    quad(7, 0, 0xff8080ff);
    // Switched off before the wireframe, which spans both halves of the cell and would be cut at
    // the middle.
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // Drawn as lines, the quad shows the edges of its two triangles, including the shared
    // diagonal.
    quad(7, 8, 0xffffffff);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->EndScene();
    return true;
}

bool DrawTargets(Scene& scene, std::string& error)
{
    IDirect3DDevice9* device = scene.device;
    Held<IDirect3DTexture9> texture;
    Held<IDirect3DCubeTexture9> cube;
    Held<IDirect3DSurface9> back;
    Held<IDirect3DSurface9> depth;
    // A level count of 0 asks for the full chain: 64, 32, 16, 8, 4, 2 and 1, seven levels. Render
    // targets have to be in the default pool.
    if (device->CreateTexture(64, 64, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                              nullptr) != D3D_OK ||
        device->CreateCubeTexture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr) !=
            D3D_OK)
    {
        error = "cannot make the render-target textures";
        return false;
    }
    // The screen's target and depth surface are fetched before the loops replace them, so that
    // both can be put back afterwards.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->GetDepthStencilSurface(&depth);
    device->BeginScene();
    // Every level of the texture in its own colour, with a white stripe at its top.
    for (UINT level = 0; level < texture->GetLevelCount(); ++level)
    {
        Held<IDirect3DSurface9> surface;
        texture->GetSurfaceLevel(level, &surface);
        device->SetRenderTarget(0, surface);
        // The depth surface belongs to the screen, whose size need not suit the level, so it is
        // detached, and the depth test is switched off below.
        device->SetDepthStencilSurface(nullptr);
        UINT side = 64 >> level;
        // One colour for each level; a larger texture would have more levels and need more entries
        // here.
        D3DCOLOR colours[] = {0xffc03030, 0xff30c030, 0xff3030c0, 0xffc0c030, 0xffc030c0, 0xff30c0c0, 0xffffffff};
        device->Clear(0, nullptr, D3DCLEAR_TARGET, colours[level], 1.0f, 0);
        // Coordinates now count in the level's own pixels, so the projection needs its side
        // instead of the screen's size.
        scene.Use(scene.colourShader, side, side);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // An eighth of the side, but at least one row: 8 rows at level 0, 4 at level 1, and 1 from
        // side 8 down.
        scene.Draw(GlKit::Quad(0, 0, float(side), float(std::max(1u, side / 8)), 0xffffffff));
    }
    // Each cube face its own colour.
    for (DWORD face = 0; face < 6; ++face)
    {
        Held<IDirect3DSurface9> surface;
        cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface);
        device->SetRenderTarget(0, surface);
        // In the order of the face numbers: +X, -X, +Y, -Y, +Z, -Z. The depth surface is still
        // detached from the loop before.
        D3DCOLOR colours[] = {0xffff4040, 0xff40ffff, 0xff40ff40, 0xffff40ff, 0xff4040ff, 0xffffff40};
        device->Clear(0, nullptr, D3DCLEAR_TARGET, colours[face], 1.0f, 0);
    }
    // The target, the depth surface and the depth test are all restored before ClearAll, which
    // clears depth and stencil too. Setting the target also resets the viewport to its full size.
    device->SetRenderTarget(0, back);
    device->SetDepthStencilSurface(depth);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    ClearAll(scene, 0xff000000);
    // The texture with mip levels, minified onto the screen.
    scene.Use(scene.textureShader);
    device->SetTexture(0, texture);
    // Picks a single level without mixing, so a square of side 16 shows the plain colour of level
    // 2 and a wrong choice of level is easy to see.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    float y = 4.0f;
    // Stops when the next square would not fit. At height 96 only the first is drawn: the second
    // would start at 70 and end at 102. All five, down to side 4, need a height of 136.
    for (UINT side = 64; side >= 4 && y + float(side) <= float(scene.Height()); side /= 2)
    {
        scene.Draw(GlKit::Quad(4, y, 4.0f + float(side), y + float(side), 0xffffffff));
        y += float(side) + 2.0f;
    }
    device->SetTexture(0, nullptr);
    // The cube texture swept around its faces.
    scene.Use(scene.cubeShader);
    device->SetTexture(0, cube);
    float right = float(scene.Width());
    // The quad's u goes once around the horizon and its v from nearly straight down to nearly
    // straight up, so a strip 32 pixels high passes over all six faces.
    scene.Draw(GlKit::Quad(right / 2.0f, 4, right - 4, 36, 0xffffffff));
    device->SetTexture(0, nullptr);
    device->EndScene();
    // StretchRect: level 1 onto the screen, point and linear.
    Held<IDirect3DSurface9> level1;
    texture->GetSurfaceLevel(1, &level1);
    RECT source{0, 0, 32, 32};
    // Level 1 is 32 x 32 and is shrunk to 24 x 24 in both copies, so the two filters can be told
    // apart. At width 128 they start at x = 64 and x = 90.
    RECT pointArea{LONG(right / 2), 40, LONG(right / 2) + 24, 64};
    RECT linearArea{LONG(right / 2) + 26, 40, LONG(right / 2) + 50, 64};
    if (device->StretchRect(level1, &source, back, &pointArea, D3DTEXF_POINT) != D3D_OK ||
        device->StretchRect(level1, &source, back, &linearArea, D3DTEXF_LINEAR) != D3D_OK)
    {
        error = "StretchRect failed";
        return false;
    }
    // Read-back of a target: its top row must be the stripe drawn first.
    Held<IDirect3DSurface9> level0;
    Held<IDirect3DSurface9> copy;
    texture->GetSurfaceLevel(0, &level0);
    // GetRenderTargetData copies only into a system-memory surface of the same size and format as
    // the target, here 64 x 64 A8R8G8B8.
    device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (device->GetRenderTargetData(level0, copy) != D3D_OK)
    {
        error = "GetRenderTargetData failed";
        return false;
    }
    D3DLOCKED_RECT locked;
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    uint32_t top = 0;
    uint32_t below = 0;
    std::memcpy(&top, locked.pBits, 4);
    // Row 20 lies below the stripe of 8 rows, so it should hold the clear colour of level 0: the
    // line is expected to read top FFFFFFFF, below FFC03030.
    std::memcpy(&below, static_cast<uint8_t*>(locked.pBits) + 20 * locked.Pitch, 4);
    copy->UnlockRect();
    std::printf("targets readback top %08X below %08X\n", top, below);
    return true;
}

bool DrawBuffers(Scene& scene, std::string& error)
{
    IDirect3DDevice9* device = scene.device;
    ClearAll(scene, 0xff000000);
    device->BeginScene();
    scene.Use(scene.colourShader);
    float w = float(scene.Width()) / 4.0f;
    // A managed, a default and a system-memory buffer, indexed.
    D3DPOOL pools[] = {D3DPOOL_MANAGED, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM};
    D3DCOLOR colours[] = {0xffff0000, 0xff00ff00, 0xff0000ff};
    for (int i = 0; i < 3; ++i)
    {
        // Held inside the loop, so the buffers of one pool are released before the next pool's
        // turn.
        Held<IDirect3DVertexBuffer9> vertices;
        Held<IDirect3DIndexBuffer9> indices;
        if (device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, pools[i], &vertices, nullptr) !=
                D3D_OK ||
            device->CreateIndexBuffer(6 * 4, 0, D3DFMT_INDEX32, pools[i], &indices, nullptr) != D3D_OK)
        {
            error = "cannot make the buffers";
            return false;
        }
        std::vector<Vertex> quad = GlKit::Quad(float(i) * w + 2, 2, float(i + 1) * w - 2, 30, colours[i]);
        // The quad is a list of six vertices in which the second triangle repeats two corners, so
        // the entries 0, 1, 2 and 5 are the four distinct ones.
        Vertex corners[4] = {quad[0], quad[1], quad[2], quad[5]};
        // One white corner makes the colour run across the second triangle, which shows that the
        // fourth vertex arrived.
        corners[3].color = 0xffffffff;
        void* data = nullptr;
        // An offset and size of 0 lock the whole buffer.
        vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, corners, sizeof corners);
        vertices->Unlock();
        const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
        indices->Lock(0, 0, &data, 0);
        std::memcpy(data, order, sizeof order);
        indices->Unlock();
        device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        device->SetIndices(indices);
        // Base vertex 0, lowest index 0, four vertices in use, first index 0, two triangles.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        // Unbound before the holders release the buffers at the end of the round.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
    // A dynamic ring: DISCARD at its start, NOOVERWRITE behind, a strip each.
    Held<IDirect3DVertexBuffer9> ring;
    // Sixteen vertices are four strips of four, one for each round of the loop.
    device->CreateVertexBuffer(16 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &ring,
                               nullptr);
    device->SetStreamSource(0, ring, 0, sizeof(Vertex));
    for (int i = 0; i < 4; ++i)
    {
        void* data = nullptr;
        UINT offset = UINT(i % 4) * 4 * sizeof(Vertex);
        // The first lock discards the old contents. Later ones promise not to touch vertices
        // already drawn from, which holds because each round writes only its own quarter: round 2
        // starts at vertex 8. Without that promise a lock might wait for the earlier draws.
        if (ring->Lock(offset, 4 * sizeof(Vertex), &data, i == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE) != D3D_OK)
        {
            error = "cannot lock the dynamic buffer";
            return false;
        }
        float x = float(i) * w;
        D3DCOLOR colour = 0xff000000 | (0x40 * (i + 1)) << 16 | (0xff - 0x30 * i);
        Vertex strip[4] = {{x + 2, 36, 0.5f, 1, colour, 0, 0},
                           {x + w - 2, 36, 0.5f, 1, colour, 0, 0},
                           {x + 2, 60, 0.5f, 1, 0xff202020, 0, 0},
                           {x + w - 2, 60, 0.5f, 1, colour, 0, 0}};
        std::memcpy(data, strip, sizeof strip);
        ring->Unlock();
        // The start is counted in vertices while the lock's offset is in bytes; both name the same
        // quarter. Four strip vertices make two triangles.
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, UINT(i) * 4, 2);
    }
    // The ring is unbound here because the last draw brings its own vertices and indices.
    device->SetStreamSource(0, nullptr, 0, 0);
    // Indexed from memory: a fan of 16-bit indices.
    std::vector<Vertex> fan;
    float cx = float(scene.Width()) / 2.0f;
    float cy = 64.0f + (float(scene.Height()) - 64.0f) / 2.0f;
    // The fan fills what is left below row 64: at 128 x 96 the centre is (64, 80) and the radius
    // min(64, 16) - 4 = 12.
    float radius = std::min(cx, (float(scene.Height()) - 64.0f) / 2.0f) - 4.0f;
    fan.push_back({cx, cy, 0.5f, 1, 0xffffffff, 0, 0});
    // Thirteen rim points for twelve segments: the last falls on the first again and closes the
    // circle.
    for (int i = 0; i <= 12; ++i)
    {
        float angle = float(i) * 6.2831853f / 12.0f;
        // Between 0 and 254 for any angle, so neither channel spills into the next.
        uint32_t red = uint32_t(127 + 127 * std::cos(angle));
        uint32_t green = uint32_t(127 + 127 * std::sin(angle));
        D3DCOLOR colour = 0xff000000 | red << 16 | green << 8;
        fan.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle), 0.5f, 1, colour, 0, 0});
    }
    std::vector<uint16_t> order;
    // The centre and thirteen rim points make 14 vertices, and a fan of 14 indices is 12
    // triangles, the count passed below.
    for (uint16_t i = 0; i < 14; ++i)
        order.push_back(i);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLEFAN, 0, UINT(fan.size()), 12, order.data(), D3DFMT_INDEX16,
                                   fan.data(), sizeof(Vertex));
    device->EndScene();
    return true;
}

int RunDraw(const ZpToolArgs& args)
{
    // args[0] is the subcommand and args[1] the scene's name; the options come after them.
    if (args.size() < 2)
        return ToolUsage("d3d");
    const std::string& name = args[1];
    // Handed on with all its arguments before any option is read, as this scene is drawn
    // elsewhere.
    if (name == "hlsl")
        return RunDrawHlsl(args);
    struct SceneEntry
    {
        const char* name;
        bool (*draw)(Scene&, std::string&);
    };
    // A new scene of this kind needs an entry here and its name in the message below.
    const SceneEntry scenes[] = {{"clear", DrawClear},     {"formats", DrawFormats}, {"texel", DrawTexel},
                                 {"states", DrawStates},   {"targets", DrawTargets}, {"buffers", DrawBuffers}};
    const SceneEntry* scene = nullptr;
    for (const SceneEntry& entry : scenes)
        if (name == entry.name)
            scene = &entry;
    // The name is checked before the options, so an unknown scene is reported even when the
    // options are wrong as well.
    if (!scene && !IsFfpScene(name))
        return ToolFail("unknown scene '%s' (clear, formats, texel, states, targets, buffers, %s)", name.c_str(),
                        kFfpSceneNames);
    DrawOptions options;
    // Any status other than 0 has already been explained to the user, so it is just passed on.
    if (int status = ReadDrawOptions(args, options))
        return status;
    const UINT width = options.width;
    const UINT height = options.height;
    std::string error;
    PngImage frame;
    if (scene)
    {
        // Lives only in this block; the picture is copied into the frame outside it, so the device
        // is no longer needed when the file is written.
        Scene kit;
        if (!kit.Open(width, height, error))
            return ToolFail("%s", error.c_str());
        if (!scene->draw(kit, error))
            return ToolFail("scene %s: %s", scene->name, error.c_str());
        // Read before Present, after which the contents of the back buffer may no longer be
        // defined.
        if (!kit.ReadBack(frame, error))
            return ToolFail("%s", error.c_str());
        kit.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    else if (!DrawFfpScene(name, width, height, frame, error))
        return ToolFail("scene %s: %s", name.c_str(), error.c_str());
    return WriteDrawnFrame(name.c_str(), frame, options.out, options.probes);
}

// Built at program start, these objects tie the names to their functions; nothing else in this
// code refers to them.
ZpToolD3DSubcommand g_info("info", &PrintInfo);
ZpToolD3DSubcommand g_draw("draw", &RunDraw);

} // namespace

int ReadDrawOptions(const ZpToolArgs& args, DrawOptions& options)
{
    for (size_t i = 2; i < args.size(); ++i)
    {
        // An option in last place has no value to take, so it matches no branch and ends in the
        // usage text.
        bool last = i + 1 >= args.size();
        int32_t a = 0;
        int32_t b = 0;
        // A malformed size or one outside 16 to 4096 also fails this condition and falls through
        // to the usage text, while a bad probe gets a message of its own.
        if (args[i] == "--size" && !last && ToolParsePair(args[i + 1], "x", 16, 4096, a, b))
        {
            options.width = UINT(a);
            options.height = UINT(b);
            ++i;
        }
        else if (args[i] == "--out" && !last)
            options.out = args[++i];
        else if (args[i] == "--probe" && !last)
        {
            if (!ToolParsePair(args[i + 1], ",", 0, 0x7fffffff, a, b))
                return ToolFail("'%s' is no probe X,Y", args[i + 1].c_str());
            // Probes are kept in the order given, and a repeated one is printed again.
            options.probes.emplace_back(UINT(a), UINT(b));
            ++i;
        }
        else
            return ToolUsage("d3d");
    }
    // The output file is the one option that must be given.
    if (options.out.empty())
        return ToolUsage("d3d");
    // Checked only after the loop, because --size may follow --probe. Coordinates count from 0, so
    // at width 128 the last valid X is 127.
    for (const auto& probe : options.probes)
        if (probe.first >= options.width || probe.second >= options.height)
            return ToolFail("probe %u,%u lies outside %ux%u", probe.first, probe.second, options.width,
                            options.height);
    return 0;
}

int WriteDrawnFrame(const char* name, const PngImage& frame, const std::string& out,
                    const std::vector<std::pair<UINT, UINT>>& probes)
{
    std::string error;
    // The file comes first, so nothing is printed for a picture that could not be saved.
    if (!WritePngFile(out, frame, error))
        return ToolFail("cannot write '%s': %s", out.c_str(), error.c_str());
    std::printf("%s %ux%u\n", name, frame.width, frame.height);
    // The probes must lie inside the frame; ReadDrawOptions has checked them against the size
    // asked for.
    for (const auto& probe : probes)
        std::printf("%u,%u %08X\n", probe.first, probe.second, PngPixel(frame, probe.first, probe.second));
    return 0;
}
