#pragma once
// The scrolling briefing text of a mission, read from its briefing file
// "resources/briefing/<name>.ini".

#include "kernel/zp_string.h"

class GMMRVCORE;

// The first "scrolltext" (the text itself) or "textid" (translated) of the
// briefing; false, the text unchanged, for no name, a file that cannot be
// read or one with neither.
bool ReadBriefingScrollText(const char* briefingName, CString& text);
// The briefing text of a mission scene or saved game, by its header.
bool ReadMissionBriefingText(const char* fileName, GMMRVCORE* core, CString& text);
