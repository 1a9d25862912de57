// The drop list: searches, the popup's rectangle and rows, choosing a row
// and closing at the next message, and one popup open in the whole GUI.

#include "gui/zp_wnddroplist.h"
#include "gui/zp_wndlist.h"
#include "gui_test_support.h"

#include <string>

using namespace gui_test;

namespace
{

std::vector<Delivery> g_drops;

intptr_t RecordDrop(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // In these three messages an lparam above 0xffff is taken as a text pointer and replaced by
    // the text's length, so expected lists need no addresses: "green" is recorded as 5. Smaller
    // values are kept as they are.
    if (message == 1023 || message == 1500 || message == 1508)
        lparam = lparam > 0xffff ? intptr_t(std::string(reinterpret_cast<const char*>(lparam)).size()) : lparam;
    g_drops.push_back(Delivery{window, message, wparam, lparam});
    return 0;
}

class DropList : public GuiTest
{
  protected:
    // Rows 0 and 3 differ only in case, so a search shows whether it minds case. The callback is
    // set before the rows are added, so notices of the adding would be recorded too.
    int32_t MakeDrop(int32_t y = 100)
    {
        int32_t d = gui.CreateWindow("droplist", "", 0, 100, y, 150, 20, 0);
        D(d)->SetCallback(RecordDrop, 0);
        for (const char* t : {"Red", "green", "Blue", "red"})
            gui.SendMessageByIndex(d, 1000, reinterpret_cast<intptr_t>(t), 0);
        return d;
    }
    ZPWNDDROPLIST* D(int32_t index) { return static_cast<ZPWNDDROPLIST*>(gui.GetWindowPtrByIndex(index)); }
    intptr_t Msg(int32_t d, uint32_t m, const char* t, intptr_t l = 0)
    {
        return gui.SendMessageByIndex(d, m, reinterpret_cast<intptr_t>(t), l);
    }
    bool Gone(int32_t w)
    {
        ZPWND* p = gui.GetWindowPtrByIndex(w);
        return !p || p->destroyMarked;
    }
    // 1012 is itself a message to the field, so calling this also closes a popup whose row was
    // just chosen.
    std::string Shown(int32_t d) { return reinterpret_cast<const char*>(gui.SendMessageByIndex(d, 1012, 0, 0)); }
};

} // namespace

TEST_F(DropList, SearchesIgnoreCaseOnlyFor1048)
{
    int32_t d = MakeDrop();
    const struct
    {
        // 1048 begins at the row after start and does not wrap: from 0, "red" skips row 0 and
        // finds 3; from 3 it finds nothing. A start of -7 works like -1.
        intptr_t start;
        const char* text;
        intptr_t found;
    } finds[] = {{-1, "red", 0}, {0, "red", 3}, {-7, "RED", 0}, {3, "red", -1}, {-1, "BLUE", 2}, {-1, "pink", -1}};
    for (const auto& f : finds)
        EXPECT_EQ(gui.SendMessageByIndex(d, 1048, f.start, reinterpret_cast<intptr_t>(f.text)), f.found)
            << f.start << " " << f.text;
    Msg(d, 1037, "blue");
    EXPECT_EQ(gui.SendMessageByIndex(d, 1049, 0, 0), -1);
    EXPECT_EQ(Shown(d), "");
    Msg(d, 1037, "Blue");
    EXPECT_EQ(gui.SendMessageByIndex(d, 1049, 0, 0), 2);
    EXPECT_EQ(Shown(d), "Blue");
    // 1504 minds case: "RED" matches no row and leaves row 2 chosen, while "red" passes over "Red"
    // in row 0 and takes row 3.
    Msg(d, 1504, "RED");
    EXPECT_EQ(gui.SendMessageByIndex(d, 1049, 0, 0), 2);
    Msg(d, 1504, "red");
    EXPECT_EQ(gui.SendMessageByIndex(d, 1049, 0, 0), 3);
    // Row 9 lies past the last of the four rows, which clears the choice.
    gui.SendMessageByIndex(d, 1011, 9, 0);
    EXPECT_EQ(gui.SendMessageByIndex(d, 1049, 0, 0), -1);
    EXPECT_EQ(Shown(d), "");
}

TEST_F(DropList, PressOpensAPopupOfHeightZeroThatGrowsWithItsRows)
{
    // The second field sits below the 1024-pixel screen: still height 0 at
    // the start, never a negative height.
    for (int32_t y : {100, 2000})
    {
        int32_t d = MakeDrop(y);
        const RECT r = D(d)->OpenPopup();
        EXPECT_EQ(r.top, r.bottom) << y;
        ZPWNDLIST* list = static_cast<ZPWNDLIST*>(gui.GetWindowPtrByIndex(D(d)->popup));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->RowCount(), 4);
        EXPECT_GE(list->windowRect.bottom, list->windowRect.top) << y;
        EXPECT_EQ(list->hoverSelect, 1);
        EXPECT_EQ(list->notifyWindow, d);
        D(d)->DestroyPopup();
        gui.DestroyWindowByIndex(d);
    }
    // A field without rows still opens a popup, with an empty list in it.
    int32_t empty = gui.CreateWindow("droplist", "", 0, 100, 100, 150, 20, 0);
    D(empty)->OpenPopup();
    auto* list = static_cast<ZPWNDLIST*>(gui.GetWindowPtrByIndex(D(empty)->popup));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RowCount(), 0);
}

TEST_F(DropList, ChoosingARowNotifiesAndClosesAtTheNextMessage)
{
    int32_t d = MakeDrop();
    // g_drops is shared by the tests and may hold notices from MakeDrop, while the comparison
    // below needs the exact list.
    g_drops.clear();
    EXPECT_EQ(gui.SendMessageByIndex(d, WNDMSG_LBUTTONDOWN, 110, 105), 1);
    // Kept now, because the field's own popup index goes back to -1 on closing.
    const int32_t popup = D(d)->popup;
    ASSERT_GE(popup, 0);
    // The shared record names the field that owns the popup, not the list window; 0 means none is
    // open.
    EXPECT_EQ(g_guiPopup.window, d);
    gui.SendMessageByIndex(d, 1039, 1, 0);
    EXPECT_EQ(Shown(d), "green");
    // The press comes first with its point. The choice of row 1 then gives the text (length 5),
    // the row, and both together in 1508.
    const std::vector<Delivery> expected = {{d, 2011, 110, 105}, {d, 1023, 0, 5}, {d, 1028, 0, 1}, {d, 1508, 1, 5}};
    EXPECT_EQ(g_drops, expected);
    // 1012 above was the next message: the popup is gone.
    EXPECT_EQ(D(d)->popup, -1);
    EXPECT_TRUE(Gone(popup));
    EXPECT_EQ(g_guiPopup.window, 0);
}

TEST_F(DropList, ASecondDropListClosesTheFirstsPopup)
{
    int32_t first = MakeDrop(100);
    int32_t second = MakeDrop(300);
    gui.SendMessageByIndex(first, WNDMSG_LBUTTONDOWN, 110, 105);
    const ZPUID popup = Uid(D(first)->popup);
    ASSERT_NE(gui.GetWindowPtr(&popup), nullptr);
    EXPECT_EQ(g_guiPopup.window, first);
    gui.SendMessageByIndex(second, WNDMSG_LBUTTONDOWN, 110, 305);
    ZPWND* old = gui.GetWindowPtr(&popup);
    EXPECT_TRUE(!old || old->destroyMarked);
    EXPECT_EQ(D(first)->popup, -1);
    EXPECT_GE(D(second)->popup, 0);
    EXPECT_EQ(g_guiPopup.window, second);
}
