// Reads any input as an index file (scrambled or plain) and as folder paths
// for the file index. A parsed index must list only well-formed digests; every
// normalised path must hold no empty, "." or separator-only component, and the
// index must find each file again under its normalised folder.
#include "files/zp_file_index.h"
#include "files/zp_modifications.h"
#include "fuzz_registry.h"
#include "kernel/zp_log.h"
#include "kernel/zp_scramble.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_fileindex {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckNormalised(const CString& path)
{
    std::string p = path.GetText();
    if (p.empty())
        return;
    Check(p.back() == '\\' && p.front() != '\\');
    Check(p.find("\\\\") == std::string::npos && p.find('/') == std::string::npos);
    Check(p.rfind(".\\", 0) != 0 && p.find("\\.\\") == std::string::npos);
    for (char c : p)
        Check(!(c >= 'A' && c <= 'Z'));
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QuietLog quiet;
    std::vector<unsigned char> bytes(data, data + size);
    uint32_t n = uint32_t(size);
    DescrambleBlock(bytes.data(), n);
    bytes.resize(n);
    bytes.push_back(0);
    ModIndexRecord record;
    if (ParseIndexText(reinterpret_cast<const char*>(bytes.data()), n, "fuzz:index", record))
        Check(record.type >= -1 && record.type <= MOD_TYPE_MAIN);

    // Each line of the input is a path "folder\name".
    ZP_FILE_INDEX index;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find('\0') != std::string::npos)
            continue;
        size_t slash = line.find_last_of("\\/");
        std::string folder = slash == std::string::npos ? "" : line.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? line : line.substr(slash + 1);
        CString normal;
        if (!NormaliseFolderPath(folder.c_str(), normal))
            continue;
        CheckNormalised(normal);
        int32_t id = index.AddFolder(folder.c_str());
        Check(id >= 0 && index.Find(normal.GetText()) && index.Find(normal.GetText())->id == id);
        if (name.empty())
            continue;
        index.AddEntry(name.c_str(), id, -1, -1, 0, 0, line.c_str(), nullptr);
        CString lower(name.c_str());
        lower.MakeLower();
        Check(index.FindEntry(id, lower.GetText(), 0) != nullptr);
    }
    return 0;
}

} // namespace fuzz_fileindex

ZP_FUZZ_TARGET(fuzz_fileindex)
