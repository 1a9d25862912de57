#pragma once
// One run of a quest script as its commands see it: the quest and scene,
// the parser over the run's own copy of the text, the network and quiet
// flags, and the argument reading every command shares; and the command
// table that says, for each command, how its arguments are read and what
// it asks for.

#include "game/scene/gmMRVQuest.h"

#include "kernel/zp_string.h"

#include <cstdint>
#include <span>
#include <string_view>

class GMMRV_ARENA_SCENE;
class ZP_PARSER;
struct QuestRun;

// What a command does beyond reading its arguments and asking the core for
// its operation with them, given the arguments as read (defaults and fixed
// values in place). It runs after the trace line, and not in a quiet run
// when the command is one a quiet run leaves out.
using QuestCommandHandler = void (*)(QuestRun& run, QuestCallArgs& args);

// One command of the quest-script language.
struct QuestCommandInfo
{
    int32_t id;
    const char* keyword;
    const char* tokenName;
    // Runs in network games.
    bool net;
    // A quiet run leaves it out but for its trace line.
    bool quiet;
    // Its arguments (QuestSignature).
    const char* signature;
    // The core operation it asks for, null for none.
    const char* operation;
    // Null: the operation is asked with the arguments as read.
    QuestCommandHandler handler;
    // The command that "wrong arg for %s" names, when not the keyword.
    const char* targetErrorName = nullptr;
};

// The commands, in id order.
std::span<const QuestCommandInfo> GetQuestCommands();

// A command's arguments as its table row writes them, one item a value,
// separated by blanks: a letter for the kind, then "=value" for the default
// of an optional one or the value of a fixed one.
//   S text, I integer, F real, B flag (true, yes, on or a number not 0),
//   Y an integer passed on as a flag (not 0), N a literal number (no
//   reference; when optional, read only when a number follows), E a quoted
//   string only, U a hex (integer) or a unit's unique name (text), L a
//   camera lock: a time or a camera id (passed as the id, then the time),
//   T a camera target: a hex, a unit name or a plain word (passed as the
//   name, then the hex).
// The items after "[" are optional, each read when "," follows the one
// before; the items after ":" are not read but passed after the others. A
// lone "-" is a bare keyword without parentheses.
struct QuestSignatureItem
{
    char kind = 0;
    // The default or fixed value; empty for the kind's own default.
    std::string_view value;
};
struct QuestSignature
{
    static constexpr uint32_t kMaxItems = 12;
    bool bare = false;
    // The items read from the script, the first `required` of them always.
    uint32_t required = 0;
    uint32_t count = 0;
    // With the fixed ones.
    uint32_t total = 0;
    QuestSignatureItem items[kMaxItems];
};
// False for a text that breaks the rules above (an unknown kind, a value
// that does not read as its kind, a required item with a default, a fixed
// one without its value, too many items).
bool ParseQuestSignature(const char* text, QuestSignature& out);

CString ReadQuestStringArg(ZP_PARSER& parser, MRVQUEST& quest);
int32_t ReadQuestIntArg(ZP_PARSER& parser, MRVQUEST& quest);
float ReadQuestFloatArg(ZP_PARSER& parser, MRVQUEST& quest);
bool ReadQuestBoolArg(ZP_PARSER& parser, MRVQUEST& quest);

struct QuestRun
{
    GMMRV_ARENA_SCENE& scene;
    MRVQUEST& quest;
    ZP_PARSER& parser;
    bool network = false;
    bool quiet = false;
    // The start of the command's keyword in the text (for the trace line).
    const char* commandStart = nullptr;
    // The command being run.
    const QuestCommandInfo* command = nullptr;
    // Set by the command that is quiet-skippable.
    bool commandQuiet = false;
    // How many of the command's arguments the script gave (optional ones
    // included; the rest have their defaults).
    uint32_t argsGiven = 0;
    // A suspension or an ending command ends the run.
    bool ended = false;

    CString S() { return ReadQuestStringArg(parser, quest); }
    int32_t I() { return ReadQuestIntArg(parser, quest); }
    float F() { return ReadQuestFloatArg(parser, quest); }
    bool B() { return ReadQuestBoolArg(parser, quest); }
    // "(" must follow, else "missing '('".
    void Open();
    // "," must follow, else "missing ')'".
    void Next();
    // ")" must follow, else "missing ')'".
    void Close();
    // After an argument before optional ones: true on ",", false on ")",
    // anything else "missing ')'".
    bool More();
    // The next token's id, stepped back.
    int32_t Peek();
    // Logs the trace line; false when a quiet run leaves the command out.
    bool Trace();
    // The core operation with its arguments.
    bool Core(const char* operation, const QuestCallArgs& args = {});
    // The command's own core operation with these arguments.
    bool Call(const QuestCallArgs& args);
    // The unread rest of the text.
    const char* Rest() const;
    // One ";" directly after the command is taken.
    void TakeSeparator();
};

// Runs the command of that id; the keyword has been read.
void ExecuteQuestCommand(QuestRun& run, int32_t id);
