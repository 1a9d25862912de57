// The quest journal screen ("Journal").

#include "game/screens/gmMRVJournal.h"

#include "game/core/gmMRVBriefing.h"
#include "game/core/gmMRVCore.h"
#include "game/core/saves/gmMRVSaveInfo.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <cstdio>

namespace {

constexpr int32_t kJournalDialogList = 7564534;
constexpr int32_t kJournalPageTitle = 6534233;
constexpr int32_t kJournalMissionTitle = 6534234;
constexpr int32_t kJournalPageText = 4534232;
constexpr int32_t kJournalBriefingButton = 4242341;
constexpr int32_t kJournalTasksButton = 4442341;
constexpr int32_t kJournalCloseButton = 5465465;
constexpr uint32_t kListAddLine = 1000;
constexpr uint32_t kListSelected = 1002;
constexpr uint32_t kListClear = 1008;
constexpr uint32_t kListStopAfterPress = 1018;
constexpr uint32_t kListClearSelection = 1031;
constexpr uint32_t kListParagraph = 10422;
constexpr int32_t kListSelectionChanged = 1023;
constexpr int32_t kJournalOpenSound = 17;

std::string JournalTranslated(const char* id)
{
    const char* text = TranslateText(id ? id : "", "");
    return text ? text : "";
}

// A text as the save text can carry it inside double quotes.
void AppendJournalQuoted(std::string& out, const CString& text)
{
    out += '"';
    bool changed = false;
    for (const char* p = text.GetText(); *p; ++p)
    {
        if (*p == '"')
        {
            out += '\'';
            changed = true;
        }
        else if (*p == '\n' || *p == '\r')
        {
            out += ' ';
            changed = true;
        }
        else
            out += *p;
    }
    out += '"';
    if (changed)
        LogWarning("journal: \"%s\" holds a double quote or a line break; saved with an apostrophe or a blank",
                   text.GetText());
}

} // namespace

std::string WriteJournalText(const std::vector<CString>& names, const std::vector<JournalDialog>& dialogs)
{
    std::string out = "dialogs " + std::to_string(dialogs.size()) + "\n";
    for (size_t i = 0; i < dialogs.size(); ++i)
    {
        out += ' ';
        AppendJournalQuoted(out, i < names.size() ? names[i] : CString());
        out += ' ' + std::to_string(dialogs[i].lines.size());
        for (const auto& line : dialogs[i].lines)
        {
            out += ' ';
            AppendJournalQuoted(out, line.first);
            out += ' ';
            AppendJournalQuoted(out, line.second);
        }
        out += '\n';
    }
    return out;
}

GMMRV_JOURNAL_INTERFACE::GMMRV_JOURNAL_INTERFACE()
{
    windowList = &windows;
}

