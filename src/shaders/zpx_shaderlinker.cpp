// The block base, the block registry, the graph, its linking passes and the
// two program texts, and their compilation through the shader library.

#include "shaders/zpx_shaderlinker.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "shaders/zp_xshader_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

XSDecl MakeXSDecl(const char* name, const char* type, const char* semantic)
{
    XSDecl decl;
    decl.Name = name;
    decl.Type = type;
    decl.Semantic = semantic;
    return decl;
}

void AppendShaderText(const char* text, char*& buffer, uint32_t& length)
{
    if (!text || !text[0])
        return;
    size_t n = std::strlen(text);
    char* grown = static_cast<char*>(std::realloc(buffer, length + n + 1));
    if (!grown)
    {
        LogError("ERROR: %s, %d", "zpx_shaderlinker", 422);
        return;
    }
    std::memcpy(grown + length, text, n + 1);
    buffer = grown;
    length += uint32_t(n);
}

namespace {

// printf into a CString: the statements of the blocks are short.
CString Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
CString Formatted(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return CString(line);
}

const ZPXSBlockRegistrar* s_registrars = nullptr;

} // namespace

// Block defaults.

void ZPXSBlock::ResolveStage(ZPXShaderGraph&) {}
bool ZPXSBlock::Prepare(ZPXShaderGraph&) { return true; }
bool ZPXSBlock::EmitVertexCode(ZPXShaderGraph&, char*&, uint32_t&) { return true; }
bool ZPXSBlock::EmitPixelCode(ZPXShaderGraph&, char*&, uint32_t&) { return true; }
bool ZPXSBlock::EmitPixelDeclarations(ZPXShaderGraph&, char*&, uint32_t&) { return true; }
void ZPXSBlock::SetConstants(ZP_XSHADER_MANAGER*) {}
void ZPXSBlock::ResetConstants(ZP_XSHADER_MANAGER*) {}

void ZPXSBlock::AddInput(uint32_t index, const char* name, int32_t type)
{
    XSInput& input = Inputs[index];
    input.Type = type;
    input.Name = name;
    input.SourceBlock = CString();
    input.Source = nullptr;
    input.SourceOutput = CString();
    input.Boundary = 0;
}

void ZPXSBlock::AddOutput(uint32_t index, const char* name, int32_t type, const char* variable, bool pixelStage)
{
    XSOutput& output = Outputs[index];
    output.Type = type;
    output.Name = name;
    output.Variable = variable;
    output.Connections.RemoveAll();
    output.PixelStage = pixelStage ? 1 : 0;
}

int32_t ZPXSBlock::FindParam(const char* name) const
{
    for (uint32_t i = 0; i < Params.GetCount(); ++i)
        if (Params[i].Name == name)
            return int32_t(i);
    return -1;
}

void ZPXSBlock::SetParam(const char* name, int32_t type, float x, float y, float z, float w)
{
    int32_t at = FindParam(name);
    XSParam& param = at >= 0 ? Params[uint32_t(at)] : Params.AddNew();
    param.Type = type;
    param.Name = name;
    param.BoolValue = 0;
    param.X = x;
    param.Y = y;
    param.Z = z;
    param.W = w;
}

void ZPXSBlock::SetBoolParam(const char* name, bool value)
{
    SetParam(name, XS_BOOL, 0.0f, 0.0f, 0.0f, 0.0f);
    Params[uint32_t(FindParam(name))].BoolValue = value ? 1 : 0;
}

XSOutput* ZPXSBlock::FindOutput(const char* name)
{
    for (XSOutput& output : Outputs)
        if (name && output.Name == name)
            return &output;
    return nullptr;
}

const XSOutput* ZPXSBlock::FindOutput(const char* name) const
{
    return const_cast<ZPXSBlock*>(this)->FindOutput(name);
}

