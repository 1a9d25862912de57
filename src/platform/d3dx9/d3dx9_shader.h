#pragma once
// D3DX 9's shader calls: HLSL compiling, constant tables, the fragment linker
// and the vertex-shader assembler, with D3DX's names, enum numbers and
// interfaces. The compiled form they produce is the layer's program record
// (GLSL 330 text with its register tables, see gl_program_record.h): the
// bytes CreateVertexShader / CreatePixelShader take and the shader cache keeps.
//
// Registers are given as D3DX gives them: `register(cN)`, `(iN)`, `(bN)` and
// `(sN)` are kept; every other uniform the program reads gets, in declaration
// order, the lowest free registers of its set (float types c, int types i,
// bool b, samplers s): one register per scalar or vector, float4x4 four and
// float4x3 three (matrices are column-major unless declared row_major), arrays
// element by element. Uniforms the program never reads get no register and
// are not in the table.
//
// Fragments (D3DXGatherFragments, ID3DXFragmentLinker) are our own form: a
// fragment is a top-level function whose name begins with "fsh_" and whose
// in, out and inout parameters all carry semantics. LinkShader writes an entry
// point (vs_main or ps_main) that calls the listed fragments in order: an
// input takes the latest earlier output of the same semantic, else it comes
// from a vertex stream (vertex programs) or an interpolator (pixel programs).
// Semantics beginning with "r_" stay inside the program; every other output
// leaves it. Uniforms and helper functions of the fragments' files come once.

#include "platform/d3d9/d3d9.h"

struct D3DXMACRO
{
    const char* Name;
    const char* Definition;
};

enum D3DXINCLUDE_TYPE : DWORD
{
    D3DXINC_LOCAL = 0,
    D3DXINC_SYSTEM = 1,
};

// The caller's way to the files an "#include" names.
class ID3DXInclude
{
public:
    virtual HRESULT Open(D3DXINCLUDE_TYPE includeType, const char* fileName, const void* parentData,
                         const void** data, UINT* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;

protected:
    ~ID3DXInclude() = default;
};

extern const GUID IID_ID3DXBuffer;
extern const GUID IID_ID3DXConstantTable;
extern const GUID IID_ID3DXFragmentLinker;

class ID3DXBuffer : public IUnknown
{
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// A buffer of the given size, zero-filled, with one reference.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);

// Compile and assemble flags the engine passes (it passes 0).
constexpr DWORD D3DXSHADER_DEBUG = 0x00000001;
constexpr DWORD D3DXSHADER_SKIPVALIDATION = 0x00000002;
constexpr DWORD D3DXSHADER_SKIPOPTIMIZATION = 0x00000004;
constexpr DWORD D3DXSHADER_PACKMATRIX_ROWMAJOR = 0x00000008;
constexpr DWORD D3DXSHADER_PACKMATRIX_COLUMNMAJOR = 0x00000010;

// D3DXDisassembleShader flags.
constexpr DWORD D3DXDISASSEMBLE_ENABLE_COLOR_CODE = 0x00000001;

// A constant's handle: what GetConstantByName and GetConstantElement return.
// Every call that takes a handle also takes the constant's name instead.
using D3DXHANDLE = const char*;

enum D3DXREGISTER_SET : DWORD
{
    D3DXRS_BOOL = 0,
    D3DXRS_INT4 = 1,
    D3DXRS_FLOAT4 = 2,
    D3DXRS_SAMPLER = 3,
};

enum D3DXPARAMETER_CLASS : DWORD
{
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE : DWORD
{
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_TEXTURE1D = 6,
    D3DXPT_TEXTURE2D = 7,
    D3DXPT_TEXTURE3D = 8,
    D3DXPT_TEXTURECUBE = 9,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
};

struct D3DXCONSTANT_DESC
{
    const char* Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex;
    UINT RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT StructMembers;
    UINT Bytes;
    const void* DefaultValue;
};

struct D3DXCONSTANTTABLE_DESC
{
    const char* Creator;
    DWORD Version;
    UINT Constants;
};

struct D3DXVECTOR4
{
    float x, y, z, w;
};

// The constants of one compiled program and the setters that write them into
// the device's registers of the program's stage, converting as D3DX does:
// floats, ints and bools to the register set's type, matrices by the
// constant's packing (SetMatrix writes the matrix so that mul(v, M) in the
// program gives the row-vector product v x M).
class ID3DXConstantTable : public ID3DXBuffer
{
public:
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
    // count: in, room in desc; out, descriptions written (1).
    virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) = 0;
    // The sampler register of a sampler constant, (UINT)-1 otherwise.
    virtual UINT GetSamplerIndex(D3DXHANDLE constant) = 0;
    // Top-level constants by index (parent null), null past the end.
    virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
    // By name (parent null); "name[i]" names one element. Null when absent.
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) = 0;
    virtual D3DXHANDLE GetConstantElement(D3DXHANDLE constant, UINT index) = 0;

