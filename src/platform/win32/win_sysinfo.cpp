/*
 * Gathers machine facts from /proc, the DRM files and a few system calls, reading them afresh on
 * each call. Most readers load a whole small file as text and pick numbers out of it; the parsing
 * of MemTotal and the memory text take plain values, so they can run without the machine's files.
 * Failure shows as 0, an empty string or false, so a caller can't tell an unreadable file from a
 * real zero.
 */
#include "platform/win32/win_sysinfo.h"

#include "platform/win32/untraced.h"
#include "platform/win32/win_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The files here are small; one that cannot be read reads as empty.
std::string ReadMachineFile(const char* path)
{
    std::string text;
    ReadWholeFile(path, text, 1u << 20);
    return text;
}

uint64_t ReadNumberFile(const char* path)
{
    // strtoull gives 0 for empty text, so a missing file reads as 0, and it stops at the line end
    // after the number.
    return std::strtoull(ReadMachineFile(path).c_str(), nullptr, 10);
}

// The value of a "Name:   123 kB" line of /proc/meminfo, in bytes.
uint64_t MemInfoValue(const std::string& text, const char* name)
{
    // The leading newline ties the name to the start of a line, so a longer name that ends in the
    // same word is not taken. The text gets one in front too, so its first line can match.
    std::string key = std::string("\n") + name + ":";
    size_t at = ("\n" + text).find(key);
    if (at == std::string::npos)
        return 0;
    // The position was found in the text with one newline added, hence the - 1. For "MemTotal: 5
    // kB" the key has 10 characters and is found at 0, so reading starts at offset 9, just after
    // the colon, and gives 5 * 1024 = 5120.
    return std::strtoull(text.c_str() + at + key.size() - 1, nullptr, 10) * 1024u;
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
    // Stops at the first character that is no digit, so the " kB" is left unread; no digits at all
    // gives 0.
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
    // The shift divides by 1048576 and rounds down: 8589934592 bytes give "8192 MB", and anything
    // under one megabyte gives "0 MB".
    std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    return text;
}

std::string ReadDisplayMemoryText()
{
    // Card numbers may have gaps or belong to cards without this file, so a zero moves on to the
    // next number instead of ending the search.
    for (int card = 0; card < 8; ++card)
    {
        char path[96];
        std::snprintf(path, sizeof path, "/sys/class/drm/card%d/device/mem_info_vram_total", card);
        uint64_t bytes = ReadNumberFile(path);
        if (bytes != 0)
            return DisplayMemoryTextFromBytes(bytes);
    }
    return std::string();
}

uint64_t ReadPhysicalMemoryBytes()
{
    return ParseMemTotalBytes(ReadMachineFile("/proc/meminfo"));
}

MachineMemory ReadMachineMemory()
{
    MachineMemory memory;
    std::string text = ReadMachineFile("/proc/meminfo");
    memory.total = MemInfoValue(text, "MemTotal");
    memory.available = MemInfoValue(text, "MemAvailable");
    // A missing line and a true zero look alike here; both fall back to MemFree.
    if (memory.available == 0)
        memory.available = MemInfoValue(text, "MemFree");
    memory.swapTotal = MemInfoValue(text, "SwapTotal");
    memory.swapFree = MemInfoValue(text, "SwapFree");
    memory.commitLimit = MemInfoValue(text, "CommitLimit");
    memory.committed = MemInfoValue(text, "Committed_AS");
    return memory;
}

CardMemory ReadCardMemory()
{
    CardMemory memory;
    memory.localTotal = ReadNumberFile("/sys/class/drm/card0/device/mem_info_vram_total");
    memory.localUsed = ReadNumberFile("/sys/class/drm/card0/device/mem_info_vram_used");
    memory.gttTotal = ReadNumberFile("/sys/class/drm/card0/device/mem_info_gtt_total");
    memory.gttUsed = ReadNumberFile("/sys/class/drm/card0/device/mem_info_gtt_used");
    return memory;
}

SystemNames ReadSystemNames()
{
    SystemNames names;
    struct utsname system{};
    // On failure the names are returned as they were built, all empty.
    if (uname(&system) != 0)
        return names;
    names.sysname = system.sysname;
    names.release = system.release;
    names.version = system.version;
    names.machine = system.machine;
    return names;
}

unsigned long ReadUptimeSeconds()
{
    struct sysinfo info{};
    return sysinfo(&info) == 0 ? unsigned(info.uptime) : 0;
}

unsigned ReadProcessorCount()
{
    int processors = get_nprocs();
    return unsigned(processors > 0 ? processors : 0);
}

std::string ReadProcessorModel()
{
    std::string text = ReadMachineFile("/proc/cpuinfo");
    size_t at = text.find("model name");
    if (at == std::string::npos)
        return std::string();
    size_t colon = text.find(':', at);
    size_t end = text.find('\n', at);
    // A colon past the line end belongs to a later line. With no newline after the name, end is
    // npos, the largest value, and the test still holds.
    if (colon == std::string::npos || colon > end)
        return std::string();
    size_t begin = text.find_first_not_of(' ', colon + 1);
    // When only blanks follow the colon, begin lands on the newline or is npos, so it is not below
    // end and the result is empty.
    return begin < end ? text.substr(begin, end - begin) : std::string();
}

// The status file holds this process's id and counters that change from run
// to run (see untraced.h); "TracerPid:" comes within its first lines.
ZP_UNTRACED bool IsDebuggerPresent()
{
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char status[4096];
    size_t length = 0;
    // A single read may return less than asked for, so reading goes on until the end of the file
    // or a full buffer. One byte stays free for the terminator that strstr needs.
    for (ssize_t got; length < sizeof status - 1; length += size_t(got))
    {
        got = read(file, status + length, sizeof status - 1 - length);
        // An interrupted read counts as zero bytes, so the loop's step adds nothing and the read
        // is tried again.
        if (got < 0 && errno == EINTR)
            got = 0;
        else if (got <= 0)
            break;
    }
    close(file);
    status[length] = 0;
    const char* tracer = std::strstr(status, "TracerPid:");
    // "TracerPid:" has 10 characters and atoi skips the blanks after it; a value of 0 means that
    // no tracer is attached.
    return tracer && std::atoi(tracer + 10) != 0;
}
