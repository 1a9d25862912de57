#include "graphics/zp_shader_cache.h"

#include "base/binary_io.h"
#include "kernel/zp_digest.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_string.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned char kMagic[4] = {'Z', 'P', 'S', 'C'};
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kMostIncludes = 1024;

// Key input: every field with its length, so no two inputs run together.
void AddField(Sha256Stream& stream, std::string_view text)
{
    unsigned char size[8];
    StoreU64LE(size, text.size());
    stream.Update(size, sizeof size);
    stream.Update(text.data(), text.size());
}

void WriteText(std::vector<uint8_t>& out, std::string_view text, bool shortLength)
{
    unsigned char size[4];
    if (shortLength)
        StoreU16LE(size, uint16_t(text.size()));
    else
        StoreU32LE(size, uint32_t(text.size()));
    out.insert(out.end(), size, size + (shortLength ? 2 : 4));
    out.insert(out.end(), text.begin(), text.end());
}

void WriteU32(std::vector<uint8_t>& out, uint32_t value)
{
    unsigned char bytes[4];
    StoreU32LE(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

struct StoredRecord
{
    std::vector<ShaderIncludeUse> uses;
    std::vector<uint8_t> code;
};

// False for anything but a whole record of this format, identity and key.
bool ParseRecord(const std::string& bytes, const std::string& identity, const unsigned char* key,
                 StoredRecord& record)
{
    if (bytes.size() < SHA256_DIGEST_SIZE)
        return false;
    size_t body = bytes.size() - SHA256_DIGEST_SIZE;
    unsigned char check[SHA256_DIGEST_SIZE];
    Sha256Digest(bytes.data(), body, check);
    if (std::memcmp(check, bytes.data() + body, SHA256_DIGEST_SIZE) != 0)
        return false;
    BinaryReader reader(bytes.data(), body);
    const unsigned char* magic = reader.ReadSpan(sizeof kMagic);
    uint32_t version = 0;
    uint32_t identitySize = 0;
    if (!magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !reader.ReadU32(version) ||
        version != kFormatVersion || !reader.ReadU32(identitySize) || identitySize > reader.GetRemaining())
        return false;
    const unsigned char* storedIdentity = reader.ReadSpan(identitySize);
    const unsigned char* storedKey = reader.ReadSpan(SHADER_CACHE_KEY_SIZE);
    uint32_t count = 0;
    if (!storedKey || identitySize != identity.size() ||
        std::memcmp(storedIdentity, identity.data(), identitySize) != 0 ||
        std::memcmp(storedKey, key, SHADER_CACHE_KEY_SIZE) != 0 || !reader.ReadU32(count) || count > kMostIncludes)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        ShaderIncludeUse use;
        uint8_t type = 0;
        uint8_t found = 0;
        uint16_t nameSize = 0;
        if (!reader.ReadU8(type) || type > D3DXINC_SYSTEM || !reader.ReadU8(found) || found > 1 ||
            !reader.ReadU16(nameSize))
            return false;
        const unsigned char* name = reader.ReadSpan(nameSize);
        if (!name || !reader.ReadBytes(use.digest, sizeof use.digest))
            return false;
        use.type = D3DXINCLUDE_TYPE(type);
        use.found = found != 0;
        use.name.assign(reinterpret_cast<const char*>(name), nameSize);
        record.uses.push_back(std::move(use));
    }
    uint32_t codeSize = 0;
    if (!reader.ReadU32(codeSize) || codeSize != reader.GetRemaining())
        return false;
    const unsigned char* code = reader.ReadSpan(codeSize);
    ProgramRecord program;
    std::string error;
    if (!code || ProgramRecordSize(code) != codeSize || !ReadProgramRecord(code, codeSize, program, error))
        return false;
    record.code.assign(code, code + codeSize);
    return true;
}

// Whether the handler gives now what it gave when the record was made.
bool IncludesUnchanged(const std::vector<ShaderIncludeUse>& uses, ID3DXInclude* include)
{
    for (const ShaderIncludeUse& use : uses)
    {
        const void* data = nullptr;
        UINT bytes = 0;
        bool found = include && SUCCEEDED(include->Open(use.type, use.name.c_str(), nullptr, &data, &bytes)) &&
                     data != nullptr;
        if (found != use.found)
        {
            if (found)
                include->Close(data);
            return false;
        }
        if (!found)
            continue;
        unsigned char digest[SHA256_DIGEST_SIZE];
        Sha256Digest(data, bytes, digest);
        include->Close(data);
        if (std::memcmp(digest, use.digest, SHA256_DIGEST_SIZE) != 0)
            return false;
    }
    return true;
}

std::unique_ptr<ShaderCompileCache> s_cache;

} // namespace

HRESULT ShaderIncludeRecorder::Open(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData,
                                    const void** data, UINT* bytes)
{
    if (!m_inner)
        return E_FAIL;
    HRESULT result = m_inner->Open(type, fileName, parentData, data, bytes);
    ShaderIncludeUse use;
    use.type = type;
    use.name = fileName ? fileName : "";
    use.found = SUCCEEDED(result) && data && *data;
    if (use.found)
        Sha256Digest(*data, bytes ? *bytes : 0, use.digest);
    m_uses.push_back(std::move(use));
    return result;
}

