// The xshader manager: files read once and built into ten variants, shared
// by name with a reference count; the draw bracket; the model-shader
// registry; the graph file reader.

#include "shaders/zp_xshader_manager.h"
#include "shaders/zp_shader_materials.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "script/zp_parser.h"
#include "shaders/zpx_shaderlinker.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The four float ids must stay consecutive and in order of width, because the parser derives the
// number of components by subtracting XS_FLOAT_PARAM from the token.
enum XShaderToken : int32_t
{
    XS_BLOCK = 51,
    XS_EXTERNAL = 52,
    XS_OUT = 53,
    XS_FLOAT_PARAM = 54,
    XS_FLOAT2_PARAM = 55,
    XS_FLOAT3_PARAM = 56,
    XS_FLOAT4_PARAM = 57,
    XS_STRING = 58,
    XS_PARAM_BOOL = 59,
    XS_ALPHABLEND = 60,
    XS_ALPHATEST = 61,
    XS_ALPHATESTREF = 62,
    XS_BLENDOPMIN = 63,
    XS_BLENDABADD = 64,
    XS_ABSHADOW = 65,
    XS_CONTOUR_MINMODE = 66,
    XS_TECH = 67,
    XS_NOFOG = 68,
};

// One row ties the id that GetToken returns to the word written in the file. A new keyword needs a
// row here and a case in ParseXShaderGraph, since tokens without a case are skipped silently.
struct Keyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

constexpr Keyword kKeywords[] = {
    {XS_BLOCK, "block", "BLOCK"},
    {XS_EXTERNAL, "external", "EXTERNAL"},
    {XS_OUT, "out", "OUT"},
    {XS_FLOAT_PARAM, "float", "FLOAT"},
    {XS_FLOAT2_PARAM, "float2", "FLOAT2"},
    {XS_FLOAT3_PARAM, "float3", "FLOAT3"},
    {XS_FLOAT4_PARAM, "float4", "FLOAT4"},
    {XS_STRING, "string", "STRING"},
    {XS_PARAM_BOOL, "bool", "PARAM_BOOL"},
    {XS_ALPHABLEND, "alphablend", "ALPHABLEND"},
    {XS_ALPHATEST, "alphatest", "ALPHATEST"},
    {XS_ALPHATESTREF, "alphatestref", "ALPHATESTREF"},
    {XS_BLENDOPMIN, "blendopmin", "BLENDOPMIN"},
    {XS_BLENDABADD, "abadd", "BLENDABADD"},
    {XS_ABSHADOW, "abshadow", "ABSHADOW"},
    {XS_CONTOUR_MINMODE, "contour_minmode", "CONTOUR_MINMODE"},
    {XS_TECH, "tech", "TECH"},
    {XS_NOFOG, "nofog", "NOFOG"},
};

struct ModelShaderEntry
{
    CString Name;
    ZPModelShaderFactory Create;
};

// The list is a function-local static, so it is constructed at its first use and model shaders can
// be registered during static initialization, whatever the order of the source files.
std::vector<ModelShaderEntry>& ModelShaders()
{
    static std::vector<ModelShaderEntry> entries;
    return entries;
}

std::string TakeString(ZP_PARSER& parser)
{
    return parser.GetString();
}

// Writes the text unless the file cannot be made; no message.
void WriteDebugCopy(const CString& name, const char* text, uint32_t length)
{
    std::string path = ResolvePath(name.GetText());
    // A null text is written as an empty file with length 0, so the length given with it is not
    // used.
    ReplaceFileContents(path.c_str(), text ? text : "", text ? length : 0);
}

