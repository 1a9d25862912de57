#pragma once
// The profile databases beside the effects in zptool profiles.

#include "kernel/zp_string.h"

#include <string>

class UnitsSession;
struct MRVSTATS;

// Line feeds as "\n", so one text stays on one line.
std::string ProfileLine(const CString& text);
// "stats name=value,..." of the non-zero entries.
void PrintProfileStats(const MRVSTATS& stats);
bool IsGameDataKind(const std::string& kind);
int ListGameData(UnitsSession& session, const std::string& kind);
int ShowGameData(UnitsSession& session, const std::string& kind, const std::string& id);
void PrintGameDataCounts(UnitsSession& session);
