/*
 * Writes a diagnostics log of machine, settings and memory figures through one shared state and a
 * 16 KB buffer. Opening it thins out old logs, creates the file, marks the state active and writes
 * the snapshot; the main loop and titled sections then add memory lines. Text goes from the print
 * helpers to DiagAppend, and DiagFlush reopens the file to append what has gathered. The active
 * flag gates all writing: it must be set before the first text, and a failed flush clears it,
 * which silences the log for the rest of the run. Closing writes the last section while the flag
 * is still set, then frees the buffer.
 */
#include "kernel/zp_diagnostics.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_string.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "platform/win32/win_sysinfo.h"
#include "platform/win32/win_time.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBufferSize = 16384;
constexpr uint32_t kMemoryLineInterval = 10000;
// Counted before the new run's file is created, so four older logs can stand beside the current
// one.
constexpr size_t kLogsKept = 4;

struct DiagState
{
    // Can turn false while the buffer is still allocated, after a failed flush; closing frees the
    // buffer in either case.
    bool active = false;
    std::string realPath;
    char* buffer = nullptr;
    size_t used = 0;
    // Tick count taken after the snapshot is written; the times on the memory lines count from
    // here.
    uint32_t startTime = 0;
    uint32_t lastMemoryLine = 0;
    // Filled only by SetDiagnosticsFolder; empty means the folder is expanded from the kernel's
    // settings on demand.
    std::string cachedFolder;
};

// A local static is built on first use, so the state is ready no matter in which order other
// globals are initialised.
DiagState& State()
{
    static DiagState s_state;
    return s_state;
}

// Appends the buffer to the file and empties it. The file is opened anew each time, so between
// flushes the log on disk is complete up to the last one.
void DiagFlush()
{
    DiagState& s = State();
    if (!s.active || !s.buffer)
        return;
    OsFile file;
    // OPEN_EXISTING means a log deleted during the run is not created again; logging stops
    // instead. The reparse flag opens a link itself rather than its target.
    if (!file.Open(s.realPath.c_str(), GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT) ||
        !file.Seek(0, FILE_END, nullptr))
    {
        s.active = false;
        return;
    }
    file.Write(s.buffer, s.used, nullptr);
    s.used = 0;
}

void DiagAppend(const char* text)
{
    DiagState& s = State();
    if (!s.buffer)
        return;
    size_t length = std::strlen(text);
    // A text longer than the room left goes out in pieces.
    while (length > 0)
    {
        if (s.used == kBufferSize)
            DiagFlush();
        // A failed flush leaves the buffer full and the log inactive; without this test the loop
        // would go on with no room left and never end.
        if (!s.buffer || !s.active)
            return;
        size_t piece = std::min(length, kBufferSize - s.used);
        std::memcpy(s.buffer + s.used, text, piece);
        s.used += piece;
        text += piece;
        length -= piece;
    }
}

// Takes a va_list so that DiagSection can pass on its own arguments. One call yields at most 2047
// characters; the rest is cut off.
void DiagPrintfV(const char* format, va_list args)
{
    char line[2048];
    std::vsnprintf(line, sizeof line, format, args);
    DiagAppend(line);
}

// Declared apart from its definition because GCC takes a trailing attribute only on a declaration;
// it lets the compiler check arguments against the format.
void DiagPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DiagPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DiagPrintfV(format, args);
    va_end(args);
}

unsigned Mb(uint64_t bytes)
{
    return unsigned(bytes >> 20);
}

// Rounds down: 6144 of 16384 gives 37. An unknown total of zero reports 0 instead of dividing by
// it.
unsigned FreePercent(const MachineMemory& info)
{
    if (info.total == 0)
        return 0;
    return unsigned(info.available * 100 / info.total);
}

// Linux can commit more than its limit, and the unsigned subtraction would then wrap to a huge
// number.
uint64_t CommitFree(const MachineMemory& info)
{
    return info.commitLimit > info.committed ? info.commitLimit - info.committed : 0;
}

