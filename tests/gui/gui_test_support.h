/*
 * Drives a real GuiManager from a test with a scripted cursor and scripted buttons. GuiTest points
 * the global registry, input and GUI pointers at its own members, and Frame feeds one set of
 * button states through a single Update. Recording windows log what reaches them into
 * g_deliveries, which Receivers and the tests read back in order. That log is shared by these
 * windows and outlives a test, so SetUp must empty it.
 */
#pragma once
// A GUI manager on a test display and a scripted input map, and a window
// class that records every message it gets.

#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_object_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gui_test {

struct Delivery
{
    int32_t window;
    uint32_t message;
    intptr_t wparam;
    intptr_t lparam;
    bool operator==(const Delivery& o) const
    {
        return window == o.window && message == o.message && wparam == o.wparam && lparam == o.lparam;
    }
};

// Every WindowProc call on a recording window, drawing included.
inline std::vector<Delivery> g_deliveries;

// Answers set per window and message; BeginDrag answers `draggable`.
class RecordingWindow : public ZPWND
{
public:
    std::map<uint32_t, intptr_t> answers;
    bool draggable = false;
    std::vector<int32_t> dropped;   // DragMove arguments
    std::vector<int32_t> ended;     // EndDrag arguments
    // Called for one message before the answer; may edit the GUI.
    std::map<uint32_t, std::function<void()>> actions;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override
    {
        // Logged before the action and the base class run, so messages they send in turn appear
        // after this one.
        g_deliveries.push_back(Delivery{index, message, wparam, lparam});
        if (auto a = actions.find(message); a != actions.end())
            a->second();
        // The base class handles the message even when an answer is set: the answer replaces the
        // return value, not the side effects.
        intptr_t base = ZPWND::WindowProc(message, wparam, lparam);
        auto it = answers.find(message);
        return it != answers.end() ? it->second : base;
    }
    bool BeginDrag() override { return draggable; }
    void DragMove(int32_t arg) override { dropped.push_back(arg); }
    void EndDrag(int32_t arg) override { ended.push_back(arg); }
};

class TestDisplay : public GuiDisplay
{
public:
    RECT screen{0, 0, 1280, 1024};
    int32_t cursorX = 0, cursorY = 0;
    std::vector<std::string> calls;
    void GetScreenRect(RECT& out) override { out = screen; }
    void GetCursorPixels(int32_t& x, int32_t& y) override
    {
        x = cursorX;
        y = cursorY;
    }
    void SetGuiScaling(bool on, float scale) override
    {
        // std::to_string writes six decimals, so a scale of 1.5 is logged as "scale 1.500000".
        calls.push_back(on ? "scale " + std::to_string(scale) : std::string("scale off"));
    }
    // Holds the last transform set, so code that saves it with Get2DTransform and puts it back
    // later gets its own value.
    Transform transform;
    Transform Get2DTransform() override { return transform; }
    void Set2DTransform(const Transform& t) override
    {
        transform = t;
        calls.push_back(t.scaled ? "transform " + std::to_string(t.scaleX) + " " + std::to_string(t.scaleY)
                                 : std::string("transform off"));
    }
    void SetTextureLoadOption(int32_t option) override { calls.push_back("load option " + std::to_string(option)); }
    int32_t BeginTechnique(const char* name) override
    {
        calls.push_back(std::string("begin ") + name);
        return 7;
    }
    void EndTechnique(const char* name, int32_t) override { calls.push_back(std::string("end ") + name); }
    void SetLinearFiltering() override { calls.push_back("linear"); }
    void BeginScene() override {}
    void EndScene() override {}
    void ResetCursorTexture(const char* name) override { calls.push_back(std::string("cursor ") + name); }
};

class ScriptedInput : public ZP_INPUT
{
public:
    std::map<int32_t, int32_t> states;
    std::map<int32_t, bool> keysDown;
    InputActionState GetState(int32_t index) override
    {
        InputActionState s;
        auto it = states.find(index);
        // An action the test did not script reads as up.
        s.state = it != states.end() ? it->second : INPUT_STATE_UP;
        return s;
    }
    // The high bit marks a key as down, which makes the int16_t negative. Asking for an unlisted
    // key adds it to the map as up.
    int16_t IsKeyDown(int32_t key, bool, bool) override { return keysDown[key] ? int16_t(0x8000) : 0; }
};

class GuiTest : public testing::Test
{
protected:
    // Declared before the ScopedGlobal that points at it, so it is built earlier and destroyed
    // later; keep this order for input and gui too.
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    ScriptedInput input;
    ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
    GuiManager gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    TestDisplay display;

    void SetUp() override
    {
        // This position is static and would otherwise carry over from the previous test.
        GuiManager::s_lastMoveCursor = POINT{0, 0};
        g_deliveries.clear();
        g_guiPopup = GuiPopupState{};
        gui.RegisterInputActions();
        gui.SetDisplay(&display);
    }
    void TearDown() override { gui.Shutdown(); }

    // The cast is unchecked: the index must belong to a RecordingWindow.
    RecordingWindow* Win(int32_t index) { return static_cast<RecordingWindow*>(gui.GetWindowPtrByIndex(index)); }
    int32_t Make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t parent = 0, uint32_t flags = 0)
    {
        return gui.CreateWindow("testrec", "", flags, x, y, w, h, parent);
    }
    ZPUID Uid(int32_t index)
    {
        ZPUID uid;
        gui.GetWindowUid(&uid, index);
        return uid;
    }
    void Cursor(int32_t x, int32_t y)
    {
        display.cursorX = x;
        display.cursorY = y;
    }
    // One frame with the left and right button states given.
    void Frame(int32_t left = INPUT_STATE_UP, int32_t right = INPUT_STATE_UP)
    {
        // States last for one frame because they are cleared after Update, so a held button must
        // be passed to each Frame call.
        input.states[gui.GetActionId(0)] = left;
        input.states[gui.GetActionId(1)] = right;
        gui.Update();
        input.states.clear();
    }
    void Click(int32_t x, int32_t y)
    {
        Cursor(x, y);
        // A frame with the buttons up comes first, so the manager sees the cursor at its new place
        // before the press.
        Frame();
        Frame(INPUT_STATE_PRESSED);
        Frame(INPUT_STATE_RELEASED);
    }
    // Deliveries of the message (any window), in order, as window indexes.
    std::vector<int32_t> Receivers(uint32_t message)
    {
        // A window that got the message twice is listed twice.
        std::vector<int32_t> out;
        for (const Delivery& d : g_deliveries)
            if (d.message == message)
                out.push_back(d.window);
        return out;
    }
};

} // namespace gui_test
