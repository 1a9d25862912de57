// The quick-save slot, the quick load with its question, and the automatic
// saves that the "bAutoSave" setting allows.
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVSaveInfo.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <string>

namespace {

void QuickLoadOnAnswer(int32_t result)
{
    if (result == 1)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->QuickLoad();
}

void MainMenuOnAnswer(int32_t)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Record("Net_CloseScreens", "");
        core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    }
}

} // namespace

void GMMRVCORE::GetQuickSavePath(CString& out)
{
    MakeSaveFilePath(out, "quicksave");
}

void GMMRVCORE::QuickSave()
{
    const char* text = "sid_cantsaverightnow";
    if (CanSaveGame() && !networkGame)
    {
        CString path;
        GetQuickSavePath(path);
        text = SaveGameToFile(path.GetText()) ? "sid_quicksave_succesful" : "sid_quicksave_failed";
    }
    saveStatusText = text;
    Record("ShowStatusLine", text);
}

void GMMRVCORE::AskQuickLoad()
{
    if (networkGame)
    {
        saveStatusText = "sid_cantloadrightnow";
        Record("ShowStatusLine", "sid_cantloadrightnow");
        return;
    }
    if (gameMode == MRV_GAME_MODE_MAIN_MENU || (gameMode >= MRV_GAME_MODE_VIDEO && gameMode <= MRV_GAME_MODE_NET_JOINING))
        return;
    CString path;
    GetQuickSavePath(path);
    SaveInfo info;
    if (!ReadSaveInfo(path.GetText(), info))
    {
        saveStatusText = "sid_no_quicksave";
        Record("ShowStatusLine", "sid_no_quicksave");
        return;
    }
    if (info.gameKind == 4)
    {
        ShowMessageBoxEx("str_error", "msg_GameLoadFailed", 1, nullptr, false, true);
        return;
    }
    ShowMessageBoxEx("str_query", "sid_ask_to_quickload", 2, QuickLoadOnAnswer, false, true);
}

void GMMRVCORE::QuickLoad()
{
    CloseInterface("MainMenu");
    CloseAllInterfaces(nullptr);
    ResetGame();
    CString path;
    GetQuickSavePath(path);
    if (StartLoadGame(path.GetText()))
    {
        PlayGEISSound(26, 1.0f);
        saveStatusText = "sid_quickload_succesful";
        Record("ShowStatusLine", "sid_quickload_succesful");
        return;
    }
    ShowMessageBoxEx("str_error", "msg_GameLoadFailed", 1, MainMenuOnAnswer, false, true);
}

bool GMMRVCORE::SaveIfAutoSaveOn(const char* name)
{
    if (!IsAutoSaveOn())
        return false;
    CString path;
    MakeSaveFilePath(path, name);
    return SaveGameToFile(path.GetText());
}