HRESULT ShaderIncludeRecorder::Close(const void* data)
{
    return m_inner ? m_inner->Close(data) : E_FAIL;
}

ShaderCompileCache::ShaderCompileCache(std::string folder, std::string identity)
    : m_folder(std::move(folder)), m_identity(std::move(identity))
{
}

void ShaderCompileCache::MakeKey(const ShaderCompileInput& input, unsigned char key[SHADER_CACHE_KEY_SIZE]) const
{
    Sha256Stream stream;
    AddField(stream, "shader compile 1");
    AddField(stream, m_identity);
    AddField(stream, input.profile ? input.profile : "");
    AddField(stream, input.entry ? input.entry : "");
    AddField(stream, std::to_string(input.flags));
    for (const D3DXMACRO* macro = input.macros; macro && macro->Name; ++macro)
    {
        AddField(stream, macro->Name);
        AddField(stream, macro->Definition ? macro->Definition : "");
    }
    AddField(stream, "source");
    AddField(stream, input.text);
    stream.Final(key);
}

std::string ShaderCompileCache::RecordPath(const unsigned char key[SHADER_CACHE_KEY_SIZE]) const
{
    char hex[2 * SHADER_CACHE_KEY_SIZE + 1];
    *BytesToHex(key, SHADER_CACHE_KEY_SIZE, hex, false) = '\0';
    return m_folder + "/" + hex + ".zps";
}

bool ShaderCompileCache::Find(const unsigned char key[SHADER_CACHE_KEY_SIZE], ID3DXInclude* include,
                              std::vector<uint8_t>& code) const
{
    code.clear();
    std::string path = RecordPath(key);
    std::string bytes;
    if (!ReadWholeFile(path.c_str(), bytes, SHADER_CACHE_RECORD_MAX_SIZE))
    {
        if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
            LogWarning("Shader cache: the record \"%s\" cannot be read; compiled anew",
                       EscapeForLog(path.c_str()).GetText());
        return false;
    }
    StoredRecord record;
    if (!ParseRecord(bytes, m_identity, key, record))
    {
        LogWarning("Shader cache: the record \"%s\" is damaged; compiled anew", EscapeForLog(path.c_str()).GetText());
        return false;
    }
    if (!IncludesUnchanged(record.uses, include))
        return false;
    code = std::move(record.code);
    return true;
}

bool ShaderCompileCache::Store(const unsigned char key[SHADER_CACHE_KEY_SIZE],
                               const std::vector<ShaderIncludeUse>& uses, const void* code, size_t size) const
{
    if (uses.size() > kMostIncludes || size > SHADER_CACHE_RECORD_MAX_SIZE / 2)
        return false;
    std::vector<uint8_t> bytes(kMagic, kMagic + sizeof kMagic);
    WriteU32(bytes, kFormatVersion);
    WriteText(bytes, m_identity, false);
    bytes.insert(bytes.end(), key, key + SHADER_CACHE_KEY_SIZE);
    WriteU32(bytes, uint32_t(uses.size()));
    for (const ShaderIncludeUse& use : uses)
    {
        // A name no record can hold is not kept: the compile is not either.
        if (use.name.size() > 0xFFFF)
            return false;
        bytes.push_back(uint8_t(use.type));
        bytes.push_back(use.found ? 1 : 0);
        WriteText(bytes, use.name, true);
        bytes.insert(bytes.end(), use.digest, use.digest + sizeof use.digest);
    }
    WriteU32(bytes, uint32_t(size));
    const uint8_t* codeBytes = static_cast<const uint8_t*>(code);
    bytes.insert(bytes.end(), codeBytes, codeBytes + size);
    unsigned char check[SHA256_DIGEST_SIZE];
    Sha256Digest(bytes.data(), bytes.size(), check);
    bytes.insert(bytes.end(), check, check + SHA256_DIGEST_SIZE);

    std::string path = RecordPath(key);
    std::string reason;
    if (!CreateDirectories(m_folder.c_str()) || !ReplaceFileContents(path.c_str(), bytes.data(), bytes.size(), &reason))
    {
        if (reason.empty())
            reason = "its folder cannot be made";
        LogWarning("Shader cache: the record \"%s\" cannot be written: %s", EscapeForLog(path.c_str()).GetText(),
                   EscapeForLog(reason.c_str()).GetText());
        return false;
    }
    return true;
}

const ShaderCompileCache* GetShaderCompileCache()
{
    return s_cache.get();
}

void SetShaderCompileCache(const char* folder, const char* programIdentity)
{
    if (!folder || !*folder)
    {
        s_cache.reset();
        return;
    }
    std::string identity = HlslCompilerVersion();
    identity += "\n";
    identity += programIdentity ? programIdentity : "";
    s_cache = std::make_unique<ShaderCompileCache>(folder, std::move(identity));
}
