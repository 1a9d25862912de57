// The core's screen control: the registry of screens and the stack of open
// ones, the messages to screens, the message boxes and the camera lock.

#include "game/core/screens/gmMRVCoreScreens.h"

#include "game/core/gmMRVCore.h"

#include "game/core/gmMRVInterface.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include <Headers/igui.h>
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_translate.h"

#include <algorithm>

#include <cstring>
#include <vector>

namespace {

// Keeps the registry of screens, the stack of open ones and the traffic to them. InitInterfaces
// orders the linked list of screens and gives each an id; later calls go from name to id to
// object. The last element of openScreens is the top screen, which gets GUI events first. A screen
// may close itself inside a call by clearing isOpen, so DropClosedScreens runs after many such
// calls to bring the stack into line. Message boxes are told their question before they open, and
// screensClosing holds back new screens during a sweep.
constexpr uint32_t kScreenKind = 84;

// Gives null without a registry, for a null id and for one that is no longer valid. The cast does
// not check the kind of object, so only ids of screens may be passed.
GMMRV_INTERFACE* Resolve(const ZPUID& id)
{
    if (!g_objectRegistry || id.IsNull() || !g_objectRegistry->IsValid(id))
        return nullptr;
    return static_cast<GMMRV_INTERFACE*>(g_objectRegistry->Resolve(id));
}

} // namespace

// Looks the core up on each call, so an event that arrives when there is no core simply gives 0.
int32_t CoreCommandCallback(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    return core ? core->Screens().OnInterfaceCommand(window, code, control, value) : 0;
}

// Brings the layout windows' callback to the form of the command callback. Code and control are
// narrowed to 32 bits, while the value keeps its full width and can carry a pointer.
intptr_t CoreWindowCallback(int32_t window, uint32_t code, intptr_t control, intptr_t value)
{
    return CoreCommandCallback(window, int32_t(code), int32_t(control), value);
}

CoreScreens::CoreScreens(GMMRVCORE& owner) : core(owner)
{
}

// ---------------------------------------------------------------------------
// Registry

void CoreScreens::InitInterfaces()
{
    std::vector<GMMRV_INTERFACE*> screens;
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        screens.push_back(screen);
    // Stable, so screens of equal order keep their place: orders 2, 1, 1 become 1, 1, 2 with the
    // two 1s as they stood.
    std::stable_sort(screens.begin(), screens.end(),
                     [](GMMRV_INTERFACE* a, GMMRV_INTERFACE* b) { return a->GetOrder() < b->GetOrder(); });
    GMMRV_INTERFACE::SetFirst(screens.empty() ? nullptr : screens.front());
    // The last screen must get a null next. Its old link could lead back into the reordered list,
    // and the walks over it would not end.
    for (size_t i = 0; i < screens.size(); ++i)
        screens[i]->SetNext(i + 1 < screens.size() ? screens[i + 1] : nullptr);

    for (GMMRV_INTERFACE* screen : screens)
    {
        if (g_objectRegistry)
        {
            // A screen keeps its id over one core's life; a new core issues
            // new ones.
            if (Resolve(screen->id) == screen)
                g_objectRegistry->Remove(screen->id);
            screen->id = g_objectRegistry->Add(screen, kScreenKind);
        }
        // The id is set before Init, but the command handler and the databases only after it, so
        // Init cannot count on those three.
        screen->Init();
        screen->SetCommandHandler(CoreCommandCallback);
        screen->SetUnitDatabase(core.unitDescDatabase);
        screen->SetItemDatabase(core.itemDatabase);
    }
}

// Gives the id whether the screen is open or not. On false the output is left as it was.
bool CoreScreens::FindInterface(const char* name, ZPUID& out) const
{
    if (!name)
        return false;
    const uint32_t hash = ElfHashNoCase(name);
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
    {
        // The hash is a quick filter; the name is still compared, as two names can share one hash.
        if (screen->GetNameHash() != hash)
            continue;
        const char* own = screen->GetName().GetText();
        // A screen without a name answers only to an empty name.
        if (!own || !*own ? *name == 0 : TextEqualNoCase(own, name))
        {
            out = screen->id;
            return true;
        }
    }
    return false;
}

