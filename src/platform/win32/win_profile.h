#pragma once
// The Windows profile (INI) reads the engine makes. The file name goes through
// the case-insensitive path resolver; relative names are relative to the
// working folder. The file is read afresh by every call; nothing is written.
//
// File rules, as Windows reads them: "[name]" opens a section; "key=value"
// lines belong to the last section opened; section and key names compare
// without regard to ASCII case and the first of equal names wins; blanks
// around names and values are dropped, as is one pair of matching quotes
// around a value. Lines before the first section, blank lines and lines that
// begin with ';' are not part of any section. A UTF-8 byte-order mark and CR
// LF line ends are accepted.

#include "platform/win32/win_types.h"

// The value of the key, else the default (null = ""; trailing blanks of the
// default are dropped). A null section lists every section name and a null
// key every key name of the section, each NUL-terminated, with a second NUL at
// the end. Returns the characters stored without the final NUL; a value cut to
// the buffer gives size - 1, a cut list size - 2 (Windows' rules).
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);

// The key's value read as a number: blanks, an optional sign, then "0x", "0o"
// or "0b" for base 16, 8 or 2, else decimal, up to the first character that is
// not a digit ("12abc" gives 12, "abc" 0). A missing or empty value gives the
// default. Negative numbers come back in two's complement.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName);

// Every line of the section, each NUL-terminated, a second NUL at the end: a
// line with '=' as "key=value" (blanks around both dropped), any other line as
// it stands (blanks dropped). Only whole lines are stored; when the section
// does not fit, the result is size - 2. Returns the characters stored without
// the final NUL.
DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName);
