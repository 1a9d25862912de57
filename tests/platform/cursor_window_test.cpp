// Cursors of the window layer on SDL's offscreen driver: loading by engine
// name, failures with their last error, the current and the class cursor,
// and animation on a clock the test steps.

#include "platform/cursor_test_files.h"
#include "platform/offscreen_window.h"
#include "platform/win32/platform_notice.h"
#include "platform/window/win_cursor.h"
#include "platform/win32/win_files.h"
#include "platform/window/win_window.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cursortest;

namespace {

// Time in milliseconds that StepClock hands out. It is a global because the clock is installed as
// a plain function pointer, which can't carry a fixture with it. SetUp puts it at 1000, and tests
// move it by hand.
uint64_t g_cursorNow = 0;
std::vector<std::string> g_cursorReports;

uint64_t StepClock()
{
    return g_cursorNow;
}

// Copies the line into a string, so the reports can be read after the call that made them has
// returned.
void CatchCursorReport(const char* line)
{
    g_cursorReports.push_back(line);
}

std::string AsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Each test gets an open offscreen window, a clock that stands still until the test moves it, and
// a list of the notices sent meanwhile. TearDown undoes all of this, because the clock, the notice
// sink and the current cursor are shared by the whole process.
class Cursors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = OpenOffscreenWindow("Cursor Window", "Cursors", 64, 48);
        ASSERT_NE(window, nullptr);
        // Handles what opening the window queued, so that later calls of Pump deal with what the
        // test itself caused.
        Pump();
        g_cursorNow = 1000;
        SetCursorClock(&StepClock);
        previousSink = SetPlatformNoticeSink(&CatchCursorReport);
        g_cursorReports.clear();
    }
    void TearDown() override
    {
        // The current cursor is cleared before the handles are destroyed, and the platform is shut
        // down last, after the cursor calls. A handle that a test has already destroyed may still
        // be in the list: DestroyCursor then just returns false, which is ignored here.
        SetCursor(nullptr);
        for (HCURSOR cursor : loaded)
            DestroyCursor(cursor);
        SetCursorClock(nullptr);
        SetPlatformNoticeSink(previousSink);
        WinPlatformShutdown();
    }

    PlatformNoticeSink previousSink = nullptr;

    void Pump()
    {
        MSG msg;
        // Runs until the queue is empty and takes the messages of any window. Pumping also moves
        // the animation of the current cursor, even when no message is waiting.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }

    // Writes the file under a folder of mixed case and loads it by its
    // engine name in other letter case.
    HCURSOR Load(const std::string& name, const Bytes& bytes)
    {
        dir.Write("Interface/Cursors/" + name, AsText(bytes));
        std::string engineName = dir.Path() + "\\INTERFACE\\cursors\\" + name;
        HCURSOR cursor = LoadCursorFromFileA(engineName.c_str());
        // A failed load returns null and is not recorded, so the list holds only handles that
        // TearDown has to destroy.
        if (cursor)
            loaded.push_back(cursor);
        return cursor;
    }

    // Frames 0, 1, 2 of one colour each; steps 0 -> 2 -> 1 of 2, 6 and 3 jiffies
    // (33, 100 and 50 ms): one round is 183 ms.
    HCURSOR LoadAnimated(const std::string& name)
    {
        Ani ani;
        ani.frames = 3;
        ani.flags = 3;
        ani.icons = {SolidCursor(0xFF000001u), SolidCursor(0xFF000002u), SolidCursor(0xFF000003u)};
        ani.withRate = true;
        // Rates belong to steps, not to frames: step 1 shows frame 2 and lasts 6 jiffies. A jiffy
        // is a sixtieth of a second, so 2 jiffies are 2 * 1000 / 60 = 33 ms in whole milliseconds.
        ani.rates = {2, 6, 3};
        ani.withSeq = true;
        ani.seq = {0, 2, 1};
        return Load(name, ani.Build());
    }

    TempDir dir;
    HWND window = nullptr;
    // Handles that TearDown destroys. Load fills the list; a test that calls LoadCursorFromFileA
    // itself has to add its handles.
    std::vector<HCURSOR> loaded;
};

} // namespace