XSInput* ZPXSBlock::FindInput(const char* name)
{
    for (XSInput& input : Inputs)
        if (name && input.Name == name)
            return &input;
    return nullptr;
}

const XSInput* ZPXSBlock::FindInput(const char* name) const
{
    return const_cast<ZPXSBlock*>(this)->FindInput(name);
}

bool ZPXSBlock::AddConnection(const char* outputName, const char* targetBlock, const char* targetInput)
{
    XSOutput* output = FindOutput(outputName);
    if (!output)
    {
        LogError("connect \"%s\" not found in \"%s\"", outputName ? outputName : "", ClassName.GetText());
        return false;
    }
    XSConnection& connection = output->Connections.AddNew();
    connection.Target = nullptr;
    connection.TargetBlock = targetBlock;
    connection.TargetInput = targetInput;
    return true;
}

bool ZPXSBlock::ConnectInput(const char* inputName, ZPXSBlock* source, const char* sourceOutput)
{
    XSInput* input = FindInput(inputName);
    if (!input)
        return false;
    input->Source = source;
    input->SourceBlock = source ? source->Name : CString();
    input->SourceOutput = sourceOutput;
    return true;
}

bool ZPXSBlock::AreOutputTargetsBoundary(const XSOutput& output) const
{
    for (const XSConnection& connection : output.Connections)
    {
        if (!connection.Target)
            continue;
        const XSInput* input = connection.Target->FindInput(connection.TargetInput.GetText());
        if (input && input->Boundary == 0)
            return false;
    }
    return true;
}

int32_t ZPXSBlock::GetOutputType(const char* name) const
{
    const XSOutput* output = FindOutput(name);
    return output ? output->Type : 0;
}

bool ZPXSBlock::IsOutputUsed(const char* name) const
{
    const XSOutput* output = FindOutput(name);
    return output && output->Connections.GetCount() > 0;
}

const char* ZPXSBlock::GetOutputVariable(const char* name) const
{
    const XSOutput* output = FindOutput(name);
    return output ? output->Variable.GetText() : nullptr;
}

bool ZPXSBlock::IsOutputPixelStage(const char* name) const
{
    const XSOutput* output = FindOutput(name);
    return output && output->PixelStage;
}

bool ZPXSBlock::IsInputConnected(const char* inputName) const
{
    const XSInput* input = FindInput(inputName);
    return input && input->Source;
}

const char* ZPXSBlock::GetSourceVariable(const char* inputName) const
{
    const XSInput* input = FindInput(inputName);
    if (!input || !input->Source)
        return nullptr;
    const char* variable = input->Source->GetOutputVariable(input->SourceOutput.GetText());
    return variable ? variable : "";
}

int32_t ZPXSBlock::GetSourceType(const char* inputName) const
{
    const XSInput* input = FindInput(inputName);
    if (!input || !input->Source)
        return -1;
    return input->Source->GetOutputType(input->SourceOutput.GetText());
}

// Registry.

ZPXSBlockRegistrar::ZPXSBlockRegistrar(const char* className, const char* displayName, Factory factory)
    : m_className(className), m_displayName(displayName), m_factory(factory), m_next(s_registrars)
{
    s_registrars = this;
}

ZPXSBlock* ZPXSBlockRegistrar::Create() const
{
    ZPXSBlock* block = m_factory();
    if (block)
        block->ClassName = m_className;
    return block;
}

const ZPXSBlockRegistrar* ZPXSBlockRegistrar::Head()
{
    return s_registrars;
}

ZPXSBlock* CreateXSBlockByName(const char* className)
{
    if (!className)
        return nullptr;
    for (const ZPXSBlockRegistrar* r = s_registrars; r; r = r->Next())
        if (std::strcmp(r->GetClassName(), className) == 0)
            return r->Create();
    return nullptr;
}

// Graph.

