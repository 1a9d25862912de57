/*
 * Offers the D3DX shader calls on top of the HLSL compiler: compiling source, getting the constant
 * table of a compiled program and listing it as HTML. A compiled program travels as the bytes of a
 * written ProgramRecord. FinishCompile produces them; the other two calls measure them with
 * ProgramRecordSize and parse them with ReadProgramRecord before using anything inside. Text and
 * programs go back to the caller in ID3DXBuffer objects that the caller must release.
 */
#include "platform/d3dx9/d3dx9_shader.h"

#include "platform/d3d9/d3d9_unknown.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_constant_table.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/d3dx9/d3dx9_shader_internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The size is fixed at construction and the bytes start as zero; callers fill them through
// GetBufferPointer.
class Buffer final : public D3DUnknown<ID3DXBuffer>
{
public:
    explicit Buffer(size_t size) : m_bytes(size, 0) {}

    bool AnswersAlso(REFIID riid) const override { return riid == IID_ID3DXBuffer; }
    // data() of an empty vector need not be null, so the empty case is given a definite answer.
    void* GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(m_bytes.size()); }

private:
    // Heap storage is aligned for any type: compiled programs are read as DWORDs.
    std::vector<uint8_t> m_bytes;
};

// Takes over the caller's reference to value: it is either passed on through out or released, so
// an output nobody asked for does not leak. Whatever out pointed to before is overwritten without
// a release.
void SetOut(ID3DXBuffer** out, ID3DXBuffer* value)
{
    if (out != nullptr)
        *out = value;
    else if (value != nullptr)
        value->Release();
}

// Works one character at a time into a new string, so the ampersand of an inserted entity is not
// escaped again.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

const char* SetName(uint8_t set)
{
    static const char* const names[] = {"b", "i", "c", "s"};
    // Letter put before the register index in the listing; set numbers from 4 up are shown with a
    // question mark and not read past the table.
    return set < 4 ? names[set] : "?";
}

} // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer)
{
    if (buffer == nullptr)
        return D3DERR_INVALIDCALL;
    *buffer = new Buffer(numBytes);
    return D3D_OK;
}

// Returns a view into srcData, not a copy, so the caller's memory must outlive it.
std::string_view SourceText(const char* srcData, UINT srcDataLen)
{
    size_t length = srcDataLen;
    // A length that counts the closing zero yields the same text as one that does not; zero bytes
    // inside the text stay.
    while (length > 0 && srcData[length - 1] == '\0')
        --length;
    return std::string_view(srcData, length);
}

// Text into a new buffer, with its closing zero byte.
ID3DXBuffer* MakeTextBuffer(const std::string& text)
{
    ID3DXBuffer* buffer = nullptr;
    // The closing zero counts in GetBufferSize: a text of 5 characters makes a buffer of 6 bytes.
    // The buffer is thus never empty and its pointer never null.
    D3DXCreateBuffer(DWORD(text.size() + 1), &buffer);
    std::memcpy(buffer->GetBufferPointer(), text.c_str(), text.size() + 1);
    return buffer;
}

ID3DXBuffer* MakeBytesBuffer(const std::vector<uint8_t>& bytes)
{
    ID3DXBuffer* buffer = nullptr;
    D3DXCreateBuffer(DWORD(bytes.size()), &buffer);
    // An empty buffer has a null pointer, which memcpy must not be given even for a length of
    // zero.
    if (!bytes.empty())
        std::memcpy(buffer->GetBufferPointer(), bytes.data(), bytes.size());
    return buffer;
}

// The compile result as D3DX hands it out.
HRESULT FinishCompile(bool ok, const ProgramRecord& record, const std::string& messages, ID3DXBuffer** shader,
                      ID3DXBuffer** errorMessages, ID3DXConstantTable** constantTable)
{
    // Cleared before the result is looked at, so a failed compile leaves null outputs rather than
    // stale pointers.
    if (shader != nullptr)
        *shader = nullptr;
    if (constantTable != nullptr)
        *constantTable = nullptr;
    // Handed out before the ok test so that messages reach the caller on failure, and also when a
    // successful compile has some. With no messages the output is null.
    SetOut(errorMessages, messages.empty() ? nullptr : MakeTextBuffer(messages));
    if (!ok)
        return E_FAIL;
    // Written once; the constant table and the shader buffer are made from the same bytes.
    std::vector<uint8_t> bytes = WriteProgramRecord(record);
    if (constantTable != nullptr)
        CreateConstantTable(record, bytes, constantTable);
    SetOut(shader, MakeBytesBuffer(bytes));
    return D3D_OK;
}

