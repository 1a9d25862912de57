/*
 * Turns the command line into the fields of a StartParams. The text is first cut into arguments,
 * then walked once from left to right, where an option may take the argument after it. Parsing
 * adds to what the object already holds, so a fresh reading needs Clear first. It leaves
 * pendingMoves and the restart fields alone.
 */
#include "kernel/zp_start_params.h"

#include "platform/win32/win_files.h"

#include <cstring>
#include <string>

void StartParams::Clear()
{
    startMode = 0;
    startArgument = CString();
    extraItems.RemoveAll();
    pendingMoves.RemoveAll();
    restart = false;
    restartArguments.RemoveAll();
    keepFrame = false;
    installRequested = false;
}

// The list is kept afterwards, so a second call tries the same moves again until Clear empties it.
void StartParams::ExecutePendingMoves()
{
    for (const PendingMove& move : pendingMoves)
        MoveFileA(move.from.GetText(), move.to.GetText());
}

StartParams& GetStartParams()
{
    static StartParams s_params;
    return s_params;
}

// For -s "my map"x "" the result is three arguments: -s, my mapx and an empty one. A quote left
// open runs to the end of the text, and a backslash is an ordinary character.
CDynamicArray<CString> SplitCommandLine(const char* text)
{
    CDynamicArray<CString> args;
    if (!text)
        return args;
    std::string current;
    // Kept apart from current being empty, so that "" still counts as an argument.
    bool inArgument = false;
    bool quoted = false;
    for (const char* p = text; *p; ++p)
    {
        char c = *p;
        if (c == '"')
        {
            quoted = !quoted;
            inArgument = true;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
        {
            if (inArgument)
                args.Add(CString(current.c_str()));
            current.clear();
            inArgument = false;
            continue;
        }
        current += c;
        inArgument = true;
    }
    if (inArgument)
        args.Add(CString(current.c_str()));
    return args;
}

namespace {

struct ModeToken
{
    const char* token;
    int32_t code;
};

// Tokens are matched whole and by case, so -e does not catch -em and the order of the rows is
// free.
const ModeToken kModeTokens[] = {
    {"-e", START_MODE_EDITOR},           {"-em", START_MODE_EDITOR_MODAL},   {"-s", START_MODE_SINGLE},
    {"-c", START_MODE_CAMPAIGN},         {"-h", START_MODE_HOTSEAT},         {"-mc", START_MODE_MULTIPLAYER},
    {"-mj", START_MODE_CONNECT},         {"+connect", START_MODE_JOIN_INVITE}, {"+reconnect", START_MODE_JOIN_RESTART},
    {"-l", START_MODE_LOADGAME},         {"-openautomate", START_MODE_OPENAUTOMATE},
};

} // namespace

// For -i a -s map1 the loop adds a to extraItems, then sets startMode to START_MODE_SINGLE and
// startArgument to map1. Unknown arguments are skipped, and a later mode replaces an earlier one.
void ParseCommandLineArgs(StartParams& params, const CDynamicArray<CString>& args)
{
    uint32_t count = args.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* token = args[i].GetText();
        if (std::strcmp(token, "-i") == 0)
        {
            if (i + 1 < count)
                params.extraItems.Add(args[++i]);
            continue;
        }
        if (std::strcmp(token, "-install") == 0)
        {
            params.installRequested = true;
            continue;
        }
        for (const ModeToken& mode : kModeTokens)
        {
            if (std::strcmp(token, mode.token) != 0)
                continue;
            params.startMode = mode.code;
            // Whatever follows is the argument, even another option.
            params.startArgument = i + 1 < count ? args[++i] : CString("");
            if (mode.code == START_MODE_EDITOR || mode.code == START_MODE_EDITOR_MODAL)
                params.keepFrame = true;
            break;
        }
    }
}

void ParseCommandLine(StartParams& params, const char* text)
{
    ParseCommandLineArgs(params, SplitCommandLine(text));
}

// The editor modes, START_MODE_OPENAUTOMATE and 0 have no name here, so a caller must be ready for
// null.
const char* GetStartModeName(int32_t code)
{
    switch (code)
    {
    case START_MODE_SINGLE: return "Single";
    case START_MODE_HOTSEAT: return "Hotseat";
    case START_MODE_LOADGAME: return "Loadgame";
    case START_MODE_MULTIPLAYER: return "Multiplayer";
    case START_MODE_CONNECT: return "Connect";
    case START_MODE_JOIN_INVITE: return "JoinInvite";
    case START_MODE_REPLAY: return "Replay";
    case START_MODE_CAMPAIGN: return "Campaign";
    case START_MODE_JOIN_RESTART: return "JoinRestart";
    default: return nullptr;
    }
}
