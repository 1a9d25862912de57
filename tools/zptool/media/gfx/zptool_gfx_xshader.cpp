// zptool gfx xshader: xshader graph files of a program folder as the
// graphics service's xshader manager reads, links and compiles them: the
// generated texts of one variant, the ten variants with their registers and
// flags, loads by name with their counts, the variant a draw selects, the
// variant define list and the registered block classes.

#include "zptool_gfx_xshader.h"

#include "zptool.h"
#include "zptool_gfx_options.h"
#include "zptool_engine.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "shaders/zp_xshader_manager.h"
#include "kernel/zp_globals.h"
#include "shaders/zpx_shaderlinker.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the xshader manager from the command line and draws two sample scenes through it.
// RunGfxXShader answers "blocks" and "defines" without a session; the other requests open a kernel
// and a graphics service, pass the manager to one handler and close the session afterwards. Build,
// load and select get an id from the manager and resolve it to the object before reading from it.
// Results go to stdout, while the engine's log lines are flushed to stderr between the steps. The
// two scene functions take a graphics service that is already open and, for each cell, pair Begin
// with End and the load with a release.
void PrintXShaderLogLines()
{
    ToolEngine::PrintLinesToStderr();
}

// An option that is absent returns true and leaves value alone, so the caller's default stands;
// false means the option is there but is not a whole decimal number. "12" stores 12, "12x" is
// refused because end stops at the x.
bool ReadNumber(const GfxOptions& options, const char* name, int32_t& value)
{
    const std::string* text = options.Get(name);
    if (!text)
        return true;
    char* end = nullptr;
    long number = std::strtol(text->c_str(), &end, 10);
    // For an empty text strtol leaves end on the terminator, so the test of *end alone would take
    // it as 0.
    if (text->empty() || *end)
        return false;
    value = int32_t(number);
    return true;
}

// Parses one variant straight from the file's text, without loading the xshader or going through
// its id. words[1] is the file, as RunGfxXShader puts the request's own name in words[0].
int Gen(ZP_XSHADER_MANAGER& manager, const GfxOptions& options)
{
    ZPXShaderParams params;
    if (!ReadNumber(options, "--lp", params.Lp) || !ReadNumber(options, "--wov", params.Wov))
        return ToolUsage("gfx");
    const std::string& name = options.words[1];
    std::vector<char> text;
    if (!ReadXShaderFile(name.c_str(), text))
    {
        // The log goes out first, so the reader's own lines stand before the tool's failure
        // message.
        PrintXShaderLogLines();
        return ToolFail("cannot read '%s'", name.c_str());
    }
    // ParseXShaderGraph fills extension and modelShader besides returning the graph. modelShader
    // is declared before graph, so the graph is destroyed first.
    bool extension = false;
    std::unique_ptr<ZPModelShader> modelShader;
    std::unique_ptr<ZPXShaderGraph> graph(
        manager.ParseXShaderGraph(name.c_str(), text.data(), params, extension, modelShader));
    PrintXShaderLogLines();
    std::printf("%s----\n%s", graph->VertexText ? graph->VertexText : "", graph->PixelText ? graph->PixelText : "");
    return 0;
}

// A variant whose shaders did not compile prints "fail" and the command still returns 0; the exit
// code tells whether the xshader itself was loaded.
int Build(ZP_GRAPHICS& graphics, ZP_XSHADER_MANAGER& manager, const std::string& name)
{
    ZPUID id = manager.LoadXShader(name.c_str(), nullptr);
    PrintXShaderLogLines();
    ZPXShader* shader = ResolveXShader(id);
    if (!shader)
        return ToolFail("no xshader '%s'", name.c_str());
    for (uint32_t i = 0; i < shader->Graphs.GetCount(); ++i)
    {
        // The index counts lp in steps of five and wov within them: i = 7 prints lp 1 (7 / 5) and
        // wov 2 (7 % 5). An id that resolves to no graph prints "fail" for both shaders.
        ZPXShaderGraph* graph = ResolveXShaderGraph(shader->Graphs[i]);
        std::printf("lp %d wov %d vs %s ps %s\n", int32_t(i / 5), int32_t(i % 5),
                    graph && graph->VertexShader ? "ok" : "fail", graph && graph->PixelShader ? "ok" : "fail");
    }
    // The registers come from variant 0 alone, that is lp 0 and wov 0. An xshader without graphs
    // prints no register lines and goes on to the flags.
    if (ZPXShaderGraph* first = shader->Graphs.GetCount() ? ResolveXShaderGraph(shader->Graphs[0]) : nullptr)
    {
        for (const XSDecl& decl : first->VertexGlobals)
            std::printf("vs %s c%d\n", decl.Name.GetText(), decl.Register);
        // Pixel globals without a type are left out; the vertex globals above are printed without
        // that test.
        for (const XSDecl& decl : first->PixelGlobals)
            if (!decl.Type.IsEmpty())
                std::printf("ps %s c%d\n", decl.Name.GetText(), decl.Register);
    }
    std::printf("flags transparent %d alphatest %d additive %d contourmin %d extension %d\n", shader->Transparent,
                shader->AlphaTest, shader->Additive, shader->ContourMinMode, shader->UsesExtension);
    // The counts depend on what the shader cache already holds, so they go to stderr and leave
    // stdout the same for a cold and a warm cache.
    const ShaderCompileCounts& counts = graphics.GetShaderLibrary()->GetCompileCounts();
    std::fprintf(stderr, "shaders %u compiled, %u cache hit\n", counts.compiled, counts.cacheHits);
    return 0;
}

