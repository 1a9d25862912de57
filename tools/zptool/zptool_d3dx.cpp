// zptool d3dx: the D3DX shader calls on files: compile HLSL, link fragments,
// assemble vertex programs; each prints the constant registers it gives.
#include "zptool.h"

#include "files/zp_file_names.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_asm.h"
#include "platform/d3dx9/d3dx9_fragment_linker.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/win32/win_file.h"
#include "platform/d3dx9/d3dx9_shader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {
std::string FolderOf(const std::string& path)
{
    // The slash stays in the result, so a caller can append a name directly: "a/b.hlsl" gives
    // "a/". A bare "b.hlsl" gives an empty folder, and names appended to that stay relative to the
    // working directory.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "#include" names are found beside the including source; a name that leaves
// the folder tree (an absolute path, a drive, "..") is refused.
class FolderInclude final : public ID3DXInclude
{
public:
    explicit FolderInclude(std::string folder) : m_folder(std::move(folder)) {}

    // The compiler gets a pointer into m_open, not a copy, so the text has to stay in place until
    // Close. The search type and the parent's data are ignored: a nested include is looked up from
    // the folder given to the constructor, not from the folder of the file that includes it.
    HRESULT Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* bytes) override
    {
        // The check comes before the name is joined to the folder, so a refused name never reaches
        // the file system.
        if (!IsNameInsideFolder(fileName))
            return D3DERR_NOTFOUND;
        std::string name = fileName;
        std::replace(name.begin(), name.end(), '\\', '/');
        std::vector<unsigned char> content;
        OsFile probe;
        if (!probe.Open((m_folder + name).c_str(), GENERIC_READ, OPEN_EXISTING) || !ToolReadFile(m_folder + name, content))
            return D3DERR_NOTFOUND;
        m_open.emplace_back(content.begin(), content.end());
        *data = m_open.back().data();
        *bytes = UINT(m_open.back().size());
        return D3D_OK;
    }
    HRESULT Close(const void* data) override
    {
        // The address handed out by Open is the key. A pointer that matches no entry removes
        // nothing and still gives D3D_OK.
        m_open.remove_if([&](const std::string& s) { return s.data() == data; });
        return D3D_OK;
    }

private:
    std::string m_folder;
    // A list, because its strings do not move when others are added or removed. In a vector,
    // growth could move a short string's characters and leave the compiler with a dangling
    // pointer.
    std::list<std::string> m_open;
};

const char* SetLetter(uint8_t set)
{
    // Indexed by the D3DXRS_ value: bool 0, int4 1, float4 2, sampler 3. The order must follow
    // that enum, and a value past it prints "?".
    static const char* const letters[] = {"b", "i", "c", "s"};
    return set < 4 ? letters[set] : "?";
}

// Sort rank for the printed table: float registers first, then int, then bool, with samplers and
// anything else last. This differs from the enum's own order, which is why the raw value is not
// compared.
int SetOrder(uint8_t set)
{
    return set == D3DXRS_FLOAT4 ? 0 : set == D3DXRS_INT4 ? 1 : set == D3DXRS_BOOL ? 2 : 3;
}

void PrintTable(const ProgramRecord& record)
{
    // Pointers into record.constants, sorted in place of the constants so that the const record
    // keeps its order. They are valid only while the record is unchanged.
    std::vector<const ProgramConstant*> sorted;
    for (const ProgramConstant& c : record.constants)
        sorted.push_back(&c);
    // Stable, so constants with the same set and the same first register keep the order the record
    // has them in, and the output is repeatable.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ProgramConstant* a, const ProgramConstant* b) {
        if (SetOrder(a->registerSet) != SetOrder(b->registerSet))
            return SetOrder(a->registerSet) < SetOrder(b->registerSet);
        return a->registerIndex < b->registerIndex;
    });
    for (const ProgramConstant* c : sorted)
        std::printf("%s %s %u %u\n", c->name.c_str(), SetLetter(c->registerSet), unsigned(c->registerIndex),
                    unsigned(c->registerCount));
}

