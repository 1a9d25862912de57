#pragma once
// The profile databases beside the effects in zptool profiles.

#include "kernel/zp_string.h"

#include <cstdint>
#include <string>

class UnitsData;
class gmMRVUnitDescDatabase;
class gmMRVUnitVoiceDatabase;
struct UnitNameLists;
struct MRVVOICEOVERRECORD;
struct MRVGEISRECORD;
template <class T>
class CDynamicArray;
struct MRVUNITDESC;
struct MRVSTATS;

// Line feeds as "\n", so one text stays on one line.
std::string ProfileLine(const CString& text);
// The "<field> <value>" lines of profiles show: a text on one line, a
// number, a flag as 0 or 1.
void ProfileText(const char* field, const CString& value);
void ProfileInt(const char* field, int32_t value);
void ProfileFlag(const char* field, bool value);
// "stats name=value,..." of the non-zero entries.
void PrintProfileStats(const MRVSTATS& stats);
bool IsGameDataKind(const std::string& kind);
int ListGameData(UnitsData& session, const std::string& kind);
int ShowGameData(UnitsData& session, const std::string& kind, const std::string& id);
void PrintGameDataCounts(UnitsData& session);
// The "<keyword> <value>" lines of a unit description, then its items,
// event voices, body sets and non-zero stats.
void ShowUnitDesc(const MRVUNITDESC& desc);
// "scheme <slot> <name> dex <w> int <w> str <w> agi <w> vit <w>" of the slot
// of that name ("all": every slot).
int ShowSchemes(const gmMRVUnitDescDatabase& db, const std::string& name);
// Voice profiles, name lists, the voice-over and interface sound tables.
void ListVoices(const gmMRVUnitVoiceDatabase& db);
int ShowVoices(const gmMRVUnitVoiceDatabase& db, const std::string& id);
void ListNames(const UnitNameLists& lists);
int ShowNames(const UnitNameLists& lists, const std::string& id);
void ShowVoiceOver(const CDynamicArray<MRVVOICEOVERRECORD>& table);
void ShowGeis(const CDynamicArray<MRVGEISRECORD>& table);