HRESULT D3DXCompileShader(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines, ID3DXInclude* include,
                          const char* functionName, const char* profile, DWORD flags, ID3DXBuffer** shader,
                          ID3DXBuffer** errorMessages, ID3DXConstantTable** constantTable)
{
    // These returns come before FinishCompile, so the output pointers keep their old values.
    if (srcData == nullptr || functionName == nullptr || profile == nullptr)
        return D3DERR_INVALIDCALL;
    HlslCompileRequest request;
    request.source = SourceText(srcData, srcDataLen);
    request.macros = defines;
    request.include = include;
    request.entry = functionName;
    request.profile = profile;
    request.flags = flags;
    ProgramRecord record;
    std::string messages;
    // Failure is not returned at once: FinishCompile still has to clear the outputs and deliver
    // the messages.
    bool ok = CompileHlsl(request, record, messages);
    return FinishCompile(ok, record, messages, shader, errorMessages, constantTable);
}

HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** constantTable)
{
    if (function == nullptr || constantTable == nullptr)
        return D3DERR_INVALIDCALL;
    *constantTable = nullptr;
    // The caller passes no length, so the size has to come from the program itself; 0 means none
    // could be found.
    uint32_t size = ProgramRecordSize(function);
    if (size == 0)
        return D3DERR_INVALIDCALL;
    ProgramRecord record;
    std::string error;
    if (!ReadProgramRecord(function, size, record, error))
        return D3DERR_INVALIDCALL;
    // The size is in bytes, so the end is computed on a byte pointer; adding it to the DWORD
    // pointer would step four times too far.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(function);
    return CreateConstantTable(record, std::vector<uint8_t>(bytes, bytes + size), constantTable);
}

HRESULT D3DXDisassembleShader(const DWORD* shader, BOOL enableColorCode, const char* comments,
                              ID3DXBuffer** disassembly)
{
    if (shader == nullptr || disassembly == nullptr)
        return D3DERR_INVALIDCALL;
    *disassembly = nullptr;
    uint32_t size = ProgramRecordSize(shader);
    ProgramRecord record;
    std::string error;
    // The size test comes first, so the record is parsed only when a size was found.
    if (size == 0 || !ReadProgramRecord(shader, size, record, error))
        return D3DERR_INVALIDCALL;
    // The label follows the stage alone: any stage but vertex is headed ps_2_0.
    bool vertex = record.stage == ProgramStage::Vertex;
    std::string page = "<html><head><title>";
    page += vertex ? "vs_2_0" : "ps_2_0";
    page += "</title></head><body>\n";
    if (comments != nullptr)
        page += "<p>" + HtmlEscape(comments) + "</p>\n";
    page += std::string("<h1>") + (vertex ? "vs_2_0" : "ps_2_0") + "</h1>\n<table>\n";
    page += "<tr><th>name</th><th>register</th><th>count</th></tr>\n";
    // A constant in set 2 at index 4 that spans 4 registers is listed as c4 with count 4. Names
    // are escaped because they land in HTML.
    for (const ProgramConstant& c : record.constants)
        page += "<tr><td>" + HtmlEscape(c.name) + "</td><td>" + SetName(c.registerSet) +
                std::to_string(c.registerIndex) + "</td><td>" + std::to_string(c.registerCount) + "</td></tr>\n";
    page += "</table>\n";
    if (vertex && !record.inputs.empty())
    {
        page += "<h2>inputs</h2>\n<ul>\n";
        for (const ProgramInput& in : record.inputs)
            page += "<li>usage " + std::to_string(in.usage) + " index " + std::to_string(in.usageIndex) +
                    " location " + std::to_string(in.location) + "</li>\n";
        page += "</ul>\n";
    }
    page += "<h2>program</h2>\n<pre>";
    if (enableColorCode)
    {
        // Comments and keywords stand out; the text is otherwise as compiled.
        std::string escaped = HtmlEscape(record.glsl);
        // Escaping came before the split into lines, so the font tags added below stay real tags.
        // The prefixes tested hold no escaped characters, so they still match.
        std::string colored;
        size_t p = 0;
        while (p < escaped.size())
        {
            size_t end = escaped.find('\n', p);
            // The last line may have no newline; p then becomes size + 1 below and the loop ends.
            if (end == std::string::npos)
                end = escaped.size();
            std::string line = escaped.substr(p, end - p);
            // Comments are found after leading spaces, while the keywords count only at the very
            // start of a line: rfind with position 0 is a starts-with test.
            size_t first = line.find_first_not_of(' ');
            if (first != std::string::npos && line.compare(first, 2, "//") == 0)
                line = "<font color=\"#008000\">" + line + "</font>";
            else if (line.rfind("uniform ", 0) == 0 || line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0 ||
                     line.rfind("layout", 0) == 0)
                line = "<font color=\"#0000ff\">" + line + "</font>";
            // Each line gets a newline back, so a last line that had none gains one here, unlike
            // in the uncoloured listing.
            colored += line + "\n";
            p = end + 1;
        }
        page += colored;
    }
    else
        page += HtmlEscape(record.glsl);
    page += "</pre>\n</body></html>\n";
    *disassembly = MakeTextBuffer(page);
    return D3D_OK;
}