int32_t GMMRV_JOURNAL_INTERFACE::OnMessage(MESSAGE& message)
{
    if (message.PeekType() != 's')
        return 0;
    const char* given = message.GetString();
    const std::string command = given ? given : "";
    auto text = [&message]() -> CString {
        if (message.PeekType() != 's')
            return CString();
        const char* value = message.GetString();
        return CString(value ? value : "");
    };
    if (command == "clear_task" || command == "clear")
    {
        mainTasks.clear();
        secondaryTasks.clear();
        if (command == "clear")
        {
            dialogs.clear();
            dialogNames.clear();
        }
    }
    else if (command == "task")
    {
        JournalTask task;
        task.textId = text();
        const bool main = message.PeekType() == 'b' && message.GetBool();
        if (message.PeekType() == 'l')
            task.state = message.GetLong();
        (main ? mainTasks : secondaryTasks).push_back(task);
    }
    else if (command == "StartDialog")
    {
        currentDialog = text();
        recording = true;
        for (const CString& name : dialogNames)
            if (name == currentDialog)
                recording = false;
        if (recording)
        {
            dialogNames.push_back(currentDialog);
            dialogs.emplace_back();
        }
    }
    else if (command == "Dialog")
    {
        const CString speaker = text();
        const CString line = text();
        bool known = false;
        for (const CString& name : dialogNames)
            known = known || name == currentDialog;
        if (!dialogs.empty() && known && recording)
            dialogs.back().lines.emplace_back(speaker, line);
    }
    else if (command == "Save")
    {
        if (message.PeekType() == 'p')
            if (auto* out = static_cast<CString*>(message.GetPointer()))
                *out = WriteJournalText(dialogNames, dialogs).c_str();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Pages

void GMMRV_JOURNAL_INTERFACE::ClearPage()
{
    pageLines.clear();
    if (g_gui && windows.GetCount())
        g_gui->SendMessageById(&windows, kJournalPageText, kListClear, 0, 0);
}

void GMMRV_JOURNAL_INTERFACE::PageLine(const std::string& text)
{
    pageLines.push_back(text);
    if (g_gui && windows.GetCount())
        g_gui->SendMessageById(&windows, kJournalPageText, kListAddLine, reinterpret_cast<intptr_t>(text.c_str()), 0);
}

void GMMRV_JOURNAL_INTERFACE::PageParagraph(const std::string& text)
{
    pageLines.push_back(text);
    if (g_gui && windows.GetCount())
        g_gui->SendMessageById(&windows, kJournalPageText, kListParagraph, reinterpret_cast<intptr_t>(text.c_str()),
                               0);
}

void GMMRV_JOURNAL_INTERFACE::SetPageTitle(const char* text)
{
    pageTitle = text ? text : "";
    if (g_gui && windows.GetCount())
        g_gui->SetTextById(&windows, kJournalPageTitle, pageTitle.GetText());
}

void GMMRV_JOURNAL_INTERFACE::HideMissionTitle()
{
    if (!g_gui || !windows.GetCount())
        return;
    g_gui->SendMessageById(&windows, kJournalDialogList, kListClearSelection, 0, 0);
    ZPUID title, page;
    g_gui->FindById(&title, &windows, kJournalMissionTitle);
    g_gui->FindById(&page, &windows, kJournalPageText);
    if (!g_gui->IsVisible(&title))
        return;
    g_gui->ShowWindow(&title, kHideWindow);
    // Window rectangles and moves are both in screen units.
    RECT titleRect{}, pageRect{};
    g_gui->GetWindowRect(&title, &titleRect);
    g_gui->GetWindowRect(&page, &pageRect);
    g_gui->MoveWindow(&page, pageRect.left, pageRect.top - (titleRect.bottom - titleRect.top));
}

bool GMMRV_JOURNAL_INTERFACE::ShowTasksPage()
{
    if (!GMMRVCORE::Get() || !g_translate)
        return false;
    HideMissionTitle();
    ClearPage();
    PageLine("");
    const std::pair<const std::vector<JournalTask>*, const char*> lists[] = {
        {&mainTasks, "str_journal_primary_obj"}, {&secondaryTasks, "str_journal_sec_obj"}};
    for (const auto& [tasks, header] : lists)
    {
        if (tasks->empty())
            continue;
        PageLine("");
        PageLine(JournalTranslated(header));
        int32_t number = 1;
        for (const JournalTask& task : *tasks)
        {
            char line[2048];
            const std::string textValue = JournalTranslated(task.textId.GetText());
            if (task.state == 1 || task.state == 2)
                std::snprintf(line, sizeof line, "\t\t\t\t%d. %s%s", number, textValue.c_str(),
                              JournalTranslated(task.state == 1 ? "str_journal_completed" : "str_journal_failed")
                                  .c_str());
            else
                std::snprintf(line, sizeof line, "\t\t\t\t%d. %s", number, textValue.c_str());
            PageParagraph(line);
            ++number;
        }
    }
    const std::string title = JournalTranslated("str_tasks");
    SetPageTitle(title.empty() ? "str_tasks" : title.c_str());
    return true;
}

bool GMMRV_JOURNAL_INTERFACE::ShowBriefingPage()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    CString briefing;
    if (!ReadMissionBriefingText(core->missionFile.GetText(), core, briefing))
        briefing = "";
    if (g_gui && windows.GetCount())
    {
        g_gui->SendMessageById(&windows, kJournalDialogList, kListClearSelection, 0, 0);
        ZPUID title, page;
        g_gui->FindById(&title, &windows, kJournalMissionTitle);
        g_gui->FindById(&page, &windows, kJournalPageText);
        g_gui->ShowWindow(&title, kShowWindow);
        SaveInfo info;
        const std::string missionName =
            ReadSaveInfo(core->missionFile.GetText(), info) ? JournalTranslated(info.missionName.GetText()) : "";
        g_gui->SetText(&title, missionName.c_str());
        RECT titleRect{}, pageRect{};
        g_gui->GetWindowRect(&title, &titleRect);
        g_gui->GetWindowRect(&page, &pageRect);
        g_gui->MoveWindow(&page, pageRect.left, titleRect.bottom);
    }
    ClearPage();
    PageParagraph(briefing.GetText());
    SetPageTitle(JournalTranslated("str_briefing").c_str());
    return true;
}

void GMMRV_JOURNAL_INTERFACE::ShowDialogPage(uint32_t index)
{
    if (index >= dialogs.size())
        return;
    HideMissionTitle();
    ClearPage();
    PageLine("");
    PageLine("");
    for (const auto& [speaker, line] : dialogs[index].lines)
    {
        PageLine(JournalTranslated(speaker.GetText()) + ":");
        PageParagraph("\t\t\t\t" + JournalTranslated(line.GetText()));
        PageLine("");
    }
    SetPageTitle(JournalTranslated("str_dlgs").c_str());
}

// ---------------------------------------------------------------------------
// Open and close

bool GMMRV_JOURNAL_INTERFACE::Open()
{
    if (isOpen || !g_gui)
        return false;
    if (!g_gui->LoadLayout(&windows, "system\\MRVJournal.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    ShowTasksPage();
    g_gui->SendMessageById(&windows, kJournalDialogList, kListStopAfterPress, 1, 0);
    const std::string format = JournalTranslated("str_DialogNumber");
    for (size_t i = 0; i < dialogs.size(); ++i)
    {
        // The number takes the place of the translation's "%d" (appended when
        // it has none); the text is never used as a format.
        std::string line = format;
        const size_t at = line.find("%d");
        if (at == std::string::npos)
            line += " " + std::to_string(i + 1);
        else
            line.replace(at, 2, std::to_string(i + 1));
        g_gui->SendMessageById(&windows, kJournalDialogList, kListAddLine, reinterpret_cast<intptr_t>(line.c_str()), 0);
    }
    isOpen = true;
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Screens().LockCameraControl();
        cameraHeld = true;
        core->Sound().PlayGEISSound(kJournalOpenSound, 1.0f);
    }
    return true;
}

void GMMRV_JOURNAL_INTERFACE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(windows);
    if (cameraHeld)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().UnlockCameraControl();
    cameraHeld = false;
    isOpen = false;
}

int32_t GMMRV_JOURNAL_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    if (code == kWindowClicked && control == kJournalBriefingButton)
        ShowBriefingPage();
    else if (code == kWindowClicked && control == kJournalTasksButton)
        ShowTasksPage();
    else if (code == kWindowClicked && control == kJournalCloseButton)
    {
        Close();
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->ShowInterface("WorldMapInterface", false);
    }
    else if (code == kListSelectionChanged && control == kJournalDialogList && g_gui)
    {
        const intptr_t selected = g_gui->SendMessageById(&windows, kJournalDialogList, kListSelected, 0, 0);
        if (selected >= 0 && size_t(selected) < dialogs.size())
            ShowDialogPage(uint32_t(selected));
    }
    return 0;
}

namespace {

GMMRV_JOURNAL_INTERFACE s_journalScreen;
GMMRV_SCREEN_REGISTRATION s_journalScreenName(s_journalScreen, "Journal");

} // namespace