// Video memory of the first card that reports it (amdgpu); zeros elsewhere.
struct VideoMemory
{
    uint64_t localFree = 0, localTotal = 0;
    uint64_t textureFree = 0, textureTotal = 0;
    uint64_t agpFree = 0, agpTotal = 0;
};

// The card reports no separate texture figure, so the texture fields repeat the local ones, and
// the AGP fields carry the GTT numbers. Usage above the total gives 0 free rather than a wrapped
// value.
VideoMemory QueryVideoMemory()
{
    VideoMemory memory;
    CardMemory card = ReadCardMemory();
    memory.localTotal = card.localTotal;
    memory.localFree = memory.localTotal > card.localUsed ? memory.localTotal - card.localUsed : 0;
    memory.textureTotal = memory.localTotal;
    memory.textureFree = memory.localFree;
    memory.agpTotal = card.gttTotal;
    memory.agpFree = memory.agpTotal > card.gttUsed ? memory.agpTotal - card.gttUsed : 0;
    return memory;
}

// Gives 0 when there is no kernel or no such setting, so the log can't tell a missing setting from
// a zero.
int32_t IntSetting(const char* name)
{
    bool found = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    return found ? value : 0;
}

void DiagWriteDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    unsigned long uptime = ReadUptimeSeconds();
    DiagPrintf("Date:   %02u.%02u.%u %u:%02u\r\n", unsigned(local.tm_mday), unsigned(local.tm_mon + 1),
               unsigned(local.tm_year + 1900), unsigned(local.tm_hour), unsigned(local.tm_min));
    // Hours run on past a day: 93784 seconds print as 26:03.
    DiagPrintf("Uptime: %lu:%02lu\r\n\r\n", uptime / 3600, uptime / 60 % 60);
}

void DiagWriteSettings()
{
    DiagPrintf("Game:        %u.%02u%s\r\n", 1u, unsigned(g_gameMinorVersion), "");
    const char* build = GetBuildText();
    // Without a build text the line falls back to the day this source was compiled.
    DiagPrintf("Build:       %s\r\n", build[0] ? build : "MorvainOreth " __DATE__);
    DiagPrintf("Screen:      %i x %i\r\n", IntSetting("gScreenSizeX"), IntSetting("gScreenSizeY"));
    DiagPrintf("Mip:         unit %i, object %i\r\n", IntSetting("dwStartMipUnits"), IntSetting("dwStartMip"));
    DiagPrintf("Shadow:      %i x %i\r\n", IntSetting("TXShadowMapFrame_X"), IntSetting("TXShadowMapFrame_Y"));
    DiagPrintf("Full screen: %s\r\n", IntSetting("gFullScreen") ? "yes" : "no");
    DiagPrintf("Sound:       %s\r\n\r\n", IntSetting("bNoSound") ? "no" : "yes");
}

// Matches known 64-bit names exactly, then 32-bit families by pattern: "i686" starts with "i" and
// contains "86", "armv7l" starts with "arm".
const char* ProcessorWidth(const char* machine)
{
    if (!std::strcmp(machine, "x86_64") || !std::strcmp(machine, "aarch64") || !std::strcmp(machine, "ppc64le") ||
        !std::strcmp(machine, "riscv64") || !std::strcmp(machine, "s390x"))
        return "64-bit";
    if (!std::strncmp(machine, "i", 1) && std::strstr(machine, "86"))
        return "32-bit";
    if (!std::strncmp(machine, "arm", 3))
        return "32-bit";
    return "unknown";
}

void DiagWriteSystem()
{
    SystemNames names = ReadSystemNames();
    unsigned major = 0, minor = 0, patch = 0;
    // Reading stops at the first part that doesn't fit, and numbers not reached stay 0: "5.4-x"
    // gives 5, 4 and 0.
    std::sscanf(names.release.c_str(), "%u.%u.%u", &major, &minor, &patch);
    DiagPrintf("%s %s %s (build %u)\r\n", names.sysname.c_str(), names.release.c_str(), names.version.c_str(), patch);
    DiagPrintf("Kernel version: %u.%u (Patch level: %u)\r\n\r\n", major, minor, patch);
    DiagPrintf("Processor: %s * %u\r\n", ProcessorWidth(names.machine.c_str()), ReadProcessorCount());
    std::string model = ReadProcessorModel();
    if (!model.empty())
        DiagPrintf("Model: %s\r\n", model.c_str());
    DiagAppend("\r\n");
}

