#pragma once
// Dialog scripts ("resources\dialogs\NAME.dlg") and the dialog screen
// ("DialogInterface"). A script is a list of named nodes, each with a
// speaker, a portrait, a text and answers that lead to other nodes; the
// screen shows one node after another, passes the answers' events to the
// core, records the conversation in the journal when it closes and then
// fires the mission-script event "Dialog Complete".

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_PARSER;

struct DialogAnswer
{
    CString textId;
    CString link;
    CString eventName;
    // Read and kept; the screen never uses it.
    CString eventArgument;
};

struct DialogNode
{
    CString name;
    CString icon;
    CString nameId;
    CString textId;
    // Seconds; -1.0 when not given.
    float nextDelay = -1.0f;
    std::vector<DialogAnswer> answers;
};

// One script as read.
struct DialogScript
{
    std::vector<std::unique_ptr<DialogNode>> nodes;
    CString nameId;
};

// The keywords of the format (ids 50 to 58).
void AddDialogScriptKeywords(ZP_PARSER& parser);
// Reads the tokens of a script into out (emptied first) and completes it:
// answers without a text id get "dialognext" (with a link) or "dialogclose"
// (without), and without "dialog_nameid" the name id is the requested name
// without folder and extension.
void ReadDialogScript(ZP_PARSER& parser, const char* requestedName, DialogScript& out);
// The same over a text (text[length] must be the NUL).
void ParseDialogScriptText(const char* text, int32_t length, const char* fileName, const char* requestedName,
                           DialogScript& out);
// The node of that name (case-sensitive; an empty name equals an empty
// name), -1 for none.
int32_t FindDialogNode(const DialogScript& script, const char* name);
// The file name of a path without folder and extension.
CString DialogBareName(const char* path);

namespace ScreenSettings {
extern float AutoCloseDialogDelay;
}

class GMMRV_DIALOG_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_DIALOG_INTERFACE();

    bool Open() override;
    void Close() override;
    void Tick() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    bool LoadScript(const char* name);
    // A script already read becomes the dialog's, and its first node is
    // shown (what LoadScript does after reading the file).
    void UseScript(DialogScript&& read);
    void ShowNode(const char* name);
    void ChooseAnswer(int32_t index);

    const DialogScript& GetScript() const { return script; }
    const DialogNode* GetCurrentNode() const { return current; }
    float GetAdvanceTimer() const { return advanceTimer; }
    float GetCloseCountdown() const { return closeCountdown; }
    const CString& GetScriptPath() const { return scriptPath; }
    // The caption the answers window got last (what tests and tools watch).
    const CString& GetCaption() const { return caption; }
    // The answer lines of the node shown last, as sent to the answers window.
    const std::vector<CString>& GetAnswerLines() const { return answerLines; }
    bool completion = true;

private:
    // The first node's delay rule: in a network game the node's own delay
    // when above 0, else the setting; off (-1) otherwise.
    float AdvanceDelay(const DialogNode* node) const;

    int32_t nextKeyAction = -1;
    ZPUID textWindow;
    ZPUID answersWindow;
    ZPUID iconWindow;
    DialogScript script;
    DialogNode* current = nullptr;
    float closeCountdown = 0.0f;
    float advanceTimer = -1.0f;
    CDynamicArray<ZPUID> windows;
    CString scriptName;
    CString scriptPath;
    CString caption;
    std::vector<CString> answerLines;
    // How many lines the answers window holds since the layout was loaded.
    size_t writtenAnswerLines = 0;
};