void SaveDebugCopies(const ZPXShaderGraph& graph, const ZPXShaderParams& params)
{
    // CreateDirectoryA makes one level at a time, so parents come before children. The result is
    // ignored because the folders normally exist after the first variant.
    for (const char* folder : {"system", "system\\xshader", "system\\xshader\\debug"})
        CreateDirectoryA(ResolvePath(folder).c_str(), nullptr);
    CString base = XShaderBaseName(graph.FileName.GetText());
    CString name;
    // The variant numbers keep the ten variants of one file apart: base name "skin" with Ld 0, Lp
    // 1 and Wov 3 gives "skin_ld0_lp1_wov3_vs.fx" and a matching "_ps.fx".
    name.Format("system\\xshader\\debug\\%s_ld%d_lp%d_wov%d_vs.fx", base.GetText(), params.Ld, params.Lp, params.Wov);
    WriteDebugCopy(name, graph.VertexText, graph.VertexTextLength);
    name.Format("system\\xshader\\debug\\%s_ld%d_lp%d_wov%d_ps.fx", base.GetText(), params.Ld, params.Lp, params.Wov);
    WriteDebugCopy(name, graph.PixelText, graph.PixelTextLength);
}

void* CreateManagerLink(ZP_GRAPHICS*)
{
    return new ZP_XSHADER_MANAGER();
}

void DestroyManagerLink(void* manager)
{
    delete static_cast<ZP_XSHADER_MANAGER*>(manager);
}

// The link passes the parameters untyped; they must point to a ZPXShaderParams or be null, in
// which case LoadXShader uses default parameters.
ZPUID LoadLink(void* manager, const char* fileName, const void* params)
{
    return static_cast<ZP_XSHADER_MANAGER*>(manager)->LoadXShader(fileName,
                                                                  static_cast<const ZPXShaderParams*>(params));
}

// Installs the manager's link before start-up, so every graphics service of
// a program that holds this library owns a manager.
struct InstallManagerLink
{
    InstallManagerLink()
    {
        // The link is static because SetXShaderManagerLink receives its address, which has to stay
        // valid after this constructor returns.
        static const XShaderManagerLink link = [] {
            XShaderManagerLink made;
            made.create = CreateManagerLink;
            made.destroy = DestroyManagerLink;
            made.load = LoadLink;
            FillMaterialHooks(made);
            return made;
        }();
        SetXShaderManagerLink(&link);
    }
} s_installManagerLink;

} // namespace

// The first registration of a name wins. The factory is stored without a test, and a null one
// makes FindModelShader return null for that name.
bool RegisterModelShader(const char* name, ZPModelShaderFactory factory)
{
    for (const ModelShaderEntry& entry : ModelShaders())
        if (TextEqualNoCase(entry.Name.GetText(), name))
            return false;
    ModelShaders().push_back({CString(name), factory});
    return true;
}

// Each successful call runs the factory again, and the caller takes ownership of the result;
// ParseXShaderGraph puts it straight into a unique_ptr.
ZPModelShader* FindModelShader(const char* name)
{
    for (const ModelShaderEntry& entry : ModelShaders())
        if (TextEqualNoCase(entry.Name.GetText(), name))
            return entry.Create ? entry.Create() : nullptr;
    return nullptr;
}

// The kind is compared before the cast because the registry hands back an untyped object; an id of
// a graph must not be read as a shader. Null is a normal answer, and callers in this file test for
// it.
ZPXShader* ResolveXShader(const ZPUID& id)
{
    // Found in the kernel's table, which registered it and checked it.
    if (!g_kernel || id.kind != XSHADER_KIND || !g_kernel->IsObjectValid(id))
        return nullptr;
    return static_cast<ZPXShader*>(g_kernel->GetObjectRegistry().Resolve(id));
}

ZPXShaderGraph* ResolveXShaderGraph(const ZPUID& id)
{
    if (!g_kernel || id.kind != XSHADER_GRAPH_KIND || !g_kernel->IsObjectValid(id))
        return nullptr;
    return static_cast<ZPXShaderGraph*>(g_kernel->GetObjectRegistry().Resolve(id));
}

// The buffer is emptied first, so it stays empty on each failure path. The closing zero is
// required by ParseXShaderGraph, which measures the text with strlen.
bool ReadXShaderFile(const char* fileName, std::vector<char>& buffer)
{
    buffer.clear();
    if (!fileName)
    {
        LogError("invalid xshader file name: null");
        return false;
    }
    if (!g_ioService)
    {
        LogError("xshader not found: %s", fileName);
        return false;
    }
    CDynamicArray<unsigned char> bytes;
    CString reported;
    const ResourceReadResult read = GetResourceReader()->ReadWholeResource(fileName, bytes, reported);
    if (read == ResourceReadResult::NotFound)
    {
        // Nothing was found to name: the message names the file asked for.
        LogError("xshader not found: %s", fileName);
        return false;
    }
    if (read != ResourceReadResult::Ok)
    {
        LogError("xshader error read: %s", reported.GetText());
        return false;
    }
    buffer.assign(bytes.begin(), bytes.end());
    buffer.push_back('\0');
    return true;
}