    virtual HRESULT SetDefaults(IDirect3DDevice9* device) = 0;
    // Raw values in the program's layout: the constant's registers in order.
    virtual HRESULT SetValue(IDirect3DDevice9* device, D3DXHANDLE constant, const void* data, UINT bytes) = 0;
    virtual HRESULT SetBool(IDirect3DDevice9* device, D3DXHANDLE constant, BOOL value) = 0;
    virtual HRESULT SetBoolArray(IDirect3DDevice9* device, D3DXHANDLE constant, const BOOL* values, UINT count) = 0;
    virtual HRESULT SetInt(IDirect3DDevice9* device, D3DXHANDLE constant, INT value) = 0;
    virtual HRESULT SetIntArray(IDirect3DDevice9* device, D3DXHANDLE constant, const INT* values, UINT count) = 0;
    virtual HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE constant, float value) = 0;
    virtual HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values,
                                  UINT count) = 0;
    virtual HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXVECTOR4* vectors,
                                   UINT count) = 0;
    virtual HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixArray(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DMATRIX* matrices,
                                   UINT count) = 0;
    virtual HRESULT SetMatrixPointerArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                          const D3DMATRIX* const* matrices, UINT count) = 0;
    virtual HRESULT SetMatrixTranspose(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixTransposeArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                            const D3DMATRIX* matrices, UINT count) = 0;
    virtual HRESULT SetMatrixTransposePointerArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                                   const D3DMATRIX* const* matrices, UINT count) = 0;
};

// Compiles HLSL text (length bytes; a closing zero byte may be counted) with
// the macros (a list ended by a null Name, or null) and the include handler
// (or null: then "#include" fails). shader receives the compiled form,
// errorMessages the compiler's text ("file(line): error: ...") on failure and
// warnings on success, constantTable the table. Profiles: vs_1_1, vs_2_0,
// ps_2_0 (and the 2_a/2_b/3_0 spellings). E_FAIL on a compile error,
// D3DERR_INVALIDCALL on bad arguments.
HRESULT D3DXCompileShader(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines, ID3DXInclude* include,
                          const char* functionName, const char* profile, DWORD flags, ID3DXBuffer** shader,
                          ID3DXBuffer** errorMessages, ID3DXConstantTable** constantTable);

// The constant table of compiled bytes (as D3DXCompileShader, LinkShader or
// D3DXAssembleShader made them, or as a cache kept them).
HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** constantTable);

// An HTML page of the compiled form: stage, register tables and the program.
HRESULT D3DXDisassembleShader(const DWORD* shader, BOOL enableColorCode, const char* comments,
                              ID3DXBuffer** disassembly);

// Assembles vs_1_1 / vs_2_0 assembly text into the compiled form; errors name
// the line ("line N: ...").
HRESULT D3DXAssembleShader(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errorMessages);

// ---------------------------------------------------------------------------
// Fragments

struct D3DXFRAGMENT_DESC
{
    const char* Name;
    DWORD Target; // D3DVS_VERSION / D3DPS_VERSION it was gathered for; 0 for both
};

class ID3DXFragmentLinker : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual UINT GetNumberOfFragments() = 0;
    virtual D3DXHANDLE GetFragmentHandleByIndex(UINT index) = 0;
    // Null when no fragment has the name.
    virtual D3DXHANDLE GetFragmentHandleByName(const char* name) = 0;
    virtual HRESULT GetFragmentDesc(D3DXHANDLE name, D3DXFRAGMENT_DESC* fragDesc) = 0;
    // Adds the fragments of a D3DXGatherFragments buffer; a name that is
    // already there fails the call and adds nothing.
    virtual HRESULT AddFragments(const DWORD* fragments) = 0;
    virtual HRESULT ClearCache() = 0;
    // Links the fragments in order into one program of the profile; at most 16.
    virtual HRESULT LinkShader(const char* profile, DWORD flags, const D3DXHANDLE* fragmentHandles,
                               UINT fragments, ID3DXBuffer** buffer, ID3DXBuffer** errorMessages) = 0;
};

HRESULT D3DXCreateFragmentLinker(IDirect3DDevice9* device, UINT shaderCacheSize, ID3DXFragmentLinker** linker);

// Parses HLSL text and keeps each fragment with the uniforms, structures and
// helper functions it needs, in a buffer for AddFragments.
HRESULT D3DXGatherFragments(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines, ID3DXInclude* include,
                            DWORD flags, ID3DXBuffer** fragments, ID3DXBuffer** errorMessages);
