// zptool gfx constants | decls | index-ring | materials | shader ..., and the
// "decls" scene of gfx shot.

#include "zptool_gfx_shaders.h"

#include "zptool.h"
#include "zptool_gfx_options.h"
#include "zptool_engine.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_graphics_shaders.h"
#include "graphics/zp_shader_cache.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "graphics/zp_standard_constants.h"
#include "platform/win32/win_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

int PrintConstants()
{
    // The loop index is the id that other commands print, so "shader scan" output can be looked up
    // in this list. The type is left out for an entry whose kind is SHADER_VALUE_NONE.
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
    {
        const StandardShaderConstant* entry = GetStandardShaderConstant(id);
        std::printf("%d %s%s", id, entry->name, entry->manual ? " manual" : "");
        if (entry->kind != SHADER_VALUE_NONE)
            std::printf(" type %u", entry->kind);
        std::printf("\n");
    }
    return 0;
}

// ---------------------------------------------------------------------------
// shader ...

bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    // Binary mode keeps line ends as they are in the file, so sizes and contents are not altered
    // on Windows. An empty file gives empty bytes and still counts as read; only a file that does
    // not open returns false.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

int RunShaderScan(const std::vector<std::string>& args)
{
    // args holds "shader", the subcommand and one operand, so exactly three entries are wanted and
    // the operand is args[2]. The macros and cache commands count the same way.
    if (args.size() != 3)
        return ToolUsage("gfx");
    std::string text;
    if (!ReadFileBytes(args[2], text))
        return ToolFail("cannot read '%s'", args[2].c_str());
    // As the library reads a source: closed by a zero byte.
    text.push_back('\0');
    ComputeConstantHashes();
    // The size passed includes the closing zero byte. The ids are printed on one line in the order
    // the scan returns them, and a source without any gives an empty line.
    std::vector<int32_t> ids = ScanConstantNames(text.data(), text.size());
    for (size_t i = 0; i < ids.size(); ++i)
        std::printf("%s%d", i ? " " : "", ids[i]);
    std::printf("\n");
    return 0;
}

int RunShaderMacros(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return ToolUsage("gfx");
    std::vector<std::string> texts;
    std::vector<D3DXMACRO> macros;
    // D3DXMACRO holds bare character pointers, so texts stays in scope for as long as macros is
    // read.
    BuildMacros(args[2].c_str(), texts, macros);
    for (const D3DXMACRO& macro : macros)
        if (macro.Name)
            std::printf(macro.Definition ? "%s %s\n" : "%s\n", macro.Name, macro.Definition);
    return 0;
}

int RunShaderCache(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return ToolUsage("gfx");
    ShaderCacheFile file;
    std::string reason;
    if (!ReadShaderCacheFileAt(args[2].c_str(), file, &reason))
        return ToolFail("cannot read the shader cache '%s': %s", args[2].c_str(), reason.c_str());
    // This is the constant the tool is built with, not a field of the file that was read. It is
    // printed only once the file has been read successfully.
    std::printf("magic 0x%08X\n", SHADER_CACHE_MAGIC);
    std::printf("sources %zu\n", file.sources.size());
    for (size_t i = 0; i < file.sources.size(); ++i)
        std::printf("source %zu %s %zu\n", i, file.sources[i].name.c_str(), file.sources[i].text.size());
    std::printf("entries %zu\n", file.entries.size());
    // Defines stand in quotes so that an empty set still shows as a column. Sources and entries
    // are listed by the size of their text or data, not by content.
    for (const ShaderCacheFile::Entry& entry : file.entries)
        std::printf("entry %u %u \"%s\" %zu\n", entry.source, entry.kind, entry.defines.c_str(), entry.data.size());
    return 0;
}

// The options of compile and link: --vs or --ps, the defines and what starts
// the service; the rest are words.
struct ShaderOptions : GfxOptions
{
    int kind = -1; // 1 vertex, 0 pixel
    std::string defines;
};