// The result is the key under which LoadXShader shares files. "FX\\\\Skin.XS" with a doubled
// backslash becomes "fx\skin.xs" with a single one, and a null name becomes an empty one.
CString NormalizeXShaderName(const char* fileName)
{
    std::string name;
    for (const char* p = fileName ? fileName : ""; *p; ++p)
    {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which plain chars above 127 can be.
        char c = char(std::tolower(static_cast<unsigned char>(*p)));
        bool separator = c == '\\' || c == '/';
        // Only a repeat of the same separator is dropped. Slash and backslash are not turned into
        // each other, so "a/b" and "a\b" remain two different names.
        if (separator && !name.empty() && name.back() == c)
            continue;
        name.push_back(c);
    }
    return CString(name.c_str());
}

// The answer depends on the graph chosen by the last Begin. It is -1 before the first Begin, and
// also for a shader drawn by a model shader, as that path does not set CurrentGraph.
int32_t GetXShaderBoneRegister(const ZPXShader& shader)
{
    ZPXShaderGraph* graph = ResolveXShaderGraph(shader.CurrentGraph);
    return graph ? graph->GetBoneMatrixRegister() : -1;
}

// Manager.

ZP_XSHADER_MANAGER::ZP_XSHADER_MANAGER() : Parser(std::make_unique<ZP_PARSER>(true))
{
    g_xshaderManager = this;
    int32_t save = 0;
    if (g_kernel && g_kernel->QueryIntVar("bSaveFxShader", save))
        SaveFxShader = save != 0 ? 1 : 0;
    // The one parser is reused for every file, so the keywords are added once here rather than at
    // each parse.
    for (const Keyword& keyword : kKeywords)
        Parser->AddKeyword(keyword.id, keyword.word, keyword.tokenName);
}

ZP_XSHADER_MANAGER::~ZP_XSHADER_MANAGER()
{
    // The global is cleared only if it still points here, so destroying an older manager does not
    // cut off a newer one.
    if (g_xshaderManager == this)
        g_xshaderManager = nullptr;
    // Shaders are deleted whatever their reference count. Graphs go first, then the id is
    // unregistered while the object still exists, and the shader is deleted last. A resolved
    // shader implies that g_kernel is not null.
    for (const ZPUID& id : Loaded)
        if (ZPXShader* shader = ResolveXShader(id))
        {
            ReleaseXShaderGraphs(*shader);
            g_kernel->UnregisterObject(shader->Id);
            delete shader;
        }
    Loaded.clear();
}

ZPUID ZP_XSHADER_MANAGER::LoadXShaderGraph(const char* fileName, const char* text, const ZPXShaderParams& params,
                                           bool& hasExtension, std::unique_ptr<ZPModelShader>& modelShader)
{
    ZPXShaderGraph* graph = ParseXShaderGraph(fileName, text, params, hasExtension, modelShader);
    // The id is copied out before the graph may be deleted, and it is what the caller gets in both
    // cases. A null id therefore means that no graph was kept.
    ZPUID id = graph->Id;
    // Without a kernel the graph has no id by which anyone could find it.
    if (id.IsNull())
        delete graph;
    return id;
}

