// The quick-save slot, the quick load with its question, and the automatic
// saves that the "bAutoSave" setting allows.
#include "game/core/saves/gmMRVCoreSaves.h"

#include "game/core/gmMRVCore.h"
#include "game/core/saves/gmMRVSaveInfo.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <string>

namespace {

// Only answer 1 loads; any other result leaves the running game untouched.
void QuickLoadOnAnswer(int32_t result)
{
    if (result == 1)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Saves().QuickLoad();
}

// The answer is ignored: once the load has failed, closing the box leads to the main menu whatever
// was pressed.
void MainMenuOnAnswer(int32_t)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Listener().OnNetCloseScreens();
        core->Net().Net_CloseScreens();
        core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    }
}

} // namespace

void CoreSaves::GetQuickSavePath(CString& out)
{
    CoreMissions::MakeSaveFilePath(out, "quicksave");
}

void CoreSaves::ShowSaveStatus(const char* text)
{
    saveStatusText = text;
    core.Script().ShowStatusLine(TranslateText(text, text));
}

void CoreSaves::QuickSave()
{
    // The refusal is the starting text, so it stays when the guard below fails; a tried save
    // replaces it with success or failure.
    const char* text = "sid_cantsaverightnow";
    if (core.CanSaveGame() && !core.networkGame)
    {
        CString path;
        GetQuickSavePath(path);
        text = SaveGameToFile(path.GetText()) ? "sid_quicksave_succesful" : "sid_quicksave_failed";
    }
    ShowSaveStatus(text);
}

void CoreSaves::AskQuickLoad()
{
    if (core.networkGame)
    {
        ShowSaveStatus("sid_cantloadrightnow");
        return;
    }
    // These modes return without a status line, unlike a network game. The range test relies on
    // the order of the mode values from VIDEO to NET_JOINING.
    if (core.gameMode == MRV_GAME_MODE_MAIN_MENU ||
        (core.gameMode >= MRV_GAME_MODE_VIDEO && core.gameMode <= MRV_GAME_MODE_NET_JOINING))
        return;
    CString path;
    GetQuickSavePath(path);
    SaveInfo info;
    if (!ReadSaveInfo(path.GetText(), info))
    {
        ShowSaveStatus("sid_no_quicksave");
        return;
    }
    // A save of this kind is refused before the question, so the current game is not yet reset.
    if (info.gameKind == 4)
    {
        core.Screens().ShowMessageBoxEx("str_error", "msg_GameLoadFailed", 1, nullptr, false, true);
        return;
    }
    core.Screens().ShowMessageBoxEx("str_query", "sid_ask_to_quickload", 2, QuickLoadOnAnswer, false, true);
}

// The current game is reset before the load starts, so a failed start has nothing to return to and
// its box leads to the main menu.
void CoreSaves::QuickLoad()
{
    core.Screens().CloseInterface("MainMenu");
    core.CloseAllInterfaces(nullptr);
    core.Missions().ResetGame();
    CString path;
    GetQuickSavePath(path);
    if (StartLoadGame(path.GetText()))
    {
        core.Sound().PlayGEISSound(26, 1.0f);
        ShowSaveStatus("sid_quickload_succesful");
        return;
    }
    core.Screens().ShowMessageBoxEx("str_error", "msg_GameLoadFailed", 1, MainMenuOnAnswer, false, true);
}

// False means either that autosave is off or that the save failed; the caller cannot tell which.
bool CoreSaves::SaveIfAutoSaveOn(const char* name)
{
    if (!core.Turns().IsAutoSaveOn())
        return false;
    CString path;
    core.Missions().MakeSaveFilePath(path, name);
    return SaveGameToFile(path.GetText());
}
