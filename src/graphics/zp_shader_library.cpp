/*
 * Turns shader texts and fragment files into device programs, taking bytecode from the cache where
 * it still holds and from the D3DX compiler or fragment linker otherwise, and binds them with
 * their standard constants. A request by name runs through GetProgram to CompileWithCache; a
 * request by fragment list runs through Link to FindLinked or LinkFragments. Both end in
 * m_programs, which hands the same object out again with one more reference. InitFragmentLinker
 * sets the device and the linker these paths need, so it comes before them. It only reads the
 * fragment files; gathering waits for a link missing from the cache, a fragment count or an added
 * file.
 */
#include "graphics/zp_shader_library.h"

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "graphics/zp_shader_cache.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/window/win_window.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

// A fragment file's name without its folder and extension.
std::string FragmentFileBase(const std::string& fileName)
{
    // The folder goes first, so a dot in a folder name cannot cut the text. Only the last dot
    // counts: "system\fxf\a.b.fx" gives "a.b".
    size_t slash = fileName.find_last_of("\\/");
    std::string base = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.erase(dot);
    return base;
}

// True for bytes that are exactly one valid compiled program.
bool IsWholeProgramRecord(const std::vector<uint8_t>& bytes)
{
    ProgramRecord record;
    std::string error;
    // ProgramRecordSize gets a pointer without a length, so the size test must stand before it.
    // The sizes must be equal: a valid program with bytes left over after it is refused too.
    return bytes.size() >= 16 && ProgramRecordSize(bytes.data()) == bytes.size() &&
           ReadProgramRecord(bytes.data(), bytes.size(), record, error);
}

// The folder part of a resource name, with its closing separator.
std::string FolderOf(const char* name)
{
    std::string text = name ? name : "";
    size_t cut = text.find_last_of("\\/");
    // "fx\water.fx" gives "fx\". A bare name gives an empty folder, which makes
    // FileServiceInclude::Read go straight to the name as it stands.
    return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

// "#include" over the file service: a name is looked up next to the including
// source first, then as it stands. Every file handed out is noted (the name
// as asked and the text given), so that a kept program can be checked
// against what its includes read now.
class FileServiceInclude final : public ID3DXInclude
{
public:
    // The folder is taken once, from the outermost source. An include inside an included file is
    // therefore looked up next to that source, not next to the file that asks for it.
    explicit FileServiceInclude(const char* sourceName) : m_folder(FolderOf(sourceName)) {}

    // The text the name gives now, without the closing zero; false when it
    // cannot be read.
    bool Read(const char* fileName, std::string& text) const
    {
        // ReadShaderFile clears the text on entry, so a failed first try leaves nothing behind for
        // the second.
        bool found = (!m_folder.empty() && ZP_SHADER_LIBRARY::ReadShaderFile((m_folder + fileName).c_str(), text)) ||
                     ZP_SHADER_LIBRARY::ReadShaderFile(fileName, text);
        // A successful read ends in the added zero byte, so there is at least one byte to remove,
        // even for an empty file.
        if (found)
            text.pop_back();
        return found;
    }

    HRESULT Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* bytes) override
    {
        if (!fileName || !data || !bytes)
            return E_FAIL;
        // Each text lives in its own allocation. The compiler keeps the data pointer until Close,
        // and it must not move when m_open grows during nested includes; strings held directly in
        // the vector could move their short buffers.
        auto text = std::make_unique<std::string>();
        if (!Read(fileName, *text))
            return E_FAIL;
        // Noted only after a successful read. A file that cannot be read fails the compile
        // instead, and then no list is stored.
        Note(fileName, *text);
        *data = text->data();
        *bytes = UINT(text->size());
        m_open.push_back(std::move(text));
        return S_OK;
    }

    HRESULT Close(const void* data) override
    {
        // The address handed out by Open identifies the text. An address that is not in the list
        // is ignored and still answered with S_OK.
        auto at = std::find_if(m_open.begin(), m_open.end(),
                               [&](const std::unique_ptr<std::string>& text) { return text->data() == data; });
        if (at != m_open.end())
            m_open.erase(at);
        return S_OK;
    }

    // The files handed out, each name once, as the cache keeps them: u32
    // count, then per file its name and a zero byte, u32 length, text.
    std::vector<uint8_t> WriteRead() const
    {
        // One file "a.fx" with the text "xy" takes 4 + 4 + 1 + 4 + 2 = 15 bytes. A program without
        // includes gives just the zero count, which SameAsRead accepts, so it differs from a
        // program that has no list at all.
        std::vector<uint8_t> out;
        PutLength(out, m_read.size());
        for (const auto& [name, text] : m_read)
        {
            out.insert(out.end(), name.begin(), name.end());
            out.push_back(0);
            PutLength(out, text.size());
            out.insert(out.end(), text.begin(), text.end());
        }
        return out;
    }

    // True when every file of such a list still gives the text it gave then.
    // A list that cannot be read whole is false with damaged set.
    bool SameAsRead(const std::vector<uint8_t>& kept, bool& damaged) const
    {
        // Set first so that every early return while parsing reports damage. It is cleared once
        // the whole list was read; a false result after that only means that a file changed or is
        // gone.
        damaged = true;
        BinaryReader reader(kept.data(), kept.size());
        uint32_t count = 0;
        // A name's zero byte and a length at the least.
        if (!reader.ReadU32(count) || count > reader.GetRemaining() / 5)
            return false;
        // Names are copied, but the texts are views into the kept bytes, which must stay unchanged
        // until the comparison below is done.
        std::vector<std::pair<std::string, std::string_view>> files(count);
        for (auto& [name, text] : files)
        {
            // A span of no bytes gives the current position. The name's length is not stored, so
            // its zero byte is searched for within the bytes that are left.
            const unsigned char* start = reader.ReadSpan(0);
            const void* zero = start ? std::memchr(start, 0, reader.GetRemaining()) : nullptr;
            if (!zero)
                return false;
            name.assign(reinterpret_cast<const char*>(start), static_cast<const unsigned char*>(zero) - start);
            reader.Skip(name.size() + 1);
            uint32_t length = 0;
            const unsigned char* bytes = reader.ReadU32(length) ? reader.ReadSpan(length) : nullptr;
            if (!bytes)
                return false;
            text = std::string_view(reinterpret_cast<const char*>(bytes), length);
        }
        // Bytes after the last file mean that the count and the contents disagree, so the list
        // counts as damaged.
        if (reader.GetRemaining() != 0)
            return false;
        damaged = false;
        std::string now;
        // Read looks in the same order as Open did. A file newly placed next to the source, which
        // would now be picked first, is therefore noticed as well when its text differs.
        for (const auto& [name, text] : files)
            if (!Read(name.c_str(), now) || now != text)
                return false;
        return true;
    }

private:
    void Note(const std::string& name, const std::string& text)
    {
        // A file included several times is listed once, with the text of its first read; names are
        // compared exactly as asked.
        for (const auto& read : m_read)
            if (read.first == name)
                return;
        m_read.emplace_back(name, text);
    }
    static void PutLength(std::vector<uint8_t>& out, size_t length)
    {
        // Low byte first whatever the machine, as SameAsRead and the rest of the cache file
        // expect.
        unsigned char bytes[4];
        StoreU32LE(bytes, uint32_t(length));
        out.insert(out.end(), bytes, bytes + 4);
    }

    std::string m_folder;
    std::vector<std::unique_ptr<std::string>> m_open;
    std::vector<std::pair<std::string, std::string>> m_read;
};