ZPXShaderGraph::ZPXShaderGraph()
{
    if (g_graphics)
    {
        AlphaTestTech = g_graphics->FindTechnique("xshader_AlphaTest");
        AlphaBlendTech = g_graphics->FindTechnique("xshader_AlphaBlend");
        BlendMinTech = g_graphics->FindTechnique("xshader_blendMin");
        BlendAddTech = g_graphics->FindTechnique("xshader_blendAdd");
        ABShadowTech = g_graphics->FindTechnique("xshader_abshadow");
        NoFogTech = g_graphics->FindTechnique("nofog");
    }
    if (g_kernel)
        Id = g_kernel->RegisterObject(this, XSHADER_GRAPH_KIND);
}

ZPXShaderGraph::~ZPXShaderGraph()
{
    Clear();
    if (g_kernel && !Id.IsNull())
        g_kernel->UnregisterObject(Id);
}

ZPXSBlock* ZPXShaderGraph::FindBlock(const char* name)
{
    if (!name)
        return nullptr;
    for (ZPXSBlock* block : Blocks)
        if (block->Name == name)
            return block;
    return nullptr;
}

int32_t ZPXShaderGraph::GetBoneMatrixRegister()
{
    for (const XSDecl& decl : VertexGlobals)
        if (decl.Name == "mWorldArrayTranspose")
            return decl.Register;
    return -1;
}

void ZPXShaderGraph::ResolveConnections()
{
    for (ZPXSBlock* block : Blocks)
        for (XSOutput& output : block->Outputs)
            for (XSConnection& connection : output.Connections)
            {
                connection.Target = FindBlock(connection.TargetBlock.GetText());
                if (connection.Target &&
                    !connection.Target->ConnectInput(connection.TargetInput.GetText(), block, output.Name.GetText()))
                    LogError("not find slot \"%s\" in block \"%s\"", connection.TargetInput.GetText(),
                             connection.Target->Name.GetText());
            }
}

int32_t ZPXShaderGraph::AllocInterpolator(ZPXSBlock* sourceBlock, const char* outputName, int32_t components)
{
    for (const XSInterpolator& record : Interpolators)
        if (record.Key == sourceBlock && record.OutputName == (outputName ? outputName : ""))
            return record.Index;
    XSInterpolator& record = Interpolators.AddNew();
    record.Key = sourceBlock;
    record.OutputName = outputName;
    record.Index = InterpolatorCount++;
    record.Components = components;
    return record.Index;
}

void ZPXShaderGraph::CopyConstantRegisters(ZPXSBlock& block)
{
    auto copy = [](CDynamicArray<XSDecl>& mine, const CDynamicArray<XSDecl>& graph) {
        for (XSDecl& decl : mine)
            for (const XSDecl& linked : graph)
                if (!decl.Name.IsEmpty() && linked.Name == decl.Name)
                {
                    decl.Register = linked.Register;
                    break;
                }
    };
    copy(block.VertexGlobals, VertexGlobals);
    copy(block.PixelGlobals, PixelGlobals);
}

void ZPXShaderGraph::BeginRenderStates()
{
    if (!g_graphics)
        return;
    if (!TechniqueName.IsEmpty())
    {
        g_graphics->BeginTechnique(TechniqueName.GetText(), -1);
        return;
    }
    const GeometryDeviceLink& geometry = GetGeometryDeviceLink();
    bool shadowPass = geometry.isRenderingShadowMap && geometry.isRenderingShadowMap();
    if (AlphaBlend)
        g_graphics->BeginTechnique(nullptr, AlphaBlendTech);
    if (AlphaTest)
        g_graphics->BeginTechnique(nullptr, AlphaTestTech);
    if (BlendMin)
        g_graphics->BeginTechnique(nullptr, BlendMinTech);
    if (BlendAdd)
        g_graphics->BeginTechnique(nullptr, BlendAddTech);
    if (NoFog)
        g_graphics->BeginTechnique(nullptr, NoFogTech);
    if (ABShadow && shadowPass)
        g_graphics->BeginTechnique(nullptr, ABShadowTech);
}

