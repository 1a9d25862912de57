#pragma once
// How the trace writes the values of the game's notices into a record's
// arguments: texts as they are (none as empty), units by their unique name
// (none as "none" or the word given), flags as 1 and 0.

#include "game/units/gmMRVUnit.h"

#include <string>

inline std::string TraceText(const char* text)
{
    return text ? text : "";
}

inline std::string TraceUnit(const MRVUNIT* unit, const char* none = "none")
{
    return unit ? std::string(unit->unitId.GetText()) : std::string(none);
}

inline std::string TraceUnit(const MRVUNIT& unit)
{
    return TraceText(unit.unitId.GetText());
}

inline const char* TraceFlag(bool flag)
{
    return flag ? "1" : "0";
}
