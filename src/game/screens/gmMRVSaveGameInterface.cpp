// The list of saved games that the save and load screens share, and the
// saving a game screen ("SaveGameInterface").

#include "game/screens/gmMRVSaveScreens.h"

#include "game/core/gmMRVBriefing.h"
#include "game/core/gmMRVCore.h"
#include "game/core/saves/gmMRVSaveLists.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_translate.h"
#include "platform/win32/win_files.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Fills a list window with the save folder's games and lets the player write, overwrite or delete
// one. Window events arrive in OnGuiEvent. A new name goes through SaveAs straight to WriteSave,
// while an overwrite or a delete parks its name and question number in pendingName and
// pendingQuestion until the message box's answer comes back as another event. Typed names are
// cleaned before they become paths, and a save's picture path is derived from its .dat path. Files
// are written through a replaceable SaveGameWriter.
constexpr int32_t kLineBlockSize = 1024;
constexpr uint32_t kListAddLine = 1000;
constexpr uint32_t kListCount = 1001;
constexpr uint32_t kListSelectedIndex = 1002;
constexpr uint32_t kListSelectedText = 1003;
constexpr uint32_t kListSelect = 1011;
constexpr uint32_t kListBlockSize = 1014;
constexpr uint32_t kListBlock = 1015;
constexpr uint32_t kListRemoveLine = 1040;
// This code, the double click and the edit change come in as the code of OnGuiEvent; the other
// list, edit and text ids are messages sent to the windows.
constexpr uint32_t kListSelectionChanged = 1023;
constexpr uint32_t kListDoubleClick = 2005;
constexpr uint32_t kEditChanged = 41;
constexpr uint32_t kEditFocus = 13;
constexpr uint32_t kTextClear = 1008;
constexpr uint32_t kTextParagraph = 10422;
constexpr uint32_t kTextDone = 1036;
constexpr int32_t kSoundOpen = 25;
constexpr int32_t kSoundSaved = 26;

// The writer of the running game: the game core's saved-game writer.
class CoreSaveGameWriter final : public SaveGameWriter
{
public:
    // False without a running core or a path, as well as when the core's own writer fails.
    bool WriteGame(const char* path) override
    {
        GMMRVCORE* core = GMMRVCORE::Get();
        return core && path && core->Saves().SaveGameToFile(path);
    }
    // The screen as the save's picture, at the size of the screen's picture
    // window.
    bool WritePicture(const char* path, int32_t width, int32_t height) override
    {
        // WriteSave passes 0 by 0 when the layout has no picture window, so an empty size has to
        // be refused here.
        if (!g_graphics || !path || width <= 0 || height <= 0)
            return false;
        return g_graphics->SaveScreenToTextureFile(width, height, path);
    }
};

CoreSaveGameWriter s_coreSaveGameWriter;
// Never null: it starts at the core's writer, and SetSaveGameWriter turns null back into that one,
// so GetSaveGameWriter can dereference it unchecked. The pointer is not owned; a replacement must
// outlive its use.
SaveGameWriter* s_saveGameWriter = &s_coreSaveGameWriter;

bool IsSaveNameBreak(char c)
{
    return c == ':' || c == '.' || c == '/' || c == '\\';
}

std::string Trimmed(std::string text)
{
    // Strips spaces only, so a tab stays. Text made of nothing but spaces has no first position
    // and gives an empty string before substr is reached.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The running mission's short title: the translation of its name + "_short",
// else of its name; empty without texts.
std::string MissionShortTitle(const GMMRVCORE& core)
{
    if (!g_translate || core.saveInfo.missionName.IsEmpty())
        return "";
    // HasText is asked first so that a missing short title falls through to the full one. For a
    // mission "m1" the order is "m1_short", then "m1".
    const std::string shortId = std::string(core.saveInfo.missionName.GetText()) + "_short";
    if (g_translate->HasText(shortId.c_str()))
        return g_translate->GetText(shortId.c_str(), "");
    return g_translate->GetText(core.saveInfo.missionName.GetText(), "");
}

} // namespace

SaveGameWriter& GetSaveGameWriter()
{
    return *s_saveGameWriter;
}

void SetSaveGameWriter(SaveGameWriter* writer)
{
    s_saveGameWriter = writer ? writer : &s_coreSaveGameWriter;
}

