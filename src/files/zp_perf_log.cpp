/*
 * Adds up time and byte counts for each file extension and turns them into a text log. Timings
 * stay in raw performance-counter ticks in the records; they become milliseconds only when the
 * text is built. The table hands out a record for a name, BeginTiming and EndTiming bracket a call
 * on it, and WritePerfExtLog formats the table, empties it and then writes the file. Record
 * pointers must not be used after that.
 */
#include "files/zp_perf_log.h"

#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_time.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

uint64_t PerfCounterNow()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return uint64_t(now.QuadPart);
}

void AppendLine(CString& out, const char* extension, uint64_t ticks, uint64_t ticksPerMs, uint64_t read,
                uint64_t written)
{
    char line[512];
    // Both divisions round down: 25000 ticks at 10000 ticks per ms print as 2 ms, and 1048575
    // bytes as 0 Mbytes. The divisor must not be zero; FormatPerfExtLog sees to that.
    std::snprintf(line, sizeof line,
                  "%16s: %" PRIu64 " (%" PRIu64 " ms), %" PRIu64 " bytes read (%" PRIu64 " Mbytes), %" PRIu64
                  " bytes written (%" PRIu64 " Mbytes)\r\n",
                  extension, ticks, ticks / ticksPerMs, read, read / 0x100000, written, written / 0x100000);
    out += line;
}

} // namespace

void ZPExtStats::BeginTiming()
{
    startStamp = PerfCounterNow();
}

void ZPExtStats::EndTiming()
{
    // A record holds one start stamp, so timed stretches on the same record must not nest or
    // overlap.
    time += PerfCounterNow() - startStamp;
}

CString ExtensionOfName(const char* name)
{
    if (!name)
        return CString();
    const char* dot = nullptr;
    for (const char* p = name; *p; ++p)
    {
        // A separator forgets dots seen earlier: "data.v1/readme" gives an empty result,
        // "a.tar.gz" gives ".gz".
        if (*p == '\\' || *p == '/')
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    return dot ? CString(dot) : CString();
}

ZPExtStats* ZPExtStatsTable::Find(const char* extension) const
{
    // Null and "" find the same record, the one for names without an extension.
    const char* wanted = extension ? extension : "";
    for (uint32_t i = 0; i < m_records.GetCount(); ++i)
        if (TextCompareNoCase(m_records[i]->extension.GetText(), wanted) == 0)
            return m_records[i];
    return nullptr;
}

ZPExtStats* ZPExtStatsTable::FindOrAdd(const char* extension)
{
    if (ZPExtStats* found = Find(extension))
        return found;
    auto* record = new ZPExtStats;
    if (extension && *extension)
        record->extension = extension;
    m_records.AppendPtr(record);
    return record;
}

CString FormatPerfExtLog(const ZPExtStatsTable& table, uint64_t frequency)
{
    std::vector<const ZPExtStats*> sorted;
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        sorted.push_back(table[i]);
    // Extensions are unique in the table, so the tie-break leaves no two records equal and the
    // order does not depend on the sort.
    std::sort(sorted.begin(), sorted.end(), [](const ZPExtStats* a, const ZPExtStats* b) {
        if (a->time != b->time)
            return a->time > b->time;
        return TextCompareNoCase(a->extension.GetText(), b->extension.GetText()) < 0;
    });
    // A counter slower than 1 kHz still gives whole milliseconds.
    uint64_t ticksPerMs = frequency / 1000 ? frequency / 1000 : 1;
    CString out;
    uint64_t totalTime = 0;
    uint64_t totalRead = 0;
    uint64_t totalWritten = 0;
    for (const ZPExtStats* record : sorted)
    {
        AppendLine(out, record->extension.GetText(), record->time, ticksPerMs, record->bytesRead,
                   record->bytesWritten);
        totalTime += record->time;
        totalRead += record->bytesRead;
        totalWritten += record->bytesWritten;
    }
    // Its milliseconds come from the summed ticks, so they can exceed the sum of the rounded rows.
    // An empty table still gets this line, with zeros.
    AppendLine(out, "--- Summary ---", totalTime, ticksPerMs, totalRead, totalWritten);
    return out;
}

bool WritePerfExtLog(ZPExtStatsTable& table, const char* debugFolder)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    CString text = FormatPerfExtLog(table, uint64_t(frequency.QuadPart));
    table.Clear();

    std::string folder = debugFolder ? debugFolder : "";
    std::string real = ResolvePath(folder + "\\PerfExt.log");
    std::string reason;
    if (!ReplaceFileContents(real.c_str(), text.GetText(), text.GetLength(), &reason))
    {
        LogWarning("Io: cannot write \"%s\"", real.c_str());
        LogWarning("Io: %s", reason.c_str());
        return false;
    }
    return true;
}