void DiagWriteMemory()
{
    MachineMemory info = ReadMachineMemory();
    DiagPrintf("Memory free: %u %%\r\n", FreePercent(info));
    DiagPrintf("Physical:    %u / %u mb\r\n", Mb(info.available), Mb(info.total));
    DiagPrintf("PageFile:    %u / %u mb\r\n", Mb(info.swapFree), Mb(info.swapTotal));
    DiagPrintf("Virtual:     %u / %u mb\r\n", Mb(CommitFree(info)), Mb(info.commitLimit));
    DiagPrintf("Extended:    %u mb\r\n\r\n", 0u);
}

void DiagWriteVideoMemory()
{
    VideoMemory memory = QueryVideoMemory();
    DiagPrintf("Video local:   %u / %u mb\r\n", Mb(memory.localFree), Mb(memory.localTotal));
    DiagPrintf("Video texture: %u / %u mb\r\n", Mb(memory.textureFree), Mb(memory.textureTotal));
    DiagPrintf("Video AGP:     %u / %u mb\r\n\r\n", Mb(memory.agpFree), Mb(memory.agpTotal));
}

// Sound cards keep no hardware buffers that the system reports.
void DiagWriteSound()
{
    DiagPrintf("Sound memory:  %u / %u kb\r\n", 0u, 0u);
    DiagPrintf("Sound buffers: %u / %u\r\n", 0u, 0u);
}

// Without a preset folder this needs a live kernel, which OpenDiagnosticsLog checks before it
// calls. The expanded text is not stored.
std::string ExpandedDebugFolder()
{
    DiagState& s = State();
    if (!s.cachedFolder.empty())
        return s.cachedFolder;
    CString expanded;
    g_kernel->ExpandVariables(expanded, "$(DebugFolder)");
    return expanded.GetText();
}

struct FoundLog
{
    std::string path;
    uint64_t written; // FILETIME units
};

} // namespace

// Has minute resolution, so two starts within one minute get the same name. The "diag" prefix and
// ".log" ending must keep matching the pattern in DeleteOldDiagLogs, or old files would pile up.
std::string DiagLogFileName(const char* folder, const std::tm& local)
{
    CString name = FormatCString("%s\\diag%02u.%02u.%04u@%02u.%02u.log", folder, unsigned(local.tm_mday),
                                 unsigned(local.tm_mon + 1), unsigned(local.tm_year + 1900), unsigned(local.tm_hour),
                                 unsigned(local.tm_min));
    return name.GetText();
}

// Files in this folder are written once and appended to by one run, so the
// modification time orders them by run.
void DeleteOldDiagLogs(const char* realFolder)
{
    std::string folder = realFolder;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "/diag*.log").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    std::vector<FoundLog> logs;
    do
    {
        // In a do-while loop, continue jumps to the condition, so the next entry is still fetched.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // Joins the two halves into one number that sorts by time; the high half must be widened
        // before the shift.
        uint64_t written = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
        logs.push_back({folder + "/" + data.cFileName, written});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    if (logs.size() <= kLogsKept)
        return;
    // Newest first, with the path as tie-break so that equal times still give a fixed order.
    // Everything from index 4 on is deleted.
    std::sort(logs.begin(), logs.end(), [](const FoundLog& a, const FoundLog& b) {
        if (a.written != b.written)
            return a.written > b.written;
        return a.path > b.path;
    });
    for (size_t i = kLogsKept; i < logs.size(); ++i)
        DeleteFileA(logs[i].path.c_str());
}

void SetDiagnosticsFolder(const char* folder)
{
    State().cachedFolder = folder ? folder : "";
}

bool IsDiagnosticsLogActive()
{
    return State().active;
}

std::string GetDiagnosticsLogPath()
{
    return State().active ? State().realPath : std::string();
}