bool ParseShaderOptions(const std::vector<std::string>& args, ShaderOptions& options)
{
    // Reading starts at index 2, past "shader" and the subcommand. Asking for exactly one switch
    // refuses a line with neither --vs nor --ps, with both, or with one of them given twice, so
    // kind is always 0 or 1 after success.
    if (!ParseGfxOptions(args, 2, options, {"--vs", "--ps"}) || !options.NamedOnly({"--defines"}) ||
        options.switches.size() != 1)
        return false;
    options.kind = options.Count("--vs") ? 1 : 0;
    if (const std::string* defines = options.Get("--defines"))
        options.defines = *defines;
    return true;
}

bool OpenShaderSession(ToolEngine& session, const ShaderOptions& options)
{
    // The service is opened only when the kernel opened. The command draws nothing, so a small
    // fixed size is enough.
    return OpenGfxKernel(session, options) && session.OpenService(options.backend, 64, 64);
}

// "c<register> <name>" for each id the program's table has.
void PrintRegisters(const ZPShaderConstantSet& constants)
{
    for (int32_t id : constants.constantIds)
    {
        const char* name = StandardShaderConstantName(id);
        // The register is looked up by name in this program's own table; a negative result means
        // the program has no register for the constant, and the line is left out.
        int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(constants, name);
        if (reg >= 0)
            std::printf("c%d %s\n", reg, name);
    }
}

int RunShaderCompile(const std::vector<std::string>& args)
{
    ShaderOptions options;
    if (!ParseShaderOptions(args, options) || options.words.size() != 1)
        return ToolUsage("gfx");
    ToolEngine session("gfx");
    if (!OpenShaderSession(session, options))
        return 1;
    // Drops the lines logged while the session started, so that a failed build prints only what
    // the build itself logged.
    ToolEngine::Lines().clear();
    ZP_GRAPHICS& graphics = session.Graphics();
    // A compile request of its own (not the shared program the start may
    // have made), so that it tells whether the cache served it.
    ShaderCompileCounts before = graphics.GetShaderLibrary()->GetCompileCounts();
    const char* name = options.words[0].c_str();
    ZPShaderConstantSet constants;
    IUnknown* shader = nullptr;
    if (options.kind)
        shader = graphics.CreateVertexShader(name, options.defines.c_str(), constants);
    else
        shader = graphics.CreatePixelShader(name, options.defines.c_str(), constants);
    ShaderCompileCounts after = graphics.GetShaderLibrary()->GetCompileCounts();
    if (!shader)
    {
        ToolEngine::PrintLines();
        return ToolFail("'%s' does not build", name);
    }
    // Only the constant set is needed from here on, and it is a local filled by the create call,
    // so the shader's reference is given back at once.
    shader->Release();
    std::printf("%s\n", after.compiled > before.compiled ? "compiled" : "cache hit");
    std::printf("ids");
    for (int32_t id : constants.constantIds)
        std::printf(" %d", id);
    std::printf("\n");
    PrintRegisters(constants);
    return 0;
}

int RunShaderLink(const std::vector<std::string>& args)
{
    ShaderOptions options;
    if (!ParseShaderOptions(args, options))
        return ToolUsage("gfx");
    ToolEngine session("gfx");
    if (!OpenShaderSession(session, options))
        return 1;
    ToolEngine::Lines().clear();
    CDynamicArray<CString> names;
    // The words are the fragment names, handed to the linker in the order they were typed. Their
    // number is not checked here, unlike in compile, which takes exactly one.
    for (const std::string& word : options.words)
        names.Add(CString(word.c_str()));
    ZP_GRAPHICS& graphics = session.Graphics();
    ShaderProgram* program = options.kind ? graphics.LinkVertexShader(names)
                                          : graphics.GetShaderLibrary()->LinkPixelShader(names);
    if (!program)
    {
        ToolEngine::PrintLines();
        return ToolFail("the fragments do not link");
    }
    std::printf("linked %s\n", program->GetName().GetText());
    PrintRegisters(program->GetConstants());
    // The name and the constants are read from the program itself, so the reference is released
    // only after both are printed.
    program->Release();
    return 0;
}

