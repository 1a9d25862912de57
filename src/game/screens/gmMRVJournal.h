#pragma once
// The mission journal ("Journal"): the briefing, the tasks (the objectives
// with their results) and the dialogs held in this mission. It is filled by
// messages only: the objectives panel sends the tasks, the dialog screen
// each finished dialog, the core clears it at a scene start, and the save
// game asks it for its dialog history ("Save") and replays it on load.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct JournalTask
{
    CString textId;
    // 0 open, 1 completed, 2 failed.
    int32_t state = 0;
};

struct JournalDialog
{
    // (speaker name id, text id) in the order received.
    std::vector<std::pair<CString, CString>> lines;
};

// The journal's saved text: "dialogs N\n", then per dialog a blank, its
// quoted name, a blank and its line count, per line a blank and the two
// quoted texts, and a line feed. A double quote inside a text is written as
// an apostrophe (the save text's own rule) and a line break as a blank, each
// with a log line, so that the text reads back whole.
std::string WriteJournalText(const std::vector<CString>& names, const std::vector<JournalDialog>& dialogs);

class GMMRV_JOURNAL_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_JOURNAL_INTERFACE();

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    bool ShowTasksPage();
    bool ShowBriefingPage();
    void ShowDialogPage(uint32_t index);

    const std::vector<JournalTask>& GetMainTasks() const { return mainTasks; }
    const std::vector<JournalTask>& GetSecondaryTasks() const { return secondaryTasks; }
    const std::vector<JournalDialog>& GetDialogs() const { return dialogs; }
    const std::vector<CString>& GetDialogNames() const { return dialogNames; }
    // The lines the page text got last (what tests and tools watch): each
    // line or paragraph as sent.
    const std::vector<std::string>& GetPageLines() const { return pageLines; }
    const CString& GetPageTitle() const { return pageTitle; }

private:
    void PageLine(const std::string& text);
    void PageParagraph(const std::string& text);
    void ClearPage();
    void SetPageTitle(const char* text);
    // The mission title hidden and the page text moved up by its height.
    void HideMissionTitle();

    CDynamicArray<ZPUID> windows;
    std::vector<JournalTask> mainTasks;
    std::vector<JournalTask> secondaryTasks;
    std::vector<JournalDialog> dialogs;
    std::vector<CString> dialogNames;
    CString currentDialog;
    bool recording = false;
    bool cameraHeld = false;
    std::vector<std::string> pageLines;
    CString pageTitle;
};