void ZPXShaderGraph::EndRenderStates()
{
    if (!g_graphics)
        return;
    if (!TechniqueName.IsEmpty())
    {
        g_graphics->EndTechnique(TechniqueName.GetText(), -1);
        return;
    }
    const GeometryDeviceLink& geometry = GetGeometryDeviceLink();
    bool shadowPass = geometry.isRenderingShadowMap && geometry.isRenderingShadowMap();
    if (NoFog)
        g_graphics->EndTechnique(nullptr, NoFogTech);
    if (BlendAdd)
        g_graphics->EndTechnique(nullptr, BlendAddTech);
    if (ABShadow && shadowPass)
        g_graphics->EndTechnique(nullptr, ABShadowTech);
    if (BlendMin)
        g_graphics->EndTechnique(nullptr, BlendMinTech);
    if (AlphaTest)
        g_graphics->EndTechnique(nullptr, AlphaTestTech);
    if (AlphaBlend)
        g_graphics->EndTechnique(nullptr, AlphaBlendTech);
}

void ZPXShaderGraph::Apply(ZP_XSHADER_MANAGER* manager)
{
    for (ZPXSBlock* block : Blocks)
        block->SetConstants(manager);
    if (g_graphics)
    {
        g_graphics->SetDeviceVertexShader(VertexShader);
        if (IDirect3DDevice9* device = g_graphics->GetDevice())
            device->SetPixelShader(PixelShader);
    }
    BeginRenderStates();
}

void ZPXShaderGraph::Unapply(ZP_XSHADER_MANAGER* manager)
{
    if (g_graphics)
    {
        g_graphics->SetDeviceVertexShader(nullptr);
        if (IDirect3DDevice9* device = g_graphics->GetDevice())
            device->SetPixelShader(nullptr);
    }
    EndRenderStates();
    for (uint32_t i = Blocks.GetCount(); i-- > 0;)
        Blocks[i]->ResetConstants(manager);
}

void ZPXShaderGraph::ReleasePrograms()
{
    if (VertexShader)
        VertexShader->Release();
    if (PixelShader)
        PixelShader->Release();
    if (VertexConstants)
        VertexConstants->Release();
    if (PixelConstants)
        PixelConstants->Release();
    VertexShader = nullptr;
    PixelShader = nullptr;
    VertexConstants = nullptr;
    PixelConstants = nullptr;
}

void ZPXShaderGraph::Clear()
{
    std::free(VertexText);
    std::free(PixelText);
    VertexText = nullptr;
    PixelText = nullptr;
    VertexTextLength = 0;
    PixelTextLength = 0;
    ReleasePrograms();
    for (ZPXSBlock* block : Blocks)
        delete block;
    Blocks.RemoveAll();
}

// Linking.

