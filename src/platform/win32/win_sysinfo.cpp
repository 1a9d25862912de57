#include "platform/win32/win_sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

bool ReadSmallFile(const char* path, std::string& text)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str().substr(0, 1 << 16);
    return true;
}

} // namespace

uint64_t ParseMemTotalBytes(const std::string& meminfo)
{
    const std::string key = "MemTotal:";
    size_t at = meminfo.find(key);
    if (at == std::string::npos)
        return 0;
    at += key.size();
    while (at < meminfo.size() && (meminfo[at] == ' ' || meminfo[at] == '\t'))
        ++at;
    uint64_t kilobytes = 0;
    size_t digits = 0;
    while (at < meminfo.size() && meminfo[at] >= '0' && meminfo[at] <= '9' && digits < 18)
    {
        kilobytes = kilobytes * 10 + uint64_t(meminfo[at] - '0');
        ++at;
        ++digits;
    }
    return kilobytes * 1024;
}

std::string DisplayMemoryTextFromBytes(uint64_t bytes)
{
    if (bytes == 0)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    return text;
}

std::string ReadDisplayMemoryText()
{
    for (int card = 0; card < 8; ++card)
    {
        char path[96];
        std::snprintf(path, sizeof path, "/sys/class/drm/card%d/device/mem_info_vram_total", card);
        std::string text;
        if (!ReadSmallFile(path, text))
            continue;
        uint64_t bytes = std::strtoull(text.c_str(), nullptr, 10);
        if (bytes != 0)
            return DisplayMemoryTextFromBytes(bytes);
    }
    return std::string();
}

uint64_t ReadPhysicalMemoryBytes()
{
    std::string text;
    if (!ReadSmallFile("/proc/meminfo", text))
        return 0;
    return ParseMemTotalBytes(text);
}
