// The item-received box ("GetItemInterface").

#include "game/screens/gmMRVGetItemInterface.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVInfoPanel.h"
#include "game/screens/gmMRVItemInfo.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVResources.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Steps through a queue of received things, showing one at a time. OnMessage fills the queue and
// ShowNext takes the front entry to ShowEntry, which loads a fresh layout and fills it as an item
// or, for text starting with '@', as a resource. An entry that cannot be shown calls ShowNext
// again, so bad ones are skipped until one fits or the queue runs out and the box closes. The
// shown string is empty exactly when the next message should start the stepping anew, so code that
// drops the queue clears it too.
constexpr const char* kGetItemLayout = "system\\MRVGetItemInterface.rs";

enum : int32_t
{
    kGetItemPicture = 23424123,
    kGetItemTitle = 24434134,
    kGetItemOk = 65445005,
    kGetItemCloseAll = 65445009,
    kGetItemClose = 65445006,
    kGetItemCloseAllCompanion = 65445010,
};

constexpr int32_t kGetItemSound = 18;
constexpr int32_t kTooltipRequest = 2001;
constexpr uint32_t kTitleStyle = 98;

// Each row pairs a caption id with a text id, and its place matches the texts array: type, amount,
// effect, duration, requirement, target. Items leave the amount row empty; resources fill only
// that one.
constexpr int32_t kGetItemLines[6][2] = {{65445011, 65445008}, {65445012, 65445013}, {24424135, 24434135},
                                         {65445014, 65445015}, {65445016, 65445017}, {65435007, 65445007}};

GMMRV_GET_ITEM_INTERFACE s_getItemInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_getItemInterfaceScreenName(s_getItemInterfaceScreen, "GetItemInterface");

void PlayGetItemSound()
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Sound().PlayGEISSound(kGetItemSound, 1.0f);
}

// The lines of the box with those six texts, laid out; the box is not moved.
void LayOutGetItemLines(CDynamicArray<ZPUID>& windows, const CString (&texts)[6], const char* screen)
{
    InfoLine lines[6];
    for (int32_t i = 0; i < 6; ++i)
    {
        lines[i].captionId = kGetItemLines[i][0];
        lines[i].textId = kGetItemLines[i][1];
        lines[i].text = texts[i];
    }
    LayoutInfoLines(windows, lines, 6);
    // Recorded under the screen's name, the same key Close uses to clear the lines again.
    RecordInfoLines(screen, lines, 6);
}

} // namespace

// Accepts spaces around the number: " 250" gives 250, and nothing but spaces gives 0 and true.
// "12x" or "3000000000" gives false, with amount left at 0.
bool GMMRV_GET_ITEM_INTERFACE::ParseAmount(const char* text, int32_t& amount)
{
    amount = 0;
    while (text && *text == ' ')
        ++text;
    if (!text || !*text)
        return true;
    // strtoll reports overflow only through errno and never resets it, so an old error would spoil
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    while (end && *end == ' ')
        ++end;
    // When no digits were read, end equals text, which is why the leading spaces are skipped
    // beforehand; anything left after the trailing spaces also refuses the text.
    if (errno != 0 || end == text || (end && *end) || value < INT32_MIN || value > INT32_MAX)
        return false;
    amount = int32_t(value);
    return true;
}

bool GMMRV_GET_ITEM_INTERFACE::Open()
{
    // A repeated open succeeds without a second camera lock, so one Close is enough. No layout is
    // loaded here; the windows come with the first entry.
    if (isOpen)
        return true;
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->SetCursor(0);
        core->Screens().LockCameraControl();
    }
    isOpen = true;
    return true;
}

void GMMRV_GET_ITEM_INTERFACE::Close()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (isOpen)
    {
        isOpen = false;
        DestroyWindows(windows);
        ClearInfoLines(GetName().GetText());
        if (core)
            core->Screens().UnlockCameraControl();
    }
    // Stands outside the isOpen test, so a wish to return to the map is honoured even when the box
    // was not open. The flag is cleared below to make it happen once.
    if (returnToMap && core)
    {
        if (!core->Screens().IsInterfaceOpen("WorldMapInterface"))
            core->ShowInterface("WorldMapInterface", false);
        core->SetCameraControl(true);
    }
    returnToMap = false;
}

