// The chat window without a font: heights from the line template, the limit
// of 1000 messages, scrolling by messages and by the thumb, empty names and
// the lines that exist only for visible messages.

#include "gui/zp_wndchat.h"
#include "gui_test_support.h"

#include <string>

using namespace gui_test;

namespace {

// A root 300 x 20 with a name and a text window.
const char kTemplate[] = "window{ class \"zpwnd\"; pos 0, 0, 300, 20;"
                         " window{ class \"text\"; id 1234562; pos 0, 0, 60, 20; }"
                         " window{ class \"text\"; id 1234561; multiline; pos 0, 0, 300, 20; } }";

class Chat : public GuiTest
{
protected:
    int32_t MakeChat(int32_t height = 100)
    {
        int32_t c = gui.CreateWindow("chat", "", 0, 100, 100, 300, height, 0);
        gui.SendMessageByIndex(c, 142, reinterpret_cast<intptr_t>(kTemplate), 0);
        return c;
    }
    zpwndchat* C(int32_t index) { return static_cast<zpwndchat*>(gui.GetWindowPtrByIndex(index)); }
    void Say(int32_t c, const char* name, const char* text)
    {
        ChatMessage m;
        m.name = name;
        m.text = text;
        gui.SendMessageByIndex(c, 19000, reinterpret_cast<intptr_t>(&m), 0);
    }
};

} // namespace

TEST_F(Chat, HeightsComeFromTheTemplateWithSpacing)
{
    const struct
    {
        int32_t spacing, count, total;
    } cases[] = {{0, 1, 20}, {0, 3, 60}, {5, 3, 70}, {5, 1, 20}};
    for (const auto& c : cases)
    {
        int32_t chat = MakeChat();
        gui.SendMessageByIndex(chat, 19101, c.spacing, 0);
        for (int32_t k = 0; k < c.count; ++k)
            Say(chat, "Ana", "hello");
        EXPECT_EQ(C(chat)->total, c.total) << c.spacing << " " << c.count;
        EXPECT_EQ(C(chat)->entries.back().y, c.total - 20);
        gui.DestroyWindowByIndex(chat);
    }
}

TEST_F(Chat, TheThousandAndFirstMessageDropsTheOldest)
{
    int32_t chat = MakeChat();
    for (int32_t k = 1; k <= 1001; ++k)
        Say(chat, "", std::to_string(k).c_str());
    ASSERT_EQ(C(chat)->entries.size(), 1000u);
    EXPECT_STREQ(C(chat)->entries.front().text.GetText(), "2");
    EXPECT_STREQ(C(chat)->entries.back().text.GetText(), "1001");
    EXPECT_EQ(C(chat)->total, 20000);
}

TEST_F(Chat, ScrollByMessagesIsClampedToTheHistory)
{
    int32_t chat = MakeChat(100);
    for (int32_t k = 0; k < 10; ++k)
        Say(chat, "Bo", "line");
    const int32_t max = int32_t(gui.SendMessageByIndex(chat, 19002, 0, 0));
    EXPECT_EQ(max, 200 - (100 - 2 * C(chat)->borderWidth));
    EXPECT_EQ(gui.SendMessageByIndex(chat, 19003, 0, 0), 0);
    // Older: the message above the view's top comes into view.
    gui.SendMessageByIndex(chat, 91, 0, 0);
    const int32_t once = int32_t(gui.SendMessageByIndex(chat, 19003, 0, 0));
    EXPECT_GT(once, 0);
    EXPECT_EQ((200 - once) % 20, 0);
    for (int32_t k = 0; k < 20; ++k)
        gui.SendMessageByIndex(chat, 91, 0, 0);
    EXPECT_EQ(gui.SendMessageByIndex(chat, 19003, 0, 0), max);
    for (int32_t k = 0; k < 20; ++k)
        gui.SendMessageByIndex(chat, 91, 1, 0);
    EXPECT_EQ(gui.SendMessageByIndex(chat, 19003, 0, 0), 0);
    // A scroll set past the history is clamped at the next rebuild.
    gui.SendMessageByIndex(chat, 19004, 5000, 0);
    gui.SendMessageByIndex(chat, WNDMSG_DRAW, 0, 0);
    EXPECT_EQ(gui.SendMessageByIndex(chat, 19003, 0, 0), max);
}

TEST_F(Chat, LinesExistOnlyForVisibleMessagesAndEmptyNamesHaveNoName)
{
    int32_t chat = MakeChat(100);
    for (int32_t k = 0; k < 30; ++k)
        Say(chat, k % 2 ? "Cy" : "", "text");
    gui.SendMessageByIndex(chat, WNDMSG_DRAW, 0, 0);
    zpwndchat* w = C(chat);
    // 100 pixels show five or six 20-pixel lines, never thirty.
    EXPECT_GE(w->pool.size(), 5u);
    EXPECT_LE(w->pool.size(), 6u);
    size_t withName = 0;
    for (const auto& line : w->pool)
        withName += line->hasName;
    EXPECT_GT(withName, 0u);
    EXPECT_LT(withName, w->pool.size());
    // The newest sits at the bottom edge.
    const RECT chatRect = w->GetWindowRect();
    int32_t lowest = chatRect.top;
    for (const auto& line : w->pool)
        lowest = std::max(lowest, gui.GetWindowPtr(&line->root)->GetWindowRect().bottom);
    EXPECT_EQ(lowest, chatRect.bottom - w->borderWidth);
    gui.SendMessageByIndex(chat, 19001, 0, 0);
    EXPECT_EQ(w->total, 0);
}

TEST(ChatThumbMapping, ThumbAndScrollMapBothWays)
{
    // Track 0 .. 200, view 100 of 400: the thumb is 50 long.
    const struct
    {
        int32_t scroll, top, bottom;
    } cases[] = {{0, 150, 200}, {300, 0, 50}, {150, 75, 125}, {900, 0, 50}};
    for (const auto& c : cases)
    {
        RECT t = ChatThumb(0, 200, 100, 400, c.scroll);
        EXPECT_EQ(t.top, c.top) << c.scroll;
        EXPECT_EQ(t.bottom, c.bottom) << c.scroll;
        if (c.scroll <= 300)
        {
            EXPECT_EQ(ChatScrollFromThumb(0, 200, 100, 400, (t.top + t.bottom) / 2), c.scroll);
        }
    }
    // A log shorter than the view fills the track and never scrolls.
    RECT full = ChatThumb(0, 200, 100, 50, 0);
    EXPECT_EQ(full.top, 0);
    EXPECT_EQ(full.bottom, 200);
    EXPECT_EQ(ChatScrollFromThumb(0, 200, 100, 50, 20), 0);
    // Past the track's ends the scroll stays within the history.
    EXPECT_EQ(ChatScrollFromThumb(0, 200, 100, 400, -40), 300);
    EXPECT_EQ(ChatScrollFromThumb(0, 200, 100, 400, 260), 0);
}
