#pragma once
// Compiled programs kept between runs: one record per compile in a folder of
// the user folder, named after the compile's key (a SHA-256 of the compiler's
// identity, the profile, entry, flags, macros and source text). A record also
// lists every include the compile asked its handler for, with a digest of the
// bytes it got; it serves only while the handler still gives the same bytes
// for each of them. Records are written whole through ReplaceFileContents; a
// record that does not read back exactly is logged once and compiled anew.
//
// Record (little endian, every field required, nothing after the check):
//   "ZPSC"; u32 format version (1); u32 identity length, the identity;
//   the 32-byte key; u32 include count, then per include u8 type (0 local,
//   1 system), u8 found, u16 name length, the name, the SHA-256 of its bytes
//   (zeros when not found); u32 code size, the code (a program record);
//   the SHA-256 of everything before it.

#include "platform/d3dx9/d3dx9_shader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t SHADER_CACHE_KEY_SIZE = 32;
// Largest record read; a compiled program is a few KiB.
constexpr uint64_t SHADER_CACHE_RECORD_MAX_SIZE = 4u << 20;

// One include a compile asked for, in the order it asked.
struct ShaderIncludeUse
{
    D3DXINCLUDE_TYPE type = D3DXINC_LOCAL;
    bool found = false;
    std::string name;
    unsigned char digest[32] = {};
};

// Passes opens to another handler and notes each name with the bytes it gave.
class ShaderIncludeRecorder final : public ID3DXInclude
{
public:
    explicit ShaderIncludeRecorder(ID3DXInclude* inner) : m_inner(inner) {}
    HRESULT Open(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                 UINT* bytes) override;
    HRESULT Close(const void* data) override;
    const std::vector<ShaderIncludeUse>& Uses() const { return m_uses; }

private:
    ID3DXInclude* m_inner;
    std::vector<ShaderIncludeUse> m_uses;
};

// What decides a compile's output besides its includes.
struct ShaderCompileInput
{
    std::string_view text;
    const D3DXMACRO* macros = nullptr; // ended by a null name; may be null
    const char* entry = "";
    const char* profile = "";
    DWORD flags = 0;
};

class ShaderCompileCache
{
public:
    // folder: a real path, made when the first record is written. identity:
    // the compiler's own (a record of another identity never serves).
    ShaderCompileCache(std::string folder, std::string identity);

    void MakeKey(const ShaderCompileInput& input, unsigned char key[SHADER_CACHE_KEY_SIZE]) const;
    std::string RecordPath(const unsigned char key[SHADER_CACHE_KEY_SIZE]) const;

    // The code kept for the key when its record reads back whole, holds a
    // valid program record and every include it lists gives the same bytes
    // through include now. A damaged record gets a log line.
    bool Find(const unsigned char key[SHADER_CACHE_KEY_SIZE], ID3DXInclude* include, std::vector<uint8_t>& code) const;
    // Writes (or replaces) the key's record; a failure gets a log line.
    bool Store(const unsigned char key[SHADER_CACHE_KEY_SIZE], const std::vector<ShaderIncludeUse>& uses,
               const void* code, size_t size) const;

    const std::string& Folder() const { return m_folder; }
    const std::string& Identity() const { return m_identity; }

private:
    std::string m_folder;
    std::string m_identity;
};

// The process's cache, used by the shader library's compiles; null when none
// was set (tools, tests that do not ask for one).
const ShaderCompileCache* GetShaderCompileCache();
// Sets it: records in folder (a real path; empty: no cache), for programs
// made by this compiler and the running program (programIdentity: text that
// changes with the program file, such as its digest).
void SetShaderCompileCache(const char* folder, const char* programIdentity);
