#pragma once
// The crash report. A fault (SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGSYS, a
// reported SIGFPE) or a refused memory request writes "MorvainOreth.dmp", a
// text report (signal, backtrace, registers, then the run's version, build and
// start-time texts), and "DxDiag.txt" (the machine, from /proc) into the
// report folder, tells the player on stderr which files to send, runs the
// restore hook (the desktop gamma) and ends the process with exit code -1
// (255). Integer division by zero and the floating-point division, overflow
// and underflow faults are not reported: they take the system's default.
//
// Start-up calls InstallCrashHandlers() first thing in main; the report then
// goes to the program folder. It hands over what the report needs of the
// layers above: the heap's out-of-memory state (SetCrashOutOfMemoryQuery), and
// the heap's fatal failures end through CrashReportFatal. Right after
// SFLogVersion it moves the report to the user folder with the kernel's
// version texts (CrashReportSetFolder).

#include <cstdint>

// Idempotent. False when a handler could not be installed.
bool InstallCrashHandlers();
// Puts the default handlers back.
void RemoveCrashHandlers();

// The report folder (a real path) and the three texts appended to a report.
// A report left by an earlier run is kept as "MorvainOreth.previous.dmp" (and
// "DxDiag.previous.txt"), so the new start does not lose it before the
// player could send it.
void CrashReportSetFolder(const char* realFolder, const char* versionText, const char* buildText,
                          const char* startText);
// Whether a memory request was refused, for the report's "Out of memory"
// line; it must be safe inside a signal handler. Null: never.
using CrashOutOfMemoryQuery = bool (*)();
void SetCrashOutOfMemoryQuery(CrashOutOfMemoryQuery query);

// Writes the report of a fatal failure outside a signal (a refused memory
// request when outOfMemory) and ends the process as a fault does.
[[noreturn]] void CrashReportFatal(bool outOfMemory);

// Called from the handler before the process ends; it must be safe inside a
// signal handler (no allocation, no locks). The gamma code registers here;
// null removes it.
using CrashRestoreHook = void (*)();
void SetCrashRestoreHook(CrashRestoreHook hook);

// Whether a signal with this si_code is reported (false: passed on).
bool CrashIsReported(int signal, int code);

// The real paths a crash writes now.
const char* CrashReportPath();
const char* CrashDxDiagPath();

// The name kept for the last run's report.
constexpr const char* CRASH_DUMP_NAME = "MorvainOreth.dmp";
constexpr const char* CRASH_DUMP_PREVIOUS_NAME = "MorvainOreth.previous.dmp";
constexpr const char* CRASH_DXDIAG_NAME = "DxDiag.txt";
constexpr const char* CRASH_DXDIAG_PREVIOUS_NAME = "DxDiag.previous.txt";
