#pragma once
// One run of a quest script as its commands see it: the quest and scene,
// the parser over the run's own copy of the text, the network and quiet
// flags, and the argument reading every command shares.

#include "game/scene/gmMRVQuest.h"

#include "kernel/zp_string.h"

#include <cstdint>

class GMMRV_ARENA_SCENE;
class ZP_PARSER;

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
    // Set by the command that is quiet-skippable.
    bool commandQuiet = false;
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
    // The unread rest of the text.
    const char* Rest() const;
    // One ";" directly after the command is taken.
    void TakeSeparator();
};

// Runs the command of that id; the keyword has been read.
void ExecuteQuestCommand(QuestRun& run, int32_t id);