void GMMRV_GET_ITEM_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // Hands the box's id to AddOpenInterface whenever another screen is on top of it.
    if (isOpen && core && !core->Screens().IsTopInterface(id))
        core->Screens().AddOpenInterface(id);
}

int32_t GMMRV_GET_ITEM_INTERFACE::OnMessage(MESSAGE& message)
{
    // The arguments are optional and read in a fixed order: a string for a single entry, a long
    // with an optional list pointer, then a bool for the return to the map.
    if (message.PeekType() == 's')
    {
        const char* text = message.GetString();
        queue.clear();
        queue.emplace_back(text ? text : "");
        shown = CString();
    }
    if (message.PeekType() == 'l')
    {
        const int32_t keep = message.GetLong();
        void* pointer = message.PeekType() == 'p' ? message.GetPointer() : nullptr;
        // Zero replaces what is there, other values append. With A shown and B waiting, a list of
        // C and D gives B, C, D behind A, or with zero drops A and B and shows C at once.
        if (keep == 0)
        {
            queue.clear();
            shown = CString();
        }
        // The sender must pass a CDynamicArray of CString here, as the cast takes the pointer at
        // its word; null adds nothing.
        if (const auto* names = static_cast<const CDynamicArray<CString>*>(pointer))
            for (const CString& name : *names)
                queue.push_back(name);
    }
    if (message.PeekType() == 'b')
        returnToMap = message.GetBool();
    // Nothing on display means the stepping has to be started; with an empty queue ShowNext closes
    // the box, and a returnToMap just read takes effect. Otherwise the current entry stays and
    // only the close-all button follows the queue.
    if (shown.IsEmpty())
    {
        PlayGetItemSound();
        ShowNext();
    }
    else
        UpdateCloseAll(!queue.empty());
    return 0;
}

int32_t GMMRV_GET_ITEM_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    if (code == kWindowClicked && control == kGetItemOk)
    {
        PlayGetItemSound();
        ShowNext();
    }
    else if (code == kWindowClicked && (control == kGetItemClose || control == kGetItemCloseAll))
    {
        // Close leaves the queue and shown as they are. Were shown kept, the next message would
        // take the box for busy and show nothing new.
        queue.clear();
        shown = CString();
        Close();
    }
    else if (code == kTooltipRequest && control == kGetItemPicture)
        ShowItemInfoByName(shown.GetText(), ITEM_PRICE_SELL, ZPUID());
    return 0;
}

void GMMRV_GET_ITEM_INTERFACE::ShowNext()
{
    // Cleared first, so that after ShowEntry a filled value proves that some entry, this one or a
    // later one, got through.
    shown = CString();
    if (queue.empty())
    {
        Close();
        return;
    }
    DestroyWindows(windows);
    const CString entry = queue.front();
    queue.pop_front();
    ShowEntry(entry);
    // An entry that did not show went on to the next one itself.
    if (!shown.IsEmpty())
        UpdateCloseAll(!queue.empty());
}

void GMMRV_GET_ITEM_INTERFACE::ShowEntry(const CString& entry)
{
    if (entry.IsEmpty())
    {
        ShowNext();
        return;
    }
    LoadLayout();
    // Set before the entry is checked; the failing paths below go through ShowNext, which clears
    // it again.
    shown = entry;
    const char* text = entry.GetText();
    if (text[0] == '@')
    {
        // For "@abc 250" the name is "abc" with length 3, and the rest from the space on, " 250",
        // goes to ParseAmount. A bad amount is logged and the resource still shows, with 0.
        const char* name = text + 1;
        const char* space = std::strchr(name, ' ');
        const size_t length = space ? size_t(space - name) : std::strlen(name);
        // An empty name names no resource (some resources have an empty
        // display name).
        const int32_t resource = length == 0 ? -1 : GetResourceId(TextSlice{name, uint32_t(length)});
        if (resource < 0)
        {
            LogWarning("GET_ITEM : unknown resource id : '%s'", text);
            ShowNext();
            return;
        }
        int32_t amount = 0;
        if (!ParseAmount(space ? space : "", amount))
            LogWarning("GET_ITEM : bad resource amount : '%s'", text);
        ShowResource(resource, amount);
        return;
    }
    const MRVITEM* item = nullptr;
    // The core's database is asked only when itemDatabase is null, not when the item is missing
    // from it.
    if (itemDatabase)
        item = itemDatabase->FindItem(text);
    else if (GMMRVCORE* core = GMMRVCORE::Get(); core && core->itemDatabase)
        item = core->itemDatabase->FindItem(text);
    if (!item)
    {
        LogWarning("GET_ITEM : unknown item : '%s'", text);
        ShowNext();
        return;
    }
    ShowItem(*item);
}

