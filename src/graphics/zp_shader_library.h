#pragma once
// ZP_SHADER_LIBRARY: the compiled programs of the graphics service. A program
// holds its Direct3D shader, its constant table and the standard shader
// constants its source uses; programs made from a source are shared by
// (source name, defines) and counted. The library compiles HLSL through
// D3DXCompileShader with the defines as macros and an include handler over
// the file service, links programs from the HLSL fragments of
// "system\fxf\*.fx", and binds programs for the device, uploading their
// standard constants first.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ID3DXConstantTable;
class ID3DXFragmentLinker;
class ID3DXInclude;
struct D3DXMACRO;
class ZP_SHADER_LIBRARY;

// What callers may add to a compilation: macros (a list ended by a null
// name) and files whose text comes before the source, as if the source began
// with an #include of each.
struct ShaderCompileOptions
{
    const D3DXMACRO* macros = nullptr;
    const CDynamicArray<CString>* includes = nullptr;
};

class ShaderProgram
{
public:
    // One standard constant the program's source uses.
    struct ConstantUse
    {
        int32_t id = -1;
        const char* handle = nullptr;
        uint32_t registerIndex = 0;
    };

    bool IsVertex() const { return m_vertex; }
    IDirect3DVertexShader9* GetVertexShader() const { return m_vertexShader; }
    IDirect3DPixelShader9* GetPixelShader() const { return m_pixelShader; }
    bool HasShader() const { return m_vertexShader || m_pixelShader; }
    ID3DXConstantTable* GetConstantTable() const { return m_constants; }
    const std::vector<ConstantUse>& GetConstantUses() const { return m_uses; }
    const CString& GetName() const { return m_name; }
    const CString& GetDefines() const { return m_defines; }
    const std::string& GetDisassembly() const { return m_disassembly; }
    int32_t GetRefCount() const { return m_refs; }

    void AddRef() { ++m_refs; }
    // Lowers the count; at zero the program is freed (and leaves its
    // library's cache and current bindings).
    void Release();

private:
    friend class ZP_SHADER_LIBRARY;
    ShaderProgram() = default;
    ~ShaderProgram();

    ZP_SHADER_LIBRARY* m_library = nullptr;
    bool m_vertex = true;
    IDirect3DVertexShader9* m_vertexShader = nullptr;
    IDirect3DPixelShader9* m_pixelShader = nullptr;
    ID3DXConstantTable* m_constants = nullptr;
    std::vector<ConstantUse> m_uses;
    CString m_name;
    CString m_defines;
    std::string m_disassembly;
    int32_t m_refs = 1;
};

class ZP_SHADER_LIBRARY
{
public:
    ZP_SHADER_LIBRARY();
    ~ZP_SHADER_LIBRARY();
    ZP_SHADER_LIBRARY(const ZP_SHADER_LIBRARY&) = delete;
    ZP_SHADER_LIBRARY& operator=(const ZP_SHADER_LIBRARY&) = delete;

    // Prepares the library for the device: the fragment linker, the standard
    // constants' name hashes, and the fragments of every "system\fxf\*.fx".
    // The files are read here; their fragments are gathered (and a file that
    // does not compile is logged) when a link or the fragment count first
    // needs them, which spares the start the preprocessor's set-up.
    void LoadFragmentFiles(IDirect3DDevice9* device);
    // The device programs are made on and bound to (null: none).
    void SetDevice(IDirect3DDevice9* device) { m_device = device; }
    IDirect3DDevice9* GetDevice() const { return m_device; }

    // The whole resource, closed by a zero byte; false when it cannot be
    // opened or read.
    static bool ReadShaderFile(const char* name, std::string& text);
    // Compiles (entry vs_main / ps_main, profile vs_2_0 / ps_2_0), makes the
    // device shader and matches the constant table with the standard
    // constants. name is used for messages and to resolve includes.
    bool CompileWithCache(ShaderProgram*& out, const char* name, const std::string& source, const char* defines,
                          bool vertex, bool disassembly, const ShaderCompileOptions* options);

    // The shared program of a source and defines, made through create on
    // first use (which gives it its first reference), counted after.
    using CreateProgram = ShaderProgram* (*)(void* context, const char* name, const char* defines);
    ShaderProgram* GetShared(const char* name, const char* defines, bool vertex, CreateProgram create,
                             void* context);
    uint32_t GetSharedCount() const { return uint32_t(m_shared.size()); }

    // A program linked from the named fragments, or null.
    ShaderProgram* LinkVertexShader(const CDynamicArray<CString>& fragments);
    ShaderProgram* LinkPixelShader(const CDynamicArray<CString>& fragments);
    uint32_t GetFragmentCount();

    // Binds a program (null unbinds), uploading its standard constants.
    void BindVertexProgram(ShaderProgram* program);
    void BindPixelProgram(ShaderProgram* program);
    // A Direct3D vertex shader bound without a program.
    void BindRawVertexShader(IDirect3DVertexShader9* shader);
    ShaderProgram* GetCurrentVertexProgram() const { return m_currentVertex; }
    ShaderProgram* GetCurrentPixelProgram() const { return m_currentPixel; }
    bool IsRawVertexShader() const { return m_rawVertexShader; }
    // After a device reset nothing is bound.
    void ForgetBindings();

    // The register of a constant of the program, -1 when it has none.
    static int32_t GetConstantRegister(const ShaderProgram* program, const char* name);

private:
    friend class ShaderProgram;
    struct PendingFragmentFile
    {
        std::string name;
        std::string text;
        bool read = false;
    };
    void GatherPendingFragments();
    void Forget(ShaderProgram* program);
    void UploadConstants(ShaderProgram* program);
    ShaderProgram* MakeProgram(const char* name, const char* defines, bool vertex, const void* code,
                               bool disassembly);
    ShaderProgram* Link(const CDynamicArray<CString>& fragments, bool vertex);

    IDirect3DDevice9* m_device = nullptr;
    ID3DXFragmentLinker* m_linker = nullptr;
    std::vector<PendingFragmentFile> m_pendingFragments;
    std::vector<ShaderProgram*> m_shared;
    ShaderProgram* m_currentVertex = nullptr;
    ShaderProgram* m_currentPixel = nullptr;
    bool m_rawVertexShader = false;
};

// Macros from a defines text: comma-separated items, each "NAME" (defined as
// 1) or "NAME VALUE". names keeps the texts the list points into.
void ShaderMacrosFromDefines(const char* defines, std::vector<std::string>& texts, std::vector<D3DXMACRO>& macros);