int PrintDecls()
{
    for (int32_t id = 0; id < STANDARD_VERTEX_DECLS; ++id)
    {
        uint32_t flags = StandardVertexDeclFlags(id);
        D3DVERTEXELEMENT9 elements[8];
        uint32_t stride = 0;
        // Fills the elements and the stride from the flags alone, which is why this listing needs
        // no device. DrawDeclsScene builds its vertices through the same call, so the strides
        // shown here are the ones it draws with.
        BuildVertexElements(flags, elements, stride);
        std::string defines = StandardVertexDeclDefines(flags);
        std::printf("%d %u %u %s %s\n", id, flags, stride, StandardVertexDeclSource(flags),
                    defines.empty() ? "-" : defines.c_str());
    }
    return 0;
}

int RunMaterials(const std::vector<std::string>& args)
{
    std::string file;
    std::string save;
    for (size_t i = 1; i < args.size(); ++i)
    {
        // Starts past the command word. A --save without a value, a second file name or any other
        // option falls through to the usage message.
        if (args[i] == "--save" && i + 1 < args.size())
            save = args[++i];
        else if (file.empty() && args[i].compare(0, 2, "--") != 0)
            file = args[i];
        else
            return ToolUsage("gfx");
    }
    if (file.empty())
        return ToolUsage("gfx");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return ToolFail("cannot read '%s'", file.c_str());
    std::ostringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
    MaterialList materials;
    materials.Parse(bytes.data(), uint32_t(bytes.size()), file.c_str());
    for (uint32_t i = 0; i < materials.GetCount(); ++i)
    {
        const MaterialRecord& record = materials.Get(i);
        // Only the low eight bits of the flags are shown.
        std::printf("%s diffuse 0x%08x specular 0x%08x ambient 0x%08x emissive 0x%08x power %f flags %u\n",
                    record.name.GetText(), record.diffuse, record.specular, record.ambient, record.emissive,
                    double(record.power), record.flags & 0xffu);
    }
    // Saving comes after the listing and writes the parsed records anew instead of copying the
    // input bytes. A failed write therefore still leaves the full list on stdout, with an error
    // exit code.
    if (!save.empty())
    {
        std::string reason;
        if (!ReplaceFileContents(save.c_str(), materials.Write(), &reason))
            return ToolFail("cannot write '%s': %s", save.c_str(), reason.c_str());
    }
    return 0;
}

bool ParseCount(const std::string& text, uint32_t& out)
{
    // At most nine characters keeps the value at 999999999 or less, which fits 32 bits, so strtoul
    // cannot overflow. The end pointer check then refuses text with anything left after the
    // digits, such as "12x".
    if (text.empty() || text.size() > 9)
        return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (*end != 0 || text[0] == '-')
        return false;
    out = uint32_t(value);
    return true;
}

} // namespace

bool RunGfxShaderGroup(const std::vector<std::string>& args, int& code)
{
    // The first word alone claims the command: true is returned for a wrong or missing subcommand
    // as well, with the usage code in code. On false, code is left untouched.
    if (args.empty() || args[0] != "shader")
        return false;
    const std::string what = args.size() > 1 ? args[1] : "";
    if (what == "scan")
        code = RunShaderScan(args);
    else if (what == "macros")
        code = RunShaderMacros(args);
    else if (what == "cache")
        code = RunShaderCache(args);
    else if (what == "compile")
        code = RunShaderCompile(args);
    else if (what == "link")
        code = RunShaderLink(args);
    else
        code = ToolUsage("gfx");
    return true;
}

void PrintShaderCounts(ZP_GRAPHICS& graphics)
{
    // These are totals of the service's library up to this call, so they cover the programs made
    // at start as well as those made for drawing.
    const ShaderCompileCounts& counts = graphics.GetShaderLibrary()->GetCompileCounts();
    std::printf("shaders %u compiled, %u cache hit\n", counts.compiled, counts.cacheHits);
}

bool RunGfxShaderCommand(const std::vector<std::string>& args, int& code)
{
    if (args.empty())
        return false;
    if (args[0] == "constants")
        code = args.size() == 1 ? PrintConstants() : ToolUsage("gfx");
    else if (args[0] == "decls")
        code = args.size() == 1 ? PrintDecls() : ToolUsage("gfx");
    else if (args[0] == "materials")
        code = RunMaterials(args);
    else
        return false;
    return true;
}