bool ReadText(const std::string& path, std::string& text)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(path, bytes))
        return false;
    // Reached only after a successful read; on failure the caller's text keeps its old content.
    text.assign(bytes.begin(), bytes.end());
    return true;
}

int Compile(const ZpToolArgs& args)
{
    std::string file;
    std::string profile;
    std::string entry;
    bool glsl = false;
    std::vector<std::string> names;
    std::vector<std::string> values;
    // Operands start at index 1. An option that needs a value but comes last fails its size test,
    // falls through to the final branch and prints the usage; so does a second file name.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (a == "--profile" && i + 1 < args.size())
            profile = args[++i];
        else if (a == "--entry" && i + 1 < args.size())
            entry = args[++i];
        else if (a == "--glsl")
            glsl = true;
        else if (a == "-D" && i + 1 < args.size())
        {
            const std::string& d = args[++i];
            // Splits at the first "=" only: "A=B=C" defines A as "B=C". Without "=", substr takes
            // the whole text as the name and the value is empty.
            size_t eq = d.find('=');
            names.push_back(d.substr(0, eq));
            values.push_back(eq == std::string::npos ? std::string() : d.substr(eq + 1));
        }
        else if (a.rfind("-", 0) != 0 && file.empty())
            file = a;
        else
            return ToolUsage("d3dx");
    }
    ProgramStage stage;
    if (file.empty() || !ParseShaderProfile(profile, stage))
        return ToolUsage("d3dx");
    // The default depends on the stage, so it can be chosen only after ParseShaderProfile has
    // filled that in.
    if (entry.empty())
        entry = stage == ProgramStage::Vertex ? "vs_main" : "ps_main";
    std::string text;
    if (!ReadText(file, text))
        return 1;
    // The macros hold bare pointers into names and values. They are built after parsing, when
    // those vectors no longer grow, and both vectors must outlive the compile call.
    std::vector<D3DXMACRO> macros;
    for (size_t i = 0; i < names.size(); ++i)
        macros.push_back({names[i].c_str(), values[i].c_str()});
    // The null pair ends the list; D3DX takes no count and would read on past the vector without
    // it.
    macros.push_back({nullptr, nullptr});
    FolderInclude include(FolderOf(file));
    HlslCompileRequest request;
    request.source = text;
    request.sourceName = file;
    request.macros = macros.data();
    request.include = &include;
    request.entry = entry;
    request.profile = profile;
    ProgramRecord record;
    std::string messages;
    if (!CompileHlsl(request, record, messages))
    {
        // Messages go to stderr, which leaves stdout with just the table and the GLSL text.
        std::fputs(messages.c_str(), stderr);
        return 1;
    }
    PrintTable(record);
    if (glsl)
        std::fputs(record.glsl.c_str(), stdout);
    return 0;
}

// Releases a COM-shaped object at the end of a scope.
template <typename T>
struct Released
{
    // Its address is passed as an out parameter, so one Released takes one object: a second write
    // would lose the first without a Release. Do not copy one that holds an object, since both
    // copies would release it.
    T* p = nullptr;
    ~Released()
    {
        if (p != nullptr)
            p->Release();
    }
};

// Takes the linker's output buffer, turns it back into a ProgramRecord and prints that as Compile
// does. The buffer stays the caller's to release.
bool PrintBufferTable(ID3DXBuffer* buffer, bool glsl)
{
    ProgramRecord record;
    std::string error;
    if (!ReadProgramRecord(buffer->GetBufferPointer(), buffer->GetBufferSize(), record, error))
    {
        ToolFail("the compiled program does not read back: %s", error.c_str());
        return false;
    }
    PrintTable(record);
    if (glsl)
        std::fputs(record.glsl.c_str(), stdout);
    return true;
}

void PrintMessages(ID3DXBuffer* messages)
{
    // A failing call may leave no message buffer, and then nothing is printed. The content is
    // printed as a C string, so it must end in a zero.
    if (messages != nullptr)
        std::fputs(static_cast<const char*>(messages->GetBufferPointer()), stderr);
}