// Reads the text token by token into a new graph. Parameter and connection lines apply to the most
// recent block, while render flags and the technique apply to the whole graph. After the last
// token the connections are resolved and the shader text is generated, unless a model shader takes
// over the drawing.
ZPXShaderGraph* ZP_XSHADER_MANAGER::ParseXShaderGraph(const char* fileName, const char* text,
                                                      const ZPXShaderParams& params, bool& hasExtension,
                                                      std::unique_ptr<ZPModelShader>& modelShader)
{
    hasExtension = false;
    ZP_PARSER& parser = *Parser;
    fileName = fileName ? fileName : "";
    parser.SetText(text, text ? int32_t(std::strlen(text)) : 0, CString(fileName));
    parser.SetLineMode(true);
    auto* graph = new ZPXShaderGraph();
    graph->FileName = fileName;
    graph->Ld = params.Ld;
    graph->Lp = params.Lp;
    graph->Wov = params.Wov;
    graph->BoneCount = params.BoneCount;
    // Null until a block is created. Connection and parameter lines are ignored while it is null,
    // so they must follow their block in the file.
    ZPXSBlock* current = nullptr;
    for (;;)
    {
        int32_t token = parser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        switch (token)
        {
        case XS_BLOCK:
        {
            std::string className = TakeString(parser);
            // A class name that cannot be created leaves current null, so the lines meant for that
            // block are not applied to the block before it.
            current = CreateXSBlockByName(className.c_str());
            if (!current)
            {
                LogError("shader block \"%s\" not created", className.c_str());
                break;
            }
            current->Name = TakeString(parser).c_str();
            graph->Blocks.Add(current);
            break;
        }
        case XS_EXTERNAL:
        {
            parser.GetToken();
            std::string name = TakeString(parser);
            // The first external shader is kept. The pointer belongs to the ZPXShader being built,
            // so one already set by the caller also counts as the first.
            if (modelShader)
                LogError("second external shader \"%s\" for \"%s\", ignoring", name.c_str(), fileName);
            else
            {
                modelShader.reset(FindModelShader(name.c_str()));
                if (!modelShader)
                    LogError("not found shader external \"%s\" for \"%s\"", name.c_str(), fileName);
            }
            break;
        }
        case XS_OUT:
        {
            if (!current)
                break;
            std::string port = TakeString(parser);
            parser.GetToken();
            std::string target = TakeString(parser);
            std::string input = TakeString(parser);
            // The port is looked up in the current block, while the target and input are only
            // recorded by name; ResolveConnections runs after the whole file is read, so a target
            // may be declared further down.
            if (!current->AddConnection(port.c_str(), target.c_str(), input.c_str()))
                LogError("in connect \"%s\" not member block \"%s\"", port.c_str(), current->Name.GetText());
            break;
        }
        case XS_FLOAT_PARAM:
        case XS_FLOAT2_PARAM:
        case XS_FLOAT3_PARAM:
        case XS_FLOAT4_PARAM:
        {
            if (!current)
                break;
            std::string name = TakeString(parser);
            // The type is the component count less one: float3 is 56 - 54 = 2, so the loop reads
            // values 0, 1 and 2. Components that were not given stay 0.
            const int32_t type = token - XS_FLOAT_PARAM;
            float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t i = 0; i <= type; ++i)
            {
                parser.GetToken();
                v[i] = parser.GetFloat();
            }
            current->SetParam(name.c_str(), type, v[0], v[1], v[2], v[3]);
            break;
        }
        case XS_PARAM_BOOL:
        {
            if (!current)
                break;
            std::string name = TakeString(parser);
            parser.GetToken();
            current->SetBoolParam(name.c_str(), parser.GetInt() != 0);
            break;
        }
        case XS_ALPHABLEND:
        case XS_ALPHATEST:
        case XS_ALPHATESTREF:
        case XS_BLENDOPMIN:
        case XS_BLENDABADD:
        case XS_ABSHADOW:
        case XS_CONTOUR_MINMODE:
        case XS_NOFOG:
        {
            parser.GetToken();
            int32_t value = parser.GetInt();
            // Any nonzero number switches a flag on, but XS_ALPHATESTREF keeps the number itself
            // because it is a reference value.
            uint8_t flag = value != 0 ? 1 : 0;
            switch (token)
            {
            case XS_ALPHABLEND: graph->AlphaBlend = flag; break;
            case XS_ALPHATEST: graph->AlphaTest = flag; break;
            case XS_ALPHATESTREF: graph->AlphaTestRef = value; break;
            case XS_BLENDOPMIN: graph->BlendMin = flag; break;
            case XS_BLENDABADD: graph->BlendAdd = flag; break;
            case XS_ABSHADOW: graph->ABShadow = flag; break;
            case XS_CONTOUR_MINMODE: graph->ContourMinMode = flag; break;
            default: graph->NoFog = flag; break;
            }
            break;
        }
        case XS_TECH:
        {
            parser.GetToken();
            std::string name = TakeString(parser);
            graph->TechniqueName = name.c_str();
            // The technique is looked up at parse time; without a graphics service the id is -1,
            // and only the name is kept.
            graph->TechniqueId = g_graphics ? g_graphics->FindTechnique(name.c_str()) : -1;
            break;
        }
        default:
            break;
        }
    }
    // The parser outlives this call and the text belongs to the caller, so the text is detached
    // before returning.
    parser.SetText(nullptr, 0);
    if (!modelShader)
    {
        // Connections have to be resolved before the code is generated from them. With a model
        // shader the graph gets no generated programs and serves for its render states and flags.
        graph->ResolveConnections();
        GenerateHlsl(this, *graph);
        if (SaveFxShader)
            SaveDebugCopies(*graph, params);
    }
    hasExtension = graph->FindBlock("Extension") != nullptr;
    return graph;
}