bool CoreScreens::IsPopupOnly() const
{
    return core.IsWorldScriptBusy() || core.mapScreenDelay > 0.0f;
}

// The result says whether the screen was found and allowed, not whether it opened: one whose Open
// refuses still gives true. The popup limit applies only on the world map; other modes ignore it.
bool CoreScreens::OpenInterface(const char* name, bool popupOnly)
{
    if (core.gameMode == MRV_GAME_MODE_WORLD_MAP && popupOnly)
    {
        if (!IsPopupScreenName(name))
            return false;
    }
    ZPUID id;
    if (!FindInterface(name, id))
        return false;
    GMMRV_INTERFACE* screen = Resolve(id);
    if (!screen)
        return false;
    // A screen that closed itself before this one opens (a switch) says so
    // first.
    DropClosedScreens();
    if (screen->Open())
    {
        // The flag and the stack entry belong together. An entry whose screen is not marked open
        // would be removed by the next DropClosedScreens.
        screen->isOpen = true;
        AddOpenInterface(id);
        LogScreen(*screen, "opened");
    }
    return true;
}

bool CoreScreens::ShowInterface(const char* name, bool force)
{
    // The listener records the request before any test, so refused calls are recorded too.
    if (core.GetListener())
    {
        InterfaceCallRecord record;
        record.call = "show";
        record.screen = name ? name : "";
        core.Listener().OnInterfaceCall(record);
    }
    // While a sweep closes screens, none may open through here, or a screen's Close could bring up
    // another in the middle of it.
    if (core.screensClosing)
        return false;
    // A forced call lifts the popup limit, but not the block above.
    const bool popupOnly = !force && IsPopupOnly();
    const bool opened = OpenInterface(name, popupOnly);
    if (opened)
        core.Sound().PlayModeMusic();
    return opened;
}

void CoreScreens::CloseScreen(GMMRV_INTERFACE& screen)
{
    // Looked up before Close runs, since Close may itself change the stack. A listed screen is
    // removed and logged by DropClosedScreens, an unlisted one is logged here.
    const bool listed = openScreens.Find(screen.id) >= 0;
    screen.Close();
    screen.isOpen = false;
    if (listed)
        DropClosedScreens();
    else
        LogScreen(screen, "closed");
}

// Packs the open screens to the front in their order: with B closed, A B C becomes A C and the
// size 2. The write index never passes the read index, so no entry is lost. Ids that no longer
// resolve go without a log line.
void CoreScreens::DropClosedScreens()
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < openScreens.GetCount(); ++i)
    {
        const GMMRV_INTERFACE* screen = Resolve(openScreens[i]);
        if (screen && screen->isOpen)
            openScreens[kept++] = openScreens[i];
        else if (screen)
            LogScreen(*screen, "closed");
    }
    openScreens.SetSize(kept);
}

void CoreScreens::LogScreen(const GMMRV_INTERFACE& screen, const char* what) const
{
    LogTrace("screen %s %s", screen.GetName().GetText(), what);
}

// Does not look at isOpen first, so the screen's Close also runs on a screen that is already
// closed.
void CoreScreens::CloseInterface(const char* name)
{
    ZPUID id;
    if (!FindInterface(name, id))
        return;
    if (GMMRV_INTERFACE* screen = Resolve(id))
        CloseScreen(*screen);
}

void CoreScreens::CloseAllInterfaces(const char* spare)
{
    if (core.GetListener())
    {
        InterfaceCallRecord record;
        record.call = "close-all";
        record.screen = spare ? spare : "";
        core.Listener().OnInterfaceCall(record);
    }
    CloseAutoClosableScreens(spare);
}

