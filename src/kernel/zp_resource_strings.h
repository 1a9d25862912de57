#pragma once
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstddef>

// The resource-string table: ids of "system\resources.ini" and the file or
// font names they stand for.
struct ResourceStringRecord
{
    CString id;
    CString text;
};

// Reads the pairs of a resource-string text into the table: every bare word
// is an id and the next token its value; comments, preprocessor lines and
// other tokens are skipped. A repeated id (same case) logs
// "Dublicate string Id: " with the id and keeps its first value.
void ParseResourceStrings(const char* text, size_t length, CDynamicArray<ResourceStringRecord>& table);
// Fills the process table from the file once per process (until
// ClearResourceStrings); a missing file leaves it empty and logs a line.
// False when the file could not be read or the table was already filled.
bool LoadResourceStrings(const char* fileName);
// The text of the first id equal to the given one regardless of case; null
// for a null id or when none is.
const char* GetResourceString(const char* id);
// Empties the table and allows one more load.
void ClearResourceStrings();