TEST_F(Cursors, LoadsByEngineNameHeadless)
{
    HCURSOR arrow = Load("Arrow.cur", SolidCursor(0xFF00FF00u, 1, 2));
    ASSERT_NE(arrow, nullptr);
    // A still cursor answers with frame 0, and does so before it was ever set.
    EXPECT_EQ(GetCursorFrameIndex(arrow), 0);
    HCURSOR busy = LoadAnimated("Busy.ani");
    ASSERT_NE(busy, nullptr);
    EXPECT_NE(busy, arrow);
    // Handles fit the class word and come back from it.
    EXPECT_EQ(CursorHandleFromLong(CursorHandleToLong(busy)), busy);
    // SetCursor returns the cursor it replaces, which is null the first time.
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_EQ(SetCursor(busy), arrow);
    EXPECT_EQ(GetCursor(), busy);
    // The offscreen driver has no cursors: nothing reaches a screen, all the same.
    EXPECT_FALSE(IsCursorOnScreen());
    EXPECT_TRUE(g_cursorReports.empty());
}

TEST_F(Cursors, LoadsBeforeTheVideoStartsAndAfterItStops)
{
    // Stops what SetUp started. Loading and setting a cursor must work in this state too, and the
    // handle must stay valid across the new start below.
    WinPlatformShutdown();
    HCURSOR early = Load("early.cur", SolidCursor(0xFF0000FFu));
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(SetCursor(early), nullptr);
    ASSERT_TRUE(WinPlatformInit());
    SetCursor(nullptr);
    // The null result shows that the call before it really cleared the current cursor.
    EXPECT_EQ(SetCursor(early), nullptr);
    EXPECT_TRUE(DestroyCursor(early));
    // The one handle in the list is destroyed already, so the list is emptied before TearDown
    // walks it.
    loaded.clear();
}