// Closes the screens that allow it, from the top of the stack down, except the one named by spare;
// a null spare excepts none.
void CoreScreens::CloseAutoClosableScreens(const char* spare)
{
    core.screensClosing = true;
    auto closes = [spare](GMMRV_INTERFACE* screen) {
        return screen && screen->isOpen && screen->IsAutoClosable() &&
               !(spare && TextEqualNoCase(screen->GetName().GetText(), spare));
    };
    // A copy, because CloseScreen shrinks openScreens during the walk.
    const CDynamicArray<ZPUID> stack = openScreens;
    for (uint32_t i = stack.GetCount(); i-- > 0;)
    {
        GMMRV_INTERFACE* screen = Resolve(stack[i]);
        // Tested again at each turn, since closing one screen may have closed others further down.
        if (closes(screen))
            CloseScreen(*screen);
    }
    // Second pass for screens that are open without being on the stack. The Resolve test leaves
    // out those not registered under their id.
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (closes(screen) && Resolve(screen->id) == screen)
            CloseScreen(*screen);
    core.screensClosing = false;
}

void CoreScreens::NotifyInterface(const char* name, int32_t value)
{
    ZPUID id;
    if (FindInterface(name, id))
        if (GMMRV_INTERFACE* screen = Resolve(id))
        {
            screen->Notify(value);
            // The screen may have closed itself in answer to the notice.
            DropClosedScreens();
        }
}

// Goes by the screen's own flag and not by the stack, so it is right even before the stack has
// been brought into line.
bool CoreScreens::IsInterfaceOpen(const char* name) const
{
    ZPUID id;
    if (!FindInterface(name, id))
        return false;
    const GMMRV_INTERFACE* screen = Resolve(id);
    return screen && screen->isOpen;
}

// Keeps each id on the stack once, with the newest on top: adding A to A B C gives B C A. The id
// must not be a reference into openScreens, as RemoveAt shifts the elements before Add reads it.
void CoreScreens::AddOpenInterface(const ZPUID& id)
{
    const int32_t at = openScreens.Find(id);
    if (at < 0)
    {
        openScreens.Add(id);
        return;
    }
    if (uint32_t(at) + 1 == openScreens.GetCount())
        return;
    openScreens.RemoveAt(uint32_t(at));
    openScreens.Add(id);
}

// Leaves isOpen alone, so a screen still marked open is put back by the next GetTopInterface. An
// id not on the stack is ignored.
void CoreScreens::RemoveOpenInterface(const ZPUID& id)
{
    const int32_t at = openScreens.Find(id);
    if (at >= 0)
        openScreens.RemoveAt(uint32_t(at));
}

// Changes the stack as it looks: open screens missing from it are pushed in list order, so the
// last of them ends on top, and closed ones are dropped. With no open screen the output is a null
// id.
bool CoreScreens::GetTopInterface(ZPUID& out)
{
    out = ZPUID();
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->isOpen && openScreens.Find(screen->id) < 0)
            AddOpenInterface(screen->id);
    DropClosedScreens();
    if (openScreens.IsEmpty())
        return false;
    out = openScreens[openScreens.GetCount() - 1];
    return true;
}

// Compares with the stack as it stands, without the repair that GetTopInterface makes.
bool CoreScreens::IsTopInterface(const ZPUID& id) const
{
    return openScreens.GetCount() > 0 && openScreens[openScreens.GetCount() - 1] == id;
}

void CoreScreens::TickInterfaces()
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->isOpen)
            screen->Tick();
    DropClosedScreens();
}

void CoreScreens::UpdateInterfaces()
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->isOpen)
            screen->Update();
    ZPUID top;
    // Called for its effect on the stack; the id is not used.
    GetTopInterface(top);
}

void CoreScreens::ShutdownInterfaces()
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
    {
        // Each screen shuts down while it still has its windows and its id; both are taken away
        // afterwards. The list itself stays linked, so InitInterfaces can run over it again.
        screen->Shutdown();
        screen->ReleaseWindows();
        if (Resolve(screen->id) == screen)
            g_objectRegistry->Remove(screen->id);
        screen->id = ZPUID();
        screen->isOpen = false;
    }
    openScreens.RemoveAll();
}

bool CoreScreens::IsMouseOverInterface() const
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->isOpen && screen->IsMouseOver())
            return true;
    return false;
}

