#include "main/zp_startup.h"
#include "kit/core_trace.h"

#include "platform/crash/crash_hooks.h"
#include "files/zp_files_hooks.h"
#include "game/core/gmMRVCore.h"
#include "graphics/zp_graphics_hooks.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "kernel/zp_hooks.h"
#include "kernel/zp_kernel_hooks.h"

#include <gtest/gtest.h>

namespace {

// Start-up hands the map the game core: its time of day and its notices.
TEST(HexmapHooks, StartUpHandsTheMapTheGameCore)
{
    ScopedHooks<CrashHooks> crash(GetCrashHooks, SetCrashHooks, GetCrashHooks());
    ScopedHooks<KernelHooks> kernel(GetKernelHooks, SetKernelHooks, GetKernelHooks());
    ScopedHooks<FilesHooks> files(GetFilesHooks, SetFilesHooks, GetFilesHooks());
    ScopedHooks<GraphicsHooks> graphics(GetGraphicsHooks, SetGraphicsHooks, GetGraphicsHooks());
    ScopedHooks<HexmapHooks> hexmap(GetHexmapHooks, SetHexmapHooks, HexmapHooks());
    // Without a game the map reads morning and its notices go nowhere.
    EXPECT_EQ(HexmapTimeOfDay(), 0);
    HexmapNotify("UpdateMinimap");

    InstallSubsystemHooks();
    ASSERT_NE(GetHexmapHooks().game, nullptr);
    EXPECT_EQ(HexmapTimeOfDay(), 0);
    GMMRVCORE core;
    core.timeOfDay = 2;
    EXPECT_EQ(HexmapTimeOfDay(), 2);
    HexmapNotify("UpdateMinimap");
    ASSERT_EQ(TraceOf(core).GetRecords().size(), 1u);
    EXPECT_EQ(TraceOf(core).GetRecords()[0].operation, "OnNotify");
    EXPECT_EQ(TraceOf(core).GetRecords()[0].args, "UpdateMinimap");
}

} // namespace
