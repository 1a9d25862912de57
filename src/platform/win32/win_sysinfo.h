#pragma once
// What the machine says about itself: memory, video memory, the system's
// names, processors and uptime, and whether a debugger is attached. The one
// place that reads /proc, the DRM files, uname and sysinfo; the automatic
// graphics configuration and the diagnostics log ask here.

#include <cstdint>
#include <string>

// The video memory of the first DRM card that reports one, as "<N> MB";
// empty when no card reports its memory.
std::string ReadDisplayMemoryText();
// MemTotal of /proc/meminfo in bytes; 0 when it cannot be read.
uint64_t ReadPhysicalMemoryBytes();

// The parsers behind them, for any text of those files.
uint64_t ParseMemTotalBytes(const std::string& meminfo);
std::string DisplayMemoryTextFromBytes(uint64_t bytes);

// The figures of /proc/meminfo in bytes; 0 where a line is missing. available
// is MemAvailable, else MemFree.
struct MachineMemory
{
    uint64_t total = 0;
    uint64_t available = 0;
    uint64_t swapTotal = 0;
    uint64_t swapFree = 0;
    uint64_t commitLimit = 0;
    uint64_t committed = 0;
};
MachineMemory ReadMachineMemory();

// The first card's (card0) local video memory and its GTT, in bytes; 0 where
// the card does not report them (only amdgpu does).
struct CardMemory
{
    uint64_t localTotal = 0;
    uint64_t localUsed = 0;
    uint64_t gttTotal = 0;
    uint64_t gttUsed = 0;
};
CardMemory ReadCardMemory();

// The system's names as uname gives them; empty when it cannot be told.
struct SystemNames
{
    std::string sysname;
    std::string release;
    std::string version;
    std::string machine;
};
SystemNames ReadSystemNames();
// Seconds since the machine started; 0 when it cannot be told.
unsigned long ReadUptimeSeconds();
// Processors online; 0 when it cannot be told.
unsigned ReadProcessorCount();
// The first "model name" of /proc/cpuinfo; empty when there is none.
std::string ReadProcessorModel();

// True when a tracer is attached to this process (TracerPid of
// /proc/self/status).
bool IsDebuggerPresent();
