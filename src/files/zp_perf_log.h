#pragma once
// Per-extension file statistics of the file service: the rule flags of
// "system\packfile.ini" and the time and bytes of opens, reads and writes,
// written to "PerfExt.log" at shutdown.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

// Rule flags of an extension.
constexpr uint32_t ZP_EXT_RULE_NO_ARCHIVES = 0x1;
constexpr uint32_t ZP_EXT_RULE_NO_LOOSE_FILES = 0x2;

struct ZPExtStats
{
    CString extension; // with its leading ".", empty for names without one
    uint32_t ruleFlags = 0;
    uint64_t time = 0; // performance-counter ticks of the timed calls
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
    uint64_t startStamp = 0;

    void BeginTiming();
    // Adds the ticks since BeginTiming to the time.
    void EndTiming();
};

// The extension of a name: from the last "." of its last component ('\' or
// '/' separate components); empty when that component has no ".".
CString ExtensionOfName(const char* name);

// One record per extension (compared without regard to ASCII case), kept at a
// fixed address from its first use until Clear.
class ZPExtStatsTable
{
public:
    ZPExtStatsTable() = default;
    ZPExtStatsTable(const ZPExtStatsTable&) = delete;
    ZPExtStatsTable& operator=(const ZPExtStatsTable&) = delete;

    ZPExtStats* Find(const char* extension) const;
    ZPExtStats* FindOrAdd(const char* extension);
    // The record of the name's extension, created on first use.
    ZPExtStats* ForName(const char* name) { return FindOrAdd(ExtensionOfName(name).GetText()); }

    uint32_t GetCount() const { return m_records.GetCount(); }
    ZPExtStats* operator[](uint32_t i) const { return m_records[i]; }
    void Clear() { m_records.RemoveAll(); }

private:
    OwningPtrArray<ZPExtStats> m_records;
};

// The log's lines, CR LF each: the records by time, largest first (equal
// times by extension), then the "--- Summary ---" line of the totals.
// Milliseconds are ticks / (frequency / 1000).
CString FormatPerfExtLog(const ZPExtStatsTable& table, uint64_t frequency);

// Writes "PerfExt.log" into the folder (an engine name; the file replaces
// an older one through a temporary name) with the performance counter's
// frequency, then empties the table. False when the file cannot be written;
// the table is emptied all the same.
bool WritePerfExtLog(ZPExtStatsTable& table, const char* debugFolder);
