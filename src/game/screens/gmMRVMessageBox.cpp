// The message box screen ("MessageBoxInterface").

#include "game/screens/gmMRVMessageBox.h"

#include "game/core/gmMRVCore.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

namespace {

// Puts one question to the player at a time. A request message fills the fields, Open builds the
// windows from them, Update keeps the box on top and ends the types tied to a held mouse button,
// and a click in OnGuiEvent delivers the answer and closes the box. The request and the picture
// must both come before Open, because Build reads them and both are refused while isOpen is set.
// Those fields stay filled while the box is shown, so Update can build the same box again.
constexpr int32_t kBoxFrameWindow = 0;   // the first window of the list
constexpr int32_t kBoxCaptionWindow = 10004;
constexpr int32_t kBoxTextWindow = 10005;
constexpr int32_t kBoxPictureWindow = 10006;
// Window message 7: show the texture file named by the first parameter.
constexpr uint32_t kBoxShowPicture = 7;
// Window message 1 with style bits: 4 drops the standard background.
constexpr uint32_t kBoxSetStyle = 1;
constexpr intptr_t kBoxNoStdBackground = 4;
constexpr uint32_t kBoxShowMode = 0;
constexpr int32_t kBoxLeftButtonKey = 1;
constexpr int32_t kBoxRightButtonKey = 2;

struct BoxAnswerButton
{
    int32_t window;
    int32_t answer;
};

// Windows 10000 and 10001 both answer 1, so the way back is not unique: ButtonOf gives 10000 for
// that answer. A change here needs the matching change in ButtonOf.
constexpr BoxAnswerButton kBoxAnswers[] = {{10000, 1}, {10001, 1}, {10002, 0}, {10003, 2}, {10008, 3}};

// Indexed by box type minus one. Types 4 and 5 share a layout and differ only in the mouse button
// that Build ties them to.
constexpr const char* kBoxLayouts[] = {
    "system\\MRVMsgBox_OK.rs",          "system\\MRVMsgBox_YESNO.rs",        "system\\MRVMsgBox_YESNOCANCEL.rs",
    "system\\MRVMsgBox_AUTOCLOSEL.rs",  "system\\MRVMsgBox_AUTOCLOSEL.rs",   "system\\MRVMsgBox_BUYSTEALCANCEL.rs",
};

} // namespace

const char* GMMRV_MESSAGE_BOX_INTERFACE::LayoutOf(uint32_t type)
{
    // The type is unsigned, so 0 has to be ruled out before the subtraction. Type 6 gives index 5,
    // the last entry.
    return type >= 1 && type <= 6 ? kBoxLayouts[type - 1] : nullptr;
}

int32_t GMMRV_MESSAGE_BOX_INTERFACE::AnswerOf(int32_t windowId)
{
    for (const BoxAnswerButton& a : kBoxAnswers)
        if (a.window == windowId)
            return a.answer;
    return -1;
}

int32_t GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(uint32_t answer)
{
    switch (answer)
    {
    case 0: return 10002;
    case 1: return 10000;
    case 2: return 10003;
    case 3: return 10008;
    default: return 0;
    }
}

bool GMMRV_MESSAGE_BOX_INTERFACE::Init()
{
    // Without input both actions stay -1 and IsButtonUp reports true, so a box tied to a held
    // button closes in its first completed Update.
    if (g_input)
    {
        rightAction = g_input->FindOrAddAction("dwMouseRight", nullptr, false);
        g_input->BindKey(rightAction, kBoxRightButtonKey);
        leftAction = g_input->FindOrAddAction("dwMouseLeft", nullptr, false);
        g_input->BindKey(leftAction, kBoxLeftButtonKey);
    }
    return true;
}

void GMMRV_MESSAGE_BOX_INTERFACE::SetPicture(const char* picture, const char* tooltip)
{
    // It comes before its request, which a shown box refuses (and logs): the
    // shown box keeps its own picture.
    if (isOpen)
        return;
    pictureName = picture ? picture : "";
    pictureTooltip = tooltip ? tooltip : "";
}

// ---------------------------------------------------------------------------
// Messages

int32_t GMMRV_MESSAGE_BOX_INTERFACE::OnMessage(MESSAGE& message)
{
    // The first letter alone tells the two messages apart: a request begins with 's', so a leading
    // 'b' can only be the button switch.
    if (message.PeekType() == 'b')
        return TakeButtonSwitch(message);
    return TakeRequest(message);
}