// Gives 1 whenever a top screen exists, whatever it does with the event, so the core's own
// commands are reached only when there is none.
int32_t CoreScreens::ForwardToTopInterface(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    ZPUID top;
    if (!GetTopInterface(top))
        return 0;
    GMMRV_INTERFACE* screen = Resolve(top);
    if (!screen)
        return 0;
    screen->OnGuiEvent(window, code, control, value);
    DropClosedScreens();
    return 1;
}

// ---------------------------------------------------------------------------
// Messages

namespace {

// The listener's record of a notice to that screen.
InterfaceCallRecord RecordOf(const ScreenNoticeCall& call, const char* screen)
{
    // Copies the call's values into a record that serves both the listener and Deliver, so the two
    // see the same message.
    InterfaceCallRecord record;
    record.call = "msg";
    record.screen = screen;
    record.format = call.Format();
    for (const ScreenNoticeValue& v : call)
    {
        InterfaceValue value;
        value.type = v.type;
        value.number = v.number;
        value.real = v.real;
        value.text = v.text;
        value.id = v.id;
        record.values.Add(value);
    }
    return record;
}

// The message of the values in the screen's terms: the kernel's packed
// arguments, one per letter.
intptr_t Deliver(GMMRV_INTERFACE& screen, const char* format, const InterfaceCallRecord& record)
{
    const uint32_t count = record.values.GetCount();
    std::vector<MessageValue> packed(count);
    // Sized in advance and kept until OnMessage returns, because the packed arguments point into
    // these texts and the message points into the packed array.
    std::vector<CString> texts(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const InterfaceValue& v = record.values[i];
        switch (v.type)
        {
        case 'b': zpmessage_detail::Pack(format, count, i, bool(v.number != 0), packed.data()); break;
        case 'u': zpmessage_detail::Pack(format, count, i, uint32_t(v.number), packed.data()); break;
        // Numbers travel in one wide field and are cut to the letter's own type here: 'l' to a
        // signed 32-bit value, 'b' to true for anything but 0.
        case 'l': zpmessage_detail::Pack(format, count, i, int32_t(intptr_t(v.number)), packed.data()); break;
        case 'f': zpmessage_detail::Pack(format, count, i, float(v.real), packed.data()); break;
        case 's':
            texts[i] = v.text;
            zpmessage_detail::Pack(format, count, i, texts[i].GetText(), packed.data());
            break;
        case 'n': zpmessage_detail::Pack(format, count, i, v.id, packed.data()); break;
        case 'p':
            zpmessage_detail::Pack(format, count, i, reinterpret_cast<void*>(v.number), packed.data());
            break;
        default: break;
        }
    }
    MESSAGE message(MessageArgs{format, packed.data(), count});
    return screen.OnMessage(message);
}

} // namespace

// The listener gets the record before the screen does. The answer is held while closed screens are
// dropped, as the message may have closed this one.
intptr_t CoreScreens::TellScreenObject(GMMRV_INTERFACE& screen, const ScreenNoticeCall& call)
{
    const InterfaceCallRecord record = RecordOf(call, screen.GetName().GetText());
    core.Listener().OnInterfaceCall(record);
    const intptr_t answer = Deliver(screen, call.Format(), record);
    DropClosedScreens();
    return answer;
}

intptr_t CoreScreens::TellScreen(const ScreenNoticeCall& call)
{
    ZPUID id;
    // An open screen is not required: a closed one gets the message too, which lets a message box
    // take its question before it is shown.
    if (GMMRV_INTERFACE* screen = FindInterface(call.Screen(), id) ? Resolve(id) : nullptr)
        return TellScreenObject(*screen, call);
    // No screen object answers: the listener keeps the call and gives the
    // answer set for that name.
    if (!core.GetListener())
        return 0;
    core.Listener().OnInterfaceCall(RecordOf(call, call.Screen()));
    return core.GetListener()->AnswerUnheardScreen(call.Screen());
}

// ---------------------------------------------------------------------------
// Message boxes