CString MakeDefaultSaveName(const char* title, const char* turnWord, int32_t turn)
{
    char buffer[512];
    // Cuts the name at 511 characters. Null words become empty but their separating spaces stay.
    std::snprintf(buffer, sizeof buffer, "%s %s %d", title ? title : "", turnWord ? turnWord : "", int(turn));
    // Each break character becomes one space and nothing is trimmed: "Act 1: Dawn", "Turn" and 3
    // give "Act 1  Dawn Turn 3" with two spaces after the 1.
    for (char* c = buffer; *c; ++c)
        if (IsSaveNameBreak(*c))
            *c = ' ';
    return CString(buffer);
}

bool MakeSaveFileName(const char* typed, CString& out)
{
    std::string name = typed ? typed : "";
    // Replacing has to come before trimming, since it can create spaces at the ends: ".a." turns
    // into " a " and then "a", and "..." ends up empty and is refused. The output is set to the
    // empty name in that case too.
    std::replace_if(name.begin(), name.end(), IsSaveNameBreak, ' ');
    name = Trimmed(name);
    out = name.c_str();
    return !name.empty();
}

CString SaveFolderPath(const char* name, const char* extension)
{
    // Without a kernel or a save folder the path starts with a bare "\". The name is joined as it
    // stands, so a typed one must have gone through MakeSaveFileName first.
    std::string path = g_kernel && g_kernel->GetSaveFolder() ? g_kernel->GetSaveFolder() : "";
    if (path.empty() || path.back() != '\\')
        path += '\\';
    path += name ? name : "";
    path += '.';
    path += extension ? extension : "";
    return CString(path.c_str());
}

CString SavePicturePath(const char* path)
{
    std::string text = path ? path : "";
    const size_t slash = text.find_last_of("\\/");
    const size_t dot = text.rfind('.');
    // A dot counts as an extension only after the last slash: "saves\a.dat" gives "saves\a.t", but
    // "my.games\a" keeps its folder and gives "my.games\a.t".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
    return CString((text + ".t").c_str());
}

// --- the shared list ---

void GMMRV_SAVE_LIST_INTERFACE::Close()
{
    // Does not test isOpen and releases nothing else; the save screen gives back its camera lock
    // before calling it.
    DestroyWindows(windows);
    isOpen = false;
}

void GMMRV_SAVE_LIST_INTERFACE::Dismiss()
{
    // Closing destroys the windows, so callers here make this their last step. Without a core
    // there is no list of open screens to keep in step, and the screen closes itself.
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().CloseInterface(GetName().GetText());
    else
        Close();
}

ZPUID GMMRV_SAVE_LIST_INTERFACE::FindWindowById(int32_t id)
{
    ZPUID found;
    if (!g_gui)
        return found;
    for (const ZPUID& window : windows)
    {
        // Each top window is tested before its children, and the first match wins. A null id comes
        // back when nothing matches.
        if (g_gui->GetWindowId(&window) == id)
            return window;
        g_gui->GetChildUidById(&found, &window, id);
        if (!found.IsNull())
            return found;
    }
    return found;
}

bool GMMRV_SAVE_LIST_INTERFACE::FillList(int32_t listId, bool skipNetworkSaves)
{
    if (!g_gui)
        return false;
    // Set before any line is added: the copy below writes up to this many bytes into a line's
    // block, so both must use the same size.
    g_gui->SendMessageById(&windows, listId, kListBlockSize, kLineBlockSize, 0);
    std::vector<SaveInfo> saves;
    ScanSaveFolder(saves);
    for (const SaveInfo& save : saves)
    {
        if (skipNetworkSaves && save.gameKind == SAVEINFO_KIND_NETWORK)
            continue;
        // The line shows the bare name while its block holds the full path. The string is a local
        // so that its text lives through the call that takes its pointer.
        const std::string bare = FileBareName(save.filePath.GetText());
        const intptr_t line = g_gui->SendMessageById(&windows, listId, kListAddLine,
                                                     reinterpret_cast<intptr_t>(bare.c_str()), 0);
        char* block = reinterpret_cast<char*>(g_gui->SendMessageById(&windows, listId, kListBlock, line, 0));
        if (block)
        {
            // strncpy writes no terminator when the path fills the space, so the last byte is set
            // by hand; a longer path is cut to 1023 characters.
            std::strncpy(block, save.filePath.GetText(), kLineBlockSize - 1);
            block[kLineBlockSize - 1] = '\0';
        }
    }
    // Asks the window rather than the scan result, so a folder holding nothing but skipped network
    // saves counts as empty.
    if (g_gui->SendMessageById(&windows, listId, kListCount, 0, 0) == 0)
        return false;
    g_gui->SendMessageById(&windows, listId, kListSelect, 0, 0);
    return true;
}

