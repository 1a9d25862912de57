// The dialog scripts screen ("DialogInterface").

#include "game/screens/gmMRVDialog.h"

#include "files/zp_io_service.h"
#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "script/zp_global_variables.h"
#include "script/zp_parser.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ScreenSettings {
float AutoCloseDialogDelay = 3.0f;

ZP_SETTING(AutoCloseDialogDelay);
} // namespace ScreenSettings

namespace {

enum DialogToken : int32_t
{
    DIALOG_NODE = 50,
    DIALOG_TEXTID = 51,
    DIALOG_ANSWERID = 52,
    DIALOG_LINK = 53,
    DIALOG_EVENT = 54,
    DIALOG_ICON = 55,
    DIALOG_NAMEID = 56,
    DIALOG_DIALOG_NAMEID = 57,
    DIALOG_NEXT_DELAY = 58,
};

constexpr int32_t kDialogIconWindow = 2001;
constexpr int32_t kDialogTextWindow = 2002;
constexpr int32_t kDialogAnswersWindow = 2003;
constexpr int32_t kDialogSpeakerWindow = 2004;
constexpr uint32_t kDialogAnswerLine = 1007;
constexpr int32_t kDialogAnswerPressed = 2000;
constexpr uint32_t kDialogGetPicture = 8;
constexpr uint32_t kDialogSetPicture = 17;
constexpr int32_t kDialogOpenSound = 25;
constexpr int32_t kDialogSpaceKey = 0x20;
constexpr float kDialogCloseDelay = 1.0f;

bool IsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// The text of the next token; false at the end of the text.
bool NextText(ZP_PARSER& parser, CString& out)
{
    const int32_t token = parser.GetToken();
    if (IsEnd(token))
        return false;
    out = parser.GetTokenText();
    return true;
}

// The next token as a number (a leading minus sign read as its own token);
// false at the end, ok false for a word that is no number.
bool NextNumber(ZP_PARSER& parser, float& out, bool& ok)
{
    int32_t token = parser.GetToken();
    if (IsEnd(token))
        return false;
    bool negative = false;
    if (token == MINUS)
    {
        negative = true;
        token = parser.GetToken();
        if (IsEnd(token))
            return false;
    }
    const char* text = parser.GetTokenText();
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    ok = (token == NUMBER || token == FLOAT_NUMBER) && end && *end == 0 && end != text;
    out = ok ? float(negative ? -value : value) : -1.0f;
    return true;
}

bool SameNodeName(const CString& name, const char* wanted)
{
    return std::strcmp(name.GetText(), wanted ? wanted : "") == 0;
}

const char* Translated(const CString& id)
{
    const char* text = TranslateText(id.GetText(), "");
    return text ? text : "";
}

bool IsNetworkGame(const GMMRVCORE* core)
{
    return core && core->networkGame != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The script format

void AddDialogScriptKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(DIALOG_NODE, "node", "DIALOG_NODE");
    parser.AddKeyword(DIALOG_TEXTID, "textid", "DIALOG_TEXTID");
    parser.AddKeyword(DIALOG_ANSWERID, "answerid", "DIALOG_ANSWERID");
    parser.AddKeyword(DIALOG_LINK, "link", "DIALOG_LINK");
    parser.AddKeyword(DIALOG_EVENT, "event", "DIALOG_EVENT");
    parser.AddKeyword(DIALOG_ICON, "icon", "DIALOG_ICON");
    parser.AddKeyword(DIALOG_NAMEID, "nameid", "DIALOG_NAMEID");
    parser.AddKeyword(DIALOG_DIALOG_NAMEID, "dialog_nameid", "DIALOG_DIALOG_NAMEID");
    parser.AddKeyword(DIALOG_NEXT_DELAY, "next_delay", "DIALOG_NEXT_DELAY");
}

CString DialogBareName(const char* path)
{
    std::string name = path ? path : "";
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return CString(name.c_str());
}

void ReadDialogScript(ZP_PARSER& parser, const char* requestedName, DialogScript& out)
{
    out.nodes.clear();
    out.nameId = "";
    bool nameGiven = false;
    // A statement cut off by the end of the text ends the reading; what was
    // read is completed all the same.
    const auto readStatements = [&]() {
        for (int32_t token = parser.GetToken(); !IsEnd(token); token = parser.GetToken())
        {
            DialogNode* node = out.nodes.empty() ? nullptr : out.nodes.back().get();
            DialogAnswer* answer = node && !node->answers.empty() ? &node->answers.back() : nullptr;
            CString value;
            switch (token)
            {
            case DIALOG_NODE:
                if (!NextText(parser, value))
                    return;
                out.nodes.push_back(std::make_unique<DialogNode>());
                out.nodes.back()->name = value;
                break;
            case DIALOG_DIALOG_NAMEID:
                if (!NextText(parser, value))
                    return;
                out.nameId = value;
                nameGiven = true;
                break;
            case DIALOG_TEXTID:
            case DIALOG_ANSWERID:
            case DIALOG_LINK:
            case DIALOG_ICON:
            case DIALOG_NAMEID:
                if (!NextText(parser, value))
                    return;
                if (!node)
                    break;
                if (token == DIALOG_TEXTID)
                    node->textId = value;
                else if (token == DIALOG_ICON)
                    node->icon = value;
                else if (token == DIALOG_NAMEID)
                    node->nameId = value;
                else if (token == DIALOG_ANSWERID)
                {
                    node->answers.emplace_back();
                    node->answers.back().textId = value;
                }
                else if (answer)
                    answer->link = value;
                break;
            case DIALOG_EVENT:
            {
                CString argument;
                if (!NextText(parser, value) || !NextText(parser, argument))
                    return;
                if (answer)
                {
                    answer->eventName = value;
                    answer->eventArgument = argument;
                }
                break;
            }
            case DIALOG_NEXT_DELAY:
            {
                float delay = -1.0f;
                bool ok = false;
                if (!NextNumber(parser, delay, ok))
                    return;
                if (!ok)
                    parser.Warning("next_delay: \"%s\" is no number", parser.GetTokenText());
                else if (node)
                    node->nextDelay = delay;
                break;
            }
            default: break;
            }
        }
    };
    readStatements();
    for (const std::unique_ptr<DialogNode>& node : out.nodes)
        for (DialogAnswer& answer : node->answers)
            if (answer.textId.IsEmpty())
                answer.textId = answer.link.IsEmpty() ? "dialogclose" : "dialognext";
    if (!nameGiven)
        out.nameId = DialogBareName(requestedName);
}

void ParseDialogScriptText(const char* text, int32_t length, const char* fileName, const char* requestedName,
                           DialogScript& out)
{
    ZP_PARSER parser(true);
    AddDialogScriptKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text ? text : "", text ? length : 0, CString(fileName ? fileName : ""));
    ReadDialogScript(parser, requestedName, out);
}

