// The quest-script interpreter: a run over a private copy of the text, the
// network refusals, quiet runs, the trace lines, suspension and the script
// errors with their line numbers; and the four argument readers.

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVQuestRun.h"

#include "kernel/zp_attr.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The test is on spelling alone: "0x1F" passes and so does "0xZZ", while a bare "0x" fails for
// want of a third character. The checks run left to right, so a short text such as "0" stops at
// its terminator.
bool IsHexWord(const char* text)
{
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2] != '\0';
}

// The context item a "$name" token names; "unknown parameter" otherwise.
int32_t FindReference(ZP_PARSER& parser, MRVQUEST& quest)
{
    const char* text = parser.GetTokenText();
    // The "+ 1" steps over the "$", since the context knows its items by the bare name. The token
    // must still be the parser's last one, so callers come here before reading on.
    const int32_t index = quest.state.Context().Find(text + 1);
    if (index < 0)
        ThrowScriptError("unknown parameter '%s'", text);
    return index;
}

} // namespace

CString ReadQuestStringArg(ZP_PARSER& parser, MRVQUEST& quest)
{
    const int32_t id = parser.GetToken();
    if (id == STRING)
        return CString(parser.GetTokenText());
    if (id == TOKEN_DOLLAR_WORD)
    {
        const int32_t index = FindReference(parser, quest);
        return CString(quest.state.Context().GetStringAt(index, parser.GetTokenText()));
    }
    ThrowScriptError("'%s' is not a STRING", parser.GetTokenText());
}

int32_t ReadQuestIntArg(ZP_PARSER& parser, MRVQUEST& quest)
{
    // The value is taken first and judged afterwards by the token it came from. A hex word is
    // accepted by its spelling, whatever id the parser gave it, and a "$name" is looked up in the
    // quest's context instead.
    const int32_t value = parser.GetInt();
    const int32_t id = parser.GetLastToken();
    if (id == NUMBER || IsHexWord(parser.GetTokenText()))
        return value;
    if (id == TOKEN_DOLLAR_WORD)
        return quest.state.Context().GetIntAt(FindReference(parser, quest), parser.GetTokenText());
    ThrowScriptError("'%s' is not an INTEGER", parser.GetTokenText());
}

float ReadQuestFloatArg(ZP_PARSER& parser, MRVQUEST& quest)
{
    const float value = parser.GetFloat();
    const int32_t id = parser.GetLastToken();
    // Whole and fractional numbers both pass. Unlike the integer reader, this one has no hex test.
    if (id == NUMBER || id == FLOAT_NUMBER)
        return value;
    if (id == TOKEN_DOLLAR_WORD)
        return quest.state.Context().GetFloatAt(FindReference(parser, quest), parser.GetTokenText());
    ThrowScriptError("'%s' is not an FLOAT", parser.GetTokenText());
}

bool ReadQuestBoolArg(ZP_PARSER& parser, MRVQUEST& quest)
{
    const int32_t value = parser.GetInt();
    const int32_t id = parser.GetLastToken();
    const char* text = parser.GetTokenText();
    if (id == NUMBER || IsHexWord(text))
        return value != 0;
    if (id == TOKEN_DOLLAR_WORD)
        return quest.state.Context().GetIntAt(FindReference(parser, quest), text) != 0;
    // A word or quoted string is not refused here: true, yes and on count in any letter case, and
    // any other word reads as false, so "off" and "maybe" give the same result.
    if (id == UNKNOWN || id == STRING)
        return strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0 || strcasecmp(text, "on") == 0;
    ThrowScriptError("'%s' is not an BOOL", text);
}

// ---------------------------------------------------------------------------
// The run's helpers

void QuestRun::Open()
{
    if (parser.GetToken() != OPEN_BRACKET)
        ThrowScriptError("missing '('");
}

void QuestRun::Next()
{
    if (parser.GetToken() != COMMA)
        ThrowScriptError("missing ')'");
}

void QuestRun::Close()
{
    if (parser.GetToken() != CLOSE_BRACKET)
        ThrowScriptError("missing ')'");
}

