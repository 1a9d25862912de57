/*
 * Stateless helpers the profile readers share for ending a parse, stepping over a file marker,
 * looking up texts and matching ids without case.
 */
#include "game/units/gmMRVProfileReading.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"


bool IsProfileEnd(int32_t token) { return token == TOKEN_END || token == END_OF_DATA; }

void SkipProfileFileMarker(ZP_PARSER& parser)
{
    parser.GetToken();
    // A token that is not the separator already belongs to the profile, so it goes back for the
    // caller.
    if (parser.GetToken() != SEPARATOR)
        parser.UngetToken();
    parser.SetLineNumber(0);
}

CString ProfileText(const char* id) { return CString(TranslateText(id ? id : "", "")); }

bool HasProfileTexts() { return g_translate != nullptr; }

std::string ProfileKey(const char* id)
{
    std::string key = id ? id : "";
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

bool SameProfileId(const char* a, const char* b) { return TextEqualNoCase(a, b); }