// Fills the shader from one reading of the file. False means that the file could not be read; the
// shader then has its name and parameters but no graphs.
bool ZP_XSHADER_MANAGER::BuildXShaderVariants(const char* name, ZPXShader& shader, const ZPXShaderParams& params)
{
    shader.Name = name;
    shader.BuildParams = params;
    ScopedLogContext context("%s", name);
    std::vector<char> text;
    if (!ReadXShaderFile(name, text))
        return false;
    // The nesting fixes the order of Graphs: the index is lp * 5 + wov, so lp 1 with wov 3 is
    // graph 8. Begin computes the same index, and the two must be changed together.
    for (int32_t lp = 0; lp < 2; ++lp)
        for (int32_t wov = 0; wov < 5; ++wov)
        {
            ZPXShaderParams variant = params;
            variant.Ld = 0;
            variant.Lp = lp;
            variant.Wov = wov;
            bool extension = false;
            ZPUID graphId = LoadXShaderGraph(name, text.data(), variant, extension, shader.ModelShader);
            if (extension)
                shader.UsesExtension = 1;
            if (shader.ModelShader && shader.ModelShader->UsesExtension())
                shader.UsesExtension = 1;
            // The flags are gathered over the variants: one graph that sets a flag is enough for
            // the shader. Additive blending also counts as transparent.
            if (ZPXShaderGraph* graph = ResolveXShaderGraph(graphId))
            {
                if (graph->AlphaBlend || graph->BlendAdd)
                    shader.Transparent = 1;
                if (graph->BlendAdd)
                    shader.Additive = 1;
                if (graph->AlphaTest)
                    shader.AlphaTest = 1;
                if (graph->ContourMinMode)
                    shader.ContourMinMode = 1;
            }
            // The id is added even when it is null, so that later variants keep their place in the
            // index.
            shader.Graphs.Add(graphId);
            // A model shader replaces all variants, so building stops with the single graph at
            // index 0, the one Begin and End use for the render states.
            if (shader.ModelShader)
                return true;
        }
    return true;
}

// CurrentGraph is cleared with the list because it names one of the deleted graphs. Ids that no
// longer resolve give null, which delete accepts.
void ZP_XSHADER_MANAGER::ReleaseXShaderGraphs(ZPXShader& shader)
{
    shader.ModelShader.reset();
    for (const ZPUID& id : shader.Graphs)
        delete ResolveXShaderGraph(id);
    shader.Graphs.RemoveAll();
    shader.CurrentGraph = ZPUID();
}