namespace {
constexpr const char* kMessageBox = "MessageBoxInterface";

// Gives -1 without a GUI, the same value that stands for no result window in ShowMessageBox.
int32_t WindowOfControl(const ZPUID& control)
{
    return g_gui ? g_gui->GetWindowIndex(&control) : -1;
}
} // namespace

// Shared path of the message box calls, apart from ShowMessageBoxEx. Gives 1 once the box has
// taken the question, even if the screen could not open at that moment, and 0 when the box refused
// it or ids were given without a translator.
int32_t CoreScreens::OpenMessageBox(bool byIds, const char* caption, const char* text, int32_t type,
                                  int32_t resultWindow, const char* picture, const char* pictureTooltip,
                                  bool setPicture)
{
    CString captionText(caption ? caption : "");
    CString bodyText(text ? text : "");
    if (byIds)
    {
        // The warning sound depends on the caption's id, so captions passed as plain text never
        // play it.
        if (caption && (std::strcmp(caption, "Msg_HLWarning") == 0 || std::strcmp(caption, "str_error") == 0))
            core.Sound().PlayGEISSound(24, 1.0f);
        if (!g_translate)
            return 0;
        captionText = g_translate->GetText(caption ? caption : "", nullptr);
        bodyText = g_translate->GetText(text ? text : "", nullptr);
    }
    // Calls without a picture argument leave the box's picture untouched.
    if (setPicture)
        if (GMMRV_INTERFACE* box = core.Screens().GetInterfaceByName(kMessageBox))
            box->SetPicture(picture, pictureTooltip);
    // A box that refuses the request (one is shown already) keeps its own
    // question: this one was not asked.
    if (!core.Tell(MessageBoxAsk{captionText.GetText(), bodyText.GetText(), uint32_t(type), uint32_t(resultWindow)}))
        return 0;
    // Opens the box without ShowInterface, so the listener gets no "show" record, and the
    // screensClosing test has to be made here.
    if (!core.screensClosing && OpenInterface(kMessageBox, IsPopupOnly()))
        core.Sound().PlayModeMusic();
    return 1;
}

int32_t CoreScreens::ShowMessageBox(const char* caption, const char* text, int32_t type, int32_t resultWindow)
{
    return OpenMessageBox(false, caption, text, type, resultWindow, nullptr, nullptr, false);
}

void CoreScreens::ShowMessageBox(const char* caption, const char* text, int32_t type)
{
    core.Listener().OnShowMessageBox(caption, text, type);
    // The fourth argument selects the other overload; -1 means that no window waits for the
    // answer.
    ShowMessageBox(caption, text, type, -1);
}

int32_t CoreScreens::ShowMessageBoxForControl(const char* caption, const char* text, int32_t type,
                                            const ZPUID& control)
{
    return OpenMessageBox(false, caption, text, type, WindowOfControl(control), nullptr, nullptr, false);
}

int32_t CoreScreens::ShowMessageBoxById(const char* captionId, const char* textId, int32_t type, int32_t resultWindow)
{
    return OpenMessageBox(true, captionId, textId, type, resultWindow, nullptr, nullptr, false);
}

int32_t CoreScreens::ShowMessageBoxFor(const char* captionId, const char* textId, int32_t type, const ZPUID& control)
{
    return OpenMessageBox(true, captionId, textId, type, WindowOfControl(control), nullptr, nullptr, false);
}

// The answer goes to a receiver instead of a window. Once the question is taken the result is 1,
// whether or not ShowInterface then opens the box.
int32_t CoreScreens::ShowMessageBoxEx(const char* captionId, const char* textId, int32_t type,
                                    MessageBoxReceiver receiver, bool autoClosable, bool force)
{
    if (captionId && (std::strcmp(captionId, "Msg_HLWarning") == 0 || std::strcmp(captionId, "str_error") == 0))
        core.Sound().PlayGEISSound(24, 1.0f);
    if (!g_translate)
        return 0;
    // Local copies hold the translated texts while Tell runs, since the message carries only
    // pointers to them.
    const CString caption = g_translate->GetText(captionId ? captionId : "", nullptr);
    const CString text = g_translate->GetText(textId ? textId : "", nullptr);
    if (!core.Tell(
            MessageBoxAskClosable{caption.GetText(), text.GetText(), uint32_t(type), 0u, receiver, autoClosable}))
        return 0;
    ShowInterface(kMessageBox, force);
    return 1;
}

