// Briefing texts.

#include "game/core/gmMRVBriefing.h"

#include "game/core/saves/gmMRVSaveInfo.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"

#include <string>

namespace {

// Fetches the scrolling text of a briefing with the script parser. ReadMissionBriefingText takes
// the briefing's name from a save header and passes it to ReadBriefingScrollText, which stops at
// the first known keyword.
enum BriefingToken : int32_t
{
    BRIEFING_SCROLLTEXT = 50,
    BRIEFING_TEXTID = 51,
};

} // namespace

bool ReadBriefingScrollText(const char* briefingName, CString& text)
{
    if (!briefingName)
        return false;
    const std::string file = std::string("resources/briefing/") + briefingName + ".ini";
    ZP_PARSER parser(true);
    parser.AddKeyword(BRIEFING_SCROLLTEXT, "scrolltext", "BRIEFING_SCROLLTEXT");
    parser.AddKeyword(BRIEFING_TEXTID, "textid", "BRIEFING_TEXTID");
    parser.SetLineMode(true);
    char* buffer = nullptr;
    if (!parser.LoadFile(file.c_str(), &buffer, true))
        return false;
    bool found = false;
    for (;;)
    {
        const int32_t token = parser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        // Unknown words are skipped, not refused, so other entries may stand before the text.
        if (token != BRIEFING_SCROLLTEXT && token != BRIEFING_TEXTID)
            continue;
        // A keyword with nothing after it yields an empty text and still counts as found.
        const int32_t value = parser.GetToken();
        const CString word = value == TOKEN_END || value == END_OF_DATA ? CString() : CString(parser.GetTokenText());
        text = token == BRIEFING_SCROLLTEXT ? word : CString(TranslateText(word.GetText(), word.GetText()));
        found = true;
        break;
    }
    // Each way out of the loop is a break, so the buffer from LoadFile is released whether or not
    // a text was found.
    MemFree(buffer);
    return found;
}

bool ReadMissionBriefingText(const char* fileName, GMMRVCORE*, CString& text)
{
    SaveInfo info;
    if (!ReadSaveInfo(fileName, info))
        return false;
    return ReadBriefingScrollText(info.briefing.GetText(), text);
}