void GMMRV_GET_ITEM_INTERFACE::LoadLayout()
{
    DestroyWindows(windows);
    // Handles of the destroyed windows must not outlive them; if the load fails they stay null,
    // and the fill methods skip them.
    picture = title = okButton = closeAllButton = closeButton = ZPUID();
    if (!g_gui || !g_gui->LoadLayout(&windows, kGetItemLayout, ScreenWindowCallback(*this), nullptr, 0))
        return;
    g_gui->FindById(&picture, &windows, kGetItemPicture);
    g_gui->FindById(&title, &windows, kGetItemTitle);
    g_gui->FindById(&okButton, &windows, kGetItemOk);
    g_gui->FindById(&closeAllButton, &windows, kGetItemCloseAll);
    g_gui->FindById(&closeButton, &windows, kGetItemClose);
    if (!title.IsNull())
        g_gui->SendMessage(&title, kTitleStyle, 0, 1);
}

void GMMRV_GET_ITEM_INTERFACE::UpdateCloseAll(bool moreWaiting)
{
    if (!g_gui)
        return;
    // The companion has no member of its own and is looked up on each call, then enabled and shown
    // together with the close-all button.
    ZPUID companion;
    g_gui->FindById(&companion, &windows, kGetItemCloseAllCompanion);
    for (const ZPUID* window : {&closeAllButton, &companion})
    {
        if (window->IsNull())
            continue;
        g_gui->EnableWindow(window, moreWaiting ? 1 : 0);
        g_gui->ShowWindow(window, moreWaiting ? kShowWindow : kHideWindow);
    }
}

void GMMRV_GET_ITEM_INTERFACE::ShowItem(const MRVITEM& item)
{
    if (!g_gui)
        return;
    if (!title.IsNull())
        g_gui->SetText(&title, item.name.GetText());
    if (!picture.IsNull())
        g_gui->SendMessage(&picture, kWindowPicture, reinterpret_cast<intptr_t>(item.icon.GetText()), 0);
    ItemDescription description;
    BuildItemDescription(item, description);
    const CString texts[6] = {description.type,     CString(),           description.effect,
                              description.duration, description.require, description.target};
    LayOutGetItemLines(windows, texts, GetName().GetText());
}

void GMMRV_GET_ITEM_INTERFACE::ShowResource(int32_t resource, int32_t amount)
{
    if (!g_gui)
        return;
    // A resource without info, text or icon still gets its amount line, with an empty title and
    // picture name.
    const MRVRESOURCEINFO* info = GetResourceInfo(resource);
    const char* tip = info && info->tipTextId ? TranslateText(info->tipTextId, "") : "";
    const char* icon = info && info->icon ? info->icon : "";
    if (!title.IsNull())
        g_gui->SetText(&title, tip);
    if (!picture.IsNull())
        g_gui->SendMessage(&picture, kWindowPicture, reinterpret_cast<intptr_t>(icon), 0);
    // The longest value, "-2147483648", takes 11 characters and the closing null, so 16 are
    // enough.
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(amount));
    const CString texts[6] = {CString(), CString(number), CString(), CString(), CString(), CString()};
    LayOutGetItemLines(windows, texts, GetName().GetText());
}
