#pragma once
// Small pieces shared by the profile readers of the units library: the end
// of a parser's input, the loader's file marker, localised texts and
// case-insensitive id keys.

#include "kernel/zp_string.h"

#include <cstdint>
#include <string>

class ZP_PARSER;
struct MRVEFFECT;
struct MRVSTATS;

bool IsProfileEnd(int32_t token);
// The loader's "#file" line before a file's text: the file's own lines
// count from the line after it.
void SkipProfileFileMarker(ZP_PARSER& parser);
// The localised text of an id (the id itself when the texts lack it).
CString ProfileText(const char* id);
// Whether the text service exists (localised keywords read nothing without).
bool HasProfileTexts();
// Lower-cased key of an id; null gives the empty key.
std::string ProfileKey(const char* id);
// Ids compare without regard to case; null equals empty.
bool SameProfileId(const char* a, const char* b);

// One line (joined with "\n") per non-zero stat, named modifier and flag:
// the text of prefix + keyword; empty texts add nothing.
void AppendBonusDescription(CString& out, const MRVSTATS& stats, const char* prefix);
// The effect's generated description after a line feed.
void AppendEffectDescription(CString& out, const MRVEFFECT& effect);