int32_t FindDialogNode(const DialogScript& script, const char* name)
{
    for (size_t i = 0; i < script.nodes.size(); ++i)
        if (SameNodeName(script.nodes[i]->name, name))
            return int32_t(i);
    return -1;
}

// ---------------------------------------------------------------------------
// The screen

GMMRV_DIALOG_INTERFACE::GMMRV_DIALOG_INTERFACE()
{
    windowList = &windows;
}

float GMMRV_DIALOG_INTERFACE::AdvanceDelay(const DialogNode* node) const
{
    if (!IsNetworkGame(GMMRVCORE::Get()))
        return -1.0f;
    if (node && node->nextDelay > 0.0f)
        return node->nextDelay;
    return ScreenSettings::AutoCloseDialogDelay;
}

bool GMMRV_DIALOG_INTERFACE::Open()
{
    if (nextKeyAction == -1 && g_input)
    {
        nextKeyAction = g_input->FindOrAddAction("HOT_KEY_DIALOG_NEXT", nullptr, false);
        g_input->BindKey(nextKeyAction, kDialogSpaceKey);
    }
    closeCountdown = -1.0f;
    if (isOpen)
    {
        // The old dialog ends without its completion event.
        completion = false;
        Close();
    }
    completion = true;
    isOpen = true;
    writtenAnswerLines = 0;
    if (g_gui && g_gui->LoadLayout(&windows, "system\\MRVDialog.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        g_gui->FindById(&textWindow, &windows, kDialogTextWindow);
        g_gui->FindById(&answersWindow, &windows, kDialogAnswersWindow);
        g_gui->SendMessage(&answersWindow, 38, 1, 0);
        g_gui->SendMessage(&answersWindow, 60, 1, 0);
        // The answer lines' colours, plain and under the pointer.
        g_gui->SendMessage(&answersWindow, 67, intptr_t(0xFFE0D8B0u), 0);
        g_gui->SendMessage(&answersWindow, 68, intptr_t(0xFFFFFFFFu), 0);
        g_gui->FindById(&iconWindow, &windows, kDialogIconWindow);
    }
    advanceTimer = IsNetworkGame(GMMRVCORE::Get()) ? ScreenSettings::AutoCloseDialogDelay : -1.0f;
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->CloseAllInterfaces("DialogInterface");
        core->Sound().PlayGEISSound(kDialogOpenSound, 1.0f);
    }
    return true;
}

