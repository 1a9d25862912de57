#pragma once
// The xshader linker: blocks with typed input and output ports, parameters
// and the declarations they ask for; the registry that makes blocks by class
// name; and ZPXShaderGraph, one variant of an xshader, which resolves the
// file's connections, walks its blocks from the three roots (position,
// vertex colour, pixel) and writes and compiles a vertex and a pixel program.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class ZPXSBlock;
class ZPXShaderGraph;
class ZP_XSHADER_MANAGER;
class ID3DXConstantTable;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

// Port and parameter types.
enum : int32_t
{
    XS_FLOAT = 0,
    XS_FLOAT2 = 1,
    XS_FLOAT3 = 2,
    XS_FLOAT4 = 3,
    XS_BOOL = 5,
};

constexpr uint32_t XSHADER_GRAPH_KIND = 60;

struct XSConnection
{
    ZPXSBlock* Target = nullptr;
    CString TargetBlock;
    CString TargetInput;
};

struct XSOutput
{
    int32_t Type = 0;
    CString Name;
    CString Variable;
    CDynamicArray<XSConnection> Connections;
    uint8_t PixelStage = 0;
};

struct XSInput
{
    int32_t Type = 0;
    CString Name;
    CString SourceBlock;
    ZPXSBlock* Source = nullptr;
    CString SourceOutput;
    uint8_t Boundary = 0;
};

struct XSParam
{
    int32_t Type = 0;
    CString Name;
    uint8_t BoolValue = 0;
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float W = 0.0f;
};

struct XSDecl
{
    CString Name;
    CString Type;
    CString Semantic;
    CString Suffix;
    int32_t Register = -1;
};
XSDecl MakeXSDecl(const char* name, const char* type, const char* semantic);

struct XSInterpolator
{
    ZPXSBlock* Key = nullptr;
    CString OutputName;
    int32_t Index = 0;
    int32_t Components = 2;
};

// Appends a NUL-terminated text to a growing heap buffer (freed with
// std::free); null or empty texts append nothing.
void AppendShaderText(const char* text, char*& buffer, uint32_t& length);

// The pass marks of a block, one byte each.
enum XSPassMark : uint32_t
{
    XS_MARK_VERTEX_CODE,
    XS_MARK_PIXEL_CODE,
    XS_MARK_PIXEL_DECLS,
    XS_MARK_STAGE,
    XS_MARK_PREPARED,
    XS_MARK_COLLECTED,
    XS_MARK_COUNT,
};

class ZPXSBlock
{
public:
    ZPXSBlock() = default;
    virtual ~ZPXSBlock() = default;
    ZPXSBlock(const ZPXSBlock&) = delete;
    ZPXSBlock& operator=(const ZPXSBlock&) = delete;

    virtual void ResolveStage(ZPXShaderGraph& graph);
    virtual bool Prepare(ZPXShaderGraph& graph);
    virtual bool EmitVertexCode(ZPXShaderGraph& graph, char*& text, uint32_t& length);
    virtual bool EmitPixelCode(ZPXShaderGraph& graph, char*& text, uint32_t& length);
    virtual bool EmitPixelDeclarations(ZPXShaderGraph& graph, char*& text, uint32_t& length);
    virtual void SetConstants(ZP_XSHADER_MANAGER* manager);
    virtual void ResetConstants(ZP_XSHADER_MANAGER* manager);

    void AddInput(uint32_t index, const char* name, int32_t type);
    void AddOutput(uint32_t index, const char* name, int32_t type, const char* variable, bool pixelStage);
    void SetParam(const char* name, int32_t type, float x, float y, float z, float w);
    void SetBoolParam(const char* name, bool value);
    int32_t FindParam(const char* name) const;
    bool AddConnection(const char* outputName, const char* targetBlock, const char* targetInput);
    bool ConnectInput(const char* inputName, ZPXSBlock* source, const char* sourceOutput);
    bool AreOutputTargetsBoundary(const XSOutput& output) const;

    int32_t GetOutputType(const char* name) const;
    bool IsOutputUsed(const char* name) const;
    const char* GetOutputVariable(const char* name) const;
    bool IsOutputPixelStage(const char* name) const;
    XSOutput* FindOutput(const char* name);
    const XSOutput* FindOutput(const char* name) const;
    XSInput* FindInput(const char* name);
    const XSInput* FindInput(const char* name) const;
    // The variable of the source output feeding an input, or null when the
    // input is unconnected.
    const char* GetSourceVariable(const char* inputName) const;
    // The type of the source output feeding an input, -1 when unconnected.
    int32_t GetSourceType(const char* inputName) const;
    bool IsInputConnected(const char* inputName) const;