// Gives an empty string for a null or empty buffer, so callers can look at the first character
// without another test.
const char* BufferText(ID3DXBuffer* buffer)
{
    return buffer && buffer->GetBufferSize() > 0 ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
}

bool DisassemblyWanted()
{
    // Both tests are needed: a variable that is not present counts as off whatever value came back
    // with it.
    bool present = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar("DebugDisassemlyShader", &present) : 0;
    return present && value != 0;
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
// The error paths rely on this and release buffers that may not have been made.
template <class T>
void ReleaseRef(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

// Splits a comma-separated list into D3DX macros. "A 1,B,C 2 3" gives A with the value 1 and B
// without a value; the third piece has three words and is dropped. The macros point into texts, so
// the caller must keep texts alive and unchanged as long as the macros are used. Null or empty
// defines give only the closing null entry, by which D3DX finds the end of the list.
void BuildMacros(const char* defines, std::vector<std::string>& texts, std::vector<D3DXMACRO>& macros)
{
    texts.clear();
    macros.clear();
    // Names and values side by side; an empty value stands for none.
    std::string all = defines ? defines : "";
    size_t start = 0;
    // start may equal the size, for an empty list or after a closing comma. That gives one empty
    // piece without words, which adds nothing, and the loop then ends at the missing comma.
    while (start <= all.size())
    {
        size_t comma = all.find(',', start);
        std::string piece = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::vector<std::string> words;
        size_t at = 0;
        while (at < piece.size())
        {
            size_t blank = piece.find(' ', at);
            size_t end = blank == std::string::npos ? piece.size() : blank;
            // Several blanks in a row, or blanks at either end, give empty stretches that are not
            // counted as words.
            if (end > at)
                words.push_back(piece.substr(at, end - at));
            at = end + 1;
        }
        if (words.size() == 1 || words.size() == 2)
        {
            texts.push_back(words[0]);
            texts.push_back(words.size() == 2 ? words[1] : std::string());
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The texts no longer grow: pointers into them stay valid.
    for (size_t i = 0; i + 1 < texts.size(); i += 2)
        macros.push_back(D3DXMACRO{texts[i].c_str(), texts[i + 1].empty() ? nullptr : texts[i + 1].c_str()});
    macros.push_back(D3DXMACRO{nullptr, nullptr});
}

// ---------------------------------------------------------------------------

ZPShaderConstantSet::~ZPShaderConstantSet()
{
    // The set owns one reference to the table, taken over when the compiler or
    // D3DXGetShaderConstantTable filled it in.
    ReleaseRef(constantTable);
}

ShaderProgram::~ShaderProgram()
{
    ReleaseRef(m_vertexShader);
    ReleaseRef(m_pixelShader);
}

// The last reference takes the program out of the library before freeing it, so that no lookup can
// find a dead pointer. m_library is null once the library has let go of its programs, and then
// there is nothing to tell.
void ShaderProgram::Release()
{
    if (--m_refs > 0)
        return;
    if (m_library)
        m_library->Forget(this);
    delete this;
}

// ---------------------------------------------------------------------------

bool ZP_SHADER_LIBRARY::ProgramKey::operator<(const ProgramKey& other) const
{
    // Vertex programs first.
    if (pixel != other.pixel)
        return !pixel;
    // Linked programs are kept apart from named ones, so a fragment list can never match a shader
    // file of the same name.
    if (linked != other.linked)
        return !linked;
    // File names compare without case, as cache sources do, while fragment names compare exactly,
    // as in FindFragmentFile. Both keys have the same linked flag at this point, so both
    // directions use the same comparison and the order stays consistent.
    if (int order = linked ? name.compare(other.name) : strcasecmp(name.c_str(), other.name.c_str()))
        return order < 0;
    // Defines are compared as plain text: "A,B" and "B,A" are two programs.
    return defines < other.defines;
}

ZP_SHADER_LIBRARY::ZP_SHADER_LIBRARY() : m_cache(std::make_unique<ZP_SHADER_CACHE>()) {}

// A null cache is replaced by one that is switched off, so the other methods can use m_cache
// without testing it. Such a cache finds nothing and ignores what is stored.
ZP_SHADER_LIBRARY::ZP_SHADER_LIBRARY(std::unique_ptr<ZP_SHADER_CACHE> cache) : m_cache(std::move(cache))
{
    if (!m_cache)
        m_cache = std::make_unique<ZP_SHADER_CACHE>(std::string(), false);
}

ZP_SHADER_LIBRARY::~ZP_SHADER_LIBRARY()
{
    // Comes first so that programs still held elsewhere lose their pointer to this library before
    // it is gone; their last Release would otherwise call Forget on a destroyed object.
    ReleaseFragments();
    if (m_counts.compiled || m_counts.cacheHits)
        LogTrace("Shader cache: %u shaders compiled, %u from the cache", m_counts.compiled, m_counts.cacheHits);
    // The cache is saved as it goes.
    m_cache.reset();
}

// Drops the linker, the fragment files and the library's knowledge of its programs. The programs
// are not released here: the tables hold plain pointers without a reference, which is why a
// program can reach a count of zero and call Forget while it is still listed.
void ZP_SHADER_LIBRARY::ReleaseFragments()
{
    ReleaseRef(m_linker);
    m_pendingFragments.clear();
    m_fragmentFiles.clear();
    m_fragmentSource = -1;
    // Programs still held elsewhere outlive the library without it; their
    // last release frees them.
    for (auto& [key, program] : m_programs)
        program->m_library = nullptr;
    m_programs.clear();
    for (ShaderProgram* program : m_ownPrograms)
        program->m_library = nullptr;
    m_ownPrograms.clear();
    m_currentVertex = nullptr;
    m_currentPixel = nullptr;
}

void ZP_SHADER_LIBRARY::Forget(ShaderProgram* program)
{
    // Searched by pointer because a program does not know its key. A program is entered under one
    // key only, so the search stops at the first match.
    for (auto at = m_programs.begin(); at != m_programs.end(); ++at)
        if (at->second == program)
        {
            m_programs.erase(at);
            break;
        }
    m_ownPrograms.erase(std::remove(m_ownPrograms.begin(), m_ownPrograms.end(), program), m_ownPrograms.end());
    // The binds compare pointers. A later program could be allocated at the same address, and with
    // the old pointer left here it would be taken for already bound and not be set on the device.
    if (m_currentVertex == program)
        m_currentVertex = nullptr;
    if (m_currentPixel == program)
        m_currentPixel = nullptr;
}

// Reads a whole file through the resource reader. The text is empty after a failure. foundName
// stays empty when nothing was found, but holds the reported name when the file was found and
// could not be read.
bool ZP_SHADER_LIBRARY::ReadShaderFile(const char* name, std::string& text, std::string* foundName)
{
    text.clear();
    if (foundName)
        foundName->clear();
    if (!g_ioService || !name)
        return false;
    CDynamicArray<unsigned char> bytes;
    CString reported;
    const ResourceReadResult read = GetResourceReader()->ReadWholeResource(name, bytes, reported);
    if (read == ResourceReadResult::NotFound)
        return false;
    if (foundName)
        *foundName = reported.GetText();
    if (read != ResourceReadResult::Ok)
        return false;
    // The text keeps its closing zero byte.
    text.assign(bytes.begin(), bytes.end());
    // An empty file thus gives a text of size 1, so callers may take one byte off the size of any
    // text read successfully.
    text.push_back('\0');
    return true;
}

// ---------------------------------------------------------------------------
// Fragments

void ZP_SHADER_LIBRARY::InitFragmentLinker(IDirect3DDevice9* device)
{
    // May be called again for another device: everything from the previous start, gathered or not,
    // is dropped before the folder is read anew.
    m_device = device;
    m_pendingFragments.clear();
    m_fragmentFiles.clear();
    m_fragmentSource = -1;
    ReleaseRef(m_linker);
    if (device)
        D3DXCreateFragmentLinker(device, 0, &m_linker);
    // Stands before the return below, so the hashes are computed even when no linker could be
    // made.
    ComputeConstantHashes();
    if (!m_linker)
        return;
    CDynamicArray<CString> files;
    GetModifications().FindFiles("system\\fxf\\", "fx", files, false);
    // Read now, through the file service of the start; gathered when a
    // fragment is first asked for.
    std::string key;
    for (const CString& file : files)
    {
        PendingFragmentFile pending;
        pending.name = file.GetText();
        // A file that cannot be read stays in the list, so that it counts in the key and later
        // keeps the gathering from being marked as clean.
        pending.read = ReadShaderFile(pending.name.c_str(), pending.text);
        // Name, size and text of each file in turn. The size stands before the text so that
        // contents cannot run into the next file's name and make two different lists look alike.
        // The size counts the closing zero: a file holding "x" adds 2, an empty one 1, an
        // unreadable one "-".
        key += pending.name + '\0' + (pending.read ? std::to_string(pending.text.size()) : "-") + '\0' + pending.text;
        m_pendingFragments.push_back(std::move(pending));
    }
    // Links are kept under the text of every file: any change in one of
    // them, or in the list, serves none of the old ones.
    if (!m_pendingFragments.empty())
        m_fragmentSource = m_cache->GetSourceId("##fragments##", key.data(), key.size());
}

void ZP_SHADER_LIBRARY::GatherPendingFragments()
{
    // The list is taken out of the member first, so each file is gathered once and a second call
    // finds nothing. An empty list starts as not clean, so such a call does not store the marker.
    std::vector<PendingFragmentFile> pending;
    pending.swap(m_pendingFragments);
    bool clean = !pending.empty();
    for (const PendingFragmentFile& file : pending)
    {
        if (TerminateRequested())
        {
            // The files left over are not gathered later in this run. Clearing the flag keeps the
            // marker out of the cache, so the next run does not skip them.
            clean = false;
            break;
        }
        // One failing file does not stop the others; links that do not need it can still be made.
        if (!file.read || !AddFragmentText(file.name, file.text))
            clean = false;
    }
    // Only files that gather without a message may be skipped later: their
    // messages are then the same (none).
    if (clean && m_fragmentSource >= 0)
        m_cache->Store(m_fragmentSource, SHADER_CACHE_FRAGMENTS_GATHERED, "", "1", 1);
}

const std::vector<uint8_t>* ZP_SHADER_LIBRARY::FindLinked(uint32_t kind, const std::string& names) const
{
    // Two conditions: the fragment files have a source id, which is -1 without files or after
    // AddFragmentFile, and the marker from GatherPendingFragments stands under it. Without the
    // marker the link is made anew, which gathers the files and shows their messages.
    if (m_fragmentSource < 0 || !m_cache->Find(m_fragmentSource, SHADER_CACHE_FRAGMENTS_GATHERED, ""))
        return nullptr;
    return m_cache->Find(m_fragmentSource, kind, names.c_str());
}

bool ZP_SHADER_LIBRARY::AddFragmentFile(const char* fileName)
{
    // Must run before the id is cleared, since the marker for the pending files is stored under
    // that id.
    GatherPendingFragments();
    // The kept links do not know this file.
    m_fragmentSource = -1;
    std::string text;
    if (!fileName || !ReadShaderFile(fileName, text))
        return false;
    return AddFragmentText(fileName, text);
}

// Gathers the fragments of one text into the linker and keeps the constant ids the text names. The
// text must end with the closing zero that ReadShaderFile adds, because the length given to D3DX
// is the size less one.
bool ZP_SHADER_LIBRARY::AddFragmentText(const std::string& fileName, const std::string& text)
{
    if (!m_linker)
        return false;
    ID3DXBuffer* fragments = nullptr;
    ID3DXBuffer* errors = nullptr;
    FileServiceInclude include(fileName.c_str());
    HRESULT hr = D3DXGatherFragments(text.c_str(), UINT(text.size() - 1), nullptr, &include, 0, &fragments, &errors);
    if (FAILED(hr) || !fragments)
    {
        if (errors && BufferText(errors)[0])
        {
            LogError("cant compile hlsl shader fragment: \"%s\"", fileName.c_str());
            LogError("%s", BufferText(errors));
        }
        else if (hr == E_OUTOFMEMORY)
            LogError("cant compile hlsl pixel shader: %s, E_OUTOFMEMORY", fileName.c_str());
        else
            LogError("cant compile hlsl shader fragment: %s", fileName.c_str());
        ReleaseRef(fragments);
        ReleaseRef(errors);
        return false;
    }
    m_linker->AddFragments(static_cast<const DWORD*>(fragments->GetBufferPointer()));
    ReleaseRef(fragments);
    ReleaseRef(errors);
    // Kept under the file's base name: a linked fragment takes the constants
    // of the file named after it.
    auto set = std::make_unique<ZPShaderConstantSet>();
    set->name = FragmentFileBase(fileName).c_str();
    set->constantIds = ScanConstantNames(text.data(), text.size());
    m_fragmentFiles.push_back(std::move(set));
    return true;
}

uint32_t ZP_SHADER_LIBRARY::GetFragmentCount()
{
    // The linker counts only what was added to it, so the pending files go in first; the first
    // call can therefore take as long as gathering them all.
    GatherPendingFragments();
    return m_linker ? m_linker->GetNumberOfFragments() : 0;
}

const std::vector<int32_t>* ZP_SHADER_LIBRARY::FragmentConstantIds(const char* name)
{
    // Gathered files are looked up first, then the pending ones, so a link from the cache gets its
    // constants without any gathering.
    if (const ZPShaderConstantSet* file = FindFragmentFile(name))
        return &file->constantIds;
    // A link served from the cache before the files were gathered.
    for (PendingFragmentFile& file : m_pendingFragments)
        if (file.read && FragmentFileBase(file.name) == (name ? name : ""))
        {
            // The flag is needed because an empty result is valid: a file without standard
            // constants would otherwise be scanned at every request.
            if (!file.scanned)
                file.constantIds = ScanConstantNames(file.text.data(), file.text.size());
            file.scanned = true;
            // Points into m_pendingFragments and is good only until the next gathering empties
            // that list; Link uses it up at once.
            return &file.constantIds;
        }
    return nullptr;
}

const ZPShaderConstantSet* ZP_SHADER_LIBRARY::FindFragmentFile(const char* name) const
{
    // The comparison respects case. When two files share a base name, the one added first is
    // found.
    for (const auto& set : m_fragmentFiles)
        if (std::strcmp(set->name.GetText(), name ? name : "") == 0)
            return set.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Compiles

void ZP_SHADER_LIBRARY::DumpShader(const std::vector<uint8_t>& bytes, const char* cacheName, const char* defines)
{
    // Writes a readable listing for debugging; a failure to disassemble just leaves no file and
    // does not affect the program. TRUE asks D3DX for coloured output, which is HTML, hence the
    // extension.
    ID3DXBuffer* text = nullptr;
    if (FAILED(D3DXDisassembleShader(reinterpret_cast<const DWORD*>(bytes.data()), TRUE, nullptr, &text)) || !text)
        return;
    std::string base = cacheName ? cacheName : "";
    size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos)
        base.erase(0, slash + 1);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.erase(dot);
    std::string name = "System\\Shaders\\Temp\\" + base;
    std::vector<std::string> texts;
    std::vector<D3DXMACRO> macros;
    BuildMacros(defines, texts, macros);
    // Only the names go into the file name: "fx\water.fx" with "A 1,B" gives "water_A_B.htm".
    // Lists that differ only in values write the same file. The closing null entry is in the
    // vector too, so the name is tested.
    for (const D3DXMACRO& macro : macros)
        if (macro.Name)
            name += std::string("_") + macro.Name;
    name += ".htm";
    std::string path = ResolvePath(name);
    // A path without a slash gives an empty folder, and the file is then written without creating
    // one.
    std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    if (folder.empty() || CreateDirectories(folder.c_str()))
        ReplaceFileContents(path.c_str(), text->GetBufferPointer(), text->GetBufferSize());
    ReleaseRef(text);
}

// Gets the bytecode of one program from the cache or the compiler, makes the device shader from it
// and fills in the constant ids. cacheName is what the text is stored under; fileName appears in
// messages and gives the folder for includes. The caller passes the out pointer that matches
// vertex.
bool ZP_SHADER_LIBRARY::CompileWithCache(const std::string& text, const char* cacheName, const char* defines,
                                         const char* fileName, bool vertex, bool dump,
                                         ID3DXConstantTable** constantTable, std::vector<int32_t>* constantIds,
                                         IDirect3DVertexShader9** vertexShader, IDirect3DPixelShader9** pixelShader)
{
    const char* shownName = fileName ? fileName : "";
    const char* shownDefines = defines ? defines : "";
    // Nulled before anything can fail, so callers that ignore the result, as CreateVertexShader
    // and CreatePixelShader do, see null instead of a leftover value.
    if (constantTable)
        *constantTable = nullptr;
    if (vertexShader)
        *vertexShader = nullptr;
    if (pixelShader)
        *pixelShader = nullptr;
    // The process is ending: the compile would only delay it.
    if (TerminateRequested())
        return false;
    // With the cache switched off the id is -1; Find then gives null and Store does nothing, so
    // the same path simply compiles every time.
    int32_t id = m_cache->GetSourceId(cacheName, text.data(), text.size());
    uint32_t kind = vertex ? SHADER_CACHE_VERTEX : SHADER_CACHE_PIXEL;
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t>* kept = m_cache->Find(id, kind, shownDefines);
    // A damaged entry is compiled again (and replaced): the constant-table
    // reader and the device read a program through a pointer without a size.
    if (kept && !IsWholeProgramRecord(*kept))
    {
        LogWarning("damaged compiled shader '%s' (%s) in the shader cache, compiling again", shownName, shownDefines);
        kept = nullptr;
    }
    // The kept program serves only while every file it included reads as it
    // did; one kept without that list (an older cache) is compiled again.
    FileServiceInclude include(fileName ? fileName : cacheName);
    uint32_t includesKind = vertex ? SHADER_CACHE_VERTEX_INCLUDES : SHADER_CACHE_PIXEL_INCLUDES;
    if (kept)
    {
        // SameAsRead does not note the files it reads, so after a failed check the same include
        // object starts the compile with an empty list. A missing list leaves damaged false and
        // leads to a compile without a warning.
        const std::vector<uint8_t>* read = m_cache->Find(id, includesKind, shownDefines);
        bool damaged = false;
        if (!read || !include.SameAsRead(*read, damaged))
            kept = nullptr;
        if (damaged)
            LogWarning("damaged include list of shader '%s' (%s) in the shader cache, compiling again", shownName,
                       shownDefines);
    }
    if (kept)
    {
        // Copied out, so the steps below do not depend on the cache's own entry.
        bytes = *kept;
        ++m_counts.cacheHits;
        // The compiler returns the table along with the code; for kept bytecode it is read out of
        // the program itself. A failure here ends the request and does not lead to a compile.
        if (constantTable &&
            (FAILED(D3DXGetShaderConstantTable(reinterpret_cast<const DWORD*>(bytes.data()), constantTable)) ||
             !*constantTable))
        {
            LogError("Error get constant table from shader '%s' (%s)", shownName, shownDefines);
            return false;
        }
    }
    else
    {
        std::vector<std::string> texts;
        std::vector<D3DXMACRO> macros;
        BuildMacros(defines, texts, macros);
        // Texts read from files end with a zero byte, which the compiler
        // is not given.
        UINT length = UINT(!text.empty() && text.back() == '\0' ? text.size() - 1 : text.size());
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        // Entry points and profiles are fixed: a vertex text must define vs_main and a pixel text
        // ps_main, both for shader model 2.0.
        HRESULT hr = D3DXCompileShader(text.c_str(), length, macros.data(), &include, vertex ? "vs_main" : "ps_main",
                                       vertex ? "vs_2_0" : "ps_2_0", 0, &code, &errors, constantTable);
        // Nothing is stored for a failed compile, so the next run tries the text again and shows
        // its message again.
        if (FAILED(hr) || !code)
        {
            if (errors && BufferText(errors)[0])
                LogError("%s (%s) : %s", shownName, shownDefines, BufferText(errors));
            else
                LogError("%s (%s) : can't compile shader", shownName, shownDefines);
            ReleaseRef(code);
            ReleaseRef(errors);
            if (constantTable)
                ReleaseRef(*constantTable);
            return false;
        }
        ++m_counts.compiled;
        const uint8_t* start = static_cast<const uint8_t*>(code->GetBufferPointer());
        bytes.assign(start, start + code->GetBufferSize());
        ReleaseRef(code);
        ReleaseRef(errors);
        // Stored before the device is asked, so a program the device refuses still need not be
        // compiled next time.
        m_cache->Store(id, kind, shownDefines, bytes.data(), bytes.size());
        std::vector<uint8_t> read = include.WriteRead();
        // Stored even when nothing was included: the check above refuses a kept program that has
        // no list.
        m_cache->Store(id, includesKind, shownDefines, read.data(), read.size());
    }
    const DWORD* words = reinterpret_cast<const DWORD*>(bytes.data());
    // Stays a failure when there is no device or no out pointer for this stage. The test below
    // then stops at FAILED and does not look through a null pointer.
    HRESULT created = D3DERR_INVALIDCALL;
    if (m_device && vertex && vertexShader)
        created = m_device->CreateVertexShader(words, vertexShader);
    else if (m_device && !vertex && pixelShader)
        created = m_device->CreatePixelShader(words, pixelShader);
    if (FAILED(created) || (vertex ? !*vertexShader : !*pixelShader))
    {
        LogError(vertex ? "cant create vertex shader '%s' (%s)" : "cant create pixel shader '%s' (%s)", shownName,
                 shownDefines);
        if (vertexShader)
            *vertexShader = nullptr;
        if (pixelShader)
            *pixelShader = nullptr;
        if (constantTable)
            ReleaseRef(*constantTable);
        return false;
    }
    if (constantIds)
    {
        // The ids depend on the text alone, so they are kept with empty defines and shared by
        // every variant and both stages of the source.
        if (const std::vector<uint8_t>* kept = m_cache->Find(id, SHADER_CACHE_CONSTANT_IDS, ""))
        {
            constantIds->clear();
            // Four bytes per id, and an incomplete rest is ignored: 10 bytes give 2 ids. Ids
            // outside the table are dealt with in ResolveConstantHandles.
            for (size_t at = 0; at + 4 <= kept->size(); at += 4)
                constantIds->push_back(int32_t(LoadU32LE(kept->data() + at)));
        }
        else
        {
            *constantIds = ScanConstantNames(text.data(), text.size());
            std::vector<uint8_t> words(constantIds->size() * 4);
            for (size_t i = 0; i < constantIds->size(); ++i)
                StoreU32LE(words.data() + 4 * i, uint32_t((*constantIds)[i]));
            m_cache->Store(id, SHADER_CACHE_CONSTANT_IDS, "", words.data(), words.size());
        }
    }
    // Runs for kept programs as well, so switching the variable on gives listings without emptying
    // the cache.
    if (dump)
        DumpShader(bytes, cacheName, shownDefines);
    return true;
}

IDirect3DVertexShader9* ZP_SHADER_LIBRARY::CreateVertexShader(const char* name, const char* defines,
                                                              ZPShaderConstantSet& constants)
{
    std::string text;
    std::string found;
    if (!ReadShaderFile(name, text, &found))
    {
        LogError("error create vertex shader %s", name ? name : "");
        return nullptr;
    }
    IDirect3DVertexShader9* shader = nullptr;
    // Cached under the name asked for, while the name the reader reported gives the include folder
    // and the messages. The result is not tested, because the shader stays null on failure.
    CompileWithCache(text, name, defines, found.empty() ? name : found.c_str(), true, DisassemblyWanted(),
                     &constants.constantTable, &constants.constantIds, &shader, nullptr);
    return shader;
}

IDirect3DPixelShader9* ZP_SHADER_LIBRARY::CreatePixelShader(const char* name, const char* defines,
                                                            ZPShaderConstantSet& constants)
{
    std::string text;
    std::string found;
    if (!ReadShaderFile(name, text, &found))
    {
        LogError("error create pixel shader %s", name ? name : "");
        return nullptr;
    }
    IDirect3DPixelShader9* shader = nullptr;
    // As for vertex programs, but with the flag false and the other out pointer filled.
    CompileWithCache(text, name, defines, found.empty() ? name : found.c_str(), false, DisassemblyWanted(),
                     &constants.constantTable, &constants.constantIds, nullptr, &shader);
    return shader;
}

ShaderProgram* ZP_SHADER_LIBRARY::GetProgram(const char* name, const char* defines, bool vertex)
{
    // The first field says pixel, hence the negation. Null names and defines count as empty text.
    ProgramKey key{!vertex, false, name ? name : "", defines ? defines : ""};
    auto found = m_programs.find(key);
    if (found != m_programs.end())
    {
        // Each request owns a reference of its own and must be matched by one Release.
        found->second->AddRef();
        return found->second;
    }
    auto* program = new ShaderProgram;
    program->m_library = this;
    program->m_vertex = vertex;
    ZPShaderConstantSet& constants = program->m_constants;
    // Without a device nothing is made, as the service makes nothing.
    if (m_device && vertex)
        program->m_vertexShader = CreateVertexShader(name, defines, constants);
    else if (m_device)
        program->m_pixelShader = CreatePixelShader(name, defines, constants);
    // Comes after the compile, because it needs both the table and the ids. For a program that did
    // not build there is no table and the handles stay empty.
    ResolveConstantHandles(constants);
    // Taken from the key before the emplace below moves its strings away.
    constants.name = key.name.c_str();
    constants.defines = key.defines.c_str();
    // A program that did not build is kept too: the same request gets it
    // again instead of another compile.
    m_programs.emplace(std::move(key), program);
    return program;
}

// Compiles a text given by the caller. Nothing is shared here: every call makes a new program,
// listed in m_ownPrograms without a key, and a failure gives null where GetProgram would return a
// program without a shader.
ShaderProgram* ZP_SHADER_LIBRARY::CompileProgram(const std::string& text, const char* cacheName, const char* defines,
                                                 bool vertex)
{
    auto* program = new ShaderProgram;
    program->m_vertex = vertex;
    ZPShaderConstantSet& constants = program->m_constants;
    // cacheName also serves as the file name, so includes are looked up next to it. Both out
    // pointers are passed; only the one for the stage asked for is filled.
    if (!CompileWithCache(text, cacheName, defines, cacheName, vertex, DisassemblyWanted(), &constants.constantTable,
                          &constants.constantIds, &program->m_vertexShader, &program->m_pixelShader))
    {
        // Deleted directly, since the program is not listed in the library yet and nobody else
        // holds it.
        delete program;
        return nullptr;
    }
    ResolveConstantHandles(constants);
    constants.name = cacheName ? cacheName : "";
    constants.defines = defines ? defines : "";
    program->m_library = this;
    m_ownPrograms.push_back(program);
    return program;
}

ShaderProgram* ZP_SHADER_LIBRARY::GetVertexShader(const char* name, const char* defines)
{
    return GetProgram(name, defines, true);
}

ShaderProgram* ZP_SHADER_LIBRARY::GetPixelShader(const char* name, const char* defines)
{
    return GetProgram(name, defines, false);
}

// ---------------------------------------------------------------------------
// Links

ShaderProgram* ZP_SHADER_LIBRARY::Link(const CDynamicArray<CString>& fragments, bool vertex)
{
    // The linker is required even for a link the cache could serve.
    if (fragments.IsEmpty() || !m_linker || TerminateRequested())
        return nullptr;
    // The order of the fragments is part of both keys: the same names in another order are another
    // program.
    std::string keyName;
    std::string cacheNames;
    for (const CString& fragment : fragments)
    {
        keyName += fragment.GetText();
        cacheNames += fragment.GetText();
        cacheNames += '\n';
    }
    ProgramKey key{!vertex, true, keyName, ""};
    auto found = m_programs.find(key);
    if (found != m_programs.end())
    {
        found->second->AddRef();
        return found->second;
    }
    uint32_t kind = vertex ? SHADER_CACHE_VERTEX : SHADER_CACHE_PIXEL;
    std::vector<uint8_t> bytes;
    // Asked before any gathering: when the cache has the link, the fragment files need not be
    // compiled at all in this run.
    const std::vector<uint8_t>* kept = FindLinked(kind, cacheNames);
    // A damaged entry is linked again (and replaced): the device reads a
    // program through a pointer without a size.
    if (kept && !IsWholeProgramRecord(*kept))
    {
        LogWarning("damaged linked shader '%s' in the shader cache, linking again", keyName.c_str());
        kept = nullptr;
    }
    // The bytes come from the cache or from LinkFragments. A failed link returns null and is not
    // remembered, so the next request tries again. A new link is stored only while the fragment
    // files have a source id.
    if (kept)
        bytes = *kept;
    else if (!LinkFragments(fragments, vertex, keyName, bytes))
        return nullptr;
    else if (m_fragmentSource >= 0)
        m_cache->Store(m_fragmentSource, kind, cacheNames.c_str(), bytes.data(), bytes.size());
    const DWORD* words = reinterpret_cast<const DWORD*>(bytes.data());
    auto* program = new ShaderProgram;
    program->m_library = this;
    program->m_vertex = vertex;
    ZPShaderConstantSet& constants = program->m_constants;
    // The linker hands back code only, so the table is read from the bytecode whether the link is
    // kept or new.
    D3DXGetShaderConstantTable(words, &constants.constantTable);
    if (m_device)
    {
        if (vertex)
            m_device->CreateVertexShader(words, &program->m_vertexShader);
        else
            m_device->CreatePixelShader(words, &program->m_pixelShader);
    }
    constants.name = keyName.c_str();
    // Merges the ids of the fragments' files without repeats: files with the ids 3, 7 and 7, 9
    // give 3, 7, 9. Each id and its handle are added together, because UploadConstants pairs them
    // by index. A fragment whose name matches no file adds nothing.
    for (const CString& fragment : fragments)
    {
        const std::vector<int32_t>* ids = FragmentConstantIds(fragment.GetText());
        if (!ids)
            continue;
        for (int32_t id : *ids)
            if (std::find(constants.constantIds.begin(), constants.constantIds.end(), id) ==
                constants.constantIds.end())
            {
                constants.constantIds.push_back(id);
                constants.handles.push_back(constants.constantTable ? constants.constantTable->GetConstantByName(
                                                                          nullptr, StandardShaderConstantName(id))
                                                                    : nullptr);
            }
    }
    m_programs.emplace(std::move(key), program);
    return program;
}

bool ZP_SHADER_LIBRARY::LinkFragments(const CDynamicArray<CString>& fragments, bool vertex, const std::string& keyName,
                                      std::vector<uint8_t>& bytes)
{
    // Has to come before the handles are looked up, since the linker knows only fragments already
    // added to it.
    GatherPendingFragments();
    constexpr uint32_t kMostFragments = 16;
    std::vector<D3DXHANDLE> handles;
    // At most 16 handles go to the linker; names after the sixteenth are not linked.
    for (const CString& fragment : fragments)
        if (handles.size() < kMostFragments)
            handles.push_back(m_linker->GetFragmentHandleByName(fragment.GetText()));
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = m_linker->LinkShader(vertex ? "vs_2_0" : "ps_2_0", 0, handles.data(), UINT(handles.size()), &code,
                                      &errors);
    if (FAILED(hr) || !code)
    {
        if (errors && BufferText(errors)[0])
        {
            LogError("cant link fragment shader: \"%s\"", keyName.c_str());
            LogError("%s", BufferText(errors));
        }
        else
            LogError("cant link fragment shader: %s", keyName.c_str());
        ReleaseRef(code);
        ReleaseRef(errors);
        return false;
    }
    const uint8_t* start = static_cast<const uint8_t*>(code->GetBufferPointer());
    // Copied before the buffer is released, which frees the memory start points into.
    bytes.assign(start, start + code->GetBufferSize());
    ReleaseRef(code);
    ReleaseRef(errors);
    return true;
}

ShaderProgram* ZP_SHADER_LIBRARY::LinkVertexShader(const CDynamicArray<CString>& fragments)
{
    return Link(fragments, true);
}

ShaderProgram* ZP_SHADER_LIBRARY::LinkPixelShader(const CDynamicArray<CString>& fragments)
{
    return Link(fragments, false);
}

// ---------------------------------------------------------------------------
// Binds

void ResolveConstantHandles(ZPShaderConstantSet& constants)
{
    // Keeps the handles in step with constantIds, one for each id. If only the second of two ids
    // is in the table, the result is a null and one handle. Without a table the list stays empty,
    // which ends the loop in UploadConstants at once.
    constants.handles.clear();
    if (!constants.constantTable)
        return;
    // An id outside the table (a damaged cache entry) has no handle.
    for (int32_t id : constants.constantIds)
    {
        const char* name = StandardShaderConstantName(id);
        constants.handles.push_back(name ? constants.constantTable->GetConstantByName(nullptr, name) : nullptr);
    }
}

// Sends the current values of the standard constants a program uses to the device. The program
// must not be null; the binds test that before calling.
void ZP_SHADER_LIBRARY::UploadConstants(ShaderProgram* program)
{
    const ZPShaderConstantSet& constants = program->m_constants;
    ID3DXConstantTable* table = constants.constantTable;
    if (!table || !m_device)
        return;
    for (size_t i = 0; i < constants.constantIds.size() && i < constants.handles.size(); ++i)
    {
        const StandardShaderConstant* entry = GetStandardShaderConstant(constants.constantIds[i]);
        D3DXHANDLE handle = constants.handles[i];
        // Skipped are ids outside the table, constants marked as manual, whose values are not set
        // here, and names this program's constant table does not contain.
        if (!entry || entry->manual || !handle)
            continue;
        switch (entry->kind)
        {
        case SHADER_VALUE_INT:
            table->SetInt(m_device, handle, entry->intValue);
            break;
        case SHADER_VALUE_VECTOR:
            table->SetVector(m_device, handle, reinterpret_cast<const D3DXVECTOR4*>(entry->vectorValue));
            break;
        case SHADER_VALUE_MATRIX:
            // For vertex programs the sixteen floats go to four registers in a row just as they
            // lie in memory: with a RegisterIndex of 8 they fill c8 to c11. SetMatrix, used for
            // pixel programs, arranges the values by the matrix class in the table, so the two
            // branches are not interchangeable.
            if (program->m_vertex)
            {
                D3DXCONSTANT_DESC desc{};
                // Goes in as the room for descriptions, here one.
                UINT count = 1;
                if (SUCCEEDED(table->GetConstantDesc(handle, &desc, &count)))
                    m_device->SetVertexShaderConstantF(desc.RegisterIndex, entry->matrixValue.m, 4);
            }
            else
                table->SetMatrix(m_device, handle, reinterpret_cast<const D3DMATRIX*>(entry->matrixValue.m));
            break;
        default:
            break;
        }
    }
}

void ZP_SHADER_LIBRARY::BindVertexProgram(ShaderProgram* program)
{
    // Null takes the shader off the device, and nothing is uploaded.
    if (!program)
    {
        if (m_device)
            m_device->SetVertexShader(nullptr);
        m_currentVertex = nullptr;
        m_rawVertexShader = false;
        return;
    }
    // Done on every bind, even for the program already current, because the values may have
    // changed since the last one. The registers belong to the device and not to the shader, so
    // uploading before the shader is set is fine.
    UploadConstants(program);
    if (program != m_currentVertex)
    {
        if (m_device)
            m_device->SetVertexShader(program->m_vertexShader);
        m_currentVertex = program;
        // Tells whether the vertex shader last set here was a real one. A program that did not
        // build sets null on the device and leaves this false.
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
    // As for vertex programs, the values are sent at each bind, while the shader is set only when
    // the program changes.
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
    // The device now has a shader that no program stands for. Clearing this makes the next
    // BindVertexProgram set its shader again, even for the program bound before.
    m_currentVertex = nullptr;
}

// Makes no device call; it only drops what is remembered, so that the next binds set their shaders
// again. Needed when the device's shaders were changed by other means than these methods.
void ZP_SHADER_LIBRARY::ForgetBindings()
{
    m_currentVertex = nullptr;
    m_currentPixel = nullptr;
    m_rawVertexShader = false;
}

// Looks up where a constant lives, for callers that set registers themselves. -1 stands for no
// table, no name or a constant the program does not have. The index counts within the constant's
// own register set, so a sampler and a float constant can both give 0.
int32_t ZP_SHADER_LIBRARY::GetConstantRegister(const ZPShaderConstantSet& constants, const char* name)
{
    if (!constants.constantTable || !name)
        return -1;
    D3DXHANDLE handle = constants.constantTable->GetConstantByName(nullptr, name);
    if (!handle)
        return -1;
    D3DXCONSTANT_DESC desc{};
    UINT count = 1;
    if (FAILED(constants.constantTable->GetConstantDesc(handle, &desc, &count)))
        return -1;
    return int32_t(desc.RegisterIndex);
}

int32_t ZP_SHADER_LIBRARY::GetConstantRegister(const ShaderProgram* program, const char* name)
{
    return program ? GetConstantRegister(program->m_constants, name) : -1;
}