bool GMMRV_DIALOG_INTERFACE::LoadScript(const char* name)
{
    script.nodes.clear();
    current = nullptr;
    const std::string requested = name ? name : "";
    const std::string path = "resources\\dialogs\\" + requested + ".dlg";
    // Kept before the reading: a dialog that cannot be read still ends with
    // "Dialog Complete" under its own name, which a waiting quest expects.
    scriptName = requested.c_str();
    scriptPath = path.c_str();
    const ZP_IO_HANDLE handle = g_ioService ? g_ioService->OpenResource(path.c_str()) : ZP_IO_HANDLE();
    if (!g_ioService || handle.value == -1)
    {
        LogError("Dialog script not found: %s", requested.c_str());
        return false;
    }
    const int32_t size = g_ioService->GetResourceSize(handle.value, handle.kind);
    std::vector<char> buffer(size > 0 ? size_t(size) + 1 : 1, 0);
    if (size < 0 || (size > 0 && !g_ioService->ReadResource(handle.value, handle.kind, uint32_t(size), buffer.data())))
    {
        LogError("Error read Dialog script %s", requested.c_str());
        g_ioService->CloseResource(handle.value, handle.kind);
        return false;
    }
    g_ioService->CloseResource(handle.value, handle.kind);
    DialogScript read;
    ParseDialogScriptText(buffer.data(), int32_t(buffer.size() - 1), path.c_str(), requested.c_str(), read);
    UseScript(std::move(read));
    return true;
}

void GMMRV_DIALOG_INTERFACE::UseScript(DialogScript&& read)
{
    current = nullptr;
    script = std::move(read);
    ShowNode(nullptr);
}

void GMMRV_DIALOG_INTERFACE::ShowNode(const char* name)
{
    if (script.nodes.empty())
    {
        advanceTimer = AdvanceDelay(nullptr);
        return;
    }
    const int32_t found = FindDialogNode(script, name);
    const size_t position = found >= 0 ? size_t(found) : script.nodes.size();
    current = script.nodes[found >= 0 ? size_t(found) : 0].get();
    advanceTimer = AdvanceDelay(current);
    const bool last = position == script.nodes.size() - 1;
    const char* captionText = TranslateText(last ? "dialogclose" : "dialognext", "");
    caption = captionText ? captionText : "";
    answerLines.clear();
    for (const DialogAnswer& answer : current->answers)
        answerLines.push_back(CString(Translated(answer.textId)));
    if (!g_gui || windows.GetCount() == 0)
        return;
    g_gui->SetText(&answersWindow, caption.GetText());
    g_gui->SetTextById(&windows, kDialogSpeakerWindow, Translated(current->nameId));
    g_gui->SendMessage(&iconWindow, kWindowPicture, reinterpret_cast<intptr_t>(current->icon.GetText()), 0);
    g_gui->SetText(&textWindow, Translated(current->textId));
    for (size_t i = 0; i < answerLines.size(); ++i)
        g_gui->SendMessage(&answersWindow, kDialogAnswerLine, intptr_t(i),
                           reinterpret_cast<intptr_t>(answerLines[i].GetText()));
    // The lines a node with more answers left behind are emptied: they are
    // no answers of this node.
    for (size_t i = answerLines.size(); i < writtenAnswerLines; ++i)
        g_gui->SendMessage(&answersWindow, kDialogAnswerLine, intptr_t(i), reinterpret_cast<intptr_t>(""));
    writtenAnswerLines = std::max(writtenAnswerLines, answerLines.size());
}

