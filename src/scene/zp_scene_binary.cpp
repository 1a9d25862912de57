// Binary scene files (the token stream of a text scene after the marker
// "BIN"), scenes embedded in the program's resources and the conversion pass
// over the resource folder.
#include "scene/zp_scene.h"

#include "files/zp_io_service.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "kernel/zp_scramble.h"
#include "objects/model/zp_go_group.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "platform/win32/win_resources.h"
#include "script/zp_binary_tokens.h"
#include "script/zp_parser.h"

#include <cstring>
#include <strings.h>

namespace {

// Folders nested deeper than this are not walked by the conversion pass
// (a link loop would otherwise never end).
constexpr int32_t kMostFolderDepth = 32;

// The directory search of the file service when there is one (packed files
// count), else the operating system's.
struct DirectorySearch
{
    HANDLE Begin(const char* pattern, WIN32_FIND_DATAA& data)
    {
        return g_ioService ? g_ioService->FindFirstFile(pattern, &data) : FindFirstFileA(pattern, &data);
    }
    bool Next(HANDLE search, WIN32_FIND_DATAA& data)
    {
        return g_ioService ? g_ioService->FindNextFile(search, &data) : FindNextFileA(search, &data) != 0;
    }
    void End(HANDLE search)
    {
        if (g_ioService)
            g_ioService->FindClose(search);
        else
            FindClose(search);
    }
};

bool HasSceneExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot + 1, "scene") == 0;
}

// Whether a file is a binary scene: its first token is the string BIN, as
// the scene reader decides. Read from the file's own bytes: the loader would
// first blank every NUL byte of the stream, each with a warning.
bool IsBinarySceneFile(const char* fileName)
{
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (GetResourceReader()->ReadWholeResource(fileName, bytes, reported) != ResourceReadResult::Ok)
        return false;
    uint32_t size = bytes.GetCount();
    DescrambleBlock(bytes.GetData(), size);
    bytes.SetSize(size + 1);
    bytes[size] = 0;
    ZP_PARSER parser(false);
    parser.SetLineMode(true);
    parser.SetText(reinterpret_cast<const char*>(bytes.GetData()), int32_t(size));
    return parser.GetToken() == STRING && strcasecmp(parser.GetTokenText(), "BIN") == 0;
}

} // namespace

std::string SceneOutputName(const char* given)
{
    std::string name(given ? given : "");
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of("\\/");
    bool hasDot = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    if (!hasDot || name.compare(dot + 1, std::string::npos, "scene") != 0)
        name += ".scene";
    return name;
}

bool WriteSceneFile(const std::string& name, const void* bytes, size_t size)
{
    std::string reason;
    const bool written = g_ioService ? g_ioService->ReplaceFile(name.c_str(), bytes, size, &reason)
                                     : ReplaceFileContents(ResolvePath(name).c_str(), bytes, size, &reason);
    if (!written)
        LogError("cannot write the scene file %s: %s", name.c_str(), reason.c_str());
    return written;
}

bool ConvertSceneToBinary(ZP_SCENE& scene, const char* fileName, const char* outputName)
{
    if (!fileName)
        return false;
    ZP_PARSER& parser = scene.GetParser();
    if (IsBinarySceneFile(fileName))
    {
        // Read as text it would come out as an empty scene over the good one.
        LogWarning("%s is a binary scene already; it is left as it is", fileName);
        return true;
    }
    // NUL bytes are counted as the file loads, cut tokens as it is read.
    const uint32_t faults = parser.GetReadFaults();
    char* text = nullptr;
    if (!parser.LoadFile(fileName, &text, true))
        return false;
    parser.SetBinaryMode(false);
    bool lineMode = parser.GetLineMode();
    parser.SetLineMode(false);
    BinaryTokenWriter out;
    out.WriteBytes("\"BIN\"", 5);
    ConvertTokensToBinary(parser, out);
    const bool readWhole = parser.GetReadFaults() == faults;
    parser.SetLineMode(lineMode);
    // The parser must not keep reading the buffer freed here.
    parser.SetText("", 0);
    MemFree(text);
    if (!readWhole)
    {
        // NUL bytes or a token cut off by the end: what was read is not the
        // whole scene, and the file stays as it is.
        LogError("cannot convert the scene file %s: its text does not read whole", fileName);
        return false;
    }
    if (out.GetSize() == 0)
        return false;
    // Written whole to a temporary file and renamed, so a failed write keeps
    // the text that was there.
    return WriteSceneFile(outputName ? std::string(outputName) : SceneOutputName(fileName), out.GetData(),
                          out.GetSize());
}

bool ZP_SCENE::LoadSceneFromResource(const char* resourceName)
{
    if (g_ioService)
        g_ioService->SetLoadCounter(0);
    Clear();
    if (!resourceName)
        return false;
    CDynamicArray<unsigned char> bytes;
    HMODULE program = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(program, resourceName, "BINARY");
    if (resource)
    {
        DWORD size = SizeofResource(program, resource);
        const void* data = LockResource(LoadResource(program, resource));
        if (!data && size)
            return false;
        bytes.SetSize(size + 1);
        if (size)
            std::memcpy(bytes.GetData(), data, size);
        bytes[size] = 0;
    }
    else if (!ReadFileText(resourceName, bytes))
        return false;
    if (!m_rootObject)
        return false;
    bool read = ParseSceneBuffer(reinterpret_cast<const char*>(bytes.GetData()), int32_t(bytes.GetCount() - 1),
                                 resourceName, m_root, m_rootObject.get());
    m_name = "";
    return read;
}

void ZP_SCENE::ConvertFolder(const std::string& folder, int32_t depth)
{
    if (depth > kMostFolderDepth)
        return;
    DirectorySearch search;
    WIN32_FIND_DATAA data{};
    HANDLE handle = search.Begin((folder + "*").c_str(), data);
    if (handle == INVALID_HANDLE_VALUE || !handle)
        return;
    do
    {
        const char* name = data.cFileName;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        std::string path = folder + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ConvertFolder(path + "\\", depth + 1);
        else if (HasSceneExtension(name))
        {
            if (m_convertListener)
                m_convertListener(path.c_str());
            if (!m_saveBinary)
                LoadScene(path.c_str());
            ExportScene(path.c_str(), false);
            Clear();
        }
    } while (search.Next(handle, data));
    search.End(handle);
}

bool ZP_SCENE::ConvertScenes()
{
    ConvertFolder("resources\\", 0);
    return true;
}
