#include "graphics/zp_shader_library.h"

#include "files/zp_io_service.h"
#include "graphics/zp_shader_cache.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/window/win_window.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The folder part of a resource name, with its closing separator.
std::string FolderOf(const char* name)
{
    std::string text = name ? name : "";
    size_t cut = text.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

// "#include" over the file service: a name is looked up next to the including
// source first, then as it stands.
class FileServiceInclude final : public ID3DXInclude
{
public:
    explicit FileServiceInclude(const char* sourceName) : m_folder(FolderOf(sourceName)) {}

    HRESULT Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* bytes) override
    {
        if (!fileName || !data || !bytes)
            return E_FAIL;
        auto text = std::make_unique<std::string>();
        bool found = (!m_folder.empty() && ZP_SHADER_LIBRARY::ReadShaderFile((m_folder + fileName).c_str(), *text)) ||
                     ZP_SHADER_LIBRARY::ReadShaderFile(fileName, *text);
        if (!found)
            return E_FAIL;
        *data = text->data();
        *bytes = UINT(text->size() - 1);
        m_open.push_back(std::move(text));
        return S_OK;
    }

    HRESULT Close(const void* data) override
    {
        auto at = std::find_if(m_open.begin(), m_open.end(),
                               [&](const std::unique_ptr<std::string>& text) { return text->data() == data; });
        if (at != m_open.end())
            m_open.erase(at);
        return S_OK;
    }

private:
    std::string m_folder;
    std::vector<std::unique_ptr<std::string>> m_open;
};

const char* BufferText(ID3DXBuffer* buffer)
{
    return buffer && buffer->GetBufferSize() > 0 ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
}