int32_t GMMRV_MESSAGE_BOX_INTERFACE::TakeButtonSwitch(MESSAGE& message)
{
    const bool enable = message.GetBool();
    if (message.PeekType() != 'u')
    {
        LogWarning("message box: button message \"%s\" is not \"bu\"", message.GetSignature());
        return 0;
    }
    // Switching answer 2 with false disables window 10003. An answer outside 0 to 3, or a box
    // without windows, changes nothing, yet the message still counts as handled.
    const int32_t button = ButtonOf(message.GetUnsigned());
    if (button != 0 && windows.GetCount() > 0 && g_gui)
        g_gui->EnableWindowById(&windows, button, enable ? 1 : 0);
    return 1;
}

int32_t GMMRV_MESSAGE_BOX_INTERFACE::TakeRequest(MESSAGE& message)
{
    const char* signature = message.GetSignature() ? message.GetSignature() : "";
    // Read only a message of the request's form: the readers would log each
    // wrong letter and hand out defaults.
    static const char kForm[] = "ssuu";
    // A signature that is too short fails at its terminator, so nothing behind it is read: "ssu"
    // stops at index 3. Passing the loop also proves that signature + 4 is still inside the
    // string.
    for (uint32_t i = 0; i < 4; ++i)
        if (signature[i] != kForm[i])
        {
            LogWarning("message box: request \"%s\" is not \"ssuu\", \"ssuup\" or \"ssuupb\"", signature);
            return 0;
        }
    const char* rest = signature + 4;
    // The accepted tails are none, "p" and "pb". Each letter is tested only after the one before
    // it matched, which keeps the reads within the terminator.
    if (!(rest[0] == 0 || (rest[0] == 'p' && (rest[1] == 0 || (rest[1] == 'b' && rest[2] == 0)))))
    {
        LogWarning("message box: request \"%s\" is not \"ssuu\", \"ssuup\" or \"ssuupb\"", signature);
        return 0;
    }
    if (isOpen)
    {
        // The shown box's result function and notify window stay: its answer
        // goes to the asker that saw it.
        LogWarning("message box: a request arrives while a box is shown; it is refused");
        return 0;
    }
    const char* newCaption = message.GetString();
    const char* newText = message.GetString();
    caption = newCaption ? newCaption : "";
    text = newText ? newText : "";
    boxType = message.GetUnsigned();
    notifyWindow = int32_t(message.GetUnsigned());
    // Cleared first, so that a request without 'p' does not call the function of an earlier asker.
    resultFunction = nullptr;
    if (message.PeekType() == 'p')
        resultFunction = reinterpret_cast<ResultFunction>(message.GetPointer());
    // Without the flag the box is auto-closable, whatever the previous request said.
    autoClosable = message.PeekType() == 'b' ? message.GetBool() : true;
    return 1;
}

// ---------------------------------------------------------------------------
// Building