int32_t CoreScreens::ShowMessageBoxText(const char* caption, const char* text, int32_t type, int32_t resultWindow,
                                      const char* picture, const char* pictureTooltip)
{
    return OpenMessageBox(false, caption, text, type, resultWindow, picture, pictureTooltip, true);
}

int32_t CoreScreens::ShowMessageBoxTextById(const char* captionId, const char* textId, int32_t type,
                                          int32_t resultWindow, const char* picture, const char* pictureTooltip)
{
    return OpenMessageBox(true, captionId, textId, type, resultWindow, picture, pictureTooltip, true);
}

// ---------------------------------------------------------------------------
// The map camera held by screens

namespace {
// Changes the lock count and writes the camera control's switch when the
// change turns it.
void ChangeCameraLock(GMMRVCORE& core, CoreScreens& screens, int32_t step)
{
    // Compared with the state after the step, so nested locks report only their ends: 0 to 1
    // reports false, 1 to 2 and back nothing, 1 to 0 true. If control is off for another reason,
    // no step reports anything.
    const bool before = screens.IsCameraControlAllowed();
    // An unlock without a lock leaves the count at 0: a count below it
    // would keep the camera locked after the next screen's lock and unlock.
    if (step < 0 && screens.cameraLock <= 0)
    {
        LogError("UnlockCameraControl without LockCameraControl");
        screens.cameraLock = 0;
        return;
    }
    screens.cameraLock += step;
    const bool after = screens.IsCameraControlAllowed();
    if (before != after)
        core.Listener().OnSetCameraControl(after);
}
} // namespace

void CoreScreens::LockCameraControl()
{
    ChangeCameraLock(core, *this, 1);
}

void CoreScreens::UnlockCameraControl()
{
    ChangeCameraLock(core, *this, -1);
}

// All three must agree: the core's switch, no lock held by a screen, and no scripted camera.
// Releasing the last lock may therefore still leave control off.
bool CoreScreens::IsCameraControlAllowed() const
{
    return core.cameraControlEnabled && cameraLock == 0 && !core.scriptedCamera;
}

// Walks the list of screens instead of the stack, so open screens missing from the stack are
// closed too. Screens that are not auto-closable stay, as do popups.
void CoreScreens::CloseNonPopupInterfaces()
{
    core.screensClosing = true;
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
    {
        if (!screen->isOpen || !screen->IsAutoClosable())
            continue;
        if (!IsPopupScreenName(screen->GetName().GetText()))
            CloseScreen(*screen);
    }
    core.screensClosing = false;
}

void CoreScreens::NotifyFadeTarget()
{
    // A target whose id is no longer valid resolves to null, and the notice is dropped.
    if (GMMRV_INTERFACE* screen = Resolve(fadeTarget))
        screen->Notify(fadeValue);
}

// Finds closed screens as well as open ones; OpenMessageBox relies on this to set the picture
// before the box is shown.
GMMRV_INTERFACE* CoreScreens::GetInterfaceByName(const char* name) const
{
    ZPUID id;
    if (!FindInterface(name, id) || !g_objectRegistry)
        return nullptr;
    return static_cast<GMMRV_INTERFACE*>(g_objectRegistry->Resolve(id));
}

// The window list tells whether the panel is up, so repeated calls change nothing. The result is
// true in every case, even without a GUI.
bool CoreScreens::ShowItemFoundPanel(bool show)
{
    if (!g_gui)
        return true;
    if (show && itemFoundWindows.GetCount() == 0)
        g_gui->LoadLayoutFile("system\\MRVItemFound.rs", &itemFoundWindows, CoreWindowCallback, 0, 0);
    else if (!show && itemFoundWindows.GetCount() > 0)
        core.CloseWindows(itemFoundWindows);
    return true;
}
