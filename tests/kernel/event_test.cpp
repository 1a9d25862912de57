/*
 * Exercises EventHooks, a list of plain functions that Declare calls in turn with an event name
 * and its arguments. The hooks reach the test only through g_rec, which the fixture sets before
 * each test and clears afterwards. Each call appends to one string, so a single comparison checks
 * which hooks ran, in what order and with which argument. Some hooks declare events or edit the
 * list while a broadcast is running, and they do so through the recorder's hooks pointer, which
 * must therefore name the list under test.
 */
#include "kernel/zp_events.h"
#include "kernel/zp_log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Hooks are plain functions, so they report through this recorder.
struct Recorder
{
    // The list that the re-entering and list-changing hooks act on; not owned.
    EventHooks* hooks = nullptr;
    std::string calls;
    LogCapture log;
};
// Null outside SetUp and TearDown, so no hook may run beyond them.
Recorder* g_rec = nullptr;

// Records "<hook>:<event>:<first long>;"; every hook reads from the start.
void NoteCall(const char* hook, const char* eventName, MESSAGE& message)
{
    g_rec->calls += std::string(hook) + ":" + eventName;
    // An event declared with an empty format has no long to read, and its entry is then just
    // "B:D3D Device Reset;".
    if (message.PeekType() == 'l')
        g_rec->calls += ":" + std::to_string(message.GetLong());
    g_rec->calls += ";";
}

void HookA(const char* name, MESSAGE& m)
{
    NoteCall("A", name, m);
}
void HookB(const char* name, MESSAGE& m)
{
    NoteCall("B", name, m);
}
void HookC(const char* name, MESSAGE& m)
{
    NoteCall("C", name, m);
}

// Declares its own event again, and another event once.
void ReenteringHook(const char* name, MESSAGE& m)
{
    // Noted before the nested calls, so this hook's entry precedes everything it sets off.
    NoteCall("R", name, m);
    // Were this nested call let through, ":99" would show up in the record.
    g_rec->hooks->Declare(name, "l", 99);
    if (std::string(name) == "outer")
        g_rec->hooks->Declare("inner", "l", 2);
}

void RemovesB(const char* name, MESSAGE& m)
{
    NoteCall("xB", name, m);
    g_rec->hooks->RemoveHook(HookB);
}

void RemovesItself(const char* name, MESSAGE& m)
{
    NoteCall("xSelf", name, m);
    g_rec->hooks->RemoveHook(RemovesItself);
}

// Runs in every broadcast, so from the second one on it adds a hook that is already listed.
void AddsC(const char* name, MESSAGE& m)
{
    NoteCall("+C", name, m);
    g_rec->hooks->AddHook(HookC);
}

class EventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rec.hooks = &hooks;
        g_rec = &rec;
    }
    void TearDown() override { g_rec = nullptr; }
    EventHooks hooks;
    Recorder rec;
};
} // namespace

TEST_F(EventTest, HooksHearEventsInOrderEachFromTheFirstArgument)
{
    hooks.AddHook(HookB);
    hooks.AddHook(HookA);
    // A hook added twice keeps its first place and is called once; a null hook is ignored. Five
    // calls therefore leave three hooks.
    hooks.AddHook(HookB);
    hooks.AddHook(nullptr);
    hooks.AddHook(HookC);
    EXPECT_EQ(hooks.GetHookCount(), 3u);
    hooks.Declare("D3D Device Lost", "l", 7);
    EXPECT_EQ(rec.calls, "B:D3D Device Lost:7;A:D3D Device Lost:7;C:D3D Device Lost:7;");
    rec.calls.clear();
    hooks.RemoveHook(HookA);
    // Removing a hook that is no longer listed changes nothing.
    hooks.RemoveHook(HookA);
    hooks.Declare("D3D Device Reset", "");
    EXPECT_EQ(rec.calls, "B:D3D Device Reset;C:D3D Device Reset;");
    rec.calls.clear();
    // A null event name reaches no hook and logs no error.
    hooks.Declare(nullptr, "l", 1);
    EXPECT_EQ(rec.calls, "");
    EXPECT_EQ(rec.log.Text(), "");
}

TEST_F(EventTest, AnEventCannotReenterItselfButOthersNest)
{
    hooks.AddHook(ReenteringHook);
    hooks.AddHook(HookA);
    hooks.Declare("outer", "l", 1);
    // The nested "outer" is dropped with the error line; "inner" runs in full
    // (and its own nested "inner" is dropped) before "outer" goes on to A.
    EXPECT_EQ(rec.calls, "R:outer:1;R:inner:2;A:inner:2;A:outer:1;");
    EXPECT_EQ(rec.log.Text(), "[EE] ERROR: zp_cpu, 942\r\n[EE] ERROR: zp_cpu, 942\r\n");
    // The refused nested calls must not leave either name marked as running, or later broadcasts
    // of it would be dropped too.
    EXPECT_FALSE(hooks.IsRunning("outer"));
    EXPECT_FALSE(hooks.IsRunning("inner"));
    // Once over, the event may be declared again.
    rec.calls.clear();
    hooks.RemoveHook(ReenteringHook);
    hooks.Declare("outer", "l", 3);
    EXPECT_EQ(rec.calls, "A:outer:3;");
}

TEST_F(EventTest, HooksChangedDuringABroadcast)
{
    struct Case
    {
        const char* what;
        // A null entry stands for a shorter list, since AddHook ignores it.
        ProcessHook list[3];
        // The first record shows how a change affects the running broadcast, the second what list
        // it left behind. In the first case RemovesB takes HookB out before its turn, so A follows
        // at once; the second time there is nothing left to remove.
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"a later hook removed is skipped", {RemovesB, HookB, HookA}, "xB:e;A:e;", "xB:e;A:e;"},
        {"a hook removing itself leaves the rest", {RemovesItself, HookA, HookB}, "xSelf:e;A:e;B:e;", "A:e;B:e;"},
        {"an earlier hook removed has run", {HookB, RemovesB, HookA}, "B:e;xB:e;A:e;", "xB:e;A:e;"},
        {"a hook added hears the next broadcast", {AddsC, HookA, nullptr}, "+C:e;A:e;", "+C:e;A:e;C:e;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EventHooks fresh;
        // Without this the hooks would edit the fixture's list instead of the one being broadcast.
        rec.hooks = &fresh;
        for (ProcessHook hook : c.list)
            fresh.AddHook(hook);
        rec.calls.clear();
        fresh.Declare("e", "");
        EXPECT_EQ(rec.calls, c.first);
        rec.calls.clear();
        fresh.Declare("e", "");
        EXPECT_EQ(rec.calls, c.second);
    }
}
