#pragma once
// The diagnostics log: with the setting bDiagnostic on, a second log for
// support, one file per run in the debug folder, named by the start date and
// time ("diagDD.MM.YYYY@hh.mm.log"). It opens with a snapshot of the machine
// (as the platform layer reads it), then gets a memory line every 10 s,
// titled sections from the game and a closing line. Lines are buffered and
// appended at fixed points, so the file is readable after a crash.
//
// Start-up calls OpenDiagnosticsLog() right after the kernel exists, the main
// loop calls DiagMainLoopTick() every frame, and start-up calls
// CloseDiagnosticsLog() after shutdown. Main thread only.

#include <cstdint>
#include <ctime>
#include <string>

void OpenDiagnosticsLog();
void DiagLogMemoryTick();
// Writes the memory line when at least 10000 ms passed since the last one.
void DiagMainLoopTick();
void DiagSection(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CloseDiagnosticsLog();

// The debug folder as start-up expanded it (engine form); used instead of
// expanding "$(DebugFolder)" again.
void SetDiagnosticsFolder(const char* folder);

bool IsDiagnosticsLogActive();
// The real path of the open log; empty while closed.
std::string GetDiagnosticsLogPath();

// The log's name for a start at the given local time, in the engine form.
std::string DiagLogFileName(const char* folder, const std::tm& local);
// Keeps the four newest "diag*.log" files of a real folder and deletes the
// rest.
void DeleteOldDiagLogs(const char* realFolder);
// DiagMainLoopTick with the clock given, for tests.
void DiagMainLoopTickAt(uint32_t nowMs);