// Does nothing without a kernel, when a log is already active, or when bDiagnostic is missing or
// zero. If the file can't be created the log stays inactive and later calls write nothing.
void OpenDiagnosticsLog()
{
    DiagState& s = State();
    if (!g_kernel || s.active)
        return;
    bool found = false;
    if (g_kernel->GetIntVar("bDiagnostic", &found) == 0 || !found)
        return;

    std::string folder = ExpandedDebugFolder();
    std::string realFolder = ResolvePath(folder);
    DeleteOldDiagLogs(realFolder.c_str());

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    s.realPath = ResolvePath(DiagLogFileName(folder.c_str(), local));
    OsFile file;
    // A link at the name is replaced, never written through.
    if (!CreateInPlaceOfLink(file, s.realPath.c_str(), nullptr))
        return;
    file.Close();
    // Must come before the first text, since DiagAppend and DiagFlush drop everything while the
    // log is inactive.
    s.active = true;

    // If this fails the log counts as active but DiagAppend discards all text.
    s.buffer = static_cast<char*>(std::malloc(kBufferSize));
    s.used = 0;
    DiagAppend("================\r\n");
    DiagWriteDate();
    DiagWriteSettings();
    DiagWriteSystem();
    DiagWriteMemory();
    DiagWriteVideoMemory();
    DiagWriteSound();
    DiagAppend("================\r\n");
    DiagFlush();
    s.startTime = GetTickCount();
    DiagLogMemoryTick();
}

// Writes the elapsed time and current free memory, then flushes. 75000 ms after the start prints
// as 1:15. Each call also restarts the 10 s interval, so a section postpones the next regular
// line.
void DiagLogMemoryTick()
{
    DiagState& s = State();
    if (!s.active)
        return;
    uint32_t now = GetTickCount();
    s.lastMemoryLine = now;
    uint32_t seconds = (now - s.startTime) / 1000;
    DiagPrintf("\r\n%u:%02u\r\n", seconds / 60, seconds % 60);
    MachineMemory info = ReadMachineMemory();
    DiagPrintf("Free System memory: %u %% / %u / %u / %u / %u mb\r\n", FreePercent(info), Mb(info.available),
               Mb(info.swapFree), Mb(CommitFree(info)), 0u);
    VideoMemory video = QueryVideoMemory();
    DiagPrintf("Free Video memory: %u / %u / %u mb\r\n", Mb(video.localFree), Mb(video.textureFree),
               Mb(video.agpFree));
    // The graphics service's memory counters come with the graphics service.
    DiagPrintf("TotalTextureMem = %u; D3DBuffersMem = %u mb\r\n", g_totalTextureBytes >> 20, g_d3dBufferBytes >> 20);
    DiagPrintf("Sound free: %u kb / %u buffers\r\n", 0u, 0u);
    DiagFlush();
}

void DiagMainLoopTickAt(uint32_t nowMs)
{
    DiagState& s = State();
    // Unsigned subtraction holds across the wrap of the tick count: from 0xFFFFF000 to 0x2000 is
    // 12288 ms, so a line is due.
    if (s.active && nowMs - s.lastMemoryLine >= kMemoryLineInterval)
        DiagLogMemoryTick();
}

void DiagMainLoopTick()
{
    DiagMainLoopTickAt(GetTickCount());
}

// Frames the caller's text and a memory line between two rules. The memory line starts with its
// own line break, so the text needs none at its end.
void DiagSection(const char* format, ...)
{
    if (!State().active || !format)
        return;
    DiagAppend("\r\n----------------\r\n");
    va_list args;
    va_start(args, format);
    DiagPrintfV(format, args);
    va_end(args);
    DiagLogMemoryTick();
    DiagAppend("----------------\r\n");
    DiagFlush();
}

void CloseDiagnosticsLog()
{
    DiagState& s = State();
    // The section has to be written before the flag is cleared, or it would be dropped.
    if (s.active)
        DiagSection("Succesefully closed.\r\n");
    s.active = false;
    std::free(s.buffer);
    s.buffer = nullptr;
    s.used = 0;
}
