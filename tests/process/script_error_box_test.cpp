// A quest script's error as the game shows it: start-up puts the system
// message box behind the scripts' error box, over the main window, and
// leaves only the log line where no box can open.

#include "main/zp_startup.h"
#include "support/log_capture.h"

#include "files/zp_files_hooks.h"
#include "game/scene/gmMRVQuest.h"
#include "graphics/zp_graphics_hooks.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "kernel/zp_hooks.h"
#include "kernel/zp_kernel_hooks.h"
#include "platform/crash/crash_hooks.h"
#include "platform/window/win_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ShownBox
{
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
};

// A recording stand-in of the platform's boxes.
std::vector<ShownBox> s_shownBoxes;
bool s_boxesCanOpen = true;

bool RecordingCanShow()
{
    return s_boxesCanOpen;
}

int RecordingShow(HWND owner, const char* text, const char* caption, UINT type)
{
    s_shownBoxes.push_back({owner, text, caption, type});
    return 1;
}

const MessageBoxHost kRecordingBoxes = {&RecordingCanShow, &RecordingShow};

class ScriptErrorBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_shownBoxes.clear();
        s_boxesCanOpen = true;
        previousBoxes = SetMessageBoxHost(&kRecordingBoxes);
        savedWindow = GetProcessState().window;
        // Any non-null value stands for the main window: the box only
        // carries it to the platform.
        GetProcessState().window = reinterpret_cast<HWND>(&ownerStandIn);
        InstallSubsystemHooks();
    }
    void TearDown() override
    {
        SetScriptErrorHook(nullptr);
        GetProcessState().window = savedWindow;
        SetMessageBoxHost(previousBoxes);
    }

    ScopedHooks<CrashHooks> crash{GetCrashHooks, SetCrashHooks, GetCrashHooks()};
    ScopedHooks<KernelHooks> kernel{GetKernelHooks, SetKernelHooks, GetKernelHooks()};
    ScopedHooks<FilesHooks> files{GetFilesHooks, SetFilesHooks, GetFilesHooks()};
    ScopedHooks<GraphicsHooks> graphics{GetGraphicsHooks, SetGraphicsHooks, GetGraphicsHooks()};
    ScopedHooks<HexmapHooks> hexmap{GetHexmapHooks, SetHexmapHooks, GetHexmapHooks()};
    const MessageBoxHost* previousBoxes = nullptr;
    HWND savedWindow = nullptr;
    int ownerStandIn = 0;
};

TEST_F(ScriptErrorBoxes, AScriptErrorOpensTheWarningBoxOverTheMainWindowAndIsLogged)
{
    LogCapture log;
    ScriptErrorBox("Error in script '%s' at %d : %s", "Ford", 12, "unknown command 'Marsh'");
    const std::string text = "Error in script 'Ford' at 12 : unknown command 'Marsh'";
    ASSERT_EQ(s_shownBoxes.size(), 1u);
    EXPECT_EQ(s_shownBoxes[0].text, text);
    EXPECT_EQ(s_shownBoxes[0].caption, "Script Error");
    EXPECT_EQ(s_shownBoxes[0].type, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(s_shownBoxes[0].owner, GetProcessState().window);
    EXPECT_EQ(log.Count(text), 1u);
}

TEST_F(ScriptErrorBoxes, WhereNoBoxCanOpenOnlyTheLogLineIsLeft)
{
    s_boxesCanOpen = false;
    LogCapture log;
    ScriptErrorBox("cycle end script '%s' not found", "Dawn");
    EXPECT_TRUE(s_shownBoxes.empty());
    EXPECT_EQ(log.Count("cycle end script 'Dawn' not found"), 1u);
}

TEST_F(ScriptErrorBoxes, ALongMessageReachesTheBoxCutAsTheLogHasIt)
{
    const std::string reason(700, 'x');
    ScriptErrorBox("Error in script '%s' at %d : %s", "Ford", 3, reason.c_str());
    ASSERT_EQ(s_shownBoxes.size(), 1u);
    EXPECT_EQ(s_shownBoxes[0].text.size(), 511u);
    EXPECT_EQ(s_shownBoxes[0].text.rfind("Error in script 'Ford' at 3 : xxx", 0), 0u);
}

} // namespace