void GMMRV_DIALOG_INTERFACE::ChooseAnswer(int32_t index)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (!current || index < 0 || size_t(index) >= current->answers.size())
    {
        Close();
        return;
    }
    // Copies: the event may end the dialog and free the nodes.
    const CString eventName = current->answers[size_t(index)].eventName;
    const CString link = current->answers[size_t(index)].link;
    if (!eventName.IsEmpty())
    {
        MESSAGE none;
        core->OnEvent(eventName.GetText(), none);
    }
    const int32_t found = FindDialogNode(script, link.GetText());
    if (found >= 0)
    {
        current = script.nodes[size_t(found)].get();
        ShowNode(link.GetText());
        return;
    }
    if (closeCountdown <= 0.0f)
    {
        closeCountdown = kDialogCloseDelay;
        DestroyWindows(windows);
    }
}

void GMMRV_DIALOG_INTERFACE::Tick()
{
    if (closeCountdown <= 0.0f)
        return;
    if (g_input)
        g_input->ResetPressed();
    closeCountdown -= g_kernel ? g_kernel->GetTimeStep() : closeCountdown;
    if (closeCountdown <= 0.0f)
        Close();
}

void GMMRV_DIALOG_INTERFACE::Update()
{
    if (!isOpen)
        return;
    if (nextKeyAction >= 0 && g_input && g_input->GetState(nextKeyAction).state == INPUT_STATE_PRESSED)
        ChooseAnswer(0);
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->SetCursor(0);
    if (ZP_GRAPHICS* graphics = CoreGraphics())
    {
        graphics->ShowCursor(true);
        graphics->SetCursorTexture(nullptr);
    }
    if (isOpen && core && core->autoGameMode)
        ChooseAnswer(0);
    if (isOpen && advanceTimer > 0.0f)
    {
        advanceTimer -= g_kernel ? g_kernel->GetTimeStep() : 0.0f;
        if (advanceTimer <= 0.0f)
            ChooseAnswer(0);
    }
}

int32_t GMMRV_DIALOG_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t value)
{
    if (control != kDialogAnswersWindow)
        return 0;
    // A click, or a press on one of the answer lines the answers window
    // reports, takes the answer, as the space key does: the first one.
    if (code == kWindowClicked || (code == kDialogAnswerPressed && value >= 0))
        ChooseAnswer(0);
    return 0;
}

int32_t GMMRV_DIALOG_INTERFACE::OnMessage(MESSAGE& message)
{
    if (DialogLoadScript script; ReadNotice(message, script))
        LoadScript(script.file ? script.file : "");
    if (message.PeekType() == 'n')
    {
        ZPUID object;
        message.GetUid(object);
        MRVUNIT* unit = MRVUNIT::FromId(object);
        if (unit && unit->iconTexture && g_gui && !iconWindow.IsNull())
        {
            const intptr_t shown = g_gui->SendMessage(&iconWindow, kDialogGetPicture, 0, 0);
            if (shown != reinterpret_cast<intptr_t>(unit->iconTexture))
                g_gui->SendMessage(&iconWindow, kDialogSetPicture, reinterpret_cast<intptr_t>(unit->iconTexture), 0);
        }
    }
    return 0;
}

void GMMRV_DIALOG_INTERFACE::Close()
{
    if (!isOpen)
        return;
    current = nullptr;
    isOpen = false;
    DestroyWindows(windows);
    textWindow = answersWindow = iconWindow = ZPUID();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core && !script.nameId.IsEmpty())
    {
        core->Tell(JournalStartDialog{script.nameId.GetText()});
        for (const std::unique_ptr<DialogNode>& node : script.nodes)
            core->Tell(JournalAddDialogLine{node->nameId.GetText(), node->textId.GetText()});
    }
    script.nodes.clear();
    if (completion && core)
        core->SendScriptEvent(DialogBareName(scriptPath.GetText()).GetText(), "", "Dialog Complete", 0);
    script.nameId = "";
}

namespace {

GMMRV_DIALOG_INTERFACE s_dialogInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_dialogInterfaceScreenName(s_dialogInterfaceScreen, "DialogInterface");

} // namespace