// Nothing is released between the names, so a name given twice is loaded again while its first
// load still stands, and the count is read right after each load. The first name that fails ends
// the command, with the lines before it already printed.
int Load(ZP_XSHADER_MANAGER& manager, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
    {
        ZPUID id = manager.LoadXShader(name.c_str(), nullptr);
        PrintXShaderLogLines();
        ZPXShader* shader = ResolveXShader(id);
        if (!shader)
            return ToolFail("no xshader '%s'", name.c_str());
        std::printf("%s refcount %d\n", shader->Name.GetText(), shader->RefCount);
    }
    return 0;
}

int Select(ZP_XSHADER_MANAGER& manager, const GfxOptions& options)
{
    ZPXShaderParams params;
    // ReadNumber accepts a missing option, so the presence of both is tested on its own; "gen"
    // lets them default, "select" does not.
    if (!options.Get("--lp") || !options.Get("--wov") || !ReadNumber(options, "--lp", params.Lp) ||
        !ReadNumber(options, "--wov", params.Wov))
        return ToolUsage("gfx");
    ZPUID id = manager.LoadXShader(options.words[1].c_str(), nullptr);
    PrintXShaderLogLines();
    ZPXShader* shader = ResolveXShader(id);
    if (!shader)
        return ToolFail("no xshader '%s'", options.words[1].c_str());
    // The result of Begin is not used here: the choice is read from CurrentGraph, which is why the
    // lookup stands between Begin and End.
    manager.Begin(id, params, nullptr);
    // The position in Graphs is the same index that Build splits up, so "graph 7" is lp 1 wov 2. A
    // current graph that is not in the list, or whose id does not resolve, prints "none".
    int index = IndexOfUid(shader->Graphs, shader->CurrentGraph);
    if (index >= 0 && ResolveXShaderGraph(shader->CurrentGraph))
        std::printf("graph %d\n", index);
    else
        std::printf("graph none\n");
    manager.End(id);
    PrintXShaderLogLines();
    return 0;
}

// Walks the linked list of registrars, which needs no kernel or graphics service; the lines come
// in the order of that list.
int Blocks()
{
    for (const ZPXSBlockRegistrar* r = ZPXSBlockRegistrar::Head(); r; r = r->Next())
        std::printf("%s %s\n", r->GetClassName(), r->GetDisplayName());
    return 0;
}

} // namespace

