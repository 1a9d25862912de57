// The game core and the FX manager as kernel entities: the FX manager runs in
// the main chain, the core refuses to start without the graphics service, and
// neither starts without a kernel.

#include "kernel/cpu_test_support.h"

#include <gtest/gtest.h>

using namespace kernel_test;

namespace {
using GameCoreEntities = KernelTest;
} // namespace

TEST_F(GameCoreEntities, TheFxManagerRunsInTheMainChainAndTheCoreNeedsTheGraphics)
{
    MelHandle core = kernel.CreateObject("GMMRVCORE");
    EXPECT_TRUE(core.IsNull());
    EXPECT_TRUE(log.Contains("ERROR: gmMRVCore, 2633"));
    MelHandle fx = kernel.CreateObject("GMMRVFXMANAGER");
    ASSERT_FALSE(fx.IsNull());
    ZP_CHAIN* main = Chains().FindChain("MRV_MainChain");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_EQ(main->GetGroup(), 0u);
    EXPECT_EQ(main->GetMemberCount(), 1u);
    EXPECT_EQ(main->First(), kernel.GetObject(fx));

    ZP_MEL_OBJECT* net = kernel.GetService("ZP_NET_STEAM");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->GetFlags(), 4u);
}

TEST_F(GameCoreEntities, EntitiesThatNeedTheKernelFailWithoutIt)
{
    ScopedGlobal<ZP_CPU> noKernel(g_kernel, nullptr);
    EXPECT_TRUE(kernel.CreateObject("GMMRVCORE").IsNull());
    EXPECT_TRUE(log.Contains("[EE] MEL(): Class initialization error: GMMRVCORE\r\n"));
}