int PrintIndexRing(ZP_GRAPHICS& graphics, const std::vector<std::string>& counts)
{
    // All counts are parsed before the first lock, so a bad number gives the usage message without
    // any partial output.
    std::vector<uint32_t> triangles;
    for (const std::string& text : counts)
    {
        uint32_t n = 0;
        if (!ParseCount(text, n))
            return ToolUsage("gfx");
        triangles.push_back(n);
    }
    if (triangles.empty())
        return ToolUsage("gfx");
    GraphicsBufferState& state = graphics.GetShaderState().buffers;
    // Puts the ring back to its start, so that the output does not depend on what the service
    // streamed earlier.
    state.position = 0;
    for (uint32_t n : triangles)
    {
        uint32_t* indices = graphics.LockIndexStream(n);
        if (!indices)
        {
            std::printf("%u refused\n", n);
            continue;
        }
        // The lock has already moved position past the new indices, three per triangle, so the
        // start is found by stepping back. With counts 100 and 50 from position 0, the first lock
        // ends at 300 and starts at 0, shown as DISCARD; the second ends at 450 and starts at 300,
        // shown as NOOVERWRITE.
        uint32_t start = state.position - 3 * n;
        // Three 32-bit indices make 12 bytes per triangle.
        std::memset(indices, 0, size_t(n) * 12);
        graphics.FlushIndexStream(1);
        std::printf("%u start %u %s next %u\n", n, start, start == 0 ? "DISCARD" : "NOOVERWRITE", state.position);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The decls scene

namespace {

// A managed 8 x 8 A8R8G8B8 texture: a checker of two colours.
IDirect3DTexture9* MakeChecker(IDirect3DDevice9* device, uint32_t a, uint32_t b)
{
    // Returns null when the texture cannot be made or locked; otherwise the caller owns the one
    // reference. Passing the same colour twice gives a plain texture.
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)) || !texture)
        return nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
    {
        texture->Release();
        return nullptr;
    }
    for (uint32_t y = 0; y < 8; ++y)
    {
        // Rows are stepped by the pitch in bytes, since a locked row may be longer than its 32
        // bytes of texels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
        for (uint32_t x = 0; x < 8; ++x)
            row[x] = ((x / 2 + y / 2) & 1) ? b : a;
    }
    texture->UnlockRect(0);
    return texture;
}

void Put(std::vector<uint8_t>& bytes, size_t at, const void* data, size_t size)
{
    // There is no bounds check: at + size must lie within bytes, which QuadVertices sizes for four
    // whole vertices beforehand.
    std::memcpy(bytes.data() + at, data, size);
}

// Four vertices of a strip for a cell: corners (x0, y0) - (x1, y1) in screen
// pixels for transformed declarations, in clip space otherwise.
std::vector<uint8_t> QuadVertices(uint32_t flags, const float corners[4][2], uint32_t& stride)
{
    D3DVERTEXELEMENT9 elements[8];
    uint32_t count = BuildVertexElements(flags, elements, stride);
    // Zero filled, so an element with a usage not handled below reads as zeros.
    std::vector<uint8_t> bytes(size_t(stride) * 4, 0);
    const uint32_t colours[4] = {0xffff4040u, 0xff40ff40u, 0xff4040ffu, 0xffffff40u};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t v = 0; v < 4; ++v)
    {
        size_t base = size_t(v) * stride;
        // The last element is the closing marker of the declaration and carries no data, so the
        // loop stops one short of count.
        for (uint32_t e = 0; e + 1 < count; ++e)
        {
            const D3DVERTEXELEMENT9& element = elements[e];
            size_t at = base + element.Offset;
            if (element.Usage == D3DDECLUSAGE_POSITION)
            {
                const float position[4] = {corners[v][0], corners[v][1], 0.5f, 1.0f};
                // A four-float position also takes the w of 1; a three-float one is cut off after
                // z.
                Put(bytes, at, position, element.Type == D3DDECLTYPE_FLOAT4 ? 16 : 12);
            }
            else if (element.Usage == D3DDECLUSAGE_NORMAL)
            {
                const float normal[3] = {0.0f, 0.0f, -1.0f};
                Put(bytes, at, normal, 12);
            }
            else if (element.Usage == D3DDECLUSAGE_COLOR)
                Put(bytes, at, &colours[v], 4);
            else if (element.Usage == D3DDECLUSAGE_TEXCOORD)
            {
                // The second coordinate set runs u from 0 to 2 instead of 0 to 1, so a quad that
                // samples with it differs visibly from one that uses the first set by mistake.
                float uv[2] = {uvs[v][0] * (element.UsageIndex ? 2.0f : 1.0f), uvs[v][1]};
                Put(bytes, at, uv, 8);
            }
        }
    }
    return bytes;
}

} // namespace