// "blocks" and "defines" are matched with their exact argument count. With a wrong count they fall
// through to the general parsing, match none of the known requests there and end in the usage
// text.
int RunGfxXShader(const std::vector<std::string>& args)
{
    const std::string what = args.size() > 1 ? args[1] : std::string();
    if (what == "blocks" && args.size() == 2)
        return Blocks();
    if (what == "defines" && args.size() == 4)
    {
        char* end1 = nullptr;
        char* end2 = nullptr;
        long bones = std::strtol(args[2].c_str(), &end1, 10);
        long lights = std::strtol(args[3].c_str(), &end2, 10);
        if (args[2].empty() || args[3].empty() || *end1 || *end2)
            return ToolUsage("gfx");
        std::printf("%s\n", FormatVariantDefines(int32_t(bones), int32_t(lights)).GetText());
        return 0;
    }
    GfxOptions options;
    if (args.size() < 3 || !ParseGfxOptions(args, 2, options))
        return ToolUsage("gfx");
    // With the request's name in front, words[0] is the request and words[1] the first file, so a
    // size of 2 below means exactly one file.
    options.words.insert(options.words.begin(), what);
    // The whole command is checked before the session is made, so a mistyped one costs no
    // start-up.
    const bool known = (what == "gen" && options.words.size() == 2 && options.NamedOnly({"--lp", "--wov"})) ||
                       (what == "build" && options.words.size() == 2 && options.NamedOnly({})) ||
                       (what == "load" && options.words.size() >= 2 && options.NamedOnly({})) ||
                       (what == "select" && options.words.size() == 2 && options.NamedOnly({"--lp", "--wov"}));
    if (!known)
        return ToolUsage("gfx");
    ToolEngine session("gfx");
    // The service is opened only if the kernel came up, and the log is printed in both cases so
    // that a failure shows its reason.
    bool open = OpenGfxKernel(session, options) && session.OpenService(options.backend);
    PrintXShaderLogLines();
    if (!open)
        return 1;
    auto* manager = static_cast<ZP_XSHADER_MANAGER*>(session.Graphics().GetXShaderManager());
    int code = 1;
    if (!manager)
        code = ToolFail("the graphics service has no xshader manager");
    else if (what == "gen")
        code = Gen(*manager, options);
    else if (what == "build")
        code = Build(session.Graphics(), *manager, options.words[1]);
    else if (what == "load")
        code = Load(*manager, std::vector<std::string>(options.words.begin() + 1, options.words.end()));
    else
        code = Select(*manager, options);
    // Printed before and after Close, so lines logged while closing are shown too.
    PrintXShaderLogLines();
    session.Close();
    PrintXShaderLogLines();
    return code;
}

// ---------------------------------------------------------------------------
// The "xshaders" scene of gfx shot.

namespace {

// The members must stay in step with the byte offsets of kSceneElements: 0, 12, 24, 28, 36 and 40,
// 44 bytes in all. sizeof(SceneVertex) is also the stride of the draw call.
struct SceneVertex
{
    float position[3];
    float normal[3];
    uint32_t color;
    float uv[2];
    // The share of the first bone index; the second takes the rest. With the indices {0, 1} a
    // weight of 1 follows bone 0 and a weight of 0 follows bone 1.
    float weight;
    uint8_t bones[4];
};

const D3DVERTEXELEMENT9 kSceneElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 36, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 40, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    D3DDECL_END(),
};

// The whole screen, identity view and projection, no depth test, no culling,
// no fixed-function lighting: the quads are drawn in clip space as given.
void SetClipSpaceStates(ZP_GRAPHICS& graphics)
{
    graphics.SetViewport(RECT{0, 0, graphics.GetScreenWidth(), graphics.GetScreenHeight()});
    graphics.SetViewMatrix(Matrix4());
    graphics.SetProjectionMatrix(Matrix4());
    graphics.SetRenderState(D3DRS_ZENABLE, 0);
    graphics.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    graphics.SetRenderState(D3DRS_LIGHTING, 0);
}

// A unit quad (-1..1) with its corner colours; the right edge follows bone 1
// with the weight given, the left edge bone 0.
std::vector<SceneVertex> SceneQuad(uint8_t alpha)
{
    // The alpha goes into the top byte of an ARGB colour: 128 gives 0x80000000, and the first
    // corner becomes 0x80ff0000.
    const uint32_t a = uint32_t(alpha) << 24;
    // The corners run top left, top right, bottom left, bottom right, the order in which a
    // triangle strip makes two triangles of four vertices.
    return {{{-1, 1, 0}, {0, 0, -1}, a | 0xff0000u, {0, 0}, 1.0f, {0, 1, 0, 0}},
            {{1, 1, 0}, {0.7f, 0, -0.7f}, a | 0x00ff00u, {1, 0}, 0.0f, {0, 1, 0, 0}},
            {{-1, -1, 0}, {0, 0.7f, -0.7f}, a | 0x0000ffu, {0, 1}, 1.0f, {0, 1, 0, 0}},
            {{1, -1, 0}, {0.5f, 0.5f, -0.7f}, a | 0xffffffu, {1, 1}, 0.0f, {0, 1, 0, 0}}};
}

} // namespace