    int32_t Reserved = 0;
    CString Name;
    CString ClassName;
    CDynamicArray<XSOutput> Outputs;
    CDynamicArray<XSInput> Inputs;
    CDynamicArray<XSParam> Params;
    CDynamicArray<XSDecl> VertexGlobals;
    CDynamicArray<XSDecl> PixelGlobals;
    CDynamicArray<XSDecl> VertexInputs;
    CDynamicArray<XSDecl> VertexOutputs;
    uint8_t Marks[XS_MARK_COUNT] = {};
};

// One per block class, linked at start-up; the class registered last is
// found first.
class ZPXSBlockRegistrar
{
public:
    using Factory = ZPXSBlock* (*)();
    ZPXSBlockRegistrar(const char* className, const char* displayName, Factory factory);
    ZPXSBlock* Create() const;
    const char* GetClassName() const { return m_className; }
    const char* GetDisplayName() const { return m_displayName; }
    const ZPXSBlockRegistrar* Next() const { return m_next; }
    static const ZPXSBlockRegistrar* Head();

private:
    const char* m_className;
    const char* m_displayName;
    Factory m_factory;
    const ZPXSBlockRegistrar* m_next;
};

ZPXSBlock* CreateXSBlockByName(const char* className);

#define ZPX_REGISTER_BLOCK(Class, displayName)                                                                   \
    static ZPXSBlock* Create_##Class() { return new Class(); }                                                   \
    static const ZPXSBlockRegistrar s_registrar_##Class(#Class, displayName, Create_##Class)

class ZPXShaderGraph
{
public:
    ZPXShaderGraph();
    virtual ~ZPXShaderGraph();
    ZPXShaderGraph(const ZPXShaderGraph&) = delete;
    ZPXShaderGraph& operator=(const ZPXShaderGraph&) = delete;

    virtual ZPXSBlock* FindBlock(const char* name);
    virtual int32_t GetBoneMatrixRegister();

    void ResolveConnections();
    int32_t AllocInterpolator(ZPXSBlock* sourceBlock, const char* outputName, int32_t components);
    void CopyConstantRegisters(ZPXSBlock& block);
    void Apply(ZP_XSHADER_MANAGER* manager);
    void Unapply(ZP_XSHADER_MANAGER* manager);
    // Releases texts, programs and constant tables and deletes every block.
    void Clear();
    void ReleasePrograms();
    void BeginRenderStates();
    void EndRenderStates();

    uint8_t AlphaBlend = 0;
    uint8_t AlphaTest = 0;
    int32_t AlphaTestRef = 100;
    uint8_t BlendMin = 0;
    uint8_t BlendAdd = 0;
    uint8_t ABShadow = 0;
    uint8_t NoFog = 0;
    int32_t ContourMinMode = 0;
    int32_t AlphaTestTech = -1;
    int32_t AlphaBlendTech = -1;
    int32_t BlendMinTech = -1;
    int32_t BlendAddTech = -1;
    int32_t ABShadowTech = -1;
    int32_t NoFogTech = -1;
    int32_t TechniqueId = -1;
    CString TechniqueName;
    ZPUID Id;
    CString FileName;
    CDynamicArray<ZPXSBlock*> Blocks;
    CDynamicArray<XSDecl> VertexGlobals;
    CDynamicArray<XSDecl> PixelGlobals;
    CDynamicArray<XSDecl> VertexInputs;
    CDynamicArray<XSDecl> VertexOutputs;
    CDynamicArray<XSInterpolator> Interpolators;
    int32_t InterpolatorCount = 0;
    char* VertexText = nullptr;
    uint32_t VertexTextLength = 0;
    char* PixelText = nullptr;
    uint32_t PixelTextLength = 0;
    IDirect3DVertexShader9* VertexShader = nullptr;
    IDirect3DPixelShader9* PixelShader = nullptr;
    ID3DXConstantTable* VertexConstants = nullptr;
    ID3DXConstantTable* PixelConstants = nullptr;
    int32_t Wov = 4;
    int32_t BoneCount = 18;
    int32_t Ld = 0;
    int32_t Lp = 0;
};

// The linking passes, the texts and LinkXShader; false when no root block
// reaches anything.
bool GenerateHlsl(ZP_XSHADER_MANAGER* manager, ZPXShaderGraph& graph);
// Only the linking passes and the texts, without compiling (tools, tests).
bool GenerateHlslText(ZPXShaderGraph& graph);
bool LinkXShader(ZPXShaderGraph& graph);
// "name" without its folder and extension.
CString XShaderBaseName(const char* fileName);
CString FormatVariantDefines(int32_t bones, int32_t pointLights);