// A file already loaded gains a reference and returns its existing id; the parameters passed then
// have no effect, as the variants were built with those of the first load. A file that cannot be
// read is still entered under its name, so asking again does not read it again.
ZPUID ZP_XSHADER_MANAGER::LoadXShader(const char* fileName, const ZPXShaderParams* params)
{
    CString name = NormalizeXShaderName(fileName);
    for (const ZPUID& id : Loaded)
        if (ZPXShader* shader = ResolveXShader(id); shader && shader->Name == name)
        {
            ++shader->RefCount;
            return shader->Id;
        }
    ZPXShaderParams build = params ? *params : ZPXShaderParams();
    auto* shader = new ZPXShader();
    shader->RefCount = 1;
    if (g_kernel)
        shader->Id = g_kernel->RegisterObject(shader, XSHADER_KIND);
    BuildXShaderVariants(name.GetText(), *shader, build);
    Loaded.push_back(shader->Id);
    if (!g_kernel)
    {
        // Without a kernel nothing can find the shader again.
        ReleaseXShaderGraphs(*shader);
        delete shader;
        Loaded.pop_back();
        return ZPUID();
    }
    return shader->Id;
}

// A shader at zero stays in Loaded with its graphs, so a later load of the same name raises its
// count to 1 without reading the file. The caller's id is cleared only when the count is zero;
// with other references left it keeps its value.
void ZP_XSHADER_MANAGER::ReleaseXShader(ZPUID& id)
{
    ZPXShader* shader = ResolveXShader(id);
    if (!shader)
        return;
    if (shader->RefCount > 0)
        --shader->RefCount;
    if (shader->RefCount == 0)
        id = ZPUID();
}

// Shader objects and their ids survive a reload; only the graphs and the model shader are
// replaced. Ids held by callers stay usable, but graph ids do not.
void ZP_XSHADER_MANAGER::ReloadAll()
{
    for (const ZPUID& id : Loaded)
        if (ZPXShader* shader = ResolveXShader(id))
        {
            ReleaseXShaderGraphs(*shader);
            // Copies are needed because BuildXShaderVariants assigns to Name and BuildParams while
            // it still reads its arguments, which would otherwise refer to those same members.
            CString name = shader->Name;
            ZPXShaderParams build = shader->BuildParams;
            BuildXShaderVariants(name.GetText(), *shader, build);
        }
}

// True means that the id named a shader, not that programs were bound: a shader without graphs
// also returns true. Each successful call is to be paired with End for the same id.
bool ZP_XSHADER_MANAGER::Begin(const ZPUID& id, const ZPXShaderParams& params, void* extra)
{
    ZPXShader* shader = ResolveXShader(id);
    if (!shader)
        return false;
    if (shader->ModelShader)
    {
        // The render states of the file are begun before the model shader's own setup; End undoes
        // the two in the opposite order.
        if (shader->Graphs.GetCount() > 0)
            if (ZPXShaderGraph* graph = ResolveXShaderGraph(shader->Graphs[0]))
                graph->BeginRenderStates();
        shader->ModelShader->Begin(this, &params, extra);
        return true;
    }
    // Stored before Apply, which is given only the manager and can reach the draw's parameters
    // through it.
    Params = params;
    shader->DrawParams = params;
    if (shader->Graphs.GetCount() > 0)
    {
        // An index past the end is the array's default element, a none id.
        const int64_t index = int64_t(params.Lp) * 5 + params.Wov;
        shader->CurrentGraph = index >= 0 && index < int64_t(shader->Graphs.GetCount())
                                   ? shader->Graphs[uint32_t(index)]
                                   : ZPUID();
        if (ZPXShaderGraph* graph = ResolveXShaderGraph(shader->CurrentGraph))
            graph->Apply(this);
    }
    return true;
}

void ZP_XSHADER_MANAGER::End(const ZPUID& id)
{
    ZPXShader* shader = ResolveXShader(id);
    if (!shader)
        return;
    if (shader->ModelShader)
    {
        shader->ModelShader->End();
        if (shader->Graphs.GetCount() > 0)
            if (ZPXShaderGraph* graph = ResolveXShaderGraph(shader->Graphs[0]))
                graph->EndRenderStates();
    }
    else if (ZPXShaderGraph* graph = ResolveXShaderGraph(shader->CurrentGraph))
        graph->Unapply(this);
    // Through the service's setters: the graph bound its programs on the
    // device, past the shader library's record of what is bound.
    if (g_graphics)
    {
        g_graphics->SetVertexShader(nullptr);
        g_graphics->SetPixelShader(nullptr);
    }
}