template <class T>
void ReleaseRef(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

void ShaderMacrosFromDefines(const char* defines, std::vector<std::string>& texts, std::vector<D3DXMACRO>& macros)
{
    texts.clear();
    macros.clear();
    std::string all = defines ? defines : "";
    size_t start = 0;
    while (start <= all.size())
    {
        size_t comma = all.find(',', start);
        std::string item = Trim(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!item.empty())
        {
            size_t blank = item.find_first_of(" \t");
            texts.push_back(blank == std::string::npos ? item : item.substr(0, blank));
            texts.push_back(blank == std::string::npos ? std::string("1") : Trim(item.substr(blank)));
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The texts no longer grow: pointers into them stay valid.
    for (size_t i = 0; i + 1 < texts.size(); i += 2)
        macros.push_back(D3DXMACRO{texts[i].c_str(), texts[i + 1].c_str()});
    macros.push_back(D3DXMACRO{nullptr, nullptr});
}

// ---------------------------------------------------------------------------

ShaderProgram::~ShaderProgram()
{
    ReleaseRef(m_vertexShader);
    ReleaseRef(m_pixelShader);
    ReleaseRef(m_constants);
}

void ShaderProgram::Release()
{
    if (--m_refs > 0)
        return;
    if (m_library)
        m_library->Forget(this);
    delete this;
}

// ---------------------------------------------------------------------------

ZP_SHADER_LIBRARY::ZP_SHADER_LIBRARY() = default;

ZP_SHADER_LIBRARY::~ZP_SHADER_LIBRARY()
{
    // Programs still held elsewhere outlive the library without it.
    for (ShaderProgram* program : m_shared)
        program->m_library = nullptr;
    m_shared.clear();
    ReleaseRef(m_linker);
}

void ZP_SHADER_LIBRARY::Forget(ShaderProgram* program)
{
    m_shared.erase(std::remove(m_shared.begin(), m_shared.end(), program), m_shared.end());
    if (m_currentVertex == program)
        m_currentVertex = nullptr;
    if (m_currentPixel == program)
        m_currentPixel = nullptr;
}

bool ZP_SHADER_LIBRARY::ReadShaderFile(const char* name, std::string& text)
{
    text.clear();
    if (!g_ioService || !name)
        return false;
    ZP_IO_HANDLE file = g_ioService->OpenResource(name);
    if (file.value == -1)
        return false;
    int32_t size = g_ioService->GetResourceSize(file.value, file.kind);
    bool read = size >= 0;
    if (read)
    {
        text.assign(size_t(size) + 1, '\0');
        read = size == 0 || g_ioService->ReadResource(file.value, file.kind, uint32_t(size), text.data());
    }
    g_ioService->CloseResource(file.value, file.kind);
    if (!read)
        text.clear();
    return read;
}

void ZP_SHADER_LIBRARY::LoadFragmentFiles(IDirect3DDevice9* device)
{
    m_device = device;
    m_pendingFragments.clear();
    ReleaseRef(m_linker);
    if (device)
        D3DXCreateFragmentLinker(device, 0, &m_linker);
    HashStandardShaderConstants();
    if (!m_linker || !g_ioService)
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = g_ioService->FindFirstFile("system\\fxf\\*.fx", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> names;
    do
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (g_ioService->FindNextFile(search, &found));
    g_ioService->FindClose(search);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    // Read now, through the file service of the start; preprocessed and
    // added to the linker when a fragment is first asked for.
    for (const std::string& file : names)
    {
        PendingFragmentFile pending;
        pending.name = "system\\fxf\\" + file;
        pending.read = ReadShaderFile(pending.name.c_str(), pending.text);
        m_pendingFragments.push_back(std::move(pending));
    }
}

void ZP_SHADER_LIBRARY::GatherPendingFragments()
{
    std::vector<PendingFragmentFile> pending;
    pending.swap(m_pendingFragments);
    if (!m_linker)
        return;
    for (const PendingFragmentFile& file : pending)
    {
        if (TerminateRequested())
            break;
        ID3DXBuffer* fragments = nullptr;
        ID3DXBuffer* errors = nullptr;
        FileServiceInclude include(file.name.c_str());
        bool ok = file.read &&
                  SUCCEEDED(D3DXGatherFragments(file.text.c_str(), UINT(file.text.size() - 1), nullptr, &include, 0,
                                                &fragments, &errors)) &&
                  SUCCEEDED(m_linker->AddFragments(static_cast<const DWORD*>(fragments->GetBufferPointer())));
        if (!ok)
        {
            LogError("cant compile hlsl shader fragment: %s", file.name.c_str());
            if (errors && BufferText(errors)[0])
                LogError("%s", BufferText(errors));
        }
        ReleaseRef(fragments);
        ReleaseRef(errors);
    }
}

uint32_t ZP_SHADER_LIBRARY::GetFragmentCount()
{
    GatherPendingFragments();
    return m_linker ? m_linker->GetNumberOfFragments() : 0;
}

ShaderProgram* ZP_SHADER_LIBRARY::MakeProgram(const char* name, const char* defines, bool vertex, const void* code,
                                              bool disassembly)
{
    const char* shownName = name ? name : "";
    const char* shownDefines = defines ? defines : "";
    const DWORD* words = static_cast<const DWORD*>(code);
    auto* program = new ShaderProgram;
    program->m_library = this;
    program->m_vertex = vertex;
    program->m_name = shownName;
    program->m_defines = shownDefines;
    if (FAILED(D3DXGetShaderConstantTable(words, &program->m_constants)) || !program->m_constants)
    {
        LogError("Error get constant table from shader '%s' (%s)", shownName, shownDefines);
        program->m_library = nullptr;
        delete program;
        return nullptr;
    }
    HRESULT created = D3DERR_INVALIDCALL;
    if (m_device)
        created = vertex ? m_device->CreateVertexShader(words, &program->m_vertexShader)
                         : m_device->CreatePixelShader(words, &program->m_pixelShader);
    if (FAILED(created) || !program->HasShader())
    {
        LogError(vertex ? "cant create vertex shader '%s' (%s)" : "cant create pixel shader '%s' (%s)", shownName,
                 shownDefines);
        program->m_vertexShader = nullptr;
        program->m_pixelShader = nullptr;
        program->m_library = nullptr;
        delete program;
        return nullptr;
    }
    for (UINT i = 0;; ++i)
    {
        D3DXHANDLE handle = program->m_constants->GetConstant(nullptr, i);
        if (!handle)
            break;
        D3DXCONSTANT_DESC desc{};
        UINT count = 1;
        if (FAILED(program->m_constants->GetConstantDesc(handle, &desc, &count)))
            continue;
        int32_t id = FindStandardShaderConstant(desc.Name);
        if (id < 0)
            continue;
        bool seen = std::any_of(program->m_uses.begin(), program->m_uses.end(),
                                [&](const ShaderProgram::ConstantUse& use) { return use.id == id; });
        if (!seen)
            program->m_uses.push_back({id, handle, desc.RegisterIndex});
    }
    if (disassembly)
    {
        ID3DXBuffer* text = nullptr;
        if (SUCCEEDED(D3DXDisassembleShader(words, FALSE, nullptr, &text)))
            program->m_disassembly = BufferText(text);
        ReleaseRef(text);
    }
    return program;
}

bool ZP_SHADER_LIBRARY::CompileWithCache(ShaderProgram*& out, const char* name, const std::string& source,
                                         const char* defines, bool vertex, bool disassembly,
                                         const ShaderCompileOptions* options)
{
    out = nullptr;
    const char* shownName = name ? name : "";
    const char* shownDefines = defines ? defines : "";
    // The process is ending: the compile would only delay it.
    if (TerminateRequested())
        return false;
    std::vector<std::string> texts;
    std::vector<D3DXMACRO> macros;
    ShaderMacrosFromDefines(defines, texts, macros);
    macros.pop_back();
    if (options && options->macros)
        for (const D3DXMACRO* m = options->macros; m->Name; ++m)
            macros.push_back(*m);
    macros.push_back(D3DXMACRO{nullptr, nullptr});

    std::string text;
    if (options && options->includes)
        for (const CString& include : *options->includes)
            text += "#include \"" + std::string(include.GetText()) + "\"\n";
    text.append(source.c_str());

    FileServiceInclude include(name);
    const char* entry = vertex ? "vs_main" : "ps_main";
    const char* profile = vertex ? "vs_2_0" : "ps_2_0";
    // A program compiled by an earlier run from the same input serves as it
    // was kept; the compile's warnings were not logged then either.
    const ShaderCompileCache* cache = GetShaderCompileCache();
    unsigned char key[SHADER_CACHE_KEY_SIZE];
    if (cache)
    {
        cache->MakeKey(ShaderCompileInput{text, macros.data(), entry, profile, 0}, key);
        std::vector<uint8_t> kept;
        if (cache->Find(key, &include, kept))
        {
            out = MakeProgram(shownName, shownDefines, vertex, kept.data(), disassembly);
            return out != nullptr;
        }
    }
    ShaderIncludeRecorder recorder(&include);
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXCompileShader(text.c_str(), UINT(text.size()), macros.data(), &recorder, entry, profile, 0, &code,
                                   &errors, nullptr);
    if (FAILED(hr) || !code)
    {
        if (errors && BufferText(errors)[0])
            LogError("%s (%s) : %s", shownName, shownDefines, BufferText(errors));
        else
            LogError("%s (%s) : can't compile shader", shownName, shownDefines);
        ReleaseRef(code);
        ReleaseRef(errors);
        return false;
    }
    ReleaseRef(errors);
    out = MakeProgram(shownName, shownDefines, vertex, code->GetBufferPointer(), disassembly);
    // Only a program the device took is kept.
    if (out && cache)
        cache->Store(key, recorder.Uses(), code->GetBufferPointer(), code->GetBufferSize());
    ReleaseRef(code);
    return out != nullptr;
}

ShaderProgram* ZP_SHADER_LIBRARY::GetShared(const char* name, const char* defines, bool vertex,
                                            CreateProgram create, void* context)
{
    const char* key = name ? name : "";
    const char* keyDefines = defines ? defines : "";
    for (ShaderProgram* program : m_shared)
        if (program->m_vertex == vertex && program->m_name.EqualNoCase(key) &&
            std::strcmp(program->m_defines.GetText(), keyDefines) == 0)
        {
            program->AddRef();
            return program;
        }
    ShaderProgram* program = create ? create(context, name, defines) : nullptr;
    if (!program)
        return nullptr;
    program->m_name = key;
    program->m_defines = keyDefines;
    m_shared.push_back(program);
    return program;
}

ShaderProgram* ZP_SHADER_LIBRARY::Link(const CDynamicArray<CString>& fragments, bool vertex)
{
    if (!m_linker || fragments.IsEmpty() || TerminateRequested())
        return nullptr;
    GatherPendingFragments();
    std::vector<D3DXHANDLE> handles;
    std::string joined;
    for (const CString& fragment : fragments)
    {
        D3DXHANDLE handle = m_linker->GetFragmentHandleByName(fragment.GetText());
        if (!handle)
        {
            LogError("cant link fragment shader: \"%s\"", fragment.GetText());
            return nullptr;
        }
        handles.push_back(handle);
        joined += joined.empty() ? "" : ",";
        joined += fragment.GetText();
    }
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = m_linker->LinkShader(vertex ? "vs_2_0" : "ps_2_0", 0, handles.data(), UINT(handles.size()), &code,
                                      &errors);
    if (FAILED(hr) || !code)
    {
        LogError("cant link fragment shader: %s", errors && BufferText(errors)[0] ? BufferText(errors) : joined.c_str());
        ReleaseRef(code);
        ReleaseRef(errors);
        return nullptr;
    }
    ReleaseRef(errors);
    ShaderProgram* program = MakeProgram(joined.c_str(), "", vertex, code->GetBufferPointer(), false);
    ReleaseRef(code);
    return program;
}

ShaderProgram* ZP_SHADER_LIBRARY::LinkVertexShader(const CDynamicArray<CString>& fragments)
{
    return Link(fragments, true);
}

ShaderProgram* ZP_SHADER_LIBRARY::LinkPixelShader(const CDynamicArray<CString>& fragments)
{
    return Link(fragments, false);
}

void ZP_SHADER_LIBRARY::UploadConstants(ShaderProgram* program)
{
    ID3DXConstantTable* table = program->m_constants;
    if (!table || !m_device)
        return;
    for (const ShaderProgram::ConstantUse& use : program->m_uses)
    {
        const StandardShaderConstant* entry = GetStandardShaderConstant(use.id);
        if (!entry || entry->manual || !use.handle)
            continue;
        switch (entry->kind)
        {
        case SHADER_VALUE_INT:
            table->SetInt(m_device, use.handle, entry->intValue);
            break;
        case SHADER_VALUE_VECTOR:
            table->SetVector(m_device, use.handle, reinterpret_cast<const D3DXVECTOR4*>(entry->vectorValue));
            break;
        case SHADER_VALUE_MATRIX:
            if (program->m_vertex)
                m_device->SetVertexShaderConstantF(use.registerIndex, entry->matrixValue.m, 4);
            else
                table->SetMatrix(m_device, use.handle, reinterpret_cast<const D3DMATRIX*>(entry->matrixValue.m));
            break;
        default:
            break;
        }
    }
}

void ZP_SHADER_LIBRARY::BindVertexProgram(ShaderProgram* program)
{
    if (!program)
    {
        if (m_device)
            m_device->SetVertexShader(nullptr);
        m_currentVertex = nullptr;
        m_rawVertexShader = false;
        return;
    }
    UploadConstants(program);
    if (program != m_currentVertex)
    {
        if (m_device)
            m_device->SetVertexShader(program->m_vertexShader);
        m_currentVertex = program;
        m_rawVertexShader = program->m_vertexShader != nullptr;
    }
}

void ZP_SHADER_LIBRARY::BindPixelProgram(ShaderProgram* program)
{
    if (!program)
    {
        if (m_device)
            m_device->SetPixelShader(nullptr);
        m_currentPixel = nullptr;
        return;
    }
    UploadConstants(program);
    if (program != m_currentPixel)
    {
        if (m_device)
            m_device->SetPixelShader(program->m_pixelShader);
        m_currentPixel = program;
    }
}

void ZP_SHADER_LIBRARY::BindRawVertexShader(IDirect3DVertexShader9* shader)
{
    if (m_device)
        m_device->SetVertexShader(shader);
    m_rawVertexShader = shader != nullptr;
    m_currentVertex = nullptr;
}

void ZP_SHADER_LIBRARY::ForgetBindings()
{
    m_currentVertex = nullptr;
    m_currentPixel = nullptr;
    m_rawVertexShader = false;
}

int32_t ZP_SHADER_LIBRARY::GetConstantRegister(const ShaderProgram* program, const char* name)
{
    if (!program || !program->m_constants || !name)
        return -1;
    D3DXHANDLE handle = program->m_constants->GetConstantByName(nullptr, name);
    if (!handle)
        return -1;
    D3DXCONSTANT_DESC desc{};
    UINT count = 1;
    if (FAILED(program->m_constants->GetConstantDesc(handle, &desc, &count)))
        return -1;
    return int32_t(desc.RegisterIndex);
}
