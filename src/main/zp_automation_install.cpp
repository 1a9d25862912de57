/*
 * Takes the folder and entry path from the running program's own location and writes them, with a
 * local timestamp and a fixed region, as four values into a text file in the user folder.
 */
#include "main/zp_automation_install.h"

#include "kernel/zp_registry_values.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_shell.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <strings.h>

bool RegisterOpenAutomateIn(const char* realFile, const char* programFolder, const char* programPath)
{
    ZP_REGISTRY_VALUES key(realFile);
    char current[4096 + 2];
    // INSTALL_ROOT_PATH alone decides; on a match the stored date and entry path stay as they
    // were.
    if (key.ReadString("INSTALL_ROOT_PATH", current, sizeof current) && strcasecmp(current, programFolder) == 0)
        return true;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[80];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as "2024-01".
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return key.WriteString("INSTALL_ROOT_PATH", programFolder) && key.WriteString("ENTRY_EXE", programPath) &&
           key.WriteString("INSTALL_DATETIME", date) && key.WriteString("REGION", "en_US");
}

bool RegisterOpenAutomate()
{
    std::string program = GetProgramPath();
    std::string userFolder = GetUserGameFolder();
    if (program.empty() || userFolder.empty())
        return false;
    // Keeps the trailing slash, so "/opt/game/prog" gives "/opt/game/" and a file name can be
    // appended directly.
    std::string folder = program.substr(0, program.rfind('/') + 1);
    // The host starts what the player starts (the program beside the game,
    // which holds the close signals while the game loads), as a restart does.
    const std::string entry = folder + "MorvainOreth";
    return RegisterOpenAutomateIn((userFolder + "/OpenAutomate.txt").c_str(), folder.c_str(), entry.c_str());
}