bool DrawDeclsScene(ZP_GRAPHICS& graphics)
{
    IDirect3DDevice9* device = graphics.GetDevice();
    if (!device)
        return false;
    IDirect3DTexture9* white = MakeChecker(device, 0xffffffffu, 0xffffffffu);
    IDirect3DTexture9* checker = MakeChecker(device, 0xffe0a020u, 0xff2060c0u);
    IDirect3DTexture9* stripes = MakeChecker(device, 0xffffffffu, 0xff808080u);
    if (!white || !checker || !stripes)
        return false;
    int32_t width = graphics.GetScreenWidth();
    int32_t height = graphics.GetScreenHeight();
    graphics.SetViewport(RECT{0, 0, width, height});
    // The same default matrix goes into all three transforms, because the corners of untransformed
    // declarations are already computed in clip space further down.
    graphics.SetViewMatrix(Matrix4());
    graphics.SetProjectionMatrix(Matrix4());
    graphics.SetObjectTransform(Matrix4());
    graphics.SetRenderState(D3DRS_ZENABLE, 0);
    graphics.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    graphics.SetRenderState(D3DRS_LIGHTING, 0);
    graphics.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    const int32_t columns = 4;
    // Each half of the picture is a grid of 4 columns by 3 rows. At 640 x 480 a cell is 80 x 160
    // pixels.
    const float cellWidth = float(width) / 2.0f / columns;
    const float cellHeight = float(height) / 3.0f;
    for (int32_t half = 0; half < 2; ++half)
    {
        graphics.SetGrayscale(half == 1, 1.0f);
        for (int32_t id = 0; id < STANDARD_VERTEX_DECLS; ++id)
        {
            uint32_t flags = StandardVertexDeclFlags(id);
            // Each quad keeps 4 pixels clear of its cell's edges. At 640 x 480, id 5 in the right
            // half is column 1, row 1: x runs from 320 + 80 + 4 = 404 to 476, and y from 164 to
            // 316.
            float x0 = float(half) * float(width) / 2.0f + float(id % columns) * cellWidth + 4.0f;
            float y0 = float(id / columns) * cellHeight + 4.0f;
            float x1 = x0 + cellWidth - 8.0f;
            float y1 = y0 + cellHeight - 8.0f;
            float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
            if (!(flags & VERTEX_DECL_TRANSFORMED))
                for (auto& corner : corners)
                {
                    // Pixels become clip space from -1 to 1, with y turned over because screen
                    // rows count downwards. At 640 x 480, x 404 gives 0.2625 and y 164 gives about
                    // 0.317.
                    corner[0] = corner[0] * 2.0f / float(width) - 1.0f;
                    corner[1] = 1.0f - corner[1] * 2.0f / float(height);
                }
            uint32_t stride = 0;
            std::vector<uint8_t> vertices = QuadVertices(flags, corners, stride);
            device->SetTexture(0, (flags & VERTEX_DECL_TEXTURE) ? checker : white);
            device->SetTexture(1, (flags & VERTEX_DECL_TEXTURE2) ? stripes : nullptr);
            // Set for every quad, since the stage would otherwise keep the operation of the cell
            // drawn before.
            graphics.SetTextureStageState(1, D3DTSS_COLOROP,
                                          (flags & VERTEX_DECL_TEXTURE2) ? D3DTOP_MODULATE : D3DTOP_DISABLE);
            graphics.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
            graphics.SetVertexDeclById(id);
            graphics.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices.data(), stride);
        }
    }
    graphics.SetGrayscale(false, 0.0f);
    graphics.SetVertexShader(nullptr);
    // The textures are taken off the device before they are released, so that no stage goes on
    // holding a reference to them.
    for (DWORD stage = 0; stage < 2; ++stage)
        device->SetTexture(stage, nullptr);
    graphics.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    white->Release();
    checker->Release();
    stripes->Release();
    return true;
}