CString GMMRV_SAVE_LIST_INTERFACE::LinePath(int32_t listId, int32_t line)
{
    // A negative line, such as the -1 of no selection, gives an empty path.
    if (!g_gui || line < 0)
        return CString();
    const char* block = reinterpret_cast<const char*>(g_gui->SendMessageById(&windows, listId, kListBlock, line, 0));
    return CString(block ? block : "");
}

void GMMRV_SAVE_LIST_INTERFACE::ShowSaveInfo(int32_t pictureId, int32_t textId, int32_t emblemId,
                                             const SaveInfo& info)
{
    if (!g_gui)
        return;
    g_gui->SendMessageById(&windows, pictureId, kWindowPicture, reinterpret_cast<intptr_t>(info.iconPath.GetText()), 0);
    std::string side = info.playerSide.GetText();
    // The emblem keys are looked up in lower case: a side "Light" asks for
    // "resource_emblem_light". The lambda takes unsigned char because tolower is undefined for
    // negative char values.
    std::transform(side.begin(), side.end(), side.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    char emblemKey[256];
    std::snprintf(emblemKey, sizeof emblemKey, "resource_emblem_%s", side.c_str());
    const char* emblem = GetResourceString(emblemKey);
    g_gui->SendMessageById(&windows, emblemId, kWindowPicture, reinterpret_cast<intptr_t>(emblem ? emblem : ""), 0);
    g_gui->SetTextById(&windows, kSaveKindText, FormatSaveGameKind(info).GetText());
    g_gui->SetTextById(&windows, kSaveMissionText, TranslateText(info.missionName.GetText(), ""));
    g_gui->SetTextById(&windows, kSaveTimeText, FormatSaveTime(info).GetText());
    g_gui->SetTextById(&windows, kSaveTurnText, FormatSaveTurn(info).GetText());
    // Cleared even when no briefing follows, or a save without one would keep showing the text of
    // the save selected before.
    g_gui->SendMessageById(&windows, textId, kTextClear, 0, 0);
    CString briefing;
    if (!info.briefing.IsEmpty() && ReadBriefingScrollText(info.briefing.GetText(), briefing))
    {
        g_gui->SendMessageById(&windows, textId, kTextParagraph, reinterpret_cast<intptr_t>(briefing.GetText()), 0);
        g_gui->SendMessageById(&windows, textId, kTextDone, 0, 0);
    }
}

void GMMRV_SAVE_LIST_INTERFACE::CenterFirstWindow()
{
    if (!g_gui || windows.GetCount() == 0)
        return;
    RECT screen{}, client{};
    g_gui->GetVirtualScreenRect(&screen);
    g_gui->GetClientRect(&windows[0], &client);
    // The window's middle is put on the screen's middle: 400 by 300 on a 1024 by 768 screen lands
    // at 512 - 200 = 312 and 384 - 150 = 234.
    const int32_t w = int32_t(client.right - client.left), h = int32_t(client.bottom - client.top);
    const int32_t width = int32_t(screen.right - screen.left), height = int32_t(screen.bottom - screen.top);
    g_gui->MoveWindow(&windows[0], width / 2 - w / 2, height / 2 - h / 2);
}

// --- the save screen ---

bool GMMRV_SAVE_GAME_INTERFACE::Open()
{
    if (isOpen || !g_gui)
        return false;
    if (!g_gui->LoadLayout(&windows, "system\\MRVSaveGameInterface.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        // A failed load may leave some windows behind. isOpen is still false, so Close would skip
        // them and they must go here.
        DestroyWindows(windows);
        return false;
    }
    pendingName = "";
    pendingQuestion = 0;
    // Set before the list is filled, because OnGuiEvent drops events while it is false and a
    // selection event raised by the filling would be lost.
    isOpen = true;
    CenterFirstWindow();
    // The result is ignored: an empty list is no obstacle, as the player can still type a name.
    FillList(kSaveList, false);
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
    {
        core->Screens().LockCameraControl();
        // Remembers that the lock was really taken, so Close gives back exactly that one and none
        // when there was no core.
        cameraHeld = true;
        core->Sound().PlayGEISSound(kSoundOpen, 1.0f);
    }
    g_gui->SendMessageById(&windows, kSaveNameEdit, kEditFocus, 1, 0);
    const std::string title = core ? MissionShortTitle(*core) : "";
    const char* turnWord = g_translate && g_translate->HasText("sid_turn") ? g_translate->GetText("sid_turn", "") : "0";
    const CString name = MakeDefaultSaveName(title.empty() ? "game_save" : title.c_str(), turnWord,
                                             core ? core->turnNumber : 0);
    g_gui->SetTextById(&windows, kSaveNameEdit, name.GetText());
    return true;
}

void GMMRV_SAVE_GAME_INTERFACE::Close()
{
    // A second Close must not unlock the camera again.
    if (!isOpen)
        return;
    if (cameraHeld)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().UnlockCameraControl();
    cameraHeld = false;
    GMMRV_SAVE_LIST_INTERFACE::Close();
    pendingQuestion = 0;
}

bool GMMRV_SAVE_GAME_INTERFACE::SaveAs(const char* name)
{
    CString fileName;
    if (!MakeSaveFileName(name, fileName))
    {
        LogWarning("a save needs a name");
        return false;
    }
    const CString path = SaveFolderPath(fileName.GetText(), "dat");
    // The call fails when nothing has that path, and then no question is needed.
    if (GetFileAttributesA(path.GetText()) == INVALID_FILE_ATTRIBUTES)
    {
        // Written before the screen is dismissed, since WriteSave measures the picture window,
        // which closing destroys.
        WriteSave(fileName.GetText());
        Dismiss();
        return true;
    }
    // The cleaned name is kept, not the typed one, so the answer can pass it to WriteSave
    // directly. Name and question are set before the box is shown, ready for its answer.
    pendingName = fileName;
    pendingQuestion = 1;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().ShowMessageBoxById("Msg_HLWarning", "Msg_SaveExists", 2,
                                           windows.GetCount() > 0 ? g_gui->GetWindowIndex(&windows[0]) : -1);
    return false;
}

void GMMRV_SAVE_GAME_INTERFACE::WriteSave(const char* fileName)
{
    const CString path = SaveFolderPath(fileName, "dat");
    SaveGameWriter& writer = GetSaveGameWriter();
    if (!writer.WriteGame(path.GetText()))
        LogWarning("the game could not be saved to '%s'", path.GetText());
    // Stays all zero when the picture window is not found, which the core's writer takes as a
    // refusal to write a picture.
    RECT client{};
    const ZPUID picture = FindWindowById(kSavePicture);
    if (g_gui && !picture.IsNull())
        g_gui->GetClientRect(&picture, &client);
    writer.WritePicture(SavePicturePath(path.GetText()).GetText(), int32_t(client.right - client.left),
                        int32_t(client.bottom - client.top));
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Sound().PlayGEISSound(kSoundSaved, 1.0f);
}

void GMMRV_SAVE_GAME_INTERFACE::AskDelete()
{
    const char* text = reinterpret_cast<const char*>(g_gui->SendMessageById(&windows, kSaveList, kListSelectedText, 0, 0));
    // Index -1 means no line is selected; the text alone is not relied on.
    if (g_gui->SendMessageById(&windows, kSaveList, kListSelectedIndex, 0, 0) == -1 || !text)
        return;
    // FillList added the lines as bare names, so this text fits DeleteSave, which adds the folder
    // and extension itself.
    pendingName = text;
    pendingQuestion = 2;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().ShowMessageBoxById("Msg_HLWarning", "Msg_SaveDelete", 2,
                                           windows.GetCount() > 0 ? g_gui->GetWindowIndex(&windows[0]) : -1);
}

bool GMMRV_SAVE_GAME_INTERFACE::DeleteSave(const char* name)
{
    // The line of that name, found again: the list may have changed while
    // the question was shown.
    int32_t line = -1;
    const int32_t count = int32_t(g_gui->SendMessageById(&windows, kSaveList, kListCount, 0, 0));
    const CString path = SaveFolderPath(name, "dat");
    // Stops at the first match. The full path is compared without regard to case; the exact bare
    // name also matches a line whose path is spelled differently.
    for (int32_t i = 0; i < count && line < 0; ++i)
        if (strcasecmp(LinePath(kSaveList, i).GetText(), path.GetText()) == 0 ||
            FileBareName(LinePath(kSaveList, i).GetText()) == (name ? name : ""))
            line = i;
    // A failed delete counts as failure only while the file is still there. A save already removed
    // from outside passes, and its stale line goes too.
    if (!DeleteFileA(path.GetText()) && GetFileAttributesA(path.GetText()) != INVALID_FILE_ATTRIBUTES)
    {
        LogWarning("the save '%s' could not be deleted", path.GetText());
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().ShowMessageBoxById("str_error", "Msg_SaveDeleteFailed", 1, -1);
        return false;
    }
    // No line may match, for instance after the list changed; the file is deleted all the same.
    if (line >= 0)
        g_gui->SendMessageById(&windows, kSaveList, kListRemoveLine, line, 0);
    const CString picture = SavePicturePath(path.GetText());
    // A picture that stays is only logged: the save itself is gone, so the result is still true.
    if (!DeleteFileA(picture.GetText()) && GetFileAttributesA(picture.GetText()) != INVALID_FILE_ATTRIBUTES)
        LogWarning("the picture '%s' of a deleted save could not be deleted", picture.GetText());
    return true;
}

void GMMRV_SAVE_GAME_INTERFACE::Selected()
{
    const char* text = reinterpret_cast<const char*>(g_gui->SendMessageById(&windows, kSaveList, kListSelectedText, 0, 0));
    if (!text)
        return;
    // Copied because the pointer leads into storage this screen does not own, and the calls below
    // send further messages to the windows.
    const std::string name = text;
    g_gui->EnableWindowById(&windows, kSaveButton, 1);
    g_gui->SetTextById(&windows, kSaveNameEdit, name.c_str());
    SaveInfo info;
    ReadSaveInfo(SaveFolderPath(name.c_str(), "dat").GetText(), info);
    // Keeps only the picture's file name and joins it to the present save folder, so "D:\old\a.t"
    // becomes a.t in that folder and is found after saves have moved. An empty path and the word
    // "save" in any case are passed on unchanged.
    if (!info.iconPath.IsEmpty() && strcasecmp(info.iconPath.GetText(), "save") != 0)
    {
        const std::string icon = info.iconPath.GetText();
        const size_t slash = icon.find_last_of("\\/");
        const std::string file = slash == std::string::npos ? icon : icon.substr(slash + 1);
        std::string folder = g_kernel && g_kernel->GetSaveFolder() ? g_kernel->GetSaveFolder() : "";
        if (folder.empty() || folder.back() != '\\')
            folder += '\\';
        info.iconPath = (folder + file).c_str();
    }
    ShowSaveInfo(kSavePicture, kSaveText, kSaveEmblem, info);
}

int32_t GMMRV_SAVE_GAME_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    // Events that arrive before Open has loaded the layout or after Close are dropped, so the
    // handlers below can use g_gui unchecked.
    if (!isOpen || !g_gui)
        return 0;
    if (code == int32_t(kListSelectionChanged) && control == kSaveList)
        Selected();
    else if (code == int32_t(kEditChanged) && control == kSaveNameEdit)
    {
        CString text;
        const ZPUID edit = FindWindowById(kSaveNameEdit);
        g_gui->GetText(&edit, &text);
        // Tests only for empty text: a name of spaces enables the button, and SaveAs then refuses
        // it.
        g_gui->EnableWindowById(&windows, kSaveButton, text.IsEmpty() ? 0 : 1);
    }
    else if (code == kWindowClicked && control == kSaveButton)
    {
        CString text;
        const ZPUID edit = FindWindowById(kSaveNameEdit);
        g_gui->GetText(&edit, &text);
        SaveAs(text.GetText());
    }
    else if (code == kWindowClicked && control == kSaveDeleteButton)
        AskDelete();
    else if (code == kWindowClicked && control == kSaveCancelButton)
        Dismiss();
    else if (code == int32_t(kListDoubleClick) && control == kSaveList)
    {
        const char* text =
            reinterpret_cast<const char*>(g_gui->SendMessageById(&windows, kSaveList, kListSelectedText, 0, 0));
        // The copy outlives the list: SaveAs may dismiss the screen, and the windows holding the
        // original text go with it.
        if (text)
            SaveAs(std::string(text).c_str());
    }
    else if (code == int32_t(GMMRV_MSGBOX_ANSWER))
    {
        // The answer (the first value) to the question that is pending.
        const int32_t question = pendingQuestion;
        // Name and question are taken out before anything is done, so each question is answered
        // once. When DeleteSave fails it shows a box of its own, and the answer to that one finds
        // question 0 and does nothing.
        const CString name = pendingName;
        pendingQuestion = 0;
        // Answer 1 alone goes ahead; any other drops the question and leaves the screen open.
        if (control != 1)
            return 0;
        pendingName = "";
        if (question == 1)
        {
            // The name was cleaned in SaveAs before it was parked. Overwriting ends the screen,
            // while deleting keeps it open with the line removed.
            WriteSave(name.GetText());
            Dismiss();
        }
        else if (question == 2)
            DeleteSave(name.GetText());
    }
    (void)window;
    (void)value;
    return 0;
}

namespace {

// Must stay above its registration: objects in one file are constructed in order of declaration,
// so the screen exists when it is registered.
GMMRV_SAVE_GAME_INTERFACE s_saveGameInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_saveGameInterfaceScreenName(s_saveGameInterfaceScreen, "SaveGameInterface");

} // namespace
