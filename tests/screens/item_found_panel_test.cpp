// The world map's item-found panel: built from its layout with its notice
// text, its close button closing it through the core's command, and a
// second request while it shows building nothing more.

#include "screens/front_end_support.h"

#include <string>

namespace {

class ItemFoundPanel : public front_end_test::FrontEndTest
{
protected:
    // The panel's windows by id, as the GUI names them.
    CDynamicArray<ZPUID> PanelWindows()
    {
        CDynamicArray<ZPUID> windows;
        for (int32_t index : core->Screens().itemFoundWindows)
        {
            ZPUID id;
            gui.GetWindowUid(&id, index);
            windows.Add(id);
        }
        return windows;
    }
};

TEST_F(ItemFoundPanel, ThePanelShowsItsNoticeAndItsCloseButtonClosesIt)
{
    const CDynamicArray<int32_t>& indexes = core->Screens().itemFoundWindows;
    ASSERT_TRUE(core->Screens().ShowItemFoundPanel(true));
    ASSERT_GT(indexes.GetCount(), 0u) << log.Text();
    const CDynamicArray<ZPUID> windows = PanelWindows();
    EXPECT_EQ(Text(windows, 4402), "You found items.");
    ASSERT_TRUE(Has(windows, 4400));
    const uint32_t built = indexes.GetCount();
    EXPECT_TRUE(core->Screens().ShowItemFoundPanel(true));
    EXPECT_EQ(indexes.GetCount(), built) << "one panel at a time";

    // On the world map, whose input the core takes.
    core->gameMode = MRV_GAME_MODE_WORLD_MAP;
    core->cameraControlEnabled = true;
    Click(windows, 4400);
    EXPECT_EQ(indexes.GetCount(), 0u) << "the close button's command closes the panel";
    EXPECT_TRUE(core->Screens().ShowItemFoundPanel(false)) << "closing a closed panel is harmless";
}

} // namespace