// Each matrix is copied and the copy transposed, leaving the caller's matrices unchanged.
// UploadBoneMatrices relies on this and sends the stored values as they are.
void ZP_XSHADER_MANAGER::SetBoneMatrices(const CDynamicArray<Matrix4>& matrices)
{
    Bones.SetSize(matrices.GetCount());
    for (uint32_t i = 0; i < matrices.GetCount(); ++i)
    {
        Bones[i] = matrices[i];
        MatrixTranspose(Bones[i]);
    }
}

// Draw helpers.

Matrix4 XShaderViewMatrix()
{
    Matrix4 view = g_graphics ? g_graphics->GetViewMatrix() : Matrix4();
    const GeometryDeviceLink& geometry = GetGeometryDeviceLink();
    if (geometry.isRenderingReflection && geometry.isRenderingReflection() && geometry.reflectionMatrix)
        view = MatrixMultiply(geometry.reflectionMatrix(), view);
    return view;
}

void SetVertexMatrixTransposed(int32_t registerIndex, const Matrix4& matrix, uint32_t count)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    // A negative register means that the program does not use the constant, so nothing is
    // uploaded.
    if (!device || registerIndex < 0)
        return;
    Matrix4 transposed = matrix;
    MatrixTranspose(transposed);
    // With a count of 3 the fourth row of the transposed matrix is left out; for an affine matrix
    // it is 0, 0, 0, 1 and carries no information.
    device->SetVertexShaderConstantF(UINT(registerIndex), transposed.m, count);
}

namespace {

// Uses g_graphics without a test, so the caller must have checked it, as UploadBoneMatrices does
// on entry.
void SetStandardMatrix(const char* name, const Matrix4& matrix)
{
    Matrix4 transposed = matrix;
    MatrixTranspose(transposed);
    g_graphics->SetShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Matrix(transposed));
}

} // namespace

// Without setWorld the shader gets one combined world, view and projection matrix. With it, the
// world or bone matrices are sent separately from the view and projection product, so the shader
// can work in world space in between.
void UploadBoneMatrices(ZP_XSHADER_MANAGER* manager, void* shader, XShaderRegisterQuery query, bool setWorld,
                        bool setWorldView, const ZPXShaderParams& params)
{
    if (!manager || !g_graphics)
        return;
    const Matrix4 world = *manager->GetWorldMatrix();
    const Matrix4 view = XShaderViewMatrix();
    const Matrix4& projection = g_graphics->GetProjectionMatrix();
    // This constant is independent of the choice below and can accompany either form.
    if (setWorldView)
        SetStandardMatrix("mWorldViewTranspose", MatrixMultiply(world, view));
    if (!setWorld)
    {
        SetStandardMatrix("mWVPTranspose", MatrixMultiply(MatrixMultiply(world, view), projection));
        return;
    }
    const CDynamicArray<Matrix4>& bones = *manager->GetBoneMatrices();
    // Bones are sent only for a skinned draw with weights. One weight with a single bone uses the
    // plain world matrix instead, as all vertices would follow the same matrix.
    if (params.Skinned && params.Wov != 0 && !(params.Wov == 1 && bones.GetCount() == 1))
    {
        int32_t base = query ? query(shader, "mWorldArrayTranspose") : -1;
        IDirect3DDevice9* device = g_graphics->GetDevice();
        if (device && base >= 0)
            for (uint32_t i = 0; i < bones.GetCount(); ++i)
                device->SetVertexShaderConstantF(UINT(base + 3 * int32_t(i)), bones[i].m, 3);
    }
    else
        SetStandardMatrix("mWorldTranspose", world);
    SetStandardMatrix("mViewProjTranspose", MatrixMultiply(view, projection));
}

void SetTerrainDataConstant()
{
    if (!g_graphics)
        return;
    ZPUID texture;
    float p[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    g_graphics->GetTerrainDataTexture(texture, p);
    // The service binds the texture, or its fallback when the id is not
    // valid; the constant it sets there is replaced by this one.
    g_graphics->ApplyTerrainDataTexture(4);
    // Only the first two values reported by the service are passed on; the last two components are
    // fixed at 0 and 1.
    g_graphics->SetShaderConstant(FindStandardShaderConstant("vTerrainData"), ZPShaderValue::Vector(p[0], p[1], 0, 1));
}