namespace {

// Repetitions of the stage pass before it is taken as settled: a block that
// flips its boundaries on every visit must not hold the load forever.
constexpr int kMaxStageRounds = 64;

struct Roots
{
    ZPXSBlock* at[3] = {nullptr, nullptr, nullptr};
};

Roots FindRoots(ZPXShaderGraph& graph)
{
    Roots roots;
    const char* names[3] = {"ZPXSBlockPosition", "ZPXSBlockVertexColor", "ZPXSBlockPixel"};
    for (int r = 0; r < 3; ++r)
        for (ZPXSBlock* block : graph.Blocks)
            if (block->ClassName == names[r])
            {
                roots.at[r] = block;
                break;
            }
    return roots;
}

// Depth first over the sources of connected inputs; the list is the walk's
// guard, so connections that loop end the walk.
void Reach(ZPXSBlock* block, std::vector<ZPXSBlock*>& reached)
{
    for (ZPXSBlock* known : reached)
        if (known == block)
            return;
    reached.push_back(block);
    for (XSInput& input : block->Inputs)
        if (input.Source)
            Reach(input.Source, reached);
}

// Post-order over connected inputs, once per block: the mark is set on entry,
// so a block met again through a loop of connections is not entered twice.
template <class Visit>
void PostOrder(ZPXSBlock* block, XSPassMark mark, bool stopAtBoundary, Visit& visit)
{
    if (block->Marks[mark])
        return;
    block->Marks[mark] = 1;
    for (uint32_t i = 0; i < block->Inputs.GetCount(); ++i)
    {
        XSInput& input = block->Inputs[i];
        if (input.Source && !(stopAtBoundary && input.Boundary))
            PostOrder(input.Source, mark, stopAtBoundary, visit);
    }
    visit(*block);
}

template <class Visit>
void EachRootPostOrder(const Roots& roots, XSPassMark mark, bool stopAtBoundary, Visit visit)
{
    for (ZPXSBlock* root : roots.at)
        if (root)
            PostOrder(root, mark, stopAtBoundary, visit);
}

void Merge(CDynamicArray<XSDecl>& into, const CDynamicArray<XSDecl>& from)
{
    for (const XSDecl& decl : from)
    {
        if (decl.Name.IsEmpty())
            continue;
        bool known = false;
        for (const XSDecl& have : into)
            if (have.Name == decl.Name)
            {
                known = true;
                break;
            }
        if (!known)
            into.Add(decl);
    }
}

void RunStagePass(ZPXShaderGraph& graph, const std::vector<ZPXSBlock*>& reached, const Roots& roots)
{
    for (int round = 0; round < kMaxStageRounds; ++round)
    {
        for (ZPXSBlock* block : reached)
            block->Marks[XS_MARK_STAGE] = 0;
        bool changed = false;
        for (ZPXSBlock* root : roots.at)
        {
            if (!root)
                continue;
            bool rootChanged = false;
            auto visit = [&](ZPXSBlock& block) {
                std::vector<uint8_t> before;
                for (const XSInput& input : block.Inputs)
                    before.push_back(input.Boundary);
                block.ResolveStage(graph);
                if (&block == root)
                    for (uint32_t i = 0; i < block.Inputs.GetCount(); ++i)
                        if (block.Inputs[i].Boundary != before[i])
                            rootChanged = true;
            };
            PostOrder(root, XS_MARK_STAGE, false, visit);
            changed = changed || rootChanged;
        }
        if (!changed)
            return;
    }
}

void WriteVertexText(ZPXShaderGraph& graph, const Roots& roots)
{
    std::free(graph.VertexText);
    graph.VertexText = nullptr;
    graph.VertexTextLength = 0;
    char*& text = graph.VertexText;
    uint32_t& length = graph.VertexTextLength;
    AppendShaderText(Formatted("// Linked vertex shader, graph file: %s\n", graph.FileName.GetText()).GetText(), text,
                     length);
    AppendShaderText("// Global Variable Declaration:\n", text, length);
    for (const XSDecl& decl : graph.VertexGlobals)
    {
        CString line = decl.Suffix.IsEmpty()
                           ? Formatted("%s %s;\n", decl.Type.GetText(), decl.Name.GetText())
                           : Formatted("%s %s%s;\n", decl.Type.GetText(), decl.Name.GetText(), decl.Suffix.GetText());
        AppendShaderText(line.GetText(), text, length);
    }
    AppendShaderText("\n// Code:\nvoid vs_main( \n//in vertex variable:\n", text, length);
    const uint32_t inputs = graph.VertexInputs.GetCount();
    const uint32_t outputs = graph.VertexOutputs.GetCount();
    for (uint32_t i = 0; i < inputs; ++i)
    {
        const XSDecl& decl = graph.VertexInputs[i];
        AppendShaderText(
            Formatted("in %s %s : %s", decl.Type.GetText(), decl.Name.GetText(), decl.Semantic.GetText()).GetText(),
            text, length);
        if (i + 1 < inputs || outputs > 0)
            AppendShaderText(",\n", text, length);
    }
    AppendShaderText("//out vertex variable:\n", text, length);
    for (uint32_t i = 0; i < outputs; ++i)
    {
        const XSDecl& decl = graph.VertexOutputs[i];
        AppendShaderText(
            Formatted("out %s %s : %s", decl.Type.GetText(), decl.Name.GetText(), decl.Semantic.GetText()).GetText(),
            text, length);
        AppendShaderText(i + 1 == outputs ? ")\n" : ",\n", text, length);
    }
    AppendShaderText("{\n", text, length);
    EachRootPostOrder(roots, XS_MARK_VERTEX_CODE, true,
                      [&](ZPXSBlock& block) { block.EmitVertexCode(graph, text, length); });
    AppendShaderText("}\n", text, length);
}

void WritePixelText(ZPXShaderGraph& graph, const Roots& roots)
{
    std::free(graph.PixelText);
    graph.PixelText = nullptr;
    graph.PixelTextLength = 0;
    char*& text = graph.PixelText;
    uint32_t& length = graph.PixelTextLength;
    AppendShaderText("// Global Variable Declaration:\n", text, length);
    for (const XSDecl& decl : graph.PixelGlobals)
    {
        if (decl.Type.IsEmpty())
            continue;
        CString line = decl.Semantic.IsEmpty() ? Formatted("%s %s;\n", decl.Type.GetText(), decl.Name.GetText())
                                               : Formatted("%s %s : %s;\n", decl.Type.GetText(),
                                                           decl.Name.GetText(), decl.Semantic.GetText());
        AppendShaderText(line.GetText(), text, length);
    }
    EachRootPostOrder(roots, XS_MARK_PIXEL_DECLS, true,
                      [&](ZPXSBlock& block) { block.EmitPixelDeclarations(graph, text, length); });
    AppendShaderText("\n// Code:\nvoid ps_main( \n", text, length);
    for (const XSDecl& decl : graph.VertexOutputs)
        if (decl.Semantic != "POSITION")
            AppendShaderText(
                Formatted("in %s %s : %s,\n", decl.Type.GetText(), decl.Name.GetText(), decl.Semantic.GetText())
                    .GetText(),
                text, length);
    AppendShaderText("out float4 vFinalColor : COLOR )\n", text, length);
    AppendShaderText("{\n", text, length);
    EachRootPostOrder(roots, XS_MARK_PIXEL_CODE, true,
                      [&](ZPXSBlock& block) { block.EmitPixelCode(graph, text, length); });
    AppendShaderText("}\n", text, length);
}

int32_t RegisterOf(ID3DXConstantTable* table, const char* name)
{
    if (!table)
        return -1;
    D3DXHANDLE handle = table->GetConstantByName(nullptr, name);
    if (!handle)
        return -1;
    D3DXCONSTANT_DESC desc = {};
    UINT count = 1;
    if (FAILED(table->GetConstantDesc(handle, &desc, &count)))
        return -1;
    return int32_t(desc.RegisterIndex);
}

} // namespace