TEST_F(Cursors, MissingAndBrokenFilesFailWithTheirLastError)
{
    // Clears the last error, so that the code read after the call was set by the call.
    SetLastError(0);
    std::string missing = dir.Path() + "\\nothing.cur";
    EXPECT_EQ(LoadCursorFromFileA(missing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LoadCursorFromFileA(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A missing file and a null name are told through the last error alone. A notice is sent for
    // the file below, which exists but can't be parsed.
    EXPECT_TRUE(g_cursorReports.empty());

    Bytes broken = SolidCursor(0xFF00FF00u);
    // The whole file has 142 bytes, 22 before the picture and 120 of picture. With one byte cut
    // off the picture would end at 142 in a file of 141.
    broken.resize(broken.size() - 1);
    SetLastError(0);
    EXPECT_EQ(Load("broken.cur", broken), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    ASSERT_EQ(g_cursorReports.size(), 1u);
    EXPECT_NE(g_cursorReports[0].find("broken.cur: picture at 22 of 120 bytes lies outside the file of 141"),
              std::string::npos)
        << g_cursorReports[0];

    // Writing a file below folder.cur makes folder.cur a directory, so the name exists but can't
    // be read as a cursor.
    dir.Write("folder.cur/inside", "x");
    EXPECT_EQ(LoadCursorFromFileA((dir.Path() + "/folder.cur").c_str()), nullptr);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST_F(Cursors, DestroyedHandlesAreRefusedEverywhere)
{
    HCURSOR first = Load("a.cur", SolidCursor(0xFF00FF00u));
    HCURSOR second = Load("b.cur", SolidCursor(0xFFFF0000u));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SetCursor(first);
    ASSERT_EQ(SetClassLongA(window, GCL_HCURSOR, CursorHandleToLong(first)), 0u);
    // The current and the class cursor go with it.
    EXPECT_TRUE(DestroyCursor(first));
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(GetClassLongA(window, GCL_HCURSOR), 0u);

    SetLastError(0);
    EXPECT_FALSE(DestroyCursor(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    SetCursor(second);
    SetLastError(0);
    // Null alone does not tell a refusal from "no cursor before", so the last error is checked
    // with it. The refused call leaves the second cursor as the current one.
    EXPECT_EQ(SetCursor(first), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    EXPECT_EQ(GetCursor(), second);
    EXPECT_EQ(SetClassLongA(window, GCL_HCURSOR, CursorHandleToLong(first)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    // -1 marks a handle that is not alive, since 0 is a real frame.
    EXPECT_EQ(GetCursorFrameIndex(first), -1);
    // A new cursor never gets the old number back.
    HCURSOR third = Load("c.cur", SolidCursor(0xFF0000FFu));
    EXPECT_NE(third, first);
    EXPECT_FALSE(DestroyCursor(nullptr));
}

TEST_F(Cursors, ClassCursorReturnsThePreviousOneAndShowsOnPointerMotion)
{
    HCURSOR arrow = Load("arrow.cur", SolidCursor(0xFF00FF00u));
    HCURSOR hand = Load("hand.cur", SolidCursor(0xFFFF0000u));
    EXPECT_EQ(SetClassLongA(window, GCL_HCURSOR, CursorHandleToLong(arrow)), 0u);
    EXPECT_EQ(SetClassLongA(window, GCL_HCURSOR, CursorHandleToLong(hand)), DWORD(CursorHandleToLong(arrow)));
    EXPECT_EQ(GetClassLongA(window, GCL_HCURSOR), DWORD(CursorHandleToLong(hand)));
    // Setting the class cursor does not change the cursor shown...
    SetCursor(arrow);
    // No motion is waiting here, so pumping by itself must not bring in the class cursor.
    Pump();
    EXPECT_EQ(GetCursor(), arrow);
    // ...the next motion over the window does.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // 5,6 lies inside the 64 x 48 window. The other fields of the event stay zero.
    motion.motion.x = 5;
    motion.motion.y = 6;
    SDL_PushEvent(&motion);
    Pump();
    EXPECT_EQ(GetCursor(), hand);
    // Without a class cursor the one set stays.
    SetClassLongA(window, GCL_HCURSOR, 0);
    SetCursor(arrow);
    // SDL_PushEvent copies the event into its queue, so the same struct can be sent again.
    SDL_PushEvent(&motion);
    Pump();
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(Cursors, ClassLongRefusesOtherWindowsAndIndexes)
{
    HCURSOR arrow = Load("arrow.cur", SolidCursor(0xFF00FF00u));
    SetLastError(0);
    EXPECT_EQ(SetClassLongA(nullptr, GCL_HCURSOR, CursorHandleToLong(arrow)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The window is valid here, so only the index can be the reason for the refusal; the next call
    // has a valid window and index and a number that is no handle.
    EXPECT_EQ(SetClassLongA(window, -26, CursorHandleToLong(arrow)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(SetClassLongA(window, GCL_HCURSOR, 12345), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    // None of the refused calls may have left a class cursor behind.
    EXPECT_EQ(GetClassLongA(window, GCL_HCURSOR), 0u);
    EXPECT_EQ(GetClassLongA(nullptr, GCL_HCURSOR), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Cursors, AnimationStepsAtItsRatesFromTheMessagePump)
{
    HCURSOR busy = LoadAnimated("busy.ani");
    ASSERT_NE(busy, nullptr);
    SetCursor(busy);
    // Time since SetCursor -> frame shown (steps 0, 2, 1 for 33, 100, 50 ms).
    struct Moment
    {
        uint64_t at;
        int frame;
    };
    // The moments sit on both sides of each change: a step ends one millisecond before the sum of
    // the rates so far, so 32 is still step 0 and 33 is step 1. 183 begins the second round, and
    // 216 = 183 + 33 is its step 1.
    for (Moment m : {Moment{0, 0}, Moment{32, 0}, Moment{33, 2}, Moment{132, 2}, Moment{133, 1}, Moment{182, 1},
                     Moment{183, 0}, Moment{216, 2}})
    {
        g_cursorNow = 1000 + m.at;
        // The test never calls StepCursorAnimation, so the pump has to do it, with an empty queue
        // as well.
        Pump();
        EXPECT_EQ(GetCursorFrameIndex(busy), m.frame) << "at " << m.at;
    }
}

TEST_F(Cursors, AnimationAfterALongPauseIsWhereTheClockSays)
{
    HCURSOR busy = LoadAnimated("busy.ani");
    SetCursor(busy);
    // 1000 rounds of 183 ms and 140 ms more: step 2 (frame 1).
    g_cursorNow = 1000 + 183000 + 140;
    // One call must jump over all the rounds at once. 140 ms into a round is past 33 + 100 = 133,
    // where step 2 begins.
    StepCursorAnimation();
    EXPECT_EQ(GetCursorFrameIndex(busy), 1);
    // 140 + 43 = 183 ms completes the round, so the animation is back at step 0.
    g_cursorNow += 43;
    StepCursorAnimation();
    EXPECT_EQ(GetCursorFrameIndex(busy), 0);
}

TEST_F(Cursors, OnlyTheCurrentCursorAnimatesAndSettingItAgainKeepsItsStep)
{
    HCURSOR busy = LoadAnimated("busy.ani");
    HCURSOR other = LoadAnimated("other.ani");
    SetCursor(busy);
    // 40 ms after SetCursor, which is past the 33 ms of step 0 and so in step 1 with frame 2.
    g_cursorNow = 1040;
    StepCursorAnimation();
    EXPECT_EQ(GetCursorFrameIndex(busy), 2);
    // Setting the cursor that is already current must not restart it. A program may do that on
    // every pointer motion, and the animation would then never leave its first step.
    SetCursor(busy);
    EXPECT_EQ(GetCursorFrameIndex(busy), 2);
    EXPECT_EQ(GetCursorFrameIndex(other), 0);
    // Another cursor starts at its first step; coming back starts again too.
    SetCursor(other);
    // The other cursor was set at 1040, so 60 ms have passed for it and it is in step 1. The first
    // one keeps the frame it had when it was replaced.
    g_cursorNow = 1100;
    StepCursorAnimation();
    EXPECT_EQ(GetCursorFrameIndex(other), 2);
    EXPECT_EQ(GetCursorFrameIndex(busy), 2);
    SetCursor(busy);
    // The restart happens in SetCursor itself, before any animation step.
    EXPECT_EQ(GetCursorFrameIndex(busy), 0);
    // A still cursor has nothing to step.
    HCURSOR still = Load("still.cur", SolidCursor(0xFF00FF00u));
    SetCursor(still);
    g_cursorNow = 99999;
    StepCursorAnimation();
    EXPECT_EQ(GetCursorFrameIndex(still), 0);
}

TEST_F(Cursors, SampleCursorsLoadByTheirEngineNames)
{
    std::string folder = SourceDir() + "\\DATA\\resources\\interface\\cursors\\";
    HCURSOR arrow = LoadCursorFromFileA((folder + "Arrow.CUR").c_str());
    HCURSOR busy = LoadCursorFromFileA((folder + "busy.ani").c_str());
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(busy, nullptr);
    // These handles did not come through Load, so they are recorded by hand for TearDown.
    loaded = {arrow, busy};
    SetCursor(busy);
    // Eight frames of 6 jiffies (100 ms) each.
    g_cursorNow += 250;
    StepCursorAnimation();
    // 250 ms falls in the third step, which runs from 200 to 299 ms.
    EXPECT_EQ(GetCursorFrameIndex(busy), 2);
    EXPECT_TRUE(g_cursorReports.empty());
}

TEST_F(Cursors, SystemArrowAndSizingCursorsAreSharedHandles)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR sizing = LoadCursorA(nullptr, IDC_SIZEWE);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(sizing, nullptr);
    EXPECT_NE(arrow, sizing);
    // Asking again gives the same handle and no new cursor. That is why these handles are not put
    // in the list that TearDown destroys.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(GetCursorFrameIndex(arrow), 0);
    SetCursor(sizing);
    EXPECT_EQ(SetCursor(arrow), sizing);
    EXPECT_EQ(GetCursor(), arrow);
    StepCursorAnimation();
    EXPECT_EQ(GetCursorFrameIndex(arrow), 0);
    SetLastError(0);
    // Win32 passes the number of a system cursor in place of the name pointer. A number the loader
    // does not offer gives null and an error, not some substitute cursor.
    EXPECT_EQ(LoadCursorA(nullptr, reinterpret_cast<const char*>(uintptr_t(32513))), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}
