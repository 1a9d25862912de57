// The process around RunGame: the start lock, the working directory, the
// command line, and what follows the run.

#include "main/zp_startup.h"

#include "main/zp_automation_install.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_start_params.h"
#include "platform/automation/open_automate.h"
#include "platform/crash/crash_report.h"
#include "platform/win32/win_file.h"
#include "platform/window/win_instance.h"
#include "platform/win32/win_shell.h"
#include "platform/window/win_window.h"

#include <string>

namespace {

constexpr DWORD kStartLockWaitMs = 5000;

// The program's own folder becomes the working directory, so "logo.bmp",
// "version.txt" and System\ are found beside it.
void EnterProgramFolder()
{
    std::string folder = GetProgramPath();
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    folder.resize(slash);
    SetCurrentDirectoryA(folder.c_str());
}

} // namespace

int WinMain(int argc, char** argv)
{
    // A close request during the start-up ends the run in order, like one later.
    InstallCloseSignals();
    // Writes past a file-size limit fail like those on a full disk.
    TakeFileSizeLimitAsWriteErrors();
    InstallCrashHandlers();
    InstallSubsystemHooks();
    std::string userFolder = GetUserGameFolder();
    std::string failure;
    HANDLE lock = AcquireStartLock(userFolder, "ZP_KV_GlbStartMutex", kStartLockWaitMs, &failure);
    if (!lock && TerminateRequested() && failure.empty())
        return 0;   // told to end while it waited for the other run
    if (!lock)
    {
        // Another run holds the lock only when the folder and the lock file
        // could be made; otherwise the player is told what is in the way.
        std::string text = failure.empty() ? std::string("\"MorvainOreth\" is already running")
                                           : "The user folder \"" + userFolder + "\" cannot be used: " + failure;
        MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        return 1;
    }
    EnterProgramFolder();
    StartParams& params = GetStartParams();
    params.Clear();
    CDynamicArray<CString> args;
    for (int i = 1; i < argc; ++i)
        args.Add(CString(argv[i]));
    ParseCommandLineArgs(params, args);
    if (params.installRequested)
        RegisterOpenAutomate();

    int exitCode = 0;
    if (WinPlatformInit())
    {
        if (params.startMode == START_MODE_OPENAUTOMATE)
            RunOpenAutomate(params.startArgument.GetText(), &RunGame);
        else
        {
            // RunGame opens the socket once the log exists.
            exitCode = RunGame();
            CloseStartRequestSocket();
        }
        WinPlatformShutdown();
    }
    else
        exitCode = -1;

    ReleaseStartLock(lock);
    params.ExecutePendingMoves();
    if (params.restart)
        RestartProcess();
    return exitCode;
}