bool GenerateHlslText(ZPXShaderGraph& graph)
{
    Roots roots = FindRoots(graph);
    std::vector<ZPXSBlock*> reached;
    for (ZPXSBlock* root : roots.at)
        if (root)
            Reach(root, reached);
    if (reached.empty())
        return false;
    graph.VertexGlobals.RemoveAll();
    graph.PixelGlobals.RemoveAll();
    graph.VertexInputs.RemoveAll();
    graph.VertexOutputs.RemoveAll();
    graph.Interpolators.RemoveAll();
    graph.InterpolatorCount = 0;
    RunStagePass(graph, reached, roots);
    for (ZPXSBlock* block : reached)
        std::memset(block->Marks, 0, sizeof block->Marks);
    EachRootPostOrder(roots, XS_MARK_PREPARED, false, [&](ZPXSBlock& block) { block.Prepare(graph); });
    EachRootPostOrder(roots, XS_MARK_COLLECTED, true, [&](ZPXSBlock& block) {
        Merge(graph.VertexGlobals, block.VertexGlobals);
        Merge(graph.PixelGlobals, block.PixelGlobals);
        Merge(graph.VertexInputs, block.VertexInputs);
        Merge(graph.VertexOutputs, block.VertexOutputs);
    });
    WriteVertexText(graph, roots);
    WritePixelText(graph, roots);
    return true;
}