bool GMMRV_MESSAGE_BOX_INTERFACE::Build()
{
    const char* layout = LayoutOf(boxType);
    if (!layout || !g_gui)
        return false;
    if (boxType == 4)
        holdLeft = true;
    if (boxType == 5)
        holdRight = true;
    // Without a command handler the layout gets no callback, and clicks then do not reach
    // OnGuiEvent this way.
    if (!g_gui->LoadLayout(&windows, layout, commandHandler ? CoreWindowCallback : nullptr, nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->SetCursor(0);
    g_gui->SetTextById(&windows, kBoxTextWindow, text.GetText());
    g_gui->SetTextById(&windows, kBoxCaptionWindow, caption.GetText());
    ShowPictureOrWidenText();
    return true;
}

// With a picture name set, the picture window is filled and shown and the text keeps its place.
// Without one, the picture window loses its standard background and the text is stretched to the
// left over its area.
void GMMRV_MESSAGE_BOX_INTERFACE::ShowPictureOrWidenText()
{
    ZPUID picture;
    g_gui->FindById(&picture, &windows, kBoxPictureWindow);
    if (!pictureName.IsEmpty())
    {
        g_gui->SendMessage(&picture, kBoxShowPicture, reinterpret_cast<intptr_t>(pictureName.GetText()), 0);
        if (!pictureTooltip.IsEmpty())
            g_gui->SetTooltip(&picture, pictureTooltip.GetText());
        g_gui->ShowWindow(&picture, kBoxShowMode);
        return;
    }
    g_gui->SendMessage(&picture, kBoxSetStyle, kBoxNoStdBackground, 0);
    g_gui->ShowWindow(&picture, kBoxShowMode);
    // The text takes the picture's place: its left margin in the frame
    // becomes as wide as its right one.
    ZPUID textWindow;
    g_gui->FindById(&textWindow, &windows, kBoxTextWindow);
    RECT frame{}, body{};
    if (windows.GetCount() == 0 || !g_gui->GetClientRect(&windows[kBoxFrameWindow], &frame) ||
        !g_gui->GetClientRect(&textWindow, &body))
        return;
    // With a frame from 100 to 500 and a text from 200 to 480, the right margin is 20, so x
    // becomes 120 and the width 480 - 120 = 360. The right edge stays where it was.
    const int32_t x = frame.left + (frame.right - body.right);
    g_gui->SetWindowPos(&textWindow, x, body.top, body.right - x, body.bottom - body.top, 1);
}

// ---------------------------------------------------------------------------
// Open, close, frames

bool GMMRV_MESSAGE_BOX_INTERFACE::Open()
{
    if (isOpen)
        return false;
    if (!Build())
        return false;
    isOpen = true;
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Screens().LockCameraControl();
        // Remembers that a lock was taken, so Close returns exactly one. Update rebuilds through
        // Build and not Open, and therefore takes no second lock.
        cameraHeld = true;
    }
    return true;
}

void GMMRV_MESSAGE_BOX_INTERFACE::Close()
{
    if (!isOpen)
        return;
    resultFunction = nullptr;
    holdLeft = false;
    holdRight = false;
    if (cameraHeld)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().UnlockCameraControl();
    cameraHeld = false;
    // The picture belongs to one box only. The tooltip may stay, since it is read only when a
    // picture name is set and SetPicture replaces both.
    pictureName = "";
    isOpen = false;
    // Message 3 only marks the windows: the GUI deletes them in its next
    // frame step, so a button whose click closed the box still lives while
    // its notification returns.
    DestroyWindows(windows);
}

void GMMRV_MESSAGE_BOX_INTERFACE::ReleaseWindows()
{
    if (isOpen)
        Close();
    else
        DestroyWindows(windows);
}

bool GMMRV_MESSAGE_BOX_INTERFACE::IsButtonUp(int32_t action)
{
    return !g_input || g_input->GetState(action).state == INPUT_STATE_UP;
}

void GMMRV_MESSAGE_BOX_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    ZPUID top;
    // Another screen has come out on top, so the windows are built anew from the kept fields and
    // the box is entered again as an open interface. If that fails, the box closes without giving
    // an answer.
    if (!core->Screens().GetTopInterface(top) || !(top == id))
    {
        // Built again, its windows come out above the newer screen's.
        DestroyWindows(windows);
        if (!Build())
        {
            Close();
            return;
        }
        core->Screens().AddOpenInterface(id);
    }
    // Letting go of the button closes the box with no answer: neither the result function nor the
    // notify window is told.
    if (holdLeft && IsButtonUp(leftAction))
    {
        Close();
        return;
    }
    if (holdRight && IsButtonUp(rightAction))
        Close();
}

int32_t GMMRV_MESSAGE_BOX_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    constexpr int32_t kClicked = 2;
    if (code != kClicked)
        return 0;
    const int32_t answer = AnswerOf(control);
    // Only negative values mean "not an answer button"; 0 is the real answer of window 10002.
    if (answer < 0)
        return 0;
    // Both are copied before anything else runs, because Close clears the result function and the
    // notification goes out after it. The function is called while isOpen is still set, so a new
    // request sent from inside it is refused; one sent in response to the notification finds the
    // box closed and is taken.
    const ResultFunction result = resultFunction;
    const int32_t notify = notifyWindow;
    lastAnswer = answer;
    ++answerCount;
    if (result)
        result(answer);
    Close();
    if (g_gui)
        g_gui->SendMessageByIndex(notify, GMMRV_MSGBOX_ANSWER, answer, 0);
    return 0;
}

namespace {

// The screen is defined before its registration because objects in one source file are constructed
// in that order, and the registration takes a reference to it.
GMMRV_MESSAGE_BOX_INTERFACE s_messageBoxScreen;
GMMRV_SCREEN_REGISTRATION s_messageBoxScreenName(s_messageBoxScreen, "MessageBoxInterface");

} // namespace
