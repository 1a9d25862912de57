// The screen base over the game core: switching to another screen (and not
// while the core closes every screen), backing out, the textures a screen
// keeps loaded, and the game's screens placed in the list by the game's
// table whatever order they are named in.
#include "screens/screens_test_support.h"

#include "game/units/zp_screen_notices.h"
#include "graphics/zp_general_texture.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace screens_test;

namespace {

// A screen that runs a step of the test inside its Close.
class BaseTestScreen final : public GMMRV_INTERFACE
{
public:
    std::function<void()> onClose;
    void Close() override
    {
        GMMRV_INTERFACE::Close();
        if (onClose)
            onClose();
    }
};

class ScreenBase : public ScreensTest
{
protected:
    void SetUp() override
    {
        switcher.SetName("BaseTestSwitcher");
        closer.SetName("BaseTestCloser");
        ScreensTest::SetUp();
    }
    void TearDown() override
    {
        closer.onClose = nullptr;
        ScreensTest::TearDown();
    }
    std::string Top()
    {
        ZPUID top;
        if (!core->Screens().GetTopInterface(top))
            return "none";
        for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
            if (screen->id == top)
                return screen->GetName().GetText();
        return "?";
    }

    BaseTestScreen switcher;
    BaseTestScreen closer;
};

uint32_t RefsOf(const ZPUID& id)
{
    const auto* texture = static_cast<const GENERAL_TEXTURE*>(g_objectRegistry->Resolve(id));
    return texture ? texture->GetRefCount() : 0;
}

} // namespace

TEST_F(ScreenBase, SwitchToClosesTheScreenAndShowsTheOther)
{
    ASSERT_TRUE(core->ShowInterface("BaseTestSwitcher", true));
    EXPECT_EQ(Top(), "BaseTestSwitcher");
    switcher.SwitchTo("HelpInterface");
    EXPECT_FALSE(switcher.isOpen);
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("HelpInterface"));
    EXPECT_EQ(Top(), "HelpInterface");
    // The closed screen left the stack at that pruning.
    EXPECT_EQ(core->Screens().GetOpenInterfaces().GetCount(), 1u);
}

TEST_F(ScreenBase, SwitchToWhileTheCoreClosesEveryScreenOpensNothing)
{
    ASSERT_TRUE(core->ShowInterface("BaseTestSwitcher", true));
    ASSERT_TRUE(core->ShowInterface("BaseTestCloser", true));
    closer.onClose = [this] { switcher.SwitchTo("HelpInterface"); };
    core->CloseAllInterfaces(nullptr);
    EXPECT_FALSE(switcher.isOpen);
    EXPECT_FALSE(closer.isOpen);
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("HelpInterface"));
    EXPECT_EQ(Top(), "none");
}

TEST_F(ScreenBase, EscapeClosesAScreenWithoutItsOwnAnswer)
{
    ASSERT_TRUE(core->ShowInterface("Journal", true));
    ASSERT_TRUE(core->ShowInterface("HelpInterface", true));
    EXPECT_EQ(Top(), "HelpInterface");
    core->Screens().GetInterfaceByName("HelpInterface")->OnEscape();
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("HelpInterface"));
    EXPECT_EQ(Top(), "Journal");
}

TEST_F(ScreenBase, PreloadedTexturesAreKeptUntilReleased)
{
    // The box's windows hold their style textures; a named texture comes on
    // top; a name that does not load is passed over.
    core->Tell(MessageBoxAsk{"Caption", "Text", 2u, 0u});
    ASSERT_TRUE(core->ShowInterface("MessageBoxInterface", true));
    GMMRV_INTERFACE& box = *core->Screens().GetInterfaceByName("MessageBoxInterface");
    ASSERT_NE(box.GetWindowList(), nullptr);
    CDynamicArray<CString> names;
    names.Add("resources\\interface\\cursors\\cursor_wait.t");
    names.Add("");
    names.Add("resources\\no\\such\\texture.t");
    switcher.PreloadTextures(*box.GetWindowList(), names);
    const CDynamicArray<ZPUID>& kept = switcher.GetKeptResources();
    ASSERT_GE(kept.GetCount(), 2u);
    std::vector<uint32_t> before;
    for (const ZPUID& id : kept)
    {
        ASSERT_TRUE(g_objectRegistry->IsValid(id));
        before.push_back(RefsOf(id));
        EXPECT_GE(before.back(), 1u);
    }
    // Preloading again releases the earlier set first: no reference grows.
    switcher.PreloadTextures(*box.GetWindowList(), names);
    ASSERT_EQ(switcher.GetKeptResources().GetCount(), kept.GetCount());
    for (uint32_t i = 0; i < kept.GetCount(); ++i)
        EXPECT_EQ(RefsOf(switcher.GetKeptResources()[i]), before[i]) << i;
    switcher.ReleaseResources();
    EXPECT_EQ(switcher.GetKeptResources().GetCount(), 0u);
    core->Screens().CloseInterface("MessageBoxInterface");
}

TEST(ScreenLinkOrder, TheGamesScreensTakeTheirPlaceWhateverOrderTheyAreNamedIn)
{
    // Named against the table's order: the list still holds the later-linked
    // screen first.
    BaseTestScreen first;
    BaseTestScreen second;
    GMMRV_SCREEN_REGISTRATION firstName(first, "UnitUpgrade");
    GMMRV_SCREEN_REGISTRATION secondName(second, "WorldMapInterface");
    int32_t firstAt = -1, secondAt = -1, at = 0;
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext(), ++at)
    {
        if (screen == &first)
            firstAt = at;
        if (screen == &second)
            secondAt = at;
    }
    ASSERT_GE(firstAt, 0);
    ASSERT_GE(secondAt, 0);
    EXPECT_LT(secondAt, firstAt);
    EXPECT_EQ(GetScreenLinkRank("worldmapinterface"), GetScreenLinkRank("WorldMapInterface"));
    EXPECT_EQ(GetScreenLinkRank("NotAScreen"), -1);
    EXPECT_EQ(GetScreenLinkRank(nullptr), -1);
}