// Returns false at once without a manager, a device or a vertex declaration. After that every cell
// is drawn even if an earlier one failed, and the result tells whether all six Begin calls
// succeeded. The render states set here are not put back.
bool DrawXShadersScene(ZP_GRAPHICS& graphics)
{
    auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics.GetXShaderManager());
    IDirect3DDevice9* device = graphics.GetDevice();
    if (!manager || !device)
        return false;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(kSceneElements, &declaration)))
        return false;
    SetClipSpaceStates(graphics);
    struct Cell
    {
        const char* graph;
        int32_t wov;
        uint8_t alpha;
    };
    const Cell cells[6] = {{"vertexcolor", 0, 255}, {"alphablend", 0, 128}, {"normalblend", 0, 96},
                           {"constcolor", 0, 255},  {"windscroll", 0, 255}, {"skinned", 2, 255}};
    bool drawn = true;
    for (int32_t i = 0; i < 6; ++i)
    {
        const std::string name = std::string("system\\xshader\\") + cells[i].graph + ".xshader";
        ZPUID id = manager->LoadXShader(name.c_str(), nullptr);
        // Cell i of three columns and two rows, at 80 % of its size.
        Matrix4 world;
        // The quad is 2 wide, so this scale makes it 0.533 wide in a column of 0.667, which is the
        // 80 %.
        world(0, 0) = 0.8f / 3.0f;
        world(1, 1) = 0.8f / 2.0f;
        // Row 3 of the matrix holds the translation. Cell 4 is column 1 of row 1: x = -1 + 3/3 = 0
        // and y = 1 - 3/2 = -0.5, the middle of the lower row.
        world(3, 0) = -1.0f + (2.0f * float(i % 3) + 1.0f) / 3.0f;
        world(3, 1) = 1.0f - (2.0f * float(i / 3) + 1.0f) / 2.0f;
        manager->SetWorldMatrix(world);
        // Bone 0 the world, bone 1 the world moved right and up.
        CDynamicArray<Matrix4> bones;
        // The order of the two additions matters, as the vertices name the bones by index 0 and 1.
        bones.Add(world);
        Matrix4 moved = world;
        moved(3, 0) += 0.1f;
        moved(3, 1) += 0.1f;
        bones.Add(moved);
        manager->SetBoneMatrices(bones);
        ZPXShaderParams params;
        params.Wov = cells[i].wov;
        params.ScrollU[0] = 0.25f;
        params.ScrollV[0] = 0.5f;
        // Begin stands left of the && so that it runs for each cell; the other way round, one
        // failure would skip it for the cells that follow.
        drawn = manager->Begin(id, params, nullptr) && drawn;
        // Set after Begin and right before the draw, so the quad is read with this declaration
        // whatever Begin has set.
        device->SetVertexDeclaration(declaration);
        std::vector<SceneVertex> quad = SceneQuad(cells[i].alpha);
        graphics.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(SceneVertex));
        // End comes before the release, so the xshader is no longer in use when its reference is
        // given back.
        manager->End(id);
        manager->ReleaseXShader(id);
    }
    declaration->Release();
    return drawn;
}

// ---------------------------------------------------------------------------
// The "xshaderblocks" scene of gfx shot.