bool GenerateHlsl(ZP_XSHADER_MANAGER*, ZPXShaderGraph& graph)
{
    if (!GenerateHlslText(graph))
        return false;
    return LinkXShader(graph);
}

CString XShaderBaseName(const char* fileName)
{
    std::string name = fileName ? fileName : "";
    size_t dot = name.rfind('.');
    size_t slash = name.find_last_of("\\/");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return CString(name.c_str());
}

CString FormatVariantDefines(int32_t bones, int32_t pointLights)
{
    return Formatted("BONES%d, POINT_LIGHTS%d", bones, pointLights);
}

bool LinkXShader(ZPXShaderGraph& graph)
{
    graph.ReleasePrograms();
    if (!graph.VertexText)
    {
        LogError("Vertex Shader \"%s\" not linked", graph.FileName.GetText());
        return false;
    }
    ZP_SHADER_LIBRARY* library = g_graphics ? g_graphics->GetShaderLibrary() : nullptr;
    if (!library)
        return false;
    CString base = XShaderBaseName(graph.FileName.GetText());
    CString program = Formatted("%s_ld%d_lp%d_wov%d.vs", base.GetText(), graph.Ld, graph.Lp, graph.Wov);
    CString cacheName = Formatted("system\\xshader\\maked\\%s", program.GetText());
    if (!library->CompileWithCache(std::string(graph.VertexText, graph.VertexTextLength), cacheName.GetText(),
                                   nullptr, program.GetText(), true, false, &graph.VertexConstants, nullptr,
                                   &graph.VertexShader, nullptr))
    {
        LogError("Linked VERTEX shader code:\n%s\n", graph.VertexText);
        return false;
    }
    if (!graph.PixelText)
    {
        LogError("Pixel Shader \"%s\" not linked", graph.FileName.GetText());
        return false;
    }
    program = Formatted("%s_ld%d_lp%d_wov%d.ps", base.GetText(), graph.Ld, graph.Lp, graph.Wov);
    cacheName = Formatted("system\\xshader\\maked\\%s", program.GetText());
    if (!library->CompileWithCache(std::string(graph.PixelText, graph.PixelTextLength), cacheName.GetText(), nullptr,
                                   program.GetText(), false, false, &graph.PixelConstants, nullptr, nullptr,
                                   &graph.PixelShader))
    {
        LogError("Linked PIXEL shader code:\n%s\n", graph.PixelText);
        return false;
    }
    for (XSDecl& decl : graph.VertexGlobals)
    {
        decl.Register = RegisterOf(graph.VertexConstants, decl.Name.GetText());
        if (decl.Register < 0)
            LogError("vertex shader constant \"%s\" not found in \"%s\"", decl.Name.GetText(),
                     graph.FileName.GetText());
    }
    for (XSDecl& decl : graph.PixelGlobals)
    {
        if (decl.Type.IsEmpty())
            continue;
        decl.Register = RegisterOf(graph.PixelConstants, decl.Name.GetText());
        if (decl.Register < 0)
            LogError("pixel shader constant \"%s\" not found in \"%s\"", decl.Name.GetText(),
                     graph.FileName.GetText());
    }
    for (ZPXSBlock* block : graph.Blocks)
        graph.CopyConstantRegisters(*block);
    return true;
}
