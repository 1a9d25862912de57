#pragma once
// ZP_SHADER_LIBRARY: the compiled programs of the graphics service. A program
// holds its Direct3D shader, its constant table and the standard shader
// constants its source names; programs made from a source are shared by
// (kind, source name, defines) and counted. Every HLSL compile goes through
// the compiled-shader cache (zp_shader_cache.h), so a second run makes its
// shaders from kept bytecode. The library also links programs from the HLSL
// fragments of "system\fxf\*.fx", keeping the linked bytecode in the same
// cache under the text of all those files, and binds programs for the
// device, uploading their standard constants first.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ID3DXConstantTable;
class ID3DXFragmentLinker;
struct D3DXMACRO;
class ZP_SHADER_CACHE;
class ZP_SHADER_LIBRARY;

// The constant part of every program and fragment file: the standard
// constants its source names (ids in first-use order, no duplicates), with
// the handle of each in the program's constant table (null where the
// program has no such uniform).
struct ZPShaderConstantSet
{
    ZPShaderConstantSet() = default;
    ~ZPShaderConstantSet();
    ZPShaderConstantSet(const ZPShaderConstantSet&) = delete;
    ZPShaderConstantSet& operator=(const ZPShaderConstantSet&) = delete;

    CString name;
    CString defines;
    ID3DXConstantTable* constantTable = nullptr;
    std::vector<const char*> handles;
    std::vector<int32_t> constantIds;
};

class ShaderProgram
{
public:
    bool IsVertex() const { return m_vertex; }
    IDirect3DVertexShader9* GetVertexShader() const { return m_vertexShader; }
    IDirect3DPixelShader9* GetPixelShader() const { return m_pixelShader; }
    // False for a program whose creation failed: it is kept (and returned
    // again for its key) without a shader.
    bool HasShader() const { return m_vertexShader || m_pixelShader; }
    ID3DXConstantTable* GetConstantTable() const { return m_constants.constantTable; }
    const ZPShaderConstantSet& GetConstants() const { return m_constants; }
    const std::vector<int32_t>& GetConstantIds() const { return m_constants.constantIds; }
    const CString& GetName() const { return m_constants.name; }
    const CString& GetDefines() const { return m_constants.defines; }
    int32_t GetRefCount() const { return m_refs; }

    void AddRef() { ++m_refs; }
    // Lowers the count; at zero the program is freed (and leaves its
    // library's programs and current bindings).
    void Release();

private:
    friend class ZP_SHADER_LIBRARY;
    friend class ZP_GRAPHICS;
    ShaderProgram() = default;
    ~ShaderProgram();

    ZP_SHADER_LIBRARY* m_library = nullptr;
    bool m_vertex = true;
    IDirect3DVertexShader9* m_vertexShader = nullptr;
    IDirect3DPixelShader9* m_pixelShader = nullptr;
    ZPShaderConstantSet m_constants;
    int32_t m_refs = 1;
};

// How many compile requests ran the compiler and how many the cache served.
struct ShaderCompileCounts
{
    uint32_t compiled = 0;
    uint32_t cacheHits = 0;
};

class ZP_SHADER_LIBRARY
{
public:
    // Makes the compiled-shader cache of the kernel's user folder.
    ZP_SHADER_LIBRARY();
    // With a cache of its own (tests, tools).
    explicit ZP_SHADER_LIBRARY(std::unique_ptr<ZP_SHADER_CACHE> cache);
    // Saves the cache.
    ~ZP_SHADER_LIBRARY();
    ZP_SHADER_LIBRARY(const ZP_SHADER_LIBRARY&) = delete;
    ZP_SHADER_LIBRARY& operator=(const ZP_SHADER_LIBRARY&) = delete;

    // The fragment linker on the device, the constants' name hashes, and the
    // ".fx" files of "system\fxf\". The files are read here; their fragments
    // are gathered (AddFragmentFile's messages) when a link or the fragment
    // count first needs them, which spares the start the preprocessor.
    void InitFragmentLinker(IDirect3DDevice9* device);
    // Gathers the fragments of one file into the linker and keeps its
    // constants under the file's base name; false with a message.
    bool AddFragmentFile(const char* fileName);
    // Releases the linker and the fragment files and lets go of every program
    // left (one still held elsewhere is freed by its last release).
    void ReleaseFragments();
    // The device programs are made on and bound to (null: none).
    void SetDevice(IDirect3DDevice9* device) { m_device = device; }
    IDirect3DDevice9* GetDevice() const { return m_device; }
    ZP_SHADER_CACHE& GetCache() { return *m_cache; }
    const ShaderCompileCounts& GetCompileCounts() const { return m_counts; }