int Link(const ZpToolArgs& args)
{
    std::string profile;
    std::string list;
    std::vector<std::string> files;
    bool glsl = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--glsl")
            glsl = true;
        else if (args[i] == "--profile" && i + 1 < args.size())
            profile = args[++i];
        else if (args[i] == "--fragments" && i + 1 < args.size())
            list = args[++i];
        else if (args[i].rfind("-", 0) != 0)
            files.push_back(args[i]);
        else
            return ToolUsage("d3dx");
    }
    ProgramStage stage;
    if (files.empty() || list.empty() || !ParseShaderProfile(profile, stage))
        return ToolUsage("d3dx");
    // One linker collects the fragments of every file, so a name in --fragments may come from
    // whichever file defines it.
    Released<ID3DXFragmentLinker> linker;
    D3DXCreateFragmentLinker(nullptr, 0, &linker.p);
    for (const std::string& file : files)
    {
        std::string text;
        if (!ReadText(file, text))
            return 1;
        FolderInclude include(FolderOf(file));
        HlslCompileRequest request;
        request.source = text;
        request.sourceName = file;
        request.include = &include;
        // Both buffers are released at the end of each pass, before LinkShader runs, so the linker
        // must not depend on them after AddFragments.
        Released<ID3DXBuffer> fragments;
        Released<ID3DXBuffer> messages;
        if (FAILED(GatherHlslFragments(request, &fragments.p, &messages.p)))
        {
            PrintMessages(messages.p);
            return 1;
        }
        if (FAILED(linker.p->AddFragments(static_cast<const DWORD*>(fragments.p->GetBufferPointer()))))
            return ToolFail("'%s' defines a fragment that is already there", file.c_str());
    }
    std::vector<D3DXHANDLE> handles;
    size_t start = 0;
    // Cuts the list at its commas, keeping order and repeats: "A,B" gives A at 0 and B at 2. The
    // test is <= so that "A," still yields an empty last name, which is looked up like the others
    // instead of being dropped.
    while (start <= list.size())
    {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        D3DXHANDLE handle = linker.p->GetFragmentHandleByName(name.c_str());
        if (handle == nullptr)
            return ToolFail("unknown fragment '%s'", name.c_str());
        handles.push_back(handle);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    Released<ID3DXBuffer> program;
    Released<ID3DXBuffer> messages;
    if (FAILED(linker.p->LinkShader(profile.c_str(), 0, handles.data(), UINT(handles.size()), &program.p,
                                    &messages.p)))
    {
        PrintMessages(messages.p);
        return 1;
    }
    // The exit code is 0 only when the linked program also reads back.
    return PrintBufferTable(program.p, glsl) ? 0 : 1;
}

int Assemble(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("d3dx");
    std::string text;
    if (!ReadText(args[1], text))
        return 1;
    ProgramRecord record;
    std::string messages;
    // Assemble prints these runs, not the record's constant table, so its lines carry register
    // numbers without names.
    std::vector<AsmRegisterRun> runs;
    if (!AssembleVertexProgram(text, record, messages, &runs))
    {
        std::fprintf(stderr, "%s: %s", args[1].c_str(), messages.c_str());
        return 1;
    }
    for (const AsmRegisterRun& run : runs)
        std::printf("c %u %u\n", run.first, run.second);
    return 0;
}

} // namespace

namespace {
// The texts are the usage shown for each verb, and must be kept in step with the options its
// function parses.
const ZpToolVerb kD3DXVerbs[] = {
    {"compile", "FILE --profile vs_2_0|ps_2_0 [--entry NAME] [-D NAME[=VALUE]]... [--glsl]",
     "an HLSL file compiled, with its constant registers", Compile, "--glsl: print the GLSL program as well"},
    {"link", "--profile P --fragments A,B,... [--glsl] FILE...", "fragments of the files linked into one program",
     Link, "--glsl: print the GLSL program as well"},
    {"asm", "FILE", "vertex shader assembly translated, with its constant registers", Assemble},
};
} // namespace

ZPTOOL_GROUP("d3dx", "the D3DX shader calls: HLSL, fragment lists and vertex assembly to GLSL", kD3DXVerbs, nullptr);