namespace {

// Laid out to match kBlockElements: offsets 0, 12, 24, 36, 48, 52 and 60, 68 bytes in all. A
// member added or moved here needs the same change in that table.
struct BlockVertex
{
    float position[3];
    float normal[3];
    float tangent[3];
    float binormal[3];
    uint32_t color;
    float uv0[2];
    float uv1[2];
};

const D3DVERTEXELEMENT9 kBlockElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    {0, 48, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 52, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 60, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// A unit quad facing the viewer (normal -z, tangent +x, binormal +y), its
// second coordinate set twice the first.
std::vector<BlockVertex> BlockQuad()
{
    auto corner = [](float x, float y, uint32_t color, float u, float v) {
        return BlockVertex{{x, y, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, color, {u, v}, {2 * u, 2 * v}};
    };
    return {corner(-1, 1, 0xffff8080u, 0, 0), corner(1, 1, 0xff80ff80u, 1, 0), corner(-1, -1, 0xff8080ffu, 0, 1),
            corner(1, -1, 0xffffffffu, 1, 1)};
}

// A 4x4 texture of the two colours in a checker, or the pattern of a
// normal map that tilts every other texel.
GENERAL_TEXTURE* PatternTexture(ZP_GRAPHICS& graphics, uint32_t even, uint32_t odd)
{
    GENERAL_TEXTURE* texture = graphics.CreateTexture(5, 4, 4, 1, false, false, false, false);
    void* bits = nullptr;
    // The caller gets null when the texture cannot be made, and a texture without the pattern when
    // it cannot be locked.
    if (!texture || !texture->Lock(&bits))
        return texture;
    // Texels are addressed as 32-bit values in rows of four without padding. (0,0) has an even sum
    // and takes the first colour, (1,0) an odd one and takes the second.
    auto* texels = static_cast<uint32_t*>(bits);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            texels[y * 4 + x] = ((x + y) & 1) ? odd : even;
    texture->Unlock();
    return texture;
}

// The geometry service as the lit blocks ask it: one main light.
class ShotGeometry : public ZP_GEOMETRY
{
public:
    // Hands out the address of a member, so the object has to live as long as anything draws with
    // this light.
    ZPLight* GetMainLight() override { return &sun; }
    ZPLight sun{nullptr};
};

} // namespace

bool DrawXShaderBlocksScene(ZP_GRAPHICS& graphics)
{
    auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics.GetXShaderManager());
    IDirect3DDevice9* device = graphics.GetDevice();
    if (!manager || !device)
        return false;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(kBlockElements, &declaration)))
        return false;
    ShotGeometry geometry;
    geometry.sun.light.Diffuse = {1.0f, 0.9f, 0.8f, 1.0f};
    geometry.sun.light.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
    geometry.sun.light.Ambient = {0.2f, 0.2f, 0.25f, 1.0f};
    // The light travels towards +z, into the screen, and so meets the quads, whose normals point
    // to -z. The vector is not of unit length.
    geometry.sun.light.Direction = {0.3f, -0.4f, 1.0f};
    // Declared after geometry and so destroyed before it: the global is let go while the object it
    // points to still exists.
    ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    SetClipSpaceStates(graphics);
    // Stage 0 a warm checker, stage 1 a normal map tilted left and right on
    // alternate texels, stage 2 a cool checker.
    GENERAL_TEXTURE* textures[3] = {PatternTexture(graphics, 0xffe0a060u, 0x80604020u),
                                    PatternTexture(graphics, 0xff40a0e0u, 0xffc0a0e0u),
                                    PatternTexture(graphics, 0xff4080c0u, 0xffc0e0ffu)};
    // Bound once for all three cells. The normal map in stage 1 alternates a red of 0x40 and 0xc0,
    // on either side of the middle value 0x80, which gives the tilt to the left and to the right.
    for (uint32_t stage = 0; stage < 3; ++stage)
        graphics.SetTexture(textures[stage], stage);
    struct Cell
    {
        const char* graph;
        int32_t lp;
    };
    const Cell cells[3] = {{"textured", 0}, {"normalmap", 1}, {"reflective", 1}};
    bool drawn = true;
    for (int32_t i = 0; i < 3; ++i)
    {
        const std::string name = std::string("system\\xshader\\") + cells[i].graph + ".xshader";
        ZPUID id = manager->LoadXShader(name.c_str(), nullptr);
        // Cell i of three columns, at 80 % of its width.
        Matrix4 world;
        world(0, 0) = 0.8f / 3.0f;
        world(1, 1) = 0.8f;
        // For i = 2 this is -1 + 5/3 = 0.667, the middle of the right column; y stays 0, so the
        // one row is centred on the screen.
        world(3, 0) = -1.0f + (2.0f * float(i) + 1.0f) / 3.0f;
        manager->SetWorldMatrix(world);
        ZPXShaderParams params;
        params.Wov = 0;
        params.Lp = cells[i].lp;
        drawn = manager->Begin(id, params, nullptr) && drawn;
        device->SetVertexDeclaration(declaration);
        std::vector<BlockVertex> quad = BlockQuad();
        graphics.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(BlockVertex));
        manager->End(id);
        manager->ReleaseXShader(id);
    }
    // Each stage is unbound before its texture is released, so no stage still names a texture that
    // this function has given up. A texture that could not be made is null and has nothing to
    // release.
    for (uint32_t stage = 0; stage < 3; ++stage)
    {
        graphics.SetTexture(nullptr, stage);
        if (textures[stage])
            textures[stage]->Release();
    }
    declaration->Release();
    return drawn;
}