bool QuestRun::More()
{
    // The bracket is consumed when this returns false, so a caller must not call Close() after it.
    // Close() is for lists whose last argument was read without More().
    const int32_t id = parser.GetToken();
    if (id == COMMA)
        return true;
    if (id != CLOSE_BRACKET)
        ThrowScriptError("missing ')'");
    return false;
}

int32_t QuestRun::Peek()
{
    const int32_t id = parser.GetToken();
    parser.UngetToken();
    return id;
}

bool QuestRun::Trace()
{
    // The trace shows the script text from the keyword up to the parser's current position, so it
    // has to be called once the arguments are read and before anything else is.
    const char* end = parser.GetPosition();
    const std::string text(commandStart, end && end > commandStart ? size_t(end - commandStart) : 0);
    LogTrace("%04d .    %s", quest.state.runSerial, text.c_str());
    return !(quiet && commandQuiet);
}

bool QuestRun::Core(const char* operation, const QuestCallArgs& args)
{
    return GetQuestCore().Call(operation, args);
}

bool QuestRun::Call(const QuestCallArgs& args)
{
    return Core(command ? command->operation : nullptr, args);
}

const char* QuestRun::Rest() const
{
    const char* position = parser.GetPosition();
    return position ? position : "";
}

void QuestRun::TakeSeparator()
{
    // Anything else stays unread, with the blanks and line breaks before it.
    const char* before = parser.GetPosition();
    // The line number goes back together with the position. With the position alone, line breaks
    // passed while looking for ";" would be counted twice and later errors would name too high a
    // line.
    const int32_t line = parser.GetLineNumber();
    if (parser.GetToken() != SEPARATOR)
    {
        parser.SetPosition(before);
        parser.SetLineNumber(line);
    }
}

// ---------------------------------------------------------------------------
// A run

bool GMMRV_ARENA_SCENE::ExecuteQuestScript(const char* text, HexmapQuest* quest)
{
    if (!quest)
        return false;
    // Cleared before the text is checked, so a call with no text also leaves the quest without an
    // old hold.
    quest->state.holdState = 0;
    if (!text)
        return false;
    // The parser is made on the first run and kept with its keywords registered; later runs only
    // give it a new text.
    if (!QuestParser)
    {
        QuestParser = std::make_shared<ZP_PARSER>();
        RegisterQuestCommands(*QuestParser);
    }
    ZP_PARSER& parser = *QuestParser;
    // The run reads its own copy: the quest's texts may change under it.
    const std::string copy(text);
    // The parser works on the copy's characters, so the copy must stay alive and unchanged until
    // SetText(nullptr, 0) detaches it, as the normal end and the script error path both do.
    parser.SetText(copy.c_str(), -1);
    parser.SetLineMode(true);
    QuestCore& core = GetQuestCore();
    QuestRun run{*this, *quest, parser};
    run.network = core.IsNetworkGame();
    run.quiet = core.IsQuietTurn();
    try
    {
        for (;;)
        {
            const int32_t id = parser.GetToken();
            if (id == TOKEN_END)
                break;
            // The parser already stands behind the keyword, so its start is found by stepping back
            // the token's length.
            run.commandStart = parser.GetPosition() - parser.GetTokenLength();
            if (run.network && id != SEPARATOR && !IsQuestCommandNetworkAllowed(id))
            {
                parser.Warning("script comand '%s' is unsupported in multiplayer", parser.GetTokenText());
                // Only the keyword is dropped. The loop goes on with the tokens after it,
                // arguments included, and puts each through the same tests.
                continue;
            }
            // Tokens outside the command range, such as separators, are passed over without an
            // error.
            if (id < QUEST_COMMAND_FIRST || id > QUEST_COMMAND_LAST)
                continue;
            ExecuteQuestCommand(run, id);
            if (run.ended)
                break;
        }
    }
    catch (const GMMRV_SCRIPT_EXCEPTION& error)
    {
        // A failed script must not stay suspended, so its hold is cleared. What earlier commands
        // did is not undone here. The message is built before the text is detached, while the
        // parser still has the failing line.
        quest->state.holdState = 0;
        ScriptErrorBox("Error in script '%s' at %d : %s", quest->name.GetText(), parser.GetLineNumber(),
                       error.message.GetText());
        parser.SetText(nullptr, 0);
        return false;
    }
    parser.SetText(nullptr, 0);
    return true;
}