    // The whole resource, closed by a zero byte, and the name the file
    // service found it under; false when it cannot be opened or read.
    static bool ReadShaderFile(const char* name, std::string& text, std::string* foundName = nullptr);
    // The compile through the cache: the kept bytecode of the same source
    // text, defines and kind whose included files still read the same, or a
    // compile (entry vs_main / ps_main, profile
    // vs_2_0 / ps_2_0) that is then kept; the device shader from the bytes;
    // the standard constants the text names (kept with it). cacheName keys
    // the cache and names the dump, fileName goes into messages. Outputs may
    // be null; the one shader output of the kind is needed.
    bool CompileWithCache(const std::string& text, const char* cacheName, const char* defines, const char* fileName,
                          bool vertex, bool dump, ID3DXConstantTable** constantTable,
                          std::vector<int32_t>* constantIds, IDirect3DVertexShader9** vertexShader,
                          IDirect3DPixelShader9** pixelShader);

    // The shared program of a source and defines: found by (kind, name,
    // defines) and counted, else made through
    // CreateVertexShader / CreatePixelShader. One that could not be made is
    // kept without a shader (HasShader) and returned again for its key.
    ShaderProgram* GetVertexShader(const char* name, const char* defines);
    ShaderProgram* GetPixelShader(const char* name, const char* defines);
    // What the service's CreateVertexShader / CreatePixelShader do: the file
    // read ("error create vertex shader %s" when it cannot be) and compiled
    // through the cache into the shader, the constant table and the ids.
    IDirect3DVertexShader9* CreateVertexShader(const char* name, const char* defines, ZPShaderConstantSet& constants);
    IDirect3DPixelShader9* CreatePixelShader(const char* name, const char* defines, ZPShaderConstantSet& constants);
    // A program of its own (not shared) from text made in memory, compiled
    // through the cache under cacheName; null when the compile fails.
    ShaderProgram* CompileProgram(const std::string& text, const char* cacheName, const char* defines, bool vertex);
    uint32_t GetProgramCount() const { return uint32_t(m_programs.size()); }

    // A program linked from the named fragments (its key: the names joined),
    // or null.
    ShaderProgram* LinkVertexShader(const CDynamicArray<CString>& fragments);
    ShaderProgram* LinkPixelShader(const CDynamicArray<CString>& fragments);
    uint32_t GetFragmentCount();
    // The constants of a fragment file by its base name, or null.
    const ZPShaderConstantSet* FindFragmentFile(const char* name) const;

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
    static int32_t GetConstantRegister(const ZPShaderConstantSet& constants, const char* name);

private:
    friend class ShaderProgram;
    // A file's name is compared without regard to case, as the file service
    // finds it (and the cache keeps its source); the names of linked
    // fragments and the defines byte for byte.
    struct ProgramKey
    {
        bool pixel;
        bool linked;
        std::string name;
        std::string defines;
        bool operator<(const ProgramKey& other) const;
    };
    struct PendingFragmentFile
    {
        std::string name;
        std::string text;
        bool read = false;
        // The standard constants of the text, scanned when a link from the
        // cache first asks (scanned: set).
        std::vector<int32_t> constantIds;
        bool scanned = false;
    };
    ShaderProgram* GetProgram(const char* name, const char* defines, bool vertex);
    bool AddFragmentText(const std::string& fileName, const std::string& text);
    void GatherPendingFragments();
    const std::vector<uint8_t>* FindLinked(uint32_t kind, const std::string& names) const;
    const std::vector<int32_t>* FragmentConstantIds(const char* name);
    void Forget(ShaderProgram* program);
    void UploadConstants(ShaderProgram* program);
    ShaderProgram* Link(const CDynamicArray<CString>& fragments, bool vertex);
    // The fragment linker's bytecode of a program; false with its messages.
    bool LinkFragments(const CDynamicArray<CString>& fragments, bool vertex, const std::string& keyName,
                       std::vector<uint8_t>& bytes);
    void DumpShader(const std::vector<uint8_t>& bytes, const char* cacheName, const char* defines);

    std::unique_ptr<ZP_SHADER_CACHE> m_cache;
    IDirect3DDevice9* m_device = nullptr;
    ID3DXFragmentLinker* m_linker = nullptr;
    std::vector<PendingFragmentFile> m_pendingFragments;
    // The cache's source of the fragment files read at InitFragmentLinker
    // (-1: no cache, or a file was added since, which the key does not hold).
    int32_t m_fragmentSource = -1;
    std::vector<std::unique_ptr<ZPShaderConstantSet>> m_fragmentFiles;
    std::map<ProgramKey, ShaderProgram*> m_programs;
    // Programs of CompileProgram, which are not shared.
    std::vector<ShaderProgram*> m_ownPrograms;
    ShaderProgram* m_currentVertex = nullptr;
    ShaderProgram* m_currentPixel = nullptr;
    bool m_rawVertexShader = false;
    ShaderCompileCounts m_counts;
};

// The handles of the set's ids in its constant table (null where the table
// has no such uniform); none without a table.
void ResolveConstantHandles(ZPShaderConstantSet& constants);

// The macros of a defines text (BuildMacros): comma-separated pieces, empty
// ones dropped; a piece of one word is a macro without a value, of two words
// a macro and its value; pieces of more words are ignored. The list ends with
// a null name; texts keeps what the list points into.
void BuildMacros(const char* defines, std::vector<std::string>& texts, std::vector<D3DXMACRO>& macros);
